#include "WidgetAudit.h"
#include "PlaybackCardsPages.h"

#include "PageSettle.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/NowPlayingBar/PlaybackBarStylePreview.h"
#include "KavroApp/NowPlayingBar/PlaybackExtrasPanelSession.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QUuid>

using namespace kavro;

namespace {
// The cards and strips sit over the album grid: a loaded machine may still be reading it.
void settleOverLoadedGrid(KavroApp& app, int milliseconds)
{
    shots::settleWhen([&] { return app.library().isBrowseContentLoaded() && !app.library().albums().isEmpty(); }, 30000,
                      milliseconds);
}
} // namespace

namespace {
bool extrasHeldByShot = false;

// The strip closes by itself 5 s after it opened: held as a popover holds it, so the walk after
// the photograph, and the surface made again, show it open as the photograph does.
void holdExtrasStrip(KavroApp& app, bool hold)
{
    if (hold == extrasHeldByShot)
        return;
    extrasHeldByShot = hold;
    app.playbackExtrasPanel().setInteractionHeld(hold);
}
} // namespace

void releaseExtrasStrip(KavroApp& app) { holdExtrasStrip(app, false); }

QWidget* showExtrasStrip(KavroApp& app)
{
    app.library().setPlaybackFailure(std::nullopt);
    app.library().setPlaybackLargeArtworkTrack(std::nullopt);
    app.playbackExtrasPanel().setExpanded(true, false);
    holdExtrasStrip(app, true);
    settleOverLoadedGrid(app, 1000);
    return app.mainWindow();
}

QWidget* showLargeArtwork(KavroApp& app, bool withExtras)
{
    app.playbackExtrasPanel().setExpanded(withExtras, false);
    holdExtrasStrip(app, withExtras);
    app.library().setPlaybackFailure(std::nullopt);
    // The paused track's start lands first: a track change closes the card.
    settleOverLoadedGrid(app, 300);
    if (const auto& track = app.playback().currentTrack())
        app.library().setPlaybackLargeArtworkTrack(*track);
    settleOverLoadedGrid(app, 1200); // the artwork, its blurred copy and its accent arrive
    return app.mainWindow();
}

QWidget* showPlaybackFailure(KavroApp& app)
{
    app.playbackExtrasPanel().setExpanded(false, false);
    app.library().setPlaybackLargeArtworkTrack(std::nullopt);
    const auto& track = app.playback().currentTrack();
    const QString title = track ? track->title.trimmed() : QStringLiteral("This track");
    app.library().setPlaybackFailure(PlaybackFailurePresentation{
        QUuid::createUuid(), track, QStringLiteral("Couldn't play \"%1\". The file may be damaged or unreadable.").arg(title),
        true, false});
    settleOverLoadedGrid(app, 1000);
    return app.mainWindow();
}

QWidget* makeBarStylePreviewPage(KavroApp& app)
{
    app.library().setPlaybackFailure(std::nullopt);
    app.library().setPlaybackLargeArtworkTrack(std::nullopt);
    // An engine of its own with nothing loaded: the previews show their sample.
    static OfflineOutput idleOutput;
    static InMemorySettingsStore idleSettings;
    static PlaybackEngine* idleEngine = new PlaybackEngine(idleOutput, Scheduler::main(), idleSettings);
    static auto* environment = new BrowseEnvironment(app.library(), *idleEngine, app.theme());
    const ThemeTokens& tokens = app.theme().tokens();
    QPixmap canvas(1280, 800);
    canvas.fill(tokens.background);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont label(ThemeAssets::fontFamily);
    label.setPixelSize(14);
    label.setWeight(QFont::DemiBold);
    painter.setFont(label);
    painter.setPen(tokens.muted);
    int y = 200;
    for (const PlaybackBarStyle style : {PlaybackBarStyle::bar, PlaybackBarStyle::compact}) {
        auto* preview = new PlaybackBarStylePreview(*environment, style, 520);
        preview->setAttribute(Qt::WA_DontShowOnScreen);
        preview->resize(520, PlaybackBarStylePreview::heightFor(style));
        preview->show();
        shots::settle(200);
        painter.drawText(QRect(380, y - 28, 520, 20), Qt::AlignLeft | Qt::AlignVCenter,
                         style == PlaybackBarStyle::bar ? QStringLiteral("Bar") : QStringLiteral("Compact"));
        painter.drawPixmap(380, y, WidgetAudit::auditedGrab(preview));
        y += preview->height() + 80;
        delete preview;
    }
    painter.end();
    auto* page = new QLabel;
    page->setPixmap(canvas);
    page->setWindowTitle(QStringLiteral("Kavro bar style preview"));
    return page;
}
