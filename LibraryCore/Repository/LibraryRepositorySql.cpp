// Shared SQL fragments and row decoders of the repository: pure text builders and converters that
// the query operations embed. No database access except reading the row handed in.
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"

#include <array>
#include <utility>

#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Browse/BrowseVisibility.h"
#include "LibraryCore/Database/Statement.h"
#include "LibraryCore/Database/SqlIdentifier.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

// Builds the conditions and sort clauses that the repository's queries splice into their SQL, and
// decodes grouped album rows. librarySourcePredicate combines visibility with either the lineage
// dedup or a folder filter, and returns the text together with its values, which a caller has to
// bind in the order of their ? marks. The builders keep no state, so equal arguments give equal
// text. The decoder looks up its optional columns by name before reading them, which lets queries
// of different shapes share it.
QString LibraryRepository::deviceLibraryTrackPathPredicate(const std::optional<QString>& tableAlias)
{
    return BrowseVisibility::deviceLibraryTrackPathPredicate(tableAlias);
}

QString LibraryRepository::browseVisibleTracksPredicate(const std::optional<QString>& tableAlias)
{
    return BrowseVisibility::browseVisibleTracksPredicate(tableAlias);
}

// Hides a track while the track it came from is itself browse-visible. A null origin, an origin
// row that no longer exists and an origin that is not visible all keep the track listed. With
// alias t and t.origin_track_id = 7, the row drops out only if track 7 exists and passes the
// visibility predicate.
QString LibraryRepository::importLineageDedupPredicate(const std::optional<QString>& tableAlias)
{
    // The outer row's column must be qualified: bare, it would name the subquery's own row.
    const QString prefix = SqlIdentifier::qualifierPrefix(tableAlias);
    // Without an alias the outer table must be read under its own name, tracks. The subquery reads
    // the same table but renames it origin_track, so "tracks." still reaches the outer row there.
    const QString origin = (prefix.isEmpty() ? QStringLiteral("tracks.") : prefix) + QStringLiteral("origin_track_id");
    return QStringLiteral("(") + origin
        + QStringLiteral(" IS NULL OR NOT EXISTS (\n    SELECT 1 FROM tracks AS origin_track\n    WHERE origin_track.id = ")
        + origin + QStringLiteral("\n      AND (") + browseVisibleTracksPredicate(QStringLiteral("origin_track"))
        + QStringLiteral(")\n))");
}

// Without a folder, imported copies are hidden behind their visible origin. With a folder there is
// no dedup: a track in that folder is listed even when its origin is visible elsewhere. Either
// form is a chain of bracketed terms joined by AND, so callers can append a further " AND ..."
// without wrapping it.
LibraryRepository::LibrarySourcePredicate LibraryRepository::librarySourcePredicate(std::optional<qint64> libraryFolderId,
                                                                                    const std::optional<QString>& tableAlias)
{
    const QString visible = browseVisibleTracksPredicate(tableAlias);
    if (!libraryFolderId) {
        return {QStringLiteral("(") + visible + QStringLiteral(") AND (") + importLineageDedupPredicate(tableAlias)
                    + QStringLiteral(")"),
                {}};
    }
    const QString folder = SqlIdentifier::qualifierPrefix(tableAlias) + QStringLiteral("library_folder_id");
    // The folder id is bound rather than written into the text, so the SQL is the same for every
    // folder. This form carries one argument, the other none.
    return {QStringLiteral("(") + visible + QStringLiteral(") AND ") + folder + QStringLiteral(" = ?"),
            {DatabaseValue(*libraryFolderId)}};
}

// Returns the part after ORDER BY, using unqualified column names. Each clause ends in id, so rows
// that tie on every other key still come out in a repeatable order.
QString LibraryRepository::songsOrderClause(SongsSortKey sort, bool ascending)
{
    // Text keys in the lists' collation (Collation::compareSortText, as kavro_sort), so the rows
    // patched in memory keep the order SQL gave. Text, artist and album reverse every key; the other keys reverse only the main key (and the
    // secondary number), so missing values stay last and the tie-breaks stay ascending.
    struct Clauses {
        const char16_t* ascending;
        const char16_t* descending;
    };
    // The position in this table is the numeric value of the sort key, so pairs must stand in enum
    // order. A term such as (year IS NULL) evaluates to 0 or 1 and is sorted ascending in both
    // directions: for the years 1990, null and 2005, descending gives 2005, 1990, null.
    static constexpr std::array<Clauses, 10> clauses = {{
        {u"title COLLATE kavro_sort ASC, id ASC", u"title COLLATE kavro_sort DESC, id DESC"},
        {u"artist COLLATE kavro_sort ASC, title COLLATE kavro_sort ASC, id ASC",
         u"artist COLLATE kavro_sort DESC, title COLLATE kavro_sort DESC, id DESC"},
        {u"album COLLATE kavro_sort ASC, disc_number ASC, track_number ASC, title COLLATE kavro_sort ASC, id ASC",
         u"album COLLATE kavro_sort DESC, disc_number DESC, track_number DESC, title COLLATE kavro_sort DESC, id DESC"},
        {u"(year IS NULL) ASC, year ASC, title COLLATE kavro_sort ASC, id ASC",
         u"(year IS NULL) ASC, year DESC, title COLLATE kavro_sort ASC, id ASC"},
        {u"(rating IS NULL) ASC, rating ASC, title COLLATE kavro_sort ASC, id ASC",
         u"(rating IS NULL) ASC, rating DESC, title COLLATE kavro_sort ASC, id ASC"},
        {u"play_count ASC, title COLLATE kavro_sort ASC, id ASC", u"play_count DESC, title COLLATE kavro_sort ASC, id ASC"},
        {u"(last_played_at IS NULL) ASC, last_played_at ASC, title COLLATE kavro_sort ASC, id ASC",
         u"(last_played_at IS NULL) ASC, last_played_at DESC, title COLLATE kavro_sort ASC, id ASC"},
        {u"duration_seconds ASC, title COLLATE kavro_sort ASC, id ASC",
         u"duration_seconds DESC, title COLLATE kavro_sort ASC, id ASC"},
        {u"(track_number IS NULL) ASC, track_number ASC, disc_number ASC, title COLLATE kavro_sort ASC, id ASC",
         u"(track_number IS NULL) ASC, track_number DESC, disc_number DESC, title COLLATE kavro_sort ASC, id ASC"},
        {u"(disc_number IS NULL) ASC, disc_number ASC, track_number ASC, title COLLATE kavro_sort ASC, id ASC",
         u"(disc_number IS NULL) ASC, disc_number DESC, track_number DESC, title COLLATE kavro_sort ASC, id ASC"},
    }};
    // A key inserted before discNumber moves it to 10 and stops the build, which points to the
    // table above that needs a pair at the same position.
    static_assert(static_cast<int>(SongsSortKey::discNumber) == 9, "one clause pair per sort key, in key order");
    // at() checks the index, so a value outside the table throws instead of reading past its end.
    const Clauses& pair = clauses.at(static_cast<std::size_t>(sort));
    return QString::fromUtf16(ascending ? pair.ascending : pair.descending);
}

