// One clickable action card of the Home screen ("Start listening", "Add music", ...): a hero layout
// (icon well, title and subtitle, chevron) or a standard one (centred column), on glass chrome with
// light blobs chosen by the item's id. Hovering an enabled card scales it to 101.5 % over 0.18 s
// (at once under reduce motion), deepens its shadows, adds an accent border and shows the pointing
// hand. The card paints itself and knows nothing of the model: a click runs the item's action.
// Main thread.
#pragma once

#include "KavroApp/Chrome/GlassLightBlobField.h"
#include "KavroTheme/ColorScheme.h"
#include "KavroTheme/ThemeTokens.h"

#include <functional>
#include <QList>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

namespace kavro {

class CursorContinuousHover;
class MotionPreference;

enum class HomeGuideCardProminence { hero, standard };
enum class HomeGuideCardStyle { hero, standard };

struct HomeGuideItem {
    QString id; // stable identity; also picks the card's light blobs
    QString title;
    QString subtitle;
    QString symbol;
    HomeGuideCardProminence prominence = HomeGuideCardProminence::standard;
    bool isEnabled = true;
    std::function<void()> action;
};

class HomeGuideCard final : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 18;
    static constexpr double hoverScale = 1.015;
    static constexpr double hoverSeconds = 0.18;
    static constexpr double disabledOpacity = 0.55;
    // Room around the card for its shadows and its hover growth; the card itself is inset by it.
    static constexpr int shadowMarginX = 12;
    static constexpr int shadowMarginTop = 6;
    static constexpr int shadowMarginBottom = 20;

    // The card's first shadow (black, x offset 0); the second is always black 0.05, radius 6, y 2.
    struct Shadow {
        double opacity = 0;
        double radius = 0;
        double offsetY = 0;
        friend bool operator==(const Shadow&, const Shadow&) = default;
    };
    static Shadow firstShadow(bool hovered, ColorScheme scheme) noexcept;
    // The light blobs behind the card, by item id (whole, case-sensitive), and behind the icon well.
    static QList<GlassLightBlob> cardBlobs(const QString& id, const ThemeTokens& theme, ColorScheme scheme);
    static QList<GlassLightBlob> iconBlobs(const ThemeTokens& theme, ColorScheme scheme);

    HomeGuideCard(HomeGuideItem item, HomeGuideCardStyle style, MotionPreference& motion, QWidget* parent = nullptr);
    ~HomeGuideCard() override;

    void setTheme(const ThemeTokens& theme, ColorScheme scheme);
    const HomeGuideItem& item() const noexcept { return m_item; }
    HomeGuideCardStyle style() const noexcept { return m_style; }
    bool isHovered() const noexcept { return m_hovered; }
    // 0 at rest, 1 fully hovered; the scale, shadows and accent border follow it.
    double hoverProgress() const noexcept { return m_hoverProgress; }
    double currentScale() const noexcept { return 1 + (hoverScale - 1) * m_hoverProgress; }
    const QVariantAnimation& hoverAnimation() const noexcept { return m_hoverAnimation; }
    // Runs the item's action, as a click does; nothing for a disabled card.
    Q_INVOKABLE void activate();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setHovered(bool hovered);
    QRectF cardRect() const;
    // Height of the card itself (without shadow room) at a card width.
    double cardHeight(double cardWidth) const;
    void paintIconWell(QPainter& painter, const QRectF& rect);
    // The cached blob image stretched over `rect` (its size in whole points).
    void paintBlobs(QPainter& painter, const QRectF& rect, const QList<GlassLightBlob>& blobs, GlassLightBlobCache& cache);

    HomeGuideItem m_item;
    HomeGuideCardStyle m_style;
    MotionPreference& m_motion;
    ThemeTokens m_theme;
    ColorScheme m_scheme = ColorScheme::Light;
    QList<GlassLightBlob> m_cardBlobs;
    QList<GlassLightBlob> m_iconBlobs;
    // Rendered once per card size, ratio and blob list: the hover animation only scales them.
    GlassLightBlobCache m_cardBlobCache;
    GlassLightBlobCache m_iconBlobCache;
    CursorContinuousHover* m_cursor = nullptr; // only on an enabled card
    QVariantAnimation m_hoverAnimation;
    bool m_hovered = false;
    bool m_pressed = false;
    double m_hoverProgress = 0;
};

} // namespace kavro
