// The genre list's albums per genre and the first-screen genre prefetch: which extra genres are
// read and in what order, the wait for the default genre on the scheduler (ended by its albums or
// after 100 polls), cancellation, the list fingerprint that pins and counts change, the
// thirteen-genre limit, and superseded or retagged reads.
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"

#include <gtest/gtest.h>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <QTest>

using namespace kavro;

namespace {

// The fake reader and the assertions both build albums here, so a whole-value comparison shows
// which genre's read arrived. "Rock" gives the album "Rock album" by "Band".
AlbumSummary prefetchAlbum(const QString& genre)
{
    AlbumSummary album;
    album.artist = u"Band"_qs;
    album.album = genre + u" album"_qs;
    album.albumKey = ArtworkKey::storageKey(album.artist, album.album);
    album.trackCount = 3;
    return album;
}

// A Qt message handler is a plain function pointer that carries no object, so the captured lines
// live in a global. SetUp empties it for each test.
QStringList g_prefetchPerfLines;

void capturePrefetchPerfLine(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    // The category may be null, so it is tested before it is compared. Messages of other
    // categories are dropped while this handler is installed.
    if (context.category && QByteArray(context.category) == "kavro.perf")
        g_prefetchPerfLines.append(message);
}

} // namespace

// Genre album reads as the model's worker runs them: each genre read is recorded, and a held genre
// waits until the test releases it.
class PrefetchAlbumReads {
public:
    // The returned function keeps a pointer to this object, so the object must outlive every read
    // the model starts with it.
    LibraryModel::GenreAlbumsReader reader()
    {
        return [this](LibraryRepository&, const QString& genre) {
            std::unique_lock lock(m_mutex);
            // Recorded before the wait, so read() tells that a genre's read has begun, not that it
            // has finished.
            m_read.append(genre);
            m_cv.notify_all();
            // Waiting gives up the mutex, which lets the test call hold, release and read while a
            // worker is blocked here. A genre that is not held passes straight through.
            m_cv.wait(lock, [&] { return !m_held.contains(genre); });
            return QList<AlbumSummary>{prefetchAlbum(genre)};
        };
    }
    // Call this before the read begins; a read that is already past its wait is not held back.
    void hold(const QString& genre)
    {
        std::lock_guard lock(m_mutex);
        m_held.append(genre);
    }
    void release(const QString& genre)
    {
        std::lock_guard lock(m_mutex);
        // One release undoes repeated holds, and releasing a genre that was never held changes
        // nothing. TearDown relies on the latter.
        m_held.removeAll(genre);
        m_cv.notify_all();
    }
    QStringList read()
    {
        // A worker may be appending at this moment, so the list is copied under the lock.
        std::lock_guard lock(m_mutex);
        return m_read;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    QStringList m_read;
    QStringList m_held;
};

class GenreListPrefetchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SettingsStore::setStandard(&settings);
        model = std::make_unique<LibraryModel>(scheduler);
        model->setDb(database);
        model->setRepository(std::make_shared<LibraryRepository>(database));
        model->setGenreAlbumsReader(reads.reader());
        // The default genre is too small to be an extra; Rock and Jazz tie at 100 from 2000.
        model->setGenres({{u"Ambient"_qs, 50, 4}, {u"Rock"_qs, 2100, 9}, {u"Jazz"_qs, 1900, 7}, {u"Pop"_qs, 500, 8}});
        // Cleared after the model is set up, so a test sees only the lines logged from its own
        // body.
        g_prefetchPerfLines.clear();
        previousHandler = qInstallMessageHandler(capturePrefetchPerfLine);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previousHandler);
        // A worker still held in the reader would otherwise stay blocked on a condition variable
        // that is about to be destroyed with the fixture.
        for (const QString& genre : {u"Ambient"_qs, u"Rock"_qs, u"Jazz"_qs, u"Pop"_qs})
            reads.release(genre);
        // The model goes before the reader it calls. Left to member order, reads would be
        // destroyed first, because it is declared after model.
        model.reset();
        SettingsStore::setStandard(nullptr);
    }

    // Runs the event loop while waiting, so results that workers post to this thread can arrive.
    // Returns false after five seconds, hence the ASSERT_TRUE around its calls.
    static bool settle(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }
    // Each step moves the manual clock by 0.02 and lets the prefetch poll once. No real time
    // passes: 100 polls are 2 seconds on this clock.
    void poll(int times)
    {
        for (int i = 0; i < times; ++i)
            scheduler.advance(0.02);
    }

    InMemorySettingsStore settings;
    ManualScheduler scheduler;
    std::shared_ptr<LibraryDatabase> database = LibraryDatabase::openInMemoryForDiagnostics();
    std::unique_ptr<LibraryModel> model;
    PrefetchAlbumReads reads;
    QtMessageHandler previousHandler = nullptr;
};


