#include "LibraryCore/Support/FolderAccessToken.h"

#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "LibraryCore/Support/JsonWriter.h"

namespace kavro {

namespace {

constexpr QStringView kKind = u"kavro.folderAccess";
constexpr int kVersion = 1;

FolderAccessTokenError malformed()
{
    return FolderAccessTokenError(FolderAccessTokenError::Kind::malformed,
                                  QStringLiteral("The folder access data couldn’t be read because it isn’t in the correct format."));
}

// stat(2) of the path; the error says why the item cannot be reached.
struct stat statOrThrow(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        return info;
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR)
        throw FolderAccessTokenError(FolderAccessTokenError::Kind::folderMissing,
                                     QStringLiteral("The item “%1” couldn’t be opened because it doesn’t exist.").arg(path));
    if (error == EACCES)
        throw FolderAccessTokenError(FolderAccessTokenError::Kind::unreadable,
                                     QStringLiteral("The item “%1” couldn’t be opened because you don’t have permission to view it.").arg(path));
    throw FolderAccessTokenError(FolderAccessTokenError::Kind::unreadable,
                                 QStringLiteral("The item “%1” couldn’t be opened.").arg(path));
}

std::optional<quint64> decimal(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    if (text.isEmpty() || text.size() > 20)
        return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const quint64 number = text.toULongLong(&ok);
    return ok ? std::optional<quint64>(number) : std::nullopt;
}

} // namespace

FolderAccessToken FolderAccessToken::create(const QString& path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        throw FolderAccessTokenError(FolderAccessTokenError::Kind::folderMissing,
                                     QStringLiteral("The item “%1” couldn’t be opened because it doesn’t exist.").arg(path));
    const QString absolute = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    const struct stat info = statOrThrow(absolute);
    return FolderAccessToken{absolute, static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino)};
}

QByteArray FolderAccessToken::encoded() const
{
    JsonWriter writer;
    writer.beginObject()
        .key(u"kind").value(kKind)
        .key(u"version").value(kVersion)
        .key(u"path").value(path)
        .key(u"device").value(QString::number(device))
        .key(u"inode").value(QString::number(inode))
        .endObject();
    return writer.take();
}

FolderAccessToken FolderAccessToken::decode(const QByteArray& bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw malformed();
    const QJsonObject object = document.object();
    if (object.value(u"kind").toString() != kKind || !object.value(u"version").isDouble()
        || object.value(u"version").toDouble() != kVersion)
        throw malformed();
    const QJsonValue pathValue = object.value(u"path");
    const std::optional<quint64> device = decimal(object.value(u"device"));
    const std::optional<quint64> inode = decimal(object.value(u"inode"));
    if (!pathValue.isString() || !device || !inode)
        throw malformed();
    const QString storedPath = pathValue.toString();
    if (!QDir::isAbsolutePath(storedPath) || storedPath.contains(QChar(0)))
        throw malformed();
    return FolderAccessToken{QDir::cleanPath(storedPath), *device, *inode};
}

FolderAccessToken::Resolved FolderAccessToken::resolve(const QByteArray& bytes)
{
    const FolderAccessToken token = decode(bytes);
    const struct stat info = statOrThrow(token.path);
    const bool sameItem = static_cast<quint64>(info.st_dev) == token.device && static_cast<quint64>(info.st_ino) == token.inode;
    return Resolved{token.path, !sameItem};
}

bool FolderAccessToken::isFreshFor(const QByteArray& bytes, const QString& folder)
{
    try {
        const Resolved resolved = resolve(bytes);
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        return !resolved.isStale && !canonical.isEmpty() && QFileInfo(resolved.path).canonicalFilePath() == canonical;
    } catch (const FolderAccessTokenError&) {
        return false;
    }
}

} // namespace kavro
