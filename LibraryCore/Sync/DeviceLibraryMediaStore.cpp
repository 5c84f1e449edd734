#include "LibraryCore/Sync/DeviceLibraryMediaStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "LibraryCore/Support/Error.h"
#include "LibraryCore/Support/LibraryStorageRoots.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

namespace {

constexpr QStringView kRootName = u"DeviceLibraryMedia";
constexpr QStringView kAudioName = u"audio";
constexpr qsizetype kMaximumExtensionLength = 8;

// The entries of the audio folder in listing order (no sorting), files and folders alike.
QFileInfoList listing(const QString& folder)
{
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
}

QString trackPrefix(qint64 macTrackId)
{
    return QString::number(macTrackId) + u'.';
}

[[noreturn]] void failOn(const QString& what, const QString& path, const QString& detail)
{
    throw Error(QStringLiteral("Could not %1 \u201C%2\u201D: %3").arg(what, path, detail));
}

} // namespace

DeviceLibraryMediaStore::DeviceLibraryMediaStore(QString rootURL, bool createDirectories) : m_root(QDir::cleanPath(rootURL))
{
    if (createDirectories && !QDir().mkpath(audioDirectoryURL()))
        failOn(QStringLiteral("create the folder"), audioDirectoryURL(), QStringLiteral("the folder could not be made."));
}

DeviceLibraryMediaStore DeviceLibraryMediaStore::underApplicationSupport(const QString& applicationSupportDirectory,
                                                                         bool createDirectories)
{
    return DeviceLibraryMediaStore(applicationSupportDirectory + u'/' + kRootName.toString(), createDirectories);
}

DeviceLibraryMediaStore DeviceLibraryMediaStore::makeDeviceLibraryMediaStore(const LibraryStorageRoots& roots,
                                                                             bool createDirectories)
{
    return underApplicationSupport(roots.applicationSupportDirectory, createDirectories);
}

QString DeviceLibraryMediaStore::audioDirectoryURL() const
{
    return m_root + u'/' + kAudioName.toString();
}

QString DeviceLibraryMediaStore::normalizedExtension(QStringView extension)
{
    qsizetype begin = 0;
    qsizetype end = extension.size();
    while (begin < end && extension[begin] == u'.')
        ++begin;
    while (end > begin && extension[end - 1] == u'.')
        --end;
    const QString lowered = extension.mid(begin, end - begin).toString().toLower();
    if (lowered.isEmpty() || lowered.size() > kMaximumExtensionLength)
        return QStringLiteral("bin");
    for (QChar c : lowered)
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return QStringLiteral("bin");
    return lowered;
}

QString DeviceLibraryMediaStore::audioURL(qint64 macTrackId, QStringView fileExtension) const
{
    return audioDirectoryURL() + u'/' + trackPrefix(macTrackId) + normalizedExtension(fileExtension);
}

std::optional<QString> DeviceLibraryMediaStore::existingAudioURL(qint64 macTrackId) const
{
    const QString prefix = trackPrefix(macTrackId);
    for (const QFileInfo& entry : listing(audioDirectoryURL()))
        if (entry.fileName().startsWith(prefix) && entry.exists())
            return QDir::cleanPath(entry.absoluteFilePath());
    return std::nullopt;
}

QHash<qint64, QString> DeviceLibraryMediaStore::existingAudioURLs() const
{
    QHash<qint64, QString> files;
    for (const QFileInfo& entry : listing(audioDirectoryURL())) {
        const QString name = entry.fileName();
        const qsizetype dot = name.indexOf(u'.');
        if (dot <= 0)
            continue;
        // The name's owner is the id whose prefix it starts with: its decimal text exactly.
        const std::optional<qint64> id = Text::decimalInt64(QStringView(name).first(dot));
        if (!id || QString::number(*id) != QStringView(name).first(dot) || files.contains(*id) || !entry.exists())
            continue;
        files.insert(*id, QDir::cleanPath(entry.absoluteFilePath()));
    }
    return files;
}

QString DeviceLibraryMediaStore::writeAudio(qint64 macTrackId, QStringView fileExtension, const QByteArray& data) const
{
    const QString target = audioURL(macTrackId, fileExtension);
    removeAudio(macTrackId);
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        failOn(QStringLiteral("write"), target, file.errorString());
    return QDir::cleanPath(target);
}

void DeviceLibraryMediaStore::removeAudio(qint64 macTrackId) const
{
    const QString folder = audioDirectoryURL();
    if (!QFileInfo(folder).isDir())
        failOn(QStringLiteral("list"), folder, QStringLiteral("the folder does not exist."));
    const QString prefix = trackPrefix(macTrackId);
    for (const QFileInfo& entry : listing(folder)) {
        if (!entry.fileName().startsWith(prefix))
            continue;
        const QString path = entry.absoluteFilePath();
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
        if (!removed)
            failOn(QStringLiteral("delete"), path, QStringLiteral("the file could not be removed."));
    }
}

void DeviceLibraryMediaStore::removeAllAudio() const
{
    const QString folder = audioDirectoryURL();
    const QFileInfo info(folder);
    if (!info.exists() && !info.isSymLink())
        return;
    if (!info.isDir())
        failOn(QStringLiteral("list"), folder, QStringLiteral("it is not a folder."));
    for (const QFileInfo& entry : listing(folder)) {
        const QString path = entry.absoluteFilePath();
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
        if (!removed)
            failOn(QStringLiteral("delete"), path, QStringLiteral("the item could not be removed."));
    }
}

bool DeviceLibraryMediaStore::isManagedAudioPath(const QString& path) const
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath()).startsWith(audioDirectoryURL() + u'/');
}

qint64 DeviceLibraryMediaStore::usedAudioBytes() const
{
    qint64 total = 0;
    for (const QFileInfo& entry : listing(audioDirectoryURL()))
        if (entry.isFile() && !entry.isSymLink())
            total += entry.size();
    return total;
}

int DeviceLibraryMediaStore::audioFileCount() const
{
    int count = 0;
    for (const QFileInfo& entry : listing(audioDirectoryURL()))
        if (entry.isFile() && !entry.isSymLink())
            ++count;
    return count;
}

DeviceLibraryStorageReport DeviceLibraryMediaStore::storageReport() const
{
    const qint64 free = DeviceLibraryStoragePolicy::volumeFreeBytes(m_root).value_or(0);
    return DeviceLibraryStorageReport(free, usedAudioBytes());
}

std::optional<qint64> DeviceLibraryMediaStore::macTrackIdFromManagedAudioPath(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return Text::decimalInt64(dot < 0 ? QStringView(name) : QStringView(name).first(dot));
}

} // namespace kavro
