// The grid test layer of the fourth live-resize sandbox, 0 to 4, from KAVRO_TEST4_LAYER (0 when
// absent or out of range). Read at each call.
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace kavro::GridResizeTest4Layer {

inline int fromEnvironment()
{
    bool ok = false;
    const int layer = qEnvironmentVariable("KAVRO_TEST4_LAYER").toInt(&ok);
    return ok && layer >= 0 && layer <= 4 ? layer : 0;
}

} // namespace kavro::GridResizeTest4Layer
