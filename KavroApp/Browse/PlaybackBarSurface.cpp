/*
 * Computes and paints what lies around the playback bar: its fill, the capsule look, the compact
 * bar's measures and the fade above it. The capsule painter takes its fill from layers and its
 * outline from compactBorderColor, so small overlays match the bar. Sizes are pure functions of
 * the column width. The one shared state is the floating bar's inset, which layouts follow through
 * its signal.
 */
#include "KavroApp/Browse/PlaybackBarSurface.h"

#include <QLayout>

#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <algorithm>
#include <cmath>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace kavro {

namespace {

// Nearest half point, halves away from zero.
double roundToHalfPoint(double x) { return std::round(x * 2) / 2; }

QPainterPath capsulePath(const QRectF& rect)
{
    QPainterPath path;
    // Half the shorter side, so the short ends are full half circles whichever way the rectangle
    // lies.
    const double radius = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Keeps a bottom fade on the last 48 points of the view it watches.
class BottomFadePlacement final : public QObject {
public:
    // Owned by the fade, which browseScrollBottomFade makes a child of the view; the raw pointers
    // therefore need no clearing, as all three go together.
    BottomFadePlacement(QWidget* view, BrowseContentBottomScrollFade* fade) : QObject(fade), m_view(view), m_fade(fade)
    {
        view->installEventFilter(this);
        place();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A child added later is stacked above its siblings, so the fade must be raised again, not
        // only moved on a resize. Returning false lets the view handle the event as usual.
        if (watched == m_view && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
            place();
        return false;
    }

private:
    void place()
    {
        const int height = BrowseContentBottomScrollFade::fadeHeight;
        // In a view less than 48 high the top turns negative: at 30 it is -18, and the view's edge
        // cuts off the upper, most transparent part.
        m_fade->setGeometry(0, m_view->height() - height, m_view->width(), height);
        m_fade->raise();
    }

    QWidget* m_view;
    BrowseContentBottomScrollFade* m_fade;
};

} // namespace

PlaybackBarSurfaceFill::Settings PlaybackBarSurfaceFill::settings(const SettingsStore& store)
{
    return {store.boolValue(u"playbackBarUseBlur"_qs).value_or(true),
            store.doubleValue(u"playbackBarTranslucentStrength"_qs).value_or(defaultTranslucentStrength)};
}

QList<QColor> PlaybackBarSurfaceFill::layers(const Settings& settings, const ThemeTokens& theme, ColorScheme scheme)
{
    if (!settings.useBlur)
        return {theme.surface};
    // NaN counts as no strength.
    const double s = settings.translucentStrength > 0 ? std::min(settings.translucentStrength, 1.0) : 0.0;
    // At the default strength of 0.55 the light veil is 0.03 + 0.0605 = 0.0905 and the surface
    // tint 0.36 + 0.143 = 0.503. In the dark scheme the veil stays in the list at opacity 0, so
    // blur gives three layers in both schemes.
    const double veil = scheme == ColorScheme::Dark ? 0.0 : 0.03 + 0.11 * s;
    return {ThemeStyles::tint(Material::Thin, theme, scheme), QColor::fromRgbF(0, 0, 0, float(veil)),
            withOpacity(theme.surface, 0.36 + 0.26 * s)};
}

void PlaybackBarSurfaceFill::paint(QPainter& painter, const QRectF& rect, const Settings& settings,
                                   const ThemeTokens& theme, ColorScheme scheme)
{
    for (const QColor& layer : layers(settings, theme, scheme))
        painter.fillRect(rect, layer);
}

QColor PlaybackBarSurfaceFill::compactBorderColor(bool useBlur, ColorScheme scheme, const QColor& border)
{
    const bool dark = scheme == ColorScheme::Dark;
    if (!useBlur)
        return withOpacity(border, dark ? 0.46 : 0.40);
    return dark ? QColor::fromRgbF(1, 1, 1, 0.14f) : QColor::fromRgbF(0, 0, 0, 0.10f);
}

void PlaybackBarMatchedCapsule::paint(QPainter& painter, const QRectF& rect,
                                      const PlaybackBarSurfaceFill::Settings& settings, const ThemeTokens& theme,
                                      ColorScheme scheme)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The upward shadow (black 0.18, radius 24, 4 up), approximated by widening capsules that fade out.
    static constexpr int shadowSteps = 8;
    painter.setPen(Qt::NoPen);
    // Drawn from the widest and faintest to the narrowest and strongest: step 8 reaches 12 points
    // out at opacity 0.0028, step 1 reaches 1.5 points at 0.0225. The steps overlap, so the shadow
    // darkens towards the capsule.
    for (int i = shadowSteps; i >= 1; --i) {
        const double spread = 24.0 * i / shadowSteps;
        painter.setBrush(QColor::fromRgbF(0, 0, 0, float(0.18 / shadowSteps * (1.0 - double(i - 1) / shadowSteps))));
        painter.drawPath(capsulePath(rect.translated(0, -4).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2)));
    }
    const QPainterPath capsule = capsulePath(rect);
    // The fill covers the whole rectangle, so the clip is what rounds it. It is lifted before the
    // outline, whose outer edge lies on the capsule's own edge.
    painter.setClipPath(capsule);
    PlaybackBarSurfaceFill::paint(painter, rect, settings, theme, scheme);
    painter.setClipping(false);
    // A 1-point line inside the border.
    QPen pen(PlaybackBarSurfaceFill::compactBorderColor(settings.useBlur, scheme, theme.border), 1, Qt::SolidLine,
             Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A 1-point pen is centred on its path; with the path half a point in, the stroke runs from
    // the edge to exactly 1 point inside.
    painter.drawPath(capsulePath(rect.adjusted(0.5, 0.5, -0.5, -0.5)));
    painter.restore();
}

double CompactPlaybackChrome::barHeight(double w) noexcept
{
    if (w <= 720)
        return 48;
    // The scale k rises from 1 at 720 to 1.1 at 1100, then to 1.18 at 1700, where it stops.
    const double k = w <= 1100 ? 1 + 0.1 * (w - 720) / 380 : 1.1 + 0.08 * std::min((w - 1100) / 600, 1.0);
    if (k == 1)
        return 48;
    // The tallest item sets the height; in this range of k that is the 40-point one. At 1100 it is
    // 44 with an inset of 4, giving 52; at 1700 it is 47 with the same inset, giving 55.
    const double content = std::max({roundToHalfPoint(32 * (1 + 0.45 * (k - 1))), roundToHalfPoint(40 * k),
                                     roundToHalfPoint(28 * k)});
    const double inset = roundToHalfPoint(4 * (1 + 0.15 * (k - 1)));
    return content + 2 * inset;
}

double CompactPlaybackChrome::barWidth(double w) noexcept
{
    if (w <= 720)
        return std::clamp(w - 64, 0.0, 700.0);
    // The limit meets itself at 1100, where both branches give 800. Just above 720 the column
    // decides instead: 720 - 64 = 656 is below 700, so the width doesn't jump there.
    const double limit = w <= 1100 ? 700 + 100 * (w - 720) / 380 : 800 + 100 * std::min((w - 1100) / 600, 1.0);
    return std::min(w - 64, limit);
}

bool CompactPlaybackChrome::sliderFitsBesideBar(double w) noexcept
{
    // The bar is centred, so its right edge lies at half the sum of both widths. At 1100 the bar
    // is 800 wide and ends at 950; 962 <= 964, and the slider just fits. At 1000 the bar ends near
    // 887, and 899 is past the 864 allowed.
    const double trailingEdge = (w + barWidth(w)) / 2;
    return trailingEdge + 12 <= w - 28 - 108;
}

double BrowseScrollChromeMetrics::splitViewPanelBottomPadding(bool hasPlaybackBar, PlaybackBarStyle style,
                                                              double inheritedSafeAreaBottom) noexcept
{
    if (!hasPlaybackBar)
        return 20;
    if (style == PlaybackBarStyle::compact)
        return 112;
    // A safe area already keeps part of the docked bar's 88 points free, so only the rest is
    // added: 30 inherited gives 58 + 20 = 78. From 88 inherited upwards the result stays 20.
    return std::max(88 - inheritedSafeAreaBottom, 0.0) + 20;
}

FloatingPlaybackBarInset& FloatingPlaybackBarInset::shared()
{
    static FloatingPlaybackBarInset* inset = new FloatingPlaybackBarInset;
    return *inset;
}

void FloatingPlaybackBarInset::setBottom(int bottom)
{
    if (bottom == m_bottom)
        return;
    // Stored before the signal, so a receiver that reads bottom() sees the new value.
    m_bottom = bottom;
    Q_EMIT bottomChanged(bottom);
}

void followFloatingPlaybackBarInset(QObject* owner, QLayout* layout, int baseBottom)
{
    // The margins are read afresh each time, so changes to the other three sides survive. The
    // bottom is always built from the captured base and never from the current margin: base 16
    // goes to 76 for an inset of 60 and back to 16 for 0.
    const auto apply = [layout, baseBottom](int inset) {
        QMargins margins = layout->contentsMargins();
        margins.setBottom(baseBottom + inset);
        layout->setContentsMargins(margins);
    };
    // Applied once by hand, since the signal comes only with the next change. The connection ends
    // with owner, but the layout is held as a raw pointer and must live at least as long.
    apply(FloatingPlaybackBarInset::shared().bottom());
    QObject::connect(&FloatingPlaybackBarInset::shared(), &FloatingPlaybackBarInset::bottomChanged, owner, apply);
}

BrowseContentBottomScrollFade::BrowseContentBottomScrollFade(Canvas canvas, QWidget* parent)
    : QWidget(parent), m_canvas(canvas)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(fadeHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QGradientStops BrowseContentBottomScrollFade::gradientStops(const ThemeTokens& theme, Canvas canvas)
{
    const QColor c = canvas == Canvas::surface ? theme.surface : theme.background;
    return {{0, withOpacity(c, 0)}, {0.55, withOpacity(c, 0.72)}, {1, withOpacity(c, 1)}};
}

void BrowseContentBottomScrollFade::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

void BrowseContentBottomScrollFade::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setStops(gradientStops(m_tokens, m_canvas));
    painter.fillRect(rect(), gradient);
}

BrowseContentBottomScrollFade* browseScrollBottomFade(QWidget* view, BrowseContentBottomScrollFade::Canvas canvas)
{
    // The fade owns its placement, so no pointer to that is kept. The show call matters when the
    // view is already visible: Qt leaves a child added then hidden until it is shown.
    auto* fade = new BrowseContentBottomScrollFade(canvas, view);
    new BottomFadePlacement(view, fade);
    fade->show();
    return fade;
}

} // namespace kavro
