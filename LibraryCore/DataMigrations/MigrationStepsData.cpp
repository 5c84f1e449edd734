// The migrations that move or derive rows as well as changing the schema. Every step runs inside
// its migration's transaction; a step that needs tables from elsewhere checks for them first.
#include "LibraryCore/Database/MigrationSteps.h"

#include <array>
#include <functional>

#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Database/LibrarySchemaRepair.h"
#include "LibraryCore/Repository/BrowseFacetRuleRefresh.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryCore/Repository/TracksSqlGuardsShared.h"
#include "LibraryCore/Support/MetadataUnicodeNormalization.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::MigrationSteps {

namespace {

// Browse entities for the visible tracks, when the tables they live in and the visibility
// condition reads exist.
void materializeBrowseEntitiesIfPossible(Connection& db)
{
    if (!LibraryRepository::browseForeignKeysTablesExist(db))
        return;
    if (!TracksSqlGuardsShared::hasLibraryFoldersTable(db))
        return;
    LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
}

} // namespace

void v10BrowseAlbumDisplayArtistCache(Connection& db)
{
    db.execute(QStringLiteral("ALTER TABLE tracks ADD COLUMN browse_album_display_artist TEXT"));
    // Every headliner rule looks up the other tracks of the same album (case-insensitively, as the
    // column's collation is NOCASE); without this index each look-up scans the whole table.
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS tracks_album_idx ON tracks(album)"));
    const std::optional<qint64> folderTables = db.fetchOneInt64(
        QStringLiteral("SELECT COUNT(*) FROM sqlite_master\nWHERE type = 'table' AND name = ?"), QStringLiteral("library_folders"));
    if (folderTables.value_or(0) != 1)
        return;
    db.execute(QStringLiteral("UPDATE tracks AS outer\nSET browse_album_display_artist = (")
               + LibraryBrowseAlbumGrouping::sqliteBrowseFacetFromTagsAndAlbumCohortExpr(QStringLiteral("outer"))
               + QStringLiteral(")"));
}

void v11MaterializedBrowseEntities(Connection& db)
{
    for (const QStringView statement : {
             QStringView(u"CREATE TABLE browse_artists (\n"
                         u"    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                         u"    name TEXT NOT NULL COLLATE NOCASE UNIQUE\n"
                         u")"),
             QStringView(u"CREATE TABLE browse_albums (\n"
                         u"    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                         u"    browse_artist_id INTEGER NOT NULL REFERENCES browse_artists(id) ON DELETE CASCADE,\n"
                         u"    title TEXT NOT NULL COLLATE NOCASE\n"
                         u")"),
             QStringView(u"CREATE UNIQUE INDEX browse_albums_artist_title_unique\n"
                         u"ON browse_albums(browse_artist_id, title COLLATE NOCASE)"),
             QStringView(u"ALTER TABLE tracks ADD COLUMN browse_artist_id INTEGER\n"
                         u"    REFERENCES browse_artists(id) ON DELETE SET NULL"),
             QStringView(u"ALTER TABLE tracks ADD COLUMN browse_album_id INTEGER\n"
                         u"    REFERENCES browse_albums(id) ON DELETE SET NULL"),
             QStringView(u"CREATE INDEX tracks_browse_artist_id_idx ON tracks(browse_artist_id)"),
             QStringView(u"CREATE INDEX tracks_browse_album_id_idx ON tracks(browse_album_id)"),
         }) {
        db.execute(statement.toString());
    }
    materializeBrowseEntitiesIfPossible(db);
}

