// What a screen reader reads of the running window: the album tiles of the page shown and their
// playing state, the focused song row, the names of the Songs page's controls, of the settings
// panes' combo boxes and of the Controls menu's items, the album page's first stop, and the option
// groups' one Tab stop.

#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/Chrome/ThemePresetPicker.h"
#include "KavroApp/Home/HomeEmptyGuidePanel.h"
#include "KavroApp/Home/HomeGuideCard.h"
#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "KavroApp/Model/FeatureSpotlightPreferences.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/TrackListColumns.h"
#include "KavroApp/WindowKeysTest.h"
#include "KavroApp/Settings/SettingsPaneBlocks.h"
#include "KavroApp/Settings/SettingsWindow.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Sidebar/SidebarPanel.h"
#include "KavroApp/Sidebar/SidebarRows.h"
#include "KavroApp/TrackList/TrackListViewOptionsPopover.h"
#include "KavroApp/Tags/BrowseTagsToolbar.h"
#include "KavroApp/Tags/BrowseTagsView.h"
#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "KavroApp/Songs/TrackTableModel.h"
#include "KavroApp/TrackList/PlayingBarsIndicator.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <functional>
#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QRadioButton>
#include <QSet>
#include <QTimer>
#include <QToolButton>

using namespace kavro;

namespace screen_reader_window_tests {

class ScreenReaderWindowTest : public test::WindowKeysTest {
protected:
    // The grid's tiles as the tree holds them (the viewport's buttons).
    static QList<QAccessibleInterface*> tiles(AlbumGridView* grid)
    {
        QList<QAccessibleInterface*> out;
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(grid->viewport());
        for (int i = 0; list && i < list->childCount(); ++i)
            if (QAccessibleInterface* child = list->child(i); child && child->role() == QAccessible::Button)
                out.append(child);
        return out;
    }
    static QString focusName()
    {
        QWidget* focus = QApplication::focusWidget();
        return focus ? QString::fromLatin1(focus->metaObject()->className()) + u' ' + focus->objectName() : u"nothing"_qs;
    }
};

// On Albums the tiles show and the playing album's tile says so in words the bridge carries (its
// description); once another page is shown, the grid's tiles no longer report themselves showing.
TEST_F(ScreenReaderWindowTest, AlbumTilesShowOnlyOnTheirPageAndThePlayingOneSaysSo)
{
    seedAlbums(6);
    clickSidebar(u"Albums"_qs);
    AlbumGridView* grid = nullptr;
    ASSERT_TRUE(settle([&] { return (grid = albumsGrid()) && grid->isVisible() && !tiles(grid).isEmpty(); }));
    for (QAccessibleInterface* tile : tiles(grid)) {
        EXPECT_FALSE(tile->state().invisible) << qPrintable(tile->text(QAccessible::Name));
        EXPECT_FALSE(tile->state().offscreen) << qPrintable(tile->text(QAccessible::Name));
    }

    Track playing;
    playing.id = 1;
    playing.title = u"Song 1 of 0"_qs;
    playing.album = u"Album 0"_qs;
    playing.artist = u"Artist 0"_qs;
    playing.durationSeconds = 61;
    app->playback().playTrack(playing);
    const auto tileOf = [&](const QString& album) -> QAccessibleInterface* {
        for (QAccessibleInterface* tile : tiles(grid))
            if (tile->text(QAccessible::Name).startsWith(album + u','))
                return tile;
        return nullptr;
    };
    QString said;
    EXPECT_TRUE(settle([&] {
        QAccessibleInterface* tile = tileOf(u"Album 0"_qs);
        said = tile ? tile->text(QAccessible::Description) : u"no tile"_qs;
        return said == PlayingBarsIndicator::accessibilityLabel(app->playback().isPlaying());
    })) << "the playing tile's description: " << qPrintable(said);
    ASSERT_TRUE(tileOf(u"Album 1"_qs));
    EXPECT_EQ(tileOf(u"Album 1"_qs)->text(QAccessible::Description), QString());

    clickSidebar(u"Genres"_qs);
    ASSERT_TRUE(settle([&] { return !grid->isVisible(); }));
    const QList<QAccessibleInterface*> hidden = tiles(grid);
    ASSERT_FALSE(hidden.isEmpty()) << "the hidden page still holds its tiles";
    for (QAccessibleInterface* tile : hidden)
        EXPECT_TRUE(tile->state().invisible) << qPrintable(tile->text(QAccessible::Name)) << " reads as shown on Genres";
}

// Moving down the Songs table, the focused cell reads the whole row (the ring spans it), not its
// number alone; the other cells keep their own words. The page's "…" and the Save as Smart
// Playlist prompt's field are named.
TEST_F(ScreenReaderWindowTest, SongsFocusedRowReadsAsTheSongAndItsControlsAreNamed)
{
    seedAlbums(3);
    // Songs without a number: the column draws its dash for them.
    app->library().db()->dbWriter->write([](Connection& db) { db.execute(u"UPDATE tracks SET track_number = NULL"_qs); });
    app->library().loadBrowseContentFromDatabase();
    clickSidebar(u"Songs"_qs);
    ConfigurableTrackTable* table = nullptr;
    ASSERT_TRUE(settle([&] {
        for (ConfigurableTrackTable* each : root()->findChildren<ConfigurableTrackTable*>())
            if (each->isVisible() && each->rows().rowCount() == 6)
                table = each;
        return table != nullptr;
    }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    table->setFocus(Qt::TabFocusReason);
    QTest::keyClick(table, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(table, Qt::Key_Down);
    ASSERT_TRUE(table->hasFocus()) << qPrintable(focusName());
    const int row = table->currentIndex().row();
    ASSERT_EQ(row, 1);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(table);
    ASSERT_TRUE(reader && reader->tableInterface());
    QAccessibleInterface* focused = nullptr;
    for (int column = 0; column < reader->tableInterface()->columnCount(); ++column)
        if (QAccessibleInterface* cell = reader->tableInterface()->cellAt(row, column); cell && cell->state().focused)
            focused = cell;
    ASSERT_TRUE(focused) << "no focused cell on the current row";
    const QString title = table->accessibleCellText(row, table->rows().columns().indexOf(TrackListColumnID::title));
    const QString artist = table->accessibleCellText(row, table->rows().columns().indexOf(TrackListColumnID::artist));
    ASSERT_TRUE(title.startsWith(u"Song "_qs)) << qPrintable(title);
    const QString said = focused->text(QAccessible::Name);
    EXPECT_TRUE(said.contains(title) && said.contains(artist)) << "the focused row reads " << qPrintable(said);
    // A value the song lacks is drawn as a dash and read as nothing.
    bool drawsDash = false;
    for (int column = 0; column < table->rows().columnCount(); ++column) {
        const TrackListColumnID id = table->rows().columns().at(column);
        // These two read in words of their own ("Not favourite", "Not rated").
        if (id != TrackListColumnID::favourite && id != TrackListColumnID::rating)
            drawsDash = drawsDash || table->rows().data(table->rows().index(row, column)).toString() == TrackListColumns::placeholder;
    }
    EXPECT_TRUE(drawsDash) << "no cell of the row draws the dash: the case is not met";
    EXPECT_FALSE(said.contains(TrackListColumns::placeholder)) << "the focused row reads " << qPrintable(said);
    // A cell without the focus reads its own words only.
    QAccessibleInterface* other = reader->tableInterface()->cellAt(row + 1, table->rows().columns().indexOf(TrackListColumnID::title));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->text(QAccessible::Name), table->accessibleCellText(row + 1, table->rows().columns().indexOf(TrackListColumnID::title)));

    QToolButton* options = nullptr;
    for (QToolButton* button : root()->findChildren<QToolButton*>())
        if (button->isVisible() && button->text() == u"\u2026"_qs && button->toolTip() == u"Track list options"_qs)
            options = button;
    ASSERT_TRUE(options) << "no shown \u2026 on Songs";
    EXPECT_EQ(QAccessible::queryAccessibleInterface(options)->text(QAccessible::Name), u"Track list options"_qs);

    // The prompt's button shows while a search is in force.
    QLineEdit* search = nullptr;
    for (QLineEdit* field : root()->toolbarStrip()->findChildren<QLineEdit*>())
        if (field->isVisible())
            search = field;
    ASSERT_TRUE(search) << "no search field over Songs";
    QTest::keyClicks(search, u"Song"_qs);
    QToolButton* save = nullptr;
    ASSERT_TRUE(settle([&] {
        for (QToolButton* button : window->findChildren<QToolButton*>())
            if (button->isVisible() && button->text().startsWith(u"Save as Smart Playlist"_qs))
                save = button;
        return save != nullptr;
    })) << "no Save as Smart Playlist on Songs";
    if (!save->isEnabled())
        GTEST_SKIP() << "smart playlists are not in this build";
    QString fieldName = u"no prompt"_qs;
    QTimer::singleShot(0, [&] {
        QTest::qWaitFor([] { return qobject_cast<QDialog*>(QApplication::activeModalWidget()); }, 5000);
        auto* prompt = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!prompt)
            return;
        if (auto* field = prompt->findChild<QLineEdit*>())
            fieldName = QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name);
        prompt->reject();
    });
    save->click();
    EXPECT_EQ(fieldName, u"Playlist name"_qs);
}

// The General and Playback panes' combo boxes are read by their labels, not by their current
// choice (which stays their value).
TEST_F(ScreenReaderWindowTest, SettingsCombosAreNamedByTheirLabels)
{
    SettingsWindow* settingsWindow = openSettings();
    ASSERT_TRUE(settingsWindow);
    SettingsView* view = settingsWindow->view();
    const struct {
        SettingsTab tab;
        QString rowTitle;
        QString named; // one box's name, empty: every box's name is checked only against its choice
    } panes[] = {{SettingsTab::general, u"General"_qs, u"Duration format"_qs}, {SettingsTab::playback, u"Playback"_qs, {}}};
    for (const auto& pane : panes) {
        SCOPED_TRACE(qPrintable(pane.rowTitle));
        QAbstractButton* row = nullptr;
        for (QAbstractButton* each : view->sidebarRows())
            if (each->text() == pane.rowTitle)
                row = each;
        ASSERT_TRUE(row);
        row->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row, Qt::Key_Space);
        ASSERT_TRUE(settle([&] { return view->selectedTab() == pane.tab && view->pane(); }));
        QStringList names;
        int boxes = 0;
        for (QComboBox* box : view->pane()->findChildren<QComboBox*>()) {
            if (box->isEditable() || box->count() == 0)
                continue;
            ++boxes;
            const QString name = QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name);
            names.append(name);
            EXPECT_FALSE(name.isEmpty());
            EXPECT_NE(name, box->currentText()) << "a box read by its choice";
            EXPECT_EQ(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Value), box->currentText());
        }
        EXPECT_GT(boxes, 0);
        if (!pane.named.isEmpty())
            EXPECT_TRUE(names.contains(pane.named)) << qPrintable(names.join(u" | "_qs));
    }
    settingsWindow->close();
}

