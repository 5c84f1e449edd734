// Where the keys take the focus in the running window: arrows stay in their row, the Settings panes
// are one group the keys switch, a page opened for the user focuses what it opened on, and prompts
// and sheets give the focus back to what opened them.

#include "KavroApp/AlbumGrid/AlbumGridInlineExpansionPanel.h"
#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/Indexing/FirstLibraryFolderImportSheet.h"
#include "KavroApp/Artists/ArtistGridView.h"
#include "KavroApp/Browse/BrowseKeepAliveTileSizeSliderOverlay.h"
#include "KavroApp/Browse/BrowseToolbarPrimaryActions.h"
#include "KavroApp/Browse/MainSurfaceRouter.h"
#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "KavroApp/Model/FeatureSpotlightPreferences.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/MetadataTools/TrackMetadataEditorView.h"
#include "KavroApp/WindowKeysTest.h"
#include "KavroApp/NowPlayingBar/PlaybackFailureOverlay.h"
#include "KavroApp/PlaylistDetail/PlaylistDetailView.h"
#include "KavroApp/Playlists/PlaylistCardView.h"
#include "KavroApp/Playlists/PlaylistGridDashedTile.h"
#include "KavroApp/Removal/LibraryRemovalConfirmationSheet.h"
#include "KavroApp/Settings/SettingsWindow.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Support/PageFocus.h"
#include "KavroApp/Support/PlaylistNamePrompt.h"
#include "KavroApp/Sidebar/SidebarDevicesSection.h"
#include "KavroApp/Sidebar/SidebarPanel.h"
#include "KavroApp/Sidebar/SidebarRows.h"
#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "KavroApp/Songs/TrackTableModel.h"
#include "KavroApp/TrackList/TrackRowListSurface.h"
#include "KavroApp/Tags/BrowseTagsView.h"
#include "KavroApp/Tags/GenreListAlbumPanel.h"
#include "KavroApp/Tags/GenreListAlbumsColumn.h"
#include "KavroApp/Tags/TagListView.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "Playback/AudioFixtures.h"
#include "Playback/PlaybackEngineHarness.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <functional>
#include "KavroApp/Shell/MainWindow.h"
#include <gtest/gtest.h>
#include <QAccessible>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUuid>

using namespace kavro;

namespace keyboard_paths_window_tests {

class KeyboardPathsWindowTest : public test::WindowKeysTest {
protected:
    static QString focusName()
    {
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            return u"nothing"_qs;
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(focus);
        return QString::fromLatin1(focus->metaObject()->className()) + u" '"_qs
               + (reader ? reader->text(QAccessible::Name) : QString()) + u'\'';
    }
};

// The album page opens on its back button, the first stop after the playback bar in Tab order:
// the arrows there leave the focus on the page and the volume where it was.
TEST_F(KeyboardPathsWindowTest, ArrowsOnTheAlbumPagesBackButtonStayOnThePage)
{
    seedAlbums(4);
    clickSidebar(u"Albums"_qs);
    AlbumGridView* grid = nullptr;
    ASSERT_TRUE(settle([&] { return (grid = albumsGrid()) && grid->isVisible() && grid->isEnabled(); }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    grid->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Return);
    QWidget* back = nullptr;
    ASSERT_TRUE(settle([&] {
        back = QApplication::focusWidget();
        return !grid->isVisible() && qobject_cast<QAbstractButton*>(back) && back->isVisible();
    })) << qPrintable(focusName());
    const float volume = app->playback().volume();
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Left}) {
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_EQ(QApplication::focusWidget(), back) << "now on " << qPrintable(focusName());
    }
    EXPECT_EQ(app->playback().volume(), volume);
}

} // namespace keyboard_paths_window_tests

namespace keyboard_paths_window_tests {

// The name prompt that Return on the "Smart Playlist" tile opens gives the focus back to the tile on
// Escape and on Cancel, where it went to the sidebar's "All Playlists".
TEST_F(KeyboardPathsWindowTest, TheNamePromptGivesTheFocusBackToTheTileThatOpenedIt)
{
    clickSidebar(u"All Playlists"_qs);
    PlaylistGridDashedTile* tile = nullptr;
    ASSERT_TRUE(settle([&] {
        for (auto* each : root()->findChildren<PlaylistGridDashedTile*>())
            if (each->isVisible())
                tile = each;
        return tile != nullptr;
    }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    for (const char* answer : {"Escape", "Cancel"}) {
        SCOPED_TRACE(answer);
        tile->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(tile->hasFocus());
        bool prompted = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            prompted = true;
            if (QByteArray(answer) == "Escape") {
                QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Escape);
                return;
            }
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->text() == u"Cancel")
                    QTest::mouseClick(button, Qt::LeftButton);
        });
        QTest::keyClick(tile, Qt::Key_Return);
        ASSERT_TRUE(prompted);
        window->activateWindow(); // the window manager's part as the prompt closes
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        EXPECT_TRUE(settle([&] { return QApplication::focusWidget() == tile; })) << "focus on " << qPrintable(focusName());
        EXPECT_FALSE(app->library().smartPlaylistComposer().has_value());
    }
}

} // namespace keyboard_paths_window_tests

namespace keyboard_paths_window_tests {

// Settings' pane list as the keys and a screen reader meet it: tabs in a tab list, the shown pane's
// selected; one Tab stop, on the shown tab; the arrows, Ctrl+Tab and Ctrl+PageDown switch, and
// Space, Return or a click on the shown tab keep it shown (before, each row was its own stop read
// as a check box, and Space on the shown one unticked it).
TEST_F(KeyboardPathsWindowTest, SettingsPaneListIsOneStopOfTabsTheKeysSwitch)
{
    SettingsWindow* settingsWindow = openSettings();
    ASSERT_TRUE(settingsWindow);
    SettingsView* view = settingsWindow->view();
    const QList<QAbstractButton*> tabs = view->sidebarRows();
    ASSERT_EQ(tabs.size(), 9);
    ASSERT_TRUE(settle([&] { return settingsWindow->isActiveWindow() && QApplication::focusWidget() == tabs[0]; }))
        << "opened with the keys on " << qPrintable(focusName());
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(settingsWindow);
    EXPECT_EQ(frame->role(), QAccessible::Window);
    EXPECT_EQ(frame->text(QAccessible::Name), settingsWindow->windowTitle());
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(tabs[0]->parentWidget());
    EXPECT_EQ(list->role(), QAccessible::PageTabList);
    EXPECT_EQ(list->text(QAccessible::Name), u"Settings sections"_qs);
    const auto expectShown = [&](qsizetype shown, const char* after) {
        SCOPED_TRACE(after);
        EXPECT_EQ(view->selectedTab(), SettingsView::allTabs()[shown].tab);
        EXPECT_EQ(QApplication::focusWidget(), tabs[shown]) << "focus on " << qPrintable(focusName());
        for (qsizetype i = 0; i < tabs.size(); ++i) {
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(tabs[i]);
            EXPECT_EQ(read->role(), QAccessible::PageTab) << qPrintable(tabs[i]->text());
            EXPECT_EQ(read->text(QAccessible::Name), tabs[i]->text());
            EXPECT_EQ(read->state().selected, i == shown) << qPrintable(tabs[i]->text());
        }
        EXPECT_EQ(QAccessible::queryAccessibleInterface(view->pane())->text(QAccessible::Name), tabs[shown]->text());
    };
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
    };
    press(Qt::Key_Up);
    expectShown(0, "Up on the first tab");
    press(Qt::Key_Down);
    expectShown(1, "Down");
    for (int key : {Qt::Key_Space, Qt::Key_Return})
        press(key);
    QTest::mouseClick(tabs[1], Qt::LeftButton);
    expectShown(1, "Space, Return and a click on the shown tab");

    // Tab from the tab goes into the pane, and round the window it meets the list once, on its shown tab.
    press(Qt::Key_Tab);
    QWidget* inPane = QApplication::focusWidget();
    ASSERT_TRUE(inPane && view->pane()->isAncestorOf(inPane)) << "Tab went to " << qPrintable(focusName());
    int tabStops = 0;
    for (int i = 0; i < 60; ++i) {
        press(Qt::Key_Tab);
        auto* now = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        if (tabs.contains(now)) {
            ++tabStops;
            EXPECT_EQ(now, tabs[1]) << "Tab stopped on " << qPrintable(focusName());
        }
        if (QApplication::focusWidget() == inPane)
            break;
    }
    EXPECT_EQ(tabStops, 1);
    ASSERT_EQ(QApplication::focusWidget(), inPane);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    expectShown(1, "Shift+Tab from the pane");

    // The window-wide switch, from inside the pane too, going round at the ends.
    press(Qt::Key_Tab);
    press(Qt::Key_Tab, Qt::ControlModifier);
    expectShown(2, "Ctrl+Tab in the pane");
    press(Qt::Key_PageDown, Qt::ControlModifier);
    expectShown(3, "Ctrl+PageDown");
    press(Qt::Key_PageUp, Qt::ControlModifier);
    expectShown(2, "Ctrl+PageUp");
    press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    expectShown(1, "Ctrl+Shift+Tab");
    press(Qt::Key_Up);
    press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    expectShown(8, "Ctrl+Shift+Tab on the first tab");
    press(Qt::Key_Tab, Qt::ControlModifier);
    expectShown(0, "Ctrl+Tab on the last tab");
    settingsWindow->close();
}

// "Pair a device" opens Settings on Sync with the keys in the Sync pane, not on the list's first
// tab, where Return or Space left Sync for Appearance.
TEST_F(KeyboardPathsWindowTest, PairADeviceOpensSyncWithTheFocusInItsPane)
{
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    SidebarDeviceLibraryDropRow* pair = nullptr;
    ASSERT_TRUE(settle([&] {
        for (auto* each : root()->sidebar()->findChildren<SidebarDeviceLibraryDropRow*>())
            if (each->title() == u"Pair a device"_qs)
                pair = each;
        return pair != nullptr;
    }));
    pair->activate(); // as Return on the row the sidebar's keys are on
    SettingsWindow* shown = nullptr;
    ASSERT_TRUE(settle([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* each = qobject_cast<SettingsWindow*>(top); each && each->isVisible())
                shown = each;
        return shown && shown->isActiveWindow();
    }));
    SettingsView* view = shown->view();
    EXPECT_EQ(view->selectedTab(), SettingsTab::kavroLibrarySync);
    EXPECT_TRUE(settle([&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && view->pane() && view->pane()->isAncestorOf(focus);
    })) << "focus on " << qPrintable(focusName());
    shown->close();
}

// Back from an album opened by its title's link in the Genres list, the keys are on that link again
// and it is in sight, where they went to the column's first control scrolled out above the window.
TEST_F(KeyboardPathsWindowTest, BackFromAnAlbumTheGenresListGivesTheKeysToTheLinkThatOpenedIt)
{
    seedAlbums(14);
    clickSidebar(u"Genres"_qs);
    BrowseTagsView* tags = nullptr;
    ASSERT_TRUE(settle([&] {
        for (BrowseTagsView* each : root()->findChildren<BrowseTagsView*>())
            if (each->isVisible())
                tags = each;
        return tags != nullptr;
    }));
    tags->setViewMode(BrowseTagViewMode::list);
    GenreListAlbumsColumn* column = nullptr;
    ASSERT_TRUE(settle([&] {
        for (GenreListAlbumsColumn* each : root()->findChildren<GenreListAlbumsColumn*>())
            if (each->isVisible() && each->scrollArea().verticalScrollBar()->maximum() > 0)
                column = each;
        return column != nullptr;
    }));
    QScrollBar& bar = *column->scrollArea().verticalScrollBar();
    bar.setValue(bar.maximum());
    QWidget* viewport = column->scrollArea().viewport();
    const auto inSight = [viewport](QWidget* widget) {
        const QRect at(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
        return widget->isVisible() && viewport->rect().contains(at);
    };
    QWidget* link = nullptr;
    ASSERT_TRUE(settle([&] {
        for (GenreListAlbumPanel* panel : column->findChildren<GenreListAlbumPanel*>())
            if (inSight(&panel->titleLink()))
                link = &panel->titleLink();
        return link != nullptr;
    }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    link->setFocus(Qt::TabFocusReason);
    QTest::keyClick(link, Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return app->library().navigation.drill().has_value() && !column->isVisible(); }));
    QWidget* back = nullptr;
    ASSERT_TRUE(settle([&] {
        back = QApplication::focusWidget();
        return qobject_cast<QAbstractButton*>(back) && back->isVisible();
    })) << qPrintable(focusName());
    QTest::keyClick(back, Qt::Key_Space);
    ASSERT_TRUE(settle([&] { return !app->library().navigation.drill().has_value() && column->isVisible(); }));
    EXPECT_TRUE(settle([&] { return QApplication::focusWidget() == link && inSight(link); }))
        << "focus on " << qPrintable(focusName());
}

} // namespace keyboard_paths_window_tests

