// The rotary knob, driven by pointer events and assistive actions on the live widget.
#include <algorithm>
#include <cmath>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "KavroApp/Equalizer/ParametricEQRotaryKnob.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"

#include "ParametricEQControlsTestSupport.h"

using namespace kavro;
using namespace kavro::test;
using EQShape = ParametricEQFilterType;

namespace {

TEST(ParametricEQRotaryKnob, MapsValuesToTheSweepAndBack)
{
    using M = ParametricEQKnobValueMapping;
    struct Row { double value, lower, upper; M mapping; double fraction; };
    const Row rows[] = {
        {10, 10, 30000, M::logarithmic, 0.0},
        {30000, 10, 30000, M::logarithmic, 1.0},
        {std::sqrt(10.0 * 30000.0), 10, 30000, M::logarithmic, 0.5}, // ≈ 548 Hz, the middle
        {5, 10, 30000, M::logarithmic, 0.0},                         // below the range: its start
        {0, -30, 30, M::linear, 0.5},
        {45, -30, 30, M::linear, 1.0},
        {4, 5, 5, M::linear, 0.0},        // empty range: always the start
        {7, 5, 5, M::logarithmic, 0.0},
        {0.5, 0, 1, M::logarithmic, 0.9496}, // a zero lower bound takes 0.000001 instead
    };
    for (const Row& r : rows)
        EXPECT_NEAR(ParametricEQRotaryKnob::fraction(r.value, r.lower, r.upper, r.mapping), r.fraction, 1e-3)
            << r.value << " in " << r.lower << "…" << r.upper;
    EXPECT_NEAR(ParametricEQRotaryKnob::valueFor(0.5, 10, 30000, M::logarithmic), 547.72, 0.01);
    EXPECT_DOUBLE_EQ(ParametricEQRotaryKnob::valueFor(1.7, -30, 30, M::linear), 30.0);
    EXPECT_DOUBLE_EQ(ParametricEQRotaryKnob::valueFor(-1, 0.5, 8, M::linear), 0.5);
}

struct EQKnobRig {
    double value = 10;
    QList<double> writes;
    ParametricEQRotaryKnob knob{ParametricEQKnobSize::regular};
    explicit EQKnobRig(double lower = 10, double upper = 30000, double step = 1,
                       ParametricEQKnobValueMapping mapping = ParametricEQKnobValueMapping::logarithmic)
    {
        knob.value = [this] { return value; };
        knob.setValue = [this](double v) {
            value = v;
            writes.append(v);
        };
        knob.setRange(lower, upper);
        knob.setStep(step);
        knob.setValueMapping(mapping);
        knob.setTitle("Freq");
    }
    QPointF centre() const { return {48, 48}; }
};

TEST(ParametricEQRotaryKnob, HundredThirtyTwoPointsUpCoverTheRangeAndTheEndSnaps)
{
    EQKnobRig rig;
    eqMouse(&rig.knob, QEvent::MouseButtonPress, rig.centre());
    eqMouse(&rig.knob, QEvent::MouseMove, rig.centre() + QPointF(40, -66)); // sideways does nothing
    EXPECT_NEAR(rig.value, 547.72, 0.01);                                   // unsnapped while dragging
    eqMouse(&rig.knob, QEvent::MouseMove, rig.centre() + QPointF(0, -132));
    EXPECT_DOUBLE_EQ(rig.value, 30000);
    eqMouse(&rig.knob, QEvent::MouseMove, rig.centre() + QPointF(0, -300));
    EXPECT_DOUBLE_EQ(rig.value, 30000);
    // From the origin, not from the previous change: back to the middle, then the release snaps.
    eqMouse(&rig.knob, QEvent::MouseMove, rig.centre() + QPointF(0, -66));
    eqMouse(&rig.knob, QEvent::MouseButtonRelease, rig.centre() + QPointF(0, -66));
    EXPECT_DOUBLE_EQ(rig.value, 548);
    EXPECT_FALSE(rig.knob.isDragging());
    EXPECT_EQ(rig.writes.size(), 6); // press, four changes, the end
}

TEST(ParametricEQRotaryKnob, OutOfRangeValueComesIntoRangeOnTheFirstChange)
{
    EQKnobRig rig(-30, 30, 0.1, ParametricEQKnobValueMapping::linear);
    rig.value = 45;
    EXPECT_DOUBLE_EQ(rig.knob.fraction(rig.value), 1.0);
    eqMouse(&rig.knob, QEvent::MouseButtonPress, rig.centre());
    EXPECT_DOUBLE_EQ(rig.value, 30);
    eqMouse(&rig.knob, QEvent::MouseMove, rig.centre() + QPointF(0, 22)); // a sixth of the range down
    eqMouse(&rig.knob, QEvent::MouseButtonRelease, rig.centre() + QPointF(0, 22));
    EXPECT_NEAR(rig.value, 20.0, 1e-9);
}

TEST(ParametricEQRotaryKnob, DisabledIgnoresDragAndStepsButStillSnapsAtTheEnd)
{
    EQKnobRig rig;
    rig.value = 1234.4;
    rig.knob.setKnobEnabled(false);
    eqMouse(&rig.knob, QEvent::MouseButtonPress, rig.centre());
    eqMouse(&rig.knob, QEvent::MouseMove, rig.centre() + QPointF(0, -50));
    EXPECT_TRUE(rig.writes.isEmpty());
    eqMouse(&rig.knob, QEvent::MouseButtonRelease, rig.centre() + QPointF(0, -50));
    EXPECT_EQ(rig.writes, QList<double>{1234});

    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&rig.knob);
    ASSERT_TRUE(access && access->valueInterface() && access->actionInterface());
    access->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(rig.writes.size(), 1);
}

TEST(ParametricEQRotaryKnob, AssistiveStepsAddTheStepClampedAndUnsnapped)
{
    EQKnobRig rig(0.5, 8, 0.01, ParametricEQKnobValueMapping::linear);
    rig.knob.setTitle("Q");
    rig.value = 7.995;
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&rig.knob);
    ASSERT_TRUE(access && access->valueInterface() && access->actionInterface());
    EXPECT_EQ(access->text(QAccessible::Name), "Q");
    EXPECT_DOUBLE_EQ(access->valueInterface()->maximumValue().toDouble(), 8);
    access->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(rig.value, 8);
    rig.value = 1.234;
    access->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_NEAR(rig.value, 1.224, 1e-12);
    rig.knob.setStep(0);
    access->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_NEAR(rig.value, 1.224, 1e-12);
}

TEST(ParametricEQRotaryKnob, ScaleLabelsSitOnTheirCircle)
{
    ParametricEQRotaryKnob regular(ParametricEQKnobSize::regular);
    ParametricEQRotaryKnob large(ParametricEQKnobSize::large);
    EXPECT_NEAR(regular.scaleLabelOffset(-135).x(), -24.55, 0.01);
    EXPECT_NEAR(regular.scaleLabelOffset(-135).y(), 32.55, 0.01);
    EXPECT_NEAR(regular.scaleLabelOffset(0).y(), -39.72, 0.01);
    EXPECT_NEAR(large.scaleLabelOffset(135).x(), 33.32, 0.01);
    EXPECT_NEAR(large.scaleLabelOffset(0).y(), -53.12, 0.01);
    EXPECT_EQ(large.width(), 116);
}

} // namespace
