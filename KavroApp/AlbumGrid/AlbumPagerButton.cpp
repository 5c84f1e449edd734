/*
 * Turns QAbstractButton into a self-painted pager: the base class handles clicks and keys, while
 * the theme tokens, the hover flag and the enabled state decide the look. The handlers that change
 * one of them call update(), and paintEvent derives the whole picture from them afresh.
 */
#include "KavroApp/AlbumGrid/AlbumPagerButton.h"

#include "KavroTheme/ThemeAssets.h"

#include <QEvent>
#include <QPainter>

namespace kavro {

AlbumPagerButton::AlbumPagerButton(const QString& symbolName, const QString& label, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbolName(symbolName)
{
    setAccessibleName(label);
    setToolTip(label);
    setFixedSize(kDiameter, kDiameter);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus); // the keys page a strip as the pointer does
    setAttribute(Qt::WA_Hover);
}

void AlbumPagerButton::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

void AlbumPagerButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void AlbumPagerButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void AlbumPagerButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

void AlbumPagerButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool live = isEnabled();
    // A disabled button may still have m_hovered set, so the fill needs both conditions.
    if (live && m_hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(m_tokens.accent, kHoverFillOpacity));
        painter.drawEllipse(QRectF(rect()));
    }
    const QColor symbol = live ? m_tokens.foreground : withOpacity(m_tokens.muted, kDisabledOpacity);
    // The symbol sits on whole units: an edge of 15 in a width of 28 gives (28 - 15) / 2 = 6,
    // leaving 7 on the far side.
    const int edge = int(kSymbolSize);
    ThemeAssets::symbolIcon(m_symbolName, symbol)
        .paint(&painter, QRect((width() - edge) / 2, (height() - edge) / 2, edge, edge));
}

} // namespace kavro
