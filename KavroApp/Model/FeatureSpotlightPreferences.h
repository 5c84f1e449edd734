// Which one-time feature spotlights the user has acted on, and whether the track-analysis spotlight
// waits to be offered. Stateless, over the settings store; main thread.
#pragma once

#include <QString>

namespace kavro {

class SettingsStore;

enum class FeatureSpotlightID { trackAnalysis, playbackFlowWidget };

namespace FeatureSpotlightPreferences {

inline constexpr QStringView seenIDsKey = u"featureSpotlightSeenIDs";
inline constexpr QStringView trackAnalysisQueuedKey = u"featureSpotlightTrackAnalysisQueued";
inline constexpr QStringView analyzeAudioInBackgroundKey = u"libraryAnalyzeAudioInBackground";

QString toText(FeatureSpotlightID id);
bool isSeen(FeatureSpotlightID id, const SettingsStore& defaults);
// Appends the id once; seeing the track-analysis spotlight also drops its queued flag.
void markSeen(FeatureSpotlightID id, SettingsStore& defaults);
// Settles the analysis spotlight for users who already decided about background analysis.
void migrateTrackAnalysisSpotlightIfNeeded(qint64 completeAnalysisCount, SettingsStore& defaults);

} // namespace FeatureSpotlightPreferences
} // namespace kavro
