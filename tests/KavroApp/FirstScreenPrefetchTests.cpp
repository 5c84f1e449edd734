// The first-screen prefetch on a manual clock: one run however often it is scheduled, the section
// requests even of an empty library, the wait for parked sections that gives up after 50 polls, and
// the artwork warm-up that keeps four albums at most in flight, in list order.
#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"

#include <gtest/gtest.h>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <QBuffer>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

using namespace kavro;
using Section = LibraryNavigation::Section;

namespace {

QStringList g_prefetchLines;
void capturePrefetchLine(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QByteArray(context.category) == "kavro.perf" && message.startsWith(u"firstScreenPrefetch."))
        g_prefetchLines.append(message);
}

class FirstScreenPrefetchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SettingsStore::setStandard(&settings);
        BrowseKeepAliveRegistry::resetForTesting();
        BrowseEphemeralParkRegistry::resetForTesting();
        model = std::make_unique<LibraryModel>(scheduler);
        model->setDb(database);
        model->setRepository(std::make_shared<LibraryRepository>(database));
        // The library source's read lands at the clock's next step, not in real time beside it.
        model->setLibrarySourceReadRunnerForTesting([](std::function<void()> read) { read(); });
        g_prefetchLines.clear();
        previous = qInstallMessageHandler(capturePrefetchLine);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previous);
        model.reset();
        BrowseKeepAliveRegistry::resetForTesting();
        BrowseEphemeralParkRegistry::resetForTesting();
        SettingsStore::setStandard(nullptr);
    }
    // Steps the clock while the main loop delivers the continuations, until done() or a limit.
    bool stepUntil(const std::function<bool()>& done, double seconds = 10, double step = 0.01)
    {
        for (double t = 0; t < seconds; t += step) {
            QCoreApplication::processEvents();
            if (done())
                return true;
            scheduler.advance(step);
        }
        QCoreApplication::processEvents();
        return done();
    }
    qsizetype linesStartingWith(const QString& prefix) const
    {
        return std::count_if(g_prefetchLines.cbegin(), g_prefetchLines.cend(),
                             [&](const QString& line) { return line.startsWith(prefix); });
    }
    double secondsNow() { return scheduler.clock().monotonicSeconds(); }

    InMemorySettingsStore settings;
    ManualScheduler scheduler;
    std::shared_ptr<LibraryDatabase> database = LibraryDatabase::openInMemoryForDiagnostics();
    std::unique_ptr<LibraryModel> model;
    QtMessageHandler previous = nullptr;
};

} // namespace

TEST_F(FirstScreenPrefetchTest, TwoSchedulesLeaveOneRunAndAnEmptyLibraryStillAsksForItsSections)
{
    QSet<Section> keepAliveAsked, ephemeralAsked;
    QObject::connect(model.get(), &LibraryModel::keepAlivePrefetchRequestChanged, [&] { keepAliveAsked += model->keepAlivePrefetchRequest(); });
    QObject::connect(model.get(), &LibraryModel::ephemeralPrefetchRequestChanged, [&] { ephemeralAsked += model->ephemeralPrefetchRequest(); });
    // An already built grid is not asked for again.
    BrowseKeepAliveRegistry::markWarm(Section::genres);

    model->scheduleFirstScreenPrefetch();
    scheduler.advance(0.5);
    model->scheduleFirstScreenPrefetch();
    EXPECT_FALSE(model->firstScreenPrefetchCompleted());
    scheduler.advance(0.5);
    EXPECT_EQ(linesStartingWith(u"firstScreenPrefetch.begin"_qs), 0) << "the first schedule's wait was cancelled";
    scheduler.advance(0.41);
    EXPECT_EQ(g_prefetchLines.value(0), u"firstScreenPrefetch.begin albums=0 artists=0"_qs);

    // Every parked section is asked for, 180 ms apart; none gets parked, so the wait gives up.
    const double parkStarted = secondsNow();
    ASSERT_TRUE(stepUntil([&] { return model->firstScreenPrefetchCompleted(); }));
    EXPECT_EQ(linesStartingWith(u"firstScreenPrefetch.begin"_qs), 1) << "one run";
    EXPECT_EQ(keepAliveAsked, (QSet<Section>{Section::albums, Section::artists}));
    EXPECT_EQ(ephemeralAsked, (QSet<Section>{Section::search, Section::library, Section::songs, Section::playlists,
                                             Section::favourites, Section::composers}));
    // 3 × 120 ms, 6 × 180 ms, then 50 polls 100 ms apart.
    EXPECT_NEAR(secondsNow() - parkStarted, 0.36 + 1.08 + 5.0, 0.1);
    EXPECT_EQ(linesStartingWith(u"firstScreenPrefetch.done"_qs), 1);
    // The library source's counts are logged once its worker lands, which may be after the done line.
    const auto done = std::find_if(g_prefetchLines.cbegin(), g_prefetchLines.cend(),
                                   [](const QString& line) { return line.startsWith(u"firstScreenPrefetch.done"); });
    ASSERT_NE(done, g_prefetchLines.cend());
    EXPECT_TRUE(done->contains(u"keepAlive=[\"Genres\"]"_qs)) << done->toStdString();
    EXPECT_EQ(linesStartingWith(u"firstScreenPrefetch.songs tracks=0"_qs), 1);
}