void v13PlaylistOrderedEntries(Connection& db)
{
    db.execute(QStringLiteral("ALTER TABLE playlist_tracks RENAME TO playlist_tracks_legacy"));
    db.execute(QStringLiteral("CREATE TABLE playlist_tracks (\n"
                              "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                              "    playlist_id INTEGER NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,\n"
                              "    track_id INTEGER NOT NULL REFERENCES tracks(id) ON DELETE CASCADE,\n"
                              "    position INTEGER NOT NULL,\n"
                              "    UNIQUE(playlist_id, position)\n"
                              ")"));
    // Each entry keeps its rowid as its id, so nothing that remembered an entry loses it.
    db.execute(QStringLiteral("INSERT INTO playlist_tracks (id, playlist_id, track_id, position)\n"
                              "SELECT rowid, playlist_id, track_id, position\n"
                              "FROM playlist_tracks_legacy\n"
                              "ORDER BY playlist_id, position"));
    db.execute(QStringLiteral("DROP TABLE playlist_tracks_legacy"));
    db.execute(QStringLiteral("CREATE INDEX playlist_tracks_playlist_id_idx ON playlist_tracks(playlist_id)"));
    db.execute(QStringLiteral("CREATE INDEX playlist_tracks_track_id_idx ON playlist_tracks(track_id)"));
}

void v14RepairTracksLibraryFolderId(Connection& db)
{
    LibrarySchemaRepair::repairTracksLibraryFolderIdColumnIfNeeded(db);
}

void v16TrackAnalysis(Connection& db)
{
    db.execute(QStringLiteral("CREATE TABLE track_analysis (\n"
                              "    track_id INTEGER PRIMARY KEY REFERENCES tracks(id) ON DELETE CASCADE,\n"
                              "    bpm_analyzed DOUBLE,\n"
                              "    energy DOUBLE,\n"
                              "    valence DOUBLE,\n"
                              "    loudness_lufs DOUBLE,\n"
                              "    musical_key TEXT,\n"
                              "    analysis_vibes_json TEXT,\n"
                              "    analysis_mood TEXT,\n"
                              "    file_fingerprint TEXT NOT NULL DEFAULT '',\n"
                              "    analyzed_at DATETIME,\n"
                              "    analysis_version INTEGER NOT NULL DEFAULT 7,\n"
                              "    status TEXT NOT NULL DEFAULT 'pending',\n"
                              "    failure_reason TEXT\n"
                              ")"));
    static_assert(kTrackAnalysisVersion == 7, "the column default above names the analysis version");
    db.execute(QStringLiteral("CREATE INDEX track_analysis_status_idx ON track_analysis(status)"));
    db.execute(QStringLiteral("CREATE INDEX track_analysis_mood_idx ON track_analysis(analysis_mood)"));
    db.run(QStringLiteral("INSERT INTO track_analysis (track_id, file_fingerprint, analysis_version, status)\n"
                          "SELECT id, '', ?, ?\n"
                          "FROM tracks"),
           kTrackAnalysisVersion, QStringLiteral("pending"));
}

namespace {

// The completed analyses that meet `condition` (SQL of ours, no outside text) back to pending under
// this version, every result cleared.
void requeueCompletedAnalyses(Connection& db, const QString& condition)
{
    db.run(QStringLiteral("UPDATE track_analysis\n"
                          "SET status = ?,\n"
                          "    bpm_analyzed = NULL,\n"
                          "    bpm_confidence = NULL,\n"
                          "    energy = NULL,\n"
                          "    valence = NULL,\n"
                          "    loudness_lufs = NULL,\n"
                          "    musical_key = NULL,\n"
                          "    analysis_vibes_json = NULL,\n"
                          "    analysis_mood = NULL,\n"
                          "    analyzed_at = NULL,\n"
                          "    failure_reason = NULL,\n"
                          "    analysis_version = ?\n"
                          "WHERE status = ?\n"
                          "  AND ")
               + condition,
           QStringLiteral("pending"), kTrackAnalysisVersion, QStringLiteral("complete"));
}

} // namespace

void resetCompletedTrackAnalyses(Connection& db)
{
    requeueCompletedAnalyses(db, QStringLiteral("analysis_version < %1").arg(kTrackAnalysisVersion));
}

void v41SlowTempoAnalyses(Connection& db)
{
    // The tempo's octave now moves only readings that were below 75 BPM, or that found no tempo
    // where the windows split between two octaves: those are read again, the rest keep theirs.
    requeueCompletedAnalyses(db, QStringLiteral("(bpm_analyzed IS NULL OR bpm_analyzed < 75)"));
}