// Appearance's System/Light/Dark and its colour swatches are each one Tab stop, on the option chosen
// (Tab entered on the first option wherever the choice was), each option read as a radio button.
TEST_F(ScreenReaderWindowTest, OptionGroupsTakeTabOnTheChosenOption)
{
    SettingsWindow* settingsWindow = openSettings();
    ASSERT_TRUE(settingsWindow);
    SettingsView* view = settingsWindow->view();
    ASSERT_TRUE(settle([&] { return view->selectedTab() == SettingsTab::appearance && view->pane(); }));
    QList<QList<QAbstractButton*>> groups;
    QList<QAbstractButton*> segments;
    for (QAbstractButton* button : view->pane()->findChildren<QAbstractButton*>())
        if (qobject_cast<QRadioButton*>(button) && button->isVisible())
            segments.append(button);
    groups.append(segments);
    auto* picker = view->pane()->findChild<ThemePresetPicker*>();
    ASSERT_TRUE(picker);
    groups.append(picker->buttons());
    for (const QList<QAbstractButton*>& group : groups) {
        ASSERT_GE(group.size(), 2);
        // The last option chosen with the pointer: not where Qt's Tab would enter.
        QTest::mouseClick(group.last(), Qt::LeftButton);
        ASSERT_TRUE(group.last()->isChecked());
    }
    settingsWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settingsWindow));
    QAbstractButton* start = view->sidebarRows().value(0);
    ASSERT_TRUE(start);
    start->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), start);
    QList<QWidget*> entered(groups.size(), nullptr);
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        for (qsizetype g = 0; g < groups.size(); ++g)
            if (!entered[g] && groups[g].contains(QApplication::focusWidget()))
                entered[g] = QApplication::focusWidget();
    }
    for (qsizetype g = 0; g < groups.size(); ++g) {
        SCOPED_TRACE(g == 0 ? "System, Light, Dark" : "the swatches");
        EXPECT_EQ(entered[g], groups[g].last()) << "Tab entered on "
            << (entered[g] ? qPrintable(entered[g]->accessibleName() + static_cast<QAbstractButton*>(entered[g])->text()) : "nothing");
        for (QAbstractButton* option : groups[g]) {
            QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(option);
            EXPECT_EQ(reader->role(), QAccessible::RadioButton);
            EXPECT_EQ(reader->state().checked, option->isChecked());
            EXPECT_FALSE(reader->text(QAccessible::Name).isEmpty());
        }
    }
    // The arrows still walk and choose.
    groups[0].last()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(groups[0].last(), Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), groups[0].value(groups[0].size() - 2));
    EXPECT_TRUE(groups[0].value(groups[0].size() - 2)->isChecked());
    settingsWindow->close();
}

