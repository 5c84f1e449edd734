// The native MilkDrop runtime on the built-in "deep-zoom" preset: one evaluate() builds the 80 x 60
// warp mesh (4800 per-vertex runs), the main wave, seven shapes, a 200-point custom wave, motion
// vectors and particles from a moving 576-sample audio state.
// Prints:
//   "milkdrop_evaluate_p95_ms": the 95th percentile of 600 frames after 30 warm-up frames
//     (goal <= 8, half of a 60 Hz frame).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>
#include <QCoreApplication>
#include <QElapsedTimer>

#include "BenchVisualizer.h"
#include "Playback/Visualizer/MilkDrop/BundledMilkdropPresets.h"
#include "Playback/Visualizer/MilkDrop/MilkdropRuntime.h"

using namespace kavro;

namespace {

VisualizerAudioState audioAt(int frame)
{
    VisualizerAudioState audio;
    const float t = float(frame) / 60.0f;
    audio.time = t;
    audio.frame = float(frame);
    audio.bass = audio.bassAtt = 1.0f + 0.5f * std::sin(t * 3.0f);
    audio.mid = audio.midAtt = 0.8f;
    audio.treb = audio.trebAtt = 0.6f;
    audio.isPlaying = true;
    QList<float> waveform, spectrum;
    for (int k = 0; k < 576; ++k) {
        waveform.append(0.6f * std::sin(float(k) * 0.09f + t * 20.0f));
        spectrum.append(std::max(0.0f, 1.0f - float(k) / 300.0f) * (0.7f + 0.3f * std::sin(t + float(k))));
    }
    audio.waveform = waveform;
    audio.spectrum = spectrum;
    return audio;
}

int milkdropFigures(int argc, char** argv)
{
    std::unique_ptr<QCoreApplication> app; // the built-in presets are resources
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);
    MilkdropPreset deepZoom;
    for (const MilkdropPreset& preset : BundledMilkdropPresets::all())
        if (preset.id == QLatin1String("deep-zoom"))
            deepZoom = preset;
    if (deepZoom.id.isEmpty()) {
        std::fprintf(stderr, "the built-in deep-zoom preset is missing\n");
        return 1;
    }
    MilkdropRuntime runtime(deepZoom);
    std::vector<VisualizerAudioState> audio;
    for (int frame = 0; frame < 630; ++frame)
        audio.push_back(audioAt(frame));

    std::vector<double> ms;
    qsizetype checksum = 0;
    for (int frame = 0; frame < 630; ++frame) {
        QElapsedTimer timer;
        timer.start();
        const VisualizerMeshFrame result = runtime.evaluate(audio[size_t(frame)], 0);
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        checksum += result.uvs.size() + result.shapes.size();
        if (frame >= 30)
            ms.push_back(elapsed);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("milkdrop_evaluate_p95_ms: %.3f\n", ms[ms.size() * 95 / 100]);
    return checksum > 0 ? 0 : 1;
}

const BenchVisualizer::Part milkdrop("milkdrop", milkdropFigures);

} // namespace

