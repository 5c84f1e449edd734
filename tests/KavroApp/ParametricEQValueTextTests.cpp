// The equaliser's value texts and its typed number field bound to a real equaliser state.
#include <algorithm>
#include <cmath>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "KavroApp/Equalizer/ParametricEQValueText.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"

#include "ParametricEQControlsTestSupport.h"

using namespace kavro;
using namespace kavro::test;
using EQShape = ParametricEQFilterType;

namespace {

TEST(ParametricEQValueText, Readouts)
{
    using namespace ParametricEQValueText;
    for (auto [hz, text] : {std::pair{440.0, "440 Hz"}, {999.6, "1000 Hz"}, {1000.0, "1K"}, {1500.0, "1.5K"},
                            {12500.0, "12.5K"}, {30000.0, "30K"}})
        EXPECT_EQ(knobFrequency(hz), text) << hz;
    for (auto [hz, text] : {std::pair{63.0, "63"}, {999.6, "1000"}, {1000.0, "1.0 k"}, {12500.0, "12.5 k"}, {1234.56, "1.2 k"}})
        EXPECT_EQ(stripFrequency(hz), text) << hz;
    EXPECT_EQ(signedGain(0), "+0.0 dB");
    EXPECT_EQ(signedGain(-12.25), "-12.2 dB"); // halves to even, as printf rounds
    EXPECT_EQ(q(0.707), "0.71");
}

struct EQFieldRig {
    EQStateRig eq;
    ParametricEQNumberField field{0};
    explicit EQFieldRig(const QLocale& locale)
    {
        field.value = [this] { return eq.state.bands()[0].frequencyHz; };
        field.setValue = [this](double hz) { eq.state.updateBand(0, [hz](ParametricEQBand& b) { b.frequencyHz = hz; }); };
        field.setNumberLocale(locale);
    }
    void type(const QString& text)
    {
        field.selectAll();
        QTest::keyClick(&field, Qt::Key_Backspace);
        QTest::keyClicks(&field, text);
        QTest::keyClick(&field, Qt::Key_Return);
    }
};

TEST(ParametricEQNumberField, CommitsParsedNumbersAndIgnoresTheRest)
{
    EQFieldRig rig{QLocale(QLocale::English, QLocale::UnitedStates)};
    int writes = 0;
    QObject::connect(&rig.eq.state, &ParametricEQState::bandsChanged, [&] { ++writes; });
    EXPECT_EQ(rig.field.text(), "80");
    rig.type("50000");
    EXPECT_DOUBLE_EQ(rig.eq.state.bands()[0].frequencyHz, 30000);
    EXPECT_EQ(rig.field.text(), "30,000");
    EXPECT_EQ(writes, 1);
    for (const QString& junk : {QStringLiteral("abc"), QString(), QStringLiteral("2k")}) {
        rig.type(junk);
        EXPECT_DOUBLE_EQ(rig.eq.state.bands()[0].frequencyHz, 30000);
        EXPECT_EQ(rig.field.text(), "30,000");
    }
    EXPECT_EQ(writes, 1);
    rig.type("5");
    EXPECT_EQ(rig.field.text(), "10");
    rig.eq.state.updateBand(0, [](ParametricEQBand& b) { b.frequencyHz = 12000; });
    rig.field.refresh();
    EXPECT_EQ(rig.field.text(), "12,000");
}

TEST(ParametricEQNumberField, ReadsTheLocaleSeparators)
{
    EQFieldRig rig{QLocale(QLocale::German, QLocale::Germany)};
    rig.type("1234,56");
    EXPECT_DOUBLE_EQ(rig.eq.state.bands()[0].frequencyHz, 1234.56);
    EXPECT_EQ(rig.field.text(), "1.235");
}

} // namespace
