/*
 * Checks how album and track covers travel from a source, through the loader and its memory cache,
 * to a thumbnail, and how scrolling, sharpening and window resizing steer that work. A test
 * usually fills a fake source, starts a load, then calls settle() so that pool jobs and their
 * queued continuations finish before it looks at the result. Delays and crossfades run on a
 * ManualScheduler, so they move when a test advances it and not with real time. The memory cache,
 * the scroll gate, the resize gate and the sharpen scheduler are shared by the whole process, so
 * tests that use them reset them.
 */
#include "KavroApp/AlbumGrid/AlbumGridArtworkThumb.h"
#include "KavroApp/Artwork/AlbumArtworkThumb.h"
#include "KavroApp/AlbumGrid/AlbumGridViewportWidthProbe.h"
#include "KavroApp/Browse/BrowseKeepAliveContainer.h"
#include "KavroApp/Artwork/ArtworkBrowseLoader.h"
#include "KavroApp/Artwork/BrowseArtworkLoadMode.h"
#include "KavroApp/Model/BrowseArtworkMemoryCache.h"
#include "KavroApp/Artwork/BrowseArtworkSharpenScheduler.h"
#include "KavroApp/Artwork/BrowseGridScrollGate.h"
#include "KavroApp/Artwork/ScrollViewScrollActivityReporter.h"
#include "KavroApp/Artwork/TrackArtworkThumb.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Support/Scheduler.h"
#include "tests/KavroApp/FakeArtworkSource.h"

#include <atomic>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QScrollArea>
#include <QSemaphore>
#include <QScrollBar>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <QWheelEvent>

using namespace kavro;
using namespace kavro::testing;
namespace Memory = BrowseArtworkMemoryCache;
using Presence = AlbumArtworkThumb::ResolvedArtworkPresence;
using Mode = BrowseArtworkLoadMode;

