/*
 * Draws a breathing capsule button in the sidebar's bottom right corner while analysis runs with
 * its progress minimized, and clears the minimized flag on a click. Model changes lead to
 * refresh(), which positions and raises the control, shows or hides it and restarts the pulse. The
 * pulse writes m_phase and asks for a repaint, and paintEvent() derives scale and opacities from
 * it. An event filter on the sidebar and its child widgets keeps the capsule in its corner and on
 * top.
 */
#include "KavroApp/Sidebar/TrackAnalysisSidebarRestoreControl.h"

#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Chrome/DisabledLook.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"

#include <QChildEvent>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace kavro {

namespace {
constexpr int kSymbolSide = 12;
constexpr int kSpacing = 6;
constexpr int kHorizontalMargin = 12;
constexpr int kVerticalMargin = 8;
const QString kTitle = QStringLiteral("Analyze");
} // namespace

// Model, theme and motion are held by reference and must outlive the control. The sidebar may be
// null, which skips the filters and the placing.
TrackAnalysisSidebarRestoreControl::TrackAnalysisSidebarRestoreControl(LibraryModel& model, ThemeController& theme,
                                                                       MotionPreference& motion, QWidget* sidebar)
    : QAbstractButton(sidebar), m_model(model), m_theme(theme), m_motion(motion), m_sidebar(sidebar)
{
    setObjectName(QStringLiteral("TrackAnalysisSidebarRestoreControl"));
    setToolTip(QStringLiteral("Show analyzing progress"));
    setAccessibleName(QStringLiteral("Show analyzing progress"));
    setFocusPolicy(Qt::TabFocus);
    pointerHandContinuousHover(this);
    m_pulse = new QVariantAnimation(this);
    m_pulse->setStartValue(0.0);
    m_pulse->setEndValue(1.0);
    m_pulse->setDuration(pulseMs);
    m_pulse->setEasingCurve(QEasingCurve::InOutSine);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_phase = value.toDouble();
        update();
    });
    // Auto-reversing, forever.
    connect(m_pulse, &QVariantAnimation::finished, this, [this] {
        // One run covers half a breath, so a full one takes twice pulseMs. A backward start begins
        // at the end value, so the phase goes on from 1 down to 0 without a jump.
        m_pulse->setDirection(m_pulse->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                   : QAbstractAnimation::Forward);
        if (showsControl() && !m_motion.reduceMotion())
            m_pulse->start();
    });
    connect(this, &QAbstractButton::clicked, this, [this] { m_model.setIsTrackAnalysisProgressMinimized(false); });
    // The resetter: a drain starting or ending always brings the panel back.
    connect(&model.trackAnalysis, &TrackAnalysisCoordinator::isAnalyzingChanged, this,
            [this] { m_model.setIsTrackAnalysisProgressMinimized(false); });
    // Connected after the resetter because Qt calls slots in connection order: the flag is already
    // cleared when refresh() reads it.
    connect(&model.trackAnalysis, &TrackAnalysisCoordinator::isAnalyzingChanged, this, &TrackAnalysisSidebarRestoreControl::refresh);
    connect(&model, &LibraryModel::isTrackAnalysisProgressMinimizedChanged, this, &TrackAnalysisSidebarRestoreControl::refresh);
    connect(&motion, &MotionPreference::changed, this, &TrackAnalysisSidebarRestoreControl::startPulseIfNeeded);
    connect(&theme, &ThemeController::tokensChanged, this, qOverload<>(&QWidget::update));
    if (sidebar) {
        sidebar->installEventFilter(this);
        for (QObject* child : sidebar->children())
            if (child != this && child->isWidgetType())
                child->installEventFilter(this);
    }
    refresh();
}

bool TrackAnalysisSidebarRestoreControl::showsControl() const
{
    return m_model.trackAnalysis.isAnalyzing() && m_model.isTrackAnalysisProgressMinimized();
}

bool TrackAnalysisSidebarRestoreControl::pulseActive() const { return m_pulse->state() == QAbstractAnimation::Running; }

void TrackAnalysisSidebarRestoreControl::refresh()
{
    const bool shows = showsControl();
    if (shows) {
        // Placed before showing, since the event filter ignores sidebar resizes while the control
        // is hidden.
        place();
        raise();
    }
    setVisible(shows);
    startPulseIfNeeded();
}