TEST(GenreListPrefetchCandidatesTest, TypicalSizesOnlyNearestTwoThousandFirstAtMostTwo)
{
    using Tags = QList<BrowseTagSummary>;
    // An empty selection means that no genre is selected. The cached names reach the function
    // through a predicate, so these cases need no model.
    struct Case {
        const char* what;
        Tags genres;
        std::optional<QString> selection;
        QStringList cached, expected;
    };
    // Candidates are ordered by distance from 2000 tracks. In "nearest first, two taken" the
    // distances are a 5000, b 500, c 1700 and d 10, so d and b are taken. The bounds 200 and 8000
    // are themselves allowed.
    const Case cases[] = {
        {"sizes at the bounds", Tags{{u"a"_qs, 199, 1}, {u"b"_qs, 200, 2}, {u"c"_qs, 8000, 3}, {u"d"_qs, 8001, 4}}, {}, {},
         {u"b"_qs, u"c"_qs}},
        {"Unknown in any case", Tags{{u"Unknown"_qs, 2000, 1}, {u"UNKNOWN"_qs, 2000, 2}, {u"Rock"_qs, 5000, 3}}, {}, {},
         {u"Rock"_qs}},
        {"the selection", Tags{{u"Jazz"_qs, 2000, 1}, {u"Rock"_qs, 3000, 2}, {u"Pop"_qs, 4000, 3}}, u"Jazz"_qs, {},
         {u"Rock"_qs, u"Pop"_qs}},
        {"the selection matches exactly", Tags{{u"jazz"_qs, 2000, 1}}, u"Jazz"_qs, {}, {u"jazz"_qs}},
        {"a tie keeps list order", Tags{{u"x"_qs, 2100, 1}, {u"y"_qs, 1900, 2}}, {}, {}, {u"x"_qs, u"y"_qs}},
        {"a tie keeps list order, reversed", Tags{{u"y"_qs, 1900, 1}, {u"x"_qs, 2100, 2}}, {}, {}, {u"y"_qs, u"x"_qs}},
        {"nearest first, two taken",
         Tags{{u"a"_qs, 7000, 1}, {u"b"_qs, 2500, 2}, {u"c"_qs, 300, 3}, {u"d"_qs, 1990, 4}}, {}, {}, {u"d"_qs, u"b"_qs}},
        {"already cached", Tags{{u"a"_qs, 2000, 1}, {u"b"_qs, 2500, 2}, {u"c"_qs, 300, 3}}, {}, {u"a"_qs},
         {u"b"_qs, u"c"_qs}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LibraryModel::genreListPrefetchCandidates(c.genres, c.selection,
                                                            [&](const QString& name) { return c.cached.contains(name); }),
                  c.expected);
    }
}

