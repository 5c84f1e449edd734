#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <ostream>
#include <random>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "BrowseSchemaFixture.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Browse/BrowseSearchQueryParts.h"
#include "LibraryCore/Browse/BrowseTagSummary.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Metadata/MetadataPatchApplyAuditContext.h"
#include "LibraryCore/Metadata/MetadataPatchItem.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryCore/Support/MetadataUnicodeNormalization.h"
#include "LibraryCore/Support/Text.h"
#include "LibraryCore/Sync/DeviceLibraryStore.h"
#include "LibraryDatabaseTestSupport.h"
#include "Support/QtPrinting.h"
#include "Support/NameKeyPython.h"
#include "Support/SqliteShell.h"

namespace kavro {
namespace {

using test::BrowseSchemaFixture;
using test::FixtureTrack;

const QString kCafeComposed = QStringLiteral("Caf\u00e9");
const QString kCafeDecomposed = QStringLiteral("Cafe\u0301");

enum class Path { perTrack, bulk };

std::ostream& operator<<(std::ostream& os, Path path)
{
    return os << (path == Path::perTrack ? "per-track" : "bulk");
}

QList<qint64> allTrackIds(BrowseSchemaFixture& fixture)
{
    return fixture.pool()->read([](Connection& db) {
        QList<qint64> ids;
        db.fetchAll(QStringLiteral("SELECT id FROM tracks ORDER BY id"), [&](const Statement& row) { ids.append(row.columnInt64(0)); });
        return ids;
    });
}

void materialize(BrowseSchemaFixture& fixture, Path path, const QList<qint64>& ids)
{
    fixture.pool()->write([&](Connection& db) {
        if (path == Path::perTrack)
            LibraryRepository::materializeBrowseForeignKeys(db, ids);
        else
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
    });
}

void materializeAll(BrowseSchemaFixture& fixture, Path path)
{
    materialize(fixture, path, allTrackIds(fixture));
}

// What one track points at, by names: "artist / album", "-" for a missing key.
QString entityOf(BrowseSchemaFixture& fixture, qint64 trackId)
{
    return fixture.pool()->read([&](Connection& db) {
        QString text;
        db.fetchAll(QStringLiteral("SELECT ba.name, bal.title FROM tracks AS t\n"
                                   "LEFT JOIN browse_artists AS ba ON ba.id = t.browse_artist_id\n"
                                   "LEFT JOIN browse_albums AS bal ON bal.id = t.browse_album_id\n"
                                   "WHERE t.id = ?"),
                    trackId, [&](const Statement& row) {
                        text = row.optionalText(0).value_or(QStringLiteral("-")) + QStringLiteral(" / ")
                            + row.optionalText(1).value_or(QStringLiteral("-"));
                    });
        return text;
    });
}

QStringList entityRows(BrowseSchemaFixture& fixture, const QString& sql)
{
    return fixture.pool()->read([&](Connection& db) {
        QStringList rows;
        db.fetchAll(sql, [&](const Statement& row) {
            QStringList fields;
            for (int i = 0; i < row.columnCount(); ++i)
                fields.append(row.optionalText(i).value_or(QStringLiteral("NULL")));
            rows.append(fields.join(u'|'));
        });
        return rows;
    });
}

// "artist|title" of every album row, by id.
QStringList albums(BrowseSchemaFixture& fixture)
{
    return entityRows(fixture, QStringLiteral("SELECT ba.name, bal.title FROM browse_albums AS bal\n"
                                              "JOIN browse_artists AS ba ON ba.id = bal.browse_artist_id ORDER BY bal.id"));
}

QStringList artists(BrowseSchemaFixture& fixture)
{
    return entityRows(fixture, QStringLiteral("SELECT name FROM browse_artists ORDER BY id"));
}

struct Spelling {
    QString headliner;
    QString album;
    int tracks = 1;
};

// --- Album identity: which spellings are one album, and under what title ---

struct IdentityCase {
    const char* name;
    QList<Spelling> spellings;
    Path path;
    QStringList expectedAlbums; // "artist|title"
};

void PrintTo(const IdentityCase& c, std::ostream* os)
{
    *os << c.name;
}

class BrowseEntitiesIdentity : public testing::TestWithParam<IdentityCase> {};

TEST_P(BrowseEntitiesIdentity, SpellingsFoldOntoTheSurvivor)
{
    const IdentityCase& c = GetParam();
    BrowseSchemaFixture fixture;
    const qint64 folder = fixture.addFolder(QStringLiteral("/music"), true);
    QList<qint64> ids;
    for (const Spelling& s : c.spellings) {
        for (int i = 0; i < s.tracks; ++i)
            ids.append(fixture.addTrack({.album = s.album, .libraryFolderId = folder, .browseAlbumDisplayArtist = s.headliner}));
    }
    materialize(fixture, c.path, ids);

    EXPECT_EQ(albums(fixture), c.expectedAlbums);
    // Every track is covered, and tracks of one merged album share its id.
    for (const qint64 id : ids)
        EXPECT_FALSE(entityOf(fixture, id).contains(u'-')) << entityOf(fixture, id).toStdString();
    EXPECT_TRUE(fixture.pool()->read([](Connection& db) { return LibraryRepository::computeBrowseForeignKeysCoverVisibleTracks(db); }));
}

const QString kAlbumRing = QStringLiteral("\u00c5lbum");

INSTANTIATE_TEST_SUITE_P(
    Table, BrowseEntitiesIdentity,
    testing::Values(
        IdentityCase{"asciiCasePerTrack", {{"Beatles", "Abbey Road"}, {"Beatles", "abbey road"}}, Path::perTrack, {"Beatles|Abbey Road"}},
        IdentityCase{"asciiCaseBulk", {{"Beatles", "Abbey Road"}, {"Beatles", "abbey road"}}, Path::bulk, {"Beatles|Abbey Road"}},
        IdentityCase{"nfcPerTrack", {{"A", kCafeDecomposed}, {"A", kCafeComposed}}, Path::perTrack, {QStringLiteral("A|") + kCafeComposed}},
        // Both spellings inserted, then merged onto the one with more tracks, renamed to NFC.
        IdentityCase{"nfcBulkDecomposedSurvives", {{"A", kCafeComposed}, {"A", kCafeDecomposed, 2}}, Path::bulk, {QStringLiteral("A|") + kCafeComposed}},
        IdentityCase{"diacriticPerTrackMoreTracksWins", {{"A", kAlbumRing}, {"A", "Album", 3}}, Path::perTrack, {"A|Album"}},
        IdentityCase{"diacriticBulkMoreTracksWins", {{"A", kAlbumRing}, {"A", "Album", 3}}, Path::bulk, {"A|Album"}},
        IdentityCase{"trimmedPerTrack", {{" A ", "  Help!\n"}, {"A", "Help!"}}, Path::perTrack, {"A|Help!"}},
        IdentityCase{"sameTitleTwoArtistsPerTrack", {{"A", "Greatest Hits"}, {"B", "greatest hits"}}, Path::perTrack, {"A|Greatest Hits", "B|greatest hits"}},
        IdentityCase{"sameTitleTwoArtistsBulk", {{"A", "Greatest Hits"}, {"B", "greatest hits"}}, Path::bulk, {"A|Greatest Hits", "B|greatest hits"}},
        IdentityCase{"artistAsciiCaseBulk", {{"ABBA", "Gold"}, {"Abba", "Gold"}}, Path::bulk, {"Abba|Gold"}}),
    [](const testing::TestParamInfo<IdentityCase>& info) { return std::string(info.param.name); });

// --- Consolidation on seeded rows ---

TEST(BrowseEntitiesConsolidation, SurvivorRulesAndTitles)
{
    BrowseSchemaFixture fixture;
    const qint64 folder = fixture.addFolder(QStringLiteral("/music"), true);
    fixture.pool()->write([&](Connection& db) {
        db.execute(QStringLiteral("INSERT INTO browse_artists (id, name) VALUES (1, 'A'), (2, 'B');"));
        // id: artist, title
        const QList<std::pair<qint64, QString>> rows = {
            {1, QStringLiteral("Album")}, {1, kAlbumRing},             // 10, 11: 11 has more tracks
            {1, QStringLiteral("Tie")}, {1, QStringLiteral("TIE ")},  // 12, 13: equal counts, 12 wins
            {2, kCafeDecomposed}, {2, kCafeComposed},                 // 14, 15: decomposed survives, renamed to NFC
            {2, QStringLiteral("Solo ") + kCafeDecomposed},           // 16: alone, left as stored
            {1, kCafeComposed},                                       // 17: other artist, never merged
        };
        qint64 id = 10;
        for (const auto& [artist, title] : rows)
            db.run(QStringLiteral("INSERT INTO browse_albums (id, browse_artist_id, title) VALUES (?, ?, ?)"), id++, artist, title);
    });
    const QList<std::pair<qint64, int>> tracksPerAlbum = {{10, 1}, {11, 2}, {12, 1}, {13, 1}, {14, 2}, {15, 1}, {16, 1}, {17, 1}};
    QHash<qint64, QList<qint64>> trackIds;
    for (const auto& [album, count] : tracksPerAlbum) {
        for (int i = 0; i < count; ++i)
            trackIds[album].append(fixture.addTrack({.libraryFolderId = folder, .browseAlbumId = album}));
    }

    fixture.pool()->write([](Connection& db) { LibraryRepository::consolidateDuplicateBrowseAlbums(db); });

    EXPECT_EQ(entityRows(fixture, QStringLiteral("SELECT id, browse_artist_id, title FROM browse_albums ORDER BY id")),
              (QStringList{QStringLiteral("11|1|") + kAlbumRing, "12|1|Tie", QStringLiteral("14|2|") + kCafeComposed,
                           QStringLiteral("16|2|Solo ") + kCafeDecomposed, QStringLiteral("17|1|") + kCafeComposed}));
    const QList<std::pair<qint64, qint64>> repointed = {{10, 11}, {13, 12}, {15, 14}};
    for (const auto& [from, to] : repointed) {
        for (const qint64 track : trackIds[from]) {
            EXPECT_EQ(entityRows(fixture, QStringLiteral("SELECT browse_album_id FROM tracks WHERE id = %1").arg(track)),
                      QStringList{QString::number(to)});
        }
    }
}

// --- Per-track path ---

TEST(BrowseEntitiesPerTrack, KeysStayWhenFacetOrTitleIsEmptyAndEmptyInputsDoNothing)
{
    BrowseSchemaFixture fixture;
    const qint64 folder = fixture.addFolder(QStringLiteral("/music"), true);
    const qint64 track = fixture.addTrack({.album = QStringLiteral("Old"), .libraryFolderId = folder, .browseAlbumDisplayArtist = QStringLiteral("A")});
    materializeAll(fixture, Path::perTrack);
    ASSERT_EQ(entityOf(fixture, track), QStringLiteral("A / Old"));

    // The title goes blank: the track keeps its ids.
    fixture.execute(QStringLiteral("UPDATE tracks SET album = '  '"));
    materializeAll(fixture, Path::perTrack);
    EXPECT_EQ(entityOf(fixture, track), QStringLiteral("A / Old"));

    // An orphan stays when nothing is materialised.
    fixture.execute(QStringLiteral("INSERT INTO browse_albums (browse_artist_id, title) VALUES (1, 'Orphan')"));
    materialize(fixture, Path::perTrack, {});
    fixture.pool()->write([](Connection& db) { LibraryRepository::materializeBrowseForeignKeysAfterAlbumTitleRefresh(db, {}); });
    EXPECT_EQ(albums(fixture), (QStringList{"A|Old", "A|Orphan"}));

    // Ids without a row are ignored; the pass still cleans up.
    materialize(fixture, Path::perTrack, {track + 1000});
    EXPECT_EQ(albums(fixture), QStringList{"A|Old"});
}

TEST(BrowseEntitiesBulk, BlankTitleTakesTheNewArtistAndKeepsItsAlbum)
{
    BrowseSchemaFixture fixture;
    const qint64 folder = fixture.addFolder(QStringLiteral("/music"), true);
    const qint64 track = fixture.addTrack({.album = QStringLiteral("Old"), .libraryFolderId = folder, .browseAlbumDisplayArtist = QStringLiteral("A")});
    const qint64 other = fixture.addTrack({.album = QStringLiteral("New"), .libraryFolderId = folder, .browseAlbumDisplayArtist = QStringLiteral("B")});
    materializeAll(fixture, Path::bulk);
    ASSERT_EQ(entityOf(fixture, track), QStringLiteral("A / Old"));

    // Both keys are set in one pass: the artist follows the headliner, a blank title leaves the album key.
    fixture.execute(QStringLiteral("UPDATE tracks SET album = '  ', browse_album_display_artist = 'B' WHERE id = %1").arg(track));
    materializeAll(fixture, Path::bulk);
    EXPECT_EQ(entityOf(fixture, track), QStringLiteral("B / Old"));
    EXPECT_EQ(entityOf(fixture, other), QStringLiteral("B / New"));
}

TEST(BrowseEntitiesPerTrack, FacetFallsBackToTagsWhenNoStoredHeadliner)
{
    BrowseSchemaFixture fixture;
    const qint64 folder = fixture.addFolder(QStringLiteral("/music"), true);
    const qint64 track = fixture.addTrack({.artist = QStringLiteral("Performer"), .album = QStringLiteral("Record"), .libraryFolderId = folder});
    materializeAll(fixture, Path::perTrack);
    EXPECT_EQ(entityOf(fixture, track), QStringLiteral("Performer / Record"));
}

// The bulk pass groups case beyond ASCII as the row-by-row pass does: one artist, one album.
TEST(BrowseEntitiesBulk, NonAsciiCaseIsOneArtistAndOneAlbum)
{
    BrowseSchemaFixture fixture;
    const qint64 folder = fixture.addFolder(QStringLiteral("/music"), true);
    const qint64 a = fixture.addTrack({.album = QStringLiteral("\u00c9T\u00c9"), .libraryFolderId = folder,
                                       .browseAlbumDisplayArtist = QStringLiteral("\u00c9LAN")});
    const qint64 b = fixture.addTrack({.album = QStringLiteral("\u00e9t\u00e9"), .libraryFolderId = folder,
                                       .browseAlbumDisplayArtist = QStringLiteral("\u00e9lan")});
    materializeAll(fixture, Path::bulk);
    EXPECT_EQ(artists(fixture).size(), 1) << artists(fixture).join(u", ").toStdString();
    EXPECT_EQ(albums(fixture).size(), 1) << albums(fixture).join(u", ").toStdString();
    EXPECT_EQ(entityOf(fixture, a), entityOf(fixture, b));
}

// Case beyond ASCII folds alike in one pass and across passes, as an edit of one song makes them.
TEST(BrowseEntitiesPerTrack, NonAsciiCaseFoldsWithinAndAcrossPasses)
{
    BrowseSchemaFixture fixture;
    const qint64 folder = fixture.addFolder(QStringLiteral("/music"), true);
    const QString upper = QStringLiteral("\u00c9lan");
    const QString lower = QStringLiteral("\u00e9lan");
    const qint64 a = fixture.addTrack({.album = QStringLiteral("X"), .libraryFolderId = folder, .browseAlbumDisplayArtist = upper});
    const qint64 b = fixture.addTrack({.album = QStringLiteral("X"), .libraryFolderId = folder, .browseAlbumDisplayArtist = lower});
    materialize(fixture, Path::perTrack, {a, b});
    EXPECT_EQ(artists(fixture), QStringList{upper});

    BrowseSchemaFixture separate;
    const qint64 folder2 = separate.addFolder(QStringLiteral("/music"), true);
    const qint64 c = separate.addTrack({.album = QStringLiteral("X"), .libraryFolderId = folder2, .browseAlbumDisplayArtist = upper});
    const qint64 d = separate.addTrack({.album = QStringLiteral("X"), .libraryFolderId = folder2, .browseAlbumDisplayArtist = lower});
    materialize(separate, Path::perTrack, {c});
    materialize(separate, Path::perTrack, {d});
    EXPECT_EQ(artists(separate), QStringList{upper});
    EXPECT_EQ(entityOf(separate, c), entityOf(separate, d));
}

TEST(BrowseEntitiesPerTrack, AlbumTitlePathCoversEveryCaseSpellingOfTheTitles)
{
    BrowseSchemaFixture fixture;
    const qint64 folder = fixture.addFolder(QStringLiteral("/music"), true);
    const qint64 a = fixture.addTrack({.album = QStringLiteral("Abbey Road"), .libraryFolderId = folder, .browseAlbumDisplayArtist = QStringLiteral("B")});
    const qint64 b = fixture.addTrack({.album = QStringLiteral("ABBEY ROAD"), .libraryFolderId = folder, .browseAlbumDisplayArtist = QStringLiteral("B")});
    const qint64 other = fixture.addTrack({.album = QStringLiteral("Help!"), .libraryFolderId = folder, .browseAlbumDisplayArtist = QStringLiteral("B")});
    fixture.pool()->write([](Connection& db) {
        LibraryRepository::materializeBrowseForeignKeysAfterAlbumTitleRefresh(db, {QStringLiteral("abbey road"), QStringLiteral("Abbey Road")});
    });
    // One track each: the spelling in mixed case.
    EXPECT_EQ(entityOf(fixture, a), QStringLiteral("B / Abbey Road"));
    EXPECT_EQ(entityOf(fixture, b), QStringLiteral("B / Abbey Road"));
    EXPECT_EQ(entityOf(fixture, other), QStringLiteral("- / -"));
}

// --- Orphans, visibility, guards ---

TEST(BrowseEntitiesOrphans, LastTrackGoneRemovesAlbumAndItsArtist)
{
    for (const Path path : {Path::perTrack, Path::bulk}) {
        SCOPED_TRACE(testing::Message() << path);
        BrowseSchemaFixture fixture;
        const qint64 folder = fixture.addFolder(QStringLiteral("/music"), true);
        const qint64 keep = fixture.addTrack({.album = QStringLiteral("Kept"), .libraryFolderId = folder, .browseAlbumDisplayArtist = QStringLiteral("A")});
        const qint64 gone = fixture.addTrack({.album = QStringLiteral("Gone"), .libraryFolderId = folder, .browseAlbumDisplayArtist = QStringLiteral("Solo")});
        materializeAll(fixture, path);
        ASSERT_EQ(albums(fixture), (QStringList{"A|Kept", "Solo|Gone"}));

        fixture.execute(QStringLiteral("DELETE FROM tracks WHERE id = %1").arg(gone));
        materialize(fixture, path, {keep});
        EXPECT_EQ(albums(fixture), QStringList{"A|Kept"});
        EXPECT_EQ(artists(fixture), QStringList{"A"});
    }
}

TEST(BrowseEntitiesOrphans, TitlePathCleansUpTheTitlesAlbumsAlone)
{
    BrowseSchemaFixture fixture;
    const qint64 folder = fixture.addFolder(QStringLiteral("/music"), true);
    const qint64 keep = fixture.addTrack({.album = QStringLiteral("Caf\u00e9"), .libraryFolderId = folder,
                                          .browseAlbumDisplayArtist = QStringLiteral("A")});
    const qint64 gone = fixture.addTrack({.album = QStringLiteral("Gone"), .libraryFolderId = folder, .browseAlbumDisplayArtist = QStringLiteral("Solo")});
    materializeAll(fixture, Path::perTrack);
    // Another artist's orphan and duplicates, of titles this write does not touch, wait for a whole pass.
    fixture.execute(QStringLiteral("INSERT INTO browse_artists (name) VALUES ('Other');\n"
                                   "INSERT INTO browse_albums (browse_artist_id, title) SELECT id, 'Unused' FROM browse_artists WHERE name = 'Other';\n"
                                   "INSERT INTO browse_albums (browse_artist_id, title) SELECT id, 'Zed' FROM browse_artists WHERE name = 'Other';\n"
                                   "INSERT INTO browse_albums (browse_artist_id, title) SELECT id, 'Ze\u0301d' FROM browse_artists WHERE name = 'Other';\n"
                                   // A decomposed spelling of the kept album, made for its artist before, is merged into it.
                                   "INSERT INTO browse_albums (browse_artist_id, title) SELECT id, 'Cafe\u0301' FROM browse_artists WHERE name = 'A';"));

    // Every row of one title removed, as a removal does, then the titles' keys.
    fixture.execute(QStringLiteral("DELETE FROM tracks WHERE id = %1").arg(gone));
    fixture.pool()->write([](Connection& db) {
        LibraryRepository::materializeBrowseForeignKeysAfterAlbumTitleRefresh(db, {QStringLiteral("Gone"), QStringLiteral("Caf\u00e9")});
    });
    EXPECT_EQ(albums(fixture), (QStringList{QStringLiteral("A|Caf\u00e9"), QStringLiteral("Other|Unused"), QStringLiteral("Other|Zed"),
                                            QStringLiteral("Other|Ze\u0301d")}));
    EXPECT_EQ(entityOf(fixture, keep), QStringLiteral("A / Caf\u00e9"));
}

TEST(BrowseEntitiesVisibility, BulkPathSkipsHiddenFolderTracksExceptDeviceTracks)
{
    BrowseSchemaFixture fixture;
    const qint64 hidden = fixture.addFolder(QStringLiteral("/hidden"), false);
    const qint64 plain = fixture.addTrack({.album = QStringLiteral("H"), .libraryFolderId = hidden, .browseAlbumDisplayArtist = QStringLiteral("Hidden")});
    const qint64 device = fixture.addTrack({.path = QStringLiteral("/x/DeviceLibraryMedia/audio/1.m4a"), .album = QStringLiteral("D"),
                                            .libraryFolderId = hidden, .browseAlbumDisplayArtist = QStringLiteral("Dev")});
    const qint64 noFolder = fixture.addTrack({.album = QStringLiteral("N"), .browseAlbumDisplayArtist = QStringLiteral("Nobody")});

    // Only hidden tracks and a device track: coverage counts the device track alone.
    EXPECT_FALSE(fixture.pool()->read([](Connection& db) { return LibraryRepository::computeBrowseForeignKeysCoverVisibleTracks(db); }));
    materializeAll(fixture, Path::bulk);
    EXPECT_EQ(entityOf(fixture, plain), QStringLiteral("- / -"));
    EXPECT_EQ(entityOf(fixture, noFolder), QStringLiteral("- / -"));
    EXPECT_EQ(entityOf(fixture, device), QStringLiteral("Dev / D"));
    EXPECT_EQ(artists(fixture), QStringList{"Dev"});
    EXPECT_TRUE(fixture.pool()->read([](Connection& db) { return LibraryRepository::computeBrowseForeignKeysCoverVisibleTracks(db); }));
}

TEST(BrowseEntitiesGuards, NothingHappensWithoutFoldersOrEntityTables)
{
    BrowseSchemaFixture noFolders(false);
    const qint64 track = noFolders.addTrack({.path = QStringLiteral("kavro-device-library://track/1"), .browseAlbumDisplayArtist = QStringLiteral("A")});
    materializeAll(noFolders, Path::perTrack);
    materializeAll(noFolders, Path::bulk);
    EXPECT_EQ(entityOf(noFolders, track), QStringLiteral("- / -"));
    EXPECT_TRUE(artists(noFolders).isEmpty());

    BrowseSchemaFixture noTables;
    const qint64 folder = noTables.addFolder(QStringLiteral("/music"), true);
    noTables.addTrack({.libraryFolderId = folder, .browseAlbumDisplayArtist = QStringLiteral("A")});
    noTables.execute(QStringLiteral("INSERT INTO browse_artists (id, name) VALUES (1, 'A'); DROP TABLE browse_albums;"));
    LibraryRepository repository(std::make_shared<LibraryDatabase>(noTables.pool()));
    materializeAll(noTables, Path::perTrack);
    materializeAll(noTables, Path::bulk);
    repository.reconcileBrowseAlbumFacetRows();
    repository.materializeBrowseForeignKeysAfterDisplayArtistRefresh();
    EXPECT_FALSE(noTables.pool()->read([](Connection& db) { return LibraryRepository::browseForeignKeysTablesExist(db); }));
    EXPECT_EQ(repository.browseArtistId(QStringLiteral("A")), std::nullopt);
    EXPECT_EQ(repository.browseArtistDisplayName(1), std::nullopt);
    EXPECT_EQ(entityRows(noTables, QStringLiteral("SELECT browse_artist_id FROM tracks")), QStringList{"NULL"});
}

// --- Coverage ---

TEST(BrowseEntitiesCoverage, Cases)
{
    BrowseSchemaFixture fixture;
    auto covered = [&] {
        return fixture.pool()->read([](Connection& db) { return LibraryRepository::computeBrowseForeignKeysCoverVisibleTracks(db); });
    };
    EXPECT_TRUE(covered()) << "empty library";

    const qint64 hidden = fixture.addFolder(QStringLiteral("/hidden"), false);
    fixture.addTrack({.libraryFolderId = hidden, .browseAlbumDisplayArtist = QStringLiteral("A")});
    EXPECT_TRUE(covered()) << "only hidden tracks";

    const qint64 visible = fixture.addFolder(QStringLiteral("/music"), true);
    fixture.addTrack({.libraryFolderId = visible, .browseAlbumDisplayArtist = QStringLiteral("A")});
    EXPECT_FALSE(covered()) << "visible track without keys";
    materializeAll(fixture, Path::perTrack);
    EXPECT_TRUE(covered()) << "after materialisation";

    // A visible track with an empty title never gets an album id.
    const qint64 untitled = fixture.addTrack({.album = QString(), .libraryFolderId = visible, .browseAlbumDisplayArtist = QStringLiteral("A")});
    for (const Path path : {Path::perTrack, Path::bulk}) {
        materializeAll(fixture, path);
        EXPECT_FALSE(covered()) << path;
        EXPECT_TRUE(entityOf(fixture, untitled).endsWith(QStringLiteral(" / -"))) << path;
    }
}

// --- Looking an artist up by its key ---

// A name NOCASE misses still meets the stored name of its key, the smallest id when several share
// it: a plain stored name through its own index, an odd one through the partial index.
TEST(BrowseEntitiesLookup, ANameFindsTheFirstStoredNameOfItsKey)
{
    BrowseSchemaFixture fixture;
    fixture.execute(QStringLiteral("INSERT INTO browse_artists (id, name) VALUES\n"
                                   "  (1, 'Daft' || char(160) || 'Punk'), (2, 'Daft Punk'), (3, 'ABBA'),\n"
                                   "  (4, 'Bj' || char(246) || 'rk'), (5, 'Sigur  R' || char(243) || 's'), (6, 'Air');"));
    const struct {
        QString name;
        std::optional<qint64> found;
    } cases[] = {
        {QStringLiteral("daft punk"), 2},                       // plain: its NOCASE equal, though the odd one is older
        {QStringLiteral("daft\u00a0\u00a0punk"), 1},             // odd: both spellings, the smaller id
        {QStringLiteral("DAFT  PUNK"), 1},                      // odd: both spellings, the smaller id
        {QStringLiteral("\uff21\uff22\uff22\uff21"), 3},       // full-width: the plain name of its key
        {QStringLiteral("BJ\u00d6RK"), 4},                      // beyond ASCII: the odd name alone
        {QStringLiteral("sigur r\u00f3s"), 5},                  // single-spaced meets double-spaced
        {QStringLiteral("A\u00a0i\u00a0r"), std::nullopt},      // another key
        {QStringLiteral(" ABBA "), std::nullopt},               // bound as passed
    };
    fixture.pool()->read([&](Connection& db) {
        for (const auto& c : cases)
            EXPECT_EQ(LibraryRepository::existingBrowseArtistId(db, c.name), c.found) << c.name.toStdString();
        return 0;
    });
}

// --- Own-transaction operations ---

TEST(BrowseEntitiesRepository, LookupsAndCacheInvalidation)
{
    BrowseSchemaFixture fixture;
    LibraryRepository repository(std::make_shared<LibraryDatabase>(fixture.pool()));
    const qint64 folder = fixture.addFolder(QStringLiteral("/music"), true);
    fixture.addTrack({.album = QStringLiteral("Arrival"), .libraryFolderId = folder, .browseAlbumDisplayArtist = QStringLiteral("ABBA")});
    fixture.pool()->read([&](Connection& db) { return repository.browseForeignKeysCoverVisibleTracks(db); });
    ASSERT_EQ(repository.cachedBrowseForeignKeyCoverage(), false);

    repository.materializeBrowseForeignKeysAfterDisplayArtistRefresh();
    EXPECT_EQ(repository.cachedBrowseForeignKeyCoverage(), std::nullopt);

    const auto id = repository.browseArtistId(QStringLiteral("abba"));
    ASSERT_TRUE(id);
    EXPECT_EQ(repository.browseArtistDisplayName(*id), QStringLiteral("ABBA"));
    EXPECT_EQ(repository.browseArtistId(QStringLiteral(" ABBA ")), std::nullopt) << "the name is bound as passed";
    EXPECT_EQ(repository.browseArtistDisplayName(*id + 1), std::nullopt);

    // The application's reconcile merges what the bulk path left apart.
    fixture.execute(QStringLiteral("INSERT INTO browse_albums (browse_artist_id, title) VALUES (%1, 'ARRIVAL '), (%1, 'Unused')").arg(*id));
    repository.reconcileBrowseAlbumFacetRows();
    EXPECT_EQ(albums(fixture), QStringList{"ABBA|Arrival"});
}

TEST(BrowseEntitiesRepository, FailedPassLeavesNothingBehind)
{
    BrowseSchemaFixture fixture;
    const qint64 folder = fixture.addFolder(QStringLiteral("/music"), true);
    const qint64 track = fixture.addTrack({.album = QStringLiteral("X"), .libraryFolderId = folder, .browseAlbumDisplayArtist = QStringLiteral("A")});
    EXPECT_ANY_THROW(fixture.pool()->write([&](Connection& db) {
        LibraryRepository::materializeBrowseForeignKeys(db, {track});
        db.execute(QStringLiteral("SELECT no_such_column FROM tracks"));
    }));
    EXPECT_TRUE(artists(fixture).isEmpty());
    EXPECT_EQ(entityOf(fixture, track), QStringLiteral("- / -"));
}

// --- Both paths agree ---

TEST(BrowseEntitiesPaths, PerTrackAndBulkAgreeOnAMixedLibrary)
{
    // More than one id chunk, several artists and merged spellings.
    auto build = [](BrowseSchemaFixture& fixture) {
        const qint64 visible = fixture.addFolder(QStringLiteral("/music"), true);
        const QList<Spelling> spellings = {
            {"ABBA", "Arrival", 150}, {"Abba", "arrival", 20}, {"ABBA", "Gold", 3},
            {"Various Artists", "Now 1", 240}, {"B", kAlbumRing, 40}, {"B", "Album", 5},
            {"B", kCafeComposed, 2}, {"C", "Arrival", 1},
        };
        for (const Spelling& s : spellings) {
            for (int i = 0; i < s.tracks; ++i)
                fixture.addTrack({.album = s.album, .libraryFolderId = visible, .browseAlbumDisplayArtist = s.headliner});
        }
    };
    BrowseSchemaFixture perTrack;
    BrowseSchemaFixture bulk;
    build(perTrack);
    build(bulk);
    ASSERT_GT(allTrackIds(perTrack).size(), 400);
    materializeAll(perTrack, Path::perTrack);
    materializeAll(bulk, Path::bulk);

    // Ids are handed out in a different order; the entities themselves are the same.
    QStringList perTrackAlbums = albums(perTrack);
    QStringList bulkAlbums = albums(bulk);
    perTrackAlbums.sort();
    bulkAlbums.sort();
    EXPECT_EQ(perTrackAlbums, bulkAlbums);
    EXPECT_EQ(perTrackAlbums.size(), 6);
    EXPECT_EQ(artists(perTrack), (QStringList{"ABBA", "Various Artists", "B", "C"}));
    EXPECT_EQ(artists(perTrack), artists(bulk));
    const QString mapping = QStringLiteral("SELECT t.id, ba.name, bal.title FROM tracks AS t\n"
                                           "JOIN browse_artists AS ba ON ba.id = t.browse_artist_id\n"
                                           "JOIN browse_albums AS bal ON bal.id = t.browse_album_id ORDER BY t.id");
    const QStringList perTrackMapping = entityRows(perTrack, mapping);
    EXPECT_EQ(perTrackMapping.size(), allTrackIds(perTrack).size());
    EXPECT_EQ(perTrackMapping, entityRows(bulk, mapping));
}

// --- Read back with the sqlite3 command-line tool ---

TEST(BrowseEntitiesPaths, IndependentReaderSeesConsistentTables)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 CLI not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("library.sqlite"));
    {
        BrowseSchemaFixture fixture(true, file);
        const qint64 folder = fixture.addFolder(QStringLiteral("/music"), true);
        fixture.addTrack({.album = kCafeComposed, .libraryFolderId = folder, .browseAlbumDisplayArtist = QStringLiteral("A")});
        fixture.addTrack({.album = kCafeDecomposed, .libraryFolderId = folder, .browseAlbumDisplayArtist = QStringLiteral("A")});
        fixture.addTrack({.album = kCafeDecomposed, .libraryFolderId = folder, .browseAlbumDisplayArtist = QStringLiteral("A")});
        materializeAll(fixture, Path::bulk);
    }
    QProcess process;
    test::startSqliteShell(process, {file, QStringLiteral("PRAGMA foreign_keys = ON; PRAGMA foreign_key_check; PRAGMA integrity_check;"
                                                          "SELECT COUNT(*), hex(MIN(title)) FROM browse_albums;"
                                                          "SELECT COUNT(DISTINCT browse_album_id) FROM tracks WHERE browse_album_id IS NOT NULL;")});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // One album, titled in NFC ("Caf" + U+00E9 as UTF-8 C3 A9), every track on it.
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()).trimmed(), QStringLiteral("ok\n1|436166C3A9\n1"));
}

