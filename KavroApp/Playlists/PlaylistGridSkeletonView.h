// The Playlists grid's loading placeholder: `tileCount` cards in adaptive columns (at least 160
// points, 12 apart), each a square cover with a title bar and a subtitle bar under it, breathing
// over five columns under the centre spinner; the block is at most 1920 wide at the leading edge.
// Reads as "Loading playlists". Main thread.
#pragma once

#include "KavroApp/Browse/BrowseSurfaceSkeleton.h"

#include <QList>

namespace kavro {

class PlaylistGridSkeletonView final : public BrowseSurfaceSkeleton {
    Q_OBJECT
public:
    static constexpr int kTileCount = 12;
    static constexpr double minimumColumnWidth = 160;
    static constexpr double spacing = 12;
    static constexpr double horizontalPadding = 24;

    struct Tile {
        QRectF cover;    // corner radius 12
        QRectF title;    // 14 high
        QRectF subtitle; // 12 high
    };

    explicit PlaylistGridSkeletonView(int tileCount, QWidget* parent = nullptr);
    PlaylistGridSkeletonView(BrowseSkeletonTicker& ticker, int tileCount, QWidget* parent = nullptr);

    int tileCount() const noexcept { return m_tileCount; }
    // Tile `index` in a skeleton `width` wide; title widths cycle 118, 96, 108, subtitles 72 and 58.
    static Tile tile(double width, int index);
    // The covers at the current width.
    QList<QRectF> tileRects() const;

protected:
    void paintContent(QPainter& painter, const Frame& frame) override;

private:
    int m_tileCount;
};

} // namespace kavro
