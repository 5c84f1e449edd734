/*
 * Paints a capsule of year labels and turns clicks and horizontal drags into picks, with
 * accessible objects for the same years. Geometry comes from layoutItems(), recomputed on each
 * call from the entries and the focused id; painting, hit testing, the size hint and the
 * accessible rectangles all use it, so they agree. Mouse picks go through focusAndSelect(), while
 * setEntries() and setFocusedId() also take changes from outside. A press stores a point, a move
 * past the threshold starts a scrub, and the release ends the scrub or counts as a click. The
 * slide after a focus change affects painting only.
 */
#include "KavroApp/AlbumGrid/AlbumGridYearIndexBar.h"

#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeStyles.h"

#include <algorithm>
#include <cmath>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>

namespace kavro {

namespace {

constexpr double kStackPaddingX = 8;
constexpr double kStackPaddingY = 5;
constexpr double kLabelPaddingX = 5;
constexpr double kLabelPaddingY = 4;
constexpr double kMinimumLabelWidth = 40;
constexpr double kSeparatorHeight = 10;
constexpr int kSlideMilliseconds = 280;

QFont yearFont(double size, bool focused)
{
    return ThemeStyles::font(size, focused ? QFont::Bold : QFont::DemiBold);
}

// Size by distance from the focused year: a full window of five with the focus in the middle reads
// 10, 12, 15, 12, 10.
double fontSizeAt(qsizetype distance)
{
    return distance == 0 ? 15 : distance == 1 ? 12 : 10;
}

// One year of the bar as assistive technology sees it: a button, selected when focused.
class YearItemAccessible final : public QAccessibleInterface {
public:
    YearItemAccessible(AlbumGridYearIndexBar* bar, qsizetype entry) : m_bar(bar), m_entry(entry) {}
    // The object stands for a position in the list, not for a year: after setEntries() it
    // describes whatever entry is now there, and it turns invalid when the list has become too
    // short or the bar is gone.
    bool isValid() const override { return m_bar && m_entry < m_bar->entries().size(); }
    // With no QObject behind it, this interface is not removed by any object's destruction;
    // YearIndexBarAccessible deletes it by id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_bar ? m_bar->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_bar.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Value))
            return {};
        return m_bar->entries()[m_entry].label;
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = m_bar->itemRect(m_entry).toAlignedRect();
        return QRect(m_bar->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.selectable = true;
        s.selected = isValid() && m_bar->entries()[m_entry].id == m_bar->focusedId();
        // Years outside the visible window have an empty itemRect(), so they stay in the tree but
        // are marked invisible.
        s.invisible = !isValid() || m_bar->itemRect(m_entry).isEmpty();
        return s;
    }

private:
    QPointer<AlbumGridYearIndexBar> m_bar;
    qsizetype m_entry;
};

// The bar: one container labelled "Jump to year" holding one button per year.
class YearIndexBarAccessible final : public QAccessibleWidget {
public:
    explicit YearIndexBarAccessible(AlbumGridYearIndexBar* bar) : QAccessibleWidget(bar, QAccessible::Grouping) {}
    ~YearIndexBarAccessible() override
    {
        // Registering handed the items to Qt's accessibility cache, so they are released through
        // it and not with delete.
        for (const QAccessible::Id id : std::as_const(m_items))
            QAccessible::deleteAccessibleInterface(id);
    }
    AlbumGridYearIndexBar* bar() const { return static_cast<AlbumGridYearIndexBar*>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? QStringLiteral("Jump to year") : QAccessibleWidget::text(t);
    }
    int childCount() const override { return int(bar()->entries().size()); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Items are created on demand and in order, so that position in m_items equals entry
        // index. The list does not shrink with the entries; childCount() keeps surplus items out
        // of reach here.
        while (m_items.size() <= index)
            m_items.append(QAccessible::registerAccessibleInterface(new YearItemAccessible(bar(), m_items.size())));
        return QAccessible::accessibleInterface(m_items[index]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int i = 0; i < m_items.size(); ++i)
            if (QAccessible::accessibleInterface(m_items[i]) == child)
                return i;
        return -1;
    }

private:
    mutable QList<QAccessible::Id> m_items;
};

QAccessibleInterface* yearIndexBarAccessibleFactory(const QString&, QObject* object)
{
    if (auto* bar = qobject_cast<AlbumGridYearIndexBar*>(object))
        return new YearIndexBarAccessible(bar);
    // Null tells Qt that this factory does not handle the object.
    return nullptr;
}

} // namespace

// Returns a half-open range. With 10 entries and a window of 5, focus 3 gives {1, 6}, focus 0
// gives start -2 and so {0, 5}, and focus 9 gives start 7, which would end at 12, and so {5, 10}.
// An even size shows one more entry before the focus than after it: size 4 with focus 3 gives {1,
// 5}.
std::pair<qsizetype, qsizetype> AlbumGridYearIndexBar::windowIndices(qsizetype focusedIndex, qsizetype count,
                                                                     qsizetype windowSize)
{
    if (count <= 0)
        return {0, 0};
    const qsizetype size = std::min(count, std::max<qsizetype>(windowSize, 1));
    const qsizetype start = focusedIndex - size / 2;
    if (start < 0)
        return {0, size};
    if (start + size > count)
        return {std::max<qsizetype>(count - size, 0), count};
    return {start, start + size};
}

qint64 AlbumGridYearIndexBar::dragSteps(double translationX, double pointsPerYear)
{
    if (!(pointsPerYear > 0))
        return 0; // no caller passes this: a bar that cannot be dragged
    // At 36 points per year, 50 points are 1.39 and make 1 step; 90 points are exactly 2.5 and
    // make 3, and -90 makes -3.
    return qint64(std::round(translationX / pointsPerYear)); // std::round: halves away from zero
}

QString AlbumGridYearIndexBar::reconciledFocus(const QString& focusedId, const QList<Entry>& entries)
{
    // Keeping the id while the list is empty lets the same year be focused again when entries
    // return. AlbumGridYearFocus::reconciled() differs here: it returns an empty string.
    if (entries.isEmpty())
        return focusedId;
    for (const Entry& entry : entries)
        if (entry.id == focusedId)
            return focusedId;
    return entries.first().id;
}

AlbumGridYearIndexBar::AlbumGridYearIndexBar(QWidget* parent, qsizetype windowSize, double dragPointsPerYear)
    : QWidget(parent), m_windowSize(windowSize), m_dragPointsPerYear(dragPointsPerYear), m_slide(new QVariantAnimation(this))
{
    // Factories are process-wide, so a function-local static installs this one with the first bar
    // built.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(yearIndexBarAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("albumGridYearIndexBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Jump to year"));
    pointerHandContinuousHover(this);
    m_slide->setDuration(kSlideMilliseconds);
    m_slide->setEasingCurve(QEasingCurve::InOutQuad);
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    // The animation carries no geometry: each tick only asks for a repaint, and paintEvent() reads
    // the progress from currentValue().
    connect(m_slide, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void AlbumGridYearIndexBar::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

qsizetype AlbumGridYearIndexBar::focusedIndex() const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].id == m_focusedId)
            return i;
    return 0;
}

