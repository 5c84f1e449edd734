#include "KavroApp/FlowWidget/PlaybackFlowWidgetView.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Chrome/DisabledLook.h"
#include "KavroApp/FlowWidget/FlowWidgetCardView.h"
#include "KavroApp/FlowWidget/FlowWidgetVolumePanel.h"
#include "KavroApp/FlowWidget/PlaybackFlowCollapsedPeek.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/NowPlayingBar/NowPlayingCompactBar.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Support/Clock.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <algorithm>
#include <cmath>
#include <QAbstractButton>
#include <QEnterEvent>
#include <QGraphicsEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace kavro {

namespace Prefs = PlaybackFlowPreferences;

namespace {

QString prefKey(QStringView k) { return k.toString(); }

bool isFlowLeadingAnchor(PlaybackFlowWidgetAnchor anchor)
{
    return anchor == PlaybackFlowWidgetAnchor::bottomLeading || anchor == PlaybackFlowWidgetAnchor::topLeading;
}

bool isFlowTrailingAnchor(PlaybackFlowWidgetAnchor anchor)
{
    return anchor == PlaybackFlowWidgetAnchor::bottomTrailing || anchor == PlaybackFlowWidgetAnchor::topTrailing;
}

qreal flowSpringEasing(qreal progress)
{
    return progress >= 1 ? 1 : PlaybackFlowWidgetView::springProgress(progress * PlaybackFlowWidgetView::springSettleSeconds);
}

// A rectangle of `size` placed in `area` by the anchor's content alignment.
QRectF anchoredRect(const QRectF& area, QSizeF size, PlaybackFlowWidgetAnchor anchor)
{
    double x = area.center().x() - size.width() / 2;
    if (isFlowLeadingAnchor(anchor))
        x = area.left();
    else if (isFlowTrailingAnchor(anchor))
        x = area.right() - size.width();
    const double y = isTopAnchor(anchor) ? area.top() : area.bottom() - size.height();
    return {QPointF(x, y), size};
}

double flowLerp(double a, double b, double t) { return a + (b - a) * t; }

} // namespace

// Fades, scales (about a point of the layer) and softens one layer of the widget as it opens.
class FlowLayerEffect final : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    void set(double opacity, double scale, QPointF origin, double blur)
    {
        if (opacity == m_opacity && scale == m_scale && origin == m_origin && blur == m_blur)
            return;
        m_opacity = opacity;
        m_scale = scale;
        m_origin = origin;
        m_blur = blur;
        update();
    }
    double opacity() const noexcept { return m_opacity; }
    double scale() const noexcept { return m_scale; }
    double blur() const noexcept { return m_blur; }

protected:
    void draw(QPainter* painter) override
    {
        if (m_opacity <= 0.001)
            return;
        if (m_opacity >= 0.999 && m_scale == 1 && m_blur < 0.05)
            return drawSource(painter);
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pixmap.isNull())
            return;
        painter->save();
        painter->setOpacity(painter->opacity() * m_opacity);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->translate(m_origin);
        painter->scale(m_scale, m_scale);
        painter->translate(-m_origin);
        const QSizeF logical = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
        if (m_blur >= 0.05) {
            // A soft copy: down by a factor that grows with the radius, drawn back up smoothly.
            const double factor = 1 + m_blur * 0.6;
            const QPixmap soft = pixmap.scaled((QSizeF(pixmap.size()) / factor).toSize().expandedTo(QSize(1, 1)),
                                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            painter->drawPixmap(QRectF(offset, logical), soft, QRectF(soft.rect()));
        } else {
            painter->drawPixmap(QRectF(offset, logical), pixmap, QRectF(pixmap.rect()));
        }
        painter->restore();
    }

private:
    double m_opacity = 1;
    double m_scale = 1;
    QPointF m_origin;
    double m_blur = 0;
};