// The query has to select browse_headliner, browse_album, c, play_sum and max_tid, as they are
// read without a lookup. The genre, release, year and representative columns may be left out, and
// their fields then stay empty.
AlbumSummary LibraryRepository::albumSummaryFromGroupedRow(const Statement& row)
{
    AlbumSummary summary;
    const QString headliner = row.text("browse_headliner");
    const QString album = row.text("browse_album");

    if (const std::optional<int> genreColumn = row.findColumn("genre_concat")) {
        // A missing column, a null and a blank text all leave representativeGenre as the summary
        // was created, so no empty genre is stored.
        if (const std::optional<QString> genres = row.optionalText(*genreColumn)) {
            const QString trimmedGenres = Text::trimmed(*genres);
            if (!trimmedGenres.isEmpty())
                summary.representativeGenre = normalizedDistinctGenreConcatLine(trimmedGenres);
        }
    }

    if (const std::optional<int> releaseColumn = row.findColumn("browse_release"))
        summary.release = row.optionalText(*releaseColumn).value_or(QString());
    // The release is part of the key, so it has to be decoded before this line. A row without one
    // contributes an empty string.
    summary.albumKey = ArtworkKey::storageKey(headliner, album, summary.release);
    summary.trackCount = row.columnInt64("c");
    summary.playCount = row.columnInt64("play_sum");
    summary.maxTrackId = row.columnInt64("max_tid");
    if (const std::optional<int> yearColumn = row.findColumn("album_year"))
        summary.year = row.optionalInt64(*yearColumn);
    summary.representativeCompiledBy = optionalTrimmedStringColumn(row, "rep_compiled_by");
    summary.representativeAlbumArtist = optionalTrimmedStringColumn(row, "rep_album_artist");
    summary.artist = headliner;
    summary.album = album;
    return summary;
}

// A column absent from the result and a value that trimmedNonEmpty turns down both come back as
// nullopt, so a caller cannot tell the two apart.
std::optional<QString> LibraryRepository::optionalTrimmedStringColumn(const Statement& row, std::string_view column)
{
    const std::optional<int> index = row.findColumn(column);
    if (!index)
        return std::nullopt;
    return Text::trimmedNonEmpty(row.optionalText(*index));
}

// Tidies a comma-joined list without reordering it or dropping repeats: " Rock,, Jazz , " becomes
// "Rock, Jazz", while "Rock,Rock" becomes "Rock, Rock". Distinct names therefore have to come from
// the query. A genre that contains a comma is split like two genres.
std::optional<QString> LibraryRepository::normalizedDistinctGenreConcatLine(QStringView line)
{
    QStringList pieces;
    for (QStringView piece : line.split(u',', Qt::SkipEmptyParts)) {
        QString trimmedPiece = Text::trimmed(piece);
        // SkipEmptyParts drops only pieces of zero length, so a piece made of blanks gets this far
        // and is filtered here.
        if (!trimmedPiece.isEmpty())
            pieces.append(std::move(trimmedPiece));
    }
    if (pieces.isEmpty())
        return std::nullopt;
    return pieces.join(QStringLiteral(", "));
}

// Only row is changed. A non-blank new value wins over the stored one, a blank one is filled from
// the stored row, and when both are blank row keeps what it had.
void LibraryRepository::mergePreserveCanonicalEnvelopeWhenIndexerBlank(const TrackRecord& existing, TrackRecord& row)
{
    if (!Text::isBlank(row.canonicalTags))
        return;
    if (!Text::isBlank(existing.canonicalTags))
        row.canonicalTags = existing.canonicalTags;
}

} // namespace kavro
