/*
 * Paints findings as rows straight onto a scroll area's viewport and exposes the rows in view to
 * accessibility. Row tops are worked out lazily: m_tops covers the first m_laidOut rows,
 * scrolling, hit testing and painting extend it downwards, and the scroll range rests on an
 * estimate for the remainder. New findings, another text width or another font make those tops
 * stale and must go through relayout. Clicks, arrow keys and accessibility actions only emit
 * rowClicked; the highlight moves when setSelectedId is called.
 */
#include "KavroApp/MetadataTools/MetadataReviewFindingsList.h"

#include <algorithm>
#include <cmath>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QTimer>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>

#include "KavroApp/MetadataTools/MetadataToolsText.h"
#include "KavroApp/Theme/KeyboardFocusRing.h"

namespace kavro {

namespace {

constexpr int kListPaddingV = 4;
constexpr int kRowInsetH = 4;
constexpr int kRowPaddingH = 10;
constexpr int kRowPaddingV = 7;
constexpr int kLineSpacing = 2;
constexpr int kDividerIndent = 10;
constexpr double kRowRadius = 6;

// One row of the list as accessibility sees it, found again by the finding's id.
class FindingRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    FindingRowAccessible(MetadataReviewFindingsList* list, QString id) : m_list(list), m_id(std::move(id)) {}
    // The interface can outlast its finding or the list itself; it then reports itself invalid and
    // its queries return empty values.
    bool isValid() const override { return index() >= 0; }
    // A row is painted, not a widget, so there is no object to return. That is why rows are
    // registered by hand and the list keeps their accessibility ids.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_list.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        const int i = index();
        if (i < 0)
            return {};
        const MetadataFinding& finding = m_list->findings().at(i);
        if (t == QAccessible::Name)
            return finding.summary;
        if (t == QAccessible::Description)
            return m_list->contextLine(finding);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const int i = index();
        if (i < 0)
            return {};
        const QRect local = m_list->rowRect(i);
        // rowRect answers in viewport coordinates with the scroll offset already taken off, so the
        // viewport, not the list, does the mapping to the screen.
        return QRect(m_list->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const int i = index();
        if (i < 0) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        s.selected = m_list->selectedId() == m_id;
        // The keys are on the list's chosen row: a reader hears the finding, not only the list.
        s.focused = s.selected && m_list->hasFocus();
        const auto [first, last] = m_list->visibleRows();
        s.invisible = i < first || i > last;
        s.offscreen = s.invisible;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: the action interface is the second base and lies at another address
        // than the object, and the caller gets a bare void pointer.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction(), toggleAction()}; }
    void doAction(const QString& name) override
    {
        // Both actions take the same path as a mouse click, so whoever handles rowClicked need not
        // tell them apart.
        if (m_list && index() >= 0 && (name == pressAction() || name == toggleAction()))
            Q_EMIT m_list->rowClicked(m_id);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // Gives the row's current position in the findings, or -1 when the list is gone or no longer
    // holds the id. The other queries start here, so a row follows its finding when positions
    // shift.
    int index() const
    {
        if (!m_list)
            return -1;
        const QList<MetadataFinding>& findings = m_list->findings();
        // Rows are asked for by position first; the cached guess saves the search.
        if (m_hint >= 0 && m_hint < findings.size() && findings.at(m_hint).id == m_id)
            return m_hint;
        for (int i = 0; i < findings.size(); ++i)
            if (findings.at(i).id == m_id)
                return m_hint = i;
        return -1;
    }
    void setHint(int i) const { m_hint = i; }

private:
    QPointer<MetadataReviewFindingsList> m_list;
    QString m_id;
    // Only a guess, checked against the id before use, so a stale value costs a search and not a
    // wrong row. Mutable because const queries refresh it.
    mutable int m_hint = -1;
};

// The list: its children are the rows in view.
class FindingsListAccessible final : public QAccessibleWidget {
public:
    explicit FindingsListAccessible(MetadataReviewFindingsList* list) : QAccessibleWidget(list, QAccessible::List) {}
    // The row interfaces are registered with QAccessible, not owned by this object, so they have
    // to be deleted by id when the list's interface goes.
    ~FindingsListAccessible() override { forget(); }
    MetadataReviewFindingsList* list() const { return static_cast<MetadataReviewFindingsList*>(widget()); }
    int childCount() const override
    {
        // visibleRows gives an inclusive pair: {5, 9} makes five children, and the empty answer
        // {0, -1} makes none.
        const auto [first, last] = list()->visibleRows();
        return last < first ? 0 : last - first + 1;
    }
    // Child numbers count from the first row in view: with rows 5 to 9 showing, child 2 is row 7.
    // After a scroll the same number means another finding, so interfaces are cached by finding id
    // and not by number.
    QAccessibleInterface* child(int index) const override
    {
        const auto [first, last] = list()->visibleRows();
        const int row = first + index;
        if (index < 0 || row > last)
            return nullptr;
        const QString& id = list()->findings().at(row).id;
        auto found = m_rows.constFind(id);
        if (found == m_rows.constEnd()) {
            // The cache reaches 257 rows at most and is then emptied before the next one goes in,
            // so a long scroll does not pile up interfaces.
            if (m_rows.size() > 256)
                forget();
            found = m_rows.insert(id, QAccessible::registerAccessibleInterface(new FindingRowAccessible(list(), id)));
        }
        // The downcast holds because m_rows receives ids of FindingRowAccessible objects only.
        auto* row_ = static_cast<FindingRowAccessible*>(QAccessible::accessibleInterface(*found));
        row_->setHint(row);
        return row_;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // The child is matched by pointer among the cached rows before it is cast, so a foreign
        // interface gives -1. So does a known row that has scrolled out of view.
        for (auto it = m_rows.constBegin(); it != m_rows.constEnd(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) != child)
                continue;
            const int i = static_cast<const FindingRowAccessible*>(child)->index() - list()->visibleRows().first;
            return i >= 0 && i < childCount() ? i : -1;
        }
        return -1;
    }
    QAccessibleInterface* focusChild() const override
    {
        const int row = list()->hasFocus() ? list()->selectedRow() : -1;
        const auto [first, last] = list()->visibleRows();
        // With no focus or no selection the row is -1, which is below any first row, and the
        // answer is null; the same goes for a chosen row out of view.
        return row >= first && row <= last ? child(row - first) : nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint local = list()->viewport()->mapFromGlobal(QPoint(x, y));
        const int row = list()->rowAt(local);
        return row < 0 ? nullptr : child(row - list()->visibleRows().first);
    }
    // Unregisters the cached rows and empties the cache. Const because child() calls it to keep
    // the cache small; setFindings calls it when the findings are replaced.
    void forget() const
    {
        for (const QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
        m_rows.clear();
    }

private:
    mutable QHash<QString, QAccessible::Id> m_rows;
};

// Null for other objects lets Qt go on to its other factories.
QAccessibleInterface* findingsListAccessibleFactory(const QString&, QObject* object)
{
    if (auto* list = qobject_cast<MetadataReviewFindingsList*>(object))
        return new FindingsListAccessible(list);
    return nullptr;
}

} // namespace

// The label function is called without a check whenever a row is painted or described, so it must
// be callable and quick. The static below installs the factory once per process, however many
// lists are made.
MetadataReviewFindingsList::MetadataReviewFindingsList(KindLabel kindLabel, QWidget* parent)
    : QAbstractScrollArea(parent), m_kindLabel(std::move(kindLabel))
{
    // Before anything asks for the list's interface, or the default one is kept.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(findingsListAccessibleFactory);
        return true;
    }();
    (void)accessibleInstalled;
    setObjectName(QStringLiteral("metadataReviewFindings"));
    setAccessibleName(QStringLiteral("Findings"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    resetFonts();
}

MetadataReviewFindingsList::~MetadataReviewFindingsList() = default;

// Sets both fonts and their line heights. Advances measured with the former font are wrong
// afterwards, so a later caller must reset them and lay out again, as changeEvent does.
void MetadataReviewFindingsList::resetFonts()
{
    m_metrics.summaryFont = MetadataToolsText::roleFont(this, MetadataToolsText::Role::subheadline);
    m_metrics.contextFont = MetadataToolsText::roleFont(this, MetadataToolsText::Role::caption2);
    m_metrics.summaryLine = QFontMetrics(m_metrics.summaryFont).lineSpacing();
    m_metrics.contextLine = QFontMetrics(m_metrics.contextFont).lineSpacing();
}

// Replaces the rows and goes back to the top. The chosen id is left alone: if the new findings
// contain it, that row is highlighted at its new place.
void MetadataReviewFindingsList::setFindings(const QList<MetadataFinding>& findings)
{
    m_findings = findings;
    // One slot per finding, -1 meaning not measured yet. It has to match m_findings before
    // relayout, because rowHeight indexes both.
    m_summaryAdvance.assign(size_t(findings.size()), -1.f);
    // A press made on the old rows must not become a click on whichever finding now has that
    // number.
    m_pressedRow = -1;
    // The constructor's factory makes this list's interface, which is what the cast relies on.
    if (auto* accessible = static_cast<FindingsListAccessible*>(QAccessible::queryAccessibleInterface(this)))
        accessible->forget();
    relayout();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    // Emitted here as well because a bar already at 0 does not move and so reports no scroll,
    // though the rows in view are new.
    Q_EMIT visibleRowsChanged();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
}

// An id that no finding has is accepted and simply highlights nothing. The call does not scroll;
// scrollToRow does that.
void MetadataReviewFindingsList::setSelectedId(const std::optional<QString>& id)
{
    if (m_selectedId == id)
        return;
    m_selectedId = id;
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::SelectionWithin);
        QAccessible::updateAccessibility(&event);
        tellFocusedRow();
    }
}

int MetadataReviewFindingsList::selectedRow() const
{
    for (int i = 0; m_selectedId && i < m_findings.size(); ++i)
        if (m_findings.at(i).id == *m_selectedId)
            return i;
    return -1;
}

// Moves the accessibility focus to the chosen row. The event needs a child number, so row 7 with
// row 5 first in view is sent as 2; a row out of view has no child and nothing is sent.
void MetadataReviewFindingsList::tellFocusedRow()
{
    if (!hasFocus() || !QAccessible::isActive())
        return;
    const int row = selectedRow();
    const auto [first, last] = visibleRows();
    if (row < first || row > last)
        return;
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(row - first);
    QAccessible::updateAccessibility(&event);
}

// Colours do not affect heights, so a repaint is enough. An invalid token falls back to another
// colour when painting.
void MetadataReviewFindingsList::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    viewport()->update();
}