// The round settings button beside the bar: a gear on a material capsule with a faint ring.
class FlowWidgetSettingsButton final : public QAbstractButton {
public:
    FlowWidgetSettingsButton(ThemeController& theme, QWidget* parent) : QAbstractButton(parent), m_theme(theme)
    {
        setObjectName(QStringLiteral("flowSettings"));
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(34, 34);
        setToolTip(PlaybackFlowWidgetView::tr("Kavro settings"));
        setAccessibleName(PlaybackFlowWidgetView::tr("Kavro settings"));
        pointerHandContinuousHover(this);
        connect(&theme, &ThemeController::tokensChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ThemeTokens& tokens = m_theme.tokens();
        const bool dark = m_theme.colorScheme() == ColorScheme::Dark;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(enabledOpacity(*this));
        const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(Qt::black, 0.05));
        painter.drawEllipse(circle.translated(0, 1));
        painter.setBrush(ThemeStyles::tint(Material::Regular, tokens, m_theme.colorScheme()));
        painter.drawEllipse(circle);
        painter.setPen(QPen(dark ? withOpacity(Qt::white, 0.12) : withOpacity(Qt::black, 0.06), 0.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(0.25, 0.25, -0.25, -0.25));
        const QPixmap gear = ThemeAssets::symbolPixmap(QStringLiteral("gearshape"), 14, tokens.foreground, devicePixelRatioF());
        const QSizeF side = QSizeF(gear.size()) / gear.devicePixelRatio();
        painter.drawPixmap(QPointF((width() - side.width()) / 2, (height() - side.height()) / 2), gear);
    }

private:
    ThemeController& m_theme;
};

// --- Geometry ---

PlaybackFlowWidgetGeometry PlaybackFlowWidgetGeometry::read(const SettingsStore& settings, PlaybackFlowWidgetAnchor anchor)
{
    PlaybackFlowWidgetGeometry g;
    g.anchor = anchor;
    g.collapsedStyle = Prefs::collapsedStyle(settings);
    g.collapsedBarWidthStored = Prefs::collapsedBarWidth(settings);
    g.expandedStyle = Prefs::expandedStyle(settings);
    g.expandedBarWidthStored = Prefs::expandedBarWidth(settings);
    g.cardWidthStored = Prefs::cardWidth(settings);
    return g;
}

double PlaybackFlowWidgetGeometry::leadingInset() const { return isFlowLeadingAnchor(anchor) ? 4 : 6; }
double PlaybackFlowWidgetGeometry::trailingInset() const { return isFlowTrailingAnchor(anchor) ? 4 : 6; }

double PlaybackFlowWidgetGeometry::collapsedBarWidth() const
{
    return Prefs::collapsedWidthRange(collapsedStyle).clamp(collapsedBarWidthStored);
}

double PlaybackFlowWidgetGeometry::collapsedContentHeight() const
{
    return collapsedStyle == PlaybackFlowCollapsedStyle::artworkTicker ? 34 : 10;
}

double PlaybackFlowWidgetGeometry::expandedBarWidth() const { return Prefs::expandedBarWidthRange.clamp(expandedBarWidthStored); }
double PlaybackFlowWidgetGeometry::cardWidth() const { return Prefs::cardWidthRange.clamp(cardWidthStored); }

double PlaybackFlowWidgetGeometry::expandedClusterWidth() const
{
    return expandedStyle == PlaybackFlowExpandedStyle::card ? cardWidth() : expandedBarWidth() + barSpacing + settingsButtonSide;
}

double PlaybackFlowWidgetGeometry::expandedClusterHeight() const
{
    if (expandedStyle == PlaybackFlowExpandedStyle::card)
        return std::max(cardWidth() - 32, 96.0) + 198;
    return barRowHeight;
}

double PlaybackFlowWidgetGeometry::animatedContentHeight(double p) const
{
    return collapsedContentHeight() + (expandedClusterHeight() - collapsedContentHeight()) * p;
}

double PlaybackFlowWidgetGeometry::animatedClusterWidth(double p) const
{
    return collapsedBarWidth() + (expandedClusterWidth() - collapsedBarWidth()) * p + leadingInset() + trailingInset();
}

QSizeF PlaybackFlowWidgetGeometry::frameSize(double p) const
{
    return {animatedClusterWidth(p), animatedContentHeight(p) + 2 * verticalInset};
}

// --- View ---

PlaybackFlowWidgetView::Services PlaybackFlowWidgetView::Services::standard()
{
    Services s;
    s.settings = &SettingsStore::standard();
    s.scheduler = &Scheduler::main();
    s.motion = &MotionPreference::system();
    s.clock = &Clock::system();
    return s;
}

double PlaybackFlowWidgetView::springProgress(double seconds)
{
    // A damped spring released from 0 towards 1, its natural frequency from the response.
    const double omega = 2 * M_PI / springResponseSeconds;
    const double zeta = springDampingFraction;
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    const double decay = std::exp(-zeta * omega * seconds);
    return 1 - decay * (std::cos(damped * seconds) + zeta * omega / damped * std::sin(damped * seconds));
}

PlaybackFlowWidgetView::PlaybackFlowWidgetView(BrowseEnvironment& environment, PlaybackFlowWidgetAnchor anchor,
                                               LayoutChange onLayoutChange, Services services, QWidget* parent)
    : QWidget(parent)
    , m_environment(environment)
    , m_anchor(anchor)
    , m_onLayoutChange(std::move(onLayoutChange))
    , m_services(std::move(services))
    , m_settings(*m_services.settings)
    , m_scheduler(*m_services.scheduler)
    , m_motion(*m_services.motion)
{
    setObjectName(QStringLiteral("playbackFlowWidget"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);

    const Clock& clock = m_services.clock ? *m_services.clock : Clock::system();
    m_ghost = new PlaybackFlowCollapsedPeek(environment, m_motion, clock, this);
    m_ghost->setObjectName(QStringLiteral("positionHintGhost"));
    m_ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ghostEffect = new FlowLayerEffect(m_ghost);
    m_ghost->setGraphicsEffect(m_ghostEffect);
    m_ghost->hide();
    m_peek = new PlaybackFlowCollapsedPeek(environment, m_motion, clock, this);
    m_peekEffect = new FlowLayerEffect(m_peek);
    m_peek->setGraphicsEffect(m_peekEffect);
    m_peek->stackUnder(m_ghost);

    m_progressAnimation = new QVariantAnimation(this);
    connect(m_progressAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        relayout();
    });
    connect(m_progressAnimation, &QVariantAnimation::finished, this, [this] {
        m_progress = m_target;
        relayout();
    });
    m_layoutAnimation = new QVariantAnimation(this);
    connect(m_layoutAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_layoutBlend = value.toDouble();
        relayout();
    });
    connect(m_layoutAnimation, &QVariantAnimation::finished, this, [this] {
        m_layoutBlend = 1;
        relayout();
    });
    m_hintAnimation = new QVariantAnimation(this);
    m_hintAnimation->setDuration(180);
    m_hintAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_hintAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (!m_isPositionHintActive)
            return;
        m_positionHintOpacity = value.toDouble();
        relayout();
    });

    connect(&m_settings, &SettingsStore::valueChanged, this, &PlaybackFlowWidgetView::settingChanged);
    rebuildCluster();
    m_target = m_progress = alwaysExpanded() ? 1 : 0;
    relayout();
}

