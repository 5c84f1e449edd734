/*
 * Holds one flag and signals only when it flips, writing it before the signal so slots read the
 * new state; begins are not counted, so one end closes several.
 */
#include "KavroApp/Artwork/BrowseGridScrollGate.h"

namespace kavro::BrowseGridScrollGate {

namespace {
bool g_isActive = false;
}

bool isActive()
{
    return g_isActive;
}

BrowseGridScrollGateNotifier& notifier()
{
    static BrowseGridScrollGateNotifier n;
    return n;
}

void begin()
{
    if (g_isActive)
        return;
    g_isActive = true;
    Q_EMIT notifier().started();
}

void end()
{
    if (!g_isActive)
        return;
    g_isActive = false;
    Q_EMIT notifier().ended();
}

void resetForTesting()
{
    g_isActive = false;
}

} // namespace kavro::BrowseGridScrollGate