TEST_F(GenreListPrefetchTest, TheDefaultGenreLoadsQuietlyTheWaitEndsWithItsAlbumsThenTwoExtrasAreCached)
{
    // Held before the prefetch starts, so the state during the wait can be examined for as long as
    // needed.
    reads.hold(u"Ambient"_qs);
    QFuture<void> run = model->prefetchDefaultGenreListAlbumsIfNeeded();
    EXPECT_EQ(model->genreListSelection(), u"Ambient"_qs) << "the first genre of the list becomes the selection";
    EXPECT_FALSE(model->genreListAlbumsLoading()) << "no loading chrome on the first screen";
    poll(10);
    EXPECT_FALSE(model->genreListAlbumsShowsSkeleton());
    EXPECT_FALSE(run.isFinished());
    ASSERT_TRUE(settle([&] { return !reads.read().isEmpty(); }));
    QTest::qWait(20); // room for a wrongly started extra read to show
    EXPECT_EQ(reads.read(), QStringList{u"Ambient"_qs}) << "the extras wait for the default genre";

    reads.release(u"Ambient"_qs);
    // The albums reach the column through the event loop, but the run notices them only at a
    // scheduler poll. That is why poll(1) follows before the run can finish.
    ASSERT_TRUE(settle([&] { return !model->genreDrillAlbums().isEmpty(); }));
    EXPECT_EQ(model->genreDrillAlbums(), QList<AlbumSummary>{prefetchAlbum(u"Ambient"_qs)});
    poll(1); // the next poll sees them
    ASSERT_TRUE(settle([&] { return run.isFinished(); }));
    EXPECT_EQ(reads.read(), (QStringList{u"Ambient"_qs, u"Rock"_qs, u"Jazz"_qs})) << "equally near 2000: list order";
    EXPECT_TRUE(model->genreListAlbumsCacheAnswers(u"Rock"_qs));
    EXPECT_TRUE(model->genreListAlbumsCacheAnswers(u"Jazz"_qs));
    EXPECT_FALSE(model->genreListAlbumsCacheAnswers(u"Pop"_qs));
    // The default genre logs a line without a count; each extra logs its album count once it is
    // cached, in reading order.
    EXPECT_EQ(g_prefetchPerfLines, (QStringList{u"firstScreenPrefetch.genreAlbums genre=Ambient"_qs,
                                                u"firstScreenPrefetch.genreAlbumsCache genre=Rock albums=1"_qs,
                                                u"firstScreenPrefetch.genreAlbumsCache genre=Jazz albums=1"_qs}));

    // Again: nothing cached is read twice; the next candidate is.
    run = model->prefetchDefaultGenreListAlbumsIfNeeded();
    // No poll is needed this time, since the default genre's albums are already there. With Rock
    // and Jazz cached, Pop at 500 tracks is the one candidate left.
    ASSERT_TRUE(settle([&] { return run.isFinished(); }));
    EXPECT_EQ(reads.read(), (QStringList{u"Ambient"_qs, u"Rock"_qs, u"Jazz"_qs, u"Pop"_qs}));
}

TEST_F(GenreListPrefetchTest, TheWaitForTheDefaultGenreGivesUpAfterAHundredPolls)
{
    reads.hold(u"Ambient"_qs);
    QFuture<void> run = model->prefetchDefaultGenreListAlbumsIfNeeded();
    // One short of the limit: the run must still be waiting after 99 polls, and the single poll
    // further down is the hundredth.
    poll(99);
    ASSERT_TRUE(settle([&] { return !reads.read().isEmpty(); }));
    QTest::qWait(20); // room for a wrongly started extra read to show
    EXPECT_EQ(reads.read(), QStringList{u"Ambient"_qs});
    poll(1);
    ASSERT_TRUE(settle([&] { return run.isFinished(); }));
    // Rock and Jazz are read while Ambient's read is still blocked, so a stuck genre does not hold
    // up the others.
    EXPECT_EQ(reads.read(), (QStringList{u"Ambient"_qs, u"Rock"_qs, u"Jazz"_qs}));
    EXPECT_TRUE(model->genreDrillAlbums().isEmpty());

    // The slow read still lands in the column when it comes.
    reads.release(u"Ambient"_qs);
    ASSERT_TRUE(settle([&] { return !model->genreDrillAlbums().isEmpty(); }));
}