PlaybackFlowWidgetView::PlaybackFlowWidgetView(BrowseEnvironment& environment, PlaybackFlowWidgetAnchor anchor,
                                               LayoutChange onLayoutChange, QWidget* parent)
    : PlaybackFlowWidgetView(environment, anchor, std::move(onLayoutChange), Services::standard(), parent)
{
}

PlaybackFlowWidgetView::~PlaybackFlowWidgetView()
{
    if (m_outsideWatchRunning && m_services.stopOutsideClickWatch)
        m_services.stopOutsideClickWatch();
}

QAbstractButton* PlaybackFlowWidgetView::settingsButton() const { return m_settingsButton; }
NowPlayingCompactBar* PlaybackFlowWidgetView::bar() const { return m_bar; }
FlowWidgetCardView* PlaybackFlowWidgetView::card() const { return m_card; }
FlowWidgetVolumePanel* PlaybackFlowWidgetView::volumePanel() const { return m_volumePanel; }

void PlaybackFlowWidgetView::setAnchor(PlaybackFlowWidgetAnchor anchor)
{
    if (anchor == m_anchor)
        return;
    m_anchor = anchor;
    // The bar's order mirrors for the leading anchors: it is built again for the new one.
    m_clusterIdentity.reset();
    rebuildCluster();
    relayout();
}

