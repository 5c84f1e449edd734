// The album page's facts that depend only on its inputs: the identity key of its tracks, the
// compact/wide switch, cover and title sizes, the width of the "More by" row, the back button's
// title and the summary that stands in for an album the loaded lists do not know. Pure; any thread.
#pragma once

#include <optional>
#include <QList>
#include <QString>

#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/LibraryNavigation.h"
#include "LibraryCore/Model/Track.h"

namespace kavro::AlbumDetailFacts {

inline constexpr double kCompactBreakpoint = 640;
inline constexpr double kContentColumnMaxWidth = 1152;
inline constexpr double kInitialViewportWidth = 900;
inline constexpr double kHeroWashHeight = 340;

// artist + "|||" + album + "|" + the track ids in drill order joined by ","; ends in "|" without tracks.
QString albumTracksIdentityKey(const QString& artist, const QString& album, const QList<Track>& tracks);
// Below 640 the header stacks (compact); 640 itself is wide.
bool isCompact(double viewportWidth);
// 0.32 of the width, held between 160 and 400.
double coverEdge(double viewportWidth);
// 40 in the wide layout, 34 in the compact one.
double titlePointSize(double viewportWidth);
// The width less 48, never below 0; 1104 once the width passes the 1152 column.
double moreByAvailableWidth(double viewportWidth);
// "Search", "Home", "Albums", "Genres" for those sections, else "Back".
QString backButtonTitle(LibraryNavigation::Section section);
// The loaded summary, else one made from the page's album and its track count.
AlbumSummary albumSummaryOrFallback(const std::optional<AlbumSummary>& loaded, const ArtworkKey& album, qsizetype trackCount);

} // namespace kavro::AlbumDetailFacts