// The Controls menu's items are read by their titles: a shortcut the menu draws after a tab is
// their accelerator, not part of their names.
TEST_F(ScreenReaderWindowTest, ControlsItemsAreNamedWithoutTheirDrawnShortcuts)
{
    auto* bar = qobject_cast<QMainWindow*>(window) ? static_cast<QMainWindow*>(window)->menuBar() : window->findChild<QMenuBar*>();
    ASSERT_TRUE(bar);
    QMenu* controls = nullptr;
    for (QAction* action : bar->actions())
        if (action->menu() && QString(action->text()).remove(u'&') == u"Controls"_qs)
            controls = action->menu();
    ASSERT_TRUE(controls);
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(controls);
    ASSERT_TRUE(menu);
    int tabbed = 0;
    for (int i = 0; i < menu->childCount(); ++i) {
        QAccessibleInterface* item = menu->child(i);
        if (!item || item->role() == QAccessible::Separator)
            continue;
        const QString name = item->text(QAccessible::Name);
        EXPECT_FALSE(name.contains(u'\t')) << qPrintable(name);
        if (item->object() && static_cast<QAction*>(item->object())->text().contains(u'\t')) {
            ++tabbed;
            EXPECT_FALSE(item->text(QAccessible::Accelerator).isEmpty()) << qPrintable(name);
        }
    }
    EXPECT_GT(tabbed, 0) << "no item draws its shortcut after a tab: the case is not met";
}

