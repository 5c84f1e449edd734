// The model bound to a real engine on the offline output: listens stored through the model's
// repository, the failure overlay and its actions, and the browse playback commands.
#include "KavroApp/Model/BrowseAlbumPlaybackPicker.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/CrashDiagnostics.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "Playback/AudioFixtures.h"
#include "Playback/PlaybackEngineHarness.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <QProcess>
#include <QTemporaryDir>

using namespace kavro;
using kavro::test::idsOf;

namespace {

// Lines of the "kavro.playback" category while a test runs.
QStringList g_playbackLog;
// Qt hands a message handler the messages of every category in the process, so the category is
// compared here and the rest are dropped; nothing is passed on to the handler that was installed
// before. The category pointer may be null, and is tested first.
void capturePlaybackLog(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QByteArrayView(context.category) == "kavro.playback")
        g_playbackLog.append(message);
}

// Joins a real engine to an output, clock and device catalogue that the test drives by hand. The
// model is left unbound and its library unopened, because the tests differ in whether and when
// they do either; one of them needs the state before any library is open.
class LibraryModelPlaybackTest : public test::TemporaryLibraryTest {
protected:
    // The log is emptied before the handler goes in, so a test counts its own lines and not those
    // of the test before it. Messages from building the engine and the model still go to the
    // earlier handler.
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        engine = std::make_unique<PlaybackEngine>(output, scheduler, settings, devices);
        model = std::make_unique<LibraryModel>(scheduler);
        g_playbackLog.clear();
        previousHandler = qInstallMessageHandler(capturePlaybackLog);
    }
    // The handler is put back first, so messages from the teardown are not captured. The model
    // goes before the engine because a bound model keeps a pointer to it, and the base class
    // clears up last, once nothing here has the library open.
    void TearDown() override
    {
        qInstallMessageHandler(previousHandler);
        model.reset();
        engine.reset();
        TemporaryLibraryTest::TearDown();
    }

    // Rows under one registered visible folder; each row is (path, title, artist, album, genre, track number).
    void seed(const QList<QStringList>& rows) const
    {
        // The prefix '/' stands above any absolute path, so the real files in the temporary folder
        // and made-up ones such as /m/1.mp3 can share this one folder. OR IGNORE skips the row
        // when it would break a uniqueness rule.
        sqlite(u"INSERT OR IGNORE INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
               " VALUES ('/', x'00', 'All', 5, 1);"_qs);
        QString sql;
        // All statements are joined and run in one call. The six-argument form of arg fills the
        // places in one pass, so a percent sign inside a title is not taken for a place. Every row
        // is listed as 31 seconds long, whatever the length of its file, which puts even the 0.2 s
        // files above the 30 s of a listen.
        for (const QStringList& r : rows)
            sql += u"INSERT INTO tracks (path, title, artist, album, genre, track_number, duration_seconds, library_folder_id)"
                   " VALUES ('%1', '%2', '%3', '%4', '%5', %6, 31, (SELECT id FROM library_folders WHERE path_prefix = '/'));"_qs
                       .arg(r[0], r[1], r[2], r[3], r[4], r[5]);
        sqlite(sql);
    }
    // Matches a part of the line, with case counted, so a test can leave out what varies from run
    // to run, such as the id of a randomly drawn seed.
    QStringList logLinesContaining(const QString& text) const { return g_playbackLog.filter(text); }

    // Set one second back, so that a crumb whose time was rounded down to the whole second still
    // counts as belonging to this test.
    const QDateTime testStart = QDateTime::currentDateTimeUtc().addSecs(-1);
    QTemporaryDir media;
    OfflineOutput output;
    ManualScheduler scheduler;
    FakeAudioDeviceCatalogue devices;
    // Both are declared after the output, scheduler and catalogue they were built on. Members are
    // destroyed in reverse order, so these two would go first even without the resets in TearDown.
    std::unique_ptr<PlaybackEngine> engine;
    std::unique_ptr<LibraryModel> model;
    QtMessageHandler previousHandler = nullptr;
};

} // namespace

