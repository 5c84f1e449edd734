// The band selector over a real equaliser state, and the band strip driven by the pointer.
#include <algorithm>
#include <cmath>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "KavroApp/Equalizer/ParametricEQBandSelector.h"
#include "KavroApp/Equalizer/ParametricEQBandStrip.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"

#include "ParametricEQControlsTestSupport.h"

using namespace kavro;
using namespace kavro::test;
using EQShape = ParametricEQFilterType;

namespace {

TEST(ParametricEQBandSelector, PickingABandThatIsOffSelectsItAndAsksToSwitchItOn)
{
    EQStateRig rig;
    // Bands are counted from 0 in the state and from 1 in the titles, so index 1 is the "Band 2"
    // seen below.
    rig.state.updateBand(1, [](ParametricEQBand& b) { b.isEnabled = false; });
    QList<qint64> enableRequests;
    ParametricEQBandSelector selector;
    // The selector reads the bands and the selection through these callbacks, so they are set
    // before the first sync().
    selector.bands = [&] { return rig.state.bands(); };
    selector.selectedIndex = [&] { return rig.state.selectedBandIndex(); };
    selector.setSelectedIndex = [&](qint64 i) { rig.state.setSelectedBandIndex(i); };
    // Plays the owner's part: the selector only asks, and this handler changes the state. The test
    // does not call sync() again, so the plain "Band 2" expected later shows that the selector
    // picks up the change by itself.
    selector.onEnableBand = [&](qint64 i) {
        enableRequests.append(i);
        rig.state.updateBand(i, [](ParametricEQBand& b) { b.isEnabled = true; });
    };
    selector.sync();
    const QStringList titles = selector.picker()->titles();
    ASSERT_EQ(titles.size(), 8);
    EXPECT_EQ(titles[0], "Band 1");
    EXPECT_EQ(titles[1], "Band 2 (off)");

    // Menu actions stand in band order, so action 2 is band index 2.
    selector.picker()->menu()->actions()[2]->trigger(); // band 3 is on
    EXPECT_EQ(rig.state.selectedBandIndex(), 2);
    EXPECT_TRUE(enableRequests.isEmpty());

    selector.picker()->menu()->actions()[1]->trigger();
    EXPECT_EQ(rig.state.selectedBandIndex(), 1);
    EXPECT_EQ(enableRequests, QList<qint64>{1});
    EXPECT_EQ(selector.picker()->titles()[1], "Band 2");
    EXPECT_EQ(selector.picker()->shownTitle(), "Band 2");

    // A copy, so the state keeps its bands as they are; titles() works from the list it is given
    // alone.
    QList<ParametricEQBand> allOff = rig.state.bands();
    for (auto& band : allOff)
        band.isEnabled = false;
    for (const QString& title : ParametricEQBandSelector::titles(allOff))
        EXPECT_TRUE(title.endsWith(" (off)")) << title.toStdString();
}

// The strip reads and writes gain through callbacks that hold a pointer to this rig, so the rig
// must stay in place as long as the strip is in use.
struct EQStripRig {
    double gain = 0;
    ParametricEQBandStrip strip;
    EQStripRig()
    {
        strip.gainDB = [this] { return gain; };
        strip.setGainDB = [this](double g) { gain = g; };
        strip.resize(80, strip.sizeHint().height());
    }
    // Turns a point counted from the fader's top left corner into the strip's coordinates, so the
    // tests do not depend on where the fader sits.
    QPointF fader(double x, double y) const { return strip.faderRect().topLeft() + QPointF(x, y); }
};

TEST(ParametricEQBandStrip, APressOrDragSetsHalfDecibelsWithinTheRange)
{
    EQStripRig rig;
    struct Row { double y; double gain; };
    // The 88-point fader has 8 points at each end outside the travel, which leaves 72 points for
    // 60 dB. A press at y 26 is 18 points down, a quarter of the way: 30 - 15 = 15 dB. Presses at
    // 0 and 88 fall in the end zones and are held to 30 and -30.
    for (const Row& r : {Row{0, 30}, Row{88, -30}, Row{44, 0}, Row{8, 30}, Row{80, -30}, Row{26, 15}}) {
        eqMouse(&rig.strip, QEvent::MouseButtonPress, rig.fader(22, r.y));
        eqMouse(&rig.strip, QEvent::MouseButtonRelease, rig.fader(22, r.y));
        EXPECT_DOUBLE_EQ(rig.gain, r.gain) << "y " << r.y;
    }
    eqMouse(&rig.strip, QEvent::MouseButtonPress, rig.fader(22, 44));
    // The drag goes on above and below the fader and is held to the ends of the range; the
    // sideways move from 22 to 30 has no effect.
    eqMouse(&rig.strip, QEvent::MouseMove, rig.fader(22, -40));
    EXPECT_DOUBLE_EQ(rig.gain, 30);
    eqMouse(&rig.strip, QEvent::MouseMove, rig.fader(30, 200));
    EXPECT_DOUBLE_EQ(rig.gain, -30);
    eqMouse(&rig.strip, QEvent::MouseButtonRelease, rig.fader(30, 200));

    // Exact quarters round away from zero on both sides: 3.25 doubled is 6.5, which becomes 7 and
    // so 3.5, and -3.25 mirrors it.
    for (auto [raw, snapped] : {std::pair{3.24, 3.0}, {3.26, 3.5}, {3.25, 3.5}, {-3.25, -3.5}, {-0.2, 0.0}})
        EXPECT_DOUBLE_EQ(ParametricEQBandStrip::snappedToHalfDecibel(raw), snapped) << raw;
}

TEST(ParametricEQBandStrip, DisabledStripTakesNoInput)
{
    EQStripRig rig;
    rig.strip.setEnabled(false);
    eqMouse(&rig.strip, QEvent::MouseButtonPress, rig.fader(22, 0));
    eqMouse(&rig.strip, QEvent::MouseButtonRelease, rig.fader(22, 0));
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&rig.strip);
    ASSERT_TRUE(access && access->actionInterface());
    // The assistive action does not arrive as a mouse event, so the disabled state has to stop it
    // on a path of its own. The press before it, at y 0, would have set 30.
    access->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(rig.gain, 0);
}

