// One file an indexing run could not read, with the read error's message. Collected by the indexer,
// stored per folder by the repository. A plain value; any thread.
#pragma once

#include <QString>

namespace kavro {

struct IndexingReadFailure {
    QString path;
    QString message;

    friend bool operator==(const IndexingReadFailure&, const IndexingReadFailure&) = default;
};

} // namespace kavro