// A viewport of 300 leaves 300 - 8 - 20 = 272 for text. The floor of 40 keeps the width positive
// while the widget is tiny or not yet sized.
int MetadataReviewFindingsList::summaryTextWidth() const
{
    return std::max(40, viewport()->width() - 2 * kRowInsetH - 2 * kRowPaddingH);
}

// Drops the known tops and lays out again as far as the bottom of the view. Tops and m_laidOut are
// reset together, since the count says how many tops are valid. m_layoutWidth records the width
// used, so that resizing and painting can tell when it is out of date.
void MetadataReviewFindingsList::relayout()
{
    m_tops.clear();
    m_laidOut = 0;
    m_layoutWidth = summaryTextWidth();
    layOutUntil(verticalScrollBar()->value() + viewport()->height());
    updateScrollRange();
}

// The summary's width is measured once and kept, so a resize only compares numbers. With line
// heights of 18 and 14, one line gives 14 + 18 + 2 + 14 = 48; a summary 400 wide in a row of 272
// takes two lines and gives 66.
int MetadataReviewFindingsList::rowHeight(int index)
{
    float& advance = m_summaryAdvance[size_t(index)];
    if (advance < 0)
        advance = float(QFontMetricsF(m_metrics.summaryFont).horizontalAdvance(m_findings.at(index).summary));
    // The summary wraps onto a second line exactly when it is wider than the row; more is elided.
    const int lines = advance <= m_layoutWidth ? 1 : 2;
    return 2 * kRowPaddingV + lines * m_metrics.summaryLine + kLineSpacing + m_metrics.contextLine;
}

