/*
 * Shows and hides the play button, the heart and the corner scrim as the pointer moves over
 * artwork. Enter and leave events go to the hover state, which holds the flags and the delayed
 * hide and emits changed when a flag flips. The overlay answers in sync, which gives three fades
 * their targets, and applyFades then pushes the values to the child buttons on each frame until
 * nothing moves. The scrim has no widget: paintEvent reads its fade directly. The track version
 * adds a thumbnail that follows the overlay's show and hide events.
 */
#include "KavroApp/Artwork/ArtworkHoverPlayOverlay.h"

#include "KavroApp/Artwork/ArtworkCoverChrome.h"
#include "KavroApp/Artwork/ArtworkHoverPlayButton.h"
#include "KavroApp/Artwork/BrowseGridScrollGate.h"
#include "LibraryCore/Support/Scheduler.h"

#include <QMouseEvent>
#include <QPainter>
#include <utility>

namespace kavro {

// ---- Hover state ----

ArtworkHoverState::ArtworkHoverState(Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_scheduler(scheduler)
{
    // With this object as the receiver, Qt drops the connection when the state is destroyed.
    connect(&BrowseGridScrollGate::notifier(), &BrowseGridScrollGateNotifier::started, this,
            &ArtworkHoverState::resetForScrollStart);
}

// The posted task owns a share of the flag, so it can still read the cancellation and return
// before it uses this object.
ArtworkHoverState::~ArtworkHoverState() { cancelPlayControlHideTask(); }

void ArtworkHoverState::cancelPlayControlHideTask()
{
    // The flag is set through the shared pointer before this share is dropped, because the posted
    // task looks only at its own copy of the pointer. The next hide gets a new flag, so it cannot
    // revive a cancelled one.
    if (m_hideTask)
        *m_hideTask = true;
    m_hideTask.reset();
}

void ArtworkHoverState::updateArtworkHover(bool hovering)
{
    if (BrowseGridScrollGate::isActive()) {
        // Content moves under a still pointer while a grid scrolls: no controls come or linger.
        if (hovering)
            return;
        cancelPlayControlHideTask();
        // exchange returns the old value, so changed is emitted only when the flag really flips.
        if (std::exchange(m_artworkHovered, false))
            Q_EMIT changed();
        return;
    }
    if (hovering) {
        cancelPlayControlHideTask();
        const bool was = std::exchange(m_artworkHovered, true);
        if (!was)
            Q_EMIT changed();
        // Emitted on each accepted entry, even when the pointer returns before the delayed hide
        // and changed stays silent.
        Q_EMIT artworkEntered();
        return;
    }
    // Each leave replaces the waiting hide and restarts the delay: leaves at 0 and 0.10 s hide at
    // 0.25 s, not at 0.15 s.
    cancelPlayControlHideTask();
    auto task = std::make_shared<bool>(false);
    m_hideTask = task;
    m_scheduler.post(
        [this, task] {
            if (*task)
                return;
            // Dropped first, so hasPendingHide is false even when the hide is then refused. Only
            // the play button can refuse it: a hovered heart stays through its own flag while the
            // play button fades out.
            m_hideTask.reset();
            // A hovered play button keeps the controls until the next exit from the artwork.
            if (m_playControlHovered)
                return;
            if (std::exchange(m_artworkHovered, false))
                Q_EMIT changed();
        },
        kHideDelaySeconds, this);
}

void ArtworkHoverState::setPlayControlHovered(bool hovered)
{
    if (std::exchange(m_playControlHovered, hovered) != hovered)
        Q_EMIT changed();
}

void ArtworkHoverState::setFavouriteControlHovered(bool hovered)
{
    if (std::exchange(m_favouriteControlHovered, hovered) != hovered)
        Q_EMIT changed();
}

void ArtworkHoverState::resetForScrollStart()
{
    // Cancelled before the early return, so no hide is left waiting whatever the flags say.
    cancelPlayControlHideTask();
    if (!isAnyHovered())
        return;
    // The three flags are cleared before the one signal, so listeners never see a half-reset
    // state.
    m_artworkHovered = m_playControlHovered = m_favouriteControlHovered = false;
    Q_EMIT changed();
}

// ---- Generic overlay ----

QRectF ArtworkHoverPlayOverlay::controlRect(const QRectF& bounds, double diameter, Qt::Alignment alignment,
                                            Qt::Alignment playAlignment)
{
    // The play button's alignment decides the padding for the heart too. In 200 by 200, a 44
    // button at bottom left lands at (8, 148) and a 28 heart at bottom right at (164, 164); with a
    // centred play button the heart moves to (172, 172).
    const double padding = playAlignment == Qt::AlignCenter ? 0 : kControlPadding;
    const QRectF inner = bounds.adjusted(padding, padding, -padding, -padding);
    // Both axes start centred, and an axis that the alignment does not name stays so.
    double x = inner.center().x() - diameter / 2;
    double y = inner.center().y() - diameter / 2;
    if (alignment & Qt::AlignLeft)
        x = inner.left();
    else if (alignment & Qt::AlignRight)
        x = inner.right() - diameter;
    if (alignment & Qt::AlignTop)
        y = inner.top();
    else if (alignment & Qt::AlignBottom)
        y = inner.bottom() - diameter;
    return QRectF(x, y, diameter, diameter);
}

ArtworkHoverPlayOverlay::ArtworkHoverPlayOverlay(Scheduler& scheduler, Options options, std::function<void()> onPlay,
                                                 ArtworkPainter artwork, QWidget* parent)
    : QWidget(parent)
    , m_scheduler(scheduler)
    , m_options(options)
    , m_artwork(std::move(artwork))
    , m_hover(new ArtworkHoverState(scheduler, this))
    , m_playButton(new ArtworkHoverPlayButton(scheduler, options.playButtonDiameter, std::move(onPlay), this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Button hover goes through the hover state and not straight to a fade, so it is combined
    // there with the artwork's own hover.
    m_playButton->setOnHoverChange([this](bool hovered) { m_hover->setPlayControlHovered(hovered); });
    // An explicit hide keeps Qt from showing the button along with the overlay; sync shows it at
    // the first hover.
    m_playButton->hide();
    m_playButton->raise();
    connect(m_hover, &ArtworkHoverState::changed, this, &ArtworkHoverPlayOverlay::sync);
}

ArtworkHoverPlayOverlay::~ArtworkHoverPlayOverlay() = default;

void ArtworkHoverPlayOverlay::addFavouriteButton(ArtworkHoverFavouriteButton* button)
{
    m_favouriteButton = button;
    // The overlay becomes the Qt parent and so the owner of the button. Tokens and position are
    // handed over here, since no theme change or resize need follow.
    button->setParent(this);
    button->setTokens(m_tokens);
    button->setOnHoverChange([this](bool hovered) { m_hover->setFavouriteControlHovered(hovered); });
    button->hide();
    button->raise(); // above the play button
    placeControls();
}

void ArtworkHoverPlayOverlay::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    m_playButton->setTokens(tokens);
    if (m_favouriteButton)
        m_favouriteButton->setTokens(tokens);
    update();
}

// isHidden reports the button's own flag, so the answer does not change when a parent of the
// overlay is hidden.
bool ArtworkHoverPlayOverlay::isPlayButtonShown() const { return !m_playButton->isHidden(); }

double ArtworkHoverPlayOverlay::playControlOpacity() const { return m_playFade.value(m_scheduler.clock().monotonicSeconds()); }

double ArtworkHoverPlayOverlay::cornerScrimOpacity() const
{
    return m_options.showsCornerScrim ? m_scrimFade.value(m_scheduler.clock().monotonicSeconds()) : 0;
}

void ArtworkHoverPlayOverlay::sync()
{
    const double now = m_scheduler.clock().monotonicSeconds();
    const bool animated = m_options.animatesPlayOverlay;
    // setOn does nothing for an unchanged target, so a signal about one control does not restart
    // the fades of the others.
    m_playFade.setOn(m_hover->showsPlayControl(), now, animated);
    // The heart fades as the album view's controls always do.
    m_favouriteFade.setOn(m_favouriteButton && m_hover->showsFavouriteControl(), now, true);
    m_scrimFade.setOn(showsHoverCornerScrim(), now, true);
    // Only showing happens here. A control whose fade is turning off must stay until the fade
    // ends, so hiding is left to applyFades.
    if (m_playFade.isOn())
        m_playButton->show();
    if (m_favouriteButton && m_favouriteFade.isOn())
        m_favouriteButton->show();
    // The first call applies the values at once, so an unanimated play button reaches 0 or 1
    // without waiting for a frame. After that the ticker's running check does the work: each frame
    // calls applyFades and goes on while it returns true.
    if (applyFades())
        m_ticker.start(m_scheduler, this, [this] { return applyFades(); });
    update();
}

bool ArtworkHoverPlayOverlay::applyFades()
{
    const double now = m_scheduler.clock().monotonicSeconds();
    // The opacity is eased: 0.05 s into a 0.2 s fade the progress is 0.25 and the opacity 0.125.
    m_playButton->setOverlayOpacity(m_playFade.value(now));
    // Hidden only when the fade is off and has arrived. A fade turned back halfway needs 0.1 s to
    // get here, not the full 0.2 s.
    if (!m_playFade.isOn() && !m_playFade.isRunning(now))
        m_playButton->hide();
    bool running = m_playFade.isRunning(now) || (m_options.showsCornerScrim && m_scrimFade.isRunning(now));
    if (m_favouriteButton) {
        m_favouriteButton->setOverlayOpacity(m_favouriteFade.value(now));
        if (!m_favouriteFade.isOn() && !m_favouriteFade.isRunning(now))
            m_favouriteButton->hide();
        running = running || m_favouriteFade.isRunning(now);
    }
    return running;
}

void ArtworkHoverPlayOverlay::placeControls()
{
    const QRectF bounds(rect());
    const double d = m_options.playButtonDiameter;
    // The buttons have a fixed size, so only the corner is used, rounded to whole pixels.
    m_playButton->move(controlRect(bounds, d, m_options.playButtonAlignment, m_options.playButtonAlignment).topLeft().toPoint());
    if (m_favouriteButton)
        m_favouriteButton->move(
            controlRect(bounds, m_favouriteButton->diameter(), Qt::AlignRight | Qt::AlignBottom, m_options.playButtonAlignment)
                .topLeft()
                .toPoint());
}

void ArtworkHoverPlayOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds(rect());
    if (m_artwork)
        m_artwork(painter, bounds);
    // Qt paints child widgets after their parent, so the scrim lies over the artwork but under the
    // buttons.
    if (m_options.showsCornerScrim) {
        painter.setOpacity(cornerScrimOpacity());
        ArtworkHoverCornerScrim{true, kScrimExtentFraction, kScrimPeakOpacity}.paint(painter, bounds);
    }
}

void ArtworkHoverPlayOverlay::enterEvent(QEnterEvent*) { m_hover->updateArtworkHover(true); }
void ArtworkHoverPlayOverlay::leaveEvent(QEvent*) { m_hover->updateArtworkHover(false); }

void ArtworkHoverPlayOverlay::hideEvent(QHideEvent* event)
{
    // The hover flags keep their values; only the pending hide goes.
    m_hover->cancelPlayControlHideTask();
    QWidget::hideEvent(event);
}

void ArtworkHoverPlayOverlay::resizeEvent(QResizeEvent* event)
{
    placeControls();
    QWidget::resizeEvent(event);
}

void ArtworkHoverPlayOverlay::mousePressEvent(QMouseEvent* event)
{
    // An ignored press goes on to the parent widget. Presses in the corners outside the play
    // circle arrive here the same way, as the button ignores them, and count as taps on the
    // artwork.
    if (!m_onArtworkTap || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_tapArmed = true;
    event->accept();
}

void ArtworkHoverPlayOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tap = m_tapArmed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Disarmed on any release and before the handler runs, so one press gives at most one tap.
    m_tapArmed = false;
    if (!tap) {
        event->ignore();
        return;
    }
    event->accept();
    m_onArtworkTap();
}

// ---- Track artwork ----

TrackArtworkWithPlayOverlay::TrackArtworkWithPlayOverlay(std::unique_ptr<TrackArtworkThumb> artworkThumbLayer,
                                                         Scheduler& scheduler, Options options, std::function<void()> onPlay,
                                                         bool paintsArtwork, QWidget* parent)
    : ArtworkHoverPlayOverlay(scheduler, options, std::move(onPlay), {}, parent), m_thumb(std::move(artworkThumbLayer))
{
    if (paintsArtwork) {
        // The overlay is built before the thumb is held: hand the painter over afterwards.
        setArtworkPainter([this](QPainter& painter, const QRectF& rect) { m_thumb->paint(painter, rect, tokens()); });
        // Connected only when the thumb is painted here; qOverload picks the update that takes no
        // arguments.
        connect(m_thumb.get(), &TrackArtworkThumb::changed, this, qOverload<>(&QWidget::update));
    }
}

TrackArtworkWithPlayOverlay::~TrackArtworkWithPlayOverlay() = default;

void TrackArtworkWithPlayOverlay::showEvent(QShowEvent* event)
{
    // The thumb is told of showing and hiding even when the host paints the artwork.
    m_thumb->appear();
    ArtworkHoverPlayOverlay::showEvent(event);
}

void TrackArtworkWithPlayOverlay::hideEvent(QHideEvent* event)
{
    m_thumb->disappear();
    // The base call is needed: it cancels the waiting hide.
    ArtworkHoverPlayOverlay::hideEvent(event);
}

} // namespace kavro