namespace keyboard_paths_window_tests {

// On an album's page Tab goes from Shuffle all into the songs and from them to "More by …", as the
// page reads; Shift+Tab from "More by …" comes back through the songs. The songs, built last, came
// after "More by …".
TEST_F(KeyboardPathsWindowTest, TheAlbumPagesTabOrderFollowsThePage)
{
    seedAlbums(4, 2);
    clickSidebar(u"Albums"_qs);
    AlbumGridView* grid = nullptr;
    ASSERT_TRUE(settle([&] { return (grid = albumsGrid()) && grid->isVisible() && grid->isEnabled(); }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    grid->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Return);
    QWidget* tracks = nullptr;
    QWidget* moreBy = nullptr;
    QAbstractButton* shuffle = nullptr;
    const auto stopIn = [](QWidget* part) {
        QList<QWidget*> all = part->findChildren<QWidget*>();
        all.append(part);
        for (QWidget* each : std::as_const(all))
            if (each->isVisible() && each->isEnabled() && (each->focusPolicy() & Qt::TabFocus))
                return true;
        return false;
    };
    ASSERT_TRUE(settle([&] {
        for (QWidget* each : root()->findChildren<QWidget*>()) {
            if (!each->isVisible())
                continue;
            if (each->objectName() == u"AlbumDetailTrackList")
                tracks = each;
            else if (each->objectName() == u"AlbumDetailMoreBy")
                moreBy = each;
        }
        for (auto* button : root()->findChildren<QAbstractButton*>())
            if (button->isVisible() && button->parentWidget()
                && button->parentWidget()->objectName() == u"AlbumDetailTrackSection" && button->isEnabled())
                shuffle = button;
        return tracks && moreBy && shuffle && stopIn(tracks) && stopIn(moreBy);
    })) << "songs " << (tracks && stopIn(tracks)) << ", More by " << (moreBy && stopIn(moreBy)) << ", Shuffle all " << (shuffle != nullptr);
    const auto within = [](QWidget* part) {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == part || part->isAncestorOf(focus));
    };
    shuffle->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(shuffle->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(within(tracks)) << "after Shuffle all: " << qPrintable(focusName());
    for (int i = 0; i < 20 && within(tracks); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(within(moreBy)) << "after the songs: " << qPrintable(focusName());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(within(tracks)) << "Shift+Tab from More by: " << qPrintable(focusName());
}

} // namespace keyboard_paths_window_tests

namespace keyboard_paths_window_tests {

// Alt then Escape on a sidebar row, or Settings opened and closed with Escape (the window asking
// its keys back as it activates, as a box cancelled does, or not), give the keys back to that row,
// where they went to the row of the page shown.
TEST_F(KeyboardPathsWindowTest, AltThenEscapeOrSettingsClosedGiveTheSidebarRowItsKeysBack)
{
    ASSERT_TRUE(seedAlbumsInTheActiveWindow(2));
    SidebarPanelColumn* sidebar = root()->sidebar();
    QWidget* column = sidebar->widget();
    for (const int way : {0, 1, 2}) {
        const bool settingsWindow = way > 0;
        SCOPED_TRACE(way == 0 ? "the menu bar" : way == 1 ? "Settings" : "Settings, the keys asked back");
        column->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(settle([&] { return column->hasFocus() && sidebar->keyboardWidget(); }));
        QWidget* selected = sidebar->keyboardWidget();
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(column, Qt::Key_Down);
        QWidget* left = sidebar->keyboardWidget();
        ASSERT_TRUE(left);
        ASSERT_NE(left, selected);
        if (settingsWindow) {
            SettingsWindow* settingsShown = openSettings();
            ASSERT_TRUE(settingsShown);
            ASSERT_TRUE(settle([&] { return QApplication::focusWidget() && settingsShown->isAncestorOf(QApplication::focusWidget()); }));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            ASSERT_TRUE(settle([&] { return !settingsShown->isVisible(); }));
            window->activateWindow(); // as the desktop does once Settings is gone
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            if (way == 2) { // the hand-back of PageFocus::enterWhenActivated once the window is active
                column->clearFocus();
                column->setFocus(Qt::OtherFocusReason);
            }
        } else {
            QMenuBar* bar = qobject_cast<QMainWindow*>(window)->menuBar();
            QTest::keyPress(column, Qt::Key_Alt, Qt::AltModifier);
            QTest::keyRelease(column, Qt::Key_Alt, Qt::NoModifier);
            ASSERT_TRUE(bar->hasFocus()) << "focus on " << qPrintable(focusName());
            QTest::keyClick(bar, Qt::Key_Escape);
        }
        EXPECT_TRUE(settle([&] { return column->hasFocus(); })) << "focus on " << qPrintable(focusName());
        EXPECT_EQ(sidebar->keyboardWidget(), left) << "the keys on "
            << qPrintable(sidebar->keyboardWidget() ? sidebar->keyboardWidget()->accessibleName() : u"none"_qs);
        QTest::keyClick(column, Qt::Key_Home);
    }
}

} // namespace keyboard_paths_window_tests

namespace keyboard_paths_window_tests {

// The "No audio output" alert takes the keys on its OK and holds the window's shortcuts and menu
// bar as a card does, and Escape closes it. It opened with the keys left on the window behind it,
// and later, with the keys on its OK, Ctrl+Shift+S turned shuffle on and Ctrl+, opened Settings.
TEST_F(KeyboardPathsWindowTest, TheNoAudioOutputAlertTakesTheKeysAndEscapeClosesIt)
{
    const auto settingsShown = [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<SettingsWindow*>(top) && top->isVisible())
                return true;
        return false;
    };
    QMenuBar* menuBar = qobject_cast<QMainWindow*>(window)->menuBar();
    QTemporaryDir dir;
    Track track = test::makeTrack(1, 3);
    track.path = test::makeAudioFile(dir.path(), u"good.flac"_qs, u"sine=d=3"_qs);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    root()->sidebar()->widget()->setFocus(Qt::TabFocusReason);
    output.setUnavailableReason(u"No audio output device is available"_qs);
    app->playback().playAlbumTracks({track, track}, 0, true);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(settle([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == u"playbackProblemAlert" && top->isVisible())
                box = qobject_cast<QMessageBox*>(top);
        return box != nullptr;
    }));
    ASSERT_TRUE(settle([&] { return QApplication::focusWidget() == box->button(QMessageBox::Ok); }))
        << "focus on " << qPrintable(focusName());
    PlaybackEngine& engine = app->playback();
    const bool shuffle = engine.shuffleEnabled();
    EXPECT_FALSE(menuBar->isEnabled());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Comma, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(engine.shuffleEnabled(), shuffle) << "Ctrl+Shift+S acted behind the alert";
    EXPECT_FALSE(settingsShown()) << "Ctrl+, opened Settings over the alert";
    EXPECT_EQ(QApplication::focusWidget(), box->button(QMessageBox::Ok)) << "focus on " << qPrintable(focusName());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(settle([&] { return !box->isVisible(); }));
    EXPECT_TRUE(menuBar->isEnabled());
    // The same key acts once the alert is closed.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    root()->sidebar()->widget()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(settle([&] { return engine.shuffleEnabled() != shuffle; })) << "Ctrl+Shift+S did nothing on the window";
}

} // namespace keyboard_paths_window_tests

namespace keyboard_paths_window_tests {

// At 1900 wide an album opens in place under its tile: Tab from the tile goes into it, where it
// went first through the page's toolbar above the grid.
TEST_F(KeyboardPathsWindowTest, TabFromATileGoesIntoTheAlbumOpenedUnderIt)
{
    window->resize(1900, 1000);
    seedAlbums(6);
    clickSidebar(u"Albums"_qs);
    AlbumGridView* grid = nullptr;
    ASSERT_TRUE(settle([&] { return (grid = albumsGrid()) && grid->isVisible() && grid->isEnabled(); }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    grid->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Return);
    AlbumGridInlineExpansionPanel* panel = nullptr;
    ASSERT_TRUE(settle([&] {
        panel = grid->findChild<AlbumGridInlineExpansionPanel*>();
        return panel && panel->isVisible() && panel->findChild<QPushButton*>(u"albumPanelShuffle"_qs);
    })) << "no panel opened in place";
    EXPECT_FALSE(app->library().navigation.drill().has_value());
    grid->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid, Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus && panel->isAncestorOf(focus)) << "after the tile: " << qPrintable(focusName());
}

} // namespace keyboard_paths_window_tests