// A library of names in many scripts, each written in its own case, in capitals and in small letters
// (the per-letter forms of another tagger: a closing small sigma, "SS" for ß), some with a
// no-break space, an invisible mark or decomposed, in full-width letters, or the heart with its
// emoji presentation selector: the artists and albums (and the Composers tiles) are exactly the groups
// Unicode's full case fold makes of the names (Python's str.casefold over sqlite3's rows, blanks and
// widths folded as the keys fold them, album marks dropped), and so are the albums a device is
// given (DeviceLibraryStore::albumIdentity). A search of a name's first one or two letters, in
// another of its spellings, finds the rows Python's search fold finds. Each album's page and
// shuffle, each artist's shuffle (by its tile, and by its name decomposed) and each song's artwork
// name are its tile's, before and after the keys are made. The seed that replays a failure is
// printed.
TEST(BrowseEntitiesPaths, AManyScriptLibraryGroupsAsTheCaseFoldGroupsItsNames)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 CLI not installed";
    // KAVRO_NAME_SEED replays a printed seed.
    const unsigned seed = qEnvironmentVariableIsSet("KAVRO_NAME_SEED") ? qEnvironmentVariable("KAVRO_NAME_SEED").toUInt()
                                                                      : std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (KAVRO_NAME_SEED replays it)");
    std::mt19937 random(seed);
    const QStringList names{
        u"Caf\u00e9 Noir"_qs, u"Sigur R\u00f3s"_qs, u"Bj\u00f6rk"_qs, u"Stra\u00dfe"_qs, u"Ma\u00dfe"_qs, u"Masse"_qs,
        u"\u00d8resund"_qs, u"\u00deokan"_qs, u"\u00c5skv\u00e4der"_qs, u"\u0130stanbul"_qs, u"I\u015f\u0131k"_qs,
        u"\u03a3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2"_qs, u"\u039f\u03b4\u03cc\u03c2.com"_qs, u"\u039c\u03bf\u03c5\u03c3\u03b9\u03ba\u03ae"_qs,
        u"\u039d\u03b5\u03c6\u03ad\u03bb\u03b5\u03c2 \u0391\u03b8\u03ae\u03bd\u03b1\u03c2"_qs, u"\u041c\u043e\u0440\u0441\u043a\u0430\u044f"_qs,
        u"\u0401\u043b\u043a\u0430"_qs, u"\u0535\u0580\u0563 \u0587"_qs, u"\u13e3\u13b3\u13a9"_qs, u"\u6771\u4eac"_qs,
        u"\u3072\u304b\u308a"_qs, u"\ud55c\uad6d"_qs, u"\u0645\u0648\u0633\u064a\u0642\u0649"_qs, u"\u05e9\u05d9\u05e8"_qs,
        u"\u0938\u0902\u0917\u0940\u0924"_qs, u"\u00b5-Ziq"_qs, u"\u03bc-Ziq"_qs, u"\ufb01nale"_qs, u"Daft Punk"_qs,
        u"\uff21\uff22\uff22\uff21"_qs, u"ABBA"_qs, u"\u2764 Love"_qs, u"Va Va Voom"_qs, u"VA-Dub"_qs, u"Va, Vite"_qs, u"va_mix"_qs,
    };
    const auto spelled = [&](const QString& name) {
        switch (random() % 9) {
        case 0: return name.toUpper();
        case 1: return name.toLower(); // letter by letter: a closing sigma stays the middle form
        case 2: return name.normalized(QString::NormalizationForm_D);
        case 3: return QString(name).replace(u' ', QChar(0x00a0));
        case 4: { // the full-width forms of its ASCII letters, as an East Asian keyboard types them
            QString wide = name;
            for (QChar& c : wide)
                if (c.unicode() > u' ' && c.unicode() < 0x7f)
                    c = QChar(char16_t(c.unicode() - 0x21 + 0xff01));
            return wide;
        }
        case 5: { // a zero-width space, word joiner, byte order mark or soft hyphen pasted at an edge or inside
            const QChar mark(std::array<char16_t, 4>{0x200b, 0x2060, 0xfeff, 0x00ad}[random() % 4]);
            const qsizetype at = qsizetype(random() % 3) == 0 ? name.size() : qsizetype(random() % 2);
            return QString(name).insert(at, mark);
        }
        case 6: // an invisible mark at an edge, as a paste brings it
            switch (random() % 3) {
            case 0: return name + QChar(0x200d);
            case 1: return QChar(0x2068) + name + QChar(0x2069);
            default: return name + QChar(0x061c);
            }
        case 7: return QString(name).replace(QChar(0x2764), u"\u2764\ufe0f"_qs); // the heart as a phone types it
        default: return name;
        }
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("library.sqlite"));
    {
        BrowseSchemaFixture fixture(true, file);
        const qint64 folder = fixture.addFolder(QStringLiteral("/music"), true);
        for (int i = 0; i < 600; ++i) {
            const QString artist = spelled(names.at(qsizetype(random() % names.size())));
            fixture.addTrack({.title = spelled(names.at(qsizetype(random() % names.size()))), .artist = artist,
                              .album = spelled(names.at(qsizetype(random() % names.size()))),
                              .composer = spelled(names.at(qsizetype(random() % names.size()))), .libraryFolderId = folder,
                              .browseAlbumDisplayArtist = artist});
        }
        materializeAll(fixture, Path::bulk);
        // Each row's album as a device keeps it, beside the row for the reader below.
        fixture.pool()->write([](Connection& db) {
            db.execute(QStringLiteral("CREATE TABLE device_album (id INTEGER PRIMARY KEY, identity TEXT NOT NULL)"));
            QList<std::pair<qint64, QString>> identities;
            db.fetchAll(QStringLiteral("SELECT id, browse_album_display_artist, album FROM tracks"), [&](const Statement& row) {
                identities.append({row.columnInt64(0), DeviceLibraryStore::albumIdentity(row.text(1), row.text(2), QString())});
            });
            for (const auto& [id, identity] : identities)
                db.run(QStringLiteral("INSERT INTO device_album (id, identity) VALUES (?, ?)"), id, identity);
        });
    }
    // Searches of a name's first letters as another spelling writes them.
    QStringList typed;
    for (int i = 0; i < 40; ++i) {
        const QString name = spelled(names.at(qsizetype(random() % names.size()))).normalized(QString::NormalizationForm_C);
        const QString trimmed = MetadataUnicodeNormalization::nameTrimmed(name);
        const qsizetype letters = 1 + qsizetype(random() % 2);
        qsizetype end = 0;
        for (qsizetype n = 0; n < letters && end < trimmed.size(); ++n)
            end += trimmed.at(end).isHighSurrogate() ? 2 : 1;
        if (const QString prefix = trimmed.left(end); !Text::trimmed(prefix).isEmpty() && prefix.at(0).isLetter())
            typed.append(prefix);
    }
    QStringList found;
    {
        const std::shared_ptr<LibraryDatabase> database = LibraryDatabase::open(file);
        LibraryRepository repository(database);
        // The lists read before every track has its keys (a scan between its batches and its
        // finish) hold the keyed lists' albums and artists, by the same names and in one order (a
        // name led by a byte order mark sorts as the text it shows).
        using Form = LibraryRepository::BrowseQueryForm;
        const auto withoutIds = [](QList<ArtistSummary> list) {
            for (ArtistSummary& entry : list)
                entry.browseArtistId.reset();
            return list;
        };
        EXPECT_EQ(repository.albums(std::nullopt, Form::grouped), repository.albums(std::nullopt, Form::joined));
        EXPECT_EQ(repository.artists(std::nullopt, Form::grouped), withoutIds(repository.artists(std::nullopt, Form::joined)));
        // Headliner then title, ASCII letters folded, as the text shows.
        const auto shown = [](const AlbumSummary& album) {
            const auto led = [](QString text) {
                while (text.startsWith(QChar(0xfeff)))
                    text.remove(0, 1);
                return text.toStdString();
            };
            std::pair<std::string, std::string> texts{led(album.artist), led(album.album)};
            for (std::string* text : {&texts.first, &texts.second})
                for (char& c : *text)
                    c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
            return texts;
        };
        const QList<AlbumSummary> listed = repository.albums();
        for (qsizetype i = 1; i < listed.size(); ++i)
            EXPECT_FALSE(shown(listed[i]) < shown(listed[i - 1]))
                << "albums out of order: " << listed[i - 1].toJsonBytes().toStdString() << " before " << listed[i].toJsonBytes().toStdString();
        for (const QString& query : typed) {
            QList<qint64> ids = repository.librarySearchMatchIds(BrowseSearchQueryParts::parse(query, QDate(2026, 6, 1)));
            std::sort(ids.begin(), ids.end());
            QStringList texts;
            for (qint64 id : ids)
                texts.append(QString::number(id));
            found.append(texts.join(u' '));
        }
        // An artist's page lists and counts its albums alike before and after the keys are made:
        // one track without its keys (it still groups by its stored headliner) turns every read grouped.
        const auto pages = [&] {
            QStringList lines;
            for (const ArtistSummary& artist : repository.artists())
                for (const QString& asked : {artist.artist, artist.artist.toUpper()}) {
                    QStringList albums;
                    for (const AlbumSummary& album : repository.albumsForArtist(asked, std::nullopt, 1000))
                        albums.append(u"%1/%2/%3"_qs.arg(album.artist, album.album).arg(album.trackCount));
                    lines.append(asked + u": "_qs + albums.join(u" | "_qs)
                                 + u" (%1)"_qs.arg(repository.browseAlbumBucketCountForArtist(asked)));
                }
            lines.sort();
            return lines;
        };
        const QStringList keyed = pages();
        ASSERT_EQ(repository.cachedBrowseForeignKeyCoverage(), true);
        const auto setKey = [&](const QString& value) {
            database->dbWriter->write([&](Connection& db) {
                db.execute(u"UPDATE tracks SET browse_album_id = %1 WHERE id = (SELECT MAX(id) FROM tracks)"_qs.arg(value));
            });
            repository.invalidateBrowseForeignKeyCoverageCache();
        };
        const QString key = QString::number(database->dbWriter->read([](Connection& db) {
            return db.fetchOneInt64(QStringLiteral("SELECT browse_album_id FROM tracks WHERE id = (SELECT MAX(id) FROM tracks)")).value_or(0);
        }));
        // Each album's page and its shuffle take exactly the rows sqlite3 keys to its browse album,
        // before and after the keys are made; so does its removal, on a copy of the library.
        QHash<qint64, QString> bucketOfTrack;
        QHash<QString, QList<qint64>> tracksOfBucket;
        for (const QString& line : test::sqliteShell({QStringLiteral("-readonly"), file,
                                                      QStringLiteral("SELECT id, browse_album_id || '/' || browse_album_release FROM tracks ORDER BY id;")})
                                       .split(u'\n', Qt::SkipEmptyParts)) {
            const qint64 id = line.section(u'|', 0, 0).toLongLong();
            bucketOfTrack.insert(id, line.section(u'|', 1));
            tracksOfBucket[line.section(u'|', 1)].append(id);
        }
        // Each artist's shuffle takes the rows sqlite3 keys to its browse artist.
        QHash<qint64, QString> artistOfTrack;
        QHash<QString, QList<qint64>> tracksOfArtist;
        for (const QString& line : test::sqliteShell({QStringLiteral("-readonly"), file,
                                                      QStringLiteral("SELECT id, browse_artist_id FROM tracks ORDER BY id;")})
                                       .split(u'\n', Qt::SkipEmptyParts)) {
            artistOfTrack.insert(line.section(u'|', 0, 0).toLongLong(), line.section(u'|', 1));
            tracksOfArtist[line.section(u'|', 1)].append(line.section(u'|', 0, 0).toLongLong());
        }
        const auto idsOf = [](const QList<Track>& tracks) {
            QList<qint64> ids;
            for (const Track& track : tracks)
                ids.append(track.id);
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        const auto albumReaders = [&](LibraryRepository& repo) {
            int albums = 0;
            // The grids' search keeps the tiles that hold a song it finds.
            const QList<AlbumSummary> tiles = repo.albums();
            for (qsizetype i = 0; i < typed.size(); ++i) {
                QSet<QString> held;
                for (const QString& id : found[i].split(u' ', Qt::SkipEmptyParts))
                    held.insert(bucketOfTrack.value(id.toLongLong()));
                QStringList expected;
                for (const AlbumSummary& tile : tiles)
                    if (held.contains(bucketOfTrack.value(tile.maxTrackId)))
                        expected.append(QString::fromUtf8(tile.toJsonBytes()));
                QStringList kept;
                const BrowseSurfaceQueryMatch match = repo.browseSurfaceQueryMatch(typed[i]);
                for (const AlbumSummary& tile : tiles)
                    if (match.albumKeys.contains(tile.albumKey))
                        kept.append(QString::fromUtf8(tile.toJsonBytes()));
                EXPECT_EQ(kept.join(u'\n').toStdString(), expected.join(u'\n').toStdString()) << "the grids' search for " << typed[i].toStdString();
            }
            QHash<QString, QString> tileOfBucket;
            for (const AlbumSummary& album : tiles) {
                const QList<qint64> expected = tracksOfBucket.value(bucketOfTrack.value(album.maxTrackId));
                EXPECT_EQ(idsOf(repo.tracksForAlbumArtist(ArtworkKey::from(album))), expected) << "page of " << album.toJsonBytes().toStdString();
                EXPECT_EQ(idsOf(repo.randomTracksForAlbums({album}, std::nullopt, 1000, {})), expected)
                    << "shuffle of " << album.toJsonBytes().toStdString();
                tileOfBucket.insert(bucketOfTrack.value(album.maxTrackId), album.albumKey);
                ++albums;
            }
            // Each song is named for its artwork as its album's tile is, whatever its own spelling.
            const QHash<qint64, ArtworkKey> named = repo.artworkBrowseAlbumIdentityByTrackId(bucketOfTrack.keys());
            for (auto it = named.cbegin(); it != named.cend(); ++it)
                EXPECT_EQ(ArtworkKey::storageKey(it->artist, it->album, it->release), tileOfBucket.value(bucketOfTrack.value(it.key())))
                    << "artwork name of song " << it.key();
            for (const ArtistSummary& artist : repo.artists()) {
                const QList<qint64> expected = tracksOfArtist.value(artistOfTrack.value(artist.maxTrackId));
                EXPECT_EQ(idsOf(repo.randomTracksForArtists({artist}, 1000, {})), expected) << "shuffle of " << artist.artist.toStdString();
                ArtistSummary byName = artist;
                byName.browseArtistId.reset();
                byName.artist = byName.artist.normalized(QString::NormalizationForm_D);
                EXPECT_EQ(idsOf(repo.randomTracksForArtists({byName}, 1000, {})), expected)
                    << "shuffle of " << byName.artist.toStdString() << ", by its name";
            }
            return albums;
        };
        EXPECT_EQ(albumReaders(repository), tracksOfBucket.size());
        const auto removeOnACopy = [&](bool keyless, int which) {
            const QString copy = dir.filePath(u"copy-%1.sqlite"_qs.arg(which));
            test::sqliteShell({QStringLiteral("-readonly"), file, u".backup '%1'"_qs.arg(copy)});
            const std::shared_ptr<LibraryDatabase> copied = LibraryDatabase::open(copy);
            LibraryRepository repo(copied);
            const QList<AlbumSummary> listed = repo.albums();
            const AlbumSummary album = listed.at(qsizetype(random() % listed.size()));
            if (keyless) {
                // A row of another album loses its keys.
                const qint64 other = *std::find_if(bucketOfTrack.keyBegin(), bucketOfTrack.keyEnd(), [&](qint64 id) {
                    return bucketOfTrack.value(id) != bucketOfTrack.value(album.maxTrackId);
                });
                copied->dbWriter->write([&](Connection& db) { db.run(QStringLiteral("UPDATE tracks SET browse_album_id = NULL WHERE id = ?"), other); });
                repo.invalidateBrowseForeignKeyCoverageCache();
                ASSERT_EQ(repo.albums().size(), listed.size());
            }
            const QList<qint64> gone = tracksOfBucket.value(bucketOfTrack.value(album.maxTrackId));
            EXPECT_EQ(repo.deleteTracksForAlbumArtist(ArtworkKey::from(album)).size(), gone.size()) << album.toJsonBytes().toStdString();
            QStringList left;
            for (auto it = bucketOfTrack.cbegin(); it != bucketOfTrack.cend(); ++it)
                if (!gone.contains(it.key()))
                    left.append(QString::number(it.key()));
            std::sort(left.begin(), left.end(), [](const QString& a, const QString& b) { return a.toLongLong() < b.toLongLong(); });
            EXPECT_EQ(test::sqliteShell({QStringLiteral("-readonly"), copy, QStringLiteral("SELECT group_concat(id, ' ') FROM (SELECT id FROM tracks ORDER BY id);")})
                          .trimmed()
                          .toStdString(),
                      left.join(u' ').toStdString())
                << "removing " << album.toJsonBytes().toStdString() << (keyless ? " while a row lacks its keys" : "");
        };
        removeOnACopy(false, 1);
        removeOnACopy(true, 2);
        setKey(QStringLiteral("NULL"));
        const QStringList grouped = pages();
        ASSERT_EQ(repository.cachedBrowseForeignKeyCoverage(), false);
        EXPECT_EQ(grouped.join(u'\n').toStdString(), keyed.join(u'\n').toStdString());
        EXPECT_EQ(albumReaders(repository), tracksOfBucket.size());
        setKey(key); // the readers below judge the keyed library
    }
    QString error;
    const QStringList verdict = test::runNameKeyPython(
        QStringLiteral("rows = list(sqlite3.connect(sys.argv[1]).execute(\n"
                       "    'SELECT browse_album_display_artist, album, browse_artist_id, browse_album_id, id FROM tracks'))\n"
                       "def agree(key, ids):\n"
                       "    groups = {}\n"
                       "    for r in rows: groups.setdefault(key(r), set()).add(ids(r))\n"
                       "    return all(len(v) == 1 for v in groups.values()) and len(set().union(*groups.values())) == len(groups)\n"
                       "devices = dict(sqlite3.connect(sys.argv[1]).execute('SELECT id, identity FROM device_album'))\n"
                       "ids = [r[0] for r in sqlite3.connect(sys.argv[1]).execute('SELECT id FROM tracks')]\n"
                       "print(agree(lambda r: artist(r[0]), lambda r: r[2]),\n"
                       "      agree(lambda r: (artist(r[0]), album(r[1])), lambda r: r[3]),\n"
                       "      len({artist(r[0], True) for r in rows}) > len({artist(r[0]) for r in rows}),\n"
                       "      agree(lambda r: (artist(r[0]), album(r[1])), lambda r: devices[r[4]]))\n"
                       // What draws nothing inside a word is no part of it, as the name keys take it;
                       // the full-text index still parts a word there.
                       "def sfold(t, marks_kept=False):\n"
                       "    if not marks_kept: t = ''.join(c for c in t if c not in '\\u00ad\\u200b\\u200e\\u200f\\u2060\\ufe0e\\ufe0f\\ufeff')\n"
                       "    out, over = [], False\n"
                       "    for c in u.normalize('NFD', u.normalize('NFKC', t).casefold()):\n"
                       "        if u.category(c) == 'Mn':\n"
                       "            if not over: out.append(c)\n"
                       "            continue\n"
                       "        over = u.name(c, '').startswith(('LATIN', 'GREEK'))\n"
                       "        out.append(c)\n"
                       "    return u.normalize('NFC', ''.join(out))\n"
                       // A row's words: search's own (letters, digits and marks) and the full-text index's,
                       // which also part a word at a mark beyond Latin and Greek.
                       "def split(t, marks):\n"
                       "    return ''.join(c if u.category(c)[0] in ('LMN' if marks else 'LN') or u.category(c) == 'Co' else ' ' for c in t).split()\n"
                       "def words(t):\n"
                       "    return set(split(sfold(t), True)) | set(split(sfold(t, True), False))\n"
                       "texts = list(sqlite3.connect(sys.argv[1]).execute('SELECT id, title, artist, album, genre, composer FROM tracks ORDER BY id'))\n"
                       "for q in json.loads(sys.argv[2]):\n"
                       "    f = sfold(' '.join(q.split()).lower())\n"
                       "    terms = split(f, True)\n"
                       "    def term(t, held): return any(w == t or (len(t) > 2 and w.startswith(t)) for w in held)\n"
                       "    def hit(r):\n"
                       "        held = set().union(*(words(v) for v in r[1:4] if v is not None))\n"
                       "        return (terms and all(term(t, held) for t in terms)) or any(\n"
                       "            v is not None and (sfold(v).startswith(f) or (' ' + f) in sfold(v)) for v in r[1:])\n"
                       "    print(' '.join(str(r[0]) for r in texts if hit(r)))\n"),
        {file, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(typed)).toJson(QJsonDocument::Compact))}, error);
    // Artists and albums as the fold groups them, and some names the lower case kept apart; the
    // device's albums as the fold groups them.
    ASSERT_EQ(verdict.size(), typed.size() + 1) << error.toStdString();
    EXPECT_EQ(verdict.first(), QStringLiteral("True True True True")) << error.toStdString();
    const auto texts = [&](const QStringList& ids) {
        QProcess process;
        test::startSqliteShell(process, {QStringLiteral("-batch"), file,
                                         u"SELECT group_concat(id || ':' || title || '/' || artist || '/' || album, ' | ') FROM tracks WHERE id IN (%1)"_qs
                                             .arg(ids.isEmpty() ? u"0"_qs : ids.join(u','))});
        process.waitForFinished(30000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
    for (qsizetype i = 0; i < typed.size(); ++i) {
        const QStringList app = found[i].split(u' ', Qt::SkipEmptyParts);
        const QStringList python = verdict[i + 1].split(u' ', Qt::SkipEmptyParts);
        QStringList onlyApp, onlyPython;
        for (const QString& id : app)
            if (!python.contains(id))
                onlyApp.append(id);
        for (const QString& id : python)
            if (!app.contains(id))
                onlyPython.append(id);
        EXPECT_TRUE(onlyApp.isEmpty() && onlyPython.isEmpty())
            << "search " << typed[i].toStdString() << ": found only by the app " << texts(onlyApp).toStdString()
            << "; only by Python " << texts(onlyPython).toStdString();
    }

    // The Composers tiles: one per name as the artist fold groups them, each counting its songs.
    const QStringList composerCounts = test::runNameKeyPython(
        QStringLiteral("rows = [r[0] for r in sqlite3.connect(sys.argv[1]).execute('SELECT composer FROM tracks')]\n"
                       "counts = {}\n"
                       "for c in rows: counts[artist(c)] = counts.get(artist(c), 0) + 1\n"
                       "print(' '.join(str(n) for n in sorted(counts.values())))\n"),
        {file}, error);
    LibraryRepository repository(LibraryDatabase::open(file));
    QList<qint64> tiles;
    for (const BrowseTagSummary& tile : repository.composers())
        tiles.append(tile.trackCount);
    std::sort(tiles.begin(), tiles.end());
    QStringList counts;
    for (const qint64 n : std::as_const(tiles))
        counts.append(QString::number(n));
    EXPECT_EQ(QStringList{counts.join(u' ')}, composerCounts) << error.toStdString();
}

// A new library at the path with one folder, /music (id 1), as a scan's rows name it.
std::shared_ptr<LibraryDatabase> libraryWithMusicFolder(const QString& file)
{
    const std::shared_ptr<LibraryDatabase> database = LibraryDatabase::open(file);
    database->dbWriter->write([](Connection& db) {
        db.run(QStringLiteral("INSERT INTO library_folders (id, path_prefix, bookmark_data, label, sort_order, is_visible)"
                              " VALUES (1, '/music', x'01', 'Music', 0, 1)"));
    });
    return database;
}

// The browse rows as sqlite3 reads them: each track's headliner, artist, album and release by name,
// then every artist and every album.
QString browseRows(const QString& path)
{
    return test::sqliteShell({QStringLiteral("-readonly"), path,
        QStringLiteral("SELECT t.path, quote(t.browse_album_display_artist), quote(a.name), quote(b.title), quote(ba.name),"
                       " t.browse_album_release FROM tracks AS t LEFT JOIN browse_artists AS a ON a.id = t.browse_artist_id"
                       " LEFT JOIN browse_albums AS b ON b.id = t.browse_album_id"
                       " LEFT JOIN browse_artists AS ba ON ba.id = b.browse_artist_id ORDER BY t.path;"
                       "SELECT 'artist', quote(name) FROM browse_artists ORDER BY CAST(name AS BLOB);"
                       "SELECT 'album', quote(a.name), quote(b.title) FROM browse_albums AS b"
                       " JOIN browse_artists AS a ON a.id = b.browse_artist_id ORDER BY CAST(a.name AS BLOB), CAST(b.title AS BLOB);")});
}

// The browse rows a library made anew from the same tracks holds: each stored as a scan stores it,
// in one batch and its finish.
QString browseRowsRebuilt(Connection& live, const QString& copy)
{
    QList<TrackRecord> records = TrackRecord::fetchAll(live);
    for (TrackRecord& record : records) {
        record.id.reset();
        record.browseAlbumDisplayArtist.reset();
        record.browseArtistId.reset();
        record.browseAlbumId.reset();
        record.libraryFolderId = 1;
    }
    {
        const std::shared_ptr<LibraryDatabase> rebuilt = LibraryDatabase::open(copy);
        rebuilt->dbWriter->write([](Connection& db) {
            db.run(QStringLiteral("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                                  " VALUES ('/music', x'01', 'Music', 0, 1)"));
        });
        LibraryRepository repository(rebuilt);
        repository.finalizeBrowseAlbumFacets(repository.upsertTracksBatch(records, false).touchedAlbumTitles);
    }
    return browseRows(copy);
}

// Two small libraries a write once left keyed otherwise than a rescan keys them (sqlite3 reads the
// rows): a padded spelling (" Gold") whose headliner an edit of the plain one changed kept the keys
// of its former headliner, and the artist of a removed song stayed with nothing under it.
TEST(BrowseEntitiesPaths, AWriteLeavesNoSpellingOnItsFormerKeysAndNoArtistEmptied)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 CLI not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("library.sqlite"));
    const std::shared_ptr<LibraryDatabase> database = libraryWithMusicFolder(file);
    LibraryRepository repository(database);
    const auto track = [](int n, const QString& artist, const QString& album, const QString& tags) {
        TrackRecord record;
        record.path = QStringLiteral("/music/%1.flac").arg(n);
        record.title = QStringLiteral("Song %1").arg(n);
        record.artist = artist;
        record.album = album;
        record.durationSeconds = 180;
        record.libraryFolderId = 1;
        record.canonicalTags = tags;
        return record;
    };
    const auto store = [&](const QList<TrackRecord>& records) {
        repository.finalizeBrowseAlbumFacets(repository.upsertTracksBatch(records, false).touchedAlbumTitles);
    };
    const QString nina = QStringLiteral(R"({"album_artist":"Nina"})");
    // Every song of the album is Bar's, so all three sit under Bar; then Nina sings two.
    store({track(1, u"Bar"_qs, u"Gold"_qs, nina), track(2, u"Bar"_qs, u"Gold"_qs, nina), track(3, u"Bar"_qs, u" Gold"_qs, nina),
           track(4, u"Lone"_qs, u"Solo"_qs, u"{}"_qs)});
    const QString keyed = QStringLiteral("SELECT group_concat(t.id || '=' || a.name, ' ') FROM tracks AS t"
                                         " JOIN browse_artists AS a ON a.id = t.browse_artist_id WHERE t.album LIKE '%Gold';");
    ASSERT_EQ(test::sqliteShell({file, keyed}).toStdString(), "1=Bar 2=Bar 3=Bar\n");
    store({track(1, u"Nina"_qs, u"Gold"_qs, nina), track(2, u"Nina"_qs, u"Gold"_qs, nina)});
    EXPECT_EQ(test::sqliteShell({file, keyed}).toStdString(), "1=Nina 2=Nina 3=Nina\n");

    repository.deleteTrack(database->dbWriter->read(
        [](Connection& db) { return db.fetchOneInt64(QStringLiteral("SELECT id FROM tracks WHERE path = '/music/4.flac'")).value_or(0); }));
    EXPECT_EQ(test::sqliteShell({file, "SELECT group_concat(name, ' ') FROM (SELECT name FROM browse_artists ORDER BY name);"
                                       "SELECT group_concat(title, ' ') FROM (SELECT title FROM browse_albums ORDER BY title);"})
                  .toStdString(),
              "Nina\nGold\n");
}

// A song retagged in its title alone, under a title hundreds of albums share, keeps its album and
// headliner and touches no album (sqlite3 reads the rows): the write worked out every album of the
// title again. Its artist retagged still moves it.
TEST(BrowseEntitiesPaths, ARetaggedSongTitleTouchesNoAlbum)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 CLI not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("library.sqlite"));
    const std::shared_ptr<LibraryDatabase> database = libraryWithMusicFolder(file);
    LibraryRepository repository(database);
    QList<TrackRecord> records;
    for (int i = 0; i < 300; ++i) {
        TrackRecord record;
        record.path = QStringLiteral("/music/%1/%2.flac").arg(i / 3).arg(i % 3);
        record.title = QStringLiteral("Song %1").arg(i);
        record.artist = QStringLiteral("Artist %1").arg(i / 3);
        record.album = QStringLiteral("Greatest Hits");
        record.durationSeconds = 180;
        record.year = 2000 + i % 2;
        record.libraryFolderId = 1;
        record.canonicalTags = QStringLiteral(R"({"album_artist":"Artist %1"})").arg(i / 3);
        records.append(record);
    }
    repository.finalizeBrowseAlbumFacets(repository.upsertTracksBatch(records, false).touchedAlbumTitles);
    const QString rows = QStringLiteral("SELECT t.path, t.browse_album_display_artist, a.name, b.title, t.browse_album_release"
                                        " FROM tracks AS t JOIN browse_artists AS a ON a.id = t.browse_artist_id"
                                        " JOIN browse_albums AS b ON b.id = t.browse_album_id ORDER BY t.path;");
    const QString before = test::sqliteShell({file, rows});
    ASSERT_TRUE(before.contains(QStringLiteral("/music/7/1.flac|Artist 7|Artist 7|Greatest Hits|")));

    records[22].title = QStringLiteral("Song 22 (live)");
    const UpsertTracksBatchResult retitled = repository.upsertTracksBatch({records[22]}, false);
    EXPECT_TRUE(retitled.touchedAlbumTitles.isEmpty());
    EXPECT_TRUE(retitled.keylessTrackIds.isEmpty());
    EXPECT_EQ(test::sqliteShell({file, rows}), before);
    EXPECT_EQ(test::sqliteShell({file, "SELECT title FROM tracks WHERE path = '/music/7/1.flac';"}), QStringLiteral("Song 22 (live)\n"));

    records[22].canonicalTags = QStringLiteral(R"({"album_artist":"Artist 8"})");
    const UpsertTracksBatchResult moved = repository.upsertTracksBatch({records[22]}, false);
    EXPECT_EQ(moved.touchedAlbumTitles, QSet<QString>{QStringLiteral("Greatest Hits")});
    repository.finalizeBrowseAlbumFacets(moved.touchedAlbumTitles);
    EXPECT_EQ(test::sqliteShell({file, "SELECT t.browse_album_display_artist, a.name FROM tracks AS t"
                                       " JOIN browse_artists AS a ON a.id = t.browse_artist_id WHERE t.path = '/music/7/1.flac';"}),
              QStringLiteral("Artist 8|Artist 8\n"));
}

