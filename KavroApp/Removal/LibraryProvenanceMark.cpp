/*
 * Paints the badge through one static routine that takes everything it needs as arguments, so
 * other painters can share it; the widget stores kind, size, tokens and icon and passes them on.
 * New tokens or a new icon schedule a repaint, while the size is fixed at construction.
 */
#include "KavroApp/Removal/LibraryProvenanceMark.h"

#include "KavroTheme/ThemeAssets.h"

#include <cmath>
#include <QGuiApplication>
#include <QPainter>

namespace kavro {

LibraryProvenanceMark::LibraryProvenanceMark(Kind kind, double size, const ThemeTokens& tokens, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_size(size), m_tokens(tokens), m_icon(QGuiApplication::windowIcon())
{
    // Rounded up so a fractional size is not clipped: 60.5 gives a 61 pixel widget, with the mark
    // still 60.5 wide.
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

void LibraryProvenanceMark::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

void LibraryProvenanceMark::setApplicationIcon(const QIcon& icon)
{
    m_icon = icon;
    update();
}

QSize LibraryProvenanceMark::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void LibraryProvenanceMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(0, 0, m_size, m_size), m_kind, m_tokens, m_icon, devicePixelRatioF());
}

void LibraryProvenanceMark::paint(QPainter& painter, const QRectF& frame, Kind kind, const ThemeTokens& tokens, const QIcon& icon,
                                  qreal dpr)
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double size = frame.width();
    if (kind == Kind::kavroLibrary && !icon.isNull()) {
        // Scaled to fit, aspect kept, centred.
        const QPixmap pixmap = icon.pixmap(QSize(int(size), int(size)), dpr);
        // The pixmap counts device pixels: 120 at a ratio of 2 is 60 here. A 32 by 16 icon is then
        // scaled up to 60 by 30 in a 60 frame, 15 from the top.
        QSizeF fitted = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
        fitted.scale(frame.size(), Qt::KeepAspectRatio);
        painter.drawPixmap(QRectF(frame.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), pixmap,
                           QRectF(pixmap.rect()));
    } else {
        // The symbol at 0.82 of the side, centred; a point is a pixel here.
        const double side = symbolPointSize(size);
        const QColor colour = kind == Kind::deviceLocal ? tokens.muted : tokens.accent;
        const QPixmap glyph = ThemeAssets::symbolPixmap(symbolName(kind), int(std::round(side)), colour, dpr);
        painter.drawPixmap(QRectF(frame.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), glyph, QRectF(glyph.rect()));
    }
    painter.restore();
}

} // namespace kavro
