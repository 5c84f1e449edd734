/*
 * Hosts one playback bar with two bands that open and close above it. A session's change runs
 * refreshQueueBand() or refreshExtrasBand(), which builds the content if needed and passes a
 * height to setBandHeight(); that sets the band's slot at once or through an animation. Each new
 * slot height leads to refreshHeight(), which resizes the stack, and placeChildren(), which lays
 * it out again. The slots' current heights are the shared record of how far the bands are open,
 * read by layout, size hints and painting alike.
 */
#include "KavroApp/NowPlayingBar/NowPlayingBarStack.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Queue/QueuePanelSession.h"
#include "KavroApp/Queue/QueueTimelineStrip.h"
#include "KavroApp/Queue/UpNextQueuePanel.h"
#include "KavroApp/NowPlayingBar/NowPlayingCompactBar.h"
#include "KavroApp/NowPlayingBar/PlaybackExtrasPanel.h"
#include "KavroApp/NowPlayingBar/PlaybackExtrasPanelSession.h"
#include "KavroApp/Support/TabOrder.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "KavroApp/Theme/ThemeController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QVariantAnimation>

namespace kavro {

// One factory shared by every stack in the process. Setting it affects strips not yet built; an
// existing strip is kept.
NowPlayingBarStack::ExtrasStripFactory& NowPlayingBarStack::extrasStripFactory()
{
    static ExtrasStripFactory factory;
    return factory;
}

NowPlayingBarStack::NowPlayingBarStack(BrowseEnvironment& environment, NowPlayingBar::Frame frame, bool syncsQueue,
                                       QWidget* parent)
    : QWidget(parent), m_environment(environment), m_frame(frame)
{
    setObjectName(QStringLiteral("NowPlayingBarStack"));
    for (Band* band : {&m_queueBand, &m_extrasBand}) {
        band->slot = new QWidget(this);
        // Fixed height 0 and hidden is the closed state setBandHeight() starts from.
        band->slot->setFixedHeight(0);
        band->slot->hide();
        band->animation = new QVariantAnimation(this);
        band->animation->setDuration(200);
        band->animation->setEasingCurve(QEasingCurve::InOutQuad);
        // The captured pointer is to a member of this stack, and the stack is the connection's
        // context, so it can't outlive the band.
        connect(band->animation, &QVariantAnimation::valueChanged, this, [this, band](const QVariant& value) {
            // Easing can yield the same whole number on successive steps; those skip the slot's
            // resize.
            if (band->slot->height() != value.toInt())
                band->slot->setFixedHeight(value.toInt());
            refreshHeight();
        });
        connect(band->animation, &QVariantAnimation::finished, this, [this, band] {
            // Only at the end is a closed band hidden: hiding it earlier would blank it while it
            // still shrinks.
            band->slot->setVisible(band->slot->height() > 0);
            refreshHeight();
        });
    }
    m_queueBand.slot->setObjectName(QStringLiteral("upNextBand"));
    m_extrasBand.slot->setObjectName(QStringLiteral("extrasBand"));
    // Just one of m_compact and m_bar is set, and m_barWidget points to it. This must precede the
    // connections below, because queuePanel() and extrasPanel() take their sessions from the bar.
    if (frame == NowPlayingBar::Frame::floating) {
        m_compact = new NowPlayingCompactBar(environment, this);
        m_barWidget = m_compact;
    } else {
        m_bar = new NowPlayingBar(environment, frame, this);
        m_barWidget = m_bar;
    }
    // The compact bar's height follows its metrics: the stack follows it.
    m_barWidget->installEventFilter(this);

    connect(&queuePanel(), &QueuePanelSession::changed, this, &NowPlayingBarStack::refreshQueueBand);
    connect(&extrasPanel(), &PlaybackExtrasPanelSession::changed, this, &NowPlayingBarStack::refreshExtrasBand);
    connect(qApp, &QApplication::focusChanged, this, &NowPlayingBarStack::refreshKeysInExtras);
    connect(&environment.theme(), &ThemeController::tokensChanged, this, qOverload<>(&QWidget::update));
    if (syncsQueue)
        m_sync = new UpNextQueuePanelSync(environment, queuePanel(), true, this);
    // Picks up sessions that are already open. The stack isn't visible yet, so setBandHeight()
    // applies the height without easing.
    refreshQueueBand();
    refreshExtrasBand();
    // With both bands closed setBandHeight() returns early, so the stack gets its first fixed
    // height here.
    refreshHeight();
}

QueuePanelSession& NowPlayingBarStack::queuePanel() const
{
    return m_bar ? m_bar->queuePanel() : m_compact->queuePanel();
}

PlaybackExtrasPanelSession& NowPlayingBarStack::extrasPanel() const
{
    return m_bar ? m_bar->extrasPanel() : m_compact->extrasPanel();
}

int NowPlayingBarStack::upNextBandHeight() const { return m_queueBand.slot->height(); }
int NowPlayingBarStack::extrasBandHeight() const { return m_extrasBand.slot->height(); }

void NowPlayingBarStack::refreshQueueBand()
{
    QueuePanelSession& session = queuePanel();
    if (session.hasMountedStrip() && !m_upNext) {
        m_upNext = new UpNextQueuePanel(m_environment, session, session.scheduler(), m_queueBand.slot);
        m_upNext->setObjectName(QStringLiteral("UpNextQueuePanel"));
        // Made on first opening, it would come last in the window's Tab order, after the whole
        // page: the chips come right after the button that opened them.
        if (auto* queue = m_barWidget->findChild<QAbstractButton*>(QStringLiteral("queue")))
            QWidget::setTabOrder(queue, m_upNext->strip());
    }
    // The panel has its full height from the start and the slot clips it, so opening uncovers the
    // chips instead of squeezing them.
    if (m_upNext)
        m_upNext->setGeometry(0, 0, width(), UpNextQueuePanel::bandHeight);
    setBandHeight(m_queueBand, session.isExpanded() ? UpNextQueuePanel::bandHeight : 0, session.lastChangeAnimated());
}

void NowPlayingBarStack::refreshExtrasBand()
{
    PlaybackExtrasPanelSession& session = extrasPanel();
    if (session.isMounted() && !m_extras) {
        // A factory may return null: m_extras stays null, the band's height is 0, and the factory
        // is asked again on the session's next change.
        m_extras = extrasStripFactory() ? extrasStripFactory()(m_environment, m_extrasBand.slot)
                                        : new PlaybackExtrasPanel(m_environment, session, SettingsStore::standard(), m_extrasBand.slot);
        if (m_extras) {
            m_extras->show();
            // Made on first opening, it would come last in the window's Tab order: its tiles
            // come right after the button that opened them.
            if (QAbstractButton* options = optionsButton())
                TabOrder::placeAfter(options, m_extras);
        }
    }
    const int height = m_extras ? m_extras->sizeHint().height() : 0;
    if (m_extras)
        m_extras->setGeometry(0, 0, width(), height);
    setBandHeight(m_extrasBand, session.isExpanded() ? height : 0, session.lastChangeAnimated());
    // The answer depends on whether the session is expanded, which may just have changed with no
    // move of focus.
    refreshKeysInExtras();
}

QAbstractButton* NowPlayingBarStack::optionsButton() const
{
    return m_barWidget->findChild<QAbstractButton*>(QStringLiteral("playbackOptions"));
}

// Runs on each focus change in the application. The options button counts as part of the strip, so
// keys work from the moment it opens the band, but only while the session is expanded.
void NowPlayingBarStack::refreshKeysInExtras()
{
    QWidget* keys = QApplication::focusWidget();
    const bool in = keys && ((m_extras && m_extras->isAncestorOf(keys)) || keys == optionsButton());
    extrasPanel().setKeysInStrip(in && extrasPanel().isExpanded());
}

void NowPlayingBarStack::setBandHeight(Band& band, int height, bool animated)
{
    // A moving band is judged by where it is heading, a resting one by its height.
    const int target = band.animation->state() == QAbstractAnimation::Running ? band.animation->endValue().toInt()
                                                                               : band.slot->height();
    // At rest at the wanted height only visibility is settled. A running animation goes on below
    // even for the same target, so an unanimated change can cut it short.
    if (target == height && band.animation->state() != QAbstractAnimation::Running) {
        band.slot->setVisible(height > 0);
        return;
    }
    band.animation->stop();
    // Shown before it grows, or the easing would run on a hidden slot.
    band.slot->setVisible(true);
    if (animated && isVisible()) {
        // Starts from the present height: a band reopened while closing, at 25, grows from 25
        // without a jump.
        band.animation->setStartValue(band.slot->height());
        band.animation->setEndValue(height);
        band.animation->start();
        return;
    }
    band.slot->setFixedHeight(height);
    band.slot->setVisible(height > 0);
    refreshHeight();
}

void NowPlayingBarStack::refreshHeight()
{
    const int bands = m_queueBand.slot->height() + m_extrasBand.slot->height();
    if (m_bar)
        m_bar->setBandAbove(bands > 0 && m_frame == NowPlayingBar::Frame::docked);
    const int height = m_barWidget->height() + bands;
    // A fixed height sets minimum and maximum alike; when both match there is nothing to resize.
    if (minimumHeight() != height || maximumHeight() != height) {
        // Read before setFixedHeight(), which keeps the top and moves the bottom. bottom() is y +
        // height - 1, hence the + 1 below: at y 700 and height 84 it is 783; growing to 144 gives
        // y 784 - 144 = 640, whose bottom is 783 again.
        const int bottom = geometry().bottom();
        setFixedHeight(height);
        // Docked at the foot of the window, the stack grows and shrinks at its top. The window's
        // layout places it on a later turn: until then it keeps its bottom edge, or the bar would
        // jump by the change (and a click on it land where it no longer is).
        if (m_frame == NowPlayingBar::Frame::docked && parentWidget() && parentWidget()->layout())
            move(x(), bottom + 1 - height);
    }
    // Needed even at an unchanged height: one band may grow by just what the other loses.
    placeChildren();
}

void NowPlayingBarStack::placeChildren()
{
    // The bar at the foot, the bands stacked above it, all as wide as the stack.
    int top = height() - m_barWidget->height();
    m_barWidget->setGeometry(0, top, width(), m_barWidget->height());
    // Goes from the bar upwards, so the extras band comes first. With a bar of 84, extras of 40
    // and a queue of 60, the height is 184 and the tops are 100, 60 and 0.
    for (Band* band : {&m_extrasBand, &m_queueBand}) {
        top -= band->slot->height();
        band->slot->setGeometry(0, top, width(), band->slot->height());
    }
}

QSize NowPlayingBarStack::sizeHint() const
{
    return {m_barWidget->sizeHint().width(), m_barWidget->height() + m_queueBand.slot->height() + m_extrasBand.slot->height()};
}

QSize NowPlayingBarStack::minimumSizeHint() const
{
    // The minimum height is the fixed one set by refreshHeight(), so a layout can't squeeze the
    // bar or an open band.
    return {m_barWidget->minimumSizeHint().width(), minimumHeight()};
}

bool NowPlayingBarStack::eventFilter(QObject* watched, QEvent* event)
{
    // Compares heights because placeChildren() resizes the bar too: a mere change of width must
    // not start another round.
    if (watched == m_barWidget && event->type() == QEvent::Resize
        && height() != m_barWidget->height() + m_queueBand.slot->height() + m_extrasBand.slot->height())
        refreshHeight();
    return QWidget::eventFilter(watched, event);
}

void NowPlayingBarStack::resizeEvent(QResizeEvent* event)
{
    placeChildren();
    if (m_upNext)
        m_upNext->setGeometry(0, 0, width(), UpNextQueuePanel::bandHeight);
    if (m_extras)
        m_extras->setGeometry(0, 0, width(), m_extras->sizeHint().height());
    // Tells of height alone, so an eased toggle can emit it at each step and a change of width
    // doesn't.
    if (event->oldSize().height() != event->size().height())
        Q_EMIT heightChanged();
}

void NowPlayingBarStack::paintEvent(QPaintEvent*)
{
    const int bands = m_queueBand.slot->height() + m_extrasBand.slot->height();
    if (bands <= 0)
        return;
    const ThemeTokens& tokens = m_environment.theme().tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(0, 0, width(), bands);
    if (m_frame == NowPlayingBar::Frame::floating) {
        painter.setPen(tokens.border);
        painter.setBrush(tokens.surface);
        // The bottom is pulled up to leave a gap of 4 above the compact bar: at 60 high the
        // outline runs at 55.5 and its stroke ends at 56. The halves centre the 1-wide pen on
        // whole pixels.
        painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -4.5), 10, 10);
        return;
    }
    painter.fillRect(area, tokens.surface);
    painter.setPen(tokens.border);
    painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}

} // namespace kavro