namespace keyboard_paths_window_tests {

// While a card is up over the window (the Remove sheet, a playback failure), the window's shortcuts
// and menus wait: Ctrl+F, typing and Ctrl+, leave the keys in the card, filter nothing and open
// nothing behind it, and the menu bar is greyed. Before, Ctrl+F took the keys to the search field
// behind the Remove sheet, what was typed then filtered the list, and Ctrl+, opened Settings.
TEST_F(KeyboardPathsWindowTest, ACardOverTheWindowHoldsTheWindowsShortcutsAndMenus)
{
    seedAlbums(2);
    clickSidebar(u"Albums"_qs);
    ASSERT_TRUE(settle([&] { return albumsGrid() && albumsGrid()->isVisible() && albumsGrid()->isEnabled(); }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QLineEdit* search = nullptr;
    for (QLineEdit* field : root()->findChildren<QLineEdit*>())
        if (field->isVisible() && field->accessibleName() == u"Search in Albums")
            search = field;
    ASSERT_TRUE(search);
    const auto settingsShown = [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<SettingsWindow*>(top) && top->isVisible())
                return true;
        return false;
    };
    // The keys the cards must hold do act on the window without one.
    albumsGrid()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(albumsGrid(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(settle([&] { return search->hasFocus(); })) << "Ctrl+F went to " << qPrintable(focusName());

    LibraryModel& model = app->library();
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<CardOverlay*()> card;
    };
    const Case cases[] = {
        {"Remove?",
         [&] { model.presentRemovalRequest(model.buildRemovalRequest(LibraryRemovalRequest::Album{u"Artist 0"_qs, u"Album 0"_qs, 2})); },
         [&]() -> CardOverlay* { return root()->removalOverlay(); }},
        {"playback failure",
         [&] {
             model.setPlaybackFailure(
                 PlaybackFailurePresentation{QUuid::createUuid(), std::nullopt, u"Couldn't play the song."_qs, false, false});
         },
         [&]() -> CardOverlay* { return root()->playbackFailureOverlay(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        albumsGrid()->setFocus(Qt::TabFocusReason);
        c.open();
        CardOverlay* card = nullptr;
        const auto inCard = [&] {
            QWidget* focus = QApplication::focusWidget();
            return card && focus && card->isAncestorOf(focus);
        };
        ASSERT_TRUE(settle([&] { return (card = c.card()) && card->isVisible() && inCard(); }))
            << "focus on " << qPrintable(focusName());
        EXPECT_FALSE(qobject_cast<QMainWindow*>(window)->menuBar()->isEnabled());
        // The player's chords find no shortcut here, and no button reads them as its plain key:
        // Ctrl+Right took the keys to "Remove" and Ctrl+Space pressed it.
        QWidget* first = QApplication::focusWidget();
        for (const Qt::Key arrow : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up})
            for (const Qt::KeyboardModifier chord : {Qt::ControlModifier, Qt::AltModifier})
                QTest::keyClick(QApplication::focusWidget(), arrow, chord);
        EXPECT_EQ(QApplication::focusWidget(), first) << "the keys went to " << qPrintable(focusName());
        // Tab walks every button of the card that acts (its Close too), and stays in it.
        QSet<QWidget*> reached;
        for (int i = 0; i < 12; ++i) {
            reached.insert(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        EXPECT_TRUE(inCard()) << "Tab left the card for " << qPrintable(focusName());
        for (QAbstractButton* each : card->findChildren<QAbstractButton*>())
            if (each->isVisible() && each->isEnabled())
                EXPECT_TRUE(reached.contains(each)) << "Tab never reached " << qPrintable(each->accessibleName().isEmpty() ? each->text() : each->accessibleName());
        for (QAbstractButton* each : card->findChildren<QAbstractButton*>()) {
            if (!each->isVisible() || !each->isEnabled())
                continue;
            each->setFocus(Qt::TabFocusReason);
            const bool checked = each->isChecked();
            for (const Qt::Key press : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
                QTest::keyClick(each, press, Qt::ControlModifier);
            QCoreApplication::processEvents();
            EXPECT_TRUE(card->isVisible() && each->isVisible()) << qPrintable(each->text()) << " was pressed";
            EXPECT_EQ(each->isChecked(), checked) << qPrintable(each->text());
        }
        first->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), u"Album"_qs);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Comma, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::AltModifier);
        scheduler.advance(0.1); // what the keys would have started runs now
        QCoreApplication::processEvents();
        EXPECT_TRUE(inCard()) << "focus on " << qPrintable(focusName());
        EXPECT_EQ(search->text(), QString());
        EXPECT_FALSE(settingsShown());
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a menu opened";
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        // Quit is never held: it is the way out whatever is shown.
        auto* main = qobject_cast<MainWindow*>(window);
        ASSERT_TRUE(main);
        QObject::disconnect(main, &MainWindow::quitRequested, nullptr, nullptr); // counted here, not acted on
        int quits = 0;
        const QMetaObject::Connection counted = QObject::connect(main, &MainWindow::quitRequested, [&] { ++quits; });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
        QObject::disconnect(counted);
        EXPECT_EQ(quits, 1) << "Ctrl+Q did not ask to quit";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(settle([&] { return !c.card() || !c.card()->isVisible(); }));
        EXPECT_TRUE(qobject_cast<QMainWindow*>(window)->menuBar()->isEnabled());
    }
}

} // namespace keyboard_paths_window_tests

namespace keyboard_paths_window_tests {

// The bar's "Playback options" reads as a button that opens something, expanded or collapsed;
// Space opens the strip and Tab goes on from it into Visualizer and Output, then back to the bar,
// and the strip stays open while the keys are on it. Before, the button read as a check box, Tab
// never reached the strip's tiles, and the strip closed under the keys five seconds after it opened.
TEST_F(KeyboardPathsWindowTest, TheBarsPlaybackOptionsOpenAStripTheKeysWalk)
{
    QTemporaryDir dir;
    Track track = test::makeTrack(1, 30);
    track.path = test::makeAudioFile(dir.path(), u"long.flac"_qs, u"sine=d=30"_qs);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    app->playback().playAlbumTracks({track}, 0, true);
    QAbstractButton* options = nullptr;
    ASSERT_TRUE(settle([&] {
        options = nullptr;
        for (auto* each : window->findChildren<QAbstractButton*>(u"playbackOptions"_qs))
            if (each->isVisible() && each->isEnabled())
                options = each;
        return options != nullptr;
    }));
    const auto read = [&] { return QAccessible::queryAccessibleInterface(options); };
    EXPECT_EQ(read()->role(), QAccessible::Button);
    EXPECT_TRUE(read()->state().expandable);
    EXPECT_FALSE(read()->state().checkable) << "read as a check box";
    EXPECT_TRUE(read()->state().collapsed);

    options->setFocus(Qt::TabFocusReason);
    QTest::keyClick(options, Qt::Key_Space);
    QWidget* strip = nullptr;
    ASSERT_TRUE(settle([&] { return (strip = window->findChild<QWidget*>(u"playbackExtrasPanel"_qs)) && strip->isVisible(); }));
    EXPECT_TRUE(read()->state().expanded);
    QStringList walked;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        walked << (focus && strip->isAncestorOf(focus) ? QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name)
                                                       : u"<bar>"_qs);
    }
    EXPECT_EQ(walked, (QStringList{u"Visualizer"_qs, u"Output"_qs, u"<bar>"_qs}));

    // Held open while the keys are on it; the pointer's five seconds once they leave.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(strip->isAncestorOf(QApplication::focusWidget()));
    scheduler.advance(6);
    QCoreApplication::processEvents();
    EXPECT_TRUE(strip->isVisible()) << "closed under the keys";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(settle([&] { return !read()->state().expanded; })) << "still open after the keys left";
}

} // namespace keyboard_paths_window_tests

namespace keyboard_paths_window_tests {

// Up and Down on a link of the Genres list move the keys to the control above or below and keep
// it in sight. Before, each Up scrolled the page under the focused link until it went below the
// window's edge.
TEST_F(KeyboardPathsWindowTest, ArrowsOnAGenresListLinkMoveTheKeysAndKeepThemInSight)
{
    seedAlbums(14);
    clickSidebar(u"Genres"_qs);
    BrowseTagsView* tags = nullptr;
    ASSERT_TRUE(settle([&] {
        for (BrowseTagsView* each : root()->findChildren<BrowseTagsView*>())
            if (each->isVisible())
                tags = each;
        return tags != nullptr;
    }));
    tags->setViewMode(BrowseTagViewMode::list);
    GenreListAlbumsColumn* column = nullptr;
    ASSERT_TRUE(settle([&] {
        for (GenreListAlbumsColumn* each : root()->findChildren<GenreListAlbumsColumn*>())
            if (each->isVisible() && each->scrollArea().verticalScrollBar()->maximum() > 0)
                column = each;
        return column != nullptr;
    }));
    QWidget* viewport = column->scrollArea().viewport();
    // A list in sight by its current row.
    const auto inSight = [viewport](QWidget* widget) {
        QRect at(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
        if (auto* list = qobject_cast<QAbstractItemView*>(widget))
            at = list->visualRect(list->currentIndex()).translated(list->viewport()->mapTo(viewport, QPoint(0, 0)));
        return widget->isVisible() && viewport->rect().contains(at);
    };
    // The lowest link in sight, near the viewport's bottom edge.
    QWidget* link = nullptr;
    ASSERT_TRUE(settle([&] {
        for (GenreListAlbumPanel* panel : column->findChildren<GenreListAlbumPanel*>())
            for (QWidget* each : {&panel->titleLink(), &panel->artistLink()})
                if (inSight(each) && (!link || each->mapTo(viewport, QPoint()).y() > link->mapTo(viewport, QPoint()).y()))
                    link = each;
        return link != nullptr;
    }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    link->setFocus(Qt::TabFocusReason);
    QList<QWidget*> visited{link};
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}) {
        SCOPED_TRACE(key == Qt::Key_Up ? "Up" : "Down");
        QTest::keyClick(QApplication::focusWidget(), key);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && column->isAncestorOf(focus)) << "focus on " << qPrintable(focusName());
        EXPECT_TRUE(inSight(focus)) << qPrintable(focusName()) << " out of sight";
        visited.append(focus);
    }
    EXPECT_NE(visited.at(1), link) << "Up left the keys on the link";
    EXPECT_EQ(visited.at(3)->mapTo(viewport, QPoint()).y() < link->mapTo(viewport, QPoint()).y(), true) << "Up did not go up";
}

} // namespace keyboard_paths_window_tests

namespace keyboard_paths_window_tests {

// Tab walks a page's toolbar left to right as it reads: on Albums Play, Shuffle, Search, Sort; on
// Genres the Grid/List switch first. Before, Sort came before Search and Genres' switch after it.
TEST_F(KeyboardPathsWindowTest, TabWalksTheToolbarAsItReads)
{
    ASSERT_TRUE(seedAlbumsInTheActiveWindow(3));
    for (const QString& section : {u"Albums"_qs, u"Genres"_qs}) {
        SCOPED_TRACE(section.toStdString());
        clickSidebar(section);
        QWidget* toolbar = nullptr;
        ASSERT_TRUE(settle([&] {
            toolbar = nullptr;
            for (auto* each : root()->findChildren<BrowseToolbarPrimaryActions*>())
                if (each->isVisible() && each->isEnabled())
                    toolbar = each;
            return toolbar && PageFocus::firstStop(toolbar);
        }));
        // Genres' Grid/List switch stands beside the cluster in the strip's content.
        if (toolbar->parentWidget()->objectName() == u"genresToolbar")
            toolbar = toolbar->parentWidget();
        QWidget* first = PageFocus::firstStop(toolbar);
        first->setFocus(Qt::TabFocusReason);
        QList<QWidget*> stops;
        for (QWidget* focus = first; focus && toolbar->isAncestorOf(focus) && stops.size() < 12; focus = QApplication::focusWidget()) {
            stops.append(focus);
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        ASSERT_GE(stops.size(), 3) << "the toolbar's stops";
        QStringList read;
        for (QWidget* stop : stops)
            read << u"%1@%2"_qs.arg(QAccessible::queryAccessibleInterface(stop)->text(QAccessible::Name))
                        .arg(stop->mapTo(toolbar, QPoint()).x());
        for (qsizetype i = 1; i < stops.size(); ++i)
            EXPECT_LT(stops.at(i - 1)->mapTo(toolbar, QPoint()).x(), stops.at(i)->mapTo(toolbar, QPoint()).x())
                << qPrintable(read.join(u" → "_qs));
    }
}

} // namespace keyboard_paths_window_tests

namespace keyboard_paths_window_tests {

// Tab from the sidebar goes as the window reads: the page's toolbar, the page, its tile-size slider,
// then the playback bar. Before, it crossed the slider and the bar before the page, and the toolbar
// came after the page.
TEST_F(KeyboardPathsWindowTest, TabFromTheSidebarGoesThroughThePageBeforeTheSliderAndTheBar)
{
    QTemporaryDir dir;
    Track track = test::makeTrack(1, 30);
    track.path = test::makeAudioFile(dir.path(), u"long.flac"_qs, u"sine=d=30"_qs);
    seedAlbums(3);
    clickSidebar(u"Albums"_qs);
    ASSERT_TRUE(settle([&] { return albumsGrid() && albumsGrid()->isVisible() && albumsGrid()->isEnabled(); }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    app->playback().playAlbumTracks({track}, 0, true);
    auto* router = root()->findChild<MainSurfaceRouter*>();
    ASSERT_TRUE(router && router->tileSizeSlider());
    ASSERT_TRUE(settle([&] { return router->tileSizeSlider()->isVisible(); }));
    QWidget* bar = nullptr;
    ASSERT_TRUE(settle([&] {
        for (auto* each : window->findChildren<QAbstractButton*>(u"playbackOptions"_qs))
            if (each->isVisible() && each->isEnabled())
                bar = each->parentWidget();
        return bar != nullptr;
    }));
    const auto region = [&](QWidget* w) -> QString {
        if (!w)
            return u"nothing"_qs;
        if (root()->sidebar()->isAncestorOf(w))
            return u"sidebar"_qs;
        if (root()->toolbarStrip()->isAncestorOf(w))
            return u"toolbar"_qs;
        if (router->tileSizeSlider()->isAncestorOf(w) || w == router->tileSizeSlider())
            return u"slider"_qs;
        if (router->isAncestorOf(w))
            return u"page"_qs;
        if (bar->isAncestorOf(w) || bar->parentWidget()->isAncestorOf(w))
            return u"bar"_qs;
        return QString::fromLatin1(w->metaObject()->className());
    };
    root()->sidebar()->widget()->setFocus(Qt::TabFocusReason);
    QStringList regions{u"sidebar"_qs};
    for (int i = 0; i < 80 && regions.size() < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QString now = region(QApplication::focusWidget());
        if (regions.last() != now)
            regions << now;
    }
    EXPECT_EQ(regions.mid(0, 6), (QStringList{u"sidebar"_qs, u"toolbar"_qs, u"page"_qs, u"slider"_qs, u"bar"_qs, u"sidebar"_qs}));
}

} // namespace keyboard_paths_window_tests

namespace keyboard_paths_window_tests {

// In Genres' list, Tab from the window's sidebar reaches the genre list, Down and Up choose the next
// genre and the albums beside it follow. The list took the keys only once clicked, so no other genre
// could be chosen from the keys.
TEST_F(KeyboardPathsWindowTest, TabReachesTheGenresListWhereArrowsChooseAGenreAndThePageFollows)
{
    seedAlbums(4, 1, {u"Ambient"_qs, u"Jazz"_qs});
    clickSidebar(u"Genres"_qs);
    BrowseTagsView* tags = nullptr;
    ASSERT_TRUE(settle([&] {
        for (BrowseTagsView* each : root()->findChildren<BrowseTagsView*>())
            if (each->isVisible())
                tags = each;
        return tags != nullptr;
    }));
    tags->setViewMode(BrowseTagViewMode::list);
    TagListView* list = nullptr;
    GenreListAlbumsColumn* column = nullptr;
    ASSERT_TRUE(settle([&] {
        list = root()->findChild<TagListView*>(u"genreListSidebarRows"_qs);
        column = root()->findChild<GenreListAlbumsColumn*>();
        return list && list->isVisible() && column && column->isVisible() && !column->albums().isEmpty();
    }));
    LibraryModel& model = app->library();
    const auto shownGenre = [&] {
        QSet<QString> albums;
        for (const AlbumSummary& album : column->albums())
            albums.insert(album.album);
        if (albums == QSet<QString>{u"Album 0"_qs, u"Album 2"_qs})
            return u"Ambient"_qs;
        if (albums == QSet<QString>{u"Album 1"_qs, u"Album 3"_qs})
            return u"Jazz"_qs;
        return u"?"_qs;
    };
    ASSERT_TRUE(settle([&] { return model.genreListSelection() == u"Ambient"_qs && shownGenre() == u"Ambient"_qs; }))
        << qPrintable(model.genreListSelection().value_or(u"none"_qs));

    // A current row reads as focused to a reader: none while the keys are elsewhere.
    EXPECT_FALSE(list->currentIndex().isValid());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    root()->sidebar()->widget()->setFocus(Qt::TabFocusReason);
    QStringList passed;
    for (int i = 0; i < 30 && QApplication::focusWidget() != list; ++i) {
        passed << focusName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), list) << "Tab went through " << qPrintable(passed.join(u", "_qs));

    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_TRUE(settle([&] { return model.genreListSelection() == u"Jazz"_qs && shownGenre() == u"Jazz"_qs; }))
        << "Down chose " << qPrintable(model.genreListSelection().value_or(u"none"_qs)) << ", the page shows "
        << qPrintable(shownGenre());
    // The reader hears the chosen genre as the list's current item.
    EXPECT_EQ(list->currentIndex().data(Qt::DisplayRole).toString(), u"Jazz"_qs);
    EXPECT_EQ(QApplication::focusWidget(), list);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_TRUE(settle([&] { return model.genreListSelection() == u"Ambient"_qs && shownGenre() == u"Ambient"_qs; }));
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), list);
    EXPECT_FALSE(list->currentIndex().isValid()) << "the list still claims the keys";
}

} // namespace keyboard_paths_window_tests

namespace keyboard_paths_window_tests {

// The Menu key and Shift+F10 on a library folder's sidebar row open the folder's menu on its first
// item, as a right click on the row opens it; they did nothing.
TEST_F(KeyboardPathsWindowTest, TheMenuKeysOnASidebarFolderRowOpenItsMenu)
{
    seedAlbums(1);
    SidebarRow* folder = nullptr;
    ASSERT_TRUE(settle([&] { return (folder = root()->sidebar()->row(u"M"_qs)) && folder->isVisible(); }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    struct Press {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Press& press : {Press{"Menu", Qt::Key_Menu, {}}, Press{"Shift+F10", Qt::Key_F10, Qt::ShiftModifier}}) {
        SCOPED_TRACE(press.name);
        root()->sidebar()->widget()->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 30 && !folder->isKeyboardCurrent(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        ASSERT_TRUE(folder->isKeyboardCurrent()) << "Down never reached the folder's row";
        QTest::keyClick(QApplication::focusWidget(), press.key, press.modifiers);
        QMenu* menu = nullptr;
        ASSERT_TRUE(settle([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) && menu->activeAction(); }))
            << (menu ? "the menu opened on no item" : "no menu opened");
        QAction* first = nullptr;
        for (QAction* action : menu->actions())
            if (!first && action->isVisible() && action->isEnabled() && !action->isSeparator())
                first = action;
        EXPECT_EQ(menu->activeAction(), first);
        menu->close();
        ASSERT_TRUE(settle([] { return QApplication::activePopupWidget() == nullptr; }));
    }
}

} // namespace keyboard_paths_window_tests

namespace keyboard_paths_window_tests {

// After the Remove sheet removes the album whose tile had the keys, the keys stand on the tile now
// in its place, which a reader hears; they were left on the bare grid, read as the whole list.
TEST_F(KeyboardPathsWindowTest, AfterARemovalTheKeysStandOnTheTileInItsPlace)
{
    seedAlbums(3);
    clickSidebar(u"Albums"_qs);
    AlbumGridView* grid = nullptr;
    ASSERT_TRUE(settle([&] { return (grid = albumsGrid()) && grid->isVisible() && grid->state().gridAlbums().size() == 3; }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    grid->setFocus(Qt::TabFocusReason);
    const QList<AlbumSummary> before = grid->state().gridAlbums();
    ASSERT_TRUE(grid->isKeyTile(before.at(0).albumKey));
    QTest::keyClick(grid, Qt::Key_Right);
    ASSERT_TRUE(grid->isKeyTile(before.at(1).albumKey));

    LibraryModel& model = app->library();
    model.presentRemovalRequest(
        model.buildRemovalRequest(LibraryRemovalRequest::Album{before.at(1).artist, before.at(1).album, 2}));
    LibraryRemovalConfirmationOverlay* sheet = nullptr;
    ASSERT_TRUE(settle([&] { return (sheet = root()->removalOverlay()) && sheet->isVisible(); }));
    sheet->sheet()->confirmButton()->click();
    ASSERT_TRUE(settle([&] { return grid->state().gridAlbums().size() == 2 && !(root()->removalOverlay() && root()->removalOverlay()->isVisible()); }));
    ASSERT_TRUE(settle([&] { return grid->hasFocus(); })) << "focus on " << qPrintable(focusName());
    EXPECT_TRUE(grid->isKeyTile(before.at(2).albumKey)) << "the keys are on no tile";
}

// Albums apart removed together, the keys on one between them: the keys go to the first tile after
// it still listed, where they went as many tiles on as it stood and passed over two albums.
TEST_F(KeyboardPathsWindowTest, AfterARemovalOfAlbumsApartTheKeysStandOnTheNextTileLeft)
{
    seedAlbums(8);
    clickSidebar(u"Albums"_qs);
    AlbumGridView* grid = nullptr;
    ASSERT_TRUE(settle([&] { return (grid = albumsGrid()) && grid->isVisible() && grid->state().gridAlbums().size() == 8; }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    grid->setFocus(Qt::TabFocusReason);
    const QList<AlbumSummary> before = grid->state().gridAlbums();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(grid, Qt::Key_Right);
    ASSERT_TRUE(grid->isKeyTile(before.at(3).albumKey));

    LibraryModel& model = app->library();
    model.presentRemovalRequest(model.buildRemovalRequest(LibraryRemovalRequest::Albums{before.at(1), before.at(3), before.at(5)}));
    LibraryRemovalConfirmationOverlay* sheet = nullptr;
    ASSERT_TRUE(settle([&] { return (sheet = root()->removalOverlay()) && sheet->isVisible(); }));
    sheet->sheet()->confirmButton()->click();
    ASSERT_TRUE(settle([&] { return grid->state().gridAlbums().size() == 5 && !(root()->removalOverlay() && root()->removalOverlay()->isVisible()); }));
    ASSERT_TRUE(settle([&] { return grid->hasFocus(); })) << "focus on " << qPrintable(focusName());
    QString on;
    for (const AlbumSummary& album : grid->state().gridAlbums())
        if (grid->isKeyTile(album.albumKey))
            on = album.album;
    EXPECT_EQ(on, before.at(4).album);
}

} // namespace keyboard_paths_window_tests

namespace keyboard_paths_window_tests {

class SongRowKeysTest : public KeyboardPathsWindowTest {
protected:
    // That many albums in the active window, the keys on the first of the Songs table's rows.
    ConfigurableTrackTable* keysOnTheFirstSongsRow(int albums, int rows)
    {
        if (!seedAlbumsInTheActiveWindow(albums))
            return nullptr;
        ConfigurableTrackTable* table = songsTable(rows);
        if (table) {
            table->setFocus(Qt::TabFocusReason);
            QTest::keyClick(table, Qt::Key_Home, Qt::ControlModifier);
        }
        return table;
    }
    ConfigurableTrackTable* songsTable(int rows)
    {
        clickSidebar(u"Songs"_qs);
        ConfigurableTrackTable* table = nullptr;
        settle([&] {
            for (ConfigurableTrackTable* each : root()->findChildren<ConfigurableTrackTable*>())
                if (each->isVisible() && each->rows().rowCount() == rows && each->rows().trackAt(rows - 1))
                    table = each;
            return table != nullptr;
        });
        return table;
    }
    // The second album's page, opened from its tile; its song list.
    TrackRowListSurface* albumPageSongs()
    {
        clickSidebar(u"Albums"_qs);
        AlbumGridView* grid = nullptr;
        if (!settle([&] { return (grid = albumsGrid()) && grid->isVisible() && grid->isEnabled(); }))
            return nullptr;
        grid->setFocus(Qt::TabFocusReason);
        QTest::keyClick(grid, Qt::Key_Right);
        QTest::keyClick(grid, Qt::Key_Return);
        TrackRowListSurface* list = nullptr;
        settle([&] {
            for (TrackRowListSurface* each : root()->findChildren<TrackRowListSurface*>())
                if (each->isVisible() && each->rowCount() > 0 && each->window() == window)
                    list = each;
            return list != nullptr;
        });
        return list;
    }
    // The Menu key as the desktop delivers it (the key, then a keyboard context menu event to the
    // focused control), or Shift+F10.
    static void pressMenuKeys(bool shiftF10)
    {
        QWidget* focus = QApplication::focusWidget();
        if (shiftF10) {
            QTest::keyClick(focus, Qt::Key_F10, Qt::ShiftModifier);
            return;
        }
        QTest::keyClick(focus, Qt::Key_Menu);
        const QPoint at = focus->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at));
        QApplication::sendEvent(focus, &event);
    }
    // The shown menu's active item, once it has one.
    // Menu key on the focused row, then "Edit Track Metadata…": the sheet once its form is up, else none.
    TrackMetadataEditorView* tagEditorFromRowMenu()
    {
        pressMenuKeys(false);
        QMenu* menu = nullptr;
        openedMenuItem(&menu);
        if (!menu)
            return nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == u"Edit Track Metadata\u2026"_qs)
                menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
        TrackMetadataEditorView* sheet = nullptr;
        settle([&] { return (sheet = root()->metadataEditorSheet()) && sheet->isVisible() && sheet->field(u"Title"_qs); });
        return sheet;
    }
    QAction* openedMenuItem(QMenu** shown = nullptr)
    {
        QMenu* menu = nullptr;
        settle([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) && menu->activeAction(); });
        if (shown)
            *shown = menu;
        return menu ? menu->activeAction() : nullptr;
    }
    static QAction* firstItem(QMenu* menu)
    {
        for (QAction* action : menu->actions())
            if (action->isVisible() && action->isEnabled() && !action->isSeparator())
                return action;
        return nullptr;
    }
    void closeMenus()
    {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        settle([] { return QApplication::activePopupWidget() == nullptr; });
    }
    // Chooses the open menu's "Remove…" (or the item named), then the sheet's Remove.
    bool removeFromTheMenu(QMenu* menu, const QString& item = u"Remove\u2026"_qs)
    {
        QAction* remove = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == item)
                remove = action;
        if (!remove)
            return false;
        menu->setActiveAction(remove);
        QTest::keyClick(menu, Qt::Key_Return);
        LibraryRemovalConfirmationOverlay* sheet = nullptr;
        if (!settle([&] { return (sheet = root()->removalOverlay()) && sheet->isVisible(); }))
            return false;
        sheet->sheet()->confirmButton()->click();
        return settle([&] { return !(root()->removalOverlay() && root()->removalOverlay()->isVisible()); });
    }
};

// The Menu key and Shift+F10 on a song row (Songs, an album's page) open the row's menu on its first
// item, which a reader hears; it opened on no item, the reader left on the row.
TEST_F(SongRowKeysTest, TheMenuKeysOnASongRowOpenItsMenuOnItsFirstItem)
{
    ASSERT_TRUE(seedAlbumsInTheActiveWindow(3));
    for (const bool onAlbumPage : {false, true}) {
        QWidget* rows = nullptr;
        if (onAlbumPage) {
            rows = albumPageSongs();
        } else if (ConfigurableTrackTable* table = songsTable(6)) {
            rows = table;
            table->setFocus(Qt::TabFocusReason);
            QTest::keyClick(table, Qt::Key_Down);
        }
        ASSERT_TRUE(rows) << (onAlbumPage ? "no album page" : "no Songs table");
        for (const bool shiftF10 : {false, true}) {
            SCOPED_TRACE(std::string(onAlbumPage ? "album page, " : "Songs, ") + (shiftF10 ? "Shift+F10" : "Menu"));
            rows->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(rows->hasFocus()) << qPrintable(focusName());
            pressMenuKeys(shiftF10);
            QMenu* menu = nullptr;
            QAction* active = openedMenuItem(&menu);
            ASSERT_TRUE(menu) << "no menu opened";
            EXPECT_EQ(menu->windowTitle(), u"Track menu"_qs);
            EXPECT_TRUE(active && active == firstItem(menu)) << "opened on " << (active ? qPrintable(active->text()) : "no item");
            closeMenus();
        }
    }
}

// After the Remove sheet removes the song whose row had the keys, the keys stand on the row now in
// its place (or the last row), which a reader hears; they were left on the bare list or table.
TEST_F(SongRowKeysTest, AfterARemovalTheKeysStandOnTheSongRowInItsPlace)
{
    ASSERT_TRUE(seedAlbumsInTheActiveWindow(3));
    {
        SCOPED_TRACE("album page");
        TrackRowListSurface* list = albumPageSongs();
        ASSERT_TRUE(list);
        ASSERT_EQ(list->rowCount(), 2);
        list->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(list->keyRow(), 0);
        const qint64 next = list->rowAt(1).track.id;
        pressMenuKeys(false);
        QMenu* menu = nullptr;
        openedMenuItem(&menu);
        ASSERT_TRUE(menu);
        ASSERT_TRUE(removeFromTheMenu(menu));
        ASSERT_TRUE(settle([&] { return list->rowCount() == 1; }));
        ASSERT_TRUE(settle([&] { return list->hasFocus(); })) << "focus on " << qPrintable(focusName());
        EXPECT_EQ(list->keyRow(), 0);
        EXPECT_EQ(list->rowAt(0).track.id, next);
    }
    SCOPED_TRACE("Songs");
    ConfigurableTrackTable* table = songsTable(5);
    ASSERT_TRUE(table);
    table->setFocus(Qt::TabFocusReason);
    QTest::keyClick(table, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(table, Qt::Key_Down);
    // A row in the middle twice, then the last.
    for (const bool last : {false, false, true}) {
        if (last)
            QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
        const int row = table->currentIndex().row();
        const int count = table->rows().rowCount();
        ASSERT_TRUE(row > 0 && table->rows().trackAt(row)) << row;
        ASSERT_EQ(last, row == count - 1);
        const qint64 next = table->rows().trackAt(last ? row - 1 : row + 1)->id;
        pressMenuKeys(false);
        QMenu* menu = nullptr;
        openedMenuItem(&menu);
        ASSERT_TRUE(menu);
        ASSERT_TRUE(removeFromTheMenu(menu));
        ASSERT_TRUE(settle([&] { return table->rows().rowCount() == count - 1 && table->rows().trackAt(count - 2); }));
        ASSERT_TRUE(settle([&] { return table->hasFocus(); })) << "focus on " << qPrintable(focusName());
        EXPECT_EQ(table->currentIndex().row(), last ? row - 1 : row);
        const Track* now = table->rows().trackAt(table->currentIndex().row());
        EXPECT_TRUE(now && now->id == next) << "the keys are on no row, or not on the song now in the removed one's place";
    }
}

// Albums apart removed together while the keys stand on a song of one in Songs: the keys go to the
// first song after it still listed, where they went as many rows on as they stood and passed over
// the songs between.
TEST_F(SongRowKeysTest, AfterARemovalOfSongsApartTheKeysStandOnTheNextSongLeft)
{
    seedAlbums(5);
    clickSidebar(u"Albums"_qs);
    AlbumGridView* grid = nullptr;
    ASSERT_TRUE(settle([&] { return (grid = albumsGrid()) && grid->state().gridAlbums().size() == 5; }));
    const QList<AlbumSummary> albums = grid->state().gridAlbums();
    const QSet<QString> removed{albums.at(1).album, albums.at(3).album};
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ConfigurableTrackTable* table = songsTable(10);
    ASSERT_TRUE(table);
    table->setFocus(Qt::TabFocusReason);
    QTest::keyClick(table, Qt::Key_Home, Qt::ControlModifier);
    // The keys on the second removed song from the top, with a removed one above it.
    int keysRow = -1;
    for (int row = 0, seen = 0; row < 10 && keysRow < 0; ++row)
        if (removed.contains(table->rows().trackAt(row)->album) && ++seen == 2)
            keysRow = row;
    ASSERT_GT(keysRow, 0);
    for (int i = 0; i < keysRow; ++i)
        QTest::keyClick(table, Qt::Key_Down);
    ASSERT_EQ(table->currentIndex().row(), keysRow);
    qint64 next = -1;
    for (int row = keysRow + 1; row < 10 && next < 0; ++row)
        if (!removed.contains(table->rows().trackAt(row)->album))
            next = table->rows().trackAt(row)->id;
    ASSERT_GT(next, 0) << "no song left after the keys";

    LibraryModel& model = app->library();
    model.presentRemovalRequest(model.buildRemovalRequest(LibraryRemovalRequest::Albums{albums.at(1), albums.at(3)}));
    LibraryRemovalConfirmationOverlay* sheet = nullptr;
    ASSERT_TRUE(settle([&] { return (sheet = root()->removalOverlay()) && sheet->isVisible(); }));
    sheet->sheet()->confirmButton()->click();
    ASSERT_TRUE(settle([&] { return table->rows().rowCount() == 6 && table->rows().trackAt(5)
                                    && !(root()->removalOverlay() && root()->removalOverlay()->isVisible()); }));
    ASSERT_TRUE(settle([&] { return table->hasFocus(); })) << "focus on " << qPrintable(focusName());
    const Track* now = table->rows().trackAt(table->currentIndex().row());
    EXPECT_TRUE(now && now->id == next) << "the keys are on " << (now ? qPrintable(now->title) : "no row");
}

// Playlists removed by another surface while the keys stand on a sidebar playlist: the keys stay on
// theirs, else go to the first after it still listed, else the last before it; they kept their
// place and stood on another playlist.
TEST_F(SongRowKeysTest, PlaylistsRemovedElsewhereLeaveTheSidebarKeysOnTheirsElseTheNextLeft)
{
    seedAlbums(1);
    clickSidebar(u"Songs"_qs);
    LibraryModel& model = app->library();
    const QStringList names{u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs, u"E"_qs, u"F"_qs, u"G"_qs};
    for (const QString& name : names)
        (void)model.createPlaylist(name);
    SidebarPanelColumn* sidebar = root()->sidebar();
    ASSERT_TRUE(settle([&] { return sidebar->row(u"G"_qs) && model.playlists().size() == 7; }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    struct Case {
        const char* name;
        QString keysOn;
        QStringList deleted;
        QString keysAfter;
    };
    const QList<Case> cases{{"one before the keys", u"C"_qs, {u"A"_qs}, u"C"_qs},
                            {"one before and the keys' own", u"E"_qs, {u"B"_qs, u"E"_qs}, u"F"_qs},
                            {"the keys' own and every one after", u"G"_qs, {u"F"_qs, u"G"_qs}, u"D"_qs}};
    const auto keysTitle = [&] {
        auto* shown = qobject_cast<SidebarRow*>(sidebar->keyboardWidget());
        return shown ? shown->title() : u"nothing"_qs;
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        SidebarRow* row = sidebar->row(each.keysOn);
        ASSERT_TRUE(row);
        sidebar->widget()->setFocus(Qt::TabFocusReason);
        for (const Qt::Key step : {Qt::Key_Up, Qt::Key_Down})
            for (int i = 0; i < 40 && sidebar->keyboardWidget() != row; ++i)
                QTest::keyClick(sidebar->widget(), step);
        ASSERT_EQ(sidebar->keyboardWidget(), row) << "keys on " << qPrintable(keysTitle());
        for (const QString& name : each.deleted)
            for (const Playlist& playlist : model.playlists())
                if (playlist.name == name) {
                    model.deletePlaylist(playlist);
                    break;
                }
        EXPECT_TRUE(settle([&] {
            return !sidebar->row(each.deleted.constLast()) && sidebar->widget()->hasFocus() && keysTitle() == each.keysAfter;
        })) << "keys on " << qPrintable(keysTitle()) << ", focus on " << qPrintable(focusName());
    }
}

} // namespace keyboard_paths_window_tests

namespace keyboard_paths_window_tests {

// On Albums and Artists the header's Play and Shuffle, drawn above the tiles, come before the tiles
// in Tab order; they came after the first tile.
TEST_F(KeyboardPathsWindowTest, TheGridHeadersPlayAndShuffleComeBeforeTheTiles)
{
    ASSERT_TRUE(seedAlbumsInTheActiveWindow(3));
    for (const QString& section : {u"Albums"_qs, u"Artists"_qs}) {
        SCOPED_TRACE(section.toStdString());
        clickSidebar(section);
        QAbstractScrollArea* grid = nullptr;
        QAbstractButton* play = nullptr;
        QAbstractButton* shuffle = nullptr;
        ASSERT_TRUE(settle([&] {
            grid = nullptr;
            if (section == u"Albums")
                grid = albumsGrid();
            else
                for (ArtistGridView* each : root()->findChildren<ArtistGridView*>())
                    if (each->isVisible())
                        grid = each;
            if (!grid || !grid->isVisible())
                return false;
            for (QAbstractButton* button : grid->findChildren<QAbstractButton*>()) {
                const QString name = QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name);
                if (button->isVisible() && button->isEnabled() && name == u"Play "_qs + section)
                    play = button;
                if (button->isVisible() && button->isEnabled() && name == u"Shuffle all, "_qs + section)
                    shuffle = button;
            }
            return play && shuffle;
        })) << "the header's Play and Shuffle all";
        grid->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(grid->hasFocus());
        QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), shuffle) << "Shift+Tab from the tiles: " << qPrintable(focusName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), play) << "then: " << qPrintable(focusName());
        // Tab from Play goes through the header (a menu button may follow Shuffle) to the tiles.
        play->setFocus(Qt::TabFocusReason);
        QTest::keyClick(play, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), shuffle) << "Tab from Play: " << qPrintable(focusName());
        for (int i = 0; i < 4 && QApplication::focusWidget() != grid && grid->isAncestorOf(QApplication::focusWidget()); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), grid) << "Tab from the header: " << qPrintable(focusName());
        // The Menu keys on the header's buttons open no tile's menu (they opened the first tile's,
        // Remove in it); on the tiles they open the tile's.
        const auto menuKeys = [](QWidget* focus, bool shiftF10) {
            if (shiftF10) {
                QTest::keyClick(focus, Qt::Key_F10, Qt::ShiftModifier);
            } else {
                QTest::keyClick(focus, Qt::Key_Menu);
                const QPoint at = focus->rect().center();
                QContextMenuEvent event(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at));
                QApplication::sendEvent(focus, &event);
            }
            QCoreApplication::processEvents();
        };
        for (const bool shiftF10 : {false, true})
            for (QAbstractButton* button : {play, shuffle}) {
                button->setFocus(Qt::TabFocusReason);
                menuKeys(button, shiftF10);
                QWidget* popup = QApplication::activePopupWidget();
                EXPECT_EQ(popup, nullptr) << (shiftF10 ? "Shift+F10" : "Menu") << " on " << qPrintable(focusName());
                if (popup)
                    popup->close();
            }
        grid->setFocus(Qt::TabFocusReason);
        menuKeys(grid, false);
        EXPECT_TRUE(settle([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }))
            << "the tile's menu from the keys";
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }
}

} // namespace keyboard_paths_window_tests

