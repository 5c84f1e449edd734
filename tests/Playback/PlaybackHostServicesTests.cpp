// Qualified listens: played time (not wall time) decides, a finish counts only for the current track
// with its own start, each track is stored once per run, and a missing repository loses nothing
// for later listens. Plays land in a real library file, read back with the sqlite3 shell too.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/LibraryDatabaseTestSupport.h"
#include "LibraryCore/Model/PlayEventRecord.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "Playback/NowPlaying/PlaybackHostServices.h"
#include "Support/QtPrinting.h"

using namespace kavro;

namespace {

// The trailing Z makes this UTC. Starts are compared as whole seconds from here, so "A@100" stands
// for 10:01:40.
const QDateTime kOrigin = QDateTime::fromString(QStringLiteral("2024-05-01T10:00:00.000Z"), Qt::ISODateWithMs);

// The service writes through a repository into an SQLite file in a temporary directory. The
// directory is declared first, so it is destroyed last, after the members that use the file inside
// it.
class HostServices : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        databasePath = dir.filePath(QStringLiteral("library.sqlite"));
        // A file on disk, not a database in memory, because the shell calls in the tests open it
        // by path.
        database = LibraryDatabase::open(databasePath);
        repository = std::make_shared<LibraryRepository>(database);
        // Inserted in this order into an empty table, so the ids rise from A to C; the shell query
        // that sorts by id relies on it.
        a = addTrack(QStringLiteral("A"));
        b = addTrack(QStringLiteral("B"));
        c = addTrack(QStringLiteral("C"));
        services.setRepository(repository);
        services.onQualifiedListenRecorded = [this](const Track& track, const QDateTime& start) {
            recorded.append(QStringLiteral("%1@%2").arg(track.title).arg(kOrigin.secsTo(start)));
        };
        services.onPlaybackHostError = [this](const QString& message) { errors.append(message); };
    }

    // insert() fills in record.id, so it has to run before the id is dereferenced. Artist and
    // album go into the row alone; the returned Track keeps its defaults for them.
    Track addTrack(const QString& title)
    {
        return database->dbWriter->write([&](Connection& db) {
            TrackRecord record;
            record.path = QStringLiteral("/music/%1.mp3").arg(title);
            record.title = title;
            record.artist = QStringLiteral("Artist");
            record.album = QStringLiteral("Album");
            record.insert(db);
            Track track;
            track.id = *record.id;
            track.title = title;
            track.path = record.path;
            return track;
        });
    }

    // Counts rows in the database, not callbacks, so a play stored without a notification would
    // show up too.
    qsizetype eventCount()
    {
        return database->dbWriter->read([](Connection& db) { return PlayEventRecord::fetchAll(db).size(); });
    }

    QTemporaryDir dir;
    QString databasePath;
    std::shared_ptr<LibraryDatabase> database;
    std::shared_ptr<LibraryRepository> repository;
    // Declared before services, which is constructed with it: members are initialised in
    // declaration order.
    ManualClock clock{kOrigin};
    PlaybackHostServices services{clock};
    Track a, b, c;
    QStringList recorded; // "title@start seconds after the origin"
    QStringList errors;
};

// A is left exactly at 30 played seconds, which already counts. The stored end is the moment of
// the change to B, 10:00:30.
TEST_F(HostServices, ThirtySecondsOfPlayingStoreOnePlayReadableByTheSqliteShell)
{
    services.handleTrackChange(a);
    services.setPlaying(true);
    clock.advance(30);
    services.handleTrackChange(b);

    EXPECT_EQ(recorded, QStringList{"A@0"});
    EXPECT_TRUE(errors.isEmpty());
    const std::optional<Track> stored = repository->track(a.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->playCount, 1);
    // The last-played time is the start of the listen; the clock already stands 30 s later.
    EXPECT_EQ(stored->lastPlayedAt, kOrigin);

    const QString events = test::sqliteShell(
        {databasePath, QStringLiteral("SELECT track_id, source, qualified, started_at, ended_at FROM play_events")});
    EXPECT_EQ(events, QStringLiteral("%1|playback|1|2024-05-01 10:00:00.000|2024-05-01 10:00:30.000\n").arg(a.id));
    // The shell puts a bar between columns and prints a null as nothing, so the rows of the
    // unplayed B and C end right after the bar.
    const QString counts = test::sqliteShell(
        {databasePath, QStringLiteral("SELECT id, play_count, last_played_at FROM tracks ORDER BY id")});
    EXPECT_EQ(counts, QStringLiteral("%1|1|2024-05-01 10:00:00.000\n%2|0|\n%3|0|\n").arg(a.id).arg(b.id).arg(c.id));
}

