// Genre and composer browse: tag tiles with their counts, the no-genre bucket, and the tracks
// behind a tile. Values are grouped by the artist key (one tile for "HIP-HOP", "Hip-Hop" and
// "Ｈip-Hop"), and a tile's tracks are those of every stored spelling of its key.
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryCore/Repository/RepositoryRows.h"

#include "LibraryCore/Browse/BrowseGenrePolicy.h"
#include "LibraryCore/Browse/GenreVocabulary.h"
#include "LibraryCore/Browse/PreferredGenreStore.h"
#include "LibraryCore/Database/DatabaseChunking.h"
#include "LibraryCore/Database/SqlIdentifier.h"
#include "LibraryCore/Repository/TagSpellings.h"
#include "LibraryCore/Support/MetadataUnicodeNormalization.h"
#include "LibraryCore/Support/ShownSpelling.h"

#include <algorithm>

namespace kavro {

namespace {

// Turns the genre and composer columns into browse tiles, and a tile back into its tracks.
// browseTags merges the stored spellings that share a compare key; in the other direction
// TagSpellings::of finds the stored spellings of a name, and tagTracksOf selects their tracks in
// this order. Genre tiles also pass through a projection and get the no-genre bucket appended,
// which tracksForGenre recognises by name and sends to tracksWithMissingGenre. Column names become
// part of the SQL text and are checked with requirePlain where they arrive as parameters, while
// tag values are bound.
const QString kTagTrackOrder = QStringLiteral("\nORDER BY artist, album, disc_number, track_number, title");

// The condition is spliced in as it stands, so arguments must hold one value for each of its ?
// marks, in the same order.
QList<Track> tagTracksOf(Connection& db, const QString& condition, const QList<DatabaseValue>& arguments)
{
    CachedStatement statement = db.cached(QStringLiteral("SELECT * FROM tracks\nWHERE ") + condition + kTagTrackOrder);
    statement->bindValues(arguments);
    return RepositoryRows::tracksOfStatement(*statement);
}

// The count must be the size of the list that is bound afterwards. One value gives "genre = ?",
// several give an IN list with that many placeholders, so the SQL text depends on how many values
// there are and not on what they are.
QString tagColumnEqualsAnyOf(const QString& column, qsizetype count)
{
    return count == 1 ? column + QStringLiteral(" = ?")
                      : column + QStringLiteral(" IN (") + DatabaseChunking::placeholders(count) + QStringLiteral(")");
}

QList<DatabaseValue> tagTextValues(const QStringList& texts)
{
    QList<DatabaseValue> values;
    values.reserve(texts.size());
    for (const QString& text : texts)
        values.append(DatabaseValue(text));
    return values;
}

// SQLite's NOCASE order: UTF-8 bytes with ASCII capitals as small letters.
bool beforeIgnoringAsciiCase(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8().toLower();
    const QByteArray y = b.toUtf8().toLower();
    // Names that differ only in ASCII case fall back to the exact comparison, which puts "Rock"
    // before "rock". Without it they would count as equal and their order could change between
    // calls.
    return x != y ? x < y : a < b;
}

} // namespace

// Widens the indexed tags to every spelling stored in the tracks, which is why it needs a
// connection. The spellings are returned next to the SQL because they are the values to bind, in
// list order.
LibraryRepository::GenreSQLFilter TagSpellings::genreFilter(Connection& db, const QString& browseName,
                                                             const std::optional<QString>& tableAlias)
{
    const QStringList tags = of(db, u"genre", BrowseGenrePolicy::indexedGenreTags(browseName));
    return {tagColumnEqualsAnyOf(SqlIdentifier::qualifierPrefix(tableAlias) + QStringLiteral("genre"), tags.size()), tags};
}

// For each name, walks the ranges of the column where a matching value can begin, and keeps the
// values whose compare key equals that of the name. The key is computed in C++, so SQL can only
// narrow the candidates. No spelling is returned twice when matches are found, and names with an
// empty key are skipped.
QStringList TagSpellings::of(Connection& db, QStringView column, const QStringList& names)
{
    // A column name cannot be bound with a ?, so it is checked before it goes into the text of the
    // statements below.
    SqlIdentifier::requirePlain(column);
    const QString c = column.toString();
    // The distinct values in [from, to), one index seek each however many tracks carry each one.
    const QString bounded = QStringLiteral(" AND (?2 IS NULL OR ") + c + QStringLiteral(" < ?2)");
    // This statement includes the lower bound and serves the first step of a walk; the next one
    // excludes it and moves past the value just found. ?2 is numbered because it occurs twice, and
    // a null there means no upper end.
    CachedStatement atOrAfter = db.cached(QStringLiteral("SELECT MIN(") + c + QStringLiteral(") FROM tracks WHERE ") + c + QStringLiteral(" >= ?1") + bounded);
    CachedStatement after = db.cached(QStringLiteral("SELECT MIN(") + c + QStringLiteral(") FROM tracks WHERE ") + c + QStringLiteral(" > ?1") + bounded);
    QSet<QString> kept;
    QStringList spellings;
    const auto walk = [&](const QString& key, const QString& from, const std::optional<QString>& to) {
        const DatabaseValue end = to ? DatabaseValue(*to) : DatabaseValue();
        std::optional<QString> value;
        // With "Rap", "Rock" and "Soul" stored, a walk from "R" to "S" first finds "Rap", then the
        // smallest value after it, "Rock", and then nothing below "S". Many tracks sharing "Rock"
        // still cost a single step.
        for (Statement* step = &*atOrAfter; ; step = &*after) {
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // the reset has to come before the bind.
            step->reset();
            step->bindValues({DatabaseValue(value.value_or(from)), end});
            // MIN returns a row even when nothing matches, so the end of the range shows up as a
            // null value rather than as a missing row.
            if (!step->step() || !(value = step->optionalText(0)))
                return;
            // The ranges outside the ASCII letters are walked again for each name, so the same
            // value can turn up repeatedly. The set lookup comes first and spares such a value the
            // key computation.
            if (!kept.contains(*value) && MetadataUnicodeNormalization::browseArtistCompareKey(*value) == key) {
                kept.insert(*value);
                spellings.append(*value);
            }
        }
    };
    for (const QString& name : names) {
        const QString key = MetadataUnicodeNormalization::browseArtistCompareKey(name);
        // An empty key has no first character from which to choose the ranges below.
        if (key.isEmpty())
            continue;
        // A value keys as a name that starts in ASCII only when it starts with that letter in
        // either case, a blank or control, or a character beyond ASCII (full-width, "İ"); one that
        // starts beyond ASCII only from the last two.
        const QChar head = key.front();
        if (head.unicode() < 0x80) {
            // A set, because a digit is its own upper and lower case and should be walked once:
            // "9" gives the range "9" to ":", while "h" gives "H" to "I" and "h" to "i".
            QSet<char16_t> letters{head.toUpper().unicode(), head.toLower().unicode()};
            for (const char16_t letter : std::as_const(letters))
                walk(key, QString(QChar(letter)), QString(QChar(char16_t(letter + 1))));
        }
        walk(key, QString(), QStringLiteral("!"));
        // In UTF-8 byte order U+0080 is the lowest character beyond ASCII, so this range needs no
        // upper end to take in the full-width forms and the other scripts.
        walk(key, QString(QChar(char16_t(0x80))), std::nullopt);
    }
    // A name no track spells still names itself, so the condition matches nothing rather than all.
    return spellings.isEmpty() ? names : spellings;
}

// Matches the tags from indexedGenreTags exactly as given. Unlike TagSpellings::genreFilter it
// does not look up stored spellings in the database.
LibraryRepository::GenreSQLFilter LibraryRepository::genreSQLFilter(const QString& browseName,
                                                                     const std::optional<QString>& tableAlias)
{
    const QStringList tags = BrowseGenrePolicy::indexedGenreTags(browseName);
    return {tagColumnEqualsAnyOf(SqlIdentifier::qualifierPrefix(tableAlias) + QStringLiteral("genre"), tags.size()), tags};
}

// SQL groups by the exact stored text, and the loop then merges the groups that share a compare
// key. "HIP-HOP" with 3 tracks and highest id 40, and "Hip-Hop" with 5 tracks and highest id 22,
// become one tile with 8 tracks and maxTrackId 40.
QList<BrowseTagSummary> LibraryRepository::browseTags(Connection& db, QStringView column, std::optional<qint64> libraryFolderId)
{
    SqlIdentifier::requirePlain(column);
    const QString c = column.toString();
    const LibrarySourcePredicate source = librarySourcePredicate(libraryFolderId);
    struct Group {
        QHash<QString, qint64> counts;
        qint64 trackCount = 0;
        qint64 maxTrackId = 0;
    };
    QHash<QString, Group> byKey;
    CachedStatement statement = db.cached(QStringLiteral("SELECT ") + c + QStringLiteral(" AS name, COUNT(*) AS c, MAX(id) AS max_tid\nFROM tracks\nWHERE ")
                                          + source.sql + QStringLiteral(" AND ") + c + QStringLiteral(" IS NOT NULL AND TRIM(") + c
                                          + QStringLiteral(") != ''\nGROUP BY ") + c);
    statement->bindValues(source.arguments);
    while (statement->step()) {
        const QString name = statement->optionalText(0).value_or(QString());
        Group& group = byKey[MetadataUnicodeNormalization::browseArtistCompareKey(name)];
        // The counts per spelling are kept next to the total because shownSpelling chooses the
        // tile's name from them.
        group.counts[name] += statement->columnInt64(1);
        group.trackCount += statement->columnInt64(1);
        group.maxTrackId = std::max(group.maxTrackId, statement->columnInt64(2));
    }
    QList<BrowseTagSummary> tags;
    tags.reserve(byKey.size());
    for (const Group& group : std::as_const(byKey))
        tags.append({MetadataUnicodeNormalization::shownSpelling(group.counts), group.trackCount, group.maxTrackId});
    // QHash iterates in no fixed order, so this sort alone decides the order of the tiles.
    std::sort(tags.begin(), tags.end(), [](const BrowseTagSummary& a, const BrowseTagSummary& b) { return beforeIgnoringAsciiCase(a.name, b.name); });
    return tags;
}

// Gives nullopt when no track in the source lacks a genre, so that no empty tile appears.
std::optional<BrowseTagSummary> LibraryRepository::noGenreBrowseTagSummary(Connection& db, std::optional<qint64> libraryFolderId)
{
    const LibrarySourcePredicate source = librarySourcePredicate(libraryFolderId);
    BrowseTagSummary bucket;
    {
        CachedStatement count = db.cached(QStringLiteral("SELECT COUNT(*) AS c, MAX(id) AS max_tid\nFROM tracks\nWHERE ") + source.sql
                                          + QStringLiteral(" AND ") + BrowseGenrePolicy::missingGenreSQL(u"genre"));
        count->bindValues(source.arguments);
        // COUNT without GROUP BY yields a row even for no matches, so the count itself has to be
        // tested. Past this point MAX(id) covers at least one track.
        if (!count->step() || count->columnInt64(0) < 1)
            return std::nullopt;
        bucket.trackCount = count->columnInt64(0);
        bucket.maxTrackId = count->columnInt64(1);
    }
    QStringList names;
    // Uses the same source condition as the count, so the bucket's name is resolved against the
    // genres present in that folder or library.
    CachedStatement existing = db.cached(QStringLiteral("SELECT DISTINCT genre AS name\nFROM tracks\nWHERE ") + source.sql
                                         + QStringLiteral(" AND genre IS NOT NULL AND TRIM(genre) != ''"));
    existing->bindValues(source.arguments);
    while (existing->step())
        names.append(existing->optionalText(0).value_or(QString()));
    bucket.name = BrowseGenrePolicy::resolvedUnknownGenreBucketName(names);
    return bucket;
}

QList<BrowseTagSummary> LibraryRepository::genres() const
{
    return genresIncludingNoGenreBucket(std::nullopt);
}

QList<BrowseTagSummary> LibraryRepository::genres(std::optional<qint64> libraryFolderId) const
{
    return genresIncludingNoGenreBucket(libraryFolderId);
}

// The bucket is appended after the projection, so it stays last and is not projected with the
// indexed genres.
QList<BrowseTagSummary> LibraryRepository::genresIncludingNoGenreBucket(std::optional<qint64> libraryFolderId) const
{
    const QList<BrowseTagSummary> indexed =
        m_db->dbWriter->read([&](Connection& db) { return browseTags(db, u"genre", libraryFolderId); });
    QList<BrowseTagSummary> tiles =
        BrowseGenreProjection::projectedTags(indexed, PreferredGenreStore::load(), GenreVocabulary::shared());
    if (const auto bucket = m_db->dbWriter->read([&](Connection& db) { return noGenreBrowseTagSummary(db, libraryFolderId); }))
        tiles.append(*bucket);
    return tiles;
}

// Composer tiles come straight from browseTags: there is no projection, and tracks without a
// composer get no tile.
QList<BrowseTagSummary> LibraryRepository::composers() const
{
    return m_db->dbWriter->read([&](Connection& db) { return browseTags(db, u"composer", std::nullopt); });
}

QList<Track> LibraryRepository::tracksForGenre(const QString& browseName) const
{
    // The bucket has to be tested first: its name is a label for tracks without a genre, not a
    // value to look up in the column.
    if (BrowseGenrePolicy::isUnknownGenreBucket(browseName))
        return tracksWithMissingGenre();
    return tracksForTagColumn(u"genre", BrowseGenrePolicy::indexedGenreTags(browseName));
}

QList<Track> LibraryRepository::tracksForComposer(const QString& composer) const
{
    return tracksForTagColumn(u"composer", {composer});
}

// Filters by visibility alone; neither a folder nor the import lineage enters the condition.
// Finding the spellings and selecting the tracks share one read callback, and the condition can be
// built only once the number of spellings is known.
QList<Track> LibraryRepository::tracksForTagColumn(QStringView column, const QStringList& matchingAnyOf) const
{
    SqlIdentifier::requirePlain(column);
    return m_db->dbWriter->read([&](Connection& db) {
        const QStringList spellings = TagSpellings::of(db, column, matchingAnyOf);
        const QString condition = browseVisibleTracksPredicate() + QStringLiteral(" AND ") + tagColumnEqualsAnyOf(column.toString(), spellings.size());
        return tagTracksOf(db, condition, tagTextValues(spellings));
    });
}

QList<Track> LibraryRepository::tracksWithMissingGenre() const
{
    const QString condition = browseVisibleTracksPredicate() + QStringLiteral(" AND ") + BrowseGenrePolicy::missingGenreSQL(u"genre");
    return m_db->dbWriter->read([&](Connection& db) { return tagTracksOf(db, condition, {}); });
}

} // namespace kavro
