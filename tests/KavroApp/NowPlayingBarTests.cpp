// The now-playing bar: its width-driven layout, the flat track bar and wheel steps, and the bar on a
// real engine (offline output) driven by simulated clicks, drags and wheel events.
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/NowPlayingBar/BarLayoutMetrics.h"
#include "KavroApp/NowPlayingBar/NowPlayingBar.h"
#include "KavroApp/NowPlayingBar/NowPlayingBarButtons.h"
#include "KavroApp/NowPlayingBar/NowPlayingCompactBar.h"
#include "KavroApp/NowPlayingBar/NowPlayingFormatReadout.h"
#include "KavroApp/NowPlayingBar/PlaybackBarStylePreview.h"
#include "KavroApp/NowPlayingBar/PlainLinearTrackBar.h"
#include "KavroApp/NowPlayingBar/ScrollWheelModifiers.h"
#include "KavroApp/Model/TrackListHelpers.h"
#include "KavroApp/Theme/ThemeController.h"
#include "Playback/PlaybackEngineHarness.h"

#include <cmath>
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>
#include <QGraphicsOpacityEffect>
#include <QPushButton>
#include <QWheelEvent>

using namespace kavro;

namespace {

// Rounding to three decimals lets the tables hold plain literals and still be compared with
// EXPECT_EQ. Dividing the rounded whole number by 1000 gives the same double as the literal, so
// 255.3333 becomes exactly 255.333.
double r3(double x) { return std::round(x * 1000) / 1000; }

// Pins the layout at widths on both sides of each switch. 1368 still shows the readouts and 1367
// does not; 820 is still wide and 800 is narrow. Changing a breakpoint or a size in the metrics
// means changing these rows too.
TEST(BarLayout, MetricsForSelectedWidths)
{
    struct Row {
        double w, details, seek;
        bool narrow;
        double cluster, volume, title, artist;
        bool readouts;
    };
    // The four widest seek values equal 0.48 × (w − 32): 1500 gives 0.48 × 1468 = 704.64. At 1000
    // that product would be 464.64, and the row expects 520 instead, so the seek row has a floor
    // while the bar is wide. The narrow rows all expect 64.
    const Row rows[] = {
        {1500, 280, 704.64, false, 500, 160, 15, 13, true},
        {1368, 280, 641.28, false, 500, 160, 15, 13, true},
        {1367, 280, 640.8, false, 500, 160, 15, 13, false},
        {1200, 280, 560.64, false, 500, 160, 15, 13, false},
        {1000, 255.333, 520, false, 441.667, 138.333, 15, 13, false},
        {820, 177.333, 520, false, 389.167, 118.833, 15, 13, false},
        {800, 136.333, 64, true, 383.333, 116.667, 13.333, 11.333, false},
        {700, 98, 64, true, 360, 108, 13, 11, false},
        {500, 84, 64, true, 360, 108, 13, 11, false},
        {240, 68, 64, true, 360, 108, 13, 11, false},
    };
    for (const Row& row : rows) {
        // Adds the width to each failure message, since the loop reports every row from the same
        // source lines.
        SCOPED_TRACE(row.w);
        const BarLayoutMetrics m = BarLayoutMetrics::forWidth(row.w);
        EXPECT_EQ(r3(m.detailsMaxWidth), row.details);
        EXPECT_EQ(r3(m.seekRowWidth), row.seek);
        EXPECT_EQ(m.isNarrow, row.narrow);
        // Between 720 and 1200 the expected cluster width runs linearly from 360 to 500. At 1000
        // that is 360 + 140 × 280 / 480 = 441.667. The volume width follows the same line from 108
        // to 160, giving 138.333.
        EXPECT_EQ(r3(m.transportClusterWidth), row.cluster);
        EXPECT_EQ(r3(m.volumeMaxWidth), row.volume);
        EXPECT_EQ(r3(m.titleFontSize), row.title);
        EXPECT_EQ(r3(m.artistFontSize), row.artist);
        EXPECT_EQ(m.showsHiFiReadouts, row.readouts);
    }
    // The wide end and the fully compressed end of the smaller sizes.
    for (auto [w, spacing, play, label, scrub] : {std::tuple{1500.0, 22.0, 44.0, 36.0, 8.0}, {720.0, 8.0, 36.0, 28.0, 5.0},
                                                 {300.0, 8.0, 36.0, 28.0, 5.0}}) {
        const BarLayoutMetrics m = BarLayoutMetrics::forWidth(w);
        EXPECT_EQ(r3(m.transportSpacing), spacing) << w;
        EXPECT_EQ(r3(m.playPauseHitSize), play) << w;
        EXPECT_EQ(r3(m.timeLabelWidth), label) << w;
        EXPECT_EQ(r3(m.scrubberSpacing), scrub) << w;
    }
    // 820 is the last wide width: just below it the narrow class cuts the column and the fonts.
    const BarLayoutMetrics below = BarLayoutMetrics::forWidth(819.99);
    EXPECT_TRUE(below.isNarrow);
    // The column is 177.333 at 820, so a hundredth of a point less in width costs about 34. The
    // tolerance is needed because 819.99 is not exactly the breakpoint.
    EXPECT_NEAR(below.detailsMaxWidth, 143.4, 0.05);
    // The title is 15 at 820 and drops onto the shrinking line here: 13 + 2 × 99.99 / 480 is about
    // 13.417, inside the 0.05 allowed.
    EXPECT_NEAR(below.titleFontSize, 13.4, 0.05);
}

// Covers two rules that work as a pair: one decides whether a newly measured transport edge
// replaces the held one, the other cuts the title column to fit in front of that edge.
TEST(BarLayout, TitleColumnStopsShortOfTheTransport)
{
    using namespace BarLayoutRules;
    // The column ends 84 before the transport edge, so 300 − 84 = 216 wins over the wanted 280. In
    // the next case 200 already fits under 216 and stays as it is.
    EXPECT_EQ(detailsColumnWidth(280, 300), 216);
    EXPECT_EQ(detailsColumnWidth(200, 300), 200);
    // 120 − 84 would leave 36, but the column does not shrink below 48.
    EXPECT_EQ(detailsColumnWidth(280, 120), 48); // not 36
    EXPECT_EQ(detailsColumnWidth(280, 64), 280); // 64 or less is no measurement
    // With no measured edge the wanted width passes through uncut.
    EXPECT_EQ(detailsColumnWidth(280, std::nullopt), 280);

    // The first argument is the edge held so far, the second the new measurement. A measurement of
    // 1 or 0.5 is refused whatever is held, so an unset edge stays unset and 300 stays 300.
    EXPECT_EQ(acceptTransportLeading(std::nullopt, 1), std::nullopt);
    EXPECT_EQ(acceptTransportLeading(300.0, 0.5), 300.0);
    // A move of exactly 0.5 in either direction keeps the held edge, while 0.6 replaces it.
    // Sub-pixel jitter in the layout therefore does not change the stored value.
    EXPECT_EQ(acceptTransportLeading(300.0, 300.5), 300.0);
    EXPECT_EQ(acceptTransportLeading(300.0, 299.5), 300.0);
    EXPECT_EQ(acceptTransportLeading(300.0, 300.6), 300.6);
    EXPECT_EQ(acceptTransportLeading(std::nullopt, 1.5), 1.5);
}

// Exercises the static arithmetic of the track bar without building a widget, with out-of-range,
// empty, reversed and NaN input beside the ordinary cases.
TEST(PlainLinearTrackBarRules, FractionDragMappingStepAndValueText)
{
    struct F {
        double value, lower, upper, fraction;
    };
    // Values outside the range clamp to 0 or 1. An empty range (1 to 1), a reversed one (2 to 1)
    // and a NaN value all give 0, so no division by zero or NaN reaches the drawing.
    for (const F& f : {F{50, 0, 200, 0.25}, F{-5, 0, 1, 0}, F{3, 0, 1, 1}, F{0.5, 1, 1, 0}, F{0.5, 2, 1, 0}, F{NAN, 0, 1, 0}})
        EXPECT_EQ(PlainLinearTrackBar::fraction(f.value, f.lower, f.upper), f.fraction) << f.value << " in " << f.lower << "..." << f.upper;

    struct X {
        double x, width, lower, upper, value;
    };
    // The inverse mapping: 25 of 100 over 0 to 200 gives 50. A width of 0.5 counts as 1, so x =
    // 0.5 lands at 0.5 and not at the end. NaN gives the lower bound, 10, and a range of 3 to 3
    // gives 3.
    for (const X& x : {X{25, 100, 0, 200, 50}, X{-10, 100, 0, 1, 0}, X{150, 100, 0, 1, 1}, X{0.5, 0.5, 0, 1, 0.5},
                       X{NAN, 100, 10, 20, 10}, X{50, 100, 3, 3, 3}})
        EXPECT_EQ(PlainLinearTrackBar::valueAt(x.x, x.width, x.lower, x.upper), x.value) << x.x << " of " << x.width;

    // One adjustment is a fiftieth of the range: 240 / 50 = 4.8 and 101 / 50 = 2.02. A range
    // without length still gets a step of 0.01 and not zero.
    EXPECT_DOUBLE_EQ(PlainLinearTrackBar::accessibilityStep(0, 1), 0.02);
    EXPECT_DOUBLE_EQ(PlainLinearTrackBar::accessibilityStep(0, 240), 4.8);
    EXPECT_DOUBLE_EQ(PlainLinearTrackBar::accessibilityStep(0, 60), 1.2);
    EXPECT_DOUBLE_EQ(PlainLinearTrackBar::accessibilityStep(0, 0), 0.01);
    EXPECT_DOUBLE_EQ(PlainLinearTrackBar::accessibilityStep(0, 101), 2.02);

    // 12.5 rounds up to 13, not to the even 12.
    EXPECT_EQ(PlainLinearTrackBar::valueText(0.125), u"13 percent"_qs);
    EXPECT_EQ(PlainLinearTrackBar::valueText(0.0), u"0 percent"_qs);
}

// A bar 200 wide over 0...100 that records what it reports.
struct RecordedBar {
    // The callbacks capture this, so the object has to stay where it was built; each test makes
    // one as a local. With 200 pixels over 100 units, a pointer x reads as half its number: x = 50
    // writes 25.
    RecordedBar()
    {
        bar.setRange(0, 100);
        bar.resize(200, 18);
        bar.setAccessibilityTitle(u"Volume"_qs);
        bar.onValueChanged = [this](double value) { writes.append(value); };
        // Both ends of an edit go into one list, so a test can check their order as well as their
        // number.
        bar.onEditingChanged = [this](bool editing) { editing ? log.append(u"begin"_qs) : log.append(u"end"_qs); };
    }
    PlainLinearTrackBar bar;
    QList<double> writes;
    QStringList log;
};

// A press writes at once, and a release at the same place adds no second write. Begin and end must
// still enclose the gesture.
TEST(PlainLinearTrackBarWidget, PressAndReleaseWritesOnceAndDragFollows)
{
    RecordedBar r;
    QTest::mousePress(&r.bar, Qt::LeftButton, {}, QPoint(50, 9));
    QTest::mouseRelease(&r.bar, Qt::LeftButton, {}, QPoint(50, 9));
    EXPECT_EQ(r.writes, QList<double>{25});
    EXPECT_EQ(r.log, (QStringList{u"begin"_qs, u"end"_qs}));

    // Both records are emptied so that the second gesture is judged alone.
    r.writes.clear();
    r.log.clear();
    QTest::mousePress(&r.bar, Qt::LeftButton, {}, QPoint(20, 9));
    // The event is built by hand with the left button in the held-buttons argument. The
    // changed-button argument is NoButton, as Qt defines it for moves.
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 9), QPointF(300, 9), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&r.bar, &move);
    // Checked between the move and the release, because the release ends the edit.
    EXPECT_TRUE(r.bar.isEditing());
    QTest::mouseRelease(&r.bar, Qt::LeftButton, {}, QPoint(300, 9));
    // The press at 20 writes 10. The move to 300 lies 100 pixels past the end and writes 100, and
    // the release at the same x writes nothing more.
    EXPECT_EQ(r.writes, (QList<double>{10, 100})); // past the end clamps
    EXPECT_EQ(r.log, (QStringList{u"begin"_qs, u"end"_qs}));
}

