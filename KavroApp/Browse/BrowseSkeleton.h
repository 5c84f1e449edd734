// The pieces every loading skeleton of the browse area is painted from: the placeholder fills, the
// resting opacity and breathing wave of tiles, the bars' diagonal shimmer, the centre spinner, and
// the one ticker that repaints them all. Opacities are pure functions of time, so a repaint at any
// moment draws the right frame and tests step a clock. Main thread.
#pragma once

#include "KavroTheme/ThemeTokens.h"

#include <optional>
#include <QColor>
#include <QBrush>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QTimer>

class QPainter;
class QWidget;

namespace kavro {

class Clock;
class MotionPreference;

enum class GenreListSkeletonProminence { primary, secondary };

namespace GenreListSkeletonStyle {
// Fill of placeholder tiles and primary bars: white level 0.32 at opacity 0.10.
QColor barPrimary();
// Fill of secondary bars: white level 0.32 at opacity 0.06.
QColor barSecondary();
// The hairline between placeholder rows: white level 0.28 at opacity 0.03.
QColor divider();
} // namespace GenreListSkeletonStyle

// The soft highlight that sweeps diagonally across a bar every 3.2 s. Bars with the same phase
// offset sweep together, since the phase comes from the ticker's clock alone.
namespace GenreListSkeletonShimmer {
inline constexpr double period = 3.2;
// Position of the sweep in 0..<1 at `seconds`.
double phase(double seconds, double phaseOffset = 0);
// Fade-in and fade-out at the ends of a sweep, smoothstepped: 0 at the edges, 1 in the middle.
double envelope(double phase);
// The gradient across the unit square of the bar at a phase: its five stops and its end points.
struct Gradient {
    QPointF start, end; // unit coordinates of the bar's rectangle
    QGradientStops stops;
};
Gradient gradient(double phase);
// Paints the highlight over `rect`, clipped to its rounded shape.
void paint(QPainter& painter, const QRectF& rect, double cornerRadius, double seconds, double phaseOffset = 0);
} // namespace GenreListSkeletonShimmer

namespace BrowseSkeleton {
// Padding above the first row of skeleton and browse scroll content alike, so content replaces its
// skeleton at the same height.
inline constexpr double scrollTopInset = 28;

// The tile's fill opacity by its index modulo 5, so that neighbours differ slightly.
double restingOpacity(qint64 index) noexcept;
// Breathing starts row by row (0.055 s apart) and across the row (0.04 s apart), like a wave. A
// column count below 1 counts as 1.
double breathingDelay(qint64 index, qint64 columnCount) noexcept;
// The breathing factor on top of the resting opacity, `secondsSinceAppear` after the tile came on
// screen: 0.72 until its delay has passed, then an ease-in-out swing to 1.0 and back every 5.2 s.
// Without breathing (reduce motion) it stays 1.0.
double breathFactor(double secondsSinceAppear, double waveDelay, bool enabled) noexcept;

// The spinner's fade and growth after the skeleton appeared: opacity 0 to 1 and scale 1.35 to 1.55
// eased out over 0.55 s; under reduce motion both are final at once.
struct SpinnerAppearance {
    double opacity = 1;
    double scale = 1.55;
    friend bool operator==(const SpinnerAppearance&, const SpinnerAppearance&) = default;
};
SpinnerAppearance spinnerAppearance(double secondsSinceAppear, bool reduceMotion) noexcept;

// On an opaque theme background a skeleton paints that background itself and its tiles in solid
// colours already blended over it: Qt's raster engine hands every large translucent fill to its
// helper threads and waits for them, which on busy cores made each frame several times its cost.
bool paintsOwnBackdrop(const ThemeTokens& theme) noexcept;
// Fills the painter's clip with the theme background when the skeleton paints its own backdrop;
// returns that backdrop, else none.
std::optional<QColor> paintBackdrop(QPainter& painter, const QRect& area, const ThemeTokens& theme);
// The colour a fill of `color` at `opacity` leaves on an opaque `backdrop`.
QColor blendedOver(const QColor& backdrop, const QColor& color, double opacity);
// Sets the painter to fill a tile in the placeholder colour at `opacity`: one solid colour over the
// backdrop when there is one, else the translucent colour under the painter's opacity.
void useTileFill(QPainter& painter, const std::optional<QColor>& backdrop, double opacity);

// A placeholder bar: a rounded rectangle in the prominence's fill, with the shimmer over it unless
// `shimmerSeconds` is absent (reduce motion).
void paintBar(QPainter& painter, const QRectF& rect, GenreListSkeletonProminence prominence, double cornerRadius,
              std::optional<double> shimmerSeconds);

// The centre spinner over a skeleton filling `area`: a radial wash of the background that fades the
// tiles around it, then an indeterminate spinner in the accent. `seconds` turns the spinner; it
// stands still when absent (reduce motion).
void paintCenterSpinner(QPainter& painter, const QRectF& area, const ThemeTokens& theme,
                        const SpinnerAppearance& appearance, std::optional<double> seconds);
// The spinner's wash alone, filled over `fill` (all of `area` by default). Beyond its radius the wash
// is fully transparent, so the spinner fills only the rows it reaches: the same pixels, about half
// the work on a whole section.
void paintCenterWash(QPainter& painter, const QRectF& area, const ThemeTokens& theme, std::optional<QRectF> fill = std::nullopt);
QRectF centerWashBounds(const QRectF& area);
// The same wash from an image kept per size and theme, when the painter maps whole pixels one to one
// (else drawn as above).
void paintCachedCenterWash(QPainter& painter, const QRectF& area, const ThemeTokens& theme);
} // namespace BrowseSkeleton

// Repaints every skeleton on screen from one timer of at most 30 Hz, while at least one skeleton
// is attached and motion is allowed; reduce motion stops it, and the skeletons then paint their
// resting frame. Skeletons read the time they paint from now(). Main thread.
class BrowseSkeletonTicker final : public QObject {
    Q_OBJECT
public:
    static constexpr int intervalMilliseconds = 34; // just under 30 frames a second

    BrowseSkeletonTicker(const Clock& clock, MotionPreference& motion, QObject* parent = nullptr);

    // The application's ticker, over the system clock and the desktop's motion preference.
    static BrowseSkeletonTicker& shared();

    double now() const;
    bool reduceMotion() const;
    bool isRunning() const { return m_timer.isActive(); }

    // A skeleton asks for repaints while it is on screen; attaching twice is harmless.
    void attach(QWidget* widget);
    void detach(QWidget* widget);

private:
    void updateRunning();
    void tick();

    const Clock& m_clock;
    MotionPreference& m_motion;
    QTimer m_timer;
    QList<QPointer<QWidget>> m_widgets;
};

} // namespace kavro
