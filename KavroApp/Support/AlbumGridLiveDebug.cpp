/*
 * Sends each diagnostic line to the test sink when one is set, otherwise to the support log while
 * that is active.
 */
#include "KavroApp/Support/AlbumGridLiveDebug.h"

#include "LibraryCore/Support/KavroSupportLog.h"

namespace kavro::AlbumGridLiveDebug {

namespace {
std::function<void(const QString&, const QString&)>& testSink()
{
    static std::function<void(const QString&, const QString&)> sink;
    return sink;
}
} // namespace

void log(const QString& event, const QString& detail)
{
    // The sink gets event and detail as separate strings; the support log gets them joined by a
    // space, or the event alone when the detail is empty.
    if (const auto& sink = testSink()) {
        sink(event, detail);
        return;
    }
    if (!KavroSupportLog::isActive())
        return;
    KavroSupportLog::log(u"AlbumGridLive", detail.isEmpty() ? event : event + QLatin1Char(' ') + detail);
}

bool isEnabled() { return testSink() || KavroSupportLog::isActive(); }

void setSinkForTesting(std::function<void(const QString&, const QString&)> sink) { testSink() = std::move(sink); }

} // namespace kavro::AlbumGridLiveDebug
