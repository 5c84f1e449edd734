/*
 * Shows a list of tracks as a QTableView whose rows are painted whole, and wraps it in a view with
 * a count line and an options button. Column order, widths and, unless a local sort is used, the
 * sort live in the model's options profile: header clicks, moves and drags write there, and
 * applyProfile() brings the header back in line with it. Each paint first matches the thumbnails
 * and the heart and star cells, both kept by track id, to the rows in view, then draws. Resizing,
 * scrolling, showing and list changes ask the paged list for rows still unread, and the keys' row
 * follows its song when the rows change.
 */
#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "KavroApp/Songs/TrackTableAccessible.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QMimeData>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSet>
#include <QWheelEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolButton>

#include "KavroApp/Artwork/TrackArtworkThumb.h"
#include "KavroApp/Chrome/OverlayScrollbarStyle.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Songs/SongsLiveResizePolicy.h"
#include "KavroApp/Songs/TrackTableAlwaysVisibleScrollbar.h"
#include "KavroApp/Songs/TrackTableHeader.h"
#include "KavroApp/Songs/TrackTableModel.h"
#include "KavroApp/Model/PagedTrackList.h"
#include "KavroApp/Support/DeviceLibraryDrag.h"
#include "KavroApp/Model/ListKeys.h"
#include "KavroApp/TrackList/TrackRowListSurface.h"
#include "KavroApp/TrackList/TrackListMenuItem.h"
#include "KavroApp/TrackList/TrackListViewOptionsMenu.h"
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

namespace {

constexpr int kVerticalGutter = 14;
constexpr int kHorizontalGutter = 15;

// Both sides' padding together. The profile stores a column's content width while a header section
// holds content plus this, so each step from one to the other must add or subtract it.
double padding(TrackListColumnID column)
{
    return 2 * TrackListTableRow::horizontalPadding(column);
}

} // namespace

// ---- Delegate ----

TrackTableRowDelegate::TrackTableRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent), m_painter(std::make_unique<TrackListRowPainter>(ThemeTokens{}))
{
}

// The painter takes its colours when it is made, so new tokens mean a new painter. This repaints
// nothing itself; the table's setTokens() updates the viewport after it.
void TrackTableRowDelegate::setTokens(const ThemeTokens& tokens)
{
    m_painter = std::make_unique<TrackListRowPainter>(tokens);
}

void TrackTableRowDelegate::paintRow(QPainter& painter, const QRectF& rect, const TrackListTableRow& row,
                                     const TrackListRowPainter::State& state)
{
    m_painter->paint(painter, rect, row, state);
}

void TrackTableRowDelegate::paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Rows are painted whole by the table (paintRow), never cell by cell.
}

// ---- Table ----

namespace {
// The table's reader is installed before the view exists: a reader asked for while the view is being
// set up (its model, its header) would otherwise be Qt's own, kept for the table's life, with rows
// numbered another way than the focus events this table sends.
QWidget* withTrackTableReaderInstalled(QWidget* parent)
{
    TrackTableAccessible::install();
    return parent;
}
} // namespace