void AlbumGridYearIndexBar::setEntries(const QList<Entry>& entries)
{
    // Setting an equal list leaves a running drag or slide undisturbed.
    if (entries == m_entries)
        return;
    m_entries = entries;
    if (isScrubbing()) // the years the drag counted from are gone
        endDrag();
    // m_slideFrom refers to entries by index into the old list, so a slide carried on would pair
    // places with the wrong years.
    m_slide->stop();
    const QString focus = reconciledFocus(m_focusedId, m_entries);
    if (focus != m_focusedId) {
        m_focusedId = focus;
        // Only focusedIdChanged() is emitted, not selected(), because the user picked nothing.
        Q_EMIT focusedIdChanged(m_focusedId);
    }
    updateGeometry();
    resize(sizeHint());
    update();
}

void AlbumGridYearIndexBar::setFocusedId(const QString& id)
{
    if (id == m_focusedId)
        return;
    // Has to be taken before m_focusedId changes, since layoutItems() derives the window and the
    // sizes from it.
    const QList<Item> before = layoutItems();
    m_focusedId = id;
    const QSize hint = sizeHint();
    // The width depends on the focus: the focused label has the largest, boldest font, and another
    // window holds other labels.
    if (hint != size()) {
        updateGeometry();
        resize(hint);
    }
    if (!m_reduceMotion && isVisible()) {
        m_slideFrom = before;
        m_slide->stop();
        m_slide->start();
    }
    update();
}

