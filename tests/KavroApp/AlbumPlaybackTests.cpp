/*
 * Checks how the library model gets an album's tracks for playback: from its cache, from a
 * prefetch already running or from the database, then cut down to one copy of each song. The tests
 * use an in-memory database and replace the track reader, with semaphores holding a read open
 * while a newer request, a collapse or a commit happens. Results land through the event loop, so
 * waiting here means pumping events. Rows a test adds need finalize() before albums are read.
 * Further tests cover stored format overrides and the choice of the album that follows a completed
 * one.
 */
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/NextAlbumPlaybackContinuation.h"
#include "KavroApp/Model/PlaybackFormatPreferences.h"
#include "LibraryCore/Browse/TrackAlbumVariantGrouping.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Repository/UpsertTracksBatchResult.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/LandOnMain.h"

#include <atomic>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <thread>

using namespace kavro;
using Section = LibraryNavigation::Section;

// Named, not anonymous: in a unity batch another test file's helpers of the same names (titles)
// stand in the anonymous namespace.
namespace album_playback_test {

// Pumps the event loop while it waits, because results from workers land on this thread and a
// plain blocking wait would hold them back. The condition is tested before the deadline, so one
// that already holds succeeds at once. Some callers expect false: they give a short timeout to
// show that something does not happen.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

template <typename T>
T await(QFuture<T> future)
{
    // Events are pumped until the future is finished, as result() alone would block this thread
    // and with it any step of the future that has to run here.
    EXPECT_TRUE(waitFor([&] { return future.isFinished(); }));
    return future.result();
}

QStringList titles(const QList<Track>& tracks)
{
    QStringList list;
    for (const Track& track : tracks)
        list.append(track.title);
    return list;
}

// A track that is in no database; its title is enough to show which list a result came from.
Track fakeTrack(const QString& title)
{
    Track track;
    track.id = -1;
    track.title = title;
    return track;
}

// A model over an in-memory library whose rows go in as the indexer would leave them.
class AlbumPlaybackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the model is built, so that the test's settings are the standard ones
        // from the model's first moment on. TearDown goes the other way round: model first, then
        // the store.
        SettingsStore::setStandard(&settings);
        model = std::make_unique<LibraryModel>();
        model->setDb(database);
        model->setRepository(repository);
        music = addFolder(u"/music"_qs);
    }
    void TearDown() override
    {
        // Lets up to four held reads go, for a test that stopped at a failed ASSERT before its own
        // release; a worker would otherwise stay blocked in acquire() for good.
        release.release(4);
        model.reset();
        SettingsStore::setStandard(nullptr);
    }
    // Album track reads from here on wait for release, with reading set once one has read.
    void holdAlbumTrackReads()
    {
        model->setAlbumTracksReader([this](LibraryRepository& repo, const ArtworkKey& named, auto folder) {
            // The rows are read before the wait, so the held list shows the library as it was
            // before whatever the test does next. That makes it stale once a commit follows.
            QList<Track> tracks = repo.tracksForAlbumArtist(named, folder);
            reading = true;
            release.acquire();
            return tracks;
        });
    }
    // Starts at zero, and each release() lets one held read through.
    QSemaphore release;
    // Written by the reading thread and polled by the test, hence atomic. It is not reset, so
    // within a test it marks only the first held read.
    std::atomic_bool reading = false;

    // Adds a visible folder and returns its row id. The id is fetched inside the same write,
    // because last_insert_rowid() belongs to the connection and a later insert on it would replace
    // the value.
    qint64 addFolder(const QString& prefix)
    {
        return database->dbWriter->write([&](Connection& db) {
            db.run(u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                   " VALUES (?, x'00', ?, 0, 1)"_qs,
                   prefix, prefix);
            return db.fetchOneInt64(u"SELECT last_insert_rowid()"_qs).value_or(0);
        });
    }

    // Stores one track and returns its id; without a folder it goes into the one made in SetUp.
    // The album artist is written only into the tag JSON and only when given. The length follows
    // from the track number, so two copies of track 1 both last 201 seconds while track 2 lasts
    // 202.
    qint64 add(const QString& artist, const QString& album, const QString& title, int number, const QString& path,
               std::optional<qint64> folder = std::nullopt, const QString& albumArtist = {})
    {
        TrackRecord record;
        if (!albumArtist.isEmpty())
            record.canonicalTags = uR"({"album_artist":"%1","artists":[],"genres":[],"performers":[]})"_qs.arg(albumArtist);
        record.path = path;
        record.title = title;
        record.artist = artist;
        record.album = album;
        record.durationSeconds = 200 + number;
        record.trackNumber = number;
        record.libraryFolderId = folder.value_or(music);
        database->dbWriter->write([&](Connection& db) { record.insert(db); });
        // The insert fills in the id, so this may be read only after the write.
        return *record.id;
    }

    // Call after the last add() and before albums are read. It rebuilds the display artists and
    // the browse keys derived from the raw rows in one write, then drops the coverage answer the
    // repository may have cached before those rows were there.
    void finalize()
    {
        database->dbWriter->write([](Connection& db) {
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        });
        repository->invalidateBrowseForeignKeyCoverageCache();
        model->invalidateExpandedAlbumTracks(); // the rows above are set-up, not the change under test
    }

    static QString key(const QString& artist, const QString& album) { return ArtworkKey::storageKey(artist, album); }

    // The order of these members matters: the repository is built from the database declared above
    // it, and the settings store is declared before the model that runs on it, so it is destroyed
    // later.
    InMemorySettingsStore settings;
    std::shared_ptr<LibraryDatabase> database = LibraryDatabase::openInMemoryForDiagnostics();
    std::shared_ptr<LibraryRepository> repository = std::make_shared<LibraryRepository>(database);
    std::unique_ptr<LibraryModel> model;
    qint64 music = 0;
};