// Drives the bar through Qt's accessibility interfaces, as a screen reader would, and checks that
// its steps obey the same range and enabled state as the pointer.
TEST(PlainLinearTrackBarWidget, AccessibilityReadsPercentAndStepsWithinTheRange)
{
    RecordedBar r;
    // Over 0 to 1 one step is 0.02, so 0.125 becomes 0.145 below.
    r.bar.setRange(0, 1);
    r.bar.setValue(0.125);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&r.bar);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->text(QAccessible::Value), u"13 percent"_qs);
    EXPECT_EQ(element->text(QAccessible::Name), u"Volume"_qs);
    QAccessibleActionInterface* actions = element->actionInterface();
    ASSERT_TRUE(actions);
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(r.bar.value(), 0.145);
    // An adjustment is reported as a complete edit, like a press and release. The exact list also
    // shows that setValue above logged no edit of its own.
    EXPECT_EQ(r.log, (QStringList{u"begin"_qs, u"end"_qs}));
    r.bar.setValue(0.99);
    actions->doAction(QAccessibleActionInterface::increaseAction());
    // 0.99 + 0.02 would be 1.01 and stops at the upper bound; 0.01 − 0.02 stops at 0 in the same
    // way.
    EXPECT_EQ(r.bar.value(), 1);
    r.bar.setValue(0.01);
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(r.bar.value(), 0);

    // Disabled: the value is still read, but neither pointer nor adjustments change it.
    r.writes.clear();
    // The action interface fetched earlier is used again on purpose: the enabled state has to be
    // looked at when the action runs, not when the interface is obtained.
    r.bar.setEnabled(false);
    actions->doAction(QAccessibleActionInterface::increaseAction());
    QTest::mouseClick(&r.bar, Qt::LeftButton, {}, QPoint(150, 9));
    EXPECT_TRUE(r.writes.isEmpty());
    EXPECT_EQ(element->text(QAccessible::Value), u"0 percent"_qs);

    // Untitled: the value alone, no actions.
    r.bar.setAccessibilityTitle(std::nullopt);
    // The title is what makes the bar adjustable for assistive technology, so removing it empties
    // the action list.
    EXPECT_TRUE(actions->actionNames().isEmpty());
}

