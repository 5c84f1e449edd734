// Screenshot pages of the Playlists section: the grid with ordinary, live and snapshot cards of the
// demo library (in the light or the dark scheme), and the guide with no playlists.
#pragma once

class QWidget;

namespace kavro {

class KavroApp;

enum class PlaylistsShot { grid, gridDark, empty };

QWidget* showPlaylists(KavroApp& app, PlaylistsShot shot);

} // namespace kavro
