// The menu a tile offers while two or more albums are selected in bulk, whichever tile was
// right-clicked: a count caption, the four playback actions with their keys shown, "Add to
// Playlist" and "Remove Selected…". It acts on the albums it was built with. Main thread.
#pragma once

#include <QList>

#include "KavroApp/AlbumGrid/AlbumGridBulkActions.h"

class QMenu;
class QPoint;
class QWidget;

namespace kavro {

struct AlbumGridBulkContextMenu {
    // "1 Album", "2 Albums".
    static QString caption(qsizetype count);
    // The menu of the albums; playlists fill "Add to Playlist".
    static QMenu* build(const QList<AlbumSummary>& albums, const AlbumGridBulkPort& port,
                        const QList<Playlist>& playlists, QWidget* parent);
    // Builds it and opens it at a screen point; it deletes itself when closed.
    static QMenu* popup(const QList<AlbumSummary>& albums, const AlbumGridBulkPort& port,
                        const QList<Playlist>& playlists, QWidget* parent, const QPoint& globalPos);
    // The "Add to Playlist" entries shared with the selection bar's playlist menu.
    static void fillPlaylistMenu(QMenu* menu, const QList<AlbumSummary>& albums, const AlbumGridBulkPort& port,
                                 const QList<Playlist>& playlists);
};

} // namespace kavro
