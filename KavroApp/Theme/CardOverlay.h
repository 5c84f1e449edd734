// The frame of a card shown over the main window's content: a scrim over the whole host that a
// click closes, the card centred on it, and Escape to close. The overlay never clears what it shows:
// every close goes through onDismiss and the host decides. Also the painted buttons and text links
// the cards share. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QWidget>

namespace kavro {

class CardOverlay : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double fadeOpacity READ fadeOpacity WRITE setFadeOpacity)
public:
    explicit CardOverlay(QWidget* parent);
    ~CardOverlay() override;

    // Called on every wish to close: scrim click, Escape, the close button, and after the card's actions.
    std::function<void()> onDismiss;
    void dismiss();

    // A box in a window of its own over another (an alert that lets playback go on) holds that
    // window's shortcuts, menu commands and menu bar while it shows, as a card over it does; the
    // box's own controls and Quit still act.
    static void holdWindowKeys(QWidget* box);
    // True while a card or such a box holds the keys of the widget's window, or the widget is in
    // such a box: the window's own keys wait, and the card's controls take theirs.
    static bool holdsKeysOf(const QWidget* widget);
    // Puts the rule above between every shortcut and its action, before any card or box exists:
    // a modal box over any window holds the shortcuts of every other one.
    static void gateShortcuts();

    QWidget* card() const { return m_card; }
    // Puts the focus in the card, on the control set below or else its first, unless it is in it
    // already or in a card over the whole of this one's host; the control that had it gets it back
    // when the overlay hides.
    void takeFocus();
    void setInitialFocus(QWidget* control) { m_initialFocus = control; }
    // The control the keys go back to as the overlay hides, when not the one takeFocus took them from.
    void returnFocusTo(QWidget* control) { m_returnFocus = control; }
    // The scrim's colour, drawn over the whole overlay.
    void setScrimColor(const QColor& color);
    // A soft shadow under the card's rounded shape, drawn by the overlay from a cached image: a
    // shadow effect on the card itself would re-render and blur the whole card for any child's frame.
    struct CardShadow {
        double blurRadius = 0;
        QPointF offset;
        QColor color;
        double cornerRadius = 0;
    };
    void setCardShadow(const CardShadow& shadow);
    // How far the overlay has faded in (0 to 1): the scrim and shadow are painted at this opacity
    // and the card through an opacity effect of its own while under 1. An effect on the whole
    // overlay would render the window-sized overlay into a pixmap for every frame of the fade.
    void setFadeOpacity(double opacity);
    double fadeOpacity() const noexcept { return m_fade; }

protected:
    // The card (made by the subclass) is centred and sized to its height for its fixed width.
    void setCard(QWidget* card);
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    // Tab and Shift+Tab go round the card's controls only: the window behind is out of reach.
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void placeCard();

private:
    QWidget* m_card = nullptr;
    QPointer<QWidget> m_initialFocus;
    QPointer<QWidget> m_returnFocus;
    QColor m_scrim;
    bool m_pressedOnScrim = false;
    std::optional<CardShadow> m_shadow;
    QImage m_shadowImage; // for m_shadowSize at the image's device pixel ratio
    QSize m_shadowSize;
    double m_fade = 1.0;
};

// A painted button: an optional symbol and a title on a rounded fill with an inner border.
class CardActionButton final : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QColor foreground;
        QColor fill;
        QColor border;
        double horizontalInset = 12;
        double verticalInset = 8;
        double cornerRadius = 8;
        QFont font;
        double pressedOpacity = 1;
    };
    CardActionButton(const QString& objectName, const QString& title, const QString& symbol, QWidget* parent);
    void setLook(const Look& look);
    const Look& look() const noexcept { return m_look; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    Look m_look;
};

// A text line (with an optional leading symbol) across its width that is clickable as a whole.
class CardTextLink final : public QAbstractButton {
    Q_OBJECT
public:
    CardTextLink(const QString& objectName, const QString& symbol, QWidget* parent);
    void setLook(const QFont& font, const QColor& color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QFont m_font;
    QColor m_color;
};

} // namespace kavro
