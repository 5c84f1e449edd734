/*
 * Stacks child widgets at the container's full bounds and measures the width left for the detail
 * area. Being reparented updates one shared pointer to the container that sits in a window, while
 * an added child, a show or a resize lays the children out again. The column measurement needs no
 * container: it climbs from a widget through its enclosing splitters and lets splitColumnAnswer
 * judge the widths of each until one gives an answer.
 */
#include "KavroApp/Browse/BrowseKeepAliveContainer.h"

#include <algorithm>
#include <cmath>
#include <QChildEvent>
#include <QSplitter>

namespace kavro {

namespace {

// The QPointer turns null by itself when the container is destroyed, so the destructor has nothing
// to clear.
QPointer<BrowseKeepAliveContainer>& active()
{
    static QPointer<BrowseKeepAliveContainer> instance;
    return instance;
}

// A widget sits "in a window" once it is parented under a top-level it is not itself.
const QWidget* hostingWindow(const QWidget* view)
{
    const QWidget* window = view->window();
    return window == view ? nullptr : window;
}

bool inRange(double width, double low, double high) { return width >= low && width <= high; }

} // namespace

BrowseKeepAliveContainer::BrowseKeepAliveContainer(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored); // no intrinsic size either way
    updateWindowMembership();
}

BrowseKeepAliveContainer::~BrowseKeepAliveContainer() = default;

BrowseKeepAliveContainer* BrowseKeepAliveContainer::activeInstance() { return active().data(); }

void BrowseKeepAliveContainer::updateWindowMembership()
{
    if (hostingWindow(this))
        active() = this;
    else if (active() == this) // a newer container's registration survives an older one's removal
        active() = nullptr;
}

bool BrowseKeepAliveContainer::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange)
        updateWindowMembership();
    else if (event->type() == QEvent::ChildAdded || event->type() == QEvent::Show)
        layoutChildren();
    return handled;
}

void BrowseKeepAliveContainer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void BrowseKeepAliveContainer::layoutChildren()
{
    // Only an explicit hide stops the layout here; the Show event makes up for what was skipped.
    if (isHidden())
        return;
    for (QObject* object : children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !child->isHidden() && !child->isWindow())
            child->setGeometry(rect());
    }
}

QSize BrowseKeepAliveContainer::clampedFrameSize(QSize proposed) const
{
    const QWidget* window = hostingWindow(this);
    if (!window)
        return proposed;
    // right() is the last pixel inside, hence the + 1. In a window 1000 wide with the container at
    // x = 240 the room is 760, so a proposed 900 becomes 760 and a proposed 700 stays.
    const double room = window->rect().right() + 1 - mapTo(window, QPoint(0, 0)).x();
    if (room > 100 && room < proposed.width())
        proposed.setWidth(int(room));
    return proposed;
}

double BrowseKeepAliveContainer::visibleDetailWidth() const
{
    const QWidget* window = hostingWindow(this);
    if (!window)
        return 0;
    const QRect inWindow(mapTo(window, QPoint(0, 0)), size());
    const QRect visible = inWindow.intersected(window->rect());
    return visible.isEmpty() ? 0 : std::max(0, visible.width());
}

BrowseKeepAliveContainer::SplitColumnWidths BrowseKeepAliveContainer::splitColumnWidths(const QWidget* view)
{
    if (!view)
        return {};
    const QWidget* window = hostingWindow(view);
    const double content = window ? window->width() : 0;
    for (const QWidget* node = view; node; node = node->parentWidget()) {
        const auto* splitter = qobject_cast<const QSplitter*>(node);
        if (!splitter)
            continue;
        QList<double> widths;
        const QList<int> sizes = splitter->sizes();
        // A vertical splitter's sizes are heights, so the widths are taken from its widgets
        // instead.
        for (int i = 0; i < splitter->count(); ++i)
            widths.append(splitter->orientation() == Qt::Horizontal ? sizes.value(i) : splitter->widget(i)->width());

        std::optional<qsizetype> measured;
        for (int i = 0; i < splitter->count() && !measured; ++i)
            if (splitter->widget(i) == view || splitter->widget(i)->isAncestorOf(view))
                measured = i;
        if (auto answer = splitColumnAnswer(widths, measured, content))
            return *answer;
    }
    return {};
}

std::optional<BrowseKeepAliveContainer::SplitColumnWidths> BrowseKeepAliveContainer::splitColumnAnswer(
    const QList<double>& widths, std::optional<qsizetype> measuredColumn, double content)
{
    // The column that holds the measured view is the detail column.
    if (measuredColumn && widths.value(*measuredColumn) > 100) {
        // The measured column needs only to be over 100 wide, and the first other column in range
        // is the sidebar: 220 and 780 with column 1 measured give sidebar 220, detail 780.
        SplitColumnWidths found{.detailWidth = widths[*measuredColumn]};
        for (qsizetype j = 0; j < widths.size(); ++j) {
            if (j != *measuredColumn && inRange(widths[j], 160, 420)) {
                found.sidebarWidth = widths[j];
                break;
            }
        }
        return found;
    }
    // Without a usable measured column the widths decide: the narrowest in sidebar range and the
    // widest over 400. Columns of 200, 300 and 900 give 200 and 900.
    std::optional<double> sidebar, detail;
    for (double w : widths) {
        if (inRange(w, 160, 420))
            sidebar = std::min(sidebar.value_or(w), w);
        if (w > 400)
            detail = std::max(detail.value_or(w), w);
    }
    // The pair must fit the window with 40 to spare: 220 + 800 passes for a content width of 1000.
    // A content width of 100 or less, such as the 0 used without a window, skips this check.
    if (sidebar && detail && (content <= 100 || *sidebar + *detail <= content + 40))
        return SplitColumnWidths{sidebar, detail};
    // Reached without a sidebar or when the pair is too wide; the detail column alone must then
    // fit, with 8 to spare.
    if (detail && content > 100 && *detail <= content + 8)
        return SplitColumnWidths{sidebar, detail};
    return std::nullopt;
}

} // namespace kavro