TEST_F(FirstScreenPrefetchTest, ParkedSectionsEndTheWaitAtOnceAndACancelledRunStillCompletes)
{
    for (const Section section : {Section::search, Section::library, Section::songs, Section::playlists,
                                  Section::favourites, Section::composers})
        BrowseEphemeralParkRegistry::markWarm(section);
    QFuture<void> run = model->runFirstScreenPrefetch();
    const double started = secondsNow();
    ASSERT_TRUE(stepUntil([&] { return run.isFinished(); }));
    EXPECT_NEAR(secondsNow() - started, 0.36, 0.05) << "no ephemeral requests and no wait";
    EXPECT_TRUE(model->ephemeralPrefetchRequest().isEmpty());
    EXPECT_EQ(linesStartingWith(u"firstScreenPrefetch.done"_qs), 1);
    // The finished run starts the search index on a worker, before anyone searches.
    model->repository()->waitForSearchIndexWarmForTesting();
    EXPECT_EQ(model->repository()->searchIndexBuildsForTesting(), 1);

    // Cancelled during its keep-alive stage: it stops without its done line, and the flag comes back.
    g_prefetchLines.clear();
    model->scheduleFirstScreenPrefetch();
    scheduler.advance(0.95);
    model->firstScreenPrefetchTask->cancel();
    ASSERT_TRUE(stepUntil([&] { return model->firstScreenPrefetchCompleted(); }));
    EXPECT_EQ(linesStartingWith(u"firstScreenPrefetch.done"_qs), 0);
}

TEST_F(FirstScreenPrefetchTest, TheRunWaitsForAParkedSectionsOffScreenFirstPaint)
{
    for (const Section section : {Section::search, Section::songs, Section::playlists, Section::favourites, Section::composers})
        BrowseEphemeralParkRegistry::markWarm(section);
    // What the router does with the request: Library built at once, its first frame still painting.
    QObject::connect(model.get(), &LibraryModel::ephemeralPrefetchRequestChanged, [&] {
        if (!model->ephemeralPrefetchRequest().contains(Section::library))
            return;
        BrowseEphemeralParkRegistry::markWarm(Section::library);
        BrowseEphemeralParkRegistry::setFirstPaintPending(Section::library, true);
    });
    QFuture<void> run = model->runFirstScreenPrefetch();
    const double started = secondsNow();
    EXPECT_FALSE(stepUntil([&] { return run.isFinished(); }, 1.5)) << "done while Library still paints";
    BrowseEphemeralParkRegistry::setFirstPaintPending(Section::library, false);
    const double released = secondsNow();
    ASSERT_TRUE(stepUntil([&] { return run.isFinished(); }));
    EXPECT_LE(secondsNow() - released, 0.15) << "the next poll ends the wait";
    EXPECT_LT(secondsNow() - started, 5.0);
    EXPECT_EQ(linesStartingWith(u"firstScreenPrefetch.done"_qs), 1);
}

