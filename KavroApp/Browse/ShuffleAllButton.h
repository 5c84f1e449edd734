// The "Shuffle all" button of detail headers: the shuffle symbol and the label in the host's font,
// with no bezel, drawn in a colour that follows the theme, the host's optional accent, the hover and
// whether it is enabled (foregroundColor). Hover eases in and out over 0.15 s; a disabled button
// takes no hover. A host with nothing to shuffle disables it. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QColor>
#include <QPushButton>

#include "KavroTheme/ThemeTokens.h"

class QVariantAnimation;

namespace kavro {

class ShuffleAllButton final : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kHoverMilliseconds = 150;

    explicit ShuffleAllButton(QWidget* parent = nullptr);

    void setAction(std::function<void()> action) { m_action = std::move(action); }
    void setAccentColor(std::optional<QColor> color);
    const std::optional<QColor>& accentColor() const noexcept { return m_accent; }
    void setTokens(const ThemeTokens& tokens);
    bool isHovered() const noexcept { return m_hovered; }

    // The label colour: with an accent, the accent (hovered), 82 % (resting) or 38 % (disabled);
    // without, foreground at 78 % (hovered), muted (resting) or muted at 38 % (disabled).
    static QColor foregroundColor(const ThemeTokens& tokens, bool isEnabled, const std::optional<QColor>& accent,
                                  bool isHovered);
    // The colour drawn now (mid-animation it lies between the resting and the hovered colour).
    QColor currentColor() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);
    void restyle();

    std::function<void()> m_action;
    std::optional<QColor> m_accent;
    std::optional<ThemeTokens> m_tokens;
    bool m_hovered = false;
    double m_hoverProgress = 0; // 0 resting .. 1 hovered
    QVariantAnimation* m_hoverAnimation = nullptr; // child
};

} // namespace kavro