namespace keyboard_paths_window_tests {

// A click on a sidebar row leaves the keys on that row, which a reader hears and the Menu key opens
// the menu of; they stood on the whole sidebar, and the Menu key did nothing.
TEST_F(SongRowKeysTest, AClickedSidebarRowHasTheKeys)
{
    seedAlbums(1);
    (void)app->library().createPlaylist(u"Mix"_qs);
    SidebarRow* row = nullptr;
    ASSERT_TRUE(settle([&] { return (row = root()->sidebar()->row(u"Mix"_qs)) && row->isVisible(); }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
    ASSERT_TRUE(settle([&] { return (row = root()->sidebar()->row(u"Mix"_qs)) && row->isKeyboardCurrent(); }))
        << "focus on " << qPrintable(focusName());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(row)->state().focused);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Menu);
    QMenu* menu = nullptr;
    QAction* active = openedMenuItem(&menu);
    ASSERT_TRUE(menu) << "the Menu key opened nothing";
    EXPECT_EQ(menu->windowTitle(), u"Playlist menu"_qs);
    EXPECT_TRUE(active && active == firstItem(menu));
    closeMenus();
}

// The tag editor closed by a click on its Close gives the keys back to the song row, and the Menu
// key there, as X delivers it (the keyboard's context menu event before the key itself), opens the
// row's menu on its first item. It opened on no item: the click still counted as the last input
// when the menu showed. After an edit that moves the song in the sorted list, the keys follow it:
// they stood on the row in its old place, another song, which Remove… then offered.
TEST_F(SongRowKeysTest, TheKeysStayWithTheSongTheTagEditorWasClosedOn)
{
    ConfigurableTrackTable* table = keysOnTheFirstSongsRow(3, 6);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->currentIndex().row(), 0);
    const qint64 edited = table->rows().trackAt(0)->id;
    const auto openEditor = [&] { return tagEditorFromRowMenu(); };
    // X's order for the Menu key: the context menu event, then the key, which the open menu takes.
    const auto pressMenuKeyAsX = [] {
        QWidget* focus = QApplication::focusWidget();
        const QPoint at = focus->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at));
        QApplication::sendEvent(focus, &event);
        QWidget* popup = QApplication::activePopupWidget();
        QTest::keyClick(popup ? popup : focus, Qt::Key_Menu);
    };

    TrackMetadataEditorView* sheet = openEditor();
    ASSERT_TRUE(sheet);
    QAbstractButton* close = nullptr;
    for (QAbstractButton* each : sheet->findChildren<QAbstractButton*>())
        if (each->accessibleName() == u"Close" && each->isVisible())
            close = each;
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return !root()->metadataEditorSheet() && table->hasFocus(); })) << "focus on " << qPrintable(focusName());
    pressMenuKeyAsX();
    QMenu* menu = nullptr;
    QAction* active = openedMenuItem(&menu);
    ASSERT_TRUE(menu) << "the Menu key opened nothing";
    EXPECT_TRUE(active && active == firstItem(menu)) << "the menu opened on no item";
    closeMenus();

    // Retitled to sort last: the keys go with it.
    ASSERT_TRUE(settle([&] { return table->hasFocus(); }));
    sheet = openEditor();
    ASSERT_TRUE(sheet);
    QLineEdit* title = sheet->field(u"Title"_qs);
    title->selectAll();
    QTest::keyClicks(title, u"Zed"_qs);
    ASSERT_TRUE(sheet->saveButton()->isEnabled());
    QTest::keyClick(title, Qt::Key_Return);
    const int last = table->rows().rowCount() - 1;
    ASSERT_TRUE(settle([&] {
        const Track* moved = table->rows().trackAt(last);
        return moved && moved->id == edited && moved->title == u"Zed";
    })) << "the edit was not saved";
    // The editor stays open on the saved song until Escape.
    QPointer<TrackMetadataEditorView> open = sheet;
    ASSERT_TRUE(settle([&] { return !open || (!open->field(u"Title"_qs)->isReadOnly() && open->cancelButton()->isEnabled()); }))
        << "still saving";
    if (open)
        QTest::keyClick(open->focusWidget() ? open->focusWidget() : open.data(), Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return !root()->metadataEditorSheet(); }));
    window->activateWindow(); // the window manager's part as the editor closes
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_TRUE(settle([&] { return table->hasFocus(); })) << "focus on " << qPrintable(focusName());
    const Track* keys = table->rows().trackAt(table->currentIndex().row());
    EXPECT_EQ(table->currentIndex().row(), last);
    EXPECT_TRUE(keys && keys->id == edited) << "the keys are on " << (keys ? qPrintable(keys->title) : "no row");
}

