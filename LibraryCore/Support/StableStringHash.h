// A 64-bit hash of a text that is the same in every launch and on every machine (FNV-1a over
// the UTF-8 bytes), for names derived from text such as artwork file names. Pure; any thread.
#pragma once

#include <QStringView>
#include <QtGlobal>

namespace kavro {

quint64 kavroStableStringHash(QStringView text);

} // namespace kavro