// Return on a focused album tile opens the album with the focus on a control a screen reader can
// name, not on a nameless page.
TEST_F(ScreenReaderWindowTest, ReturnOnATileOpensTheAlbumOnANamedControl)
{
    seedAlbums(4);
    clickSidebar(u"Albums"_qs);
    AlbumGridView* grid = nullptr;
    ASSERT_TRUE(settle([&] { return (grid = albumsGrid()) && grid->isVisible() && !tiles(grid).isEmpty(); }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    grid->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Return);
    QWidget* focus = nullptr;
    ASSERT_TRUE(settle([&] {
        focus = QApplication::focusWidget();
        return !grid->isVisible() && focus && focus->isVisible();
    })) << qPrintable(focusName());
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(focus);
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->text(QAccessible::Name).trimmed().isEmpty()) << "a nameless stop: " << qPrintable(focusName());
    EXPECT_NE(reader->role(), QAccessible::Client) << qPrintable(focusName());
    // The page opens on its back button, read as the page it goes back to, without the drawn glyph.
    if (qobject_cast<QAbstractButton*>(focus))
        EXPECT_EQ(reader->text(QAccessible::Name), u"Albums"_qs) << qPrintable(focusName());
}

// Home's action cards read as buttons a reader can press, and the menu bar has a name.
TEST_F(ScreenReaderWindowTest, HomeCardsAreButtonsAndTheMenuBarIsNamed)
{
    seedAlbums(2);
    clickSidebar(u"Home"_qs);
    QList<HomeGuideCard*> cards;
    ASSERT_TRUE(settle([&] {
        cards.clear();
        for (HomeGuideCard* card : window->findChildren<HomeGuideCard*>())
            if (card->isVisible())
                cards.append(card);
        return !cards.isEmpty();
    }));
    bool pressed = false;
    for (HomeGuideCard* card : cards) {
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(card);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->role(), QAccessible::Button) << qPrintable(card->objectName());
        EXPECT_EQ(reader->text(QAccessible::Name), card->item().title);
        ASSERT_TRUE(reader->actionInterface()) << qPrintable(card->objectName());
        EXPECT_TRUE(reader->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        if (card->objectName() == u"homeGuideCard-fix-metadata"_qs && card->isEnabled()) {
            reader->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            pressed = true;
        }
    }
    if (pressed) {
        // The press does what a click does: Fix Metadata opens.
        EXPECT_TRUE(settle([] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && top->inherits("kavro::MetadataFixNavigatorWindow"))
                    return true;
            return false;
        }));
    }
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(qobject_cast<QMainWindow*>(window)->menuBar());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text(QAccessible::Name), u"Menu bar"_qs);
}

} // namespace screen_reader_window_tests

