// Play history on the real migrated schema: recording a play (event row, count, last-played time,
// all or nothing) and the listening statistics over visible tracks, in both browse query forms.
#include "LibraryCore/BrowseSchemaFixture.h"

#include <gtest/gtest.h>

#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/PlayEventRecord.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "Support/QtPrinting.h"

namespace kavro {
namespace {

// Text without milliseconds parses too, and a trailing Z makes the time UTC. Text that does not
// parse gives an invalid QDateTime instead of failing the test here.
QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

// Tests fill this by position, as in {"Abba", "Gold", 4}, so the order of the fields matters.
// Fields left out keep their defaults: unplayed, visible, never stamped.
struct Row {
    QString artist;
    QString album;
    int plays = 0;
    bool hidden = false;
    std::optional<QDateTime> lastPlayedAt;
};

// GoogleTest builds a new fixture for each test, so each starts with its own in-memory database
// and the two folders SetUp adds, one visible and one hidden.
class PlayHistory : public ::testing::Test {
protected:
    void SetUp() override
    {
        music = addFolder(QStringLiteral("/music"), true);
        hiddenFolder = addFolder(QStringLiteral("/hidden"), false);
    }

    DatabasePool& pool() { return *database->dbWriter; }

    qint64 addFolder(const QString& prefix, bool visible)
    {
        return test::insertLibraryFolder(pool(), prefix, visible);
    }

    // Inserts a track straight into the table and returns its id. The play count is written as
    // given, with no event row behind it, and no browse key is set here; finalize() does that.
    qint64 add(const Row& row)
    {
        const qint64 id = pool().write([&](Connection& db) {
            TrackRecord record;
            // The counter is raised here and read again for the title, so the first visible track
            // is /music/1.mp3 with the title "Song 1". Every path is different, whatever the
            // artist and album.
            record.path = QStringLiteral("%1/%2.mp3").arg(row.hidden ? u"/hidden" : u"/music").arg(++nextPath);
            record.title = QStringLiteral("Song %1").arg(nextPath);
            record.artist = row.artist;
            record.album = row.album;
            record.playCount = row.plays;
            record.lastPlayedAt = row.lastPlayedAt;
            record.libraryFolderId = row.hidden ? hiddenFolder : music;
            record.insert(db);
            return *record.id;
        });
        // The repository remembers whether the browse keys cover the tracks. This insert went past
        // it, so the remembered answer is dropped and the next query has to look again.
        repository.invalidateBrowseForeignKeyCoverageCache();
        return id;
    }

    // What the indexer does after a batch: stored headliners, then the browse keys (the per-track
    // path merges padded titles into one browse album).
    void finalize(bool perTrack = false)
    {
        pool().write([&](Connection& db) {
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            if (!perTrack) {
                LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
                return;
            }
            // The per-track form takes a list of ids, so all of them are collected before the
            // first key is written.
            QList<qint64> all;
            db.fetchAll(QStringLiteral("SELECT id FROM tracks ORDER BY id"), [&](const Statement& r) { all.append(r.columnInt64(0)); });
            LibraryRepository::materializeBrowseForeignKeys(db, all);
        });
        repository.invalidateBrowseForeignKeyCoverageCache();
    }

    // For changes made behind the repository's back, such as clearing keys or adding a trigger.
    // The coverage answer is dropped each time because the statement may have changed the keys.
    void execute(const QString& sql)
    {
        pool().write([&](Connection& db) { db.execute(sql); });
        repository.invalidateBrowseForeignKeyCoverageCache();
    }

    QList<PlayEventRecord> events()
    {
        return pool().read([](Connection& db) { return PlayEventRecord::fetchAll(db); });
    }

