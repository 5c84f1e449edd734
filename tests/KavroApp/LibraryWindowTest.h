// A test fixture base for pages over a library file the model opened: the model on a manual
// scheduler, an engine on an offline output, a dark theme and the browse environment, the one
// visible library folder "/m" (seeded by sqlite3), and the main surface's router over the window's
// own surface factories once showRouter() builds it.
#pragma once

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/MainSurfaceRouter.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/RootViewSeams.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QTest>

namespace kavro::test {

class LibraryWindowTest : public TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        model = std::make_unique<LibraryModel>(scheduler);
        engine = std::make_unique<PlaybackEngine>(output, scheduler, settings);
        environment = std::make_unique<BrowseEnvironment>(*model, *engine, theme);
        model->bootstrapCore();
        ASSERT_TRUE(model->isLibraryCoreReady());
        sqlite(u"INSERT OR IGNORE INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
               " VALUES ('/m', x'00', 'M', 5, 1);"_qs);
    }
    void TearDown() override
    {
        router.reset();
        environment.reset();
        engine.reset();
        model.reset();
        TemporaryLibraryTest::TearDown();
    }

    // A one-minute track by "Band" on "album" under /m, written by the model's own writer.
    qint64 seedTrack(const QString& title, const QString& album, const std::optional<QString>& genre = std::nullopt)
    {
        qint64 id = 0;
        model->db()->dbWriter->write([&](Connection& db) {
            TrackRecord track;
            track.path = u"/m/Band/%1/%2.mp3"_qs.arg(album, title);
            track.title = title;
            track.artist = u"Band"_qs;
            track.album = album;
            track.durationSeconds = 60;
            track.genre = genre;
            track.libraryFolderId = *db.fetchOneInt64(u"SELECT id FROM library_folders WHERE path_prefix = '/m'"_qs);
            track.insert(db);
            id = *track.id;
        });
        return id;
    }
    // Runs the scheduler and the event loop until done holds (10 s at most).
    bool settle(const std::function<bool()>& done)
    {
        return QTest::qWaitFor([&] {
            scheduler.runDue();
            return done();
        }, 10000);
    }
    // The router over the Playlists section, shown at that size.
    void showRouter(int width = 1100, int height = 800)
    {
        model->navigation.setSection(LibraryNavigation::Section::playlists);
        router = std::make_unique<MainSurfaceRouter>(*model, RootViewSeams::surfaceFactories(), environment.get(), motion,
                                                     scheduler);
        router->resize(width, height);
        router->show();
    }

    ManualScheduler scheduler;
    OfflineOutput output;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<PlaybackEngine> engine;
    FixedColorSchemeSource scheme{ColorScheme::Dark};
    ThemeController theme{settings, scheme};
    std::unique_ptr<BrowseEnvironment> environment;
    FixedMotionPreference motion;
    std::unique_ptr<MainSurfaceRouter> router;
};

} // namespace kavro::test