// A top depends on the one before it, so rows are laid out in order without gaps. The first starts
// at 4; after a height of 48 and 1 for the divider the next starts at 53. An empty list clamps the
// index to -1 and returns at once.
void MetadataReviewFindingsList::layOutThrough(int index)
{
    index = std::min(index, int(m_findings.size()) - 1);
    if (index < m_laidOut)
        return;
    m_tops.resize(size_t(index) + 1);
    for (int i = m_laidOut; i <= index; ++i)
        m_tops[size_t(i)] = i == 0 ? kListPaddingV : m_tops[size_t(i) - 1] + rowHeight(i - 1) + 1;
    m_laidOut = index + 1;
}

// Works in batches of 32 rows and stops once the last known top is past y or the rows run out, so
// a long list is not measured in full when it opens.
void MetadataReviewFindingsList::layOutUntil(int y)
{
    const int count = int(m_findings.size());
    while (m_laidOut < count && (m_laidOut == 0 || m_tops[size_t(m_laidOut) - 1] <= y))
        layOutThrough(std::min(count - 1, m_laidOut + 31));
}

// Rows not laid out count as one-line rows, the least they can take. With heights of 48, 100
// findings and 32 laid out, the known part ends at 1571, the other 68 add 68 * 49 = 3332 and the
// bottom padding 4: 4907.
int MetadataReviewFindingsList::estimatedContentHeight() const
{
    const int count = int(m_findings.size());
    if (count == 0)
        return 0;
    const int oneLineRow = 2 * kRowPaddingV + m_metrics.summaryLine + kLineSpacing + m_metrics.contextLine;
    const int last = m_laidOut - 1;
    // The cast is there because rowHeight may store a newly measured width; the result does not
    // depend on whether it was stored before.
    const int laidOutEnd = last < 0 ? kListPaddingV
                                    : m_tops[size_t(last)]
                                          + const_cast<MetadataReviewFindingsList*>(this)->rowHeight(last);
    return laidOutEnd + (count - m_laidOut) * (oneLineRow + 1) + kListPaddingV;
}

