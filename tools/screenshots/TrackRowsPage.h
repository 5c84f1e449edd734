// The track-rows page the screenshot tool photographs: painted rows at each artwork size, odd and
// even, hovered, now playing, favourite and rated, a long title, and the open options and track
// menus beside them. Main thread.
#pragma once

#include <QWidget>

namespace kavro {

class KavroApp;

// Builds the page over the app's library (its first tracks, with a few marks set for the picture).
QWidget* makeTrackRowsPage(KavroApp& app);

} // namespace kavro
