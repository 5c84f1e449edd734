/*
 * Chooses the dock menu's entries from the playback state and the browse offer, in a fixed order,
 * without touching any widget.
 */
#include "KavroApp/Shell/DockMenuModel.h"

namespace kavro::DockMenuModel {

QList<DockMenuItem> items(const DockMenuInput& input)
{
    using Action = DockMenuItem::Action;
    const DockMenuItem separator{{}, Action::none, false, true};
    QList<DockMenuItem> result;
    // Both entries share one enabled flag, so they stay visible but greyed when the surface has
    // nothing to play.
    const auto appendBrowse = [&] {
        result.append({input.browsePlayTitle, Action::browsePlay, input.browseCanPlay});
        result.append({input.browseShuffleTitle, Action::browseShuffle, input.browseCanPlay});
    };
    if (input.hasCurrentTrack) {
        result.append({input.isPlaying ? QStringLiteral("Pause") : QStringLiteral("Play"), Action::togglePlayPause, true});
        result.append(separator);
        result.append({QStringLiteral("Next"), Action::advanceToNext, true});
        result.append({QStringLiteral("Previous"), Action::skipToPrevious, true});
        if (input.browseOffered) {
            result.append(separator);
            appendBrowse();
        }
    } else if (input.browseOffered) {
        appendBrowse();
    } else {
        // With neither a track nor an offer, a disabled Play keeps the menu from being empty.
        result.append({QStringLiteral("Play"), Action::togglePlayPause, false});
    }
    return result;
}

} // namespace kavro::DockMenuModel
