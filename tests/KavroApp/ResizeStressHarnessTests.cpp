// The resize stress harness's rules as tables: its switches, steps and settle per suite, the pass
// statistics and the verdict's rule order, the parking geometry, the scroll-pin, slider chrome and
// section-jump thresholds, the sidebar analysis and the surface ready probe.
#include "KavroApp/Model/BrowseSurfaceReadyProbe.h"
#include "KavroApp/Probes/BrowseTileSizeSliderChromeProbe.h"
#include "KavroApp/StressHarness/BuiltInDisplayParking.h"
#include "KavroApp/StressHarness/LiveMorphSuite.h"
#include "KavroApp/StressHarness/PassStats.h"
#include "KavroApp/StressHarness/ResizeStressEvents.h"
#include "KavroApp/StressHarness/ResizeSweeps.h"
#include "KavroApp/StressHarness/ScrollPinAssertion.h"
#include "KavroApp/StressHarness/SectionJumpSuite.h"
#include "KavroApp/StressHarness/SidebarToggleStress.h"
#include "KavroApp/StressHarness/StressWindow.h"
#include "KavroApp/Support/AlbumGridVisualProbe.h"
#include "KavroApp/Support/BrowseGridResizeStress.h"
#include "KavroApp/TestSurfaces/GridResizeTestPerf.h"
#include "KavroApp/TestSurfaces/GridResizeTestView.h"
#include "LibraryCore/Support/KavroAppStorage.h"

#include <gtest/gtest.h>
#include <QAbstractScrollArea>
#include <QSplitter>
#include <QTest>
#include <QWidget>

using namespace kavro;
namespace S = kavro::BrowseGridResizeStress;
using Section = LibraryNavigation::Section;

namespace {
// Wraps a literal as the value of a set variable. An unset one is std::nullopt, which several
// parsers treat differently from an empty text.
std::optional<QString> v(const char16_t* text) { return QString::fromUtf16(text); }
} // namespace

// Covers the text forms of the switches. Flags and counts are strict and don't trim; the suite,
// section and hypothesis texts are trimmed first.
TEST(ResizeStressSwitches, ParseAsTheRunReadsThem)
{
    // Exactly the text 1 turns a flag on; words such as true or yes leave it off.
    EXPECT_TRUE(S::parseFlag(v(u"1")));
    for (const char16_t* off : {u" 1", u"01", u"true", u"yes", u""})
        EXPECT_FALSE(S::parseFlag(v(off)));
    EXPECT_FALSE(S::parseFlag(std::nullopt));
    EXPECT_EQ(S::parsePositiveInteger(v(u"+25")), 25);
    EXPECT_EQ(S::parsePositiveInteger(v(u"25")), 25);
    // Refused are spaces on either side, zero, negatives, a lone sign, trailing letters and a
    // number too large for 64 bits.
    for (const char16_t* none : {u" 25", u"25 ", u"0", u"-3", u"", u"+", u"2x", u"99999999999999999999"})
        EXPECT_EQ(S::parsePositiveInteger(v(none)), std::nullopt) << QString::fromUtf16(none).toStdString();
    // The plain integer parser takes negatives, which the positive one above refuses.
    EXPECT_EQ(S::parseInteger(v(u"-3")), -3);

    // Several names lead to one suite, case and outer spaces don't matter, and live_morph shows
    // that an underscore is accepted. The text morphs names no suite and ends at full, the same as
    // an unset variable.
    const std::pair<const char16_t*, S::SuiteMode> suites[] = {
        {u" Corner-Fast ", S::SuiteMode::corners}, {u"jump", S::SuiteMode::sectionJump}, {u"small-jump", S::SuiteMode::sectionJump},
        {u"live_morph", S::SuiteMode::liveMorph},  {u"morphs", S::SuiteMode::full},      {u"real-drag", S::SuiteMode::realDrag},
        {u"padding", S::SuiteMode::gutter},        {u"sidebar-toggle", S::SuiteMode::sidebarToggle}, {u"legacy", S::SuiteMode::legacy},
    };
    for (const auto& [text, suite] : suites)
        EXPECT_EQ(S::suiteFromText(v(text)), suite) << QString::fromUtf16(text).toStdString();
    EXPECT_EQ(S::suiteFromText(std::nullopt), S::SuiteMode::full);
    // The log name is one fixed text per suite, whichever of its names was given.
    EXPECT_EQ(S::logName(S::SuiteMode::sectionJump), u"section-jump"_qs);
    EXPECT_EQ(S::logName(S::SuiteMode::sidebarToggle), u"sidebar"_qs);

    EXPECT_EQ(S::sectionFromText(v(u"favorites")), Section::favourites);
    EXPECT_EQ(S::sectionFromText(v(u"favourites")), Section::favourites);
    EXPECT_EQ(S::sectionFromText(v(u" Albums\n")), Section::albums);
    // An unset section means the test section, not albums.
    EXPECT_EQ(S::sectionFromText(std::nullopt), Section::test);
    EXPECT_EQ(S::bisectFromText(v(u"NOINSETS")), S::DetailBisectMode::noInsets);
    // A text that is no bisect mode gives full, so a misspelt value runs the whole detail view.
    EXPECT_EQ(S::bisectFromText(v(u"test3")), S::DetailBisectMode::full);
    // A blank name falls back to baseline; in a real name the inner spaces stay.
    EXPECT_EQ(S::hypothesisFromText(v(u"   ")), u"baseline"_qs);
    EXPECT_EQ(S::hypothesisFromText(v(u"  a b ")), u"a b"_qs);

    // Steps: a value below 1 is the suite's default; the bursts are half from 48 on.
    EXPECT_EQ(S::stepsOrDefault(0, 32), 32);
    EXPECT_EQ(S::stepsOrDefault(-4, 48), 48);
    EXPECT_EQ(S::stepsOrDefault(10, 80), 10);
    EXPECT_EQ(S::stepsOrDefault(std::nullopt, 80), 80);
    // Half the steps but at least 24: 47 would give 23 and is raised, 49 gives 24, 100 gives 50.
    for (const auto& [steps, burst] : {std::pair{47, 24}, {48, 24}, {49, 24}, {100, 50}, {0, 24}})
        EXPECT_EQ(S::burstSteps(steps), burst);
}

