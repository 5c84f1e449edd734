// The album artwork the model hands out: source files for extraction, the now-playing cover file,
// and the warm-up of the whole cache after indexing.
#include "KavroApp/Model/LibraryModel.h"

#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryReading.h"

namespace kavro {

std::optional<QString> LibraryModel::representativeTrackPath(const ArtworkKey& album) const
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    return repo ? representativeTrackPath(*repo, album) : std::nullopt;
}

std::optional<QString> LibraryModel::representativeTrackPath(LibraryRepository& repo, const ArtworkKey& album)
{
    try {
        const QStringList paths = repo.sortedPathsForAlbumArtwork(album);
        if (!paths.isEmpty())
            return paths.first();
    } catch (const std::exception&) {
        // No path: the caller shows no artwork.
    }
    return std::nullopt;
}

std::optional<QString> LibraryModel::nowPlayingArtworkPath(const Track& track) const
{
    const std::shared_ptr<ArtworkCache> cache = artworkCache();
    if (!cache)
        return std::nullopt;
    return cache->cachedArtworkFilePath(browseAlignedArtworkAlbum(track).albumKey);
}

QFuture<void> LibraryModel::warmArtworkCache()
{
    const std::shared_ptr<ArtworkCache> cache = artworkCache();
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!cache || !repo)
        return QtFuture::makeReadyFuture();
    return artworkWarmer.warm(cache, std::make_shared<LibraryRepositoryReading>(repo));
}

void LibraryModel::prepareArtworkWarm()
{
    const std::shared_ptr<ArtworkCache> cache = artworkCache();
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (cache && repo)
        artworkWarmer.prepare(cache, std::make_shared<LibraryRepositoryReading>(repo));
}

} // namespace kavro
