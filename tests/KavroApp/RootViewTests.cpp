#include "KavroApp/AlbumGrid/AlbumGridSkeletonView.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseKeepAliveShellOverlay.h"
#include "KavroApp/Browse/BrowseSectionStack.h"
#include "KavroApp/Browse/MainSurfaceRouter.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include <QScopeGuard>
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Model/FeatureSpotlightPreferences.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/NowPlayingBar/PlaybackFailureOverlay.h"
#include "KavroApp/NowPlayingBar/PlaybackBarLargeArtworkOverlay.h"
#include "KavroApp/Shell/FeatureSpotlightPresenter.h"
#include "KavroApp/Shell/PlaybackProblemAlert.h"
#include "KavroApp/Browse/PlaybackBarSurface.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Queue/QueuePanelSession.h"
#include "KavroApp/Queue/QueueTimelineStrip.h"
#include "KavroApp/Removal/LibraryRemovalConfirmationSheet.h"
#include "KavroApp/Shell/RootSupportBadge.h"
#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/NowPlaying/SystemPlaybackIntegration.h"
#include "Playback/AudioFixtures.h"
#include "Playback/PlaybackEngineHarness.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDBusVariant>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;
using Section = LibraryNavigation::Section;

namespace {

TEST(RootViewRules, SidebarSignatures)
{
    Playlist road;
    road.id = 3;
    road.sortOrder = 0;
    road.name = u"Road"_qs;
    Playlist jazz;
    jazz.id = 5;
    jazz.sortOrder = 1;
    jazz.name = u"Jazz"_qs;
    EXPECT_EQ(RootView::playlistSignature({road, jazz}), u"3:0:Road|5:1:Jazz"_qs);
    EXPECT_EQ(RootView::playlistSignature({}), QString());

    LibraryFolderRoot music;
    music.id = 12;
    music.label = u"Music"_qs;
    music.isVisible = false;
    music.sortOrder = 2;
    EXPECT_EQ(RootView::libraryFoldersSignature({}), QString());
    EXPECT_EQ(RootView::libraryFoldersSignature({music, music}), u"12:false:2:Music|12:false:2:Music"_qs);

    RootModelSources::LanHub hub;
    hub.hubName = u"Study"_qs;
    EXPECT_EQ(RootView::pairedDevicesSignature(hub), u"0::Study::"_qs);
    hub.isAdvertising = true;
    hub.pairedDevices = {{u"a1"_qs, u"Phone"_qs, u"iOS"_qs, QDateTime::fromSecsSinceEpoch(1700000000)},
                         {u"b2"_qs, u"Pad"_qs, u"iPadOS"_qs, QDateTime::fromMSecsSinceEpoch(5250)}};
    EXPECT_EQ(RootView::pairedDevicesSignature(hub), u"1::Study::a1:Phone:iOS:1700000000.0|b2:Pad:iPadOS:5.25"_qs);

    jazz.id = 42;
    EXPECT_EQ(RootView::selectedPlaylistId(LibraryNavigation::DrillRoute::playlist(jazz)), 42);
    EXPECT_EQ(RootView::selectedPlaylistId(LibraryNavigation::DrillRoute::smartPlaylistComposer()), std::nullopt);
    EXPECT_EQ(RootView::selectedPlaylistId(LibraryNavigation::DrillRoute::album({u"A"_qs, u"B"_qs})), std::nullopt);
    EXPECT_EQ(RootView::selectedPlaylistId(std::nullopt), std::nullopt);
}

TEST(RootViewRules, OptimisticShellOnlyForASectionNeverBuilt)
{
    struct Case {
        const char* name;
        Section selected, content;
        QSet<Section> keepAlive, park;
        bool shows;
    };
    const Case cases[] = {
        {"same section", Section::albums, Section::albums, {}, {}, false},
        {"cold section", Section::albums, Section::home, {}, {}, true},
        {"search", Section::search, Section::albums, {}, {}, false},
        {"home", Section::home, Section::albums, {}, {}, false},
        {"kept alive", Section::albums, Section::home, {Section::albums}, {}, false},
        {"parked", Section::songs, Section::home, {}, {Section::songs}, false},
        {"another section warm", Section::songs, Section::home, {Section::albums}, {Section::favourites}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RootView::showsOptimisticContentShell(c.selected, c.content, c.keepAlive, c.park), c.shows) << c.name;
}

TEST(RootViewRules, DetailWidthIgnoresJitterAndWaitsForTheEndOfALiveResize)
{
    struct Step {
        enum Kind { appear, size, liveSize, end } kind;
        double width;
        double settled, pending;
    };
    struct Case {
        const char* name;
        QList<Step> steps;
    };
    const Case cases[] = {
        {"first layout", {{Step::appear, 900, 900, 0}}},
        {"jitter", {{Step::appear, 900, 900, 0}, {Step::size, 900.4, 900, 0}, {Step::size, 900.6, 900.6, 0}}},
        {"live 900 to 1100",
         {{Step::appear, 900, 900, 0}, {Step::liveSize, 1000, 900, 1000}, {Step::liveSize, 1100, 900, 1100},
          {Step::end, 0, 1100, 0}}},
        {"live jitter is compared with the settled width",
         {{Step::appear, 900, 900, 0}, {Step::liveSize, 1000, 900, 1000}, {Step::liveSize, 900.2, 900, 1000}}},
        {"appear during a live resize takes the width", {{Step::liveSize, 900, 1200, 900}, {Step::appear, 700, 700, 900}}},
        {"end applies 1180", {{Step::appear, 900, 900, 0}, {Step::liveSize, 1180, 900, 1180}, {Step::end, 0, 1180, 0}}},
        {"end drops 900.3", {{Step::appear, 900, 900, 0}, {Step::liveSize, 900.3, 900, 0}, {Step::end, 0, 900, 0}}},
        {"end drops 80", {{Step::appear, 900, 900, 0}, {Step::liveSize, 80, 900, 80}, {Step::end, 0, 900, 0}}},
        {"end without a start", {{Step::appear, 900, 900, 0}, {Step::end, 0, 900, 0}}},
    };
    for (const Case& c : cases) {
        DetailWidthTracker tracker;
        int index = 0;
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Step::appear: tracker.appeared(step.width); break;
            case Step::size: tracker.sizeChanged(step.width, false); break;
            case Step::liveSize: tracker.sizeChanged(step.width, true); break;
            case Step::end: tracker.liveResizeEnded(); break;
            }
            EXPECT_DOUBLE_EQ(tracker.detailContentWidth, step.settled) << c.name << " step " << index;
            EXPECT_DOUBLE_EQ(tracker.liveResizePendingDetailWidth, step.pending) << c.name << " step " << index;
            ++index;
        }
    }
}

