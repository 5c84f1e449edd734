/*
 * Computes the geometry of the bars from a time and a maximum height, and draws them with the
 * caller's painter. paint takes barHeights and barWidth, centres the group in the rect and draws
 * bar by bar, or draws one symbol and returns early when motion is reduced. No state is kept
 * between calls, so the same arguments give the same picture.
 */
#include "KavroApp/TrackList/PlayingBarsIndicator.h"

#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeTokens.h"

#include <algorithm>
#include <cmath>
#include <QCoreApplication>
#include <QPainter>

namespace kavro::PlayingBarsIndicator {

double barWidth(double maxBarHeight)
{
    // The 2-pixel floor takes over below a maximum height of 20, where a tenth would be too thin:
    // 30 gives 3, 12 gives 2.
    return std::max(maxBarHeight * 0.1, 2.0);
}

double restingHeight(double maxBarHeight)
{
    return std::max(maxBarHeight * 0.26, 3.0);
}

std::array<double, kBarCount> barHeights(double t, bool animated, double maxBarHeight)
{
    std::array<double, kBarCount> heights{};
    for (int i = 0; i < kBarCount; ++i) {
        if (!animated) {
            heights[i] = restingHeight(maxBarHeight);
            continue;
        }
        // Each bar runs 0.55 radians ahead of the one before, so neighbours do not move in step.
        // The second sine runs 2.17 times as fast, which keeps the bounce from looking like a
        // plain wave.
        const double phase = t * 11 + i * 0.55;
        const double s1 = std::sin(phase);
        const double s2 = std::sin(i * 0.2 + (phase * 2.17 + 0.8));
        // The weights 0.62 and 0.38 add up to 1, so the mix stays within -1 and 1. It is mapped to
        // 0..1, then to 0.28..0.80 of the maximum: a height of 20 gives bars between 5.6 and 16.
        const double level = ((s1 * 0.62 + s2 * 0.38) * 0.5 + 0.5) * 0.52 + 0.28;
        heights[i] = std::max(level * maxBarHeight, 3.0);
    }
    return heights;
}

double reducedMotionGlyphSize(double maxBarHeight)
{
    return std::min(maxBarHeight * 0.95, 11.0);
}

QString accessibilityLabel(bool animated)
{
    return animated ? QCoreApplication::translate("PlayingBarsIndicator", "Playing")
                    : QCoreApplication::translate("PlayingBarsIndicator", "Paused");
}

void paint(QPainter& painter, const QRectF& rect, double t, bool animated, double maxBarHeight, const QColor& accent,
           bool reduceMotion)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (reduceMotion) {
        // Rounded to whole pixels and at least 1, so a tiny maximum height still asks for a valid
        // glyph: 8 gives 7.6, drawn at 8.
        const int side = std::max(1, int(std::round(reducedMotionGlyphSize(maxBarHeight))));
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const QPixmap glyph = ThemeAssets::symbolPixmap(animated ? QStringLiteral("waveform") : QStringLiteral("pause.fill"),
                                                        side, accent, dpr);
        painter.drawPixmap(QRectF(rect.center() - QPointF(side / 2.0, side / 2.0), QSizeF(side, side)), glyph,
                           QRectF(glyph.rect()));
        painter.restore();
        return;
    }
    const auto heights = barHeights(t, animated, maxBarHeight);
    const double width = barWidth(maxBarHeight);
    // Four bars have three gaps: at a maximum height of 20 the width is 4 * 2 + 3 * 3 = 17.
    const double total = kBarCount * width + (kBarCount - 1) * kBarSpacing;
    // The stack is as high as its tallest bar and sits centred; bars stand on its bottom.
    const double stackHeight = *std::max_element(heights.begin(), heights.end());
    const double bottom = rect.center().y() + stackHeight / 2;
    double x = rect.center().x() - total / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(accent, animated ? 1.0 : 0.55));
    for (double h : heights) {
        painter.drawRoundedRect(QRectF(x, bottom - h, width, h), width / 2, width / 2);
        x += width + kBarSpacing;
    }
    painter.restore();
}

} // namespace kavro::PlayingBarsIndicator