// The playlist menu's Rename (answered or escaped) and Delete leave the keys in the sidebar on the
// playlist's row, or on the row now in its place (All Playlists once the only one is gone): they
// went to the "Songs" row of the page shown, and after the only playlist past the list, where a
// reader heard only "Sidebar".
TEST_F(SongRowKeysTest, ThePlaylistMenusRenameAndDeleteLeaveTheKeysOnItsRow)
{
    seedAlbums(1);
    clickSidebar(u"Songs"_qs);
    (void)app->library().createPlaylist(u"Mix"_qs);
    (void)app->library().createPlaylist(u"Other"_qs);
    SidebarPanelColumn* sidebar = root()->sidebar();
    ASSERT_TRUE(settle([&] { return sidebar->row(u"Mix"_qs) && sidebar->row(u"Other"_qs); }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    struct Case {
        const char* name;
        const char* item;
        QString answer; // typed into the name prompt; empty: Escape
        QString keysAfter;
    };
    const QList<Case> cases{{"rename, escaped", "Rename Playlist", {}, u"Mix"_qs},
                            {"rename", "Rename Playlist", u"Aaa"_qs, u"Aaa"_qs},
                            {"delete", "Delete Playlist", {}, u"Other"_qs},
                            {"delete the only one", "Delete Playlist", {}, u"All Playlists"_qs}};
    QString on = u"Mix"_qs;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        SidebarRow* row = sidebar->row(on);
        ASSERT_TRUE(row);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
        clickSidebar(u"Songs"_qs); // the page shown is another's
        ASSERT_TRUE(settle([&] { return (row = sidebar->row(on)); }));
        sidebar->widget()->setFocus(Qt::TabFocusReason);
        while (sidebar->keyboardWidget() != row && sidebar->keyboardWidget())
            QTest::keyClick(sidebar->widget(), Qt::Key_Down);
        ASSERT_EQ(sidebar->keyboardWidget(), row);
        auto* timer = new QTimer;
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, answer = each.answer] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* field = dialog ? dialog->findChild<QLineEdit*>(QString::fromLatin1(PlaylistNamePrompt::kFieldObjectName)) : nullptr;
            if (!field)
                return;
            timer->deleteLater();
            timer->stop();
            if (answer.isEmpty()) {
                QTest::keyClick(field, Qt::Key_Escape);
                return;
            }
            field->selectAll();
            QTest::keyClicks(field, answer);
            QTest::keyClick(field, Qt::Key_Return);
        });
        if (QByteArray(each.item).startsWith("Rename"))
            timer->start();
        else
            delete timer;
        QTest::keyClick(sidebar->widget(), Qt::Key_Menu);
        QMenu* menu = nullptr;
        openedMenuItem(&menu);
        ASSERT_TRUE(menu);
        for (QAction* action : menu->actions())
            if (action->text().startsWith(QString::fromLatin1(each.item)))
                menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
        window->activateWindow(); // the window manager's part as a prompt closes
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        ASSERT_TRUE(settle([&] {
            QWidget* keys = sidebar->keyboardWidget();
            auto* shown = qobject_cast<SidebarRow*>(keys);
            return sidebar->widget()->hasFocus() && shown && shown->title() == each.keysAfter;
        })) << "keys on " << qPrintable(qobject_cast<SidebarRow*>(sidebar->keyboardWidget()) ? qobject_cast<SidebarRow*>(sidebar->keyboardWidget())->title() : u"nothing"_qs)
            << ", focus on " << qPrintable(focusName());
        on = each.keysAfter;
    }
}

// Once a playlist is made from a song's "Add to Playlist › New Playlist…" or from the sidebar's "New
// Playlist", the keys stand on its row in the sidebar; they went to the sidebar's row of the page.
TEST_F(SongRowKeysTest, TheKeysStandOnTheRowOfAPlaylistJustMade)
{
    ASSERT_TRUE(seedAlbumsInTheActiveWindow(2));
    const auto answerThePrompt = [](const QString& name) {
        auto* timer = new QTimer;
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, name] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* field = dialog ? dialog->findChild<QLineEdit*>(QString::fromLatin1(PlaylistNamePrompt::kFieldObjectName)) : nullptr;
            if (!field)
                return;
            timer->deleteLater();
            timer->stop();
            QTest::keyClicks(field, name);
            QTest::keyClick(field, Qt::Key_Return);
        });
        timer->start();
    };
    for (const bool fromSongRow : {true, false}) {
        const QString name = fromSongRow ? u"Mix"_qs : u"Road"_qs;
        SCOPED_TRACE(name.toStdString());
        answerThePrompt(name);
        if (fromSongRow) {
            ConfigurableTrackTable* table = songsTable(4);
            ASSERT_TRUE(table);
            table->setFocus(Qt::TabFocusReason);
            QTest::keyClick(table, Qt::Key_Down);
            pressMenuKeys(false);
            QMenu* menu = nullptr;
            openedMenuItem(&menu);
            ASSERT_TRUE(menu);
            QAction* create = nullptr;
            QMenu* sub = nullptr;
            for (QAction* action : menu->actions())
                if (action->menu() && action->text().contains(u"Add to Playlist"_qs))
                    for (QAction* item : action->menu()->actions())
                        if (item->text() == u"New Playlist\u2026"_qs) {
                            create = item;
                            sub = action->menu();
                            menu->setActiveAction(action);
                        }
            ASSERT_TRUE(create) << "no New Playlist\u2026 in the row's menu";
            ASSERT_TRUE(settle([&] { return sub->isVisible(); }));
            sub->setActiveAction(create);
            QTest::keyClick(sub, Qt::Key_Return);
        } else {
            QAbstractButton* button = nullptr;
            for (QAbstractButton* each : root()->sidebar()->findChildren<QAbstractButton*>())
                if (QAccessible::queryAccessibleInterface(each)->text(QAccessible::Name) == u"New Playlist"_qs)
                    button = each;
            ASSERT_TRUE(button);
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key_Space);
        }
        window->activateWindow(); // the window manager's part as the prompt closes
        SidebarRow* row = nullptr;
        ASSERT_TRUE(settle([&] { return (row = root()->sidebar()->row(name)) && row->isKeyboardCurrent(); }))
            << "focus on " << qPrintable(focusName());
        EXPECT_TRUE(root()->sidebar()->isAncestorOf(QApplication::focusWidget())) << "focus on " << qPrintable(focusName());
        closeMenus();
    }
}

} // namespace keyboard_paths_window_tests

namespace keyboard_paths_window_tests {

// A box over any of the app's windows holds the player's shortcuts while it has the keys, as the
// main window's alert does: under Recent metadata changes' "Restore Library Index" and Settings'
// reset question Ctrl+Down lowered the volume, as Ctrl+Right skipped a song. Once the box is
// gone the same keys act from the window it covered.
TEST_F(KeyboardPathsWindowTest, ABoxOverAnyWindowHoldsThePlayersShortcuts)
{
    seedAlbums(1);
    LibraryModel& model = app->library();
    qint64 id = 0;
    model.db()->dbWriter->write([&](Connection& db) { id = *db.fetchOneInt64(u"SELECT min(id) FROM tracks"_qs); });
    MetadataPatchItem item{id, {}, std::nullopt};
    item.patch.title = u"Renamed"_qs;
    const QFuture<bool> done = model.applyMetadataPatchesAwaitable({item}, false, std::nullopt, u"manual"_qs,
                                                                    LibraryModel::MetadataFindingsScanPresentation::skip);
    ASSERT_TRUE(settle([&] { return done.isFinished(); }));
    ASSERT_TRUE(done.result());
    PlaybackEngine& engine = app->playback();
    engine.setVolume(0.5f);

    struct Box {
        const char* name;
        std::function<QWidget*()> openWindow;
        std::function<void(QWidget*)> askInIt;
    };
    const auto button = [](QWidget* in, const QString& text) -> QPushButton* {
        for (QPushButton* each : in->findChildren<QPushButton*>())
            if (each->text() == text && each->isVisible())
                return each;
        return nullptr;
    };
    const QList<Box> boxes{
        {"Restore Library Index",
         [&]() -> QWidget* {
             QWidget* history = app->openWindow(u"metadataPatchHistory"_qs);
             settle([&] { return history && history->findChild<QPushButton*>(u"metadataPatchHistoryRestore"_qs); });
             return history;
         },
         [&](QWidget* history) {
             QTest::mouseClick(history->findChild<QPushButton*>(u"metadataPatchHistoryRestore"_qs), Qt::LeftButton);
         }},
        {"Reset all settings",
         [&]() -> QWidget* { return openSettings(); },
         [&](QWidget* settings) {
             for (QAbstractButton* pane : settings->findChildren<QAbstractButton*>())
                 if (pane->text() == u"General" && pane->isVisible())
                     QTest::mouseClick(pane, Qt::LeftButton);
             QPushButton* reset = nullptr;
             settle([&] { return (reset = button(settings, u"Reset All Settings to Defaults\u2026"_qs)) != nullptr; });
             ASSERT_TRUE(reset);
             QTest::mouseClick(reset, Qt::LeftButton);
         }},
    };
    for (const Box& each : boxes) {
        SCOPED_TRACE(each.name);
        QWidget* under = each.openWindow();
        ASSERT_TRUE(under && under->isVisible());
        under->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(under));
        each.askInIt(under);
        QWidget* box = nullptr;
        ASSERT_TRUE(settle([&] {
            box = QApplication::activeWindow();
            return box && box != under && box->isModal() && QApplication::focusWidget() && box->isAncestorOf(QApplication::focusWidget());
        })) << "focus on " << qPrintable(focusName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up, Qt::ControlModifier);
        QCoreApplication::processEvents();
        EXPECT_EQ(engine.volume(), 0.5f) << "the volume keys acted behind the box";
        EXPECT_TRUE(box->isVisible());

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(settle([&] { return !box->isVisible(); }));
        under->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(under));
        QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : under;
        engine.setVolume(0.5f);
        QTest::keyClick(keys, Qt::Key_Down, Qt::ControlModifier);
        EXPECT_TRUE(settle([&] { return engine.volume() < 0.5f; })) << "Ctrl+Down did nothing from the window";
        engine.setVolume(0.5f);
        under->close();
    }
}

} // namespace keyboard_paths_window_tests