TEST(RootViewRules, StatusSubtitleAndBarStyle)
{
    EXPECT_EQ(RootView::statusSubtitle(true, Section::albums, u"12 albums · 3 h"_qs), u"12 albums · 3 h"_qs);
    EXPECT_EQ(RootView::statusSubtitle(true, Section::home, u"—"_qs), u"—"_qs);
    EXPECT_EQ(RootView::statusSubtitle(false, Section::albums, u"12 albums"_qs), std::nullopt);
    EXPECT_EQ(RootView::statusSubtitle(true, Section::search, u"3 results"_qs), std::nullopt);
    EXPECT_EQ(RootView::statusSubtitle(true, Section::albums, QString()), std::nullopt);

    EXPECT_EQ(RootView::playbackBarStyle(u"compact"_qs), PlaybackBarStyle::compact);
    for (const QString& other : {u"bar"_qs, QString(), u"Compact"_qs, u"floating"_qs})
        EXPECT_EQ(RootView::playbackBarStyle(other), PlaybackBarStyle::bar) << other.toStdString();
}

// Sources the test sets by hand.
class FakeSources final : public RootModelSources {
public:
    Section selection = Section::home;
    QString line;
    LanHub hub;
    Section sidebarSelection() const override { return selection; }
    QString browseStatusLine() const override { return line; }
    LanHub lanHub() const override { return hub; }
    std::optional<QString> selectedDeviceLibraryDeviceId() const override { return std::nullopt; }
    void selectSection(Section section) override { selection = section; }
};

class RootViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SettingsStore::setStandard(&settings);
        BrowseWindowLiveResizeGate::setSchedulerForTesting(&scheduler);
        BrowseWindowLiveResizeGate::resetForTesting();
        // The warm sets are process-wide: a surface an earlier test built would count as built here.
        BrowseKeepAliveRegistry::resetForTesting();
        BrowseEphemeralParkRegistry::resetForTesting();
    }
    void TearDown() override
    {
        BrowseWindowLiveResizeGate::resetForTesting();
        BrowseWindowLiveResizeGate::setSchedulerForTesting(nullptr);
        SettingsStore::setStandard(nullptr);
    }

    // A main window 1131 wide: sidebar 230, handle 1, detail 900.
    RootView* showRoot()
    {
        // Untitled: the main-window placement that an earlier test's app object registered for the
        // process would otherwise place this window at the stored frame when it takes the focus.
        window.setWindowFlag(Qt::FramelessWindowHint);
        window.resize(1131, 700);
        auto* root = new RootView(environment, system, sources, settings);
        window.setCentralWidget(root);
        root->setSizes({230, 900});
        window.show();
        return root;
    }
    void layOut() { QCoreApplication::processEvents(); }

    InMemorySettingsStore settings;
    ManualScheduler scheduler;
    OfflineOutput output;
    PlaybackEngine engine{output, scheduler, settings};
    LibraryModel model{scheduler};
    FixedColorSchemeSource scheme;
    ThemeController theme{settings, scheme};
    BrowseEnvironment environment{model, engine, theme};
    SystemPlaybackIntegration system;
    FakeSources sources;
    QMainWindow window;
};

TEST_F(RootViewTest, FirstShowingBindsModelThenMediaControlsOnceAndInstallsWindowActions)
{
    RootView* root = showRoot();
    QStringList opened;
    root->openWindow = [&](const QString& id) { opened.append(id); };
    ASSERT_TRUE(model.openVisualizerWindowAction);
    model.openVisualizerWindowAction();
    model.openMetadataPatchHistoryWindowAction();
    EXPECT_EQ(opened, (QStringList{u"visualizer"_qs, u"metadataPatchHistory"_qs}));
    EXPECT_TRUE(model.playbackBound);

    root->hide();
    root->show();
    // Both follow a new track: the integration chained after the model, and only once.
    engine.playAlbumTracks(test::makeTracks(2), 0, true);
    ASSERT_TRUE(engine.currentTrack());
    scheduler.runDue();
    ASSERT_TRUE(model.nowPlayingTrack());
    EXPECT_EQ(model.nowPlayingTrack()->id, engine.currentTrack().value_or(Track()).id);
    EXPECT_FALSE(system.metadata().isEmpty());
}

