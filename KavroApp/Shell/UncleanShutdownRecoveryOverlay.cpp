/*
 * Decides whether to offer a report on the previous session, then shows the offer as a card that
 * slides in, waits and fades out. Showing the parent or reaching the ready phase leads to
 * evaluateRecoveryOffer(), which passes its checks before setShowsRecoveryOffer() places the card,
 * starts the entry and schedules the dismissal. Close, export and timeout all go through
 * hideOffer(), which stores the session id and starts the exit. One animation serves both
 * directions, with m_entering telling applyTransitionStep() which of them it is drawing. The card
 * has one graphics effect at a time, so opacity and shadow take turns.
 */
#include "KavroApp/Shell/UncleanShutdownRecoveryOverlay.h"

#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Chrome/DisabledLook.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/CrashDiagnostics.h"
#include "KavroApp/Support/ParentPaletteWatch.h"
#include "KavroApp/Support/ThemedSymbol.h"
#include "KavroApp/Support/ReadableLink.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <algorithm>
#include <cmath>
#include <QEvent>
#include <QEasingCurve>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace kavro {

namespace {

// The round close button: an "xmark" in a surface-coloured circle with a faint ring.
class CloseButton final : public QPushButton {
public:
    explicit CloseButton(QWidget* parent) : QPushButton(parent)
    {
        setFixedSize(18, 18);
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(UncleanShutdownRecoveryOverlay::tr("Dismiss"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(enabledOpacity(*this));
        // Inset by half the 0.75 px pen, so the ring's outer edge is not clipped by the widget.
        const QRectF circle = QRectF(rect()).adjusted(0.375, 0.375, -0.375, -0.375);
        painter.setPen(QPen(withOpacity(palette().color(QPalette::Mid), 0.55), 0.75));
        painter.setBrush(withOpacity(palette().color(QPalette::Base), 0.92));
        painter.drawEllipse(circle);
        const QPixmap mark = ThemeAssets::symbolPixmap(QStringLiteral("xmark"), 8, palette().color(QPalette::PlaceholderText),
                                                       devicePixelRatioF());
        // The 8 px mark starts at 5, leaving 5 px on the far side of the 18 px button as well.
        painter.drawPixmap(QRect(5, 5, 8, 8), mark);
    }
    // Limits clicks to the circle. With the centre at (9, 9) and a radius of 9, the point (9, 0)
    // is a hit, while the corner (0, 0) is about 12.7 away and misses. The centre comes from a
    // QRectF because QRect::center() would round it to (8, 8).
    bool hitButton(const QPoint& pos) const override
    {
        const QPointF centre = QRectF(rect()).center();
        return std::hypot(pos.x() - centre.x(), pos.y() - centre.y()) <= width() / 2.0;
    }
};

// The spring settles (within 0.1 %) in this long; the animation runs over it.
constexpr double kSpringSettleSeconds = 0.6;

// QEasingCurve takes a plain function pointer, hence a free function. It turns the animation's 0
// to 1 progress into seconds on the spring: 0.5 becomes 0.3 s, where the spring is already at
// about 0.976.
double springEasing(qreal progress)
{
    return UncleanShutdownRecoveryOverlay::springProgress(progress * kSpringSettleSeconds);
}

} // namespace

double UncleanShutdownRecoveryOverlay::springProgress(double seconds)
{
    // A damped spring released from 0 towards 1: its natural frequency from the response, under-damped.
    const double omega = 2 * M_PI / springResponseSeconds;
    const double zeta = springDampingFraction;
    // The damping fraction must stay below 1: at 1 this is zero and the division below fails,
    // above 1 the root is not a number. With 0.45 s and 0.86 the position peaks about 0.5 % past
    // the target near 0.44 s, so callers must accept values above 1.
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    const double decay = std::exp(-zeta * omega * seconds);
    return 1 - decay * (std::cos(damped * seconds) + zeta * omega / damped * std::sin(damped * seconds));
}

UncleanShutdownRecoveryOverlay::UncleanShutdownRecoveryOverlay(LibraryModel& library, CrashDiagnostics& diagnostics,
                                                               SettingsStore& settings, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent)
    , m_diagnostics(diagnostics)
    , m_settings(settings)
    , m_scheduler(scheduler)
    , m_motion(&MotionPreference::system())
    , m_transition(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("uncleanShutdownRecoveryOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    // 14 px at the sides (4 more on the trailing one), 12 px top and bottom.
    row->setContentsMargins(14, 12, 18, 12);
    row->setSpacing(10);
    row->setAlignment(Qt::AlignTop);

    m_icon = new QLabel(this);
    m_icon->setFixedWidth(18);
    m_icon->setContentsMargins(0, 2, 0, 0);
    m_icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    row->addWidget(m_icon, 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(6);
    m_title = new QLabel(tr("Kavro didn't shut down cleanly last time."), this);
    m_title->setWordWrap(true);
    // Keeps the title clear of the close button, which lies outside the layout. The text ends 18 +
    // 22 = 40 px from the card's right edge, and the button begins 24 px from it.
    m_title->setContentsMargins(0, 0, 22, 0);
    QFont medium = m_title->font();
    medium.setWeight(QFont::Medium);
    m_title->setFont(medium);
    text->addWidget(m_title);
    m_export = new QPushButton(tr("Export Diagnostic Report…"), this);
    m_export->setFlat(true);
    m_export->setFont(medium);
    m_export->setCursor(Qt::PointingHandCursor);
    m_export->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    text->addWidget(m_export, 0, Qt::AlignLeft);
    // The accent made to read on the card, in the scheme shown now; faded while it answers no click.
    ParentPaletteWatch::follow(m_export, [this] {
        const QPalette source = palette();
        const QColor link = ReadableLink::readableOn(source.color(QPalette::Active, QPalette::Link), source.color(QPalette::Active, QPalette::Base),
                                                     source.color(QPalette::Active, QPalette::WindowText));
        QPalette accent = m_export->palette();
        accent.setColor(QPalette::Active, QPalette::ButtonText, link);
        // Same colour as the active group, so the link does not change when the window loses
        // focus.
        accent.setColor(QPalette::Inactive, QPalette::ButtonText, link);
        accent.setColor(QPalette::Disabled, QPalette::ButtonText, withOpacity(link, kDisabledControlOpacity));
        m_export->setPalette(accent);
    });
    row->addLayout(text, 1);

    // Not added to the row; place() positions it by hand and raises it above the text.
    m_close = new CloseButton(this);

    useShadow(true);
    m_transition->setStartValue(0.0);
    m_transition->setEndValue(1.0);
    m_transition->setDuration(int(kSpringSettleSeconds * 1000));
    QEasingCurve spring;
    spring.setCustomType(springEasing);
    m_transition->setEasingCurve(spring);
    connect(m_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { applyTransitionStep(value.toDouble()); });
    // The last valueChanged arrives while the animation still counts as running, so it cannot
    // complete the transition. This extra step, sent once it has stopped, does.
    connect(m_transition, &QVariantAnimation::finished, this, [this] { applyTransitionStep(1); });

    connect(m_close, &QPushButton::clicked, this, [this] { hideOffer(true); });
    // The offer is hidden and its id stored before the callback runs, so the session counts as
    // dismissed whatever the export does. An empty callback leaves just the dismissal.
    connect(m_export, &QPushButton::clicked, this, [this] {
        hideOffer(true);
        if (exportReport)
            exportReport();
    });
    connect(&library, &LibraryModel::startupPhaseChanged, this, [this, &library] {
        if (library.startupPhase() == LibraryModel::StartupPhase::ready)
            evaluateRecoveryOffer();
    });
    // Needs a non-null parent: its Show and Resize events drive the banner, and its width sets the
    // banner's place.
    parent->installEventFilter(this);
    // An explicit hide() keeps Qt from showing this child together with its parent.
    hide();
}

void UncleanShutdownRecoveryOverlay::evaluateRecoveryOffer()
{
    // Both triggers can arrive while the banner is up; m_shows keeps the second from offering
    // again.
    if (m_shows || !m_diagnostics.previousSessionEndedUnclean())
        return;
    // An unknown duration passes. A known one must reach the minimum: 45 passes, 44.9 does not,
    // and the negated comparison turns away a NaN too.
    if (const auto duration = m_diagnostics.previousSessionUncleanDuration();
        duration && !(*duration >= minimumUncleanSeconds))
        return;
    const auto previousId = m_diagnostics.previousSessionIdForRecovery();
    // Without an id a dismissal could not be remembered, so nothing is offered.
    if (!previousId)
        return;
    if (m_settings.stringValue(dismissedSessionIdKey) == *previousId)
        return;
    setShowsRecoveryOffer(true);
    m_diagnostics.recordBreadcrumb(QStringLiteral("recovery.uncleanShutdownOfferShown"),
                                   {{QStringLiteral("previousSessionId"), *previousId}});
}

void UncleanShutdownRecoveryOverlay::hideOffer(bool saveForFutureLaunches)
{
    // Cancels the pending timeout even when the banner is not shown and the call below returns
    // early. A further bump there does no harm, as generations are compared for equality only.
    ++m_autoDismissGeneration;
    if (saveForFutureLaunches)
        if (const auto previousId = m_diagnostics.previousSessionIdForRecovery())
            m_settings.setString(dismissedSessionIdKey, *previousId);
    setShowsRecoveryOffer(false);
}

void UncleanShutdownRecoveryOverlay::setShowsRecoveryOffer(bool shows)
{
    // Repeated calls with the same state must not restart the animation or the countdown.
    if (shows == m_shows)
        return;
    m_shows = shows;
    if (!shows) {
        ++m_autoDismissGeneration;
        transition(false);
        return;
    }
    // The icon is set before place(), so the height taken from the layout accounts for it.
    ThemedSymbol::setPixmap(m_icon, QStringLiteral("lightbulb.fill"), 15, ThemedSymbol::role(QPalette::Link));
    place();
    show();
    raise();
    transition(true);
    scheduleAutoDismiss();
}

bool UncleanShutdownRecoveryOverlay::isTransitioning() const
{
    return m_transition->state() == QAbstractAnimation::Running;
}

void UncleanShutdownRecoveryOverlay::transition(bool entering)
{
    // Stopping first matters under reduced motion too: applyTransitionStep(1) completes only when
    // no animation is running.
    m_transition->stop();
    m_entering = entering;
    if (m_motion->reduceMotion()) {
        applyTransitionStep(1);
        return;
    }
    // The fade needs an opacity effect; the card's shadow comes back once it is in place.
    useShadow(false);
    // Puts the first frame in place before the animation's first tick, so an entering card does
    // not flash at its resting position.
    applyTransitionStep(0);
    m_transition->start();
}

void UncleanShutdownRecoveryOverlay::applyTransitionStep(double progress)
{
    // Progress alone cannot mark the end, because the spring passes 1 before it settles; the
    // animation must have stopped as well.
    const bool done = progress >= 1 && !isTransitioning();
    // The overshoot would push opacity above 1 on entry or below 0 on exit, hence the clamp. The
    // position below is left unclamped.
    const double opacity = std::clamp(m_entering ? progress : 1 - progress, 0.0, 1.0);
    if (m_entering) {
        // From just above the content's top edge down to the resting place (the spring may overshoot).
        const QRect rest = restingGeometry();
        const int above = -rest.height();
        // For a card 80 px high resting at y = 16, the path runs from -80 over 96 px, so progress
        // 0.5 gives y = -32.
        move(rest.x(), int(std::lround(above + (rest.y() - above) * progress)));
    }
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect()))
        fade->setOpacity(opacity);
    if (!done)
        return;
    if (m_entering) {
        useShadow(true);
        // With the animation stopped, place() sets the full geometry and so corrects rounding or a
        // parent resize during the entry.
        place();
    } else {
        hide();
    }
}

// Switches between the two effects and keeps the current one if it is already the right kind.
// setGraphicsEffect() deletes the effect it replaces, so pointers to the old one must not be kept.
void UncleanShutdownRecoveryOverlay::useShadow(bool shadow)
{
    if (shadow) {
        if (qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect()))
            return;
        auto* effect = new QGraphicsDropShadowEffect(this);
        effect->setColor(QColor(0, 0, 0, 31));
        effect->setBlurRadius(12);
        effect->setOffset(0, 4);
        setGraphicsEffect(effect);
    } else if (!qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect())) {
        setGraphicsEffect(new QGraphicsOpacityEffect(this));
    }
}