// The switches are read from the environment on each call, so a changed variable shows at once.
// The environment belongs to the whole process, so each variable is unset again before the test
// ends.
TEST(ResizeStressSwitches, ScoringFollowsTheSectionVariable)
{
    qunsetenv("KAVRO_GRID_RESIZE_STRESS_SECTION");
    EXPECT_TRUE(S::scoresDensitySliderChrome());
    EXPECT_FALSE(S::isSongsStressSection());
    // Both spellings name the same section for sectionFromText(), but the scoring tells them
    // apart: just the second one turns the slider chrome score off.
    qputenv("KAVRO_GRID_RESIZE_STRESS_SECTION", "favorites");
    EXPECT_TRUE(S::scoresDensitySliderChrome());
    qputenv("KAVRO_GRID_RESIZE_STRESS_SECTION", "favourites");
    EXPECT_FALSE(S::scoresDensitySliderChrome());
    qputenv("KAVRO_GRID_RESIZE_STRESS_SECTION", " Songs");
    EXPECT_TRUE(S::isSongsStressSection());
    qunsetenv("KAVRO_GRID_RESIZE_STRESS_SECTION");
    // One switch can imply another: stripping the chrome also collapses the sidebar.
    qputenv("KAVRO_GRID_RESIZE_STRESS_STRIP_CHROME", "1");
    EXPECT_TRUE(S::collapseSidebar());
    qunsetenv("KAVRO_GRID_RESIZE_STRESS_STRIP_CHROME");
    // The sidebar snapshot implies detaching the split, and keeping it is the exact opposite, so
    // the two answers must flip together.
    qputenv("KAVRO_GRID_RESIZE_STRESS_SIDEBAR_SNAPSHOT", "1");
    EXPECT_TRUE(S::detachSplitOnLiveResize());
    EXPECT_FALSE(S::keepSplitOnLiveResize());
    qunsetenv("KAVRO_GRID_RESIZE_STRESS_SIDEBAR_SNAPSHOT");
    EXPECT_TRUE(S::keepSplitOnLiveResize());
    // The value 0 does not count as set, so frames are still displayed.
    qputenv("KAVRO_GRID_RESIZE_STRESS_NO_DISPLAY", "0");
    EXPECT_TRUE(S::setFrameDisplays());
    qunsetenv("KAVRO_GRID_RESIZE_STRESS_NO_DISPLAY");
    // The master switch is off in the test process: the caps that ask it give nothing.
    qputenv("KAVRO_GRID_RESIZE_STRESS_ALBUM_CAP", "25");
    EXPECT_EQ(S::albumCapDuringStress(), std::nullopt);
    qunsetenv("KAVRO_GRID_RESIZE_STRESS_ALBUM_CAP");
}

// Checks the numbers behind a pass line and the limits for calling a pass bad. Most samples sit
// exactly on a limit, because the comparisons are strict and a changed operator would show up
// here.
TEST(ResizeStressPasses, PercentilesLinesAndPacing)
{
    // With an even count the median is the upper of the two middle values, not their mean.
    EXPECT_EQ(GridResizeTestPerf::percentile({1, 2, 3, 4}, 0.5), 3);
    EXPECT_EQ(GridResizeTestPerf::percentile({1, 2, 3, 4}, 0.95), 4);
    EXPECT_EQ(GridResizeTestPerf::percentile({}, 0.5), 0);
    // The fields are the name, the total, the planned steps and the measured step times. Planned
    // steps without a measurement give zeros and not a bad pass.
    const S::PassStats empty{u"liveMorph.contract"_qs, 0, 48, {}};
    EXPECT_EQ(empty.line(), u"liveMorph.contract total=0ms steps=48 step p50=0.0 p95=0.0 max=0.0 hitch>16.7=0 hitch>33=0"_qs);
    EXPECT_FALSE(empty.isBad());
    // 16.7 is not above 16.7, and 33 is above 16.7 but not above 33, hence the counts 1 and 0.
    const S::PassStats edges{u"p"_qs, 10, 3, {16.7, 33, 12}};
    EXPECT_TRUE(edges.line().endsWith(u"hitch>16.7=1 hitch>33=0"_qs)) << edges.line().toStdString();
    // Two of eight steps above 33 ms is exactly a quarter: not bad; three is.
    EXPECT_FALSE((S::PassStats{u"p"_qs, 0, 8, {34, 34, 1, 1, 1, 1, 1, 1}}).isBad());
    EXPECT_TRUE((S::PassStats{u"p"_qs, 0, 8, {34, 34, 34, 1, 1, 1, 1, 1, 1, 1, 1}}).isBad());
    // With no planned steps a single slow one is already over the quarter, and nothing is divided
    // by zero.
    EXPECT_TRUE((S::PassStats{u"p"_qs, 0, 0, {34}}).isBad());
    // A 95th percentile of exactly 50 ms (and a quarter of the steps above 33) is within budget.
    const auto withTail = [](double tail) { return QList<double>(15, 1.0) + QList<double>(5, tail); };
    // Five slow steps of twenty are exactly a quarter, which is allowed, so the 95th percentile
    // alone decides between 50 and 50.1.
    EXPECT_FALSE((S::PassStats{u"p"_qs, 0, 20, withTail(50)}).isBad());
    EXPECT_TRUE((S::PassStats{u"p"_qs, 0, 20, withTail(50.1)}).isBad());

    // The record is shared by the process; a layout left by other code would change the counts
    // below.
    GridResizeTestPerf::reset();
    EXPECT_EQ(GridResizeTestPerf::summaryLine(u"testGrid"_qs), u"testGrid layouts=0 work=n/a (no gaps)"_qs);
    // One layout gives a work time of 0.5 ms but no gap, since a gap lies between two layouts.
    GridResizeTestPerf::record({1.0, 800, 5, 144, 0.5});
    EXPECT_EQ(GridResizeTestPerf::summaryLine(u"testGrid"_qs), u"testGrid layouts=1 work p50=0.50ms p95=0.50ms calls=1 (no gaps)"_qs);
    GridResizeTestPerf::reset();
}