namespace {

// A fake cache behind a loader on a private pool; crossfades run on a manual scheduler.
class BrowseArtworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cache and the gate outlive a test object, so both are cleared here as well as in
        // TearDown: a cover or a raised gate left by a test outside this fixture would change what
        // the first lookup finds.
        Memory::removeAll();
        BrowseGridScrollGate::resetForTesting();
        pool.setMaxThreadCount(2);
    }
    void TearDown() override
    {
        // Settling comes first because a load still on the pool could store its cover after the
        // cache was cleared, or call back into fixture members that are about to be destroyed.
        settle();
        BrowseGridScrollGate::resetForTesting();
        Memory::removeAll();
    }
    // Runs the pool and the continuations it queues on this thread until both are quiet.
    void settle()
    {
        // A continuation may put the next job on the pool, such as an extraction after a failed
        // lookup, so one pass isn't enough. Each round drains the pool and then delivers what it
        // posted; forty rounds is a fixed bound that leaves room for long chains. The manual
        // scheduler doesn't move here, so timed work needs its own advance().
        for (int i = 0; i < 40; ++i) {
            pool.waitForDone();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    std::unique_ptr<AlbumArtworkThumb> thumb(const AlbumSummary& summary, AlbumArtworkDisplayTier tier,
                                             std::optional<QString> preferredPath = std::nullopt)
    {
        AlbumArtworkThumb::Inputs inputs;
        inputs.album = summary;
        inputs.displayTier = tier;
        // 160 is a whole multiple of the 16 point step used for load identities, so the identity
        // ends in "-160". The thumbnail comes back before appear(), which lets a test raise the
        // gate or change the inputs first.
        inputs.displaySize = 160;
        inputs.preferredArtworkSourceTrackPath = preferredPath;
        return std::make_unique<AlbumArtworkThumb>(loader, environment, inputs);
    }

    // The loader's provider captures the fixture and reads this pointer and libraryOpen when it is
    // called. A test can therefore swap in a fresh fake, or close the library, without building
    // another loader.
    std::shared_ptr<FakeArtworkSource> source = std::make_shared<FakeArtworkSource>();
    bool libraryOpen = true;
    std::optional<QString> representativePath;
    // Atomic because the path reader is meant to run on pool threads while the test reads the
    // counts on the GUI thread.
    std::atomic<int> trackPathReads{0}, guiThreadTrackPathReads{0}; // database reads of the track path
    QThreadPool pool;
    ManualScheduler scheduler;
    // Declared after the source, pool and scheduler it uses. Members are destroyed in reverse
    // order, so the loader goes before the things it points to; moving it up would leave it with
    // dangling pointers during teardown.
    ArtworkBrowseLoader loader{{[this]() -> std::shared_ptr<BrowseArtworkSource> { return libraryOpen ? source : nullptr; },
                                [this]() -> ArtworkBrowseLoader::TrackPathReader {
                                    // The path is copied when the reader is made, on the caller's
                                    // side, so a pool thread doesn't read representativePath while
                                    // a test assigns it. The key is ignored: whatever album is
                                    // asked for gets the same path.
                                    return [this, path = representativePath](const ArtworkKey&) {
                                        ++trackPathReads;
                                        if (QThread::currentThread() == QCoreApplication::instance()->thread())
                                            ++guiThreadTrackPathReads;
                                        return path;
                                    };
                                },
                                {}},
                               &pool,
                               &scheduler};
    BrowseArtworkEnvironment environment;
    const AlbumSummary blue = coverAlbum(u"Artist"_qs, u"Blue"_qs);
    // Full and preview differ in size as well as colour, 64 against 8 pixels, so a test can tell
    // which one is shown from size() alone.
    const QImage fullImage = solid(64, Qt::red);
    const QImage previewImage = solid(8, Qt::blue);
};

// --- Memory cache

TEST_F(BrowseArtworkTest, MemoryCacheKeepsTheBetterQuality)
{
    using Q = Memory::Quality;
    struct Case {
        // Quality already in the cache before the store under test; nullopt means the key is
        // absent.
        std::optional<Q> held;
        Q stored;
        Q expectedQuality;
        QColor expectedColor;
    };
    // The image held first is red and the one stored second is green, so the colour tells which
    // store won even when both have the same quality.
    const Case cases[] = {
        {Q::full, Q::preview, Q::full, Qt::red},     // a preview never replaces a full image
        {Q::preview, Q::full, Q::full, Qt::green},   // a full image replaces a preview
        {Q::full, Q::full, Q::full, Qt::green},
        {Q::preview, Q::preview, Q::preview, Qt::green},
        {std::nullopt, Q::preview, Q::preview, Qt::green},
    };
    for (const Case& c : cases) {
        Memory::removeAll();
        if (c.held)
            Memory::store(solid(4, Qt::red), u"k"_qs, *c.held);
        Memory::store(solid(4, Qt::green), u"k"_qs, c.stored);
        EXPECT_EQ(Memory::quality(u"k"_qs), c.expectedQuality);
        // Asking for preview quality accepts a better image too, so this lookup must succeed in
        // each case, while the full lookup below succeeds just when a full image is held. The
        // ASSERT guards the dereference that follows.
        ASSERT_TRUE(Memory::entry(u"k"_qs, Q::preview));
        EXPECT_EQ(Memory::entry(u"k"_qs, Q::preview)->image.pixelColor(0, 0), c.expectedColor);
        EXPECT_EQ(Memory::entry(u"k"_qs, Q::full).has_value(), c.expectedQuality == Q::full);
        // One 4 x 4 image at 4 bytes a pixel is 64 bytes. A replaced image that was still counted
        // would give 128.
        EXPECT_EQ(Memory::accountedBytes(), 4 * 4 * 4) << "a key is counted once";
    }
    EXPECT_FALSE(Memory::entry(u"never"_qs, Q::preview));
    EXPECT_FALSE(Memory::quality(u"never"_qs));
}

TEST_F(BrowseArtworkTest, MemoryCacheRecentListHoldsTheLast320Stores)
{
    const QImage image = solid(2, Qt::red);
    // Keys "0" to "320" make 321 stores, one more than the recent list holds, so "0" has dropped
    // off and "1" is now its oldest entry.
    for (int i = 0; i < 321; ++i)
        Memory::store(image, QString::number(i), Memory::Quality::full);
    EXPECT_FALSE(Memory::isRecent(u"0"_qs));
    EXPECT_TRUE(Memory::isRecent(u"1"_qs));
    EXPECT_TRUE(Memory::entry(u"0"_qs, Memory::Quality::full)) << "still served from the cache";
    // Keys "321" to "640" bring the total to 641, one past the cache's limit, so exactly one entry
    // has to go. It is "0", although it was looked up just above: a lookup doesn't renew an
    // entry's place.
    for (int i = 321; i < 641; ++i)
        Memory::store(image, QString::number(i), Memory::Quality::full);
    EXPECT_FALSE(Memory::entry(u"0"_qs, Memory::Quality::preview)) << "past the cache's 640 entries";
    EXPECT_EQ(Memory::accountedBytes(), 640 * 2 * 2 * 4);
}

TEST_F(BrowseArtworkTest, MemoryCacheStaysWithinItsByteBudget)
{
    // 2,000 full covers of 1 MiB each: the budget, not the entry counts, must act. (Implicitly
    // shared pixels: the accounting counts each stored image at width x height x 4.)
    const QImage cover = solid(512, Qt::red);
    qint64 peak = 0;
    for (int i = 0; i < 2000; ++i) {
        Memory::store(cover, QString::number(i), Memory::Quality::full);
        // Taken after each store and not once at the end, so going over the budget for a moment
        // would show even if a later store trimmed it again.
        peak = std::max(peak, Memory::accountedBytes());
    }
    EXPECT_LE(peak, Memory::kCostLimitBytes);
    // A 512 x 512 cover counts as exactly 1 MiB. A peak within one cover of the limit proves that
    // the cache really filled up; a cache that trimmed far too early would pass the upper check
    // alone.
    EXPECT_GT(peak, Memory::kCostLimitBytes - 1024 * 1024);
    EXPECT_TRUE(Memory::entry(u"1999"_qs, Memory::Quality::full)) << "the newest image survives the trim";
    EXPECT_FALSE(Memory::entry(u"1000"_qs, Memory::Quality::preview));

    // One image over the whole budget is not kept.
    Memory::store(solid(6000, Qt::red), u"huge"_qs, Memory::Quality::full);
    // 6000 x 6000 x 4 is 144,000,000 bytes for a single image. The total has to stay within the
    // limit even when the newest entry alone is larger than the whole budget.
    EXPECT_LE(Memory::accountedBytes(), Memory::kCostLimitBytes);
}

// --- Loader

TEST_F(BrowseArtworkTest, LoaderServesMemoryFirstAndStoresWhatItLoads)
{
    const QString key = blue.albumKey;
    Memory::store(previewImage, key, Memory::Quality::preview);
    source->fullMemory.insert(key, fullImage);
    // The preview is answered from the memory cache. The full lookup on the next line can't use
    // it, so it goes on to the source's own memory and stores what it finds there, which raises
    // the key to full quality.
    EXPECT_EQ(loader.previewThumbnail(key)->size(), previewImage.size());
    EXPECT_EQ(loader.thumbnail(key)->size(), fullImage.size()) << "a held preview does not answer a full lookup";
    EXPECT_EQ(Memory::quality(key), Memory::Quality::full);

    // The asynchronous decode leaves the memory cache alone; the load form stores.
    const QString other = coverAlbum(u"A"_qs, u"Other"_qs).albumKey;
    source->fullDisk.insert(other, fullImage);
    auto decoded = loader.cachedArtworkImage(other);
    settle();
    EXPECT_TRUE(decoded.result());
    EXPECT_FALSE(Memory::quality(other));
    // Clears any entry for this key from the source's memory, so that the load below has to use
    // the copy on disk and the stored result can't come from an earlier step.
    source->fullMemory.remove(other);
    auto loaded = loader.loadThumbnail(other);
    settle();
    EXPECT_TRUE(loaded.result());
    EXPECT_EQ(Memory::quality(other), Memory::Quality::full);

    QSignalSpy revision(&ArtworkBrowseLoader::notifier(), &ArtworkBrowseLoaderNotifier::revisionDidChange);
    // The change is announced through a notifier shared by all loaders, and it also empties the
    // memory cache: the key that was full a moment ago has no quality afterwards.
    ArtworkBrowseLoader::postArtworkRevisionDidChange();
    EXPECT_EQ(revision.count(), 1);
    EXPECT_FALSE(Memory::quality(key));

    // From here the provider returns null. Lookups give nothing, and ensureCached still finishes
    // but doesn't reach the source, so its list of tried paths stays empty.
    libraryOpen = false;
    EXPECT_FALSE(loader.thumbnail(key));
    auto ensured = loader.ensureCached(ArtworkKey{u"A"_qs, u"B"_qs}, u"/t.flac"_qs);
    settle();
    EXPECT_TRUE(source->ensuredPaths.isEmpty());
    EXPECT_EQ(source->guiThreadFileReads, 0);
}

// Reads the cover, then waits to be let go before returning it: a decode still running while the
// artwork changes under it.
class SlowDecodeSource final : public BrowseArtworkSource {
public:
    // The immediate lookups find nothing and there is no preview or extraction either, so a cover
    // can come from just one place: the blocking decode below.
    std::optional<QImage> cachedArtworkImageIfReady(const QString&) const override { return std::nullopt; }
    std::optional<QImage> cachedPreviewImageIfReady(const QString&) const override { return std::nullopt; }
    std::optional<QImage> cachedArtworkImage(const QString&) const override
    {
        // The cover is copied under the lock before started is released. Once the test has
        // acquired started, this decode is sure to hold the old cover, whatever setCover() does
        // next; signalling first would make the outcome a race.
        QImage read;
        {
            QMutexLocker locker(&lock);
            read = cover;
        }
        started.release();
        // Blocks the pool thread until the test hands out a permit. Each decode uses up one, so a
        // test must release at least as many as there are decodes, or waiting for the pool would
        // never return.
        let.acquire();
        return read;
    }
    std::optional<QImage> cachedPreviewImage(const QString&) const override { return std::nullopt; }
    bool ensureCached(const ArtworkKey&, const QString&, const QString&) override { return false; }
    void setCover(const QImage& image)
    {
        QMutexLocker locker(&lock);
        cover = image;
    }

    // The lock and semaphores are mutable because the decode is a const method. setCover() runs on
    // the test's thread while decodes read the cover on the pool.
    mutable QMutex lock;
    QImage cover;
    mutable QSemaphore started, let;
};

TEST(BrowseArtworkRevisionTest, ADecodeStartedBeforeARevisionChangeIsNeitherShownNorStored)
{
    Memory::removeAll();
    auto source = std::make_shared<SlowDecodeSource>();
    source->setCover(solid(64, Qt::red));
    QThreadPool pool;
    ManualScheduler scheduler;
    ArtworkBrowseLoader loader({[source]() -> std::shared_ptr<BrowseArtworkSource> { return source; }, {}, {}}, &pool,
                               &scheduler);
    // Bounded in time, not in turns: a busy machine may leave the pool's thread unscheduled for a while.
    auto waitFor = [&](const std::function<bool()>& done) {
        QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            // Each turn moves the manual clock by 10 ms, so delayed starts and fades make progress
            // while real time passes on the pool. Without it a load waiting for its delay would
            // run into the ten second deadline.
            scheduler.advance(0.01);
            QThread::yieldCurrentThread();
        }
        return done();
    };
    const QString key = coverAlbum(u"Artist"_qs, u"Blue"_qs).albumKey;
    auto colourIn = [&](const std::optional<Memory::Box>& box) { return box ? box->image.pixelColor(0, 0) : QColor(); };

    // The loader: the old cover comes back after the change and is dropped.
    QFuture<ArtworkBrowseLoader::OptionalImage> loading = loader.loadThumbnail(key);
    // The order of the next four steps is the test: wait until the decode holds the red cover,
    // change it to green, announce the change, and only then let the decode return. Its result is
    // now out of date and must come back empty, with nothing stored.
    source->started.acquire();
    source->setCover(solid(64, Qt::green));
    ArtworkBrowseLoader::postArtworkRevisionDidChange();
    source->let.release();
    ASSERT_TRUE(waitFor([&] { return loading.isFinished(); }));
    EXPECT_FALSE(loading.result());
    EXPECT_FALSE(Memory::quality(key));

    // A grid tile: its decode of the old cover is dropped; the load the change started shows the new.
    AlbumGridArtworkThumb thumb(&loader, nullptr, coverAlbum(u"Artist"_qs, u"Blue"_qs), 8, 160);
    source->setCover(solid(64, Qt::red));
    thumb.appear();
    scheduler.advance(0.1); // the tile's load starts after its delay
    // Waits with a limit, so that a tile which doesn't start its load fails the test and doesn't
    // hang it.
    ASSERT_TRUE(source->started.tryAcquire(1, 5000));
    source->setCover(solid(64, Qt::green));
    ArtworkBrowseLoader::postArtworkRevisionDidChange();
    // Eight permits are a generous allowance, since the number of decodes the change starts isn't
    // checked. Spare ones do no harm, but too few would leave a pool thread blocked and the
    // waitForDone() below stuck.
    source->let.release(8); // the old decode and those the change started
    // An idle pool is part of the condition so that the old decode has ended too, not just the one
    // that brought the new cover, before the colours are compared.
    ASSERT_TRUE(waitFor([&] { return thumb.imageIsFullQuality() && pool.activeThreadCount() == 0; }));
    EXPECT_EQ(thumb.image().pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(colourIn(Memory::entry(key, Memory::Quality::full)), QColor(Qt::green));
    pool.waitForDone();
    Memory::removeAll();
}

// --- Policy and sharpen scheduler

TEST(BrowseArtworkPolicyTest, OnlyTheExactValueOneDisables)
{
    // The value is compared as it stands: " 1" isn't trimmed, and words such as "true" don't
    // count, so each of them leaves artwork on.
    const std::pair<const char*, bool> cases[] = {{"1", true}, {"true", false}, {"yes", false}, {"0", false}, {"", false}, {" 1", false}};
    for (const auto& [value, disabled] : cases)
        EXPECT_EQ(BrowseArtworkPolicy::disablesBrowseArtwork(value), disabled) << value;
}

// Runs the process-wide sharpen scheduler on a manual clock and records when each action starts,
// so batch timing can be checked to the millisecond.
class SharpenSchedulerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BrowseArtworkSharpenScheduler::setSchedulerForTesting(&scheduler);
        BrowseArtworkSharpenScheduler::resetForTesting();
    }
    void TearDown() override
    {
        // The state is reset while the manual scheduler is still installed, and the pointer is
        // taken away afterwards. It must not stay, because the scheduler is a member and is
        // destroyed with the fixture.
        BrowseArtworkSharpenScheduler::resetForTesting();
        BrowseArtworkSharpenScheduler::setSchedulerForTesting(nullptr);
    }
    // An action that finishes 10 ms after it starts, noting when it ran.
    BrowseArtworkSharpenScheduler::SharpenAction action(const QString& label)
    {
        return [this, label](std::function<void()> done) {
            // The start time is noted before done is posted. The next action in a batch waits for
            // done, so starts within a batch lie 10 ms apart.
            ran.append({label, scheduler.clock().monotonicSeconds()});
            scheduler.post(std::move(done), 0.010);
        };
    }
    ManualScheduler scheduler;
    QList<std::pair<QString, double>> ran;
};