namespace keyboard_paths_window_tests {

// Every window the app opens beside the main one reads to a screen reader as a window named by its
// title (the Equalizer and Recent metadata changes read as bare fillers), and in the Equalizer a
// click on a mode segment leaves the keys on it: the window held them nowhere, and Space then
// paused the song.
TEST_F(KeyboardPathsWindowTest, TheAppsWindowsReadAsWindowsAndAClickedEqualizerModeKeepsTheKeys)
{
    for (const QString& id : {u"parametricEQ"_qs, u"metadataPatchHistory"_qs, u"settings"_qs, u"fixMetadata"_qs}) {
        SCOPED_TRACE(id.toStdString());
        QWidget* opened = app->openWindow(id);
        ASSERT_TRUE(opened);
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(opened);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->role(), QAccessible::Window);
        EXPECT_FALSE(reader->text(QAccessible::Name).isEmpty());
        if (id != u"parametricEQ")
            opened->close();
    }
    QWidget* eq = app->openWindow(u"parametricEQ"_qs);
    ASSERT_TRUE(QTest::qWaitForWindowActive(eq));
    const auto segment = [eq](const QString& text) -> QToolButton* {
        for (QToolButton* each : eq->findChildren<QToolButton*>())
            if (each->text() == text && each->isVisible())
                return each;
        return nullptr;
    };
    for (const QString& mode : {u"Graph EQ"_qs, u"Band EQ"_qs, u"Graph EQ"_qs}) {
        SCOPED_TRACE(mode.toStdString());
        QToolButton* button = nullptr;
        ASSERT_TRUE(settle([&] { return (button = segment(mode)) != nullptr; }));
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return (button = segment(mode)) && button->isChecked(); }));
        EXPECT_EQ(QApplication::focusWidget(), button) << "focus on " << qPrintable(focusName());
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(button)->state().focused);
    }
    eq->close();
}

} // namespace keyboard_paths_window_tests

namespace keyboard_paths_window_tests {

// While a menu is open (a tile's, a song row's, a sidebar playlist's, the menu bar's, the search
// field's), the window's shortcuts wait and a chord the player would take chooses nothing in it:
// Ctrl+Backspace put the Remove sheet under the open menu, Ctrl+, opened Settings behind it and
// Ctrl+Return chose the item the keys stood on ("Delete Playlist" deletes at once). The menu's own keys still work, and
// once it is closed the shortcuts act again.
TEST_F(SongRowKeysTest, AnOpenMenuHoldsTheWindowsShortcuts)
{
    seedAlbums(3);
    LibraryModel& model = app->library();
    (void)model.createPlaylist(u"Mix"_qs);
    SidebarPanelColumn* sidebar = root()->sidebar();
    ASSERT_TRUE(settle([&] { return sidebar->row(u"Mix"_qs); }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    PlaybackEngine& engine = app->playback();
    engine.setVolume(0.5f);
    const auto settingsShown = [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<SettingsWindow*>(top) && top->isVisible())
                return true;
        return false;
    };
    const auto searchField = [&]() -> QLineEdit* {
        for (QLineEdit* field : root()->findChildren<QLineEdit*>())
            if (field->isVisible() && field->accessibleName().startsWith(u"Search in"_qs))
                return field;
        return nullptr;
    };
    const auto keyboardMenu = [](QWidget* on) {
        const QPoint at = on->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, at, on->mapToGlobal(at));
        QApplication::sendEvent(on, &event);
    };
    struct Case {
        const char* name;
        std::function<void()> open;
        const char* itemUnderKeys; // put under the keys before the chords; null: the one it opened on
    };
    const QList<Case> cases{
        {"tile",
         [&] {
             clickSidebar(u"Albums"_qs);
             AlbumGridView* grid = nullptr;
             ASSERT_TRUE(settle([&] { return (grid = albumsGrid()) && grid->isVisible() && grid->isEnabled(); }));
             grid->setFocus(Qt::TabFocusReason);
             QTest::keyClick(grid, Qt::Key_Right);
             pressMenuKeys(false);
         },
         nullptr},
        {"Songs row",
         [&] {
             ConfigurableTrackTable* table = songsTable(6);
             ASSERT_TRUE(table);
             table->setFocus(Qt::TabFocusReason);
             QTest::keyClick(table, Qt::Key_Down);
             pressMenuKeys(false);
         },
         nullptr},
        {"sidebar playlist",
         [&] {
             clickSidebar(u"Songs"_qs);
             SidebarRow* row = sidebar->row(u"Mix"_qs);
             ASSERT_TRUE(row);
             sidebar->widget()->setFocus(Qt::TabFocusReason);
             while (sidebar->keyboardWidget() != row && sidebar->keyboardWidget())
                 QTest::keyClick(sidebar->widget(), Qt::Key_Down);
             ASSERT_EQ(sidebar->keyboardWidget(), row);
             QTest::keyClick(sidebar->widget(), Qt::Key_Menu);
         },
         "Delete Playlist"},
        {"menu bar", [&] { QTest::keyClick(window, Qt::Key_C, Qt::AltModifier); }, "Volume Up"},
        {"search field",
         [&] {
             clickSidebar(u"Albums"_qs);
             QLineEdit* field = nullptr;
             ASSERT_TRUE(settle([&] { return (field = searchField()) != nullptr; }));
             field->setFocus(Qt::TabFocusReason);
             QTest::keyClicks(field, u"Album"_qs);
             field->selectAll();
             keyboardMenu(field);
         },
         nullptr},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        each.open();
        if (HasFatalFailure())
            return;
        QMenu* menu = nullptr;
        ASSERT_TRUE(settle([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) && menu->isVisible(); }))
            << "no menu opened";
        if (each.itemUnderKeys) {
            for (QAction* action : menu->actions())
                if (action->text().startsWith(QString::fromLatin1(each.itemUnderKeys)))
                    menu->setActiveAction(action);
            ASSERT_TRUE(menu->activeAction() && menu->activeAction()->text().startsWith(QString::fromLatin1(each.itemUnderKeys)));
        } else if (!menu->activeAction()) {
            QTest::keyClick(menu, Qt::Key_Down);
        }
        QAction* keys = menu->activeAction();
        ASSERT_TRUE(keys);
        int chosen = 0;
        const QMetaObject::Connection counted = QObject::connect(menu, &QMenu::triggered, [&] { ++chosen; });
        const QString searchText = searchField() ? searchField()->text() : QString();
        // (Alt alone closes a menu, as it leaves the menu bar: chords with it act once it is gone.)
        for (const Qt::Key key : {Qt::Key_Backspace, Qt::Key_Comma, Qt::Key_F, Qt::Key_Down, Qt::Key_Up, Qt::Key_Right,
                                  Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
            QTest::keyClick(menu, key, Qt::ControlModifier);
        scheduler.advance(0.1); // what the keys would have started runs now
        QCoreApplication::processEvents();
        QObject::disconnect(counted);
        EXPECT_EQ(chosen, 0) << "a chord chose an item of the menu";
        EXPECT_EQ(engine.volume(), 0.5f) << "the volume keys acted behind the menu";
        EXPECT_FALSE(root()->removalOverlay() && root()->removalOverlay()->isVisible()) << "the Remove sheet opened";
        EXPECT_FALSE(settingsShown()) << "Settings opened";
        EXPECT_TRUE(sidebar->row(u"Mix"_qs)) << "the playlist was deleted";
        EXPECT_EQ(searchField() ? searchField()->text() : QString(), searchText);
        EXPECT_EQ(QApplication::activePopupWidget(), menu) << "the menu closed";
        EXPECT_EQ(menu->activeAction(), keys) << "the keys moved in the menu";

        // Its own keys: an arrow moves in it, a letter chooses its item, Escape closes it.
        QTest::keyClick(menu, Qt::Key_Down);
        EXPECT_NE(menu->activeAction(), keys) << "Down moved nowhere";
        if (QByteArray(each.name) == "search field") {
            QTest::keyClick(menu, Qt::Key_T); // Cu&t
            EXPECT_TRUE(settle([&] { return searchField() && searchField()->text().isEmpty(); })) << "t did not cut";
        } else {
            QTest::keyClick(menu, Qt::Key_Escape);
        }
        closeMenus();
        if (QByteArray(each.name) == "menu bar") // Escape leaves the bar's keys on its title
            QTest::keyClick(qobject_cast<QMainWindow*>(window)->menuBar(), Qt::Key_Escape);
        ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(focus, Qt::Key_Comma, Qt::ControlModifier);
        EXPECT_TRUE(settle(settingsShown)) << "Ctrl+, did nothing once the menu closed";
        if (root()->removalOverlay() && root()->removalOverlay()->isVisible())
            root()->removalOverlay()->dismiss();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<SettingsWindow*>(top))
                top->close();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
}

} // namespace keyboard_paths_window_tests

namespace keyboard_paths_window_tests {

// A held Return answers a box once: its repeats act on nothing that comes up after it. Held on the
// Remove sheet's Cancel, the repeats played the song under the keys behind it; held on "Keep
// Editing", they reached the tag editor's Title and saved the edit the user had chosen to keep
// editing. A new press acts again.
TEST_F(SongRowKeysTest, AHeldReturnAnswersABoxOnce)
{
    ASSERT_TRUE(seedAlbumsInTheActiveWindow(2));
    PlaybackEngine& engine = app->playback();
    ConfigurableTrackTable* table = songsTable(4);
    ASSERT_TRUE(table);
    table->setFocus(Qt::TabFocusReason);
    QTest::keyClick(table, Qt::Key_Home, Qt::ControlModifier);
    const qint64 song = table->rows().trackAt(0)->id;
    // The first press, then what the desktop sends while the key stays down, once the box is gone
    // (the repeats go on for as long as it is held).
    const auto holdReturn = [&](QWidget* on, const std::function<bool()>& answered) {
        const auto keys = [&] { return QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow(); };
        QTest::simulateEvent(on, true, Qt::Key_Return, Qt::NoModifier, u"\r"_qs, false);
        ASSERT_TRUE(settle(answered)) << "the first Return answered nothing";
        for (int i = 0; i < 3; ++i) {
            if (QWidget* focus = keys())
                QTest::simulateEvent(focus, true, Qt::Key_Return, Qt::NoModifier, u"\r"_qs, true);
            QCoreApplication::processEvents();
        }
        if (QWidget* focus = keys())
            QTest::simulateEvent(focus, false, Qt::Key_Return, Qt::NoModifier, u"\r"_qs, false);
    };
    const auto openFromMenu = [&](const QString& item) {
        pressMenuKeys(false);
        QMenu* menu = nullptr;
        openedMenuItem(&menu);
        ASSERT_TRUE(menu);
        for (QAction* action : menu->actions())
            if (action->text() == item)
                menu->setActiveAction(action);
        ASSERT_EQ(menu->activeAction()->text(), item);
        QTest::keyClick(menu, Qt::Key_Return);
    };
    {
        SCOPED_TRACE("Keep Editing");
        openFromMenu(u"Edit Track Metadata\u2026"_qs);
        TrackMetadataEditorView* editor = nullptr;
        ASSERT_TRUE(settle([&] { return (editor = root()->metadataEditorSheet()) && editor->isVisible() && editor->field(u"Title"_qs); }));
        QLineEdit* title = editor->field(u"Title"_qs);
        title->setFocus(Qt::TabFocusReason);
        title->selectAll();
        QTest::keyClicks(title, u"Alpha"_qs);
        QTest::keyClick(title, Qt::Key_Escape);
        QMessageBox* question = nullptr;
        ASSERT_TRUE(settle([&] { return (question = editor->discardQuestion()) && question->isVisible(); }));
        QAbstractButton* keep = nullptr;
        for (QAbstractButton* each : question->buttons())
            if (each->text() == u"Keep Editing")
                keep = each;
        ASSERT_TRUE(keep);
        keep->setFocus(Qt::TabFocusReason);
        holdReturn(keep, [&] {
            if (editor->discardQuestion() && editor->discardQuestion()->isVisible())
                return false;
            editor->activateWindow(); // the window manager's part as the question closes
            return editor->isActiveWindow() && title->hasFocus();
        });
        ASSERT_FALSE(HasFatalFailure());
        scheduler.advance(0.1);
        QCoreApplication::processEvents();
        EXPECT_TRUE(root()->metadataEditorSheet() && title->text() == u"Alpha") << "the editor closed or lost the edit";
        QString stored;
        app->library().db()->dbWriter->write([&](Connection& db) {
            if (const auto row = TrackRecord::fetchOne(db, song))
                stored = row->title;
        });
        EXPECT_NE(stored, u"Alpha"_qs) << "the repeats saved the edit";
        editor->reject();
        if (QMessageBox* again = editor->discardQuestion())
            for (QAbstractButton* each : again->buttons())
                if (each->text() == u"Discard")
                    each->click();
        ASSERT_TRUE(settle([&] { return !root()->metadataEditorSheet(); }));
        window->activateWindow(); // the window manager's part as the editor closes
        ASSERT_TRUE(settle([&] { return table->hasFocus(); })) << "focus on " << qPrintable(focusName());
    }
    {
        SCOPED_TRACE("the Remove sheet's Cancel");
        openFromMenu(u"Remove\u2026"_qs);
        LibraryRemovalConfirmationOverlay* sheet = nullptr;
        ASSERT_TRUE(settle([&] { return (sheet = root()->removalOverlay()) && sheet->isVisible(); }));
        ASSERT_TRUE(settle([&] { return sheet->sheet()->cancelButton()->hasFocus(); })) << "focus on " << qPrintable(focusName());
        const QPointer<QWidget> shown = sheet;
        holdReturn(sheet->sheet()->cancelButton(), [&] { return (!shown || !shown->isVisible()) && table->hasFocus(); });
        ASSERT_FALSE(HasFatalFailure()) << "focus on " << qPrintable(focusName());
        // The seeded songs have no files: a play shows the failure card at once.
        const auto tried = [&] {
            PlaybackFailureOverlay* failure = root()->playbackFailureOverlay();
            return (engine.currentTrack() && engine.currentTrack()->id == song) || (failure && failure->isVisible());
        };
        // Given time to start what they would have: nothing may.
        const bool played = QTest::qWaitFor([&] {
            scheduler.advance(0.05);
            return tried();
        }, 1000);
        EXPECT_FALSE(played) << "the repeats played the song behind the sheet";
        EXPECT_EQ(table->rows().rowCount(), 4);
        QTest::keyClick(table, Qt::Key_Return); // a new press is the table's
        EXPECT_TRUE(settle(tried)) << "Return on the row played nothing";
    }
}

} // namespace keyboard_paths_window_tests

namespace keyboard_paths_window_tests {

// "Discard" in the tag editor's "Discard changes?" box closes the box and the editor together; the
// main window then takes the keys back, on the row the editor was opened from. The desktop gave
// them to no window (the one it would have handed them to was closing too), so Space and the Menu
// key did nothing.
TEST_F(SongRowKeysTest, DiscardingATagEditGivesTheWindowTheKeysBack)
{
    ConfigurableTrackTable* table = keysOnTheFirstSongsRow(2, 4);
    ASSERT_TRUE(table);
    TrackMetadataEditorView* editor = tagEditorFromRowMenu();
    ASSERT_TRUE(editor);
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    QLineEdit* title = editor->field(u"Title"_qs);
    title->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(title, u" Edited"_qs);
    QTest::keyClick(title, Qt::Key_Escape);
    QMessageBox* question = nullptr;
    ASSERT_TRUE(settle([&] { return (question = editor->discardQuestion()) && question->isVisible(); }));
    question->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(question));
    QAbstractButton* discard = nullptr;
    for (QAbstractButton* each : question->buttons())
        if (each->text() == u"Discard")
            discard = each;
    ASSERT_TRUE(discard);
    QTest::mouseClick(discard, Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return !root()->metadataEditorSheet(); }));
    EXPECT_TRUE(settle([&] { return QApplication::activeWindow() == window; }))
        << "the active window is " << (QApplication::activeWindow() ? qPrintable(QApplication::activeWindow()->windowTitle()) : "none");
    EXPECT_TRUE(settle([&] { return table->hasFocus(); })) << "focus on " << qPrintable(focusName());
}

