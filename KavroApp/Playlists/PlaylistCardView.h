// One playlist card of the Playlists grid: the cover mosaic, the name (two lines at most, after the
// "sparkles" symbol for a smart playlist) and the count line. The whole card is a plain button that
// opens the playlist; its context menu is the playlist menu. Dragging it carries the playlist to a
// paired device's row or shelf. The grid makes cards only for the cells
// in view and deletes them when they leave it. Main thread.
#pragma once

#include <optional>
#include <QAbstractButton>

#include "KavroApp/Playlists/PlaylistCoverMosaic.h"
#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Playlists/Playlist.h"

namespace kavro {

class PlaylistCardView final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double kCornerRadius = 8;
    static constexpr double kSpacing = 8;

    PlaylistCardView(ArtworkBrowseLoader* loader, BrowseArtworkEnvironment* environment, QWidget* parent = nullptr);

    void setContent(const Playlist& playlist, const QString& countLine, const QList<AlbumSummary>& coverAlbums);
    void setTokens(const ThemeTokens& tokens);
    const Playlist& playlist() const noexcept { return m_playlist; }
    const QString& countLine() const noexcept { return m_countLine; }
    const PlaylistCoverMosaic& mosaic() const noexcept { return m_mosaic; }

    // Height of a card at a width: the square cover, the name (one or two lines) and the count line.
    static int heightFor(const Playlist& playlist, int width);
    // The name's lines at a width (at most two; the second ends in an ellipsis when cut).
    static QStringList nameLines(const Playlist& playlist, int width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    PlaylistCoverMosaic m_mosaic;
    Playlist m_playlist;
    QString m_countLine;
    ThemeTokens m_tokens;
    std::optional<QPoint> m_pressPoint;
};

} // namespace kavro
