/*
 * Drives the album grid's parts one by one: click timing, playing bars, cover shadow, now-playing
 * match, the whole tile and its artwork thumb. Time comes from a ManualScheduler, so delayed work
 * runs when a test advances it; the thumb tests also use a real thread pool, which must be drained
 * before results are read. The click tracker, scroll gate, resize gate, image cache and sharpen
 * scheduler are shared by the whole process, so the fixtures reset the ones they use before and
 * after each test. The later tile tests rely on the timing rules that the click tracker tests pin
 * down.
 */
#include "KavroApp/AlbumGrid/AlbumGridArtworkClickTracker.h"
#include "KavroApp/AlbumGrid/AlbumGridArtworkThumb.h"
#include "KavroTheme/PaintBlit.h"
#include "KavroApp/AlbumGrid/AlbumGridCell.h"
#include "KavroApp/Artwork/ArtworkCoverChrome.h"
#include "KavroApp/AlbumGrid/PlayingBarsIndicator.h"
#include "KavroApp/Artwork/ArtworkBrowseLoader.h"
#include "KavroApp/Artwork/BrowseArtworkLoadMode.h"
#include "KavroApp/Model/BrowseArtworkMemoryCache.h"
#include "KavroApp/Artwork/BrowseArtworkSharpenScheduler.h"
#include "KavroApp/Artwork/BrowseGridScrollGate.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Support/Scheduler.h"
#include "tests/KavroApp/FakeArtworkSource.h"

#include "KavroApp/Model/SupportHooks.h"
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QThreadPool>

using namespace kavro;
using namespace kavro::testing;
namespace Tracker = AlbumGridArtworkClickTracker;
namespace Memory = BrowseArtworkMemoryCache;

namespace {

// The tracker keeps its state outside any object, so an arm left by one test would pair with the
// first click of the next. The fixture owns the clock the tracker runs on.
class ClickTrackerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Tracker::resetForTesting();
        Tracker::setSchedulerForTesting(&scheduler);
    }
    void TearDown() override
    {
        Tracker::resetForTesting();
        // The tracker was given a pointer to a member of this fixture, so the pointer has to be
        // taken back before the fixture is destroyed.
        Tracker::setSchedulerForTesting(nullptr);
    }
    ManualScheduler scheduler;
};

TEST_F(ClickTrackerTest, SecondClickWithinTheIntervalIsDouble)
{
    struct Case {
        double gap;
        bool doubled;
    };
    // Binary fractions so the bound is exact.
    const Case cases[] = {{0.125, true}, {0.25, true}, {0.25 + 1.0 / 1024, false}, {0, true}};
    // The interval is inclusive: a gap of exactly 0.25 s still doubles, one 1/1024 s longer does
    // not, and two clicks at the same instant do.
    for (const Case& c : cases) {
        // A missed double leaves its second click armed. Without the reset, the round with gap 0
        // would find that arm and its first click would already count as a double.
        Tracker::resetForTesting();
        const auto first = Tracker::noteTap(u"a"_qs, 0.25);
        EXPECT_FALSE(first.isDoubleClick());
        scheduler.advance(c.gap);
        const auto second = Tracker::noteTap(u"a"_qs, 0.25);
        EXPECT_EQ(second.isDoubleClick(), c.doubled) << c.gap;
        // A double reports its distance from the first click. A miss is a new first click, so its
        // own time stamp is what later clicks and armed actions are measured from.
        if (c.doubled)
            EXPECT_DOUBLE_EQ(second.sinceFirst, c.gap);
        else
            EXPECT_DOUBLE_EQ(second.tappedAt, first.tappedAt + c.gap);
    }
}

TEST_F(ClickTrackerTest, TripleClickAndAlbumsApart)
{
    EXPECT_FALSE(Tracker::noteTap(u"a"_qs, 0.25).isDoubleClick());
    EXPECT_FALSE(Tracker::noteTap(u"b"_qs, 0.25).isDoubleClick()) << "another album has its own arm";
    scheduler.advance(0.05);
    EXPECT_TRUE(Tracker::noteTap(u"a"_qs, 0.25).isDoubleClick());
    // The double uses up the arm. That is why the next click on "a", 0.05 s later and still within
    // 0.25 s of both earlier ones, counts as a first click.
    EXPECT_FALSE(Tracker::hasArm(u"a"_qs));
    scheduler.advance(0.05);
    EXPECT_FALSE(Tracker::noteTap(u"a"_qs, 0.25).isDoubleClick()) << "the third click starts anew";
    // At 0.1 s the arm of "b" from time 0 is still open: the clicks on "a" in between neither used
    // nor moved it.
    EXPECT_TRUE(Tracker::noteTap(u"b"_qs, 0.25).isDoubleClick());
}

