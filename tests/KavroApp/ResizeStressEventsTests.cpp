// The live-log lines of the resize stress run as support reads them: the begin line's pieces and
// their absent forms, the sweep, packing, pin, parity and sidebar-toggle lines.
#include <gtest/gtest.h>

#include "KavroApp/StressHarness/ResizeStressEvents.h"

namespace kavro {
namespace {

namespace E = ResizeStressEvents;

// Compares the whole line, so a piece that is renamed, moved or dropped fails here. Fields left
// unset show the absent forms: off for the caps and n/a for the layer.
TEST(ResizeStressEvents, TheBeginLineWritesEveryPieceInOrderAndTheAbsentForms)
{
    E::BeginLine b;
    b.hypothesis = QStringLiteral("baseline");
    b.suite = QStringLiteral("full");
    b.section = QStringLiteral("Albums");
    b.steps = 48;
    // Fractions are cut, not rounded: 818.6 is written as 818.
    b.base = QSizeF(818.6, 506.2);
    b.parkReport = QStringLiteral("screen=eDP-1 builtin=yes onBuiltin=true");
    b.detailBisect = QStringLiteral("full");
    b.liveQuant = 8;
    const QString line = E::begin(b);
    EXPECT_EQ(line,
              QStringLiteral("hyp=baseline suite=full section=Albums steps=48 base=818x506 screen=eDP-1 builtin=yes onBuiltin=true "
                             "collapseSidebar=false freezeTest=false stripChrome=false hideBrowseToolbar=false minimalShell=false "
                             "detachSplitOnLive=false keepSplit=true sidebarSnapshot=false pinDetailWidth=false emptySplit=false "
                             "clearSidebar=false freezeSidebar=false bareSidebar=false scrollBareSidebar=false sidebarCollapse=false "
                             "detailBisect=full hstackShell=false albumCap=off songsCap=off leanCells=false albumsDirect=false "
                             "test4Layer=n/a liveQuant=8 tight=false blank=false display=true"));
    // Zero is a real layer and reads L0, unlike an unset one, so the field can't use 0 to mean
    // absent.
    b.test4Layer = 0;
    b.albumCap = 300;
    EXPECT_TRUE(E::begin(b).contains(QStringLiteral(" albumCap=300 songsCap=off ")));
    // Searched with a space on both sides, so the piece must stand as a whole word within the
    // line.
    EXPECT_TRUE(E::begin(b).contains(QStringLiteral(" test4Layer=L0 ")));
    EXPECT_EQ(E::verdict(QStringLiteral("baseline"), QStringLiteral("PASS — ok")), QStringLiteral("hyp=baseline PASS — ok"));
}

// Each row pairs a formatter's output with the exact text. Sizes lose their fraction towards zero:
// 900.7 becomes 900 and -12.7 becomes -12, not -13. The sweep's extra text is appended as it is,
// so the caller supplies its leading space.
TEST(ResizeStressEvents, SweepPackingPinParityAndToggleLines)
{
    // In the toggle lines a trailing gutter without a value reads inf, and a single layout reads
    // as a dash, since nothing changed. An expand writes a dash for the overflow even when given a
    // count, as the row with 3 shows. A fraction of 0.5 is written as 50%.
    const struct {
        QString got, expected;
    } rows[] = {
        {E::sweep(QStringLiteral("medium.corner.shrink"), {1400, 900}, {900.7, 600}, true, {}),
         QStringLiteral("medium.corner.shrink 1400x900\u2192900x600 sliderChrome=ok")},
        {E::sweep(QStringLiteral("fast.horizontal.grow"), {900, 600}, {1400, 600}, false, QStringLiteral(" rows=3 track=ok")),
         QStringLiteral("fast.horizontal.grow 900x600\u21921400x600 sliderChrome=FAIL rows=3 track=ok")},
        {E::initialPack(QStringLiteral("Albums"), 639.9, 1000),
         QStringLiteral("section=Albums packing=639 content=1000 minAccept=640 staleSim=611")},
        {E::bounds({600, 400}, {1488, 920}, {1512, 944}, true),
         QStringLiteral("min=600x400 max=1488x920 visible=1512x944 anchor=topLeft suite=corners")},
        {E::heightLock(false, 812.4, -12.7), QStringLiteral("FAIL injectedCollapse pin=812 recovered=-12")},
        {E::scrollPinRelease({0, 1, 1, 1, 0, 0, 0, 0, 0, false, 0, false, 3}),
         QStringLiteral("round=0 before=1 atUp=1 postRelease=1 after=0 releaseDrift=0 settleDrift=0 midDrift=0 upwardDrift=0 "
                        "collapsed=false ratio=0.00 virtRelease=false restores=3")},
        {E::cornerParityOk({4, 160.4, 720}, {4, 161, 719}), QStringLiteral("cornerParity OK cols=4 tile=160 wBR=720 wTR=719")},
        {E::cornerParityNoLiveSample(0, 4), QStringLiteral("cornerParity FAIL noLiveSample BR cols=0 TR cols=4")},
        {E::sidebarToggle({true, 0, 120, 180, 60, 14, {QStringLiteral("5"), QStringLiteral("6")}, 0, 24, std::nullopt, 2, 40.4, 0}),
         QStringLiteral("collapse@0% sidebar=120ms grid=180ms lag=60ms frames=14 layouts=5\u21926 overflow=0 final lead=24.0 trail=inf "
                        "hitches=2 maxGap=40ms mainBlocked=0ms")},
        {E::sidebarToggle({false, 0.5, 100, 100, 0, 10, {QStringLiteral("5")}, 3, 24, 24, 0, 16, 2}),
         QStringLiteral("expand@50% sidebar=100ms grid=100ms lag=0ms frames=10 layouts=- overflow=- final lead=24.0 trail=24.0 "
                        "hitches=0 maxGap=16ms mainBlocked=2ms")},
    };
    // The rows are already formatted when the loop starts, so one mismatch doesn't keep the others
    // from being compared.
    for (const auto& row : rows)
        EXPECT_EQ(row.got, row.expected);
    // A default-built argument must still write this piece, as false and not as a gap.
    EXPECT_TRUE(E::scrollPinVertical({}).contains(QStringLiteral(" virtTop=false ")));
}

} // namespace
} // namespace kavro