TEST_F(SharpenSchedulerTest, ThirteenAlbumsRunAsSixSixAndOneWithPauses)
{
    QSignalSpy prefetched(&BrowseArtworkSharpenScheduler::notifier(), &BrowseArtworkSharpenSchedulerNotifier::didPrefetchAlbum);
    for (int i = 0; i < 13; ++i)
        BrowseArtworkSharpenScheduler::schedule(QString::number(i), action(QString::number(i)));
    // An empty album key is ignored: the count stays at 13, with no entry labelled "empty".
    BrowseArtworkSharpenScheduler::schedule(QString(), action(u"empty"_qs));
    // One millisecond short of the 48 ms pause that comes before the first batch, so nothing may
    // have run yet.
    scheduler.advance(0.047);
    EXPECT_TRUE(ran.isEmpty());
    scheduler.advance(2);
    ASSERT_EQ(ran.size(), 13);
    // Batch starts: 48 ms; then six 10 ms actions, 48 ms pause; and again.
    const double batchStarts[] = {0.048, 0.048 + 0.060 + 0.048, 0.048 + 2 * (0.060 + 0.048)};
    // i / 6 picks the batch and i % 6 the place in it. Album 7 is second in the second batch:
    // 0.156 + 0.010 = 0.166 s. Album 12 is alone in the third, at 0.264 s.
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(ran[i].first, QString::number(i));
        EXPECT_NEAR(ran[i].second, batchStarts[i / 6] + (i % 6) * 0.010, 1e-9) << i;
    }
    EXPECT_EQ(prefetched.count(), 13);
}

