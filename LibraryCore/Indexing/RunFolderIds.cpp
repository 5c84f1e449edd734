/*
 * Resolves a file's path to the library folder that owns it. The constructor collects the
 * registered folders below the run's folder and sorts them longest path first, so idFor can return
 * the first prefix that matches and needs no further comparison.
 */
#include "LibraryCore/Indexing/RunFolderIds.h"

#include <algorithm>

namespace kavro {

RunFolderIds::RunFolderIds(const QString& runPrefix, std::optional<qint64> runFolderId, const QList<LibraryFolderRoot>& folders)
    : m_runFolderId(runFolderId)
{
    if (!runFolderId)
        return; // a run for no folder files nothing under any
    // The closing slash keeps "/music" from taking in "/music2".
    const QString under = runPrefix.endsWith(u'/') ? runPrefix : runPrefix + u'/';
    for (const LibraryFolderRoot& folder : folders) {
        // Byte-exact: Linux paths differ by letter case.
        if (folder.id != *runFolderId && folder.pathPrefix.startsWith(under) && folder.pathPrefix.size() > under.size())
            m_nested.append({folder.pathPrefix + u'/', folder.id});
    }
    std::sort(m_nested.begin(), m_nested.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

std::optional<qint64> RunFolderIds::idFor(const QString& path) const
{
    for (const auto& [prefix, id] : m_nested)
        if (path.startsWith(prefix))
            return id;
    return m_runFolderId;
}

} // namespace kavro
