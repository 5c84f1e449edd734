// The track list view options sheet: shown over the window while the model asks for it, and every
// control editing the one profile the track tables read.
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/TrackListViewOptionsSheet.h"
#include "KavroApp/Support/DialogChrome.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroApp/TrackList/TrackListViewOptionsPopover.h"
#include "Playback/PlaybackEngineHarness.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>

using namespace kavro;
using C = TrackListColumnID;
using Section = LibraryNavigation::Section;

namespace {

// Builds a model, a browse environment and a sheet over a plain host widget, on the settings,
// scheduler and engine that the harness provides. The sheet is driven through the model's
// presented flag, as the application would do it, and not by opening a dialog directly.
class TrackListOptionsSheetTest : public test::EngineHarness {
protected:
    void SetUp() override
    {
        // The standard store has to be in place before the model is built, because a new model
        // loads its track list profile from it.
        SettingsStore::setStandard(&settings);
        makeEngine();
        model = std::make_unique<LibraryModel>(scheduler);
        environment = std::make_unique<BrowseEnvironment>(*model, *engine, theme);
        host.resize(900, 700);
        host.show();
        sheet = new TrackListViewOptionsSheet(*environment, &host);
    }
    void TearDown() override
    {
        // Torn down in reverse order of construction, since the sheet holds on to the environment
        // and the environment to the model and engine. Deleting the sheet by hand also takes it
        // off its parent's child list, so the host does not delete it a second time.
        delete sheet;
        environment.reset();
        model.reset();
        engine.reset();
        SettingsStore::setStandard(nullptr);
    }
    TrackListViewOptionsPopover* popover() const
    {
        // Looked up afresh on each call, as closing the sheet takes the dialog away and a kept
        // pointer would dangle. The result is null while no dialog is open.
        return sheet->dialog() ? sheet->dialog()->findChild<TrackListViewOptionsPopover*>() : nullptr;
    }
    TrackListViewOptionsProfile profile() const { return model->trackListViewOptions().normalized(); }

    // Declared before the theme controller, which is initialised with it: members are constructed
    // in the order they are declared.
    FixedColorSchemeSource scheme;
    ThemeController theme{settings, scheme};
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<BrowseEnvironment> environment;
    QWidget host;
    TrackListViewOptionsSheet* sheet = nullptr;
};

TEST_F(TrackListOptionsSheetTest, OpensOnRequestAndEveryCloseClearsTheRequest)
{
    EXPECT_FALSE(sheet->dialog());
    model->setTrackListViewOptionsPresented(true);
    // An assertion that stops the test, because the lines after it dereference the dialog.
    ASSERT_TRUE(sheet->dialog());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet->dialog()));
    EXPECT_GE(sheet->dialog()->width(), 520);
    EXPECT_GE(sheet->dialog()->height(), 540);
    EXPECT_FALSE(DialogChrome::framedByWindowManager(*sheet->dialog())) << "a card, not a framed window";
    QTest::mouseClick(popover()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(model->trackListViewOptionsPresented());
    // The close button takes the dialog away within the click itself. The Escape route below is
    // allowed up to two seconds, and there only the model's flag must clear at once.
    EXPECT_FALSE(sheet->dialog());

    model->setTrackListViewOptionsPresented(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet->dialog()));
    QApplication::setActiveWindow(sheet->dialog());
    // The key goes to a checkbox inside the sheet, not to the dialog. A checkbox has no use for
    // Escape, so the event travels up through its parents until the dialog takes it.
    QTest::keyClick(popover()->columnToggle(C::genre), Qt::Key_Escape);
    EXPECT_FALSE(model->trackListViewOptionsPresented());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->dialog(); }, 2000));
}