TEST_F(ClickTrackerTest, ArmedActionsRunAfterTheWindowUnlessCancelled)
{
    int expands = 0, collapses = 0;
    // Expand: runs, leaves the arm 120 ms for an undo, then clears it.
    auto first = Tracker::noteTap(u"a"_qs, 0.25);
    Tracker::armExpand(u"a"_qs, first.tappedAt, 0.2, [&] { ++expands; });
    // The action is due at exactly 0.2 s after the click and runs on that bound. The next click,
    // also at 0.2 s, is within the 0.25 s interval, so it doubles and carries undoExpand because
    // the expand has already run.
    scheduler.advance(0.2);
    EXPECT_EQ(expands, 1);
    auto undo = Tracker::noteTap(u"a"_qs, 0.25);
    EXPECT_TRUE(undo.isDoubleClick());
    EXPECT_TRUE(undo.undoExpand);

    // The double above consumed the arm, so this click starts a new pair though no time has
    // passed.
    first = Tracker::noteTap(u"a"_qs, 0.25);
    Tracker::armExpand(u"a"_qs, first.tappedAt, 0.2, [&] { ++expands; });
    // Nobody clicks again this time, so the arm has to go by itself once the undo period after the
    // expand is over.
    scheduler.advance(0.2 + Tracker::kExpandedArmSeconds);
    EXPECT_FALSE(Tracker::hasArm(u"a"_qs));

    // A double click within the window cancels; so does cancelPending, which keeps the arm.
    first = Tracker::noteTap(u"c"_qs, 0.25);
    Tracker::armCollapse(u"c"_qs, first.tappedAt, 0.25, [&] { ++collapses; });
    // 0.1 s is short of the 0.25 s window, so the collapse is still pending when the second click
    // arrives and cancels it.
    scheduler.advance(0.1);
    EXPECT_TRUE(Tracker::noteTap(u"c"_qs, 0.25).isDoubleClick());
    first = Tracker::noteTap(u"d"_qs, 0.25);
    Tracker::armExpand(u"d"_qs, first.tappedAt, 0.25, [&] { ++expands; });
    Tracker::cancelPending(u"d"_qs);
    scheduler.advance(0.2);
    const auto late = Tracker::noteTap(u"d"_qs, 0.25);
    EXPECT_TRUE(late.isDoubleClick()) << "the arm survives cancelPending";
    // The click doubles because 0.2 s is within the interval, but there is nothing to undo: the
    // expand was cancelled before it ran.
    EXPECT_FALSE(late.undoExpand);
    // A full second passes each window opened so far, so a cancelled action that was still queued
    // would show in the counts. The two expands are both from album "a".
    scheduler.advance(1);
    EXPECT_EQ(expands, 2);
    EXPECT_EQ(collapses, 0);

    // A collapse leaves no arm; clear and cancelPending of an unknown album do nothing.
    first = Tracker::noteTap(u"e"_qs, 0.25);
    Tracker::armCollapse(u"e"_qs, first.tappedAt, 0.25, [&] { ++collapses; });
    // Unlike an expand, a collapse has no undo period: the arm is gone at the moment the action
    // has run.
    scheduler.advance(0.25);
    EXPECT_EQ(collapses, 1);
    EXPECT_FALSE(Tracker::hasArm(u"e"_qs));
    Tracker::clear(u"none"_qs);
    Tracker::cancelPending(u"none"_qs);
}

TEST_F(ClickTrackerTest, WallClockSteppedBackNeverDoubles)
{
    Tracker::noteTap(u"a"_qs, 0.25);
    scheduler.advance(5);
    // The wall clock jumps back past the first click; time stamps are monotonic, so it is no double.
    scheduler.manualClock().setNow(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC).addSecs(-3600));
    // By wall clock the gap would be negative, which a plain "at most 0.25" test accepts. The
    // monotonic gap is 5 s, far outside the interval.
    EXPECT_FALSE(Tracker::noteTap(u"a"_qs, 0.25).isDoubleClick());
}

// --- Bars

TEST(PlayingBarsIndicatorTest, Geometry)
{
    // The rows fit a resting height of 0.26 h but at least 3 (9.6 gives 2.496, so 3; 30 gives
    // 7.8), and a glyph of 0.95 h but at most 11 (12 gives 11.4, so 11).
    struct Case {
        double h, width, resting, glyph;
    };
    const Case cases[] = {{9.6, 2, 3, 9.12}, {12, 2, 3.12, 11}, {30, 3, 7.8, 11}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(PlayingBarsIndicator::barWidth(c.h), c.width);
        EXPECT_DOUBLE_EQ(PlayingBarsIndicator::restingHeight(c.h), c.resting);
        EXPECT_NEAR(PlayingBarsIndicator::reducedMotionGlyphSize(c.h), c.glyph, 1e-9);
        // The extremes start out of range so that the first sample replaces both. Three seconds
        // are then sampled in steps of a millisecond to catch the peaks of the motion.
        double low = 1e9, high = 0;
        for (double t = 0; t < 3; t += 0.001)
            for (double height : PlayingBarsIndicator::barHeights(t, true, c.h)) {
                low = std::min(low, height);
                high = std::max(high, height);
            }
        // Moving bars stay between 0.28 h, or 3 if that is more, and 0.80 h. For h = 30 that is
        // 8.4 to 24; for h = 9.6 the lower bound would be 2.688, so 3 applies. The slack absorbs
        // rounding.
        EXPECT_GE(low, std::max(0.28 * c.h, 3.0) - 1e-6) << c.h;
        EXPECT_LE(high, 0.80 * c.h + 1e-6) << "bars never reach the top";
        // With the second argument false the time no longer matters: each bar has the resting
        // height.
        for (double height : PlayingBarsIndicator::barHeights(1.5, false, c.h))
            EXPECT_DOUBLE_EQ(height, c.resting);
    }
}

