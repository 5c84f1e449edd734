/*
 * Drives the application object and its shell from start-up to pixels: menus, windows, panel
 * strips, focus, the hand-off between instances, and whole runs from audio files on disk to covers
 * on screen. The rule tables call static functions directly. The application tests share a fixture
 * that puts a temporary data root, an in-memory store and a manual scheduler behind process-wide
 * hooks. Those hooks must be in place before a KavroApp is made and outlive it, which is why each
 * test keeps the application as a local. Scheduled work moves only when a test runs the scheduler,
 * so waits pump it along with Qt's event loop.
 */
#include "KavroApp/AlbumGrid/AlbumGridCell.h"
#include "KavroApp/AlbumGrid/AlbumGridLazyStack.h"
#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Chrome/OverlayScrollbarStyle.h"
#include "KavroApp/Artwork/TrackArtworkThumb.h"
#include "KavroApp/FlowWidget/PlaybackFlowWidgetController.h"
#include "KavroApp/NowPlayingBar/NowPlayingBar.h"
#include "KavroApp/PlaylistDetail/PlaylistDetailView.h"
#include "KavroApp/Playlists/PlaylistCoverMosaic.h"
#include "KavroApp/Settings/SettingsWindow.h"
#include "KavroApp/Shell/DockMenuModel.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Shell/KavroSoftwareUpdater.h"
#include "KavroApp/Shell/MainWindowStatePersistence.h"
#include "KavroApp/Shell/MainWindow.h"
#include "KavroApp/Shell/ShellSeams.h"
#include "KavroApp/Shell/SingleInstanceActivation.h"
#include "KavroApp/Model/CrashDiagnostics.h"
#include "KavroApp/Shell/WindowAutosaveDefaultsPruner.h"
#include "KavroApp/Support/WindowPlacement.h"
#include "KavroApp/Theme/KeyboardFocusRing.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/AudioFixtures.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "Playback/PlaybackEngineHarness.h"
#include "Support/SqliteShell.h"
#include "Support/WaitInEventLoop.h"
#include "Fuzz/MinimalGifWriter.h"
#include "Fuzz/MinimalTiffWriter.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStyleFactory>
#include <QTest>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <unistd.h>

using namespace kavro;

