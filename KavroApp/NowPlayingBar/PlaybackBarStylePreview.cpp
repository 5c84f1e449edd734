#include "KavroApp/NowPlayingBar/PlaybackBarStylePreview.h"

#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeStyles.h"

#include <algorithm>
#include <QPainter>
#include <QPainterPath>

namespace kavro {

PlaybackBarStylePreview::PlaybackBarStylePreview(ThemeController& theme, PlaybackBarStyle style,
                                                 double previewViewportWidth, QWidget* parent)
    : QWidget(parent), m_theme(theme), m_style(style), m_viewportWidth(previewViewportWidth)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMaximumWidth(int(previewViewportWidth));
    setFixedHeight(previewHeight);
    connect(&m_theme, &ThemeController::tokensChanged, this, qOverload<>(&QWidget::update));
}

void PlaybackBarStylePreview::setStyle(PlaybackBarStyle style)
{
    if (style == m_style)
        return;
    m_style = style;
    update();
}

QSize PlaybackBarStylePreview::sizeHint() const
{
    return {int(m_viewportWidth), previewHeight};
}

void PlaybackBarStylePreview::paintEvent(QPaintEvent*)
{
    const ThemeTokens& t = m_theme.tokens();
    const ColorScheme scheme = m_theme.colorScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF window = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath frame;
    frame.addRoundedRect(window, 10, 10);
    p.fillPath(frame, t.background);
    p.setClipPath(frame);

    // Content behind the bar: a few album tiles.
    const double tile = 38;
    for (int i = 0; i * (tile + 10) + 14 + tile < window.width(); ++i)
        p.fillRect(QRectF(14 + i * (tile + 10), 12, tile, tile), withOpacity(t.muted, 0.16));

    const bool compact = m_style == PlaybackBarStyle::compact;
    const QRectF bar = compact ? QRectF(window.center().x() - std::min(150.0, window.width() / 2 - 12),
                                        window.bottom() - 44, std::min(300.0, window.width() - 24), 34)
                               : QRectF(window.left(), window.bottom() - 40, window.width(), 40);
    QPainterPath barShape;
    if (compact)
        barShape.addRoundedRect(bar, 17, 17);
    else
        barShape.addRect(bar);
    if (compact) {
        p.fillPath(barShape.translated(0, 2), withOpacity(Qt::black, scheme == ColorScheme::Dark ? 0.30 : 0.10));
    }
    p.fillPath(barShape, ThemeStyles::tint(Material::Thick, t, scheme));
    p.setPen(QPen(withOpacity(t.border, 0.8), 1));
    if (compact)
        p.drawPath(barShape);
    else
        p.drawLine(bar.topLeft(), bar.topRight());
    p.setPen(Qt::NoPen);

    // Artwork, two text lines, the transport and, on the full bar, the progress line.
    const double h = bar.height();
    const QRectF art(bar.left() + (compact ? 6 : 10), bar.top() + (h - 24) / 2, 24, 24);
    p.fillPath([&] { QPainterPath a; a.addRoundedRect(art, compact ? 12 : 4, compact ? 12 : 4); return a; }(),
               withOpacity(t.accent, 0.55));
    p.setBrush(withOpacity(t.foreground, 0.75));
    p.drawRoundedRect(QRectF(art.right() + 8, art.top() + 4, 70, 5), 2.5, 2.5);
    p.setBrush(withOpacity(t.muted, 0.6));
    p.drawRoundedRect(QRectF(art.right() + 8, art.top() + 14, 48, 4), 2, 2);
    const double transportX = compact ? bar.right() - 64 : bar.center().x() - 30;
    for (int i = 0; i < 3; ++i) {
        const double r = i == 1 ? 7 : 4.5;
        p.setBrush(i == 1 ? t.foreground : withOpacity(t.foreground, 0.6));
        p.drawEllipse(QPointF(transportX + i * 22, bar.center().y()), r, r);
    }
    if (!compact) {
        const double left = bar.center().x() + 40;
        const double right = bar.right() - 14;
        p.setBrush(withOpacity(t.muted, 0.3));
        p.drawRoundedRect(QRectF(left, bar.center().y() - 1.5, right - left, 3), 1.5, 1.5);
        p.setBrush(t.accent);
        p.drawRoundedRect(QRectF(left, bar.center().y() - 1.5, (right - left) * 0.4, 3), 1.5, 1.5);
    }
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withOpacity(t.border, 0.9), 1));
    p.drawPath(frame);
}

} // namespace kavro
