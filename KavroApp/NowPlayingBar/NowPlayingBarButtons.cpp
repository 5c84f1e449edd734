/*
 * Draws a bar's symbol buttons, lets Return and Enter press them, and describes them to screen
 * readers. BarTransportButtons works on a row of these: prepare() sets names, focus and
 * checkability, and refresh() then copies the engine's and strips' state onto them. prepare() has
 * to come first, since setChecked() does nothing on a button that isn't checkable. The checked
 * state of the queue and options buttons doubles as their expanded state, so one setChecked()
 * updates the look and what a reader is told.
 */
#include "KavroApp/NowPlayingBar/NowPlayingBarButtons.h"

#include "KavroApp/NowPlayingBar/NowPlayingBar.h"
#include "KavroTheme/ThemeAssets.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>

namespace kavro {

namespace {

// The queue and options buttons open a strip above the bar: a reader hears a button that is
// expanded or collapsed, not a check box.
bool opensStrip(const QObject* button)
{
    return button->objectName() == u"queue" || button->objectName() == u"playbackOptions";
}

class StripOpenerAccessible final : public QAccessibleWidget {
public:
    explicit StripOpenerAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button) {}
    // The cast holds because the constructor takes nothing but a QAbstractButton.
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
    QAccessible::State state() const override
    {
        // The plain widget state, not a button's, is the base: it carries focus and enabled state
        // but no checkable or checked flag.
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = button()->isChecked();
        s.collapsed = !button()->isChecked();
        return s;
    }
    // Replaces the widget's own list, so pressing is the one action offered.
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && button()->isEnabled())
            button()->click();
    }
};

// Null makes Qt go on to its other factories and its standard button interface: a button named
// "next" ends there, one named "queue" gets the strip opener.
QAccessibleInterface* stripOpenerFactory(const QString&, QObject* object)
{
    // Asked of every object, QtWebEngine's too, whose classes carry no RTTI: qobject_cast only.
    auto* button = qobject_cast<BarSymbolButton*>(object);
    return button && opensStrip(button) ? new StripOpenerAccessible(button) : nullptr;
}

} // namespace

bool clickOnReturnKey(QAbstractButton& button, QKeyEvent* event)
{
    // The keypad's Enter arrives with KeypadModifier set, so that bit is masked out. Ctrl+Return
    // or Shift+Return still counts as modified and is left to the caller.
    if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    event->accept();
    // A held key repeats: the repeats are taken but don't click, or holding Return on a toggle
    // would flip it over and over.
    if (!event->isAutoRepeat())
        button.click();
    return true;
}

void BarSymbolButton::keyPressEvent(QKeyEvent* event)
{
    if (!clickOnReturnKey(*this, event))
        QAbstractButton::keyPressEvent(event);
}

