// The small controls of the browse toolbars: the 26-point circular icon button (play, shuffle, the
// compact search button, bulk actions), its face drawn alone as the label of the sort menus, and a
// red-tinted text button for destructive bulk actions. Colours come from the theme's tokens, with
// fixed strength factors per state; hover fades over 0.1 s (at once under reduced motion) and shows
// the pointing hand. Main thread.
#pragma once

#include <QAbstractButton>
#include <QPointF>
#include <QVariantAnimation>

#include "KavroTheme/ThemeTokens.h"

namespace kavro {

class MotionPreference;

enum class BrowseToolbarIconAccent { neutral, destructive };

// The three colours of an icon face in one state.
struct BrowseToolbarIconColors {
    QColor backgroundFill;
    QColor borderColor;
    QColor foregroundColor;
    bool operator==(const BrowseToolbarIconColors&) const = default;
};

namespace BrowseToolbarIconLabel {

constexpr double kSide = 26;
// The token's colour with its own opacity multiplied by the factor (capped at fully opaque).
QColor strengthened(const QColor& token, double factor);
BrowseToolbarIconColors colors(const ThemeTokens& theme, bool enabled, BrowseToolbarIconAccent accent, bool hovered);
// Optical centring: "play.fill" half a point right, "shuffle" a quarter point up, others none.
QPointF symbolOffset(const QString& systemName);
// Draws the face (circle, its inner border 1 wide when enabled, the symbol) in a 26-point square at
// `topLeft`; `hoverProgress` blends the plain (0) and hovered (1) colours.
void paint(QPainter& painter, QPointF topLeft, const ThemeTokens& theme, const QString& systemName, bool enabled,
           BrowseToolbarIconAccent accent, double iconPointSize, double hoverProgress);

} // namespace BrowseToolbarIconLabel

// Hover state that fades between 0 and 1 over `seconds`, at once under reduced motion.
class BrowseToolbarHoverFade final : public QObject {
    Q_OBJECT
public:
    BrowseToolbarHoverFade(QWidget* target, double seconds);
    bool isHovered() const noexcept { return m_hovered; }
    double progress() const noexcept { return m_progress; }
    void setHovered(bool hovered);

private:
    QWidget* m_target;
    QVariantAnimation m_animation;
    bool m_hovered = false;
    double m_progress = 0;
};

class BrowseToolbarIconButton final : public QAbstractButton {
    Q_OBJECT
public:
    BrowseToolbarIconButton(QString systemName, bool enabled, BrowseToolbarIconAccent accent, QString accessibilityLabel,
                            QWidget* parent = nullptr);

    void setTokens(const ThemeTokens& tokens);
    const QString& systemName() const noexcept { return m_systemName; }
    BrowseToolbarIconAccent accent() const noexcept { return m_accent; }
    bool isHovered() const noexcept { return m_hover.isHovered(); }
    // The colours drawn now (the settled hover state).
    BrowseToolbarIconColors currentColors() const;
    QSize sizeHint() const override { return {26, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override; // the circle

private:
    QString m_systemName;
    BrowseToolbarIconAccent m_accent;
    ThemeTokens m_tokens;
    BrowseToolbarHoverFade m_hover;
};

class BrowseToolbarDestructiveButton final : public QAbstractButton {
    Q_OBJECT
public:
    // The title is shown as given; without a symbol the title stands alone.
    BrowseToolbarDestructiveButton(QString title, QString systemName, QWidget* parent = nullptr);
    void setTokens(const ThemeTokens& tokens);
    QSize sizeHint() const override;
    bool isHovered() const noexcept { return m_hover.isHovered(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_systemName;
    ThemeTokens m_tokens;
    BrowseToolbarHoverFade m_hover;
};

} // namespace kavro