bool PlaybackFlowWidgetView::alwaysExpanded() const { return Prefs::alwaysExpanded(m_settings); }
bool PlaybackFlowWidgetView::alwaysShowInitialBar() const { return Prefs::alwaysShowInitialBar(m_settings); }

PlaybackFlowWidgetGeometry PlaybackFlowWidgetView::geometryNow() const { return PlaybackFlowWidgetGeometry::read(m_settings, m_anchor); }

bool PlaybackFlowWidgetView::isAnimating() const
{
    return m_progressAnimation->state() == QAbstractAnimation::Running || m_layoutAnimation->state() == QAbstractAnimation::Running;
}

double PlaybackFlowWidgetView::expansionAnimationSeconds() const { return m_progressAnimation->duration() / 1000.0; }

bool PlaybackFlowWidgetView::expansionAnimationIsSpring() const
{
    return m_progressAnimation->easingCurve().type() == QEasingCurve::Custom;
}

// --- Derived values ---

double PlaybackFlowWidgetView::collapsedPeekOpacity() const
{
    const double k = m_isPositionHintActive ? m_positionHintOpacity : alwaysShowInitialBar() ? 1.0 : 0.0;
    return (1 - m_progress) * k;
}

bool PlaybackFlowWidgetView::collapsedPeekHitTestingEnabled() const
{
    if (alwaysExpanded())
        return false;
    return m_progress < 0.35 || !alwaysShowInitialBar();
}

double PlaybackFlowWidgetView::expandedClusterOpacity() const
{
    if (geometryNow().expandedStyle == PlaybackFlowExpandedStyle::card && m_isCollapsing)
        return std::clamp((m_progress - 0.4) / 0.6, 0.0, 1.0);
    return m_progress;
}

double PlaybackFlowWidgetView::expandedClusterBlur() const
{
    if (geometryNow().expandedStyle == PlaybackFlowExpandedStyle::card && m_isCollapsing)
        return 0;
    return 1.25 * (1 - m_progress);
}

bool PlaybackFlowWidgetView::showsPositionHintGhost() const
{
    return m_isPositionHintActive && (m_progress > 0.35 || !alwaysShowInitialBar());
}

// --- Layout ---

QSizeF PlaybackFlowWidgetView::displayedFrameSize() const
{
    const QSizeF now = geometryNow().frameSize(m_progress);
    if (m_layoutBlend >= 1 || m_layoutFrom.isEmpty())
        return now;
    return {flowLerp(m_layoutFrom.width(), now.width(), m_layoutBlend), flowLerp(m_layoutFrom.height(), now.height(), m_layoutBlend)};
}

