// The page part of bench_visualizer: one display frame step of the page bridge on the main thread,
// with the analyser fed one 60 Hz frame of a 44.1 kHz tone before each step: the analyser snapshot,
// the music drive, the preset cycling, the Base64 frame and the script text, handed to a page that
// completes at once (the page's own drawing is not the bridge's time).
// visualizer_frame_step_p95_ms: 95th percentile of 3000 steps (the goal leaves 14 of the 16 ms frame
// to the page: at most 2).
#include "BenchVisualizer.h"

#include "KavroApp/Visualizer/VisualizerButterchurnView.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "Playback/Visualizer/VisualizerSession.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>
#include <QApplication>
#include <QElapsedTimer>

using namespace kavro;

namespace {

int pageFigures(int argc, char** argv)
{
    std::unique_ptr<QApplication> app;
    if (!QCoreApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        app = std::make_unique<QApplication>(argc, argv);
    }
    InMemorySettingsStore settings;
    ManualScheduler scheduler;
    OfflineOutput output;
    PlaybackEngine engine(output, scheduler, settings);
    VisualizerSession session(settings, scheduler.clock());
    VisualizerButterchurnView::Coordinator bridge(session, engine, scheduler);
    qsizetype scriptCharacters = 0;
    bridge.setScriptRunner([&](const QString& script, std::function<void()> completion) {
        scriptCharacters += script.size();
        if (completion)
            completion();
    });
    QStringList names;
    for (int i = 0; i < 100; ++i)
        names.append(QStringLiteral("Preset %1").arg(i));
    bridge.postMessage({{QStringLiteral("name"), QStringLiteral("presets")}, {QStringLiteral("names"), names}});

    constexpr int kSteps = 3000;
    constexpr int kFrameSamples = 735;
    std::vector<float> samples(kFrameSamples);
    std::vector<double> stepMs;
    stepMs.reserve(kSteps);
    QElapsedTimer timer;
    for (int i = 0; i < kSteps; ++i) {
        for (int s = 0; s < kFrameSamples; ++s)
            samples[size_t(s)] = 0.5f * float(std::sin(2 * std::numbers::pi * 440.0 * (i * kFrameSamples + s) / 44100.0));
        engine.outputMeter().visualizer().ingest(samples.data(), kFrameSamples);
        scheduler.advance(1.0 / 60.0);
        timer.start();
        bridge.pushFrame();
        stepMs.push_back(timer.nsecsElapsed() / 1e6);
    }
    if (bridge.completedPushes() != quint64(kSteps) || scriptCharacters < qsizetype(kSteps) * 1368)
        return 1;
    std::sort(stepMs.begin(), stepMs.end());
    std::printf("visualizer_frame_step_p95_ms: %.4f\n", stepMs[size_t(0.95 * kSteps)]);
    std::printf("visualizer_frame_step_max_ms: %.4f\n", stepMs.back());
    return 0;
}

const BenchVisualizer::Part page("page", pageFigures);

} // namespace