TEST_F(SharpenSchedulerTest, RepeatedAlbumRunsItsLatestActionOnce)
{
    QSignalSpy prefetched(&BrowseArtworkSharpenScheduler::notifier(), &BrowseArtworkSharpenSchedulerNotifier::didPrefetchAlbum);
    BrowseArtworkSharpenScheduler::schedule(u"a"_qs, action(u"a-first"_qs));
    BrowseArtworkSharpenScheduler::schedule(u"b"_qs, action(u"b"_qs));
    // The second request for "a" replaces the waiting action but not its position, so "a" still
    // runs before "b" and its first action is dropped. One signal per album follows, not one per
    // request.
    BrowseArtworkSharpenScheduler::schedule(u"a"_qs, action(u"a-second"_qs));
    scheduler.advance(1);
    ASSERT_EQ(ran.size(), 2);
    EXPECT_EQ(ran[0].first, u"a-second"_qs) << "the repeat keeps the album's place";
    EXPECT_EQ(ran[1].first, u"b"_qs);
    ASSERT_EQ(prefetched.count(), 2);
    EXPECT_EQ(prefetched[0][0].toString(), u"a"_qs);
}

// --- Scroll reporter, gate and probe

class ScrollReporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BrowseGridScrollGate::resetForTesting();
        area.resize(200, 200);
        area.setWidget(new QWidget);
        area.widget()->resize(200, 5000);
        // The range is the 5000 point content less the 200 point area. Starting at 100 leaves room
        // to move both ways, and the value is set before a reporter is attached, so it counts as
        // the starting offset and not as scrolling.
        area.verticalScrollBar()->setRange(0, 4800);
        area.verticalScrollBar()->setValue(100);
    }
    void TearDown() override { BrowseGridScrollGate::resetForTesting(); }
    // A reporter wired to the gate as a grid wires it.
    std::unique_ptr<ScrollViewScrollActivityReporter> reporter()
    {
        auto r = std::make_unique<ScrollViewScrollActivityReporter>(area, &scheduler);
        QObject::connect(r.get(), &ScrollViewScrollActivityReporter::scrolling, [] { BrowseGridScrollGate::begin(); });
        QObject::connect(r.get(), &ScrollViewScrollActivityReporter::idle, [] { BrowseGridScrollGate::end(); });
        return r;
    }
    ManualScheduler scheduler;
    QScrollArea area;
};