// The parked sections are built after the library source's read, not beside it: a read that lands
// a second in releases them at once; one that never lands holds them 3 s, no longer.
TEST_F(FirstScreenPrefetchTest, TheParkedSectionsWaitForTheLibrarySourcesRead)
{
    for (const bool lands : {true, false}) {
        SCOPED_TRACE(lands ? "the read lands" : "the read never lands");
        QList<std::function<void()>> held;
        model->setLibrarySourceReadRunnerForTesting([&](std::function<void()> read) { held.append(std::move(read)); });
        model->setEphemeralPrefetchRequest({});
        QList<bool> readingAtRequest;
        const QMetaObject::Connection requests = QObject::connect(model.get(), &LibraryModel::ephemeralPrefetchRequestChanged,
                                                                  [&] { readingAtRequest.append(model->sourceContentLoading()); });
        QFuture<void> run = model->runFirstScreenPrefetch();
        ASSERT_TRUE(stepUntil([&] { return held.size() == 3; }));
        const double asked = secondsNow();
        if (lands) {
            EXPECT_FALSE(stepUntil([&] { return !readingAtRequest.isEmpty(); }, 1.0)) << "a section built while the source reads";
            for (const auto& read : std::exchange(held, {}))
                read();
        }
        const double released = lands ? secondsNow() : asked + 3.0;
        ASSERT_TRUE(stepUntil([&] { return !readingAtRequest.isEmpty(); }));
        EXPECT_NEAR(secondsNow(), released, 0.05);
        ASSERT_TRUE(stepUntil([&] { return run.isFinished(); }));
        EXPECT_EQ(readingAtRequest, QList<bool>(6, !lands));
        QObject::disconnect(requests);
    }
}

TEST_F(FirstScreenPrefetchTest, ArtworkWarmsFourAlbumsAtATimeInListOrder)
{
    std::mutex mutex;
    std::condition_variable released;
    int inFlight = 0, mostInFlight = 0, heldUntil = 0;
    QStringList order;
    model->setBrowseArtworkWarmerForTesting([&](const AlbumSummary& album, bool) {
        std::unique_lock lock(mutex);
        order.append(album.album);
        mostInFlight = std::max(mostInFlight, ++inFlight);
        const int position = int(order.size());
        released.wait(lock, [&] { return position <= heldUntil; });
        --inFlight;
        return LibraryModel::BrowseArtworkWarmResult{};
    });
    QList<AlbumSummary> albums;
    for (int i = 0; i < 41; ++i) {
        AlbumSummary album;
        album.artist = u"Band"_qs;
        album.album = u"Album %1"_qs.arg(i, 2, 10, QLatin1Char('0'));
        albums.append(album);
    }
    QFuture<void> warm = model->prewarmBrowseArtwork(albums, true, 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { std::lock_guard lock(mutex); return order.size() == 4; }, 5000));
    QTest::qWait(20); // room for a fifth to start wrongly
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(order.size(), 4) << "the first four wait, nothing else starts";
        heldUntil = 41;
    }
    released.notify_all();
    ASSERT_TRUE(QTest::qWaitFor([&] { return warm.isFinished(); }, 10000));
    std::lock_guard lock(mutex);
    EXPECT_EQ(mostInFlight, 4);
    ASSERT_EQ(order.size(), 41);
    // Started in list order: the first four together, then each later one after its predecessors.
    QStringList firstFour = order.mid(0, 4);
    firstFour.sort();
    EXPECT_EQ(firstFour, (QStringList{u"Album 00"_qs, u"Album 01"_qs, u"Album 02"_qs, u"Album 03"_qs}));
    // Four workers take them in order but may note them a moment apart: the last is among the last four.
    EXPECT_GE(order.indexOf(u"Album 40"_qs), 37);
    EXPECT_TRUE(model->prewarmBrowseArtwork({}, true, 4).isFinished()) << "nothing to warm";
}

