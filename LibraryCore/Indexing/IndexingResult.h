// The outcome of indexing one folder: what was found, saved and could not be read, and whether the
// run left album-folder consensus to its caller. Returned by the indexer; a plain value; any thread.
#pragma once

#include <optional>
#include <QList>
#include <QString>

#include "LibraryCore/Model/IndexingReadFailure.h"

namespace kavro {

struct IndexingResult {
    int discoveredCount = 0; // supported audio files under the folder
    int indexedCount = 0;    // track records the repository saved
    // Files whose path is not valid UTF-8 first, then the failed reads in the order they finished.
    QList<IndexingReadFailure> readFailures;
    // Set when consensus was deferred: the folder's canonical path, and the run's folder id.
    std::optional<QString> deferredConsensusPathPrefix;
    std::optional<qint64> deferredConsensusLibraryFolderId;

    friend bool operator==(const IndexingResult&, const IndexingResult&) = default;

    int failedCount() const noexcept { return static_cast<int>(readFailures.size()); }
};

} // namespace kavro
