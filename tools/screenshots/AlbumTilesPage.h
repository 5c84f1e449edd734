// The album-tiles page the screenshot tool photographs: painted album tiles in each state (normal,
// hovered, bulk, expanded and bulk, playing, paused, no art, long title, compilation) over the demo
// library's covers. Main thread.
#pragma once

#include <QWidget>

namespace kavro {

class KavroApp;

QWidget* makeAlbumTilesPage(KavroApp& app);

} // namespace kavro
