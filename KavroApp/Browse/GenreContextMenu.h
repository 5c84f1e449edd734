// The menu of one genre: its tiles' and rows' right-click menu and the browse headline's menu for a
// genre. Play and queue the genre (its first 19 tracks), its endless shuffle, add it to a playlist,
// the favourite-genre toggle, the genre's own image and removal. Items read the model when built
// and act when chosen. Main thread.
#pragma once

#include <functional>
#include <QList>
#include <QString>

#include "KavroApp/TrackList/TrackListMenuItem.h"

class QMenu;
class QPoint;
class QWidget;

namespace kavro {

class LibraryModel;
class PlaybackEngine;

namespace GenreContextMenu {

struct Inputs {
    QString genreName;               // as shown on the tile
    bool isPinned = false;           // picks the favourite item's label
    std::function<void()> onTogglePin; // the host's favourite toggle
};

// The items; playback may be null (the play items then do nothing).
QList<TrackListMenuItem> items(LibraryModel& model, PlaybackEngine* playback, const Inputs& inputs);

// Opens the menu at the screen point; it fills itself on show and deletes itself once closed.
QMenu* popup(LibraryModel& model, PlaybackEngine* playback, const Inputs& inputs, QWidget* parent,
             const QPoint& globalPos);

} // namespace GenreContextMenu
} // namespace kavro