// Songs with no album and no artist share the one title '' and its blank headliner: a retitled one
// or an unchanged rescan touches no album (finishing '' again reads every such song of the library),
// while a row with no headliner stored yet, or one retagged with an artist, is still worked out.
TEST(BrowseEntitiesPaths, UntaggedSongsRetitledTouchNoAlbum)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 CLI not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("library.sqlite"));
    const std::shared_ptr<LibraryDatabase> database = libraryWithMusicFolder(file);
    LibraryRepository repository(database);
    QList<TrackRecord> records;
    for (int i = 0; i < 40; ++i) {
        TrackRecord record;
        record.path = QStringLiteral("/music/loose/%1.mp3").arg(i, 2, 10, QLatin1Char('0'));
        record.title = QStringLiteral("Track %1").arg(i);
        record.durationSeconds = 180;
        record.libraryFolderId = 1;
        record.canonicalTags = QStringLiteral(R"({"artists":[],"genres":[],"performers":[]})");
        records.append(record);
    }
    repository.finalizeBrowseAlbumFacets(repository.upsertTracksBatch(records, false).touchedAlbumTitles);
    const QString rows = QStringLiteral("SELECT path, title, quote(browse_album_display_artist), quote(browse_artist_id),"
                                        " quote(browse_album_id), browse_album_release FROM tracks ORDER BY path;");
    const QString before = test::sqliteShell({file, rows});
    ASSERT_TRUE(before.contains(QStringLiteral("/music/loose/07.mp3|Track 7|''|NULL|NULL|\n")));

    EXPECT_TRUE(repository.upsertTracksBatch(records, false, true).touchedAlbumTitles.isEmpty()) << "an unchanged rescan";
    EXPECT_EQ(test::sqliteShell({file, rows}), before);
    records[7].title = QStringLiteral("Track 7 (live)");
    const UpsertTracksBatchResult retitled = repository.upsertTracksBatch({records[7]}, false);
    EXPECT_TRUE(retitled.touchedAlbumTitles.isEmpty());
    EXPECT_TRUE(retitled.keylessTrackIds.isEmpty());
    EXPECT_EQ(test::sqliteShell({file, rows}), QString(before).replace(QStringLiteral("|Track 7|"), QStringLiteral("|Track 7 (live)|")));

    // A row written before its headliner was worked out (NULL) is worked out at its next write.
    test::sqliteShell({file, "UPDATE tracks SET browse_album_display_artist = NULL WHERE path = '/music/loose/08.mp3';"});
    records[8].title = QStringLiteral("Track 8 (demo)");
    const UpsertTracksBatchResult unworked = repository.upsertTracksBatch({records[8]}, false);
    EXPECT_EQ(unworked.touchedAlbumTitles, QSet<QString>{QString()});
    repository.finalizeBrowseAlbumFacets(unworked.touchedAlbumTitles);
    EXPECT_EQ(test::sqliteShell({file, "SELECT quote(browse_album_display_artist) FROM tracks WHERE path = '/music/loose/08.mp3';"}),
              QStringLiteral("''\n"));

    records[9].artist = QStringLiteral("Nina");
    records[9].canonicalTags = QStringLiteral(R"({"artists":["Nina"],"genres":[],"performers":[]})");
    const UpsertTracksBatchResult named = repository.upsertTracksBatch({records[9]}, false);
    EXPECT_EQ(named.touchedAlbumTitles, QSet<QString>{QString()});
    repository.finalizeBrowseAlbumFacets(named.touchedAlbumTitles);
    EXPECT_EQ(test::sqliteShell({file, "SELECT browse_album_display_artist FROM tracks WHERE path = '/music/loose/09.mp3';"}),
              QStringLiteral("Nina\n"));
}