// Builds a wheel event at a fixed point. Pixel deltas stand for a trackpad and angle deltas for a
// notched wheel, where Qt counts 120 per notch. The inverted flag marks natural scrolling.
QWheelEvent wheel(QPoint pixels, QPoint angle, bool inverted = false)
{
    return QWheelEvent(QPointF(5, 5), QPointF(5, 5), pixels, angle, Qt::NoButton, {}, Qt::NoScrollPhase, inverted);
}

// Checks the path from a raw wheel event through wheelStep to a new volume or position, including
// direction, clamping and the empty range.
TEST(ScrollWheel, StepsVolumeAndPosition)
{
    const auto ten = wheel({0, 10}, {0, 0});
    const auto tenInverted = wheel({0, 10}, {0, 0}, true);
    const auto line = wheel({}, {0, 120});
    // A pixel delta makes the step precise; an angle delta alone does not. The two kinds are
    // scaled differently below.
    EXPECT_TRUE(wheelStep(ten).precise);
    EXPECT_FALSE(wheelStep(line).precise);

    using namespace VolumeScrollWheelModifier;
    // Ten pixels add 0.14 to the volume, or 0.014 a pixel. With the inverted flag the same pixels
    // take 0.14 away, so 0.5 becomes 0.36.
    EXPECT_NEAR(volumeAfter(0.5f, barSensitivity, wheelStep(ten)), 0.64f, 1e-6);
    EXPECT_NEAR(volumeAfter(0.5f, barSensitivity, wheelStep(tenInverted)), 0.36f, 1e-6);
    // 0.95 + 0.14 and 0.05 − 0.14 both leave the range and stop at exactly 1 and 0, hence the
    // exact comparison.
    EXPECT_EQ(volumeAfter(0.95f, barSensitivity, wheelStep(ten)), 1.0f);
    EXPECT_EQ(volumeAfter(0.05f, barSensitivity, wheelStep(tenInverted)), 0.0f);

    using namespace ScrubberScrollWheelModifier;
    // One notch is 5 seconds, so −240 is two notches back: 100 − 10 = 90. Ten precise pixels move
    // 3.5 seconds, and 198 + 5 stops at the end, 200.
    EXPECT_EQ(positionAfter(100, 0, 200, barSecondsPerPoint, wheelStep(line)), 105);
    EXPECT_EQ(positionAfter(100, 0, 200, barSecondsPerPoint, wheelStep(wheel({}, {0, -240}))), 90);
    EXPECT_NEAR(*positionAfter(100, 0, 200, barSecondsPerPoint, wheelStep(ten)), 103.5, 1e-9);
    EXPECT_EQ(positionAfter(198, 0, 200, barSecondsPerPoint, wheelStep(line)), 200);
    // An empty range gives no position at all, which a caller can tell apart from a seek to 0.
    EXPECT_EQ(positionAfter(0, 0, 0, barSecondsPerPoint, wheelStep(line)), std::nullopt);
}

// Pins how the compact bar grows with its window: a scale factor, a cap on its width, and sizes
// that land on half points.
TEST(CompactBarLayout, MetricsWidthCapAndRadiusFollowTheWidth)
{
    struct Row {
        double w, scale, maxWidth, artwork, vertical, play, volume, title, radius;
    };
    // The play button, volume and title sizes are the base size times the scale, rounded to the
    // nearest half. At 1400 the play button is 40 × 1.14 = 45.6, so 45.5, and the title is 11 ×
    // 1.14 = 12.54, so 12.5. Artwork grows more slowly: 32 × 1.14 would be 36.48, and the row
    // expects 34.
    const Row rows[] = {
        {600, 1.0, 700, 32, 4, 40, 28, 11, 24},           {720, 1.0, 700, 32, 4, 40, 28, 11, 24},
        {910, 1.05, 750, 32.5, 4, 42, 29.5, 11.5, 25},    {1100, 1.1, 800, 33.5, 4, 44, 31, 12, 26},
        {1400, 1.14, 850, 34, 4, 45.5, 32, 12.5, 26.75}, {2400, 1.18, 900, 34.5, 4, 47, 33, 13, 27.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.w);
        EXPECT_NEAR(CompactLayoutMetrics::responsiveScale(row.w), row.scale, 1e-9);
        EXPECT_NEAR(CompactLayoutMetrics::maxWidth(row.w), row.maxWidth, 1e-9);
        const CompactLayoutMetrics m = CompactLayoutMetrics::forWidth(row.w);
        EXPECT_EQ(m.artworkSize, row.artwork);
        EXPECT_EQ(m.verticalPadding, row.vertical);
        EXPECT_EQ(m.playPauseHitSize, row.play);
        EXPECT_EQ(m.volumeButtonHeight, row.volume);
        EXPECT_EQ(m.titleFontSize, row.title);
        // In each row the radius is half of the play button plus its two vertical paddings, which
        // makes the ends round: (45.5 + 2 × 4) / 2 = 26.75.
        EXPECT_EQ(m.cornerRadius(), row.radius);
    }
    // The array follows the order of fields(), so adding or moving a field there means changing it
    // here. Halves are exact in binary, so the arrays can be compared without a tolerance.
    const std::array<double, 22> wide{34.5, 19, 9.5, 7, 4, 14, 12, 7, 42.5, 47, 16.5, 23.5, 13, 14, 33, 19, 13, 12, 3.5, 10.5, 38, 23.5};
    EXPECT_EQ(CompactLayoutMetrics::standard().scaled(1.18).fields(), wide);
    // Scaling by 1 must change nothing, which means the rounding to halves leaves the base sizes
    // alone.
    EXPECT_EQ(CompactLayoutMetrics::flowWidget().scaled(1).fields(), CompactLayoutMetrics::flowWidget().fields());
}

