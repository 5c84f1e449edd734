// Where the browse area's scrolling content meets the playback bar: the bar's surface fill (opaque,
// or the theme's thin material with veils whose strength the user sets), the compact bar's outline
// and capsule look, the compact bar's height and whether the tile-size slider fits beside it, the
// bottom padding of split-view panels, and the 48-point fade at the bottom of scroll content.
// Pure functions and painters, and one small overlay widget; main thread.
#pragma once

#include "KavroTheme/ColorScheme.h"
#include "KavroTheme/ThemeTokens.h"

#include <QColor>
#include <QBrush>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class QLayout;
class QPainter;

namespace kavro {

class SettingsStore;

// The playback bar's look, stored under "playbackBarStyle".
enum class PlaybackBarStyle { bar, compact };

namespace PlaybackBarSurfaceFill {
inline constexpr double defaultTranslucentStrength = 0.55;

// The two settings the fill follows: "playbackBarUseBlur" (default on) and
// "playbackBarTranslucentStrength" (default 0.55).
struct Settings {
    bool useBlur = true;
    double translucentStrength = defaultTranslucentStrength;
    friend bool operator==(const Settings&, const Settings&) = default;
};
Settings settings(const SettingsStore& store);

// The fill's layers, back to front, each covering the whole area: the theme's surface alone when
// blur is off; else the thin material, a black veil (light scheme only) and a surface tint whose
// opacities grow with the strength (clamped to 0...1).
QList<QColor> layers(const Settings& settings, const ThemeTokens& theme, ColorScheme scheme);
void paint(QPainter& painter, const QRectF& rect, const Settings& settings, const ThemeTokens& theme,
           ColorScheme scheme);

// The compact bar's 1-point outline.
QColor compactBorderColor(bool useBlur, ColorScheme scheme, const QColor& border);
} // namespace PlaybackBarSurfaceFill

// The compact bar's capsule look for small overlays beside it (the tile-size slider): the fill
// clipped to a capsule, its outline and an upward shadow, painted as one piece.
namespace PlaybackBarMatchedCapsule {
void paint(QPainter& painter, const QRectF& rect, const PlaybackBarSurfaceFill::Settings& settings,
           const ThemeTokens& theme, ColorScheme scheme);
} // namespace PlaybackBarMatchedCapsule

namespace CompactPlaybackChrome {
// 48 up to a 720-point column, growing to 55 at 1700 and wider, in half points.
double barHeight(double columnWidth) noexcept;
// The compact bar's width, centred in the column: 64 narrower than it, at most 700 to 900.
double barWidth(double columnWidth) noexcept;
// Whether a 108-point slider fits after the bar with a 12-point gap and a 28-point trailing margin.
bool sliderFitsBesideBar(double columnWidth) noexcept;
} // namespace CompactPlaybackChrome

namespace BrowseScrollChromeMetrics {
// The space split-view panels leave at their bottom for the playback bar.
double splitViewPanelBottomPadding(bool hasPlaybackBar, PlaybackBarStyle style, double inheritedSafeAreaBottom) noexcept;
} // namespace BrowseScrollChromeMetrics

// The room the floating (compact) playback bar takes over the bottom of the detail column: scroll
// surfaces leave it under their content, so the last row scrolls clear of the bar. 0 while the bar
// is docked or hidden. The root view sets it; main thread.
class FloatingPlaybackBarInset final : public QObject {
    Q_OBJECT
public:
    static FloatingPlaybackBarInset& shared();
    int bottom() const noexcept { return m_bottom; }
    void setBottom(int bottom);

Q_SIGNALS:
    void bottomChanged(int bottom);

private:
    using QObject::QObject;
    int m_bottom = 0;
};

// Keeps the bottom margin of a scroll surface's content layout at base plus the bar's room, for as
// long as owner lives.
void followFloatingPlaybackBarInset(QObject* owner, QLayout* layout, int baseBottom);

// The gradient at the bottom edge of browse scroll content that fades it into the colour it sits on
// just above the bar. Takes no mouse events and is not announced; it never covers a click.
class BrowseContentBottomScrollFade final : public QWidget {
    Q_OBJECT
public:
    enum class Canvas { background, surface };
    static constexpr int fadeHeight = 48;

    explicit BrowseContentBottomScrollFade(Canvas canvas, QWidget* parent = nullptr);

    // Top to bottom: transparent, 0.72 at 55 %, opaque.
    static QGradientStops gradientStops(const ThemeTokens& theme, Canvas canvas);

    Canvas canvas() const noexcept { return m_canvas; }
    void setTokens(const ThemeTokens& tokens);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Canvas m_canvas;
    ThemeTokens m_tokens;
};

// Lays a fade over the last 48 points of `view`, full width, and keeps it there as the view
// resizes. The fade is a child of the view; returns it so the caller can pass theme changes.
BrowseContentBottomScrollFade* browseScrollBottomFade(QWidget* view, BrowseContentBottomScrollFade::Canvas canvas);

} // namespace kavro
