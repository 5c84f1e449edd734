/*
 * Builds the library database that browse tests run on, and fills it with folders and tracks. The
 * constructor creates the schema before any other method can run, either through the real
 * migrations or from a short hand-written set of tables. Rows then go in through the pool's write
 * calls, and the ids SQLite hands back are what tests use to link rows to each other. Reads go
 * back through the same pool, so a test sees what the code under test wrote there.
 */
#include "BrowseSchemaFixture.h"

#include "LibraryCore/Database/Migrations.h"
#include "LibraryCore/Support/FolderAccessToken.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace kavro::test {

BrowseSchemaFixture::BrowseSchemaFixture(bool withLibraryFolders, const QString& path)
    : m_pool(path.isEmpty() ? DatabasePool::openInMemory() : std::make_shared<DatabasePool>(DatabasePoolOptions{path}))
{
    // Both kinds of schema give tracks the columns that addTrack fills, so tests can add tracks in
    // the same way whichever one they ask for.
    if (withLibraryFolders) {
        // The library's own schema, as every open builds it.
        Migrations::make().migrate(*m_pool);
        return;
    }
    // Older databases without library folders: only the columns the browse rules read.
    m_pool->writeWithoutTransaction([&](Connection& db) {
        // None of these statements says IF NOT EXISTS, so a file path given here must not hold
        // these tables yet. NOCASE makes the unique rules ignore ASCII case: for one artist,
        // "Blue" and "BLUE" count as the same album title. library_folder_id has no REFERENCES
        // clause because there is no folder table here for it to point at.
        db.execute(QStringLiteral(
            "CREATE TABLE browse_artists (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL COLLATE NOCASE UNIQUE);\n"
            "CREATE TABLE browse_albums (\n"
            "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "  browse_artist_id INTEGER NOT NULL REFERENCES browse_artists(id) ON DELETE CASCADE,\n"
            "  title TEXT NOT NULL COLLATE NOCASE\n"
            ");\n"
            "CREATE UNIQUE INDEX browse_albums_artist_title_unique ON browse_albums (browse_artist_id, title COLLATE NOCASE);\n"
            "CREATE TABLE tracks (\n"
            "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "  path TEXT NOT NULL UNIQUE,\n"
            "  title TEXT NOT NULL COLLATE NOCASE,\n"
            "  artist TEXT NOT NULL COLLATE NOCASE,\n"
            "  album TEXT NOT NULL COLLATE NOCASE,\n"
            "  duration_seconds DOUBLE NOT NULL,\n"
            "  track_number INTEGER, disc_number INTEGER, year INTEGER, genre TEXT, composer TEXT,\n"
            "  play_count INTEGER NOT NULL DEFAULT 0, rating INTEGER, last_played_at DATETIME,\n"
            "  library_folder_id INTEGER, canonical_tags TEXT, browse_album_display_artist TEXT,\n"
            "  browse_artist_id INTEGER REFERENCES browse_artists(id) ON DELETE SET NULL,\n"
            "  browse_album_id INTEGER REFERENCES browse_albums(id) ON DELETE SET NULL,\n"
            "  origin_track_id INTEGER REFERENCES tracks(id) ON DELETE SET NULL,\n"
            "  import_encoding_profile_json TEXT,\n"
            "  browse_album_release TEXT NOT NULL DEFAULT ''\n"
            ");\n"));
    });
}