void v42BrowseAlbumReleases(Connection& db)
{
    db.execute(QStringLiteral("ALTER TABLE tracks ADD COLUMN browse_album_release TEXT NOT NULL DEFAULT ''"));
    const std::optional<qint64> folderTables = db.fetchOneInt64(
        QStringLiteral("SELECT COUNT(*) FROM sqlite_master\nWHERE type = 'table' AND name = ?"), QStringLiteral("library_folders"));
    if (folderTables.value_or(0) == 1)
        LibraryRepository::refreshAllBrowseAlbumReleases(db);
}

void v43DeviceAlbumReleases(Connection& db)
{
    db.execute(QStringLiteral("ALTER TABLE device_library_assignments ADD COLUMN album_release TEXT NOT NULL DEFAULT ''"));
    // An album put on a device before releases were told apart brought every release of its title:
    // each later release gets an assignment of its own, so the device keeps what it had.
    struct Album {
        QString deviceId, artist, title, createdAt;
    };
    QList<Album> albums;
    db.fetchAll(QStringLiteral("SELECT device_id, album_artist, album_title, created_at FROM device_library_assignments\n"
                               "WHERE kind = 'album' AND album_artist IS NOT NULL AND album_title IS NOT NULL"),
                [&](const Statement& row) { albums.append({row.text(0), row.text(1), row.text(2), row.text(3)}); });
    // Each release under the names its tracks carry, the key its tile in the Albums grid has.
    const QString releasesOf = QStringLiteral("SELECT browse_album_release, min(grouping_artist), min(album) FROM (SELECT browse_album_release, album, (")
                               + LibraryBrowseAlbumGrouping::sqliteBrowseGroupingArtistExpr(QStringLiteral("tracks"))
                               + QStringLiteral(") AS grouping_artist FROM tracks\n"
                                                "WHERE album = ? COLLATE NOCASE AND browse_album_release != '')\n"
                                                "WHERE lower(grouping_artist) = lower(?)\nGROUP BY browse_album_release");
    for (const Album& album : albums) {
        QList<std::array<QString, 3>> releases;
        db.fetchAll(releasesOf, album.title, album.artist,
                    [&](const Statement& row) { releases.append({row.text(0), row.text(1), row.text(2)}); });
        for (const auto& [release, artist, title] : releases)
            db.run(QStringLiteral("INSERT OR IGNORE INTO device_library_assignments\n"
                                  "(device_id, kind, album_key, album_artist, album_title, album_release, created_at)\n"
                                  "VALUES (?, 'album', ?, ?, ?, ?, ?)"),
                   album.deviceId, ArtworkKey::storageKey(artist, title, release), artist, title, release, album.createdAt);
    }
}

void v44HubAlbumReleases(Connection& db)
{
    // None until a hub's snapshot names it: the rows of an earlier phone keep the release they had.
    db.execute(QStringLiteral("ALTER TABLE tracks ADD COLUMN hub_album_release TEXT"));
}

void v45FoldedBrowseNames(Connection& db)
{
    // "BEYONCÉ" and "beyoncé", or a decomposed or padded title, were kept apart by the rule of
    // their scan; the pass every finish runs joins them under the present one.
    materializeBrowseEntitiesIfPossible(db);
}

void v46BlankFoldedBrowseNames(Connection& db)
{
    // "Daft  Punk" and "Daft\u00a0Punk" were two artists; the pass joins them as names group now.
    materializeBrowseEntitiesIfPossible(db);
}

void v47SyncopatedTempoAnalyses(Connection& db)
{
    // A syncopated groove's beat now moves only readings of twice it under 8th hats (168-180 BPM
    // for grooves at 84-90), or that found no tempo: those are read again, the rest keep theirs.
    requeueCompletedAnalyses(db, QStringLiteral("(bpm_analyzed IS NULL OR bpm_analyzed BETWEEN 160 AND 185)"));
}

