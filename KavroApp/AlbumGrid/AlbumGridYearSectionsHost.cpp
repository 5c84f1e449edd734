/*
 * Keeps the grid's year headers, index bar and focused year in step with the scroll position. A
 * rebuild groups the albums and returns a layout; that layout has to reach the geometry hook
 * before the next sync, because sync, painting and jumps read their rows from the hook and not
 * from the copy kept here. Each sync then drops stale headers, makes and places the ones in view,
 * and updates the focus. A pick in the bar moves only the scroll bar, directly or through an
 * animation. Scroll anchors carry the position across a change of rows.
 */
#include "KavroApp/AlbumGrid/AlbumGridYearSectionsHost.h"

#include "KavroApp/AlbumGrid/AlbumBrowseSortKey.h"
#include "KavroApp/AlbumGrid/AlbumGridYearFocus.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"

#include <algorithm>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

namespace kavro {

// The viewport owns the bar and this object owns the animation, so neither is deleted by hand.
AlbumGridYearSectionsHost::AlbumGridYearSectionsHost(QAbstractScrollArea& view, MotionPreference& motion, Hooks hooks)
    : QObject(&view),
      m_view(view),
      m_motion(motion),
      m_hooks(std::move(hooks)),
      m_bar(new AlbumGridYearIndexBar(view.viewport())),
      m_jump(new QVariantAnimation(this))
{
    m_bar->hide();
    m_bar->installEventFilter(this);
    m_jump->setDuration(kJumpMilliseconds);
    m_jump->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_jump, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_view.verticalScrollBar()->setValue(qRound(value.toDouble())); });
    connect(m_bar, &AlbumGridYearIndexBar::selected, this, &AlbumGridYearSectionsHost::scrollToSection);
    // The bar can change the focused year by itself; copying the id back keeps the next scroll
    // update working from the current one.
    connect(m_bar, &AlbumGridYearIndexBar::focusedIdChanged, this, [this](const QString& id) { m_focusedYearSectionId = id; });
    connect(m_bar, &AlbumGridYearIndexBar::scrubbingChanged, this, [this](bool on) { m_isYearScrubbing = on; });
}

AlbumGridYearSectionsHost::~AlbumGridYearSectionsHost() = default;

bool AlbumGridYearSectionsHost::eventFilter(QObject* watched, QEvent* event)
{
    // A new focused year changes the bar's width (the focused label is larger): it stays centred.
    if (watched == m_bar && event->type() == QEvent::Resize)
        placeIndexBar();
    return QObject::eventFilter(watched, event);
}

bool AlbumGridYearSectionsHost::sectionsFor(const QString& albumSortRaw, bool showsListAsReceived)
{
    if (showsListAsReceived)
        return false;
    // Text that names no sort key leaves the optional empty, which equals neither year sort, so
    // the grid stays flat.
    const std::optional<AlbumBrowseSortKey> key = fromText<AlbumBrowseSortKey>(albumSortRaw);
    return key == AlbumBrowseSortKey::yearAscending || key == AlbumBrowseSortKey::yearDescending;
}

QList<AlbumGridYearIndexBar::Entry> AlbumGridYearSectionsHost::indexEntries(const QList<AlbumBrowseYearSection>& sections)
{
    QList<AlbumGridYearIndexBar::Entry> entries;
    entries.reserve(sections.size());
    for (const AlbumBrowseYearSection& section : sections)
        entries.append({section.id(), section.year ? QString::number(*section.year) : QStringLiteral("\u2014"), section.year});
    // Ascending whichever way the grid runs, so dragging right always moves to later years.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        // Dated sections go before the undated one: a grid running 2003, unknown, 1999 gives the
        // entries 1999, 2003, unknown. Checking this first also ensures that both years exist when
        // they are compared below.
        if (a.year.has_value() != b.year.has_value())
            return a.year.has_value();
        return a.year ? *a.year < *b.year : a.id < b.id;
    });
    return entries;
}