class NowPlayingBarTest : public test::EngineHarness {
protected:
    // The order is fixed by the references: the environment is built on the engine, and the bar on
    // the environment.
    void SetUp() override
    {
        makeEngine();
        environment = std::make_unique<BrowseEnvironment>(model, *engine, theme);
        bar = std::make_unique<NowPlayingBar>(*environment, NowPlayingBar::Frame::docked);
        bar->resize(1512, NowPlayingBar::barHeight); // 1500 after the leading indent
        bar->show();
    }
    void TearDown() override
    {
        // Destroyed in the reverse of the build order, so the bar is gone before the environment
        // it was given.
        bar.reset();
        environment.reset();
    }
    // Looks a button up by object name at any depth. An unknown name gives null, and most callers
    // use the result unchecked, so renaming a button in the bar breaks the tests here.
    BarSymbolButton* button(const char* name) const { return bar->findChild<BarSymbolButton*>(QString::fromLatin1(name)); }
    // Turns a share of the position bar into a pixel at its present width, so it has to be called
    // after any resize. Rounding is off by up to half a pixel, or 100 / width seconds on a
    // 200-second track, which is why the drag tests compare times with EXPECT_NEAR.
    QPoint atFraction(double f) const
    {
        PlainLinearTrackBar* position = bar->positionBar();
        return QPoint(int(std::lround(position->width() * f)), position->height() / 2);
    }

    FixedColorSchemeSource scheme;
    // Members are built in the order of declaration, so the scheme has to stay above the theme
    // that refers to it.
    ThemeController theme{settings, scheme};
    LibraryModel model{scheduler};
    std::unique_ptr<BrowseEnvironment> environment;
    std::unique_ptr<NowPlayingBar> bar;
};

TEST_F(NowPlayingBarTest, TitleNeverRunsUnderTheTransport)
{
    EXPECT_EQ(bar->windowWidth(), 1500);
    // The widths fall on both sides of the readout switch at 1368 and of the narrow switch at 820,
    // where the column and transport edge jump.
    for (int w : {1500, 1368, 1367, 1200, 1000, 820, 800, 700}) {
        bar->resize(w + 12, NowPlayingBar::barHeight);
        SCOPED_TRACE(w);
        EXPECT_EQ(bar->windowWidth(), w);
        // Without a measured edge the column would keep its uncut width, so the comparison below
        // needs this first.
        ASSERT_TRUE(bar->transportLeading());
        // QRect::right() is the last pixel inside the rectangle, so a column that touches the
        // transport without overlapping it still passes.
        EXPECT_LT(bar->detailsColumnGeometry().right(), bar->transportGeometry().left());
    }
    // With the readouts the edge is the tempo slot's; without, the options button's.
    bar->resize(1512, NowPlayingBar::barHeight);
    const auto* tempo = bar->findChild<QWidget*>(u"tempoReadoutSlot"_qs);
    EXPECT_TRUE(tempo->isVisibleTo(bar.get()));
    EXPECT_EQ(bar->transportGeometry().left(), tempo->x());
    // 1100 less the indent of 12 is 1088, well under 1368, so the tempo slot is hidden and the
    // transport begins at the options button.
    bar->resize(1100, NowPlayingBar::barHeight);
    EXPECT_FALSE(tempo->isVisibleTo(bar.get()));
    EXPECT_EQ(bar->transportGeometry().left(), button("playbackOptions")->x());
    // A content width of 1200 gives the full 44-point button. 700 leaves 688, below the 720 where
    // the sizes stop shrinking, so the button is 36.
    bar->resize(1212, NowPlayingBar::barHeight);
    EXPECT_EQ(button("playPause")->size(), QSize(44, 44));
    bar->resize(700, NowPlayingBar::barHeight);
    EXPECT_EQ(button("playPause")->size(), QSize(36, 36));
}

TEST_F(NowPlayingBarTest, NothingPlayingDisablesTheTrackControlsButNotTheVolume)
{
    EXPECT_FALSE(bar->chromeActive());
    for (const char* name : {"playbackOptions", "shuffle", "previous", "playPause", "next", "repeat", "queue"})
        EXPECT_FALSE(button(name)->isEnabled()) << name;
    EXPECT_FALSE(bar->positionBar()->isEnabled());
    EXPECT_TRUE(bar->volumeBar()->isEnabled());
    EXPECT_TRUE(bar->speakerButton()->isEnabled());
    EXPECT_EQ(button("playPause")->color(), theme.tokens().muted);
    EXPECT_EQ(bar->durationText(), u"--:--"_qs);
    // The blank artist line is not offered to assistive technology; the title says "Nothing playing".
    const auto accessibleLink = [&](const char* name) {
        return QAccessible::queryAccessibleInterface(bar->findChild<QAbstractButton*>(QString::fromLatin1(name)));
    };
    EXPECT_TRUE(accessibleLink("artist")->state().invisible);
    EXPECT_FALSE(accessibleLink("title")->state().invisible);

    // No call is made on the bar itself: it has to pick up the new track from the engine.
    engine->playTrack(test::makeTrack(1));
    EXPECT_FALSE(accessibleLink("artist")->state().invisible);
    EXPECT_EQ(accessibleLink("artist")->text(QAccessible::Name), engine->currentTrack()->artist);
    EXPECT_TRUE(button("playPause")->isEnabled());
    EXPECT_EQ(button("playPause")->color(), theme.tokens().foreground);
    EXPECT_TRUE(bar->positionBar()->isEnabled());
}