void MetadataReviewFindingsList::updateScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // The range is what does not fit: 4907 high in a viewport of 500 scrolls to 4407, and content
    // shorter than the view gives 0.
    bar->setRange(0, std::max(0, estimatedContentHeight() - viewport()->height()));
}

// In viewport coordinates, so the top is negative for a row above the view. It lays out as far as
// the row if needed, leaves out the divider, and is null for an index outside the list.
QRect MetadataReviewFindingsList::rowRect(int index)
{
    if (index < 0 || index >= m_findings.size())
        return {};
    layOutThrough(index);
    return QRect(kRowInsetH, m_tops[size_t(index)] - verticalScrollBar()->value(), viewport()->width() - 2 * kRowInsetH,
                 rowHeight(index));
}

// Finds the last top at or above the point, then checks that the row reaches that far. With tops
// 4, 53 and 102 and heights of 48, y 60 is row 1, while y 52 is the divider and y 2 the padding,
// both -1. The x is not looked at, so the side insets belong to the row.
int MetadataReviewFindingsList::rowAt(const QPoint& point)
{
    const int y = point.y() + verticalScrollBar()->value();
    layOutUntil(y);
    const auto end = m_tops.begin() + m_laidOut;
    auto it = std::upper_bound(m_tops.begin(), end, y);
    if (it == m_tops.begin())
        return -1;
    const int row = int(it - m_tops.begin()) - 1;
    return y < m_tops[size_t(row)] + rowHeight(row) ? row : -1;
}