// Removing untagged songs, one by one and several at once, leaves the rows a rebuild makes: a song
// with nothing the others of the title '' are worked out from goes alone, while one with a year (the
// folders' releases) still refreshes its title.
TEST(BrowseEntitiesPaths, RemovedUntaggedSongsLeaveTheRowsARebuildMakes)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 CLI not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("library.sqlite"));
    const std::shared_ptr<LibraryDatabase> database = libraryWithMusicFolder(file);
    LibraryRepository repository(database);
    const QString untagged = QStringLiteral(R"({"artists":[],"genres":[],"performers":[]})");
    QList<TrackRecord> records;
    const auto add = [&](const QString& path, std::optional<int> year, const QString& tags) {
        TrackRecord record;
        record.path = path;
        record.title = path.section(u'/', -1);
        record.durationSeconds = 180;
        record.year = year;
        record.libraryFolderId = 1;
        record.canonicalTags = tags;
        records.append(record);
    };
    for (int i = 0; i < 6; ++i)
        add(QStringLiteral("/music/loose/%1.mp3").arg(i), std::nullopt, untagged);
    add(QStringLiteral("/music/old/1.mp3"), 2001, untagged);
    add(QStringLiteral("/music/new/1.mp3"), 2005, untagged);
    add(QStringLiteral("/music/new/2.mp3"), 2005, untagged);
    repository.finalizeBrowseAlbumFacets(repository.upsertTracksBatch(records, false).touchedAlbumTitles);
    const auto idOf = [&](const char* path) {
        return database->dbWriter->read([&](Connection& db) {
            return db.fetchOneInt64(QStringLiteral("SELECT id FROM tracks WHERE path = ?"), QString::fromLatin1(path)).value_or(0);
        });
    };
    ASSERT_TRUE(browseRows(file).contains(QStringLiteral("/music/new/1.mp3|''|NULL|NULL|NULL|2005\n")));
    const std::function<void()> removals[] = {
        [&] { repository.deleteTrack(idOf("/music/loose/0.mp3")); },
        [&] { repository.deleteTracks({idOf("/music/loose/1.mp3"), idOf("/music/loose/2.mp3")}); },
        [&] { repository.deleteTrack(idOf("/music/loose/3.mp3")); },
        [&] { repository.deleteTracks({idOf("/music/old/1.mp3"), idOf("/music/loose/4.mp3")}); }, // one release left
    };
    int step = 0;
    for (const std::function<void()>& remove : removals) {
        remove();
        ++step;
        const QString rebuilt = database->dbWriter->read(
            [&](Connection& db) { return browseRowsRebuilt(db, dir.filePath(QStringLiteral("rebuilt-%1.sqlite").arg(step))); });
        ASSERT_EQ(browseRows(file).toStdString(), rebuilt.toStdString()) << "after removal " << step;
    }
    EXPECT_TRUE(browseRows(file).contains(QStringLiteral("/music/new/1.mp3|''|NULL|NULL|NULL|\n")));
}