ConfigurableTrackTable::ConfigurableTrackTable(LibraryModel& model, PlaybackEngine* playback, Scheduler& scheduler,
                                               QWidget* parent)
    : QTableView(withTrackTableReaderInstalled(parent)), m_model(model), m_playback(playback), m_scheduler(scheduler), m_rows(new TrackTableModel(this)),
      m_header(new TrackTableHeader(this)), m_delegate(new TrackTableRowDelegate(this)),
      m_vertical(new TrackTableAlwaysVisibleScrollbar(Qt::Vertical, this)),
      m_horizontal(new TrackTableAlwaysVisibleScrollbar(Qt::Horizontal, this)), m_corner(new QWidget(this))
{
    // Pages that chain their own scrolling into the table's find it by this name.
    setObjectName(QStringLiteral("KavroTrackTableVerticalScrollView"));
    setHorizontalHeader(m_header);
    // The lookup goes by the model's columns at the time of the call, so it needs no renewal when
    // the profile changes them. An index outside them gives none.
    m_header->setColumnAt([this](int section) -> std::optional<TrackListColumnID> {
        if (section < 0 || section >= m_rows->columns().size())
            return std::nullopt;
        return m_rows->columns().at(section);
    });
    setModel(m_rows);
    setItemDelegate(m_delegate);
    setVerticalScrollBar(m_vertical);
    setHorizontalScrollBar(m_horizontal);
    OverlayScrollbarStyle::markTrackTable(*this); // its own bars, never the overlay ones
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // No selection is kept. The current index alone marks the keys' row, drawn as a ring in
    // paintEvent(), and the pointer's row is tracked apart from it in m_hoveredRow.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the next control; the arrows move within it.
    setTabKeyNavigation(false);
    setShowGrid(false);
    setWordWrap(false);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, move events come only while a button is held, and the hovered row would
    // not follow the pointer.
    setMouseTracking(true);
    verticalHeader()->hide();
    // Rows cannot be resized one by one: each takes the default section size that applyProfile()
    // sets from the artwork mode.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Scrollbar strips: the fixed gutters, whatever the style says.
    m_vertical->setFixedWidth(kVerticalGutter);
    m_horizontal->setFixedHeight(kHorizontalGutter);
    // Where the two bars meet: the table's background, not the style's light fill.
    m_corner->setAutoFillBackground(true);
    setCornerWidget(m_corner);

    QHeaderView* head = horizontalHeader();
    head->setFixedHeight(int(kHeaderHeight));
    head->setSectionsMovable(true);
    head->setSectionsClickable(true);
    head->setSortIndicatorShown(true);
    head->setHighlightSections(false);
    head->setStretchLastSection(false);
    head->setMinimumSectionSize(8);
    head->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Mouse releases go to the header's viewport, not to the header itself; eventFilter() waits
    // for one there to end a column drag.
    head->viewport()->installEventFilter(this);
    connect(head, &QHeaderView::sectionClicked, this, &ConfigurableTrackTable::clickHeader);
    // applyProfile() moves sections too and lands here. Without the guard it would write its own
    // moves back to the model as if the user had made them.
    connect(head, &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
        if (!m_applyingProfile)
            moveColumn(from, to);
    });
    // Runs at each step of a column drag, keeping the section within the least and greatest
    // content width plus padding. Nothing is stored yet; finishColumnResize() does that when the
    // button is released.
    connect(head, &QHeaderView::sectionResized, this, [this](int section, int oldSize, int size) {
        if (m_applyingProfile || section >= m_rows->columns().size())
            return;
        // Only the first step of a drag keeps the old size as its start. Dragged from 200 through
        // 205 to 210, the start stays 200, so the release sees a change of 10.
        if (m_resizingSection != section)
            m_resizeStartSize = oldSize;
        const TrackListColumnID column = m_rows->columns().at(section);
        const double pad = padding(column);
        const double clamped = std::clamp(size - pad, TrackListViewOptionsProfile::minimumColumnWidth,
                                          TrackListViewOptionsProfile::maximumColumnWidth);
        m_resizingSection = section;
        // The size was out of range, so the section is put back at the limit. That call signals
        // sectionResized again, and the flag makes the nested call return at once.
        if (clamped + pad != size) {
            m_applyingProfile = true;
            horizontalHeader()->resizeSection(section, int(clamped + pad));
            m_applyingProfile = false;
        }
        viewport()->update();
    });

    connect(&m_model, &LibraryModel::trackListViewOptionsChanged, this, &ConfigurableTrackTable::applyProfile);
    // Hearts drawn without rating controls are read straight from the model's favourite ids, so a
    // change there needs a repaint.
    connect(&m_model, &LibraryModel::favouriteTrackIdsChanged, viewport(), qOverload<>(&QWidget::update));
    // The analysed tempo and mood come from the model's snapshots, loaded as rows ask for them.
    m_rows->setAnalysisLookup([this](qint64 trackId) -> const TrackAnalysisSnapshot* {
        const auto& snapshots = m_model.trackAnalysisSnapshotsByTrackId();
        if (const auto found = snapshots.constFind(trackId); found != snapshots.cend())
            return &*found;
        // The row is drawn without its analysis for now. When snapshots arrive, the change signal
        // connected below repaints the viewport and the lookup is tried again.
        m_model.requestTrackAnalysisSnapshot(trackId);
        return nullptr;
    });
    connect(&m_model, &LibraryModel::trackAnalysisSnapshotsByTrackIdChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&m_model, &LibraryModel::trackAnalysisSnapshotsByTrackIdChanged, this, &ConfigurableTrackTable::cellWordsArrived);
    connect(m_rows, &TrackTableModel::listRowsChanged, this, &ConfigurableTrackTable::cellWordsArrived);
    if (m_playback)
        connect(m_playback, &PlaybackEngine::currentTrackChanged, this, &ConfigurableTrackTable::syncNowPlaying);
    connect(m_rows, &QAbstractItemModel::dataChanged, viewport(), qOverload<>(&QWidget::update));
    // The view drops its current index on a reset, so the keys' place has to be noted before it:
    // row, column, song, row count, focus and loaded ids. The modelReset handler below uses them
    // once.
    connect(m_rows, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_keysRowPlaced = false;
        m_keysRowBeforeReset.reset();
        const QModelIndex current = currentIndex();
        // The same list read again (not another list, search or sort) with the keys' row on a song:
        // an edit in another window (the tag editor) reads it again too.
        if (const Track* track = current.isValid() && readingOfRows() == m_rowsReadUnder ? m_rows->trackAt(current.row()) : nullptr)
            m_keysRowBeforeReset = KeysRow{current.row(), current.column(), track->id, m_rows->rowCount(), hasFocus(), loadedIds()};
    });
    // Connected after setModel(), so the view's own reset has already run and does not clear the
    // current index set here.
    connect(m_rows, &QAbstractItemModel::modelReset, this, [this] {
        // Noted at each reset, so the next one can tell the same list read again from another
        // list, sort or search. Only in the first case is the keys' place kept.
        m_rowsReadUnder = readingOfRows();
        const std::optional<KeysRow> before = std::exchange(m_keysRowBeforeReset, std::nullopt);
        const int count = m_rows->rowCount();
        if (!before || count <= 0)
            return;
        // The new model may have fewer columns: a place in column 6 becomes column 4 when five
        // columns are left.
        const int column = std::min(before->column, m_rows->columnCount() - 1);
        // The song is still listed (an edit may have moved it in the sort): the keys go with it.
        if (const int row = m_rows->rowOf(before->trackId); row >= 0) {
            // The flag set next tells the listReplaced handler to scroll to this row rather than
            // to the top.
            setCurrentIndex(m_rows->index(row, column));
            m_keysRowPlaced = true;
            return;
        }
        // Fewer rows and the keys' song gone from under the keys: it was taken away (the row in its
        // place when none of the rows around it is loaded).
        if (!before->hadKeys || count >= before->rowCount)
            return;
        // With no surviving neighbour among the loaded rows, the old row number is used, held to
        // the last row: row 9 of 10 becomes row 8 when nine are left.
        setCurrentIndex(m_rows->index(rowAfterRemoval(before->loaded, before->trackId).value_or(std::min(before->row, count - 1)), column));
        m_keysRowPlaced = true;
    });
    // A new list starts at its top: kept, the old list's place would show the new one's middle. A
    // removal keeps the place of the row the keys moved to.
    connect(m_rows, &TrackTableModel::listReplaced, this, [this] {
        // Taken and cleared in one step, so a row placed for this list cannot keep the next one
        // from starting at its top.
        if (std::exchange(m_keysRowPlaced, false))
            scrollTo(currentIndex());
        else
            scrollToTop();
    });
    // Notes the keys' song, the row count and the loaded ids while the old rows are still there,
    // for followKeysSong() to compare. On a row not read yet there is no song, and nothing is
    // noted.
    connect(m_rows, &TrackTableModel::listRowsAboutToChange, this, [this] {
        const QModelIndex current = currentIndex();
        const Track* track = current.isValid() ? m_rows->trackAt(current.row()) : nullptr;
        m_rowsBeforeChange = track ? std::optional<RowsBefore>(RowsBefore{track->id, m_rows->rowCount(), loadedIds()}) : std::nullopt;
    });
    // After the view has laid out what a list change brought: rows still to read where it stands.
    connect(m_rows, &TrackTableModel::listRowsChanged, this, [this] {
        // The keys move first, which may scroll the table; the queued call then reads the rows of
        // the place where it comes to rest.
        followKeysSong();
        QMetaObject::invokeMethod(this, &ConfigurableTrackTable::loadRowsInView, Qt::QueuedConnection);
    });
    // Last, once the model, the header and the connections stand: the first profile sets columns,
    // widths and row height, and a track already playing is marked without waiting for a change.
    applyProfile();
    syncNowPlaying();
}

ConfigurableTrackTable::~ConfigurableTrackTable() = default;

// Hands the colours to the parts that paint themselves and sets palettes for the rest. Needed
// again after each theme change, since nothing here listens for one.
void ConfigurableTrackTable::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    m_delegate->setTokens(tokens);
    m_vertical->setTokens(tokens);
    m_horizontal->setTokens(tokens);
    m_header->setTokens(tokens);
    QPalette pal = palette();
    // Both roles get the same colour: paintEvent() fills behind the rows with Base, and the
    // corner, filled from its own copy of this palette, matches it.
    pal.setColor(QPalette::Base, tokens.background);
    pal.setColor(QPalette::Window, tokens.background);
    setPalette(pal);
    m_corner->setPalette(pal);
    QPalette headPal = horizontalHeader()->palette();
    headPal.setColor(QPalette::Button, withOpacity(tokens.surface, 0.75));
    headPal.setColor(QPalette::ButtonText, tokens.foreground);
    headPal.setColor(QPalette::Window, tokens.surface);
    horizontalHeader()->setPalette(headPal);
    viewport()->update();
}

