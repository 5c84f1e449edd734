#include "KavroApp/Queue/QueueTimelineStrip.h"

#include "KavroApp/Artwork/TrackArtworkThumb.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Queue/QueueStripCarouselSide.h"
#include "KavroApp/Support/AnswersSpace.h"
#include "KavroApp/Model/ListKeys.h"
#include "KavroApp/Theme/KeyboardFocusRing.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "Playback/Engine/QueueReorder.h"

#include <algorithm>
#include <cmath>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>

namespace kavro {

namespace {

namespace Metrics = QueueStripScrollMetrics;
namespace Model = QueueStripScrollModel;

constexpr double kCarouselLeft = Metrics::headerColumnWidth + Metrics::headerColumnSpacing;
constexpr double kRemoveSide = 11;

// The drop line's spring: response 0.36 s, damping fraction 0.78, stepped over its settle time.
constexpr double kSpringSeconds = 0.6;
// Ease in and out to the far value and back within one loop.
qreal breath(qreal progress) { return (1 - std::cos(2 * M_PI * progress)) / 2; }

qreal dampedSpring(qreal progress)
{
    if (progress >= 1)
        return 1;
    const double omega = 2 * M_PI / 0.36;
    const double zeta = 0.78;
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    const double t = progress * kSpringSeconds;
    return 1 - std::exp(-zeta * omega * t) * (std::cos(damped * t) + zeta * omega / damped * std::sin(damped * t));
}

QVariantAnimation* makeAnimation(QObject* parent, std::function<void(double)> apply)
{
    auto* animation = new QVariantAnimation(parent);
    QObject::connect(animation, &QVariantAnimation::valueChanged, parent,
                     [apply = std::move(apply)](const QVariant& value) { apply(value.toDouble()); });
    return animation;
}

void run(QVariantAnimation* animation, double from, double to, double seconds, const QEasingCurve& curve)
{
    animation->stop();
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(std::max(1, int(std::lround(seconds * 1000))));
    animation->setEasingCurve(curve);
    animation->start();
}

QString elided(const QString& text, const QFont& font, double width)
{
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
}

// One painted chip as assistive technology sees it: a button that jumps (played and upcoming
// chips, which also offer removal), or the now-playing text. Keyed by the entry's instance id.
class QueueChipAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    QueueChipAccessible(QueueTimelineStrip* strip, const QUuid& instanceId) : m_strip(strip), m_instanceId(instanceId) {}
    bool isValid() const override { return currentIndex() >= 0; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_strip && m_strip->window() ? m_strip->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_strip.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        const int i = currentIndex();
        if (i < 0)
            return {};
        if (t == QAccessible::Name)
            return m_strip->chipAccessibleLabel(i);
        if (t == QAccessible::Description || t == QAccessible::Help)
            return m_strip->chipHelpText(i);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const int i = currentIndex();
        if (i < 0)
            return {};
        const QRect local = m_strip->chipRect(i).toAlignedRect();
        return QRect(m_strip->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override
    {
        const int i = currentIndex();
        return i >= 0 && m_strip->chipIsCurrent(i) ? QAccessible::StaticText : QAccessible::Button;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const int i = currentIndex();
        const auto [first, last] = m_strip ? m_strip->visibleChipRange() : std::pair(0, -1);
        s.invisible = i < first || i > last;
        s.offscreen = s.invisible;
        s.focusable = true;
        s.focused = m_strip && m_strip->hasFocus() && m_strip->keyChip() == i;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override
    {
        const int i = currentIndex();
        if (i < 0 || m_strip->chipIsCurrent(i))
            return {};
        return {pressAction(), removeAction()};
    }
    QString localizedActionDescription(const QString& name) const override
    {
        return name == removeAction() ? QueueTimelineStrip::tr("Remove from Queue") : QAccessibleActionInterface::localizedActionDescription(name);
    }
    void doAction(const QString& name) override
    {
        const int i = currentIndex();
        if (i < 0 || m_strip->chipIsCurrent(i))
            return;
        if (name == pressAction())
            m_strip->activateChip(i);
        else if (name == removeAction())
            m_strip->removeChip(i);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    static QString removeAction() { return QStringLiteral("Remove from Queue"); }

private:
    int currentIndex() const;

    QPointer<QueueTimelineStrip> m_strip;
    QUuid m_instanceId;
    friend class QueueStripAccessible;
};

// The strip: a group named "Queue" whose children are the visible chips, then its side controls.
class QueueStripAccessible final : public QAccessibleWidget {
public:
    explicit QueueStripAccessible(QueueTimelineStrip* strip) : QAccessibleWidget(strip, QAccessible::Grouping) {}
    ~QueueStripAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_items))
            QAccessible::deleteAccessibleInterface(id);
    }
    QueueTimelineStrip* strip() const { return static_cast<QueueTimelineStrip*>(widget()); }
    int chipCount() const
    {
        const auto [first, last] = strip()->visibleChipRange();
        return std::max(0, last - first + 1);
    }
    int childCount() const override { return chipCount() + QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override
    {
        const int chips = chipCount();
        if (index < 0)
            return nullptr;
        if (index >= chips)
            return QAccessibleWidget::child(index - chips);
        const int entry = strip()->visibleChipRange().first + index;
        const QList<QUuid>& ids = strip()->engineInstanceIds();
        if (entry >= ids.size())
            return nullptr;
        const QUuid id = ids.at(entry);
        auto found = m_items.constFind(id);
        if (found == m_items.constEnd()) {
            prune();
            found = m_items.insert(id, QAccessible::registerAccessibleInterface(new QueueChipAccessible(strip(), id)));
        }
        return QAccessible::accessibleInterface(*found);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const int chips = chipCount();
        const int first = strip()->visibleChipRange().first;
        for (auto it = m_items.constBegin(); it != m_items.constEnd(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) != child)
                continue;
            const int i = static_cast<const QueueChipAccessible*>(child)->currentIndex() - first;
            return i >= 0 && i < chips ? i : -1;
        }
        const int widgetIndex = QAccessibleWidget::indexOfChild(child);
        return widgetIndex < 0 ? -1 : chips + widgetIndex;
    }

private:
    // Chips that left the queue or scrolled far away are forgotten once many are held.
    void prune() const
    {
        if (m_items.size() < 64)
            return;
        const auto [first, last] = strip()->visibleChipRange();
        const QList<QUuid>& ids = strip()->engineInstanceIds();
        QSet<QUuid> keep;
        for (int i = std::max(0, first); i <= last && i < ids.size(); ++i)
            keep.insert(ids.at(i));
        for (auto it = m_items.begin(); it != m_items.end();) {
            if (keep.contains(it.key())) {
                ++it;
                continue;
            }
            QAccessible::deleteAccessibleInterface(it.value());
            it = m_items.erase(it);
        }
    }

    mutable QHash<QUuid, QAccessible::Id> m_items;
};

int QueueChipAccessible::currentIndex() const
{
    if (!m_strip)
        return -1;
    return int(m_strip->engineInstanceIds().indexOf(m_instanceId));
}

QAccessibleInterface* queueStripAccessibleFactory(const QString&, QObject* object)
{
    if (auto* strip = qobject_cast<QueueTimelineStrip*>(object))
        return new QueueStripAccessible(strip);
    return nullptr;
}

} // namespace

QueueTimelineStrip::QueueTimelineStrip(BrowseEnvironment& environment, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), m_environment(environment), m_scheduler(scheduler)
{
    setObjectName(QStringLiteral("QueueTimelineStrip"));
    setMouseTracking(true);
    setAcceptDrops(true);
    setFixedHeight(int(stripHeight));
    // Before anything asks for the strip's interface (naming it does), or the default one is kept.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(queueStripAccessibleFactory);
        return true;
    }();
    (void)accessibleInstalled;
    setAccessibleName(tr("Queue"));
    setFocusPolicy(Qt::TabFocus);
    answersSpace(this);
    setProperty(KeyboardFocusRing::drawsOwnFocusProperty, true); // it rings the keys' chip
    environment.followThemeAndSkeletons(this, [this](const ThemeTokens& tokens) {
        m_tokens = tokens;
        for (QueueStripCarouselSide* side : {m_backward, m_forward})
            if (side)
                side->setTokens(tokens);
        update();
    }, [](bool) {});