namespace {

TEST(AppVersion, TextFromShortVersionAndBuild)
{
    struct Case {
        // Variants and not strings, so that a missing value, an empty text and a value of another
        // type can be told apart.
        QVariant shortVersion, build;
        QString expected;
    };
    // The build goes in brackets after a short version, alone when the short version is absent,
    // and an empty build adds no brackets. With neither, the text is "unknown".
    const Case cases[] = {
        {u"2.1"_qs, u"45"_qs, u"2.1 (45)"_qs},
        {u"2.1"_qs, u""_qs, u"2.1"_qs},
        {u"2.1"_qs, {}, u"2.1"_qs},
        {u""_qs, u"45"_qs, u""_qs}, // a present but empty short version still wins
        {{}, u"45"_qs, u"45"_qs},
        {{}, {}, u"unknown"_qs},
        {2.1, 45, u"unknown"_qs}, // values that are not text count as absent
    };
    for (const Case& c : cases)
        EXPECT_EQ(KavroApp::appVersionText(c.shortVersion, c.build), c.expected)
            << c.shortVersion.toString().toStdString() << " / " << c.build.toString().toStdString();
}

TEST(DockMenu, ItemsFollowTheEngineAndTheBrowseOffer)
{
    using A = DockMenuItem::Action;
    // The fields are title, action, enabled and separator, so this one has no title, does nothing
    // and cannot be chosen.
    const DockMenuItem sep{{}, A::none, false, true};
    const DockMenuItem play{u"Play \u201CBlue\u201D"_qs, A::browsePlay, true};
    const DockMenuItem shuffle{u"Shuffle All \u201CBlue\u201D"_qs, A::browseShuffle, true};
    const DockMenuItem next{u"Next"_qs, A::advanceToNext, true};
    const DockMenuItem previous{u"Previous"_qs, A::skipToPrevious, true};
    const QString playTitle = u"Play \u201CBlue\u201D"_qs, shuffleTitle = u"Shuffle All \u201CBlue\u201D"_qs;
    struct Case {
        const char* what;
        DockMenuInput input;
        QList<DockMenuItem> expected;
    };
    // The fields of the input are, in order: a track is loaded, it is playing, there is an offer,
    // the offer can play, and the offer's two titles. Next and Previous need a track. The disabled
    // Play stands in when there is neither a track nor an offer; with an offer alone, the offer's
    // own items make up the whole menu.
    const Case cases[] = {
        {"nothing loaded, nothing offered", {}, {{u"Play"_qs, A::togglePlayPause, false}}},
        {"playing", {true, true}, {{u"Pause"_qs, A::togglePlayPause, true}, sep, next, previous}},
        {"paused with an offer",
         {true, false, true, true, playTitle, shuffleTitle},
         {{u"Play"_qs, A::togglePlayPause, true}, sep, next, previous, sep, play, shuffle}},
        {"no track, an offer that cannot play yet",
         {false, false, true, false, playTitle, shuffleTitle},
         {{playTitle, A::browsePlay, false}, {shuffleTitle, A::browseShuffle, false}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DockMenuModel::items(c.input), c.expected) << c.what;
}

TEST(WindowAutosavePruner, RemovesOnlyStaleRootViewLayoutKeys)
{
    // A key counts as stale when it has a layout prefix, names a root view, and that name is not
    // among the open ones. RootView-2 is open and keeps both its keys; RootView-1 loses both; the
    // main window's frame has no root view marker.
    const QStringList keys{
        u"NSWindow Frame KavroMainWindow"_qs,
        u"NSWindow Frame KavroApp.RootView-old"_qs,
        u"NSSplitView Subview Frames KavroApp.RootView-1"_qs,
        u"NSSplitView Divider KavroApp.RootView-1"_qs,
        u"NSSplitView Subview Frames KavroApp.RootView-2"_qs,
        u"NSSplitView Divider KavroApp.RootView-2"_qs,
        u"kavro.KavroApp.RootView.note"_qs, // no layout prefix
        u"NSSplitView Divider Other-2"_qs,  // no root view marker
    };
    const QStringList split{u"KavroApp.RootView-2"_qs};
    EXPECT_EQ(WindowAutosaveDefaultsPruner::staleKeys(keys, {u"KavroMainWindow"_qs}, split),
              (QStringList{u"NSWindow Frame KavroApp.RootView-old"_qs, u"NSSplitView Subview Frames KavroApp.RootView-1"_qs,
                           u"NSSplitView Divider KavroApp.RootView-1"_qs}));
    EXPECT_TRUE(WindowAutosaveDefaultsPruner::staleKeys(keys, {u"KavroMainWindow"_qs}, {}).isEmpty())
        << "no split view open: nothing is known to be stale";

    QWidget window;
    auto* outer = new QSplitter(&window);
    // The name sits in a dynamic property on the splitter. The search goes down through nested
    // splitters, outer before inner, and a splitter without the property adds nothing, not even an
    // empty name.
    outer->setProperty(WindowAutosaveDefaultsPruner::splitViewAutosaveNameProperty, u"a"_qs);
    auto* inner = new QSplitter(outer);
    inner->setProperty(WindowAutosaveDefaultsPruner::splitViewAutosaveNameProperty, u"b"_qs);
    new QSplitter(outer); // no name
    EXPECT_EQ(WindowAutosaveDefaultsPruner::splitViewAutosaveNames(&window), (QStringList{u"a"_qs, u"b"_qs}));
}

TEST(SoftwareUpdater, OfferedOnlyFromABundleWithAFeedOutsideTheSupportBuild)
{
    // The arguments are: support build, path of the application, and whether there is a feed. Each
    // of the three refusals below changes one of them, so each condition is shown to be enough by
    // itself.
    EXPECT_TRUE(KavroSoftwareUpdater::isAvailableFor(false, u"/Applications/Kavro.app"_qs, true));
    EXPECT_FALSE(KavroSoftwareUpdater::isAvailableFor(true, u"/Applications/Kavro.app"_qs, true));
    EXPECT_FALSE(KavroSoftwareUpdater::isAvailableFor(false, u"/usr/bin"_qs, true));
    EXPECT_FALSE(KavroSoftwareUpdater::isAvailableFor(false, u"/Applications/Kavro.app"_qs, false));
    // The test program itself does not meet the conditions, so no updater can start during a test
    // run.
    EXPECT_FALSE(KavroSoftwareUpdater::isAvailable());
}

// The application object over a temporary library, an in-memory store and a manual scheduler.
class KavroAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // Set before any application is made, so the library it opens lands in the temporary
        // folder and not in the user's data.
        KavroAppStorage::setDataRootOverride(root.path());
        SettingsStore::setStandard(&settings);
        MainWindowStatePersistence::resetForTesting();
        BrowseWindowLiveResizeGate::setSchedulerForTesting(&scheduler);
        // The trace receives the names of the shell calls as they are made; tests compare the list
        // or count entries in it. The lambda holds this fixture, so TearDown has to take it out
        // again.
        ShellSeams::setTraceForTesting([this](const QString& call) { calls.append(call); });
        // Remembered by name, since QApplication owns the style object and deletes it when another
        // is set.
        previousStyle = QApplication::style()->name();
    }
    void TearDown() override
    {
        // The application puts its overlay scroll bars over the process's style, and a window
        // resize raises the live-resize gate, whose end this scheduler never ran: later tests lay out
        // with the bars they started with and a lowered gate.
        if (qobject_cast<OverlayScrollbarStyle*>(QApplication::style()))
            QApplication::setStyle(QStyleFactory::create(previousStyle));
        // The hooks are process-wide and would otherwise point into a destroyed fixture: the trace
        // at its list, the gate at its scheduler, the standard store at its settings.
        ShellSeams::setTraceForTesting({});
        BrowseWindowLiveResizeGate::resetForTesting();
        BrowseWindowLiveResizeGate::setSchedulerForTesting(nullptr);
        MainWindowStatePersistence::resetForTesting();
        SettingsStore::setStandard(nullptr);
        KavroAppStorage::setDataRootOverride({});
        KavroAppStorage::setApplicationIdentifier({});
    }

    // Runs the scheduler until done() holds or the time is up.
    bool spin(const std::function<bool()>& done, int timeoutMs = 30000)
    {
        // qWaitFor handles Qt events between its tries, and each try first runs the work that is
        // due, so results that need both loops arrive. done() is called many times and must bear
        // repetition. The result is false when the time runs out.
        return QTest::qWaitFor([&] {
            scheduler.runDue();
            return done();
        }, timeoutMs);
    }
    // Adds a folder to the library the app opened and waits until its covers are warm.
    void addFolderAndSettle(LibraryModel& library, const QString& folder)
    {
        // A failed ASSERT leaves just this helper. The callers wrap it in ASSERT_NO_FATAL_FAILURE
        // so that the test stops as well.
        ASSERT_TRUE(spin([&] { return library.isLibraryCoreReady(); }));
        bool added = false;
        library.addLibraryFolder(folder, [&] { added = true; });
        // Both conditions are needed: before the folder is added, the warming flag alone would
        // read false and end the wait too soon.
        ASSERT_TRUE(spin([&] { return added && !library.indexing.isWarmingArtwork(); }));
    }

    QTemporaryDir root;
    InMemorySettingsStore settings;
    ManualScheduler scheduler;
    OfflineOutput output;
    QStringList calls;
    QString previousStyle;
};

TEST_F(KavroAppTest, StartsDiagnosticsThenOpensTheLibraryAfterTheFirstFrame)
{
    KavroApp app(output, scheduler);
    // The constructor alone must have begun the session, so that a crash while the window is being
    // set up is recorded too.
    const auto session = CrashDiagnostics::shared().snapshot().currentSession;
    ASSERT_TRUE(session);
    EXPECT_EQ(session->appVersion, u"unknown"_qs);
    // A session is marked clean when it ends properly, so while the application runs the flag has
    // to be false.
    EXPECT_FALSE(session->cleanShutdown);
    EXPECT_EQ(calls, (QStringList{u"KavroSupportBuild.onSessionStarted unknown"_qs}));
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());

    MainWindow* window = app.showMainWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(KavroApplicationDelegate::playback, &app.playback());
    EXPECT_FALSE(app.library().isLibraryCoreReady()) << "nothing is opened before the first frame";
    scheduler.runDue();
    EXPECT_FALSE(app.library().isLibraryCoreReady()) << "a turn of the scheduler is not a frame";

    // The first frame: the platform exposes the window, it paints, and the start-up follows.
    bool painted = false;
    // Watches for the first paint of the central widget. It returns false so that the event goes
    // on and the widget really is painted.
    struct PaintSpy : QObject {
        bool* painted;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                *painted = true;
            return false;
        }
    } spy;
    spy.painted = &painted;
    window->centralWidget()->installEventFilter(&spy);
    // Drops the constructor's entry, so that the list compared at the end holds just what followed
    // the first frame.
    calls.clear();
    QDeadlineTimer deadline(5000);
    // The scheduler is held back until a paint has been seen. A library that got ready without one
    // would end the loop with painted still false and fail below.
    while (!app.library().isLibraryCoreReady() && !deadline.hasExpired()) {
        // At most 5 ms a turn, so the deadline is looked at often even when events keep coming.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!painted)
            continue;
        scheduler.runDue();
    }
    EXPECT_TRUE(painted);
    EXPECT_TRUE(app.library().isLibraryCoreReady());
    EXPECT_EQ(app.library().startupPhase(), LibraryModel::StartupPhase::ready) << "the folder check ran";
    EXPECT_EQ(calls, QStringList{u"refreshTrackAnalysisStats"_qs});
}

