// The preset selector bound to a real equaliser state.
#include <algorithm>
#include <cmath>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "KavroApp/Equalizer/ParametricEQPresetSelector.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"

#include "ParametricEQControlsTestSupport.h"

using namespace kavro;
using namespace kavro::test;
using EQShape = ParametricEQFilterType;

namespace {

struct EQPresetRig {
    EQStateRig eq;
    QStringList calls;
    ParametricEQPresetSelector selector;
    EQPresetRig()
    {
        selector.presets = [this] { return eq.state.menuPresets(); };
        selector.selectedPresetID = [this] { return eq.state.selectedPresetID(); };
        selector.setSelectedPresetID = [this](const QString& id) {
            calls << "id " + id;
            eq.state.setSelectedPresetID(id);
        };
        selector.onApply = [this](const ParametricEQPreset& preset) {
            calls << "apply " + preset.id;
            eq.state.applyPreset(preset);
        };
        selector.sync();
    }
};

TEST(ParametricEQPresetSelector, ListsTheStatePresetsAndShowsFactoryForAnUnknownID)
{
    EQPresetRig rig;
    EXPECT_EQ(rig.selector.picker()->titles(),
              (QStringList{"Factory", "Bass boost", "Treble boost", "Kavro curve", "Warmth", "Cut mud", "Presence",
                           "Phone", "Subtle master", "Vocal"}));
    EXPECT_EQ(rig.selector.picker()->shownTitle(), "Warmth");
    EXPECT_EQ(rig.selector.size(), QSize(124, 30));
    rig.selector.selectedPresetID = [] { return QStringLiteral("custom"); };
    rig.selector.picker()->sync();
    EXPECT_EQ(rig.selector.picker()->shownTitle(), "Factory");
    EXPECT_TRUE(rig.calls.isEmpty());
}

TEST(ParametricEQPresetSelector, ChoosingAgainRestoresThePresetAfterAnEdit)
{
    EQPresetRig rig;
    QAction* bassBoost = eqAction(rig.selector.picker()->menu(), "Bass boost");
    ASSERT_TRUE(bassBoost);
    bassBoost->trigger();
    const QList<ParametricEQBand> preset = rig.eq.state.bands();
    EXPECT_EQ(rig.selector.picker()->shownTitle(), "Bass boost");
    rig.eq.state.updateBand(0, [](ParametricEQBand& b) { b.gainDB = -9; });
    EXPECT_EQ(rig.selector.picker()->shownTitle(), "Bass boost");
    bassBoost->trigger();
    EXPECT_EQ(rig.calls, (QStringList{"id bassBoost", "id bassBoost", "apply bassBoost", "id bassBoost", "id bassBoost",
                                      "apply bassBoost"}));
    ASSERT_EQ(rig.eq.state.bands().size(), preset.size());
    for (qsizetype i = 0; i < preset.size(); ++i)
        EXPECT_DOUBLE_EQ(rig.eq.state.bands()[i].gainDB, preset[i].gainDB) << i;
}

TEST(ParametricEQPresetSelector, SavingCustomAddsItLastAndSelected)
{
    EQPresetRig rig;
    rig.eq.state.saveCurrentBandsAsCustom();
    rig.selector.sync();
    const QStringList titles = rig.selector.picker()->titles();
    ASSERT_EQ(titles.size(), 11);
    EXPECT_EQ(titles.last(), "Custom");
    EXPECT_EQ(rig.selector.picker()->shownTitle(), "Custom");
}

} // namespace
