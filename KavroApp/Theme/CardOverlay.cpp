#include "KavroApp/Theme/CardOverlay.h"

#include "KavroApp/Support/ImageBlur.h"
#include "KavroApp/Support/PageFocus.h"
#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeAssets.h"

#include <algorithm>
#include <cmath>
#include <QAccessible>
#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kavro {

namespace {

// The card shown over a window, if one is (other than one going away).
CardOverlay* shownCard(QWidget* window, const CardOverlay* leaving = nullptr)
{
    if (!window)
        return nullptr;
    for (CardOverlay* overlay : window->findChildren<CardOverlay*>())
        if (overlay != leaving && overlay->isVisible() && overlay->window() == window)
            return overlay;
    return nullptr;
}

// The boxes of their own that hold the keys of the window under them while they show.
QList<QPointer<QWidget>>& heldBoxes()
{
    static QList<QPointer<QWidget>> boxes;
    return boxes;
}

// What holds a window's keys: a card shown over it, or a box of its own shown over it (other than
// one going away).
QWidget* keyHolder(QWidget* window, const QWidget* leaving = nullptr)
{
    if (!window)
        return nullptr;
    if (CardOverlay* card = shownCard(window, qobject_cast<const CardOverlay*>(leaving)))
        return card;
    for (const QPointer<QWidget>& box : heldBoxes())
        if (box && box != leaving && box->isVisible() && box->parentWidget() && box->parentWidget()->window() == window)
            return box;
    return nullptr;
}

// The box the keys stand in, if the active window is one: a modal box or one that holds keys.
QWidget* activeBox()
{
    QWidget* active = QApplication::activeWindow();
    if (!active || !active->isVisible())
        return nullptr;
    return active->isModal() || heldBoxes().contains(active) ? active : nullptr;
}

// The widget a shortcut or menu command belongs to: a QShortcut's parent, the widget an action
// was made for (a menu's actions are the window's that holds the bar), or a button's mnemonic.
QWidget* shortcutOwner(QObject* target)
{
    if (auto* widget = qobject_cast<QWidget*>(target))
        return widget;
    for (QObject* up = target ? target->parent() : nullptr; up; up = up->parent())
        if (auto* widget = qobject_cast<QWidget*>(up))
            return widget;
    return nullptr;
}

// While a card is up, the window's shortcuts and menu commands wait: only the card's own controls
// take keys, as under a modal dialog. Qt blocks those of a window behind a modal dialog itself,
// but a card is a child of the window it covers.
class CardShortcutGate final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            if (key->key() == m_pressedKey)
                m_releaseStamp = key->timestamp();
            return false;
        }
        if (event->type() == QEvent::WindowActivate && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
            giveTheBoxItsKeysBack(static_cast<QWidget*>(watched));
            return false;
        }
        if (event->type() == QEvent::KeyPress)
            return repeatPastItsPlace(static_cast<const QKeyEvent*>(event))
                   || heldChordOnAButton(watched, static_cast<const QKeyEvent*>(event))
                   || heldChordInAMenu(watched, static_cast<const QKeyEvent*>(event));
        if (event->type() != QEvent::Shortcut || !(qobject_cast<QShortcut*>(watched) || qobject_cast<QAction*>(watched)
                                                   || qobject_cast<QWidget*>(watched)))
            return false;
        // Quit is the way out of any state: it ends the app the card belongs to, acting on nothing behind it.
        if (auto* action = qobject_cast<QAction*>(watched); action && action->menuRole() == QAction::QuitRole)
            return false;
        QWidget* owner = shortcutOwner(watched);
        // An open menu (or any popup) has the keys until it closes: a shortcut acting behind it put
        // the Remove sheet under the menu, whose Play then played behind the sheet. Only the popup's
        // own shortcuts act; its arrows, Return, Escape and letters reach it as key presses.
        if (QWidget* popup = QApplication::activePopupWidget())
            return qobject_cast<QAction*>(watched) || !owner || (owner != popup && !popup->isAncestorOf(owner));
        const auto heldBy = [owner](const QWidget* holder) { return holder && owner != holder && !holder->isAncestorOf(owner); };
        for (QWidget* window : {owner ? owner->window() : nullptr, QApplication::activeWindow()})
            if (heldBy(keyHolder(window)))
                return true;
        // A box with the keys (an alert or sheet over any window) holds every shortcut not its own:
        // Qt holds only those of the window a window-modal box covers, and the player's shortcuts
        // belong to the main window's menus.
        return heldBy(activeBox());
    }