// Several rules could match the same run, so each row checks which one speaks first and with what
// exact text.
TEST(ResizeStressPasses, TheVerdictTakesTheFirstRuleThatApplies)
{
    using In = S::VerdictInputs;
    // Each of its steps takes 60 ms, above both the 33 ms and the 50 ms limit. The name matters as
    // well: the rules read the pace and the axis from it.
    const S::PassStats badSlow{u"slow.corner.grow"_qs, 0, 4, {60, 60, 60, 60}};
    const S::PassStats badMedium{u"medium.vertical.grow"_qs, 0, 4, {60, 60, 60, 60}};
    const S::PassStats good{u"fast.corner.grow"_qs, 0, 4, {1, 1, 1, 1}};
    // A bad pass whose name has neither a slow pace nor a corner, so it reaches the general
    // over-budget rule.
    const S::PassStats thrash{u"thrash"_qs, 0, 4, {60, 60, 60, 60}};
    struct Case {
        In in;
        QList<S::PassStats> passes;
        const char16_t* verdict;
    };
    // Three live morph failures and still a pass: the sidebar suite answers for its toggles before
    // the morph count is looked at. The gutter suite below does the same.
    In sidebarPass{.counters = {.liveMorphFailures = 3}, .suite = S::SuiteMode::sidebarToggle};
    In gutterBeforeMorph{.counters = {.liveMorphFailures = 1}, .suite = S::SuiteMode::gutter};
    In toggles{.counters = {.sidebarToggleFailures = 2}};
    // Run with a bad slow pass, which would fail a full run; the jump suite doesn't judge the
    // sweeps.
    In jump{.suite = S::SuiteMode::sectionJump};
    In albums{.sectionVariable = u"albums"_qs};
    // Songs has no density slider, so its chrome reads n/a, and the verdict reports the songs
    // track instead.
    In songs{.songsSection = true, .scoresSliderChrome = false, .sectionVariable = u"songs"_qs};
    // The section is printed as the variable spells it, capital letter included.
    In songsCapital{.songsSection = true, .scoresSliderChrome = false, .sectionVariable = u"Songs"_qs};
    In aborted{.counters = {.abortFailures = 1}};
    // One bad pass in twenty is enough to fail the run.
    QList<S::PassStats> twenty(19, good);
    twenty.append(badMedium);
    // A bad slow corner pass matches more than one failure rule, and the slow one wins. The
    // corner-only text is for bad fast or burst corner passes. An empty section variable is
    // reported as test.
    const Case cases[] = {
        {toggles, {}, u"FAIL — grid did not track the sidebar toggle (2 toggle(s))"},
        {sidebarPass, {}, u"PASS — grid tracked sidebar collapse/expand"},
        {gutterBeforeMorph, {}, u"PASS — Albums grid and expansion panel keep matching side gutters"},
        {jump, {badSlow}, u"PASS — section-jump packing matched detail band"},
        {albums, {good}, u"PASS — albums within budget (sliderChrome=PASS)"},
        {In{}, {}, u"PASS — test within budget (sliderChrome=PASS)"},
        {songs, twenty, u"FAIL — 1/20 sweeps over budget on songs (corner bad=0); sliderChrome=n/a; songsTrack=PASS"},
        {songsCapital, {good}, u"PASS — Songs within budget (sliderChrome=n/a; songsTrack=PASS)"},
        {In{}, {badSlow}, u"FAIL — even slow pace not snappy on test (1/1 sweeps); sliderChrome=PASS"},
        {In{}, {S::PassStats{u"burst.corner.shrink"_qs, 0, 4, {60, 60, 60, 60}}}, u"FAIL — corner-only hitch on test (fast/burst); sliderChrome=PASS"},
        {In{}, {thrash}, u"FAIL — 1/1 sweeps over budget on test (corner bad=0); sliderChrome=PASS"},
        {aborted, {good}, u"FAIL — run ended early (1 check(s))"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S::scoreVerdict(c.passes, c.in), QString::fromUtf16(c.verdict));
    // Takes the verdict's text, so its opening word is what decides and has to stay as it is.
    EXPECT_FALSE(S::verdictPasses(S::scoreVerdict({}, aborted)));
}

// Covers the choice of screen and the frames placed on it. The frames keep 12 px free on each
// side, so 24 px go off the width and the height before anything else is worked out.
TEST(ResizeStressParking, TheBuiltInScreenAndTheAnchoredFrames)
{
    const QList<S::ScreenInfo> externalFirst{{u"DP-2"_qs, 1, QRectF(0, 0, 2560, 1440)}, {u"eDP-1"_qs, 2, QRectF(2560, 0, 1512, 982)}};
    // The eDP name marks the built-in panel, so index 1 wins although the external screen comes
    // first and is larger.
    EXPECT_EQ(S::builtInScreenIndex(externalFirst, 0), 1);
    const QList<S::ScreenInfo> twoExternal{{u"DP-1"_qs, 1, QRectF(0, 0, 2560, 1440)}, {u"DP-2"_qs, 1, QRectF(0, 0, 1920, 1080)}};
    // With no such name and equal densities the smaller screen is taken; in the next list the
    // denser one wins although it is the larger.
    EXPECT_EQ(S::builtInScreenIndex(twoExternal, 0), 1);
    const QList<S::ScreenInfo> denser{{u"DP-1"_qs, 1, QRectF(0, 0, 1920, 1080)}, {u"DP-2"_qs, 2, QRectF(0, 0, 2560, 1440)}};
    EXPECT_EQ(S::builtInScreenIndex(denser, 0), 1);
    EXPECT_EQ(S::builtInScreenIndex({{u":99"_qs, 1, QRectF(0, 0, 1512, 944)}}, 0), 0);
    // No screens gives no index, so callers must handle an empty result.
    EXPECT_EQ(S::builtInScreenIndex({}, std::nullopt), std::nullopt);

    const QRectF v(0, 0, 1512, 944);
    const QRectF parked = S::topLeftAnchoredFrame(S::parkTargetSize(v), v);
    // 55% of what the margins leave: (1512 - 24) x 0.55 = 818.4, and (944 - 24) x 0.55 = 506.
    EXPECT_NEAR(parked.width(), 818.4, 1e-9);
    EXPECT_NEAR(parked.height(), 506, 1e-9);
    EXPECT_EQ(parked.topLeft(), QPointF(12, 12));
    // A height of 250 would give 124.3 and is held at 132; 300 gives 276 x 0.55 = 151.8 and needs
    // no help.
    EXPECT_EQ(S::parkTargetSize(QRectF(0, 0, 1512, 250)).height(), 132);
    EXPECT_NEAR(S::parkTargetSize(QRectF(0, 0, 1512, 300)).height(), 151.8, 1e-9);
    // A frame is at least 1 x 1, and at most the screen without its margins: 500 x 400 leaves 476
    // x 376.
    EXPECT_EQ(S::topLeftAnchoredFrame(QSizeF(0, 0), v), QRectF(12, 12, 1, 1));
    EXPECT_EQ(S::topLeftAnchoredFrame(QSizeF(5000, 5000), QRectF(0, 0, 500, 400)), QRectF(12, 12, 476, 376));

    // An unset minimum size falls back to 580 x 480; the maximum is the screen less 24 px each
    // way.
    const S::SizeBounds b = S::sizeBounds(QSizeF(), QRectF(0, 0, 1440, 875));
    EXPECT_EQ((std::array{b.minWidth, b.minHeight, b.maxWidth, b.maxHeight}), (std::array{580.0, 480.0, 1416.0, 851.0}));
    // A minimum of 300 is raised to 480. The screen would then allow just 476 x 376, below the
    // minimum, so the maximum becomes the minimum plus 40 and a sweep still has a distance to
    // cover.
    const S::SizeBounds small = S::sizeBounds(QSizeF(300, 300), QRectF(0, 0, 500, 400));
    EXPECT_EQ((std::array{small.minWidth, small.minHeight, small.maxWidth, small.maxHeight}), (std::array{480.0, 480.0, 520.0, 520.0}));
    // Along the swept axis the ends come from the bounds, so the given 900 isn't used. The other
    // axis keeps its given size within the bounds: 2000 becomes 851.
    const auto [start, end] = S::sweepEnds(QSizeF(900, 2000), b, S::Axis::horizontal, S::Direction::shrink);
    EXPECT_EQ(start, QSizeF(1416, 851));
    EXPECT_EQ(end, QSizeF(580, 851));
    // Dragging the top right corner holds the left and bottom edges: y is 432, and the bottom
    // stays 12 px above the screen's lower edge.
    const QRectF topRight = S::liveMorphFrame(S::LiveMorphAnchor::topRight, QSizeF(800, 500), v);
    EXPECT_EQ(topRight, QRectF(12, 944 - 12 - 500, 800, 500));
}

// Each limit is tried with the last value that passes and the first that fails, so a moved
// threshold shows up at once.
TEST(ResizeStressChecks, ThresholdsOfThePinsTheMorphAndTheJumps)
{
    EXPECT_EQ(ResizeStressEvents::heightLock(true, 900, 852), u"OK injectedCollapse pin=900 recovered=852"_qs);
    // Up to 400 restores are accepted in a cycle; the 401st makes it spam.
    S::VerticalCycle cycle{.pin = 900, .after = 900, .restores = 400, .fraction = 0.5};
    EXPECT_FALSE(S::judgeVertical(cycle).failed);
    cycle.restores = 401;
    EXPECT_TRUE(S::judgeVertical(cycle).spam);
    // The allowed jitter grows with the pin: 2000.5 is too much at a pin of 3000, while 2500 still
    // passes at 5000.
    cycle = {.pin = 3000, .after = 3000, .stepJitter = 2000.5, .fraction = 0.88};
    EXPECT_TRUE(S::judgeVertical(cycle).jitter);
    cycle = {.pin = 5000, .after = 5000, .stepJitter = 2500, .fraction = 0.88};
    EXPECT_FALSE(S::judgeVertical(cycle).failed);
    // Nothing drifts here; the failed collapse check is enough to fail the cycle.
    cycle = {.pin = 900, .after = 900, .fraction = 0.2, .injectedCollapseFailed = true};
    EXPECT_TRUE(S::judgeVertical(cycle).failed);
    // The index is the count times the fraction, from zero: 40 x 0.5 = 20 picks the value 21, and
    // 40 x 0.95 = 38 picks 39.
    const auto [p50, p95] = S::scrollPinPercentiles([] {
        QList<double> steps;
        for (int i = 1; i <= 40; ++i)
            steps.append(i);
        return steps;
    }());
    EXPECT_EQ(p50, 21);
    EXPECT_EQ(p95, 39);

    // The arguments are the remorphs seen, the steps, the last live width and the window width.
    // Half of the steps must have remorphed, so 40 of 80 is just enough.
    EXPECT_EQ(S::liveMorphDragFailures(40, 80, 900, 1140), QStringList());
    EXPECT_EQ(S::liveMorphDragFailures(39, 80, 900, 1140), QStringList{u"midDragRemorphs=39<40"_qs});
    // Half of 8 would be 4, but at least 8 are required, so the count passes here. A last live
    // width of 0 means none was seen and is reported as a difference of 9999. The expected detail
    // is the window less 240: 1140 gives 900.
    EXPECT_EQ(S::liveMorphDragFailures(8, 8, 0, 1140), QStringList{u"mouseUpDump lastLive=0 expectedDetail~900 Δ=9999"_qs});
    EXPECT_EQ(S::liveMorphDragFailures(7, 8, 0, 1140).first(), u"midDragRemorphs=7<8"_qs);
    // 300 less 240 would be 60; the expected width is held at 100, which makes the difference 800.
    EXPECT_EQ(S::liveMorphDragFailures(40, 80, 900, 300), QStringList{u"mouseUpDump lastLive=900 expectedDetail~100 Δ=800"_qs});
    // The tile widths may differ by up to 1.5 px, but the column counts must match exactly.
    EXPECT_TRUE(S::cornerParityHolds(5, 200, 5, 201.5));
    EXPECT_FALSE(S::cornerParityHolds(5, 200, 5, 201.6));
    EXPECT_FALSE(S::cornerParityHolds(5, 200, 6, 200));

    // A difference of 48 px is still accepted. Two zero widths agree and fail all the same, as
    // they mean that nothing was measured.
    EXPECT_TRUE(S::sectionJumpStepOk(900, 948));
    EXPECT_FALSE(S::sectionJumpStepOk(900, 948.5));
    EXPECT_FALSE(S::sectionJumpStepOk(0, 0));
    AlbumGridViewportWidthAuthority::Sample collapsed{.sidebarCollapsed = true};
    // With the sidebar collapsed the detail gets the whole window width, but 100 is too narrow to
    // count and gives 0.
    EXPECT_EQ(S::expectedDetailWidth(800, collapsed, 0), 800);
    EXPECT_EQ(S::expectedDetailWidth(100, collapsed, 0), 0);
}

// The probe keeps its state in the process: arm a baseline, note layouts, then disarm and score.
// Each arming starts a new sweep and forgets the samples of the one before.
TEST(ResizeStressChecks, SliderChromeScoresItsSamples)
{
    namespace P = BrowseTileSizeSliderChromeProbe;
    P::resetForRun();
    P::armBaseline(u"fast.corner.grow"_qs);
    for (int i = 0; i < 3; ++i)
        P::noteLayout({20, 20, 120, 22});
    EXPECT_FALSE(P::disarmAndScore(u"x"_qs).ok); // three samples are too few even without drift
    P::armBaseline(u"x"_qs);
    // Drift is measured from the baseline of 20 and not between the extremes: 23.5 and 16.5 are 7
    // apart but each 3.5 away. That is still allowed, while the 3.6 of the next sweep is not.
    for (const double trailing : {20.0, 23.5, 16.5, 20.0})
        P::noteLayout({trailing, 20, 120, 22});
    const P::Score pass = P::disarmAndScore(u"x"_qs);
    EXPECT_TRUE(pass.ok);
    EXPECT_EQ(pass.detail, u"reason=x samples=4 maxTrailΔ=3.5 maxBottomΔ=0.0 settleTileJumps=0 artistPref=-1"_qs);
    P::armBaseline(u"x"_qs);
    for (const double bottom : {20.0, 23.6, 20.0, 20.0})
        P::noteLayout({20, bottom, 120, 22});
    EXPECT_FALSE(P::disarmAndScore(u"x"_qs).ok);

    // Static because the probe takes a plain function, and a lambda that captures nothing can
    // still read it.
    static double now = 100;
    P::setUptimeForTesting([] { return now; });
    P::armBaseline(u"x"_qs);
    for (int i = 0; i < 4; ++i)
        P::noteLayout({20, 20, 120, 22});
    // The first tile after a settle becomes the reference. A change of 2.5 px is tolerated; 306
    // counts as a jump and becomes the new watched width.
    P::noteSettleTile(300, 150, u"other"_qs);
    P::noteSettleTile(302.5, 150, u"other"_qs);
    EXPECT_EQ(P::state().settleTileJumps, 0);
    P::noteSettleTile(306, 150, u"other"_qs);
    EXPECT_EQ(P::state().settleTileJumps, 1);
    EXPECT_EQ(P::state().settleWatchTile, 306);
    // The four layouts didn't drift, so the tile jump alone fails the sweep.
    EXPECT_FALSE(P::disarmAndScore(u"x"_qs).ok);
    P::setUptimeForTesting(nullptr);
    P::resetForRun();

    // A slider whose surface was never shown (the Test3 grid in its place) is no probe: a sweep
    // without samples skips, though an earlier sample is still held. Shown, it is scored.
    QWidget window;
    auto* surface = new QWidget(&window);
    auto* slider = new QWidget(surface);
    // Hidden explicitly, so showing the window later does not bring this child up with it.
    surface->hide();
    new P::ProbeView(slider);
    P::noteLayout({20, 20, 120, 22});
    P::armBaseline(u"x"_qs);
    window.show();
    EXPECT_EQ(P::disarmAndScore(u"fast.corner.grow"_qs).detail, u"reason=fast.corner.grow samples=0 noSliderProbe skip"_qs);
    surface->show();
    P::armBaseline(u"x"_qs);
    // The same lack of samples, but the slider is now on screen and should have reported, so the
    // sweep fails instead of being skipped.
    EXPECT_FALSE(P::disarmAndScore(u"x"_qs).ok);
    P::resetForRun();
}

namespace {
// A sidebar of at least 200 px beside the detail widget in a 1000 px splitter, shown at the sizes.
QWidget* showBesideSidebar(QSplitter& split, QWidget* detail, const QList<int>& sizes)
{
    // Made without a parent: addWidget() hands both widgets to the splitter, which deletes them,
    // so the tests never do.
    auto* sidebar = new QWidget;
    sidebar->setMinimumWidth(200);
    split.addWidget(sidebar);
    split.addWidget(detail);
    split.resize(1000, 600);
    // A size of 0 collapses the sidebar in spite of its minimum width; any other size is held to
    // at least 200.
    split.setSizes(sizes);
    split.show();
    return sidebar;
}
} // namespace

// The detail column must be read from the splitter's state, since the collapsed pane's own
// visibility and width look no different from an open one.
TEST(ResizeStressChecks, ASplitterCollapsedSidebarLeavesTheDetailColumnTheWholeWidth)
{
    QSplitter split;
    auto* detail = new QWidget;
    QWidget* sidebar = showBesideSidebar(split, detail, {230, 770});
    // Geometry is final once the window is exposed; before that the widths below could still
    // change.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&split));
    ASSERT_GT(sidebar->width(), 200);
    // Starts at the sidebar's right edge, so the splitter handle counts as part of the detail
    // column.
    EXPECT_EQ(S::detailColumnXRange(detail), (std::pair<double, double>(sidebar->width(), 1000)));
    // Collapsed, the pane stays visible at its minimum width, moved out of the splitter's rect.
    split.setSizes({0, 1000});
    ASSERT_TRUE(sidebar->isVisible());
    EXPECT_EQ(S::detailColumnXRange(detail), (std::pair<double, double>{0, 1000}));
}

namespace {
// A grid of one row whose paints report, as the album grid's do, one tile with 24 px gutters in
// whatever width its viewport has.
class OneRowGrid final : public QAbstractScrollArea {
protected:
    // Runs for the viewport's paint events, as in any scroll area, which is why the tests call
    // viewport()->repaint().
    void paintEvent(QPaintEvent*) override
    {
        // The cells are reported in window coordinates, so they can be compared with the detail
        // column's range.
        const QPointF origin = viewport()->mapTo(window(), QPoint(0, 0));
        AlbumGridVisualProbe::notePaintPass(quintptr(this), {{u"a"_qs, origin.y() + 10, origin.x() + 24, origin.x() + viewport()->width() - 24}});
    }
};
} // namespace

// After a splitter move the old cells stay on screen until the next paint. Judging them against
// the new column would report an overflow that nobody saw, so the sampler has to pair cells with
// the column of their own paint.
TEST(ResizeStressChecks, AFrameTickBeforeTheGridRepaintsJudgesTheCellsInTheColumnTheyWereDrawnIn)
{
    AlbumGridVisualProbe::resetForTesting(true);
    QSplitter split;
    auto* grid = new OneRowGrid;
    QWidget* sidebar = showBesideSidebar(split, grid, {0, 1000});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&split));
    const double top = grid->viewport()->mapTo(&split, QPoint(0, 0)).y();
    // The band covers the viewport's full height, so the one tile at 10 px from the top falls
    // within it.
    S::SidebarFrameSampler sampler(grid, top, top + grid->viewport()->height());
    grid->viewport()->repaint();
    // Where the tile would be if painted now; it moves with the splitter, so the old position has
    // to be saved before the sidebar returns.
    const auto tileLeft = [&] { return grid->viewport()->mapTo(&split, QPoint(0, 0)).x() + 24.0; };
    const double drawnLeft = tileLeft();
    const double t0 = StressWindow::uptime();
    // The sidebar comes back; two frame ticks pass before the grid paints in its narrower column.
    split.setSizes({230, 770});
    // No event loop runs between these calls, so the grid can't repaint on its own between the
    // ticks.
    sampler.tick();
    sampler.tick();
    grid->viewport()->repaint();
    sampler.tick();
    sampler.stop();
    const QList<S::FrameSample>& s = sampler.samples;
    // The first tick is the sampler's own, taken when it was made. A missing sample would shift
    // the indices below, hence the fatal check.
    ASSERT_EQ(s.size(), 6); // a tick, a paint, two ticks, a paint and a tick
    EXPECT_TRUE(s[1].paintStart && s[4].paintStart);
    // Both ticks still see the old column, starting at 0, together with the tile drawn in it.
    for (const S::FrameSample& stale : {s[2], s[3]}) {
        EXPECT_EQ(stale.detailMinX, 0);
        EXPECT_EQ(stale.rowMinX, drawnLeft);
    }
    EXPECT_EQ(s[5].detailMinX, sidebar->width());
    EXPECT_EQ(s[5].rowMinX, tileLeft());
    EXPECT_GT(tileLeft(), 230);
    // Ninety ticks of 16 ms, about 1.4 s, give the analysis an even frame rhythm without hitches.
    QList<double> ticks;
    for (int i = 0; i < 90; ++i)
        ticks.append(t0 + 0.016 * i);
    const S::ToggleAnalysis a = S::analyseToggle(s, ticks, ticks, t0, 0, {});
    EXPECT_EQ(a.overflow, 0);
    // Leaves the probe in its default state for the tests that follow.
    AlbumGridVisualProbe::resetForTesting();
}

