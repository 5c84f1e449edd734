// The album grid's live diagnostic lines ("t=<uptime> <event> <message>" under "AlbumGrid"),
// written only in the support build. The message is a callable run only when the line is written,
// so the regular build pays one pointer test and builds nothing. Tests may route the lines to a
// sink instead. Any thread.
#pragma once

#include "KavroApp/Model/SupportHooks.h"

#include <functional>
#include <QString>

namespace kavro::AlbumGridLiveDebug {

// The event is turned into a view only inside the support build: measuring a literal's length
// would cost the regular build more than the table test.
template <class E, class F>
inline void log(const E& event, const F& message)
{
    if (const SupportHooks* hooks = SupportHooksTable::get(); hooks && hooks->liveDebug) [[unlikely]]
        hooks->liveDebug(QStringView(event), SupportMessage(message));
}
template <class E>
inline void log(const E& event)
{
    if (const SupportHooks* hooks = SupportHooksTable::get(); hooks && hooks->liveDebug) [[unlikely]]
        hooks->liveDebug(QStringView(event), SupportMessage());
}
// Whether a line would go anywhere.
inline bool isEnabled()
{
    const SupportHooks* hooks = SupportHooksTable::get();
    return hooks && hooks->liveDebug;
}

// For emitters that name their events with Latin-1 C strings: the name is converted only when written.
template <class F>
inline void logNamed(const char* event, const F& message)
{
    if (isEnabled())
        log(QString::fromLatin1(event), message);
}
inline void logNamed(const char* event)
{
    if (isEnabled())
        log(QString::fromLatin1(event));
}

// The four moments the model last applied an expansion, its tracks, an album page and its tracks
// (system uptime, seconds); main thread. Absent until first set; never cleared.
struct TimingStamps {
    std::optional<double> lastApplyUptime;
    std::optional<double> lastTracksApplyUptime;
    std::optional<double> lastAlbumDetailApplyUptime;
    std::optional<double> lastAlbumDetailTracksApplyUptime;
};
TimingStamps& stamps();
// Sets one stamp to now, only in the support build (the regular build reads no clock).
void stamp(std::optional<double> TimingStamps::*which);

// "sinceApply=…ms sinceTracks=…ms" of the album page's two stamps, now ("?" for an absent stamp).
QString albumDetailTimingSuffix();
// The milliseconds since a stamp as "%.1f", or "?" when it is absent.
QString elapsedSince(std::optional<double> TimingStamps::*which);

// Tests: every line goes to the sink (in any build) in place of the installed table; empty restores it.
void setSinkForTesting(std::function<void(const QString& event, const QString& message)> sink);

} // namespace kavro::AlbumGridLiveDebug