// The window binds before start-up opens the library, and a second bootstrap replaces the
// repository: listens are stored through whichever repository the model holds.
TEST_F(LibraryModelPlaybackTest, ListensAreStoredThroughTheRepositoryOfEachBootstrap)
{
    model->bindPlayback(*engine);
    OfflineOutput otherOutput; // an output has one player: the engine's own stays attached
    PlaybackEngine other(otherOutput, scheduler, settings, devices);
    model->bindPlayback(other); // a second binding changes nothing
    EXPECT_EQ(model->playbackEngine(), engine.get());

    model->bootstrapCore();
    ASSERT_TRUE(model->isLibraryCoreReady());
    // Two copies of one short file: the host's clock jumps the rest of the 30 s while each plays.
    const QString first = test::makeAudioFile(QDir(media.path()), u"1.flac"_qs, u"sine=sample_rate=8000:duration=0.2"_qs);
    const QString second = QDir(media.path()).filePath(u"2.flac"_qs);
    ASSERT_TRUE(QFile::copy(first, second));
    QList<QStringList> rows;
    // The size is read before the row is appended, so the two rows become Song 1 with track number
    // 1 and Song 2 with track number 2.
    for (const QString& path : {first, second})
        rows.append({path, u"Song %1"_qs.arg(rows.size() + 1), u"Band"_qs, u"Record"_qs, u"Rock"_qs, QString::number(rows.size() + 1)});
    seed(rows);
    // Read back through the repository because the database chose the ids, and the listens are
    // later compared by id. The drill context gets copies of these tracks with a play count of 0,
    // so a count of 1 there shows that the model updated its copy as well as the table.
    const QList<Track> album = model->repository()->tracksForAlbumArtist({u"Band"_qs, u"Record"_qs});
    ASSERT_EQ(album.size(), 2);
    model->navigation.setDrillContext(
        LibraryNavigation::DrillContext{LibraryNavigation::DrillRoute::album({u"Band"_qs, u"Record"_qs}), album});

    engine->playAlbumTracks(album, 0, true);
    scheduler.runDue();
    auto& player = PlaybackEngineTestAccess::player(*engine);
    // A tenth of a second of sound, 30 s more on the clock, then the rest of the file and the next track.
    const auto playThrough = [&] {
        // At 44100 frames a second the 0.2 s file has 8820 frames. The first run renders 4410,
        // then 6615: the last 4410 of track one and 2205 of track two. The second run therefore
        // starts at 2205, reaches 6615 while track two still plays, and then passes its end.
        test::renderInSteps(player, output, scheduler, 4410);
        // A failed ASSERT inside a lambda returns from the lambda and not from the test, so the
        // checks after the call still run and may fail as well.
        ASSERT_TRUE(engine->isPlaying());
        // The clock must jump while the track is still playing. Once the track has ended, the 30 s
        // would no longer fall within its listen.
        scheduler.manualClock().advance(PlaybackHostServices::qualifiedListenSeconds);
        test::renderInSteps(player, output, scheduler, 4410 + 2205);
        scheduler.runDue();
    };
    playThrough();
    EXPECT_EQ(sqlite(u"SELECT track_id FROM play_events"_qs), QString::number(album[0].id));
    EXPECT_EQ(model->nowPlayingTrack().value_or(Track()).id, album[1].id);
    const QList<Track>& drill = model->navigation.drillContext()->tracks;
    EXPECT_EQ(drill[0].playCount, 1);
    EXPECT_TRUE(drill[0].lastPlayedAt.has_value());
    EXPECT_EQ(drill[1].playCount, 0);
    EXPECT_TRUE(model->homeHasListenActivity());

    // Track two is already 2205 frames in when the library is reopened. Its listen thus begins
    // under the old repository and is completed under the new one, which must store it.
    model->bootstrapCore(); // opens the library again: a new repository
    ASSERT_TRUE(model->isLibraryCoreReady());
    playThrough();
    // The inner select puts the events in order before they are joined, so the text gives the
    // order of the listens: ids 1 and 2 give "1,2". A listen stored twice, or lost with the old
    // repository, would change it.
    EXPECT_EQ(sqlite(u"SELECT group_concat(track_id) FROM (SELECT track_id FROM play_events ORDER BY id)"_qs),
              u"%1,%2"_qs.arg(album[0].id).arg(album[1].id));
    EXPECT_EQ(sqlite(u"SELECT group_concat(play_count) FROM (SELECT play_count FROM tracks ORDER BY id)"_qs), u"1,1"_qs);
    EXPECT_EQ(model->navigation.drillContext()->tracks[1].playCount, 1);
    EXPECT_FALSE(model->lastError());
}

