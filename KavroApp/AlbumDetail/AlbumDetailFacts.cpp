/*
 * Computes the album page's layout numbers and small texts from arguments alone, keeping no state.
 * The sizes all derive from the viewport width, with isCompact() also deciding the title size.
 */
#include "KavroApp/AlbumDetail/AlbumDetailFacts.h"

#include <algorithm>

#include "LibraryCore/Browse/ArtworkKey.h"

namespace kavro::AlbumDetailFacts {

// Tracks 3 and 7 of album "B" by "A" give "A|||B|3,7"; reordering them gives another key.
QString albumTracksIdentityKey(const QString& artist, const QString& album, const QList<Track>& tracks)
{
    QStringList ids;
    ids.reserve(tracks.size());
    for (const Track& track : tracks)
        ids.append(QString::number(track.id));
    return artist + QStringLiteral("|||") + album + u'|' + ids.join(u',');
}

bool isCompact(double viewportWidth) { return viewportWidth < kCompactBreakpoint; }

// A width of 900 gives 288, while 400 would give 128 and is raised to 160, and 1500 would give 480
// and is cut to 400.
double coverEdge(double viewportWidth) { return std::min(std::max(viewportWidth * 0.32, 160.0), 400.0); }

double titlePointSize(double viewportWidth) { return isCompact(viewportWidth) ? 34 : 40; }

double moreByAvailableWidth(double viewportWidth)
{
    // Both branches give 1104 at 1152, so the row does not jump there.
    if (viewportWidth > kContentColumnMaxWidth)
        return kContentColumnMaxWidth - 48;
    return std::max(viewportWidth - 48, 0.0);
}

QString backButtonTitle(LibraryNavigation::Section section)
{
    using Section = LibraryNavigation::Section;
    switch (section) {
    case Section::search:
        return QStringLiteral("Search");
    case Section::home:
        return QStringLiteral("Home");
    case Section::albums:
        return QStringLiteral("Albums");
    case Section::genres:
        return QStringLiteral("Genres");
    default:
        return QStringLiteral("Back");
    }
}

AlbumSummary albumSummaryOrFallback(const std::optional<AlbumSummary>& loaded, const ArtworkKey& album, qsizetype trackCount)
{
    if (loaded)
        return *loaded;
    // Fields not set here keep their defaults.
    AlbumSummary summary;
    summary.albumKey = album.storageKey();
    summary.album = album.album;
    summary.artist = album.artist;
    summary.release = album.release;
    summary.trackCount = trackCount;
    return summary;
}

} // namespace kavro::AlbumDetailFacts
