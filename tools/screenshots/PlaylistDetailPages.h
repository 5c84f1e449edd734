// The playlist page as the screenshot tool photographs it, in the window over the Playlists section:
// an ordinary playlist and a smart snapshot (with Refresh), seeded into the demo library the first
// time either is asked for. Main thread.
#pragma once

class QWidget;

namespace kavro {

class KavroApp;

enum class PlaylistDetailShot { ordinary, ordinaryDark, smartSnapshot };

QWidget* showPlaylistDetail(KavroApp& app, PlaylistDetailShot shot);

} // namespace kavro