void TrackAnalysisSidebarRestoreControl::startPulseIfNeeded()
{
    // Rewinds even a running pulse: the last run may have left the direction backward, and phase 0
    // is the resting value when no pulse starts.
    m_pulse->stop();
    m_pulse->setDirection(QAbstractAnimation::Forward);
    m_phase = 0;
    if (showsControl() && !m_motion.reduceMotion())
        m_pulse->start();
    update();
}

QSize TrackAnalysisSidebarRestoreControl::sizeHint() const
{
    // The font must match the one paintEvent() uses, or the title gets the wrong room. A title 48
    // wide and 16 high gives 24 + 12 + 6 + 48 = 90 by 16 + 16 = 32.
    const QFontMetrics metrics(ThemeStyles::font(TextStyle::Caption, QFont::DemiBold));
    return {kHorizontalMargin * 2 + kSymbolSide + kSpacing + metrics.horizontalAdvance(kTitle),
            kVerticalMargin * 2 + std::max(kSymbolSide, metrics.height())};
}

void TrackAnalysisSidebarRestoreControl::place()
{
    if (!m_sidebar)
        return;
    // Room for the breathing scale of 1.04 around the capsule.
    const QSize size = sizeHint() + QSize(4, 2);
    move(m_sidebar->width() - trailingInset - size.width(), m_sidebar->height() - bottomInset - size.height());
    resize(size);
}

bool TrackAnalysisSidebarRestoreControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_sidebar && event->type() == QEvent::Resize && isVisible())
        place();
    // The sidebar's own pieces raise themselves too (its bottom fade at each resize, over the very
    // band the capsule sits in, which drew it faded): the capsule goes back on top of them.
    if (watched == m_sidebar && event->type() == QEvent::ChildAdded)
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child != this && child->isWidgetType())
            child->installEventFilter(this);
    // raise() sends this event to the control itself, which has no filter from here, so the call
    // does not loop. The parent test skips widgets moved out of the sidebar that still carry the
    // filter.
    if (watched != m_sidebar && event->type() == QEvent::ZOrderChange && isVisible() && watched->parent() == m_sidebar)
        raise();
    return QAbstractButton::eventFilter(watched, event);
}

void TrackAnalysisSidebarRestoreControl::paintEvent(QPaintEvent*)
{
    const ThemeTokens& tokens = m_theme.tokens();
    const bool reduce = m_motion.reduceMotion();
    const double phase = reduce ? 0 : m_phase;
    // Phases 0, 0.5 and 1 give 0.97, 1.005 and 1.04. A 90 by 32 capsule peaks at 93.6 by 33.28,
    // inside the 94 by 34 set by place(). Reduced motion holds full size.
    const double scale = reduce ? 1.0 : 0.97 + (1.04 - 0.97) * phase;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Faded when disabled, as the style fades other controls.
    painter.setOpacity(enabledOpacity(*this));
    const QSize natural = sizeHint();
    const QPointF centre = QRectF(rect()).center();
    // Moving the origin to the centre before scaling makes the capsule grow evenly on both sides.
    painter.translate(centre);
    painter.scale(scale, scale);
    const QRectF capsule(-natural.width() / 2.0, -natural.height() / 2.0, natural.width(), natural.height());
    QPainterPath shape;
    shape.addRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), natural.height() / 2.0, natural.height() / 2.0);
    painter.fillPath(shape, tokens.accentSelectionBackground);
    QColor edge = tokens.accent;
    edge.setAlphaF(0.28 + (0.72 - 0.28) * phase);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(shape);
    // The symbol's colour breathes with the pulse in place of the platform's variable-colour effect.
    QColor symbolColor = tokens.accent;
    if (!reduce)
        symbolColor.setAlphaF(0.55 + 0.45 * phase);
    const QRectF symbol(capsule.left() + kHorizontalMargin, -kSymbolSide / 2.0, kSymbolSide, kSymbolSide);
    ThemeAssets::symbolIcon(QStringLiteral("waveform"), symbolColor).paint(&painter, symbol.toRect());
    painter.setFont(ThemeStyles::font(TextStyle::Caption, QFont::DemiBold));
    painter.setPen(tokens.accent);
    // For a 90-wide capsule the left edge is -45, the symbol spans -33 to -21, and the text box
    // runs from -15 to the right edge at 45, trailing margin included.
    painter.drawText(QRectF(symbol.right() + kSpacing, capsule.top(), capsule.right() - symbol.right() - kSpacing, capsule.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, kTitle);
}

} // namespace kavro