std::shared_ptr<const AlbumGridYearSectionedLayout>
AlbumGridYearSectionsHost::rebuild(bool sectioned, const QList<AlbumSummary>& albums, const AlbumGridMetrics& metrics,
                                   std::shared_ptr<const AlbumGridYearSectionedLayout> prepared)
{
    m_sectioned = sectioned;
    // A flat grid ignores a prepared layout, which leaves the sections, the bar's entries and the
    // layout all empty.
    if (!sectioned)
        prepared = nullptr;
    m_sections = prepared ? prepared->sections
        : sectioned       ? AlbumBrowseYearSection::sections(albums)
                          : QList<AlbumBrowseYearSection>();
    const QList<AlbumGridYearIndexBar::Entry> entries = indexEntries(m_sections);
    QStringList ids;
    for (const auto& entry : entries)
        ids.append(entry.id);
    m_bar->setEntries(entries);
    // The previous focus is reconciled with the new ids before the bar gets it, and after the bar
    // has its new entries. The ids are in the bar's order, years ascending, which may be the
    // reverse of the grid's.
    m_focusedYearSectionId = AlbumGridYearFocus::reconciled(m_focusedYearSectionId, ids);
    m_bar->setFocusedId(m_focusedYearSectionId);
    // A prepared layout is taken as it is: nothing here checks that it matches the albums or the
    // column count.
    if (!prepared)
        return relayout(metrics);
    m_layout = std::move(prepared);
    m_headers.clear(); // the rows were renumbered
    return m_layout;
}

std::shared_ptr<const AlbumGridYearSectionedLayout> AlbumGridYearSectionsHost::relayout(const AlbumGridMetrics& metrics)
{
    // An empty grid is a flat one: no headers over nothing.
    m_layout = m_sections.isEmpty() ? nullptr : std::make_shared<const AlbumGridYearSectionedLayout>(m_sections, metrics);
    m_headers.clear(); // the rows were renumbered
    return m_layout;
}

bool AlbumGridYearSectionsHost::showsIndexBar() const
{
    // A single section leaves nowhere to jump to, so the bar needs at least two.
    return m_sectioned && m_sections.size() > 1;
}

double AlbumGridYearSectionsHost::indexBarRoom(double contentTopPadding) const
{
    if (!showsIndexBar())
        return 0;
    constexpr double gap = 8;
    // The size hint includes a shadow margin above and below, which takes no room. For example, a
    // hint of 56 with a margin of 10 ends at 16 + 56 - 20 = 52; adding the gap gives 60, and a
    // content padding of 24 leaves 36 to add.
    const double barBottom = kIndexBarTop + m_bar->sizeHint().height() - 2 * AlbumGridYearIndexBar::kShadowMargin;
    return std::max(0.0, barBottom + gap - contentTopPadding);
}

AlbumGridYearSectionHeader* AlbumGridYearSectionsHost::liveHeader(qint64 row) const
{
    const auto found = m_headers.find(row);
    return found == m_headers.end() ? nullptr : found->second.get();
}

QList<qint64> AlbumGridYearSectionsHost::liveHeaderRows() const
{
    QList<qint64> rows;
    // The map is ordered by row, so the rows come out ascending.
    for (const auto& [row, header] : m_headers)
        rows.append(row);
    return rows;
}