// Calls the engine's failure entry point directly, so that each combination of track and skip flag
// can be set without a broken file. The queue holds ids 1, 2 and 3, and id 1 is the current track
// throughout the cases.
TEST_F(LibraryModelPlaybackTest, FailureOverlayOffersPlayNextOnlyWhenAnEntryFollowsAndTheEngineStopped)
{
    model->bindPlayback(*engine);
    QList<Track> queue;
    QList<test::AudioFileSpec> files;
    for (int i = 1; i <= 3; ++i)
        files.append({u"%1.wav"_qs.arg(i), u"sine=frequency=440:duration=1"_qs, {}});
    const QStringList paths = test::makeAudioFiles(QDir(media.path()), files);
    for (int i = 1; i <= 3; ++i) {
        Track track = test::makeTrack(i, 1);
        track.path = paths[i - 1];
        queue.append(track);
    }
    engine->replaceQueue(queue, 0, true, false, false);
    scheduler.runDue();

    struct Case {
        const char* name;
        std::optional<Track> track;
        bool autoSkipped;
        bool canPlayNext;
    };
    // Play next is offered when the failed track is in the queue, has an entry after it and was
    // not skipped already. The third case separates the last two: id 1 has followers, but the
    // engine has moved on by itself, so there is nothing left to offer.
    const Case cases[] = {
        {"entry followed by another", queue[1], false, true},
        {"last entry", queue[2], false, false},
        {"auto-skipped", queue[0], true, false},
        {"no track", std::nullopt, false, false},
        {"not queued", test::makeTrack(99), false, false},
    };
    const QString longMessage(300, u'x');
    QList<QUuid> ids;
    for (const Case& c : cases) {
        engine->onPlaybackItemFailure(c.track, longMessage, c.autoSkipped);
        // Before the scheduler's turn the model still shows the previous case's failure, or none
        // in the first case, where both sides are the null id. An overlay set at once would
        // already carry a new id here.
        EXPECT_EQ(model->playbackFailure().has_value() ? model->playbackFailure()->id : QUuid(),
                  ids.isEmpty() ? QUuid() : ids.last()) << "deferred one turn: " << c.name;
        scheduler.runDue();
        ASSERT_TRUE(model->playbackFailure()) << c.name;
        const PlaybackFailurePresentation& shown = *model->playbackFailure();
        EXPECT_EQ(shown.canPlayNext, c.canPlayNext) << c.name;
        EXPECT_EQ(shown.autoSkippedToNext, c.autoSkipped) << c.name;
        EXPECT_EQ(shown.failedTrack, c.track) << c.name;
        EXPECT_EQ(shown.message, longMessage) << c.name;
        // Each failure gets an id of its own even when the message is the same, so a second one
        // can be told from the first.
        EXPECT_FALSE(ids.contains(shown.id)) << c.name;
        ids.append(shown.id);
    }
    // The breadcrumb carries the first 240 characters only. Told apart by that message: the
    // recorder is the process's, and a test run just before may have left crumbs of its own.
    QList<CrashBreadcrumb> crumbs;
    for (const CrashBreadcrumb& crumb : CrashDiagnostics::shared().snapshot().breadcrumbs)
        if (crumb.name == u"playback.failureOverlay" && crumb.timestamp >= testStart
            && crumb.details.value(u"message"_qs).startsWith(u'x'))
            crumbs.append(crumb);
    // One crumb for each of the five cases. The failures reported further down have another
    // message and come after the snapshot.
    ASSERT_EQ(crumbs.size(), 5);
    for (const CrashBreadcrumb& crumb : crumbs)
        EXPECT_EQ(crumb.details.value(u"message"_qs), QString(240, u'x'));

    // Play next goes on after the failed entry and hides the overlay; reveal and no-engine keep it.
    engine->onPlaybackItemFailure(queue[1], u"Couldn't play"_qs, false);
    scheduler.runDue();
    // The engine is still on id 1 while the failed entry is id 2. Going on from the current track
    // would give 2, the failed one again; going on from the failed entry gives 3.
    model->playNextAfterPlaybackFailure();
    EXPECT_FALSE(model->playbackFailure());
    EXPECT_EQ(engine->currentTrack().value_or(Track()).id, 3);
    model->playNextAfterPlaybackFailure(); // nothing to act on
    EXPECT_EQ(engine->currentTrack().value_or(Track()).id, 3);

    engine->onPlaybackItemFailure(queue[1], u"Couldn't play"_qs, false);
    scheduler.runDue();
    // No library was opened in this test, so the request has no repository to work on, and the
    // overlay must go away all the same.
    model->requestRemovePlaybackFailureFromLibrary();
    EXPECT_FALSE(model->playbackFailure());
}