BarSymbolButton::BarSymbolButton(const QString& objectName, int iconSize, QSize hitSize, QWidget* parent)
    : QAbstractButton(parent), m_iconSide(iconSize), m_hitSize(hitSize)
{
    // Before any reader asks: the first answer is kept for the button's life.
    static const bool installed = [] {
        // The static's initializer runs once per process, with the first button made, so the
        // factory isn't installed again for later ones.
        QAccessible::installFactory(stripOpenerFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // The name does more than label: opensStrip() picks the accessible interface by it, and
    // NowPlayingBarStack finds the queue and options buttons by it.
    setObjectName(objectName);
    // No focus until prepare() makes the button a Tab stop; one that never goes through it stays
    // out of the Tab order.
    setFocusPolicy(Qt::NoFocus);
    resize(hitSize);
}

void BarSymbolButton::setSymbol(const QString& symbol)
{
    if (m_symbol == symbol)
        return;
    m_symbol = symbol;
    // An empty pixmap marks the cache as stale; the next paintEvent() renders it again, so several
    // setters in a row cost one rendering.
    m_pixmap = {};
    update();
}

void BarSymbolButton::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    m_pixmap = {};
    update();
}

void BarSymbolButton::setBacking(const QColor& color)
{
    if (m_backing == color)
        return;
    m_backing = color;
    // The disc is painted live beneath the symbol, so the cached pixmap stays valid.
    update();
}

void BarSymbolButton::setIconSide(int side)
{
    if (m_iconSide == side)
        return;
    m_iconSide = side;
    m_pixmap = {};
    update();
}

void BarSymbolButton::setHitSize(QSize size)
{
    m_hitSize = size;
    // Only tells the layout that sizeHint() has changed; the widget's current size isn't touched
    // here.
    updateGeometry();
}

void BarSymbolButton::paintEvent(QPaintEvent*)
{
    if (m_symbol.isEmpty())
        return;
    const qreal dpr = devicePixelRatioF();
    // The ratio is compared too, so a window moved to a screen of another scale gets a sharp
    // symbol.
    if (m_pixmap.isNull() || m_pixmap.devicePixelRatio() != dpr)
        m_pixmap = ThemeAssets::symbolPixmap(m_symbol, m_iconSide, m_color, dpr);
    QPainter painter(this);
    // Faded when disabled, whatever colour its bar gave it.
    if (!isEnabled())
        painter.setOpacity(0.4);
    // A pixmap's size is in device pixels, the painter's coordinates are not: 48 pixels at ratio 2
    // are centred as 24.
    const QSizeF side = QSizeF(m_pixmap.size()) / m_pixmap.devicePixelRatio();
    if (m_backing.isValid()) {
        // Inside the symbol's round edge, so the edge's own smoothing hides the disc's.
        const qreal radius = m_iconSide * 9.5 / 24;
        // With an icon side of 24 the radius is 9.5, a disc 19 across.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_backing);
        painter.drawEllipse(QPointF(width() / 2.0, height() / 2.0), radius, radius);
    }
    painter.drawPixmap(QPointF((width() - side.width()) / 2, (height() - side.height()) / 2), m_pixmap);
}

// Null buttons are skipped throughout. Running it again adds no second connection, but puts the
// play button's name back to "Play" until the next refresh().
void BarTransportButtons::prepare() const
{
    struct Role {
        BarSymbolButton* button;
        QString name;
        bool toggles;
    };
    for (const Role& role : {Role{shuffle, NowPlayingBar::tr("Shuffle"), true}, Role{previous, NowPlayingBar::tr("Previous Track"), false},
                             Role{playPause, NowPlayingBar::tr("Play"), false}, Role{next, NowPlayingBar::tr("Next Track"), false},
                             Role{repeat, NowPlayingBar::tr("Repeat"), true}, Role{queue, NowPlayingBar::tr("Queue timeline"), true},
                             Role{options, NowPlayingBar::tr("Playback options"), true}}) {
        if (!role.button)
            continue;
        role.button->setFocusPolicy(Qt::TabFocus);
        role.button->setAccessibleName(role.name);
        // Play isn't checkable: its state is told by its name, which refresh() switches between
        // Play and Pause.
        role.button->setCheckable(role.toggles);
    }
    for (BarSymbolButton* b : {queue, options})
        if (b && !b->property("kavroStripOpenerTold").toBool()) {
            // A lambda can't be connected with Qt::UniqueConnection, so a property on the button
            // records that the connection exists.
            b->setProperty("kavroStripOpenerTold", true);
            QObject::connect(b, &QAbstractButton::toggled, b, [b] {
                QAccessible::State changed;
                // In a change event a set bit means "this state changed", not its new value. Hence
                // both are true, though they are opposites; the reader fetches the values from
                // StripOpenerAccessible::state().
                changed.expanded = true;
                changed.collapsed = true;
                QAccessibleStateChangeEvent event(b, changed);
                QAccessible::updateAccessibility(&event);
            });
        }
    // Has to follow the naming loop, whose accessible names it copies.
    for (BarSymbolButton* b : {queue, options})
        if (b)
            b->setToolTip(b->accessibleName());
}

void BarTransportButtons::refresh(const PlaybackEngine& engine, bool active, bool queueShown, bool optionsShown) const
{
    for (BarSymbolButton* b : {shuffle, previous, playPause, next, repeat, queue, options})
        if (b)
            b->setEnabled(active);
    if (shuffle)
        shuffle->setChecked(engine.shuffleEnabled());
    if (playPause)
        playPause->setAccessibleName(engine.isPlaying() ? NowPlayingBar::tr("Pause") : NowPlayingBar::tr("Play"));
    if (repeat) {
        // Both repeat modes look checked; the description tells one from all.
        repeat->setChecked(engine.repeatMode() != RepeatMode::off);
        repeat->setAccessibleDescription(engine.repeatMode() == RepeatMode::one   ? NowPlayingBar::tr("Repeat one")
                                         : engine.repeatMode() == RepeatMode::all ? NowPlayingBar::tr("Repeat all")
                                                                                   : NowPlayingBar::tr("Off"));
    }
    // A click has already flipped the button by itself; this sets it to what is really shown.
    // toggled, and so the reader's event, fires only when the value differs.
    if (queue)
        queue->setChecked(queueShown);
    if (options)
        options->setChecked(optionsShown);
}

} // namespace kavro