// Removing the one compilation-flagged song of titled albums of artistless songs leaves the others
// without a headliner and without keys, as a rescan leaves them: one album at a time, and forty at once
// (the removal that refreshes in bulk).
TEST(BrowseEntitiesPaths, TheSongThatNamedItsAlbumRemovedTakesTheAlbumsKeys)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 CLI not installed";
    for (const int albums : {1, 40}) {
        SCOPED_TRACE(std::to_string(albums) + " albums");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("library.sqlite"));
        const std::shared_ptr<LibraryDatabase> database = libraryWithMusicFolder(file);
        LibraryRepository repository(database);
        QList<TrackRecord> records;
        for (int album = 0; album < albums; ++album)
            for (int song = 0; song < 3; ++song) {
                TrackRecord record;
                record.path = QStringLiteral("/music/%1/%2.flac").arg(album).arg(song);
                record.title = QStringLiteral("Song %1").arg(song);
                record.album = QStringLiteral("Mix %1%2").arg(QChar(u'A' + album % 20)).arg(QChar(u'a' + album / 20));
                record.durationSeconds = 180;
                record.libraryFolderId = 1;
                record.canonicalTags = song == 0 ? QStringLiteral(R"({"is_compilation":"1"})") : QStringLiteral("{}");
                records.append(record);
            }
        repository.finalizeBrowseAlbumFacets(repository.upsertTracksBatch(records, false).touchedAlbumTitles);
        ASSERT_TRUE(browseRows(file).contains(QStringLiteral("V.A \u00b7 Mix Aa")));
        const QList<qint64> flagged = database->dbWriter->read([](Connection& db) {
            QList<qint64> ids;
            db.fetchAll(QStringLiteral("SELECT id FROM tracks WHERE path LIKE '%/0.flac' ORDER BY id"),
                        [&](const Statement& row) { ids.append(row.columnInt64(0)); });
            return ids;
        });
        if (albums == 1)
            repository.deleteTrack(flagged.front());
        else
            repository.deleteTracks(flagged);
        const QString rows = browseRows(file);
        EXPECT_FALSE(rows.contains(QStringLiteral("V.A"))) << rows.toStdString();
        QString rebuilt = database->dbWriter->read(
            [&](Connection& db) { return browseRowsRebuilt(db, dir.filePath(QStringLiteral("rebuilt.sqlite"))); });
        // A scan of many titles at once leaves a blank headliner to be worked out (NULL) where a write
        // has worked it out blank ('').
        rebuilt.replace(QStringLiteral("|NULL|NULL|NULL|NULL|"), QStringLiteral("|''|NULL|NULL|NULL|"));
        EXPECT_EQ(rows.toStdString(), rebuilt.toStdString());
    }
}

