// Screenshot pages of the Artists section: the grid of the demo library's artists, and its loading
// skeleton.
#pragma once

class QWidget;

namespace kavro {

class KavroApp;

QWidget* showArtists(KavroApp& app, bool skeleton);

} // namespace kavro
