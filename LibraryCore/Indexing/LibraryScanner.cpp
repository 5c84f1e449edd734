#include "LibraryCore/Indexing/LibraryScanner.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <utility>
#include <vector>
#include <QDir>
#include <QFile>

#include "LibraryCore/Indexing/FormatPolicy.h"
#include "LibraryCore/Support/LibraryIOStressHooks.h"
#include "LibraryCore/Tags/TagFileReplacement.h"

namespace kavro::LibraryScanner {

namespace {

using DirectoryIdentity = std::pair<dev_t, ino_t>;

bool hasSupportedExtension(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1)
        return false;
    return FormatPolicy::isSupportedExtension(name.mid(dot + 1));
}

// Closes the directory stream whatever way the walk of one folder ends.
struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

// A found file: its path, and its NFC form only where that differs (rarely): a sort key per path
// kept beside it doubled what a walk of a million files held before the first read.
struct Found {
    QString path;
    QString normalized;

    QStringView sortKey() const { return normalized.isNull() ? QStringView(path) : QStringView(normalized); }
};

// The order of the texts' Unicode scalars: UTF-16 unit order but for a surrogate (a scalar past
// U+FFFF), which sorts after every unit from U+E000 on.
int compareScalars(QStringView a, QStringView b)
{
    const auto fixed = [](char16_t unit) -> char16_t {
        if (unit < 0xD800)
            return unit;
        return unit >= 0xE000 ? char16_t(unit - 0x800) : char16_t(unit + 0x2000);
    };
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y)
            return fixed(x) < fixed(y) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

bool listsFileName(QStringView name)
{
    return !name.startsWith(u'.') && hasSupportedExtension(name) && !TagFileReplacement::isTemporaryFileName(name);
}

QString invalidFileNameMessage()
{
    return QStringLiteral("The file name is not valid UTF-8, so Kavro cannot open it. Rename the file to add it to the library.");
}

QString unreadableFolderMessage(const QString& reason)
{
    return QStringLiteral("Kavro can’t read this folder (%1), so the songs in it were skipped. Allow reading it, then re-scan.")
        .arg(reason);
}

QString unreadableFileMessage(const QString& reason)
{
    return QStringLiteral("Kavro can’t open this file (%1), so it was skipped.")
        .arg(reason);
}

QStringList collectAudioFileURLs(const QString& folder)
{
    return scanFolder(folder).audioFiles;
}

FolderScan scanFolder(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    const QString root = QDir::cleanPath(QDir::isAbsolutePath(folder) ? folder : QDir::current().absoluteFilePath(folder));

    FolderScan scan;
    std::vector<Found> found;
    std::set<DirectoryIdentity> visited;
    std::vector<QByteArray> pending{QFile::encodeName(root)};

    while (!pending.empty()) {
        const QByteArray directory = std::move(pending.back());
        pending.pop_back();

        struct stat dirInfo {};
        if (::stat(directory.constData(), &dirInfo) != 0) {
            // A folder past the system's path limit exists but cannot be opened: named as an
            // unreadable one is. Gone since it was listed: nothing to say.
            if (errno != ENOENT && directory != QFile::encodeName(root))
                scan.unusableNames.append({QFile::decodeName(directory), unreadableFolderMessage(QString::fromLocal8Bit(std::strerror(errno)))});
            continue;
        }
        if (!S_ISDIR(dirInfo.st_mode))
            continue;
        if (!visited.insert({dirInfo.st_dev, dirInfo.st_ino}).second)
            continue;
        std::unique_ptr<DIR, DirCloser> stream(::opendir(directory.constData()));
        if (!stream) {
            // A sub-folder that cannot be read is named with the read failures, so its songs are not
            // skipped unseen (their rows stay as they are); the folder itself is the caller's to check.
            if (directory != QFile::encodeName(root))
                scan.unusableNames.append({QFile::decodeName(directory), unreadableFolderMessage(QString::fromLocal8Bit(std::strerror(errno)))});
            continue;
        }

        const QByteArray prefix = directory.endsWith('/') ? directory : directory + '/';
        while (const dirent* entry = ::readdir(stream.get())) {
            const QByteArray name(entry->d_name);
            // Hidden entries, and "." and "..", are skipped; a hidden folder takes its contents with it.
            if (name.isEmpty() || name.startsWith('.'))
                continue;
            const QByteArray childBytes = prefix + name;
            // The entry's own type spares a look-up per file: most folders are mostly songs and
            // covers. A link, an unknown type or a path past the limit (whose failure is named) is
            // looked up as before.
            const bool typeKnown = (entry->d_type == DT_REG || entry->d_type == DT_DIR) && childBytes.size() < PATH_MAX;
            if (typeKnown && entry->d_type == DT_DIR) {
                pending.push_back(childBytes);
                continue;
            }
            const QString childName = QFile::decodeName(name);
            if (typeKnown && !listsFileName(childName))
                continue;
            struct stat linkInfo {};
            if (typeKnown)
                linkInfo.st_mode = S_IFREG;
            else if (::lstat(childBytes.constData(), &linkInfo) != 0) {
                // A sub-folder or an audio file the system cannot reach by its path (past PATH_MAX).
                const bool folder = entry->d_type == DT_DIR;
                if (errno != ENOENT && (folder || hasSupportedExtension(childName))) {
                    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
                    scan.unusableNames.append({QFile::decodeName(childBytes),
                                               folder ? unreadableFolderMessage(reason) : unreadableFileMessage(reason)});
                }
                continue;
            }
            if (S_ISDIR(linkInfo.st_mode)) {
                pending.push_back(childBytes);
                continue;
            }
            bool isRegular = S_ISREG(linkInfo.st_mode);
            if (S_ISLNK(linkInfo.st_mode)) {
                // Links are followed to files only; a link to a folder is not walked.
                struct stat target {};
                isRegular = ::stat(childBytes.constData(), &target) == 0 && S_ISREG(target.st_mode);
            }
            if (!isRegular || !listsFileName(childName))
                continue;
            const QString childPath = QFile::decodeName(childBytes);
            // A path that does not survive the round trip could not be opened through its text form.
            if (QFile::encodeName(childPath) != childBytes) {
                scan.unusableNames.append({childPath, invalidFileNameMessage()});
                continue;
            }
            QString normalized = childPath.normalized(QString::NormalizationForm_C);
            if (normalized == childPath)
                normalized = QString();
            found.push_back({childPath, std::move(normalized)});
            LibraryIOStressHooks::applyScanPerFileDelay();
        }
    }

    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        const int order = compareScalars(a.sortKey(), b.sortKey());
        return order != 0 ? order < 0 : a.path < b.path;
    });
    std::sort(scan.unusableNames.begin(), scan.unusableNames.end(),
              [](const IndexingReadFailure& a, const IndexingReadFailure& b) { return a.path < b.path; });
    scan.audioFiles.reserve(static_cast<qsizetype>(found.size()));
    for (Found& entry : found)
        scan.audioFiles.append(std::move(entry.path));
    return scan;
}

} // namespace kavro::LibraryScanner