// With sorting off, clickHeader() changes no sort and only puts the header's indicator back.
void ConfigurableTrackTable::setAllowsColumnSort(bool allows)
{
    m_allowsSort = allows;
    m_header->setAllowsColumnSort(allows);
}

// From here on m_localSort, not the profile, decides the indicator, and a click is reported
// through localColumnSortChanged instead of written to the model. The table does not reorder its
// rows; whoever listens does. No sort means no indicator.
void ConfigurableTrackTable::useLocalColumnSort(std::optional<TrackListColumnSort> sort)
{
    m_usesLocalSort = true;
    m_localSort = sort;
    applyProfile();
}

void ConfigurableTrackTable::setLeanBars(bool lean)
{
    m_vertical->setLean(lean);
    m_horizontal->setLean(lean);
}

// Thumbnails made by the former factory are dropped, and the repaint makes new ones through
// syncArtwork(). With an empty factory none are made.
void ConfigurableTrackTable::setArtworkFactory(TrackListTableRowView::ArtworkFactory factory)
{
    m_artworkFactory = std::move(factory);
    m_artwork.clear();
    viewport()->update();
}

const TrackArtworkThumb* ConfigurableTrackTable::artworkThumb(qint64 trackId) const
{
    const auto it = m_artwork.find(trackId);
    return it == m_artwork.end() ? nullptr : it->second.thumb.get();
}

// Called at the start of each paint. It gathers the tracks in view, lets go of thumbnails no
// longer wanted, then makes the missing ones, so only rows in view hold artwork. Hidden, with no
// artwork size or with no artwork column, the gathered set stays empty and every thumbnail goes.
void ConfigurableTrackTable::syncArtwork()
{
    // By track id: emplace() keeps the first row of a track listed twice, and both rows draw from
    // the one thumbnail.
    std::unordered_map<qint64, int> inView;
    if (m_artworkFactory && isVisible() && m_metrics.artworkSize > 0 && m_rows->columns().contains(TrackListColumnID::artwork)) {
        const auto [first, last] = rowsInView();
        for (int row = first; row <= last; ++row)
            if (const Track* track = m_rows->trackAt(row))
                inView.emplace(track->id, row);
    }
    // A thumbnail goes when its track is out of view or its size is no longer the one in use, as
    // after a change of artwork mode. One that stays gets its row number renewed, since the list
    // may have been reordered.
    for (auto it = m_artwork.begin(); it != m_artwork.end();) {
        const auto row = inView.find(it->first);
        if (row == inView.end() || it->second.thumb->inputs().displaySize != m_metrics.artworkSize) {
            it->second.thumb->disappear();
            it = m_artwork.erase(it);
        } else {
            it->second.row = row->second;
            ++it;
        }
    }
    for (const auto& [id, row] : inView) {
        if (m_artwork.count(id))
            continue;
        // The track is loaded, or it would not have been gathered above. A factory may give no
        // thumbnail; nothing is stored then, and the next paint asks again.
        std::unique_ptr<TrackArtworkThumb> thumb = m_artworkFactory(*m_rows->trackAt(row), m_metrics.artworkSize);
        if (!thumb)
            continue;
        // Connected and stored before appear() is called, so a change reported from within that
        // call already finds its entry in m_artwork.
        TrackArtworkThumb* raw = thumb.get();
        connect(raw, &TrackArtworkThumb::changed, this, [this, id = id] { repaintArtworkRow(id); });
        m_artwork.emplace(id, ArtworkEntry{std::move(thumb), row});
        // Seeds from memory at once; disk reads run on the artwork pool.
        raw->appear();
    }
}

// The row number dates from the last paint. If another song stands there by now, the whole
// viewport is repainted, which also renews the numbers; otherwise the one row is enough.
void ConfigurableTrackTable::repaintArtworkRow(qint64 trackId)
{
    const auto it = m_artwork.find(trackId);
    if (it == m_artwork.end())
        return;
    const int row = it->second.row;
    const Track* shown = m_rows->trackAt(row);
    if (!shown || shown->id != trackId) {
        viewport()->update();
        return;
    }
    // The height is rounded up so a fractional row is covered to its last pixel: 44.5 gives 45.
    viewport()->update(QRect(0, rowViewportPosition(row), viewport()->width(), int(std::ceil(m_metrics.rowHeight))));
}

void ConfigurableTrackTable::hideEvent(QHideEvent* event)
{
    QTableView::hideEvent(event);
    // Nothing in view: no thumbnail stays alive or loading.
    for (auto& [id, entry] : m_artwork)
        entry.thumb->disappear();
    m_artwork.clear();
}

// The content width as drawn now, without padding, which can be less than the stored width when
// the columns are fitted to the window. A column not shown has no section and gives its stored
// width.
double ConfigurableTrackTable::columnWidth(TrackListColumnID column) const
{
    const int section = int(m_rows->columns().indexOf(column));
    if (section < 0)
        return m_model.trackListViewOptions().normalized().width(column);
    // The header's live section width: a column being resized widens the rows with it.
    return std::max(0.0, horizontalHeader()->sectionSize(section) - padding(column));
}

double ConfigurableTrackTable::totalTableWidth() const
{
    return horizontalHeader()->length();
}

