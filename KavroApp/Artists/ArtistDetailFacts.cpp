/*
 * Turns a drill route, a track list, album counts and a page width into the texts and sizes of the
 * artist page. The route functions test the optional before asking it for a route type, so a
 * missing drill and a route of another kind end in the same empty result. The counts texts build
 * on each other: countsLine joins albumCountSubtitle and songsSummary, which takes its time from
 * totalSeconds. No function here keeps anything between calls.
 */
#include "KavroApp/Artists/ArtistDetailFacts.h"

#include <algorithm>
#include <cmath>
#include <QSet>

#include "KavroApp/Browse/BrowseSortCollator.h"
#include "KavroApp/Model/TrackListHelpers.h"

namespace kavro::ArtistDetailFacts {

using DrillRoute = LibraryNavigation::DrillRoute;

QString artistHeadline(const std::optional<DrillRoute>& drill, const std::optional<QString>& browseArtistHeadline)
{
    if (!drill)
        return {};
    if (const auto* artist = drill->as<DrillRoute::Artist>())
        return artist->name;
    if (drill->as<DrillRoute::BrowseArtist>())
        return browseArtistHeadline.value_or(QStringLiteral("Artist"));
    return {};
}

std::optional<qint64> browseArtistId(const std::optional<DrillRoute>& drill)
{
    const auto* browse = drill ? drill->as<DrillRoute::BrowseArtist>() : nullptr;
    return browse ? std::optional<qint64>(browse->browseArtistId) : std::nullopt;
}

std::optional<QString> distinctGenresLine(const QList<Track>& tracks)
{
    QSet<QString> seen;
    QStringList genres;
    for (const Track& track : tracks) {
        if (!track.genre)
            continue;
        const QString trimmed = track.genre->trimmed();
        if (trimmed.isEmpty())
            continue;
        // The lower-cased text is only the lookup key, and the trimmed spelling is what gets
        // shown: " Rock", "rock" and "Jazz" give "Jazz, Rock".
        const QString folded = trimmed.toLower();
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        genres.append(trimmed);
    }
    if (genres.isEmpty())
        return std::nullopt;
    const QCollator& collator = BrowseSortCollator::shared();
    // Being stable, the sort leaves spellings the collator holds equal in the order the tracks
    // brought them.
    std::stable_sort(genres.begin(), genres.end(),
                     [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return genres.join(QStringLiteral(", "));
}

QString albumCountSubtitle(int bucketCount, qsizetype loadedAlbums)
{
    // std::max needs one type for both, hence the widening to qint64. A count of 0 with 3 albums
    // loaded gives 3, and 12 with 3 loaded gives 12.
    const qint64 count = std::max<qint64>(bucketCount, loadedAlbums);
    return count == 1 ? QStringLiteral("1 album") : QString::number(count) + QStringLiteral(" albums");
}

double totalSeconds(const QList<Track>& tracks)
{
    double total = 0;
    // One NaN added in would turn the whole sum into NaN; durations of 200, NaN, -5 and 100 give
    // 300.
    for (const Track& track : tracks)
        if (!std::isnan(track.durationSeconds) && track.durationSeconds > 0)
            total += track.durationSeconds;
    return total;
}

QString songsSummary(const QList<Track>& tracks)
{
    const QString songs = tracks.size() == 1 ? QStringLiteral("1 song") : QString::number(tracks.size()) + QStringLiteral(" songs");
    return songs + QStringLiteral(" \u00b7 ") + TrackListHelpers::formatAlbumDuration(totalSeconds(tracks));
}

QString countsLine(int bucketCount, qsizetype loadedAlbums, const QList<Track>& tracks)
{
    return albumCountSubtitle(bucketCount, loadedAlbums) + QStringLiteral(" \u00b7 ") + songsSummary(tracks);
}

bool isCompact(double viewportWidth) { return viewportWidth < kCompactBreakpoint; }

double headlinePointSize(double viewportWidth) { return isCompact(viewportWidth) ? 34 : 40; }

// A width of 900 gives 252; the lower bound holds up to about 571 and the upper from about 1072.
double avatarSide(double viewportWidth) { return std::clamp(viewportWidth * 0.28, 160.0, 300.0); }

double sectionGridWidth(double viewportWidth)
{
    // Both branches give 1104 at a width of 1152, so the grid does not jump there. A width of 900
    // gives 852, and the floor of 240 takes over below 288.
    if (viewportWidth >= kContentColumnMaxWidth)
        return kContentColumnMaxWidth - 48;
    return std::max(viewportWidth - 48, 240.0);
}

QString compilationsSubtitle(const QString& headline)
{
    return QStringLiteral("Various Artists and other multi-performer releases curated by ") + headline + u'.';
}

QString appearancesSubtitle(const QString& headline)
{
    return QStringLiteral("Compilations, Various Artists, and other releases where ") + headline
        + QStringLiteral(" is on the track but not the album headliner.");
}

int sectionBottomPadding(AlbumSection section, bool hasCompilations, bool hasAppearances)
{
    switch (section) {
    case AlbumSection::albums:
        return hasCompilations || hasAppearances ? 36 : 32;
    case AlbumSection::compilations:
        return hasAppearances ? 36 : 32;
    case AlbumSection::appearances:
        return 32;
    }
    // Reached only by a value outside the three enumerators, since each case returns.
    return 32;
}

QString backButtonTitle(LibraryNavigation::Section section)
{
    using Section = LibraryNavigation::Section;
    switch (section) {
    case Section::search:
        return QStringLiteral("Search");
    case Section::home:
        return QStringLiteral("Home");
    case Section::artists:
        return QStringLiteral("Artists");
    case Section::albums:
        return QStringLiteral("Albums");
    case Section::genres:
        return QStringLiteral("Genres");
    default:
        return QStringLiteral("Back");
    }
}

} // namespace kavro::ArtistDetailFacts