TEST_F(AlbumPlaybackTest, CacheEvictsTheAlbumStoredOrTouchedLongestAgo)
{
    struct Case {
        const char* name;
        std::function<void(LibraryModel&)> beforeTheLast; // after 64 albums "a0".."a63" were stored
        QString evicted;
    };
    // The limit is 64 albums. With a0 to a63 stored, a0 is the oldest and goes when a64 arrives;
    // if a0 was touched in between, a1 has become the oldest and goes instead.
    const QList<Case> cases = {
        {"oldest goes", [](LibraryModel&) {}, u"a0"_qs},
        {"touch saves", [](LibraryModel& m) { m.touchExpandedAlbumTracksCache(u"a0"_qs); }, u"a1"_qs},
        {"storing again only touches",
         [](LibraryModel& m) { m.storeExpandedAlbumTracksCache(u"a0"_qs, {fakeTrack(u"newer"_qs)}); }, u"a1"_qs},
    };
    for (const Case& c : cases) {
        LibraryModel m;
        for (int i = 0; i < 64; ++i)
            m.storeExpandedAlbumTracksCache(u"a%1"_qs.arg(i), {fakeTrack(u"old"_qs)});
        c.beforeTheLast(m);
        m.storeExpandedAlbumTracksCache(u"a64"_qs, {});
        EXPECT_EQ(m.expandedAlbumTracksCache.size(), 64) << c.name;
        EXPECT_FALSE(m.expandedAlbumTracksCache.contains(c.evicted)) << c.name;
        // The order list has to shrink together with the map, or a later eviction would pick a key
        // that is already gone.
        EXPECT_EQ(m.expandedAlbumTracksCacheOrder.size(), 64) << c.name;
        EXPECT_EQ(m.expandedAlbumTracksCacheOrder.constLast(), u"a64"_qs) << c.name;
        // Where a0 survived it must still hold "old": storing a key that is present moves it to
        // the young end but does not replace its tracks.
        if (c.evicted == u"a1")
            EXPECT_EQ(titles(m.expandedAlbumTracksCache.value(u"a0"_qs)), QStringList{u"old"_qs}) << c.name;
    }
}