    // Members are initialised in the order they are declared, so the database has to stay above
    // the repository built from it.
    std::shared_ptr<LibraryDatabase> database = LibraryDatabase::openInMemoryForDiagnostics();
    LibraryRepository repository{database};
    qint64 music = 0, hiddenFolder = 0;
    int nextPath = 0;
};

// Keeps the order of the tracks, so comparing the result checks the ranking as well as the
// members.
QList<qint64> ids(const QList<Track>& tracks)
{
    QList<qint64> result;
    for (const Track& track : tracks)
        result.append(track.id);
    return result;
}

// "artist|album|tracks|plays" per album, checking that the key follows the texts.
QStringList describe(const QList<AlbumSummary>& albums)
{
    QStringList lines;
    for (const AlbumSummary& a : albums) {
        EXPECT_EQ(a.albumKey, ArtworkKey::storageKey(a.artist, a.album));
        // The two names go in with one call, so a percent sign and digit in the artist cannot take
        // the album's place. One track of Believe with five plays gives "Cher|Believe|1|5".
        lines.append(QStringLiteral("%1|%2|%3|%4").arg(a.artist, a.album).arg(a.trackCount).arg(a.playCount));
    }
    return lines;
}

QStringList describe(const QList<ArtistSummary>& artists)
{
    QStringList lines;
    for (const ArtistSummary& a : artists)
        lines.append(QStringLiteral("%1|%2|%3").arg(a.artist).arg(a.trackCount).arg(a.playCount));
    return lines;
}

// Three recordings take the count from 4 to 7 and leave three events: the four plays the track
// began with have none.
TEST_F(PlayHistory, RecordingAddsAnEventRaisesTheCountAndStampsTheStart)
{
    const qint64 track = add({"Abba", "Gold", 4});
    const QDateTime start = at("2024-05-01T10:00:00.250Z");
    const QDateTime end = at("2024-05-01T10:07:30.000Z"); // minutes later: the start is what counts

    repository.recordQualifiedPlay(track, start, end, PlayEventSource::playback);
    const std::optional<Track> once = repository.track(track);
    ASSERT_TRUE(once);
    EXPECT_EQ(once->playCount, 5);
    // The start has 250 milliseconds, so this also fails if the stored time is cut to whole
    // seconds.
    EXPECT_EQ(once->lastPlayedAt, start);

    repository.recordQualifiedPlay(track, end, end.addSecs(200), PlayEventSource::shuffle);
    // This call is given no times and no source. It still adds an event, with "unknown" as source
    // and the same time for start and end.
    repository.incrementPlayCount(track);
    EXPECT_EQ(repository.track(track)->playCount, 7);

    const QList<PlayEventRecord> log = events();
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[0].trackId, track);
    EXPECT_EQ(log[0].startedAt, start);
    EXPECT_EQ(log[0].endedAt, end);
    EXPECT_TRUE(log[0].qualified);
    EXPECT_EQ(log[0].source, QStringLiteral("playback"));
    EXPECT_TRUE(log[0].createdAt.isValid());
    EXPECT_EQ(log[1].source, QStringLiteral("shuffle"));
    EXPECT_EQ(log[2].source, QStringLiteral("unknown"));
    EXPECT_EQ(log[2].startedAt, log[2].endedAt);
}

TEST_F(PlayHistory, AFailedRecordingWritesNothing)
{
    const qint64 track = add({"Abba", "Gold", 4});
    // No such track: the event's foreign key refuses it.
    EXPECT_THROW(repository.recordQualifiedPlay(track + 100, at("2024-05-01T10:00:00Z"), at("2024-05-01T10:01:00Z"),
                                                PlayEventSource::playback),
                 DatabaseError);
    // The count update fails after the event was inserted: the event goes too.
    execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF play_count ON tracks BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // RAISE(ABORT) undoes only the statement that fired the trigger. The event inserted before it
    // disappears only if both writes share one transaction that is rolled back.
    EXPECT_THROW(repository.recordQualifiedPlay(track, at("2024-05-01T10:00:00Z"), at("2024-05-01T10:01:00Z"),
                                                PlayEventSource::playback),
                 DatabaseError);

    // Checked once for both failures: neither the unknown track nor the refused update may leave
    // an event.
    EXPECT_TRUE(events().isEmpty());
    EXPECT_EQ(repository.track(track)->playCount, 4);
    EXPECT_FALSE(repository.track(track)->lastPlayedAt);
}

// The rows are added out of time order, so insertion order cannot pass for the right answer. Of
// two tracks played at noon the one with the higher id comes first.
TEST_F(PlayHistory, RecentlyPlayedListsVisiblePlayedTracksLatestFirst)
{
    const QDateTime noon = at("2024-05-01T12:00:00Z");
    const qint64 older = add({"A", "X", 1, false, noon.addSecs(-60)});
    const qint64 tieLow = add({"B", "X", 1, false, noon});
    add({"C", "X", 0}); // never played
    const qint64 tieHigh = add({"D", "X", 1, false, noon});
    // At 12:01:00 this is the latest play of all, so it would head the list if hidden folders were
    // not left out.
    add({"E", "X", 1, true, noon.addSecs(60)}); // hidden folder
    const qint64 latest = add({"F", "X", 1, false, noon.addSecs(30)});

    EXPECT_EQ(ids(repository.recentlyPlayedTracks(21)), (QList<qint64>{latest, tieHigh, tieLow, older}));
    EXPECT_EQ(ids(repository.recentlyPlayedTracks(2)), (QList<qint64>{latest, tieHigh}));
    // A limit of zero means no rows, not no limit.
    EXPECT_TRUE(repository.recentlyPlayedTracks(0).isEmpty());
}

TEST_F(PlayHistory, ListenActivityCountsOnlyVisibleTracks)
{
    EXPECT_FALSE(repository.libraryHasListenActivity()); // empty library
    const qint64 visible = add({"Abba", "Gold", 0});
    // Nine plays in a hidden folder: a check that looked at play counts without the folder would
    // report activity here.
    add({"Cher", "Believe", 9, true});
    finalize();
    EXPECT_FALSE(repository.libraryHasListenActivity());
    EXPECT_TRUE(repository.mostPlayedAlbums(21).isEmpty());
    EXPECT_TRUE(repository.mostPlayedArtists(21).isEmpty());

    // One recorded play is enough to change the answer, with no second finalize().
    repository.recordQualifiedPlay(visible, at("2024-05-01T12:00:00Z"), at("2024-05-01T12:01:00Z"), PlayEventSource::playback);
    EXPECT_TRUE(repository.libraryHasListenActivity());
}

// The same library in both query forms: covered by the browse keys (joined) and with one track's
// key taken off (grouped over the headliner expression).
class MostPlayed : public PlayHistory, public ::testing::WithParamInterface<bool> {};

// The parameter picks the query form, and both must give the same ranking. Only the artist ids may
// differ.
TEST_P(MostPlayed, RanksPlayedVisibleGroupsBySummedPlaysThenNames)
{
    add({"Cher", "Believe", 5});
    add({"Cher", "Unplayed", 0});
    // Played tracks first and last in their albums: a group is kept by its sum, not by one row.
    add({"Beatles", "Abbey Road", 3});
    add({"Beatles", "Abbey Road", 0});
    add({"abba", "Gold", 0});
    const qint64 abbaGold = add({"abba", "Gold", 3});
    add({"abba", "Arrival", 3});
    add({"Zappa", "Hot Rats", 9, true}); // hidden folder
    finalize();
    const bool joined = GetParam();
    // One missing key is enough to end the coverage, so the whole query falls back to the grouped
    // form. execute() also drops the answer remembered before.
    if (!joined)
        execute(QStringLiteral("UPDATE tracks SET browse_album_id = NULL WHERE id = %1").arg(abbaGold));

    const QList<AlbumSummary> albums = repository.mostPlayedAlbums(21);
    // finalize() and execute() emptied the cache, so this value was set by the query just above
    // and shows which form it chose. Without it both parameters could test the same form
    // unnoticed.
    ASSERT_EQ(repository.cachedBrowseForeignKeyCoverage(), joined);
    // Equal sums by artist then title without case: "abba" before "Beatles", "Arrival" before "Gold".
    EXPECT_EQ(describe(albums), (QStringList{"Cher|Believe|1|5", "abba|Arrival|1|3", "abba|Gold|2|3",
                                             "Beatles|Abbey Road|2|3"}));
    // Gold has two tracks; the one added later has the higher id, and is also the one whose key
    // was taken off in the grouped run.
    EXPECT_EQ(albums[2].maxTrackId, abbaGold);
    EXPECT_EQ(describe(repository.mostPlayedAlbums(2)), (QStringList{"Cher|Believe|1|5", "abba|Arrival|1|3"}));

    const QList<ArtistSummary> artists = repository.mostPlayedArtists(21);
    // abba sums Arrival's 3 and Gold's 0 + 3 to 6 and so passes Cher's 5. Cher has two tracks
    // because the unplayed one still counts for the artist, though its album is missing from the
    // album list.
    EXPECT_EQ(describe(artists), (QStringList{"abba|3|6", "Cher|2|5", "Beatles|2|3"}));
    for (const ArtistSummary& artist : artists) {
        // The grouped form works from the names and has no artist id to give.
        EXPECT_EQ(artist.browseArtistId.has_value(), joined) << artist.artist.toStdString();
        EXPECT_FALSE(artist.matchesAsTrackPerformer);
    }
    if (joined)
        EXPECT_EQ(artists[0].browseArtistId, repository.browseArtistId(QStringLiteral("abba")));
    EXPECT_EQ(describe(repository.mostPlayedArtists(1)), (QStringList{"abba|3|6"}));
}

// Bool() runs the test with false and true; the names replace the bare index in the test's name.
INSTANTIATE_TEST_SUITE_P(Forms, MostPlayed, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "joined" : "grouped"; });

TEST_F(PlayHistory, JoinedFormGroupsByBrowseAlbumWhateverTheAlbumText)
{
    // One browse album for both spellings; without keys the grouped form keeps them apart.
    add({"Abba", "Gold", 2});
    // The title ends in two spaces, the only difference from the row above.
    add({"Abba", "Gold  ", 1});
    finalize(true);
    // The per-track keys put both rows in one album: two tracks, 2 + 1 = 3 plays, shown under the
    // unpadded title.
    ASSERT_EQ(describe(repository.mostPlayedAlbums(21)), (QStringList{"Abba|Gold|2|3"}));
    ASSERT_EQ(repository.cachedBrowseForeignKeyCoverage(), true);

    execute(QStringLiteral("UPDATE tracks SET browse_album_id = NULL"));
    // With no keys left the titles are compared as stored, so the album splits into 2 plays and 1,
    // and the padded title keeps its spaces.
    EXPECT_EQ(describe(repository.mostPlayedAlbums(21)), (QStringList{"Abba|Gold|1|2", "Abba|Gold  |1|1"}));
    EXPECT_EQ(repository.cachedBrowseForeignKeyCoverage(), false);
}

} // namespace
} // namespace kavro
