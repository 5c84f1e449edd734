// Times the floating widget's frames on the offscreen platform over an engine on the offline output:
//   flow_widget_expand_frame_p95_ms  one frame of the opening spring: the view lays out for the
//                                    frame's progress, the panel takes the reported size, and the
//                                    panel repaints (95th percentile over 40 openings)
//   flow_widget_track_change_ms      the card open, a new track loaded: the widget's handlers of
//                                    the change and the repaint that shows it (the median)
//   flow_marquee_frame_us            one repaint of an overflowing ticker marquee (the median)
//   bench_flow_widget
// Prints one "name: value" line per figure.
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/FlowWidget/PlaybackFlowRadioMarquee.h"
#include "KavroApp/FlowWidget/PlaybackFlowWidgetView.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"
#include "LibraryCore/Support/Clock.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/ProcessStartup.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <algorithm>
#include <cstdio>
#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <vector>

using namespace kavro;

namespace {

double percentile(std::vector<double> values, int p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * p / 100)];
}

Track benchTrack(qint64 id)
{
    Track track;
    track.id = id;
    track.path = QStringLiteral("/nonexistent/bench-%1.flac").arg(id);
    track.title = QStringLiteral("A title long enough to wrap onto the card's second line %1").arg(id);
    track.artist = QStringLiteral("Bench Artist");
    track.album = QStringLiteral("Bench Album %1").arg(id % 7);
    track.durationSeconds = 300;
    return track;
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ThemeAssets::ensureFontsLoaded();
    ManualScheduler scheduler;
    InMemorySettingsStore settings;
    OfflineOutput output;
    FakeAudioDeviceCatalogue devices;
    PlaybackEngine engine(output, scheduler, settings, devices);
    LibraryModel model(scheduler);
    FixedColorSchemeSource scheme(ColorScheme::Dark);
    ThemeController theme(settings, scheme);
    BrowseEnvironment environment(model, engine, theme);
    FixedMotionPreference motion;
    // The track change is timed from the engine announcing it, before the widget hears of it.
    QElapsedTimer timer;
    timer.start();
    qint64 trackChangedAt = 0;
    QObject::connect(&engine, &PlaybackEngine::currentTrackChanged, [&] { trackChangedAt = timer.nsecsElapsed(); });
    engine.playTrack(benchTrack(1));

    PlaybackFlowWidgetView::Services services;
    services.settings = &settings;
    services.scheduler = &scheduler;
    services.motion = &motion;
    services.clock = &Clock::system();

    // The panel: a translucent top-level window that takes every size the view reports.
    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    panel.setAttribute(Qt::WA_TranslucentBackground);
    PlaybackFlowWidgetView* view = nullptr;
    view = new PlaybackFlowWidgetView(
        environment, PlaybackFlowWidgetAnchor::topCenter, [&](QSizeF size, double) { panel.resize(size.toSize()); }, services, &panel);
    panel.show();
    QCoreApplication::processEvents();

    std::vector<double> frames;
    const int frameCount = int(PlaybackFlowWidgetView::springSettleSeconds * 60) + 1;
    for (int opening = 0; opening < 45; ++opening) {
        for (int f = 0; f <= frameCount; ++f) {
            const double progress = PlaybackFlowWidgetView::springProgress(f / 60.0);
            const qint64 start = timer.nsecsElapsed();
            view->applyProgressFrame(progress);
            panel.repaint();
            if (opening >= 5) // the first openings warm the caches
                frames.push_back((timer.nsecsElapsed() - start) / 1e6);
        }
        view->applyProgressFrame(0);
        panel.repaint();
    }
    std::printf("flow_widget_expand_frame_p95_ms: %.2f\n", percentile(frames, 95));

    // The card shown, pinned open: a new track and the repaint that shows it.
    settings.setString(QStringLiteral("playbackFlowExpandedStyle"), QStringLiteral("card"));
    settings.setBool(QStringLiteral("playbackFlowWidgetAlwaysExpanded"), true);
    view->finishAnimations();
    panel.repaint();
    // Connected after every view of the widget: the widget's handlers have all run when it is called.
    qint64 handlersDoneAt = 0;
    QObject::connect(&engine, &PlaybackEngine::currentTrackChanged, [&] { handlersDoneAt = timer.nsecsElapsed(); });
    std::vector<double> changes;
    for (int i = 0; i < 120; ++i) {
        engine.playTrack(benchTrack(2 + i)); // the engine's own loading is not the widget's time
        const qint64 repaintStart = timer.nsecsElapsed();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        panel.repaint();
        const qint64 repaintEnd = timer.nsecsElapsed();
        if (i >= 20)
            changes.push_back((handlersDoneAt - trackChangedAt + repaintEnd - repaintStart) / 1e6);
    }
    std::printf("flow_widget_track_change_ms: %.2f\n", percentile(changes, 50));

    // The ticker's marquee, overflowing its 111-point slot.
    QWidget host;
    host.setAttribute(Qt::WA_TranslucentBackground);
    auto* marquee = new PlaybackFlowRadioMarquee(motion, Clock::system(), &host);
    marquee->setFont(ThemeAssets::uiFont(11, QFont::DemiBold));
    marquee->setForeground(theme.tokens().foreground);
    marquee->setText(QStringLiteral("Bench Artist \u2014 A title long enough to run as a radio marquee"));
    marquee->setGeometry(0, 0, 111, 34);
    host.resize(111, 34);
    host.show();
    QCoreApplication::processEvents();
    std::vector<double> ticks;
    for (int i = 0; i < 2000; ++i) {
        const qint64 start = timer.nsecsElapsed();
        marquee->repaint();
        if (i >= 200)
            ticks.push_back((timer.nsecsElapsed() - start) / 1e3);
    }
    std::printf("flow_marquee_frame_us: %.1f\n", percentile(ticks, 50));
    std::printf("flow_marquee_ticking: %d\n", marquee->isTicking() ? 1 : 0);
    return 0;
}
