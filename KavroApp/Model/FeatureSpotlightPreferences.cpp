/*
 * Keeps the seen spotlights as a list of text ids in the settings store and reads that list again
 * on each call, so no state lives here. The migration uses the same check and mark as the user's
 * own action, which makes a second run return at once.
 */
#include "KavroApp/Model/FeatureSpotlightPreferences.h"

#include "LibraryCore/Support/SettingsStore.h"

namespace kavro::FeatureSpotlightPreferences {

namespace {
QStringList seenIDs(const SettingsStore& store)
{
    return store.stringListValue(seenIDsKey.toString()).value_or(QStringList{});
}
} // namespace

QString toText(FeatureSpotlightID id)
{
    // This text is what the store holds, so changing it would make a spotlight already seen count
    // as new.
    return id == FeatureSpotlightID::trackAnalysis ? QStringLiteral("trackAnalysis") : QStringLiteral("playbackFlowWidget");
}

bool isSeen(FeatureSpotlightID id, const SettingsStore& defaults)
{
    return seenIDs(defaults).contains(toText(id));
}

void markSeen(FeatureSpotlightID id, SettingsStore& defaults)
{
    QStringList seen = seenIDs(defaults);
    if (seen.contains(toText(id)))
        return;
    seen.append(toText(id));
    defaults.setStringList(seenIDsKey.toString(), seen);
    if (id == FeatureSpotlightID::trackAnalysis)
        defaults.remove(trackAnalysisQueuedKey.toString());
}

void migrateTrackAnalysisSpotlightIfNeeded(qint64 completeAnalysisCount, SettingsStore& defaults)
{
    if (isSeen(FeatureSpotlightID::trackAnalysis, defaults))
        return;
    // Presence decides, not the value: a stored false is a decision too and is left as it is.
    if (defaults.contains(analyzeAudioInBackgroundKey.toString())) {
        markSeen(FeatureSpotlightID::trackAnalysis, defaults);
        return;
    }
    if (completeAnalysisCount < 1)
        return;
    defaults.setBool(analyzeAudioInBackgroundKey.toString(), true);
    markSeen(FeatureSpotlightID::trackAnalysis, defaults);
}

} // namespace kavro::FeatureSpotlightPreferences
