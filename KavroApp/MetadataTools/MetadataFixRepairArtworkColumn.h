// The art column of the repair table: where a row's thumbnail comes from (the album the browse
// surfaces file the track under, looked up once per track until the next repair prefetch lands),
// its thumbnail objects, and the column's layout rules. One cache per fix window, shared by every
// section's table. Main thread.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Model/Track.h"

namespace kavro {

class ArtworkBrowseLoader;
class BrowseArtworkEnvironment;
class LibraryModel;
class ThemeController;
class TrackArtworkThumb;

class MetadataFixRepairArtworkColumn final : public QObject {
    Q_OBJECT

public:
    static constexpr double width = 64;
    static constexpr double thumbSide = 46;
    static constexpr double spacing = 6;
    static constexpr double markerSide = 10;

    MetadataFixRepairArtworkColumn(LibraryModel& model, ThemeController& theme, QObject* parent = nullptr);

    LibraryModel& model() const noexcept { return m_model; }
    ThemeController& theme() const noexcept { return m_theme; }
    // The browse album of the track: the prefetch's identity, else the repository's answer read
    // once per track id.
    AlbumSummary browseAlbum(const Track& track);
    // A thumbnail of the track's browse album, owned by `owner`; it repaints through its changed signal.
    TrackArtworkThumb* makeThumb(const Track& track, QObject* owner);
    // Whether the audio file's folder (or the one above) holds a cover image: what a tag write
    // embeds into a file that has none. Read once per folder until the next prefetch lands.
    bool folderHasCover(const QString& audioPath);
    // A prefetch landed with these browse identities: the folder covers are read again.
    void forgetBrowseAlbums(QHash<qint64, ArtworkKey> prefetched = {})
    {
        m_browseAlbums.clear();
        m_folderCovers.clear();
        m_prefetchedIdentities = std::move(prefetched);
    }
    int cachedBrowseAlbumCount() const { return int(m_browseAlbums.size()); }

private:
    LibraryModel& m_model;
    ThemeController& m_theme;
    ArtworkBrowseLoader* m_loader = nullptr;
    BrowseArtworkEnvironment* m_environment = nullptr;
    QHash<qint64, AlbumSummary> m_browseAlbums;
    QHash<qint64, ArtworkKey> m_prefetchedIdentities;
    QHash<QString, bool> m_folderCovers;
};

} // namespace kavro
