// One mood and up to three vibes from a track's tempo, energy and valence, by the rule set of its
// genre family; the tempo counts only when it is reliable. Pure functions; any thread.
#pragma once

#include <optional>
#include <utility>
#include <QList>

#include "LibraryCore/Browse/GenreMoodFamily.h"
#include "LibraryCore/Model/AnalysisMood.h"

namespace kavro {

struct MoodClassification {
    AnalysisMood mood = AnalysisMood::chill;
    QList<AnalysisVibe> vibes;
    friend bool operator==(const MoodClassification&, const MoodClassification&) = default;
};

namespace AnalysisMoodClassifier {
inline constexpr double reliableConfidence = 0.32;
MoodClassification classify(std::optional<double> bpm, double energy, double valence, double bpmConfidence,
                            GenreMoodFamily family);
// The family's rules with a tempo already judged reliable (or none).
MoodClassification classifyFamily(std::optional<double> tempo, double energy, double valence, bool reliableBPM,
                                  GenreMoodFamily family);
} // namespace AnalysisMoodClassifier

namespace MoodTempoContext {
// The tempo and, for families often read an octave off, its half or double; to the nearest tenth,
// repeats dropped.
QList<double> effectiveTempos(double detected, double energy, GenreMoodFamily family);
} // namespace MoodTempoContext

} // namespace kavro
