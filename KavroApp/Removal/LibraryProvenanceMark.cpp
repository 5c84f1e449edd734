#include "KavroApp/Removal/LibraryProvenanceMark.h"

#include "KavroTheme/ThemeAssets.h"

#include <cmath>
#include <QGuiApplication>
#include <QPainter>

namespace kavro {

LibraryProvenanceMark::LibraryProvenanceMark(Kind kind, double size, const ThemeTokens& tokens, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_size(size), m_tokens(tokens), m_icon(QGuiApplication::windowIcon())
{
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
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame(0, 0, m_size, m_size);
    const qreal dpr = devicePixelRatioF();
    if (drawsApplicationIcon()) {
        // Scaled to fit, aspect kept, centred.
        const QPixmap icon = m_icon.pixmap(QSize(int(m_size), int(m_size)), dpr);
        QSizeF fitted = QSizeF(icon.size()) / icon.devicePixelRatio();
        fitted.scale(frame.size(), Qt::KeepAspectRatio);
        painter.drawPixmap(QRectF(frame.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), icon,
                           QRectF(icon.rect()));
        return;
    }
    // The symbol at 0.82 of the side, centred; a point is a pixel here.
    const double side = symbolPointSize(m_size);
    const QPixmap glyph = ThemeAssets::symbolPixmap(symbolName(m_kind), int(std::round(side)), symbolColour(), dpr);
    painter.drawPixmap(QRectF(frame.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), glyph, QRectF(glyph.rect()));
}

} // namespace kavro
