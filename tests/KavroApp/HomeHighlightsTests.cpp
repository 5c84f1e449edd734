// The Home rows and artist covers on a temporary library: reads run through a queued runner (the
// worker in the application) and publish through the manual scheduler.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "Playback/AudioFixtures.h"
#include "Playback/PlaybackEngineHarness.h"
#include "tests/KavroApp/HeldReads.h"

#include <gtest/gtest.h>

using namespace kavro;
using namespace kavro::testing;

namespace {

// Each test fills a temporary library through SQL, asks a LibraryModel to reload Home's rows or
// artist covers, and compares what the model then exposes. The model's reads pile up in a queue
// instead of running, so a test decides when each one happens and can change the database in
// between. The usual order is to seed, call reloadBrowse so that the model knows the tracks and
// the listen activity, act, run the scheduler's due work, and then finish the reads. Skipping a
// step leaves the rows at their earlier values.
class HomeHighlightsTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        model = std::make_unique<LibraryModel>(scheduler);
        // Installed before bootstrapCore, so that a Home read started from then on waits in the
        // queue until the test runs it.
        model->setHomeReadRunnerForTesting(reads.runner());
        model->bootstrapCore();
        ASSERT_TRUE(model->isLibraryCoreReady());
        // The tracks that seed inserts look this folder up by its '/m' prefix. Without the row
        // their library_folder_id would be NULL.
        sqlite(u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
               " VALUES ('/m', x'00', 'M', 5, 1)"_qs);
    }
    void TearDown() override
    {
        // The model goes first, while the library, the scheduler and the read queue it was given
        // still exist. The queue is declared after the model, so leaving this to member
        // destruction would end the queue before the model.
        model.reset();
        TemporaryLibraryTest::TearDown();
    }

    // One track per row: (artist, album, plays, rating or 0); returns the new ids in order.
    QList<qint64> seed(const QList<std::tuple<QString, QString, int, int>>& rows)
    {
        QString sql;
        for (const auto& [artist, album, plays, rating] : rows) {
            // The number runs on across calls: after a first seed of one row, the next call starts
            // at 'Song 2', which keeps paths and titles distinct within a test.
            ++paths;
            // A rating of 0 is stored as NULL, meaning unrated. A played track gets a time whose
            // seconds are its running number, so later rows count as more recently played: the
            // third is 10:00:03. An unplayed track gets NULL. The seconds wrap at 60, so that
            // order holds for the first 59 tracks only.
            sql += u"INSERT INTO tracks (path, title, artist, album, duration_seconds, play_count, rating, last_played_at,"
                   " library_folder_id) VALUES ('/m/%1.mp3', 'Song %1', '%2', '%3', 60, %4, %5, %6,"
                   " (SELECT id FROM library_folders WHERE path_prefix = '/m'));"_qs
                       .arg(paths)
                       .arg(artist, album)
                       .arg(plays)
                       .arg(rating > 0 ? QString::number(rating) : u"NULL"_qs)
                       .arg(plays > 0 ? u"'2024-01-01 10:00:%1.000'"_qs.arg(paths % 60, 2, 10, QChar(u'0')) : u"NULL"_qs);
        }
        sqlite(sql);
        QList<qint64> ids;
        // The newest ids come back highest first, and prepending turns them round: 3, 2, 1 becomes
        // {1, 2, 3}, which matches the order of the rows passed in.
        for (const QString& id : sqlite(u"SELECT id FROM tracks ORDER BY id DESC LIMIT %1"_qs.arg(rows.size())).split(u'\n'))
            ids.prepend(id.toLongLong());
        return ids;
    }
    // The browse reload the model runs after indexing: counts, listen activity, Home when shown.
    void reloadBrowse()
    {
        model->reloadBrowseMetadata(false);
        finishReads();
    }
    // Returns how many reads ran, which lets a test tell a fresh read from a request that was
    // answered without one.
    int finishReads() { return reads.runAll(scheduler); }
    static QStringList titles(const QList<Track>& tracks)
    {
        QStringList result;
        for (const Track& track : tracks)
            result.append(track.title);
        return result;
    }
    static QStringList names(const QList<AlbumSummary>& albums)
    {
        QStringList result;
        for (const AlbumSummary& album : albums)
            result.append(album.artist + u'/' + album.album);
        return result;
    }

    // Declared before the model that is built on it, so it outlives the model.
    ManualScheduler scheduler;
    std::unique_ptr<LibraryModel> model;
    HeldReads reads;
    int paths = 0;
};

