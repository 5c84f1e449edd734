/*
 * Turns a list of albums into an SQL condition plus the values for its placeholders. joinedRows
 * first asks the database for browse album ids, while groupedRows only composes text and keys from
 * the names it is given. Both skip repeated albums by keyedIdentity and fall back to a condition
 * that matches no row. The order of the arguments must follow the order of the question marks in
 * the text.
 */
#include "LibraryCore/Repository/BrowseAlbumSql.h"

#include <QSet>
#include <QStringList>

#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Support/MetadataUnicodeNormalization.h"

namespace kavro::BrowseAlbumSql {

namespace {

QString placeholders(qsizetype count, QStringView one = u"?")
{
    // A count of 2 with "(?, ?)" gives "(?, ?), (?, ?)". A count of 0 gives an empty string, which
    // is why callers return kNone before they get here with nothing to list.
    QStringList list;
    list.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        list.append(one.toString());
    return list.join(QStringLiteral(", "));
}

// SQLite reads 0 as false, so the condition can stand in a WHERE clause like any other and binds
// nothing.
const Rows kNone{QStringLiteral("0"), {}};

} // namespace

QString joinedTitleExpr()
{
    return QStringLiteral("CASE\n  WHEN bal.id IS NOT NULL THEN bal.title\n  ELSE TRIM(COALESCE(t.album, ''))\nEND");
}

QString joinedBucketKeyExpr()
{
    // The prefixes keep an id from ever equalling a raw title. The release is joined on after END,
    // so it applies to both branches: id 7 becomes 'bal:7', the separator, then the release.
    return QStringLiteral("CASE\n  WHEN bal.id IS NOT NULL THEN 'bal:' || CAST(bal.id AS TEXT)\n"
                          "  ELSE 'raw:' || LOWER(TRIM(COALESCE(t.album, ''))) || ':ba:' || CAST(ba.id AS TEXT)\nEND"
                          " || char(31) || t.browse_album_release");
}

Rows joinedRows(Connection& db, const QList<ArtworkKey>& albums)
{
    // The keyed lists bucket a track by its browse album and release: the tile's names find its
    // browse album through the artist's name index and the artist's own albums.
    QList<qint64> ids;
    // Kept apart from ids because the two lists bind to different parts of the condition, one
    // after the other.
    QList<DatabaseValue> pairs;
    QSet<QString> seen;
    for (const ArtworkKey& album : albums) {
        if (seen.contains(keyedIdentity(album)))
            continue;
        seen.insert(keyedIdentity(album));
        const std::optional<qint64> artist = LibraryRepository::existingBrowseArtistId(db, TrackRecord::storedName(album.artist));
        if (!artist)
            continue;
        // Every row that matches the title key adds its id, so one requested album may contribute
        // several ids, each paired with the same release.
        db.fetchAll(QStringLiteral("SELECT id FROM browse_albums WHERE browse_artist_id = ? AND kavro_album_key(title) = ?"), *artist,
                    MetadataUnicodeNormalization::browseAlbumCompareKey(album.album), [&](const Statement& row) {
                        ids.append(row.columnInt64(0));
                        pairs.append(DatabaseValue(ids.last()));
                        pairs.append(DatabaseValue(album.release));
                    });
    }
    if (ids.isEmpty())
        return kNone;
    Rows rows;
    // The id list repeats what the pairs already demand, as a plain test on one column; the pairs
    // tie each id to its own release. For ids 4 and 9 with releases A and B the arguments run 4,
    // 9, 4, A, 9, B, and a track of album 9 with release A is rejected.
    rows.sql = QStringLiteral("t.browse_album_id IN (") + placeholders(ids.size())
        + QStringLiteral(")\n  AND (t.browse_album_id, t.browse_album_release) IN (VALUES ") + placeholders(ids.size(), u"(?, ?)")
        + u')';
    for (const qint64 id : std::as_const(ids))
        rows.arguments.append(DatabaseValue(id));
    rows.arguments.append(pairs);
    return rows;
}

Rows groupedRows(QStringView tableName, const QList<ArtworkKey>& albums)
{
    QList<DatabaseValue> triples;
    QStringList titleKeys;
    QSet<QString> seen;
    for (const ArtworkKey& album : albums) {
        const QString artistKey = MetadataUnicodeNormalization::browseArtistCompareKey(album.artist);
        const QString titleKey = MetadataUnicodeNormalization::browseAlbumCompareKey(album.album);
        if (seen.contains(keyedIdentity(album)))
            continue;
        seen.insert(keyedIdentity(album));
        // A flat list with three values an album, hence the division by 3 when the placeholders
        // are counted.
        triples += {DatabaseValue(artistKey), DatabaseValue(titleKey), DatabaseValue(album.release)};
        // Two artists with the same title need that title key only once, so this list can be
        // shorter than the number of albums.
        if (!titleKeys.contains(titleKey))
            titleKeys.append(titleKey);
    }
    if (titleKeys.isEmpty())
        return kNone;
    const QString p = tableName.toString() + u'.';
    // A plain title (printable ASCII, single spaces, none at the edges) keys as its lower case, so
    // the NOCASE title index finds it by its key; only the odd titles are keyed, off their partial
    // index. The headliner is computed for those rows alone.
    Rows rows;
    rows.sql = QStringLiteral("(kavro_artist_key(") + LibraryBrowseAlbumGrouping::sqliteBrowseGroupingArtistExpr(tableName.toString())
        + QStringLiteral("), kavro_album_key(") + p + QStringLiteral("album), ") + p
        + QStringLiteral("browse_album_release) IN (VALUES ") + placeholders(triples.size() / 3, u"(?, ?, ?)") + QStringLiteral(")\n  AND ")
        + p + QStringLiteral("id IN (\n    SELECT id FROM tracks WHERE album IN (") + placeholders(titleKeys.size())
        + QStringLiteral(")\n    UNION ALL\n    SELECT id FROM tracks WHERE ") + LibraryBrowseAlbumGrouping::sqliteOddAlbumTitleCondition(u"album")
        + QStringLiteral(" AND kavro_album_key(album) IN (") + placeholders(titleKeys.size()) + QStringLiteral(")\n  )");
    // The triples come first, then the title keys twice, once for each IN list of the subquery.
    // Two artists sharing one title bind 6 + 1 + 1 = 8 values.
    rows.arguments = triples;
    for (int pass = 0; pass < 2; ++pass)
        for (const QString& key : std::as_const(titleKeys))
            rows.arguments.append(DatabaseValue(key));
    return rows;
}

QString keyedIdentity(const ArtworkKey& album)
{
    // The separator stops the end of one part from reading as the start of the next. Only the
    // names are reduced to keys; the release is compared exactly as given.
    return MetadataUnicodeNormalization::browseArtistCompareKey(album.artist) + QChar(0x1f)
        + MetadataUnicodeNormalization::browseAlbumCompareKey(album.album) + QChar(0x1f) + album.release;
}

} // namespace kavro::BrowseAlbumSql