void PlaybackFlowWidgetView::rebuildCluster()
{
    const PlaybackFlowWidgetGeometry g = geometryNow();
    const QString widthKey = g.expandedStyle == PlaybackFlowExpandedStyle::card ? prefKey(Prefs::cardWidthKey) : prefKey(Prefs::expandedBarWidthKey);
    // The bar or card is keyed by the raw stored width: a width change builds it with fresh state.
    const double identity = m_settings.doubleValue(widthKey).value_or(m_settings.intValue(widthKey).value_or(-1));
    if (m_cluster && m_clusterStyle == g.expandedStyle && m_clusterIdentity == identity)
        return;
    m_clusterStyle = g.expandedStyle;
    m_clusterIdentity = identity;
    if (m_isVolumePopoverShown)
        setVolumePopoverShown(false);
    delete m_cluster.data();
    m_bar = nullptr;
    m_card = nullptr;
    m_volumePanel = nullptr;
    m_settingsButton = nullptr;

    auto* cluster = new QWidget(this);
    cluster->setObjectName(QStringLiteral("expandedCluster"));
    cluster->setAttribute(Qt::WA_TranslucentBackground);
    if (g.expandedStyle == PlaybackFlowExpandedStyle::card) {
        m_card = new FlowWidgetCardView(m_environment, g.cardWidth(), cluster);
        m_card->onOpenSettings = [this] { openKavroSettings(); };
        cluster->setFixedSize(m_card->size());
    } else {
        m_bar = new NowPlayingCompactBar(m_environment, cluster);
        NowPlayingCompactBar::FlowWidgetDensity density;
        density.leadingAnchor = isFlowLeadingAnchor(m_anchor);
        density.expandedBarWidth = g.expandedBarWidth();
        density.toggleVolumePanel = [this] { setVolumePopoverShown(!m_isVolumePopoverShown); };
        m_bar->setFlowWidgetDensity(std::move(density));
        const int barWidth = int(std::lround(g.expandedBarWidth()));
        m_bar->setGeometry(0, 0, barWidth, int(PlaybackFlowWidgetGeometry::barRowHeight));
        m_bar->installEventFilter(this);
        m_settingsButton = new FlowWidgetSettingsButton(m_environment.theme(), cluster);
        m_settingsButton->move(barWidth + int(PlaybackFlowWidgetGeometry::barSpacing), 0);
        m_settingsButton->installEventFilter(this);
        connect(m_settingsButton, &QAbstractButton::clicked, this, &PlaybackFlowWidgetView::openKavroSettings);
        // The volume panel floats over the bar's end that faces the screen edge's side.
        m_volumePanel = new FlowWidgetVolumePanel(m_environment, cluster);
        const int panelX = isFlowLeadingAnchor(m_anchor) ? 4 : barWidth - 4 - FlowWidgetVolumePanel::panelWidth;
        m_volumePanel->move(panelX, int((PlaybackFlowWidgetGeometry::barRowHeight - FlowWidgetVolumePanel::panelHeight) / 2));
        m_volumePanel->hide();
        m_volumePanel->raise();
        cluster->setFixedSize(int(std::lround(g.expandedClusterWidth())), int(PlaybackFlowWidgetGeometry::barRowHeight));
    }
    m_clusterEffect = new FlowLayerEffect(cluster);
    cluster->setGraphicsEffect(m_clusterEffect);
    m_cluster = cluster;
    m_peek->stackUnder(m_ghost);
    cluster->raise();
    cluster->show();
}