TEST_F(RootViewTest, NextOverFilesWhoseFolderWasRenamedSaysInTheWindowWhichFileIsMissing)
{
    QTemporaryDir dir;
    const QString good = test::makeAudioFile(dir.path(), u"good.flac"_qs, u"sine=d=3"_qs);
    const QString gone = dir.filePath(u"Album (renamed away)"_qs);
    QList<Track> album;
    for (qint64 id = 1; id <= 3; ++id) {
        Track track = test::makeTrack(id, 3);
        track.title = QStringLiteral("Song %1").arg(id);
        track.path = id == 1 ? good : QStringLiteral("%1/%2.flac").arg(gone).arg(id);
        album.append(track);
    }
    RootView* root = showRoot();
    QueuePlayer& player = PlaybackEngineTestAccess::player(engine);
    // Runs the engine's and the model's posted work until the window says something.
    const auto settle = [&](const std::function<bool()>& done) {
        QDeadlineTimer deadline(5000);
        while (!done() && !deadline.hasExpired()) {
            test::waitForDecodingAhead(player);
            scheduler.runDue();
            QCoreApplication::processEvents();
        }
        return done();
    };
    engine.playAlbumTracks(album, 0, true);
    ASSERT_TRUE(settle([&] { return player.currentItem() && player.currentItem()->status() == PlayerItem::Status::ReadyToPlay; }));
    EXPECT_EQ(root->playbackFailureOverlay(), nullptr) << "a good file says nothing";

    engine.advanceToNext();
    const QString lastMissing = album[2].path;
    ASSERT_TRUE(settle([&] {
        const PlaybackFailureOverlay* card = root->playbackFailureOverlay();
        return card && card->messageLabel()->text().contains(lastMissing);
    }));
    PlaybackFailureOverlay* card = root->playbackFailureOverlay();
    EXPECT_EQ(card->messageLabel()->text(), QStringLiteral("Couldn't play \"Song 3\": the file \"%1\" could not be found.").arg(lastMissing));
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->geometry(), root->detailContent()->rect()) << "the scrim covers the content";
    EXPECT_EQ(root->playbackProblemAlert()->box(), nullptr) << "one place says it";
    EXPECT_EQ(engine.queue(), album) << "no entry is lost";
    EXPECT_EQ(engine.currentQueueIndex(), 2);
    EXPECT_FALSE(engine.isPlaying());

    // Return is the card's default action: OK closes it and dismisses the failure.
    QTest::keyClick(card, Qt::Key_Return);
    EXPECT_FALSE(model.playbackFailure());
    EXPECT_EQ(root->playbackFailureOverlay(), nullptr);
}

TEST_F(RootViewTest, AMissingAudioOutputIsSaidOnceInTheWindowUntilOneAppears)
{
    QTemporaryDir dir;
    Track track = test::makeTrack(1, 3);
    track.path = test::makeAudioFile(dir.path(), u"good.flac"_qs, u"sine=d=3"_qs);
    RootView* root = showRoot();
    output.setUnavailableReason(u"No audio output device is available"_qs);
    engine.playAlbumTracks({track, track}, 0, true);
    scheduler.runDue();
    QMessageBox* box = root->playbackProblemAlert()->box();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), PlaybackEngine::noAudioOutputMessage.toString());
    EXPECT_FALSE(model.playbackFailure()) << "not a file failure";

    output.setUnavailableReason({});
    EXPECT_EQ(root->playbackProblemAlert()->box(), nullptr);
    EXPECT_TRUE(engine.isPlaying());
}

TEST_F(RootViewTest, DetailWidthIsPublishedOnFirstLayoutAndHeldDuringALiveResize)
{
    RootView* root = showRoot();
    layOut();
    const int first = root->detailColumn()->width();
    EXPECT_EQ(first, 900);
    EXPECT_DOUBLE_EQ(environment.browseDetailContentWidth(), 900);

    BrowseWindowLiveResizeGate::beginLiveResize(false, &window);
    window.resize(1331, 700);
    layOut();
    EXPECT_EQ(root->detailColumn()->width(), 1100);
    EXPECT_DOUBLE_EQ(environment.browseDetailContentWidth(), 900) << "held while the window is resized";
    EXPECT_DOUBLE_EQ(root->detailWidth().liveResizePendingDetailWidth, 1100);
    BrowseWindowLiveResizeGate::endLiveResize();
    EXPECT_DOUBLE_EQ(environment.browseDetailContentWidth(), 1100);
    EXPECT_DOUBLE_EQ(root->detailWidth().liveResizePendingDetailWidth, 0);

    window.resize(1231, 700);
    layOut();
    EXPECT_DOUBLE_EQ(environment.browseDetailContentWidth(), 1000) << "outside a live resize it follows at once";
}

TEST_F(RootViewTest, PlaybackBarDocksBelowOrFloatsOverTheContent)
{
    settings.setString(u"playbackBarStyle"_qs, u"bar"_qs);
    RootView* root = showRoot();
    layOut();
    QWidget* detail = root->detailColumn();
    QWidget* content = root->detailContent();
    EXPECT_FALSE(root->dockedBar()->isVisible()) << "nothing loaded";
    EXPECT_FALSE(root->floatingBar()->isVisible());
    EXPECT_EQ(content->height(), detail->height());

    engine.playAlbumTracks(test::makeTracks(1), 0, true);
    layOut();
    const QRect docked = root->dockedBar()->geometry();
    ASSERT_TRUE(root->dockedBar()->isVisible());
    EXPECT_FALSE(root->floatingBar()->isVisible());
    EXPECT_GT(docked.height(), 0);
    EXPECT_EQ(content->geometry().bottom() + 1, docked.top()) << "content ends at the bar's top";
    EXPECT_EQ(docked.bottom() + 1, detail->height());
    EXPECT_EQ(docked.width(), detail->width());

    settings.setString(u"playbackBarStyle"_qs, u"compact"_qs);
    root->reloadPlaybackBarStyle(false);
    layOut();
    const QRect floating = root->floatingBar()->geometry();
    EXPECT_FALSE(root->dockedBar()->isVisible());
    ASSERT_TRUE(root->floatingBar()->isVisible());
    EXPECT_EQ(content->height(), detail->height()) << "compact reserves no height";
    // At 900 the compact bar is capped at 747 and centred, 16 above the column's foot; its metrics
    // have grown by 5 %: 50 high (play/pause 42 and 4 above and below).
    EXPECT_EQ(floating.width(), 747);
    EXPECT_LE(std::abs(floating.left() - (detail->width() - (floating.right() + 1))), 1);
    EXPECT_EQ(detail->height() - (floating.bottom() + 1), 16);
    EXPECT_EQ(floating.height(), 50);
    EXPECT_EQ(FloatingPlaybackBarInset::shared().bottom(), floating.height() + 16) << "scroll surfaces leave the bar's room";

    // A column at its narrowest (580) is under the cap: the 32 insets hold, and the bar is 48 high.
    root->setSizes({631, 500});
    layOut();
    ASSERT_EQ(detail->width(), 580);
    EXPECT_EQ(root->floatingBar()->geometry(), QRect(32, detail->height() - 16 - 48, detail->width() - 64, 48))
        << "keeps its insets when the column resizes";
    EXPECT_EQ(FloatingPlaybackBarInset::shared().bottom(), 48 + 16);

    settings.setString(u"playbackBarStyle"_qs, u"something"_qs);
    root->reloadPlaybackBarStyle(false);
    layOut();
    EXPECT_TRUE(root->dockedBar()->isVisible()) << "an unknown style docks";
    EXPECT_FALSE(root->floatingBar()->isVisible());
    EXPECT_EQ(FloatingPlaybackBarInset::shared().bottom(), 0) << "a docked bar takes no room over the content";
}

