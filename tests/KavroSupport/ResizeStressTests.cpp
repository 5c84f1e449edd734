/*
 * Pins the rules behind the album grid's resize stress: which tile owns a probe entry, which drag
 * scenarios run and from what frame, which scroll area is picked, and how far a gutter may be off.
 * The probe keeps its state outside any object, so its tests reset it at both ends. The frame
 * checks work on plain rectangles and drag no window.
 */
#include "KavroApp/ResizeStress/AlbumGridGutterStress.h"
#include "KavroApp/ResizeStress/AlbumGridRealDragStress.h"
#include "KavroApp/Support/AlbumGridVisualProbe.h"

#include <gtest/gtest.h>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace kavro;
namespace Probe = AlbumGridVisualProbe;
namespace RealDrag = AlbumGridRealDragStress;

TEST(VisualProbe, EntriesBelongToTheInstanceThatReportedLast)
{
    Probe::resetForTesting(true);
    Probe::note(u"k"_qs, 100, 1);
    Probe::note(u"k"_qs, 120, 2); // a new tile of the same album
    Probe::forget(u"k"_qs, 1);    // the old one leaving keeps the new one's entries
    EXPECT_EQ(Probe::minYByKey().value(u"k"_qs), 120);
    Probe::forget(u"k"_qs, 2);
    EXPECT_FALSE(Probe::minYByKey().contains(u"k"_qs));
    EXPECT_TRUE(Probe::lastNoteUptimeByKey().contains(u"k"_qs));

    Probe::note(u"t"_qs, 120, 3);
    // Tracking seeds the range with the last reported top, 120, without counting it as a sample.
    // The next two notes widen the range to 118–131, and they alone make up the count and the
    // timeline.
    Probe::track(u"t"_qs);
    EXPECT_EQ(Probe::trackedSampleCount(), 0);
    ASSERT_TRUE(Probe::trackedMinYRange());
    EXPECT_EQ(Probe::trackedMinYRange()->lower, 120);
    Probe::note(u"t"_qs, 118, 3);
    Probe::note(u"t"_qs, 131, 3);
    EXPECT_EQ(Probe::trackedSampleCount(), 2);
    EXPECT_EQ(Probe::trackedMinYRange()->lower, 118);
    EXPECT_EQ(Probe::trackedMinYRange()->upper, 131);
    EXPECT_EQ(Probe::trackedTimeline().size(), 2);
    Probe::track(std::nullopt);
    EXPECT_FALSE(Probe::trackedMinYRange());
    EXPECT_TRUE(Probe::trackedTimeline().isEmpty());
    Probe::resetForTesting();
}

TEST(VisualProbe, APaintPassForgetsTilesThatLeftAndReportsOnlyMovedTops)
{
    Probe::resetForTesting(true);
    Probe::notePaintPass(7, {{u"a"_qs, 10, 0, 100}, {u"b"_qs, 10, 120, 220}});
    const double first = Probe::lastNoteUptimeByKey().value(u"a"_qs);
    Probe::notePaintPass(7, {{u"a"_qs, 10, 5, 105}}); // b scrolled away; a moved sideways only
    EXPECT_FALSE(Probe::minYByKey().contains(u"b"_qs));
    EXPECT_EQ(Probe::xRangeByKey().value(u"a"_qs).lower, 5);
    // The time moves only with the top edge: going from 0–100 to 5–105 updates the x range, but
    // the top is still 10.
    EXPECT_EQ(Probe::lastNoteUptimeByKey().value(u"a"_qs), first);
    Probe::resetForTesting();
}

TEST(RealDragStress, ScenariosLabelsAndEdgeSelection)
{
    const QList<RealDrag::Scenario>& all = RealDrag::scenarios();
    ASSERT_EQ(all.size(), 8);
    EXPECT_EQ(all[0].label(), u"bottom@0% travel=-260"_qs);
    EXPECT_EQ(all[4].label(), u"bottom@50% travel=180"_qs);
    EXPECT_EQ(all[7].label(), u"right@88% travel=-240"_qs);
    // The flag tells an unset value from an empty one: unset selects all eight scenarios, set but
    // empty selects none. Names match exactly, so a leading space or a capital finds nothing,
    // while the gap in "right,,bottom" is passed over.
    const std::tuple<QByteArray, bool, int> cases[] = {
        {"", false, 8}, {"right", true, 3}, {"bottom,right", true, 8}, {"right,,bottom", true, 8},
        {" right", true, 0}, {"Right", true, 0}, {"", true, 0},
    };
    for (const auto& [value, set, count] : cases)
        EXPECT_EQ(RealDrag::selectedScenarios(value, set).size(), count) << value.constData();
    EXPECT_EQ(RealDrag::selectedScenarios("right", true).first().label(), u"right@20% travel=-240"_qs);
    // The parked height is three fifths of the screen's, 875 × 0.6 = 525, but 700 gives 400 rather
    // than 420.
    EXPECT_EQ(RealDrag::parkedFrame(QRect(0, 0, 1440, 875), 1000), QRect(12, 12, 1100, 525));
    EXPECT_EQ(RealDrag::parkedFrame(QRect(0, 0, 1440, 700), 1000).height(), 400);
}

