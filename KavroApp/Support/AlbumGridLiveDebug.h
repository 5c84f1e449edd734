// The album grid's live diagnostic lines ("<event> <detail>"), written through the support log and
// so only in the support build. Tests may route the lines to a sink instead. Main thread.
#pragma once

#include <functional>
#include <QString>

namespace kavro::AlbumGridLiveDebug {

void log(const QString& event, const QString& detail = {});
// Whether a line would go anywhere: callers with costly details build them only then.
bool isEnabled();

// Tests: every line goes to the sink (in any build) instead of the support log; empty restores it.
void setSinkForTesting(std::function<void(const QString& event, const QString& detail)> sink);

} // namespace kavro::AlbumGridLiveDebug
