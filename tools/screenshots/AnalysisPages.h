// Background track analysis for the screenshot tool: the progress panel over the main window with
// a drain part way through the demo library, the sidebar's capsule after minimising it, the
// first-import prompt, and the playing track's tempo in the bar. Main thread.
#pragma once

class QWidget;

namespace kavro {

class KavroApp;

// A drain whose analyser stores the first three demo tracks and then holds the rest until cancelled.
QWidget* showAnalysisOverlay(KavroApp& app);
// The same drain with its panel minimised: the "Analyze" capsule in the sidebar's corner.
QWidget* showAnalysisCapsule(KavroApp& app);
// Ends the held drain (Cancel), so the shots after it show no analysis.
void endAnalysisDrain(KavroApp& app);
// "Analyze Audio?" over the dimmed window, as after a first import.
QWidget* showAnalysisSpotlight(KavroApp& app);
// Stores a complete analysis at 128 BPM for the playing track (the bar then shows "128").
void analyzePlayingTrackAt128(KavroApp& app);

} // namespace kavro
