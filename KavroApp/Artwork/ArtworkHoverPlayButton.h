// The round play button shown over hovered artwork, and the heart beside it on albums. Each has a
// paint function and a hit test that a painted tile calls with its own hover and fade values, and a
// small widget that the artwork overlays place over a thumbnail. A click (press and release on the
// control) runs the action; the press never reaches the widget beneath, so a double click on a
// control is not one on the row or tile. Main thread.
#pragma once

#include "KavroApp/Artwork/ArtworkHoverFade.h"
#include "KavroTheme/ThemeTokens.h"

#include <functional>
#include <QWidget>

class QPainter;

namespace kavro {

class Scheduler;

class ArtworkHoverPlayButton final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHoverSeconds = 0.15;
    static constexpr double kGlyphScale = 0.38;

    // The button filling the circle inscribed in rect; hoverAmount 0 (rest) to 1 (hovered).
    static void paint(QPainter& painter, const QRectF& rect, double hoverAmount, const ThemeTokens& tokens);
    // Whether the point lies on the circle inscribed in rect.
    static bool hitTest(const QRectF& rect, const QPointF& point);

    ArtworkHoverPlayButton(Scheduler& scheduler, double diameter, std::function<void()> action, QWidget* parent = nullptr);

    // Told true when the pointer enters the button and false when it leaves, after the button's own state.
    void setOnHoverChange(std::function<void(bool)> onHoverChange) { m_onHoverChange = std::move(onHoverChange); }
    void setTokens(const ThemeTokens& tokens);
    // The fade of the overlay holding it, applied over its own drawing.
    void setOverlayOpacity(double opacity);
    double diameter() const noexcept { return m_diameter; }
    bool isPlayButtonHovered() const noexcept { return m_hover.isOn(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void setHovered(bool hovered);

    Scheduler& m_scheduler;
    double m_diameter;
    std::function<void()> m_action;
    std::function<void(bool)> m_onHoverChange;
    ThemeTokens m_tokens;
    ArtworkHoverFade m_hover{kHoverSeconds};
    ArtworkHoverFrameTicker m_ticker;
    double m_overlayOpacity = 1;
    bool m_armed = false;
};

class ArtworkHoverFavouriteButton final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kFavouriteSeconds = 0.15;

    // The heart centred in rect; favouritedAmount 0 (outline, white) to 1 (filled, accent).
    static void paint(QPainter& painter, const QRectF& rect, double favouritedAmount, const ThemeTokens& tokens);
    // The whole square frame takes the click.
    static bool hitTest(const QRectF& rect, const QPointF& point) { return rect.contains(point); }
    static QString accessibleLabel(bool isFavourited);

    ArtworkHoverFavouriteButton(Scheduler& scheduler, bool isFavourited, std::function<void()> action, double diameter,
                                QWidget* parent = nullptr);

    void setOnHoverChange(std::function<void(bool)> onHoverChange) { m_onHoverChange = std::move(onHoverChange); }
    void setTokens(const ThemeTokens& tokens);
    void setOverlayOpacity(double opacity);
    // A change animates from the heart shown now.
    void setFavourited(bool isFavourited);
    bool isFavourited() const noexcept { return m_favourited.isOn(); }
    double diameter() const noexcept { return m_diameter; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    Scheduler& m_scheduler;
    double m_diameter;
    std::function<void()> m_action;
    std::function<void(bool)> m_onHoverChange;
    ThemeTokens m_tokens;
    ArtworkHoverFade m_favourited;
    ArtworkHoverFrameTicker m_ticker;
    double m_overlayOpacity = 1;
    bool m_armed = false;
};

} // namespace kavro