namespace {

// Whether some name a grouping key reads (a track's artist, album, album-artist tag or headliner, a
// browse entity's name) is one the test holds for. ASCII names never are, so only the others are read.
bool someNonAsciiName(Connection& db, const std::function<bool(const QString&)>& test)
{
    const QString odd = QStringLiteral(" GLOB '*[^ -~]*'");
    const QString albumArtist = LibraryBrowseAlbumGrouping::sqliteEmbeddedAlbumArtistExpr(u"canonical_tags");
    const QString sql = QStringLiteral("SELECT artist FROM tracks WHERE artist") + odd
        + QStringLiteral("\nUNION SELECT album FROM tracks WHERE album") + odd
        + QStringLiteral("\nUNION SELECT browse_album_display_artist FROM tracks WHERE browse_album_display_artist") + odd
        + QStringLiteral("\nUNION SELECT ") + albumArtist + QStringLiteral(" FROM tracks WHERE canonical_tags") + odd
        + (LibraryRepository::browseForeignKeysTablesExist(db)
               ? QStringLiteral("\nUNION SELECT name FROM browse_artists WHERE name") + odd
                     + QStringLiteral("\nUNION SELECT title FROM browse_albums WHERE title") + odd
               : QString());
    bool found = false;
    db.fetchAll(sql, [&](const Statement& row) {
        if (row.isNull(0))
            return true;
        found = test(MetadataUnicodeNormalization::canonicalDisplay(row.text(0)));
        return !found;
    });
    return found;
}

// A letter its case fold and its lower case spell apart ("ΟΔΟΣ.COM", "µ", "ß", "ﬁ").
bool foldsOtherThanItLowerCases(const QString& name)
{
    return Text::foldCase(name).normalized(QString::NormalizationForm_C) != Text::lowercased(name);
}

// A dotted capital I, a mark over a Greek letter or a half-width katakana, which the artist key now
// reads as its capitals and its usual kana do.
bool keysAsItsCapitalsNow(const QString& name)
{
    const auto greek = [](char16_t c) { return (c >= 0x0370 && c <= 0x03FF) || (c >= 0x1F00 && c <= 0x1FFF); };
    if (std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() == 0x0130 || (c.unicode() >= 0xFF61 && c.unicode() <= 0xFF9F); }))
        return true;
    if (std::none_of(name.cbegin(), name.cend(), [&](QChar c) { return greek(c.unicode()); }))
        return false;
    const QString decomposed = name.normalized(QString::NormalizationForm_D);
    return std::any_of(decomposed.cbegin(), decomposed.cend(), [](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
}

// A name the keys now read otherwise: an invisible format mark at an edge, or a presentation selector.
bool keysWithoutItsInvisibleMarksNow(const QString& name)
{
    const auto format = [](QChar c) { return c.category() == QChar::Other_Format; };
    return (!name.isEmpty() && (format(name.front()) || format(name.back())))
        || name.contains(QChar(0xFE0E)) || name.contains(QChar(0xFE0F));
}

} // namespace

void v49CaseFoldedNameKeys(Connection& db)
{
    // The headliner rule meets a cohort's artists by their keys, and the browse pass joins the
    // entities whose names now share one.
    if (!TracksSqlGuardsShared::hasLibraryFoldersTable(db) || !someNonAsciiName(db, foldsOtherThanItLowerCases))
        return;
    LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
    materializeBrowseEntitiesIfPossible(db);
}

void v53NameKeysAsCapitalsWriteThem(Connection& db)
{
    // As v49: only a library holding such a name is grouped again.
    if (!TracksSqlGuardsShared::hasLibraryFoldersTable(db) || !someNonAsciiName(db, keysAsItsCapitalsNow))
        return;
    LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
    materializeBrowseEntitiesIfPossible(db);
}

void v56NameKeysWithoutInvisibleEdgesOrEmojiPresentation(Connection& db)
{
    // As v49: only a library holding such a name is grouped again.
    if (!TracksSqlGuardsShared::hasLibraryFoldersTable(db) || !someNonAsciiName(db, keysWithoutItsInvisibleMarksNow))
        return;
    LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
    materializeBrowseEntitiesIfPossible(db);
}

