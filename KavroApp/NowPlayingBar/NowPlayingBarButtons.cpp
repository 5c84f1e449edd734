#include "KavroApp/NowPlayingBar/NowPlayingBarButtons.h"

#include "KavroApp/NowPlayingBar/NowPlayingBar.h"
#include "KavroTheme/ThemeAssets.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QKeyEvent>
#include <QPainter>

namespace kavro {

bool clickOnReturnKey(QAbstractButton& button, QKeyEvent* event)
{
    if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    event->accept();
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
    setObjectName(objectName);
    setFocusPolicy(Qt::NoFocus);
    resize(hitSize);
}

void BarSymbolButton::setSymbol(const QString& symbol)
{
    if (m_symbol == symbol)
        return;
    m_symbol = symbol;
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
    updateGeometry();
}

void BarSymbolButton::paintEvent(QPaintEvent*)
{
    if (m_symbol.isEmpty())
        return;
    const qreal dpr = devicePixelRatioF();
    if (m_pixmap.isNull() || m_pixmap.devicePixelRatio() != dpr)
        m_pixmap = ThemeAssets::symbolPixmap(m_symbol, m_iconSide, m_color, dpr);
    QPainter painter(this);
    // Faded when disabled, whatever colour its bar gave it.
    if (!isEnabled())
        painter.setOpacity(0.4);
    const QSizeF side = QSizeF(m_pixmap.size()) / m_pixmap.devicePixelRatio();
    if (m_backing.isValid()) {
        // Inside the symbol's round edge, so the edge's own smoothing hides the disc's.
        const qreal radius = m_iconSide * 9.5 / 24;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_backing);
        painter.drawEllipse(QPointF(width() / 2.0, height() / 2.0), radius, radius);
    }
    painter.drawPixmap(QPointF((width() - side.width()) / 2, (height() - side.height()) / 2), m_pixmap);
}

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
        role.button->setCheckable(role.toggles);
    }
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
        repeat->setChecked(engine.repeatMode() != RepeatMode::off);
        repeat->setAccessibleDescription(engine.repeatMode() == RepeatMode::one   ? NowPlayingBar::tr("Repeat one")
                                         : engine.repeatMode() == RepeatMode::all ? NowPlayingBar::tr("Repeat all")
                                                                                   : NowPlayingBar::tr("Off"));
    }
    if (queue)
        queue->setChecked(queueShown);
    if (options)
        options->setChecked(optionsShown);
}

} // namespace kavro