TEST_F(ScrollReporterTest, MovementThresholdSettleTimeAndIdleDelay)
{
    struct Case {
        double wait;   // seconds after attaching
        double offset; // new offset, from 100 at attach
        bool scrolling;
    };
    // The waits lie on either side of the settle time, which is therefore somewhere from 0.1 to
    // 0.3 s. A move of exactly 1 point is still ignored; 1.5 points counts in both directions.
    const Case cases[] = {
        {0.1, 400, false}, // settling: ignored and not recorded
        {0.3, 101, false}, // 1 point from the offset recorded at attach
        {0.3, 101.5, true},
        {0.3, 98.5, true},
    };
    for (const Case& c : cases) {
        auto r = reporter();
        QSignalSpy scrolling(r.get(), &ScrollViewScrollActivityReporter::scrolling);
        scheduler.advance(c.wait);
        r->noteBoundsChanged(c.offset);
        EXPECT_EQ(scrolling.count(), c.scrolling ? 1 : 0) << c.wait << " " << c.offset;
        // The reporter is destroyed before the clock moves on, so the end of the gate that a
        // scrolling reporter leaves behind runs now and can't reach into the next case.
        r.reset();
        scheduler.advance(1);
    }

    auto r = reporter();
    QSignalSpy scrolling(r.get(), &ScrollViewScrollActivityReporter::scrolling);
    QSignalSpy idle(r.get(), &ScrollViewScrollActivityReporter::idle);
    QSignalSpy observed(r.get(), &ScrollViewScrollActivityReporter::scrollOffsetObserved);
    scheduler.advance(0.3);
    // Five moves 0.1 s apart stay within the idle delay, so they form one session: scrolling is
    // reported once, while each of the five offsets is observed.
    for (int step = 1; step <= 5; ++step) {
        area.verticalScrollBar()->setValue(100 + 20 * step);
        scheduler.advance(0.1);
    }
    EXPECT_EQ(scrolling.count(), 1);
    EXPECT_TRUE(BrowseGridScrollGate::isActive());
    EXPECT_EQ(observed.count(), 5);
    scheduler.advance(0.15); // 0.25 s after the last move
    EXPECT_EQ(idle.count(), 0);
    // The loop already let 0.1 s pass after the last move, so the total is now 0.1 + 0.15 + 0.011
    // = 0.261 s, just past the idle delay that hadn't run out at 0.25 s.
    scheduler.advance(0.011);
    EXPECT_EQ(idle.count(), 1);
    EXPECT_FALSE(BrowseGridScrollGate::isActive());

    // A wheel starts a session without any movement.
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(area.viewport(), &wheel);
    EXPECT_EQ(scrolling.count(), 2);
}

TEST_F(ScrollReporterTest, TeardownWhileScrollingEndsTheGateOnce)
{
    QSignalSpy started(&BrowseGridScrollGate::notifier(), &BrowseGridScrollGateNotifier::started);
    QSignalSpy ended(&BrowseGridScrollGate::notifier(), &BrowseGridScrollGateNotifier::ended);
    auto first = reporter();
    auto second = reporter();
    QSignalSpy idle(first.get(), &ScrollViewScrollActivityReporter::idle);
    scheduler.advance(0.3);
    first->beginScrollSession();
    second->beginScrollSession();
    EXPECT_EQ(started.count(), 1) << "two grids raise the gate once";
    // Destroying a reporter in mid-scroll doesn't end the gate on the spot but queues that for the
    // scheduler, which is why the gate is still up until runDue(). The reporter's own idle signal
    // isn't sent.
    first.reset();
    EXPECT_TRUE(BrowseGridScrollGate::isActive()) << "ended later, not inside the teardown";
    scheduler.runDue();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(idle.count(), 0);
    // The gate works as a flag and not as a counter: the first end lowers it although the second
    // grid is still in its session, and the second end then changes nothing and sends no signal.
    scheduler.advance(1); // the second grid's idle finds the gate down already
    EXPECT_EQ(ended.count(), 1);
}

TEST(AlbumGridViewportWidthProbeTest, ReportsRealWidthChangesOnly)
{
    BrowseWindowLiveResizeGate::resetForTesting();
    QWidget window;
    window.resize(800, 600);
    auto* grid = new QWidget(&window);
    grid->setGeometry(200, 0, 600, 600);
    AlbumGridViewportWidthProbe probe;
    QSignalSpy sizes(&probe, &AlbumGridViewportWidthProbe::sizeMeasured);
    QSignalSpy minX(&probe, &AlbumGridViewportWidthProbe::windowMinXMeasured);

    probe.emitMeasuredSizeIfChanged(*grid);
    ASSERT_EQ(sizes.count(), 1);
    EXPECT_EQ(sizes[0][0].toDouble(), 600);
    EXPECT_EQ(minX.last()[0].toDouble(), 200);
    probe.emitMeasuredSizeIfChanged(*grid);
    EXPECT_EQ(sizes.count(), 1) << "no change, no report";

    grid->setGeometry(700, 0, 100, 600); // 100 points or less reports nothing
    probe.emitMeasuredSizeIfChanged(*grid);
    EXPECT_EQ(sizes.count(), 1);

    // During a live resize the probe reports the window's width and not the grid's 100 points,
    // which it has just refused. The left edge isn't measured in that time, so its count must
    // stand still.
    BrowseWindowLiveResizeGate::beginLiveResize(false, &window);
    const int minXBefore = int(minX.count());
    probe.emitMeasuredSizeIfChanged(*grid);
    ASSERT_EQ(sizes.count(), 2);
    EXPECT_GE(sizes.last()[0].toDouble(), 800) << "the window's width while it is resized";
    EXPECT_EQ(minX.count(), minXBefore);
    // Reset here so that the measurements below, of widgets outside the window, don't pick up the
    // resize that was just begun.
    BrowseWindowLiveResizeGate::resetForTesting();

    // Outside a window: the active keep-alive container's visible width, else the probe's own.
    QWidget loose;
    loose.resize(300, 400);
    EXPECT_EQ(AlbumGridViewportWidthProbe::measuredWidth(loose), 300);
    QWidget host;
    host.resize(1000, 600);
    auto* container = new BrowseKeepAliveContainer(&host);
    // The container runs from 200 to 1100 in a host 1000 wide, so 1000 - 200 = 800 points of it
    // are visible. That is used even though the measured widget isn't inside it.
    container->setGeometry(200, 0, 900, 600);
    ASSERT_EQ(BrowseKeepAliveContainer::activeInstance(), container);
    EXPECT_EQ(AlbumGridViewportWidthProbe::measuredWidth(loose), 800);
}

// --- Album thumbnail

TEST_F(BrowseArtworkTest, FirstFrameShowsWhatMemoryHolds)
{
    struct Case {
        bool fullInMemory, previewInMemory;
        bool expectImage, expectFull;
    };
    const Case cases[] = {{true, true, true, true}, {false, true, true, false}, {false, false, false, false}};
    for (const Case& c : cases) {
        source = std::make_shared<FakeArtworkSource>();
        if (c.fullInMemory)
            source->fullMemory.insert(blue.albumKey, fullImage);
        if (c.previewInMemory)
            source->previewMemory.insert(blue.albumKey, previewImage);
        source->fullDisk.insert(blue.albumKey, fullImage);
        auto t = thumb(blue, AlbumArtworkDisplayTier::browsePreviewFirst);
        // Only what appear() does directly has run at this point, so an image here comes from
        // memory. The disk copy, which each case has, can't arrive before settle().
        t->appear(); // no event processed: this is the first frame
        EXPECT_EQ(!t->image().isNull(), c.expectImage);
        EXPECT_EQ(t->imageIsFullQuality(), c.expectFull);
        EXPECT_EQ(source->guiThreadFileReads, 0);
        settle();
        EXPECT_TRUE(t->imageIsFullQuality()) << "the full image loads from disk afterwards";
        EXPECT_EQ(t->resolvedPresence(), Presence::presentAlreadyCached);
    }
}

