// How every program that owns a QtSinkOutput leaves: Qt 6.4's PulseAudio engine is a static whose
// teardown at exit can abort when a server event (a sink going idle after our stream left) arrives
// meanwhile. Callers have closed everything of theirs and written their settings by then.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace kavro {

[[noreturn]] inline void exitWithoutStaticTeardown(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

} // namespace kavro
