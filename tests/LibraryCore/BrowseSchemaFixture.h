// A small in-memory library database with the tables and columns the browse queries read (tracks,
// library_folders, browse_artists, browse_albums), for repository tests. Kept in one place so the
// tests can move to the real migrated schema by changing only this file.
#pragma once

#include <memory>
#include <optional>
#include <QMap>
#include <QString>

#include "LibraryCore/Database/DatabasePool.h"

namespace kavro::test {

// Registers a library folder row (label = its path) and returns its id.
qint64 insertLibraryFolder(DatabasePool& pool, const QString& pathPrefix, bool visible);

struct FixtureTrack {
    QString path;
    QString title = QStringLiteral("Title");
    QString artist = QStringLiteral("Artist");
    QString album = QStringLiteral("Album");
    std::optional<QString> genre;
    std::optional<QString> composer;
    std::optional<int> year;
    std::optional<int> trackNumber;
    std::optional<int> discNumber;
    double durationSeconds = 0;
    int playCount = 0;
    std::optional<int> rating;
    std::optional<QString> lastPlayedAt; // database date text
    std::optional<qint64> libraryFolderId;
    std::optional<QString> canonicalTags; // JSON text
    std::optional<QString> browseAlbumDisplayArtist;
    std::optional<qint64> browseArtistId;
    std::optional<qint64> browseAlbumId;
    std::optional<qint64> originTrackId;
};

class BrowseSchemaFixture {
public:
    // withLibraryFolders = false leaves out library_folders, as in a database from before folders.
    // An empty path gives a private in-memory database; a file path gives a WAL file with readers.
    explicit BrowseSchemaFixture(bool withLibraryFolders = true, const QString& path = {});

    const std::shared_ptr<DatabasePool>& pool() const { return m_pool; }

    qint64 addFolder(const QString& pathPrefix, bool visible);
    void setFolderVisible(qint64 folderId, bool visible);
    // A path is made up from the id when the track has none.
    qint64 addTrack(FixtureTrack track);
    void execute(const QString& sql);

    // tracks.browse_album_display_artist of every row, by id.
    QMap<qint64, std::optional<QString>> displayArtists();
    std::optional<QString> displayArtist(qint64 trackId);

    // canonical_tags JSON holding only an album artist (and a compiled-by name when given).
    static QString albumArtistTags(const QString& albumArtist, const std::optional<QString>& compiledBy = std::nullopt);

private:
    std::shared_ptr<DatabasePool> m_pool;
    int m_nextPath = 1;
};

} // namespace kavro::test