void v57AlbumArtistsAndTiedSpellingsDecidedAgain(Connection& db)
{
    if (!TracksSqlGuardsShared::hasLibraryFoldersTable(db) || !LibraryRepository::browseForeignKeysTablesExist(db))
        return;
    // Only the titles the rules now decide otherwise are decided again: where an album artist who
    // sings on the album is not its headliner, and where a headliner, an artist or an album is
    // spelled worse (a tab, one case) than a spelling of as many of its songs.
    const QString albumArtist = LibraryBrowseAlbumGrouping::sqliteEmbeddedAlbumArtistExpr(u"o.canonical_tags");
    QSet<QString> titles;
    const auto take = [&](const Statement& row) {
        if (!row.isNull(0))
            titles.insert(row.text(0));
    };
    db.fetchAll(QStringLiteral("SELECT DISTINCT o.album FROM tracks AS o\n"
                               "WHERE o.canonical_tags GLOB '*\"album_artist\"*' AND %1 IS NOT NULL\n"
                               "  AND kavro_artist_key(%1) <> kavro_artist_key(COALESCE(o.browse_album_display_artist, ''))\n"
                               "  AND EXISTS (SELECT 1 FROM tracks AS i WHERE i.album = o.album COLLATE NOCASE\n"
                               "              AND kavro_artist_key(i.artist) = kavro_artist_key(%1))")
                    .arg(albumArtist),
                take);
    db.fetchAll(QStringLiteral("WITH spelled AS (\n"
                               "  SELECT DISTINCT album, browse_album_display_artist AS h FROM tracks\n"
                               "  WHERE kavro_spelling_rank(browse_album_display_artist) > 0\n"
                               ")\n"
                               "SELECT DISTINCT spelled.album FROM spelled WHERE EXISTS (\n"
                               "  SELECT 1 FROM tracks AS i WHERE i.album = spelled.album COLLATE NOCASE\n"
                               "    AND kavro_artist_key(i.artist) = kavro_artist_key(spelled.h)\n"
                               "    AND kavro_spelling_rank(i.artist) < kavro_spelling_rank(spelled.h))"),
                take);
    db.fetchAll(QStringLiteral("SELECT DISTINCT t.album FROM browse_albums AS b JOIN tracks AS t ON t.browse_album_id = b.id\n"
                               "WHERE kavro_spelling_rank(b.title) > 0 AND kavro_spelling_rank(t.album) < kavro_spelling_rank(b.title)\n"
                               "UNION SELECT DISTINCT t.album FROM browse_artists AS a JOIN tracks AS t ON t.browse_artist_id = a.id\n"
                               "WHERE kavro_spelling_rank(a.name) > 0\n"
                               "  AND kavro_spelling_rank(t.browse_album_display_artist) < kavro_spelling_rank(a.name)"),
                take);
    if (titles.isEmpty())
        return;
    BrowseFacetRuleRefresh::refreshForAlbumTitles(db, titles);
    LibraryRepository::materializeBrowseForeignKeysAfterAlbumTitleRefresh(db, titles);
}

namespace {

// The titles where a song naming its own artist holds a series headliner, decided again.
void decideTitlesWhereAnArtistsSongHoldsASeriesHeadliner(Connection& db)
{
    if (!TracksSqlGuardsShared::hasLibraryFoldersTable(db) || !LibraryRepository::browseForeignKeysTablesExist(db))
        return;
    QSet<QString> titles;
    db.fetchAll(QStringLiteral("SELECT DISTINCT t.album FROM tracks AS t\nWHERE t.browse_album_display_artist GLOB ?1\n  AND ")
                    + LibraryBrowseAlbumGrouping::sqliteNamesOwnArtistExpr(u"t"),
                LibraryBrowseAlbumGrouping::variousArtistsSeriesLabelPrefix.toString() + u'*', [&](const Statement& row) {
                    if (!row.isNull(0))
                        titles.insert(row.text(0));
                });
    if (titles.isEmpty())
        return;
    LibraryRepository::refreshBrowseAlbumDisplayArtistsForAlbumTitles(db, titles);
    LibraryRepository::materializeBrowseForeignKeysAfterAlbumTitleRefresh(db, titles);
}

} // namespace