// The only track is rated 5 but has no plays, so a rating alone does not count as listen activity.
TEST_F(HomeHighlightsTest, WithoutListenActivityTheRowsEmptyWithoutARead)
{
    seed({{u"Abba"_qs, u"Gold"_qs, 0, 5}});
    reloadBrowse();
    ASSERT_EQ(model->libraryTrackCount(), 1);
    ASSERT_FALSE(model->homeHasListenActivity());
    model->setHomeRatedTracks({Track()}); // left from an earlier library

    model->reloadHomeHighlights();
    // Nothing was queued and finishReads is not called afterwards, so the rows below must have
    // been emptied by the reload call itself.
    EXPECT_TRUE(reads.isEmpty());
    EXPECT_TRUE(model->homeAlbums().isEmpty());
    EXPECT_TRUE(model->homeArtists().isEmpty());
    EXPECT_TRUE(model->homeFavouriteTracks().isEmpty());
    EXPECT_TRUE(model->homeFavouriteAlbums().isEmpty());
    EXPECT_TRUE(model->homeRatedTracks().isEmpty());
    EXPECT_TRUE(model->homeRecentlyPlayedTracks().isEmpty());
}

TEST_F(HomeHighlightsTest, RowsPublishInOrderAndANewerReloadDropsAnOlderOne)
{
    const QList<qint64> ids = seed({{u"Abba"_qs, u"Gold"_qs, 3, 4},
                                    {u"Abba"_qs, u"Arrival"_qs, 1, 0},
                                    {u"Blur"_qs, u"Parklife"_qs, 0, 5}});
    // Song 3 is put ahead of Song 1 on purpose: the favourites row has to follow this order and
    // not the order of the ids.
    model->favouriteTrackIdOrder = {ids[2], ids[0]};
    model->setFavouriteAlbumKeyOrder({u"missing"_qs});
    reloadBrowse();
    ASSERT_TRUE(model->homeHasListenActivity());

    // The recorders are connected after reloadBrowse, whose own Home reload has already published,
    // so the list holds only what the two reloads below emit.
    QStringList published;
    for (auto [signal, name] : {std::pair{&LibraryModel::homeAlbumsChanged, "albums"},
                                {&LibraryModel::homeArtistsChanged, "artists"},
                                {&LibraryModel::homeFavouriteTracksChanged, "favouriteTracks"},
                                {&LibraryModel::homeRatedTracksChanged, "rated"},
                                {&LibraryModel::homeRecentlyPlayedTracksChanged, "recent"}})
        QObject::connect(model.get(), signal, model.get(), [&published, name] { published.append(QString::fromLatin1(name)); });

    model->reloadHomeHighlights();
    // Both reloads are requested before either read runs, so the first is already outdated when
    // its turn comes.
    model->reloadHomeHighlights();
    ASSERT_EQ(reads.size(), 2);
    reads.takeFirst()(); // the older read finishes first, before the newer data
    // This lands between the two reads, so only the newer one can see Parklife with 9 plays. The
    // expected album order 9, 3, 1 therefore proves which result was kept.
    sqlite(u"UPDATE tracks SET play_count = 9, last_played_at = '2024-02-01 00:00:00.000' WHERE id = %1"_qs.arg(ids[2]));
    finishReads();

    // Each name appears once. Had the older read published too, the names would repeat.
    EXPECT_EQ(published, (QStringList{u"albums"_qs, u"artists"_qs, u"favouriteTracks"_qs, u"rated"_qs, u"recent"_qs}));
    EXPECT_EQ(names(model->homeAlbums()), (QStringList{u"Blur/Parklife"_qs, u"Abba/Gold"_qs, u"Abba/Arrival"_qs}));
    EXPECT_EQ(titles(model->homeFavouriteTracks()), (QStringList{u"Song 3"_qs, u"Song 1"_qs}));
    // Ordered by rating, 5 before 4. Song 2 has no rating and is left out.
    EXPECT_EQ(titles(model->homeRatedTracks()), (QStringList{u"Song 3"_qs, u"Song 1"_qs}));
    // The February time puts Song 3 first, and the seeded times 10:00:02 and 10:00:01 order the
    // other two.
    EXPECT_EQ(titles(model->homeRecentlyPlayedTracks()), (QStringList{u"Song 3"_qs, u"Song 2"_qs, u"Song 1"_qs}));
    EXPECT_TRUE(model->homeFavouriteAlbums().isEmpty()); // a key without a loaded album is skipped
    EXPECT_FALSE(model->lastError());
}