void AlbumGridYearSectionsHost::sync(qint64 first, qint64 last, double scrollY, bool visible)
{
    const AlbumGridRowGeometry& g = m_hooks.geometry();
    // A hidden view or a flat grid keeps no header widgets and no visible bar.
    if (!visible || !g.years) {
        m_headers.clear();
        m_bar->setVisible(visible && g.years && showsIndexBar());
        return;
    }
    // A header survives while its row is in view and still shows the same section. Reusing it
    // keeps its button widgets, and with them any hover or press in progress, through a scroll.
    // Erasing returns the next iterator, so only the other branch advances.
    for (auto it = m_headers.begin(); it != m_headers.end();) {
        const AlbumBrowseYearSection* section = g.headerSection(it->first);
        if (it->first < first || it->first > last || !section || !it->second->shows(*section, g.isFirstHeader(it->first)))
            it = m_headers.erase(it);
        else
            ++it;
    }
    AlbumGridYearSectionHeader::Actions actions;
    actions.onPlay = [this](const AlbumBrowseYearSection& section) {
        if (section.albums.isEmpty() || !m_hooks.playAlbum)
            return;
        // Play hands over just the first album of the section, while Shuffle below hands over the
        // whole list.
        const AlbumSummary& album = section.albums.first();
        m_hooks.playAlbum(album);
    };
    actions.onShuffle = [this](const AlbumBrowseYearSection& section) {
        if (!section.albums.isEmpty() && m_hooks.shuffleAlbums)
            m_hooks.shuffleAlbums(section.albums);
    };
    const double width = m_view.viewport()->width();
    // The caller's first row may be negative. Tile rows have no header section and are passed
    // over.
    for (qint64 row = std::max<qint64>(first, 0); row <= last; ++row) {
        const AlbumBrowseYearSection* section = g.headerSection(row);
        if (!section)
            continue;
        auto found = m_headers.find(row);
        if (found == m_headers.end())
            found = m_headers
                        .emplace(row, std::make_unique<AlbumGridYearSectionHeader>(*section, g.isFirstHeader(row), actions,
                                                                                    m_tokens, m_view.viewport()))
                        .first;
        // Row tops are measured in the content, so the scroll offset is taken off: a row at 900
        // with the view scrolled to 850 is placed at 50.
        found->second->place(QRectF(0, g.rowTop(row) - scrollY, width, g.rowHeight(row)), g.metrics);
    }
    // Visibility is set before placing, because placeIndexBar does nothing for a hidden bar.
    m_bar->setVisible(showsIndexBar());
    placeIndexBar();
    // During a jump the focus stays put; otherwise every year passed on the way would take it in
    // turn. A live window resize holds it as well.
    if (!BrowseWindowLiveResizeGate::isActive() && !isJumping())
        updateFocusFromScroll(scrollY);
}

void AlbumGridYearSectionsHost::placeIndexBar()
{
    if (!m_bar->isVisible())
        return;
    const QSize size = m_bar->sizeHint();
    // Resizing sends an event that the filter answers by calling this method again; the size check
    // ends that loop.
    if (m_bar->size() != size)
        m_bar->resize(size);
    // The widget sits higher by its shadow margin, so the bar inside the shadow starts at
    // kIndexBarTop.
    m_bar->move((m_view.viewport()->width() - size.width()) / 2, kIndexBarTop - AlbumGridYearIndexBar::kShadowMargin);
    // Header buttons are siblings under the same viewport, and newer siblings stack on top, so the
    // bar is raised again after each sync.
    m_bar->raise();
}

void AlbumGridYearSectionsHost::updateFocusFromScroll(double scrollY)
{
    const AlbumGridRowGeometry& g = m_hooks.geometry();
    if (!g.years)
        return;
    QList<AlbumGridYearFocus::HeaderTop> headers;
    headers.reserve(qsizetype(g.years->headerRowIds.size()));
    // All headers are listed, not just the live ones, since the section at the top of the view may
    // have its header scrolled far above.
    for (const qint64 row : g.years->headerRowIds)
        headers.append({g.years->sections[g.years->rows[size_t(row)].section].id(), g.rowTop(row)});
    if (AlbumGridYearFocus::updateFromScroll(m_focusedYearSectionId, headers, scrollY,
                                             {true, m_sections.size(), m_isYearScrubbing}))
        m_bar->setFocusedId(m_focusedYearSectionId);
}

void AlbumGridYearSectionsHost::scrollToSection(const QString& sectionId)
{
    const AlbumGridRowGeometry& g = m_hooks.geometry();
    if (!g.years)
        return;
    for (const qint64 row : g.years->headerRowIds) {
        if (g.years->sections[g.years->rows[size_t(row)].section].id() != sectionId)
            continue;
        QScrollBar* bar = m_view.verticalScrollBar();
        // A section near the end cannot reach the top: a header at 5000 with a maximum of 4700
        // gives 4700. Clamping before the comparison below also avoids an animation that goes
        // nowhere.
        const int target = std::clamp(qRound(g.rowTop(row)), bar->minimum(), bar->maximum());
        // A jump still running would keep writing its own values, so it stops before a new
        // position is set. The new one starts from wherever the old one had got to.
        m_jump->stop();
        if (m_motion.reduceMotion() || target == bar->value()) {
            bar->setValue(target);
            return;
        }
        m_jump->setStartValue(double(bar->value()));
        m_jump->setEndValue(double(target));
        m_jump->start();
        return;
    }
}

