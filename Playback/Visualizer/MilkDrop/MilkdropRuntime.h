// Runs one MilkDrop preset natively: compiles its equation blocks once, keeps its variable table
// from frame to frame and turns each audio state into one VisualizerMeshFrame (the 80 x 60 warp
// mesh, the main wave, shapes, custom waves, motion vectors and particles). No locks and no thread
// affinity; one runtime must not be used from two threads at once. Switching presets means a new
// runtime.
#pragma once

#include <array>
#include <vector>
#include <QHash>
#include <QList>
#include <QString>

#include "Playback/Visualizer/VisualizerAudioState.h"
#include "Playback/Visualizer/MilkDrop/MilkdropPreset.h"
#include "Playback/Visualizer/MilkDrop/MilkdropProgram.h"
#include "Playback/Visualizer/MilkDrop/VisualizerMeshFrame.h"

namespace kavro {

class MilkdropRuntime {
public:
    static constexpr int meshColumns = 80;
    static constexpr int meshRows = 60;

    // Throws MilkdropCompileError, unchanged from the equation parser, when any block fails.
    explicit MilkdropRuntime(MilkdropPreset preset);

    const MilkdropPreset& preset() const noexcept { return m_preset; }

    // Back to the state right after construction, without recompiling.
    void reset();

    // Advances one frame. `progress` only reaches the equations' variable of that name.
    VisualizerMeshFrame evaluate(const VisualizerAudioState& audio, float progress);

private:
    struct WaveResult {
        QList<VisualizerPoint> points;
        VisualizerColor color;
    };

    static QHash<QString, int> seedNames();
    void writeBase(QList<float>& table) const;
    void writeBaseDynamics(QList<float>& table) const;
    MilkdropPresetValues frameValues() const;
    void buildMesh(QList<VisualizerPoint>& positions, QList<VisualizerPoint>& uvs);
    WaveResult makeWave(const VisualizerAudioState& audio, const MilkdropPresetValues& values);
    QList<VisualizerShape> makeShapes();
    QList<VisualizerStroke> makeCustomWaves(const VisualizerAudioState& audio);
    static QList<VisualizerPoint> makeMotionVectors(const QList<VisualizerPoint>& uvs, int columns, int rows,
                                                    const MilkdropPresetValues& values);
    static QList<VisualizerParticle> makeParticles(const VisualizerAudioState& audio, VisualizerColor color);
    const QList<float>& smoothedSamples(const QList<float>& samples, float amount);
    const QList<float>& smoothCustomWave(int index, const QList<float>& samples, float amount);
    // Copies vars into a scratch table of the same size, without allocating.
    float* copyVarsInto(QList<float>& scratch) const;

    MilkdropPreset m_preset;
    MilkdropPresetValues m_base;
    MilkdropProgram m_perFrame;
    MilkdropProgram m_perPixel;
    QList<int> m_perPixelWrites; // the slots the per-vertex block stores into, each once
    std::array<MilkdropShapeDef, 4> m_shapeDefs;
    std::array<MilkdropWaveDef, 4> m_waveDefs;
    std::array<MilkdropProgram, 4> m_shapePrograms;
    std::array<MilkdropProgram, 4> m_customWaveFramePrograms;
    std::array<MilkdropProgram, 4> m_customWavePointPrograms;
    QHash<QString, int> m_nameMap;
    QList<float> m_vars;
    float m_frameCount = 0;
    QList<float> m_smoothedWave;
    QList<float> m_delayedWave;
    QList<VisualizerPoint> m_prevUVs;
    std::array<QList<float>, 4> m_customWaveSmoothed;
    // The per-vertex, shape and wave-point blocks each run on a copy of m_vars; one scratch table
    // serves every copy so a frame allocates none of them.
    QList<float> m_local;
    QList<float> m_point;
};

} // namespace kavro