// First and last row in view, both inclusive. With tops 4, 53, 102, 151 and 200, heights of 48, a
// scroll of 60 and a view of 100, the answer is {1, 3}. A list without rows or height gives {0,
// -1}, so loops and counts come out empty.
std::pair<int, int> MetadataReviewFindingsList::visibleRows()
{
    if (m_findings.isEmpty() || !viewport()->height())
        return {0, -1};
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    layOutUntil(bottom);
    const auto end = m_tops.begin() + m_laidOut;
    auto first = std::upper_bound(m_tops.begin(), end, top);
    int firstRow = std::max(0, int(first - m_tops.begin()) - 1);
    // Only the divider of this row is still at the top edge, so the next row is the first one
    // seen.
    if (m_tops[size_t(firstRow)] + rowHeight(firstRow) <= top)
        ++firstRow;
    const int lastRow = int(std::lower_bound(m_tops.begin(), end, bottom) - m_tops.begin()) - 1;
    return {firstRow, std::min(lastRow, int(m_findings.size()) - 1)};
}

// Moves the bar just far enough, plus 4 of padding, and not at all for a row wholly in view. A row
// whose top is at -30 moves the bar by -34.
void MetadataReviewFindingsList::scrollToRow(int index)
{
    const QRect rect = rowRect(index);
    if (rect.isNull())
        return;
    QScrollBar* bar = verticalScrollBar();
    if (rect.top() < 0)
        bar->setValue(bar->value() + rect.top() - kListPaddingV);
    else if (rect.bottom() > viewport()->height())
        bar->setValue(bar->value() + rect.bottom() - viewport()->height() + kListPaddingV);
}

QString MetadataReviewFindingsList::contextLine(const MetadataFinding& finding) const
{
    QString line = m_kindLabel(finding.kind);
    // Artist and title come as a pair; with either missing the line is the kind alone. paintRows
    // draws the same parts separately, to give them their own colours and cuts.
    if (finding.albumArtist && finding.albumTitle)
        line += QStringLiteral(" \u00b7 ") + *finding.albumArtist + QStringLiteral(" \u2014 ") + *finding.albumTitle;
    return line;
}

void MetadataReviewFindingsList::paintEvent(QPaintEvent*)
{
    // paintRows has its own painter, which ends when it returns. A second one on the same viewport
    // may begin only after that, and the ring then lies over the rows.
    paintRows();
    if (!m_focusShown || !hasFocus())
        return;
    // The keys' place: the chosen row ringed, or the whole list while none is chosen.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = m_tokens.accent.isValid() ? m_tokens.accent : palette().color(QPalette::Highlight);
    painter.setPen(QPen(accent, 2));
    painter.setBrush(Qt::NoBrush);
    QRectF ring = QRectF(viewport()->rect()).adjusted(1, 1, -1, -1);
    // Only laid-out rows have a top to draw at. A chosen row further down leaves the ring around
    // the viewport.
    for (int i = 0; m_selectedId && i < m_laidOut; ++i) {
        if (m_findings.at(i).id == *m_selectedId) {
            ring = QRectF(kRowInsetH, m_tops[size_t(i)] - verticalScrollBar()->value(), viewport()->width() - 2 * kRowInsetH,
                          rowHeight(i)).adjusted(1, 1, -1, -1);
            break;
        }
    }
    painter.drawRoundedRect(ring, kRowRadius, kRowRadius);
}

void MetadataReviewFindingsList::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    m_focusShown = KeyboardFocusRing::isVisibleFocus(event->reason());
    viewport()->update();
    // After the list's own focus is told: the chosen row is where the keys are.
    QTimer::singleShot(0, this, [this] { tellFocusedRow(); });
}