// The shadow is blurred on the image's raw bits: a wrong stride or channel would show as a lopsided,
// clipped or noisy halo.
TEST(ArtworkCoverSoftLiftShadowTest, HaloIsSoftSymmetricAndFadesToNothing)
{
    const ArtworkCoverSoftLiftShadow shadow{8, 0.3, 12, 0, 0.2, 4, 0};
    // The margin is the room the halo needs on each side. With the 100-pixel cover placed at (m,
    // m), the image ends where the halo should have faded out, so its corners must be empty.
    const double m = shadow.margin();
    QImage image(int(100 + 2 * m), int(100 + 2 * m), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The enclosing block ends the painter before the pixels are read.
        QPainter painter(&image);
        shadow.paint(painter, QRectF(m, m, 100, 100));
    }
    const int w = image.width(), h = image.height();
    const int cy = h / 2, cx = w / 2;
    const auto alpha = [&](int x, int y) { return qAlpha(image.pixel(x, y)); };
    EXPECT_GT(alpha(cx, cy), 0);
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(w - 1, h - 1), 0);
    // A difference of one alpha level passes as rounding. Pixels are counted rather than checked
    // singly, so a wrong blur gives one failure with a number instead of thousands.
    int lopsided = 0; // left must mirror right, top mirror bottom
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            lopsided += std::abs(alpha(x, y) - alpha(w - 1 - x, y)) > 1 || std::abs(alpha(x, y) - alpha(x, h - 1 - y)) > 1;
    EXPECT_EQ(lopsided, 0);
    // From the cover's edges outwards the halo only fades, and softly, not cut at the edge.
    for (int d = int(m) + 1; d > 0; --d) {
        // d starts just inside the cover and walks out to the image's edge, so each pixel must be
        // at least as dark as its outer neighbour, on the row and on the column through the
        // middle.
        EXPECT_GE(alpha(d, cy), alpha(d - 1, cy)) << d;
        EXPECT_GE(alpha(cx, d), alpha(cx, d - 1)) << d;
    }
    // The fade test alone would also pass for a halo that is zero outside the cover; two pixels
    // beyond the edge there must still be some shadow.
    EXPECT_GT(alpha(int(m) - 2, cy), 0);
    EXPECT_GT(alpha(cx, int(m) - 2), 0);
}

// Under an opaque cover the shadow leaves out what the cover hides: once the cover is drawn over it,
// not one pixel differs from the whole shadow, at whole and half-pixel places and sizes.
TEST(ArtworkCoverSoftLiftShadowTest, AnOpaqueCoverHidesTheSameShadowWithOrWithoutTheHole)
{
    const ArtworkCoverSoftLiftShadow shadow{6, 0.1, 12, 5, 0.044, 3, 1.5};
    QImage coverImage(157, 157, QImage::Format_ARGB32_Premultiplied);
    coverImage.fill(QColor(200, 120, 40));
    for (const QRectF cover : {QRectF(40, 40, 157, 157), QRectF(40.5, 39.3, 157.4, 157.4), QRectF(41.7, 40.5, 156.6, 156.6)}) {
        // Paints the same scene twice, with the flag for an opaque cover as the one difference, so
        // any unequal pixel comes from what the shadow left out.
        const auto draw = [&](bool opaque) {
            QImage out(260, 260, QImage::Format_ARGB32_Premultiplied);
            out.fill(QColor(30, 30, 34));
            QPainter painter(&out);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            shadow.paint(painter, cover, opaque);
            // toSize rounds, so widths of 157.4 and 156.6 both give a 157-pixel image, one
            // slightly smaller than its rectangle and one slightly larger. A hole that reached
            // past the drawn image would show bare background where the whole shadow has ink.
            const QImage scaled = coverImage.scaled(cover.size().toSize());
            drawImageUnscaled(painter, cover.topLeft(), scaled);
            return out;
        };
        EXPECT_TRUE(draw(true) == draw(false)) << cover.x() << "," << cover.y() << " " << cover.width();
    }
}