TEST_F(RootViewTest, SidebarRepaintsOnlyForItsOwnInputsAndTheTitleCarriesTheStatus)
{
    RootView* root = showRoot();
    const int taken = root->sidebar()->appliedSnapshotCount();
    Playlist road;
    road.id = 3;
    road.name = u"Road"_qs;
    model.setPlaylists({road});
    EXPECT_EQ(root->sidebar()->appliedSnapshotCount(), taken + 1);
    EXPECT_EQ(root->sidebar()->snapshot().playlistSignature, u"3:0:Road"_qs);
    model.setAlbums({AlbumSummary()});
    model.setFavouriteTrackIds({7});
    EXPECT_EQ(root->sidebar()->appliedSnapshotCount(), taken + 1) << "browse content is not the sidebar's";
    model.setShowGenresBrowseRow(false);
    EXPECT_EQ(root->sidebar()->appliedSnapshotCount(), taken + 2);

    sources.line = u"12 albums"_qs;
    Q_EMIT sources.changed();
    EXPECT_TRUE(window.windowTitle().endsWith(u" — 12 albums"_qs)) << window.windowTitle().toStdString();
    model.navigation.setSection(Section::search);
    EXPECT_FALSE(window.windowTitle().contains(u"12 albums"_qs));

    // A cold section picked ahead of the model gets the placeholder until the content catches up.
    sources.selection = Section::songs;
    Q_EMIT sources.changed();
    EXPECT_TRUE(root->optimisticShell());
    model.setContentSection(Section::songs);
    EXPECT_FALSE(root->optimisticShell());

    // While the status line shows, it keeps the title: a surface naming itself gives way.
    model.navigation.setSection(Section::albums);
    sources.line = u"48 albums"_qs;
    Q_EMIT sources.changed();
    window.setWindowTitle(u"Albums"_qs);
    EXPECT_EQ(window.windowTitle(), u"Kavro — 48 albums"_qs);

    // No library yet: the status is a dash, and the title the name alone.
    sources.line = u"\u2014"_qs;
    Q_EMIT sources.changed();
    EXPECT_EQ(window.windowTitle(), u"Kavro"_qs);
}

TEST_F(RootViewTest, OverlaysStackInTheirOrderAndTheBootPlaceholderGoesWithTheContent)
{
    RootView* root = showRoot();
    layOut();
    auto* router = root->detailContent()->findChild<MainSurfaceRouter*>();
    ASSERT_TRUE(router);
    ASSERT_TRUE(router->bootPlaceholder()) << "nothing loaded yet";
    EXPECT_EQ(router->bootPlaceholder()->findChild<AlbumGridSkeletonView*>()->accessibleName(), u"Loading library"_qs);
    model.setIsBrowseContentLoaded(true);
    EXPECT_FALSE(router->bootPlaceholder());

    // A failure while the large artwork shows lies above it.
    Track track;
    track.id = 1;
    track.title = u"Song"_qs;
    model.setPlaybackLargeArtworkTrack(track);
    model.setPlaybackFailure(PlaybackFailurePresentation{QUuid::createUuid(), track, u"It failed."_qs, false, true});
    const QList<QWidget*> order = root->overlayStackingOrder();
    ASSERT_GE(order.size(), 3);
    const auto at = [&](QWidget* overlay) { return order.indexOf(overlay); };
    EXPECT_EQ(at(root->largeArtworkOverlay()), 0);
    EXPECT_LT(at(root->featureSpotlights()), at(root->playbackFailureOverlay()));
    // The unclean-shutdown banner stays above the pages, under the failure card.
    EXPECT_LT(at(root->featureSpotlights()), at(root->recoveryOverlay()));
    EXPECT_LT(at(root->recoveryOverlay()), at(root->playbackFailureOverlay()));
    const QObjectList stacked = root->recoveryOverlay()->parentWidget()->children();
    for (qsizetype i = stacked.indexOf(root->recoveryOverlay()) + 1; i < stacked.size(); ++i)
        if (auto* above = qobject_cast<QWidget*>(stacked.at(i)))
            EXPECT_TRUE(order.contains(above)) << "a page above the banner: " << above->metaObject()->className();
    EXPECT_EQ(order.last(), static_cast<QWidget*>(root->playbackFailureOverlay()));
    EXPECT_FALSE(root->supportBadge()) << "regular build";
}