TEST_F(TrackListOptionsSheetTest, ControlsEditTheOneProfile)
{
    model->setTrackListViewOptionsPresented(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet->dialog()));
    TrackListViewOptionsPopover* p = popover();

    // Columns: title always on and fixed; the 14 columns without values yet say so; five separators.
    EXPECT_TRUE(p->columnToggle(C::title)->isChecked());
    EXPECT_FALSE(p->columnToggle(C::title)->isEnabled());
    int captions = 0;
    for (const C column : TrackListColumns::allColumns()) {
        ASSERT_TRUE(p->columnToggle(column));
        if (QLabel* caption = p->columnCaption(column)) {
            ++captions;
            EXPECT_EQ(caption->text(), u"Shows - until this field is indexed."_qs);
        }
        // Holds in both directions: a placeholder column without a caption fails, and so does a
        // caption on a column that has values.
        EXPECT_EQ(p->columnCaption(column) != nullptr, TrackListColumns::isAlwaysPlaceholder(column));
    }
    EXPECT_EQ(captions, 14);
    EXPECT_EQ(p->groupSeparatorCount(), 5);
    // The first click is compared with the checkbox and not with a fixed value, so the test does
    // not depend on whether genre is shown by default. The second click must then flip the profile
    // back.
    QTest::mouseClick(p->columnToggle(C::genre), Qt::LeftButton);
    EXPECT_EQ(profile().visibleColumns.contains(C::genre), p->columnToggle(C::genre)->isChecked());
    const bool genreShown = profile().visibleColumns.contains(C::genre);
    QTest::mouseClick(p->columnToggle(C::genre), Qt::LeftButton);
    EXPECT_NE(profile().visibleColumns.contains(C::genre), genreShown);

    // Artwork mode and the artwork column keep in step, both ways.
    QTest::mouseClick(p->artworkChoice(TrackListArtworkMode::small), Qt::LeftButton);
    EXPECT_EQ(profile().artworkMode, TrackListArtworkMode::small);
    EXPECT_TRUE(p->columnToggle(C::artwork)->isChecked());
    // The toggle was switched on by choosing small artwork above, so this click switches it off
    // and has to take the mode with it.
    QTest::mouseClick(p->columnToggle(C::artwork), Qt::LeftButton);
    EXPECT_EQ(profile().artworkMode, TrackListArtworkMode::off);
    EXPECT_TRUE(p->artworkChoice(TrackListArtworkMode::off)->isChecked());

    // Sorting: only the eight sortable columns; off Songs the row is disabled and says why.
    QComboBox* column = p->sortColumnPicker();
    QStringList offered;
    for (int i = 0; i < column->count(); ++i)
        offered.append(column->itemText(i));
    EXPECT_EQ(offered, (QStringList{u"Title"_qs, u"Artist"_qs, u"Album"_qs, u"Year"_qs, u"Duration"_qs, u"Rating"_qs,
                                    u"Plays"_qs, u"Last Played"_qs}));
    model->navigation.setSection(Section::albums);
    EXPECT_FALSE(p->sortRow()->isEnabled());
    EXPECT_FALSE(p->sortCaption()->isHidden());
    EXPECT_EQ(p->sortCaption()->text(),
              u"Sorting applies to the Songs browse list. Playlists and drill-in track lists keep their own order."_qs);
    model->navigation.setSection(Section::songs);
    EXPECT_TRUE(p->sortRow()->isEnabled());
    EXPECT_TRUE(p->sortCaption()->isHidden());
    // Being in the Songs section is not enough: a drill-in within it lists tracks in their own
    // order, so the sort row goes off again until the drill is cleared.
    model->navigation.setDrill(LibraryNavigation::DrillRoute::artist(u"A"_qs));
    EXPECT_FALSE(p->sortRow()->isEnabled());
    model->navigation.setDrill(std::nullopt);

    // A new column keeps "Descending".
    QComboBox* direction = p->directionPicker();
    direction->setFocus();
    // Down moves a closed combo box to its next entry: from Ascending to Descending here, and from
    // Title to Artist in the column picker below.
    QTest::keyClick(direction, Qt::Key_Down);
    EXPECT_FALSE(profile().sortAscending);
    column->setFocus();
    QTest::keyClick(column, Qt::Key_Down);
    EXPECT_EQ(profile().sortColumn, C::artist);
    EXPECT_FALSE(profile().sortAscending);
    EXPECT_EQ(model->songsBrowse.sortKey(), SongsSortKey::artist);

    QTest::mouseClick(p->resetButton(), Qt::LeftButton);
    EXPECT_EQ(profile().sortColumn, C::title);
    EXPECT_TRUE(profile().sortAscending);
    // The pickers have to follow a change that did not come from them, or they would go on showing
    // Artist and Descending after the reset.
    EXPECT_EQ(column->currentText(), u"Title"_qs);
    EXPECT_EQ(direction->currentText(), u"Ascending"_qs);
}

TEST_F(TrackListOptionsSheetTest, ButtonsBrightenUnderThePointerAndCloseNeedsAnAction)
{
    TrackListViewOptionsPopover withClose(*model, theme, [] {});
    // Sends enter and leave events straight to the widget, so the check needs neither a shown
    // window nor a real pointer.
    const auto hover = [](QWidget* w, bool in) {
        if (in) {
            QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
            QApplication::sendEvent(w, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(w, &leave);
        }
    };
    TrackListOptionsChromeButton* close = withClose.closeButton();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->toolTip(), u"Close"_qs);
    EXPECT_DOUBLE_EQ(close->fillOpacity(), 0.55);
    hover(close, true);
    EXPECT_DOUBLE_EQ(close->fillOpacity(), 0.92);
    EXPECT_DOUBLE_EQ(close->borderOpacity(), 0.85);
    hover(close, false);
    // The border drops back to its resting 0.55 on leave, so a hover leaves no trace behind.
    EXPECT_DOUBLE_EQ(close->borderOpacity(), 0.55);
    TrackListOptionsChromeButton* reset = withClose.resetButton();
    EXPECT_DOUBLE_EQ(reset->fillOpacity(), 0.5);
    hover(reset, true);
    EXPECT_DOUBLE_EQ(reset->fillOpacity(), 0.9);

    // With an empty close action there is nothing for the button to do, so the popover has none
    // and the accessor gives null.
    TrackListViewOptionsPopover withoutClose(*model, theme, {});
    EXPECT_FALSE(withoutClose.closeButton());
}

} // namespace
