// Times the visualizer's model side: the render thread's feed of the analyser (1024 frames a block,
// the worst block while another thread takes a snapshot every millisecond, sixteen times the display
// rate), and the share of a display frame step that the analyser snapshot and the music drive take.
//   bench_visualizer
// Prints one "name: value" line per figure, then the figures of the program's other parts.
#include "BenchVisualizer.h"

#include "LibraryCore/Support/Clock.h"
#include "Playback/Visualizer/VisualizerAudioAnalyzer.h"
#include "Playback/Visualizer/VisualizerMusicDrive.h"

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <thread>
#include <vector>

using namespace kavro;

namespace {

std::vector<float> block(int frames, int offset)
{
    std::vector<float> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[size_t(i)] = 0.5f * float(std::sin(2 * std::numbers::pi * 440.0 * (offset + i) / 44100.0));
    return samples;
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

int analyserFigures(int, char**)
{
    VisualizerAudioAnalyzer analyzer(Clock::system());
    analyzer.setPlaying(true);

    // The feed: 1024-frame blocks, each after a short pause, against snapshots every millisecond.
    constexpr int kBlocks = 20000;
    std::atomic<bool> feeding{true};
    std::thread snapshots([&] {
        while (feeding.load(std::memory_order_relaxed)) {
            analyzer.snapshot();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::vector<double> ingestUs;
    ingestUs.reserve(kBlocks);
    const std::vector<float> samples = block(1024, 0);
    QElapsedTimer timer;
    for (int i = 0; i < kBlocks; ++i) {
        timer.start();
        analyzer.ingest(samples.data(), 1024);
        ingestUs.push_back(timer.nsecsElapsed() / 1e3);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    feeding = false;
    snapshots.join();

    // The frame step's model share: snapshot, then one drive frame on its waveform.
    constexpr int kSteps = 3000;
    VisualizerMusicDrive drive;
    VisualizerDriveContext context;
    context.bpm = 124;
    context.isPlaying = true;
    std::vector<double> stepMs;
    stepMs.reserve(kSteps);
    for (int i = 0; i < kSteps; ++i) {
        const std::vector<float> fresh = block(735, i * 735); // one 60 Hz frame of 44.1 kHz audio
        analyzer.ingest(fresh.data(), int(fresh.size()));
        context.mediaSeconds = i / 60.0;
        timer.start();
        const VisualizerAudioState state = analyzer.snapshot();
        const VisualizerDriveFrame frame = drive.frame(state.waveform, context);
        stepMs.push_back(timer.nsecsElapsed() / 1e6);
        if (frame.pcm.size() != VisualizerMusicDrive::pcmCount)
            return 1;
    }

    std::printf("analyser_ingest_max_us: %.2f\n", *std::max_element(ingestUs.begin(), ingestUs.end()));
    std::printf("analyser_ingest_p99_us: %.2f\n", percentile(ingestUs, 0.99));
    std::printf("visualizer_snapshot_drive_p95_ms: %.4f\n", percentile(stepMs, 0.95));
    std::printf("visualizer_snapshot_drive_max_ms: %.4f\n", *std::max_element(stepMs.begin(), stepMs.end()));
    return 0;
}

const BenchVisualizer::Part analyser("analyser", analyserFigures);

} // namespace

int main(int argc, char** argv)
{
    int failed = 0;
    for (const auto& [name, figures] : BenchVisualizer::parts()) {
        if (figures(argc, argv) != 0) {
            std::fprintf(stderr, "bench_visualizer: the %s figures failed\n", name.c_str());
            failed = 1;
        }
    }
    return failed;
}