// The token depends on the disk: a path that is no directory, such as a made-up "/music", gets a
// single zero byte instead. Tests can therefore register folders that don't exist.
qint64 insertLibraryFolder(DatabasePool& pool, const QString& pathPrefix, bool visible)
{
    return pool.write([&](Connection& db) {
        // A folder that is there gets this computer's token, as one the user added would.
        const QByteArray token = QFileInfo(pathPrefix).isDir() ? FolderAccessToken::create(pathPrefix).encoded() : QByteArray(1, '\0');
        // Every folder gets sort_order 0, so that column can't tell two folders apart in a test.
        db.run(QStringLiteral("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                              " VALUES (?, ?, ?, 0, ?)"),
               pathPrefix, token, pathPrefix, visible);
        return db.lastInsertRowId();
    });
}

// Needs the library_folders table, which the hand-written schema leaves out.
qint64 BrowseSchemaFixture::addFolder(const QString& pathPrefix, bool visible)
{
    return insertLibraryFolder(*m_pool, pathPrefix, visible);
}

void BrowseSchemaFixture::setFolderVisible(qint64 folderId, bool visible)
{
    // An id with no row changes nothing and raises no SQL error, so pass an id that addFolder
    // returned.
    m_pool->write([&](Connection& db) {
        db.run(QStringLiteral("UPDATE library_folders SET is_visible = ? WHERE id = ?"), visible, folderId);
    });
}

// Takes the track by value, so filling in a path leaves the caller's copy alone. Returns the new
// row's id, which can serve as originTrackId for a later track.
qint64 BrowseSchemaFixture::addTrack(FixtureTrack t)
{
    // The number comes from m_nextPath, which moves on only for tracks without a path: the first
    // gets /music/track-1.mp3, the next /music/track-2.mp3. Paths are unique in the hand-written
    // schema, so a test that names its own should keep clear of this pattern.
    if (t.path.isEmpty())
        t.path = QStringLiteral("/music/track-%1.mp3").arg(m_nextPath++);
    return m_pool->write([&](Connection& db) {
        // Values bind by position, so the argument list must keep the order of the column list. A
        // new column needs its name, its placeholder and its argument added at the same place.
        db.run(QStringLiteral("INSERT INTO tracks (path, title, artist, album, genre, composer, year, track_number,\n"
                              "  disc_number, duration_seconds, play_count, rating, last_played_at, library_folder_id,\n"
                              "  canonical_tags, browse_album_display_artist, browse_artist_id, browse_album_id,\n"
                              "  origin_track_id)\n"
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               t.path, t.title, t.artist, t.album, t.genre, t.composer, t.year, t.trackNumber, t.discNumber,
               t.durationSeconds, t.playCount, t.rating, t.lastPlayedAt, t.libraryFolderId, t.canonicalTags,
               t.browseAlbumDisplayArtist, t.browseArtistId, t.browseAlbumId, t.originTrackId);
        return db.lastInsertRowId();
    });
}

void BrowseSchemaFixture::execute(const QString& sql)
{
    m_pool->write([&](Connection& db) { db.execute(sql); });
}

QMap<qint64, std::optional<QString>> BrowseSchemaFixture::displayArtists()
{
    return m_pool->read([](Connection& db) {
        QMap<qint64, std::optional<QString>> values;
        // Column numbers start at 0 and follow the SELECT list. A NULL stays in the map as
        // nullopt, so each track has an entry.
        db.fetchAll(QStringLiteral("SELECT id, browse_album_display_artist FROM tracks ORDER BY id"),
                    [&](const Statement& row) { values.insert(row.columnInt64(0), row.optionalText(1)); });
        return values;
    });
}

std::optional<QString> BrowseSchemaFixture::displayArtist(qint64 trackId)
{
    // An id with no row also gives nullopt, the same as a row whose column is NULL. Each call
    // reads the whole table again.
    return displayArtists().value(trackId);
}

QString BrowseSchemaFixture::albumArtistTags(const QString& albumArtist, const std::optional<QString>& compiledBy)
{
    QJsonObject tags{{QStringLiteral("album_artist"), albumArtist}};
    // Without a name the key is left out rather than written as null. With "A" and "B" the result
    // is {"album_artist":"A","compiled_by":"B"}.
    if (compiledBy)
        tags.insert(QStringLiteral("compiled_by"), *compiledBy);
    return QString::fromUtf8(QJsonDocument(tags).toJson(QJsonDocument::Compact));
}

} // namespace kavro::test
