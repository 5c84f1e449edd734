// The product's logo mark with its soft glow, as the Home screens show it. Main thread.
#pragma once

#include "KavroTheme/ThemeTokens.h"

#include <QWidget>

class QPainter;
class QRectF;

namespace kavro {

class ThemeController;

// The mark as a widget of `size` × `size` points that follows the theme.
class KavroHeroLogoContent final : public QWidget {
    Q_OBJECT
public:
    KavroHeroLogoContent(ThemeController& theme, double size, double iconScale, bool neutralGlow,
                         QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeController& m_theme;
    double m_iconScale;
    bool m_neutralGlow;
};

} // namespace kavro

namespace kavro::KavroHeroLogo {

// Draws the mark at a side of square's side × iconScale, centred in `square`, over a glow tinted by
// the theme's accent (or by its border colour with neutralGlow).
void paint(QPainter& painter, const QRectF& square, double iconScale, bool neutralGlow, const ThemeTokens& theme,
           ColorScheme scheme);

} // namespace kavro::KavroHeroLogo
