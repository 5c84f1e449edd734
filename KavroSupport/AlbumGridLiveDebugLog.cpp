/*
 * Turns an event and its lazily built message into one support log line, then passes the same text
 * to the expand diagnostics if the event belongs to them.
 */
#include "KavroSupport/AlbumGridLiveDebugLog.h"

#include "KavroSupport/AlbumGridSupportDiagnostics.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/KavroSupportLog.h"

namespace kavro::AlbumGridLiveDebugLog {

// "expand.tap" with "surface=grid" at 12.5 s gives "t=12.500 expand.tap surface=grid"; an empty
// message leaves no trailing space.
QString line(QStringView event, QStringView message, double uptimeSeconds)
{
    QString text;
    text.reserve(event.size() + message.size() + 16);
    text += QStringLiteral("t=") + QString::asprintf("%.3f", uptimeSeconds) + u' ';
    text += event;
    if (!message.isEmpty()) {
        text += u' ';
        text += message;
    }
    return text;
}

bool isExpandPipelineEvent(QStringView event)
{
    return event.startsWith(u"expand.") || event.startsWith(u"albumDetail.");
}

void write(QStringView event, SupportMessage message)
{
    if (!KavroAppStorage::isSupportApp())
        return;
    // Read before the message is built, so slow building does not shift the time.
    const double uptime = KavroSupportLog::systemUptimeSeconds();
    const QString text = message();
    KavroSupportLog::log(u"AlbumGrid", line(event, text, uptime));
    if (isExpandPipelineEvent(event))
        AlbumGridSupportDiagnostics::noteExpandProgress(event, text);
}

} // namespace kavro::AlbumGridLiveDebugLog