void MetadataReviewFindingsList::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // The repaint takes the ring away: m_focusShown keeps its value, but paintEvent asks for the
    // focus too.
    viewport()->update();
}

void MetadataReviewFindingsList::paintRows()
{
    QPainter painter(viewport());
    if (m_findings.isEmpty())
        return;
    // Tops and line counts hold for one text width, so this has to come before the visible rows
    // are asked for.
    if (m_layoutWidth != summaryTextWidth())
        relayout();
    const auto [first, last] = visibleRows();
    const int scroll = verticalScrollBar()->value();
    const int width = viewport()->width();
    const int textWidth = summaryTextWidth();
    const QColor primary = m_tokens.foreground.isValid() ? m_tokens.foreground : palette().color(QPalette::WindowText);
    const QColor secondary = m_tokens.muted.isValid() ? m_tokens.muted : MetadataToolsText::toneColor(this, MetadataToolsText::Tone::secondary);
    const QColor tertiary = withOpacity(secondary, secondary.alphaF() * 0.7);
    const QColor accent = m_tokens.accent.isValid() ? m_tokens.accent : palette().color(QPalette::Highlight);
    const QColor divider = m_tokens.border.isValid() ? m_tokens.border : MetadataToolsText::quaternaryFill(this, 1);
    const QFontMetricsF summaryMetrics(m_metrics.summaryFont);
    const QFontMetricsF contextMetrics(m_metrics.contextFont);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = first; i <= last; ++i) {
        const MetadataFinding& finding = m_findings.at(i);
        // Also makes sure the summary's width is measured: laying out a top measures only the rows
        // before it, and the one-line test below would take an unmeasured -1 as fitting.
        const int height = rowHeight(i);
        const QRectF row(kRowInsetH, m_tops[size_t(i)] - scroll, width - 2 * kRowInsetH, height);
        if (m_selectedId == finding.id) {
            QPainterPath shape;
            shape.addRoundedRect(row, kRowRadius, kRowRadius);
            painter.fillPath(shape, withOpacity(accent, 0.16));
            QPainterPath edge;
            // Half a pixel inwards, so that the one-pixel line falls inside the filled shape.
            edge.addRoundedRect(row.adjusted(0.5, 0.5, -0.5, -0.5), kRowRadius - 0.5, kRowRadius - 0.5);
            painter.setPen(QPen(withOpacity(accent, 0.35), 1));
            painter.drawPath(edge);
        }
        double y = row.top() + kRowPaddingV;
        const double x = row.left() + kRowPaddingH;
        painter.setPen(primary);
        painter.setFont(m_metrics.summaryFont);
        if (m_summaryAdvance[size_t(i)] <= m_layoutWidth) {
            painter.drawText(QPointF(x, y + summaryMetrics.ascent()), finding.summary);
            y += m_metrics.summaryLine;
        } else {
            // The layout is used only to learn where the first line breaks. The text after the
            // break is drawn as one line and elided, which keeps to the two lines rowHeight allows
            // for; trimming drops the space at the break.
            QTextLayout layout(finding.summary, m_metrics.summaryFont);
            layout.beginLayout();
            QTextLine firstLine = layout.createLine();
            firstLine.setLineWidth(textWidth);
            const int rest = firstLine.textStart() + firstLine.textLength();
            layout.endLayout();
            painter.drawText(QPointF(x, y + summaryMetrics.ascent()), finding.summary.left(rest).trimmed());
            y += m_metrics.summaryLine;
            painter.drawText(QPointF(x, y + summaryMetrics.ascent()),
                             summaryMetrics.elidedText(finding.summary.mid(rest).trimmed(), Qt::ElideRight, textWidth));
            y += m_metrics.summaryLine;
        }
        y += kLineSpacing;
        painter.setFont(m_metrics.contextFont);
        const QString kind = m_kindLabel(finding.kind);
        painter.setPen(secondary);
        const double baseline = y + contextMetrics.ascent();
        painter.drawText(QPointF(x, baseline), contextMetrics.elidedText(kind, Qt::ElideRight, textWidth));
        if (finding.albumArtist && finding.albumTitle) {
            const double kindWidth = contextMetrics.horizontalAdvance(kind);
            // The album gets what the kind leaves: 272 - 100 - 4 = 168. With 12 or less it is left
            // out, which also covers a kind so long that the remainder is negative.
            const double left = textWidth - kindWidth - 4;
            if (left > 12) {
                painter.setPen(tertiary);
                const QString album = QStringLiteral("\u00b7 ") + *finding.albumArtist + QStringLiteral(" \u2014 ") + *finding.albumTitle;
                painter.drawText(QPointF(x + kindWidth + 4, baseline), contextMetrics.elidedText(album, Qt::ElideRight, left));
            }
        }
        // The divider fills the one pixel that layOutThrough adds between rows; the last row has
        // none.
        if (i + 1 < m_findings.size()) {
            painter.setPen(Qt::NoPen);
            painter.fillRect(QRectF(kDividerIndent, row.bottom(), width - kDividerIndent, 1), divider);
        }
    }
}