TEST_F(GenreListPrefetchTest, TheWaitAlsoEndsWhenTheDefaultGenreOnlyReachesTheCache)
{
    reads.hold(u"Ambient"_qs);
    QFuture<void> run = model->prefetchDefaultGenreListAlbumsIfNeeded();
    // The user picks another genre meanwhile: the default genre's read no longer shows.
    model->setGenreListSelection(u"Pop"_qs);
    // Loading follows the current selection, so it ends with Pop's albums although Ambient's read
    // is still held.
    ASSERT_TRUE(settle([&] { return !model->genreListAlbumsLoading(); }));
    reads.release(u"Ambient"_qs);
    ASSERT_TRUE(settle([&] { return model->genreListAlbumsCacheAnswers(u"Ambient"_qs); }));
    EXPECT_EQ(model->genreDrillAlbums(), QList<AlbumSummary>{prefetchAlbum(u"Pop"_qs)});
    poll(1);
    ASSERT_TRUE(settle([&] { return run.isFinished(); }));
    // The first two entries are Ambient and Pop, whose reads may be recorded in either order
    // because they run on workers. They are skipped, and the order of the extras is compared.
    EXPECT_EQ(reads.read().mid(2), (QStringList{u"Rock"_qs, u"Jazz"_qs})) << "the extras leave out the new selection";
}

TEST_F(GenreListPrefetchTest, CancellingStopsTheWaitAndTheExtras)
{
    // During the wait: the next poll ends the run and no extra is read.
    reads.hold(u"Ambient"_qs);
    CancelToken waiting;
    QFuture<void> run = model->prefetchDefaultGenreListAlbumsIfNeeded(waiting);
    poll(3);
    waiting.cancel();
    // The cancelled wait ends inside this poll, so the next line can check the run without running
    // the event loop.
    poll(1);
    EXPECT_TRUE(run.isFinished());
    reads.release(u"Ambient"_qs);
    // Cancelling ends the wait but not the default genre's own read, which still fills the column.
    ASSERT_TRUE(settle([&] { return !model->genreDrillAlbums().isEmpty(); }));
    QTest::qWait(20);
    EXPECT_EQ(reads.read(), QStringList{u"Ambient"_qs});

    // During the first extra: its albums are dropped and the second is never read.
    reads.hold(u"Rock"_qs);
    CancelToken reading;
    run = model->prefetchDefaultGenreListAlbumsIfNeeded(reading);
    // The cancel must fall inside Rock's read, so the test first waits until the reader has
    // recorded it.
    ASSERT_TRUE(settle([&] { return reads.read().contains(u"Rock"_qs); }));
    reading.cancel();
    reads.release(u"Rock"_qs);
    ASSERT_TRUE(settle([&] { return run.isFinished(); }));
    EXPECT_FALSE(model->genreListAlbumsCacheAnswers(u"Rock"_qs));
    EXPECT_EQ(reads.read(), (QStringList{u"Ambient"_qs, u"Rock"_qs}));
}