std::optional<AlbumGridYearSectionsHost::ScrollAnchor> AlbumGridYearSectionsHost::scrollAnchor(double scrollY) const
{
    const AlbumGridRowGeometry& g = m_hooks.geometry();
    // Without rows, the clamp to the last row below would give -1 as an index.
    if (!g.years || g.rowCount() == 0)
        return std::nullopt;
    // The row under the top edge, or the next one when the edge is in a gap.
    const qint64 row = std::min(g.rowsMeeting(scrollY, scrollY + 1e6).first, g.rowCount() - 1);
    const AlbumGridYearSectionedLayout::Row& r = g.years->rows[size_t(row)];
    ScrollAnchor anchor;
    anchor.sectionId = g.years->sections[r.section].id();
    if (r.kind == AlbumGridYearSectionedLayout::Row::Kind::albumTiles) {
        // The row's first album identifies it, because row numbers change with the column count
        // while the key does not.
        const QList<AlbumSummary> albums = g.years->albumsForRow(row, g.metrics.columnCount);
        if (!albums.isEmpty())
            anchor.albumKey = albums.first().albumKey;
    }
    // Negative when the view's edge lies in the gap above the row: a row at 500 seen from 494
    // gives -6.
    anchor.offset = scrollY - g.rowTop(row);
    return anchor;
}

std::optional<double> AlbumGridYearSectionsHost::scrollYFor(const ScrollAnchor& anchor) const
{
    const AlbumGridRowGeometry& g = m_hooks.geometry();
    if (!g.years)
        return std::nullopt;
    std::optional<qint64> row;
    if (anchor.albumKey) {
        const auto found = g.years->albumRowIndexByKey.constFind(*anchor.albumKey);
        if (found != g.years->albumRowIndexByKey.cend())
            row = *found;
    }
    // Falls back to the section's header when the anchor has no album or that album is no longer
    // in the layout. The loop does not run if the album was found.
    for (size_t i = 0; !row && i < g.years->headerRowIds.size(); ++i)
        if (g.years->sections[g.years->rows[size_t(g.years->headerRowIds[i])].section].id() == anchor.sectionId)
            row = g.years->headerRowIds[i];
    if (!row)
        return std::nullopt;
    // The new row may be shorter than the old one, so the offset stops at its height: 150 into a
    // row now at 640 and 120 high gives 760. A negative offset passes unchanged. The result is not
    // limited to the scroll range.
    return g.rowTop(*row) + std::min(anchor.offset, g.rowHeight(*row));
}

bool AlbumGridYearSectionsHost::isJumping() const
{
    return m_jump->state() == QAbstractAnimation::Running;
}

void AlbumGridYearSectionsHost::paint(QPainter& painter, double scrollY, const ThemeTokens& tokens,
                                      const QRectF& exposed) const
{
    const AlbumGridRowGeometry& g = m_hooks.geometry();
    const double width = m_view.viewport()->width();
    for (const auto& [row, header] : m_headers) {
        // The same rect as in sync, so the text lines up with the buttons placed there. Only
        // headers made by a sync are painted.
        const QRectF rect(0, g.rowTop(row) - scrollY, width, g.rowHeight(row));
        if (rect.intersects(exposed))
            header->paint(painter, rect, tokens);
    }
}

void AlbumGridYearSectionsHost::setTokens(const ThemeTokens& tokens)
{
    // Kept for the headers that later syncs create; existing ones are updated below.
    m_tokens = tokens;
    m_bar->setTokens(tokens);
    for (const auto& [row, header] : m_headers)
        header->setTokens(tokens);
}

QList<QAccessibleInterface*> AlbumGridYearSectionsHost::accessibleChildren() const
{
    QList<QAccessibleInterface*> out;
    // Gives the reading order: headers from top to bottom, Play before Shuffle in each, and the
    // bar last. Qt's accessibility cache owns the interfaces, so the caller must not delete them.
    for (const auto& [row, header] : m_headers)
        for (QAbstractButton* button : {header->playButton(), header->shuffleButton()})
            if (QAccessibleInterface* child = QAccessible::queryAccessibleInterface(button))
                out.append(child);
    if (m_bar->isVisible())
        if (QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(m_bar))
            out.append(bar);
    return out;
}

} // namespace kavro