// Which tile is the playing album: the grid's key of the track (album artist, Various Artists read
// as the series headliner, canonical album), else the key of the track's own artist and album.
TEST(NowPlayingAlbumIdentityTest, MatchesTheGridsAlbumOfTheTrack)
{
    Track plain;
    plain.artist = u"Singer"_qs;
    plain.album = u"Songs"_qs;
    Track grouped = plain;
    grouped.canonicalTags = CanonicalTrackTags{};
    // The padding has to be gone from the key: the checks below compare with "The Band" without
    // spaces.
    grouped.canonicalTags->albumArtist = u"  The Band "_qs;
    grouped.canonicalTags->album = u"Songs (Deluxe)"_qs;
    Track compilation = plain;
    compilation.album = u"Now 5"_qs;
    compilation.canonicalTags = CanonicalTrackTags{};
    compilation.canonicalTags->albumArtist = u"Various Artists"_qs;
    // Builds a summary with nothing but its key set, since the key is what the match is meant to
    // go by.
    const auto key = [](const char16_t* artist, const char16_t* album) {
        AlbumSummary a;
        a.albumKey = ArtworkKey::storageKey(QString::fromUtf16(artist), QString::fromUtf16(album));
        return a;
    };
    // The two keys are tried as pairs and never mixed: "The Band" with "Songs" matches neither the
    // grid's key (The Band, Songs (Deluxe)) nor the track's own (Singer, Songs). Without a track
    // nothing matches.
    struct Case {
        const char* name;
        AlbumSummary album;
        const Track* track;
        bool matches;
    } cases[] = {
        {"no track", key(u"Singer", u"Songs"), nullptr, false},
        {"own artist and album", key(u"Singer", u"Songs"), &plain, true},
        {"other album", key(u"Singer", u"Other"), &plain, false},
        {"album artist, canonical album", key(u"The Band", u"Songs (Deluxe)"), &grouped, true},
        {"falls back to the track's own fields", key(u"Singer", u"Songs"), &grouped, true},
        {"album artist with the track's album", key(u"The Band", u"Songs"), &grouped, false},
        {"various artists", key(u"Various Artists", u"Now 5"), &compilation, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NowPlayingAlbumIdentity::matches(c.album, c.track), c.matches) << c.name;
    // A compilation files under its series headliner, not "Various Artists".
    EXPECT_NE(NowPlayingAlbumIdentity::albumKey(compilation), ArtworkKey::storageKey(u"Various Artists"_qs, u"Now 5"_qs));
    EXPECT_EQ(NowPlayingAlbumIdentity::albumKey(grouped), ArtworkKey::storageKey(u"The Band"_qs, u"Songs (Deluxe)"_qs));
}

// --- Cell

AlbumSummary album(const QString& title, qint64 maxTrackId = 10)
{
    AlbumSummary a = coverAlbum(u"Artist"_qs, title);
    a.maxTrackId = maxTrackId;
    return a;
}

// Builds tiles whose actions just count. The counters belong to the fixture, so in a test with
// several tiles, or several steps, the numbers add up across them.
class AlbumGridCellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Tracker::resetForTesting();
        Tracker::setSchedulerForTesting(&scheduler);
        BrowseGridScrollGate::resetForTesting();
        BrowseWindowLiveResizeGate::resetForTesting();
    }
    void TearDown() override
    {
        Tracker::resetForTesting();
        Tracker::setSchedulerForTesting(nullptr);
        BrowseGridScrollGate::resetForTesting();
        // The gate test begins a live resize and does not end it, so without this reset the tiles
        // of later tests would start with the gate closed.
        BrowseWindowLiveResizeGate::resetForTesting();
    }
    // Returns a tile that has already appeared, on the manual clock. Leaving out the double-tap
    // action switches the tile to its immediate path, where a click need not wait for a second
    // one.
    std::unique_ptr<AlbumGridCell> cell(AlbumGridCell::Inputs inputs, bool withDoubleTap = true)
    {
        AlbumGridCell::Actions actions;
        actions.onArtworkTap = [this] { ++taps; };
        if (withDoubleTap)
            actions.onArtworkDoubleTap = [this] { ++doubleTaps; };
        actions.onArtworkDoubleTapUndoExpand = [this] { ++undos; };
        actions.onPrefetchAlbum = [this] { ++prefetches; };
        actions.onPlayAlbum = [this] { ++plays; };
        actions.onTitleTap = [this] { ++titleTaps; };
        actions.onBulkSelectionBadgeTap = [this] { ++badgeTaps; };
        auto c = std::make_unique<AlbumGridCell>(inputs, actions, nullptr, nullptr, &scheduler);
        // A system interval of 0.5 s becomes 0.25 s for the tile, which is the window the click
        // tests count with.
        c->setSystemDoubleClickInterval(0.5);
        c->appear();
        return c;
    }
    AlbumGridCell::Inputs inputs(double s = 160)
    {
        AlbumGridCell::Inputs in;
        in.album = album(u"Blue"_qs);
        in.presentation = AlbumGridTilePresentation::build(in.album, false);
        in.tileSize = s;
        return in;
    }
    // A click takes a press and a release in the same region, so both are sent to the same point.
    void click(AlbumGridCell& c, QPointF at)
    {
        c.mousePress(at, Qt::LeftButton);
        c.mouseRelease(at, Qt::LeftButton);
    }
    ManualScheduler scheduler;
    int taps = 0, doubleTaps = 0, undos = 0, prefetches = 0, plays = 0, titleTaps = 0, badgeTaps = 0;
};

TEST_F(AlbumGridCellTest, MetricsFollowTheTileSize)
{
    struct Case {
        double s, d, p, bars;
    };
    // The rows fit a diameter of 0.21 s held within 28 to 40, an inset of 0.045 s within 5 to 8,
    // and bars of 0.34 times the diameter, at most 12. For s = 160: 33.6, 7.2 and 11.424; for s =
    // 240 the upper limits hold.
    const Case cases[] = {{100, 28, 5, 9.52}, {160, 33.6, 7.2, 11.424}, {240, 40, 8, 12}};
    for (const Case& c : cases) {
        const auto m = AlbumGridCell::metrics(c.s);
        EXPECT_NEAR(m.controlDiameter, c.d, 1e-9) << c.s;
        EXPECT_NEAR(m.controlInset, c.p, 1e-9) << c.s;
        EXPECT_NEAR(m.maxBarHeight, c.bars, 1e-9) << c.s;
        EXPECT_DOUBLE_EQ(AlbumGridCell::tileHeight(c.s), c.s + 51);
    }
    // The rows fit half the system interval, kept within 0.18 to 0.28 s: 0.2 would give 0.1 and is
    // raised, 1.0 would give 0.5 and is lowered.
    const std::pair<double, double> intervals[] = {{0.2, 0.18}, {0.5, 0.25}, {1.0, 0.28}};
    for (const auto& [system, interval] : intervals)
        EXPECT_DOUBLE_EQ(AlbumGridCell::doubleClickInterval(system), interval);
}

