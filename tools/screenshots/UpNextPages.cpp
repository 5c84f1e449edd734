/*
 * Puts the up-next band into two states for a picture. The filled one drives the app's real
 * playback, settings, queue panel and main window, leaves them changed, and returns that same
 * window. The empty one leaves the app's playback alone: it builds a separate bar over an idle
 * engine, grabs it, and returns a new label holding the finished picture, which does not follow a
 * later theme change.
 */
#include "WidgetAudit.h"
#include "UpNextPages.h"
#include "PageSettle.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/NowPlayingBar/NowPlayingBarStack.h"
#include "KavroApp/Queue/QueuePanelSession.h"
#include "KavroApp/Queue/QueueStripCarouselSide.h"
#include "KavroApp/Queue/QueueTimelineStrip.h"
#include "KavroApp/Queue/UpNextQueuePanel.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Shell/MainWindow.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QCoreApplication>
#include <QFuture>
#include <QLabel>
#include <QPainter>

namespace kavro {

QWidget* showUpNext(KavroApp& app)
{
    LibraryModel& model = app.library();
    model.selectSection(LibraryNavigation::Section::albums, true);
    QList<Track> queue;
    for (const AlbumSummary& album : model.albums()) {
        QFuture<QList<Track>> tracks = model.resolveTracksForAlbumPlayback(ArtworkKey::from(album));
        // Keeps events running while the tracks are resolved, since asking an unfinished future
        // for its result would block this thread. The wait has no time limit.
        while (!tracks.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        queue += tracks.result();
        if (queue.size() >= 12)
            break;
    }
    // Whole albums are added, so the list can overshoot: albums of 7 and 9 tracks give 16, cut
    // here to 12. A shorter list stays as it is.
    queue = queue.mid(0, 12);
    // Index 4 must exist; with four tracks or fewer, playback is left as it was.
    if (queue.size() > 4) {
        app.playback().playAlbumTracks(queue, 4, true);
        app.playback().pause();
    }
    SettingsStore::standard().setString(QStringLiteral("playbackBarStyle"), QStringLiteral("bar"));
    if (auto* root = app.mainWindow()->findChild<RootView*>())
        root->reloadPlaybackBarStyle(false);
    app.queuePanel().setExpanded(true, false);
    // Left alone the band closes after its idle seconds, in the middle of this shot's walks (other
    // scheme, smaller window): the pointer resting on it holds it open, as it does for a user.
    app.queuePanel().setPointerOverStrip(true);
    QWidget* window = app.mainWindow();
    window->resize(1280, 800);
    auto* stack = window->findChild<NowPlayingBarStack*>();
    // A missing stack counts as ready, so the wait does not run out for nothing.
    shots::settleWhen([stack] { return !stack || stack->upNextBandHeight() == UpNextQueuePanel::bandHeight; }, 3000, 0);
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    // At this width the playing chip sits left of the middle: one page forward shows both fades.
    if (auto* strip = window->findChild<QueueTimelineStrip*>(); strip && !strip->fadesLeading() && strip->forwardSide())
        strip->forwardSide()->action();
    return window;
}

QWidget* showUpNextEmpty(KavroApp& app)
{
    // Static, so later calls reuse the same engine and session. The output and settings come first
    // because the engine is built on them.
    static OfflineOutput idleOutput;
    static InMemorySettingsStore idleSettings;
    static PlaybackEngine* idleEngine = new PlaybackEngine(idleOutput, Scheduler::main(), idleSettings);
    static QueuePanelSession* session = new QueuePanelSession(Scheduler::main());
    auto* environment = new BrowseEnvironment(app.library(), *idleEngine, app.theme());
    environment->queuePanel = session;
    auto* stack = new NowPlayingBarStack(*environment, NowPlayingBar::Frame::docked, false);
    stack->resize(1000, NowPlayingBar::barHeight);
    // Lets the stack count as visible without a window appearing; the audit in auditedGrab skips a
    // window that is not visible.
    stack->setAttribute(Qt::WA_DontShowOnScreen);
    stack->show();
    session->setExpanded(true, false);
    QCoreApplication::processEvents();
    const QPixmap shot = WidgetAudit::auditedGrab(stack);
    QPixmap canvas(1280, 800);
    canvas.fill(app.theme().tokens().background);
    {
        QPainter painter(&canvas);
        // Centred by the size of the grab, not by the height set above, as the open band may have
        // changed it. A shot 1000 px wide starts at x = 140.
        painter.drawPixmap((1280 - shot.width()) / 2, (800 - shot.height()) / 2, shot);
    }
    auto* label = new QLabel;
    label->setPixmap(canvas);
    label->setWindowTitle(QStringLiteral("Kavro up next"));
    return label;
}

} // namespace kavro
