// The light stand-in for an album tile during resize stress runs: the tile's footprint (square
// artwork area, title and artist lines) with no artwork and no controls. Clicks, hovers and drags
// pass through it. The painted tiles row draws it with paint(); the widget form is for hosts that
// place tiles as widgets. Main thread.
#pragma once

#include "LibraryCore/Browse/AlbumSummary.h"

#include <QWidget>

namespace kavro {

struct ThemeTokens;

class AlbumGridLeanStressTile final : public QWidget {
    Q_OBJECT
public:
    AlbumGridLeanStressTile(const AlbumSummary& album, double tileSize, const ThemeTokens& tokens, QWidget* parent = nullptr);

    // Height of the tile: the square, 6, the title line, 6, the artist line.
    static double height(double tileSize);
    // The placeholder square of a tile whose top-left is at origin.
    static QRectF placeholderRect(QPointF origin, double tileSize);
    // The title as drawn: one line, cut at the tile's width.
    static QString shownTitle(const AlbumSummary& album, double tileSize);
    static void paint(QPainter& painter, QPointF origin, const AlbumSummary& album, double tileSize, const ThemeTokens& tokens);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AlbumSummary m_album;
    double m_tileSize;
    const ThemeTokens& m_tokens;
};

} // namespace kavro