void UncleanShutdownRecoveryOverlay::scheduleAutoDismiss()
{
    // Each showing gets its own number. If the first showing posts generation 1 and the user
    // closes it, the counter moves on, and the callback holding 1 finds a mismatch and leaves a
    // later showing alone.
    const quint64 generation = ++m_autoDismissGeneration;
    m_scheduler.post(
        [this, generation] {
            if (generation == m_autoDismissGeneration)
                hideOffer(true);
        },
        autoDismissSeconds, this);
}

QRect UncleanShutdownRecoveryOverlay::restingGeometry() const
{
    const QWidget* area = parentWidget();
    // The bare name is the class constant 320, which hides QWidget::width(). A parent 1000 px wide
    // gives a 320 px banner at x = 660; one 300 px wide gives 280 px at x = 0. The inner maximum
    // keeps the width from going negative.
    const int bannerWidth = std::min(width, std::max(0, area->width() - 20));
    // The title wraps, so the height depends on the width just chosen.
    const int bannerHeight = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(bannerWidth) : sizeHint().height();
    return QRect(area->width() - 20 - bannerWidth, 16, bannerWidth, bannerHeight);
}

void UncleanShutdownRecoveryOverlay::place()
{
    const QRect rest = restingGeometry();
    if (isTransitioning() && m_entering)
        resize(rest.size()); // the entry keeps moving it
    else
        setGeometry(rest);
    m_close->move(rest.width() - 6 - m_close->width(), 6);
    m_close->raise();
}

bool UncleanShutdownRecoveryOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget()) {
        // The parent can be shown many times; the checks in evaluateRecoveryOffer() decide whether
        // anything appears. The event is passed on in either case.
        if (event->type() == QEvent::Show)
            evaluateRecoveryOffer();
        else if (event->type() == QEvent::Resize && m_shows)
            place();
    }
    return QWidget::eventFilter(watched, event);
}

void UncleanShutdownRecoveryOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the 1 px pen, so the outline falls inside the widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withOpacity(palette().color(QPalette::WindowText), 0.06), 1));
    painter.setBrush(withOpacity(palette().color(QPalette::Base), 0.94));
    painter.drawRoundedRect(card, 12, 12);
}

} // namespace kavro