void v59ArtistsAlbumsOutOfCompilationsOfTheirTitle(Connection& db)
{
    // An earlier build filed every song of a compilation's title under the compilation, an artist's
    // own album of that title too.
    decideTitlesWhereAnArtistsSongHoldsASeriesHeadliner(db);
}

void v60BandsNamedLikeVariousArtistsOutOfCompilations(Connection& db)
{
    // An earlier build read any name starting "Va " or "VA-" as Various Artists, so a band's album
    // ("Va Va Voom", "VA-Dub") without the compilation flag was filed under the series of its title.
    decideTitlesWhereAnArtistsSongHoldsASeriesHeadliner(db);
}

void v61BandsNamedAfterTheWordsOutOfCompilations(Connection& db)
{
    // An earlier build read any name starting "Various Artists" as Various Artists, so a band's album
    // ("Various Artists Tribute Band") without the compilation flag was filed under the series of its title.
    decideTitlesWhereAnArtistsSongHoldsASeriesHeadliner(db);
}

void v62BandsNamedTheWordsAndAMarkOutOfCompilations(Connection& db)
{
    // An earlier build read "Various Artists" followed by a mark, a bracket, a dot or a tab as Various
    // Artists, so an unflagged band's album ("Various Artists (Band)") was filed under its title's series.
    decideTitlesWhereAnArtistsSongHoldsASeriesHeadliner(db);
}

void v63VariousArtistsSpellingsOneTileJoinsDecidedAlike(Connection& db)
{
    // An earlier build read the vocabulary over the name trimmed of spaces and lower-cased, so one
    // tile's spellings ("VA  -  Live", "VA\u00a0- Live", full-width "ＶＡ - Live") were decided apart.
    if (!TracksSqlGuardsShared::hasLibraryFoldersTable(db) || !LibraryRepository::browseForeignKeysTablesExist(db))
        return;
    QSet<QString> titles;
    db.fetchAll(QStringLiteral("SELECT DISTINCT t.album FROM tracks AS t\n"
                               "WHERE COALESCE(t.browse_album_display_artist, '') NOT GLOB ?1\n  AND ")
                    + LibraryBrowseAlbumGrouping::sqliteIsVariousArtistsStyleAlbumArtistExpr(
                        LibraryBrowseAlbumGrouping::sqliteEmbeddedAlbumArtistExpr(u"t.canonical_tags"), u"t.canonical_tags"),
                LibraryBrowseAlbumGrouping::variousArtistsSeriesLabelPrefix.toString() + u'*', [&](const Statement& row) {
                    if (!row.isNull(0))
                        titles.insert(row.text(0));
                });
    if (!titles.isEmpty()) {
        LibraryRepository::refreshBrowseAlbumDisplayArtistsForAlbumTitles(db, titles);
        LibraryRepository::materializeBrowseForeignKeysAfterAlbumTitleRefresh(db, titles);
    }
    decideTitlesWhereAnArtistsSongHoldsASeriesHeadliner(db);
}

void v17TrackAnalysisV2(Connection& db)
{
    db.execute(QStringLiteral("ALTER TABLE track_analysis ADD COLUMN bpm_confidence DOUBLE"));
    resetCompletedTrackAnalyses(db);
}

void v24VASeriesBrowseHeadliners(Connection& db)
{
    LibraryRepository::refreshVASeriesBrowseHeadliners(db, false);
    LibraryRepository::refreshRemainingBareVariousArtistsBrowseFacets(db);
    materializeBrowseEntitiesIfPossible(db);
}

void v32DeviceLibraryAudioEncoderOptions(Connection& db)
{
    db.execute(QStringLiteral("ALTER TABLE device_library_settings\nADD COLUMN audio_transcode_encoder_json TEXT"));
    db.execute(QStringLiteral("UPDATE device_library_settings\n"
                              "SET audio_transcode_encoder_json = json_object(\n"
                              "    'format', 'aac',\n"
                              "    'channelMode', 'source',\n"
                              "    'bitrateKbps', CASE audio_transcode_profile WHEN 'aac128' THEN 128 ELSE 256 END,\n"
                              "    'sampleRateHz', 0\n"
                              ")"));
}

} // namespace kavro::MigrationSteps