namespace screen_reader_window_tests {

// Space on a focused button that opens a menu: what the menu opened on ("no menu", "none", or the
// item, with a note when it is not the first an arrow would reach).
QString menuOpenedFromTheKeys(QAbstractButton* button)
{
    button->setFocus(Qt::TabFocusReason);
    QString active = u"no menu"_qs;
    bool read = false;
    QTimer::singleShot(0, [&] {
        const auto done = qScopeGuard([&] { read = true; });
        QMenu* menu = nullptr;
        QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) && menu->activeAction(); }, 5000);
        if (!menu)
            return;
        active = menu->activeAction() ? menu->activeAction()->text() : u"none"_qs;
        QAction* first = nullptr;
        for (QAction* action : menu->actions())
            if (!first && action->isVisible() && action->isEnabled() && !action->isSeparator())
                first = action;
        if (first && menu->activeAction() != first)
            active += u" (not the first, "_qs + first->text() + u')';
        menu->close();
    });
    QTest::keyClick(button, Qt::Key_Space);
    // A menu run with exec() was read inside the click; one shown with popup() is read after it.
    QTest::qWaitFor([&] { return read; }, 10000);
    return active;
}

bool openedOnTheFirstItem(const QString& active)
{
    return !(active == u"no menu"_qs || active == u"none"_qs || active.contains(u"(not the first"_qs));
}

// The album page's "⋯" opened from the keys opens on its first item, which a reader hears, where
// it opened on nothing until Down.
TEST_F(ScreenReaderWindowTest, TheAlbumPagesMoreMenuOpensOnItsFirstItemFromTheKeys)
{
    seedAlbums(3);
    clickSidebar(u"Albums"_qs);
    AlbumGridView* grid = nullptr;
    ASSERT_TRUE(settle([&] { return (grid = albumsGrid()) && grid->isVisible() && !tiles(grid).isEmpty(); }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    grid->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid, Qt::Key_Return);
    QToolButton* more = nullptr;
    ASSERT_TRUE(settle([&] {
        more = root()->findChild<QToolButton*>(u"AlbumDetailMore"_qs);
        return more && more->isVisible() && more->menu();
    }));
    const QString active = menuOpenedFromTheKeys(more);
    EXPECT_TRUE(openedOnTheFirstItem(active)) << qPrintable(active);
}

// Songs' "…" builds its menu when pressed; from the keys it opens on its first item all the same.
TEST_F(ScreenReaderWindowTest, TheSongsOptionsMenuOpensOnItsFirstItemFromTheKeys)
{
    seedAlbums(1);
    clickSidebar(u"Songs"_qs);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QToolButton* options = nullptr;
    ASSERT_TRUE(settle([&] {
        for (QToolButton* button : root()->findChildren<QToolButton*>())
            if (button->accessibleName() == u"Track list options"_qs && button->isVisible())
                options = button;
        return options != nullptr;
    }));
    const QString active = menuOpenedFromTheKeys(options);
    EXPECT_TRUE(openedOnTheFirstItem(active)) << qPrintable(active);
}

} // namespace screen_reader_window_tests