// One album in two releases (two folders, two years), its songs spelled three ways: every spelling
// of a song of the later release is in the later release, also when one comes in a later scan, as
// the tiles group them; and as a scan of them all at once leaves them.
TEST(BrowseEntitiesPaths, EverySpellingOfAnAlbumIsSplitIntoTheSameReleases)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 CLI not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("library.sqlite"));
    const std::shared_ptr<LibraryDatabase> database = libraryWithMusicFolder(file);
    LibraryRepository repository(database);
    const struct {
        const char* path;
        QString artist;
        QString album;
        int year;
    } songs[] = {
        {"/music/A/1.flac", u"Bj\u00f6rk"_qs, u"Caf\u00e9 Noir"_qs, 1990}, {"/music/A/2.flac", u"Bj\u00f6rk"_qs, u"Caf\u00e9 Noir"_qs, 1990},
        {"/music/A/3.flac", u"Bj\u00f6rk"_qs, u"CAF\u00c9 NOIR"_qs, 1990}, {"/music/B/1.flac", u"Bj\u00f6rk"_qs, u"Caf\u00e9 Noir"_qs, 2005},
        {"/music/B/2.flac", u"BJ\u00d6RK"_qs, u"Cafe Noir"_qs, 2005},      {"/music/B/3.flac", u"Bj\u00f6rk"_qs, u"CAF\u00c9 NOIR"_qs, 2005},
    };
    QList<TrackRecord> records;
    for (const auto& song : songs) {
        TrackRecord record;
        record.path = QString::fromLatin1(song.path);
        record.title = record.path.section(u'/', -2);
        record.artist = song.artist;
        record.album = song.album;
        record.year = song.year;
        record.durationSeconds = 180;
        record.libraryFolderId = 1;
        record.canonicalTags = QStringLiteral("{}");
        records.append(record);
    }
    // The song spelled "Cafe Noir" comes in a scan of its own, after the others.
    const TrackRecord later = records.takeAt(4);
    repository.finalizeBrowseAlbumFacets(repository.upsertTracksBatch(records, false).touchedAlbumTitles);
    repository.finalizeBrowseAlbumFacets(repository.upsertTracksBatch({later}, false).touchedAlbumTitles);
    const QString releases = QStringLiteral("SELECT path, browse_album_release FROM tracks ORDER BY path;");
    EXPECT_EQ(test::sqliteShell({file, releases}), QStringLiteral("/music/A/1.flac|\n/music/A/2.flac|\n/music/A/3.flac|\n"
                                                                  "/music/B/1.flac|2005\n/music/B/2.flac|2005\n/music/B/3.flac|2005\n"));
    const QString rebuilt = database->dbWriter->read(
        [&](Connection& db) { return browseRowsRebuilt(db, dir.filePath(QStringLiteral("rebuilt.sqlite"))); });
    EXPECT_EQ(browseRows(file).toStdString(), rebuilt.toStdString());
}

