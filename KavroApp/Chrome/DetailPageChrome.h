// What the album and artist pages share around their own content: the centred column under a back
// button, and the action row's Play and "…" menu buttons of one height.
#pragma once

#include <functional>

#include <QList>

class QMenu;
class QPushButton;
class QString;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace kavro {
struct Playlist;
}

namespace kavro::DetailPageChrome {

struct Column {
    QWidget* widget = nullptr;
    QVBoxLayout* layout = nullptr;
    QToolButton* back = nullptr; // already in the layout, 12 above what comes next
};
// A column of at most maxWidth centred in the canvas (24 at the sides, 44 at the top), starting with
// a back button that calls onBack. Object names are namePrefix + "Column" / "Back".
Column buildColumn(QWidget* canvas, const QString& namePrefix, int maxWidth, std::function<void()> onBack);

QPushButton* makePlayButton(const QString& objectName, QWidget* parent);
QToolButton* makeMoreButton(const QString& objectName, QWidget* parent);
// Gives the "…" button a fresh playlist menu ("New Playlist…", then addPrefix + each name), dropping
// the one it had; pages call it again when the playlists change. Creating and adding wait for
// playlist storage, so the items are disabled.
void setPlaylistMenu(QToolButton* button, const QString& menuObjectName, const QList<Playlist>& playlists,
                     const QString& addPrefix);

} // namespace kavro::DetailPageChrome
