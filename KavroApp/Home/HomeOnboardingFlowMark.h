// The picture at the top of the empty-library home: three glass chips (a folder, the library
// grid, the product's mark) joined by chevrons. Decorative: no actions, no progress, one
// accessibility element. Redraws when the theme or the scheme changes. Main thread.
#pragma once

#include "KavroApp/Chrome/GlassLightBlobField.h"
#include "KavroTheme/ThemeTokens.h"

#include <functional>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace kavro {

class ThemeController;

enum class HomeOnboardingFlowStep { folder, grid, kavro };

// One square chip: frosted fill, the step's light blobs, the symbol, the glass stroke and a shadow.
class HomeFlowGlassChip final : public QWidget {
    Q_OBJECT
public:
    using Content = std::function<void(QPainter&, const QRectF& chip, const ThemeTokens&, ColorScheme)>;
    // Room around the chip for its shadow (radius 8, 3 down).
    static constexpr int shadowRoom = 12;

    HomeFlowGlassChip(ThemeController& theme, double size, HomeOnboardingFlowStep step, Content content,
                      QWidget* parent = nullptr);

    static double materialOpacity(ColorScheme scheme) { return scheme == ColorScheme::Dark ? 0.52 : 0.62; }
    static double shadowOpacity(ColorScheme scheme) { return scheme == ColorScheme::Dark ? 0.18 : 0.08; }
    // The step's blobs, back to front, in the theme's colours for the scheme.
    static QList<GlassLightBlob> glassBlobs(HomeOnboardingFlowStep step, const ThemeTokens& theme, ColorScheme scheme);

    double chipSize() const noexcept { return m_size; }
    double cornerRadius() const noexcept { return m_size * 0.2; }
    // Where the chip sits inside the widget (the rest is shadow room).
    QRectF chipRect() const;
    int blobRenderCount() const noexcept { return m_blobs.renderCount(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintChip(QPainter& painter);

    ThemeController& m_theme;
    double m_size;
    HomeOnboardingFlowStep m_step;
    Content m_content;
    GlassLightBlobCache m_blobs;
    QImage m_baked; // the whole chip, until the theme changes
    QImage m_shadow;
    ColorScheme m_shadowScheme = ColorScheme::Light;
};

class HomeOnboardingFlowMark final : public QWidget {
    Q_OBJECT
public:
    HomeOnboardingFlowMark(ThemeController& theme, double chipSize, double stepSpacing, QWidget* parent = nullptr);

    QList<HomeFlowGlassChip*> chips() const { return m_chips; }

private:
    QList<HomeFlowGlassChip*> m_chips;
};

} // namespace kavro
