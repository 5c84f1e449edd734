/*
 * Shows the track's tempo as a number over a caption, with a dot that flashes on the beat.
 * setContent() decides what is shown and whether the frame timer runs; setPlaybackSeconds() pins a
 * media position to a wall clock. The timer only asks for repaints: each paint works out the pulse
 * afresh from that pin, so late or dropped frames don't make the dot drift.
 */
#include "KavroApp/NowPlayingBar/NowPlayingBeatTempoReadout.h"

#include "KavroApp/NowPlayingBar/NowPlayingFormatReadout.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeTokens.h"

#include <cmath>
#include <QPainter>
#include <QTimer>

namespace kavro {

namespace {

constexpr int kFrameMs = 33; // at most 30 frames a second
constexpr double kDot = 5;

} // namespace

NowPlayingBeatTempoReadout::NowPlayingBeatTempoReadout(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tempoReadout"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(NowPlayingFormatReadout::lineHeight());
    // Started at once, so that currentPulse() reads a valid clock even before the first
    // setPlaybackSeconds().
    m_anchorWall.start();
    m_frames = new QTimer(this);
    m_frames->setInterval(kFrameMs);
    connect(m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

QSize NowPlayingBeatTempoReadout::sizeHint() const { return {64, NowPlayingFormatReadout::lineHeight()}; }

// Gives 1 on the beat, falling in a straight line to 0 at 14% of the way to the next. At 120 bpm
// and 10.035 s, 20.07 beats have passed: phase 0.07, pulse 0.5. At 10.25 s the phase is 0.5 and
// the pulse 0.
double NowPlayingBeatTempoReadout::beatPulse(double bpm, double t)
{
    // Written as a negated test so that a NaN tempo is turned away too.
    if (!(bpm > 0) || !std::isfinite(t) || t < 0)
        return 0;
    const double beats = bpm * t / 60.0;
    double phase = std::fmod(beats, 1.0);
    if (phase < 0)
        phase += 1;
    return phase < 0.14 ? 1 - phase / 0.14 : 0;
}

double NowPlayingBeatTempoReadout::currentPulse() const
{
    if (!m_content.chromeActive || !m_content.isPlaying || m_content.reduceMotion || !m_content.stats.bpm)
        return 0;
    // Pinned at 30 s and painted 1.5 s later, the position is 31.5 s. The clock runs on through a
    // pause or seek, so the position must be pinned again after one.
    return beatPulse(*m_content.stats.bpm, m_anchorMedia + double(m_anchorWall.nsecsElapsed()) / 1e9);
}

bool NowPlayingBeatTempoReadout::isAnimating() const { return m_frames->isActive(); }

void NowPlayingBeatTempoReadout::setContent(const Content& content)
{
    m_content = content;
    // Visibility hangs on the tempo's text, the flashing on its number: with text alone the dot
    // stays dim. Set before updateTimer(), which reads it.
    m_visible = content.chromeActive && content.stats.bpmValue.has_value();
    setAccessibleName(content.stats.accessibilityTempo().value_or(QString()));
    setVisible(m_visible);
    updateTimer();
    update();
}

void NowPlayingBeatTempoReadout::setPlaybackSeconds(double seconds)
{
    m_anchorMedia = seconds;
    m_anchorWall.restart();
}

void NowPlayingBeatTempoReadout::updateTimer()
{
    const bool animate = m_visible && m_content.isPlaying && !m_content.reduceMotion && m_content.stats.bpm;
    // Starting a running timer would begin its interval anew, and frequent setContent() calls
    // could then hold back frames.
    if (animate && !m_frames->isActive())
        m_frames->start();
    else if (!animate)
        m_frames->stop();
}

void NowPlayingBeatTempoReadout::paintEvent(QPaintEvent*)
{
    if (!m_visible)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double pulse = currentPulse();
    const QFont valueFont = NowPlayingFormatReadout::valueFont();
    const QFontMetricsF valueMetrics(valueFont);
    const QString value = m_content.stats.bpmValue.value_or(QStringLiteral(" "));
    const double valueHeight = valueMetrics.height();
    const double valueWidth = valueMetrics.horizontalAdvance(value);
    // Trailing-aligned: the value at the right edge, the dot 5 before it.
    const double valueLeft = width() - valueWidth;
    painter.setFont(valueFont);
    painter.setPen(withOpacity(m_content.foreground, 0.88));
    painter.drawText(QRectF(valueLeft, 0, valueWidth + 1, valueHeight), Qt::AlignLeft | Qt::AlignVCenter, value);
    // At rest the dot is 4.25 across at opacity 0.2; on the beat it is 5.5 across at full opacity.
    const double scale = 0.85 + 0.25 * pulse;
    const double side = kDot * scale;
    // Placed by the constant kDot rather than the scaled side, so the dot swells around a fixed
    // centre.
    const QPointF centre(valueLeft - 5 - kDot / 2, valueHeight / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(m_content.accent, 0.2 + 0.8 * pulse));
    painter.drawEllipse(centre, side / 2, side / 2);
    const QFont captionFont = NowPlayingFormatReadout::captionFont();
    painter.setFont(captionFont);
    painter.setPen(m_content.muted);
    painter.drawText(QRectF(0, valueHeight + 1, width(), QFontMetricsF(captionFont).height()), Qt::AlignRight | Qt::AlignVCenter,
                     m_content.stats.bpmValue ? QStringLiteral("BPM") : QStringLiteral(" "));
}

} // namespace kavro