    m_scroll = makeAnimation(this, [this](double x) {
        m_rowX = x;
        update();
    });
    m_fadeLeadingAnimation = makeAnimation(this, [this](double v) { m_fadeLeading = v, update(); });
    m_fadeTrailingAnimation = makeAnimation(this, [this](double v) { m_fadeTrailing = v, update(); });
    m_removeFade = makeAnimation(this, [this](double v) { m_removeOpacity = v, update(); });
    m_lineGlide = makeAnimation(this, [this](double x) { m_lineX = x, update(); });
    m_lineEntrance = makeAnimation(this, [this](double p) { m_linePresented = p, update(); });
    m_lineBreath = makeAnimation(this, [this](double g) { m_lineGlow = g, update(); });
    m_lineBreath->setLoopCount(-1);

    m_backward = new QueueStripCarouselSide(QueueStripCarouselSide::Edge::leading, QStringLiteral("chevron.left"),
                                            tr("Scroll queue backward"), scheduler, this);
    m_forward = new QueueStripCarouselSide(QueueStripCarouselSide::Edge::trailing, QStringLiteral("chevron.right"),
                                           tr("Scroll queue forward"), scheduler, this);
    m_backward->canContinue = [this] { return overflows() && scrollAnchorIndex() > 0; };
    m_forward->canContinue = [this] { return overflows() && scrollAnchorIndex() < entryCount() - 1; };
    auto page = [this] { return int(std::max<int64_t>(1, Metrics::centeredNeighborCapacity(std::max(viewportWidth(), 1.0)))); };
    m_backward->action = [this, page] { scrollCarousel(-page()); };
    m_forward->action = [this, page] { scrollCarousel(page()); };
    for (QueueStripCarouselSide* side : {m_backward, m_forward}) {
        side->setTokens(m_tokens);
        side->hide();
    }

    PlaybackEngine& playback = engine();
    m_lastInstanceIds = playback.queueInstanceIds();
    m_lastCurrentIndex = playback.currentQueueIndex();
    connect(&playback, &PlaybackEngine::queueInstanceIdsChanged, this, &QueueTimelineStrip::queueIdsChanged);
    connect(&playback, &PlaybackEngine::queueChanged, this, [this] {
        setHovered(m_hoveredIndex && *m_hoveredIndex < entryCount() ? m_hoveredIndex : std::nullopt);
        refreshSides();
        update();
    });
    connect(&playback, &PlaybackEngine::currentQueueIndexChanged, this, &QueueTimelineStrip::currentIndexChanged);
}

QueueTimelineStrip::~QueueTimelineStrip() = default;

PlaybackEngine& QueueTimelineStrip::engine() const { return m_environment.engine(); }

