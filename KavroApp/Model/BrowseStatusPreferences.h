// What the browse status line lists, as the General pane stores it and the model's status line
// reads it on every computation. Each resolver reads the settings store at the call: an absent key
// gives the default; only the text "clock" picks the clock format. Main thread.
#pragma once

#include <array>
#include <optional>
#include <QString>
#include <QStringView>

#include "LibraryCore/Model/EnumText.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

enum class BrowseStatusDurationFormat { human, clock };

inline QString toText(BrowseStatusDurationFormat format)
{
    return format == BrowseStatusDurationFormat::clock ? QStringLiteral("clock") : QStringLiteral("human");
}
// Exact and case-sensitive inverse of toText: "clock" gives clock, while "Clock" or an empty text
// gives no value, leaving the fallback to the caller.
template <>
inline std::optional<BrowseStatusDurationFormat> fromText<BrowseStatusDurationFormat>(QStringView text)
{
    if (text == u"human")
        return BrowseStatusDurationFormat::human;
    if (text == u"clock")
        return BrowseStatusDurationFormat::clock;
    return std::nullopt;
}

namespace BrowseStatusPreferences {

// These strings are the names under which choices are stored. Changing one makes an existing
// choice read as absent, so the default returns.
inline const QString showTrackCountsKey = QStringLiteral("browseStatusShowTrackCounts");
inline const QString showDurationsKey = QStringLiteral("browseStatusShowDurations");
inline const QString durationFormatKey = QStringLiteral("browseStatusDurationFormat");
inline const QString showNowPlayingFormatKey = QStringLiteral("browseStatusShowNowPlayingFormat");
inline constexpr bool defaultShowTrackCounts = true;
inline constexpr bool defaultShowDurations = true;
inline constexpr bool defaultShowNowPlayingFormat = false;

inline constexpr std::array durationFormats{BrowseStatusDurationFormat::human, BrowseStatusDurationFormat::clock};
inline QString rawValue(BrowseStatusDurationFormat format) { return toText(format); }
// Text for display only; rawValue gives the text that fromText reads back. Both examples describe
// one length: 1:23:45 is 60 + 23 = 83 whole minutes, with the 45 seconds left out.
inline QString label(BrowseStatusDurationFormat format)
{
    return format == BrowseStatusDurationFormat::clock ? QStringLiteral("Clock (e.g. 1:23:45)") : QStringLiteral("Human (e.g. 83 min)");
}

// The default replaces only a missing value. A stored false is a value, so it wins over the
// default true.
inline bool resolvedShowTrackCounts(const SettingsStore& settings = SettingsStore::standard())
{
    return settings.boolValue(showTrackCountsKey).value_or(defaultShowTrackCounts);
}
inline bool resolvedShowDurations(const SettingsStore& settings = SettingsStore::standard())
{
    return settings.boolValue(showDurationsKey).value_or(defaultShowDurations);
}
inline BrowseStatusDurationFormat resolvedDurationFormat(const SettingsStore& settings = SettingsStore::standard())
{
    // Compares the text directly instead of using fromText, so absent, empty and unknown texts all
    // end as human without a separate case. A new format would need its own test here as well as
    // in toText, fromText, label and durationFormats.
    return settings.stringValue(durationFormatKey).value_or(QString()) == u"clock" ? BrowseStatusDurationFormat::clock
                                                                                  : BrowseStatusDurationFormat::human;
}
inline bool resolvedShowNowPlayingFormat(const SettingsStore& settings = SettingsStore::standard())
{
    return settings.boolValue(showNowPlayingFormatKey).value_or(defaultShowNowPlayingFormat);
}

} // namespace BrowseStatusPreferences
} // namespace kavro