TEST_F(BrowseArtworkTest, PreviewOnlyNeverDecodesFull)
{
    environment.setBrowseArtworkLoadMode(Mode::previewOnly);
    source->fullDisk.insert(blue.albumKey, fullImage);
    source->previewDisk.insert(blue.albumKey, previewImage);
    auto t = thumb(blue, AlbumArtworkDisplayTier::browsePreviewFirst);
    t->appear();
    settle();
    EXPECT_EQ(t->image().size(), previewImage.size());
    EXPECT_FALSE(t->imageIsFullQuality());
    EXPECT_EQ(source->fullDecodes, 0);
    // A preview gives no verdict on whether the album has artwork, so the presence stays pending
    // even though a picture is shown.
    EXPECT_EQ(t->resolvedPresence(), Presence::pending);

    // The thumbnail gets no call of its own: the change of mode in the shared environment is
    // enough to start the full decode.
    environment.setBrowseArtworkLoadMode(Mode::previewAndFull); // the surface now allows full decodes
    settle();
    EXPECT_TRUE(t->imageIsFullQuality());
}

TEST_F(BrowseArtworkTest, ScrollingHoldsBackUpgradeExtractionAndVerdict)
{
    const AlbumSummary uncached = coverAlbum(u"Artist"_qs, u"Uncached"_qs);
    source->extractable.insert(u"/music/u.flac"_qs, fullImage);
    source->fullDisk.insert(blue.albumKey, fullImage);
    source->previewDisk.insert(blue.albumKey, previewImage);
    // Raised before the thumbnails appear, so that their loads start while a grid is scrolling.
    // Previews are still decoded in that state; full decodes, extraction and a "missing" verdict
    // have to wait.
    BrowseGridScrollGate::begin();

    auto waiting = thumb(uncached, AlbumArtworkDisplayTier::browsePreviewFirst, u"/music/u.flac"_qs);
    auto previewed = thumb(blue, AlbumArtworkDisplayTier::browsePreviewFirst);
    waiting->appear();
    previewed->appear();
    settle();
    EXPECT_TRUE(waiting->image().isNull());
    EXPECT_EQ(waiting->resolvedPresence(), Presence::pending);
    EXPECT_EQ(waiting->accessibleLabel(), u"Loading artwork"_qs);
    EXPECT_TRUE(source->ensuredPaths.isEmpty()) << "no extraction while a grid scrolls";
    EXPECT_EQ(previewed->image().size(), previewImage.size());
    EXPECT_EQ(source->fullDecodes, 0);

    BrowseGridScrollGate::end();
    settle();
    EXPECT_TRUE(previewed->imageIsFullQuality()) << "the scroll end upgrades";
    EXPECT_EQ(previewed->image().size(), fullImage.size());
}

TEST_F(BrowseArtworkTest, ExtractionTriesEachFileOnceAndRecordsTheVerdict)
{
    struct Case {
        QString preferred, representative;
        bool extractable;
        QStringList expectedTries;
        Presence expected;
    };
    // Paths are compared after "." and ".." are resolved, so "/m/a/../a/t.flac" is the same file
    // as "/m/a/t.flac" and is tried once. In the last case the files differ and both are tried,
    // the preferred one first.
    const Case cases[] = {
        {u"/m/a/t.flac"_qs, u"/m/a/./t.flac"_qs, true, {u"/m/a/t.flac"_qs}, Presence::presentLoadedAfterMiss},
        {u"/m/a/t.flac"_qs, u"/m/a/../a/t.flac"_qs, false, {u"/m/a/t.flac"_qs}, Presence::missing},
        {u"/m/a/t.flac"_qs, u"/m/b/r.flac"_qs, false, {u"/m/a/t.flac"_qs, u"/m/b/r.flac"_qs}, Presence::missing},
    };
    for (const auto tier : {AlbumArtworkDisplayTier::browsePreviewFirst, AlbumArtworkDisplayTier::fullOnly}) {
        for (const Case& c : cases) {
            source = std::make_shared<FakeArtworkSource>();
            if (c.extractable)
                source->extractable.insert(c.preferred, fullImage);
            representativePath = c.representative;
            auto t = thumb(blue, tier, c.preferred);
            t->appear();
            settle();
            EXPECT_EQ(source->ensuredPaths, c.expectedTries) << c.representative.toStdString();
            EXPECT_EQ(t->resolvedPresence(), c.expected) << c.representative.toStdString();
            EXPECT_EQ(t->imageIsFullQuality(), c.extractable);
            EXPECT_EQ(source->labels.value(0), u"tile"_qs);
        }
    }
    // Without a source the search ends with the verdict missing. It must not stay pending, or the
    // tile would go on showing its loading look.
    libraryOpen = false; // no cache yet: nothing to look up or extract
    auto t = thumb(blue, AlbumArtworkDisplayTier::browsePreviewFirst, u"/m/a/t.flac"_qs);
    t->appear();
    settle();
    EXPECT_EQ(t->resolvedPresence(), Presence::missing);
    EXPECT_EQ(t->accessibleLabel(), u"No artwork"_qs);
}

