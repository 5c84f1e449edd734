// Play history: recording a qualified play (an event row plus the track's play count and last-played
// time) and the listening statistics of Home: recent tracks, whether anything was played, and the
// most played albums and artists.
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"

#include "LibraryCore/Repository/BrowseAlbumSql.h"
#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Model/PlayEventRecord.h"
#include "LibraryCore/Model/RecordRow.h"

namespace kavro {

// Named: the repository's sources share one unity translation unit.
namespace PlayHistorySql {
namespace {

// Columns of tracks alone are qualified with the table name: the headliner expression has subqueries
// over tracks, where a bare column would name the inner row's.
const QString kTracksTable = QStringLiteral("tracks");

QString visibleTracks()
{
    return LibraryRepository::browseVisibleTracksPredicate(kTracksTable);
}

QString visibleJoined()
{
    return LibraryRepository::browseVisibleTracksPredicate(QStringLiteral("t"));
}

QString groupingExpr()
{
    return LibraryBrowseAlbumGrouping::sqliteBrowseGroupingArtistExpr(kTracksTable);
}

// The sum is named play_sum, not play_count: in HAVING a bare play_count names the tracks column of
// an arbitrary row of the group, so an album whose played track was not that row would vanish.
const QString kAggregates = QStringLiteral("COUNT(*) AS track_count,\n       SUM(%1play_count) AS play_sum,\n"
                                           "       MAX(%1id) AS max_tid");
const QString kPlayedGroupsByPlays = QStringLiteral("\nHAVING play_sum > 0\nORDER BY play_sum DESC, browse_headliner COLLATE NOCASE");
const QString kJoinedArtistFrom =
    QStringLiteral("FROM tracks AS t\nINNER JOIN browse_artists AS ba ON t.browse_artist_id = ba.id");

// The joined forms run in two steps: the played groups are found from the played rows alone (a
// partial index holds them), ranked and cut to the limit, and only those groups have all their
// tracks counted. Counting every group of the library first made the read scan every track.
QString mostPlayedAlbumsSql(bool joined)
{
    if (joined) {
        // A browse album's tracks by its key; a raw album's by its artist key (both indexed); either
        // only of the group's release.
        const QString albumTracks = QStringLiteral("FROM tracks AS t\n  INNER JOIN browse_artists AS ba ON t.browse_artist_id = ba.id\n"
                                                   "  WHERE t.browse_album_id = p.album_pk AND t.browse_album_release = p.browse_release AND ")
            + visibleJoined();
        const QString rawAlbumTracks =
            QStringLiteral("FROM tracks AS t\n  LEFT JOIN browse_albums AS bal ON t.browse_album_id = bal.id\n"
                           "  WHERE t.browse_artist_id = p.artist_pk AND bal.id IS NULL\n"
                           "    AND LOWER(TRIM(COALESCE(t.album, ''))) = p.raw_album AND t.browse_album_release = p.browse_release AND ")
            + visibleJoined();
        const auto perGroup = [&](const QString& aggregate) {
            return QStringLiteral("CASE WHEN p.album_pk IS NOT NULL\n  THEN (SELECT ") + aggregate + u' ' + albumTracks
                + QStringLiteral(")\n  ELSE (SELECT ") + aggregate + u' ' + rawAlbumTracks + QStringLiteral(") END");
        };
        return QStringLiteral("WITH p AS (\n  SELECT ") + BrowseAlbumSql::joinedTitleExpr()
            + QStringLiteral(" AS browse_album,\n         ba.name AS browse_headliner,\n         ba.id AS artist_pk,\n"
                             "         bal.id AS album_pk,\n         LOWER(TRIM(COALESCE(t.album, ''))) AS raw_album,\n"
                             "         t.browse_album_release AS browse_release,\n         SUM(t.play_count) AS play_sum\n  ")
            + kJoinedArtistFrom + QStringLiteral("\n  LEFT JOIN browse_albums AS bal ON t.browse_album_id = bal.id\n  WHERE ")
            + visibleJoined() + QStringLiteral(" AND t.play_count > 0\n  GROUP BY ") + BrowseAlbumSql::joinedBucketKeyExpr()
            + QStringLiteral("\n  ORDER BY play_sum DESC, browse_headliner COLLATE NOCASE, browse_album COLLATE NOCASE\n  LIMIT ?\n)\n"
                             "SELECT p.browse_album, p.browse_headliner, p.browse_release, p.play_sum,\n       ")
            + perGroup(QStringLiteral("COUNT(*)")) + QStringLiteral(" AS track_count,\n       ")
            + perGroup(QStringLiteral("MAX(t.id)")) + QStringLiteral(" AS max_tid\nFROM p\nORDER BY p.play_sum DESC, p.browse_headliner COLLATE NOCASE, p.browse_album COLLATE NOCASE");
    }
    return QStringLiteral("SELECT tracks.album AS browse_album,\n       ") + groupingExpr()
        + QStringLiteral(" AS browse_headliner,\n       tracks.browse_album_release AS browse_release,\n       ")
        + kAggregates.arg(QStringLiteral("tracks.")) + QStringLiteral("\nFROM tracks\nWHERE ") + visibleTracks()
        + QStringLiteral("\nGROUP BY browse_headliner, browse_album, browse_release")
        + kPlayedGroupsByPlays + QStringLiteral(", browse_album COLLATE NOCASE\nLIMIT ?");
}

QString mostPlayedArtistsSql(bool joined)
{
    if (joined) {
        const QString artistTracks =
            QStringLiteral("FROM tracks AS t WHERE t.browse_artist_id = p.browse_artist_pk AND ") + visibleJoined();
        return QStringLiteral("WITH p AS (\n  SELECT ba.name AS browse_headliner, ba.id AS browse_artist_pk,\n"
                              "         SUM(t.play_count) AS play_sum\n  ")
            + kJoinedArtistFrom + QStringLiteral("\n  WHERE ") + visibleJoined()
            + QStringLiteral(" AND t.play_count > 0\n  GROUP BY ba.id\n  ORDER BY play_sum DESC, browse_headliner COLLATE NOCASE\n  LIMIT ?\n)\n"
                             "SELECT p.browse_headliner, p.browse_artist_pk, p.play_sum,\n       (SELECT COUNT(*) ")
            + artistTracks + QStringLiteral(") AS track_count,\n       (SELECT MAX(t.id) ") + artistTracks
            + QStringLiteral(") AS max_tid\nFROM p\nORDER BY p.play_sum DESC, p.browse_headliner COLLATE NOCASE");
    }
    return QStringLiteral("SELECT ") + groupingExpr() + QStringLiteral(" AS browse_headliner,\n       ")
        + kAggregates.arg(QStringLiteral("tracks.")) + QStringLiteral("\nFROM tracks\nWHERE ") + visibleTracks()
        + QStringLiteral("\nGROUP BY browse_headliner") + kPlayedGroupsByPlays + QStringLiteral("\nLIMIT ?");
}

} // namespace
} // namespace PlayHistorySql

using PlayHistorySql::mostPlayedAlbumsSql;
using PlayHistorySql::mostPlayedArtistsSql;

void LibraryRepository::recordQualifiedPlay(qint64 trackId, const QDateTime& startedAt, const QDateTime& endedAt,
                                            PlayEventSource source)
{
    const QDateTime createdAt = QDateTime::currentDateTimeUtc();
    m_db->dbWriter->write([&](Connection& db) {
        PlayEventRecord event{
            .id = std::nullopt,
            .trackId = trackId,
            .startedAt = startedAt,
            .endedAt = endedAt,
            .qualified = true,
            .source = toText(source),
            .createdAt = createdAt,
        };
        event.insert(db);
        db.run(QStringLiteral("UPDATE tracks\nSET play_count = play_count + 1,\n    last_played_at = ?\nWHERE id = ?"),
               RecordRow::dateValue(startedAt), trackId);
    });
}

void LibraryRepository::incrementPlayCount(qint64 trackId)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    recordQualifiedPlay(trackId, now, now, PlayEventSource::unknown);
}

