// What the album, artist and composer pages share around their own content: the centred column under
// a back button, the action row's Play and "…" menu buttons of one height, the hero's layout and
// playing the page's track list.
#pragma once

#include <functional>

#include <QList>
#include <QString>

class QBoxLayout;
class QMenu;
class QAbstractButton;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace kavro {
class PlaybackEngine;
struct Playlist;
struct Track;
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

// The playlist pages' prominent "Play" with "play.fill", 40 high, filled with the accent its row's
// palette gives as the link colour (the theme's, or a page's own), following it as it changes.
QPushButton* makePlayButton(const QString& objectName, QWidget* parent);
// The back button over a hero wash: white on a dark chip of its own, so it reads whatever colours
// the wash takes from the artwork under it (faded while disabled).
void styleBackOnWash(QAbstractButton* back);
QToolButton* makeMoreButton(const QString& objectName, QWidget* parent);
// What the playlist menu's items do: "New Playlist…" names one and adds the page's tracks to it; a
// playlist's item adds them to that playlist.
struct PlaylistMenuActions {
    std::function<void()> newPlaylist;
    std::function<void(const Playlist&)> addTo;
};
// Gives the "…" button a fresh playlist menu ("New Playlist…", then addPrefix + each name, or the
// disabled "No playlists"), dropping the one it had; pages call it again when the playlists change.
void setPlaylistMenu(QToolButton* button, const QString& menuObjectName, const QList<Playlist>& playlists,
                     const QString& addPrefix, const PlaylistMenuActions& actions);

// The hero's row of Play and the "…" button with its playlist menu (see setPlaylistMenu), 4 below
// what comes before; the caller connects Play.
struct ActionRow {
    QWidget* widget = nullptr;
    QPushButton* play = nullptr;
    QToolButton* more = nullptr;
};
struct ActionRowNames {
    QString row, play, more, menu;
};
ActionRow buildActionRow(QWidget* parent, const ActionRowNames& names, const QList<Playlist>& playlists,
                         const QString& addPrefix, const PlaylistMenuActions& actions);

// The artwork's soft shadow in a hero.
void addArtworkShadow(QWidget* artwork);
// Lays the hero out: the artwork row at the leading edge beside the text column (wide), or centred
// above it (stacked). artworkRow holds a QHBoxLayout of stretch, artwork, stretch; its margins leave
// room for the shadow, which the row would otherwise clip.
void layOutHero(QBoxLayout* hero, QWidget* artworkRow, QWidget* textColumn, bool wide);

// Playing a page's track list, in its own order: from a clicked track (nothing when it has left the
// list meanwhile), from the top, or shuffled. Nothing plays without an engine or tracks.
void playTrack(PlaybackEngine* engine, const QList<Track>& tracks, const Track& track);
void playAll(PlaybackEngine* engine, const QList<Track>& tracks);
void shuffleAll(PlaybackEngine* engine, const QList<Track>& tracks);

} // namespace kavro::DetailPageChrome