TEST_F(BrowseArtworkTest, ResultsOfAnAlbumLeftBehindAreDropped)
{
    const AlbumSummary red = coverAlbum(u"Artist"_qs, u"Red"_qs);
    source->fullDisk.insert(blue.albumKey, fullImage);
    source->previewDisk.insert(blue.albumKey, previewImage);
    auto keyed = thumb(blue, AlbumArtworkDisplayTier::browsePreviewFirst);
    keyed->appear(); // the keyed load's decode of Blue is now on the pool
    auto inputs = keyed->inputs();
    inputs.album = red;
    // The album changes while Blue's decode is on its way and before any event is delivered. Red
    // has nothing in the source, so an image here could only be Blue's.
    keyed->setInputs(inputs);
    settle();
    EXPECT_TRUE(keyed->image().isNull()) << "Blue's decode came back after the switch to Red";
    EXPECT_EQ(keyed->resolvedPresence(), Presence::missing);

    // A sharpen is not tied to the keyed load: only the album key check stops it.
    source = std::make_shared<FakeArtworkSource>();
    source->fullDisk.insert(blue.albumKey, fullImage);
    source->previewDisk.insert(blue.albumKey, previewImage);
    // With the gate up the tile stops at the preview. Lowering it starts a sharpen, and the switch
    // to Red comes before its result is delivered. The inputs are the ones already changed to Red
    // above.
    BrowseGridScrollGate::begin();
    auto sharpened = thumb(blue, AlbumArtworkDisplayTier::browsePreviewFirst);
    sharpened->appear();
    settle();
    ASSERT_FALSE(sharpened->imageIsFullQuality());
    BrowseGridScrollGate::end(); // its full decode of Blue is on the pool
    sharpened->setInputs(inputs);
    settle();
    EXPECT_TRUE(sharpened->image().isNull());
}

TEST_F(BrowseArtworkTest, OnlyTheLatestCrossfadeCommits)
{
    const QImage second = solid(32, Qt::green);
    source->fullMemory.insert(blue.albumKey, fullImage);
    auto t = thumb(blue, AlbumArtworkDisplayTier::fullOnly);
    t->appear(); // seeded with the full image, which the load then fades in over itself
    ASSERT_EQ(t->transitionImage().size(), fullImage.size());
    scheduler.advance(0.1);

    source->fullMemory.insert(blue.albumKey, second);
    ArtworkBrowseLoader::postArtworkRevisionDidChange(); // reloads: a second crossfade starts
    ASSERT_EQ(t->transitionImage().size(), second.size());
    // The first fade is now 0.25 s old and past its end, the second 0.15 s and still running. A
    // first fade that still committed would clear the transition image and settle the presence, so
    // those two are checked; the image already has the new size and would show nothing.
    scheduler.advance(0.15); // the first crossfade's end passes
    EXPECT_EQ(t->image().size(), second.size());
    EXPECT_EQ(t->transitionImage().size(), second.size()) << "the first crossfade's end changed nothing";
    EXPECT_EQ(t->resolvedPresence(), Presence::pending);
    scheduler.advance(0.1);
    EXPECT_TRUE(t->transitionImage().isNull());
    EXPECT_EQ(t->image().size(), second.size());
    EXPECT_EQ(t->resolvedPresence(), Presence::presentAlreadyCached);
}

TEST_F(BrowseArtworkTest, LoadIdentityFollowsSixteenPointSteps)
{
    // Sizes round to the nearest multiple of 16: 167.9 / 16 is 10.49 and gives 160, 168 / 16 is
    // 10.5 and gives 176. Positive sizes that would round to 0, such as 5 and 7.9, become 1, which
    // keeps them apart from zero, negative and NaN sizes.
    const std::pair<double, int> suffixes[] = {{0, 0}, {-3, 0}, {std::nan(""), 0}, {5, 1}, {7.9, 1}, {8, 16}, {160, 160},
                                               {167.9, 160}, {168, 176}};
    for (const auto& [size, suffix] : suffixes)
        EXPECT_EQ(AlbumArtworkThumb::quantizedDisplaySize(size), suffix) << size;

    auto t = thumb(blue, AlbumArtworkDisplayTier::browsePreviewFirst);
    EXPECT_EQ(t->loadIdentity(), blue.albumKey + u"-160"_qs);
    t->appear();
    const quint64 loads = t->loadGeneration();
    auto inputs = t->inputs();
    // 167 still rounds to 160, so the identity and the running load stay as they are. One point
    // more rounds to 176 and starts exactly one new load.
    inputs.displaySize = 167;
    t->setInputs(inputs);
    EXPECT_EQ(t->loadGeneration(), loads) << "a live resize within one step keeps the load";
    inputs.displaySize = 168;
    t->setInputs(inputs);
    EXPECT_EQ(t->loadGeneration(), loads + 1);
}

TEST_F(BrowseArtworkTest, NoFileReadOnTheGuiThread)
{
    // Every flow that reads: browse with upgrade and extraction, full-only with extraction, the loader.
    source->extractable.insert(u"/m/x.flac"_qs, fullImage);
    source->fullDisk.insert(blue.albumKey, fullImage);
    source->previewDisk.insert(blue.albumKey, previewImage);
    representativePath = u"/m/x.flac"_qs;
    auto browse = thumb(blue, AlbumArtworkDisplayTier::browsePreviewFirst);
    auto extracted = thumb(coverAlbum(u"X"_qs, u"Browse"_qs), AlbumArtworkDisplayTier::browsePreviewFirst);
    auto fullOnly = thumb(coverAlbum(u"X"_qs, u"Full"_qs), AlbumArtworkDisplayTier::fullOnly);
    for (auto* t : {browse.get(), extracted.get(), fullOnly.get()})
        t->appear();
    auto loaded = loader.loadPreviewThumbnail(coverAlbum(u"X"_qs, u"Browse"_qs).albumKey);
    settle();
    EXPECT_TRUE(browse->imageIsFullQuality());
    EXPECT_EQ(extracted->resolvedPresence(), Presence::presentLoadedAfterMiss);
    EXPECT_EQ(fullOnly->resolvedPresence(), Presence::presentLoadedAfterMiss);
    // Guards against an empty success: the zero counts for the GUI thread mean something only if
    // files and track paths were really read.
    EXPECT_GT(source->fileReads, 5);
    EXPECT_EQ(source->guiThreadFileReads, 0);
    EXPECT_GT(trackPathReads, 0);
    EXPECT_EQ(guiThreadTrackPathReads, 0) << "the representative track is a database read";
}