// Of 605 seconds of wall time just 5 were played. Resuming with B current must not bring A's
// listen back either.
TEST_F(HostServices, FivePlayedSecondsThenTenMinutesPausedStoreNothing)
{
    services.handleTrackChange(a);
    services.setPlaying(true);
    clock.advance(5);
    services.setPlaying(false);
    clock.advance(600);
    services.handleTrackChange(b);
    services.setPlaying(true);

    EXPECT_TRUE(recorded.isEmpty());
    EXPECT_EQ(eventCount(), 0);
    EXPECT_EQ(test::sqliteShell({databasePath, QStringLiteral("SELECT COUNT(*) FROM play_events; SELECT SUM(play_count) FROM tracks")}),
              QStringLiteral("0\n0\n"));
}

// One step of a script: a track change ("A", "B", "C" or "-" for none), a finish ("end A"), the
// playing state ("play", "pause") or seconds passing ("+30").
struct ListenCase {
    const char* name;
    QStringList steps;
    // Expected callbacks in order, written as title@start like the fixture's list.
    QStringList recorded;
};

// The cases share the repository, so stored plays pile up across them and each case is judged by
// its own callback list. The fresh host matters: a host stores a track once, so with a shared one
// A would count in the first qualifying case and in no later one.
TEST_F(HostServices, PlayedTimeOfTheCurrentTrackDecides)
{
    // Two rows traced: 20 s, a pause of 300 s and 10 s more make 30 played seconds, and the start
    // stays 0. In "played to its end", A is stored at its finish, B starts at 180 and has 40 s
    // when A returns, which gives B@180. The 20 s track shows that reaching the end does not lower
    // the 30 s limit.
    const QList<ListenCase> cases{
        {"first change", {"play", "A", "+10"}, {}},
        {"replaced after 25 s", {"play", "A", "+25", "B"}, {}},
        {"replaced after exactly 30 s", {"play", "A", "+30", "B"}, {"A@0"}},
        {"29.99 s", {"play", "A", "+29.99", "B"}, {}},
        {"played time adds up across a pause", {"play", "A", "+20", "pause", "+300", "play", "+10", "B"}, {"A@0"}},
        {"loaded paused: the start is when it first plays", {"A", "+100", "play", "+30", "B"}, {"A@100"}},
        {"a repeated announcement restarts the count", {"play", "A", "+20", "A", "+20", "B"}, {}},
        {"replayed after 40 s, counted once", {"play", "A", "+40", "A", "+40", "B"}, {"A@0"}},
        {"change to no track after 30 s", {"play", "A", "+30", "-"}, {"A@0"}},
        {"played to its end, not again at the change", {"play", "A", "+180", "end A", "B", "+40", "A"}, {"A@0", "B@180"}},
        {"20 s track ends, successor follows", {"play", "A", "+20", "end A", "B"}, {}},
        {"finish with no track current", {"play", "end A", "+40", "end A"}, {}},
        {"finish of another track than the current one", {"play", "A", "+40", "end B", "C"}, {"A@0"}},
        {"finish after mostly paused time", {"play", "A", "+10", "pause", "+100", "end A"}, {}},
    };
    // Keyed by the letters in the steps. value() returns a default Track for a key it lacks, so a
    // step should name just A, B or C.
    const QHash<QString, Track> tracks{{"A", a}, {"B", b}, {"C", c}};
    for (const ListenCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ManualClock caseClock(kOrigin);
        PlaybackHostServices host(caseClock);
        host.setRepository(repository);
        QStringList got;
        host.onQualifiedListenRecorded = [&](const Track& track, const QDateTime& start) {
            got.append(QStringLiteral("%1@%2").arg(track.title).arg(kOrigin.secsTo(start)));
        };
        // The last branch takes whatever is left as a track title, so a new kind of step needs its
        // own branch before it.
        for (const QString& step : testCase.steps) {
            if (step == u"play" || step == u"pause")
                host.setPlaying(step == u"play");
            else if (step.startsWith(u'+'))
                caseClock.advance(step.mid(1).toDouble());
            else if (step.startsWith(u"end "))
                host.handleTrackFinished(tracks.value(step.mid(4)));
            else if (step == u"-")
                host.handleTrackChange(std::nullopt);
            else
                host.handleTrackChange(tracks.value(step));
        }
        EXPECT_EQ(got, testCase.recorded);
    }
}