// "Couldn't play" coming up while a sheet holds the keys (Remove?, the tag editor) leaves them in the
// sheet, and takes them once the sheet closes, giving them back to the row after; it took them into
// its buttons beneath the Remove? sheet, and lost them to the row when the tag editor closed.
TEST_F(SongRowKeysTest, ACardThatComesUpUnderASheetTakesTheKeysOnceTheSheetCloses)
{
    ASSERT_TRUE(seedAlbumsInTheActiveWindow(2));
    ConfigurableTrackTable* table = songsTable(4);
    ASSERT_TRUE(table);
    LibraryModel& model = app->library();
    for (const bool editor : {true, false}) {
        SCOPED_TRACE(editor ? "the tag editor" : "Remove?");
        table->setFocus(Qt::TabFocusReason);
        QTest::keyClick(table, Qt::Key_Home, Qt::ControlModifier);
        QWidget* sheet = nullptr;
        if (editor) {
            TrackMetadataEditorView* shown = tagEditorFromRowMenu();
            ASSERT_TRUE(shown);
            shown->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(shown));
            shown->field(u"Title"_qs)->setFocus(Qt::TabFocusReason);
            sheet = shown;
        } else {
            model.presentRemovalRequest(model.buildRemovalRequest(LibraryRemovalRequest::Album{u"Artist 0"_qs, u"Album 0"_qs, 2}));
            ASSERT_TRUE(settle([&] { return (sheet = root()->removalOverlay()) && sheet->isVisible() && sheet->isAncestorOf(QApplication::focusWidget()); }));
        }
        QWidget* keys = QApplication::focusWidget();
        model.setPlaybackFailure(PlaybackFailurePresentation{QUuid::createUuid(), std::nullopt, u"Couldn't play the song."_qs, false, false});
        CardOverlay* card = nullptr;
        ASSERT_TRUE(settle([&] { return (card = root()->playbackFailureOverlay()) && card->isVisible(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), keys) << "the card under the sheet took the keys: " << qPrintable(focusName());
        if (!editor)
            EXPECT_FALSE(card->isAncestorOf(window->focusWidget())) << "the window's keys are in the card behind the sheet";
        QPointer<QWidget> open = sheet;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(settle([&] { return !open || !open->isVisible(); })) << "Escape left the sheet open";
        ASSERT_TRUE(settle([&] { return QApplication::activeWindow() == window; }));
        EXPECT_TRUE(settle([&] { return card->isAncestorOf(QApplication::focusWidget()); })) << "focus on " << qPrintable(focusName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(settle([&] { return !root()->playbackFailureOverlay(); }));
        EXPECT_TRUE(settle([&] { return table->hasFocus(); })) << "focus on " << qPrintable(focusName());
    }
}

} // namespace keyboard_paths_window_tests

namespace keyboard_paths_window_tests {

// Settings › Library builds its folder rows anew on every change: after a folder is removed from its
// actions menu by keys, the keys stand on the next folder's actions, else the previous folder's
// (the Kavro Library's row stays first), where they were left on nothing and a screen reader heard
// nothing.
TEST_F(SongRowKeysTest, RemovingALibraryFolderLeavesTheKeysOnTheNextFolder)
{
    LibraryModel& model = app->library();
    model.db()->dbWriter->write([&](Connection& db) {
        db.execute(u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible) VALUES"
                   " ('/a', x'00', 'Alpha', 1, 1), ('/b', x'00', 'Beta', 2, 1), ('/c', x'00', 'Gamma', 3, 1);"_qs);
    });
    model.setLibraryFolders(model.repository()->allLibraryFolders());
    SettingsWindow* settingsWindow = openSettings();
    ASSERT_TRUE(settingsWindow);
    SettingsView* view = settingsWindow->view();
    ASSERT_TRUE(settle([&] { return QApplication::focusWidget() == view->sidebarRows().value(0); }));
    for (int i = 0; i < 9 && view->selectedTab() != SettingsTab::library; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_EQ(view->selectedTab(), SettingsTab::library);
    const auto tabTo = [&](const QString& name) {
        for (int i = 0; i < 40 && focusName().indexOf(u'\'' + name + u'\'') < 0; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return focusName().contains(u'\'' + name + u'\'');
    };
    // The folder's actions menu from the keys, its Remove, and the box's Remove.
    const auto removeByKeys = [&](const QString& label) {
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            for (QAbstractButton* each : box ? box->buttons() : QList<QAbstractButton*>())
                if (each->text() == u"Remove")
                    QTest::mouseClick(each, Qt::LeftButton);
        });
        answer.start(20);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QMenu* menu = nullptr;
        ASSERT_TRUE(settle([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }));
        for (int i = 0; i < 12 && (!menu->activeAction() || menu->activeAction()->text() != u"Remove"); ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        ASSERT_TRUE(menu->activeAction() && menu->activeAction()->text() == u"Remove");
        QTest::keyClick(menu, Qt::Key_Return);
        ASSERT_TRUE(settle([&] {
            for (const LibraryFolderRoot& folder : model.libraryFolders())
                if (folder.label == label)
                    return false;
            return !model.libraryFolderRemovalStatus();
        })) << qPrintable(label);
        // The desktop gives the keys back to the window the box stood over (offscreen, nothing does).
        settingsWindow->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(settingsWindow));
    };
    struct Case {
        QString removed;
        QString keysOn;
    };
    for (const Case& each : {Case{u"Beta"_qs, u"Actions for Gamma"_qs}, Case{u"Gamma"_qs, u"Actions for Alpha"_qs},
                             Case{u"Alpha"_qs, u"Actions for Kavro Library"_qs}}) {
        SCOPED_TRACE(each.removed.toStdString());
        ASSERT_TRUE(tabTo(u"Actions for "_qs + each.removed)) << "Tab reached no " << qPrintable(each.removed);
        removeByKeys(each.removed);
        EXPECT_TRUE(settle([&] { return focusName().contains(u'\'' + each.keysOn + u'\''); }))
            << "the keys are on " << qPrintable(focusName());
    }
    // A change that builds the rows again keeps the keys on their control.
    model.db()->dbWriter->write([&](Connection& db) {
        db.execute(u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible) VALUES ('/d', x'00', 'Delta', 4, 1);"_qs);
    });
    model.setLibraryFolders(model.repository()->allLibraryFolders());
    ASSERT_TRUE(settle([&] {
        for (QWidget* each : settingsWindow->findChildren<QWidget*>())
            if (each->accessibleName() == u"Show Delta in browse" && each->isVisible())
                return true;
        return false;
    }));
    ASSERT_TRUE(tabTo(u"Show Delta in browse"_qs)) << "Tab reached no Delta, the keys on " << qPrintable(focusName());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(settle([&] {
        for (const LibraryFolderRoot& folder : model.libraryFolders())
            if (folder.label == u"Delta")
                return !folder.isVisible && focusName().contains(u"'Show Delta in browse'"_qs);
        return false;
    })) << "the keys are on " << qPrintable(focusName());
    settingsWindow->close();
}

// Space on "Re-scan all folders" starts a scan, and the rows built for it show the button disabled:
// the keys wait on "Add library folder" and go back to "Re-scan all folders" as the scan ends; they
// stayed on "Add library folder", where a second Space opened the folder chooser.
TEST_F(SongRowKeysTest, TheKeysComeBackToReScanOnceTheScanEnds)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    LibraryModel& model = app->library();
    const qsizetype folders = model.libraryFolders().size();
    model.addLibraryFolder(folder.path());
    ASSERT_TRUE(settle([&] { return model.libraryFolders().size() > folders && !model.indexing.isIndexing(); }));
    SettingsWindow* settingsWindow = openSettings();
    ASSERT_TRUE(settingsWindow);
    SettingsView* view = settingsWindow->view();
    ASSERT_TRUE(settle([&] { return QApplication::focusWidget() == view->sidebarRows().value(0); }));
    for (int i = 0; i < 9 && view->selectedTab() != SettingsTab::library; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_EQ(view->selectedTab(), SettingsTab::library);
    for (int i = 0; i < 40 && !focusName().contains(u"'Re-scan all folders'"_qs); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(focusName().contains(u"'Re-scan all folders'"_qs)) << "the keys are on " << qPrintable(focusName());
    bool waited = false; // the keys were on another control while the button was disabled
    QMetaObject::Connection watch = QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
        waited = waited || (now && settingsWindow->isAncestorOf(now) && !focusName().contains(u"'Re-scan all folders'"_qs));
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(settle([&] { return waited && !model.indexing.isIndexing(); })) << "the scan never ran with the button disabled";
    QObject::disconnect(watch);
    EXPECT_TRUE(settle([&] { return focusName().contains(u"'Re-scan all folders'"_qs); })) << "the keys are on " << qPrintable(focusName());
    settingsWindow->close();
}

// "Add library folder" in Settings opens the folder chooser over Settings, so Escape leaves the keys
// on the button there: it stood over the main window, which the desktop gave the keys to as it
// closed, Settings left behind. The first add asks "Add your first music" over Settings too, and its
// chooser follows it; Escape on the question gives the keys back to the button.
TEST_F(SongRowKeysTest, TheFolderChooserOpenedFromSettingsGivesTheKeysBackToSettings)
{
    SettingsWindow* settingsWindow = openSettings();
    ASSERT_TRUE(settingsWindow);
    SettingsView* view = settingsWindow->view();
    ASSERT_TRUE(settle([&] { return QApplication::focusWidget() == view->sidebarRows().value(0); }));
    for (int i = 0; i < 9 && view->selectedTab() != SettingsTab::library; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_EQ(view->selectedTab(), SettingsTab::library);
    for (int i = 0; i < 40 && !focusName().contains(u"'Add library folder'"_qs); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(focusName().contains(u"'Add library folder'"_qs)) << "the keys are on " << qPrintable(focusName());
    QWidget* add = QApplication::focusWidget();
    const qsizetype folders = app->library().libraryFolders().size();
    struct Case {
        const char* name;
        bool firstAdd;
        bool answer; // the first-add question answered, else escaped
    };
    for (const Case& c : {Case{"recorded", false, false}, Case{"first add, escaped", true, false}, Case{"first add, answered", true, true}}) {
        SCOPED_TRACE(c.name);
        settings.setBool(u"firstLibraryFolderImportChoiceRecorded"_qs, !c.firstAdd);
        QPointer<QWidget> over;
        QPointer<QWidget> questionOver;
        bool shown = false;
        QTimer escape;
        QObject::connect(&escape, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* question = qobject_cast<FirstLibraryFolderImportSheet*>(modal); question && question->isVisible()) {
                if (questionOver)
                    return;
                questionOver = question->parentWidget() ? question->parentWidget()->window() : nullptr;
                if (c.answer)
                    question->okButton()->click();
                else
                    QTest::keyClick(question, Qt::Key_Escape);
                return;
            }
            auto* chooser = qobject_cast<QFileDialog*>(modal);
            if (!chooser || !chooser->isVisible())
                return;
            shown = true;
            over = chooser->parentWidget() ? chooser->parentWidget()->window() : nullptr;
            // To the dialog: its own field may not have the keys yet on a busy machine.
            QWidget* keys = QApplication::focusWidget();
            QTest::keyClick(keys && chooser->isAncestorOf(keys) ? keys : chooser, Qt::Key_Escape);
        });
        escape.start(20);
        settingsWindow->activateWindow(); // where the user is, whatever the last box gave the keys to
        ASSERT_TRUE(QTest::qWaitForWindowActive(settingsWindow));
        add->setFocus(Qt::TabFocusReason);
        QTest::keyClick(add, Qt::Key_Space);
        const bool chooses = !c.firstAdd || c.answer;
        ASSERT_TRUE(settle([&] { return (chooses ? shown : !questionOver.isNull()) && !QApplication::activeModalWidget(); }));
        escape.stop();
        if (c.firstAdd)
            EXPECT_EQ(questionOver.data(), settingsWindow) << "the question stood over " << (questionOver ? qPrintable(questionOver->windowTitle()) : "nothing");
        if (chooses)
            EXPECT_EQ(over.data(), settingsWindow) << "the chooser stood over " << (over ? qPrintable(over->windowTitle()) : "nothing");
        EXPECT_EQ(app->library().libraryFolders().size(), folders) << "Escape added a folder";
        EXPECT_TRUE(settle([&] { return settingsWindow->focusWidget() == add; })) << "the keys in Settings on "
            << (settingsWindow->focusWidget() ? qPrintable(settingsWindow->focusWidget()->accessibleName()) : "nothing");
    }
    settingsWindow->close();
}

// The last favourite song removed from its row's menu by keys: the empty page shows and the keys
// stand on the kind shown ("Songs"), not on the page, a filler with no name.
TEST_F(SongRowKeysTest, RemovingTheLastFavouriteSongLeavesTheKeysOnANamedControl)
{
    ASSERT_TRUE(seedAlbumsInTheActiveWindow(1));
    ConfigurableTrackTable* songs = songsTable(2);
    ASSERT_TRUE(songs);
    app->library().setFavourite(songs->rows().trackAt(0)->id, true);
    settings.setString(u"favouritesBrowseKindRaw"_qs, u"songs"_qs);
    clickSidebar(u"Favourites"_qs);
    ConfigurableTrackTable* table = nullptr;
    ASSERT_TRUE(settle([&] {
        for (ConfigurableTrackTable* each : root()->findChildren<ConfigurableTrackTable*>())
            if (each->isVisible() && each != songs && each->rows().rowCount() == 1)
                table = each;
        return table != nullptr;
    }));
    table->setFocus(Qt::TabFocusReason);
    QTest::keyClick(table, Qt::Key_Home, Qt::ControlModifier);
    pressMenuKeys(false);
    QMenu* menu = nullptr;
    openedMenuItem(&menu);
    ASSERT_TRUE(menu);
    for (QAction* action : menu->actions())
        if (action->text() == u"Remove from Favourites"_qs)
            menu->setActiveAction(action);
    ASSERT_TRUE(menu->activeAction() && menu->activeAction()->text() == u"Remove from Favourites"_qs);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return !table->isVisible(); }));
    EXPECT_TRUE(settle([&] { return focusName() == u"kavro::FavouritesKindButton 'Songs'"_qs; }))
        << "the keys are on " << qPrintable(focusName());
}