TEST_F(KavroAppTest, SupportBuildRescansOnceWhenAsked)
{
    // The identifier decides which build the application takes itself for, so it has to be set
    // before the application is made.
    KavroAppStorage::setApplicationIdentifier(QString::fromUtf16(KavroAppStorage::supportBundleIdentifier));
    settings.setBool(u"kavro.support.libraryIOStress.rescanOnce"_qs, true);
    KavroApp app(output, scheduler);
    app.runStartupTask();
    app.runStartupTask();
    // Two start-up tasks but one re-scan: the first run spends the flag. It is stored as false and
    // not removed, as the next check shows.
    EXPECT_EQ(calls.count(u"refreshAllLibraryFolderSecurityAccess"_qs), 1);
    EXPECT_EQ(settings.boolValue(u"kavro.support.libraryIOStress.rescanOnce"_qs), false);

    KavroAppStorage::setApplicationIdentifier(QString::fromUtf16(KavroAppStorage::regularBundleIdentifier));
    settings.setBool(u"kavro.support.libraryIOStress.rescanOnce"_qs, true);
    calls.clear();
    app.runStartupTask();
    EXPECT_FALSE(calls.contains(u"refreshAllLibraryFolderSecurityAccess"_qs)) << "the regular build ignores the flag";
}

TEST_F(KavroAppTest, PanelStripsAreMutuallyExclusive)
{
    KavroApp app(output, scheduler);
    app.showMainWindow();
    auto& queue = app.queuePanel();
    auto& extras = app.playbackExtrasPanel();
    extras.setExpanded(true, true);
    scheduler.advance(0.3); // past the opening's animation: the close animates again
    // The queue opens without animation, yet the strip it pushes out still closes with one: the
    // flag passed here is for the opening strip alone.
    queue.setExpanded(true, false);
    EXPECT_TRUE(queue.isExpanded());
    EXPECT_FALSE(extras.isExpanded());
    EXPECT_TRUE(extras.lastChangeAnimated());
    extras.setExpanded(true, false);
    EXPECT_FALSE(queue.isExpanded());
    EXPECT_TRUE(extras.isMounted());
}

TEST_F(KavroAppTest, TheBarsQueueButtonOpensAndClosesTheUpNextBand)
{
    QTemporaryDir media;
    // One tone of five seconds serves all three tracks, long enough to be still playing while the
    // button is clicked three times.
    const QString audio = test::makeAudioFile(QDir(media.path()), u"tone.wav"_qs, u"sine=frequency=440:duration=5"_qs);
    QList<Track> tracks = test::makeTracks(3);
    for (Track& track : tracks)
        track.path = audio;
    for (const QString style : {u"bar"_qs, u"compact"_qs}) {
        // Stored before the application is made, so that its window comes up with this style's
        // bar.
        settings.setString(u"playbackBarStyle"_qs, style);
        KavroApp app(output, scheduler);
        QWidget* window = app.showMainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        app.playback().playAlbumTracks(tracks, 0, true);
        scheduler.runDue();
        QAbstractButton* queue = nullptr;
        // The name alone may match more than one button, so the visible one is taken: it is the
        // one a user could press.
        for (auto* b : window->findChildren<QAbstractButton*>(u"queue"_qs))
            if (b->isVisible())
                queue = b;
        ASSERT_TRUE(queue && queue->isEnabled()) << style.toStdString();
        // Press and release through the window, as the pointer's do, so every filter on the way sees them.
        const auto click = [&] {
            // The events go to the native window, so the button's centre has to be given in the
            // window's coordinates.
            const QPoint at = queue->mapTo(window, queue->rect().center());
            QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, at);
            QApplication::processEvents();
            QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, at);
            QApplication::processEvents();
            scheduler.advance(0.3); // past the toggle's animation
        };
        QueuePanelSession& band = app.queuePanel();
        // Three clicks and not two: the third shows that closing leaves the button and the band
        // able to open again.
        click();
        EXPECT_TRUE(band.isExpanded()) << style.toStdString();
        click();
        EXPECT_FALSE(band.isExpanded()) << style.toStdString() << ": the second click closes the band";
        click();
        EXPECT_TRUE(band.isExpanded()) << style.toStdString();
        app.playback().pause();
        // The floating widget showed for the track: closed here as the application closes it on quit.
        PlaybackFlowWidgetController::shared().shutdown();
    }
}

