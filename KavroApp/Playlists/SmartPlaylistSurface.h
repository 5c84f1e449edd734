// The rounded surface the smart playlist screens draw their cards on: a fill of the theme's surface
// and a 1-point edge of border drawn inside it, each at its own opacity. The painting is shared with
// the pieces that draw the same shape themselves (chips, star buttons, filter rows). Main thread.
#pragma once

#include <QFrame>

#include "KavroTheme/ThemeTokens.h"

class QPainter;

namespace kavro {

class SmartPlaylistSurface : public QFrame {
public:
    SmartPlaylistSurface(double cornerRadius, double fillOpacity, double edgeOpacity, QWidget* parent = nullptr);

    void setTokens(const ThemeTokens& tokens);
    const ThemeTokens& tokens() const noexcept { return m_tokens; }

    // The fill, then the edge 1 point wide inside the rectangle.
    static void paint(QPainter& painter, const QRectF& rect, double cornerRadius, const QColor& fill, const QColor& edge);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
    double m_fillOpacity;
    double m_edgeOpacity;
    ThemeTokens m_tokens;
};

} // namespace kavro