TEST(RealDragStress, AShrinkingDragStartsFarEnoughAboveTheSmallestFrame)
{
    const QList<RealDrag::Scenario>& all = RealDrag::scenarios();
    const QSize smallest(782, 545); // the window's minimum with its title bar
    // (screen, scenario, the start frame or none). The 180 px shrink of the bottom edge at 1280x800
    // started at the smallest height and never resized the window.
    const std::tuple<QRect, RealDrag::Scenario, std::optional<QRect>> cases[] = {
        {QRect(0, 0, 1280, 800), all[4], QRect(12, 12, 1100, 725)},
        {QRect(0, 0, 1280, 800), all[0], QRect(12, 12, 1100, 545)},  // a grow starts parked, at the smallest height
        {QRect(0, 0, 1280, 800), all[6], QRect(12, 12, 1100, 545)},  // 1100 - 240 stays above 782
        {QRect(0, 0, 1512, 944), all[4], QRect(12, 12, 1100, 725)},  // parked at 566
        {QRect(0, 0, 1440, 1300), all[4], QRect(12, 12, 1100, 780)}, // parked tall enough
        {QRect(0, 0, 1280, 720), all[4], std::nullopt},
        {QRect(0, 0, 1000, 800), all[6], std::nullopt},
    };
    for (const auto& [screen, scenario, expected] : cases)
        EXPECT_EQ(RealDrag::startFrame(RealDrag::parkedFrame(screen, 782), screen, smallest, scenario), expected)
            << scenario.label().toStdString() << " on " << screen.width();
}

TEST(RealDragStress, TallestScrollViewSkipsHiddenOnes)
{
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* shortArea = new QScrollArea;
    auto* tallArea = new QScrollArea;
    auto* hiddenArea = new QScrollArea;
    for (auto [area, height] : {std::pair{shortArea, 900}, std::pair{tallArea, 1200}, std::pair{hiddenArea, 5000}}) {
        auto* content = new QWidget;
        content->setFixedHeight(height);
        area->setWidget(content);
        layout->addWidget(area);
    }
    root.resize(300, 300);
    // Children count as visible only once their window is shown. Hiding the area with 5000 px of
    // content afterwards leaves 1200 as the tallest.
    root.show();
    hiddenArea->hide();
    EXPECT_EQ(RealDrag::tallestScrollView(&root), tallArea);
}

TEST(GutterStress, JudgesTheRightGutterAndThePanelAgainstTheGrid)
{
    const auto gutters = [](double lead, double trail, std::optional<double> panelLead = std::nullopt,
                            std::optional<double> panelTrail = std::nullopt) {
        AlbumGridGutterStress::Gutters g;
        g.lead = lead;
        g.trail = trail;
        g.panelLead = panelLead;
        g.panelTrail = panelTrail;
        return g;
    };
    // The right gutter may differ from a fixed 24 by up to 1.5 either way: 22.5 and 25.5 pass,
    // 22.4 and 25.6 do not. The panel's edges get 1.0 against the grid's own.
    EXPECT_TRUE(AlbumGridGutterStress::problems(gutters(24, 25.5)).isEmpty());
    EXPECT_EQ(AlbumGridGutterStress::problems(gutters(24, 25.6)), (QStringList{u"trail 25.6 ≠ 24.0"_qs}));
    EXPECT_FALSE(AlbumGridGutterStress::problems(gutters(24, 22.4)).isEmpty());
    EXPECT_TRUE(AlbumGridGutterStress::problems(gutters(24, 22.5)).isEmpty());
    EXPECT_TRUE(AlbumGridGutterStress::problems(gutters(24, 24, 25.0, 23.0)).isEmpty());
    // The panel's trail of 30 agrees with the grid's and adds no problem of its own. Its lead is
    // judged before rounding, so 25.01 is reported although the message reads 25.0.
    EXPECT_EQ(AlbumGridGutterStress::problems(gutters(24, 30, 25.01, 30)),
              (QStringList{u"trail 30.0 ≠ 24.0"_qs, u"panel lead 25.0 ≠ grid 24.0"_qs}));
    EXPECT_TRUE(AlbumGridGutterStress::problems(gutters(99, 24)).isEmpty()); // the left gutter alone is not judged
}
