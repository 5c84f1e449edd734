// The right-click menu of one album wherever it shows as a tile or a cover (the album grid, the
// album page's cover, the inline panel's cover, Home and Search): play and queue, playlists, the
// favourite toggle, metadata, the album's folder in the file manager and removal. The items are
// plain data made from the model's state when the menu opens; each acts on the main thread at once.
#pragma once

#include <functional>
#include <optional>
#include <QList>
#include <QString>

#include "KavroApp/TrackList/TrackListMenuItem.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Model/Track.h"

class QMenu;
class QPoint;
class QWidget;

namespace kavro {

class LibraryModel;
class PlaybackEngine;

namespace AlbumContextMenu {

struct Inputs {
    AlbumSummary album;
    // The album's tracks when the caller holds them (copies of a song included); empty: the menu
    // resolves or reads them itself.
    QList<Track> preloadedTracks;
};

// The popup's window title, by which the desktop (and a script) tells it apart.
inline constexpr const char* kMenuTitle = "Album menu";
inline const QString kRevealFailedMessage = QStringLiteral(
    "Couldn\u2019t open the album folder in the file manager. The tracks may no longer exist on disk.");
// The folder is there but nothing can show it.
inline const QString kNoFileManagerMessage =
    QStringLiteral("Couldn\u2019t open the album folder: no file manager is installed.");

// The items; playback may be null (the play items then do nothing).
QList<TrackListMenuItem> items(LibraryModel& model, PlaybackEngine* playback, const Inputs& inputs);

// Opens the menu at a screen point; its items are made when it shows. Deleted when closed; held by
// the parent's window.
QMenu* popup(LibraryModel& model, PlaybackEngine* playback, Inputs inputs, QWidget* parent, const QPoint& globalPos);

// Gives a widget (and the children that leave right clicks to it) the album's menu; the inputs are
// asked for at each click, so they are the widget's current album and tracks.
void attach(QWidget* widget, LibraryModel& model, PlaybackEngine* playback, std::function<Inputs()> inputs);

// The deepest folder holding every track's file; none without tracks or with a relative path.
std::optional<QString> representingFolder(const QList<Track>& tracks);

} // namespace AlbumContextMenu
} // namespace kavro
