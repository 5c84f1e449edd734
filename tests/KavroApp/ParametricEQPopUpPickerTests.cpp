// The pop-ups: titled, shape and slope, picked through their menus' actions.
#include <algorithm>
#include <cmath>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "KavroApp/Equalizer/ParametricEQBandPalette.h"
#include "KavroApp/Equalizer/ParametricEQFilterIcon.h"
#include "KavroApp/Equalizer/ParametricEQPopUpPicker.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"

#include "ParametricEQControlsTestSupport.h"

using namespace kavro;
using namespace kavro::test;
using EQShape = ParametricEQFilterType;

namespace {

struct EQPickerRig {
    int bound = 1;
    QStringList calls;
    ParametricEQPopUpPicker picker;
    EQPickerRig()
    {
        picker.selection = [this] { return bound; };
        picker.setSelection = [this](int i) {
            bound = i;
            calls << QStringLiteral("write %1").arg(i);
        };
        picker.onSelect = [this](int i) { calls << QStringLiteral("select %1").arg(i); };
        picker.setTitles({"One", "Two", "Three"});
    }
};

TEST(ParametricEQPopUpPicker, ShowsTheClampedIndexWithoutWritingItBack)
{
    EQPickerRig rig;
    for (auto [bound, shown] : {std::pair{-1, "One"}, {9, "Three"}, {1, "Two"}}) {
        rig.bound = bound;
        rig.picker.sync();
        EXPECT_EQ(rig.picker.shownTitle(), shown);
        int checked = -1;
        for (int i = 0; i < rig.picker.menu()->actions().size(); ++i)
            if (rig.picker.menu()->actions()[i]->isChecked())
                checked = i;
        EXPECT_EQ(checked, rig.picker.shownIndex());
    }
    EXPECT_TRUE(rig.calls.isEmpty());
}

TEST(ParametricEQPopUpPicker, RebuildsItemsOnlyForADifferentList)
{
    EQPickerRig rig;
    const int built = rig.picker.itemRebuildCount();
    QAction* first = rig.picker.menu()->actions().first();
    rig.picker.setTitles({"One", "Two", "Three"});
    EXPECT_EQ(rig.picker.itemRebuildCount(), built);
    EXPECT_EQ(rig.picker.menu()->actions().first(), first);
    rig.picker.setTitles({"Two", "One", "Three"});
    EXPECT_EQ(rig.picker.itemRebuildCount(), built + 1);
    EXPECT_EQ(rig.picker.menu()->actions().first()->text(), "Two");
}

TEST(ParametricEQPopUpPicker, PickingWritesThenTellsAlsoForTheShownItem)
{
    EQPickerRig rig;
    rig.picker.menu()->actions()[1]->trigger();
    rig.picker.menu()->actions()[2]->trigger();
    EXPECT_EQ(rig.calls, (QStringList{"write 1", "select 1", "write 2", "select 2"}));
    EXPECT_EQ(rig.picker.shownTitle(), "Three");
}

struct EQShapeRig {
    EQShape shape = EQShape::bandPass;
    ParametricEQShapePopUpPicker picker{{EQShape::bell, EQShape::lowCut, EQShape::highCut}};
    EQShapeRig()
    {
        picker.filterType = [this] { return shape; };
        picker.setFilterType = [this](EQShape s) { shape = s; };
        picker.setAccent(ParametricEQBandPalette::color(0));
    }
};

TEST(ParametricEQShapePopUpPicker, RowsShowIconsAndLabelsWithTheMarkOnTheChosenOnly)
{
    EQShapeRig rig; // band pass is not offered: the first entry stands for it
    EXPECT_EQ(rig.picker.selectedEntry(), 0);
    rig.picker.updateMenuCheckmarks();
    const QColor accent = ParametricEQBandPalette::color(0);
    const QList<QAction*> rows = rig.picker.menu()->actions();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1]->text(), "Low cut");
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(rows[i]->isChecked());
        const QPixmap expected = ParametricEQFilterIconImage::menuRow(rig.picker.filterTypes()[i], accent, i == 0);
        EXPECT_EQ(rows[i]->icon().pixmap(QSize(32, 16), expected.devicePixelRatio()).toImage(), expected.toImage()) << i;
    }
    rows[2]->trigger();
    EXPECT_EQ(rig.shape, EQShape::highCut);
    EXPECT_EQ(rig.picker.selectedEntry(), 2);
    const QPixmap marked = ParametricEQFilterIconImage::menuRow(EQShape::highCut, accent, true);
    EXPECT_EQ(rows[2]->icon().pixmap(QSize(32, 16), marked.devicePixelRatio()).toImage(), marked.toImage());
}

TEST(ParametricEQShapePopUpPicker, FaceDrawsTheChosenShapeInTheAccent)
{
    EQShapeRig rig;
    rig.shape = EQShape::lowCut;
    rig.picker.setPickerWidth(76);
    rig.picker.setAccent(QColor(255, 0, 0));
    const QImage face = rig.picker.grab().toImage();
    int red = 0;
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x)
            if (QColor c = face.pixelColor(x, y); c.alpha() > 200 && c.red() > 200 && c.green() < 60)
                ++red;
    EXPECT_GT(red, 10); // the icon and "Low" in red
}

TEST(ParametricEQShapePopUpPicker, AnotherAccentRebuildsTheMenuAndDropsRowImages)
{
    EQShapeRig rig;
    const int builds = rig.picker.menuBuildCount();
    rig.picker.setAccent(ParametricEQBandPalette::color(0));
    EXPECT_EQ(rig.picker.menuBuildCount(), builds);
    ParametricEQFilterIconImage::menuRow(EQShape::bell, Qt::blue, true);
    const int plain = ParametricEQFilterIconImage::cacheSize();
    rig.picker.setAccent(ParametricEQBandPalette::color(3));
    EXPECT_EQ(rig.picker.menuBuildCount(), builds + 1);
    EXPECT_EQ(ParametricEQFilterIconImage::menuRowCacheSize(), 3); // only the new accent's rows
    EXPECT_GE(ParametricEQFilterIconImage::cacheSize(), plain);   // plain images are kept
}

TEST(ParametricEQSlopeSelector, ShowsTwelveForAnUnofferedSlopeAndWritesBeforeOnChange)
{
    qint64 slope = 7;
    QStringList calls;
    ParametricEQSlopeSelector selector(ParametricEQPreferences::supportedSlopesDBPerOctave);
    selector.slopeDBPerOctave = [&] { return slope; };
    selector.setSlopeDBPerOctave = [&](qint64 s) {
        slope = s;
        calls << QStringLiteral("write %1").arg(s);
    };
    selector.onChange = [&] { calls << QStringLiteral("change %1").arg(slope); };
    selector.sync();
    EXPECT_EQ(selector.picker()->shownTitle(), "12 dB/oct");
    EXPECT_EQ(selector.picker()->titles(), (QStringList{"6 dB/oct", "12 dB/oct", "24 dB/oct", "48 dB/oct"}));
    selector.picker()->menu()->actions()[3]->trigger();
    EXPECT_EQ(calls, (QStringList{"write 48", "change 48"}));

    ParametricEQSlopeSelector noTwelve({6, 24});
    noTwelve.slopeDBPerOctave = [] { return qint64(12); };
    EXPECT_EQ(noTwelve.selectionIndex(), 0);
}

} // namespace
