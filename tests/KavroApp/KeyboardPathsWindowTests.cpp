// Where the keys take the focus in the running window: arrows stay in their row, the Settings panes
// are one group the keys switch, a page opened for the user focuses what it opened on, and prompts
// and sheets give the focus back to what opened them.

#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "KavroApp/Model/FeatureSpotlightPreferences.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/WindowKeysTest.h"
#include "KavroApp/Playlists/PlaylistGridDashedTile.h"
#include "KavroApp/Settings/SettingsWindow.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Sidebar/SidebarDevicesSection.h"
#include "KavroApp/Sidebar/SidebarPanel.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <functional>
#include <gtest/gtest.h>
#include <QAccessible>
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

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

} // namespace keyboard_paths_window_tests