// A card over the window takes the keys on a named control of its own (the removal sheet on Cancel,
// so no key removes anything unread), is read as a dialog with its title and question, keeps Tab inside, presses the focused button on Return, and
// gives the focus back to the control that had it once it closes.
TEST_F(RootViewTest, ACardTakesTheFocusOnItsOwnControlAndGivesItBackWhenItCloses)
{
    RootView* root = showRoot();
    layOut();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (int i = 0; i < 10 && !QApplication::focusWidget(); ++i)
        QTest::keyClick(&window, Qt::Key_Tab);
    QPointer<QWidget> before = QApplication::focusWidget();
    ASSERT_TRUE(before);
    const auto focusIn = [](QWidget* overlay) {
        QWidget* focus = QApplication::focusWidget();
        return focus && focus != overlay && overlay->isAncestorOf(focus) ? focus : nullptr;
    };

    Track track;
    track.id = 1;
    track.title = u"Song"_qs;
    model.setPlaybackFailure(PlaybackFailurePresentation{QUuid::createUuid(), track, u"It failed."_qs, false, true});
    PlaybackFailureOverlay* failure = root->playbackFailureOverlay();
    ASSERT_TRUE(failure && failure->isVisible());
    QWidget* first = focusIn(failure);
    ASSERT_TRUE(first) << "the focus is on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(first)->text(QAccessible::Name).isEmpty());
    // A screen reader meets a modal dialog around the focus, named by the card's title and
    // described by what it says, so moving into it tells what opened.
    const auto dialogAround = [](QWidget* focus) -> QAccessibleInterface* {
        for (QAccessibleInterface* up = QAccessible::queryAccessibleInterface(focus); up; up = up->parent())
            if (up->role() == QAccessible::Dialog)
                return up;
        return nullptr;
    };
    QAccessibleInterface* failureDialog = dialogAround(first);
    ASSERT_TRUE(failureDialog) << "no dialog around the card's focus";
    EXPECT_EQ(failureDialog->object(), failure->card());
    EXPECT_TRUE(failureDialog->state().modal);
    EXPECT_EQ(failureDialog->text(QAccessible::Name), u"Couldn't play"_qs);
    EXPECT_FALSE(failureDialog->text(QAccessible::Description).isEmpty());
    QAbstractButton* ok = failure->findChild<QAbstractButton*>(u"ok"_qs);
    ASSERT_TRUE(ok);
    for (int i = 0; i < 20 && QApplication::focusWidget() != ok; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(focusIn(failure)) << "Tab left the card";
    }
    ASSERT_EQ(QApplication::focusWidget(), ok);
    QTest::keyClick(ok, Qt::Key_Return);
    EXPECT_FALSE(model.playbackFailure()) << "Return pressed OK";
    layOut();
    EXPECT_EQ(QApplication::focusWidget(), before.data()) << "the focus came back";

    LibraryRemovalRequest removal;
    removal.target = track;
    model.presentRemovalRequest(removal);
    LibraryRemovalConfirmationOverlay* sheet = root->removalOverlay();
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), sheet->sheet()->cancelButton());
    QAccessibleInterface* removalDialog = dialogAround(QApplication::focusWidget());
    ASSERT_TRUE(removalDialog) << "no dialog around Cancel";
    EXPECT_EQ(removalDialog->text(QAccessible::Name), u"Remove?"_qs);
    EXPECT_EQ(removalDialog->text(QAccessible::Description), u"Are you sure you want to remove \u201CSong\u201D from your library?"_qs);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(model.activeRemovalRequest());
    layOut();
    EXPECT_EQ(QApplication::focusWidget(), before.data());
}

// In the window, the Up Next band's chips come right after the queue button that opened them in the
// Tab order (made on first opening, the band came last, after the whole page), on the playing chip,
// told to a screen reader as focused; the band stays open while the keys are in it, past the idle
// seconds that close it (it closed under a keyboard user on the way), and closes once they leave.
TEST_F(RootViewTest, TabReachesTheUpNextChipsInTheWindowAndTheirFocusHoldsTheBandOpen)
{
    auto* session = new QueuePanelSession(scheduler, &window); // outlives the bars, as the app's does
    environment.queuePanel = session;
    // The floating widget's spotlight would take the focus a moment after the first track plays.
    FeatureSpotlightPreferences::markSeen(FeatureSpotlightID::playbackFlowWidget, settings);
    showRoot();
    layOut();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    engine.playAlbumTracks(test::makeTracks(6), 2, true);
    engine.pause(); // the idle seconds below would play the queue out
    scheduler.runDue();
    layOut();
    QAbstractButton* queue = nullptr;
    for (auto* b : window.findChildren<QAbstractButton*>(u"queue"_qs))
        if (b->isVisible())
            queue = b;
    ASSERT_TRUE(queue);
    QTest::mouseClick(queue, Qt::LeftButton);
    QueueTimelineStrip* strip = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        scheduler.runDue();
        for (auto* s : window.findChildren<QueueTimelineStrip*>())
            if (s->isVisible())
                strip = s;
        return strip != nullptr;
    }, 5000)) << "the band never opened";

    queue->setFocus(Qt::TabFocusReason);
    QTest::keyClick(queue, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), strip) << "Tab from the queue button went to "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    EXPECT_EQ(strip->keyChip(), engine.currentQueueIndex()) << "Tab comes to the playing chip";
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(strip);
    QString focusedName;
    for (int i = 0; i < group->childCount(); ++i)
        if (group->child(i)->state().focused)
            focusedName = group->child(i)->text(QAccessible::Name);
    EXPECT_TRUE(focusedName.startsWith(u"Now playing. "_qs)) << focusedName.toStdString();

    scheduler.advance(QueuePanelPolicy::autoCollapseSeconds + 1);
    layOut();
    EXPECT_TRUE(session->isExpanded()) << "the band closed under the keys";
    EXPECT_TRUE(strip->hasFocus());
    QTest::keyClick(strip, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), strip) << "Tab is held in the chips";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), strip) << "Shift+Tab does not come back to the chips";
    QTest::keyClick(strip, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), queue) << "Shift+Tab from the chips does not go back to the queue button";
    scheduler.advance(QueuePanelPolicy::autoCollapseSeconds + 1);
    EXPECT_FALSE(session->isExpanded()) << "the band stayed open once the keys left it";
}