// The analysis works on plain samples, so these are made by hand. A settle time runs from the
// toggle at t0 to the last sample still showing the old position, and the lag is the grid's time
// less the sidebar's.
TEST(ResizeStressChecks, SidebarTogglesAreJudgedFromTheirFrames)
{
    EXPECT_EQ(S::sidebarFractions(std::nullopt), (QList<double>{0.0, 0.5}));
    // Empty pieces and the piece with a leading space are dropped rather than trimmed. If nothing
    // can be read the list is empty, and the defaults for an unset variable don't step in.
    EXPECT_EQ(S::sidebarFractions(u"0,, 0.5,1"_qs), (QList<double>{0.0, 1.0}));
    EXPECT_TRUE(S::sidebarFractions(u"x,y"_qs).isEmpty());

    const double t0 = 10;
    // A row 860 px wide in a column that ends at 1200; the varied values are the time, the
    // column's left edge and the row's left edge.
    auto frame = [](double at, double detail, double rowMin) { return S::FrameSample{at, detail, 1200, 4, 200, rowMin, rowMin + 860}; };
    // The sidebar is already gone in the first frame after t0, so its time is 0. The row is last
    // seen at its old place at 10.016, which gives the grid 16 ms and not the 32 of the frame that
    // first shows it moved.
    QList<S::FrameSample> samples{frame(9.9, 230, 254), frame(10.016, 0, 254), frame(10.032, 0, 24)};
    QList<double> ticks;
    for (int i = 0; i < 90; ++i)
        ticks.append(9.9 + 0.016 * i);
    // The final row leaves 24 px on both sides, 1176 against the column's end at 1200, so the
    // gutters raise no issue.
    const QList<std::pair<double, double>> row{{24, 300}, {900, 1176}};
    S::ToggleAnalysis a = S::analyseToggle(samples, ticks, ticks, t0, 0, row);
    EXPECT_FALSE(a.failure);
    EXPECT_EQ(a.sidebarMs, 0);
    EXPECT_EQ(a.gridMs, 16);
    EXPECT_TRUE(a.issues.isEmpty()) << a.issues.join(u"; ").toStdString();
    // A grid that settles 35 ms after the sidebar is late; 34 ms is not.
    samples = {frame(9.9, 230, 254), frame(10.0, 0, 254), frame(10.035, 0, 254), frame(10.05, 0, 24)};
    // The old row is last seen at 10.035, so the lag is 35 ms, one more than allowed.
    a = S::analyseToggle(samples, ticks, ticks, t0, 0, row);
    EXPECT_EQ(a.lagMs, 35);
    EXPECT_EQ(a.issues.value(0), u"grid settled 35ms after the sidebar stopped"_qs);
    // The start of the paint that shows the new row times the settle between frames; it is no frame,
    // and its old row over the new column is no overflow.
    auto paintStart = [&](double at, double detail, double rowMin) {
        S::FrameSample s = frame(at, detail, rowMin);
        // The column ends 60 px before the row does: from 254 the row reaches 1114 and the column
        // 1054. Counted as a frame, this would be an overflow.
        s.detailMaxX = rowMin + 800;
        s.paintStart = true;
        return s;
    };
    samples = {frame(9.9, 230, 254), frame(10.0, 0, 254), paintStart(10.0043, 0, 254), paintStart(10.0049, 0, 254),
               frame(10.016, 0, 24), frame(10.032, 0, 24)};
    a = S::analyseToggle(samples, ticks, ticks, t0, 0, row);
    EXPECT_EQ(a.sidebarMs, 0);
    EXPECT_EQ(a.gridMs, 4);
    EXPECT_EQ(a.lagMs, 4);
    // The frames at 10.0, 10.016 and 10.032; the one before t0 and the two paint starts are left
    // out.
    EXPECT_EQ(a.frames, 3);
    EXPECT_EQ(a.overflow, 0);
    EXPECT_TRUE(a.issues.isEmpty()) << a.issues.join(u"; ").toStdString();
    // Paint starts alone can't carry an analysis, however well they show the toggle.
    EXPECT_EQ(S::analyseToggle({paintStart(9.9, 230, 254), paintStart(10.01, 0, 24)}, ticks, ticks, t0, 0, row).failure,
              u"no frames"_qs);
    // The column's edge moved by just 19 px, too little to count as a toggle.
    samples = {frame(9.9, 230, 254), frame(10.0, 211, 254)};
    EXPECT_EQ(S::analyseToggle(samples, ticks, ticks, t0, 0, row).failure, u"sidebar did not toggle (detailMinX 230.0→211.0)"_qs);
    // A sample from before the toggle is the starting point and no frame of the toggle itself.
    EXPECT_EQ(S::analyseToggle({frame(9.9, 230, 254)}, ticks, ticks, t0, 0, row).failure, u"no frames"_qs);
    EXPECT_EQ(ResizeStressEvents::sidebarToggle({.collapse = false, .fraction = 0.5, .lead = 24, .trail = std::nullopt}),
              u"expand@50% sidebar=0ms grid=0ms lag=0ms frames=0 layouts=- overflow=- final lead=24.0 trail=inf hitches=0 maxGap=0ms mainBlocked=0ms"_qs);
}