private:
    // A click on a window a modal box blocks (the main window beside the tag editor) makes the
    // desktop activate it, and the keys went to it, where they could do nothing while the box
    // waited unseen. The box takes the activation back, with the keys where they were in it.
    static void giveTheBoxItsKeysBack(QWidget* window)
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == window || !modal->isVisible())
            return;
        for (QWidget* up = window->parentWidget(); up; up = up->parentWidget())
            if (up == modal)
                return; // a window of the box's own
        bool blocked = modal->windowModality() == Qt::ApplicationModal;
        for (QWidget* up = modal->parentWidget(); up && !blocked; up = up->parentWidget())
            blocked = up->window() == window;
        if (!blocked)
            return;
        QTimer::singleShot(0, modal, [modal] {
            if (modal->isVisible() && QApplication::activeModalWidget() == modal && !modal->isActiveWindow()) {
                modal->raise();
                modal->activateWindow();
            }
        });
    }

    // What has the keys now: an open menu, a box, or a card over the window with the focus.
    static QWidget* keysPlace()
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            return popup;
        if (QWidget* box = activeBox())
            return box;
        QWidget* focus = QApplication::focusWidget();
        return focus ? keyHolder(focus->window()) : nullptr;
    }

    // A held Return or Space repeats: the first press answers a box, menu or card, and its repeats
    // must not act on what comes up after it. Holding Return on "Keep Editing" saved the edit the
    // user kept, and on the Remove sheet's Cancel played the song behind. Repeats act only where the
    // first press did; once that place is gone (or another holds the keys) they wait for a new press.
    bool repeatPastItsPlace(const QKeyEvent* key)
    {
        // Each widget up the chain sees the same press: it reads the same every time.
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
        case Qt::Key_Select:
            break;
        default:
            m_pressedKey = 0;
            return false;
        }
        // X sends a held key as release and press pairs sharing one time stamp, marked as a repeat
        // only when both were read together (a synthesised event has no time at all).
        const bool repeat = key->key() == m_pressedKey
                            && (key->isAutoRepeat() || (key->timestamp() != 0 && key->timestamp() == m_releaseStamp));
        QWidget* place = keysPlace();
        if (!repeat) {
            m_pressedKey = key->key();
            m_pressPlace = place;
            m_pressedInPlace = place != nullptr;
            return false;
        }
        return m_pressedInPlace ? !place || place != m_pressPlace.data() : place != nullptr;
    }

    int m_pressedKey = 0;
    quint64 m_releaseStamp = 0;
    QPointer<QWidget> m_pressPlace;
    bool m_pressedInPlace = false;

    // A chord the window's shortcuts would take (Ctrl+Right for the next song) finds none under a
    // card or box, and a button would read it as its plain key: an arrow took the keys to "Remove"
    // and Ctrl+Space pressed it. Shift+arrow (a selection's extent) and Meta+Tab (the desktop's
    // window switch) moved them as the plain key does. Under a card or box such a chord acts on none
    // of its buttons: the keys, and with them the default, stay on the safe choice.
    static bool heldChordOnAButton(QObject* watched, const QKeyEvent* key)
    {
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !(isPlayersChord(key) || isMovingChord(key)))
            return false;
        const QWidget* box = activeBox();
        return CardOverlay::holdsKeysOf(button) || (box && (box == button || box->isAncestorOf(button)));
    }

    // An open menu reads such a chord as its plain key too: Ctrl+Return chose the item the keys
    // stood on ("Delete Playlist" deletes at once), Ctrl+Down moved to the next one.
    static bool heldChordInAMenu(QObject* watched, const QKeyEvent* key)
    {
        auto* menu = qobject_cast<QMenu*>(watched);
        return menu && menu->isVisible() && QApplication::activePopupWidget() && isPlayersChord(key);
    }

    // Shift on an arrow, Meta on Tab: a button would move the keys as on the plain key.
    static bool isMovingChord(const QKeyEvent* key)
    {
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            return key->modifiers() & Qt::ShiftModifier;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return key->modifiers() & Qt::MetaModifier;
        default:
            return false;
        }
    }

    // Ctrl, Alt or Meta held on a key a button or menu takes as its own: an arrow, Space or Return.
    static bool isPlayersChord(const QKeyEvent* key)
    {
        if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Space:
        case Qt::Key_Select:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return true;
        default:
            return false;
        }
    }
};

