/*
 * Paints one line of text, shifted by an amount worked out from the clock at each paint. The timer
 * merely asks for repaints, so late or missed ticks cause no drift. Changes of text, font, size,
 * visibility or motion preference go through updateTicker(), which starts or stops the timer
 * according to shouldScroll(); paintEvent() applies the same test.
 */
#include "KavroApp/FlowWidget/PlaybackFlowRadioMarquee.h"

#include "KavroApp/Browse/MotionPreference.h"
#include "LibraryCore/Support/Clock.h"

#include <algorithm>
#include <cmath>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

namespace kavro {

PlaybackFlowRadioMarquee::PlaybackFlowRadioMarquee(MotionPreference& motion, const Clock& clock, QWidget* parent)
    : QWidget(parent), m_motion(motion), m_clock(clock)
{
    setObjectName(QStringLiteral("radioMarquee"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ticker.setTimerType(Qt::PreciseTimer);
    m_ticker.setInterval(tickMilliseconds);
    connect(&m_ticker, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // The repaint is needed as well: once reduced motion stops the ticker, no later tick would
    // move the text back to its start.
    connect(&motion, &MotionPreference::changed, this, [this] {
        updateTicker();
        update();
    });
    measure();
}

void PlaybackFlowRadioMarquee::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    measure();
}

void PlaybackFlowRadioMarquee::setForeground(const QColor& color)
{
    m_foreground = color;
    update();
}

// Speed and gap have no part in shouldScroll(), so the ticker needs no new decision here.
void PlaybackFlowRadioMarquee::setPixelsPerSecond(double pixelsPerSecond)
{
    m_pixelsPerSecond = pixelsPerSecond;
    update();
}

void PlaybackFlowRadioMarquee::setLoopGap(double loopGap)
{
    m_loopGap = loopGap;
    update();
}

// In a slot 150 wide, text of 154 stays still and text of 155 scrolls. A slot without width does
// not scroll.
bool PlaybackFlowRadioMarquee::shouldScroll(double segmentWidth, double viewportWidth, bool reduceMotion)
{
    return segmentWidth > viewportWidth + overflowTolerance && viewportWidth > 0 && !reduceMotion;
}

bool PlaybackFlowRadioMarquee::shouldScroll() const { return shouldScroll(m_segmentWidth, width(), m_motion.reduceMotion()); }

// Text of 240 with a gap of 48 at 36 per second takes 288 / 36 = 8 seconds. Text of 60 would take
// 3, so it is stretched to 4. A speed of zero or less also gives 4.
double PlaybackFlowRadioMarquee::cycleSeconds(double segmentWidth, double loopGap, double pixelsPerSecond)
{
    const double loop = segmentWidth + loopGap;
    const double nominal = pixelsPerSecond > 0 ? loop / pixelsPerSecond : minimumCycleSeconds;
    return std::max(nominal, minimumCycleSeconds);
}

double PlaybackFlowRadioMarquee::offsetAt(double t, double segmentWidth, double loopGap, double pixelsPerSecond)
{
    const double loop = segmentWidth + loopGap;
    const double cycle = cycleSeconds(segmentWidth, loopGap, pixelsPerSecond);
    // fmod keeps the sign of t, hence the correction below. With a loop of 288 in 8 seconds, t =
    // 10 gives phase 2 and offset 72, and t = -2 gives phase 6 and offset 216.
    double phase = std::fmod(t, cycle);
    if (phase < 0)
        phase += cycle;
    return loop * phase / cycle;
}

double PlaybackFlowRadioMarquee::now() const { return double(m_clock.now().toMSecsSinceEpoch()) / 1000.0; }

double PlaybackFlowRadioMarquee::currentOffset() const
{
    return shouldScroll() ? offsetAt(now(), m_segmentWidth, m_loopGap, m_pixelsPerSecond) : 0;
}

void PlaybackFlowRadioMarquee::measure()
{
    m_segmentWidth = m_text.isEmpty() ? 0 : QFontMetricsF(font()).horizontalAdvance(m_text);
    updateTicker();
    update();
}

void PlaybackFlowRadioMarquee::updateTicker()
{
    const bool tick = isVisible() && shouldScroll();
    // A running timer is left alone, since start() would restart its interval and a stream of
    // resizes could keep putting off the tick.
    if (tick && !m_ticker.isActive())
        m_ticker.start();
    else if (!tick)
        m_ticker.stop();
}

void PlaybackFlowRadioMarquee::paintEvent(QPaintEvent*)
{
    if (m_text.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(m_foreground);
    const QFontMetricsF metrics(font());
    // drawText() at a point expects the baseline, so the ascent is added to the top of the centred
    // line.
    const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    // One line at its natural width; the widget's bounds cut what does not fit.
    if (!shouldScroll()) {
        painter.drawText(QPointF(0, baseline), m_text);
        return;
    }
    const double x = -offsetAt(now(), m_segmentWidth, m_loopGap, m_pixelsPerSecond);
    painter.drawText(QPointF(x, baseline), m_text);
    // The copy sits one loop further right, so when the offset wraps to 0 the first text lands
    // where the copy was. Scrolling text is wider than the slot, so two copies are enough to fill
    // it.
    painter.drawText(QPointF(x + m_segmentWidth + m_loopGap, baseline), m_text);
}

void PlaybackFlowRadioMarquee::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateTicker();
}

void PlaybackFlowRadioMarquee::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateTicker();
}

void PlaybackFlowRadioMarquee::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_ticker.stop();
}

void PlaybackFlowRadioMarquee::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The constructor measures with the font it starts with, so a later setFont() must measure
    // again.
    if (event->type() == QEvent::FontChange)
        measure();
}

} // namespace kavro
