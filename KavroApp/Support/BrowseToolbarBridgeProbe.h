// A debug trace of which browse sections own the window toolbar's bridge: the ephemeral section
// host reports the sections it shows after each visibility change, and with KAVRO_SECTION_SWITCH_BENCH,
// KAVRO_PERF_STDERR or KAVRO_TOOLBAR_BRIDGE_DEBUG set to "1" the probe writes the set to the perf log,
// and a DUPLICATE line when more than one owns it at once. No effect on the window. Any thread.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace kavro::BrowseToolbarBridgeProbe {

bool isEnabled();
void setEphemeralOwners(const QSet<QString>& owners);
// The lines a report writes (the second only for more than one owner).
QStringList lines(const QString& kind, const QSet<QString>& owners, const QStringList& snapshot);

} // namespace kavro::BrowseToolbarBridgeProbe
