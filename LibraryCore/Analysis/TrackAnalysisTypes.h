// The values the track-analysis pipeline passes around: the job the queue hands out, what the
// analyser reads and returns, the progress of a drain with its rates, the errors whose texts reach
// the user, the feature's two settings and the analyser interface. Plain values; any thread.
#pragma once

#include <optional>
#include <QList>
#include <QString>
#include <stdexcept>

#include "LibraryCore/Model/AnalysisMood.h"

namespace kavro {

class SettingsStore;

// The version of the analysis written into every row; older rows go back to the queue.
namespace TrackAnalysisPipeline {
inline constexpr int analysisVersion = 7;
} // namespace TrackAnalysisPipeline

// One pending track handed to the worker.
struct TrackAnalysisJob {
    qint64 trackId = 0;
    QString path;                 // absolute, as stored for the track
    std::optional<QString> genre; // picks the mood rules' family
    friend bool operator==(const TrackAnalysisJob&, const TrackAnalysisJob&) = default;
};

// What the analyser receives.
struct TrackAnalysisInput {
    QString filePath;
    std::optional<QString> genre;
    friend bool operator==(const TrackAnalysisInput&, const TrackAnalysisInput&) = default;
};

// What the analyser returns; a tempo only when it is reliable (confidence at least 0.32).
struct TrackAnalysisFeatures {
    std::optional<double> bpmAnalyzed;
    double bpmConfidence = 0;
    double energy = 0;
    double valence = 0;
    double loudnessLUFS = 0;
    std::optional<QString> musicalKey;
    AnalysisMood analysisMood = AnalysisMood::chill;
    QList<AnalysisVibe> analysisVibes;
    friend bool operator==(const TrackAnalysisFeatures&, const TrackAnalysisFeatures&) = default;
};

// A failed analysis; what() is the sentence stored as the track's failure reason.
class TrackAnalysisError : public std::runtime_error {
public:
    enum class Kind { unreadableFile, analysisFailed, insufficientAudio };

    static TrackAnalysisError unreadableFile(const QString& path);
    static TrackAnalysisError analysisFailed(const QString& detail);
    static TrackAnalysisError insufficientAudio();

    Kind kind() const noexcept { return m_kind; }
    // The path or the detail; empty for insufficient audio.
    const QString& payload() const noexcept { return m_payload; }
    QString description() const { return QString::fromUtf8(what()); }

private:
    TrackAnalysisError(Kind kind, QString payload, const QString& description);
    Kind m_kind;
    QString m_payload;
};

// Turns one file into its features. Throws TrackAnalysisError; called from the worker's threads.
class TrackAnalyzer {
public:
    virtual ~TrackAnalyzer() = default;
    virtual TrackAnalysisFeatures analyze(const TrackAnalysisInput& input) = 0;
};

// One background drain as it stands. Times are seconds on one absolute clock (the caller's now).
struct TrackAnalysisProgress {
    int completed = 0; // stored or failed so far
    int total = 0;     // pending when the drain started
    std::optional<QString> currentPath;
    std::optional<double> sessionStartedAt;

    // 0 without a total; not clamped (12 of 10 is 1.2).
    double fraction() const;
    double elapsedSeconds(double now) const;
    // 0 until half a second has passed.
    double tracksPerSecond(double now) const;
    // Only while some but not all are done, from a second in.
    std::optional<double> estimatedRemainingSeconds(double now) const;

    // The start time is not compared: a drain that restarts its clock reports the same progress.
    friend bool operator==(const TrackAnalysisProgress& a, const TrackAnalysisProgress& b)
    {
        return a.completed == b.completed && a.total == b.total && a.currentPath == b.currentPath;
    }
};

namespace TrackAnalysisPreferences {
inline constexpr const char* analyzeAudioInBackgroundKey = "libraryAnalyzeAudioInBackground";
inline constexpr bool defaultAnalyzeAudioInBackground = false;
// One-shot: the settings window, finding it true, writes false and opens its Analysis tab.
inline constexpr const char* focusLibrarySettingsTabKey = "focusLibrarySettingsTab";
// The stored switch, or the default when it was never written.
bool isBackgroundAnalysisEnabled(const SettingsStore& settings);
bool isBackgroundAnalysisEnabled(); // the standard store
} // namespace TrackAnalysisPreferences

} // namespace kavro
