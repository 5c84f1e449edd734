/*
 * Finds the library folder that holds a path and reports it only when its directory is missing
 * from the disk. Paths are compared as cleaned text, case-sensitively.
 */
#include "LibraryCore/Model/LibraryFolderReach.h"

#include <QDir>
#include <QFileInfo>

namespace kavro::LibraryFolderReach {

std::optional<LibraryFolderRoot> unreachableFolderHolding(const QList<LibraryFolderRoot>& folders, const QString& path)
{
    const QString file = QDir::cleanPath(path);
    const LibraryFolderRoot* holding = nullptr;
    qsizetype longest = -1;
    for (const LibraryFolderRoot& folder : folders) {
        const QString prefix = QDir::cleanPath(folder.pathPrefix);
        if (prefix.isEmpty() || prefix.size() <= longest)
            continue;
        // The added slash keeps "/Music" from claiming "/Music2/a.flac"; a root such as "/"
        // already ends in one.
        if (file == prefix || file.startsWith(prefix.endsWith(u'/') ? prefix : prefix + u'/')) {
            holding = &folder;
            longest = prefix.size();
        }
    }
    // Only the longest match is looked up on disk, so an unreachable parent does not matter when a
    // nested folder is there.
    if (!holding || QFileInfo(QDir::cleanPath(holding->pathPrefix)).isDir())
        return std::nullopt;
    return *holding;
}

QString cannotBeReached(const LibraryFolderRoot& folder)
{
    const QString name = folder.label.trimmed().isEmpty() ? QFileInfo(QDir::cleanPath(folder.pathPrefix)).fileName() : folder.label;
    return QStringLiteral("The library folder \u201C%1\u201D can\u2019t be reached").arg(name);
}

} // namespace kavro::LibraryFolderReach
