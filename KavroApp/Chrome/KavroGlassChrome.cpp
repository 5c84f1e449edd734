#include "KavroApp/Chrome/KavroGlassChrome.h"
#include "KavroApp/Support/ImageBlur.h"

#include "KavroApp/Chrome/GlassLightBlobField.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/KavroGlassChromePalette.h"
#include "KavroTheme/ThemeStyles.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace kavro {

namespace {

QPainterPath glassRoundedPath(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

struct GlassLayerOpacities {
    double tint;
    double accentWash;
    double highlight;
    double vignette;
};

GlassLayerOpacities glassLayerOpacities(KavroGlassChromeLayout layout, bool dark)
{
    // Tiles carry more colour than the panels they sit on.
    if (layout == KavroGlassChromeLayout::tile)
        return {dark ? 0.55 : 0.50, dark ? 0.16 : 0.10, dark ? 0.10 : 0.45, dark ? 0.22 : 0.06};
    return {dark ? 0.70 : 0.65, dark ? 0.08 : 0.05, dark ? 0.06 : 0.30, dark ? 0.16 : 0.04};
}

// The pixel columns (or rows) [from, from + count) of an image `length` long that lie wholly on
// the straight part of a rounded rectangle's edge from `start` to `end` (device pixels) with
// corners of `corner`.
struct StraightSpan {
    int from = 0;
    int count = 0;
};

StraightSpan straightSpan(double start, double end, double corner, int length)
{
    const int from = std::max(0, int(std::ceil(start + corner)));
    const int to = std::min(length, int(std::floor(end - corner))); // exclusive
    return {from, std::max(0, to - from)};
}

// Which source line an output line of a stretched image reads: the lines up to `middle` as they
// are, the `removed` lines after it repeat it, the rest shift back.
int stretchedLine(int line, int middle, int removed)
{
    if (line <= middle)
        return line;
    return line <= middle + removed ? middle : line - removed;
}

} // namespace

namespace KavroGlassChrome {

// The straight middle of a blurred rounded rectangle is one line repeated: the blur runs over the
// shape with its middle cut down to what the blur reaches, and that line is repeated back. The same
// image for a fraction of the work, which grows with the corners and not with the panel.
QImage blurredRoundedRect(QSize deviceSize, const QRectF& rect, double cornerRadius, const QColor& colour, double radius,
                          qreal devicePixelRatio)
{
    const int reach = blurReach(radius);
    const QRectF device(rect.topLeft() * devicePixelRatio, rect.size() * devicePixelRatio);
    const double corner = cornerRadius * devicePixelRatio;
    const StraightSpan columns = straightSpan(device.left(), device.right(), corner, deviceSize.width());
    const StraightSpan rows = straightSpan(device.top(), device.bottom(), corner, deviceSize.height());
    // Each kept middle line still sees only straight edge within the blur's reach.
    const int removedColumns = std::max(0, columns.count - (2 * reach + 1));
    const int removedRows = std::max(0, rows.count - (2 * reach + 1));
    const QSize cut(deviceSize.width() - removedColumns, deviceSize.height() - removedRows);
    QImage layer(cut, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(devicePixelRatio, devicePixelRatio);
        const QRectF shorter = rect.adjusted(0, 0, -removedColumns / devicePixelRatio, -removedRows / devicePixelRatio);
        p.fillPath(glassRoundedPath(shorter, cornerRadius), colour);
    }
    blurImage(layer, radius);
    if (removedColumns == 0 && removedRows == 0)
        return layer;
    const int middleColumn = columns.from + reach;
    const int middleRow = rows.from + reach;
    QImage stretched(deviceSize, QImage::Format_ARGB32_Premultiplied);
    const int leading = std::min(middleColumn + 1, cut.width());
    for (int y = 0; y < deviceSize.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(layer.constScanLine(stretchedLine(y, middleRow, removedRows)));
        auto* to = reinterpret_cast<QRgb*>(stretched.scanLine(y));
        std::copy(from, from + leading, to);
        std::fill(to + leading, to + leading + removedColumns, from[middleColumn]);
        std::copy(from + leading, from + cut.width(), to + leading + removedColumns);
    }
    return stretched;
}

void paintBackground(QPainter& painter, const QRectF& rect, double cornerRadius, double highlightRadius,
                     KavroGlassChromeLayout layout, const ThemeTokens& theme, ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::Dark;
    const GlassLayerOpacities o = glassLayerOpacities(layout, dark);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPainterPath shape = glassRoundedPath(rect, cornerRadius);
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.fillPath(shape, ThemeStyles::tint(Material::UltraThin, theme, scheme));

    QLinearGradient tint(rect.topLeft(), rect.bottomLeft());
    tint.setColorAt(0, withOpacity(theme.surface, o.tint));
    tint.setColorAt(1, withOpacity(theme.background, o.tint));
    painter.fillRect(rect, tint);

    QLinearGradient wash(rect.topLeft(), rect.bottomRight());
    wash.setColorAt(0, withOpacity(theme.accent, o.accentWash));
    wash.setColorAt(0.6, withOpacity(theme.accent, 0));
    painter.fillRect(rect, wash);

    if (highlightRadius > 0) {
        QRadialGradient highlight(rect.topLeft(), highlightRadius);
        highlight.setColorAt(0, withOpacity(Qt::white, o.highlight));
        highlight.setColorAt(1, withOpacity(Qt::white, 0));
        painter.fillRect(rect, highlight);
    }

    QLinearGradient vignette(rect.topLeft(), rect.bottomLeft());
    vignette.setColorAt(0.55, withOpacity(Qt::black, 0));
    vignette.setColorAt(1, withOpacity(Qt::black, o.vignette));
    painter.fillRect(rect, vignette);
    painter.restore();
}

void paintSidebarSurfacePanel(QPainter& painter, const QRectF& rect, double cornerRadius, const ThemeTokens& theme,
                              ColorScheme scheme)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(glassRoundedPath(rect, cornerRadius), theme.surface);
    // The stroke sits inside the edge, as the fill's clip would leave it.
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(QBrush(KavroGlassChromePalette::panelStroke(theme, scheme)), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(inner, cornerRadius - 0.5, cornerRadius - 0.5);
    painter.restore();
}

QImage sidebarSurfacePanelShadow(QSize size, const QRectF& shape, double cornerRadius, ColorScheme scheme,
                                 qreal devicePixelRatio)
{
    const bool dark = scheme == ColorScheme::Dark;
    struct Shadow {
        double opacity, radius, y;
    };
    // A wide soft fall-off and a tight contact shadow.
    const Shadow shadows[] = {{dark ? 0.30 : 0.08, 14, 6}, {dark ? 0.20 : 0.05, 2, 1}};
    QImage result((QSizeF(size) * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter out(&result);
    for (const Shadow& shadow : shadows)
        out.drawImage(0, 0, blurredRoundedRect(result.size(), shape.translated(0, shadow.y), cornerRadius,
                                               withOpacity(Qt::black, shadow.opacity), shadow.radius / 2 * devicePixelRatio,
                                               devicePixelRatio));
    out.end();
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

} // namespace KavroGlassChrome

KavroSidebarSurfacePanel::KavroSidebarSurfacePanel(ThemeController& theme, double cornerRadius, QWidget* parent)
    : QWidget(parent), m_theme(theme), m_cornerRadius(cornerRadius)
{
    connect(&m_theme, &ThemeController::tokensChanged, this, qOverload<>(&QWidget::update));
}

QRectF KavroSidebarSurfacePanel::panelRect() const
{
    return QRectF(rect()).marginsRemoved(QMarginsF(shadowMargins()));
}

void KavroSidebarSurfacePanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ColorScheme scheme = m_theme.colorScheme();
    // The shadow is blurred once per size and scheme, not on every paint.
    if (m_shadow.isNull() || m_shadowSize != size() || m_shadowScheme != scheme
        || m_shadow.devicePixelRatio() != devicePixelRatioF()) {
        m_shadow = KavroGlassChrome::sidebarSurfacePanelShadow(size(), panelRect(), m_cornerRadius, scheme,
                                                               devicePixelRatioF());
        m_shadowSize = size();
        m_shadowScheme = scheme;
    }
    painter.drawImage(QPointF(0, 0), m_shadow);
    KavroGlassChrome::paintSidebarSurfacePanel(painter, panelRect(), m_cornerRadius, m_theme.tokens(), scheme);
}

} // namespace kavro