TEST_F(RootViewTest, TheSupportBadgeTopsEveryOverlayAndLetsClicksThrough)
{
    KavroAppStorage::setApplicationIdentifier(QString::fromUtf16(KavroAppStorage::supportBundleIdentifier));
    const auto restore = qScopeGuard([] { KavroAppStorage::setApplicationIdentifier({}); });
    RootView* root = showRoot();
    Track track;
    track.id = 1;
    model.setPlaybackFailure(PlaybackFailurePresentation{QUuid::createUuid(), track, u"It failed."_qs, false, true});
    ASSERT_TRUE(root->supportBadge());
    EXPECT_EQ(root->overlayStackingOrder().last(), root->supportBadge());
    EXPECT_EQ(root->supportBadge()->parentWidget(), &window) << "over the whole window";
    // Only the capsule at the top centre: a badge as large as the window was drawn again with every
    // frame painted beneath it.
    const auto expectCapsuleBelow = [&](int top) {
        const QRect badge = root->supportBadge()->geometry();
        EXPECT_LE(std::abs(badge.center().x() - window.width() / 2), 1) << "centred";
        EXPECT_EQ(badge.top(), top + int(RootSupportBadge::topPadding));
        EXPECT_LT(badge.height(), 40);
        EXPECT_GT(badge.width(), 300) << "the whole sentence";
        EXPECT_LT(badge.width(), window.width());
    };
    expectCapsuleBelow(0);

    // The removal confirmation covers the window too; the badge stays above it.
    LibraryRemovalRequest removal;
    removal.target = track;
    model.presentRemovalRequest(removal);
    ASSERT_TRUE(root->removalOverlay());
    const QList<QWidget*> order = root->overlayStackingOrder();
    EXPECT_EQ(order.last(), root->supportBadge());
    EXPECT_LT(order.indexOf(root->playbackFailureOverlay()), order.indexOf(root->removalOverlay()));
    window.resize(1000, 640);
    layOut();
    expectCapsuleBelow(0);
    EXPECT_TRUE(root->supportBadge()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(root->supportBadge()->accessibleName(),
              u"Kavro Support — fresh diagnostic app. Activity is logged; export a report if it misbehaves."_qs);

    // A menu bar inside the window (X11): the badge sits in the bar's free part, right of its last
    // title, so neither a title nor a control of the page below is under it; a narrow window
    // shortens it, never past the bar.
    for (const char16_t* title : {u"Kavro Support", u"File", u"Edit", u"View", u"Controls", u"Library", u"Window", u"Help"})
        window.menuBar()->addMenu(QString::fromUtf16(title));
    for (const int width : {1382, 960, 818}) {
        SCOPED_TRACE(width);
        window.resize(width, 640);
        layOut();
        QMenuBar* bar = window.menuBar();
        ASSERT_TRUE(QTest::qWaitFor([&] { return root->supportBadge()->geometry().bottom() <= bar->geometry().bottom(); }));
        const QRect badge = root->supportBadge()->geometry();
        EXPECT_TRUE(bar->geometry().contains(badge)) << "inside the menu bar";
        for (QAction* action : bar->actions())
            EXPECT_FALSE(bar->actionGeometry(action).translated(bar->pos()).intersects(badge)) << action->text().toStdString();
        EXPECT_GT(badge.width(), int(RootSupportBadge::minimumCapsuleWidth));
    }
    // Forced skeletons follow the setting at once.
    EXPECT_FALSE(environment.forceBrowseSkeletons());
    settings.setBool(u"browseForceSkeletonsVisible"_qs, true);
    EXPECT_TRUE(environment.forceBrowseSkeletons());
    settings.setBool(u"browseForceSkeletonsVisible"_qs, false);
    EXPECT_FALSE(environment.forceBrowseSkeletons());
}

} // namespace