TEST_F(AlbumGridCellTest, HoverHidesAfterItsDelayAndReentryCancels)
{
    for (const bool nowPlaying : {false, true}) {
        auto in = inputs();
        in.isNowPlayingAlbum = nowPlaying;
        auto c = cell(in);
        // The playing tile hides its hover chrome sooner, 12 ms against 40 ms, and its bars come
        // back into the corner then.
        const double delay = nowPlaying ? 0.012 : 0.040;
        c->pointerMoved({80, 40});
        EXPECT_TRUE(c->showsPlayControl());
        EXPECT_FALSE(c->showsNowPlayingBars()) << "the play button takes the bars' corner";
        c->pointerMoved({80, 200}); // onto the caption: the cover is left
        // Stops 2 ms short of the delay, so the hide is still pending and the pointer can come
        // back in time.
        scheduler.advance(delay - 0.002);
        EXPECT_TRUE(c->isArtworkHovered());
        c->pointerMoved({80, 40}); // back within the delay
        // Well past either delay: a hide that was merely postponed, not cancelled, would have run
        // by now.
        scheduler.advance(0.1);
        EXPECT_TRUE(c->isArtworkHovered()) << "re-entry cancelled the hide";
        c->pointerLeft();
        scheduler.advance(delay);
        EXPECT_FALSE(c->isArtworkHovered());
        EXPECT_EQ(c->showsNowPlayingBars(), nowPlaying);
    }
    // Two rounds with two enters each, the first one and the return from the caption.
    EXPECT_EQ(prefetches, 4) << "every enter prefetches, re-entry included";

    // Leaving onto the play button keeps the chrome.
    auto c = cell(inputs());
    c->pointerMoved({80, 40});
    c->pointerMoved(c->playRect().center());
    // Reports that the cover was left while the pointer rests on the play button, which lies over
    // the cover. Hiding here would take the button away from under the pointer.
    c->setArtworkHover(false);
    scheduler.advance(0.1);
    EXPECT_TRUE(c->isArtworkHovered());
    EXPECT_TRUE(c->showsPlayControl());
}

TEST_F(AlbumGridCellTest, GatesClearAllChromeAtOnce)
{
    auto c = cell(inputs());
    c->pointerMoved({80, 40});
    BrowseGridScrollGate::begin(); // the scroll start clears every tile
    EXPECT_FALSE(c->showsHoverCornerScrim());
    // The leave makes the next move a new enter, so what is tested is that the closed gate refuses
    // it, not merely that the old hover is gone.
    c->pointerLeft();
    c->pointerMoved({80, 40});
    EXPECT_FALSE(c->isArtworkHovered()) << "no hover while the grid scrolls";
    BrowseGridScrollGate::end();

    c->pointerLeft();
    c->pointerMoved({80, 40});
    // Has to hold for the checks below to mean anything: a tile that was not hovered would pass
    // them without the gate doing its work.
    ASSERT_TRUE(c->isArtworkHovered());
    BrowseWindowLiveResizeGate::beginLiveResize(false, nullptr);
    // No time is advanced after the gate closes, so the chrome must go at once and not through the
    // delayed hide, which must not be left queued either.
    EXPECT_FALSE(c->isArtworkHovered());
    EXPECT_FALSE(c->hasPendingHide());
}

TEST_F(AlbumGridCellTest, ClicksTellSingleFromDouble)
{
    // Two clicks 0.1 s apart with a system interval of 0.5 s: one double tap, never a tap.
    auto c = cell(inputs());
    click(*c, {80, 40});
    scheduler.advance(0.1);
    click(*c, {80, 40});
    // Runs the clock past each window, so a single tap that the second click failed to cancel
    // would show up in the count.
    scheduler.advance(1);
    EXPECT_EQ(doubleTaps, 1);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(undos, 0);

    // One click: the tap after one interval (0.25 s), not before.
    click(*c, {80, 40});
    // The tap is due at 0.25 s; 0.24 is just before it and the next step, to 0.26, just after.
    scheduler.advance(0.24);
    EXPECT_EQ(taps, 0);
    scheduler.advance(0.02);
    EXPECT_EQ(taps, 1);

    // The expanded tile collapses after the window; a double click on it never taps.
    auto in = inputs();
    in.isSelected = true;
    c->setInputs(in);
    // This click comes 0.26 s after the previous one, just outside the interval, so it starts a
    // new pair. The collapse reports through the same tap action as the expand.
    click(*c, {80, 40});
    scheduler.advance(0.3);
    EXPECT_EQ(taps, 2);
    click(*c, {80, 40});
    scheduler.advance(0.05);
    click(*c, {80, 40});
    scheduler.advance(1);
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(doubleTaps, 2);

    // Scrolled away between the clicks: no tap, and the click on the reappeared tile still doubles.
    in.isSelected = false;
    c->setInputs(in);
    click(*c, {80, 40});
    // The arm is held by the tracker under the album, not by the tile, so it outlasts the tile's
    // disappearance and the click after appear() finds it.
    c->disappear();
    scheduler.advance(0.1);
    c->appear();
    click(*c, {80, 40});
    scheduler.advance(1);
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(doubleTaps, 3);

    // Without a double-tap action a click taps at once.
    auto plain = cell(inputs(), false);
    click(*plain, {80, 40});
    // No time is advanced: with no double tap to wait for, the action runs inside the click
    // itself.
    EXPECT_EQ(taps, 3);
}

