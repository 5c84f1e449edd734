// Album browse grouping rules: decides under which artist name (the browse headliner) a track's album
// is listed, with the Various Artists vocabulary in SQL and in memory. Stateless and pure; any thread.
//
// The SQL builders return text that the repository splices into its own statements. Table aliases and
// column references passed to them are the program's own fixed identifiers, never data or user input:
// each one is checked to be a plain (optionally dot-qualified) identifier and a malformed one throws
// kavro::Error, since it would otherwise change what the statement does.
#pragma once

#include <optional>
#include <string_view>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace kavro {
struct CanonicalTrackTags;
struct TrackRecord;
}

namespace kavro::LibraryBrowseAlbumGrouping {

// The artist a track row's album is grouped under in browse (stored in browse_album_display_artist):
// the Various Artists series headliner for a compilation (a Various Artists style album artist, or
// the compilation flag without an album artist), else the album artist, else the track artist.
QString browseAlbumGroupingArtist(const TrackRecord& record);
// The same from tags already in hand (the row's canonical tags as stored, its hot artist and album),
// without reading the stored JSON again.
QString browseAlbumGroupingArtist(const CanonicalTrackTags& tags, const QString& artist, const QString& album);


// One track of one browse album (one headliner and title), as the release rule reads it.
struct BrowseReleaseTrack {
    QString releaseFolder; // the folder that holds the track's release: a disc subfolder's parent
    std::optional<qint64> year;
};

// The release of each track of one browse album, in order. Two releases that share an artist and a
// title are told apart by folder and year: each release folder takes the year most of its tracks
// carry, the earlier on a tie. While the folders carry at
// most one year, every track's release is "" (one album, however many folders it spans); otherwise
// the earliest year and the folders without a year are release "", and each later year is its own
// release, named by its digits. Tracks of one folder always share a release.
QStringList browseAlbumReleases(const QList<BrowseReleaseTrack>& tracks);

// The label the application shows for inferred compilations.
inline constexpr QStringView inferredVariousArtistsBrowseLabel = u"Various Artists";

// An album-artist tag that contradicts the album's track artists is overridden by the dominant artist
// only while the album cohort has at most this many artist buckets.
inline constexpr int browseContradictoryEmbedPreferDominantMaxDistinctHotBuckets = 10;

// Prefix of a Various Artists series headliner: "V.A", a space, U+00B7 MIDDLE DOT, a space.
inline constexpr QStringView variousArtistsSeriesLabelPrefix = u"V.A \u00B7 ";

// JSON path of the album-artist member of tracks.canonical_tags.
inline constexpr QStringView canonicalAlbumArtistJsonPath = u"$.album_artist";

// --- In-memory Various Artists tests (over the name's artist key, so the spellings one album tile
// joins read alike: blanks as one space, invisible marks gone, full-width forms as ASCII, case folded;
// blank is never VA) ---

// Whether a song's name reads as Various Artists. Always for "various artists", "va", "various
// artists" followed by nothing but spaces and digits ("Various Artists 2") or by spaces, a dash and
// then the end or a space ("Various Artists - Now"), and the separator form "va - …" ("va", spaces,
// a dash, spaces) no artist's name starts with. Every other form starting "various artists" (a
// word, a mark, a bracket, a tab after it), "va ", "va,", "va &", "va-" or "va_" only where the
// song's compilation flag backs them: bands are named so ("Various Artists Tribute Band", "Various
// Artists (Band)", "Va Va Voom", "VA-Dub"). A name without a song (a folder, a headliner) passes false.
bool isVariousArtistsStyleAlbumArtist(QStringView name, bool compilationFlag);

// The same over a name its caller has already folded as its own comparison folds.
bool foldedNameReadsAsVariousArtists(QStringView folded, bool compilationFlag);

// True for "various artists", "va", and "various artists" followed by nothing but spaces and digits
// or by the spaced dash, as above.
bool isBareVariousArtistsBrowseFacet(QStringView name);

// --- SQL expression builders (pure text; no database) ---

// The browse headliner of a track row: the stored browse_album_display_artist when not blank, else the
// full rule. What album lists, artist lists, searches, deletes and random picks group and filter by.
QString sqliteBrowseGroupingArtistExpr(const std::optional<QString>& tableAlias = std::nullopt);

// The stored display artist as the headliner rule reads it first: trimmed of spaces, none when
// blank (the full rule then decides). For readers that finish the rule in memory, where a TRIM per
// row costs more than the rest of a plain scan.
std::optional<std::string_view> storedBrowseDisplayArtist(std::optional<std::string_view> stored);

// The full headliner rule from the album-artist tag and the album cohort, ignoring the stored value.
// Correlated (four cohort subqueries per row): evaluate only when writing browse_album_display_artist.
QString sqliteBrowseFacetFromTagsAndAlbumCohortExpr(const std::optional<QString>& tableAlias = std::nullopt);

// Which titles sqliteRefreshBrowseFacetsSql rewrites: every one, or those of a JSON array of
// titles bound as ?1.
enum class BrowseFacetTitles { every, listed };

// An UPDATE that stores the full headliner rule in browse_album_display_artist for the rows of
// every title without a visible compilation track, and for the rows that name their own artist in
// the titles with one (the others take the Various Artists series headliner, written apart). Linear in the titles' rows; only rows whose value changes are written.
QString sqliteRefreshBrowseFacetsSql(BrowseFacetTitles titles);

// The rows the statement above reads, for the same rule run in memory: id, album, artist, visible,
// canonical tags, stored headliner.
QString sqliteBrowseFacetRuleRowsSql(BrowseFacetTitles titles);

// The cheap row-local headliner: series label for a VA tag, else the tag, else the trimmed artist, else NULL.
QString sqliteFastBrowseDisplayArtistExpr(const std::optional<QString>& tableAlias = std::nullopt);

// The lower-cased release headliner (album-artist tag, else non-blank artist, else ''); never NULL.
// An empty alias means none.
QString sqliteMetadataReleaseHeadlinerLowerExpr(QStringView tableAlias);

// A member of the canonical-tags JSON in the column (jsonPath is ours, e.g. "$.compiled_by"), trimmed,
// NULL when blank; text that is not JSON reads as no tags.
QString sqliteCanonicalTagMemberExpr(QStringView canonCol, QStringView jsonPath);

// Condition: the row names its own artist (an album-artist tag that is not Various Artists, or,
// without one and without the compilation flag, a non-blank artist that is not). Such a row stays in
// its artist's album where a compilation shares its title; the title's other rows form the series.
// The alias names a tracks row; empty means none.
QString sqliteNamesOwnArtistExpr(QStringView tableAlias);

// The trimmed album-artist tag of a canonical tags column, NULL when absent or blank.
// canonCol is a column reference such as "canonical_tags" or "t.canonical_tags".
QString sqliteEmbeddedAlbumArtistExpr(QStringView canonCol);

// A title that does not key as its lower case (beyond printable ASCII, or blanks doubled or at an
// edge): the condition of the partial index of such titles.
QString sqliteOddAlbumTitleCondition(QStringView column);

// Condition: the SQL expression is Various Artists style, as isVariousArtistsStyleAlbumArtist with the
// compilation flag of the row's canonical tags column canonCol (empty: no flag). The expression must be
// the program's own SQL text (a column reference or an expression built here), never data.
QString sqliteIsVariousArtistsStyleAlbumArtistExpr(QStringView expression, QStringView canonCol);

// Condition: the track row of the canonical tags column canonCol belongs to a compilation album, by a
// Various Artists style album-artist tag or by the compilation flag without an album artist.
QString sqliteIsCompilationAlbumTrackExpr(QStringView canonCol);

// Condition: the name column is not a bare Various Artists facet (NULL names are dropped too).
QString sqliteExcludeBareVariousArtistsBrowseFacetExpr(QStringView nameColumn);

} // namespace kavro::LibraryBrowseAlbumGrouping
