// The browse states around the grid: the album skeleton and its primitives, the empty states, the
// dock menu's play offer, and the playback bar's surface and bottom fade.
#include "KavroApp/AlbumGrid/AlbumGridSkeletonView.h"
#include "KavroApp/Browse/BrowseDockPlaybackSync.h"
#include "KavroApp/Browse/BrowseEmptyState.h"
#include "KavroApp/Browse/BrowseSkeleton.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Browse/PlaybackBarSurface.h"
#include "KavroApp/Shell/KavroApplicationDelegate.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Support/Clock.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

using namespace kavro;

namespace {

// Builds grid metrics by hand, so a test can pair a column count with a tile size that no real
// layout would give, zero columns included. The layout width stays 1000 throughout and does not
// follow from the other values: four 160 tiles with 24 padding span 736.
AlbumGridMetrics metrics(qint64 columns, double tile, double padding = 24)
{
    AlbumGridMetrics m;
    m.columnCount = columns;
    m.tileSize = tile;
    m.spacing = AlbumGridMetrics::tileSpacing;
    m.horizontalPadding = padding;
    m.layoutWidth = 1000;
    return m;
}

// Gives the named colours distinct values, so that an expectation naming background, surface or
// border fails if another of them was used. Comparisons against exact colours in the later tests
// rely on background, surface and border being opaque.
ThemeTokens sampleTokens()
{
    ThemeTokens t;
    t.background = QColor(20, 20, 24);
    t.surface = QColor(40, 40, 48);
    t.foreground = Qt::white;
    t.muted = Qt::gray;
    t.accent = QColor(250, 80, 60);
    t.border = QColor(90, 90, 100);
    return t;
}

// ---- Skeleton

TEST(AlbumGridSkeleton, TwoToFourRowsAsTheVisibleHeightAllows)
{
    struct Case {
        qint64 columns;
        double tile, height;
        qint64 rows, tiles;
    };
    // Rows are the height divided by the row pitch, rounded up and then held between 2 and 4. With
    // 160 tiles the pitch is 231: 463 needs a third row, 500 gives 3, and 2000 would need 9 but
    // stops at 4. A height of zero still gives two rows, so the skeleton is not blank before
    // layout.
    const Case cases[] = {
        {4, 160, 0, 2, 8},     {4, 160, 1, 2, 8},
        {4, 160, 462, 2, 8},   // exactly two pitches of 231
        {4, 160, 463, 3, 12},  {4, 160, 2000, 4, 16}, // not nine
        {0, 160, 500, 3, 3},   // no columns: one tile a row
        {1, 120, 10000, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.columns << " x " << c.tile << " in " << c.height);
        EXPECT_EQ(AlbumGridSkeletonView::rowCount(metrics(c.columns, c.tile), c.height), c.rows);
        EXPECT_EQ(AlbumGridSkeletonView::tileCount(metrics(c.columns, c.tile), c.height), c.tiles);
    }
}

TEST(AlbumGridSkeleton, TilesPackLikeTheGridWithTheTrailingPaddingAtLeast24)
{
    struct Case {
        double padding, trailing;
    };
    // The leading padding counts as given while the trailing one has its own floor. For 20 the
    // width is 20 + 640 + 48 + 24 = 732, and for 32 it is 752. The 24.5 case shows that the two
    // sides may differ: 24.5 leads and 24 trails.
    for (const Case& c : {Case{20, 24}, Case{24.5, 24}, Case{32, 32}}) {
        SCOPED_TRACE(c.padding);
        const AlbumGridMetrics m = metrics(4, 160, c.padding);
        EXPECT_DOUBLE_EQ(AlbumGridSkeletonView::contentWidth(m), c.padding + 4 * 160 + 3 * 16 + c.trailing);
    }
    // Index 5 of four columns: row 1, column 1, below the 28 top inset and one 231 row pitch.
    EXPECT_EQ(AlbumGridSkeletonView::tileRect(metrics(4, 160, 30), 5), QRectF(30 + 176, 28 + 231, 160, 160));
    // With no columns the index itself is the row, as if there were one column, so nothing divides
    // by zero. Index 2 lands at y = 28 + 462 = 490 and stays at the left padding.
    EXPECT_EQ(AlbumGridSkeletonView::tileRect(metrics(0, 160, 30), 2), QRectF(30, 28 + 2 * 231, 160, 160));
}

TEST(BrowseSkeleton, RestingOpacityByIndexAndBreathingWave)
{
    // The pattern has five values and repeats, so index 5 is back at 0.92 and index 6 at 1.0.
    // Seven entries are the fewest that show both the full cycle and its wrap past the first
    // value.
    const double resting[] = {0.92, 1.0, 0.86, 0.96, 0.90, 0.92, 1.0};
    for (int i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(BrowseSkeleton::restingOpacity(i), resting[i]) << i;

    struct Case {
        qint64 index, columns;
        double delay;
    };
    // The delay grows by 0.055 s a row and 0.04 s a column, so the wave runs diagonally. Index 13
    // of five columns gives 2 * 0.055 + 3 * 0.04 = 0.23, the delay that the breath cases below
    // use.
    const Case cases[] = {
        {13, 5, 0.23}, // row 2, column 3
        {0, 5, 0},     {4, 5, 0.16}, {5, 5, 0.055},
        {3, 1, 0.165}, {3, 0, 0.165}, // one column or none: every tile is a row
    };
    for (const Case& c : cases)
        EXPECT_NEAR(BrowseSkeleton::breathingDelay(c.index, c.columns), c.delay, 1e-12) << c.index << "/" << c.columns;

    // Dim until the delay has passed, bright 2.6 s later, dim again at 5.2 s; halfway through the ease.
    struct Breath {
        double t;
        double factor;
    };
    // The factor swings between 0.72 and 1.0, so the halfway point of the ease is 0.86. The last
    // case, 7.8 s after the delay, checks that the cycle repeats rather than stopping after one
    // breath.
    for (const Breath& b : {Breath{0, 0.72}, Breath{0.23, 0.72}, Breath{0.23 + 1.3, 0.86}, Breath{0.23 + 2.6, 1.0},
                            Breath{0.23 + 5.2, 0.72}, Breath{0.23 + 5.2 + 2.6, 1.0}})
        EXPECT_NEAR(BrowseSkeleton::breathFactor(b.t, 0.23, true), b.factor, 1e-3) << b.t;
    // The times cover the start, the middle of the rise and the bright peak (0.23 + 2.6 = 2.83).
    // The comparison is exact because reduced motion has to leave the resting opacity untouched.
    for (double t : {0.0, 1.0, 2.83})
        EXPECT_EQ(BrowseSkeleton::breathFactor(t, 0.23, false), 1.0) << "no breathing under reduce motion";
}

TEST(BrowseSkeleton, ShimmerSweepsEvery3Point2SecondsWithSoftEnds)
{
    using namespace GenreListSkeletonShimmer;
    struct Case {
        double seconds, offset, phase;
    };
    // The phase is the fraction left of seconds / 3.2 plus the offset, so the offset counts in
    // whole sweeps and not in seconds. 4.0 s gives 1.25, which wraps to 0.25. A negative time
    // wraps upward: -0.8 / 3.2 = -0.25 becomes 0.75, keeping the phase from going below zero.
    for (const Case& c : {Case{0, 0, 0}, Case{1.6, 0, 0.5}, Case{3.2 + 0.8, 0, 0.25}, Case{0, 1.25, 0.25},
                          Case{-0.8, 0, 0.75}})
        EXPECT_NEAR(phase(c.seconds, c.offset), c.phase, 1e-9) << c.seconds << " + " << c.offset;
    // The envelope rises over the first 0.14 of the sweep and falls over the last 0.14, with 0.07
    // and 0.93 halfway along each ramp. Being zero at both ends, it hides the jump when the phase
    // wraps from 1 to 0.
    const std::pair<double, double> envelopes[] = {{0, 0}, {0.07, 0.5}, {0.14, 1}, {0.5, 1}, {0.93, 0.5}, {1, 0}};
    for (const auto& [p, e] : envelopes)
        EXPECT_NEAR(envelope(p), e, 1e-9) << p;

    // At half phase the band is centred: 0.02 to 0.98 has its middle at 0.5. The envelope is full
    // there, so the middle stop shows its peak alpha of 0.038.
    const Gradient middle = gradient(0.5);
    EXPECT_NEAR(middle.start.x(), 0.02, 1e-9);
    EXPECT_NEAR(middle.end.x(), 0.98, 1e-9);
    // A fatal check, because the reads of stop 2 below would be out of range on a shorter list.
    ASSERT_EQ(middle.stops.size(), 5);
    EXPECT_NEAR(middle.stops.at(2).second.alphaF(), 0.038, 1e-3);
    EXPECT_EQ(gradient(0).stops.at(2).second.alpha(), 0) << "the sweep fades in from nothing";
}

TEST(BrowseSkeleton, SpinnerFadesAndGrowsInUnlessMotionIsReduced)
{
    struct Case {
        double seconds;
        bool reduceMotion;
        double opacity, scale;
    };
    // Opacity and scale both settle at 0.55 s and hold from then on, as the 3 s case shows.
    // Reduced motion gives those settled values at time zero, so the spinner is there at once
    // instead of staying invisible.
    for (const Case& c : {Case{0, false, 0, 1.35}, Case{0.55, false, 1, 1.55}, Case{3, false, 1, 1.55},
                          Case{0, true, 1, 1.55}}) {
        const auto a = BrowseSkeleton::spinnerAppearance(c.seconds, c.reduceMotion);
        EXPECT_NEAR(a.opacity, c.opacity, 1e-9) << c.seconds << " " << c.reduceMotion;
        EXPECT_NEAR(a.scale, c.scale, 1e-9) << c.seconds << " " << c.reduceMotion;
    }
    // The two bounds pin down the kind of easing without fixing its formula: a linear fade would
    // give exactly 0.5 here and fail.
    const double half = BrowseSkeleton::spinnerAppearance(0.275, false).opacity;
    EXPECT_GT(half, 0.5) << "eased out: past half way at half time";
    EXPECT_LT(half, 1);
}

// A skeleton on screen over a ticker whose clock and motion preference the test holds.
class AlbumGridSkeletonViewTest : public ::testing::Test {
protected:
    // The metrics and tokens go in before the view is shown, so the first frame already has tiles
    // and colours. The off-screen attribute lets show() take its normal course without a window
    // appearing, and the ticker depends on that, since it runs while a view is visible.
    void SetUp() override
    {
        view.setMetrics(metrics(4, 160));
        view.setTokens(sampleTokens());
        view.resize(800, 600);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
    }
    // grab() paints the widget at once, without the event loop, so the frame reflects the manual
    // clock as it stands at the call.
    QImage frame() { return view.grab().toImage(); }
    // The first tile's centre, out of reach of the spinner's wash.
    QRgb firstTile()
    {
        // With the metrics from SetUp the tile spans 24 to 184 across and 28 to 188 down, so its
        // centre is near (104, 108), well inside the fill and away from blended edges.
        const QRectF tile = AlbumGridSkeletonView::tileRect(view.metrics(), 0);
        return frame().pixel(tile.center().toPoint());
    }

    // The order matters: the ticker holds the clock and the motion preference, and the view holds
    // the ticker. Members are built top to bottom and destroyed in reverse, so each one outlives
    // whatever refers to it.
    ManualClock clock;
    FixedMotionPreference motion{false};
    BrowseSkeletonTicker ticker{clock, motion};
    AlbumGridSkeletonView view{ticker};
};

TEST_F(AlbumGridSkeletonViewTest, OneElementLabelledLoadingAlbumsThatTakesNoInput)
{
    EXPECT_EQ(view.accessibleName(), u"Loading albums"_qs);
    EXPECT_TRUE(view.testAttribute(Qt::WA_TransparentForMouseEvents));
    // Without child widgets, assistive technology meets a single labelled element instead of a
    // dozen unnamed placeholder tiles.
    EXPECT_TRUE(view.findChildren<QWidget*>().isEmpty());
}

TEST_F(AlbumGridSkeletonViewTest, BreathesFromTheTickerAndReduceMotionStopsIt)
{
    // Fatal, because with a stopped ticker the frame comparisons below would say nothing about
    // breathing.
    ASSERT_TRUE(ticker.isRunning());
    const QRgb dim = firstTile();
    // The first tile has no delay, so 0, 1.3 and 2.6 s fall on the breath factors 0.72, 0.86 and
    // 1.0, three clearly different colours.
    clock.advance(1.3);
    const QRgb between = firstTile();
    clock.advance(1.3);
    const QRgb bright = firstTile();
    EXPECT_NE(between, dim) << "the tile breathes";
    EXPECT_NE(bright, between);

    // The preference changes while the view is on screen, so the ticker has to react to the change
    // itself and not wait for the next show.
    motion.set(true);
    EXPECT_FALSE(ticker.isRunning()) << "reduce motion stops the one ticker";
    const QImage resting = frame();
    // The clock still moves here. Equal frames therefore prove that painting ignores the time
    // under reduced motion, not merely that no repaint was asked for.
    clock.advance(1.3);
    EXPECT_EQ(frame(), resting) << "tiles, shimmer and spinner stand still";

    // Motion is turned back on first, so that the ticker is running and the stop that follows can
    // come from nothing but the view being hidden.
    motion.set(false);
    EXPECT_TRUE(ticker.isRunning());
    view.hide();
    EXPECT_FALSE(ticker.isRunning()) << "nothing on screen, nothing to tick";
}

TEST_F(AlbumGridSkeletonViewTest, TilesOnTheThemeBackgroundLookAsTranslucentFillsOverIt)
{
    // Off whole pixels, so edge pixels are blended too; mid-breath, so every tile has its own opacity.
    view.setMetrics(metrics(4, 160.4, 24.3));
    clock.advance(0.8);
    // With this attribute Qt does not clear the area first, so the view has to fill every pixel it
    // is asked to paint, the gaps between tiles included.
    EXPECT_TRUE(view.testAttribute(Qt::WA_OpaquePaintEvent)) << "nothing beneath is painted";
    const QImage shot = frame().convertToFormat(QImage::Format_RGB32);

    // The reference is drawn the plain way: fill the background, then lay each translucent rounded
    // tile over it. The view may reach the same picture by another route, but it has to look the
    // same.
    QImage expected(view.size(), QImage::Format_RGB32);
    expected.fill(sampleTokens().background);
    QPainter reference(&expected);
    reference.setRenderHint(QPainter::Antialiasing);
    const qint64 count = AlbumGridSkeletonView::tileCount(view.metrics(), view.height());
    for (qint64 index = 0; index < count; ++index) {
        QPainterPath path;
        path.addRoundedRect(AlbumGridSkeletonView::tileRect(view.metrics(), index), AlbumGridSkeletonView::artCornerRadius,
                            AlbumGridSkeletonView::artCornerRadius);
        // The time and the motion flag have to match the 0.8 s set on the clock above and the
        // fixture's preference. Otherwise every tile would differ in opacity.
        reference.setOpacity(AlbumGridSkeletonView::tileOpacity(view.metrics(), index, 0.8, false));
        reference.fillPath(path, GenreListSkeletonStyle::barPrimary());
    }
    reference.end();

    // Everywhere outside the spinner's wash, within a step of rounding.
    const QRectF wash = BrowseSkeleton::centerWashBounds(QRectF(view.rect()));
    int compared = 0, differing = 0;
    for (int y = 0; y < shot.height(); ++y) {
        // Taking x from the wash's own centre makes this a test of the row alone. A row is left
        // out across its full width even though the wash covers just part of it.
        if (wash.contains(QPointF(wash.center().x(), y + 0.5)))
            continue;
        for (int x = 0; x < shot.width(); ++x, ++compared) {
            const QRgb a = shot.pixel(x, y), b = expected.pixel(x, y);
            // One step a channel is allowed, because blending in a different order may round
            // differently. Anything larger counts as a real difference.
            if (std::abs(qRed(a) - qRed(b)) > 1 || std::abs(qGreen(a) - qGreen(b)) > 1 || std::abs(qBlue(a) - qBlue(b)) > 1)
                ++differing;
        }
    }
    // Guards against an empty comparison: if the wash bounds covered nearly the whole view, no
    // pixels would be checked and the count of differences would be zero. At 800 pixels a row this
    // asks for more than 125 rows.
    EXPECT_GT(compared, 100000);
    EXPECT_EQ(differing, 0);
    // Without this, a view and a reference that both drew nothing but background would agree.
    EXPECT_NE(shot.pixel(AlbumGridSkeletonView::tileRect(view.metrics(), 0).center().toPoint()), sampleTokens().background.rgb())
        << "a tile shows";
}

TEST_F(AlbumGridSkeletonViewTest, APartOfTheSkeletonRepaintedDrawsAsTheWholeFrameThere)
{
    // Tiles off whole pixels, so their antialiased edges spill into neighbouring pixels.
    view.setMetrics(metrics(4, 160.4, 24.3));
    clock.advance(0.8); // mid-breath: every tile at its own opacity
    // The image has the full view size and starts transparent, so a comparison also covers the
    // pixels outside the part, which must stay untouched.
    const auto rendered = [&](const QRegion& part) {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view.render(&image, part.boundingRect().topLeft(), part); // the part at its own place
        return image;
    };
    const QImage whole = rendered(QRegion(view.rect()));
    const QRectF tile = AlbumGridSkeletonView::tileRect(view.metrics(), 0);
    // The tile ends at 24.3 + 160.4 = 184.7 across and 28 + 160.4 = 188.4 down. Column 184 and row
    // 188 are thus partly covered, and they go missing if a partial repaint skips tiles by
    // rounded-down bounds.
    const int right = int(std::floor(tile.right())), bottom = int(std::floor(tile.bottom()));
    const QRegion parts[] = {
        QRegion(190, 16, 420, 150),                      // a progress panel at the top centre
        QRegion(right, 60, 1, 40),                       // only the tile's right edge pixels
        QRegion(60, bottom, 40, 1),                      // only its bottom edge pixels
        QRegion(right + 1, 0, 14, 600),                  // the gap between two columns
        QRegion(0, 0, 30, 30) + QRegion(700, 500, 100, 100), // two corners at once
    };
    for (const QRegion& part : parts) {
        // The expectation is the whole frame cut to the part. Clipping to the region and not to
        // its bounding rectangle keeps the space between the two corners transparent. The match is
        // exact, since both come from the same painting code at the same clock time.
        QImage expected(view.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QPainter copy(&expected);
        copy.setClipRegion(part);
        copy.drawImage(0, 0, whole);
        copy.end();
        EXPECT_TRUE(rendered(part) == expected) << part.boundingRect().x() << "," << part.boundingRect().y() << " "
                                                << part.boundingRect().width() << "x" << part.boundingRect().height();
    }
}

// ---- Empty states

TEST(BrowseEmptyState, StylesAndCopy)
{
    struct StyleCase {
        const char* name;
        BrowseLayeredIconStyle style;
    };
    // A symbol name picks an outline, a fill and a size ratio, and a filled name leads back to its
    // outline. A name without an entry, such as star, serves as both layers at 0.5. The magnifying
    // glass also uses one symbol twice but has its own ratio.
    const StyleCase styles[] = {
        {"person.fill", {u"person"_qs, u"person.fill"_qs, 0.52}},
        {"square.stack", {u"square.stack"_qs, u"square.stack.fill"_qs, 0.48}},
        {"music.note", {u"music.note.list"_qs, u"music.note"_qs, 0.5}},
        {"tag.fill", {u"tag"_qs, u"tag.fill"_qs, 0.5}},
        {"magnifyingglass", {u"magnifyingglass"_qs, u"magnifyingglass"_qs, 0.54}},
        {"heart", {u"heart"_qs, u"heart.fill"_qs, 0.54}},
        {"Folder", {u"Folder"_qs, u"Folder"_qs, 0.5}}, // names are case-sensitive
        {"star", {u"star"_qs, u"star"_qs, 0.5}},
    };
    for (const StyleCase& c : styles)
        EXPECT_EQ(BrowseLayeredIconStyle::matching(QString::fromLatin1(c.name)), c.style) << c.name;

    // The description follows the outline symbol only.
    const std::pair<const char*, QString> library[] = {
        {"person", u"Built from artist tags in your music files."_qs},
        {"square.stack.fill", u"Built from album tags in your music files."_qs},
        {"music.note", u"Add music in Library \u2014 every track lists here."_qs},
        {"tag.fill", u"Genre tags from your music files."_qs},
        {"music.quarternote.3", u"Composer tags in your music files."_qs},
        {"folder", u"Shows up once your library has matching music."_qs},
    };
    // The name passes through matching() first, which is why square.stack.fill and tag.fill find
    // their texts: the copy is chosen by the outline that matching() returns.
    for (const auto& [name, text] : library)
        EXPECT_EQ(BrowseEmptyStateCopy::libraryEmpty(BrowseLayeredIconStyle::matching(QString::fromLatin1(name))), text)
            << name;
    // The fill is a known one here but the outline is capitalised, so the general text shows that
    // the fill is not consulted and that case counts.
    EXPECT_EQ(BrowseEmptyStateCopy::libraryEmpty({u"Person"_qs, u"person.fill"_qs, 0.52}),
              u"Shows up once your library has matching music."_qs);

    const std::pair<const char*, QString> miss[] = {
        {"artists", u"Try another artist name."_qs},
        {"albums", u"Try another album or artist."_qs},
        {"songs", u"Try another title, artist, or album."_qs},
        {"favourites", u"Try another title, artist, or album."_qs},
        {"genres", u"Try another genre name."_qs},
        {"composers", u"Try another composer name."_qs},
        {"Albums", u"Try another spelling or clear the search."_qs},
        {"", u"Try another spelling or clear the search."_qs},
    };
    // Songs and favourites share one text because both list tracks. A key in another case, such as
    // Albums, falls through to the general advice.
    for (const auto& [key, text] : miss)
        EXPECT_EQ(BrowseEmptyStateCopy::searchMiss(QString::fromLatin1(key)), text) << key;

    // The ready-made contents have to agree with the style and copy tables above. The 280 comes
    // back in the reveal test as the view's least height.
    EXPECT_EQ(BrowseEmptyStateContent::albumsEmptyLibrary(),
              (BrowseEmptyStateContent{u"No albums"_qs, u"Built from album tags in your music files."_qs,
                                       {u"square.stack"_qs, u"square.stack.fill"_qs, 0.48}, 280}));
    EXPECT_EQ(BrowseEmptyStateContent::albumsSearchMiss(),
              (BrowseEmptyStateContent{u"No matching albums"_qs, u"Try another album or artist."_qs,
                                       {u"magnifyingglass"_qs, u"magnifyingglass"_qs, 0.54}, 280}));
}

TEST(BrowseEmptyState, MarkLayersRevealInTurn)
{
    const auto& layers = BrowseLayeredIconMark::layers();
    // Fatal, because the cases below index up to layer 3.
    ASSERT_EQ(layers.size(), 4);
    struct Case {
        int layer;
        double progress, opacity, scale;
    };
    // Each layer fades and grows over its own stretch of the one progress value. Layer 3 starts at
    // 0.24, is halfway at 0.5 (scale 0.76 + 0.12 = 0.88) and is complete at 0.76. Outside its
    // stretch a layer holds its end values, so it does not overshoot when progress runs on to 1.
    const Case cases[] = {
        {0, 0, 0, 0.62},       {0, 0.26, 0.04, 0.81}, {0, 1, 0.08, 1},
        {2, 0.16, 0, 0.62},    {2, 1, 0.21, 1},
        {3, 0.24, 0, 0.76},    {3, 0.5, 0.5, 0.88},   {3, 0.76, 1, 1}, {3, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "layer " << c.layer << " at " << c.progress);
        EXPECT_NEAR(BrowseLayeredIconMark::opacity(layers.at(c.layer), c.progress), c.opacity, 1e-9);
        EXPECT_NEAR(BrowseLayeredIconMark::scale(layers.at(c.layer), c.progress), c.scale, 1e-9);
    }
}

TEST(BrowseEmptyState, RevealsOnceEachTimeItShowsAndAtOnceUnderReduceMotion)
{
    FixedMotionPreference motion(false);
    BrowseEmptyStateView view(motion);
    view.setContent(BrowseEmptyStateContent::albumsEmptyLibrary());
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(600, 400);
    view.show();
    // No event loop runs between show() and these checks, so the animation has started but not yet
    // advanced.
    EXPECT_EQ(view.revealProgress(), 0);
    EXPECT_EQ(view.revealAnimation().state(), QAbstractAnimation::Running);
    EXPECT_EQ(view.revealAnimation().duration(), 900);
    EXPECT_GE(view.minimumHeight(), 280);

    // The reveal is decided when the view shows. The preference changes while it is hidden, so the
    // jump to the finished state belongs to the second show and not to the first animation running
    // out.
    view.hide();
    motion.set(true);
    view.show();
    EXPECT_EQ(view.revealProgress(), 1);
    EXPECT_EQ(view.revealAnimation().state(), QAbstractAnimation::Stopped);

    // The labels carry the text for assistive technology; the long description wraps within 300.
    QStringList texts;
    // Collecting every label also shows that the icon adds no text of its own and that the title
    // comes before the description.
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        texts.append(label->text());
        EXPECT_LE(label->width(), 300);
    }
    EXPECT_EQ(texts, (QStringList{u"No albums"_qs, u"Built from album tags in your music files."_qs}));
}

// ---- Dock play offer

TEST(BrowseDockPlaybackSync, OfferBelongsToTheLastActiveSurface)
{
    // The offer is shared by the whole process, so one left by an earlier test has to go first.
    BrowseDockPlayback::clear();
    // Declared outside the block because the published callbacks capture it by reference and the
    // offer lives until the owning surface goes.
    int played = 0;
    {
        BrowseDockPlaybackSync albums(u"albums"_qs);
        {
            // The inner scope ends while albums holds the offer, so destroying genres tests that a
            // surface without the offer leaves it alone.
            BrowseDockPlaybackSync genres(u"genres"_qs);
            // Ownership goes to whichever surface last published as active, the first argument:
            // albums takes it, genres takes it over, the inactive albums call changes nothing, and
            // a later active call wins it back.
            albums.publish(true, true, u"Albums"_qs, [&] { ++played; }, {});
            genres.publish(true, false, u"Genres"_qs, {}, {});
            albums.publish(false, true, u"Albums"_qs, {}, {});
            EXPECT_TRUE(genres.ownsOffer()) << "an inactive surface never clears another's offer";
            EXPECT_EQ(BrowseDockPlayback::current().subject, u"Genres"_qs);
            albums.publish(true, true, u"Albums"_qs, [&] { ++played; }, {});
        }
        EXPECT_TRUE(albums.ownsOffer()) << "a surface going away leaves another's offer";

        ManualScheduler scheduler;
        // The playback engine pointer is static, so it is set aside for the menu to hold the
        // browse items alone, and put back at the end of the block. Checks in between should stay
        // non-fatal, since a fatal one would return before the pointer is restored.
        PlaybackEngine* const engine = std::exchange(KavroApplicationDelegate::playback, nullptr);
        KavroApplicationDelegate delegate(scheduler);
        using A = DockMenuItem::Action;
        EXPECT_EQ(delegate.dockMenuItems(), (QList<DockMenuItem>{{u"Play \u201CAlbums\u201D"_qs, A::browsePlay, true},
                                                                 {u"Shuffle All \u201CAlbums\u201D"_qs, A::browseShuffle, true}}));
        delegate.perform(A::browsePlay);
        // Both items carry the offer's one enabled flag, so Shuffle All can be enabled with an
        // empty callback. Performing it must then be harmless, and the count stays at 1.
        delegate.perform(A::browseShuffle); // no shuffle action: nothing
        EXPECT_EQ(played, 1);

        // The owner publishing again replaces its offer in place. Whitespace counts as no subject,
        // so no empty quotation marks appear, and the false flag disables both items.
        albums.publish(true, false, u" \n "_qs, {}, {});
        EXPECT_EQ(delegate.dockMenuItems(), (QList<DockMenuItem>{{u"Play"_qs, A::browsePlay, false},
                                                                 {u"Shuffle All"_qs, A::browseShuffle, false}}))
            << "a blank subject gives plain titles";
        KavroApplicationDelegate::playback = engine;
    }
    EXPECT_FALSE(BrowseDockPlayback::hasOwner()) << "the owner leaving the screen clears its offer";
}

// ---- Playback bar surface and bottom fade

TEST(CompactPlaybackChrome, BarHeightAndSliderFit)
{
    struct Case {
        double width, height;
        bool sliderFits;
    };
    // The neighbouring widths pin the thresholds: the height takes its first half-point step
    // between 743 and 744, and the slider first fits between 1094 and 1095. From 1700 the height
    // stays at 55.
    const Case cases[] = {
        {600, 48, false},  {720, 48, false},  {743, 48, false},   {744, 48.5, false}, {800, 49, false},
        {900, 50, false},  {1000, 51, false}, {1094, 52, false},  {1095, 52, true},   {1100, 52, true},
        {1400, 53.5, true}, {1700, 55, true}, {2400, 55, true},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(CompactPlaybackChrome::barHeight(c.width), c.height) << c.width;
        EXPECT_EQ(CompactPlaybackChrome::sliderFitsBesideBar(c.width), c.sliderFits) << c.width;
    }
    // A narrow window leaves 64 beside the bar (720 - 64 = 656), while a very wide one stops at
    // 900 so that the bar does not stretch with the window.
    EXPECT_DOUBLE_EQ(CompactPlaybackChrome::barWidth(720), 656);
    EXPECT_DOUBLE_EQ(CompactPlaybackChrome::barWidth(1100), 800);
    EXPECT_DOUBLE_EQ(CompactPlaybackChrome::barWidth(5000), 900);
}

TEST(PlaybackBarSurfaceFill, LayersFollowBlurStrengthAndScheme)
{
    const ThemeTokens theme = sampleTokens();
    // Reduces the layers to their alphas in painting order, since strength and scheme show there.
    const auto alphas = [&](bool blur, double strength, ColorScheme scheme) {
        QList<double> result;
        for (const QColor& c : PlaybackBarSurfaceFill::layers({blur, strength}, theme, scheme))
            result.append(c.alphaF());
        return result;
    };
    const auto near = [](const QList<double>& actual, const QList<double>& expected) {
        // Checked first, so that the loop cannot read past the shorter list and a missing layer
        // counts as a mismatch.
        if (actual.size() != expected.size())
            return false;
        for (qsizetype i = 0; i < actual.size(); ++i)
            if (std::abs(actual.at(i) - expected.at(i)) > 0.005) // colours keep 16 bits a channel
                return false;
        return true;
    };
    // Taken from the theme code and not written as numbers, so this test keeps to how the bar uses
    // the tint and not to the tint's own value.
    const double thinLight = ThemeStyles::tint(Material::Thin, theme, ColorScheme::Light).alphaF();
    const double thinDark = ThemeStyles::tint(Material::Thin, theme, ColorScheme::Dark).alphaF();
    // Strength moves both upper layers in a straight line: 0.03 + 0.55 * 0.11 = 0.0905 and 0.36 +
    // 0.55 * 0.26 = 0.503. Values outside 0 to 1 are clamped, so -2 gives the low ends and 7 the
    // high ones. In the dark scheme the middle layer stays in the list with alpha 0, so there are
    // still three.
    EXPECT_TRUE(near(alphas(true, 0.55, ColorScheme::Light), {thinLight, 0.0905, 0.503}));
    EXPECT_TRUE(near(alphas(true, 0.55, ColorScheme::Dark), {thinDark, 0, 0.503}));
    EXPECT_TRUE(near(alphas(true, -2, ColorScheme::Light), {thinLight, 0.03, 0.36}));
    EXPECT_TRUE(near(alphas(true, 7, ColorScheme::Light), {thinLight, 0.14, 0.62}));
    EXPECT_TRUE(near(alphas(true, 7, ColorScheme::Dark), {thinDark, 0, 0.62}));
    // Without blur nothing behind the bar may show through, so one opaque surface colour replaces
    // all the layers and the strength is ignored.
    EXPECT_EQ(PlaybackBarSurfaceFill::layers({false, 0.55}, theme, ColorScheme::Light), QList<QColor>{theme.surface});

    InMemorySettingsStore store;
    // An empty store gives the defaults, blur on at 0.55.
    EXPECT_EQ(PlaybackBarSurfaceFill::settings(store), (PlaybackBarSurfaceFill::Settings{true, 0.55}));
    store.setBool(u"playbackBarUseBlur"_qs, false);
    store.setDouble(u"playbackBarTranslucentStrength"_qs, 0.2);
    EXPECT_EQ(PlaybackBarSurfaceFill::settings(store), (PlaybackBarSurfaceFill::Settings{false, 0.2}));

    struct Border {
        bool blur;
        ColorScheme scheme;
        QColor colour;
    };
    // With blur the edge is translucent white on dark and black on light, whatever the theme's
    // border colour. Without blur it is the theme's border, a little stronger in the dark scheme.
    for (const Border& b : {Border{false, ColorScheme::Dark, withOpacity(theme.border, 0.46)},
                            Border{false, ColorScheme::Light, withOpacity(theme.border, 0.40)},
                            Border{true, ColorScheme::Dark, QColor::fromRgbF(1, 1, 1, 0.14f)},
                            Border{true, ColorScheme::Light, QColor::fromRgbF(0, 0, 0, 0.10f)}})
        EXPECT_EQ(PlaybackBarSurfaceFill::compactBorderColor(b.blur, b.scheme, theme.border), b.colour);
}

TEST(BrowseScrollChromeMetrics, SplitViewPanelBottomPadding)
{
    using S = PlaybackBarStyle;
    struct Case {
        bool bar;
        S style;
        double inherited, padding;
    };
    // For the full bar the padding is 108 less what the panel already inherits, but at least 20:
    // 30 leaves 78, 88 leaves exactly 20, and 200 would go negative and stays at 20. The compact
    // bar asks for 112 whatever is inherited, and without a bar the padding is 20.
    for (const Case& c : {Case{false, S::bar, 0, 20}, Case{false, S::compact, 50, 20}, Case{true, S::bar, 0, 108},
                          Case{true, S::bar, 30, 78}, Case{true, S::bar, 88, 20}, Case{true, S::bar, 200, 20},
                          Case{true, S::compact, 0, 112}, Case{true, S::compact, 200, 112}})
        EXPECT_EQ(BrowseScrollChromeMetrics::splitViewPanelBottomPadding(c.bar, c.style, c.inherited), c.padding)
            << c.bar << " " << int(c.style) << " " << c.inherited;
}

TEST(BrowseContentBottomScrollFade, CoversTheLast48PointsAndPassesClicksThrough)
{
    QWidget content;
    content.setAttribute(Qt::WA_DontShowOnScreen);
    content.resize(400, 300);
    // Qt holds back resize events for a hidden widget, so the content has to be shown for the fade
    // to follow the resize below at once.
    content.show();
    BrowseContentBottomScrollFade* fade = browseScrollBottomFade(&content, BrowseContentBottomScrollFade::Canvas::surface);
    EXPECT_EQ(fade->geometry(), QRect(0, 252, 400, 48));
    // The fade keeps its height and moves with the bottom edge: 200 - 48 = 152.
    content.resize(500, 200);
    EXPECT_EQ(fade->geometry(), QRect(0, 152, 500, 48));
    EXPECT_TRUE(fade->testAttribute(Qt::WA_TransparentForMouseEvents));

    const ThemeTokens theme = sampleTokens();
    const QGradientStops stops = BrowseContentBottomScrollFade::gradientStops(theme, BrowseContentBottomScrollFade::Canvas::surface);
    ASSERT_EQ(stops.size(), 3);
    // The clear end is the canvas colour at zero opacity and not transparent black, so the fade
    // does not pass through a grey tone on its way to the solid end.
    EXPECT_EQ(stops.at(0).second, withOpacity(theme.surface, 0));
    EXPECT_EQ(stops.at(1), (QGradientStop{0.55, withOpacity(theme.surface, 0.72)}));
    EXPECT_EQ(stops.at(2).second, theme.surface);
    EXPECT_EQ(BrowseContentBottomScrollFade::gradientStops(theme, BrowseContentBottomScrollFade::Canvas::background).at(2).second,
              theme.background);
}

} // namespace

TEST(BrowseSkeleton, TheSpinnersWashFromItsRowsOrItsKeptImageDrawsAsOverTheWholeArea)
{
    // Over a busy ground, so a pixel drawn apart shows.
    const QSize canvas(1340, 860);
    // The ground is opaque and varies along both axes, so a wash shifted by a pixel, or one
    // blended twice over some rows, changes the result.
    QImage ground(canvas, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            ground.setPixel(x, y, qRgba((x * 7) & 255, (y * 5) & 255, ((x + y) * 3) & 255, 255));
    ThemeTokens light, dark;
    light.background = QColor(250, 248, 245);
    dark.background = QColor(18, 20, 24);
    enum class Way { rows, kept };
    // Each call starts from a fresh copy of the ground and uses one route: no value paints over
    // the whole area and serves as the reference, rows limits painting to the wash's bounds, and
    // kept goes through the cached image.
    const auto draw = [&](const QRectF& area, const ThemeTokens& theme, QPoint offset, std::optional<Way> way) {
        QImage image = ground.copy();
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(offset); // where a skeleton sits in the window
        if (!way)
            BrowseSkeleton::paintCenterWash(painter, area, theme);
        else if (*way == Way::rows)
            BrowseSkeleton::paintCenterWash(painter, area, theme, BrowseSkeleton::centerWashBounds(area));
        else
            BrowseSkeleton::paintCachedCenterWash(painter, area, theme);
        return image;
    };
    // The areas include odd sizes, one smaller than the wash's usual reach and one with its origin
    // off zero. Each fits the canvas at both offsets: 231 + 1049 = 1280 of 1340 and 44 + 756 = 800
    // of 860. Changing area and theme between draws also shows that a kept image is not reused for
    // the wrong one.
    for (const QRectF area : {QRectF(0, 0, 1049, 756), QRectF(0, 0, 1035, 720), QRectF(0, 0, 300, 200), QRectF(6, 3, 501, 449)})
        for (const ThemeTokens& theme : {light, dark})
            for (const QPoint offset : {QPoint(0, 0), QPoint(231, 44)}) {
                const QImage whole = draw(area, theme, offset, std::nullopt);
                EXPECT_NE(whole, ground) << "the wash draws";
                EXPECT_EQ(draw(area, theme, offset, Way::rows), whole) << area.width() << "x" << area.height();
                EXPECT_EQ(draw(area, theme, offset, Way::kept), whole) << area.width() << "x" << area.height() << " kept";
                // The second draw can come from the image kept by the first, so both building it
                // and reusing it have to match the reference exactly.
                EXPECT_EQ(draw(area, theme, offset, Way::kept), whole) << "kept, drawn again";
                EXPECT_LE(BrowseSkeleton::centerWashBounds(area).height(), 446) << "only the rows the wash reaches";
            }
}