TEST_F(NowPlayingBarTest, TransportButtonsCallTheEngineAndShowItsState)
{
    engine->playTrack(test::makeTrack(1));
    // Drops what playTrack recorded, so the count of one below belongs to the click alone.
    clearRecords();
    // No sound flows here (nothing pulls the output), as right after a resume: each click still
    // undoes the one before.
    QTest::mouseClick(button("playPause"), Qt::LeftButton, {}, QPoint(2, 2)); // a corner counts
    EXPECT_EQ(eventsNamed(u"playback.togglePlayPause"_qs).size(), 1);
    // The corner click has already paused the track, so the loop starts at false. Each pass checks
    // the state and then clicks: paused, playing, paused, and the third click leaves it playing.
    for (const bool playing : {false, true, false}) {
        EXPECT_EQ(engine->isPlaying(), playing);
        EXPECT_EQ(button("playPause")->symbol(), playing ? u"pause.fill"_qs : u"play.fill"_qs);
        QTest::mouseClick(button("playPause"), Qt::LeftButton);
    }
    EXPECT_TRUE(engine->isPlaying());

    const ThemeTokens& t = theme.tokens();
    struct Step {
        QString symbol;
        QColor color;
    };
    EXPECT_EQ(button("repeat")->symbol(), u"repeat"_qs);
    // Three clicks go once round the repeat modes. The first changes the colour and keeps the
    // glyph, so the symbol alone would not show that it worked.
    for (const Step& step : {Step{u"repeat"_qs, t.accent}, Step{u"repeat.1"_qs, t.accent}, Step{u"repeat"_qs, t.muted}}) {
        QTest::mouseClick(button("repeat"), Qt::LeftButton);
        EXPECT_EQ(button("repeat")->symbol(), step.symbol);
        EXPECT_EQ(button("repeat")->color(), step.color);
    }
    QTest::mouseClick(button("shuffle"), Qt::LeftButton);
    EXPECT_TRUE(engine->shuffleEnabled());
    EXPECT_EQ(button("shuffle")->color(), t.accent);

    // The queue toggle: dimmed for a one-track queue, accent while its strip is open.
    EXPECT_EQ(button("queue")->color(), withOpacity(t.foreground, 0.72));
    QTest::mouseClick(button("queue"), Qt::LeftButton);
    EXPECT_EQ(button("queue")->color(), t.accent);
    EXPECT_EQ(button("queue")->toolTip(), u"Queue timeline"_qs);
    QTest::mouseClick(button("playbackOptions"), Qt::LeftButton);
    EXPECT_EQ(button("playbackOptions")->color(), t.accent);
}