void PlaybackFlowWidgetView::relayout()
{
    const PlaybackFlowWidgetGeometry g = geometryNow();
    const QSizeF frame = displayedFrameSize();
    const QRectF inner(g.leadingInset(), PlaybackFlowWidgetGeometry::verticalInset,
                       frame.width() - g.leadingInset() - g.trailingInset(), frame.height() - 2 * PlaybackFlowWidgetGeometry::verticalInset);
    const bool top = isTopAnchor(m_anchor);

    // The peek and its ghost.
    m_peek->setStyle(g.collapsedStyle);
    m_ghost->setStyle(g.collapsedStyle);
    const QRectF capsule = anchoredRect(inner, {g.collapsedBarWidth(), g.collapsedContentHeight()}, m_anchor);
    const int margin = PlaybackFlowCollapsedPeek::shadowMargin;
    const QRect peekRect = capsule.toAlignedRect().adjusted(-margin, -margin, margin, margin);
    m_peek->setGeometry(peekRect);
    m_ghost->setGeometry(peekRect);
    const QPointF peekOrigin(peekRect.width() / 2.0, top ? margin : peekRect.height() - margin);
    m_peekEffect->set(collapsedPeekOpacity(), 1 - 0.05 * m_progress, peekOrigin, 1.25 * m_progress);
    m_peek->setAttribute(Qt::WA_TransparentForMouseEvents, !collapsedPeekHitTestingEnabled());
    m_ghost->setVisible(showsPositionHintGhost());
    m_ghostEffect->set(m_positionHintOpacity, 1, peekOrigin, 0);

    // The expanded layer, at its own fixed size, revealed as the frame grows.
    if (m_cluster) {
        const QRect clusterRect = anchoredRect(inner, QSizeF(m_cluster->size()), m_anchor).toAlignedRect();
        m_cluster->setGeometry(QRect(clusterRect.topLeft(), m_cluster->size()));
        const QPointF origin(m_cluster->width() / 2.0, top ? 0 : m_cluster->height());
        m_clusterEffect->set(expandedClusterOpacity(), 0.9 + 0.1 * m_progress, origin, expandedClusterBlur());
        m_cluster->setAttribute(Qt::WA_TransparentForMouseEvents, m_progress <= 0.35);
        m_cluster->setVisible(m_progress > 0.001 || m_target > 0);
    }

    const QSize size(int(std::lround(frame.width())), int(std::lround(frame.height())));
    if (size != this->size())
        resize(size);
    reportSize(frame);
}

void PlaybackFlowWidgetView::reportSize(QSizeF size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return;
    if (size == m_lastReportedSize && m_layoutBlend >= 1 && !isAnimating())
        return;
    m_lastReportedSize = size;
    if (m_onLayoutChange)
        m_onLayoutChange(size, m_progress);
}

void PlaybackFlowWidgetView::animateLayoutChange()
{
    m_layoutFrom = QSizeF(size());
    m_layoutAnimation->stop();
    m_layoutBlend = 0;
    const bool reduce = m_motion.reduceMotion();
    m_layoutAnimation->setStartValue(0.0);
    m_layoutAnimation->setEndValue(1.0);
    QEasingCurve curve(QEasingCurve::InOutQuad);
    if (!reduce)
        curve.setCustomType(flowSpringEasing);
    m_layoutAnimation->setEasingCurve(curve);
    m_layoutAnimation->setDuration(int(std::lround((reduce ? reducedMotionSeconds : springSettleSeconds) * 1000)));
    m_layoutAnimation->start();
}

void PlaybackFlowWidgetView::finishAnimations()
{
    m_progressAnimation->stop();
    m_layoutAnimation->stop();
    m_progress = m_target;
    m_layoutBlend = 1;
    relayout();
}

void PlaybackFlowWidgetView::applyProgressFrame(double progress)
{
    m_progress = progress;
    relayout();
}

// --- Expansion ---

void PlaybackFlowWidgetView::setExpansionProgress(double target)
{
    m_isCollapsing = target < m_target;
    const bool changed = target != m_target;
    m_target = target;
    // A new target retargets a running animation from the value drawn now.
    m_progressAnimation->stop();
    if (m_progress != target) {
        const bool reduce = m_motion.reduceMotion();
        QEasingCurve curve(QEasingCurve::InOutQuad);
        if (!reduce)
            curve.setCustomType(flowSpringEasing);
        m_progressAnimation->setStartValue(m_progress);
        m_progressAnimation->setEndValue(target);
        m_progressAnimation->setEasingCurve(curve);
        m_progressAnimation->setDuration(int(std::lround((reduce ? reducedMotionSeconds : springSettleSeconds) * 1000)));
        m_progressAnimation->start();
    }
    if (!changed)
        return;
    if (target < 0.35 && m_isVolumePopoverShown)
        setVolumePopoverShown(false);
    if (m_lastReportedSize.width() > 0 && m_lastReportedSize.height() > 0 && m_onLayoutChange)
        m_onLayoutChange(m_lastReportedSize, m_progress);
    relayout();
}

