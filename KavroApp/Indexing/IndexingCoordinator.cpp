// INTERIM stand-in body.
#include "KavroApp/Indexing/IndexingCoordinator.h"

namespace kavro {

void IndexingCoordinator::prepareForNewLibraryWork()
{
    reset();
    setIndexedFileCount(std::nullopt);
    setIndexingReadFailureCount(std::nullopt);
}

void IndexingCoordinator::resetAfterCancellation(quint64 expectedGeneration)
{
    // A caller holding the generation from before newer work began no longer matches, since each
    // reset raises it, so its late cancellation leaves that work's state alone.
    if (expectedGeneration == m_generation)
        reset();
}

void IndexingCoordinator::reset()
{
    ++m_generation;
    setIsIndexing(false);
    setIsWarmingArtwork(false);
    setProgress({});
    setArtworkWarmProgress(std::nullopt);
}

} // namespace kavro