// Lays the window out from left to right in widget coordinates, shadow margin included. The first
// pass sets x, width and height with a top of 0, because the tallest box, needed for centring, is
// known only at its end.
QList<AlbumGridYearIndexBar::Item> AlbumGridYearIndexBar::layoutItems() const
{
    QList<Item> items;
    const auto [begin, end] = visibleWindow();
    if (begin >= end)
        return items;
    const qsizetype focus = focusedIndex();
    double x = kStackPaddingX;
    double height = 0;
    for (qsizetype i = begin; i < end; ++i) {
        // One pixel is left free between neighbours; paintEvent() draws the separator there, at
        // the box's left minus 1.
        if (i > begin)
            x += 1; // the separator
        const qsizetype distance = std::abs(i - focus);
        Item item;
        item.entry = i;
        item.fontSize = fontSizeAt(distance);
        item.focused = m_entries[i].id == m_focusedId;
        // The window's ends are tested before the distance, so an end next to the focus gets 0.42
        // and not 0.8. With five years and the first focused, the opacities are 1, 0.8, 0.6, 0.6,
        // 0.42.
        item.opacity = item.focused ? 1 : (i == begin || i == end - 1) ? 0.42 : distance == 1 ? 0.8 : 0.6;
        const QFontMetricsF metrics(yearFont(item.fontSize, item.focused));
        // Text 22 wide needs 32 with padding and is raised to 40; text 34 wide needs 44 and keeps
        // it.
        const double width = std::max(kMinimumLabelWidth, metrics.horizontalAdvance(m_entries[i].label) + 2 * kLabelPaddingX);
        const double h = metrics.height() + 2 * kLabelPaddingY;
        item.rect = QRectF(x, 0, width, h);
        height = std::max(height, h);
        x += width;
        items.append(item);
    }
    // Centred in the capsule's height.
    for (Item& item : items)
        item.rect.moveTop(kShadowMargin + kStackPaddingY + (height - item.rect.height()) / 2);
    for (Item& item : items)
        item.rect.translate(kShadowMargin, 0);
    return items;
}

QSize AlbumGridYearIndexBar::sizeHint() const
{
    const QList<Item> items = layoutItems();
    // An empty bar still shows its capsule.
    double width = 2 * kStackPaddingX;
    // Measured with the focused font whatever the items are, so the height stays the same as the
    // focus moves or the list empties.
    double height = QFontMetricsF(yearFont(15, true)).height() + 2 * kLabelPaddingY;
    // The item rectangles already contain the left margin; it comes off here because both margins
    // are added below.
    if (!items.isEmpty())
        width = items.last().rect.right() - kShadowMargin + kStackPaddingX;
    return QSize(int(std::ceil(width)) + 2 * kShadowMargin, int(std::ceil(height + 2 * kStackPaddingY)) + 2 * kShadowMargin);
}

QRectF AlbumGridYearIndexBar::itemRect(qsizetype entryIndex) const
{
    for (const Item& item : layoutItems())
        if (item.entry == entryIndex)
            return item.rect;
    return {};
}

void AlbumGridYearIndexBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
    const double radius = capsule.height() / 2;
    // Shadow: foreground at 0.08, 8 px soft, 2 px down, as a few widening rings.
    for (int ring = 4; ring >= 1; --ring) {
        // The rings reach 4, 3, 2 and 1 px beyond the capsule's sides, moved 2 px down. The
        // largest thus ends 6 px below it, inside the 10 px shadow margin. Each has a quarter of
        // the opacity, and their overlap makes the shadow densest near the capsule.
        const double spread = ring * 2.0;
        QPainterPath shadow;
        const QRectF r = capsule.adjusted(-spread / 2, -spread / 2 + 2, spread / 2, spread / 2 + 2);
        shadow.addRoundedRect(r, r.height() / 2, r.height() / 2);
        painter.fillPath(shadow, withOpacity(m_tokens.foreground, 0.08 / 4));
    }
    QPainterPath shape;
    shape.addRoundedRect(capsule, radius, radius);
    const ColorScheme scheme = m_tokens.background.lightnessF() < 0.5 ? ColorScheme::Dark : ColorScheme::Light;
    painter.fillPath(shape, ThemeStyles::tint(Material::Thin, m_tokens, scheme));
    painter.setPen(QPen(withOpacity(m_tokens.foreground, 0.08), 1));
    // Inset by half a pixel so that the 1 px outline lies inside the capsule's edge.
    painter.drawRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    // Keeps labels and separators inside the capsule while they slide.
    painter.setClipPath(shape);

    const QList<Item> items = layoutItems();
    const bool sliding = m_slide->state() == QAbstractAnimation::Running;
    const double t = sliding ? m_slide->currentValue().toDouble() : 1;
    // Box, font size and alpha are passed in because they vary during a slide. Weight and colour
    // come from the item, so they switch at once when the focus changes.
    const auto drawItem = [&](const Item& item, const QRectF& box, double fontSize, double alpha) {
        painter.setFont(yearFont(fontSize, item.focused));
        const QColor colour = item.focused ? m_tokens.foreground : withOpacity(m_tokens.muted, item.opacity);
        painter.setPen(withOpacity(colour, colour.alphaF() * alpha));
        painter.drawText(box, Qt::AlignCenter, m_entries[item.entry].label);
    };
    const auto from = [&](qsizetype entry) -> const Item* {
        for (const Item& old : m_slideFrom)
            if (old.entry == entry)
                return &old;
        return nullptr;
    };
    // Items are keyed by entry: a year that stays in the window slides from its old place.
    for (qsizetype p = 0; p < items.size(); ++p) {
        const Item& item = items[p];
        QRectF box = item.rect;
        double size = item.fontSize;
        double alpha = 1;
        if (sliding) {
            if (const Item* old = from(item.entry)) {
                // Linear blend: a box moving from x 18 to x 60 is at 28.5 when t is 0.25.
                box = QRectF(old->rect.topLeft() * (1 - t) + item.rect.topLeft() * t,
                             old->rect.size() * (1 - t) + item.rect.size() * t);
                size = old->fontSize * (1 - t) + item.fontSize * t;
            } else {
                // A year new to the window has no old place, so it fades in where it will stay.
                alpha = t;
            }
        }
        if (p > 0) {
            // Set for each separator, because drawItem() leaves the text's pen on the painter.
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(m_tokens.foreground, 0.14));
            painter.drawRect(QRectF(box.left() - 1, capsule.center().y() - kSeparatorHeight / 2, 1, kSeparatorHeight));
        }
        drawItem(item, box, size, alpha);
    }
    // Years that left the window fade out at their old places while the new ones fade in: at t
    // 0.25 they have alpha 0.75 and the new ones 0.25.
    if (sliding)
        for (const Item& old : m_slideFrom)
            if (std::none_of(items.begin(), items.end(), [&](const Item& i) { return i.entry == old.entry; })
                && old.entry < m_entries.size())
                drawItem(old, old.rect, old.fontSize, 1 - t);
}