// The panel's read is held open while something else happens, then released.
TEST_F(AlbumPlaybackTest, PanelLoadAppliesOnlyWhatIsStillWanted)
{
    add(u"A"_qs, u"First"_qs, u"a1"_qs, 1, u"/music/a1.mp3"_qs);
    add(u"B"_qs, u"Second"_qs, u"b1"_qs, 1, u"/music/b1.mp3"_qs);
    finalize();

    struct Case {
        const char* name;
        std::function<void(LibraryModel&)> duringFirstRead;
        QStringList applied; // the panel's tracks at the end
        std::optional<QString> error;
    };
    const QList<Case> cases = {
        {"newer request wins",
         [](LibraryModel& m) {
             m.albumsExpanded = ArtworkKey{u"B"_qs, u"Second"_qs};
             // Runs while the worker is still inside the read of "First". The pending slot now
             // names the second album, so the result of the first read is no longer wanted when it
             // comes.
             m.pendingExpandedAlbumTracksLoad = {{u"B"_qs, u"Second"_qs}, key(u"B"_qs, u"Second"_qs), 0};
             m.ensureExpandedAlbumTracksLoadWorker();
         },
         {u"b1"_qs}, std::nullopt},
        {"collapsed", [](LibraryModel& m) { m.albumsExpanded.reset(); }, {}, std::nullopt},
        {"read fails", [](LibraryModel&) {}, {}, u"disk gone"_qs},
    };
    for (const Case& c : cases) {
        model->albumsExpanded = ArtworkKey{u"A"_qs, u"First"_qs};
        model->setAlbumsExpandedTracks({});
        model->setAlbumsExpandedTracksLoading(true);
        model->setLastError(std::nullopt);
        // Set as if Play had been pressed before the tracks were there; the failing case checks
        // that the wish is dropped with the load.
        model->playAlbumWhenExpandedTracksLoad = true;
        // An earlier case may have left the second album cached, and a hit would bypass the reader
        // below.
        model->invalidateExpandedAlbumTracks();
        // Made anew for each case, hiding the fixture's semaphore of the same name. The reader
        // refers to these locals, so the load task has to be over before the loop body ends.
        QSemaphore release;
        std::atomic_bool firstReadStarted = false;
        QStringList reads;
        std::mutex readsLock;
        model->setAlbumTracksReader([&](LibraryRepository& repo, const ArtworkKey& named, auto folder) {
            const QString& album = named.album;
            {
                std::lock_guard lock(readsLock);
                reads.append(album);
            }
            // Only the first album's read is held; the read of "Second" goes straight through, so
            // one release is enough for every case.
            if (album == u"First") {
                firstReadStarted = true;
                release.acquire();
                // Thrown after the wait, so the failure comes from a read that was well under way.
                if (c.error)
                    throw std::runtime_error(c.error->toStdString());
            }
            return repo.tracksForAlbumArtist(named, folder);
        });
        int applied = 0;
        // Connected after the panel was cleared above, so that the clearing is not counted.
        const QMetaObject::Connection counting =
            QObject::connect(model.get(), &LibraryModel::albumsExpandedTracksChanged, [&] { ++applied; });

        model->pendingExpandedAlbumTracksLoad = {{u"A"_qs, u"First"_qs}, key(u"A"_qs, u"First"_qs), 0};
        model->ensureExpandedAlbumTracksLoadWorker();
        ASSERT_TRUE(waitFor([&] { return firstReadStarted.load(); })) << c.name;
        c.duringFirstRead(*model);
        release.release();
        ASSERT_TRUE(waitFor([&] { return !model->expandedAlbumTracksLoadTask; })) << c.name;

        EXPECT_EQ(titles(model->albumsExpandedTracks()), c.applied) << c.name;
        QObject::disconnect(counting);
        // The expected lists hold one title or none, so their size is also the number of change
        // signals due: one for "b1", none after a collapse or an error. A second signal would mean
        // the superseded tracks were shown for a moment.
        EXPECT_EQ(applied, c.applied.size()) << c.name << ": the first album's tracks were never shown";
        EXPECT_FALSE(model->expandedAlbumTracksCache.contains(key(u"A"_qs, u"First"_qs))) << c.name;
        if (c.error) {
            EXPECT_FALSE(model->albumsExpandedTracksLoading()) << c.name;
            EXPECT_FALSE(model->playAlbumWhenExpandedTracksLoad) << c.name;
            EXPECT_TRUE(model->lastError().has_value()) << c.name;
        }
    }
}