// Alpha's "Greatest Hits" (no album artist), Beta's (album artist Beta) and a Various Artists
// compilation of that title are three albums: the compilation holds its own two songs, whether it
// came in the same scan as the others, before them or after, as a rebuild makes them (sqlite3). The
// tiles, each album's page, its shuffle and its removal agree, with every key made and while a song
// of another album lacks its keys: removing the compilation leaves Alpha's and Beta's songs. Bands
// named like Various Artists ("Va Va Voom" by its artist, "VA-Dub" by its album artist, neither
// flagged) are artists the same way, beside a compilation of their title and alone; a flagged
// "VA_Mix" is a compilation.
TEST(BrowseEntitiesPaths, ACompilationHoldsOnlyItsOwnSongsOfATitleOtherArtistsShare)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 CLI not installed";
    struct Song {
        const char* path;
        const char* artist;
        const char* tags;
        const char* headliner;
    };
    const char* const series = "V.A \u00b7 Greatest Hits";
    const struct {
        const char* name;
        std::vector<Song> songs;
        const char* shown;
    } fixtures[] = {
        {"artists beside a compilation",
         {{"/music/Alpha/1.flac", "Alpha", "{}", "Alpha"},
          {"/music/Alpha/2.flac", "Alpha", "{}", "Alpha"},
          {"/music/Beta/1.flac", "Beta", R"({"album_artist":"Beta"})", "Beta"},
          {"/music/Beta/2.flac", "Beta", R"({"album_artist":"Beta"})", "Beta"},
          {"/music/Comp/1.flac", "Delta", R"({"album_artist":"Various Artists","is_compilation":"1"})", series},
          {"/music/Comp/2.flac", "Epsilon", R"({"album_artist":"Various Artists","is_compilation":"1"})", series}},
         "Alpha|Greatest Hits|2, Beta|Greatest Hits|2, Loose|Single|1, V.A \u00b7 Greatest Hits|Greatest Hits|2"},
        {"bands named like Various Artists beside a compilation",
         {{"/music/VaVaVoom/1.flac", "Va Va Voom", "{}", "Va Va Voom"},
          {"/music/VaVaVoom/2.flac", "Va Va Voom", "{}", "Va Va Voom"},
          {"/music/VaDub/1.flac", "VA-Dub", R"({"album_artist":"VA-Dub"})", "VA-Dub"},
          {"/music/Comp/1.flac", "Delta", R"({"album_artist":"Various Artists","is_compilation":"1"})", series},
          {"/music/Comp/2.flac", "Epsilon", R"({"album_artist":"VA_Mix","is_compilation":"1"})", series}},
         "Loose|Single|1, V.A \u00b7 Greatest Hits|Greatest Hits|2, Va Va Voom|Greatest Hits|2, VA-Dub|Greatest Hits|1"},
        {"bands named like Various Artists alone",
         {{"/music/VaVaVoom/1.flac", "Va Va Voom", "{}", "Va Va Voom"},
          {"/music/VaVaVoom/2.flac", "Va Va Voom", "{}", "Va Va Voom"},
          {"/music/VaDub/1.flac", "VA-Dub", R"({"album_artist":"VA-Dub"})", "VA-Dub"}},
         "Loose|Single|1, Va Va Voom|Greatest Hits|2, VA-Dub|Greatest Hits|1"},
    };
    const QString byAlbum = QStringLiteral("SELECT t.path, a.name FROM tracks AS t JOIN browse_albums AS b ON b.id = t.browse_album_id"
                                           " JOIN browse_artists AS a ON a.id = b.browse_artist_id ORDER BY t.path;");
    enum class Order { together, compilationLast, compilationFirst };
    for (const auto& fixture : fixtures) {
        QStringList expectedLines{QStringLiteral("/music/loose.flac|Loose")};
        QStringList kept{QStringLiteral("/music/loose.flac")};
        int compilationSongs = 0;
        for (const Song& song : fixture.songs) {
            expectedLines.append(QString::fromLatin1(song.path) + u'|' + QString::fromUtf8(song.headliner));
            if (QString::fromUtf8(song.headliner).startsWith(u"V.A"_qs))
                ++compilationSongs;
            else
                kept.append(QString::fromLatin1(song.path));
        }
        expectedLines.sort();
        kept.sort();
        const QString expected = expectedLines.join(u'\n') + u'\n';
        for (const Order order : {Order::together, Order::compilationLast, Order::compilationFirst}) {
            for (const bool keyed : {true, false}) {
                SCOPED_TRACE(std::string(fixture.name) + ", " + std::to_string(int(order)) + (keyed ? " every song keyed" : " one song without its keys"));
                QTemporaryDir dir;
                ASSERT_TRUE(dir.isValid());
                const QString file = dir.filePath(QStringLiteral("library.sqlite"));
                const std::shared_ptr<LibraryDatabase> database = libraryWithMusicFolder(file);
                LibraryRepository repository(database);
                QList<TrackRecord> own;
                QList<TrackRecord> compilation;
                for (const Song& song : fixture.songs) {
                    TrackRecord record;
                    record.path = QString::fromLatin1(song.path);
                    record.title = record.path.section(u'/', -2);
                    record.artist = QString::fromLatin1(song.artist);
                    record.album = QStringLiteral("Greatest Hits");
                    record.year = 2010;
                    record.durationSeconds = 180;
                    record.libraryFolderId = 1;
                    record.canonicalTags = QString::fromLatin1(song.tags);
                    (record.path.contains(u"/Comp/"_qs) ? compilation : own).append(record);
                }
                TrackRecord loose = own.front();
                loose.path = QStringLiteral("/music/loose.flac");
                loose.artist = QStringLiteral("Loose");
                loose.album = QStringLiteral("Single");
                loose.canonicalTags = QStringLiteral("{}");
                own.append(loose);
                const auto store = [&](const QList<TrackRecord>& records) {
                    if (!records.isEmpty())
                        repository.finalizeBrowseAlbumFacets(repository.upsertTracksBatch(records, false).touchedAlbumTitles);
                };
                if (order == Order::together)
                    store(own + compilation);
                else if (order == Order::compilationLast) {
                    store(own);
                    store(compilation);
                } else {
                    store(compilation);
                    store(own);
                }
                ASSERT_EQ(test::sqliteShell({QStringLiteral("-readonly"), file, byAlbum}).toStdString(), expected.toStdString());
                const QString rebuilt = database->dbWriter->read(
                    [&](Connection& db) { return browseRowsRebuilt(db, dir.filePath(QStringLiteral("rebuilt.sqlite"))); });
                ASSERT_EQ(browseRows(file).toStdString(), rebuilt.toStdString());
                // Each tile's page, shuffle and files are the paths sqlite3 keys to its browse album.
                QHash<QString, QStringList> pathsOf;
                for (const QString& line : test::sqliteShell({QStringLiteral("-readonly"), file, byAlbum}).split(u'\n', Qt::SkipEmptyParts))
                    pathsOf[line.section(u'|', 1)].append(line.section(u'|', 0, 0));
                if (!keyed) {
                    database->dbWriter->write(
                        [](Connection& db) { db.execute(QStringLiteral("UPDATE tracks SET browse_album_id = NULL WHERE path = '/music/loose.flac'")); });
                    repository.invalidateBrowseForeignKeyCoverageCache();
                }

                const auto paths = [](const QList<Track>& tracks) {
                    QStringList list;
                    for (const Track& track : tracks)
                        list.append(track.path);
                    list.sort();
                    return list;
                };
                const QList<AlbumSummary> tiles = repository.albums();
                ASSERT_EQ(repository.cachedBrowseForeignKeyCoverage(), keyed);
                QStringList shown;
                std::optional<AlbumSummary> various;
                for (const AlbumSummary& tile : tiles) {
                    shown.append(tile.artist + u'|' + tile.album + u'|' + QString::number(tile.trackCount));
                    const ArtworkKey key = ArtworkKey::from(tile);
                    const QStringList expectedPaths = pathsOf.value(tile.artist);
                    EXPECT_EQ(paths(repository.tracksForAlbumArtist(key)), expectedPaths) << "page of " << tile.artist.toStdString();
                    EXPECT_EQ(paths(repository.randomTracksForAlbums({tile}, std::nullopt, 100, {})), expectedPaths)
                        << "shuffle of " << tile.artist.toStdString();
                    QStringList files = repository.trackPathsForAlbumArtist(key);
                    files.sort();
                    EXPECT_EQ(files, expectedPaths) << "files of " << tile.artist.toStdString();
                    if (tile.artist.startsWith(u"V.A"_qs))
                        various = tile;
                }
                EXPECT_EQ(shown.join(u", "_qs).toStdString(), fixture.shown);
                ASSERT_EQ(various.has_value(), compilationSongs > 0);
                if (!various)
                    continue;
                EXPECT_EQ(repository.deleteTracksForAlbumArtist(ArtworkKey::from(*various)).size(), compilationSongs);
                EXPECT_EQ(test::sqliteShell({QStringLiteral("-readonly"), file, QStringLiteral("SELECT group_concat(path, ' ') FROM (SELECT path FROM tracks ORDER BY path);")})
                              .trimmed()
                              .toStdString(),
                          kept.join(u' ').toStdString());
            }
        }
    }
}

// A song taken out of a compilation in the tag editor leaves its Various Artists album in that one
// edit: its album artist "Various Artists" cleared (the editor sends it blank) with "Compilation
// album" unticked, or only the box unticked on a song flagged without an album artist. Its title's rows are
// then what a rebuild makes (sqlite3), and a second refresh changes nothing.
TEST(BrowseEntitiesPaths, ASongTakenOutOfACompilationLeavesItsAlbumInOneEdit)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 CLI not installed";
    // Whole, as a scan stores them: the tags the editor starts from.
    const QString va = QStringLiteral(R"({"album":"Greatest Hits","album_artist":"Various Artists","artists":[],"genres":[],)"
                                      R"("is_compilation":true,"performers":[],"year":2010})");
    const QString flagOnly = QStringLiteral(R"({"album":"Greatest Hits","artists":[],"genres":[],"is_compilation":true,"performers":[],"year":2010})");
    const struct {
        const char* name;
        QString tags;
        std::optional<QString> albumArtist;
        bool retypeArtist;
    } edits[] = {
        {"album artist cleared, box unticked", va, u""_qs, false},
        {"album artist cleared, artist retyped, box unticked", va, u""_qs, true},
        {"only the box unticked on a flagged song", flagOnly, std::nullopt, false},
    };
    const QString byAlbum = QStringLiteral("SELECT t.path, a.name FROM tracks AS t JOIN browse_albums AS b ON b.id = t.browse_album_id"
                                           " JOIN browse_artists AS a ON a.id = b.browse_artist_id ORDER BY t.path;");
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("library.sqlite"));
        const std::shared_ptr<LibraryDatabase> database = libraryWithMusicFolder(file);
        LibraryRepository repository(database);
        QList<TrackRecord> records;
        for (const auto& [path, artist, tags] : {std::tuple{"/music/Alpha/1.flac", "Alpha", QStringLiteral("{}")},
                                                 std::tuple{"/music/Comp/1.flac", "Delta", va},
                                                 std::tuple{"/music/Comp/2.flac", "Eps", edit.tags}}) {
            TrackRecord record;
            record.path = QString::fromLatin1(path);
            record.title = record.path.section(u'/', -2);
            record.artist = QString::fromLatin1(artist);
            record.album = QStringLiteral("Greatest Hits");
            record.year = 2010;
            record.durationSeconds = 180;
            record.libraryFolderId = 1;
            record.canonicalTags = tags;
            records.append(record);
        }
        repository.finalizeBrowseAlbumFacets(repository.upsertTracksBatch(records, false).touchedAlbumTitles);
        ASSERT_EQ(test::sqliteShell({QStringLiteral("-readonly"), file, byAlbum}).toStdString(),
                  "/music/Alpha/1.flac|Alpha\n/music/Comp/1.flac|V.A \u00b7 Greatest Hits\n/music/Comp/2.flac|V.A \u00b7 Greatest Hits\n");
        const qint64 eps = database->dbWriter->read(
            [](Connection& db) { return db.fetchOneInt64(QStringLiteral("SELECT id FROM tracks WHERE artist = 'Eps'")).value_or(0); });

        // What the tag editor sends for the sheet's fields.
        MetadataPatchItem item{.trackId = eps};
        if (edit.retypeArtist)
            item.patch.artist = QStringLiteral("Eps");
        item.canonicalPatch = TrackCanonicalTagPatch{};
        item.canonicalPatch->albumArtist = edit.albumArtist;
        item.canonicalPatch->isCompilation = false;
        repository.applyMetadataPatches({item}, MetadataPatchApplyAuditContext::newBatch(QStringLiteral("edit")));

        EXPECT_EQ(test::sqliteShell({QStringLiteral("-readonly"), file, byAlbum}).toStdString(),
                  "/music/Alpha/1.flac|Alpha\n/music/Comp/1.flac|V.A \u00b7 Greatest Hits\n/music/Comp/2.flac|Eps\n");
        const QString rows = browseRows(file);
        const QString rebuilt = database->dbWriter->read(
            [&](Connection& db) { return browseRowsRebuilt(db, dir.filePath(QStringLiteral("rebuilt.sqlite"))); });
        EXPECT_EQ(rows.toStdString(), rebuilt.toStdString());
        database->dbWriter->write(
            [](Connection& db) { LibraryRepository::refreshBrowseAlbumDisplayArtistsForAlbumTitles(db, {QStringLiteral("Greatest Hits")}); });
        EXPECT_EQ(browseRows(file).toStdString(), rows.toStdString()) << "a second refresh moved rows";
    }
}

