/*
 * Supplies artwork thumbnails for tracks and tells whether a track's folder holds a cover image.
 * Folder checks and album summaries are remembered after the first request, and the loader shared
 * by the thumbnails is created with the first one.
 */
#include "KavroApp/MetadataTools/MetadataFixRepairArtworkColumn.h"

#include "KavroApp/Artwork/ArtworkBrowseLoader.h"
#include "KavroApp/Artwork/ArtworkCacheBrowseSource.h"
#include "KavroApp/Artwork/BrowseArtworkLoadMode.h"
#include "KavroApp/Artwork/TrackArtworkThumb.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Tags/ArtworkExtractor.h"

#include <QFileInfo>

namespace kavro {

MetadataFixRepairArtworkColumn::MetadataFixRepairArtworkColumn(LibraryModel& model, ThemeController& theme, QObject* parent)
    : QObject(parent), m_model(model), m_theme(theme)
{
}

bool MetadataFixRepairArtworkColumn::folderHasCover(const QString& audioPath)
{
    // The folder is the key, so tracks side by side share one disk check. A negative answer is
    // remembered too.
    const QString folder = QFileInfo(audioPath).absolutePath();
    auto found = m_folderCovers.constFind(folder);
    if (found == m_folderCovers.cend())
        found = m_folderCovers.insert(folder, ArtworkExtractor::siblingCoverURLIfPresent(folder).has_value());
    return *found;
}

AlbumSummary MetadataFixRepairArtworkColumn::browseAlbum(const Track& track)
{
    auto found = m_browseAlbums.constFind(track.id);
    if (found != m_browseAlbums.cend())
        return *found;
    // A prefetched identity spares the model's look-up. Whichever way the summary is obtained, it
    // is stored under the track id and returned directly next time.
    const auto known = m_prefetchedIdentities.constFind(track.id);
    if (known == m_prefetchedIdentities.cend())
        return *m_browseAlbums.insert(track.id, m_model.browseAlignedArtworkAlbum(track));
    // The summary the model's own look-up builds from an identity.
    AlbumSummary summary;
    summary.albumKey = known->storageKey();
    summary.album = known->album;
    summary.artist = known->artist;
    summary.trackCount = 1;
    return *m_browseAlbums.insert(track.id, summary);
}

TrackArtworkThumb* MetadataFixRepairArtworkColumn::makeThumb(const Track& track, QObject* owner)
{
    // Both objects are children of this column and are passed to the thumbnails by reference, so
    // the column has to outlive the thumbnails it makes. The revision signal is connected here
    // once, not per thumbnail.
    if (!m_loader) {
        m_loader = new ArtworkBrowseLoader(ArtworkCacheBrowseSource::libraryOf(m_model), nullptr, nullptr, this);
        m_environment = new BrowseArtworkEnvironment(this);
        connect(&m_model.artworkWarmer, &ArtworkCacheWarmer::artworkRevisionChanged, this,
                [] { ArtworkBrowseLoader::postArtworkRevisionDidChange(); });
    }
    TrackArtworkThumb::Inputs inputs;
    inputs.track = track;
    inputs.artworkAlbumForCache = browseAlbum(track);
    inputs.cornerRadius = 8;
    inputs.showsResolvedPresenceBorder = true;
    inputs.tiePresenceGreenToMetadataApplySuccess = true;
    inputs.displayTier = AlbumArtworkDisplayTier::fullOnly;
    inputs.displaySize = 0;
    return new TrackArtworkThumb(*m_loader, *m_environment, std::move(inputs), owner);
}

} // namespace kavro
