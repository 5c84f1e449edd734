/*
 * Works out what the expanded album panel shows: its measurements, the album summary behind it,
 * and the lines of text for artist, year, genre, counts and empty states. The functions keep no
 * state and take what is known so far, so the same panel can be described before, during and after
 * its tracks load. Several choose the best source at hand, such as loaded tracks before an
 * expected count or a summary's value before one derived from tracks.
 */
#include "KavroApp/AlbumGrid/AlbumExpandedPanelPresentation.h"

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/VariousArtistsAlbumFormatting.h"
#include "KavroApp/Model/TrackListHelpers.h"
#include "LibraryCore/Browse/ArtworkKey.h"

#include <algorithm>
#include <cmath>

namespace kavro::AlbumExpandedPanelPresentation {

// Example: 1100 available leaves 1060 of content, so the art is capped at 380, the arrangement is
// wide with two columns, and the tracks get 1060 - 380 - 28 = 652. With 700 available the content
// is 660, which is medium, and the column count and width cap keep the defaults of Layout, as they
// do for narrower panels.
Layout layout(double availableWidth)
{
    Layout out;
    out.contentWidth = std::max(0.0, availableWidth - 40);
    out.artSize = std::clamp(out.contentWidth - 48, 120.0, 380.0);
    if (out.contentWidth >= 1000) {
        out.arrangement = Arrangement::wide;
        out.trackColumns = 2;
        out.tracksWidthCap = std::clamp(out.contentWidth - out.artSize - 28, 0.0, 1680.0);
    } else if (out.contentWidth >= 640) {
        out.arrangement = Arrangement::medium;
    }
    return out;
}

// Tries the caller's summary, then the model's list, then builds one. The model may be null.
AlbumSummary resolvedSummary(const std::optional<AlbumSummary>& browseSummary, const LibraryModel* model,
                             const ArtworkKey& album, const QList<Track>& tracks, std::optional<qint64> expectedTrackCount)
{
    if (browseSummary)
        return *browseSummary;
    if (model) {
        // The model always answers; an album it does not list comes back made from its expanded
        // tracks, which the panel's own fallback below describes better.
        for (const AlbumSummary& listed : model->albums())
            if (listed.artist == album.artist && listed.album == album.album && listed.release == album.release)
                return listed;
    }
    AlbumSummary made;
    made.albumKey = album.storageKey();
    made.album = album.album;
    made.artist = album.artist;
    made.release = album.release;
    // Loaded tracks outrank the expected count, and 0 stands for neither being known. Fields not
    // set here keep their defaults, so later lines depend on the tracks for them.
    made.trackCount = !tracks.isEmpty() ? tracks.size() : expectedTrackCount.value_or(0);
    return made;
}

// The separator keeps the boundary between the parts: "A" with "BC" and "AB" with "C" would
// otherwise give the same identity.
QString expansionIdentity(const QString& artist, const QString& album)
{
    return artist + QStringLiteral("|||") + album;
}

QString displayedArtistLine(const AlbumSummary& summary, const QList<Track>& tracks, bool abbreviateVariousArtists)
{
    namespace VA = VariousArtistsAlbumFormatting;
    // A value set in the summary wins; the tracks are examined only when it is absent.
    const std::optional<QString> compiledBy =
        summary.representativeCompiledBy ? summary.representativeCompiledBy : VA::representativeCompiledBy(tracks);
    const std::optional<QString> albumArtist =
        summary.representativeAlbumArtist ? summary.representativeAlbumArtist : VA::representativeAlbumArtist(tracks);
    const QString line = VA::enrichedBrowseArtistLine(summary.artist, compiledBy, albumArtist);
    return VA::displayedArtistLine(line, abbreviateVariousArtists);
}

// Once tracks are present they alone decide, even if none has a year, and the summary serves only
// while loading. Year and genre may come from different tracks: a first track with just "Jazz" and
// a second with 1964 give "1964 – Jazz".
std::optional<QString> yearGenreLine(const AlbumSummary& summary, const QList<Track>& tracks, bool tracksLoading)
{
    std::optional<qint64> year;
    std::optional<QString> genre;
    if (!tracks.isEmpty()) {
        for (const Track& track : tracks)
            if (track.year) {
                year = *track.year;
                break;
            }
        for (const Track& track : tracks)
            if (track.genre && !track.genre->isEmpty()) {
                genre = *track.genre;
                break;
            }
    } else if (tracksLoading) {
        year = summary.year;
        if (summary.representativeGenre && !summary.representativeGenre->isEmpty())
            genre = summary.representativeGenre;
    } else {
        // Loading is over and brought no tracks, so no line is shown even if the summary has a
        // year.
        return std::nullopt;
    }
    if (year && genre)
        return QString::number(*year) + QStringLiteral(" \u2013 ") + *genre;
    if (year)
        return QString::number(*year);
    // Either the genre alone or, with neither known, nullopt.
    return genre;
}

namespace {

// The best known count: the resolved songs, else the grid's, else the summary's.
std::optional<qint64> knownCount(const TrackCounts& counts)
{
    // Zero counts as unknown at each step, so an empty result falls through to the next source.
    if (counts.resolvedCount > 0)
        return counts.resolvedCount;
    if (counts.expectedTrackCount && *counts.expectedTrackCount >= 1)
        return *counts.expectedTrackCount;
    if (counts.albumSummaryTrackCount >= 1)
        return counts.albumSummaryTrackCount;
    return std::nullopt;
}

} // namespace

int skeletonRowCount(const TrackCounts& counts)
{
    // Three rows for a known count of 1 to 3, otherwise four; an unknown count is taken as 6 and
    // so gives four.
    return knownCount(counts).value_or(6) < 4 ? 3 : 4;
}

QString loadingTracksSummaryLine(const TrackCounts& counts)
{
    const qint64 n = knownCount(counts).value_or(6);
    return n == 1 ? QStringLiteral("1 track") : QString::number(n) + QStringLiteral(" tracks");
}

QString tracksSummaryLine(const QList<Track>& resolvedQueue)
{
    double total = 0;
    // A single NaN or infinite duration would spoil the whole sum, so such tracks add no time.
    // They still count as tracks in the summary.
    for (const Track& track : resolvedQueue)
        if (std::isfinite(track.durationSeconds) && track.durationSeconds > 0)
            total += track.durationSeconds;
    return TrackListHelpers::albumTracksSummary(resolvedQueue.size(), total);
}

EmptyNotice emptyNotice(std::optional<qint64> expectedTrackCount, qint64 albumSummaryTrackCount)
{
    // Unlike knownCount(), an expected count of 0 is taken at its word: the summary's count is
    // used only when no expected count was given.
    const qint64 c = expectedTrackCount.value_or(albumSummaryTrackCount);
    if (c < 1)
        return {QStringLiteral("No tracks"), QStringLiteral("This album has no indexed tracks yet."), false};
    return {QStringLiteral("No tracks loaded"),
            QStringLiteral("The album grid shows %1 indexed tracks, but none could be loaded. In Settings \u2192 Library, "
                           "check folder access, re-scan, or repair unassigned tracks.")
                .arg(c),
            true};
}

std::optional<QString> overflowLinkText(qsizetype resolvedCount, qsizetype allTrackCount)
{
    // The limit is tested on the resolved tracks while the text names the full count. Exactly
    // kMaxInlineRows tracks still fit, so no link is offered.
    if (resolvedCount <= kMaxInlineRows)
        return std::nullopt;
    return QStringLiteral("View all %1 tracks in album detail").arg(allTrackCount);
}

} // namespace kavro::AlbumExpandedPanelPresentation