TEST_F(NowPlayingBarTest, ADragSeeksOnceOnReleaseAndTheLabelFollowsIt)
{
    engine->playTrack(test::makeTrack(1, 200));
    ASSERT_EQ(bar->duration(), 200);
    EXPECT_EQ(bar->elapsedText(), u"0:00"_qs); // a track at its start has a time
    // The spy is made after the track has started, so it counts just the time changes the drag
    // causes.
    QSignalSpy seeks(engine.get(), &PlaybackEngine::currentTimeSecondsChanged);
    PlainLinearTrackBar* position = bar->positionBar();
    QTest::mousePress(position, Qt::LeftButton, {}, atFraction(0.25));
    QMouseEvent move(QEvent::MouseMove, atFraction(0.5), position->mapToGlobal(atFraction(0.5)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(position, &move);
    EXPECT_TRUE(bar->isScrubbing());
    // While the button is held the engine keeps its position; the bar shows a scrub time of its
    // own. Seeking on each move would show up here as extra signals.
    EXPECT_EQ(seeks.size(), 0);
    EXPECT_EQ(engine->currentTimeSeconds(), 0);
    // Half of 200 seconds is 100; the 0.5 covers the pixel rounding in atFraction.
    EXPECT_NEAR(bar->scrubTime(), 100, 0.5);
    EXPECT_EQ(bar->elapsedText(), TrackListHelpers::format(bar->scrubPosition()));
    QTest::mouseRelease(position, Qt::LeftButton, {}, atFraction(0.5));
    EXPECT_FALSE(bar->isScrubbing());
    // The one time change comes from the release, which hands the scrub position to the engine.
    EXPECT_EQ(seeks.size(), 1);
    EXPECT_NEAR(engine->currentTimeSeconds(), 100, 0.5);
}

// A track change mid-drag ends it; the release must not carry the old track's place to the new one.
TEST_F(NowPlayingBarTest, ATrackChangeDuringADragSeeksNothing)
{
    // Starts the first of two tracks, so that there is a next one to go to in the middle of the
    // drag.
    engine->playAlbumTracks(test::makeTracks(2), 0, true);
    PlainLinearTrackBar* position = bar->positionBar();
    QTest::mousePress(position, Qt::LeftButton, {}, atFraction(0.5));
    ASSERT_TRUE(bar->isScrubbing());
    scheduler.advance(1); // past the transport guard
    engine->advanceToNext();
    ASSERT_EQ(engine->currentTrack()->id, 2);
    EXPECT_FALSE(bar->isScrubbing());
    // The pointer goes on dragging over the new track before it lets go.
    QMouseEvent move(QEvent::MouseMove, atFraction(0.75), position->mapToGlobal(atFraction(0.75)), Qt::NoButton, Qt::LeftButton, {});
    // The widget still receives the rest of the old gesture, and none of it may open a new scrub.
    QApplication::sendEvent(position, &move);
    QTest::mouseRelease(position, Qt::LeftButton, {}, atFraction(0.75));
    // The pointer let go at three quarters, yet the new track stays at its start.
    EXPECT_EQ(engine->currentTimeSeconds(), 0);
    EXPECT_EQ(bar->scrubPosition(), 0);
}

TEST_F(NowPlayingBarTest, TimeLabels)
{
    engine->playTrack(test::makeTrack(1, 75 * 60));
    // 4500 seconds read as 75:00, since minutes run past 59 without an hours field.
    EXPECT_EQ(bar->durationText(), u"75:00"_qs);
    struct Case {
        double seconds;
        QString text;
    };
    // Seconds are rounded, not cut: 59.5 becomes 60 and carries into the minute as 1:00, while 0.4
    // falls to 0:00.
    for (const Case& c : {Case{59.5, u"1:00"_qs}, Case{0.4, u"0:00"_qs}, Case{0, u"0:00"_qs}, Case{92, u"1:32"_qs}}) {
        engine->seek(c.seconds);
        EXPECT_EQ(bar->elapsedText(), c.text) << c.seconds;
    }
}

TEST_F(NowPlayingBarTest, WheelOverThePositionRowSeeksAndAnEmptyRangeSwallows)
{
    auto* row = bar->findChild<QWidget*>(u"scrubberRow"_qs);
    auto line = wheel({}, {0, 120});
    QApplication::sendEvent(row, &line);
    EXPECT_FALSE(line.isAccepted()); // nothing playing: the wheel is not the bar's

    engine->playTrack(test::makeTrack(1, 200));
    engine->seek(50);
    // A new event is made for each send, because the accepted flag stays on an event after it has
    // been delivered.
    auto up = wheel({}, {0, 120});
    QApplication::sendEvent(row, &up);
    EXPECT_TRUE(up.isAccepted());
    EXPECT_EQ(engine->currentTimeSeconds(), 55);
    // −120 with the inverted flag counts as +120, so the position goes from 55 to 60.
    auto down = wheel({}, {0, -120}, true); // inverted: down moves on
    QApplication::sendEvent(row, &down);
    EXPECT_EQ(engine->currentTimeSeconds(), 60);
}

TEST_F(NowPlayingBarTest, SpeakerGlyphsAndMute)
{
    struct G {
        float volume;
        const char* symbol;
    };
    // 0.005 already shows the muted glyph, while 0.01 shows the first wave.
    for (const G& g : {G{0.005f, "speaker.slash.fill"}, G{0.01f, "speaker.wave.1.fill"}, G{0.35f, "speaker.wave.2.fill"},
                       G{0.7f, "speaker.wave.3.fill"}})
        EXPECT_EQ(NowPlayingBar::speakerSymbol(g.volume), QString::fromLatin1(g.symbol)) << g.volume;

    // A volume that shows the muted glyph also acts as muted, though it is not zero: the click
    // raises it to 0.2 and does not silence it.
    engine->setVolume(0.005f);
    EXPECT_EQ(bar->speakerButton()->toolTip(), u"Unmute (sets volume to 20%)"_qs);
    QTest::mouseClick(bar->speakerButton(), Qt::LeftButton);
    EXPECT_EQ(engine->volume(), 0.2f);
    EXPECT_EQ(button("speaker")->symbol(), u"speaker.wave.1.fill"_qs);

    engine->setVolume(0.9f);
    QTest::mouseClick(bar->speakerButton(), Qt::LeftButton);
    EXPECT_EQ(engine->volume(), 0.0f);
    QTest::mouseClick(bar->speakerButton(), Qt::LeftButton);
    // Muting does not remember the old volume; unmuting sets 0.2, as the tooltip says.
    EXPECT_EQ(engine->volume(), 0.2f); // not back to 0.9

    // The volume bar and the wheel over the control write the engine.
    QTest::mouseClick(bar->volumeBar(), Qt::LeftButton, {}, QPoint(bar->volumeBar()->width() / 2, 9));
    EXPECT_NEAR(engine->volume(), 0.5f, 0.01f);
    // The click may land a pixel off the middle, so the volume is set to exactly 0.5 before the
    // wheel adds 0.14.
    engine->setVolume(0.5f);
    auto ten = wheel({0, 10}, {0, 0});
    QApplication::sendEvent(bar->findChild<QWidget*>(u"volumeControl"_qs), &ten);
    EXPECT_NEAR(engine->volume(), 0.64f, 1e-6);
}

TEST_F(NowPlayingBarTest, FormatReadoutShowsTheTrackFormatAndKeepsItsPlaceWithoutOne)
{
    NowPlayingFormatReadout* readout = bar->formatReadout();
    EXPECT_FALSE(readout->isVisibleTo(bar.get())) << "nothing playing";
    // Taken while the readout is hidden. Comparing it once a track plays shows that its space is
    // reserved from the start and the neighbours do not shift.
    const QRect place = readout->geometry();
    EXPECT_EQ(place.height(), NowPlayingFormatReadout::lineHeight());

    Track flac = test::makeTrack(1);
    engine->playTrack(flac);
    EXPECT_TRUE(readout->isVisibleTo(bar.get()));
    EXPECT_EQ(readout->accessibleName(), u"FLAC Lossless"_qs);
    EXPECT_EQ(readout->valueLineTop(), 0) << "a caption: the value sits on top";
    EXPECT_EQ(readout->geometry(), place) << "the readout never moves";
    // Mouse events pass through the readout to whatever lies under it.
    EXPECT_TRUE(readout->testAttribute(Qt::WA_TransparentForMouseEvents));

    Track mp3 = test::makeTrack(2);
    // Apart from the id, the path is all that differs from the first track, so the new label
    // follows from it.
    mp3.path = u"/music/b.mp3"_qs;
    engine->playTrack(mp3);
    EXPECT_EQ(readout->accessibleName(), u"MP3"_qs);
    EXPECT_GT(readout->valueLineTop(), 0) << "no caption: the value is centred on the two lines";
}

TEST_F(NowPlayingBarTest, StylePreviewShowsTheSampleUntilATrackPlays)
{
    PlaybackBarStylePreview preview(*environment, PlaybackBarStyle::bar, 520);
    preview.resize(520, preview.sizeHint().height());
    preview.show();
    EXPECT_EQ(preview.height(), 132);
    EXPECT_EQ(preview.accessibleName(), u"Playback bar preview, Bar style"_qs);
    NowPlayingBar* standard = preview.standardBar();
    EXPECT_TRUE(standard->chromeActive()) << "the sample stands in for a track";
    EXPECT_EQ(standard->elapsedText(), u"1:32"_qs);
    EXPECT_EQ(standard->durationText(), u"3:34"_qs);
    EXPECT_EQ(standard->findChild<BarSymbolButton*>(u"playPause"_qs)->symbol(), u"pause.fill"_qs);
    EXPECT_TRUE(standard->artworkMenuItems().isEmpty()) << "the sample has no album to open";
    // QRect::bottom() is the last row inside, so one is added to compare it with a height: the bar
    // sits on the lower edge of the preview.
    EXPECT_EQ(preview.bar()->geometry().bottom() + 1, preview.height());
    EXPECT_EQ(preview.bar()->width(), 520);

    // The compact style: 148 high after the 0.28 s ease, the centred card at most min(0.88 × width, 460).
    preview.setStyle(PlaybackBarStyle::compact);
    // The name changes at once, while the height is still easing towards 148.
    EXPECT_EQ(preview.accessibleName(), u"Playback bar preview, Compact style"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.height() == 148; }, 2000));
    NowPlayingCompactBar* compact = preview.compactBar();
    EXPECT_TRUE(compact->isVisibleTo(&preview));
    EXPECT_FALSE(standard->isVisibleTo(&preview));
    // 0.88 × 520 = 457.6, which is cut to whole pixels and stays under the cap of 460.
    EXPECT_EQ(compact->width(), 457);
    EXPECT_EQ(compact->titleText(), u"Sample Track"_qs);
    EXPECT_EQ(compact->artistText(), u"Sample Artist"_qs);
    EXPECT_EQ(compact->elapsedText(), u"1:32"_qs);
    // 0.88 × 400 = 352 is used as it is; 0.88 × 600 = 528 is over the cap and gives 460.
    EXPECT_EQ(PlaybackBarStylePreview::compactBarMaximumWidth(400), 352);
    EXPECT_EQ(PlaybackBarStylePreview::compactBarMaximumWidth(600), 460);

    // A playing track replaces the sample in both bars.
    engine->playTrack(test::makeTrack(7));
    EXPECT_EQ(compact->titleText(), u"Track 7"_qs);
    // The standard bar is hidden by now and still has to follow the engine, so that switching back
    // shows the right track.
    EXPECT_EQ(standard->durationText(), TrackListHelpers::format(engine->scrubDurationSeconds()));
}

