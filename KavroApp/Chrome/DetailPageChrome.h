// What the album and artist pages share around their own content: the centred column under a back
// button, and the action row's Play and "…" menu buttons of one height.
#pragma once

#include <functional>

class QMenu;
class QPushButton;
class QString;
class QToolButton;
class QVBoxLayout;
class QWidget;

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
// The menu stays with the caller (pages rebuild it when playlists change).
QToolButton* makeMoreButton(const QString& objectName, QMenu* menu, QWidget* parent);

} // namespace kavro::DetailPageChrome