// The index must be valid; it is not checked. Both signals go out even when the year is already
// focused, so clicking the focused year selects it again.
void AlbumGridYearIndexBar::focusAndSelect(qsizetype entryIndex)
{
    // A copy, because a slot may replace m_entries while the signals are being emitted.
    const QString id = m_entries[entryIndex].id;
    setFocusedId(id);
    Q_EMIT focusedIdChanged(id);
    Q_EMIT selected(id);
}

void AlbumGridYearIndexBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressAt = event->position();
    event->accept();
}

void AlbumGridYearIndexBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF translation = event->position() - *m_pressAt;
    // Distance in either direction starts the scrub, though only the horizontal part steps through
    // years. Once scrubbing, the threshold no longer applies, so the drag can come all the way
    // back to its origin.
    if (!isScrubbing() && std::hypot(translation.x(), translation.y()) < kDragThreshold)
        return;
    if (m_entries.isEmpty())
        return;
    if (!isScrubbing()) {
        m_dragOriginIndex = focusedIndex();
        // Starting from the current focus means that beginning a drag picks nothing until another
        // year is reached.
        m_lastEmittedId = m_focusedId;
        Q_EMIT scrubbingChanged(true);
    }
    // Counted from the origin and not from the previous step, so rounding does not build up. From
    // index 3 of 5, -80 points is -2 steps and gives 1, while 200 points is 6 steps and stops at
    // 4. The empty list was ruled out above, as the upper bound would be -1.
    const qint64 target = std::clamp<qint64>(*m_dragOriginIndex + dragSteps(translation.x(), m_dragPointsPerYear), 0,
                                             m_entries.size() - 1);
    if (m_entries[target].id == m_lastEmittedId)
        return;
    m_lastEmittedId = m_entries[target].id;
    focusAndSelect(target);
}

void AlbumGridYearIndexBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressAt)
        return QWidget::mouseReleaseEvent(event);
    // Clears the press before anything is emitted, and keeps its position for the click test.
    const QPointF pressedAt = *std::exchange(m_pressAt, std::nullopt);
    if (isScrubbing()) {
        // The years were already picked during the moves, so the end of a scrub is not also a
        // click.
        endDrag();
        return;
    }
    // A click needs press and release in the same label box; a release on the padding or on
    // another year picks nothing.
    for (const Item& item : layoutItems())
        if (item.rect.contains(pressedAt) && item.rect.contains(event->position())) {
            focusAndSelect(item.entry);
            return;
        }
}

void AlbumGridYearIndexBar::endDrag()
{
    // Reset before the signal, so isScrubbing() is already false for its receivers.
    m_dragOriginIndex.reset();
    m_lastEmittedId.reset();
    Q_EMIT scrubbingChanged(false);
}

} // namespace kavro
