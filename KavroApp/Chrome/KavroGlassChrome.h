// The glass look of tiles and panels, drawn with theme tints (widgets cannot blur what lies behind
// them): the layered tile and panel backdrop, the sidebar-like panel with its stroke and shadows,
// and a widget that carries that panel behind its children. Main thread.
#pragma once

#include "KavroTheme/ThemeTokens.h"

#include <QImage>
#include <QMargins>
#include <QWidget>

class QPainter;

namespace kavro {

class ThemeController;

enum class KavroGlassChromeLayout { tile, panel };

namespace KavroGlassChrome {

// The layered backdrop of glass tiles and panels filling `rect`: the material tint, the theme's
// tinted gradient, a top-leading highlight of `highlightRadius`, and a vignette toward the bottom.
void paintBackground(QPainter& painter, const QRectF& rect, double cornerRadius, double highlightRadius,
                     KavroGlassChromeLayout layout, const ThemeTokens& theme, ColorScheme scheme);

// The fill and outline of a sidebar-like panel (no shadow): `surface`, then the panel stroke.
void paintSidebarSurfacePanel(QPainter& painter, const QRectF& rect, double cornerRadius, const ThemeTokens& theme,
                              ColorScheme scheme);

// A rounded rectangle of `colour` (`rect` in device-independent pixels) blurred as blurImage does
// with `radius`, in an image of `deviceSize` device pixels.
QImage blurredRoundedRect(QSize deviceSize, const QRectF& rect, double cornerRadius, const QColor& colour, double radius,
                          qreal devicePixelRatio);

// The two soft black shadows of a panel whose shape is `shape` inside an image of `size`.
QImage sidebarSurfacePanelShadow(QSize size, const QRectF& shape, double cornerRadius, ColorScheme scheme,
                                 qreal devicePixelRatio);

} // namespace KavroGlassChrome

// A panel with the glass look of sidebar-like surfaces behind its children. Its shadows need room:
// the panel's shape is the widget less shadowMargins(), and the layout's margins start there.
class KavroSidebarSurfacePanel : public QWidget {
    Q_OBJECT
public:
    KavroSidebarSurfacePanel(ThemeController& theme, double cornerRadius, QWidget* parent = nullptr);

    static QMargins shadowMargins() { return {12, 8, 12, 16}; }
    // The panel's own shape in widget coordinates.
    QRectF panelRect() const;
    double cornerRadius() const noexcept { return m_cornerRadius; }

protected:
    ThemeController& theme() const noexcept { return m_theme; }
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeController& m_theme;
    double m_cornerRadius;
    QImage m_shadow;
    QSize m_shadowSize;
    ColorScheme m_shadowScheme = ColorScheme::Light;
};

} // namespace kavro
