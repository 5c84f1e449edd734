// The browse-states page the screenshot tool photographs: the album skeleton at rest, the "No albums"
// and "No matching albums" empty states, and the playback bar's surface (docked, and the compact
// capsule) with the bottom fade over sample content. Main thread.
#pragma once

#include <QWidget>

namespace kavro {

class KavroApp;

QWidget* makeBrowseStatesPage(KavroApp& app);

} // namespace kavro
