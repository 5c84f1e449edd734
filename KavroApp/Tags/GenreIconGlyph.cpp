/*
 * Paints a genre tile's glyph by one of two routes chosen from the symbol name. The guitar names
 * lead to paths built here from fractions of a centred square, so the shape scales with the frame;
 * other names are looked up in the theme's assets and painted as an icon. The body and the sound
 * hole work out that square separately from the same frame, which keeps them lined up. The result
 * tells the caller whether the name was recognised.
 */
#include "KavroApp/Tags/GenreIconGlyph.h"

#include "KavroTheme/ThemeAssets.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <QIcon>
#include <QPainter>
#include <QTransform>

namespace kavro {

namespace {

// The drawing square: the frame's centred square less the inset on every side.
QRectF drawingSquare(const QRectF& frame)
{
    const double d = std::min(frame.width(), frame.height());
    const double inset = GenreSingleGuitarGlyph::kInsetFraction * d;
    // A frame of 100 by 60 at the origin gives d = 60, an inset of 7.2 and a square of 45.6 at
    // (27.2, 7.2).
    const double s = d - 2 * inset;
    return {frame.x() + inset + (frame.width() - d) * 0.5, frame.y() + inset + (frame.height() - d) * 0.5, s, s};
}

} // namespace

QPainterPath GenreSingleGuitarGlyph::path(const QRectF& frame)
{
    const QRectF sq = drawingSquare(frame);
    const double x = sq.x(), y = sq.y(), s = sq.width();
    QPainterPath guitar;
    guitar.addRoundedRect(QRectF(x + 0.36 * s, y, 0.28 * s, 0.12 * s), 0.06 * s, 0.04 * s);        // headstock
    guitar.addRoundedRect(QRectF(x + 0.44 * s, y + 0.10 * s, 0.12 * s, 0.34 * s), 0.04 * s, 0.04 * s); // neck
    guitar.addEllipse(QRectF(x + 0.28 * s, y + 0.36 * s, 0.44 * s, 0.28 * s));                     // upper body
    guitar.addEllipse(QRectF(x + 0.18 * s, y + 0.52 * s, 0.64 * s, 0.42 * s));                     // lower body
    // The parts overlap, and the default odd-even rule would leave gaps where neck and bodies
    // cross.
    guitar.setFillRule(Qt::WindingFill);
    const QPointF centre = sq.center();
    QTransform turn;
    // QTransform applies the last call first: the centre moves to the origin, the turn happens
    // there, then it moves back.
    turn.translate(centre.x(), centre.y());
    turn.rotateRadians(std::numbers::pi / 14); // y grows downwards: clockwise on screen
    turn.translate(-centre.x(), -centre.y());
    return turn.map(guitar);
}

QPainterPath GenreSingleGuitarGlyph::soundHole(const QRectF& frame)
{
    const QRectF sq = drawingSquare(frame);
    QPainterPath hole;
    hole.addEllipse(QRectF(sq.x() + 0.36 * sq.width(), sq.y() + 0.58 * sq.width(), 0.28 * sq.width(), 0.16 * sq.width()));
    return hole;
}

void GenreSingleGuitarGlyph::paint(QPainter& painter, const QRectF& frame, bool filled, const QColor& foreground)
{
    const double d = std::min(frame.width(), frame.height());
    if (d <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (filled) {
        painter.fillPath(path(frame), foreground);
    } else {
        QPen outline(foreground, outlineWidth(d), Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
        outline.setMiterLimit(10);
        painter.strokePath(path(frame), outline);
        QColor holeColour = foreground;
        // The factor multiplies the alpha the foreground already has: 0.88 becomes 0.748.
        holeColour.setAlphaF(float(foreground.alphaF() * 0.85));
        QPen hole(holeColour, soundHoleWidth(d), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        hole.setMiterLimit(10);
        painter.strokePath(soundHole(frame), hole);
    }
    painter.restore();
}

namespace GenreIconGlyph {

bool paint(QPainter& painter, const QRectF& frame, const QString& symbolName, const QColor& foreground)
{
    if (isGuitar(symbolName)) {
        GenreSingleGuitarGlyph::paint(painter, frame, symbolName == GenreSingleGuitarGlyph::filledName, foreground);
        return true;
    }
    if (!ThemeAssets::symbolSvgPath(symbolName))
        return false;
    // A side of 50 gives 24; a side of 12 still gives 16, which reaches past the frame.
    const double side = std::round(symbolSize(std::min(frame.width(), frame.height())));
    const QRectF target(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side);
    ThemeAssets::symbolIcon(symbolName, foreground).paint(&painter, target.toAlignedRect());
    return true;
}

} // namespace GenreIconGlyph

} // namespace kavro