int QueueTimelineStrip::entryCount() const
{
    return int(std::min(engine().queue().size(), engine().queueInstanceIds().size()));
}

std::optional<int> QueueTimelineStrip::currentIndex() const { return engine().currentQueueIndex(); }

std::optional<QUuid> QueueTimelineStrip::instanceId(int index) const
{
    const QList<QUuid>& ids = engine().queueInstanceIds();
    if (index < 0 || index >= ids.size())
        return std::nullopt;
    return ids.at(index);
}

double QueueTimelineStrip::carouselLeft() const { return kCarouselLeft; }

double QueueTimelineStrip::viewportWidth() const { return std::max(0.0, double(width()) - kCarouselLeft); }

bool QueueTimelineStrip::overflows() const { return Model::queueExceedsViewport(entryCount(), viewportWidth()); }

int QueueTimelineStrip::scrollAnchorIndex() const
{
    if (m_anchorInstanceId) {
        const qsizetype index = engine().queueInstanceIds().indexOf(*m_anchorInstanceId);
        if (index >= 0)
            return int(index);
    }
    return currentIndex().value_or(0);
}

bool QueueTimelineStrip::fadesLeading() const { return overflows() && scrollAnchorIndex() > 0; }
bool QueueTimelineStrip::fadesTrailing() const { return overflows() && scrollAnchorIndex() < entryCount() - 1; }

int QueueTimelineStrip::followIndex(int nowIndex) const
{
    const int n = entryCount();
    const double w = std::max(viewportWidth(), 1.0);
    return int(Model::followScrollTrackIndex(nowIndex, n, w, Model::queueExceedsViewport(n, w)));
}

QStringList QueueTimelineStrip::headerLines() const
{
    QStringList lines{tr("Queue")};
    const int n = int(engine().queue().size());
    if (n == 0)
        return lines;
    if (const auto c = currentIndex()) {
        lines << tr("%1 played").arg(*c) << tr("%1 up next").arg(std::max(0, n - *c - 1));
    } else {
        lines << tr("%1 tracks").arg(n);
    }
    return lines;
}

QRectF QueueTimelineStrip::chipRect(int index) const
{
    return QRectF(kCarouselLeft + m_rowX + Metrics::chipStrideWidth * index, (height() - Metrics::chipFootprintHeight) / 2,
                  Metrics::chipFootprintWidth, Metrics::chipFootprintHeight);
}

QRectF QueueTimelineStrip::artworkRect(int index) const
{
    const QRectF chip = chipRect(index);
    const double top = chip.top() + (chip.height() - 66) / 2;
    return QRectF(chip.center().x() - artSize / 2, top, artSize, artSize);
}

QRectF QueueTimelineStrip::removeButtonRect(int index) const
{
    const QRectF chip = chipRect(index);
    return QRectF(chip.right() - kRemoveSide + 2, chip.top() - 2, kRemoveSide, kRemoveSide);
}

std::optional<int> QueueTimelineStrip::chipAt(const QPointF& point) const
{
    const double x = point.x() - kCarouselLeft;
    if (x < 0 || x > viewportWidth())
        return std::nullopt;
    const double rel = x - m_rowX;
    if (rel < 0)
        return std::nullopt;
    const int index = int(rel / Metrics::chipStrideWidth);
    if (index >= entryCount() || rel - Metrics::chipStrideWidth * index >= Metrics::chipFootprintWidth)
        return std::nullopt;
    return index;
}

std::optional<int> QueueTimelineStrip::insertBeforeAt(const QPointF& point) const
{
    const double x = point.x() - kCarouselLeft;
    const int n = entryCount();
    if (n == 0 || x < 0 || x > viewportWidth())
        return std::nullopt;
    const double rel = x - m_rowX;
    if (rel < 0)
        return std::nullopt;
    const int index = int(rel / Metrics::chipStrideWidth);
    if (index >= n)
        return std::nullopt;
    const double within = rel - Metrics::chipStrideWidth * index;
    if (within < Metrics::chipFootprintWidth)
        return QueueReorder::insertBefore(index, within, Metrics::chipFootprintWidth);
    // The gap in front of the next chip; there is none after the last.
    return index + 1 < n ? std::optional(index + 1) : std::nullopt;
}

std::pair<int, int> QueueTimelineStrip::visibleChipRange() const
{
    const int n = entryCount();
    const double w = viewportWidth();
    if (n == 0 || w <= 0)
        return {0, -1};
    const int first = std::clamp(int(std::floor(-m_rowX / Metrics::chipStrideWidth)), 0, n - 1);
    const int last = std::clamp(int(std::ceil((w - m_rowX) / Metrics::chipStrideWidth)) - 1, 0, n - 1);
    return {first, std::max(first, last)};
}

bool QueueTimelineStrip::chipIsCurrent(int index) const { return currentIndex() == index; }

QString QueueTimelineStrip::chipAccessibleLabel(int index) const
{
    if (index < 0 || index >= entryCount())
        return {};
    const Track& track = engine().queue().at(index);
    const auto current = currentIndex();
    if (current == index)
        return tr("Now playing. %1 by %2.").arg(track.title, track.artist);
    if (current && index < *current)
        return tr("Played. %1 by %2. Activate to jump back in the queue.").arg(track.title, track.artist);
    return tr("%1 by %2").arg(track.title, track.artist);
}

