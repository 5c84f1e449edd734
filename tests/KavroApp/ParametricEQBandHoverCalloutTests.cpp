// The band hover callout: its lines, its buttons and where its clicks go.
#include <algorithm>
#include <cmath>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "KavroApp/Equalizer/ParametricEQBandHoverCallout.h"
#include "KavroApp/Equalizer/ParametricEQBandPalette.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"

#include "ParametricEQControlsTestSupport.h"

using namespace kavro;
using namespace kavro::test;
using EQShape = ParametricEQFilterType;

namespace {

TEST(ParametricEQBandHoverCallout, ValueLines)
{
    using B = ParametricEQBand;
    struct Row { int index; B band; QStringList lines; };
    // The index is shown plus one. The sign is taken before rounding, so -0.004 reads "- 0.00"
    // while an exact 0 gets a plus. The two cut shapes show a dash in place of the gain even when
    // the band holds one, here 6 and -6.
    const Row rows[] = {
        {0, B({}, 1000, 0, 0.707, EQShape::bell, 12, true), {"Band 1", "1000.0 Hz", "+ 0.00 dB", "0.71"}},
        {7, B({}, 12000, -2.5, 1, EQShape::lowShelf, 12, true), {"Band 8", "12000.0 Hz", "- 2.50 dB", "1.00"}},
        {2, B({}, 80, -0.004, 2, EQShape::bandPass, 12, true), {"Band 3", "80.0 Hz", "- 0.00 dB", "2.00"}},
        {3, B({}, 40, 6, 0.5, EQShape::lowCut, 12, true), {"Band 4", "40.0 Hz", "\u2014 dB", "0.50"}},
        {4, B({}, 9000, -6, 0.5, EQShape::highCut, 12, true), {"Band 5", "9000.0 Hz", "\u2014 dB", "0.50"}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ParametricEQBandHoverCallout::valueLines(r.index, r.band), r.lines) << r.index;
}

TEST(ParametricEQBandHoverCallout, PowerButtonReportsTheOppositeAndCloseCloses)
{
    ParametricEQBandHoverCallout callout;
    QList<bool> toggles;
    int closes = 0;
    // The callout only reports the wanted state and leaves the band as it is; changing the band is
    // up to its owner.
    callout.onToggleEnabled = [&](bool on) { toggles.append(on); };
    callout.onClose = [&] { ++closes; };
    ParametricEQBand band({}, 500, 3, 1, EQShape::bell, 12, false);
    callout.setBand(1, band, ParametricEQBandPalette::color(1));
    EXPECT_EQ(callout.powerButton()->toolTip(), "Turn band on");
    EXPECT_EQ(callout.powerButton()->symbol(), "power.circle");
    QTest::mouseClick(callout.powerButton(), Qt::LeftButton);
    // The test stands in for the owner, applying the change and handing the band back. The next
    // click then reports false, the opposite of the state last set.
    band.isEnabled = true;
    callout.setBand(1, band, ParametricEQBandPalette::color(1));
    EXPECT_EQ(callout.powerButton()->toolTip(), "Turn band off");
    EXPECT_EQ(callout.powerButton()->symbol(), "power.circle.fill");
    QTest::mouseClick(callout.powerButton(), Qt::LeftButton);
    QTest::mouseClick(callout.closeButton(), Qt::LeftButton);
    EXPECT_EQ(toggles, (QList<bool>{true, false}));
    // Counted after all three clicks, so neither click on the power button closed the callout.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(callout.closeButton()->toolTip(), "Close");
}

TEST(ParametricEQBandHoverCallout, HoverBrightensAtOnceAndMarginClicksStayOnTheCard)
{
    // Counts the presses that reach the graph. Qt passes a press on to the parent when a child
    // does not accept it, so one that leaked through the callout would be counted.
    struct Graph : QWidget {
        int presses = 0;
        void mousePressEvent(QMouseEvent*) override { ++presses; }
    } graph;
    graph.resize(400, 300);
    // The graph is the parent and deletes the callout, so nothing here does.
    auto* callout = new ParametricEQBandHoverCallout(&graph);
    callout->setBand(0, ParametricEQBand({}, 500, 3, 1, EQShape::bell, 12, true), QColor(255, 0, 0));
    callout->move(50, 50);
    graph.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&graph));
    CalloutHoverIconButton* power = callout->powerButton();
    const QColor idle = power->iconColor();
    // Hover is driven by events sent by hand, which keeps it independent of where the real pointer
    // is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), power->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(power, &enter);
    EXPECT_TRUE(power->isHovering());
    // Read right after the event with no waiting, so a brightening that faded in over time would
    // fail here.
    EXPECT_GT(power->iconColor().alphaF(), idle.alphaF());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(power, &leave);
    EXPECT_FALSE(power->isHovering());

    // Both clicks go to the window so that Qt finds the widget under the point. The first lands 3
    // points inside the card's corner, away from its buttons, and must stop there; the second
    // lands on the bare graph and is the one press counted.
    QTest::mouseClick(graph.windowHandle(), Qt::LeftButton, {}, callout->geometry().bottomRight() - QPoint(3, 3));
    QTest::mouseClick(graph.windowHandle(), Qt::LeftButton, {}, QPoint(300, 250));
    EXPECT_EQ(graph.presses, 1);
}

} // namespace
