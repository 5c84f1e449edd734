#include "LibraryCore/Support/MediaFolderLocation.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/LibraryStorageRoots.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "LibraryCore/Support/StorageError.h"

namespace kavro::MediaFolderLocation {

namespace {

const QString& bookmarkKey()
{
    static const QString key = QString::fromUtf16(customMusicFolderBookmarkKeyForSettingsReset);
    return key;
}

// The saved choice is a token of our own: the folder's absolute path as UTF-8. It is never stale; a
// token that is not an absolute path does not resolve.
std::optional<QString> resolveToken(const QByteArray& token)
{
    if (token.isEmpty())
        return std::nullopt;
    const QString path = QString::fromUtf8(token);
    if (path.toUtf8() != token || !QDir::isAbsolutePath(path) || path.contains(QChar(0)))
        return std::nullopt;
    return QDir::cleanPath(path);
}

void makeFolder(const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw StorageError(StorageError::Kind::CannotCreateFolder,
                           QStringLiteral("The folder “%1” couldn’t be created.").arg(folder));
}

} // namespace

QString defaultMusicDirectory()
{
    // The storage roots make the flavour folder, its Artwork folder and Kavro Library/Music.
    const QString flavourFolder = KavroAppStorage::applicationSupportDirectory(true);
    return QDir::cleanPath(LibraryStorageRoots::roots(flavourFolder, true).mediaFolderMusicURL);
}

QString resolvedMusicDirectory(SettingsStore& settings, bool create)
{
    if (const auto token = settings.bytesValue(bookmarkKey())) {
        if (const auto folder = resolveToken(*token)) {
            if (create && !QFileInfo::exists(*folder))
                makeFolder(*folder);
            return *folder;
        }
        // An unusable choice is forgotten; the default applies.
        settings.remove(bookmarkKey());
    } else if (settings.contains(bookmarkKey())) {
        // Stored as another type: just as unusable.
        settings.remove(bookmarkKey());
    }
    return defaultMusicDirectory();
}

QString resolvedComparablePath(const QString& path)
{
    QString absolute = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    // Resolve symlinks in the longest existing ancestor; the missing tail stays as written.
    QStringList missingTail;
    QString existing = absolute;
    while (true) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty()) {
            QString result = canonical;
            for (auto it = missingTail.crbegin(); it != missingTail.crend(); ++it)
                result = QDir::cleanPath(result + u'/' + *it);
            return result;
        }
        if (existing == u"/" || existing.isEmpty())
            break;
        const qsizetype slash = existing.lastIndexOf(u'/');
        missingTail.append(existing.mid(slash + 1));
        existing = slash <= 0 ? QStringLiteral("/") : existing.left(slash);
    }
    return absolute;
}

bool pathIsInsideOrEqualKavroLibraryMusicRoot(const QString& path, SettingsStore& settings)
{
    if (path.isEmpty())
        return false;
    QString root;
    try {
        root = resolvedComparablePath(resolvedMusicDirectory(settings, false));
    } catch (const std::exception&) {
        return false;
    }
    const QString candidate = resolvedComparablePath(path);
    if (candidate == root)
        return true;
    // "/a/Music2" must not count as inside "/a/Music"; the root "/" contains everything.
    const QString rootWithSlash = root.endsWith(u'/') ? root : root + u'/';
    return candidate.startsWith(rootWithSlash);
}

bool usesCustomMusicDirectory(const SettingsStore& settings)
{
    return settings.bytesValue(bookmarkKey()).has_value();
}

void saveCustomMusicDirectory(const QString& folder, SettingsStore& settings)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder) || folder.contains(QChar(0)))
        throw StorageError(StorageError::Kind::CannotCreateFolder,
                           QStringLiteral("The folder “%1” can’t be used for the Kavro Library.").arg(folder));
    settings.setBytes(bookmarkKey(), QDir::cleanPath(folder).toUtf8());
}

void clearCustomMusicDirectory(SettingsStore& settings)
{
    settings.remove(bookmarkKey());
}

QString displayPath(const QString& path, const QString& homePath)
{
    const QString clean = QDir::cleanPath(path);
    const QString home = QDir::cleanPath(homePath);
    if (!home.isEmpty() && home != u"/" && clean.startsWith(home + u'/'))
        return QStringLiteral("~/") + clean.mid(home.size() + 1);
    return clean;
}

} // namespace kavro::MediaFolderLocation