TEST_F(AlbumPlaybackTest, FormatCopiesOfOneSongResolveToOneTrack)
{
    // The two files differ only in format and share title, track number and length, so they form
    // one slot of the album; "Other" is a slot of its own.
    const qint64 flac = add(u"Artist"_qs, u"Album"_qs, u"Song"_qs, 1, u"/music/Album/01 Song.flac"_qs);
    const qint64 aac = add(u"Artist"_qs, u"Album"_qs, u"Song"_qs, 1, u"/music/Album/01 Song.m4a"_qs);
    add(u"Artist"_qs, u"Album"_qs, u"Other"_qs, 2, u"/music/Album/02 Other.flac"_qs);
    finalize();
    const QString albumKey = key(u"Artist"_qs, u"Album"_qs);

    struct Case {
        const char* name;
        TrackPlaybackVariantPolicy policy;
        TrackPlaybackVariantResolver::OverrideTable overrides;
        qint64 firstId;
    };
    const QList<Case> cases = {
        {"prefer lossless", TrackPlaybackVariantPolicy::preferLossless, {}, flac},
        {"override", TrackPlaybackVariantPolicy::preferLossless, {}, aac}, // override key filled below
    };
    PlaybackFormatPreferencesStore formatPreferences(settings);
    model->playbackFormatPreferences = &formatPreferences;
    for (Case c : cases) {
        if (QLatin1StringView(c.name) == "override") {
            // An override is stored under the album key together with the slot's id, which is
            // known only once the stored tracks have been grouped. "Song" is track 1 and so the
            // first slot.
            const QList<AlbumTrackSlot> slots = TrackAlbumVariantGrouping::slots(repository->tracksForAlbumArtist({u"Artist"_qs, u"Album"_qs}));
            c.overrides.insert(TrackPlaybackVariantResolver::overrideStorageKey(albumKey, slots.constFirst().id), aac);
        }
        formatPreferences.setVariantPolicy(c.policy);
        formatPreferences.setOverrides(c.overrides);
        // Once from the database, once from the cache the first resolution filled.
        for (const char* source : {"database", "cache"}) {
            const QList<Track> tracks = await(model->resolveTracksForAlbumPlayback({u"Artist"_qs, u"Album"_qs}));
            ASSERT_EQ(titles(tracks), (QStringList{u"Song"_qs, u"Other"_qs})) << c.name << " " << source;
            EXPECT_EQ(tracks.constFirst().id, c.firstId) << c.name << " " << source;
        }
        // All three files are cached, not the two chosen ones. The copy is picked after the cache
        // lookup, so a changed preference takes effect without another read.
        EXPECT_EQ(model->expandedAlbumTracksCache.value(albumKey).size(), 3) << c.name << ": raw copies cached";
        // Empties the cache so that the first pass of the next case does read the database.
        model->invalidateExpandedAlbumTracks();
    }

    // Several albums: in the order given; an unknown album adds nothing.
    add(u"Zed"_qs, u"Last"_qs, u"z"_qs, 1, u"/music/z.mp3"_qs);
    finalize();
    // Neither in alphabetical order nor in the order of insertion, with the unknown album in the
    // middle: the result can only match if it follows the request and skips the gap.
    const QList<AlbumSummary> albums = {{.albumKey = key(u"Zed"_qs, u"Last"_qs), .album = u"Last"_qs, .artist = u"Zed"_qs},
                                        {.albumKey = key(u"No"_qs, u"Such"_qs), .album = u"Such"_qs, .artist = u"No"_qs},
                                        {.albumKey = albumKey, .album = u"Album"_qs, .artist = u"Artist"_qs}};
    EXPECT_EQ(titles(await(model->resolveTracksForAlbumsPlayback(albums))), (QStringList{u"z"_qs, u"Song"_qs, u"Other"_qs}));
    EXPECT_TRUE(await(model->resolveTracksForAlbumsPlayback({})).isEmpty());
    // Again with both albums cached around the unknown one: the cached ones are merged on a worker,
    // in the same order and with the same copy chosen.
    ASSERT_TRUE(model->expandedAlbumTracksCache.contains(albumKey));
    // With the override gone the lossless policy decides again, so the merge of cached lists has
    // to yield the FLAC copy, at index 1 behind "z".
    formatPreferences.setOverrides({}); // the loop left the override to the copy in AAC
    const QList<Track> again = await(model->resolveTracksForAlbumsPlayback(albums));
    EXPECT_EQ(titles(again), (QStringList{u"z"_qs, u"Song"_qs, u"Other"_qs}));
    EXPECT_EQ(again.value(1).id, flac);
    // Read from the database again, with the caller's own landing on the result (as the bulk
    // actions attach one): every album still arrives, not only the first.
    model->invalidateExpandedAlbumTracks();
    // Stays unset until the landing has run, which keeps "never arrived" apart from "arrived
    // empty".
    std::optional<QStringList> continued;
    landWhenFinished(model->resolveTracksForAlbumsPlayback(albums), model.get(), [&continued](const QList<Track>& tracks) {
        continued = titles(tracks);
    });
    const QDeadlineTimer deadline(10000);
    while (!continued && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(continued, std::optional(QStringList{u"z"_qs, u"Song"_qs, u"Other"_qs}));
}

// Stored overrides are whole 64-bit numbers or none at all; found by fuzzing: 1e30 was converted
// to 64 bits unchecked.
TEST(PlaybackFormatPreferences, OverridesOutsideSixtyFourBitsSpoilTheTable)
{
    InMemorySettingsStore settings;
    // The first row shows that whole numbers in range are kept, negative ones too.
    // 9223372036854775808 is one above the largest signed 64-bit value, so it tests the exact
    // upper border, where the two 1e30 rows lie far outside.
    const struct {
        const char* json;
        qsizetype size;
    } cases[] = {
        {R"({"a":42,"b":-7})", 2},
        {R"({"a":1e30})", 0},
        {R"({"a":-1e30})", 0},
        {R"({"a":9223372036854775808})", 0},
        {R"({"a":1.5})", 0},
        {R"({"a":"42"})", 0},
    };
    for (const auto& c : cases) {
        settings.setBytes(PlaybackFormatPreferences::overridesKey, QByteArray(c.json));
        EXPECT_EQ(PlaybackFormatPreferences::loadOverrides(settings).size(), c.size) << c.json;
    }
}

TEST_F(AlbumPlaybackTest, ChosenLibraryFolderBypassesTheCache)
{
    const qint64 other = addFolder(u"/other"_qs);
    add(u"Artist"_qs, u"Album"_qs, u"in music"_qs, 1, u"/music/1.mp3"_qs);
    add(u"Artist"_qs, u"Album"_qs, u"in other"_qs, 2, u"/other/2.mp3"_qs, other);
    finalize();
    model->setLibraryFolders(repository->allLibraryFolders());
    const QString albumKey = key(u"Artist"_qs, u"Album"_qs);

    struct Case {
        const char* name;
        Section section;
        std::optional<qint64> folder;
        QStringList played;
        bool cacheUsed;
    };
    // The folder narrows the tracks only when the library section is showing and a folder is
    // chosen. In the other two rows the cache may answer, and the expected title is that of the
    // planted entry below.
    const QList<Case> cases = {
        {"library section, folder chosen", Section::library, other, {u"in other"_qs}, false},
        {"library section, whole library", Section::library, std::nullopt, {u"cached"_qs}, true},
        {"other section ignores the folder", Section::albums, other, {u"cached"_qs}, true},
    };
    for (const Case& c : cases) {
        model->invalidateExpandedAlbumTracks();
        model->navigation.setSection(c.section);
        model->setSelectedLibraryFolderId(c.folder);
        // Nothing cached for the album: a scoped read must not fill the cache.
        const QList<Track> uncached = await(model->resolveTracksForAlbumPlayback({u"Artist"_qs, u"Album"_qs}));
        EXPECT_EQ(model->expandedAlbumTracksCache.contains(albumKey), c.cacheUsed) << c.name;
        // Compared only for the scoped row. In the others this first read returns the album's real
        // tracks, while the expected title belongs to the entry that is planted afterwards.
        if (!c.cacheUsed)
            EXPECT_EQ(titles(uncached), c.played) << c.name;

        model->invalidateExpandedAlbumTracks();
        // This title is not in the database, so getting "cached" back proves that the cache
        // answered, and "in other" proves that the database was read past it.
        model->storeExpandedAlbumTracksCache(albumKey, {fakeTrack(u"cached"_qs)});
        EXPECT_EQ(titles(await(model->resolveTracksForAlbumPlayback({u"Artist"_qs, u"Album"_qs}))), c.played) << c.name;
        // The scoped read must leave the planted entry alone as well, or the album would later
        // play with only one folder's tracks.
        EXPECT_EQ(titles(model->expandedAlbumTracksCache.value(albumKey)), QStringList{u"cached"_qs}) << c.name;
    }

    // The filter keeps the chosen folder's files only, the folder's own path and its neighbours apart.
    model->navigation.setSection(Section::library);
    model->setSelectedLibraryFolderId(other);
    // With the folder /other, "/other2/1.mp3" starts with the same letters but lies next to it and
    // is dropped, while "/music/../other/2.mp3" resolves to "/other/2.mp3" and is kept. A plain
    // prefix comparison would get both wrong.
    Track inside = fakeTrack(u"inside"_qs), sibling = fakeTrack(u"sibling"_qs), dotted = fakeTrack(u"dotted"_qs);
    inside.path = u"/other/x/1.mp3"_qs;
    sibling.path = u"/other2/1.mp3"_qs;
    dotted.path = u"/music/../other/2.mp3"_qs;
    EXPECT_EQ(titles(model->filterTracksToSelectedLibraryFolderIfNeeded({inside, sibling, dotted})),
              (QStringList{u"inside"_qs, u"dotted"_qs}));
}

TEST_F(AlbumPlaybackTest, TrackChangingCommitsEmptyTheCache)
{
    const qint64 id = add(u"Artist"_qs, u"Album"_qs, u"Song"_qs, 1, u"/music/1.mp3"_qs);
    finalize();
    const QString albumKey = key(u"Artist"_qs, u"Album"_qs);

    struct Case {
        const char* name;
        std::function<void()> commit;
        bool empties;
    };
    // The cases build on each other, so their order counts: the first adds the track whose id is
    // id + 1, the second renames the track id, and the third plays and deletes the one added by
    // the first.
    const QList<Case> cases = {
        {"indexing batch (indexer thread)",
         [&] {
             // The commit is made on another thread, so word of it has to reach the model's
             // thread; the check after the case therefore waits with events pumped.
             std::thread indexer([&] {
                 TrackRecord record;
                 record.path = u"/music/2.mp3"_qs;
                 record.title = u"New"_qs;
                 record.artist = u"Artist"_qs;
                 record.album = u"Album"_qs;
                 record.libraryFolderId = music;
                 repository->upsertTracksBatch({record}, true);
             });
             indexer.join();
         },
         true},
        {"tag edit", [&] { database->dbWriter->write([&](Connection& db) { db.run(u"UPDATE tracks SET title = 'Re' WHERE id = ?"_qs, id); }); }, true},
        // A played track: its play_events rows go in the same commit as the track.
        {"removal of a played track",
         [&] {
             repository->recordQualifiedPlay(id + 1, QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc(), PlayEventSource::unknown);
             ASSERT_EQ(database->dbWriter->read([&](Connection& db) {
                 return db.fetchOneInt64(u"SELECT count(*) FROM play_events WHERE track_id = ?"_qs, id + 1).value_or(0);
             }), 1);
             // The play just recorded is a commit too, and it must not have emptied the cache;
             // otherwise the deletion below would prove nothing.
             ASSERT_TRUE(model->expandedAlbumTracksCache.contains(albumKey)) << "a listen keeps the cache";
             database->dbWriter->write([&](Connection& db) { db.run(u"DELETE FROM tracks WHERE id = ?"_qs, id + 1); });
         },
         true},
        {"listen", [&] { repository->recordQualifiedPlay(id, QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc(), PlayEventSource::unknown); }, false},
    };
    for (const Case& c : cases) {
        // Fills the cache again before each case, so that an empty cache afterwards can only come
        // from that case's commit.
        ASSERT_FALSE(await(model->resolveTracksForAlbumPlayback({u"Artist"_qs, u"Album"_qs})).isEmpty()) << c.name;
        ASSERT_TRUE(model->expandedAlbumTracksCache.contains(albumKey)) << c.name;
        c.commit();
        // A listen leaves the tracks as they are, so there the cache has to stay filled for the
        // whole 200 ms.
        if (c.empties)
            EXPECT_TRUE(waitFor([&] { return model->expandedAlbumTracksCache.isEmpty(); })) << c.name;
        else
            EXPECT_FALSE(waitFor([&] { return model->expandedAlbumTracksCache.isEmpty(); }, 200)) << c.name;
    }
    // "New" was deleted by the third case and "Song" renamed by the second, so a fresh read finds
    // one title.
    EXPECT_EQ(titles(await(model->resolveTracksForAlbumPlayback({u"Artist"_qs, u"Album"_qs}))), QStringList{u"Re"_qs});

    // A prefetch that read before the commit neither stays registered nor stores its stale list.
    model->invalidateExpandedAlbumTracks();
    holdAlbumTrackReads();
    model->prefetchExpandedAlbumTracks({u"Artist"_qs, u"Album"_qs});
    ASSERT_TRUE(waitFor([&] { return reading.load(); }));
    // Committed while the prefetch holds a list that still says "Re".
    database->dbWriter->write([&](Connection& db) { db.run(u"UPDATE tracks SET title = 'Later' WHERE id = ?"_qs, id); });
    // No events are pumped in between, so a commit made on this thread has to drop the prefetch
    // before write() returns.
    EXPECT_TRUE(model->expandedAlbumTracksPrefetchTasks.isEmpty());
    release.release();
    QCoreApplication::processEvents();
    // The released read now finishes with its outdated list. Time is given for it to land, as
    // checking at once could miss a late store.
    EXPECT_FALSE(waitFor([&] { return !model->expandedAlbumTracksCache.isEmpty(); }, 300));

    // The tables named by a commit decide whether cached tracks are dropped: playlists do not
    // touch an album's tracks, library folders do.
    EXPECT_FALSE(LibraryModel::commitChangesAlbumTracks({u"playlists"_qs}));
    EXPECT_TRUE(LibraryModel::commitChangesAlbumTracks({u"library_folders"_qs}));
}

// A Play and the album's page that both join a prefetch still in flight each get its tracks, and
// the prefetch still stores them: a future keeps one continuation, so joining by then() dropped all
// but the last.
TEST_F(AlbumPlaybackTest, APlayAndAnOpenedPageJoiningOneRunningPrefetchEachGetItsTracks)
{
    add(u"Artist"_qs, u"Album"_qs, u"One"_qs, 1, u"/music/1.mp3"_qs);
    add(u"Artist"_qs, u"Album"_qs, u"Two"_qs, 2, u"/music/2.mp3"_qs);
    finalize();
    const QString albumKey = ArtworkKey::storageKey(u"Artist"_qs, u"Album"_qs);
    holdAlbumTrackReads();
    model->prefetchExpandedAlbumTracks({u"Artist"_qs, u"Album"_qs});
    ASSERT_TRUE(waitFor([&] { return reading.load(); }));
    // Both this and the page opened next come while the prefetch is blocked, so the cache cannot
    // serve them yet.
    QFuture<QList<Track>> play = model->resolveTracksForAlbumPlayback({u"Artist"_qs, u"Album"_qs});
    model->openAlbumDetail({u"Artist"_qs, u"Album"_qs});
    ASSERT_TRUE(model->expandedAlbumTracksPrefetchTasks.contains(albumKey)) << "the page joined the prefetch";
    // A single permit: if Play or the page had begun another read through the held reader, that
    // read would stay blocked and its wait below would run out.
    release.release();

    EXPECT_EQ(titles(await(play)), (QStringList{u"One"_qs, u"Two"_qs}));
    const auto pageTracks = [&] {
        const auto& context = model->navigation.drillContext();
        return context ? titles(context->tracks) : QStringList();
    };
    // The page gets its tracks separately from Play, so the finished future does not yet say that
    // they are there.
    EXPECT_TRUE(waitFor([&] { return !pageTracks().isEmpty(); }));
    EXPECT_EQ(pageTracks(), (QStringList{u"One"_qs, u"Two"_qs}));
    EXPECT_TRUE(model->expandedAlbumTracksCache.contains(albumKey));
    EXPECT_TRUE(model->expandedAlbumTracksPrefetchTasks.isEmpty());
}

TEST_F(AlbumPlaybackTest, NextAlbumFollowsACompleteAlbum)
{
    const qint64 a1 = add(u"Abba"_qs, u"Arrival"_qs, u"a1"_qs, 1, u"/music/a1.mp3"_qs);
    const qint64 a2 = add(u"Abba"_qs, u"Arrival"_qs, u"a2"_qs, 2, u"/music/a2.mp3"_qs);
    const qint64 g1 = add(u"Abba"_qs, u"Gold"_qs, u"g1"_qs, 1, u"/music/g1.mp3"_qs);
    const qint64 z1 = add(u"Zappa"_qs, u"Hot Rats"_qs, u"z1"_qs, 1, u"/music/z1.mp3"_qs);
    // An album with guests on some tracks, and a compilation of several artists: each one album in
    // the grid, under its album artist (the albums sort Abba, Ada Lune, the compilation, Zappa).
    const QString ada = u"Ada Lune"_qs;
    // The last argument is the album artist. Track artists differ within "Tin Roof" and "Weather
    // Mix", so grouping by track artist would split them, and a full album would look like a
    // partial one.
    const qint64 t1 = add(ada, u"Tin Roof"_qs, u"t1"_qs, 1, u"/music/t1.mp3"_qs, {}, ada);
    const qint64 t2 = add(u"Ada Lune & Ben Marr"_qs, u"Tin Roof"_qs, u"t2"_qs, 2, u"/music/t2.mp3"_qs, {}, ada);
    const qint64 t3 = add(u"Ben Marr"_qs, u"Tin Roof"_qs, u"t3"_qs, 3, u"/music/t3.mp3"_qs, {}, ada);
    const qint64 w1 = add(u"Cleo"_qs, u"Weather Mix"_qs, u"w1"_qs, 1, u"/music/w1.mp3"_qs, {}, u"Various Artists"_qs);
    const qint64 w2 = add(u"Dax"_qs, u"Weather Mix"_qs, u"w2"_qs, 2, u"/music/w2.mp3"_qs, {}, u"Various Artists"_qs);
    finalize();
    // Reads the stored row back, so the sources carry what the database holds after finalize();
    // the id has to exist, as the result is dereferenced.
    const auto track = [&](qint64 id) { return *repository->track(id); };

    struct Case {
        const char* name;
        QList<Track> source;
        Track finished;
        std::optional<QStringList> next;
    };
    // Playback goes on only if the source holds every track of exactly one album, in any order,
    // and the finished track is the last of the source. With {a2, a1} that is a1, so "Gold"
    // follows; with {a1, a2} and a1 finished there is still a track to come, so no album is
    // offered.
    const QList<Case> cases = {
        {"complete album: the next in album order", {track(a1), track(a2)}, track(a2), QStringList{u"g1"_qs}},
        {"played out of order still complete", {track(a2), track(a1)}, track(a1), QStringList{u"g1"_qs}},
        {"last album wraps to the first", {track(z1)}, track(z1), QStringList{u"a1"_qs, u"a2"_qs}},
        {"partial album stops", {track(a1)}, track(a1), std::nullopt},
        {"ended before the source's last track", {track(a1), track(a2)}, track(a1), std::nullopt},
        {"two albums stop", {track(a1), track(a2), track(g1)}, track(g1), std::nullopt},
        {"three track artists, one album", {track(t1), track(t2), track(t3)}, track(t3), QStringList{u"w1"_qs, u"w2"_qs}},
        {"a compilation", {track(w1), track(w2)}, track(w2), QStringList{u"z1"_qs}},
        {"part of the album with guests stops", {track(t2), track(t3)}, track(t3), std::nullopt},
        {"empty source", {}, track(a1), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QList<Track>> next =
            NextAlbumPlaybackContinuation::tracksAfterCompletingAlbum(*repository, c.finished, c.source);
        // Having no value means that playback stops. Titles are compared only when both sides have
        // a list, as a mismatch is already reported here.
        EXPECT_EQ(next.has_value(), c.next.has_value()) << c.name;
        if (next && c.next)
            EXPECT_EQ(titles(*next), *c.next) << c.name;
    }
}

} // namespace album_playback_test