TEST_F(RootViewTest, AGridSectionsFirstVisitDrawsOnlyTheShellThatCoversIt)
{
    // The skeletons' resting frame: two grabs a moment apart draw the same shell.
    MotionPreference& motion = MotionPreference::system();
    const auto setReduceMotion = [&](bool reduce) {
        QMetaObject::invokeMethod(&motion, "onSettingChanged", Q_ARG(QString, u"org.gnome.desktop.interface"_qs),
                                  Q_ARG(QString, u"enable-animations"_qs), Q_ARG(QDBusVariant, QDBusVariant(!reduce)));
    };
    setReduceMotion(true);
    const auto restore = qScopeGuard([&] { setReduceMotion(false); });
    ASSERT_TRUE(motion.reduceMotion());

    RootView* root = showRoot();
    QList<AlbumSummary> albums;
    for (int i = 0; i < 12; ++i) {
        AlbumSummary album;
        album.album = u"Album %1"_qs.arg(i);
        album.artist = u"Artist %1"_qs.arg(i % 3);
        album.albumKey = album.artist + u"\u001f"_qs + album.album;
        album.trackCount = 10;
        albums.append(album);
    }
    model.setAlbums(albums);
    model.setIsBrowseContentLoaded(true);
    layOut();
    auto* router = root->detailContent()->findChild<MainSurfaceRouter*>();
    ASSERT_TRUE(router);
    // As the first albums of a first scan switch to the grid: the turn that routes to it only puts
    // the shell up, the grid is built in a later turn and laid out in another, under the shell.
    BrowseKeepAliveShellOverlay& overlay = router->shellOverlay();
    std::optional<bool> builtInRoutingTurn;
    QObject::connect(&model, &LibraryModel::contentSectionChanged, &overlay, [&] {
        if (model.contentSection() == Section::albums)
            builtInRoutingTurn = router->sectionStack().isMounted(Section::albums);
    });
    model.selectSection(Section::albums, false);
    QWidget* grid = nullptr;
    int builtTurn = -1;
    int turn = 0;
    // One turn of the main queue at a time: a wait on the grid's state, bounded by turns.
    for (; turn < 200 && !(grid && grid->isVisible()); ++turn) {
        scheduler.runTurn();
        QCoreApplication::processEvents();
        grid = router->sectionStack().widgetFor(Section::albums);
        if (grid && builtTurn < 0)
            builtTurn = turn;
    }
    ASSERT_EQ(builtInRoutingTurn, false) << "the routing turn builds nothing";
    ASSERT_TRUE(grid && grid->isVisible());
    EXPECT_LT(builtTurn, turn - 1) << "built and laid out in different turns";
    ASSERT_EQ(overlay.state(), BrowseKeepAliveShellOverlay::State::covering);

    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } beneath;
    for (QWidget* widget : grid->findChildren<QWidget*>())
        widget->installEventFilter(&beneath);
    const QImage covered = window.grab().toImage();
    EXPECT_EQ(beneath.paints, 0) << "the grid is drawn under a shell that hides all of it";

    // The same frame with the grid drawn first: the shell leaves none of it in sight.
    overlay.setAttribute(Qt::WA_OpaquePaintEvent, false);
    const QImage drawnBeneath = window.grab().toImage();
    EXPECT_GT(beneath.paints, 0);
    EXPECT_EQ(covered, drawnBeneath);

    // Once the section has appeared the shell goes, and the grid is drawn again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay.state() == BrowseKeepAliveShellOverlay::State::idle; }, 4000));
    EXPECT_FALSE(overlay.testAttribute(Qt::WA_OpaquePaintEvent));
    beneath.paints = 0;
    window.grab();
    EXPECT_GT(beneath.paints, 0);
}

namespace {

// Paints of the widgets of one page, frame by frame (a frame: one repaint of the window), and the
// state a watched control was painted in last.
class PagePaints final : public QObject {
public:
    explicit PagePaints(QWidget& window) : m_window(window) { qApp->installEventFilter(this); }
    ~PagePaints() override { qApp->removeEventFilter(this); }

    // The page is asked for at each paint: it may be built by the switch.
    void watch(std::function<QWidget*()> page, QWidget* control = nullptr)
    {
        m_page = std::move(page);
        m_control = control;
        paints = 0;
        controlPaints = 0;
        repeated.clear();
    }
    int paints = 0;
    int controlPaints = 0;
    bool controlPaintedEnabled = false;
    QStringList repeated; // widgets painted twice in one frame

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object == &m_window && event->type() == QEvent::UpdateRequest) {
            m_paintedThisFrame.clear();
        } else if (event->type() == QEvent::Paint && object->isWidgetType() && m_page) {
            auto* widget = static_cast<QWidget*>(object);
            QWidget* page = m_page();
            if (page && (widget == page || page->isAncestorOf(widget))) {
                ++paints;
                if (m_paintedThisFrame.contains(widget))
                    repeated.append(QString::fromLatin1(widget->metaObject()->className()));
                m_paintedThisFrame.insert(widget);
                if (widget == m_control) {
                    ++controlPaints;
                    controlPaintedEnabled = widget->isEnabled();
                }
            }
        }
        return false;
    }

private:
    QWidget& m_window;
    std::function<QWidget*()> m_page;
    QPointer<QWidget> m_control;
    QSet<QWidget*> m_paintedThisFrame;
};

// The page's last shown, enabled control with a text: a button or a label.
QWidget* textControlOf(QWidget* page)
{
    QWidget* control = nullptr;
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        auto* button = qobject_cast<QAbstractButton*>(widget);
        auto* label = qobject_cast<QLabel*>(widget);
        if (widget->isVisible() && widget->isEnabled() && ((button && !button->text().isEmpty()) || (label && !label->text().isEmpty())))
            control = widget;
    }
    return control;
}

} // namespace

