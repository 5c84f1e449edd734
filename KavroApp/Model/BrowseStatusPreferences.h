// What the browse status line under the navigation title lists, as the General pane stores it.
// The line lists nothing of these yet: `isContentShown` stays false until it counts tracks and
// durations, and the pane shows these choices disabled until then. Main thread.
#pragma once

#include <array>
#include <optional>
#include <QString>

namespace kavro {

enum class BrowseStatusDurationFormat { human, clock };

namespace BrowseStatusPreferences {

inline const QString showTrackCountsKey = QStringLiteral("browseStatusShowTrackCounts");
inline const QString showDurationsKey = QStringLiteral("browseStatusShowDurations");
inline const QString durationFormatKey = QStringLiteral("browseStatusDurationFormat");
inline const QString showNowPlayingFormatKey = QStringLiteral("browseStatusShowNowPlayingFormat");
inline constexpr bool defaultShowTrackCounts = true;
inline constexpr bool defaultShowDurations = true;
inline constexpr bool defaultShowNowPlayingFormat = false;

inline constexpr std::array durationFormats{BrowseStatusDurationFormat::human, BrowseStatusDurationFormat::clock};
inline QString rawValue(BrowseStatusDurationFormat format)
{
    return format == BrowseStatusDurationFormat::clock ? QStringLiteral("clock") : QStringLiteral("human");
}
inline QString label(BrowseStatusDurationFormat format)
{
    return format == BrowseStatusDurationFormat::clock ? QStringLiteral("Clock (e.g. 1:23:45)") : QStringLiteral("Human (e.g. 83 min)");
}

inline constexpr bool isContentShown = false;

} // namespace BrowseStatusPreferences
} // namespace kavro
