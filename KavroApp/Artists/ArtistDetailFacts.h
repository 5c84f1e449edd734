// The artist page's values that depend only on the drill state and the page width: the headline and
// browse id of the route, the genres and counts lines, the hero's switch and sizes, the width the
// album sections pack into, their texts and spacing, and the back button's title. Pure; any thread.
#pragma once

#include <optional>
#include <QList>
#include <QString>

#include "LibraryCore/Browse/LibraryNavigation.h"
#include "LibraryCore/Model/Track.h"

namespace kavro::ArtistDetailFacts {

inline constexpr double kCompactBreakpoint = 640;
inline constexpr double kContentColumnMaxWidth = 1152;
inline constexpr double kInitialViewportWidth = 900;
inline constexpr double kHeroWashHeight = 300;

// The artist's name for an artist route, the browse headline (else "Artist") for a browse artist,
// empty for no drill or any other route.
QString artistHeadline(const std::optional<LibraryNavigation::DrillRoute>& drill,
                       const std::optional<QString>& browseArtistHeadline);
std::optional<qint64> browseArtistId(const std::optional<LibraryNavigation::DrillRoute>& drill);

// The tracks' genres trimmed, blanks skipped, one per letter-case-blind spelling (the first met
// wins), sorted in the locale's case-blind order and joined by ", "; none without any genre.
std::optional<QString> distinctGenresLine(const QList<Track>& tracks);
// "1 album" or "N albums" for the larger of the repository's count and the loaded albums.
QString albumCountSubtitle(int bucketCount, qsizetype loadedAlbums);
// Negative or not-a-number durations count as 0.
double totalSeconds(const QList<Track>& tracks);
// "1 song" or "N songs", " · ", then the total as an album duration.
QString songsSummary(const QList<Track>& tracks);
// "N albums · N songs · N min".
QString countsLine(int bucketCount, qsizetype loadedAlbums, const QList<Track>& tracks);

// Below 640 the hero stacks and centres; 640 itself is wide.
bool isCompact(double viewportWidth);
double headlinePointSize(double viewportWidth);
// 0.28 of the width, held between 160 and 300.
double avatarSide(double viewportWidth);
// The width less 48 but at least 240 below the 1152 column; 1104 from there on.
double sectionGridWidth(double viewportWidth);

QString compilationsSubtitle(const QString& headline);
QString appearancesSubtitle(const QString& headline);

// The three album sections in page order.
enum class AlbumSection { albums, compilations, appearances };
// The space under a shown section: 36 when another album section follows, 32 above the songs.
int sectionBottomPadding(AlbumSection section, bool hasCompilations, bool hasAppearances);

// "Search", "Home", "Artists", "Albums", "Genres" for those sections, else "Back".
QString backButtonTitle(LibraryNavigation::Section section);

} // namespace kavro::ArtistDetailFacts