// The menu bar of the window a card covers: greyed while the card is up, since none of its
// commands can act then.
void holdMenuBar(QWidget* window, bool shown, const QWidget* leaving)
{
    auto* main = qobject_cast<QMainWindow*>(window);
    QMenuBar* bar = main ? qobject_cast<QMenuBar*>(main->menuWidget()) : nullptr;
    if (!bar)
        return;
    static const char* const held = "kavroHeldByCard";
    if (shown && !bar->property(held).toBool()) {
        if (!bar->isEnabled())
            return;
        bar->setProperty(held, true);
        bar->setEnabled(false);
    } else if (!shown && bar->property(held).toBool() && !keyHolder(main, leaving)) {
        bar->setProperty(held, false);
        bar->setEnabled(true);
    }
}

void installShortcutGate()
{
    static const bool gated = [] {
        qApp->installEventFilter(new CardShortcutGate(qApp));
        return true;
    }();
    Q_UNUSED(gated);
}

// Greys and frees the menu bar of the window under a held box as the box shows and hides.
class HeldBoxWatch final : public QObject {
public:
    HeldBoxWatch(QWidget* box, QWidget* window) : QObject(box), m_box(box), m_window(window) {}
    ~HeldBoxWatch() override
    {
        if (m_window)
            holdMenuBar(m_window, false, m_box);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (m_window && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
            holdMenuBar(m_window, event->type() == QEvent::Show, event->type() == QEvent::Hide ? m_box : nullptr);
        return false;
    }

private:
    QWidget* m_box;
    QPointer<QWidget> m_window;
};

} // namespace

CardOverlay::CardOverlay(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoMousePropagation);
    installShortcutGate();
}

CardOverlay::~CardOverlay()
{
    holdMenuBar(window(), false, this);
}

void CardOverlay::holdWindowKeys(QWidget* box)
{
    if (!box || !box->parentWidget() || heldBoxes().contains(box))
        return;
    installShortcutGate();
    heldBoxes().removeAll(nullptr);
    heldBoxes().append(box);
    box->installEventFilter(new HeldBoxWatch(box, box->parentWidget()->window()));
    if (box->isVisible())
        holdMenuBar(box->parentWidget()->window(), true, nullptr);
}

void CardOverlay::gateShortcuts() { installShortcutGate(); }

bool CardOverlay::holdsKeysOf(const QWidget* widget)
{
    if (!widget)
        return false;
    if (keyHolder(widget->window()))
        return true;
    for (const QPointer<QWidget>& box : heldBoxes())
        if (box && box->isVisible() && (box == widget || box->isAncestorOf(widget)))
            return true;
    return false;
}

void CardOverlay::dismiss()
{
    if (onDismiss)
        onDismiss();
}

void CardOverlay::setScrimColor(const QColor& color)
{
    m_scrim = color;
    update();
}

void CardOverlay::setCardShadow(const CardShadow& shadow)
{
    m_shadow = shadow;
    m_shadowImage = {};
    update();
}

