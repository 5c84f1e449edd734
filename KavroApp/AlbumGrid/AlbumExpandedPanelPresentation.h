// What the album expansion panel derives from its inputs before it draws: the arrangement for the
// width it is given, the album summary it shows, its title block texts, and the counts, lines and
// notices of its tracks section. Pure; main thread by use.
#pragma once

#include <optional>
#include <QList>
#include <QString>

#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Model/Track.h"

namespace kavro {

class LibraryModel;

namespace AlbumExpandedPanelPresentation {

// Chrome (points).
inline constexpr double kOuterTop = 20;
inline constexpr double kOuterBottom = 18;
inline constexpr double kInsetTop = 28;
inline constexpr double kInsetLeading = 22;
inline constexpr double kInsetBottom = 30;
inline constexpr double kInsetTrailing = 28;
inline constexpr double kCornerRadius = 12;
inline constexpr double kBorderOpacity = 0.42;
inline constexpr int kMaxInlineRows = 64;

enum class Arrangement { narrow, medium, wide };

struct Layout {
    double contentWidth = 0;
    double artSize = 120;
    Arrangement arrangement = Arrangement::narrow;
    int trackColumns = 1;
    // Wide only: the tracks column's width cap.
    std::optional<double> tracksWidthCap;
};

// availableWidth is one full band of tiles.
Layout layout(double availableWidth);

// The grid's summary, else the model's listed one, else one made from the inputs.
AlbumSummary resolvedSummary(const std::optional<AlbumSummary>& browseSummary, const LibraryModel* model,
                             const ArtworkKey& album, const QList<Track>& tracks, std::optional<qint64> expectedTrackCount);

// "artist|||album": the album's identity throughout the panel.
QString expansionIdentity(const QString& artist, const QString& album);

QString displayedArtistLine(const AlbumSummary& summary, const QList<Track>& tracks, bool abbreviateVariousArtists);
// Year " – " genre, either alone, or none; from the tracks when there are any, from the summary
// while loading with none, and none otherwise.
std::optional<QString> yearGenreLine(const AlbumSummary& summary, const QList<Track>& tracks, bool tracksLoading);

// ---- Tracks section ----
struct TrackCounts {
    qsizetype resolvedCount = 0;
    std::optional<qint64> expectedTrackCount;
    qint64 albumSummaryTrackCount = 0;
};
int skeletonRowCount(const TrackCounts& counts);
QString loadingTracksSummaryLine(const TrackCounts& counts);
// The summary line of the resolved queue (negative or not-a-number lengths count 0).
QString tracksSummaryLine(const QList<Track>& resolvedQueue);

struct EmptyNotice {
    QString title;
    QString description;
    bool failure = false; // tracks were expected but none loaded
};
EmptyNotice emptyNotice(std::optional<qint64> expectedTrackCount, qint64 albumSummaryTrackCount);
// "View all N tracks in album detail" (N counts every copy), or none at 64 resolved songs or fewer.
std::optional<QString> overflowLinkText(qsizetype resolvedCount, qsizetype allTrackCount);

} // namespace AlbumExpandedPanelPresentation
} // namespace kavro
