// The artist page as the screenshot tool photographs it: opened from Home for an artist with albums
// of its own and an appearance on a compilation, in the window (wide) or alone in a 600-point column
// (compact). Main thread.
#pragma once

class QWidget;

namespace kavro {

class KavroApp;

QWidget* showArtistPage(KavroApp& app, bool compact);

} // namespace kavro
