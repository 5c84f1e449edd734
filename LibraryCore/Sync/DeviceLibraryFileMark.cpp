/*
 * Turns one stat of a regular file into plain numbers and carries them through a JSON object or a
 * blank-separated text. Both of() functions derive the millisecond time with the same arithmetic,
 * so marks taken by either compare equal while the file's size and time stand. writeAs and
 * fromJson, and likewise text and fromText, are pairs whose keys or field order have to change
 * together. The readers answer none for malformed input or a negative size.
 */
#include "LibraryCore/Sync/DeviceLibraryFileMark.h"

#include <sys/stat.h>
#include <QFile>
#include <QJsonValue>

#include "LibraryCore/Model/RecordJson.h"
#include "LibraryCore/Support/JsonDecodingError.h"
#include "LibraryCore/Support/JsonWriter.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

std::optional<DeviceLibraryFileMark> DeviceLibraryFileMark::of(const QString& path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // Nanoseconds are cut, not rounded: 1700000000 s and 123999999 ns give 1700000000123.
    return DeviceLibraryFileMark{qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000};
}

std::optional<DeviceLibraryFileStamp> DeviceLibraryFileStamp::of(const QString& path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // Every field comes from the same stat, so the mark and the version describe one moment of the
    // file.
    return DeviceLibraryFileStamp{
        .mark = {qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000},
        .inode = quint64(info.st_ino),
        .statusChangedNs = qint64(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec,
        .device = quint64(info.st_dev),
    };
}

QString DeviceLibraryFileMark::versionText(quint64 inode, qint64 statusChangedNs)
{
    return QString::number(inode) + u'-' + QString::number(statusChangedNs);
}

void DeviceLibraryFileMark::writeAs(QStringView key, JsonWriter& writer) const
{
    writer.key(key).beginObject().key(u"size").value(size).key(u"modifiedMs").value(modifiedMs).endObject();
}

std::optional<DeviceLibraryFileMark> DeviceLibraryFileMark::fromJson(const QJsonObject& object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject mark = value.toObject();
    try {
        const DeviceLibraryFileMark read{RecordJson::asInt64(mark.value(u"size"), u"size"),
                                         RecordJson::asInt64(mark.value(u"modifiedMs"), u"modifiedMs")};
        return read.size < 0 ? std::nullopt : std::optional(read);
    } catch (const JsonDecodingError&) {
        // A number that cannot be read costs only this mark; the exception does not reach the
        // decoding of the object around it.
        return std::nullopt;
    }
}

QString DeviceLibraryFileMark::unsettledVersion(const std::optional<QString>& version)
{
    return version ? QStringLiteral("unsettled-") + *version : QStringLiteral("unsettled");
}

QString DeviceLibraryFileMark::text(const std::optional<QString>& version) const
{
    QString stored = QString::number(size) + u' ' + QString::number(modifiedMs);
    if (version)
        stored += u' ' + *version;
    return stored;
}

std::optional<DeviceLibraryFileMark> DeviceLibraryFileMark::fromText(QStringView text, std::optional<QString>* version)
{
    const qsizetype blank = text.indexOf(u' ');
    if (blank < 0)
        return std::nullopt;
    const QStringView rest = text.sliced(blank + 1);
    const qsizetype second = rest.indexOf(u' ');
    const std::optional<qint64> size = Text::decimalInt64(text.first(blank));
    const std::optional<qint64> modified = Text::decimalInt64(second < 0 ? rest : rest.first(second));
    if (!size || !modified || *size < 0)
        return std::nullopt;
    // Set only once the mark is accepted: a refused text leaves the caller's value as it was, and
    // a text of two fields resets it to none. "1048576 1700000000123 77-5" gives the version
    // "77-5".
    if (version)
        *version = second < 0 ? std::nullopt : std::optional(rest.sliced(second + 1).toString());
    return DeviceLibraryFileMark{*size, *modified};
}

} // namespace kavro