TEST_F(LibraryModelPlaybackTest, UnreadableLastEntryStopsWithTheOverlayForIt)
{
    model->bindPlayback(*engine);
    const QStringList unreadable = test::makeUnreadableAudioFiles(QDir(media.path()));
    Track good = test::makeTrack(1, 1);
    good.path = test::makeAudioFile(QDir(media.path()), u"good.wav"_qs, u"sine=frequency=440:duration=1"_qs);
    Track bad = test::makeTrack(2, 1);
    bad.path = unreadable[1];
    // Starts at index 1, the last entry. The good track stands before the bad one, so nothing
    // follows the failure: the engine has nowhere to skip to and Play next is not offered.
    engine->playAlbumTracks({good, bad}, 1, true);
    // Decoding runs in real time while the scheduler's clock is moved by hand, so each turn waits
    // for the decoder before it advances 0.01 s. The loop ends at the first overlay, or after 200
    // turns, 2 s on that clock, so a missing failure ends in the ASSERT below and not in a hang.
    for (int turn = 0; turn < 200 && !model->playbackFailure(); ++turn) {
        test::waitForDecodingAhead(PlaybackEngineTestAccess::player(*engine));
        scheduler.advance(0.01);
    }
    ASSERT_TRUE(model->playbackFailure());
    EXPECT_EQ(model->playbackFailure()->failedTrack.value_or(Track()).id, 2);
    EXPECT_FALSE(model->playbackFailure()->canPlayNext);
    EXPECT_FALSE(model->playbackFailure()->autoSkippedToNext);
    QFile log(CrashDiagnostics::shared().persistentLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The pattern stops at "message=" because the wording of the failure is not fixed here. The
    // count of 1 also rules out the same failure being logged twice.
    EXPECT_EQ(QString::fromUtf8(log.readAll()).count(u" playback.itemFailed trackId=2 file=notes.flac message="_qs), 1);
}

// The jazz rows are there to show that the draw keeps to the genre. The model is not bound to the
// engine in this test; the command gets the engine as an argument.
TEST_F(LibraryModelPlaybackTest, GenreShuffleDrawsBatchesOfNineteenWithoutRepeats)
{
    model->bootstrapCore();
    QList<QStringList> rows;
    for (int i = 0; i < 45; ++i)
        rows.append({u"/m/rock/%1.mp3"_qs.arg(i), u"R%1"_qs.arg(i), u"A"_qs, u"B"_qs, u"Rock"_qs, QString::number(i)});
    for (int i = 0; i < 5; ++i)
        rows.append({u"/m/jazz/%1.mp3"_qs.arg(i), u"J%1"_qs.arg(i), u"C"_qs, u"D"_qs, u"Jazz"_qs, QString::number(i)});
    seed(rows);

    model->startShuffledGenrePlayback(u"Rock"_qs, *engine);
    QList<int> sizes{int(engine->queue().size())};
    // The call returns false once the genre has no unplayed track left, which ends the loop. From
    // 45 tracks the batches are 19, 19 and the remaining 7, so the queue grows to 19, 38 and 45.
    while (PlaybackEngineTestAccess::tryExtendGenreShuffleQueue(*engine))
        sizes.append(int(engine->queue().size()));
    EXPECT_EQ(sizes, (QList<int>{19, 38, 45}));
    const QList<qint64> ids = idsOf(engine->queue());
    EXPECT_EQ(QSet<qint64>(ids.cbegin(), ids.cend()).size(), 45);
    for (const Track& track : engine->queue())
        EXPECT_EQ(track.genre, u"Rock"_qs);

    // An empty first batch plays nothing and keeps the queue.
    model->startShuffledGenrePlayback(u"Polka"_qs, *engine);
    EXPECT_EQ(engine->queue().size(), 45);

    // The stream reads whichever library is open when it runs out, not the one it started on.
    model->startShuffledGenrePlayback(u"Rock"_qs, *engine);
    model->bootstrapCore();
    ASSERT_TRUE(model->isLibraryCoreReady());
    EXPECT_TRUE(PlaybackEngineTestAccess::tryExtendGenreShuffleQueue(*engine));
    EXPECT_EQ(engine->queue().size(), 38);
}

TEST_F(LibraryModelPlaybackTest, RandomAlbumPlaysTheSeedsWholeAlbumOrStopsWithoutASeed)
{
    // Three states in turn: no library open, an open but empty one, and one with a single album.
    // The first two must stop with a logged reason and leave the queue empty.
    model->startBrowseAlbumPlayback(*engine, false);
    EXPECT_EQ(logLinesContaining(u"reason=noRepository phase=aborted"_qs).size(), 1);

    model->bootstrapCore();
    model->startBrowseAlbumPlayback(*engine, false);
    EXPECT_EQ(logLinesContaining(u"browseAlbumPlayback reason=noRandomSeed attempt=1 phase=aborted"_qs).size(), 1);
    EXPECT_TRUE(engine->queue().isEmpty());

    // Track two is inserted before track one, so the expected order One, Two cannot come from the
    // order of insertion. Either track may be drawn as the seed, and both lead to the same album.
    seed({{u"/m/2.mp3"_qs, u"Two"_qs, u"Band"_qs, u"Record"_qs, u"Rock"_qs, u"2"_qs},
          {u"/m/1.mp3"_qs, u"One"_qs, u"Band"_qs, u"Record"_qs, u"Rock"_qs, u"1"_qs}});
    model->startBrowseAlbumPlayback(*engine, true);
    QStringList titles;
    for (const Track& track : engine->queue())
        titles.append(track.title);
    EXPECT_EQ(titles, (QStringList{u"One"_qs, u"Two"_qs}));
    EXPECT_EQ(logLinesContaining(u"artist=Band album=Record trackCount=2 seedTrackId="_qs).size(), 1);
}

TEST(BrowseAlbumPlaybackPicker, RetriesEmptyAlbumsWithTheirSeedsExcludedUpToEightAttempts)
{
    struct Case {
        const char* name;
        int seedsAvailable;  // draws that return a seed before the library runs dry
        int firstFullAlbum;  // attempt whose album has tracks; 0: none has
        BrowseAlbumPlaybackPicker::Outcome outcome;
        int attempt;
    };
    using Outcome = BrowseAlbumPlaybackPicker::Outcome;
    // An attempt is one draw, including a draw that finds no seed. With three seeds and no full
    // album, draws 1 to 3 give empty albums and draw 4 gives nothing, hence attempt 4. With twenty
    // seeds the picker gives up after the eighth empty album.
    const Case cases[] = {
        {"empty library", 0, 0, Outcome::noRandomSeed, 1},
        {"album at once", 10, 1, Outcome::playing, 1},
        {"third seed", 10, 3, Outcome::playing, 3},
        {"eight empty albums", 20, 0, Outcome::emptyAlbumRetriesExhausted, 8},
        {"eighth seed has the album", 20, 8, Outcome::playing, 8},
        {"seeds run out", 3, 0, Outcome::noRandomSeed, 4},
    };
    for (const Case& c : cases) {
        QList<QSet<qint64>> excludedAtDraw;
        int emptyReports = 0;
        BrowseAlbumPlaybackPicker picker;
        picker.drawSeed = [&](const QSet<qint64>& excluded) -> std::optional<Track> {
            // The set is stored before the check, so a draw that returns nothing is counted too,
            // and the number of stored sets equals the attempt number in the result.
            excludedAtDraw.append(excluded);
            if (excludedAtDraw.size() > c.seedsAvailable)
                return std::nullopt;
            // The seed's id is the number of the draw, and albumFor uses it as the album's name.
            // The album of the third seed is therefore "3", which is how tracksOf finds the full
            // one. A firstFullAlbum of 0 matches none, since ids start at 1.
            return test::makeTrack(excludedAtDraw.size());
        };
        picker.albumFor = [](const Track& seed) {
            AlbumSummary album;
            album.album = QString::number(seed.id);
            return album;
        };
        picker.tracksOf = [&](const AlbumSummary& album) {
            return album.album == QString::number(c.firstFullAlbum) ? test::makeTracks(3) : QList<Track>();
        };
        picker.onEmptyAlbum = [&](const AlbumSummary&, const Track&, int) { ++emptyReports; };
        const auto result = picker.pick();
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        EXPECT_EQ(result.attempt, c.attempt) << c.name;
        EXPECT_EQ(excludedAtDraw.size(), c.attempt) << c.name;
        // Each draw excludes every seed whose album came back empty.
        for (int draw = 0; draw < excludedAtDraw.size(); ++draw)
            EXPECT_EQ(excludedAtDraw[draw].size(), draw) << c.name;
        // The last attempt reports no empty album when it found tracks or when it found no seed,
        // so one is subtracted in both cases. When the attempts are used up, all eight albums were
        // empty.
        const int empties = c.outcome == Outcome::playing ? c.attempt - 1
                            : c.outcome == Outcome::noRandomSeed ? c.attempt - 1 : 8;
        EXPECT_EQ(emptyReports, empties) << c.name;
        EXPECT_EQ(result.tracks.size(), c.outcome == Outcome::playing ? 3 : 0) << c.name;
    }
}

// An album holding a song twice (FLAC and AAC) plays one copy of it: that queue is the whole album,
// and the album after it comes one copy per song as well.
TEST_F(LibraryModelPlaybackTest, AnAlbumWithTwoFormatsOfASongGoesOnToTheNextAlbum)
{
    model->bindPlayback(*engine);
    model->bootstrapCore();
    seed({{u"/m/a/1.flac"_qs, u"One"_qs, u"Band"_qs, u"A"_qs, u"Rock"_qs, u"1"_qs},
          {u"/m/a/1.m4a"_qs, u"One"_qs, u"Band"_qs, u"A"_qs, u"Rock"_qs, u"1"_qs},
          {u"/m/a/2.flac"_qs, u"Two"_qs, u"Band"_qs, u"A"_qs, u"Rock"_qs, u"2"_qs},
          {u"/m/b/1.flac"_qs, u"Uno"_qs, u"Band"_qs, u"B"_qs, u"Rock"_qs, u"1"_qs},
          {u"/m/b/1.m4a"_qs, u"Uno"_qs, u"Band"_qs, u"B"_qs, u"Rock"_qs, u"1"_qs}});
    model->loadBrowseContentFromDatabase();
    // Builds the queue as the app would for this album, with one copy per song, where the
    // repository alone returns every file.
    const auto queued = [&](const QString& album) {
        return model->mergedPlaybackTracksForAlbum(model->repository()->tracksForAlbumArtist({u"Band"_qs, album}),
                                                   ArtworkKey::storageKey(u"Band"_qs, album));
    };
    const QList<Track> albumA = queued(u"A"_qs);
    ASSERT_EQ(albumA.size(), 2);

    // Album A has three files but two songs. The finished queue of two must be accepted as the
    // whole album although the third file was never in it.
    const std::optional<QList<Track>> next = engine->resolveNextAlbumTracks(albumA.last(), albumA);
    ASSERT_TRUE(next);
    EXPECT_EQ(idsOf(*next), idsOf(queued(u"B"_qs)));
    EXPECT_EQ(next->size(), 1);
    // Part of it still stops: one song, or both copies of one song.
    const QList<Track> rawA = model->repository()->tracksForAlbumArtist({u"Band"_qs, u"A"_qs});
    EXPECT_FALSE(engine->resolveNextAlbumTracks(albumA.first(), {albumA.first()}));
    QList<Track> bothCopies;
    for (const Track& track : rawA)
        if (track.title == u"One")
            bothCopies.append(track);
    // Both copies make a list of two, as long as the full queue of album A, yet they cover one
    // song of two. Comparing lengths would take this for a finished album.
    EXPECT_FALSE(engine->resolveNextAlbumTracks(bothCopies.last(), bothCopies));
}

TEST_F(LibraryModelPlaybackTest, AFinishedWholeAlbumGoesOnWithTheNextAlbumInAlbumOrder)
{
    model->bindPlayback(*engine);
    model->bootstrapCore();
    ASSERT_TRUE(model->isLibraryCoreReady());
    // Album "A" of two short tracks, album "B" of one; each a tone of its own.
    QList<QStringList> rows;
    const QList<std::pair<QString, int>> songs = {{u"A"_qs, 1}, {u"A"_qs, 2}, {u"B"_qs, 1}};
    QList<test::AudioFileSpec> files;
    // The size is read before the append, so the tones are 200, 400 and 600 Hz. The loop that
    // builds the rows uses its own size in the same way to pick the matching path.
    for (const auto& [album, number] : songs)
        files.append({u"%1-%2.flac"_qs.arg(album).arg(number), u"sine=frequency=%1:duration=0.5"_qs.arg(200 * (files.size() + 1)), {}});
    const QStringList paths = test::makeAudioFiles(QDir(media.path()), files);
    for (const auto& [album, number] : songs)
        rows.append({paths[rows.size()], u"%1 %2"_qs.arg(album).arg(number), u"Band"_qs, album, u"Rock"_qs, QString::number(number)});
    seed(rows);
    model->loadBrowseContentFromDatabase();
    const QList<Track> albumA = model->repository()->tracksForAlbumArtist({u"Band"_qs, u"A"_qs});
    const QList<Track> albumB = model->repository()->tracksForAlbumArtist({u"Band"_qs, u"B"_qs});
    ASSERT_EQ(albumA.size(), 2);
    ASSERT_EQ(albumB.size(), 1);

    struct Case {
        const char* name;
        QList<Track> played;
        std::optional<QList<Track>> expectedNext; // none: playback stops
    };
    // The second case wraps round: B is the last album, so A follows it. The third plays one of
    // A's two tracks and must stop, not go on to the other track or to B.
    const QList<Case> cases = {
        {"whole album: the next one", albumA, albumB},
        {"the last album: the first one", albumB, albumA},
        {"part of an album: stop", {albumA[0]}, std::nullopt},
    };
    auto& player = PlaybackEngineTestAccess::player(*engine);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine->playAlbumTracks(c.played, 0, true);
        scheduler.runDue();
        // Each track is 0.5 s, or 22050 frames. Album A needs 44100, and the extra 4410 carry the
        // render 0.1 s into whatever follows, so a change of album has happened by the time the
        // queue is checked.
        test::renderInSteps(player, output, scheduler, qint64(c.played.size() * 0.5 * 44100) + 4410);
        scheduler.runDue();
        if (c.expectedNext) {
            EXPECT_EQ(idsOf(engine->queue()), idsOf(*c.expectedNext));
            EXPECT_EQ(engine->currentTrack().value_or(Track()).id, c.expectedNext->first().id);
            EXPECT_TRUE(engine->isPlaying());
            EXPECT_FALSE(test::isSilent(test::renderInSteps(player, output, scheduler, 4410))); // the render goes on
        } else {
            // The finished track stays current after the stop, and the queue's album is not filled
            // up with its missing song.
            EXPECT_FALSE(engine->isPlaying());
            EXPECT_EQ(engine->currentTrack().value_or(Track()).id, albumA[0].id);
        }
    }
}
