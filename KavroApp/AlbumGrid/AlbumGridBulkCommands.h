// The menu bar's five commands on the albums selected in the album grid. The Controls menu makes
// one QAction per command and binds it here: the action gets its title, icon and chord (its owner
// is the only holder of the chord), is enabled while albums are selected, and acts on the selected
// albums among those the grid shows (LibraryModel::albumGridVisibleAlbums). Main thread.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

class QAction;

namespace kavro {

class LibraryModel;
class PlaybackEngine;

struct AlbumGridBulkCommands {
    enum class Command { playSelected, shuffleSelected, playNext, playAfter, removeSelected };
    static const QList<Command>& all();

    // "Play Selected Albums", "Shuffle Selected Albums", "Play Selected Next", "Play Selected After",
    // "Remove Selected Albums…".
    static QString title(Command command);
    static QString symbol(Command command);
    static QKeySequence keys(Command command);

    // Wires the action for as long as it lives; the engine may be null (nothing plays then).
    static void bind(QAction* action, Command command, LibraryModel& model, PlaybackEngine* engine);
};

} // namespace kavro