// Another width changes the wrapping, so the rows are laid out anew. When only the height changed
// the known tops stay valid and are merely extended to the new bottom.
void MetadataReviewFindingsList::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (m_layoutWidth != summaryTextWidth())
        relayout();
    else {
        layOutUntil(verticalScrollBar()->value() + viewport()->height());
        updateScrollRange();
    }
    Q_EMIT visibleRowsChanged();
}

// The distances are not used: painting works from the bar's value, so the whole viewport is drawn
// again.
void MetadataReviewFindingsList::scrollContentsBy(int, int)
{
    // Laying out further down can only make the range longer: the scroll bar follows the estimate.
    layOutUntil(verticalScrollBar()->value() + viewport()->height());
    updateScrollRange();
    viewport()->update();
    Q_EMIT visibleRowsChanged();
}

void MetadataReviewFindingsList::mousePressEvent(QMouseEvent* event)
{
    // Another button, or a press beside the rows, stores -1, which no release can match.
    m_pressedRow = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : -1;
    event->accept();
}

void MetadataReviewFindingsList::mouseReleaseEvent(QMouseEvent* event)
{
    const int row = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : -1;
    // A click needs press and release on the same row, so dragging off a row before letting go
    // cancels it.
    if (row >= 0 && row == m_pressedRow)
        Q_EMIT rowClicked(m_findings.at(row).id);
    m_pressedRow = -1;
    event->accept();
}

void MetadataReviewFindingsList::keyPressEvent(QKeyEvent* event)
{
    // The arrows move the selection, as a click would, and keep it in view; they never just scroll.
    const int step = event->key() == Qt::Key_Down ? 1 : event->key() == Qt::Key_Up ? -1 : 0;
    if (step == 0 || event->modifiers() != Qt::NoModifier || m_findings.isEmpty())
        return QAbstractScrollArea::keyPressEvent(event);
    event->accept();
    const int current = selectedRow();
    const int last = int(m_findings.size()) - 1;
    // Without a selection, Down starts at the first row and Up at the last. At either end the
    // clamp returns the current row: it is brought into view, but no click is emitted.
    const int next = current < 0 ? (step > 0 ? 0 : last) : std::clamp(current + step, 0, last);
    scrollToRow(next);
    if (next != current)
        Q_EMIT rowClicked(m_findings.at(next).id);
}

void MetadataReviewFindingsList::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        resetFonts();
        // The order counts: fonts first, then the stored widths are marked unmeasured, and only
        // then does relayout measure with the new font.
        std::fill(m_summaryAdvance.begin(), m_summaryAdvance.end(), -1.f);
        relayout();
        viewport()->update();
    }
}

} // namespace kavro