QList<Track> LibraryRepository::recentlyPlayedTracks(qint64 limit) const
{
    const QString sql = QStringLiteral("SELECT * FROM tracks\nWHERE ") + PlayHistorySql::visibleTracks()
        + QStringLiteral(" AND last_played_at IS NOT NULL\nORDER BY last_played_at DESC, id DESC\nLIMIT ?");
    return m_db->dbWriter->read([&](Connection& db) {
        QList<Track> tracks;
        db.fetchAll(sql, limit, [&](const Statement& row) { tracks.append(trackFromTracksRow(row)); });
        return tracks;
    });
}

bool LibraryRepository::libraryHasListenActivity() const
{
    const QString sql = QStringLiteral("SELECT COALESCE(SUM(play_count), 0) FROM tracks WHERE ") + PlayHistorySql::visibleTracks();
    return m_db->dbWriter->read([&](Connection& db) { return db.fetchOneInt64(sql).value_or(0) > 0; });
}

QList<AlbumSummary> LibraryRepository::mostPlayedAlbums(qint64 limit)
{
    return m_db->dbWriter->read([&](Connection& db) {
        QList<AlbumSummary> albums;
        db.fetchAll(mostPlayedAlbumsSql(browseForeignKeysCoverVisibleTracks(db)), limit, [&](const Statement& row) {
            AlbumSummary album;
            album.artist = row.optionalText("browse_headliner").value_or(QString());
            album.album = row.optionalText("browse_album").value_or(QString());
            album.release = row.optionalText("browse_release").value_or(QString());
            album.albumKey = ArtworkKey::storageKey(album.artist, album.album, album.release);
            album.trackCount = row.columnInt64("track_count");
            album.playCount = row.columnInt64("play_sum");
            album.maxTrackId = row.columnInt64("max_tid");
            albums.append(std::move(album));
        });
        return albums;
    });
}

QList<ArtistSummary> LibraryRepository::mostPlayedArtists(qint64 limit)
{
    return m_db->dbWriter->read([&](Connection& db) {
        const bool joined = browseForeignKeysCoverVisibleTracks(db);
        QList<ArtistSummary> artists;
        db.fetchAll(mostPlayedArtistsSql(joined), limit, [&](const Statement& row) {
            ArtistSummary artist;
            artist.artist = row.optionalText("browse_headliner").value_or(QString());
            artist.trackCount = row.columnInt64("track_count");
            artist.playCount = row.columnInt64("play_sum");
            artist.maxTrackId = row.columnInt64("max_tid");
            if (joined)
                artist.browseArtistId = row.columnInt64("browse_artist_pk");
            artists.append(std::move(artist));
        });
        return artists;
    });
}

} // namespace kavro