// Three changes are seen: none to A, A to B, B to none. Announcing A twice leaves the value equal,
// and a finish does not clear the track, so B stays current until the next change.
TEST_F(HostServices, NowPlayingFollowsEveryChangeAndNotifiesOnlyOnDifferences)
{
    int notifications = 0;
    QObject::connect(&services, &PlaybackHostServices::nowPlayingTrackChanged, [&] { ++notifications; });
    services.handleTrackChange(a);
    services.handleTrackChange(a);
    EXPECT_EQ(services.nowPlayingTrack(), a);
    services.handleTrackChange(b);
    services.handleTrackFinished(b);
    EXPECT_EQ(services.nowPlayingTrack(), b);
    services.handleTrackChange(std::nullopt);
    EXPECT_EQ(services.nowPlayingTrack(), std::nullopt);
    EXPECT_EQ(notifications, 3);
}

// On the clock, A plays from 0 to 30, B from 30 to 60 and A again from 60 to 90.
TEST_F(HostServices, WithoutARepositoryTheListenIsDroppedButTheTrackCanCountLater)
{
    services.setRepository({});
    services.setPlaying(true);
    services.handleTrackChange(a);
    clock.advance(30);
    services.handleTrackChange(b); // A qualifies with nowhere to store it
    EXPECT_EQ(eventCount(), 0);

    // A repository released by its owner is the same as none.
    auto released = std::make_shared<LibraryRepository>(database);
    services.setRepository(released);
    // This was the only owner, so the repository is destroyed here. The service must not keep it
    // alive: if it did, B would be stored and the count below would be 1.
    released.reset();
    clock.advance(30);
    services.handleTrackChange(c); // B qualifies
    EXPECT_EQ(eventCount(), 0);
    // A listen with nowhere to go is neither announced nor reported as an error.
    EXPECT_TRUE(recorded.isEmpty());
    EXPECT_TRUE(errors.isEmpty());

    services.setRepository(repository);
    services.handleTrackChange(a);
    clock.advance(30);
    services.handleTrackChange(b);
    // This is A's second listen. Had the dropped one at 0 marked A as stored, nothing would arrive
    // here.
    EXPECT_EQ(recorded, QStringList{"A@60"});
    EXPECT_EQ(repository->track(a.id)->playCount, 1);
}

TEST_F(HostServices, AFailedWriteIsReportedOnceAndNotRetried)
{
    Track gone = a;
    // No row in tracks has this id, so inserting the play event breaks its foreign key.
    gone.id = c.id + 100; // removed from the library while it played
    services.setPlaying(true);
    services.handleTrackChange(gone);
    clock.advance(40);
    // The finish makes the attempt that fails. The same track then gathers another 40 s, from 40
    // to 80, and leaving it must not try again, so a single error remains.
    services.handleTrackFinished(gone);
    services.handleTrackChange(gone);
    clock.advance(40);
    services.handleTrackChange(b);

    // Asserted, not just expected, because errors[0] is read next.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("FOREIGN KEY"))) << errors[0].toStdString();
    EXPECT_TRUE(recorded.isEmpty());
    EXPECT_EQ(eventCount(), 0);

    // Playback goes on: the next qualified track is stored.
    clock.advance(30);
    // B became current at 80 and has now played its 30 s, hence B@80.
    services.handleTrackChange(std::nullopt);
    EXPECT_EQ(recorded, QStringList{"B@80"});
}

} // namespace
