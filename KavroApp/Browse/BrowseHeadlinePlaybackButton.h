// The capsule buttons of the browse headline: "Play" and "Shuffle All" (a symbol and a short title)
// and the headline's menu button, which shares their look. As tall as one line of the headline
// title (the row height the headline gives), as wide as the content. Main thread.
#pragma once

#include <functional>
#include <QPushButton>

#include "KavroTheme/ThemeTokens.h"

namespace kavro {

class ButtonStateFade;
class MotionPreference;

// The look of each state; pure.
struct BrowseHeadlinePlaybackButtonStyle {
    struct Look {
        QColor label;
        QColor fill;
        QColor wash; // transparent: none
        QColor outline;
        double opacity = 1;
        friend bool operator==(const Look&, const Look&) = default;
    };
    static Look look(bool enabled, bool hovered, bool pressed, const ThemeTokens& tokens);
    static constexpr double kHoverSeconds = 0.12;
    static constexpr double kPressSeconds = 0.08;
};

// A capsule with a symbol and an optional title, drawn with the style above. Hover counts only while
// enabled; the pointing hand shows over it in every state.
class BrowseHeadlineCapsuleButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr double kSymbolEdge = 14;
    static constexpr double kSymbolTitleSpacing = 7;
    static constexpr double kTitlePointSize = 14;

    void setTokens(const ThemeTokens& tokens);
    void setRowHeight(double rowHeight);
    double rowHeight() const noexcept { return m_rowHeight; }
    bool isHovered() const noexcept { return m_hovered; }
    BrowseHeadlinePlaybackButtonStyle::Look currentLook() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    BrowseHeadlineCapsuleButton(const QString& title, const QString& systemImage, double horizontalPadding,
                                bool alwaysEnabledLook, double rowHeight, MotionPreference& motion, QWidget* parent);

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void syncHover();
    bool looksEnabled() const { return m_alwaysEnabledLook || isEnabled(); }

    QString m_title;
    QString m_systemImage;
    double m_horizontalPadding;
    bool m_alwaysEnabledLook;
    double m_rowHeight;
    ThemeTokens m_tokens;
    bool m_pointerInside = false;
    bool m_hovered = false;
    ButtonStateFade* m_fade;
};

class BrowseHeadlinePlaybackButton final : public BrowseHeadlineCapsuleButton {
    Q_OBJECT
public:
    static constexpr double kHorizontalPadding = 18;

    BrowseHeadlinePlaybackButton(const QString& title, const QString& systemImage, const QString& accessibilityLabel,
                                 bool isEnabled, double rowHeight, std::function<void()> action,
                                 QWidget* parent = nullptr);
    BrowseHeadlinePlaybackButton(const QString& title, const QString& systemImage, const QString& accessibilityLabel,
                                 bool isEnabled, double rowHeight, std::function<void()> action,
                                 MotionPreference& motion, QWidget* parent = nullptr);
};

} // namespace kavro