// The numbers follow from 16 px at either side, 12 px between tiles and a smallest tile of 140:
// 324 - 32 = 292 fits 2 x 140 + 12 exactly, and one pixel less leaves a single tile of 291. At 100
// the tile stays at 140 and is wider than the view. At 800, (768 - 48) / 5 = 144.
TEST(ResizeStressTestGrid, PacksAndNamesItsLayout)
{
    for (const auto& [width, columns, tile] : {std::tuple{323.0, 1, 291.0}, {100.0, 1, 140.0}, {324.0, 2, 140.0}, {800.0, 5, 144.0}}) {
        EXPECT_EQ(GridResizeTestView::pack(width).columns, columns) << width;
        EXPECT_NEAR(GridResizeTestView::pack(width).tile, tile, 1e-9) << width;
    }
    // Six columns share 968 less five gaps of 12, which is 968 / 6 - 10.
    EXPECT_NEAR(GridResizeTestView::pack(1000).tile, 968.0 / 6 - 10, 1e-9);
    // The width is cut to 800 while the tile of 143.5 is rounded up to 144.
    EXPECT_EQ(GridResizeTestView::headerText(800.7, 5, 143.5), u"width 800 · 5 cols · tile 144"_qs);
    // Spaces, a plus sign and leading zeros are accepted. Anything out of range or not a whole
    // number gives layer 0, as does a missing text.
    for (const auto& [text, layer] : {std::pair{u" 3 ", 3}, {u"+3", 3}, {u"04", 4}, {u"5", 0}, {u"-1", 0}, {u"3.0", 0}, {u"abc", 0}, {u"", 0}}) {
        const QString value = QString::fromUtf16(text);
        EXPECT_EQ(GridResizeTest4Layer::fromText(&value), layer) << value.toStdString();
    }
    EXPECT_EQ(GridResizeTest4Layer::fromText(nullptr), 0);
}

