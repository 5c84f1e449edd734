// The analyser every queued track goes through: at most 180 s decoded to mono 11025 Hz, up to three
// 20-second windows picked where the first 8 s look rhythmic, tempo, beat salience, energy and
// brightness measured per window and merged with per-window weights; then loudness, a key label and
// the mood rules of the genre's family. Deterministic; no state, so calls may run at once.
#pragma once

#include <optional>
#include <vector>

#include "LibraryCore/Analysis/TrackAnalysisAudioBuffer.h"
#include "LibraryCore/Analysis/TrackAnalysisTypes.h"

namespace kavro {

class HeuristicTrackAnalyzer final : public TrackAnalyzer {
public:
    static constexpr int hopSize = 512;
    static constexpr double windowSeconds = 20;
    static constexpr double scanWindowSeconds = 8;
    static constexpr double scanStrideSeconds = 10;
    static constexpr int maxRhythmicWindows = 3;
    static constexpr double maxSpanSeconds = 180;

    // Throws TrackAnalysisError or TrackAnalysisCancelled (checked before loading and each window).
    TrackAnalysisFeatures analyze(const TrackAnalysisInput& input) override;
    // The same on audio already loaded; with side (the same file read as its side), the tempo is the
    // side's where the buffer stores none and the side does.
    static TrackAnalysisFeatures analyzeBuffer(const TrackAnalysisAudioBuffer& buffer, const std::optional<QString>& genre,
                                               const TrackAnalysisAudioBuffer* side = nullptr);

    // Ascending starts, in seconds, of the analysis windows.
    static std::vector<double> selectRhythmicWindowStarts(const TrackAnalysisAudioBuffer& buffer, double spanSeconds,
                                                          double windowSeconds);
    struct Key {
        QString name;
        bool minor = false;
    };
    // A label from tempo, energy and valence, not from pitch: one of C, Am, G, Gm, D, Dm.
    static Key estimateKeyHeuristic(double bpm, double energy, double valence);
};

} // namespace kavro