QString QueueTimelineStrip::chipHelpText(int index) const
{
    if (index < 0 || index >= entryCount() || chipIsCurrent(index))
        return {};
    const Track& track = engine().queue().at(index);
    const auto current = currentIndex();
    const bool past = current && index < *current;
    return track.title + QStringLiteral(" \u2014 ") + track.artist
           + (past ? tr(". Jump to this track in the queue.") : tr(". Play from here in the queue."));
}

void QueueTimelineStrip::activateChip(int index)
{
    if (index >= 0 && index < entryCount() && !chipIsCurrent(index))
        engine().jumpToQueueIndex(index, true);
}

void QueueTimelineStrip::removeChip(int index)
{
    if (index >= 0 && index < entryCount() && !chipIsCurrent(index))
        engine().removeQueueItem(index);
}

const QList<QUuid>& QueueTimelineStrip::engineInstanceIds() const { return engine().queueInstanceIds(); }

// ---- Keys ----

std::optional<int> QueueTimelineStrip::keyChip() const
{
    if (!m_keyInstanceId)
        return std::nullopt;
    const qsizetype index = engine().queueInstanceIds().indexOf(*m_keyInstanceId);
    return index >= 0 && index < entryCount() ? std::optional(int(index)) : std::nullopt;
}

void QueueTimelineStrip::setKeyChip(int index)
{
    const int n = entryCount();
    if (n == 0) {
        m_keyInstanceId.reset();
        update();
        return;
    }
    index = std::clamp(index, 0, n - 1);
    m_keyInstanceId = instanceId(index);
    // Scrolled only when the chip is not whole in view, so a walk along the row keeps it still.
    const QRectF chip = chipRect(index).translated(m_rowTarget - m_rowX, 0);
    if (chip.left() < kCarouselLeft || chip.right() > kCarouselLeft + viewportWidth()) {
        m_followsNowPlaying = false;
        scrollToQueueIndex(index, false);
    }
    update();
    if (!hasFocus())
        return;
    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(this);
    const auto [first, last] = visibleChipRange();
    if (strip && index >= first && index <= last)
        if (QAccessibleInterface* read = strip->child(index - first)) {
            QAccessibleEvent focus(read, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
}

void QueueTimelineStrip::keyPressEvent(QKeyEvent* event)
{
    const auto key = keyChip();
    const int n = entryCount();
    if (n == 0 || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return QWidget::keyPressEvent(event);
    const int at = key.value_or(currentIndex().value_or(0));
    switch (event->key()) {
    case Qt::Key_Left: setKeyChip(at - 1); break;
    case Qt::Key_Right: setKeyChip(at + 1); break;
    case Qt::Key_Home: setKeyChip(0); break;
    case Qt::Key_End: setKeyChip(n - 1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: activateChip(at); break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (chipIsCurrent(at))
            return QWidget::keyPressEvent(event);
        removeChip(at);
        // The keys stay in the row, where the queue's change put them (the next chip, else the one before).
        setKeyChip(keyChip().value_or(std::min(at, entryCount() - 1)));
        break;
    default: return QWidget::keyPressEvent(event);
    }
    event->accept();
}

void QueueTimelineStrip::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    m_focusShown = KeyboardFocusRing::isVisibleFocus(event->reason());
    // From the keys, the walk starts on the playing chip.
    setKeyChip(keyChip().value_or(currentIndex().value_or(0)));
}

void QueueTimelineStrip::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

// ---- Following the current entry ----

void QueueTimelineStrip::setAnchor(std::optional<QUuid> anchor, double durationSeconds)
{
    m_anchorInstanceId = anchor;
    if (anchor) {
        const qsizetype index = engine().queueInstanceIds().indexOf(*anchor);
        if (index >= 0) {
            const int n = entryCount();
            const double w = std::max(viewportWidth(), 1.0);
            const bool overflow = Model::queueExceedsViewport(n, w);
            const QueueStripScrollLayout layout = Model::scrollLayout(index, n, w, overflow);
            const double rowWidth = Metrics::queueChipRowWidth(n);
            const double content = layout.leadingPad + rowWidth + layout.trailingPad;
            const double start = layout.leadingPad + (index == 0 ? 0 : Metrics::chipStrideWidth * double(index) - Metrics::dropGapWidth);
            const double end = layout.leadingPad + Metrics::chipStrideWidth * double(index) + Metrics::chipFootprintWidth;
            double offset = start;
            switch (layout.anchorKind) {
            case QueueStripScrollAnchorKind::leading:
                break;
            case QueueStripScrollAnchorKind::center:
                offset = start + layout.centerAnchorX * (end - start) - layout.centerAnchorX * w;
                break;
            case QueueStripScrollAnchorKind::trailing:
                offset = end - w;
                break;
            }
            offset = std::clamp(offset, 0.0, std::max(0.0, content - w));
            m_rowTarget = layout.leadingPad - offset;
            m_lastScrollDuration = durationSeconds;
            if (durationSeconds > 0 && isVisible() && std::abs(m_rowTarget - m_rowX) > 0.5) {
                run(m_scroll, m_rowX, m_rowTarget, durationSeconds, QEasingCurve::InOutQuad);
            } else {
                m_scroll->stop();
                m_rowX = m_rowTarget;
            }
        }
    }
    refreshSides();
    refreshFades();
    update();
}

void QueueTimelineStrip::queueIdsChanged()
{
    const QList<QUuid> newIds = engine().queueInstanceIds();
    const QList<QUuid> oldIds = std::exchange(m_lastInstanceIds, newIds);
    bool reset = oldIds.isEmpty();
    if (!reset && !newIds.isEmpty()) {
        const QSet<QUuid> old(oldIds.begin(), oldIds.end());
        reset = std::none_of(newIds.begin(), newIds.end(), [&old](const QUuid& id) { return old.contains(id); });
    }
    // The keys' entry left the queue (its remove control, a change elsewhere): they go on to the
    // next entry still queued, else the one before.
    if (m_keyInstanceId && !newIds.contains(*m_keyInstanceId)) {
        const std::optional<qsizetype> next = ListKeys::indexAfterChange(oldIds, *m_keyInstanceId, newIds);
        m_keyInstanceId.reset();
        if (next && hasFocus())
            setKeyChip(int(*next));
        else if (next)
            m_keyInstanceId = newIds.at(*next);
    }
    // Entries moved around the anchor: it stays on its entry, wherever that is now.
    if (m_anchorInstanceId && newIds.contains(*m_anchorInstanceId))
        setAnchor(m_anchorInstanceId, 0);
    if (m_dropTargetIndex && *m_dropTargetIndex > entryCount())
        setDropTarget(std::nullopt);
    scheduleScrollSync(reset);
    update();
}

void QueueTimelineStrip::currentIndexChanged()
{
    const std::optional<int> old = std::exchange(m_lastCurrentIndex, currentIndex());
    const std::optional<int> now = m_lastCurrentIndex;
    update();
    if (!now || *now < 0 || *now >= entryCount() || now == old || !old)
        return;
    followTrackChange(*old, *now);
}

void QueueTimelineStrip::followTrackChange(int from, int to)
{
    const int delta = std::abs(to - from);
    if (delta == 0)
        return;
    m_followsNowPlaying = true;
    const auto id = instanceId(followIndex(to));
    if (!id)
        return;
    double duration = 0;
    if (overflows() && Model::shouldAnimateFollow(from, to))
        duration = Model::followAnimationDuration(delta);
    setAnchor(id, duration);
}

void QueueTimelineStrip::scheduleScrollSync(bool queueDidReset)
{
    const quint64 generation = ++m_scrollSyncGeneration;
    if (queueDidReset) {
        m_anchorInstanceId.reset();
        m_followsNowPlaying = true;
    } else if (m_anchorInstanceId && !engine().queueInstanceIds().contains(*m_anchorInstanceId)) {
        m_anchorInstanceId.reset();
        if (!m_followsNowPlaying)
            m_anchorInstanceId = instanceId(0);
    }
    // A burst of triggers in one turn collapses into one sync.
    m_scheduler.post([this, generation] {
        if (generation != m_scrollSyncGeneration)
            return;
        reconcileStaleScrollAnchor();
        syncScrollToNowPlaying(false);
    }, 0, this);
}

void QueueTimelineStrip::reconcileStaleScrollAnchor()
{
    if (!m_followsNowPlaying)
        return;
    const auto current = currentIndex();
    if (!current)
        return;
    if (m_anchorInstanceId != instanceId(followIndex(*current)))
        m_anchorInstanceId.reset();
}

void QueueTimelineStrip::syncScrollToNowPlaying(bool animated)
{
    m_followsNowPlaying = true;
    reconcileStaleScrollAnchor();
    if (entryCount() == 0) {
        refreshSides();
        refreshFades();
        return;
    }
    const int follow = followIndex(currentIndex().value_or(0));
    scrollToQueueIndex(follow, animated && follow != 0);
}

void QueueTimelineStrip::scrollToQueueIndex(int index, bool animated)
{
    if (const auto id = instanceId(index))
        setAnchor(id, animated ? Metrics::scrollToNowDuration : 0);
}

void QueueTimelineStrip::scrollCarousel(int delta)
{
    const int n = entryCount();
    if (n == 0)
        return;
    const int anchor = scrollAnchorIndex();
    const int target = std::clamp(anchor + delta, 0, n - 1);
    const auto id = instanceId(target);
    if (target == anchor || !id)
        return;
    m_followsNowPlaying = false;
    setAnchor(id, Metrics::scrollToNowDuration);
}

void QueueTimelineStrip::refreshSides()
{
    const bool overflow = overflows();
    const int anchor = scrollAnchorIndex();
    m_backward->setGeometry(int(kCarouselLeft), 0, int(Metrics::carouselSideHitWidth), height());
    m_forward->setGeometry(width() - int(Metrics::carouselSideHitWidth), 0, int(Metrics::carouselSideHitWidth), height());
    m_backward->setSideEnabled(overflow && anchor > 0);
    m_forward->setSideEnabled(overflow && anchor < entryCount() - 1);
    m_backward->setVisible(overflow);
    m_forward->setVisible(overflow);
}

void QueueTimelineStrip::refreshFades()
{
    const double leading = fadesLeading() ? 1 : 0;
    const double trailing = fadesTrailing() ? 1 : 0;
    auto fade = [this](QVariantAnimation* animation, double& value, double target) {
        const double end = animation->state() == QAbstractAnimation::Running ? animation->endValue().toDouble() : value;
        if (end == target)
            return;
        if (isVisible())
            run(animation, value, target, 0.15, QEasingCurve::InOutQuad);
        else
            value = target;
    };
    fade(m_fadeLeadingAnimation, m_fadeLeading, leading);
    fade(m_fadeTrailingAnimation, m_fadeTrailing, trailing);
}

void QueueTimelineStrip::resizeEvent(QResizeEvent*)
{
    if (m_anchorInstanceId)
        setAnchor(m_anchorInstanceId, 0);
    refreshSides();
    refreshFades();
    if (m_followsNowPlaying)
        scheduleScrollSync(false);
}

void QueueTimelineStrip::showEvent(QShowEvent*)
{
    refreshSides();
    scheduleScrollSync(true);
}

// ---- Painting ----

TrackArtworkThumb* QueueTimelineStrip::thumbFor(int index)
{
    const auto id = instanceId(index);
    if (!id)
        return nullptr;
    const Track& track = engine().queue().at(index);
    TrackArtworkThumb*& thumb = m_thumbs[*id];
    if (thumb && thumb->inputs().track == track)
        return thumb;
    TrackArtworkThumb::Inputs inputs;
    inputs.track = track;
    inputs.cornerRadius = 4;
    inputs.displayTier = AlbumArtworkDisplayTier::fullOnly;
    inputs.displaySize = artSize;
    if (thumb) {
        thumb->setInputs(inputs);
        return thumb;
    }
    thumb = new TrackArtworkThumb(m_environment.artworkLoader(), m_environment.chromeArtwork(), inputs, this);
    connect(thumb, &TrackArtworkThumb::changed, this, qOverload<>(&QWidget::update));
    thumb->appear();
    return thumb;
}

void QueueTimelineStrip::pruneThumbs(int first, int last)
{
    const QList<QUuid>& ids = engine().queueInstanceIds();
    QSet<QUuid> keep;
    for (int i = std::max(0, first - 4); i <= std::min(int(ids.size()) - 1, last + 4); ++i)
        keep.insert(ids.at(i));
    for (auto it = m_thumbs.begin(); it != m_thumbs.end();) {
        if (keep.contains(it.key())) {
            ++it;
            continue;
        }
        if (it.value()) {
            it.value()->disappear();
            it.value()->deleteLater();
        }
        it = m_thumbs.erase(it);
    }
}

void QueueTimelineStrip::paintChip(QPainter& painter, int index, const QRectF& rect)
{
    const Track& track = engine().queue().at(index);
    const auto current = currentIndex();
    const bool isCurrent = current && index == *current;
    const bool isPast = current && index < *current;
    const bool hovered = m_hoveredIndex == index;
    const int n = entryCount();

    painter.save();
    painter.setOpacity(isPast ? 0.55 : 1.0);
    // Rails join the current chip to its neighbours, down the middle of each gap.
    if (isCurrent) {
        QPen rail(withOpacity(m_tokens.accent, 0.78), 1);
        rail.setCapStyle(Qt::RoundCap);
        rail.setDashPattern({2, 2.5});
        painter.setPen(rail);
        if (index > 0)
            painter.drawLine(QPointF(rect.left() - 6, rect.top()), QPointF(rect.left() - 6, rect.bottom()));
        if (index < n - 1)
            painter.drawLine(QPointF(rect.right() + 6, rect.top()), QPointF(rect.right() + 6, rect.bottom()));
    }
    const QRectF art(rect.center().x() - artSize / 2, rect.top() + (rect.height() - 66) / 2, artSize, artSize);
    if (TrackArtworkThumb* thumb = thumbFor(index)) {
        painter.save();
        painter.setOpacity(painter.opacity() * (isCurrent || hovered ? 1.0 : 0.94));
        thumb->paint(painter, art, m_tokens);
        painter.restore();
    }
    const double textWidth = rect.width() - 16;
    const QFont titleFont = ThemeAssets::uiFont(11, isCurrent ? QFont::DemiBold : QFont::Medium);
    const QFont artistFont = ThemeAssets::uiFont(9, QFont::Normal);
    const QRectF titleRect(rect.left() + 8, art.bottom() + 3, textWidth, 14);
    const QRectF artistRect(rect.left() + 8, titleRect.bottom() + 3, textWidth, 12);
    painter.setFont(titleFont);
    painter.setPen(isCurrent ? m_tokens.foreground : withOpacity(m_tokens.foreground, 0.92));
    painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, elided(track.title, titleFont, textWidth));
    painter.setFont(artistFont);
    painter.setPen(isCurrent ? m_tokens.muted : withOpacity(m_tokens.muted, 0.9));
    painter.drawText(artistRect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, elided(track.artist, artistFont, textWidth));
    painter.restore();

    // The remove control is not dimmed with a played chip.
    if (hovered && !isCurrent && m_removeOpacity > 0) {
        painter.save();
        painter.setOpacity(m_removeOpacity);
        const QRectF button = removeButtonRect(index).translated(-kCarouselLeft, 0);
        painter.drawPixmap(button.topLeft(), ThemeAssets::symbolPixmap(QStringLiteral("minus.circle.fill"), int(kRemoveSide),
                                                                       m_tokens.destructive, devicePixelRatioF()));
        painter.restore();
    }
}

void QueueTimelineStrip::paintInsertionLine(QPainter& painter)
{
    if (!m_dropTargetIndex || m_linePresented <= 0)
        return;
    const double p = m_linePresented;
    const double cx = m_lineX;
    const double cy = height() / 2.0;
    painter.save();
    painter.setOpacity(std::clamp(p, 0.0, 1.0));
    painter.translate(cx, cy);
    painter.scale(0.5 + 0.5 * p, 0.25 + 0.75 * p);
    painter.setPen(Qt::NoPen);
    const double g = m_lineGlow;
    const double glowWidth = 5 + 2 * g + 5; // the glow's blur of 2.5 each side
    const double glowHeight = 56 + 8 * g + 5;
    painter.setBrush(withOpacity(m_tokens.accent, 0.07 + 0.09 * g));
    painter.drawRoundedRect(QRectF(-glowWidth / 2, -glowHeight / 2, glowWidth, glowHeight), glowWidth / 2, glowWidth / 2);
    // The line's shadow: radius 2 at 0.22, or 4 at 0.42 when the glow is out.
    const double shadow = 2 + 2 * g;
    painter.setBrush(withOpacity(m_tokens.accent, (0.22 + 0.2 * g) / 2));
    painter.drawRoundedRect(QRectF(-1.5 - shadow, -29 - shadow, 3 + 2 * shadow, 58 + 2 * shadow), 1.5 + shadow, 1.5 + shadow);
    painter.setBrush(m_tokens.accent);
    painter.drawRoundedRect(QRectF(-1.5, -29, 3, 58), 1.5, 1.5);
    painter.restore();
}

void QueueTimelineStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // Header column.
    const QStringList header = headerLines();
    const QFont titleFont = ThemeAssets::uiFont(12, QFont::DemiBold);
    const QFont countFont = ThemeAssets::uiFont(9, QFont::Medium);
    const double titleHeight = QFontMetricsF(titleFont).height();
    const double countHeight = QFontMetricsF(countFont).height();
    const double headerHeight = titleHeight + (header.size() - 1) * (countHeight + 2);
    double y = (height() - headerHeight) / 2;
    painter.setFont(titleFont);
    painter.setPen(m_tokens.foreground);
    painter.drawText(QRectF(0, y, Metrics::headerColumnWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, header.first());
    y += titleHeight + 2;
    painter.setFont(countFont);
    painter.setPen(m_tokens.muted);
    for (qsizetype i = 1; i < header.size(); ++i, y += countHeight + 2)
        painter.drawText(QRectF(0, y, Metrics::headerColumnWidth, countHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         elided(header.at(i), countFont, Metrics::headerColumnWidth));

    const int n = entryCount();
    const double w = viewportWidth();
    if (n == 0) {
        const QFont caption = ThemeAssets::uiFont(12, QFont::Normal);
        painter.setFont(caption);
        painter.setPen(m_tokens.muted);
        painter.drawText(QRectF(kCarouselLeft, 0, w, height()), Qt::AlignLeft | Qt::AlignVCenter, tr("Queue is empty"));
        pruneThumbs(0, -1);
        return;
    }
    if (w <= 0)
        return;

    // The carousel: the visible chips into a layer, faded at the edges, then onto the strip.
    const qreal dpr = devicePixelRatioF();
    QImage layer(QSize(int(std::ceil(w * dpr)), int(std::ceil(height() * dpr))), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    const int first = std::clamp(int(std::floor(-m_rowX / Metrics::chipStrideWidth)), 0, n - 1);
    const int last = std::clamp(int(std::ceil((w - m_rowX) / Metrics::chipStrideWidth)), 0, n - 1);
    {
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.setRenderHint(QPainter::TextAntialiasing);
        const auto current = currentIndex();
        for (int i = first; i <= last; ++i) {
            const QRectF chip = chipRect(i).translated(-kCarouselLeft, 0);
            // The idle separator of the gap in front of chip i, left out beside the current chip.
            if (i >= 1) {
                const bool hides = current && (i == *current || i == *current + 1);
                if (!hides && m_dropTargetIndex != i)
                    lp.fillRect(QRectF(chip.left() - 6 - 0.75, chip.center().y() - 26, 1.5, 52), withOpacity(m_tokens.border, 0.38));
            }
            paintChip(lp, i, chip);
        }
        paintInsertionLine(lp);
        QueueStripHorizontalEdgeMask::apply(lp, QRectF(0, 0, w, height()), m_fadeLeading, m_fadeTrailing,
                                            Metrics::carouselFadeWidth);
    }
    painter.drawImage(QPointF(kCarouselLeft, 0), layer);
    if (const auto key = keyChip(); key && hasFocus() && m_focusShown && *key >= first && *key <= last) {
        painter.setPen(QPen(m_tokens.accent.isValid() ? m_tokens.accent : palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.setClipRect(QRectF(kCarouselLeft, 0, w, height()));
        painter.drawRoundedRect(chipRect(*key).adjusted(-1, -1, 1, 1), 8, 8);
    }
    pruneThumbs(first, last);
}

// ---- Pointer ----

void QueueTimelineStrip::setHovered(std::optional<int> index)
{
    if (index == m_hoveredIndex)
        return;
    m_hoveredIndex = index;
    m_removeFade->stop();
    m_removeOpacity = 0;
    if (index && index != currentIndex())
        run(m_removeFade, 0, 1, 0.15, QEasingCurve::InOutQuad);
    update();
}

void QueueTimelineStrip::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    setHovered(chipAt(point));
    if (m_pressIndex && m_pressOnArtwork && (event->buttons() & Qt::LeftButton)
        && (point - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        const int index = *std::exchange(m_pressIndex, std::nullopt);
        startChipDrag(index);
    }
}

void QueueTimelineStrip::leaveEvent(QEvent*)
{
    setHovered(std::nullopt);
}

void QueueTimelineStrip::mousePressEvent(QMouseEvent* event)
{
    m_pressIndex.reset();
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const auto index = chipAt(event->position());
    if (!index || index == currentIndex())
        return; // the current chip takes no clicks and cannot be dragged
    m_pressIndex = index;
    m_pressPoint = event->position();
    m_pressOnArtwork = artworkRect(*index).contains(event->position());
    event->accept();
}

void QueueTimelineStrip::mouseReleaseEvent(QMouseEvent* event)
{
    const auto pressed = std::exchange(m_pressIndex, std::nullopt);
    if (event->button() != Qt::LeftButton || !pressed)
        return QWidget::mouseReleaseEvent(event);
    const QPointF point = event->position();
    if (m_hoveredIndex == pressed && m_removeOpacity > 0.5 && removeButtonRect(*pressed).adjusted(-3, -3, 3, 3).contains(point)) {
        engine().removeQueueItem(*pressed);
        return;
    }
    if (chipAt(point) == pressed && pressed < entryCount())
        engine().jumpToQueueIndex(*pressed, true);
}

bool QueueTimelineStrip::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto index = chipAt(QPointF(help->pos()));
        const auto current = currentIndex();
        if (!index || index == current) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        if (m_hoveredIndex == index && removeButtonRect(*index).adjusted(-3, -3, 3, 3).contains(QPointF(help->pos()))) {
            QToolTip::showText(help->globalPos(), tr("Remove from queue"), this);
            return true;
        }
        QToolTip::showText(help->globalPos(), chipHelpText(*index), this);
        return true;
    }
    return QWidget::event(event);
}

// ---- Drag and drop ----

void QueueTimelineStrip::startChipDrag(int index)
{
    const auto id = instanceId(index);
    if (!id || index >= entryCount() || index == currentIndex())
        return;
    const QueueStripDragPayload payload{index, engine().queue().at(index).id, *id};
    auto* drag = new QDrag(this);
    drag->setMimeData(QueueStripDrag::makeMimeData(payload));
    const qreal dpr = devicePixelRatioF();
    QPixmap preview(QSize(int(artSize * dpr), int(artSize * dpr)));
    preview.setDevicePixelRatio(dpr);
    preview.fill(Qt::transparent);
    if (TrackArtworkThumb* thumb = thumbFor(index)) {
        QPainter painter(&preview);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(0.92);
        thumb->paint(painter, QRectF(0, 0, artSize, artSize), m_tokens);
    }
    drag->setPixmap(preview);
    drag->setHotSpot(QPoint(int(artSize / 2), int(artSize / 2)));
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    setDropTarget(std::nullopt);
}

void QueueTimelineStrip::setDropTarget(std::optional<int> target)
{
    if (target == m_dropTargetIndex)
        return;
    const bool appearing = target && !m_dropTargetIndex;
    m_dropTargetIndex = target;
    if (!target || appearing)
        ++m_lineGeneration; // a breath waiting to start belongs to the showing that asked for it
    if (!target) {
        m_lineGlide->stop();
        m_lineEntrance->stop();
        m_lineBreath->stop();
        m_linePresented = 0;
        m_lineGlow = 0;
        update();
        return;
    }
    // Every position's line sits 6 left of the chip it stands before: the middle of a gap.
    const double x = m_rowX + Metrics::chipStrideWidth * *target - 6;
    QEasingCurve curve;
    curve.setCustomType(dampedSpring);
    if (appearing) {
        m_lineGlide->stop();
        m_lineX = x;
        m_lineGlow = 0;
        run(m_lineEntrance, 0, 1, kSpringSeconds, curve);
        QTimer::singleShot(100, this, [this, generation = m_lineGeneration] {
            if (generation != m_lineGeneration || !m_dropTargetIndex)
                return;
            QEasingCurve there(QEasingCurve::Linear);
            there.setCustomType(breath);
            m_lineBreath->stop();
            m_lineBreath->setStartValue(0.0);
            m_lineBreath->setEndValue(1.0);
            m_lineBreath->setDuration(3100);
            m_lineBreath->setEasingCurve(there);
            m_lineBreath->start();
        });
    } else {
        run(m_lineGlide, m_lineX, x, kSpringSeconds, curve);
    }
    update();
}

void QueueTimelineStrip::dragMoved(QDropEvent* event)
{
    const auto payload = QueueStripDrag::payload(event->mimeData());
    const auto target = payload ? insertBeforeAt(event->position()) : std::nullopt;
    if (!payload || !target || !QueueStripDrag::acceptsDrop(*payload, *target, engine().queueInstanceIds())) {
        setDropTarget(std::nullopt);
        event->ignore();
        return;
    }
    setDropTarget(target);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void QueueTimelineStrip::dragEnterEvent(QDragEnterEvent* event)
{
    // Only a chip of this strip is followed; what it may drop on is decided as it moves.
    if (!QueueStripDrag::payload(event->mimeData()))
        return event->ignore();
    dragMoved(event);
    event->accept();
}

void QueueTimelineStrip::dragMoveEvent(QDragMoveEvent* event)
{
    dragMoved(event);
}

void QueueTimelineStrip::dragLeaveEvent(QDragLeaveEvent*)
{
    setDropTarget(std::nullopt);
}

void QueueTimelineStrip::dropEvent(QDropEvent* event)
{
    const auto payload = QueueStripDrag::payload(event->mimeData());
    const auto target = payload ? insertBeforeAt(event->position()) : std::nullopt;
    if (payload && target && handleQueueDrop(*payload, *target)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    setDropTarget(std::nullopt);
    event->ignore();
}

bool QueueTimelineStrip::handleQueueDrop(const QueueStripDragPayload& payload, int insertBefore)
{
    setDropTarget(std::nullopt);
    const QList<QUuid>& ids = engine().queueInstanceIds();
    if (engine().queue().size() != ids.size() || !QueueStripDrag::acceptsDrop(payload, insertBefore, ids))
        return false;
    engine().moveQueueItem(int(payload.sourceIndex), insertBefore);
    return true;
}

} // namespace kavro