// A compilation ("Various Artists", its tracks by their own performers) with embedded red art and a
// plain album without art, indexed from disk by the running window: the page of a playlist of them
// shows the compilation's cover in its mosaic. Settings' "Re-scan all folders" then leaves the page
// open where the user scrolled it.
TEST_F(KavroAppTest, APlaylistPageShowsACompilationsCoverAndARescanKeepsThePageAndItsScroll)
{
    settings.setBool(u"firstLibraryFolderImportChoiceRecorded"_qs, true);
    QTemporaryDir media;
    const QDir music(media.path());
    const QString cover = music.filePath(u"cover.png"_qs);
    QImage red(64, 64, QImage::Format_RGB32);
    red.fill(QColor(220, 20, 20));
    ASSERT_TRUE(red.save(cover));
    const auto song = [&](const QString& file, const QString& title, const QString& artist, const QString& albumArtist,
                          const QString& album, bool art) {
        QStringList arguments;
        // Input 0 is the generated tone and input 1 the picture; the maps take the sound from one
        // and the image from the other. The attached_pic mark makes the image a cover instead of a
        // video stream.
        if (art)
            arguments << u"-i"_qs << cover << u"-map"_qs << u"0:a"_qs << u"-map"_qs << u"1:v"_qs << u"-c:v"_qs << u"png"_qs
                      << u"-disposition:v"_qs << u"attached_pic"_qs;
        for (const QString& tag : {u"title="_qs + title, u"artist="_qs + artist, u"album_artist="_qs + albumArtist,
                                   u"album="_qs + album})
            arguments << u"-metadata"_qs << tag;
        test::makeAudioFile(music, file, u"sine=frequency=440:duration=0.2"_qs, arguments);
    };
    // The two performers differ while the album artist is the same. That shared tag is what makes
    // these two songs one album and not two.
    song(u"1.flac"_qs, u"Sunny"_qs, u"Aster"_qs, u"Various Artists"_qs, u"Weather Mix"_qs, true);
    song(u"2.flac"_qs, u"Rain"_qs, u"Birch"_qs, u"Various Artists"_qs, u"Weather Mix"_qs, true);
    song(u"3.flac"_qs, u"Alone"_qs, u"Solo"_qs, u"Solo"_qs, u"Plain"_qs, false);

    KavroApp app(output, scheduler);
    MainWindow* window = app.showMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    LibraryModel& library = app.library();
    ASSERT_NO_FATAL_FAILURE(addFolderAndSettle(library, media.path()));

    // Reads the database from a separate process, which sees committed rows and nothing the
    // application still holds in memory. That makes it a fair test of whether a write has landed.
    const auto sqlite = [](const QString& sql) {
        QProcess process;
        test::startSqliteShell(process, {u"-batch"_qs, KavroAppStorage::applicationSupportDirectory(false) + u"/library.sqlite"_qs, sql});
        EXPECT_TRUE(process.waitForFinished(10000));
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
    // Compilation first, then the plain album; repeated so that the page has rows to scroll.
    const QStringList ids = sqlite(u"SELECT id FROM tracks ORDER BY album DESC, title"_qs).split(u'\n');
    ASSERT_EQ(ids.size(), 3) << ids.join(u',').toStdString();
    QList<Track> entries;
    // Sixteen rounds of three ids make the 48 entries the checks below wait for, drawn from just
    // two albums.
    for (int round = 0; round < 16; ++round)
        for (const QString& id : ids) {
            Track track;
            track.id = id.toLongLong();
            entries.append(track);
        }
    const std::optional<Playlist> mix = test::landed(library.createPlaylist(u"Mix"_qs));
    ASSERT_TRUE(mix);
    library.addTracksToPlaylist(entries, *mix);
    ASSERT_TRUE(spin([&] { return sqlite(u"SELECT count(*) FROM playlist_tracks WHERE playlist_id = %1"_qs.arg(mix->id)) == u"48"_qs; }));
    // The read after the write brings the stored cover albums.
    ASSERT_TRUE(spin([&] { return library.playlistCoverAlbumsById().value(mix->id).size() == 2; }));
    library.selectSection(LibraryNavigation::Section::playlists, true);
    library.drillToPlaylist(*mix);

    PlaylistDetailView* page = nullptr;
    ASSERT_TRUE(spin([&] {
        // Cleared on every try, so that a page seen in one try and destroyed before the next is
        // not kept as a dangling pointer.
        page = nullptr;
        for (auto* shown : window->findChildren<PlaylistDetailView*>())
            if (shown->isVisible())
                page = shown;
        return page != nullptr;
    }));
    // Once every entry is in, the cover follows the entries, the compilation filed as the album grid
    // files it (under its headliner, not a track's performer).
    ASSERT_TRUE(spin([&] { return library.playlistEntries().size() == 48 && !library.playlistEntriesPendingTotal(); }));
    const QList<AlbumSummary> stored = library.playlistCoverAlbumsById().value(mix->id);
    ASSERT_EQ(stored.size(), 2);
    const auto coverKeys = [&] {
        QStringList keys;
        for (const AlbumSummary& album : page->playlistCoverAlbums())
            keys.append(album.albumKey);
        return keys;
    };
    // The page and the stored list have to agree in order as well as in content, because the
    // position decides which part of the mosaic an album gets.
    EXPECT_EQ(coverKeys(), (QStringList{stored.at(0).albumKey, stored.at(1).albumKey}));
    // The mosaic's left half is the compilation's: its cover, not the placeholder.
    const auto leftHalf = [&] {
        const QImage shot = page->cover()->grab().toImage();
        // A quarter across and half way down is the centre of the left half, away from the seam
        // and the edges.
        return shot.pixelColor(shot.width() / 4, shot.height() / 2);
    };
    // The cover is loaded after the page shows, so the colour is polled. The picture was filled
    // with 220, 20, 20; the limits leave room for scaling and colour rounding but not for a grey
    // or blended placeholder.
    EXPECT_TRUE(spin([&] {
        const QColor at = leftHalf();
        return at.red() > 180 && at.green() < 70 && at.blue() < 70;
    })) << "the compilation's quarter shows " << leftHalf().name().toStdString();

    // Play: the now-playing bar shows the compilation track's artwork under the same album.
    QTest::mouseClick(page->playButton(), Qt::LeftButton);
    ASSERT_TRUE(spin([&] { return app.playback().currentTrack().has_value(); }));
    EXPECT_EQ(app.playback().currentTrack()->album, u"Weather Mix"_qs);
    // Takes the thumb that is a direct child of the visible bar, so one nested deeper in it is not
    // mistaken for the bar's artwork. The result is empty when there is no such bar.
    const auto barAlbumKey = [&]() -> QString {
        for (auto* bar : window->findChildren<NowPlayingBar*>())
            if (bar->isVisible())
                if (auto* thumb = bar->findChild<TrackArtworkThumb*>(QString(), Qt::FindDirectChildrenOnly))
                    return thumb->albumThumb().inputs().album.albumKey;
        return QString();
    };
    EXPECT_TRUE(spin([&] { return barAlbumKey() == stored.at(0).albumKey; })) << "the bar's artwork is filed under "
                                                                           << barAlbumKey().toStdString();
    app.playback().pause();

    QScrollBar* scroll = nullptr;
    ASSERT_TRUE(spin([&] {
        // Only an area with a scroll range will do. One whose contents fit has a maximum of 0 and
        // could not show a lost position.
        for (auto* area : page->findChildren<QAbstractScrollArea*>())
            if (area->isVisible() && area->verticalScrollBar()->maximum() > 0)
                scroll = area->verticalScrollBar();
        return scroll != nullptr;
    }));
    // Half way, so that a jump to the top and a jump to the end would both be noticed.
    scroll->setValue(scroll->maximum() / 2);
    const int scrolled = scroll->value();
    // A QPointer turns null when its object is destroyed. A raw address could be given to a
    // rebuilt page and compare as equal.
    const QPointer<QScrollBar> scrollKept(scroll);
    const QPointer<PlaylistDetailView> pageKept(page);
    ASSERT_GT(scrolled, 0);

    ASSERT_TRUE(app.openWindow(u"settings"_qs));
    SettingsView* settingsView = nullptr;
    // Settings open in a window of their own, so the search starts at the top-level widgets and
    // not in the main window. A hidden leftover is passed over.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* found = top->findChild<SettingsView*>(); found && top->isVisible())
            settingsView = found;
    ASSERT_TRUE(settingsView);
    settingsView->selectTab(SettingsTab::library);
    QPushButton* rescan = nullptr;
    // Polled because the button may be enabled later than the tab is built; a click on a disabled
    // button would do nothing.
    ASSERT_TRUE(spin([&] {
        for (auto* button : settingsView->findChildren<QPushButton*>())
            if (button->text() == u"Re-scan all folders"_qs && button->isVisible() && button->isEnabled())
                rescan = button;
        return rescan != nullptr;
    }));
    // Seen as it starts: a small folder's re-scan can be over before a look at the flag.
    bool rescanStarted = false;
    QObject watch; // goes before the flag
    // The flag latches: once indexing has been seen it stays true, whatever later signals report.
    // The watch object is the connection's context, so the connection ends with it and the lambda
    // cannot touch a flag that is gone.
    QObject::connect(&library.indexing, &IndexingCoordinator::isIndexingChanged, &watch,
                     [&] { rescanStarted = rescanStarted || library.indexing.isIndexing(); });
    QTest::mouseClick(rescan, Qt::LeftButton);
    ASSERT_TRUE(spin([&] { return rescanStarted; })) << "the re-scan never started";
    // Covers may still be warming after indexing ends, and that can refresh the page too, so both
    // have to be over.
    ASSERT_TRUE(spin([&] { return !library.indexing.isIndexing() && !library.indexing.isWarmingArtwork(); }));
    for (int turn = 0; turn < 20; ++turn) { // what the reload posted lands on the page
        QCoreApplication::processEvents();
        scheduler.runDue();
    }

    // Looked up afresh instead of trusting the old pointer, so that a page replaced or hidden by
    // the re-scan is found out.
    PlaylistDetailView* after = nullptr;
    for (auto* shown : window->findChildren<PlaylistDetailView*>())
        if (shown->isVisible())
            after = shown;
    ASSERT_TRUE(after) << "the re-scan left the playlist page";
    EXPECT_EQ(after->playlist().id, mix->id);
    EXPECT_EQ(library.navigation.section(), LibraryNavigation::Section::playlists);
    ASSERT_TRUE(pageKept && after == pageKept) << "the page was rebuilt";
    ASSERT_TRUE(scrollKept);
    EXPECT_EQ(scrollKept->value(), scrolled) << "the re-scan moved the page's scroll";
    // The floating widget showed for the track: closed here as the application closes it on quit.
    PlaybackFlowWidgetController::shared().shutdown();
}

// Albums whose embedded covers are large BMP, TIFF and GIF pictures (red above, blue below), indexed
// from disk by the running window: each tile of the Albums grid shows its cover the right way up. A
// TIFF of one strip cut short near its end shows the rows before the cut, one of tiles the tiles
// that decode and a lost one black; a CMYK TIFF whose lower half is clear, of strips, tiles or
// planes apart, shows it clear (black, as the thumbnail has no alpha). A cover naming more pixels
// than a decode may take gives its album the placeholder, and the others theirs all the same.
TEST_F(KavroAppTest, TheAlbumGridShowsBmpTiffAndGifCoversAndLeavesOneTooLargeOut)
{
    settings.setBool(u"firstLibraryFolderImportChoiceRecorded"_qs, true);
    QTemporaryDir media;
    const QDir music(media.path());
    // Two colours in an indexed image: rows 0 to 1199 take index 0, red, and rows 1200 to 2399
    // index 1, blue. A cover shown upside down would have blue on top and fail.
    QImage halves(2400, 2400, QImage::Format_Indexed8);
    halves.setColorTable({qRgb(220, 20, 20), qRgb(20, 20, 220)});
    for (int y = 0; y < halves.height(); ++y)
        std::fill_n(halves.scanLine(y), halves.width(), uchar(y < halves.height() / 2 ? 0 : 1));
    const auto encoded = [](const QImage& image, const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    };
    // 8193 by 4097 is 33,566,721 pixels, yet at one bit each the file is only about 4 MB. So it is
    // the pixel count that keeps this cover out and not the size of its data.
    QImage huge(8193, 4097, QImage::Format_Mono);
    huge.fill(1);
    QTemporaryDir pictures;
    // ImageMagick writes what Qt's writer does not: one compressed strip, CMYK with alpha.
    const auto magick = [&](const QImage& image, const QStringList& options) {
        // Both names are used again by each call, so the result is read into memory before the
        // next one writes over it. PNG as the way in keeps the alpha channel.
        const QString in = pictures.filePath(u"in.png"_qs);
        const QString out = pictures.filePath(u"out.tif"_qs);
        image.save(in);
        QProcess convert;
        convert.start(u"convert"_qs, QStringList{in} + options + QStringList{out});
        convert.waitForFinished(120000);
        QFile made(out);
        return made.open(QIODevice::ReadOnly) ? made.readAll() : QByteArray();
    };
    // Small enough that its strip is decoded at once.
    const QByteArray cut = minimalTiff::withStripCut(
        magick(halves, {u"-resize"_qs, u"1000x1000"_qs, u"-compress"_qs, u"zip"_qs, u"-define"_qs, u"tiff:rows-per-strip=1000"_qs}), 0, 0.9);
    // The lower half is blue with an alpha of 0. A decoder that dropped the alpha would show blue
    // there and be read as "cover" instead of "black below", so the mistake cannot hide.
    QImage clearBelow(1200, 1200, QImage::Format_ARGB32);
    for (int y = 0; y < clearBelow.height(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(clearBelow.scanLine(y)), clearBelow.width(),
                    y < clearBelow.height() / 2 ? qRgba(220, 20, 20, 255) : qRgba(20, 20, 220, 0));
    const QStringList cmykOptions{u"-colorspace"_qs, u"CMYK"_qs, u"-alpha"_qs, u"on"_qs, u"-compress"_qs, u"zip"_qs};
    // The same picture in three layouts, strips, tiles and separate planes, because the samples
    // are put together differently in each.
    const QByteArray cmyk = magick(clearBelow, cmykOptions);
    const QStringList tileOptions{u"-define"_qs, u"tiff:tile-geometry=256x256"_qs};
    const QByteArray cmykTiles = magick(clearBelow, cmykOptions + tileOptions);
    const QByteArray cmykPlanes = magick(clearBelow, cmykOptions + QStringList{u"-interlace"_qs, u"plane"_qs});
    // Tiles of 256, 4 across: the top row's last cut past its first rows (the middle column shows
    // all the same), the third row's second (the middle column from 512 to 768) lost whole.
    const QByteArray tiled = magick(halves, QStringList{u"-resize"_qs, u"1000x1000"_qs, u"-compress"_qs, u"zip"_qs} + tileOptions);
    // Tile 3 is the fourth of the top row, from x 768 on. The colours are read at the middle, x
    // 500, so the cover still passes provided that one damaged tile does not spoil the rest.
    const QByteArray topTileCut = minimalTiff::withStripCut(tiled, 3, 0.5);
    // Tile 9 is 2 times 4 plus 1: third row, second column, x 256 to 511 and y 512 to 767. The
    // points read at 0.55 and 0.75 of the height are y 550 and 750, both inside it, hence "black
    // below".
    const QByteArray lowerTileLost = minimalTiff::withStripCut(tiled, 9, 0);
    // A conversion that gave nothing stops the test here, before it can pass for a decoder's
    // failure.
    for (const QByteArray* made : {&cut, &cmyk, &cmykTiles, &cmykPlanes, &topTileCut, &lowerTileLost})
        ASSERT_FALSE(made->isEmpty());
    const struct {
        QString artist;
        QString file;
        QByteArray picture;
        QString pictureName;
        // One of the three words asShown gives a tile it has read: "cover", "black below" or
        // "placeholder".
        QString shown;
    } albums[] = {
        {u"A BMP"_qs, u"a.flac"_qs, encoded(halves, "BMP"), u"a.bmp"_qs, u"cover"_qs},
        {u"B GIF"_qs, u"b.mp3"_qs, minimalGif::written(halves), u"b.gif"_qs, u"cover"_qs},
        {u"C TIFF"_qs, u"c.flac"_qs, encoded(halves, "TIFF"), u"c.tiff"_qs, u"cover"_qs},
        {u"D Huge"_qs, u"d.flac"_qs, encoded(huge, "BMP"), u"d.bmp"_qs, u"placeholder"_qs},
        {u"E TIFF cut"_qs, u"e.flac"_qs, cut, u"e.tif"_qs, u"cover"_qs},
        {u"F CMYK clear below"_qs, u"f.flac"_qs, cmyk, u"f.tif"_qs, u"black below"_qs},
        {u"G CMYK tiles clear below"_qs, u"g.flac"_qs, cmykTiles, u"g.tif"_qs, u"black below"_qs},
        {u"H CMYK planes clear below"_qs, u"h.flac"_qs, cmykPlanes, u"h.tif"_qs, u"black below"_qs},
        {u"I TIFF top tile cut"_qs, u"i.flac"_qs, topTileCut, u"i.tif"_qs, u"cover"_qs},
        {u"J TIFF lower tile lost"_qs, u"j.flac"_qs, lowerTileLost, u"j.tif"_qs, u"black below"_qs},
    };
    for (const auto& album : albums) {
        const QString picture = pictures.filePath(album.pictureName);
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(album.picture), album.picture.size());
        file.close();
        // The picture stream is copied and not encoded again; otherwise the file would hold
        // ffmpeg's own version, and the BMP, TIFF or GIF bytes would never reach the application.
        QStringList arguments{u"-i"_qs, picture, u"-map"_qs, u"0:a"_qs, u"-map"_qs, u"1:v"_qs, u"-c:v"_qs, u"copy"_qs,
                              u"-disposition:v"_qs, u"attached_pic"_qs};
        // MP3 keeps its cover in an ID3v2 tag, so this file needs the tag's version named as well
        // as an encoder for the sound.
        if (album.file.endsWith(u".mp3"))
            arguments << u"-c:a"_qs << u"libmp3lame"_qs << u"-id3v2_version"_qs << u"3"_qs;
        // Artist and album differ for every file, so each gets a tile of its own, and the artist
        // can serve as the key when the tiles are read.
        arguments << u"-metadata"_qs << u"artist="_qs + album.artist << u"-metadata"_qs << u"album="_qs + album.artist + u" Cover"_qs
                  << u"-metadata"_qs << u"title=One"_qs;
        test::makeAudioFile(music, album.file, u"sine=frequency=440:duration=0.2"_qs, arguments);
        // A file no larger than its picture cannot contain it, which would mean that the cover was
        // left out.
        ASSERT_TRUE(QFileInfo(music.filePath(album.file)).size() > album.picture.size()) << album.file.toStdString();
    }

    KavroApp app(output, scheduler);
    MainWindow* window = app.showMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    LibraryModel& library = app.library();
    ASSERT_NO_FATAL_FAILURE(addFolderAndSettle(library, media.path()));
    library.selectSection(LibraryNavigation::Section::albums, true);

    AlbumGridView* grid = nullptr;
    ASSERT_TRUE(spin([&] {
        // Cleared on every try so that a grid destroyed in between is not kept. The wait also
        // wants live rows: a grid without any has no tile to read.
        grid = nullptr;
        for (auto* shown : window->findChildren<AlbumGridView*>())
            if (shown->isVisible())
                grid = shown;
        return grid && grid->liveRowIndices().size() > 0;
    }));
    // The colours down the middle of each album's cover as the viewport paints it: red above its
    // half and blue below, with no blend between (a placeholder's gradient can run red to blue).
    const auto isRed = [](const QColor& c) { return c.red() > 180 && c.green() < 70 && c.blue() < 70; };
    const auto isBlue = [](const QColor& c) { return c.red() < 70 && c.green() < 70 && c.blue() > 180; };
    const auto isBlack = [](const QColor& c) { return c.red() < 50 && c.green() < 50 && c.blue() < 50; };
    // Read a page at a time down the grid: not every album's tile fits in the window.
    const auto asShown = [&] {
        QHash<QString, QString> seen;
        QScrollBar* const bar = grid->verticalScrollBar();
        // A page at a time from the top, with the last step held to the maximum. The step is at
        // least 1, so a page step of 0 could not make the loop endless.
        for (int value = 0;; value += std::max(1, bar->pageStep())) {
            bar->setValue(std::min(value, bar->maximum()));
            // Gives the grid its turn to lay out and paint the rows at the new position before the
            // picture is taken.
            QApplication::processEvents();
            const QImage shot = grid->viewport()->grab().toImage();
            // The grabbed image is in device pixels while the rectangles are in widget units. On a
            // display scaled to 200 per cent the factor is 2, and without it the points would fall
            // on the wrong tiles.
            const double scale = shot.width() / double(grid->viewport()->width());
            for (qint64 row : grid->liveRowIndices())
                for (qsizetype i = 0; i < grid->liveRow(row)->cellCount(); ++i) {
                    const AlbumGridCell& cell = grid->liveRow(row)->cell(i);
                    // The cell gives its cover relative to its own corner, so the rectangle is
                    // moved to where the tile lies in the grid.
                    const QRectF cover = cell.coverRect().translated(grid->tileRect(row, i).topLeft());
                    const auto at = [&](double down) {
                        return shot.pixelColor((QPointF(cover.center().x(), cover.top() + cover.height() * down) * scale).toPoint());
                    };
                    // Two points in each half: one at a quarter from the edge and one close to the
                    // middle. The ones near the middle, 0.45 and 0.55, are what a gradient from
                    // red to blue fails.
                    const bool redAbove = isRed(at(0.25)) && isRed(at(0.45));
                    // A tile only partly in the viewport is read where it shows whole.
                    if (cover.top() >= 0 && cover.bottom() <= grid->viewport()->height())
                        seen.insert(cell.inputs().album.artist, redAbove && isBlue(at(0.55)) && isBlue(at(0.75))     ? u"cover"_qs
                                                                : redAbove && isBlack(at(0.55)) && isBlack(at(0.75)) ? u"black below"_qs
                                                                                                                     : u"placeholder"_qs);
                }
            // Tested after the page has been read, so the last page counts and a grid that needs
            // no scrolling is read once.
            if (bar->value() >= bar->maximum())
                break;
        }
        QStringList shown;
        // Listed in the order of the albums and not of the grid, so the result can be compared as
        // a whole. An album whose tile was never seen in full reads "no tile".
        for (const auto& album : albums)
            shown.append(album.artist + u": "_qs + seen.value(album.artist, u"no tile"_qs));
        return shown;
    };
    QStringList expected;
    for (const auto& album : albums)
        expected.append(album.artist + u": "_qs + album.shown);
    // The whole grid is walked again on each try, since covers arrive one by one. Should the time
    // run out, the message shows what each album reads at that moment.
    EXPECT_TRUE(spin([&] { return asShown() == expected; })) << asShown().join(u", "_qs).toStdString();
}

TEST_F(KavroAppTest, ReopenBringsTheHiddenWindowBackAndClosesExtras)
{
    KavroApp app(output, scheduler);
    auto* window = app.showMainWindow();
    auto& delegate = app.applicationDelegate();

    EXPECT_TRUE(delegate.applicationShouldHandleReopen(true)) << "visible: the platform's default";
    // Closing hides the main window but does not destroy it: the same pointer is used again below.
    window->close();
    ASSERT_FALSE(window->isVisible());
    // The object name is what makes this plain widget count as an extra main window.
    QWidget extra;
    extra.setObjectName(u"KavroMainWindow"_qs);
    extra.show();
    // The argument is true and still the answer is false: the main window is hidden, so the
    // delegate brings it back itself and leaves the platform nothing to do.
    EXPECT_FALSE(delegate.applicationShouldHandleReopen(true));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(extra.isVisible()) << "extras close on the next turn";
    scheduler.runDue();
    EXPECT_FALSE(extra.isVisible());
}

TEST_F(KavroAppTest, TheMediaControlsRaiseBringsTheWindowBackAsASecondLaunchDoes)
{
    KavroApp app(output, scheduler);
    auto* window = app.showMainWindow();
    window->close();
    ASSERT_FALSE(window->isVisible());
    // Desktop media controls ask whether raising is possible before they offer it, so both the
    // answer and the action are checked.
    EXPECT_TRUE(app.system().canRaise());
    app.system().raise();
    EXPECT_TRUE(window->isVisible());
}

TEST_F(KavroAppTest, DefaultSizeAndAuxiliaryWindows)
{
    // Nothing is stored yet, so the size comes from the preferred frame for the primary screen.
    EXPECT_EQ(KavroApp::mainWindowDefaultSize(),
              MainWindowStatePersistence::preferredInitialFrame(QGuiApplication::primaryScreen()->availableGeometry())
                  .size()
                  .toSize());
    // The stored text is origin first and then size, as {{x, y}, {width, height}}. A width of 479
    // is turned down while the 1100 by 700 below is taken as it stands.
    settings.setString(u"kavro.mainWindow.frame"_qs, u"{{0, 0}, {479, 700}}"_qs);
    EXPECT_NE(KavroApp::mainWindowDefaultSize().width(), 479) << "a frame too small is ignored";
    settings.setString(u"kavro.mainWindow.frame"_qs, u"{{0, 0}, {1100, 700}}"_qs);
    EXPECT_EQ(KavroApp::mainWindowDefaultSize(), QSize(1100, 700));

    KavroApp app(output, scheduler);
    struct Case {
        QString id, title;
        QSize size;
    };
    const Case cases[] = {
        {u"metadataReview"_qs, u"Metadata Review"_qs, {840, 640}},
        {u"fixMetadata"_qs, u"Fix Metadata"_qs, {1000, 720}}, // the window's own title, not the scene's
        {u"metadataPatchHistory"_qs, u"Recent metadata changes"_qs, {900, 640}},
        {u"parametricEQ"_qs, u"Equalizer"_qs, {760, 740}},
        {u"visualizer"_qs, u"Visualizer"_qs, {1280, 720}},
    };
    // Each opens at its own size, shrunk to the screen's available area and inside it.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    for (const Case& c : cases) {
        QWidget* window = app.openWindow(c.id);
        ASSERT_TRUE(window) << c.id.toStdString();
        EXPECT_EQ(window->windowTitle(), c.title);
        // Width and height are limited separately: on a screen with 1024 by 768 available, the
        // Visualizer's 1280 by 720 becomes 1024 by 720.
        EXPECT_EQ(window->size(), c.size.boundedTo(available.size())) << c.id.toStdString();
        EXPECT_TRUE(available.contains(window->geometry())) << c.id.toStdString();
        EXPECT_EQ(app.openWindow(c.id), window) << "one window per identifier";
    }
    // An unknown identifier gives null and not an empty window.
    EXPECT_FALSE(app.openWindow(u"nowhere"_qs));
}

