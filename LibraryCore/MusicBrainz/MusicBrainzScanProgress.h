// The two steps of Analyze, the progress the MusicBrainz step reports after each track, and the texts
// made of it: step label, caption with pace and time left, warning flag and the policy line. Pure.
#pragma once

#include <optional>
#include <QString>

namespace kavro {

enum class MetadataAnalyzeScanPhase { local, musicBrainz };

namespace MetadataAnalyzeScanPhases {
QString rawValue(MetadataAnalyzeScanPhase phase);
// Exactly "local" or "musicBrainz".
std::optional<MetadataAnalyzeScanPhase> fromRawValue(QStringView raw);
} // namespace MetadataAnalyzeScanPhases

struct MusicBrainzScanProgress {
    qint64 completedLookups = 0;
    qint64 lookupTotal = 0;
    qint64 eligibleTrackCount = 0;
    qint64 remainingAfterCap = 0;
    qint64 successfulLookups = 0;
    qint64 failedLookups = 0;
    std::optional<QString> connectionNotice;
    bool pausedForConnectionProblems = false;
    qint64 networkRequestCount = 0; // searches sent; detail lookups not counted
    double elapsedSeconds = 0;
    qint64 unknownLookups = 0; // of the failed ones, the searches MusicBrainz answered it does not know

    // Paused, a failure of the connection (not a search the service answered it does not know), or a
    // notice that is not empty (blanks count).
    bool showsConnectionWarning() const;
    // The seconds per search once a second one was timed: the time over the searches after the
    // first, at least the policy floor; none before.
    std::optional<double> averageSecondsPerNetworkRequest() const;
    friend bool operator==(const MusicBrainzScanProgress&, const MusicBrainzScanProgress&) = default;
};

namespace MusicBrainzScanProgressCopy {
inline constexpr double policyMinimumSeconds = 1.1;
QString headline();
QString connectionProblemHeadline();
// "Policy floor · ≥1.1s between requests"
QString rateLimitCardLine();
QString paceLine(const MusicBrainzScanProgress& progress);
QString caption(const MusicBrainzScanProgress& progress);
QString stepLabel(const MusicBrainzScanProgress& progress);
// 0s, 42s, 1m 5s, 1h 1m (nearest second, halves away from zero).
QString formatDuration(double seconds);
} // namespace MusicBrainzScanProgressCopy

} // namespace kavro
