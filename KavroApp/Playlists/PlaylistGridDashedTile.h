// A grid-sized invitation tile: an empty cover with a dashed edge and a round badge holding a symbol,
// then a title (two lines at most, after the "sparkles" symbol) and a subtitle that wraps. Hover
// tints the fill and the edge with the accent and grows the badge to 106 %, eased over 0.22 s; a
// click drops the hover look first, then runs the action. The cover's fill and dashed edge are
// painted once per size and colour and blitted. Main thread.
#pragma once

#include <functional>
#include <QAbstractButton>

#include "KavroTheme/ThemeTokens.h"

class QVariantAnimation;

namespace kavro {

class PlaylistGridDashedTile final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double kTitleSpacing = 8;
    static constexpr double kBadgeSide = 52;
    static constexpr int kHoverMilliseconds = 220;

    PlaylistGridDashedTile(QString title, QString subtitle, QString systemImage, std::function<void()> action,
                           QWidget* parent = nullptr);

    void setTokens(const ThemeTokens& tokens);
    bool isHovered() const noexcept { return m_hovered; }
    // 0 resting .. 1 hovered, as drawn now.
    double hoverProgress() const noexcept { return m_progress; }
    const QString& title() const noexcept { return m_title; }
    const QString& subtitle() const noexcept { return m_subtitle; }

    // The tile's height at a width: the square cover, the title (at most two lines) and the subtitle.
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

    // The edge and fill at a hover progress (0 or 1 in the resting and hovered looks).
    static QColor fillColor(const ThemeTokens& tokens, double hover);
    static QColor strokeColor(const ThemeTokens& tokens, double hover);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);
    QRect titleRect(int width) const;

    QString m_title;
    QString m_subtitle;
    QString m_systemImage;
    std::function<void()> m_action;
    ThemeTokens m_tokens;
    bool m_hovered = false;
    double m_progress = 0;
    QVariantAnimation* m_animation = nullptr; // child
};

} // namespace kavro
