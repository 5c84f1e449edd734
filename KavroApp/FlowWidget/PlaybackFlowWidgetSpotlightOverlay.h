// The one-time card that introduces the floating widget: a "New" badge and a two-colour title, a
// switch that turns the widget on in place, a drawn desktop whose screen shows a looping miniature
// of the widget while the switch is on, and two ways out ("Customize in Settings", "Maybe later").
// Centred over a dimmed main window; a click on the dim or Escape counts as "Maybe later". The card
// decides nothing: the presenter backs the switch and the two actions and removes the card. Main
// thread.
#pragma once

#include "KavroApp/Theme/CardOverlay.h"
#include "KavroTheme/ColorScheme.h"
#include "KavroTheme/ThemeTokens.h"

#include <functional>
#include <QWidget>

class QLabel;
class QVariantAnimation;

namespace kavro {

class MotionPreference;
class Scheduler;
class SpotlightFlowWidgetPreview;
class ThemeController;

// A spotlight card's surface: the theme's surface colour, rounded, with a half-strength border; a
// press on it never reaches the dim behind. Its overlay draws the shadow (shadow()).
class SpotlightCard final : public QWidget {
    Q_OBJECT
public:
    SpotlightCard(ThemeController& theme, int width, QWidget* parent);
    static CardOverlay::CardShadow shadow();
    // The cards' two ways out: the full-width primary action and the quiet text one below it.
    static CardActionButton::Look primaryActionLook(const ThemeTokens& tokens);
    static CardActionButton::Look secondaryActionLook(const ThemeTokens& tokens);

protected:
    void mousePressEvent(QMouseEvent*) override {}
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeController& m_theme;
};

// A small painted on/off switch.
class SpotlightSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit SpotlightSwitch(QWidget* parent = nullptr);
    void setTheme(const ThemeTokens& tokens) { m_tokens = tokens, update(); }
    QSize sizeHint() const override { return {28, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeTokens m_tokens;
};

// The drawn monitor: a workspace column beside a code editor showing the widget view's own
// structure, and, while the widget is on, the widget miniature rising in at the bottom centre.
// Decorative: one accessible element, no controls.
class SpotlightDisplayMock final : public QWidget {
    Q_OBJECT
public:
    enum class CodeTokenStyle { plain, keyword, typeName, functionName };
    struct CodeToken {
        QString text;
        CodeTokenStyle style;
    };
    static constexpr double standHeight = 17; // neck 11, foot 5, 1 apart from the screen
    static constexpr double workspaceWidth = 92;
    static constexpr double transitionSeconds = 0.2;
    static constexpr double miniatureBottomInset = 8;

    SpotlightDisplayMock(Scheduler& scheduler, MotionPreference& motion, int widgetCodeLineCount, QWidget* parent = nullptr);

    void setTheme(const ThemeTokens& tokens, ColorScheme scheme);
    void setWidgetEnabled(bool enabled);
    bool widgetEnabled() const noexcept { return m_enabled; }
    int widgetCodeLineCount() const noexcept { return m_lineCount; }

    // The eleven lines of the editor, token by token.
    static const QList<QList<CodeToken>>& codeLines();
    static QString fileLabel();
    static QColor codeColor(CodeTokenStyle style, const ThemeTokens& tokens, ColorScheme scheme);
    // The fixed shades of the bezel and the window chrome.
    static QColor bezelBlack(ColorScheme scheme);
    static QColor chromeGrey(ColorScheme scheme);

    // Rectangles in the mock's coordinates: the screen assembly, its glass and the contents.
    QRectF screenAssemblyRect() const;
    QRectF glassRect() const;
    QRectF screenContentsRect() const;
    SpotlightFlowWidgetPreview* miniature() const { return m_miniature; }
    // The bottom of the miniature's bar (its frame's bottom edge) in the mock's coordinates.
    double miniatureBottom() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeMiniature();
    void paintEditor(QPainter& painter, const QRectF& rect) const;

    MotionPreference& m_motion;
    ThemeTokens m_tokens;
    ColorScheme m_scheme = ColorScheme::Dark;
    int m_lineCount;
    bool m_enabled = false;
    SpotlightFlowWidgetPreview* m_miniature;
    QVariantAnimation* m_presence;
};

class PlaybackFlowWidgetSpotlightOverlay final : public CardOverlay {
    Q_OBJECT
public:
    static constexpr int cardWidth = 400;
    static constexpr int cardInset = 22;
    static constexpr int mockHeight = 224;
    static constexpr int widgetCodeLineCount = 11;

    PlaybackFlowWidgetSpotlightOverlay(ThemeController& theme, Scheduler& scheduler, MotionPreference& motion, QWidget* parent);

    // The switch's binding: read on every refresh, written when the user flips it.
    std::function<bool()> widgetEnabled;
    std::function<void(bool)> setWidgetEnabled;
    std::function<void()> onCustomizeInSettings;
    // Also run by a click on the dim and by Escape.
    std::function<void()> onMaybeLater;

    // Reads the binding again (after the stored setting changed).
    void refresh();

    SpotlightSwitch* widgetSwitch() const { return m_switch; }
    SpotlightDisplayMock* displayMock() const { return m_mock; }
    CardActionButton* customizeButton() const { return m_customize; }
    CardActionButton* maybeLaterButton() const { return m_maybeLater; }
    QLabel* titleLabel() const { return m_title; }

private:
    void applyTheme();

    ThemeController& m_theme;
    SpotlightSwitch* m_switch = nullptr;
    SpotlightDisplayMock* m_mock = nullptr;
    CardActionButton* m_customize = nullptr;
    CardActionButton* m_maybeLater = nullptr;
    QLabel* m_badgeIcon = nullptr;
    QLabel* m_badgeText = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_switchLabel = nullptr;
};

} // namespace kavro