void PlaybackFlowWidgetView::handleHover(bool hovering)
{
    if (alwaysExpanded())
        return;
    m_isWidgetHovered = hovering;
    cancelCollapse();
    if (hovering) {
        setExpansionProgress(1);
        return;
    }
    if (m_isVolumePopoverShown)
        setVolumePopoverShown(false);
    scheduleCollapseIfNeeded();
}

void PlaybackFlowWidgetView::cancelCollapse()
{
    ++m_collapseGeneration;
    m_collapsePending = false;
}

void PlaybackFlowWidgetView::scheduleCollapseIfNeeded()
{
    if (alwaysExpanded() || m_isSettingsPreviewHoldActive || m_isWidgetHovered || m_isVolumePopoverShown)
        return;
    const quint64 generation = ++m_collapseGeneration;
    m_collapsePending = true;
    m_scheduler.post(
        [this, generation] {
            if (generation != m_collapseGeneration)
                return;
            m_collapsePending = false;
            if (m_isVolumePopoverShown)
                return;
            setExpansionProgress(0);
        },
        collapseDelaySeconds, this);
}

void PlaybackFlowWidgetView::syncExpansionToPreference(bool animated)
{
    cancelCollapse();
    ++m_holdGeneration;
    m_isSettingsPreviewHoldActive = false;
    const double target = alwaysExpanded() ? 1 : 0;
    if (animated) {
        setExpansionProgress(target);
        return;
    }
    m_progressAnimation->stop();
    m_isCollapsing = false;
    m_target = m_progress = target;
    relayout();
}

void PlaybackFlowWidgetView::beginSettingsPreviewHold()
{
    if (alwaysExpanded())
        return;
    m_isSettingsPreviewHoldActive = true;
    cancelCollapse();
    const quint64 generation = ++m_holdGeneration;
    setExpansionProgress(1);
    m_scheduler.post(
        [this, generation] {
            if (generation != m_holdGeneration)
                return;
            m_isSettingsPreviewHoldActive = false;
            scheduleCollapseIfNeeded();
        },
        previewHoldSeconds, this);
}

void PlaybackFlowWidgetView::setVolumePopoverShown(bool shown)
{
    if (shown == m_isVolumePopoverShown)
        return;
    m_isVolumePopoverShown = shown;
    if (m_volumePanel)
        m_volumePanel->setVisible(shown);
    handleVolumePopoverVisibilityChanged(shown);
}

void PlaybackFlowWidgetView::handleVolumePopoverVisibilityChanged(bool shown)
{
    cancelCollapse();
    if (!shown) {
        if (m_outsideWatchRunning && m_services.stopOutsideClickWatch)
            m_services.stopOutsideClickWatch();
        m_outsideWatchRunning = false;
        if (!alwaysExpanded())
            scheduleCollapseIfNeeded();
        return;
    }
    if (!alwaysExpanded() && m_target < 1)
        setExpansionProgress(1);
    if (m_services.startOutsideClickWatch) {
        QPointer<PlaybackFlowWidgetView> self(this);
        m_services.startOutsideClickWatch([self] {
            // Closing stops the watch, which may drop this very callback: hold the view first.
            PlaybackFlowWidgetView* view = self.data();
            if (!view)
                return;
            view->setVolumePopoverShown(false);
            view->scheduleCollapseIfNeeded();
        });
        m_outsideWatchRunning = true;
    }
}

void PlaybackFlowWidgetView::openKavroSettings()
{
    cancelCollapse();
    setExpansionProgress(1);
    m_settings.setBool(prefKey(Prefs::focusSettingsTabKey), true);
    if (const auto& open = m_environment.model().openSettingsWindowAction)
        open();
}

// --- Position hint ---

