/*
 * Builds a mock window and holds both kinds of bar as children from the start, with one of them
 * visible at a time. The chosen style decides the visible bar, the widget's height and the spoken
 * name. A style change swaps the bar at once, then the animation resizes the widget step by step.
 * Each resize comes back through placeBar and recuts the rounded mask, so the bar stays on the
 * bottom edge while the frame moves.
 */
#include "KavroApp/NowPlayingBar/PlaybackBarStylePreview.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/NowPlayingBar/NowPlayingBar.h"
#include "KavroApp/NowPlayingBar/NowPlayingCompactBar.h"
#include "KavroApp/Theme/ThemeController.h"

#include <algorithm>
#include <cmath>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace kavro {

namespace {

// Read as one picture: the bars inside it are drawn, not offered, so no screen reader finds a
// working "Play" or "Mute" there (or presses one through its action).
class PreviewAccessible final : public QAccessibleWidget {
public:
    explicit PreviewAccessible(QWidget* preview) : QAccessibleWidget(preview, QAccessible::Graphic) {}
    // The three child queries have to agree: a count of 0 goes with no child and an index of -1,
    // or a screen reader could still walk into the bars.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

QAccessibleInterface* previewAccessibleFactory(const QString&, QObject* object)
{
    // Returning null for other objects lets Qt go on to its other factories, so this one changes
    // nothing outside the preview.
    if (auto* preview = qobject_cast<PlaybackBarStylePreview*>(object))
        return new PreviewAccessible(preview);
    return nullptr;
}

// The bars are real ones in their preview mode, so they draw exactly as the chosen style will; they
// act on nothing: no click, wheel or key reaches them.
void makeInert(QWidget* bar)
{
    bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    bar->setFocusPolicy(Qt::NoFocus);
    // The mouse attribute on the bar covers its whole subtree, but focus policy is per widget, so
    // every descendant is visited. Only children that exist at this moment are reached.
    for (QWidget* child : bar->findChildren<QWidget*>())
        child->setFocusPolicy(Qt::NoFocus);
}

} // namespace

PlaybackBarStylePreview::PlaybackBarStylePreview(BrowseEnvironment& environment, PlaybackBarStyle style,
                                                 double previewViewportWidth, QWidget* parent)
    : QWidget(parent), m_environment(environment), m_style(style), m_viewportWidth(previewViewportWidth)
{
    setObjectName(QStringLiteral("playbackBarStylePreview"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMaximumWidth(int(previewViewportWidth));
    setFixedHeight(heightFor(style));
    m_docked = new NowPlayingBar(environment, NowPlayingBar::Frame::docked, this);
    m_docked->setStylePreview(true);
    m_floating = new NowPlayingCompactBar(environment, this);
    m_floating->setViewportWidth(previewViewportWidth);
    m_floating->setStylePreview(true);
    // The static initialiser runs once per process, however many previews are built. It comes
    // before the accessible name is set, since Qt keeps the interface it first creates for an
    // object.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(previewAccessibleFactory);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    makeInert(m_docked);
    makeInert(m_floating);
    m_heightAnimation = new QVariantAnimation(this);
    m_heightAnimation->setDuration(280);
    m_heightAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_heightAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setFixedHeight(value.toInt()); });
    connect(&environment.theme(), &ThemeController::tokensChanged, this, qOverload<>(&QWidget::update));
    placeBar();
    refreshAccessibleName();
}

int PlaybackBarStylePreview::heightFor(PlaybackBarStyle style)
{
    return style == PlaybackBarStyle::compact ? compactStyleHeight : barStyleHeight;
}

double PlaybackBarStylePreview::compactBarMaximumWidth(double previewViewportWidth)
{
    // A width of 500 gives 440; a width of 600 would give 528 and is capped at 460.
    return std::min(0.88 * previewViewportWidth, 460.0);
}

QWidget* PlaybackBarStylePreview::bar() const
{
    if (m_style == PlaybackBarStyle::compact)
        return m_floating;
    return m_docked;
}

void PlaybackBarStylePreview::setStyle(PlaybackBarStyle style)
{
    if (style == m_style)
        return;
    m_style = style;
    m_heightAnimation->stop();
    // Starting from the present height keeps a switch in mid-animation smooth: turned back at 140,
    // the height eases from 140 to 132 without a jump.
    m_heightAnimation->setStartValue(height());
    m_heightAnimation->setEndValue(heightFor(style));
    m_heightAnimation->start();
    // Called directly because the animation starts at the current height, so its first step need
    // not cause a resize that would swap the bars.
    placeBar();
    refreshAccessibleName();
    update();
}

void PlaybackBarStylePreview::refreshAccessibleName()
{
    setAccessibleName(tr("Playback bar preview, %1 style").arg(m_style == PlaybackBarStyle::compact ? tr("Compact") : tr("Bar")));
}

QSize PlaybackBarStylePreview::sizeHint() const { return {int(m_viewportWidth), heightFor(m_style)}; }

void PlaybackBarStylePreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeBar();
    // The bar is a child widget: the rounded corners clip it too.
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()), 12, 12);
    // The mask has whole-pixel edges; the smooth outline is drawn in paintEvent.
    setMask(QRegion(frame.toFillPolygon().toPolygon()));
}

void PlaybackBarStylePreview::placeBar()
{
    const bool compact = m_style == PlaybackBarStyle::compact;
    m_docked->setVisible(!compact);
    m_floating->setVisible(compact);
    // Along the bottom edge: full width, or a centred card padded 10 at the sides and below.
    const int barHeight = m_docked->height();
    if (compact) {
        // With viewport and widget both 440 wide, the smaller of 387.2 and 420 gives 387, placed
        // at x = 26.
        const int w = int(std::min(compactBarMaximumWidth(m_viewportWidth), double(width() - 20)));
        m_floating->setGeometry((width() - w) / 2, height() - 10 - m_floating->height(), w, m_floating->height());
    } else {
        m_docked->setGeometry(0, height() - barHeight, width(), barHeight);
    }
}

void PlaybackBarStylePreview::paintEvent(QPaintEvent*)
{
    const ThemeTokens& t = m_environment.theme().tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, the 1-wide outline falls on pixel centres and stays inside the widget.
    const QRectF window = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath frame;
    frame.addRoundedRect(window, 12, 12);
    p.setClipPath(frame);
    p.fillRect(rect(), withOpacity(t.background, 0.92));
    // Two placeholder lines of content, 14 in and 12 down, 8 apart.
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(t.border, 0.22));
    p.drawRoundedRect(QRectF(14, 12, 148, 7), 3, 3);
    p.setBrush(withOpacity(t.border, 0.14));
    p.drawRoundedRect(QRectF(14, 12 + 7 + 8, 196, 7), 3, 3);
    // The clip follows the outline's middle, so leaving it on would cut off the outer half of the
    // stroke.
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withOpacity(t.border, 0.38), 1));
    p.drawPath(frame);
}

} // namespace kavro