// Brings rows, sections, widths and sort indicator in line with the profile. It runs when the
// options change and after each header click, move or drag, so it also undoes what the header did
// by itself and the model did not take. Repeating it does no harm.
void ConfigurableTrackTable::applyProfile()
{
    const TrackListViewOptionsProfile profile = m_model.trackListViewOptions().normalized();
    // Held until the end: the moves and resizes below send the same signals as the user's drags
    // and must not be stored as such.
    m_applyingProfile = true;
    m_metrics = TrackListRowMetrics::forMode(profile.artworkMode);
    // The minimum first: a smaller default under the previous, larger minimum would keep rows tall.
    verticalHeader()->setMinimumSectionSize(int(m_metrics.rowHeight));
    verticalHeader()->setDefaultSectionSize(int(m_metrics.rowHeight));
    // Before the loop, which addresses sections by their place in the profile and needs the header
    // to have that many.
    m_rows->setColumns(profile.visibleColumns);
    QHeaderView* head = horizontalHeader();
    for (int i = 0; i < profile.visibleColumns.size(); ++i) {
        const TrackListColumnID column = profile.visibleColumns.at(i);
        // The model now lists the columns in the profile's order, so section i belongs at place i.
        // After a drag has left the header showing 1, 0, 2, the first step moves section 0 from
        // place 1 to place 0, and the rest already fit.
        if (head->visualIndex(i) != i)
            head->moveSection(head->visualIndex(i), i);
        head->setSectionResizeMode(i, TrackListColumns::fixedWidth(column) ? QHeaderView::Fixed : QHeaderView::Interactive);
    }
    fitColumns();
    if (m_usesLocalSort) {
        // A sorted column that is not shown has index -1, as has no sort at all, and the header
        // then draws no indicator.
        const int sortSection = m_localSort ? int(profile.visibleColumns.indexOf(m_localSort->column)) : -1;
        head->setSortIndicator(sortSection, !m_localSort || m_localSort->ascending ? Qt::AscendingOrder
                                                                                  : Qt::DescendingOrder);
    } else {
        const int sortSection = int(profile.visibleColumns.indexOf(profile.sortColumn));
        head->setSortIndicator(sortSection, profile.sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    m_applyingProfile = false;
    viewport()->update();
}

// Shrinks columns to the space there is, each resizable one in proportion to what it holds above
// the floor. With a floor of 40, no padding, widths 140 and 240 and 320 available: the total is
// 380, the excess 60, the spare 100 + 200, the share 0.2, so they become 120 and 200. Fixed
// columns and those at or below the floor keep their width.
QList<double> ConfigurableTrackTable::fittedColumnWidths(const QList<TrackListColumnID>& columns,
                                                         const QList<double>& widths, double available)
{
    Q_ASSERT(columns.size() == widths.size());
    constexpr double floor = TrackListViewOptionsProfile::minimumColumnWidth;
    double total = 0;
    double spare = 0; // what the resizable columns hold above the floor
    for (qsizetype i = 0; i < columns.size(); ++i) {
        total += widths.at(i) + padding(columns.at(i));
        if (!TrackListColumns::fixedWidth(columns.at(i)))
            spare += std::max(0.0, widths.at(i) - floor);
    }
    const double excess = total - available;
    // Widths are never stretched to fill spare room, and without a known width or anything to give
    // they stay as stored.
    if (available <= 0 || excess <= 0 || spare <= 0)
        return widths;
    // At most the whole spare is taken: an excess of 500 against a spare of 300 brings the columns
    // down to the floor, and the table scrolls sideways for the rest.
    const double share = std::min(1.0, excess / spare);
    QList<double> fitted = widths;
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (!TrackListColumns::fixedWidth(columns.at(i)))
            fitted[i] -= share * std::max(0.0, widths.at(i) - floor);
    return fitted;
}

// Starts from the stored widths each time, not from the sections as they stand, so a window made
// narrow and then wide again gets its full widths back.
void ConfigurableTrackTable::fitColumns()
{
    const TrackListViewOptionsProfile profile = m_model.trackListViewOptions().normalized();
    const QList<TrackListColumnID>& columns = m_rows->columns();
    QList<double> widths;
    widths.reserve(columns.size());
    for (const TrackListColumnID column : columns)
        widths.append(profile.width(column));
    // Before the table is first shown its viewport has no width of its own yet: nothing to fit.
    const double available = isVisible() || testAttribute(Qt::WA_Resized) ? viewport()->width() : 0;
    const QList<double> fitted = fittedColumnWidths(columns, widths, available);
    // applyProfile() calls this with the flag already set. Putting the former value back, instead
    // of false, keeps its guard up until it is done.
    const bool applying = m_applyingProfile;
    m_applyingProfile = true;
    // Rounded down, so fitted slots never add up past the viewport.
    for (qsizetype i = 0; i < columns.size(); ++i)
        horizontalHeader()->resizeSection(int(i), int(std::floor(fitted.at(i) + padding(columns.at(i)))));
    m_applyingProfile = applying;
    viewport()->update();
}

// A new width calls for another fit of the columns, and a taller viewport can uncover unread rows
// without any scrolling.
void ConfigurableTrackTable::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    fitColumns();
    loadRowsInView();
}

// With no engine or no current track the id stays empty, which takes the mark off the row that had
// it.
void ConfigurableTrackTable::syncNowPlaying()
{
    std::optional<qint64> id;
    if (m_playback && m_playback->currentTrack())
        id = m_playback->currentTrack()->id;
    m_rows->setNowPlaying(id);
}

// Gathers what a row needs to be painted, hit-tested or given a menu. A row not read yet keeps a
// default track, so callers check trackAt() first.
TrackListTableRow ConfigurableTrackTable::rowValue(int row) const
{
    TrackListTableRow value;
    if (const Track* track = m_rows->trackAt(row))
        value.track = *track;
    value.rowIndex = row;
    value.visibleColumns = m_rows->columns();
    // The width function reads the header through this table each time it is called, so a row
    // value must not outlive the table.
    value.widthForColumn = [this](TrackListColumnID column) { return columnWidth(column); };
    value.rowHeight = m_metrics.rowHeight;
    value.artworkSize = m_metrics.artworkSize;
    value.playbackContext = m_context;
    value.showRatingControls = m_showRatingControls;
    value.isNowPlaying = m_rows->nowPlaying() && *m_rows->nowPlaying() == value.track.id;
    value.onPlay = m_onPlay;
    // Entries pair with rows by index. The row then shows its place in the playlist, carries the
    // entry's id, which tells apart two rows of one track, and plays that entry.
    if (m_entries && row < m_entries->size()) {
        const PlaylistEntry& entry = m_entries->at(row);
        value.displayTrackNumber = row + 1;
        value.listRowId = entry.id;
        value.playbackContext.playlistEntryId = entry.id;
        // The entry is captured by value, because setPlaylistEntries() may replace the list before
        // the row is played.
        if (m_onPlayEntry)
            value.onPlay = [play = m_onPlayEntry, entry](const Track&) { play(entry); };
    }
    return value;
}

// The words for one cell, matching what is painted. An empty answer can mean a missing value or
// one still to be read; accessibleCellPending() tells the two apart.
QString ConfigurableTrackTable::accessibleCellText(int row, int column) const
{
    if (row < 0 || row >= m_rows->rowCount() || column < 0 || column >= m_rows->columns().size())
        return {};
    const Track* loaded = m_rows->trackAt(row);
    if (!loaded) {
        // A row not read yet reads as empty; a reader asking for it has the list read it.
        m_rows->ensureRows(row, row);
        return {};
    }
    const Track& track = *loaded;
    // Heart and star cells exist only for tracks that have been painted or pointed at, so each
    // case below needs another source for the rest.
    const auto cells = m_cells.find(track.id);
    const bool hasCells = cells != m_cells.end() && cells->second.heart;
    switch (m_rows->columns().at(column)) {
    case TrackListColumnID::favourite: {
        // The same choice as in paintEvent(): with rating controls the cell's displayed state
        // counts, else the model's favourite ids.
        const bool favourite = hasCells && m_showRatingControls ? cells->second.heart->displayedFavourite()
                                                                : m_model.favouriteTrackIds().contains(track.id);
        return favourite ? QStringLiteral("Favourite") : QStringLiteral("Not favourite");
    }
    case TrackListColumnID::rating: {
        // The track's own rating is the last resort. The cell's displayed rating comes first, then
        // the model's flag for the track. No rating and zero both read as "Not rated".
        std::optional<int> rating = track.rating;
        if (hasCells)
            rating = cells->second.stars->displayedRating();
        else if (TrackRatingFlag* flag = m_model.ratingFlagsByTrackId.value(track.id))
            rating = flag->rating();
        if (!rating || *rating <= 0)
            return QStringLiteral("Not rated");
        return *rating == 1 ? QStringLiteral("1 star") : QStringLiteral("%1 stars").arg(*rating);
    }
    // In a playlist the number is the row's place, so row 0 reads as 1. Elsewhere the model's text
    // below is used.
    case TrackListColumnID::trackNumber:
        if (m_entries && row < m_entries->size())
            return QString::number(row + 1);
        break;
    default: break;
    }
    // The dash drawn for a value the track lacks is read as nothing, not as "dash".
    const QString text = m_rows->data(m_rows->index(row, column), Qt::AccessibleTextRole).toString();
    return text == TrackListColumns::placeholder ? QString() : text;
}

// Empty cells are left out, so no separators stand side by side.
QString ConfigurableTrackTable::accessibleRowText(int row) const
{
    QStringList words;
    for (int column = 0; column < m_rows->columns().size(); ++column)
        if (const QString text = accessibleCellText(row, column); !text.isEmpty())
            words.append(text);
    return words.join(QStringLiteral(", "));
}

// True while an empty cell may still get words: its row is unread, or it shows analysed tempo or
// mood and the snapshot is not there. A column or row out of range is not pending.
bool ConfigurableTrackTable::accessibleCellPending(int row, int column) const
{
    if (row < 0 || row >= m_rows->rowCount() || column < 0 || column >= m_rows->columns().size())
        return false;
    const Track* track = m_rows->trackAt(row);
    if (!track)
        return true;
    const TrackListColumnID id = m_rows->columns().at(column);
    return (id == TrackListColumnID::bpmAnalyzed || id == TrackListColumnID::analysisMood) && !m_rows->analysis(track->id);
}

// Only the row of the current track has a state. Whatever keeps that track from playing, it reads
// as "Paused".
QString ConfigurableTrackTable::accessibleRowState(int row) const
{
    const Track* track = m_rows->trackAt(row);
    if (!track || !m_rows->nowPlaying() || *m_rows->nowPlaying() != track->id)
        return {};
    return m_playback && m_playback->isPlaying() ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

void ConfigurableTrackTable::setPlaylistEntries(std::optional<QList<PlaylistEntry>> entries)
{
    // Replaced before the rows are, so anything the model signals during setTracks() already finds
    // the new entries beside the new rows. Given none, the rows stay and simply lose their
    // playlist numbers.
    m_entries = std::move(entries);
    if (!m_entries) {
        viewport()->update();
        return;
    }
    QList<Track> tracks;
    tracks.reserve(m_entries->size());
    for (const PlaylistEntry& entry : *m_entries)
        tracks.append(entry.track);
    // The same tracks in new rows (an entry gone, the list reordered) still draw new numbers.
    const bool sameTracks = tracks == m_rows->tracks();
    m_rows->setTracks(tracks);
    if (sameTracks)
        viewport()->update();
}

// First and last row in view, both included. An empty table gives 0 and -1, so a loop from first
// to last does nothing.
std::pair<int, int> ConfigurableTrackTable::rowsInView() const
{
    const int count = m_rows->rowCount();
    if (count == 0)
        return {0, -1};
    const int first = std::max(0, rowAt(0));
    // Below the last row rowAt() gives -1: five rows of 40 in a viewport 600 high end at 200, so
    // the answer for 599 is replaced by row 4.
    int last = rowAt(viewport()->height() - 1);
    if (last < 0)
        last = count - 1;
    return {first, last};
}

// The whole row in viewport coordinates, including what is scrolled out at the sides: scrolled 50
// to the right, it starts at -50. Painting and hit-testing share it, so they agree on where a
// heart or star is.
QRectF ConfigurableTrackTable::rowRect(int row) const
{
    return QRectF(-horizontalOffset(), rowViewportPosition(row), totalTableWidth(), m_metrics.rowHeight);
}

// Makes the track's cells when first needed and hands them the track again on each call, so they
// follow values read anew. Rows of the same track share one pair.
ConfigurableTrackTable::RowCells& ConfigurableTrackTable::cellsOf(const Track& track)
{
    RowCells& cells = m_cells[track.id];
    if (!cells.heart) {
        cells.heart = std::make_unique<TrackListFavouriteCell>(m_model, m_scheduler);
        cells.stars = std::make_unique<TrackListRatingCell>(m_model, m_scheduler);
        cells.heart->setTrack(track);
        cells.stars->setTrack(track);
        // A cell changes what it shows on a press, a hand-over or a change of its track's flag.
        connect(cells.heart.get(), &TrackListFavouriteCell::displayChanged, viewport(), qOverload<>(&QWidget::update));
        connect(cells.stars.get(), &TrackListRatingCell::displayChanged, viewport(), qOverload<>(&QWidget::update));
    } else {
        cells.heart->setTrack(track);
        cells.stars->setTrack(track);
    }
    return cells;
}

// Drops the cells of tracks out of view, so their number stays near that of the rows shown. A cell
// with a change still pending is kept however far its row has scrolled, and goes at a later paint
// once it has settled.
void ConfigurableTrackTable::syncCells()
{
    const auto [first, last] = rowsInView();
    QSet<qint64> inView;
    for (int row = first; row <= last; ++row)
        if (const Track* track = m_rows->trackAt(row))
            inView.insert(track->id);
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        const bool pending = it->second.heart->isPending() || it->second.stars->isPending();
        if (inView.contains(it->first) || pending)
            ++it;
        else
            it = m_cells.erase(it);
    }
}

const TrackListFavouriteCell* ConfigurableTrackTable::favouriteCell(qint64 trackId) const
{
    const auto it = m_cells.find(trackId);
    return it == m_cells.end() ? nullptr : it->second.heart.get();
}

const TrackListRatingCell* ConfigurableTrackTable::ratingCell(qint64 trackId) const
{
    const auto it = m_cells.find(trackId);
    return it == m_cells.end() ? nullptr : it->second.stars.get();
}

void ConfigurableTrackTable::paintEvent(QPaintEvent* event)
{
    // Both go by the whole viewport, not by the part being repainted; otherwise repainting one row
    // would throw away the thumbnails and cells of all the others.
    syncArtwork();
    syncCells();
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    const int count = m_rows->rowCount();
    if (count == 0)
        return;
    const int first = std::max(0, rowAt(event->rect().top()));
    int last = rowAt(event->rect().bottom());
    if (last < 0)
        last = count - 1;
    // Only rows touched by the repainted part are drawn. An unread row gets a placeholder and no
    // cells, since those are kept by track id.
    for (int row = first; row <= last && row < count; ++row) {
        if (!m_rows->trackAt(row)) {
            paintPlaceholderRow(painter, rowRect(row));
            continue;
        }
        const TrackListTableRow value = rowValue(row);
        const RowCells& cells = cellsOf(value.track);
        TrackListRowPainter::State state;
        state.hovered = row == m_hoveredRow;
        state.artwork = artworkThumb(value.track.id);
        state.displayedFavourite = m_showRatingControls ? cells.heart->displayedFavourite()
                                                        : m_model.favouriteTrackIds().contains(value.track.id);
        state.displayedRating = cells.stars->displayedRating();
        // Asked for only when a column shows it, so painting a table without those columns starts
        // no loading of snapshots.
        if (value.visibleColumns.contains(TrackListColumnID::bpmAnalyzed)
            || value.visibleColumns.contains(TrackListColumnID::analysisMood))
            state.analysis = m_rows->analysis(value.track.id);
        m_delegate->paintRow(painter, rowRect(row), value, state);
        if (row == currentIndex().row() && hasFocus())
            TrackRowChrome::paintKeyRowRing(painter, rowRect(row), m_tokens);
    }
}

// Takes any row number, so callers can pass on rowAt() or the current row unchecked; -1 plays
// nothing. A playlist entry goes before the plain track, so the right one of two equal tracks is
// played.
void ConfigurableTrackTable::playRow(int row)
{
    if (row < 0 || row >= m_rows->rowCount())
        return;
    if (m_entries && m_onPlayEntry && row < m_entries->size()) {
        m_onPlayEntry(m_entries->at(row));
        return;
    }
    if (const Track* track = m_rows->trackAt(row); track && m_onPlay)
        m_onPlay(*track);
}

// Finds the heart or star under a point. It gives an empty hit off the rows, on an unread row or
// with rating controls off. It is not const because it moves the hover, which may decide whether
// the heart is shown and so can be hit.
TrackListCellHit ConfigurableTrackTable::cellAt(const QPointF& point)
{
    const int row = rowAt(int(point.y()));
    if (row < 0 || !m_showRatingControls || !m_rows->trackAt(row))
        return {};
    // A press means the pointer is over the row, whether or not a move said so first.
    setHoveredRow(row);
    const TrackListTableRow value = rowValue(row);
    const bool heartShown = TrackListFavouriteCell::isVisible(cellsOf(value.track).heart->displayedFavourite(), true, true);
    return TrackListRowPainter::cellAt(value, rowRect(row), point, heartShown);
}

bool ConfigurableTrackTable::pressCell(const QPointF& point)
{
    const TrackListCellHit hit = cellAt(point);
    if (hit.kind == TrackListCellHit::Kind::none)
        return false;
    // A hit that is not empty means cellAt() found a loaded row at this point, so the track can be
    // taken without another check.
    RowCells& cells = cellsOf(m_rows->track(rowAt(int(point.y()))));
    return pressTrackListCell(hit, *cells.heart, *cells.stars);
}

void ConfigurableTrackTable::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Accepted whatever the button, so a double click does not go on to the parent; only the left
    // button can play a row.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // Both presses of a double click on a heart or star went to the cell; the row does not play.
    if (cellAt(event->position()).kind != TrackListCellHit::Kind::none)
        return;
    playRow(rowAt(int(event->position().y())));
}