// Both bar styles hold the transport under one rule: named, on Tab, checkable where it toggles,
// and the keys act on the engine as a click would.
TEST_F(NowPlayingBarTest, EveryStyleTransportIsNamedOnTabAndReadsItsState)
{
    NowPlayingCompactBar compact(*environment);
    compact.resize(700, compact.preferredHeight());
    compact.show();
    engine->playTrack(test::makeTrack(1));
    // The casts give the list one element type. Both bars work on the same engine, so what the
    // first pass toggles is the starting state of the second.
    for (QWidget* styleBar : {static_cast<QWidget*>(bar.get()), static_cast<QWidget*>(&compact)}) {
        SCOPED_TRACE(styleBar->metaObject()->className());
        const auto find = [&](const char* name) { return styleBar->findChild<BarSymbolButton*>(QString::fromLatin1(name)); };
        struct Expect {
            const char* object;
            const char16_t* name;
            bool checkable;
        };
        for (const Expect& e : {Expect{"shuffle", u"Shuffle", true}, Expect{"previous", u"Previous Track", false},
                                Expect{"next", u"Next Track", false}, Expect{"repeat", u"Repeat", true},
                                // The two that open a strip read as buttons, expanded or collapsed.
                                Expect{"queue", u"Queue timeline", false}, Expect{"playbackOptions", u"Playback options", false}}) {
            BarSymbolButton* b = find(e.object);
            ASSERT_TRUE(b) << e.object;
            EXPECT_TRUE(b->focusPolicy() & Qt::TabFocus) << e.object;
            EXPECT_EQ(QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name), QString::fromUtf16(e.name));
            EXPECT_EQ(QAccessible::queryAccessibleInterface(b)->state().checkable, e.checkable) << e.object;
            // A button that is checkable in Qt but not announced as checkable has to be announced
            // as expandable. Queue and options take that path; shuffle and repeat are announced as
            // checkable, and previous and next are not checkable at all.
            EXPECT_EQ(QAccessible::queryAccessibleInterface(b)->state().expandable, b->isCheckable() && !e.checkable) << e.object;
        }
        // Tab walks from Shuffle through the row; Space on it toggles the engine and the checked state.
        BarSymbolButton* shuffle = find("shuffle");
        shuffle->setFocus(Qt::TabFocusReason);
        // QWidget::focusWidget() gives the focused child of this bar even when its window is not
        // active, so the walk does not depend on window activation.
        ASSERT_EQ(styleBar->focusWidget(), shuffle);
        // The comparison is with the state just before the key, because shuffle is already on when
        // the second bar has its turn.
        const bool before = engine->shuffleEnabled();
        QTest::keyClick(shuffle, Qt::Key_Space);
        EXPECT_NE(engine->shuffleEnabled(), before);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(shuffle)->state().checked, engine->shuffleEnabled());
        QTest::keyClick(shuffle, Qt::Key_Tab);
        EXPECT_EQ(styleBar->focusWidget(), find("previous"));
        QTest::keyClick(styleBar->focusWidget(), Qt::Key_Tab);
        BarSymbolButton* play = find("playPause");
        EXPECT_EQ(styleBar->focusWidget(), play);
        EXPECT_EQ(play->accessibleName(), engine->isPlaying() ? u"Pause"_qs : u"Play"_qs);
        QTest::keyClick(play, Qt::Key_Space);
        // The expected name is worked out again from the engine, so it has to swap together with
        // the state the key changed.
        EXPECT_EQ(play->accessibleName(), engine->isPlaying() ? u"Pause"_qs : u"Play"_qs);
    }
    EXPECT_TRUE(compact.volumeButton()->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(compact.volumeButton()->accessibleName(), u"Volume"_qs);
}

// Every button of both bars that Tab can reach acts once on Space, once on Return and once on
// Enter, as a click does: the artist and title links acted on Space alone.
TEST_F(NowPlayingBarTest, EveryBarButtonActsOnSpaceReturnAndEnter)
{
    NowPlayingCompactBar compact(*environment);
    compact.resize(700, compact.preferredHeight());
    compact.show();
    engine->playTrack(test::makeTrack(1));
    engine->pause();
    for (QWidget* styleBar : {static_cast<QWidget*>(bar.get()), static_cast<QWidget*>(&compact)}) {
        styleBar->activateWindow();
        // hasFocus() below is true only in the active window, so the bar has to be activated
        // before any key is sent.
        ASSERT_TRUE(QTest::qWaitForWindowActive(styleBar));
        QStringList reached;
        for (QAbstractButton* b : styleBar->findChildren<QAbstractButton*>()) {
            // Skips what Tab cannot reach at this moment; the test is repeated for each button,
            // since an earlier click may have changed what is visible or enabled.
            if (!b->isVisibleTo(styleBar) || !b->isEnabled() || !(b->focusPolicy() & Qt::TabFocus))
                continue;
            const std::string name = b->objectName().toStdString();
            reached << b->objectName();
            QSignalSpy clicks(b, &QAbstractButton::clicked);
            for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
                // Focus is set again for every key, because the action of the key before may have
                // moved it.
                b->setFocus(Qt::TabFocusReason);
                ASSERT_TRUE(b->hasFocus()) << name;
                const qsizetype before = clicks.size();
                QTest::keyClick(b, key);
                // Polls for the click, as it may be emitted after keyClick has returned. The exact
                // count afterwards catches a button that acts twice on one key.
                EXPECT_TRUE(QTest::qWaitFor([&] { return clicks.size() > before; }, 2000))
                    << name << " did not act on key " << key;
                EXPECT_EQ(clicks.size(), before + 1) << name << " acted more than once on key " << key;
            }
            // What a click opened (a popover, a page) is shut so the next button has the keys.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : b, Qt::Key_Escape);
        }
        // Guards the loop itself: if the filter skipped everything, the checks inside would pass
        // without having run.
        EXPECT_TRUE(reached.contains(u"playPause"_qs)) << reached.join(u", ").toStdString();
        if (styleBar == bar.get())
            EXPECT_TRUE(reached.contains(u"artist"_qs)) << reached.join(u", ").toStdString();
    }
}