TEST(ParametricEQBandStrip, AssistiveStepsAreHalfDecibelsClamped)
{
    EQStripRig rig;
    rig.strip.setTitle("1.0 k");
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&rig.strip);
    ASSERT_TRUE(access && access->valueInterface() && access->actionInterface());
    EXPECT_EQ(access->text(QAccessible::Name), "1.0 k");
    EXPECT_DOUBLE_EQ(access->valueInterface()->minimumStepSize().toDouble(), 0.5);
    // A full step would reach 30.3, so the result is held to 30. The step down from -30 below is
    // the same case at the other end.
    rig.gain = 29.8;
    access->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(rig.gain, 30);
    rig.gain = -30;
    access->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_DOUBLE_EQ(rig.gain, -30);
    rig.gain = 2;
    access->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_DOUBLE_EQ(rig.gain, 1.5);
}

TEST(ParametricEQBandStrip, LevelAndThumbFollowTheGain)
{
    // The arguments are the gain, the width and the height. At the lowest gain a bar 4 points high
    // remains instead of none, and at 0 dB the bar starts halfway down, at 44 of 88.
    EXPECT_DOUBLE_EQ(ParametricEQBandStrip::levelRect(-30, 44, 88).height(), 4);
    EXPECT_DOUBLE_EQ(ParametricEQBandStrip::levelRect(30, 44, 88).top(), 10);
    EXPECT_DOUBLE_EQ(ParametricEQBandStrip::levelRect(0, 44, 88).top(), 44);
    // The thumb travels from 8 to 80, the same range a press is read over, so it lands where the
    // pointer pressed.
    EXPECT_DOUBLE_EQ(ParametricEQBandStrip::thumbCentre(30, 44, 88).y(), 8);
    EXPECT_DOUBLE_EQ(ParametricEQBandStrip::thumbCentre(-30, 44, 88).y(), 80);
}

} // namespace