void PlaybackFlowWidgetView::handlePositionHintNonce()
{
    const qint64 nonce = m_settings.intValue(prefKey(Prefs::positionHintNonceKey)).value_or(0);
    if (nonce < 1 || nonce == m_lastHandledPositionHintNonce)
        return;
    m_lastHandledPositionHintNonce = nonce;
    playPositionHint();
}

void PlaybackFlowWidgetView::playPositionHint()
{
    const quint64 generation = ++m_hintGeneration;
    m_isPositionHintActive = true;
    m_positionHintOpacity = 1;
    m_positionHintPulses = 0;
    relayout();
    positionHintStep(generation, 0, m_motion.reduceMotion() ? 0.14 : 0.18);
}

// Six steps: dim, wait, brighten, wait, three times over; a newer pulse or the view leaving the
// screen ends this one.
void PlaybackFlowWidgetView::positionHintStep(quint64 generation, int step, double seconds)
{
    if (generation != m_hintGeneration)
        return;
    if (step == 6)
        return finishPositionHint();
    const bool dim = step % 2 == 0;
    if (dim)
        ++m_positionHintPulses;
    m_hintAnimation->stop();
    m_hintAnimation->setStartValue(m_positionHintOpacity);
    m_hintAnimation->setEndValue(dim ? 0.18 : 1.0);
    m_hintAnimation->start();
    m_scheduler.post([this, generation, step, seconds] { positionHintStep(generation, step + 1, seconds); }, seconds, this);
}

void PlaybackFlowWidgetView::finishPositionHint()
{
    m_hintAnimation->stop();
    m_isPositionHintActive = false;
    m_positionHintOpacity = 1;
    relayout();
}

// --- Settings ---

void PlaybackFlowWidgetView::settingChanged(const QString& changed)
{
    if (changed == Prefs::positionHintNonceKey) {
        handlePositionHintNonce();
    } else if (changed == Prefs::alwaysExpandedKey) {
        syncExpansionToPreference(true);
    } else if (changed == Prefs::barWidthPreviewNonceKey) {
        beginSettingsPreviewHold();
    } else if (changed == Prefs::expandedStyleKey) {
        setVolumePopoverShown(false);
        animateLayoutChange();
        rebuildCluster();
        beginSettingsPreviewHold();
    } else if (changed == Prefs::collapsedStyleKey || changed == Prefs::collapsedBarWidthKey || changed == Prefs::expandedBarWidthKey
               || changed == Prefs::cardWidthKey) {
        animateLayoutChange();
        rebuildCluster();
        relayout();
    } else if (changed == Prefs::alwaysShowInitialBarKey) {
        relayout();
    }
}

// --- Events ---

void PlaybackFlowWidgetView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    handleHover(true);
}

void PlaybackFlowWidgetView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    handleHover(false);
}

void PlaybackFlowWidgetView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    Prefs::migrateExpandedBarWidthIfNeeded(m_settings);
    syncExpansionToPreference(false);
    handlePositionHintNonce();
    m_hasAppeared = true;
}

void PlaybackFlowWidgetView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    ++m_hintGeneration;
    m_hintAnimation->stop();
    m_isPositionHintActive = false;
    m_positionHintOpacity = 1;
    ++m_holdGeneration;
    m_isSettingsPreviewHoldActive = false;
    if (m_outsideWatchRunning && m_services.stopOutsideClickWatch)
        m_services.stopOutsideClickWatch();
    m_outsideWatchRunning = false;
}

bool PlaybackFlowWidgetView::eventFilter(QObject* watched, QEvent* event)
{
    // The pointer moving onto the bar or the settings button closes an open volume panel.
    if (event->type() == QEvent::Enter && m_isVolumePopoverShown
        && (watched == m_bar.data() || watched == static_cast<QObject*>(m_settingsButton.data())))
        setVolumePopoverShown(false);
    return QWidget::eventFilter(watched, event);
}

} // namespace kavro