void CardOverlay::setFadeOpacity(double opacity)
{
    m_fade = std::clamp(opacity, 0.0, 1.0);
    if (m_card) {
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(m_card->graphicsEffect());
        if (m_fade < 1.0) {
            if (!fade) {
                fade = new QGraphicsOpacityEffect(m_card);
                m_card->setGraphicsEffect(fade);
            }
            fade->setOpacity(m_fade);
        } else if (fade) {
            m_card->setGraphicsEffect(nullptr);
        }
    }
    update();
}

namespace {

// A card as a screen reader meets it: a modal dialog named by its title and described by its
// question, so moving into it says what opened. Its own accessible name and description, when set,
// come first; else its first two lines of text, as they read on screen.
class CardDialogAccessible final : public QAccessibleWidget {
public:
    explicit CardDialogAccessible(QWidget* card) : QAccessibleWidget(card, QAccessible::Dialog) {}
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name && t != QAccessible::Description)
            return QAccessibleWidget::text(t);
        const QString own = t == QAccessible::Name ? widget()->accessibleName() : widget()->accessibleDescription();
        if (!own.isEmpty())
            return own;
        const QStringList lines = shownLines();
        const int at = t == QAccessible::Name ? 0 : 1;
        return at < lines.size() ? lines.at(at) : QString();
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.modal = true;
        return s;
    }

private:
    QStringList shownLines() const
    {
        QStringList lines;
        for (QLabel* label : widget()->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(widget()) || label->text().trimmed().isEmpty())
                continue;
            const QString text = Qt::mightBeRichText(label->text()) ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                                                                     : label->text();
            if (!text.trimmed().isEmpty())
                lines.append(text.simplified());
        }
        return lines;
    }
};

QAccessibleInterface* cardDialogFactory(const QString&, QObject* object)
{
    // Asked of every object, QtWebEngine's too, whose classes carry no RTTI: qobject_cast only.
    auto* overlay = object ? qobject_cast<CardOverlay*>(object->parent()) : nullptr;
    return overlay && overlay->card() == object ? new CardDialogAccessible(overlay->card()) : nullptr;
}

} // namespace

void CardOverlay::setCard(QWidget* card)
{
    static const bool installed = [] {
        QAccessible::installFactory(cardDialogFactory);
        return true;
    }();
    Q_UNUSED(installed);
    m_card = card;
    // A card built while a reader listened was read as a plain widget before it became this
    // overlay's card: drop that reading, so the next one asks the factory above.
    if (QAccessibleInterface* read = card ? QAccessible::queryAccessibleInterface(card) : nullptr;
        read && read->role() != QAccessible::Dialog)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(read));
    placeCard();
}

void CardOverlay::placeCard()
{
    if (!m_card)
        return;
    const int w = m_card->minimumWidth() > 0 ? m_card->minimumWidth() : m_card->sizeHint().width();
    const int h = m_card->hasHeightForWidth() ? m_card->heightForWidth(w) : m_card->sizeHint().height();
    const QRect placed((width() - w) / 2, std::max(0, (height() - h) / 2), w, h);
    if (placed != m_card->geometry() && m_shadow)
        update(); // the shadow lies outside the card's own rectangle
    m_card->setGeometry(placed);
}

void CardOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCard();
}

void CardOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(m_fade);
    // While it fades, the card's place shows the window through the card alone, as when the whole
    // overlay faded: neither scrim nor shadow darkens it there.
    if (m_fade < 1.0 && m_card && m_card->isVisibleTo(this)) {
        const double radius = m_shadow ? m_shadow->cornerRadius : 0;
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        QPainterPath card;
        card.addRoundedRect(QRectF(m_card->geometry()), radius, radius);
        painter.setClipPath(outside.subtracted(card));
    }
    painter.fillRect(rect(), m_scrim);
    if (!m_shadow || !m_card || !m_card->isVisibleTo(this))
        return;
    // Room for the blur to fade out on every side.
    const int margin = int(std::ceil(m_shadow->blurRadius)) + 2;
    const qreal ratio = devicePixelRatioF();
    if (m_shadowImage.isNull() || m_shadowSize != m_card->size() || m_shadowImage.devicePixelRatio() != ratio) {
        m_shadowSize = m_card->size();
        const QSize logical = m_shadowSize + QSize(2 * margin, 2 * margin);
        m_shadowImage = QImage((QSizeF(logical) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        m_shadowImage.fill(Qt::transparent);
        {
            QPainter shape(&m_shadowImage);
            shape.setRenderHint(QPainter::Antialiasing);
            shape.scale(ratio, ratio);
            shape.setPen(Qt::NoPen);
            shape.setBrush(m_shadow->color);
            shape.drawRoundedRect(QRectF(QPointF(margin, margin), QSizeF(m_shadowSize)), m_shadow->cornerRadius,
                                  m_shadow->cornerRadius);
        }
        // A platform shadow's blur radius is about two standard deviations.
        blurImage(m_shadowImage, m_shadow->blurRadius / 2 * ratio);
        m_shadowImage.setDevicePixelRatio(ratio);
    }
    painter.drawImage(QPointF(m_card->pos()) + m_shadow->offset - QPointF(margin, margin), m_shadowImage);
}

void CardOverlay::mousePressEvent(QMouseEvent* event)
{
    // Clicks that reach the overlay itself landed on the scrim (the card takes its own).
    m_pressedOnScrim = event->button() == Qt::LeftButton;
    event->accept();
}

void CardOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (std::exchange(m_pressedOnScrim, false) && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        dismiss();
}

bool CardOverlay::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest)
        placeCard();
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            event->accept();
            if (event->type() == QEvent::KeyPress)
                dismiss();
            return true;
        }
        const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
        // A Return held with Ctrl, Alt or Shift answers nothing here, neither the card's default nor a
        // window shortcut behind it: Ctrl+Return on Cancel must not remove what the card asks about.
        if (isReturn && held != Qt::NoModifier) {
            event->accept();
            return true;
        }
        // Return presses the button the keys stand on (Cancel cancels); elsewhere it is the card's.
        auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        if (event->type() == QEvent::KeyPress && isReturn && button && isAncestorOf(button) && !button->isCheckable()) {
            event->accept();
            button->click();
            return true;
        }
    }
    return QWidget::event(event);
}

namespace {
// The overlay's controls that Tab can reach, in the window's focus order.
QList<QWidget*> tabStops(QWidget* overlay)
{
    QList<QWidget*> stops;
    for (QWidget* w = overlay->nextInFocusChain(); w && w != overlay; w = w->nextInFocusChain())
        if (overlay->isAncestorOf(w) && w->isVisibleTo(overlay) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
            && !w->focusProxy())
            stops.append(w);
    return stops;
}
} // namespace

bool CardOverlay::focusNextPrevChild(bool next)
{
    if (!isVisible())
        return QWidget::focusNextPrevChild(next);
    const QList<QWidget*> stops = tabStops(this);
    if (stops.isEmpty())
        return true; // the focus stays on the overlay
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    const qsizetype count = stops.size();
    const qsizetype to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    stops.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void CardOverlay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Above everything else of its parent: a floating control of the page under it stays under it.
    raise();
    holdMenuBar(window(), true, nullptr);
    takeFocus();
}

void CardOverlay::takeFocus()
{
    // A modal card takes the focus from the window behind it.
    QWidget* focus = QApplication::focusWidget();
    if (focus == this || (focus && isAncestorOf(focus)))
        return;
    // A sheet over the whole of this card's host (Remove? over the content) keeps the keys: this card
    // takes them when its host asks again, once the sheet is gone.
    for (QWidget* each = focus; each; each = each->parentWidget())
        if (auto* other = qobject_cast<CardOverlay*>(each); other && other->isVisible() && other->parentWidget()
            && other->parentWidget() != parentWidget() && other->parentWidget()->isAncestorOf(this))
            return;
    if (focus && focus->window() == window())
        m_returnFocus = focus;
    const QList<QWidget*> stops = tabStops(this);
    if (m_initialFocus && stops.contains(m_initialFocus.data()))
        m_initialFocus->setFocus(Qt::TabFocusReason);
    else if (stops.isEmpty())
        setFocus(Qt::OtherFocusReason);
    else
        stops.first()->setFocus(Qt::TabFocusReason);
}

