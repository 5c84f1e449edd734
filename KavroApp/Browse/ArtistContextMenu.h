// The right-click menu of one artist wherever an artist shows as a tile or avatar (Home, Search,
// the artist grid and page): play and queue all the artist's tracks, the artist's own image, and
// removal from the library. Items read the model when built and act when chosen. Main thread.
#pragma once

#include <optional>
#include <QList>
#include <QString>

#include "KavroApp/TrackList/TrackListMenuItem.h"

class QMenu;
class QPoint;
class QWidget;

namespace kavro {

class LibraryModel;
class PlaybackEngine;

namespace ArtistContextMenu {

struct Inputs {
    QString artistName;                   // the tracks are read by this name
    std::optional<qint64> browseArtistId; // addresses the custom image only
    int trackCount = 0;                   // as the host shows it; handed to the removal request
};

// The items; playback may be null (the play items then do nothing). The play items read every
// track of the artist (no limit) on the model's menu worker and return at once.
QList<TrackListMenuItem> items(LibraryModel& model, PlaybackEngine* playback, const Inputs& inputs);

// Opens the menu at the screen point; it fills itself on show and deletes itself once closed.
QMenu* popup(LibraryModel& model, PlaybackEngine* playback, const Inputs& inputs, QWidget* parent,
             const QPoint& globalPos);

} // namespace ArtistContextMenu
} // namespace kavro