void ConfigurableTrackTable::mousePressEvent(QMouseEvent* event)
{
    // Cleared first, so a press that never became a drag cannot start one later. A press taken by
    // a cell returns early and leaves the keys' row where it is; any other goes on to the view,
    // which moves it.
    m_dragPress.reset();
    if (event->button() == Qt::LeftButton && pressCell(event->position())) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton)
        if (const int row = rowAt(int(event->position().y())); row >= 0)
            m_dragPress = std::pair{event->position().toPoint(), row};
    QTableView::mousePressEvent(event);
}

// Both rows' cells are told, the old row first: when the two rows hold the same track they share
// cells, and this order leaves them hovered. -1 means no row.
void ConfigurableTrackTable::setHoveredRow(int row)
{
    if (row == m_hoveredRow)
        return;
    const auto hover = [this](int at, bool hovered) {
        if (const Track* track = m_rows->trackAt(at)) {
            RowCells& cells = cellsOf(*track);
            cells.heart->setRowHovered(hovered);
            cells.stars->setRowHovered(hovered);
        }
    };
    hover(m_hoveredRow, false);
    m_hoveredRow = row;
    hover(row, true);
    viewport()->update();
}

void ConfigurableTrackTable::mouseMoveEvent(QMouseEvent* event)
{
    // A press turns into a drag once it has moved far enough, counted across plus down: with a
    // distance of 10, a move of 6 and 5 makes 11 and starts it.
    if (m_dragPress && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - m_dragPress->first).manhattanLength() >= QApplication::startDragDistance()) {
        const int row = m_dragPress->second;
        // Cleared before the drag runs, so further moves with the button held do not start a
        // second one.
        m_dragPress.reset();
        if (const Track* loaded = m_rows->trackAt(row)) {
            // The track goes to a paired device's row or shelf.
            const Track& track = *loaded;
            auto* mime = new QMimeData;
            mime->setData(TrackRowListSurface::trackIdMimeType.toString(), QByteArray::number(track.id));
            DeviceLibraryDrag::run(this, mime, DeviceLibraryDropPayloadList::track(track.id), track.title, font(),
                                   palette().color(QPalette::WindowText));
            return;
        }
    }
    setHoveredRow(rowAt(int(event->position().y())));
    QTableView::mouseMoveEvent(event);
}