void CardOverlay::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    holdMenuBar(window(), false, this);
    QWidget* focus = QApplication::focusWidget();
    if (!m_returnFocus || (focus && focus != this && !isAncestorOf(focus)))
        return;
    // What the card acted on may have replaced the page the focus came from: then into the new page.
    if (m_returnFocus->isVisible())
        m_returnFocus->setFocus(Qt::OtherFocusReason);
    else
        PageFocus::enterInPlaceOf(m_returnFocus);
}

// ---- Buttons ----

CardActionButton::CardActionButton(const QString& objectName, const QString& title, const QString& symbol, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setObjectName(objectName);
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::TabFocus);
    pointerHandContinuousHover(this);
    m_look.font = ThemeAssets::uiFont(12, QFont::Medium);
}

void CardActionButton::setLook(const Look& look)
{
    m_look = look;
    updateGeometry();
    update();
}

QSize CardActionButton::sizeHint() const
{
    const QFontMetricsF metrics(m_look.font);
    double w = metrics.horizontalAdvance(text());
    if (!m_symbol.isEmpty())
        w += 12 + 6;
    const double h = std::max(12.0, metrics.height());
    return QSize(int(std::ceil(w + 2 * m_look.horizontalInset)), int(std::ceil(h + 2 * m_look.verticalInset)));
}

void CardActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        painter.setOpacity(m_look.pressedOpacity);
    if (!isEnabled())
        painter.setOpacity(0.45);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_look.cornerRadius, m_look.cornerRadius);
    painter.fillPath(shape, m_look.fill);
    painter.setPen(QPen(m_look.border, 1));
    painter.drawPath(shape);
    const QFontMetricsF metrics(m_look.font);
    const double textWidth = metrics.horizontalAdvance(text());
    const double contentWidth = textWidth + (m_symbol.isEmpty() ? 0 : 18);
    double x = (width() - contentWidth) / 2;
    if (!m_symbol.isEmpty()) {
        painter.drawPixmap(QPointF(x, (height() - 12) / 2.0),
                           ThemeAssets::symbolPixmap(m_symbol, 12, m_look.foreground, devicePixelRatioF()));
        x += 18;
    }
    painter.setFont(m_look.font);
    painter.setPen(m_look.foreground);
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    if (hasFocus()) {
        painter.setPen(QPen(m_look.foreground, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), m_look.cornerRadius - 2, m_look.cornerRadius - 2);
    }
}

CardTextLink::CardTextLink(const QString& objectName, const QString& symbol, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setObjectName(objectName);
    setFocusPolicy(Qt::TabFocus);
    pointerHandContinuousHover(this);
}

void CardTextLink::setLook(const QFont& font, const QColor& color)
{
    m_font = font;
    m_color = color;
    updateGeometry();
    update();
}

QSize CardTextLink::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + (m_symbol.isEmpty() ? 0 : 20),
                 int(std::ceil(metrics.height())) + 2);
}

void CardTextLink::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A link with nowhere to go reads as plain, faded text.
    if (!isEnabled())
        painter.setOpacity(0.5);
    const QFontMetricsF metrics(m_font);
    const int iconSide = int(std::lround(metrics.height() * 0.8));
    const double available = width() - (m_symbol.isEmpty() ? 0 : iconSide + 4);
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, available);
    const double contentWidth = metrics.horizontalAdvance(shown) + (m_symbol.isEmpty() ? 0 : iconSide + 4);
    double x = (width() - contentWidth) / 2;
    if (!m_symbol.isEmpty()) {
        painter.drawPixmap(QPointF(x, (height() - iconSide) / 2.0),
                           ThemeAssets::symbolPixmap(m_symbol, iconSide, m_color, devicePixelRatioF()));
        x += iconSide + 4;
    }
    painter.setFont(m_font);
    painter.setPen(m_color);
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace kavro
