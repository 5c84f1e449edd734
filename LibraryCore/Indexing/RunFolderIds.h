// Which registered library folder each file an indexing run finds belongs to: the deepest folder
// holding it, so a folder registered inside the one being indexed keeps its own tracks. Built once
// per run from the registry; a plain value, read by the run's readers on any thread.
#pragma once

#include <optional>
#include <utility>
#include <QList>
#include <QString>

#include "LibraryCore/Model/LibraryFolderRoot.h"

namespace kavro {

class RunFolderIds {
public:
    RunFolderIds() = default;
    // The run's folder (its normalised path and id) and the registered folders; those registered
    // below the run's folder are kept, deepest first.
    RunFolderIds(const QString& runPrefix, std::optional<qint64> runFolderId, const QList<LibraryFolderRoot>& folders);

    // The id of the deepest registered folder under the run's that holds the path, else the run's.
    std::optional<qint64> idFor(const QString& path) const;

private:
    std::optional<qint64> m_runFolderId;
    QList<std::pair<QString, qint64>> m_nested; // a folder's path with its trailing "/", and its id
};

} // namespace kavro
