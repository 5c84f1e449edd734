// What an observer of an indexing session may be told: a progress sample, the finish, or a failure.
// A plain value; any thread.
#pragma once

#include <variant>
#include <QString>

#include "LibraryCore/Indexing/IndexingProgress.h"

namespace kavro {

struct IndexingEvent {
    struct Progress {
        IndexingProgress progress;
        friend bool operator==(const Progress&, const Progress&) = default;
    };
    struct Finished {
        int trackCount = 0;
        double durationSeconds = 0;
        friend bool operator==(const Finished&, const Finished&) = default;
    };
    struct Failed {
        QString message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };

    std::variant<Progress, Finished, Failed> value;

    friend bool operator==(const IndexingEvent&, const IndexingEvent&) = default;
};

} // namespace kavro