QList<TrackListMenuItem> ConfigurableTrackTable::contextMenuItems(int row) const
{
    if (row < 0 || !m_rows->trackAt(row))
        return {};
    return trackListRowMenuItems(m_model, m_playback, rowValue(row));
}

QMenu* ConfigurableTrackTable::openMenu() const
{
    return m_menu.data();
}

void ConfigurableTrackTable::contextMenuEvent(QContextMenuEvent* event)
{
    // From the keyboard the menu belongs to the keys' row and opens at its middle, wherever the
    // pointer is. With no loaded row the event is ignored and passes to the parent.
    const bool fromKeys = event->reason() == QContextMenuEvent::Keyboard;
    const int row = fromKeys ? currentIndex().row() : rowAt(event->pos().y());
    if (row < 0 || !m_rows->trackAt(row)) {
        event->ignore();
        return;
    }
    openMenuOfRow(row, fromKeys ? viewport()->mapToGlobal(rowRect(row).center().toPoint()) : event->globalPos());
    event->accept();
}

// Only the rows read so far, in list order. An index into this is not a table row until the
// window's start is added.
QList<qint64> ConfigurableTrackTable::loadedIds() const
{
    QList<qint64> ids;
    ids.reserve(m_rows->tracks().size());
    for (const Track& track : m_rows->tracks())
        ids.append(track.id);
    return ids;
}

// Turns the index found among the loaded songs into a table row: index 3 in a window starting at
// 200 is row 203. None when no neighbour of the song is left there.
std::optional<int> ConfigurableTrackTable::rowAfterRemoval(const QList<qint64>& before, qint64 song) const
{
    const std::optional<qsizetype> at = ListKeys::indexAfterChange(before, song, loadedIds());
    return at ? std::optional<int>(int(m_rows->windowStart() + *at)) : std::nullopt;
}