// Each section switch and each drill page's opening and closing paints the new page once, in one
// pass; a control of it that changes during the switch, or after it, is painted as it now is.
TEST_F(RootViewTest, ASwitchPaintsTheNewPageOnceAndLosesNoRepaintOfIt)
{
    RootView* root = showRoot();
    model.setIsBrowseContentLoaded(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    layOut();
    auto* router = root->detailContent()->findChild<MainSurfaceRouter*>();
    ASSERT_TRUE(router);
    PagePaints paints(window);
    const auto settle = [&](const std::function<bool()>& done) {
        return QTest::qWaitFor([&] {
            scheduler.runDue();
            return done();
        }, 5000);
    };
    // A page seen before has its control disabled while it shows (inside the switch); every page
    // then has it disabled and enabled again once up. Each state must reach the screen.
    struct DisableOnShow final : QObject {
        QPointer<QWidget> control;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Show && control)
                control->setEnabled(false);
            return false;
        }
    } disableOnShow;
    const auto switchTo = [&](const char* what, const std::function<QWidget*()>& page, const std::function<void()>& go) {
        SCOPED_TRACE(what);
        QWidget* seen = page();
        QWidget* control = seen ? textControlOf(seen) : nullptr;
        disableOnShow.control = control;
        if (seen)
            seen->installEventFilter(&disableOnShow);
        paints.watch(page, control);
        // Typing in the page shown (Search's field): the focus moves into the new page with it.
        QWidget* shown = router->sectionStack().currentWidget();
        auto* field = router->drillPage() || !shown ? nullptr : shown->findChild<QLineEdit*>();
        if (field && field->isVisible())
            field->setFocus();
        else
            field = nullptr;
        go();
        ASSERT_TRUE(settle([&] { return page() && page()->isVisible() && paints.paints > 0; }));
        if (seen)
            seen->removeEventFilter(&disableOnShow);
        if (field)
            EXPECT_TRUE(page()->isAncestorOf(window.focusWidget())) << "the focus stayed behind";
        EXPECT_EQ(paints.repeated, QStringList()) << "painted twice in one frame";
        if (control) {
            ASSERT_TRUE(settle([&] { return paints.controlPaints > 0; }));
            EXPECT_FALSE(paints.controlPaintedEnabled) << "drawn as it was before the switch";
            control->setEnabled(true);
        } else {
            control = textControlOf(page());
            ASSERT_TRUE(control);
        }
        for (const bool enabled : {false, true}) {
            paints.watch(page, control);
            control->setEnabled(enabled);
            ASSERT_TRUE(settle([&] { return paints.controlPaints > 0; })) << "not repainted " << (enabled ? "enabled" : "disabled");
            EXPECT_EQ(paints.controlPaintedEnabled, enabled);
        }
    };
    // Songs finds no rows when it shows and reads them in its show: its own stack switches from the
    // empty page to the list inside the switch.
    model.songsBrowse.applyPreview(test::makeTracks(3));
    for (const Section section : {Section::songs, Section::library, Section::search, Section::songs, Section::search}) {
        model.songsBrowse.setTracks({});
        switchTo(qPrintable(toText(section)), [&, section] { return router->sectionStack().widgetFor(section); },
                 [&, section] { model.selectSection(section, true); });
    }
    switchTo("album page", [&] { return router->drillPage(); },
             [&] { model.navigation.setDrill(LibraryNavigation::DrillRoute::album({u"Band"_qs, u"Album"_qs})); });
    switchTo("back to search", [&] { return router->sectionStack().widgetFor(Section::search); },
             [&] { model.closeDrill(); });
}

// Whatever a key does, the focus lands on a control of the page the user sees: Return on the
// playback bar's artist opens the artist's page over Songs, and a control of the Songs page behind
// it that takes the focus (its table, as a reload of its rows gives it back) no longer holds the keys
// where nothing shows them; Escape then brings them back to Songs.
TEST_F(RootViewTest, TheFocusStaysOnAControlOfThePageShown)
{
    FeatureSpotlightPreferences::markSeen(FeatureSpotlightID::playbackFlowWidget, settings);
    RootView* root = showRoot();
    model.setIsBrowseContentLoaded(true);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    layOut();
    auto* router = root->detailContent()->findChild<MainSurfaceRouter*>();
    ASSERT_TRUE(router);
    const auto settle = [&](const std::function<bool()>& done) {
        return QTest::qWaitFor([&] {
            scheduler.runDue();
            return done();
        }, 5000);
    };
    const auto shownFocus = [] {
        QWidget* focus = QApplication::focusWidget();
        return focus && focus->isVisible() ? focus : nullptr;
    };
    const auto describe = [] {
        QWidget* focus = QApplication::focusWidget();
        return focus ? QStringLiteral("%1 '%2'%3").arg(QString::fromLatin1(focus->metaObject()->className()), focus->objectName(),
                                                        focus->isVisible() ? QString() : u" (hidden)"_qs).toStdString()
                     : std::string("nothing");
    };

    model.songsBrowse.applyPreview(test::makeTracks(3));
    model.selectSection(Section::songs, true);
    QAbstractItemView* table = nullptr;
    ASSERT_TRUE(settle([&] {
        QWidget* songs = router->sectionStack().widgetFor(Section::songs);
        for (auto* view : songs ? songs->findChildren<QAbstractItemView*>() : QList<QAbstractItemView*>())
            if (view->isVisible() && (view->focusPolicy() & Qt::TabFocus))
                table = view;
        return table != nullptr;
    })) << "Songs shows no table";
    table->setFocus(Qt::TabFocusReason);

    // A file that plays: a failure's card would take the focus for itself.
    QTemporaryDir dir;
    QList<Track> playing = test::makeTracks(1);
    playing[0].path = test::makeAudioFile(dir.path(), u"one.flac"_qs, u"sine=d=30"_qs);
    engine.playAlbumTracks(playing, 0, true);
    engine.pause();
    scheduler.runDue();
    layOut();
    QAbstractButton* artist = nullptr;
    for (auto* b : window.findChildren<QAbstractButton*>(u"artist"_qs))
        if (b->isVisible())
            artist = b;
    ASSERT_TRUE(artist);
    artist->setFocus(Qt::TabFocusReason);
    QTest::keyClick(artist, Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return router->drillPage() && router->drillPage()->isVisible(); })) << "Return opened no artist page";
    EXPECT_TRUE(settle([&] { return shownFocus() != nullptr; })) << describe();

    // The Songs page behind takes the focus: Qt gives it to the hidden table.
    table->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), table);
    EXPECT_TRUE(settle([&] { return shownFocus() && router->drillPage()->isAncestorOf(shownFocus()); }))
        << "the focus is on " << describe();

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return !router->drillPage() && table->isVisible(); })) << "Escape did not go back to Songs";
    EXPECT_TRUE(settle([&] {
        QWidget* songs = router->sectionStack().widgetFor(Section::songs);
        return shownFocus() && songs->isAncestorOf(shownFocus());
    })) << "the focus is on " << describe();
}
