// One row of the Search screen's top-tracks column: artwork with a play button, the title, an
// "artist — album" line, the rating and favourite cells when they matter, and the length. A click
// on the text or the play button plays, a click on the artwork opens the album, a secondary click
// opens the track menu. The controls area is drawn by the track-table row painter. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <QWidget>

#include "KavroApp/TrackList/TrackListTableRow.h"

namespace kavro {

class BrowseTopTrackRow final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kOpenControlsWidth = 152;
    static constexpr double kClosedControlsWidth = 48;
    static constexpr double kDurationWidth = 32;

    // What the row shows; two rows with equal inputs draw the same (queue, sizes and callbacks aside).
    struct Inputs {
        Track track;
        QString albumTitleLine;
        QList<Track> queueTracks;
        bool isFavourite = false;
        double artworkSize = 44;
        double playButtonDiameter = 30;
        bool quietArtworkHover = false;
        bool showsSameAs(const Inputs& other) const
        {
            return track == other.track && albumTitleLine == other.albumTitleLine && isFavourite == other.isFavourite
                && quietArtworkHover == other.quietArtworkHover;
        }
    };

    BrowseTopTrackRow(LibraryModel& model, Scheduler& scheduler, PlaybackEngine* playback, QWidget* parent = nullptr);
    ~BrowseTopTrackRow() override;

    // Redraws only when the row shows something else.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const noexcept { return m_inputs; }
    void setTokens(const ThemeTokens& tokens);
    void setArtworkFactory(TrackListTableRowView::ArtworkFactory factory);

    std::function<void()> onPlay;
    // The artwork's click: the track's own artist and album.
    std::function<void(const QString& artist, const QString& album)> onOpenAlbum;

    bool isRowHovered() const noexcept { return m_hovered; }
    void setRowHovered(bool hovered);
    bool controlsOpen() const;
    // Wider than the standard widths by what a long track's time needs ("40:01", "65:00").
    double controlsWidth() const { return (controlsOpen() ? kOpenControlsWidth : kClosedControlsWidth) + durationWidth() - kDurationWidth; }
    // The time's content width: at least the standard 32 points, else the text's own.
    double durationWidth() const;
    QRectF controlsRect() const;
    QRectF textRect() const;
    TrackArtworkWithPlayOverlay* artworkOverlay() const noexcept { return m_artwork; }
    QList<TrackListMenuItem> contextMenuItems() const;
    TrackListFavouriteCell& favouriteCell() { return *m_favourite; }
    TrackListRatingCell& ratingCell() { return *m_rating; }
    int repaintCount() const noexcept { return m_repaints; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TrackListTableRow controlsRow() const;
    void rebuildArtwork();

    LibraryModel& m_model;
    Scheduler& m_scheduler;
    PlaybackEngine* m_playback;
    Inputs m_inputs;
    bool m_hasInputs = false;
    bool m_hovered = false;
    ThemeTokens m_tokens;
    std::unique_ptr<TrackListRowPainter> m_painter;
    TrackListFavouriteCell* m_favourite;
    TrackListRatingCell* m_rating;
    TrackListTableRowView::ArtworkFactory m_artworkFactory;
    TrackArtworkWithPlayOverlay* m_artwork = nullptr;
    int m_repaints = 0;
};

} // namespace kavro