// Runs after the rows have changed in place and keeps the keys on their song. With the keys on a
// song in row 1 that an edit moves to row 4, row 1 now shows another song, rowOf() finds 4 and the
// keys go there.
void ConfigurableTrackTable::followKeysSong()
{
    // The view may have moved the keys itself as rows went from the end: their song is the one before.
    const std::optional<RowsBefore> before = std::exchange(m_rowsBeforeChange, std::nullopt);
    const qint64 keys = before ? before->song : m_keysTrackId;
    const QModelIndex current = currentIndex();
    const Track* shown = current.isValid() ? m_rows->trackAt(current.row()) : nullptr;
    // Nothing to do while the current row is unread, or when it still shows the keys' own song.
    if (!shown || shown->id == keys)
        return;
    // The keys went to a row not read yet (Ctrl+Home, Ctrl+End far from the loaded rows): the song
    // read there is theirs now, not the one they left.
    if (keys < 0) {
        m_keysTrackId = shown->id;
        return;
    }
    // Rows read again in place with the keys' song elsewhere in them (an edit moved it in the
    // sort): the keys follow it, not the song now in its old place. Fewer rows and their song gone:
    // it was taken away, maybe with others (songs apart, an album's), and the keys go to the first
    // song after it still listed, else the last before it, as every list does.
    std::optional<int> row;
    if (const int at = m_rows->rowOf(keys); at >= 0)
        row = at;
    else if (before && m_rows->rowCount() < before->rowCount)
        row = rowAfterRemoval(before->loaded, keys);
    // If the song is not among the loaded rows and there are no fewer rows than before, no target
    // is set and the keys stay put. Otherwise setCurrentIndex() also notes the song of the new
    // row, through currentChanged().
    if (row && *row != current.row()) {
        setCurrentIndex(m_rows->index(*row, current.column()));
        scrollTo(currentIndex());
    }
}

void ConfigurableTrackTable::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    const Track* track = current.isValid() ? m_rows->trackAt(current.row()) : nullptr;
    // -1 stands for a row not read yet; followKeysSong() then takes the song that is read there as
    // the keys' own.
    m_keysTrackId = track ? track->id : -1;
    // QTableView's own focus event counts a row header column this table's interface does not
    // have: every row's cell would be announced as another row's, the last one as none.
    QAbstractItemView::currentChanged(current, previous);
    if (QAccessible::isActive() && current.isValid()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(TrackTableAccessible::childIndex(current.row(), current.column(), m_rows->columnCount()));
        QAccessible::updateAccessibility(&event);
    }
    viewport()->update(); // the ring spans the row, not the one cell
}

// A text that is equal for two readings of the same list with the same sort and search. Tables
// without a paged list all give an empty one and so count as the same list.
QString ConfigurableTrackTable::readingOfRows() const
{
    const PagedTrackList* list = m_rows->list();
    if (!list)
        return {};
    // The search text is added at the end rather than through arg(), so a "%1" typed in it is left
    // alone.
    return QStringLiteral("%1 %2 %3 ").arg(quintptr(list)).arg(int(list->sortKey())).arg(list->sortAscending()) + list->filterQuery();
}

void ConfigurableTrackTable::openMenuOfRow(int row, const QPoint& globalPos)
{
    // Before the menu opens, so its row is drawn hovered; viewportEvent() keeps it so while the
    // menu is up.
    setHoveredRow(row);
    m_menu = popupTrackListMenu(contextMenuItems(row), this, globalPos);
}

void ConfigurableTrackTable::keyPressEvent(QKeyEvent* event)
{
    // Enter on the number pad carries the keypad modifier; with that masked out it plays the row
    // like Return.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const int row = currentIndex().row();
    if (modifiers == Qt::NoModifier && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        playRow(row);
        return;
    }
    // Ctrl+Tab leaves too, as it does any control that keeps Tab for itself.
    if (key == Qt::Key_Tab && modifiers == Qt::ControlModifier) {
        focusNextPrevChild(true);
        return;
    }
    // Shift+Tab usually arrives as Backtab, but either key is taken when Ctrl and Shift are held.
    if ((key == Qt::Key_Backtab || key == Qt::Key_Tab) && modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
        focusNextPrevChild(false);
        return;
    }
    if (modifiers == Qt::ShiftModifier && key == Qt::Key_F10) {
        if (row >= 0 && m_rows->trackAt(row)) {
            // The keys' row may be scrolled out of view, and the menu opens at the row's middle,
            // so it is brought in first.
            scrollTo(currentIndex());
            openMenuOfRow(row, viewport()->mapToGlobal(rowRect(row).center().toPoint()));
        }
        return;
    }
    QTableView::keyPressEvent(event);
}

void ConfigurableTrackTable::leaveEvent(QEvent* event)
{
    setHoveredRow(-1);
    QTableView::leaveEvent(event);
}

bool ConfigurableTrackTable::viewportEvent(QEvent* event)
{
    // While the menu is up the pointer has left for it, but its row stays the one it is about.
    if (event->type() == QEvent::Leave && !m_menu)
        setHoveredRow(-1);
    return QTableView::viewportEvent(event);
}

bool ConfigurableTrackTable::eventFilter(QObject* watched, QEvent* event)
{
    // QHeaderView has no signal for the end of a drag, so the button's release marks it. Clearing
    // the section lets the next drag note its own start, and a release after a mere click stores
    // nothing. The event still goes on to the header.
    if (watched == horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonRelease
        && m_resizingSection >= 0) {
        const int section = m_resizingSection;
        m_resizingSection = -1;
        finishColumnResize(section, horizontalHeader()->sectionSize(section));
    }
    return QTableView::eventFilter(watched, event);
}

// A click on the sorted column turns its direction round; any other sortable column starts
// ascending. Unsortable columns, or a table with sorting off, change nothing but still reach
// applyProfile().
void ConfigurableTrackTable::clickHeader(int section)
{
    const auto& columns = m_rows->columns();
    if (m_allowsSort && section >= 0 && section < columns.size() && TrackListColumns::isSortable(columns.at(section))) {
        const TrackListColumnID column = columns.at(section);
        if (m_usesLocalSort) {
            m_localSort = TrackListColumnSort{column, m_localSort && m_localSort->column == column
                                                          ? !m_localSort->ascending : true};
            // Before the signal, so listeners find the indicator already showing the new sort.
            applyProfile();
            Q_EMIT localColumnSortChanged(m_localSort);
            return;
        }
        const TrackListViewOptionsProfile profile = m_model.trackListViewOptions().normalized();
        m_model.setTrackListSort(column, profile.sortColumn == column ? !profile.sortAscending : true);
    }
    // The header flips its indicator on any click; the profile decides.
    applyProfile();
}

void ConfigurableTrackTable::moveColumn(int from, int to)
{
    // A copy: the model's change signal runs applyProfile(), which replaces the table's columns
    // while this function still uses them.
    const auto columns = m_rows->columns();
    if (from == to || from < 0 || to < 0 || from >= columns.size() || to >= columns.size())
        return;
    // Visual order equals the profile's order until this move.
    m_model.moveTrackListColumn(columns.at(from), columns.at(to), to > from);
    applyProfile();
}

