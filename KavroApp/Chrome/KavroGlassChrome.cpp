#include "KavroApp/Chrome/KavroGlassChrome.h"
#include "KavroApp/Support/ImageBlur.h"

#include "KavroApp/Chrome/GlassLightBlobField.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/KavroGlassChromePalette.h"
#include "KavroTheme/ThemeStyles.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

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

} // namespace

namespace KavroGlassChrome {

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
    for (const Shadow& shadow : shadows) {
        QImage layer(result.size(), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter p(&layer);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(devicePixelRatio, devicePixelRatio);
            p.fillPath(glassRoundedPath(shape.translated(0, shadow.y), cornerRadius), withOpacity(Qt::black, shadow.opacity));
        }
        blurImage(layer, shadow.radius / 2 * devicePixelRatio);
        out.drawImage(0, 0, layer);
    }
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
