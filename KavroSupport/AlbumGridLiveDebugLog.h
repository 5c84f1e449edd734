// The support build's writer of the album grid's live lines: "t=<uptime> <event> <message>" under
// the category "AlbumGrid", and the progress of "expand." and "albumDetail." events handed to the
// expand watch. Installed as the table's liveDebug hook; any thread.
#pragma once

#include "KavroApp/Model/SupportHooks.h"

namespace kavro::AlbumGridLiveDebugLog {

// The line as the live log writes it, from the uptime and the built message.
QString line(QStringView event, QStringView message, double uptimeSeconds);
// Whether the event feeds the expand watch ("expand." or "albumDetail.", exactly).
bool isExpandPipelineEvent(QStringView event);
void write(QStringView event, SupportMessage message);

} // namespace kavro::AlbumGridLiveDebugLog
