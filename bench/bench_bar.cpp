// Times one tick of the playing position in the now-playing bar: from the engine announcing a new
// time, through the bar's handler, to the repaint of what changed (the elapsed label and the fill).
//   bench_bar
// A 1000-wide bar on the offscreen platform over an engine on the offline output; prints one
// "name: value" line per figure (the median tick, and its 95th percentile).
#include "LibraryCore/Support/ProcessStartup.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/NowPlayingBar/NowPlayingBar.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <algorithm>
#include <cstdio>
#include <QApplication>
#include <QElapsedTimer>
#include <vector>

using namespace kavro;

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ManualScheduler scheduler;
    InMemorySettingsStore settings;
    OfflineOutput output;
    FakeAudioDeviceCatalogue devices;
    PlaybackEngine engine(output, scheduler, settings, devices);
    LibraryModel model(scheduler);
    FixedColorSchemeSource scheme;
    ThemeController theme(settings, scheme);
    BrowseEnvironment environment(model, engine, theme);

    // The start is stamped before the bar hears the change, the end after the repaint it asked for.
    QElapsedTimer clock;
    clock.start();
    qint64 start = 0;
    std::vector<double> ticks;
    bool timing = false;
    QObject::connect(&engine, &PlaybackEngine::currentTimeSecondsChanged, [&] { start = clock.nsecsElapsed(); });
    NowPlayingBar bar(environment, NowPlayingBar::Frame::docked);
    QObject::connect(&engine, &PlaybackEngine::currentTimeSecondsChanged, [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        if (timing)
            ticks.push_back((clock.nsecsElapsed() - start) / 1000.0);
    });
    bar.resize(1012, NowPlayingBar::barHeight);
    bar.show();

    Track track;
    track.id = 1;
    track.path = QStringLiteral("/nonexistent/bench.flac");
    track.title = QStringLiteral("A title long enough to reach the fade of its column");
    track.artist = QStringLiteral("Bench Artist");
    track.durationSeconds = 600;
    engine.playTrack(track);
    QCoreApplication::processEvents();

    // The player's periodic observer moves the time by a quarter second.
    double seconds = 1;
    for (int i = 0; i < 200; ++i, seconds += 0.25)
        engine.seek(seconds);
    timing = true;
    for (int i = 0; i < 2000; ++i, seconds += 0.25)
        engine.seek(seconds > 590 ? (seconds = 1) : seconds);
    std::sort(ticks.begin(), ticks.end());
    std::printf("bar_time_tick_repaint_us: %.1f\n", ticks[ticks.size() / 2]);
    std::printf("bar_time_tick_repaint_p95_us: %.1f\n", ticks[ticks.size() * 95 / 100]);
    return 0;
}