namespace screen_reader_window_tests {

// The window's other one-of-many choices read as what they are: Get-started's "Light & dark" and
// "Style", and Genres' Grid/List switch, are radio buttons, the chosen one checked, one Tab stop on
// it, and the arrows choose. Before, the first two read as check boxes and the switch as two plain
// buttons (two stops, its choice only in a description).
TEST_F(ScreenReaderWindowTest, GetStartedChoicesAndTheViewSwitchReadAsOneOfMany)
{
    QList<QList<QAbstractButton*>> groups;
    ASSERT_TRUE(settle([&] {
        groups.clear();
        for (HomeSegmentedPicker* picker : root()->findChildren<HomeSegmentedPicker*>())
            if (picker->isVisible())
                groups.append(picker->findChildren<QAbstractButton*>());
        return groups.size() == 2;
    })) << "Get-started's pickers on the empty library's Home";
    QStringList groupNames;
    for (HomeSegmentedPicker* picker : root()->findChildren<HomeSegmentedPicker*>())
        if (picker->isVisible())
            groupNames << QAccessible::queryAccessibleInterface(picker)->text(QAccessible::Name);
    EXPECT_EQ(groupNames, (QStringList{u"Light & dark"_qs, u"Style"_qs}));

    seedAlbums(2);
    clickSidebar(u"Genres"_qs);
    BrowseTagViewModePicker* viewSwitch = nullptr;
    ASSERT_TRUE(settle([&] {
        for (BrowseTagsView* tags : root()->findChildren<BrowseTagsView*>())
            if (tags->isVisible() && tags->viewModePicker() && tags->viewModePicker()->isVisible())
                viewSwitch = tags->viewModePicker();
        return viewSwitch != nullptr;
    }));
    groups.append(QList<QAbstractButton*>{&viewSwitch->button(BrowseTagViewMode::grid), &viewSwitch->button(BrowseTagViewMode::list)});
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    for (const QList<QAbstractButton*>& group : groups) {
        ASSERT_GE(group.size(), 2);
        SCOPED_TRACE(qPrintable(QAccessible::queryAccessibleInterface(group.first())->text(QAccessible::Name)));
        int stops = 0;
        for (QAbstractButton* option : group) {
            QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(option);
            EXPECT_EQ(reader->role(), QAccessible::RadioButton);
            EXPECT_EQ(reader->state().checked, option->isChecked());
            stops += (option->focusPolicy() & Qt::TabFocus) ? 1 : 0;
        }
        EXPECT_EQ(stops, 1) << "Tab stops in the group";
    }
    // The arrows choose on the view switch, as the mode shown says.
    QAbstractButton* grid = groups.last().first();
    QAbstractButton* list = groups.last().last();
    if (!grid->isChecked())
        QTest::mouseClick(grid, Qt::LeftButton);
    ASSERT_TRUE(grid->isChecked());
    grid->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_TRUE(settle([&] { return list->isChecked() && QAccessible::queryAccessibleInterface(list)->state().checked; }));
    EXPECT_EQ(QApplication::focusWidget(), list);
}

} // namespace screen_reader_window_tests

namespace screen_reader_window_tests {

// Controls say what they are for and take the keys: Settings › Library's boxes and action buttons
// name their folder, its (i) marks take Tab and show their help while they have it, and the
// sidebar's Hide buttons are Tab stops. Before, every row read "Visible" and "Folder actions", the
// marks and the Hide buttons took no focus.
TEST_F(ScreenReaderWindowTest, FolderControlsNameTheirFolderAndHelpAndHideTakeTheKeys)
{
    ASSERT_TRUE(seedAlbumsInTheActiveWindow(2));
    QStringList hides;
    for (QAbstractButton* button : root()->sidebar()->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->accessibleName().startsWith(u"Hide "))
            hides << button->accessibleName() + ((button->focusPolicy() & Qt::TabFocus) ? u""_qs : u" (no focus)"_qs);
    EXPECT_TRUE(hides.contains(u"Hide Library Folders"_qs)) << qPrintable(hides.join(u", "_qs));

    SettingsWindow* settingsWindow = openSettings();
    ASSERT_TRUE(settingsWindow);
    SettingsView* view = settingsWindow->view();
    view->selectTab(SettingsTab::library);
    QStringList names;
    ASSERT_TRUE(settle([&] {
        names.clear();
        for (const char* object : {"FolderVisible", "FolderActions"})
            for (QWidget* control : view->pane()->findChildren<QWidget*>(QString::fromLatin1(object)))
                if (control->isVisible())
                    names << QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name);
        return names.size() >= 4;
    })) << qPrintable(names.join(u", "_qs));
    EXPECT_TRUE(names.contains(u"Show M in browse"_qs)) << qPrintable(names.join(u", "_qs));
    EXPECT_TRUE(names.contains(u"Actions for M"_qs)) << qPrintable(names.join(u", "_qs));
    EXPECT_TRUE(names.contains(u"Actions for Kavro Library"_qs)) << qPrintable(names.join(u", "_qs));
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size()) << "two controls read alike";

    SettingsInfoButton* mark = nullptr;
    for (SettingsInfoButton* each : view->pane()->findChildren<SettingsInfoButton*>())
        if (each->isVisible() && !mark)
            mark = each;
    ASSERT_TRUE(mark) << "no (i) mark in the Library pane";
    EXPECT_TRUE(mark->focusPolicy() & Qt::TabFocus);
    settingsWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settingsWindow));
    mark->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(mark->showTooltip() && mark->popup() && mark->popup()->isVisible());
    QTest::keyClick(mark, Qt::Key_Tab);
    EXPECT_FALSE(mark->popup()->isVisible());
    settingsWindow->close();
}

} // namespace screen_reader_window_tests

