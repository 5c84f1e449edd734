// One output device as the engine lists it. Plain value; any thread. The device kind joins with
// output-device selection.
#pragma once

#include <QString>

namespace kavro {

struct PlaybackOutputDevice {
    QString uniqueID; // never empty
    QString name;

    friend bool operator==(const PlaybackOutputDevice&, const PlaybackOutputDevice&) = default;
};

} // namespace kavro
