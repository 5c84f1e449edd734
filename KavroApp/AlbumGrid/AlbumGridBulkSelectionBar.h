// The floating bar at the bottom of the album grid while albums are selected in bulk (or a marquee
// runs): how many are selected, the four playback actions, the playlist menu, Remove and Done. It
// holds no selection of its own: the grid hands it the count, and the selected albums in display
// order when an action asks for them (a marquee step would walk the whole list otherwise). The
// buttons show their keys in their help texts only; the menu bar owns the chords. A child of the
// grid, placed by it over the bottom of the viewport. Main thread.
#pragma once

#include <functional>
#include <QList>
#include <QWidget>

#include "KavroApp/AlbumGrid/AlbumGridBulkActions.h"
#include "KavroApp/Chrome/FloatingSelectionBar.h"
#include "KavroTheme/ThemeTokens.h"

class QLabel;
class QToolButton;
class QPushButton;

namespace kavro {

class AlbumGridBulkSelectionBar final : public FloatingSelectionBar {
    Q_OBJECT
public:
    static constexpr double kIdleBottomPadding = 16;   // nothing loaded in the player
    static constexpr double kPlayingBottomPadding = 20;

    // port gives the actions their model and engine, selected their albums, when a button is pressed.
    AlbumGridBulkSelectionBar(std::function<AlbumGridBulkPort()> port,
                              std::function<QList<AlbumSummary>()> selected, std::function<void()> onClear,
                              QWidget* parent = nullptr);

    void setCount(qsizetype count);
    void setPlaylists(const QList<Playlist>& playlists) { m_playlists = playlists; }
    void setTokens(const ThemeTokens& tokens);
    // "1 album selected", "0 albums selected".
    static QString labelText(qsizetype count);

    QToolButton* button(const QString& accessibleName) const;
    QPushButton* doneButton() const { return m_done; }

private:
    std::function<AlbumGridBulkPort()> m_port;
    std::function<QList<AlbumSummary>()> m_selected;
    std::function<void()> m_onClear;
    QList<Playlist> m_playlists;
    QLabel* m_label;
    QList<QToolButton*> m_buttons;
    QPushButton* m_done;
};

} // namespace kavro
