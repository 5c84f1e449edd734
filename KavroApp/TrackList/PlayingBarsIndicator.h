// The four bars that mark what is playing: they bounce while playback runs and rest low while it is
// paused. Painted, not a widget: the heights are a function of the clock time alone, so whoever
// paints them (an album tile, a track row) only repaints its own rect on each frame it wants; with
// reduce motion a still glyph stands in. Main thread (painting); the geometry is pure.
#pragma once

#include <array>
#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace kavro::PlayingBarsIndicator {

inline constexpr int kBarCount = 4;
inline constexpr double kBarSpacing = 3;
// Repaints of a playing indicator are paced to this rate.
inline constexpr double kFramesPerSecond = 60;

double barWidth(double maxBarHeight);
double restingHeight(double maxBarHeight);
// Heights of the bars at time t (seconds); resting heights when not animated.
std::array<double, kBarCount> barHeights(double t, bool animated, double maxBarHeight);
// Point size of the reduce-motion glyph.
double reducedMotionGlyphSize(double maxBarHeight);
// "Playing" or "Paused".
QString accessibilityLabel(bool animated);

// Paints the bars bottom-aligned and centred in rect, in accent (0.55 opacity when paused).
void paint(QPainter& painter, const QRectF& rect, double t, bool animated, double maxBarHeight, const QColor& accent,
           bool reduceMotion = false);

} // namespace kavro::PlayingBarsIndicator
