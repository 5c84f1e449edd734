// What artist avatars ask of the model beyond the cover lists: whether a cover draws at once.
#include "KavroApp/Model/LibraryModel.h"

#include <QFileInfo>

namespace kavro {

bool LibraryModel::albumHasCachedArtwork(const AlbumSummary& album) const
{
    const std::shared_ptr<ArtworkCache> cache = artworkCache();
    if (!cache)
        return false;
    CachedArtworkMemo& memo = m_cachedArtworkMemo;
    if (memo.artworkRevision != indexing.artworkRevision() || memo.cache != cache.get()) {
        memo.byAlbumKey.clear();
        memo.artworkRevision = indexing.artworkRevision();
        memo.cache = cache.get();
    }
    if (const auto found = memo.byAlbumKey.constFind(album.albumKey); found != memo.byAlbumKey.cend())
        return *found;
    // One stat per album and revision; the decoded memory answers without touching disk.
    const bool cached = !album.albumKey.isEmpty()
                        && (cache->cachedArtworkImageIfReady(album.albumKey)
                            || QFileInfo(cache->diskURL(album.albumKey)).isFile());
    memo.byAlbumKey.insert(album.albumKey, cached);
    return cached;
}

} // namespace kavro