TEST_F(KavroAppTest, AWindowOpenedFromTheKeysFocusesANamedControlAndDrawsItInsideTheWindow)
{
    KavroApp app(output, scheduler);
    MainWindow* window = app.showMainWindow();
    // Metadata Review and the Visualizer open on a list or view as large as the window: a ring
    // drawn round it, not inside, would be cut at the window's edges.
    for (const QString id : {u"metadataPatchHistory"_qs, u"metadataReview"_qs, u"visualizer"_qs}) {
        SCOPED_TRACE(id.toStdString());
        // The window opened in the round before has been closed, so the main one must be active
        // again before it can take the key below.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_Shift); // the keys are in use, as when the Library menu's item is chosen by them
        QWidget* opened = app.openWindow(id);
        ASSERT_TRUE(opened);
        ASSERT_TRUE(QTest::qWaitForWindowActive(opened));
        QWidget* focus = nullptr;
        const QWidget* ring = nullptr;
        // Qt's own focus for the activation lands on the window's first button and draws nothing.
        const bool drawn = QTest::qWaitFor([&] {
            scheduler.runDue(); // Metadata Review's first scan, which enables its list
            focus = QApplication::focusWidget();
            ring = opened->findChild<QWidget*>(u"keyboardFocusRing"_qs);
            return focus && opened->isAncestorOf(focus) && ring && ring->isVisible();
        });
        ASSERT_TRUE(focus && opened->isAncestorOf(focus)) << "the window opened with the focus outside it";
        // A screen reader speaks this name when the window opens; without one the user would land
        // on a control that says nothing about itself.
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name).isEmpty())
            << focus->metaObject()->className() << " " << focus->objectName().toStdString();
        ASSERT_TRUE(drawn) << "the window opened with its focus on " << focus->metaObject()->className() << " drawn nowhere";
        // The ring has to be round the focused control and not left over from another one, so it
        // must contain that control's centre.
        EXPECT_TRUE(ring->geometry().contains(focus->mapTo(opened, focus->rect().center())));
        const QRect at = ring->geometry();
        EXPECT_TRUE(opened->rect().contains(at)) << "the ring at " << at.x() << "," << at.y() << " " << at.width() << "x" << at.height()
                                                 << " runs past the window's " << opened->width() << "x" << opened->height();
        opened->close();
    }
}

