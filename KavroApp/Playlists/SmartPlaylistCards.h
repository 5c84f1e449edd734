// The two large card buttons of the smart playlist screens: a decision card that leads to a next
// step (icon tile, title, wrapping subtitle, chevron) and a selectable card that stands for one
// option of a choice (filled check mark when chosen, empty circle otherwise). A card only reports a
// press through its action; the screen decides what it means and which card is selected. Hover eases
// the edge over 0.2 s, at once under reduced motion. Main thread.
#pragma once

#include <functional>
#include <QAbstractButton>

#include "KavroTheme/ThemeTokens.h"

namespace kavro {

class ButtonStateFade;
class MotionPreference;

// Frame and text of both cards: a row padded 16 with the icon tile, the title over the subtitle
// (which wraps and makes the card taller, never cut), and a trailing symbol; 14 between them.
class SmartPlaylistCard : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double kHoverSeconds = 0.2;
    static constexpr int kPadding = 16;
    static constexpr int kSpacing = 14;
    static constexpr int kTextSpacing = 4;
    static constexpr double kCornerRadius = 12;

    // The colours, edge and trailing symbol a card is drawn with.
    struct Look {
        QColor iconColor;
        QColor iconTileFill;
        QColor cardFill;
        QColor edge;
        double edgeWidth = 1;
        QColor trailingColor;
        QString trailingSymbol;
    };


    void setTokens(const ThemeTokens& tokens);
    const ThemeTokens& tokens() const noexcept { return m_tokens; }
    const QString& title() const noexcept { return m_title; }
    const QString& subtitle() const noexcept { return m_subtitle; }
    const QString& symbol() const noexcept { return m_symbol; }
    bool isHovered() const noexcept { return m_hovered; }
    // 0 resting .. 1 hovered, as drawn now.
    double hoverProgress() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The narrowest card whose title shows whole on its line.
    int titleFittingWidth() const;

protected:
    SmartPlaylistCard(QString title, QString subtitle, QString symbol, std::function<void()> action,
                      MotionPreference& motion, QWidget* parent);

    virtual Look look(double hover) const = 0;
    virtual int iconTileSide() const = 0;
    virtual double iconTileRadius() const = 0;
    virtual int iconSymbolSide() const = 0;
    virtual int trailingSymbolSide() const = 0;

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int textWidth(int width) const;
    int subtitleHeight(int textWidth) const;

    QString m_title;
    QString m_subtitle;
    QString m_symbol;
    std::function<void()> m_action;
    ThemeTokens m_tokens;
    bool m_hovered = false;
    ButtonStateFade* m_fade; // child
};

class SmartPlaylistDecisionCard final : public SmartPlaylistCard {
    Q_OBJECT
public:
    SmartPlaylistDecisionCard(QString title, QString subtitle, QString symbol, std::function<void()> action,
                              MotionPreference& motion, QWidget* parent = nullptr);

    // The edge: border at 50 % resting, accent at 55 % hovered.
    static QColor edgeColor(const ThemeTokens& tokens, double hover);

protected:
    Look look(double hover) const override;
    int iconTileSide() const override { return 40; }
    double iconTileRadius() const override { return 10; }
    int iconSymbolSide() const override;
    int trailingSymbolSide() const override;
};

class SmartPlaylistSelectableCard final : public SmartPlaylistCard {
    Q_OBJECT
public:
    SmartPlaylistSelectableCard(QString title, QString subtitle, QString symbol, bool isSelected,
                                std::function<void()> action, MotionPreference& motion, QWidget* parent = nullptr);

    bool isSelected() const noexcept { return m_selected; }
    // The screen recomputes this on every change of its own state.
    void setSelected(bool selected);

    // The look for a selection and hover (0..1); selection wins over hover.
    static Look lookFor(const ThemeTokens& tokens, bool selected, double hover);

protected:
    Look look(double hover) const override { return lookFor(tokens(), m_selected, hover); }
    int iconTileSide() const override { return 44; }
    double iconTileRadius() const override { return 11; }
    int iconSymbolSide() const override;
    int trailingSymbolSide() const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_selected;
};

// The columns of the grid of decision cards at a content width: ⌊(width + 12) / 232⌋, 2 to 4.
int filterPickerColumns(double width);

} // namespace kavro