// Follows one selection at a time: a root report is taken once per selection, and reports under
// other names have to wait for it. The calls build on each other, so their order is part of the
// test.
TEST(BrowseSurfaceReadyProbeTest, RootSurfacesConsumeTheSelectionAndSubSurfacesFollowIt)
{
    static double now = 50;
    BrowseSurfaceReadyProbe::resetForTesting([] { return now; });
    // The probe records nothing without this identifier, as the end of the test shows.
    KavroAppStorage::setApplicationIdentifier(QString::fromUtf16(KavroAppStorage::supportBundleIdentifier));
    using namespace BrowseSurfaceReadyProbe;
    markContentReady(u"Albums"_qs, u"x"_qs);
    EXPECT_FALSE(lastReady()); // no selection yet
    markSectionSelected(u"Albums"_qs);
    // This name does not start with the selected section and a dot, so it is dropped until the
    // section itself has reported; the same name is accepted further down.
    markContentReady(u"AlbumDetail.hero"_qs);
    EXPECT_FALSE(lastReady());
    now = 50.25;
    // A name under the selected section is taken at once and leaves the root report still to come.
    // The time is 50.25 - 50, in milliseconds.
    markContentReady(u"Albums.shellIntent"_qs, u"sidebarSelection=1"_qs);
    ASSERT_TRUE(lastReady());
    EXPECT_EQ(lastReady()->sinceSelectMs, 250);
    markContentReady(u"Albums"_qs, u"albums=3 cols=4 tile=160"_qs);
    EXPECT_EQ(lastReady()->section, u"Albums"_qs);
    markContentReady(u"Albums"_qs, u"again"_qs);
    EXPECT_EQ(lastReady()->detail, u"albums=3 cols=4 tile=160"_qs); // consumed: a second root report is dropped
    markContentReady(u"AlbumDetail.hero"_qs, u"viewAppear"_qs);
    EXPECT_EQ(lastReady()->section, u"AlbumDetail.hero"_qs);

    // A section whose name merely begins like the next one, to show that clearing goes by the
    // whole name or the name and a dot.
    markSectionSelected(u"GenresX"_qs);
    markContentReady(u"GenresX"_qs);
    markSectionSelected(u"Genres"_qs);
    markContentReady(u"Genres.albums"_qs, u"albums=2"_qs);
    ASSERT_TRUE(lastReady(u"Genres.albums"_qs));
    // Selecting a section again drops the earlier results under it, so a stale report can't pass
    // for the new visit; GenresX is kept.
    markSectionSelected(u"Genres"_qs);
    EXPECT_FALSE(lastReady(u"Genres.albums"_qs));
    EXPECT_TRUE(lastReady(u"GenresX"_qs));
    KavroAppStorage::setApplicationIdentifier({});
    // Cleared first, so that the empty result below can't be blamed on leftovers and does not
    // depend on them.
    BrowseSurfaceReadyProbe::resetForTesting([] { return now; });
    markSectionSelected(u"Albums"_qs);
    markContentReady(u"Albums"_qs);
    EXPECT_EQ(lastReady(u"Albums"_qs), std::nullopt); // the regular build notes nothing
    // Without a clock argument, so the probe no longer uses this test's frozen time.
    BrowseSurfaceReadyProbe::resetForTesting();
}