TEST(KeyboardFocusRing, ARingStaysInsideTheViewportThatClipsItsControl)
{
    KeyboardFocusRing::install();
    QWidget window;
    window.resize(300, 300);
    auto* layout = new QVBoxLayout(&window);
    // The margins leave 40 px of window round the scroll area. A ring that ran past the viewport
    // would still be inside the window there, so the check against the viewport is the one that
    // matters.
    layout->setContentsMargins(40, 40, 40, 40);
    auto* area = new QScrollArea;
    layout->addWidget(area);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    auto* button = new QPushButton(u"Inside"_qs); // flush with the viewport's top left
    column->addWidget(button);
    column->addStretch();
    // The window is 300 high and loses 80 to the margins, so 600 px of contents have to scroll,
    // and the viewport clips them.
    inner->resize(200, 600);
    area->setWidget(inner);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Focus given as if by the Tab key, since the ring is for keyboard use and a focus from the
    // mouse need not draw it.
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasFocus());
    const auto* ring = window.findChild<QWidget*>(u"keyboardFocusRing"_qs);
    ASSERT_TRUE(ring && ring->isVisible());
    // The viewport's rectangle is moved into the window's coordinates, the ones the ring's
    // geometry is compared in.
    const QRect viewport(area->viewport()->mapTo(&window, QPoint(0, 0)), area->viewport()->size());
    EXPECT_TRUE(viewport.contains(ring->geometry())) << "the ring runs past the scroll area's viewport";
    EXPECT_TRUE(ring->geometry().contains(button->mapTo(&window, button->rect().center())));
}

