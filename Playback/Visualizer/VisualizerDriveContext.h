// What the music drive knows of the current track: its analysed mood and vibes, its tempo and where
// playback stands. A plain value built by the visualizer window; main thread.
#pragma once

#include "LibraryCore/Model/AnalysisMood.h"
#include "LibraryCore/Model/TrackAnalysisSnapshot.h"

#include <optional>
#include <QList>

namespace kavro {

struct VisualizerDriveContext {
    std::optional<AnalysisMood> mood; // absent without a complete analysis
    QList<AnalysisVibe> vibes;        // empty without a complete analysis
    std::optional<double> bpm;        // beats per minute; absent when no tempo is known
    bool analysisCompleteBeatless = false; // the analysis finished and found no tempo
    double mediaSeconds = 0;               // playback position of the current track
    bool isPlaying = false;

    friend bool operator==(const VisualizerDriveContext&, const VisualizerDriveContext&) = default;

    // The context of a track from its analysis snapshot (if any) and the tempo the now-playing
    // statistics resolve for it (which falls back to the tempo in the tags). Mood, vibes and the
    // beatless flag come only from a complete analysis. Position and playing state stay at rest: the
    // frame step fills them from the engine.
    static VisualizerDriveContext forTrack(const std::optional<TrackAnalysisSnapshot>& analysis,
                                           std::optional<double> bpm)
    {
        VisualizerDriveContext context;
        context.bpm = bpm;
        if (analysis && analysis->status == TrackAnalysisStatus::complete) {
            context.mood = analysis->analysisMood;
            context.vibes = analysis->analysisVibes;
            context.analysisCompleteBeatless = !analysis->bpmAnalyzed.has_value();
        }
        return context;
    }
};

} // namespace kavro
