// The artist line of album tiles and the Various Artists rules behind it: the compiled-by name and
// album artist shown for an album (picked from its tracks' tags the way the repository's album lists
// pick them: the greatest trimmed, non-blank value), the enriched line of a bare Various Artists
// headliner, and the abbreviated label. Pure; any thread.
#pragma once

#include <optional>
#include <QList>
#include <QString>
#include <QStringView>

#include "LibraryCore/Model/Track.h"

namespace kavro::VariousArtistsAlbumFormatting {

std::optional<QString> representativeCompiledBy(const QList<Track>& tracks);
std::optional<QString> representativeAlbumArtist(const QList<Track>& tracks);

// The artist line of a browse tile, from the album's browse headliner and its representative names:
// - a bare Various Artists label ("Various Artists", "VA", any case) becomes "Various Artists & "
//   plus the compiled-by name, else plus the name an album artist such as "VA - X" credits, else
//   stays "Various Artists";
// - a Various Artists compound ("VA - X", "va & X") is written "Various Artists & X";
// - anything else (series headliners "V.A · …" included) is the trimmed headliner.
QString enrichedBrowseArtistLine(QStringView browseArtist, const std::optional<QString>& representativeCompiledBy,
                                 const std::optional<QString>& representativeAlbumArtist);

// The line with a leading "Various Artists" label (any case) written "V.A"; other lines unchanged.
QString abbreviateVariousArtistsLabel(QStringView artistLine);

// An album's artist line as its caption shows it: a series headliner ("V.A · " and the series, which
// the album's own title already says) reads "Various Artists", or "V.A" when abbreviate is on; any
// other line is abbreviated as abbreviateVariousArtistsLabel does when it is on.
QString displayedArtistLine(QStringView artistLine, bool abbreviate);

// Whether an album's headliner makes it a compilation for its track rows: a Various Artists label
// ("Various Artists", "VA", any case), a series headliner, a Various Artists style album artist, or a
// compound naming one artist ("VA - X"). False when blank.
bool isVariousArtistsStyleBrowseHeadliner(QStringView browseHeadliner);
// Whether a compilation row naming its performer in parentheses would repeat what the page says: the
// performer is itself a Various Artists credit or the track's compiled-by name, or the headliner is
// "Various Artists & <performer>". False for a blank performer.
bool shouldSuppressCompilationPerformerParenthetical(QStringView performer, const std::optional<QString>& browseHeadliner,
                                                     const Track& track);

} // namespace kavro::VariousArtistsAlbumFormatting
