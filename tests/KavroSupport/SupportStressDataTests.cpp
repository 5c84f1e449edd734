// The support build's stress data: the slow-drive presets as the hooks receive them, and the
// browse stress seeding and purge on the real migrated schema.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "KavroApp/Model/LibraryIOStressPreferences.h"
#include "KavroSupport/BrowseStressSeeding.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/UpsertTracksBatchResult.h"
#include "LibraryCore/Support/LibraryIOStressHooks.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Support/QSettingsStore.h"

namespace kavro {
namespace {

// The hooks' state in milliseconds, so that a preset can be written as one row. The defaulted
// comparison covers every field, the concurrency cap included.
struct HookValues {
    quint64 metadataMs, artworkMs, scanMs, playOpenMs;
    std::optional<int> concurrency;
    friend bool operator==(const HookValues&, const HookValues&) = default;
};

HookValues hookValues()
{
    namespace h = LibraryIOStressHooks;
    // The struct is filled by position, so these calls have to keep the order of its fields. The
    // hooks count nanoseconds, and the integer division drops anything below a millisecond.
    return {h::metadataReadExtraNanoseconds() / 1'000'000, h::artworkExtractExtraNanoseconds() / 1'000'000,
            h::scanPerFileExtraNanoseconds() / 1'000'000, h::playbackOpenExtraNanoseconds() / 1'000'000, h::metadataConcurrencyOverride()};
}

TEST(LibraryIOStressPresets, TheStoredPresetReachesTheHooks)
{
    QTemporaryDir dir;
    QSettingsStore store(dir.filePath(QStringLiteral("s.ini")));
    const HookValues off{0, 0, 0, 0, std::nullopt};
    // Names match exactly, so "Off" and "slow" give the same result as no stored name. The rows
    // share one store and one set of hooks, so each starts from what the row before it left.
    const struct {
        std::optional<QString> stored;
        HookValues expected;
    } cases[] = {
        {std::nullopt, off},
        {QStringLiteral("Off"), off},
        {QStringLiteral("slow"), off},
        {QStringLiteral("extreme"), {400, 250, 150, 200, 1}},
        {QStringLiteral("mildUSB"), {40, 30, 40, 25, 2}},
        {QStringLiteral("slowHDD"), {150, 100, 80, 80, 1}},
        {QStringLiteral("off"), off}, // after the slow HDD: every delay and the cap go
    };
    for (const auto& c : cases) {
        if (c.stored)
            store.setString(LibraryIOStressPreferences::presetKey, *c.stored);
        else
            store.remove(LibraryIOStressPreferences::presetKey);
        LibraryIOStressPreferences::applyStoredPreset(store);
        EXPECT_EQ(hookValues(), c.expected) << c.stored.value_or(QStringLiteral("<none>")).toStdString();
    }
    // The hooks are shared by the whole process, so the test resets them for whatever runs next.
    LibraryIOStressHooks::clear();
}

// Gives each test a new in-memory database with one folder and no tracks. Tracks go in through the
// repository, while column() queries the tables directly, so the checks do not rest on the counts
// that the seeding reports.
class BrowseStressSeedingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        database = LibraryDatabase::openInMemoryForDiagnostics();
        repository = std::make_unique<LibraryRepository>(database);
        database->dbWriter->write([&](Connection& db) {
            db.run(QStringLiteral("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                                  " VALUES ('/m', x'00', 'M', 0, 1)"));
        });
    }

    // Tracks come in albums of four: i / 4 puts 0–3 in Album 0 and 4–7 in Album 1, so 10 tracks
    // make 3 albums. Folder 1 is the row that SetUp() inserted, and the path number is padded to
    // three digits, as in /m/007.flac.
    void addTracks(int count)
    {
        QList<TrackRecord> batch;
        for (int i = 0; i < count; ++i) {
            TrackRecord r;
            r.path = QStringLiteral("/m/%1.flac").arg(i, 3, 10, QChar(u'0'));
            r.title = QStringLiteral("T%1").arg(i);
            r.artist = QStringLiteral("Artist");
            r.album = QStringLiteral("Album %1").arg(i / 4);
            r.libraryFolderId = 1;
            batch.append(r);
        }
        repository->upsertTracksBatch(batch, false);
    }

    // Returns the first column of each row as 64-bit integers in the order of the query, so a
    // check on a sequence needs its own ORDER BY.
    QList<qint64> column(const QString& sql)
    {
        return database->dbWriter->read([&](Connection& db) {
            QList<qint64> values;
            db.fetchAll(sql, [&](const Statement& row) { values.append(row.columnInt64(0)); });
            return values;
        });
    }

    std::shared_ptr<LibraryDatabase> database;
    std::unique_ptr<LibraryRepository> repository;
};

TEST_F(BrowseStressSeedingTest, PlaylistsTakeConsecutiveRunsOfTracksAndWrapAround)
{
    addTracks(10);
    const QString prefix = BrowseStressSeeding::browseStressPlaylistNamePrefix;
    const BrowseStressSeeding::BrowseStressSeedReport report = BrowseStressSeeding::seedBrowseStressPlaylists(*repository, 3, 4, prefix);
    // Three playlists of four tracks make 12 links, over a library of 10 tracks in 3 albums.
    EXPECT_EQ(report, (BrowseStressSeeding::BrowseStressSeedReport{3, 12, 0, 10, 3}));
    const QList<qint64> trackIds = column(QStringLiteral("SELECT id FROM tracks ORDER BY id"));
    QList<qint64> expected;
    // Each playlist goes on where the one before stopped, and the run wraps after the tenth track:
    // 0–3, then 4–7, then 8, 9, 0, 1.
    for (const int k : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1})
        expected.append(trackIds[k]);
    EXPECT_EQ(column(QStringLiteral("SELECT track_id FROM playlist_tracks ORDER BY playlist_id, position")), expected);
    EXPECT_EQ(column(QStringLiteral("SELECT position FROM playlist_tracks ORDER BY playlist_id, position")),
              (QList<qint64>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}));
    // Every name is the prefix, the call's stamp and the playlist's number.
    const QStringList names = database->dbWriter->read([&](Connection& db) {
        QStringList n;
        db.fetchAll(QStringLiteral("SELECT name FROM playlists ORDER BY sort_order"), [&](const Statement& row) { n.append(row.text(0)); });
        return n;
    });
    ASSERT_EQ(names.size(), 3);
    // The stamp is not known beforehand, so it is cut from the first name, between the prefix and
    // the next hyphen. The comparison then shows that all three names share it and are numbered
    // from 1.
    const QString stamp = names[0].mid(prefix.size()).section(u'-', 0, 0);
    EXPECT_EQ(names, (QStringList{prefix + stamp + u"-1"_qs, prefix + stamp + u"-2"_qs, prefix + stamp + u"-3"_qs}));
}

