// INTERIM stand-in: the observable state of the library work behind the interface, only as far as
// the indexing views read and drive it. The real coordinator replaces this file. Main thread.
#pragma once

#include <optional>
#include <QObject>

#include "LibraryCore/Indexing/IndexingProgress.h"
#include "LibraryCore/Support/Observable.h"

namespace kavro {

struct ArtworkWarmProgress {
    int done = 0;
    int total = 0;
    friend bool operator==(const ArtworkWarmProgress&, const ArtworkWarmProgress&) = default;
};

class IndexingCoordinator final : public QObject {
    Q_OBJECT
    using OptionalWarmProgress = std::optional<ArtworkWarmProgress>;
    using OptionalCount = std::optional<qint64>;
    KAVRO_OBSERVABLE(bool, isIndexing, setIsIndexing, public, false)
    KAVRO_OBSERVABLE(IndexingProgress, progress, setProgress, public)
    KAVRO_OBSERVABLE(OptionalCount, indexedFileCount, setIndexedFileCount, public)
    KAVRO_OBSERVABLE(OptionalCount, indexingReadFailureCount, setIndexingReadFailureCount, public)
    KAVRO_OBSERVABLE(bool, isWarmingArtwork, setIsWarmingArtwork, public, false)
    KAVRO_OBSERVABLE(OptionalWarmProgress, artworkWarmProgress, setArtworkWarmProgress, public)
    KAVRO_OBSERVABLE(int, artworkRevision, setArtworkRevision, public, 0)
public:
    explicit IndexingCoordinator(QObject* parent = nullptr) : QObject(parent) {}
    quint64 sessionGeneration() const noexcept { return m_generation; }
    void prepareForNewLibraryWork();
    void resetAfterCancellation(quint64 expectedGeneration);

private:
    void reset();
    quint64 m_generation = 0;
};

} // namespace kavro