// The support build's tap lines: one for a single click on the artwork, one for a double, each
// before its action.
TEST_F(AlbumGridCellTest, ArtworkTapsReachTheSupportTapLog)
{
    // The hook's lambda captures nothing, so what it reads and writes must be static. The pointers
    // are set anew on each run because the counters belong to the current fixture.
    static QStringList logged;
    static int tapsAtLog = -1;
    static const int* seenTaps = nullptr;
    static const int* seenDoubleTaps = nullptr;
    seenTaps = &taps;
    seenDoubleTaps = &doubleTaps;
    logged.clear();
    SupportHooks hooks;
    hooks.logTap = [](const QString& surface, const QString& artist, const QString& album) {
        logged.append(surface + u' ' + artist + u' ' + album);
        // Taken while the line is being logged: the sum shows whether the action had already run
        // by then.
        tapsAtLog = *seenTaps + *seenDoubleTaps;
    };
    SupportHooksTable::install(&hooks);
    // The table was given the address of a local, so it must be cleared before that local goes,
    // even if the test leaves early. Declared after the hooks, the guard runs first.
    const auto uninstall = qScopeGuard([] { SupportHooksTable::install(nullptr); });
    auto c = cell(inputs());
    click(*c, {80, 40});
    scheduler.advance(1);
    EXPECT_EQ(logged, QStringList{u"artwork Artist Blue"_qs});
    EXPECT_EQ(tapsAtLog, 0);
    click(*c, {80, 40});
    scheduler.advance(0.1);
    click(*c, {80, 40});
    scheduler.advance(1);
    // Entry 0 is the single click, entry 1 the first click of this pair and entry 2 the double.
    // The tile without a double-tap action adds the fourth.
    EXPECT_EQ(logged.value(2), u"artwork.double Artist Blue"_qs);
    // The 1 is the earlier single tap; had the double-tap action run first, it would read 2.
    EXPECT_EQ(tapsAtLog, 1) << "before the double-tap action";
    auto plain = cell(inputs(), false);
    click(*plain, {80, 40});
    EXPECT_EQ(logged.size(), 4);
}

TEST_F(AlbumGridCellTest, RegionsFollowWhatIsShown)
{
    auto in = inputs();
    in.isBulkSelected = true;
    auto c = cell(in);
    // The rectangles exist whether or not their controls are shown, so the same points can be
    // tested before and after hovering.
    const QPointF play = c->playRect().center(), heart = c->heartRect().center(), badge = c->badgeRect().center();
    EXPECT_EQ(c->hitTest(play), AlbumGridCell::Region::cover) << "no play button until hovered";
    c->pointerMoved({80, 40});
    EXPECT_EQ(c->hitTest(play), AlbumGridCell::Region::play);
    EXPECT_EQ(c->hitTest(heart), AlbumGridCell::Region::cover) << "no heart on a bulk-selected tile";
    EXPECT_EQ(c->hitTest(badge), AlbumGridCell::Region::badge);
    // The tile is 160 wide with the caption below the cover: y = 170 falls on the title line, y =
    // 190 below it, where a click does nothing.
    EXPECT_EQ(c->hitTest({10, 170}), AlbumGridCell::Region::title);
    EXPECT_EQ(c->hitTest({10, 190}), AlbumGridCell::Region::none);
    click(*c, play);
    click(*c, badge);
    click(*c, {10, 170});
    EXPECT_EQ(plays, 1);
    EXPECT_EQ(badgeTaps, 1);
    EXPECT_EQ(titleTaps, 1);
    c->mousePress({80, 40}, Qt::LeftButton);
    c->mouseRelease({10, 170}, Qt::LeftButton); // released elsewhere: no click
    scheduler.advance(1);
    // The 1 is the title click from before. A press on the cover released over the title counts
    // for neither of them.
    EXPECT_EQ(taps + titleTaps, 1);
}

TEST_F(AlbumGridCellTest, BarsRepaintOnlyTheirTileAtMostSixtyTimesASecond)
{
    auto in = inputs();
    in.isNowPlayingAlbum = true;
    in.isTransportPlaying = true;
    auto c = cell(in);
    QSignalSpy repaints(c.get(), &AlbumGridCell::repaintRequested);
    scheduler.advance(1);
    // The lower bound shows that the bars really move, the upper one that frames are capped at
    // sixty within a second of the manual clock.
    EXPECT_GE(repaints.count(), 55);
    EXPECT_LE(repaints.count(), 60);

    in.isTransportPlaying = false; // paused: still bars, no frames
    c->setInputs(in);
    repaints.clear();
    // The tile is still the playing album here, so it is the pause alone that must stop the
    // frames.
    scheduler.advance(1);
    EXPECT_EQ(repaints.count(), 0);
    EXPECT_EQ(c->accessibleValue(), u"Paused"_qs);
    in.isNowPlayingAlbum = false;
    c->setInputs(in);
    EXPECT_EQ(c->accessibleValue(), QString());
}

TEST_F(AlbumGridCellTest, DragCarriesTheBulkSelectionOnlyFromASelectedTile)
{
    auto in = inputs();
    // The tile's own album, "Blue", is not in this list, so three entries and the text "3 albums"
    // can come just from the bulk selection.
    in.bulkContextMenuAlbums = QList<AlbumSummary>{album(u"A"_qs), album(u"B"_qs), album(u"C"_qs)};
    in.isBulkSelected = true;
    auto selected = cell(in);
    std::unique_ptr<QMimeData> data(selected->dragMimeData());
    EXPECT_EQ(QJsonDocument::fromJson(data->data(AlbumGridCell::kDragMimeType)).array().size(), 3);
    EXPECT_EQ(selected->dragPreviewText(), u"3 albums"_qs);
    // The list stays in the inputs; with the tile itself not selected it must be ignored, and the
    // drag carries the tile's own album.
    in.isBulkSelected = false;
    auto other = cell(in);
    EXPECT_EQ(other->dragPayload().size(), 1);
    EXPECT_EQ(other->dragPreviewText(), u"Blue"_qs);
}