// A click on the main window beside the tag editor (the desktop activates the window the editor
// blocks): the editor takes the keys back on its field, where they stayed in the blocked window.
// Under a box, Meta+Tab and Shift+arrows leave the keys (and the default) on the safe choice.
TEST_F(SongRowKeysTest, TheTagEditorKeepsTheKeysAndChordsMoveNoneInItsBox)
{
    ConfigurableTrackTable* table = keysOnTheFirstSongsRow(2, 4);
    ASSERT_TRUE(table);
    TrackMetadataEditorView* editor = tagEditorFromRowMenu();
    ASSERT_TRUE(editor);
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    QLineEdit* title = editor->field(u"Title"_qs);
    title->setFocus(Qt::TabFocusReason);
    window->activateWindow();
    EXPECT_TRUE(settle([&] { return QApplication::activeWindow() == editor && title->hasFocus(); }))
        << "the active window is " << (QApplication::activeWindow() ? qPrintable(QApplication::activeWindow()->windowTitle()) : "none")
        << ", the keys on " << qPrintable(focusName());

    QTest::keyClicks(title, u" Edited"_qs);
    QTest::keyClick(title, Qt::Key_Escape);
    QMessageBox* question = nullptr;
    ASSERT_TRUE(settle([&] { return (question = editor->discardQuestion()) && question->isVisible(); }));
    question->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(question));
    QWidget* safe = nullptr;
    ASSERT_TRUE(settle([&] { return (safe = QApplication::focusWidget()) && question->isAncestorOf(safe); }))
        << qPrintable(focusName()) << " active " << (QApplication::activeWindow() ? qPrintable(QApplication::activeWindow()->objectName()) : "none")
        << " modal " << (QApplication::activeModalWidget() ? qPrintable(QApplication::activeModalWidget()->objectName()) : "none");
    const QString safeName = focusName();
    struct Chord {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Chord& chord : {Chord{Qt::Key_Tab, Qt::MetaModifier}, Chord{Qt::Key_Right, Qt::ShiftModifier},
                               Chord{Qt::Key_Left, Qt::ShiftModifier}, Chord{Qt::Key_Down, Qt::ShiftModifier},
                               Chord{Qt::Key_Up, Qt::ShiftModifier}}) {
        SCOPED_TRACE(QKeySequence(chord.key | chord.modifiers).toString().toStdString());
        QTest::keyClick(QApplication::focusWidget(), chord.key, chord.modifiers);
        EXPECT_EQ(QApplication::focusWidget(), safe) << "now on " << qPrintable(focusName()) << ", was " << qPrintable(safeName);
        EXPECT_EQ(question->defaultButton(), qobject_cast<QPushButton*>(safe));
    }
    // A click beside the box over the editor gives the box the keys back too.
    window->activateWindow();
    EXPECT_TRUE(settle([&] { return QApplication::activeWindow() == question && safe->hasFocus(); }))
        << "the keys on " << qPrintable(focusName());
}

} // namespace keyboard_paths_window_tests

namespace keyboard_paths_window_tests {

// Remove Artist… and Remove Genre… from a tile's menu by the keys: the keys stand on the next tile
// still listed (the previous after the last), read by a screen reader; they stood on the bare grid.
// The genre list gives its choice, and the keys, to the next genre the same way (not the first).
TEST_F(SongRowKeysTest, RemovingAnArtistOrGenreLeavesTheKeysOnTheNextStillListed)
{
    seedAlbums(8, 1, {u"Blues"_qs, u"Folk"_qs, u"Jazz"_qs, u"Rock"_qs}); // Artist i's album in the i % 4th
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const auto visibleGrid = [&](const QString& section) -> QAbstractScrollArea* {
        if (section == u"Artists")
            for (ArtistGridView* each : root()->findChildren<ArtistGridView*>())
                if (each->isVisible())
                    return each;
        if (section == u"Genres")
            for (BrowseTagsView* each : root()->findChildren<BrowseTagsView*>())
                if (each->isVisible())
                    return qobject_cast<QAbstractScrollArea*>(each->gridBody());
        return nullptr;
    };
    // The tiles as a reader hears them, the focused ones marked.
    const auto tiles = [](QAbstractScrollArea* grid, QStringList* focused) {
        QStringList names;
        for (QAbstractButton* cell : grid->viewport()->findChildren<QAbstractButton*>())
            if (QAccessibleInterface* read = QAccessible::queryAccessibleInterface(cell);
                read && cell->isVisible() && cell->property("kavroRoundGridCell").toBool()) {
                names.append(read->text(QAccessible::Name));
                if (read->state().focused)
                    focused->append(read->text(QAccessible::Name));
            }
        return names;
    };
    struct Case {
        const char* section;
        const char* item;
        QStringList names; // in the grid's order
    };
    QStringList artists;
    for (int i = 0; i < 8; ++i)
        artists.append(u"Artist %1"_qs.arg(i));
    for (const Case& c : {Case{"Artists", "Remove Artist\u2026", artists},
                          Case{"Genres", "Remove Genre\u2026", {u"Blues"_qs, u"Folk"_qs, u"Jazz"_qs, u"Rock"_qs}}}) {
        SCOPED_TRACE(c.section);
        const QString section = QString::fromUtf8(c.section);
        clickSidebar(section);
        QAbstractScrollArea* grid = nullptr;
        QStringList focused;
        ASSERT_TRUE(settle([&] { return (grid = visibleGrid(section)) && tiles(grid, &focused).size() >= c.names.size(); }));
        grid->setFocus(Qt::TabFocusReason);
        QTest::keyClick(grid, Qt::Key_Home);
        QTest::keyClick(grid, Qt::Key_Right);
        // A middle tile, then the last: the next still listed, then the one before.
        struct Step {
            Qt::Key move;
            QString removed;
            QString then;
        };
        for (const Step& step : {Step{Qt::Key_unknown, c.names.at(1), c.names.at(2)},
                                 Step{Qt::Key_End, c.names.last(), c.names.at(c.names.size() - 2)}}) {
            if (step.move != Qt::Key_unknown)
                QTest::keyClick(grid, step.move);
            focused.clear();
            tiles(grid, &focused);
            ASSERT_EQ(focused, QStringList{step.removed});
            pressMenuKeys(false);
            QMenu* menu = nullptr;
            openedMenuItem(&menu);
            ASSERT_TRUE(menu);
            ASSERT_TRUE(removeFromTheMenu(menu, QString::fromUtf8(c.item)));
            EXPECT_TRUE(settle([&] {
                focused.clear();
                return !tiles(grid, &focused).contains(step.removed) && grid->hasFocus() && focused == QStringList{step.then};
            })) << "the keys on " << qPrintable(focusName()) << ", the tile read as focused: " << qPrintable(focused.join(u", "_qs));
        }
    }

}

TEST_F(SongRowKeysTest, RemovingTheChosenGenreOfTheListChoosesTheNextStillListed)
{
    ASSERT_TRUE(seedAlbumsInTheActiveWindow(3, 1, {u"Folk"_qs, u"Jazz"_qs, u"Rock"_qs}));
    clickSidebar(u"Genres"_qs);
    BrowseTagsView* tags = nullptr;
    ASSERT_TRUE(settle([&] {
        for (BrowseTagsView* each : root()->findChildren<BrowseTagsView*>())
            if (each->isVisible())
                tags = each;
        return tags != nullptr;
    }));
    tags->setViewMode(BrowseTagViewMode::list);
    TagListView* list = nullptr;
    LibraryModel& model = app->library();
    ASSERT_TRUE(settle([&] {
        return (list = root()->findChild<TagListView*>(u"genreListSidebarRows"_qs)) && list->isVisible()
               && model.genreListSelection() == u"Folk"_qs;
    }));
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_TRUE(settle([&] { return model.genreListSelection() == u"Jazz"_qs; }));
    const QString next = u"Rock"_qs;
    pressMenuKeys(true);
    QMenu* menu = nullptr;
    openedMenuItem(&menu);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(removeFromTheMenu(menu, u"Remove Genre\u2026"_qs));
    EXPECT_TRUE(settle([&] {
        return model.genreListSelection() == next && list->hasFocus() && list->currentIndex().data(Qt::DisplayRole).toString() == next;
    })) << "chose " << qPrintable(model.genreListSelection().value_or(u"none"_qs)) << ", the keys on " << qPrintable(focusName())
        << " at " << qPrintable(list->currentIndex().data(Qt::DisplayRole).toString());
}

} // namespace keyboard_paths_window_tests

namespace keyboard_paths_window_tests {

// The last song of an album's page removed there by the keys: the page closes, as removing the
// album does, with no alert, and the keys stand on the next album still listed; it stayed as a
// "0 songs" page with Play enabled, after an alert blaming a change of the library.
TEST_F(SongRowKeysTest, RemovingTheLastSongOfAnAlbumsPageClosesIt)
{
    ASSERT_TRUE(seedAlbumsInTheActiveWindow(4));
    QPointer<TrackRowListSurface> list = albumPageSongs(); // the page goes with its last song
    ASSERT_TRUE(list);
    ASSERT_EQ(list->rowCount(), 2);
    list->setFocus(Qt::TabFocusReason);
    LibraryModel& model = app->library();
    for (const int left : {1, 0}) {
        pressMenuKeys(false);
        QMenu* menu = nullptr;
        openedMenuItem(&menu);
        ASSERT_TRUE(menu);
        ASSERT_TRUE(removeFromTheMenu(menu));
        ASSERT_TRUE(settle([&] { return left == 0 ? !list || !list->isVisible() : list && list->rowCount() == left && list->hasFocus(); }))
            << "the page shows " << (list ? list->rowCount() : 0) << " songs";
    }
    AlbumGridView* grid = albumsGrid();
    ASSERT_TRUE(grid);
    EXPECT_TRUE(settle([&] { return !model.navigation.drill() && grid->isVisible() && grid->state().gridAlbums().size() == 3 && grid->hasFocus(); }))
        << "the keys on " << qPrintable(focusName());
    EXPECT_FALSE(model.lastError()) << qPrintable(*model.lastError());
    QString on;
    for (const AlbumSummary& album : grid->state().gridAlbums())
        if (grid->isKeyTile(album.albumKey))
            on = album.album;
    EXPECT_EQ(on, u"Album 2"_qs);
}

} // namespace keyboard_paths_window_tests

namespace keyboard_paths_window_tests {

// Rename Playlist from a card's menu on All Playlists, answered or escaped: the keys stand on that
// card, under its new name; an answered rename threw them to the sidebar's "All Playlists".
TEST_F(SongRowKeysTest, RenamingAPlaylistFromItsCardLeavesTheKeysOnTheCard)
{
    (void)app->library().createPlaylist(u"PL Alpha"_qs);
    (void)app->library().createPlaylist(u"PL Beta"_qs);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    clickSidebar(u"All Playlists"_qs);
    const auto card = [&](const QString& name) -> PlaylistCardView* {
        for (PlaylistCardView* each : root()->findChildren<PlaylistCardView*>())
            if (each->isVisible() && each->playlist().name == name)
                return each;
        return nullptr;
    };
    for (const QString& answer : {QString(), u"PL Beta X"_qs}) {
        SCOPED_TRACE(answer.isEmpty() ? "escaped" : "answered");
        PlaylistCardView* opened = nullptr;
        ASSERT_TRUE(settle([&] { return (opened = card(u"PL Beta"_qs)); }));
        opened->setFocus(Qt::TabFocusReason);
        auto* timer = new QTimer;
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* field = dialog ? dialog->findChild<QLineEdit*>(QString::fromLatin1(PlaylistNamePrompt::kFieldObjectName)) : nullptr;
            if (!field)
                return;
            timer->deleteLater();
            timer->stop();
            if (answer.isEmpty())
                return QTest::keyClick(field, Qt::Key_Escape);
            field->selectAll();
            QTest::keyClicks(field, answer);
            QTest::keyClick(field, Qt::Key_Return);
        });
        timer->start();
        pressMenuKeys(false);
        QMenu* menu = nullptr;
        openedMenuItem(&menu);
        ASSERT_TRUE(menu);
        for (QAction* action : menu->actions())
            if (action->text() == u"Rename Playlist"_qs)
                menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
        window->activateWindow(); // the window manager's part as the prompt closes
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        const QString now = answer.isEmpty() ? u"PL Beta"_qs : answer;
        EXPECT_TRUE(settle([&] { return card(now) && card(now)->hasFocus(); })) << "the keys on " << qPrintable(focusName());
    }
}

} // namespace keyboard_paths_window_tests

namespace keyboard_paths_window_tests {

// Remove from Playlist on each row of a playlist's page by the keys: after the last, the keys stand
// on the page's "Playlist actions", named, where they stood on the empty state, read as nothing.
TEST_F(SongRowKeysTest, RemovingTheLastSongOfAPlaylistsPageLeavesTheKeysOnItsActions)
{
    ASSERT_TRUE(seedAlbumsInTheActiveWindow(1));
    ConfigurableTrackTable* songs = songsTable(2);
    ASSERT_TRUE(songs);
    LibraryModel& model = app->library();
    QFuture<std::optional<Playlist>> made = model.createPlaylist(u"Mix"_qs);
    ASSERT_TRUE(settle([&] { return made.isFinished(); }));
    ASSERT_TRUE(made.result());
    model.addTracksToPlaylist({*songs->rows().trackAt(0), *songs->rows().trackAt(1)}, *made.result());
    ASSERT_TRUE(settle([&] { return root()->sidebar()->row(u"Mix"_qs); }));
    clickSidebar(u"Mix"_qs);
    PlaylistDetailView* page = nullptr;
    ASSERT_TRUE(settle([&] {
        for (PlaylistDetailView* each : root()->findChildren<PlaylistDetailView*>())
            if (each->isVisible() && each->trackList()->table().rows().rowCount() == 2)
                page = each;
        return page != nullptr;
    }));
    ConfigurableTrackTable& table = page->trackList()->table();
    table.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&table, Qt::Key_Home, Qt::ControlModifier);
    for (const int left : {1, 0}) {
        pressMenuKeys(true);
        QMenu* menu = nullptr;
        openedMenuItem(&menu);
        ASSERT_TRUE(menu);
        for (QAction* action : menu->actions())
            if (action->text() == u"Remove from Playlist"_qs)
                menu->setActiveAction(action);
        ASSERT_TRUE(menu->activeAction() && menu->activeAction()->text() == u"Remove from Playlist"_qs);
        QTest::keyClick(menu, Qt::Key_Return);
        ASSERT_TRUE(settle([&] { return int(model.playlistEntries().size()) == left; }));
    }
    EXPECT_TRUE(settle([&] { return page->actionsButton()->hasFocus(); })) << "the keys on " << qPrintable(focusName());
}

} // namespace keyboard_paths_window_tests

namespace keyboard_paths_window_tests {

// The index cleared from Settings while the keys stand on a Songs row: once Settings closes, the
// keys are on the empty page's search field, named, where they stood on the empty state, read as
// nothing.
TEST_F(SongRowKeysTest, TheSongsListEmptiedBehindSettingsLeavesTheKeysOnItsSearchField)
{
    ConfigurableTrackTable* table = keysOnTheFirstSongsRow(1, 2);
    ASSERT_TRUE(table);
    SettingsWindow* settingsWindow = openSettings();
    ASSERT_TRUE(settingsWindow);
    ASSERT_TRUE(QTest::qWaitForWindowActive(settingsWindow));
    app->library().clearEntireLibraryDatabaseIndex();
    ASSERT_TRUE(settle([&] { return !table->isVisible(); }));
    settingsWindow->close();
    window->activateWindow(); // as the desktop does once Settings is gone
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_TRUE(settle([&] { return focusName() == u"QLineEdit 'Search in Songs'"_qs; })) << "the keys on " << qPrintable(focusName());
}

} // namespace keyboard_paths_window_tests