TEST_F(HomeHighlightsTest, TheFirstFailingReadEndsTheReloadAndLaterRowsKeepTheirValues)
{
    const QList<qint64> ids = seed({{u"Abba"_qs, u"Gold"_qs, 2, 4}});
    reloadBrowse();
    // Home is the section shown, so reloadBrowse has already filled the rated row. This copy is
    // what must survive the failed reload.
    const QList<Track> ratedBefore = model->homeRatedTracks();
    ASSERT_EQ(ratedBefore.size(), 1);
    // The favourite's row cannot be read back: the third read fails.
    const QList<qint64> bad = seed({{u"Cher"_qs, u"Believe"_qs, 5, 5}});
    sqlite(u"UPDATE tracks SET last_played_at = 'not a date' WHERE id = %1"_qs.arg(bad[0]));
    // Assigned only after reloadBrowse, so the favourites row is still empty when the failing
    // reload begins.
    model->favouriteTrackIdOrder = {ids[0], bad[0]};

    model->reloadHomeHighlights();
    finishReads();
    // Cher's 5 plays rank above Abba's 2, so this row holds new data and was not merely left
    // alone.
    EXPECT_EQ(names(model->homeAlbums()), (QStringList{u"Cher/Believe"_qs, u"Abba/Gold"_qs})); // read before the failure
    EXPECT_EQ(model->homeArtists().size(), 2);
    EXPECT_TRUE(model->homeFavouriteTracks().isEmpty()); // its old value
    EXPECT_EQ(model->homeRatedTracks(), ratedBefore);     // not re-read, though Cher is rated now
    EXPECT_TRUE(model->lastError().has_value());
}

TEST_F(HomeHighlightsTest, CoversAreTheFirstFourAlbumsAndAMissIsNotAskedAgainWithinThirtySeconds)
{
    QList<std::tuple<QString, QString, int, int>> rows;
    // Seven albums are more than the four covers an artist can show, so the limit takes effect.
    for (int album = 1; album <= 7; ++album)
        rows.append({u"Many"_qs, u"Album %1"_qs.arg(album), 1, 0});
    rows.append({u"Few"_qs, u"One"_qs, 1, 0});
    // An album without plays can still be a cover: "Few" gets its covers because "One" was played,
    // and "Two" comes along with it.
    rows.append({u"Few"_qs, u"Two"_qs, 0, 0});
    seed(rows);
    reloadBrowse(); // Home shows: the reload reads the rows and the played artists' covers

    EXPECT_EQ(model->resolvedArtistCoverAlbums(u"Many"_qs, std::nullopt).size(), 4);
    EXPECT_EQ(names(model->resolvedArtistCoverAlbums(u"Few"_qs, std::nullopt)), (QStringList{u"Few/One"_qs, u"Few/Two"_qs}));

    ArtistSummary nobody;
    nobody.artist = u"Nobody"_qs;
    // The artist is named twice here and once more in the next call, yet all three requests end in
    // a single read.
    model->loadArtistCoverAlbumsIfNeeded({nobody, nobody}, 40);
    model->ensureArtistCoverAlbumsLoaded(u"Nobody"_qs, std::nullopt); // same turn: same batch
    // The batch is started by the scheduler, so its due work must run before there is a read to
    // finish.
    scheduler.runDue();
    EXPECT_EQ(finishReads(), 1);
    EXPECT_TRUE(model->resolvedArtistCoverAlbums(u"Nobody"_qs, std::nullopt).isEmpty());

    // 29 seconds after the miss the remembered empty answer still holds, and no read is queued.
    scheduler.advance(29);
    model->ensureArtistCoverAlbumsLoaded(u"Nobody"_qs, std::nullopt);
    scheduler.runDue();
    EXPECT_EQ(finishReads(), 0);

    // 29 + 1.5 = 30.5 seconds, just past the limit, so the same request reads again.
    scheduler.advance(1.5);
    model->ensureArtistCoverAlbumsLoaded(u"Nobody"_qs, std::nullopt);
    scheduler.runDue();
    EXPECT_EQ(finishReads(), 1);
}

TEST_F(HomeHighlightsTest, AFavouriteOrARatingRereadsItsOwnRowOnly)
{
    const QList<qint64> ids = seed({{u"Abba"_qs, u"Gold"_qs, 2, 0}, {u"Blur"_qs, u"Parklife"_qs, 0, 0}});
    reloadBrowse();
    ASSERT_TRUE(model->homeFavouriteTracks().isEmpty());
    QStringList changed;
    // The albums row acts as the witness: a full reload would publish it, while re-reading a
    // single row must leave it silent.
    QObject::connect(model.get(), &LibraryModel::homeAlbumsChanged, model.get(), [&] { changed.append(u"albums"_qs); });

    // The change reaches its row in two steps: the scheduler's due work queues the read, and
    // finishReads runs it and publishes the result.
    model->setFavourite(ids[1], true);
    scheduler.runDue();
    finishReads();
    EXPECT_EQ(titles(model->homeFavouriteTracks()), QStringList{u"Song 2"_qs});

    model->setTrackRating(ids[0], 3);
    scheduler.runDue();
    finishReads();
    EXPECT_EQ(titles(model->homeRatedTracks()), QStringList{u"Song 1"_qs});
    EXPECT_TRUE(changed.isEmpty());
}