TEST_F(FirstScreenPrefetchTest, AnAlbumAlreadyCachedIsLeftAsItIsEvenWhenDecodingIsAskedFor)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ArtworkCache cache(database, folder.path());
    LibraryRepository repository(database);
    AlbumSummary album;
    album.artist = u"Band"_qs;
    album.album = u"Cached"_qs;
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "JPEG"));
    ASSERT_TRUE(cache.storeJPEG(jpeg, ArtworkKey{album.artist, album.album}, u"/music/a.mp3"_qs));
    const auto cached = LibraryModel::prewarmOneBrowseAlbumArtwork(album, cache, repository, true);
    EXPECT_FALSE(cached.full) << "nothing for the browse memory cache";
    EXPECT_FALSE(cached.preview);

    // Without artwork and without candidate files nothing is cached either.
    album.album = u"Missing"_qs;
    const auto missing = LibraryModel::prewarmOneBrowseAlbumArtwork(album, cache, repository, true);
    EXPECT_FALSE(missing.full);
}

// A library closed (its model destroyed) while the run's artwork warm is in flight: the warm's
// continuations land after the model is gone, the run still ends, and nothing touches the old model.
TEST_F(FirstScreenPrefetchTest, ALibraryClosedDuringTheArtworkWarmEndsTheRunSafely)
{
    for (const bool heldAtTheEnd : {false, true}) {
        SCOPED_TRACE(heldAtTheEnd ? "warmers still held as the model goes" : "warmers done, continuations pending");
        if (!model) {
            model = std::make_unique<LibraryModel>(scheduler);
            model->setDb(database);
            model->setRepository(std::make_shared<LibraryRepository>(database));
        }
        std::mutex mutex;
        std::condition_variable released;
        int started = 0, finished = 0;
        bool release = false;
        model->setBrowseArtworkWarmerForTesting([&](const AlbumSummary&, bool) {
            std::unique_lock lock(mutex);
            ++started;
            released.wait(lock, [&] { return release; });
            ++finished;
            released.notify_all();
            return LibraryModel::BrowseArtworkWarmResult{};
        });
        QList<AlbumSummary> albums;
        for (int i = 0; i < 12; ++i) {
            AlbumSummary album;
            album.artist = u"Band"_qs;
            album.album = u"Album %1"_qs.arg(i);
            albums.append(album);
        }
        model->setAlbums(albums);
        const CancelToken cancel;
        const auto releaseAll = [&] {
            {
                std::lock_guard lock(mutex);
                release = true;
            }
            released.notify_all();
        };
        // A failed expectation below leaves the scope early: the warmers must not outlive what they wait on.
        const auto releaseOnExit = qScopeGuard([&] {
            releaseAll();
            model.reset();
        });
        QFuture<void> run = model->runFirstScreenPrefetch(cancel);
        // The run's steps follow the scheduler, the warmers start on real threads: both the steps and
        // a wall-clock wait, as busy cores can delay the threads past the steps.
        const auto fourStarted = [&] { std::lock_guard lock(mutex); return started == 4; };
        const bool stepped = stepUntil(fourStarted);
        ASSERT_TRUE(stepped || QTest::qWaitFor(fourStarted, 20000));
        std::thread releaser;
        if (heldAtTheEnd) {
            // The model's end waits for its warm workers: they are let go from outside meanwhile.
            releaser = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                releaseAll();
            });
        } else {
            releaseAll();
            // The four end while the main loop does not turn: their continuations wait in its queue.
            std::unique_lock lock(mutex);
            ASSERT_TRUE(released.wait_for(lock, std::chrono::seconds(5), [&] { return finished == 4; }));
        }
        cancel.cancel(); // as closing the library does
        model.reset();
        if (releaser.joinable())
            releaser.join();
        EXPECT_TRUE(QTest::qWaitFor([&] { return run.isFinished(); }, 5000));
        QCoreApplication::processEvents();
        std::lock_guard lock(mutex);
        EXPECT_LE(started, 12);
    }
}