// A random walk of edits, additions and removals over one title spelled several ways (by case,
// accents and blanks), a title many artists share, untitled rows, album-artist tags and compilation
// tags, and one title under many headliners whose albums lie in a folder per year (so that some
// split into releases): after each few steps the browse rows hold exactly what a rebuild from nothing
// makes of the same tracks. KAVRO_TEST_SEED=N replays the walk that failed with seed N.
TEST(BrowseEntitiesPaths, EditsAndRemovalsLeaveTheRowsARebuildMakes)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 CLI not installed";
    const unsigned seed = qEnvironmentVariableIsSet("KAVRO_TEST_SEED") ? qEnvironmentVariable("KAVRO_TEST_SEED").toUInt()
                                                                       : std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const QStringList albums{u"\u00c9t\u00e9"_qs, u"ETE"_qs, u"ete  "_qs, u"Gold"_qs, u"GOLD"_qs, u" Gold"_qs, u"Greatest Hits"_qs};
    // Bands named like Various Artists beside real compilations, flagged and not.
    const QStringList artists{u"Nina"_qs,       u"NINA"_qs,   u"N\u00edna"_qs, u"Bar"_qs,  u"Daft  Punk"_qs, u"Daft Punk"_qs,
                              u"Va Va Voom"_qs, u"VA-Dub"_qs, u"Va, Vite"_qs,   u"va_x"_qs, QString(),        QString()};
    const QStringList tags{u"{}"_qs, u"{\"album_artist\":\"Nina\"}"_qs, u"{\"album_artist\":\"NINA\"}"_qs,
                           u"{\"album_artist\":\"Bar\"}"_qs, u"{\"album_artist\":\"Bar & Nina\"}"_qs,
                           u"{\"album_artist\":\"Various Artists\"}"_qs, u"{\"is_compilation\":\"1\"}"_qs,
                           u"{\"album_artist\":\"VA\",\"is_compilation\":\"1\"}"_qs, u"{\"album_artist\":\"Nina\",\"is_compilation\":\"1\"}"_qs,
                           u"{\"album_artist\":\"VA-Dub\"}"_qs, u"{\"album_artist\":\"Va, Vite\"}"_qs,
                           u"{\"album_artist\":\"va_x\",\"is_compilation\":\"1\"}"_qs, u"{\"album_artist\":\"VA - Hits\"}"_qs,
                           // Spellings one tile joins to the words through the artist key, and a band that only starts with them.
                           u"{\"album_artist\":\"Various Artists 2\"}"_qs, u"{\"album_artist\":\"VA\u00a0- Live\"}"_qs,
                           u"{\"album_artist\":\"\uff36\uff21 - Live\"}"_qs, u"{\"album_artist\":\"Various\u00a0Artists\"}"_qs,
                           u"{\"album_artist\":\"Various  Artists\",\"is_compilation\":\"1\"}"_qs,
                           u"{\"album_artist\":\"Various Artists (Band)\"}"_qs,
                           u"{\"album_artist\":\"Various Artists (Band)\",\"is_compilation\":\"1\"}"_qs};
    const QStringList compilationSpellings{u"VA - Live"_qs, u"VA\u00a0- Live"_qs, u"\uff36\uff21 - Live"_qs, u"Various Artists 2"_qs};
    const auto pick = [&](const QStringList& list) { return list.at(qsizetype(random() % list.size())); };

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("library.sqlite"));
    const std::shared_ptr<LibraryDatabase> database = LibraryDatabase::open(file);
    const qint64 folder = database->dbWriter->write([](Connection& db) {
        db.run(QStringLiteral("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                              " VALUES ('/music', x'01', 'Music', 0, 1)"));
        return db.lastInsertRowId();
    });
    LibraryRepository repository(database);
    int made = 0;
    const auto record = [&] {
        TrackRecord track;
        track.path = QStringLiteral("/music/%1.flac").arg(made++, 4, 10, QLatin1Char('0'));
        track.title = QStringLiteral("Song %1").arg(made);
        track.artist = pick(artists);
        track.album = pick(albums);
        track.durationSeconds = 180;
        track.year = 1990 + int(random() % 3);
        track.libraryFolderId = folder;
        track.canonicalTags = pick(tags);
        return track;
    };
    const auto store = [&](const QList<TrackRecord>& records) {
        repository.finalizeBrowseAlbumFacets(repository.upsertTracksBatch(records, false).touchedAlbumTitles);
    };
    // Under the title ten headliners share: an album artist now and then, sometimes another
    // artist's (a mistagged song), and a folder per artist and year.
    const QString shared = QStringLiteral("Best Of");
    const auto headliner = [&] { return QStringLiteral("Artist %1").arg(random() % 10); };
    const auto albumArtistTags = [&] {
        // Now and then a compilation's song under the title, in one of the spellings its tile joins.
        if (random() % 12 == 0)
            return QStringLiteral("{\"album_artist\":\"%1\"}").arg(pick(compilationSpellings));
        return random() % 3 == 0 ? QStringLiteral("{\"album_artist\":\"%1\"}").arg(headliner()) : QStringLiteral("{}");
    };
    const auto sharedRecord = [&] {
        TrackRecord track = record();
        const QString artist = headliner();
        track.artist = random() % 5 == 0 ? artist.toUpper() : artist;
        track.album = random() % 6 == 0 ? shared.toUpper() : shared;
        track.path = QStringLiteral("/music/%1/%2/%3.flac").arg(artist).arg(*track.year).arg(made, 4, 10, QLatin1Char('0'));
        track.canonicalTags = albumArtistTags();
        return track;
    };
    QList<TrackRecord> first;
    for (int i = 0; i < 40; ++i)
        first.append(record());
    for (int i = 0; i < 30; ++i)
        first.append(sharedRecord());
    store(first);

    for (int step = 1; step <= 30; ++step) {
        const QList<qint64> ids = database->dbWriter->read([](Connection& db) {
            QList<qint64> all;
            db.fetchAll(QStringLiteral("SELECT id FROM tracks ORDER BY id"), [&](const Statement& row) { all.append(row.columnInt64(0)); });
            return all;
        });
        const qint64 someId = ids.value(qsizetype(random() % std::max<qsizetype>(1, ids.size())));
        // A file read again, as a rescan reads it: its tags, no browse keys.
        const auto reread = [](TrackRecord track) {
            track.browseAlbumDisplayArtist.reset();
            track.browseArtistId.reset();
            track.browseAlbumId.reset();
            return track;
        };
        switch (random() % 7) {
        case 0:
        case 1: { // a retag of one song: its album, artist, tags or song title
            std::optional<TrackRecord> track = database->dbWriter->read([&](Connection& db) { return TrackRecord::fetchOne(db, someId); });
            if (!track)
                break;
            const unsigned field = random() % 4;
            if (field == 0)
                track->album = pick(albums);
            else if (field == 1)
                track->artist = pick(artists);
            else if (field == 2)
                track->canonicalTags = pick(tags);
            else
                track->title += QStringLiteral(" (live)");
            store({reread(*track)});
            break;
        }
        case 5: { // every song of one artist retagged to another artist
            const QString from = pick(artists);
            const QString to = pick(artists);
            QList<TrackRecord> retagged;
            for (const TrackRecord& track : database->dbWriter->read([](Connection& db) { return TrackRecord::fetchAll(db); }))
                if (track.artist == from) {
                    retagged.append(reread(track));
                    retagged.back().artist = to;
                }
            store(retagged);
            break;
        }
        case 2:
            store({record(), record()});
            break;
        case 3:
            repository.deleteTrack(someId);
            break;
        case 6: { // under the shared title: a song moved to another headliner or year, removed, or two more
            const QList<qint64> sharing = database->dbWriter->read([&](Connection& db) {
                QList<qint64> found;
                db.fetchAll(QStringLiteral("SELECT id FROM tracks WHERE album = ? COLLATE NOCASE ORDER BY id"), shared,
                            [&](const Statement& row) { found.append(row.columnInt64(0)); });
                return found;
            });
            const unsigned change = random() % 5;
            if (sharing.isEmpty() || change == 4) {
                store({sharedRecord(), sharedRecord()});
                break;
            }
            const qint64 id = sharing.at(qsizetype(random() % sharing.size()));
            if (change == 3) {
                repository.deleteTrack(id);
                break;
            }
            std::optional<TrackRecord> track = database->dbWriter->read([&](Connection& db) { return TrackRecord::fetchOne(db, id); });
            if (change == 0)
                track->artist = headliner();
            else if (change == 1)
                track->canonicalTags = albumArtistTags();
            else
                track->year = 1990 + int(random() % 3);
            store({reread(*track)});
            break;
        }
        default: {
            QList<qint64> some;
            for (const qint64 id : ids)
                if (random() % 6 == 0)
                    some.append(id);
            repository.deleteTracks(some);
            break;
        }
        }
        if (step % 6 == 0) {
            const QString rows = browseRows(file);
            ASSERT_FALSE(rows.isEmpty());
            const QString rebuilt = database->dbWriter->read(
                [&](Connection& db) { return browseRowsRebuilt(db, dir.filePath(QStringLiteral("rebuilt-%1.sqlite").arg(step))); });
            ASSERT_EQ(rows.toStdString(), rebuilt.toStdString()) << "after step " << step;
            // The headliners the rule in memory stored are what the one-statement refresh stores.
            {
                const QString copy = dir.filePath(QStringLiteral("rebuilt-%1.sqlite").arg(step));
                const QString headliners = QStringLiteral("SELECT path, quote(CAST(browse_album_display_artist AS BLOB)) FROM tracks ORDER BY path;");
                const QString stored = test::sqliteShell({QStringLiteral("-readonly"), copy, headliners});
                LibraryDatabase::open(copy)->dbWriter->write([](Connection& db) {
                    db.run(LibraryBrowseAlbumGrouping::sqliteRefreshBrowseFacetsSql(LibraryBrowseAlbumGrouping::BrowseFacetTitles::every));
                    LibraryRepository::refreshVASeriesBrowseHeadliners(db, true);
                });
                ASSERT_EQ(test::sqliteShell({QStringLiteral("-readonly"), copy, headliners}).toStdString(), stored.toStdString())
                    << "after step " << step;
            }
            // A song whose album artist is a real one is never in a compilation of its title.
            EXPECT_EQ(test::sqliteShell({QStringLiteral("-readonly"), file,
                                         QStringLiteral("SELECT COUNT(*) FROM tracks WHERE browse_album_display_artist LIKE 'V.A %'"
                                                        " AND json_extract(canonical_tags, '$.album_artist') IN ('Nina', 'NINA', 'Bar', 'Bar & Nina');")})
                          .trimmed()
                          .toStdString(),
                      "0")
                << "after step " << step;
            // Nor is a band named like Various Artists without the compilation flag.
            EXPECT_EQ(test::sqliteShell({QStringLiteral("-readonly"), file,
                                         QStringLiteral("SELECT COUNT(*) FROM tracks WHERE browse_album_display_artist LIKE 'V.A %'"
                                                        " AND json_extract(canonical_tags, '$.is_compilation') IS NOT '1'"
                                                        " AND COALESCE(json_extract(canonical_tags, '$.album_artist'), artist)"
                                                        " IN ('Va Va Voom', 'VA-Dub', 'Va, Vite', 'va_x', 'Various Artists (Band)');")})
                          .trimmed()
                          .toStdString(),
                      "0")
                << "after step " << step;
        }
    }
}

} // namespace
} // namespace kavro