TEST_F(KavroAppTest, SettingsComeFromTheApplicationMenuCentredOnTheWindow)
{
    KavroApp app(output, scheduler);
    MainWindow* window = app.showMainWindow();
    window->setGeometry(300, 200, 1000, 700);
    QMenu* menu = window->menuBar()->findChild<QMenu*>(u"applicationMenu"_qs);
    ASSERT_TRUE(menu);
    QStringList items;
    for (QAction* action : menu->actions())
        items << action->text();
    // The empty text in the middle is the separator, which QMenu lists among its actions.
    EXPECT_EQ(items, (QStringList{u"Settings…"_qs, QString(), u"Quit Kavro"_qs}));

    menu->actions().first()->trigger();
    // From here on the name means the window and hides the fixture's settings store.
    QWidget* settings = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == u"settings" && top->isVisible())
            settings = top;
    ASSERT_TRUE(settings);
    // Centred on the window as far as the screen's available area lets it be.
    const QRect available = window->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(settings->geometry()));
    // Worked out with the same function the placement table tests, with no frame margins. The
    // comparison allows 2 px between the centres, counted over both directions together, for
    // rounding.
    const QRect expected = WindowPlacement::centredInside(settings->size(), settings->minimumSize(), window->geometry(), available, {});
    EXPECT_LE((settings->geometry().center() - expected.center()).manhattanLength(), 2)
        << settings->geometry().x() << "," << settings->geometry().y() << " " << settings->width() << "x" << settings->height() << " in "
        << window->geometry().x() << "," << window->geometry().y() << " " << window->width() << "x" << window->height();
}

