// Where a surface reports that it shows content since its section was picked. The support build's
// readiness log would record the first report after each selection; the regular build records
// nothing, so the call is a no-op here. Main thread.
#pragma once

#include <QString>

namespace kavro::BrowseSurfaceReadyProbe {

inline void markContentReady(const QString& /*surface*/, const QString& /*detail*/) {}

} // namespace kavro::BrowseSurfaceReadyProbe