namespace screen_reader_window_tests {

// Each menu reads by what it acts on: a sidebar playlist's as "Playlist menu" and a folder's as
// "Folder menu" (both read "Track menu"), Songs' "…" as "Track list options" (it had no name); and
// View Options' Artwork choice reads as one of many, where it read as check boxes.
TEST_F(ScreenReaderWindowTest, MenusReadAsWhatTheyActOnAndTheArtworkChoiceAsOneOfMany)
{
    seedAlbums(1);
    (void)app->library().createPlaylist(u"Mix"_qs);
    ASSERT_TRUE(settle([&] { return root()->sidebar()->row(u"Mix"_qs) && root()->sidebar()->row(u"M"_qs); }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const auto shownMenuName = [&]() -> QString {
        QMenu* menu = nullptr;
        settle([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; });
        if (!menu)
            return u"no menu"_qs;
        const QString name = QAccessible::queryAccessibleInterface(menu)->text(QAccessible::Name);
        menu->close();
        settle([] { return QApplication::activePopupWidget() == nullptr; });
        return name;
    };
    for (const auto& [title, name] : {std::pair{u"M"_qs, u"Folder menu"_qs}, std::pair{u"Mix"_qs, u"Playlist menu"_qs}}) {
        SidebarRow* row = root()->sidebar()->row(title);
        root()->sidebar()->widget()->setFocus(Qt::TabFocusReason);
        for (const Qt::Key way : {Qt::Key_Down, Qt::Key_Up})
            for (int i = 0; i < 30 && !row->isKeyboardCurrent(); ++i)
                QTest::keyClick(QApplication::focusWidget(), way);
        ASSERT_TRUE(row->isKeyboardCurrent()) << qPrintable(title);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Menu);
        EXPECT_EQ(shownMenuName(), name) << qPrintable(title);
    }

    clickSidebar(u"Songs"_qs);
    QToolButton* options = nullptr;
    ASSERT_TRUE(settle([&] {
        for (QToolButton* button : root()->findChildren<QToolButton*>())
            if (button->accessibleName() == u"Track list options"_qs && button->isVisible())
                options = button;
        return options != nullptr;
    }));
    options->click();
    EXPECT_EQ(shownMenuName(), u"Track list options"_qs);

    app->library().setTrackListViewOptionsPresented(true);
    TrackListViewOptionsPopover* popover = nullptr;
    ASSERT_TRUE(settle([&] {
        for (TrackListViewOptionsPopover* each : window->findChildren<TrackListViewOptionsPopover*>())
            if (each->isVisible())
                popover = each;
        return popover != nullptr;
    }));
    int stops = 0;
    int chosen = 0;
    for (const TrackListArtworkMode mode : TrackListColumns::allArtworkModes()) {
        QAbstractButton* choice = popover->artworkChoice(mode);
        ASSERT_TRUE(choice);
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(choice);
        EXPECT_EQ(reader->role(), QAccessible::RadioButton) << qPrintable(reader->text(QAccessible::Name));
        EXPECT_EQ(reader->state().checked, choice->isChecked());
        stops += (choice->focusPolicy() & Qt::TabFocus) ? 1 : 0;
        chosen += choice->isChecked() ? 1 : 0;
    }
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(stops, 1) << "Tab stops in the Artwork choice";
    app->library().setTrackListViewOptionsPresented(false);
}

} // namespace screen_reader_window_tests
