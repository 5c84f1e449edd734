/*
 * Clears a fixed set of preferences in one go and brings the open window back in line with the
 * result. The key list is the single source for what a reset touches, and the reset walks it, then
 * corrects the model's status line, then hands over to a callback that rebuilds the settings
 * panes. That order counts: the panes must be rebuilt after the keys have gone, or they would read
 * the old values again. GeneralSettingsPane starts it once the user has confirmed.
 */
#include "KavroApp/Settings/AppSettingsDefaults.h"

#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/MusicBrainz/MusicBrainzFixRules.h"
#include "KavroTheme/ThemePreferences.h"
#include "LibraryCore/Support/MediaFolderLocation.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Engine/PlaybackCrossfadePreferences.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "Playback/Engine/PlaybackOutputDevice.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"

namespace kavro::AppSettingsDefaults {

// Some keys come from the constants their owners declare and the rest are spelled out here. A
// spelled-out key must match its reader's text letter for letter, as "showRatingsOnTrackRow" does
// in the Appearance pane; otherwise the reset removes a name nobody reads and the real value
// survives. A new preference takes part in the reset once it is listed here. Being built on the
// first call, the list does not depend on the order in which source files initialise their
// globals.
const QStringList& settingsKeys()
{
    // A function-local static: C++ builds it exactly once, whichever thread comes first.
    static const QStringList keys{
        AppearanceModes::storageKey,
        ThemePresets::storageKey,
        ThemePreferences::contrastKey,
        ThemePreferences::accentIntensityKey,
        ThemePreferences::chromeTintStrengthKey,
        QStringLiteral("showRatingsOnTrackRow"),
        QStringLiteral("genreArtTheme"),
        QStringLiteral("showSidebarStatusBar"),
        QStringLiteral("browseStatusShowTrackCounts"),
        QStringLiteral("browseStatusShowDurations"),
        QStringLiteral("browseStatusDurationFormat"),
        QStringLiteral("browseStatusShowNowPlayingFormat"),
        QStringLiteral("browseVariousArtistsAbbreviateArtistLabel"),
        QStringLiteral("browseForceSkeletonsVisible"),
        PlaybackEngine::playNextAlbumAfterAlbumKey.toString(),
        PlaybackCrossfadePreferences::enabledKey,
        PlaybackCrossfadePreferences::secondsKey,
        PlaybackCrossfadePreferences::nextFadeInSecondsKey,
        QStringLiteral("playbackBarUseBlur"),
        QStringLiteral("playbackBarTranslucentStrength"),
        QStringLiteral("playbackBarStyle"),
        ParametricEQPreferences::featureAvailableKey,
        QStringLiteral("visualizerPresetID"),
        QStringLiteral("visualizerKavroEnhanced"),
        QStringLiteral("visualizerMotion"),
        QStringLiteral("visualizerAutoCycleSeconds"),
        QStringLiteral("visualizerPresetLocked"),
        QStringLiteral("playbackFlowWidgetEnabled"),
        QStringLiteral("playbackFlowWidgetAlwaysShowInitialBar"),
        QStringLiteral("playbackFlowWidgetAnchor"),
        QStringLiteral("playbackFlowCollapsedStyle"),
        QStringLiteral("playbackFlowCollapsedBarWidth"),
        QStringLiteral("playbackFlowExpandedStyle"),
        QStringLiteral("playbackFlowExpandedBarWidth"),
        QStringLiteral("playbackFlowCardWidth"),
        QStringLiteral("playbackFlowWidgetDisplayID"),
        QStringLiteral("playbackFlowExpandedTrackInfoWidth"),
        QStringLiteral("playbackFlowWidgetAlwaysExpanded"),
        PlaybackOutputPreferences::deviceUniqueIDKey.toString(),
        QStringLiteral("playbackVideoQuality"),
        QStringLiteral("libraryImportCopyToMediaFolder"),
        QStringLiteral("libraryImportOrganizeFiles"),
        QStringLiteral("libraryImportUseEncoder"),
        QStringLiteral("libraryImportEncoderSettingsJSON"),
        QString::fromUtf16(MediaFolderLocation::customMusicFolderBookmarkKeyForSettingsReset),
        QStringLiteral("libraryMetadataAutoFixLowRiskAfterIndex"),
        QStringLiteral("libraryMetadataAllowWritingTagsToFiles"),
        MusicBrainzPreferences::lookupEnabledKey,
    };
    return keys;
}

void resetAllSettings(SettingsStore& settings, LibraryModel& library, const std::function<void()>& rebuildPanes)
{
    // Goes through the whole list, whether or not a key has a stored value.
    for (const QString& key : settingsKeys())
        settings.remove(key);
    // Observed, so every status line redraws; not stored, so the key stays absent.
    if (!library.showSidebarStatusBar())
        library.showSidebarStatusBarAfterSettingsReset();
    // Calling an empty std::function throws, so a caller without panes may pass none. Nothing in
    // this function runs after the callback.
    if (rebuildPanes)
        rebuildPanes();
}

} // namespace kavro::AppSettingsDefaults
