// The "Add to Playlist" submenu the track, album and genre menus share: "New Playlist…" (the name
// prompt, then a new playlist that takes the items), a divider, then one entry per playlist that
// takes tracks (no live smart one), in the model's order (the note-list symbol in the accent), or the
// disabled "No playlists". The items are resolved only when an entry is chosen. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QFuture>
#include <QList>
#include <QString>

#include "KavroApp/Chrome/DetailPageChrome.h"
#include "KavroApp/TrackList/TrackListMenuItem.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Playlists/Playlist.h"

namespace kavro {

class LibraryModel;

namespace PlaylistMenuLabel {
// One playlist's entry: the title with the note-list symbol in the accent.
TrackListMenuItem item(const QString& title, std::function<void()> action);
} // namespace PlaylistMenuLabel

namespace PlaylistAddMenu {

struct Options {
    QString promptMessage;        // under "New Playlist" in the name prompt
    QString entryPrefix;          // before each playlist's name ("Add to " in the album menus)
};

// The tracks to add, resolved when an entry is chosen (an album's may need a read); empty: nothing
// is added.
using TrackSource = std::function<QFuture<QList<Track>>()>;
// A source of tracks already at hand.
TrackSource tracksAtHand(const QList<Track>& tracks);
// A finished future holding the list (QtFuture::makeReadyFuture would spread a list into results).
QFuture<QList<Track>> readyTracks(QList<Track> tracks);

TrackListMenuItem submenu(LibraryModel& model, TrackSource tracks, const Options& options);

// Adds the source's tracks once resolved, while the model lives.
void addTracks(LibraryModel& model, const TrackSource& tracks, const Playlist& playlist);
// "New Playlist…": asks for a name; with one, creates the playlist and, once it is stored, adds
// the tracks to it.
void addToNewPlaylist(LibraryModel& model, const TrackSource& tracks, const QString& promptMessage);

// A detail page's "…" menu over its tracks, read when an item is chosen.
DetailPageChrome::PlaylistMenuActions pageActions(LibraryModel& model, std::function<QList<Track>()> tracks,
                                                  const QString& promptMessage);

} // namespace PlaylistAddMenu
} // namespace kavro
