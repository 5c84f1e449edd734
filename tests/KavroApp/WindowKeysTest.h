// The running window as a keyboard or screen-reader user meets it: no one-time spotlight takes the
// keys, albums of the window's own library, and waits that let its clock run.
#pragma once

#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "KavroApp/Model/FeatureSpotlightPreferences.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/RunningAppTest.h"
#include "KavroApp/Settings/SettingsWindow.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Sidebar/SidebarPanel.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Repository/LibraryRepository.h"

#include <functional>
#include <gtest/gtest.h>
#include <QApplication>
#include <QSet>
#include <QTest>

namespace kavro::test {

class WindowKeysTest : public RunningAppTest {
protected:
    void SetUp() override
    {
        BrowseKeepAliveRegistry::resetForTesting();
        BrowseEphemeralParkRegistry::resetForTesting();
        settings.setStringList(FeatureSpotlightPreferences::seenIDsKey.toString(),
                               {FeatureSpotlightPreferences::toText(FeatureSpotlightID::trackAnalysis),
                                FeatureSpotlightPreferences::toText(FeatureSpotlightID::playbackFlowWidget)});
        RunningAppTest::SetUp();
        window->resize(1280, 800);
    }
    RootView* root() const { return window->findChild<RootView*>(); }
    void clickSidebar(const QString& title)
    {
        QWidget* row = root()->sidebar()->row(title);
        ASSERT_TRUE(row) << qPrintable(title);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
    }
    // Time runs while waiting: searches and fades wait on the scheduler's clock.
    bool settle(const std::function<bool()>& done)
    {
        return QTest::qWaitFor([&] {
            scheduler.advance(0.05);
            return done();
        }, 8000);
    }
    // Albums "Album 0".. by "Artist 0".., each of two Jazz songs, in the window's own library; an
    // artist has albumsEach of them in turn.
    // Album i's genre is genres[i % size], Jazz when none are given.
    void seedAlbums(int count, int albumsEach = 1, const QStringList& genres = {})
    {
        LibraryModel& model = app->library();
        QSet<QString> albums;
        model.db()->dbWriter->write([&](Connection& db) {
            db.execute(u"INSERT OR IGNORE INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                       " VALUES ('/m', x'00', 'M', 5, 1);"_qs);
            const qint64 folder = *db.fetchOneInt64(u"SELECT id FROM library_folders WHERE path_prefix = '/m'"_qs);
            for (int i = 0; i < count; ++i)
                for (int n = 1; n <= 2; ++n) {
                    TrackRecord track;
                    track.path = u"/m/Artist %1/Album %1/%2.mp3"_qs.arg(i).arg(n);
                    track.title = u"Song %1 of %2"_qs.arg(n).arg(i);
                    track.album = u"Album %1"_qs.arg(i);
                    track.artist = u"Artist %1"_qs.arg(i / albumsEach);
                    track.genre = genres.isEmpty() ? u"Jazz"_qs : genres.at(i % genres.size());
                    track.trackNumber = n;
                    track.durationSeconds = 60 + n;
                    track.libraryFolderId = folder;
                    track.insert(db);
                }
        });
        for (int i = 0; i < count; ++i)
            albums.insert(u"Album %1"_qs.arg(i));
        model.repository()->finalizeBrowseAlbumFacets(albums);
        model.loadBrowseContentFromDatabase();
    }
    // The same, with the window then active: false when it never became so.
    bool seedAlbumsInTheActiveWindow(int count, int albumsEach = 1, const QStringList& genres = {})
    {
        seedAlbums(count, albumsEach, genres);
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    }
    AlbumGridView* albumsGrid() const
    {
        for (AlbumGridView* grid : root()->findChildren<AlbumGridView*>())
            if (grid->parentWidget() && grid->parentWidget()->inherits("kavro::BrowseSectionStack"))
                return grid;
        return nullptr;
    }
    // Settings opened by its shortcut, as the window's user opens it.
    SettingsWindow* openSettings()
    {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            return nullptr;
        QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
        SettingsWindow* shown = nullptr;
        settle([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* each = qobject_cast<SettingsWindow*>(top); each && each->isVisible())
                    shown = each;
            return shown != nullptr;
        });
        return shown;
    }
};

} // namespace kavro::test