// The preview is a picture of a bar: no Tab stop, click or screen-reader action inside it reaches
// the player.
TEST_F(NowPlayingBarTest, StylePreviewActsOnNothing)
{
    QWidget window;
    auto* first = new QPushButton(u"Before"_qs, &window);
    // Created between the two push buttons, because Qt's default Tab order follows creation. Any
    // Tab stop inside the preview would come before the last button.
    auto* preview = new PlaybackBarStylePreview(*environment, PlaybackBarStyle::bar, 520, &window);
    auto* last = new QPushButton(u"After"_qs, &window);
    preview->setGeometry(0, 40, 520, preview->sizeHint().height());
    last->move(0, 200);
    window.resize(600, 260);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A known volume that is neither muted nor the 0.2 that unmuting sets, so a working speaker
    // button would show as a change.
    engine->setVolume(0.8f);
    first->setFocus(Qt::TabFocusReason);
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(window.focusWidget(), last) << "Tab stopped inside the preview";
    for (PlaybackBarStyle style : {PlaybackBarStyle::bar, PlaybackBarStyle::compact}) {
        preview->setStyle(style);
        QWidget* shown = preview->bar();
        for (auto* b : shown->findChildren<QAbstractButton*>()) {
            if (!b->isVisibleTo(shown))
                continue;
            // The click is aimed at the window, at the button's mapped centre, and not at the
            // button itself.
            QTest::mouseClick(&window, Qt::LeftButton, {}, b->mapTo(&window, b->rect().center()));
            EXPECT_FALSE(b->focusPolicy() & Qt::TabFocus) << b->objectName().toStdString();
        }
        EXPECT_FLOAT_EQ(engine->volume(), 0.8f);
        EXPECT_FALSE(engine->currentTrack()) << "a preview button played something";
        EXPECT_FALSE(engine->shuffleEnabled());
        EXPECT_EQ(engine->repeatMode(), RepeatMode::off);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(preview);
        // Assistive technology meets one named picture without children, so there is no inner
        // control to trigger.
        EXPECT_EQ(a->childCount(), 0);
        EXPECT_EQ(a->role(), QAccessible::Graphic);
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty());
    }
}

TEST_F(NowPlayingBarTest, CompactBarCrossFadesItsMiddleAndItsVolumePopoverWritesTheEngine)
{
    NowPlayingCompactBar compact(*environment);
    compact.resize(700, compact.preferredHeight());
    compact.show();
    // 48 is the 40-point play button with 4 points of padding above and below.
    EXPECT_EQ(compact.height(), 48);
    EXPECT_FALSE(compact.chromeActive());
    EXPECT_EQ(compact.titleText(), u"Nothing playing"_qs);
    EXPECT_FALSE(compact.playPauseButton()->isEnabled());
    EXPECT_FALSE(compact.artworkButton()->isEnabled()) << "no album to open without a track";
    EXPECT_TRUE(compact.volumeButton()->isEnabled()) << "the volume always works";

    engine->playTrack(test::makeTrack(3));
    EXPECT_TRUE(compact.playPauseButton()->isEnabled());
    QWidget* middle = compact.findChild<QWidget*>(u"middle"_qs);
    // Enter and leave are sent by hand, so the result does not depend on where the real pointer
    // is.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(middle, &enter);
    // The hover flag changes at once; the opacity follows through the animation and is checked
    // after it stops.
    EXPECT_TRUE(compact.isHoveringMiddle());
    auto* scrubberFade = static_cast<QGraphicsOpacityEffect*>(compact.findChild<QWidget*>(u"scrubberRow"_qs)->graphicsEffect());
    // Waits for the cross-fade to stop, however long a busy machine takes to run it.
    auto* crossFade = compact.findChild<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(crossFade);
    const auto fadeEnded = [&] { return crossFade->state() == QAbstractAnimation::Stopped; };
    ASSERT_TRUE(QTest::qWaitFor(fadeEnded, 60000));
    EXPECT_EQ(scrubberFade->opacity(), 1.0);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(middle, &leave);
    EXPECT_FALSE(compact.isHoveringMiddle());
    ASSERT_TRUE(QTest::qWaitFor(fadeEnded, 60000));
    EXPECT_EQ(scrubberFade->opacity(), 0.0);

    // A scrub moves the label while dragging and seeks once at the release.
    QSignalSpy seeks(engine.get(), &PlaybackEngine::currentTimeSecondsChanged);
    PlainLinearTrackBar* position = compact.positionBar();
    const QPoint half(position->width() / 2, 9);
    QTest::mousePress(position, Qt::LeftButton, {}, QPoint(position->width() / 4, 9));
    QMouseEvent move(QEvent::MouseMove, half, position->mapToGlobal(half), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(position, &move);
    EXPECT_EQ(seeks.size(), 0);
    EXPECT_NE(compact.elapsedText(), u"0:00"_qs) << "the label follows the drag";
    QTest::mouseRelease(position, Qt::LeftButton, {}, half);
    EXPECT_EQ(seeks.size(), 1);
    EXPECT_NEAR(engine->currentTimeSeconds(), 100, 0.5);

    // The wheel over the row seeks by 5 s a line.
    const double released = engine->currentTimeSeconds();
    auto line = wheel({}, {0, 120});
    QApplication::sendEvent(compact.findChild<QWidget*>(u"scrubberRow"_qs), &line);
    EXPECT_TRUE(line.isAccepted());
    EXPECT_NEAR(engine->currentTimeSeconds(), released + 5, 1e-6);

    QTest::mouseClick(compact.volumeButton(), Qt::LeftButton);
    ASSERT_TRUE(compact.isVolumePopoverShown());
    PlainLinearTrackBar* volume = compact.popoverVolumeBar();
    EXPECT_EQ(volume->width(), 80);
    // 20 of the 80 pixels is a quarter, which gives 0.25.
    QTest::mouseClick(volume, Qt::LeftButton, {}, QPoint(20, 9));
    EXPECT_NEAR(engine->volume(), 0.25f, 0.02f);
    // While it shows, the wheel sets the volume; the scrubber row under it seeks nothing.
    engine->setVolume(0.5f);
    const double before = engine->currentTimeSeconds();
    auto ten = wheel({0, 10}, {0, 0});
    QApplication::sendEvent(volume, &ten);
    EXPECT_NEAR(engine->volume(), 0.64f, 1e-6);
    // The row that took the wheel a moment ago must now leave the position alone, because the
    // popover is open.
    QApplication::sendEvent(compact.findChild<QWidget*>(u"scrubberRow"_qs), &ten);
    EXPECT_EQ(engine->currentTimeSeconds(), before);
    compact.setVolumePopoverShown(false);
    EXPECT_FALSE(compact.isVolumePopoverShown());
}

} // namespace