// A qualified listen through the engine while Home shows: the event row is stored, listen
// activity turns on (the Home title and layout follow it) and the rows reload with the track.
TEST_F(HomeHighlightsTest, TheFirstRecordedPlayTurnsOnListenActivityAndFillsTheRows)
{
    QTemporaryDir media;
    OfflineOutput output;
    FakeAudioDeviceCatalogue devices;
    PlaybackEngine engine(output, scheduler, settings, devices);
    model->bindPlayback(engine);
    // A short file: the host's clock jumps the rest of the 30 s while it plays.
    const QString path = test::makeAudioFile(QDir(media.path()), u"a.flac"_qs, u"sine=frequency=300:sample_rate=8000:duration=0.3"_qs);
    // The stored duration of 31 seconds is longer than the 30-second listen, although the file
    // itself lasts 0.3 seconds.
    sqlite(u"INSERT INTO tracks (path, title, artist, album, duration_seconds, library_folder_id)"
           " VALUES ('%1', 'First', 'Band', 'Record', 31, (SELECT id FROM library_folders WHERE path_prefix = '/m'))"_qs.arg(path));
    reloadBrowse();
    ASSERT_FALSE(model->homeHasListenActivity());
    // A precondition: the rows are reloaded after the play only because Home is the section on
    // show.
    ASSERT_EQ(model->navigation.section(), LibraryNavigation::Section::home);

    engine.playAlbumTracks(model->repository()->tracksForAlbumArtist({u"Band"_qs, u"Record"_qs}), 0, true);
    scheduler.runDue();
    auto& player = PlaybackEngineTestAccess::player(engine);
    // 4410 frames at 44100 a second are 0.1 seconds, so the 0.3-second file is still playing when
    // the clock jumps.
    test::renderInSteps(player, output, scheduler, 4410);
    ASSERT_TRUE(engine.isPlaying());
    scheduler.manualClock().advance(PlaybackHostServices::qualifiedListenSeconds);
    // Another half second takes playback past the end of the file, after the clock has already
    // counted a qualified listen.
    test::renderInSteps(player, output, scheduler, qint64(0.5 * 44100));
    scheduler.runDue();
    finishReads();

    EXPECT_EQ(sqlite(u"SELECT t.title FROM play_events e JOIN tracks t ON t.id = e.track_id WHERE e.qualified = 1"_qs), u"First"_qs);
    EXPECT_TRUE(model->homeHasListenActivity());
    EXPECT_EQ(titles(model->homeRecentlyPlayedTracks()), QStringList{u"First"_qs});
    EXPECT_EQ(names(model->homeAlbums()), QStringList{u"Band/Record"_qs});
}

// Home's favourite albums come from the loaded albums: a toggle shows at once, with no read.
TEST_F(HomeHighlightsTest, TogglingAFavouriteAlbumUpdatesHomesRowAtOnce)
{
    seed({{u"Abba"_qs, u"Gold"_qs, 2, 0}, {u"Blur"_qs, u"Parklife"_qs, 0, 0}});
    reloadBrowse();
    ASSERT_TRUE(model->homeHasListenActivity());
    ASSERT_TRUE(model->homeFavouriteAlbums().isEmpty());
    // The key is taken from the loaded albums, so the test does not depend on how keys are formed.
    // An album that is not loaded gives an empty key.
    const auto keyOf = [&](const QString& album) {
        for (const AlbumSummary& summary : model->albums())
            if (summary.album == album)
                return summary.albumKey;
        return QString();
    };

    model->toggleFavouriteAlbum(keyOf(u"Gold"_qs));
    model->toggleFavouriteAlbum(keyOf(u"Parklife"_qs));
    EXPECT_EQ(names(model->homeFavouriteAlbums()), (QStringList{u"Abba/Gold"_qs, u"Blur/Parklife"_qs}));
    model->toggleFavouriteAlbum(keyOf(u"Gold"_qs));
    EXPECT_EQ(names(model->homeFavouriteAlbums()), QStringList{u"Blur/Parklife"_qs});
    EXPECT_TRUE(reads.isEmpty());
}

} // namespace