TEST(WindowPlacement, CentredOnTheParentShrunkAndKeptInsideTheAvailableArea)
{
    using WindowPlacement::centredInside;
    const QRect screen(0, 0, 1920, 1050); // a panel takes the bottom 30 px
    // Left, top, right and bottom. With them a window may lie from x 2 to 1918 and from y 24 to
    // 1048, so 1024 px is the greatest height.
    const QMargins frame(2, 24, 2, 2);
    const struct {
        const char* name;
        QSize size, minimum;
        QRect over, expected;
    } cases[] = {
        {"centred on the parent", {800, 600}, {}, {560, 240, 800, 600}, {560, 240, 800, 600}},
        {"a parent at the left edge: pushed in", {1000, 720}, {}, {0, 100, 400, 300}, {2, 0 + 24, 1000, 720}},
        {"taller than the screen: shrunk under its frame", {760, 1200}, {}, {0, 0, 1920, 1050}, {580, 24, 760, 1024}},
        {"a minimum wins over a smaller size", {300, 200}, {500, 400}, {710, 325, 500, 400}, {710, 325, 500, 400}},
        {"past the bottom right", {600, 400}, {}, {1700, 900, 400, 300}, {1318, 648, 600, 400}},
    };
    // Three cases traced: a width of 1000 over a parent centred at x 200 would start at -300 and
    // is moved to 2. A height of 1200 is cut to 1024 and starts at 24. At the bottom right, 600 by
    // 400 stops at 1918 - 600 = 1318 and 1048 - 400 = 648.
    for (const auto& c : cases)
        EXPECT_EQ(centredInside(c.size, c.minimum, c.over, screen, frame), c.expected) << c.name;
}

TEST(SingleInstanceName, OneSocketPerRuntimeFolderAndDisplay)
{
    const QString id = u"app.kavro"_qs;
    // Without an absolute runtime folder the name is no path but a bare name, and the user's
    // number is added to it so that two users on one display do not share an instance.
    const QString uid = QString::number(::getuid());
    const struct {
        QString runtime, display, expected;
    } cases[] = {
        {u"/run/user/1000"_qs, u":0"_qs, u"/run/user/1000/app.kavro._0.socket"_qs},
        {u"/run/user/1000/"_qs, u"wayland-1"_qs, u"/run/user/1000/app.kavro.wayland-1.socket"_qs},
        {u"/tmp/private"_qs, u"host:10.0"_qs, u"/tmp/private/app.kavro.host_10.0.socket"_qs},
        {u"/run/user/1000"_qs, QString(), u"/run/user/1000/app.kavro.nodisplay.socket"_qs},
        {QString(), u":1"_qs, u"app.kavro._1."_qs + uid},
        {u"relative"_qs, u":1"_qs, u"app.kavro._1."_qs + uid},
    };
    // A colon in the display becomes an underscore, while dots and hyphens stay. A slash at the
    // end of the folder is not doubled, a missing display reads "nodisplay", and a relative folder
    // is treated like none.
    for (const auto& c : cases)
        EXPECT_EQ(SingleInstanceActivation::serverName(id, c.runtime, c.display), c.expected) << c.runtime.toStdString();

    // Two sessions of one user: each instance listens, and neither reaches the other.
    QTemporaryDir first, second;
    // Two listeners in one process stand for two sessions: the same identifier and display, but
    // different runtime folders and so different sockets.
    SingleInstanceActivation a, b;
    const QString nameA = SingleInstanceActivation::serverName(id, first.path(), u":0"_qs);
    const QString nameB = SingleInstanceActivation::serverName(id, second.path(), u":0"_qs);
    ASSERT_TRUE(a.listen(nameA));
    ASSERT_TRUE(b.listen(nameB));
    int reopenedA = 0;
    QObject::connect(&a, &SingleInstanceActivation::reopenRequested, [&] { ++reopenedA; });
    // Success here says that the request was handed over. The signal comes later, when the event
    // loop serves the listener's socket, which is why the loop below is needed.
    EXPECT_TRUE(SingleInstanceActivation::forwardToRunningInstance(nameA));
    QDeadlineTimer deadline(5000);
    while (reopenedA == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(reopenedA, 1);
    // Same folder, another display: no one listens under that name, so the call has to come back
    // with false, and the short limit of 200 keeps the test from waiting long.
    EXPECT_FALSE(SingleInstanceActivation::forwardToRunningInstance(
        SingleInstanceActivation::serverName(id, first.path(), u":1"_qs), 200)) << "another display, no instance";
}

} // namespace