TEST_F(BrowseStressSeedingTest, EmptyLibrariesAndEmptyPlaylists)
{
    // Without tracks the two playlists are still counted as made, but they have no links.
    EXPECT_EQ(BrowseStressSeeding::seedBrowseStressPlaylists(*repository, 2, 5, BrowseStressSeeding::browseStressPlaylistNamePrefix),
              (BrowseStressSeeding::BrowseStressSeedReport{2, 0, 0, 0, 0}));
    addTracks(3);
    // A negative number of tracks per playlist counts as none.
    EXPECT_EQ(BrowseStressSeeding::seedBrowseStressPlaylists(*repository, 1, -2, BrowseStressSeeding::browseStressPlaylistNamePrefix)
                  .playlistTrackLinks,
              0);
    // No playlists asked for: nothing written, the library's own counts.
    EXPECT_EQ(BrowseStressSeeding::seedBrowseStressPlaylists(*repository, 0, 5, BrowseStressSeeding::browseStressPlaylistNamePrefix),
              (BrowseStressSeeding::BrowseStressSeedReport{0, 0, 0, 3, 1}));
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM playlist_tracks")), QList<qint64>{0});
}

TEST_F(BrowseStressSeedingTest, RatingsCycleInIdOrderAndFavouritesAreTheFirstTracksAndAlbums)
{
    addTracks(20);
    EXPECT_EQ(BrowseStressSeeding::seedBrowseStressRatings(*repository, 7), 7);
    EXPECT_EQ(BrowseStressSeeding::seedBrowseStressRatings(*repository, 0), 0);
    // Counting from 0, track i gets i mod 5 + 1, so seven ratings end at 2. The other 13 tracks
    // have none, which COALESCE turns into 0, and the call for 0 tracks has cleared nothing.
    EXPECT_EQ(column(QStringLiteral("SELECT COALESCE(rating, 0) FROM tracks ORDER BY id")),
              (QList<qint64>{1, 2, 3, 4, 5, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const QList<qint64> ids = column(QStringLiteral("SELECT id FROM tracks ORDER BY id"));
    EXPECT_EQ(BrowseStressSeeding::browseStressFavouriteTrackIds(*repository, 3), ids.first(3));
    EXPECT_TRUE(BrowseStressSeeding::browseStressFavouriteTrackIds(*repository, 0).isEmpty());
    const QList<QString> keys = BrowseStressSeeding::browseStressFavouriteAlbumKeys(*repository, 2);
    ASSERT_EQ(keys.size(), 2);
    EXPECT_EQ(keys[0], repository->albums(std::nullopt)[0].albumKey);
    // 20 tracks make 5 albums, so asking for 99 returns those five.
    EXPECT_EQ(BrowseStressSeeding::browseStressFavouriteAlbumKeys(*repository, 99).size(), 5);
}

TEST_F(BrowseStressSeedingTest, ThePurgeTakesOnlyTheGeneratedNames)
{
    addTracks(4);
    const QString prefix = BrowseStressSeeding::browseStressPlaylistNamePrefix;
    BrowseStressSeeding::seedBrowseStressPlaylists(*repository, 3, 2, prefix);
    // Names close to the generated ones: lower case, no numbers, a missing last number, or text
    // after it. Matching on the prefix alone would delete three of them, so the purge has to look
    // at the whole name.
    for (const QString name : {QStringLiteral("stress \u00b7 Run"), QStringLiteral("Stress \u00b7 Run"), QStringLiteral("Stress \u00b7 12-"),
                               QStringLiteral("Stress \u00b7 12-3 mine"), QStringLiteral("stress \u00b7 12-3")})
        repository->createPlaylist(name);
    EXPECT_EQ(BrowseStressSeeding::purgeBrowseStressPlaylists(*repository, prefix), 3);
    EXPECT_EQ(BrowseStressSeeding::purgeBrowseStressPlaylists(*repository, prefix), 0);
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM playlists")), QList<qint64>{5});
    // The three purged playlists had two tracks each, and their 6 links have to go with them.
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM playlist_tracks")), QList<qint64>{0});
}

TEST_F(BrowseStressSeedingTest, TheModelMergesTheFavouritesOnceAndStoresThem)
{
    QTemporaryDir dir;
    QSettingsStore store(dir.filePath(QStringLiteral("s.ini")));
    LibraryModel library;
    // With no repository set, both calls return an empty result, and the seeding leaves its reason
    // in lastError().
    EXPECT_FALSE(BrowseStressSeeding::seedBrowseStressData(library, store, 2, 2, 3, 3, 3));
    EXPECT_EQ(library.lastError(), QStringLiteral("Library isn\u2019t open yet."));
    EXPECT_FALSE(BrowseStressSeeding::purgeBrowseStressPlaylists(library));

    addTracks(8);
    // This repository works on the fixture's database, so the model gets the 8 tracks just added.
    library.setRepository(std::make_shared<LibraryRepository>(database));
    const auto first = BrowseStressSeeding::seedBrowseStressData(library, store, 2, 2, 3, 5, 3);
    ASSERT_TRUE(first);
    // Five favourite albums are asked for, but 8 tracks make only 2, and the summary gives the
    // number found. Two playlists of two tracks account for the 4 links.
    EXPECT_EQ(*first, (BrowseStressSeeding::BrowseStressSeedSummary{2, 4, 3, 2, 3, 8, 2}));
    const QList<qint64> ids = column(QStringLiteral("SELECT id FROM tracks ORDER BY id"));
    EXPECT_EQ(library.favouriteTrackIdOrder, ids.first(3));
    EXPECT_EQ(store.intListValue(QStringLiteral("favouriteTrackIds")), ids.first(3));
    EXPECT_EQ(store.stringListValue(QStringLiteral("favouriteAlbumKeys"))->size(), 2);
    // Again: more playlists, the same favourites, nothing added twice.
    const auto second = BrowseStressSeeding::seedBrowseStressData(library, store, 2, 2, 3, 5, 3);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->favouriteTrackCount, 3);
    EXPECT_EQ(library.favouriteTrackIds().size(), 3);
    EXPECT_EQ(library.favouriteAlbumKeyOrder().size(), 2);
    // The playlists of both seeding calls go, 2 + 2, so the purge is not tied to the latest stamp.
    EXPECT_EQ(BrowseStressSeeding::purgeBrowseStressPlaylists(library), 4);
    EXPECT_EQ(library.favouriteTrackIds().size(), 3); // the purge leaves favourites alone
}

} // namespace
} // namespace kavro