TEST_F(AlbumGridCellTest, BulkRingIsPaintedInsideTheCover)
{
    ThemeTokens tokens;
    tokens.accent = QColor(Qt::red);
    tokens.foreground = Qt::white;
    tokens.muted = Qt::gray;
    auto in = inputs(100);
    in.isBulkSelected = true;
    in.presentation.genreLine.reset();
    auto c = cell(in);
    QImage canvas(120, 200, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    c->paint(painter, QRectF(10, 10, 100, AlbumGridCell::tileHeight(100)), tokens, 0);
    painter.end();
    // The tile is painted at (10, 10), so this is the middle of the cover's top edge, one pixel
    // inside it. A ring drawn outside the edge would miss this pixel.
    const QColor ring = canvas.pixelColor(10 + 50, 10 + 1);
    EXPECT_GT(ring.red(), 200) << "the bulk ring runs inside the cover's edge";
    EXPECT_LT(ring.green(), 60);
}

// A caption that fits is laid out once and shown whole at any width; one that does not is elided
// as the font elides it. Around the width the title needs, from wide to narrow and back, each tile
// paints what a tile given the font's own elision of the title paints.
TEST_F(AlbumGridCellTest, ACaptionIsElidedAsTheFontElidesItAtEveryWidthAroundItsOwn)
{
    ThemeTokens tokens;
    tokens.foreground = Qt::white;
    tokens.muted = Qt::gray;
    const QString title = u"The Long Winter Recordings, Volume Two"_qs;
    const QFontMetricsF metrics(AlbumGridCaptionText::font(AlbumGridCaptionText::Style::albumTitle));
    // The smallest whole width the title fits into, so own - 1 is the first width where it may
    // need an ellipsis.
    const int own = int(std::ceil(metrics.horizontalAdvance(title)));
    // Renders a whole tile as wide as the caption under test. Each call makes a new tile, so just
    // layouts kept outside the tile can carry over from one width to the next.
    const auto tile = [&](const QString& shown, int width) {
        auto in = inputs(width);
        in.presentation.titleLine = shown;
        auto c = cell(in);
        QImage canvas(width + 20, int(AlbumGridCell::tileHeight(width)) + 20, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        c->paint(painter, QRectF(10, 10, width, AlbumGridCell::tileHeight(width)), tokens, 0);
        return canvas;
    };
    for (const int width : {own + 40, own + 2, own + 1, own, own - 1, own - 2, own - 40, own, own + 1, own + 40}) {
        // From the title's own width upwards this returns the title unchanged and both tiles get
        // the same text; the narrower widths are where the tile's own eliding is put to the test.
        const QString elided = metrics.elidedText(title, Qt::ElideRight, width);
        EXPECT_TRUE(tile(title, width) == tile(elided, width)) << width << " (the title needs " << own << ")";
    }
}

// --- Grid thumb

class AlbumGridThumbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Memory::removeAll();
        BrowseGridScrollGate::resetForTesting();
        BrowseArtworkSharpenScheduler::resetForTesting();
        BrowseArtworkSharpenScheduler::setSchedulerForTesting(&scheduler);
        pool.setMaxThreadCount(2);
    }
    void TearDown() override
    {
        // Work still in the pool has to end first: a late decode could otherwise refill the cache
        // after it is emptied, or outlive the fixture it uses.
        settle();
        Memory::removeAll();
        BrowseGridScrollGate::resetForTesting();
        BrowseArtworkSharpenScheduler::resetForTesting();
        BrowseArtworkSharpenScheduler::setSchedulerForTesting(nullptr);
    }
    // Waits for the pool and delivers what it posted to this thread, without moving the clock. One
    // round is not enough, since a delivered result may start further pool work.
    void settle()
    {
        for (int i = 0; i < 40; ++i) {
            pool.waitForDone();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    // Lets the 32 ms wait pass and the pool work come back.
    void run()
    {
        // Brings back work that is already queued before the clock moves, then again what the
        // elapsed delays have started.
        settle();
        scheduler.advance(0.2);
        settle();
    }
    std::unique_ptr<AlbumGridArtworkThumb> thumb(const AlbumSummary& a)
    {
        return std::make_unique<AlbumGridArtworkThumb>(&loader, &environment, a, 6, 160);
    }

    std::shared_ptr<FakeArtworkSource> source = std::make_shared<FakeArtworkSource>();
    std::optional<QString> representativePath;
    QThreadPool pool;
    ManualScheduler scheduler;
    // The source and the path are looked up when the loader asks, so a test can replace them
    // between thumbs. The path is copied into the reader, which then needs nothing from the
    // fixture. The pool and scheduler are declared earlier because the loader takes their
    // addresses, and so outlive it.
    ArtworkBrowseLoader loader{{[this]() -> std::shared_ptr<BrowseArtworkSource> { return source; },
                                [this]() -> ArtworkBrowseLoader::TrackPathReader {
                                    return [path = representativePath](const ArtworkKey&) { return path; };
                                },
                                {}},
                               &pool,
                               &scheduler};
    BrowseArtworkEnvironment environment;
    const AlbumSummary blue = coverAlbum(u"Artist"_qs, u"Blue"_qs);
    const AlbumSummary red = coverAlbum(u"Artist"_qs, u"Red"_qs);
    // The test images differ in size, so a check of the size tells which one arrived.
    const QImage fullImage = solid(64, Qt::red);
    const QImage previewImage = solid(8, Qt::blue);
};

TEST_F(AlbumGridThumbTest, TiersFillTheThumb)
{
    struct Case {
        const char* name;
        BrowseArtworkLoadMode mode;
        bool fullInMemory, previewInMemory, readyFull, onDisk, extractable;
        // The seed columns hold right after appear(), before any delay or pool work; the end
        // columns hold after both. A full image ready in the source's memory must win over a
        // cached preview at once, and the disabled mode shows nothing even with a full image in
        // memory.
        bool seedImage, seedFull; // right after appear
        bool endFull, endImage;
    };
    using M = BrowseArtworkLoadMode;
    const Case cases[] = {
        {"full in memory", M::previewAndFull, true, false, false, true, false, true, true, true, true},
        {"preview in memory, ready full", M::previewAndFull, false, true, true, false, false, true, true, true, true},
        {"file only, at rest", M::previewAndFull, false, false, false, true, false, false, false, true, true},
        {"file only, preview only", M::previewOnly, false, false, false, true, false, false, false, true, true},
        {"nothing cached: extraction", M::previewAndFull, false, false, false, false, true, false, false, true, true},
        {"nothing anywhere", M::previewAndFull, false, false, false, false, false, false, false, false, false},
        {"disabled", M::disabled, true, false, false, true, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        // Each row starts with an empty cache and a new source, or an image from the row before
        // would hide a missing load.
        Memory::removeAll();
        source = std::make_shared<FakeArtworkSource>();
        environment.setBrowseArtworkLoadMode(c.mode);
        // The path is set in each row, so "nothing anywhere" covers a known track that yields no
        // artwork, not a missing path.
        representativePath = u"/m/blue.flac"_qs;
        if (c.fullInMemory)
            Memory::store(fullImage, blue.albumKey, Memory::Quality::full);
        if (c.previewInMemory)
            Memory::store(previewImage, blue.albumKey, Memory::Quality::preview);
        if (c.readyFull)
            source->fullMemory.insert(blue.albumKey, fullImage);
        if (c.onDisk) {
            source->fullDisk.insert(blue.albumKey, fullImage);
            source->previewDisk.insert(blue.albumKey, previewImage);
        }
        if (c.extractable)
            source->extractable.insert(u"/m/blue.flac"_qs, fullImage);
        auto t = thumb(blue);
        t->appear();
        EXPECT_EQ(!t->image().isNull(), c.seedImage) << c.name;
        EXPECT_EQ(t->imageIsFullQuality(), c.seedFull) << c.name;
        run();
        EXPECT_EQ(!t->image().isNull(), c.endImage) << c.name;
        EXPECT_EQ(t->imageIsFullQuality(), c.endFull) << c.name;
        // File reads on this thread would stall scrolling, so they have to take place in the pool.
        EXPECT_EQ(source->guiThreadFileReads, 0) << c.name;
        // An empty label goes with a shown image; the label is there when no cover can be
        // displayed.
        EXPECT_EQ(t->accessibleLabel().isEmpty(), c.endImage) << c.name;
    }
}

TEST_F(AlbumGridThumbTest, ScrollingHoldsExtractionForTheSharpenPass)
{
    representativePath = u"/m/blue.flac"_qs;
    source->extractable.insert(u"/m/blue.flac"_qs, fullImage);
    // Scrolling has to begin before the thumb appears, because the load it starts is the one that
    // must hold back.
    BrowseGridScrollGate::begin();
    auto t = thumb(blue);
    t->appear();
    run();
    EXPECT_TRUE(t->image().isNull());
    EXPECT_TRUE(source->ensuredPaths.isEmpty()) << "no extraction while the grid scrolls";
    BrowseGridScrollGate::end(); // queues the sharpen, which extracts and stores the full image
    // Queueing, extraction, storing and the notified reload follow one another, and a single run
    // moves the clock and drains the pool just once.
    for (int i = 0; i < 4; ++i)
        run();
    // Exactly one entry: the sharpen pass and the reload after it must not extract the same file
    // twice.
    EXPECT_EQ(source->ensuredPaths, QStringList{u"/m/blue.flac"_qs});
    EXPECT_TRUE(t->imageIsFullQuality()) << "the didPrefetch notification brings the full image";
}

TEST_F(AlbumGridThumbTest, ADecodeForAnAlbumLeftBehindIsNeitherShownNorStored)
{
    // Red has a file, Blue has a file: the tile starts on Blue and moves to Red while Blue decodes.
    source->fullDisk.insert(blue.albumKey, fullImage);
    source->previewDisk.insert(blue.albumKey, previewImage);
    const QImage redImage = solid(48, Qt::green);
    source->fullDisk.insert(red.albumKey, redImage);
    auto t = thumb(blue);
    t->appear();
    // Longer than the 32 ms wait, so the decode is requested, but the event queue is not drained,
    // so Blue's result is not delivered before the tile moves to Red.
    scheduler.advance(0.05); // the load asks the pool for Blue's full decode
    t->setAlbum(red);
    EXPECT_TRUE(t->image().isNull()) << "the old album's image leaves with it";
    run();
    // Red's image is 48 pixels wide, Blue's are 64 and 8, so the size shows whose decode got
    // through.
    EXPECT_EQ(t->image().size(), redImage.size());
    ASSERT_TRUE(Memory::entry(red.albumKey, Memory::Quality::preview));
    EXPECT_EQ(Memory::entry(red.albumKey, Memory::Quality::preview)->image.size(), redImage.size())
        << "Blue's late decode is not stored under Red";
    EXPECT_FALSE(Memory::quality(blue.albumKey)) << "nor under Blue: its work was cancelled";

    // A task cancelled by disappearing drops its decode the same way.
    Memory::removeAll();
    source = std::make_shared<FakeArtworkSource>();
    source->fullDisk.insert(blue.albumKey, fullImage);
    auto gone = thumb(blue);
    gone->appear();
    scheduler.advance(0.05);
    gone->disappear();
    // Gives the abandoned decode the time to finish and report back; the empty image and cache
    // then show that its result was dropped, not merely late.
    run();
    EXPECT_TRUE(gone->image().isNull());
    EXPECT_FALSE(Memory::quality(blue.albumKey));
}

} // namespace