TEST_F(BrowseArtworkTest, DisabledModeShowsNoArtworkAndLoadsNothing)
{
    environment.setBrowseArtworkLoadMode(Mode::disabled);
    // This image would be shown in the first frame in another mode, so a blank thumbnail proves
    // that the mode stops memory lookups as well as file reads.
    source->fullMemory.insert(blue.albumKey, fullImage);
    auto t = thumb(blue, AlbumArtworkDisplayTier::browsePreviewFirst);
    t->appear();
    settle();
    EXPECT_TRUE(t->image().isNull());
    EXPECT_EQ(source->fileReads, 0);
    EXPECT_EQ(t->accessibleLabel(), u"No artwork"_qs);
    // No search was made, so there is no verdict and the presence stays pending. The label still
    // says "No artwork" and not "Loading artwork", because nothing is on its way.
    EXPECT_EQ(t->resolvedPresence(), Presence::pending);
}

TEST_F(BrowseArtworkTest, PaintsImageOrPlaceholder)
{
    ThemeTokens tokens;
    tokens.foreground = Qt::white;
    auto centre = [&](const AlbumArtworkThumb& t) {
        QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
        // On a transparent canvas the alpha at the centre is that of the thumbnail's own fill,
        // which is what the loading check compares. Its tolerance covers rounding to 8 bit
        // channels.
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        t.paint(painter, QRectF(0, 0, 40, 40), tokens);
        painter.end();
        return canvas.pixelColor(20, 20);
    };
    BrowseGridScrollGate::begin(); // stays pending: the loading look
    auto loading = thumb(blue, AlbumArtworkDisplayTier::browsePreviewFirst);
    loading->appear();
    settle();
    EXPECT_NEAR(centre(*loading).alphaF(), AlbumArtworkThumb::loadingFillColor().alphaF(), 0.01);

    source->fullMemory.insert(blue.albumKey, solid(10, Qt::red));
    // The gate is still up here, yet the cover shows at once: scrolling holds back decodes, not
    // what memory already has.
    auto shown = thumb(blue, AlbumArtworkDisplayTier::browsePreviewFirst);
    shown->appear();
    EXPECT_EQ(centre(*shown), QColor(Qt::red));
}

// --- Track thumbnail

TEST_F(BrowseArtworkTest, TrackThumbResolvesItsAlbum)
{
    Track track;
    track.id = 7;
    track.path = u"/m/c/01.flac"_qs;
    track.artist = u"Guest"_qs;
    track.album = u"Compilation"_qs;
    TrackArtworkThumb::Inputs inputs;
    inputs.track = track;
    auto own = TrackArtworkThumb::albumThumbInputs(inputs);
    EXPECT_EQ(own.album.albumKey, ArtworkKey::storageKey(u"Guest"_qs, u"Compilation"_qs));
    EXPECT_EQ(own.preferredArtworkSourceTrackPath, track.path);
    EXPECT_FALSE(own.metadataApplySuccessTrackId);

    Track sibling = track;
    // Without a given album the key comes from the track's own artist and album, so two performers
    // on one compilation get different keys. The album passed in further down takes the place of
    // both.
    sibling.artist = u"Host"_qs;
    inputs.track = sibling;
    EXPECT_NE(TrackArtworkThumb::albumThumbInputs(inputs).album.albumKey, own.album.albumKey);

    inputs.artworkAlbumForCache = coverAlbum(u"Various"_qs, u"Compilation"_qs);
    inputs.tiePresenceGreenToMetadataApplySuccess = true;
    const auto given = TrackArtworkThumb::albumThumbInputs(inputs);
    EXPECT_EQ(given.album.albumKey, inputs.artworkAlbumForCache->albumKey);
    // The track id is passed on because the flag is set; without it, as in the first lookup, the
    // field stays empty.
    EXPECT_EQ(given.metadataApplySuccessTrackId, 7);

    // The side is the shorter edge, 40, and the square is centred along the longer one: (60 - 40)
    // / 2 = 10.
    EXPECT_EQ(TrackArtworkThumb::squareRect(QRectF(0, 0, 60, 40)), QRectF(10, 0, 40, 40));
}

// Without a given album a track's thumbnail shows the album its artwork is stored under as the
// loader knows it, and moves there once it becomes known: a compilation track shows its album's
// cover, filed under the headliner, not the placeholder of its performer's key.
TEST_F(BrowseArtworkTest, TrackThumbMovesToTheStoredAlbumOfItsTrackOnceKnown)
{
    // Both are captured by reference in the loader's callbacks, so they are declared before it and
    // outlive it.
    std::optional<ArtworkKey> known;
    std::function<void()> keysChanged;
    ArtworkBrowseLoader keyed{{[this]() -> std::shared_ptr<BrowseArtworkSource> { return source; },
                               {},
                               {},
                               [&](const Track& track) { return known.value_or(ArtworkKey{track.artist, track.album}); },
                               [&](QObject*, std::function<void()> changed) { keysChanged = std::move(changed); }},
                              &pool,
                              &scheduler};
    const AlbumSummary compilation = coverAlbum(u"Various Artists"_qs, u"Compilation"_qs);
    source->fullMemory.insert(compilation.albumKey, solid(10, Qt::red));
    TrackArtworkThumb::Inputs inputs;
    inputs.track.id = 7;
    inputs.track.path = u"/m/c/01.flac"_qs;
    inputs.track.artist = u"Guest"_qs;
    inputs.track.album = u"Compilation"_qs;
    inputs.displaySize = 40;
    TrackArtworkThumb shown(keyed, environment, inputs);
    shown.appear();
    settle();
    EXPECT_EQ(shown.albumThumb().inputs().album.albumKey, ArtworkKey::storageKey(u"Guest", u"Compilation"));
    EXPECT_TRUE(shown.albumThumb().image().isNull());

    // The key must be set before the callback runs, since the thumbnail asks the loader again when
    // it is told of a change. The ASSERT comes first because calling an empty std::function
    // throws.
    known = ArtworkKey{compilation.artist, compilation.album};
    ASSERT_TRUE(keysChanged);
    keysChanged();
    settle();
    EXPECT_EQ(shown.albumThumb().inputs().album.albumKey, compilation.albumKey);
    // Moving to the stored album changes the key and not the file to extract from, which is still
    // the track's own.
    EXPECT_EQ(shown.albumThumb().inputs().preferredArtworkSourceTrackPath, inputs.track.path);
    ASSERT_FALSE(shown.albumThumb().image().isNull());
    EXPECT_EQ(shown.albumThumb().image().pixelColor(5, 5), QColor(Qt::red));
}

} // namespace