// Stores a finished drag. A column stored at 300 but drawn at 240 and dragged to 260 is stored at
// 320. Both section widths include the padding, so it drops out of the difference.
void ConfigurableTrackTable::finishColumnResize(int section, double sectionWidth)
{
    if (section < 0 || section >= m_rows->columns().size())
        return;
    const TrackListColumnID column = m_rows->columns().at(section);
    // The section may be drawn narrower than its stored width to fit the table: the drag's change
    // moves the stored width, so widening a fitted column never stores less than it had.
    const int startSize = m_resizeStartSize > 0 ? m_resizeStartSize : horizontalHeader()->sectionSize(section);
    m_resizeStartSize = 0;
    const double stored = m_model.trackListViewOptions().normalized().width(column);
    m_model.setTrackListColumnWidth(column, stored + (sectionWidth - startSize));
    // Fits the columns again with the new stored width, so the section may not stay exactly where
    // the drag left it.
    applyProfile();
}

// ---- List view: count, options and the settled table ----

ConfigurableTrackListView::ConfigurableTrackListView(LibraryModel& model, PlaybackEngine* playback, Scheduler& scheduler,
                                                     QWidget* parent)
    : QWidget(parent), m_model(model), m_sizing(scheduler), m_count(new QLabel(this)), m_options(new QToolButton(this)),
      m_table(new ConfigurableTrackTable(model, playback, scheduler, this))
{
    m_count->setObjectName(QStringLiteral("trackCount"));
    QFont font = m_count->font();
    font.setWeight(QFont::DemiBold);
    m_count->setFont(font);
    m_options->setText(QStringLiteral("\u2026"));
    m_options->setToolTip(QStringLiteral("Track list options"));
    m_options->setAccessibleName(QStringLiteral("Track list options"));
    m_options->setAutoRaise(true);
    m_options->setFixedSize(30, 24);
    // Built anew at each click, so the items show the options as they are now, and deleted when it
    // closes.
    connect(m_options, &QToolButton::clicked, this, [this] {
        QMenu* menu = buildTrackListMenu(TrackListViewOptionsMenu::items(m_model), this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->setWindowTitle(QStringLiteral("Track list options")); // what a screen reader names the popup
        menu->popup(m_options->mapToGlobal(QPoint(0, m_options->height())));
    });
    // The sizing may hold the table at another size while the window is being resized; once it
    // settles, the table is placed again.
    m_sizing.setOnSettledChanged([this] { placeTable(); });
    setTotalCount(std::nullopt);
}

QString ConfigurableTrackListView::headerTitle(qint64 count)
{
    return count == 1 ? QStringLiteral("1 track") : QStringLiteral("%1 tracks").arg(count);
}

// Without a count the rows now in the table are counted, once per call: later changes to the rows
// do not reach the label. A given 0 is a count and shows as "0 tracks".
void ConfigurableTrackListView::setTotalCount(std::optional<qint64> count)
{
    m_count->setText(headerTitle(count.value_or(m_table->rows().rowCount())));
}

// Replaces the whole line, until the next call here or to setTotalCount().
void ConfigurableTrackListView::setCountText(const QString& text)
{
    m_count->setText(text);
}

void ConfigurableTrackListView::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    m_table->setTokens(tokens);
    QPalette pal = m_count->palette();
    pal.setColor(QPalette::WindowText, tokens.muted);
    m_count->setPalette(pal);
    update();
}

// What is left under the 24 high toolbar and a gap of 8: a height of 400 leaves 368, and anything
// below 32 leaves none.
QRect ConfigurableTrackListView::tableArea() const
{
    constexpr int toolbar = 24;
    constexpr int spacing = 8;
    return QRect(0, toolbar + spacing, width(), std::max(0, height() - toolbar - spacing));
}

void ConfigurableTrackListView::placeTable()
{
    // Leaves 38 at the right: 30 for the options button and 8 between them.
    m_count->setGeometry(0, 0, std::max(0, width() - 38), 24);
    m_options->move(width() - 30, 0);
    const QRect area = tableArea();
    const bool leanBars = m_sizing.liveResizeActive()
        && SongsLiveResizePolicy::hasBisect(SongsLiveResizePolicy::TableBisect::leanBars);
    m_table->setLeanBars(leanBars);
    // The table gets the size the sizing allows, which need not fill the area while a resize is
    // still going on.
    const QSizeF size = m_sizing.layoutSize(area.size(), true);
    m_table->setGeometry(QRect(area.topLeft(), QSize(int(size.width()), int(size.height()))));
}

void ConfigurableTrackListView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Sizing is scheduled once for each appearance; hideEvent() clears the flag, so the next
    // showing does it again.
    if (!m_appeared) {
        m_appeared = true;
        m_sizing.schedule(tableArea().size(), true);
    }
    placeTable();
}

void ConfigurableTrackListView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A size still waiting would otherwise settle and place the table while the view is hidden.
    m_sizing.cancelPending();
    m_appeared = false;
}

void ConfigurableTrackListView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Before the first showing a resize only places the table, since showEvent() schedules the
    // size it finds. With direct resizing active no settling is scheduled.
    if (m_appeared) {
        const bool direct = m_sizing.liveResizeActive()
            && SongsLiveResizePolicy::hasBisect(SongsLiveResizePolicy::TableBisect::directChrome);
        if (!direct)
            m_sizing.schedule(tableArea().size(), false);
    }
    placeTable();
}

void ConfigurableTrackTable::loadRowsInView()
{
    // Hidden, a table asks for nothing: its list may not be the one the window shows.
    if (!isVisible() || !m_rows->list())
        return;
    // Tables filled with plain tracks have no paged list and return above. An empty table gives 0
    // and -1 and asks for nothing.
    const auto [first, last] = rowsInView();
    if (first <= last)
        m_rows->ensureRows(first, last);
}

void ConfigurableTrackTable::paintPlaceholderRow(QPainter& painter, const QRectF& rect) const
{
    // A row not read yet: a faint bar where its title goes, as the loading skeleton draws them.
    const double height = std::min(10.0, rect.height() / 3);
    // About a third of the row, at most 260: a row 600 wide gets 210, one 800 wide gets 260.
    const double width = std::min(rect.width() * 0.35, 260.0);
    const QRectF bar(rect.left() + 16, rect.center().y() - height / 2, width, height);
    // The same painter goes on to the next rows, so its pen, brush and smoothing are put back
    // afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Until setTokens() has been called the muted colour is not valid, and the palette's Mid
    // stands in.
    painter.setBrush(withOpacity(m_tokens.muted.isValid() ? m_tokens.muted : palette().color(QPalette::Mid), 0.18));
    painter.drawRoundedRect(bar, height / 2, height / 2);
    painter.restore();
}

void ConfigurableTrackTable::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Scrolling sideways brings no new rows into view.
    if (dy != 0)
        loadRowsInView();
}

// Requests are skipped while the table is hidden, so the rows it opens on are read now.
void ConfigurableTrackTable::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    loadRowsInView();
}

} // namespace kavro