TEST_F(GenreListPrefetchTest, AlbumsAreReadAgainAfterThePinsTheCountsOrTheAlbumsChanged)
{
    // Selects a genre and waits until its albums are no longer loading, whether they come from the
    // cache or from a read. The genre must not be held, or this times out.
    const auto select = [&](const QString& genre) {
        model->setGenreListSelection(genre);
        return settle([&] { return !model->genreListAlbumsLoading(); });
    };
    // A superseded read is stored, never shown.
    reads.hold(u"Rock"_qs);
    // Set directly rather than through select, which would wait in vain for the held read.
    model->setGenreListSelection(u"Rock"_qs);
    ASSERT_TRUE(select(u"Jazz"_qs));
    reads.release(u"Rock"_qs);
    ASSERT_TRUE(settle([&] { return model->genreListAlbumsCacheAnswers(u"Rock"_qs); }));
    EXPECT_EQ(model->genreDrillAlbums(), QList<AlbumSummary>{prefetchAlbum(u"Jazz"_qs)});
    ASSERT_TRUE(select(u"Rock"_qs));
    EXPECT_EQ(model->genreDrillAlbums(), QList<AlbumSummary>{prefetchAlbum(u"Rock"_qs)});
    EXPECT_EQ(reads.read().count(u"Rock"_qs), 1) << "from the cache";

    const size_t unpinned = model->genreListBrowseFingerprint();
    model->pinGenre(u"Jazz"_qs);
    const size_t pinned = model->genreListBrowseFingerprint();
    EXPECT_NE(pinned, unpinned);
    model->pinGenre(u"Pop"_qs);
    const size_t twoPins = model->genreListBrowseFingerprint();
    // The pins were Jazz, Pop and become Pop, Jazz: the same set in another order, which must give
    // another fingerprint.
    model->unpinGenre(u"Jazz"_qs);
    model->pinGenre(u"Jazz"_qs);
    EXPECT_NE(model->genreListBrowseFingerprint(), twoPins) << "pin order counts";

    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The changes build on each other. The second raises Rock from 2100 to 2101 tracks, and the
    // third keeps 2101 and moves only Rock's last number from 9 to 10, so that number is tested by
    // itself.
    const Change changes[] = {
        {"a pin", [&] { model->unpinGenre(u"Pop"_qs); }},
        {"a track count", [&] { model->setGenres({{u"Ambient"_qs, 50, 4}, {u"Rock"_qs, 2101, 9}, {u"Jazz"_qs, 1900, 7}}); }},
        {"a largest track id", [&] { model->setGenres({{u"Ambient"_qs, 50, 4}, {u"Rock"_qs, 2101, 10}, {u"Jazz"_qs, 1900, 7}}); }},
        {"a retagged album", [&] { model->setAlbums({prefetchAlbum(u"Retagged"_qs)}); }},
    };
    int rockReads = reads.read().count(u"Rock"_qs);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // Rock is selected once to make sure it is cached, and its reads are counted. Jazz is then
        // selected before the change, so going back to Rock is a real change of selection that has
        // to ask the cache.
        ASSERT_TRUE(select(u"Jazz"_qs));
        ASSERT_TRUE(select(u"Rock"_qs));
        rockReads = reads.read().count(u"Rock"_qs);
        ASSERT_TRUE(select(u"Jazz"_qs));
        change.apply();
        // The old entry is refused as soon as the change is made, before anything is read again.
        EXPECT_FALSE(model->genreListAlbumsCacheAnswers(u"Rock"_qs));
        ASSERT_TRUE(select(u"Rock"_qs));
        EXPECT_EQ(reads.read().count(u"Rock"_qs), rockReads + 1);
        EXPECT_EQ(model->genreDrillAlbums(), QList<AlbumSummary>{prefetchAlbum(u"Rock"_qs)});
    }
}

TEST_F(GenreListPrefetchTest, AThirteenthGenreEvictsTheOneStoredLongestAgo)
{
    // Twelve genres fill the cache exactly, with g1 stored first.
    for (int i = 1; i <= 12; ++i)
        model->rememberGenreListAlbums({prefetchAlbum(u"g%1"_qs.arg(i))}, u"g%1"_qs.arg(i));
    model->rememberGenreListAlbums({}, u"g1"_qs); // stored again: now the newest
    // With g1 renewed, g2 is the oldest entry and makes room. g1 and g13 are stored with no
    // albums, and the cache still answers for them: an empty list is a valid answer.
    model->rememberGenreListAlbums({}, u"g13"_qs);
    EXPECT_EQ(model->genreListAlbumsByGenre.size(), 12);
    EXPECT_FALSE(model->genreListAlbumsCacheAnswers(u"g2"_qs));
    for (const QString& kept : {u"g1"_qs, u"g3"_qs, u"g12"_qs, u"g13"_qs})
        EXPECT_TRUE(model->genreListAlbumsCacheAnswers(kept)) << kept.toStdString();
    EXPECT_EQ(model->genreListAlbumsCacheGenre, u"g13"_qs);

    // Storing under another fingerprint starts over.
    model->pinGenre(u"Rock"_qs);
    // The pin changed the fingerprint, so the twelve stored genres are dropped together and g14 is
    // left alone.
    model->rememberGenreListAlbums({}, u"g14"_qs);
    EXPECT_EQ(model->genreListAlbumsByGenre.keys(), QStringList{u"g14"_qs});
}
