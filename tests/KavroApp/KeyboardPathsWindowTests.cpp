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
