/*
 * Runs a track list painted as a single widget. buildRows supplies the rows, and rebuild swaps
 * them in, moves the hover and the key row along with their tracks, and sets the height. Painting,
 * hit tests and clicks take their geometry from layoutOf, so what is drawn and what reacts agree.
 * Heart and star state lives in cells kept by track id, made on first use, which ask for a repaint
 * when their display changes. Playback changes go through refreshPlaybackState, which repaints
 * just the rows that look different.
 */
#include "KavroApp/TrackList/TrackRowListSurface.h"
#include "KavroApp/TrackList/TrackRowListAccessible.h"

#include "KavroApp/Support/DeviceLibraryDrag.h"

#include <algorithm>
#include <chrono>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollArea>

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/TrackList/PlayingBarsIndicator.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

namespace {

// A steady clock does not jump when the system time is set, so the bars' animation does not
// either.
double monotonicSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// No rows are built here: the list stays empty until rebuild runs, which a resize also triggers.
// playback may be null, and the list then has no playing track.
TrackRowListSurface::TrackRowListSurface(LibraryModel& model, PlaybackEngine* playback, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_playback(playback)
    , m_scheduler(scheduler)
    , m_painter(std::make_unique<TrackRowPainter>(ThemeTokens{}))
{
    // Without tracking, move events would arrive only while a button is held, and hover would not
    // work.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    TrackRowListAccessible::install();
    if (m_playback) {
        connect(m_playback, &PlaybackEngine::currentTrackChanged, this, &TrackRowListSurface::refreshPlaybackState);
        connect(m_playback, &PlaybackEngine::isPlayingChanged, this, &TrackRowListSurface::refreshPlaybackState);
    }
    // Whether stars show is worked out from the setting at layout time, so a repaint is enough and
    // the rows need no rebuild.
    connect(&SettingsStore::standard(), &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key == TrackRowChrome::showRatingsOnTrackRowKey)
            update();
    });
}

TrackRowListSurface::~TrackRowListSurface() = default;

void TrackRowListSurface::setTokens(const ThemeTokens& tokens)
{
    m_painter = std::make_unique<TrackRowPainter>(tokens);
    update();
}

void TrackRowListSurface::setReduceMotion(bool reduce)
{
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    syncBarsTicker();
    update();
}

std::optional<qint64> TrackRowListSurface::nowPlayingId() const
{
    if (!m_playback || !m_playback->currentTrack())
        return std::nullopt;
    return m_playback->currentTrack()->id;
}

bool TrackRowListSurface::engineIsPlaying() const
{
    return m_playback && m_playback->isPlaying();
}

bool TrackRowListSurface::showRatingsSetting() const
{
    return SettingsStore::standard().boolValue(TrackRowChrome::showRatingsOnTrackRowKey.toString()).value_or(false);
}

// Gives -1 for a point in no row, which callers must test before they use the index.
int TrackRowListSurface::rowIndexAt(const QPointF& point) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].rect.contains(point))
            return i;
    return -1;
}

// Finds the first row with the track. Where a track may stand in several rows, as in repaintTrack,
// the rows are walked instead.
int TrackRowListSurface::indexOfTrack(qint64 trackId) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].track.id == trackId)
            return i;
    return -1;
}

// The rating on display wins over the one stored in the row, since a cell may already show a newer
// press. This looks a cell up without making one, and a track with no rating counts as 0.
bool TrackRowListSurface::starsShownFor(int index, bool hovered) const
{
    const Row& row = m_rows.at(index);
    int rating = row.track.rating.value_or(0);
    if (const auto found = m_cells.find(row.track.id); found != m_cells.end())
        rating = found->second.stars->displayedRating();
    return TrackRowChrome::starsShown(row.showRatingControls, hovered, showRatingsSetting(), rating);
}

// The trailing width depends on the hover and on whether stars show, so the layout is computed on
// each call. A layout taken before setHover may be out of date after it.
TrackRowLayout TrackRowListSurface::layoutOf(int index) const
{
    const Row& row = m_rows.at(index);
    const bool hovered = index == m_hoveredRow;
    const bool stars = starsShownFor(index, hovered);
    return TrackRowLayout::compute(row.rect, row.metrics, TrackRowChrome::trailingMinWidth(row.metrics, stars, hovered), stars);
}

// The layout the row would have under the pointer, whichever row is hovered now.
TrackRowLayout TrackRowListSurface::hoveredLayoutOf(int index) const
{
    const Row& row = m_rows.at(index);
    const bool stars = starsShownFor(index, true);
    return TrackRowLayout::compute(row.rect, row.metrics, TrackRowChrome::trailingMinWidth(row.metrics, stars, true), stars);
}

TrackRowLeadingSlotPhase TrackRowListSurface::leadingSlotPhase(int index) const
{
    const Row& row = m_rows.at(index);
    const bool hovered = index == m_hoveredRow;
    return TrackRowChrome::leadingSlotPhase(row.isCurrentRow, row.transportIsPlaying, hovered, hovered && m_leadingHovered);
}

// The track must be in the list. Asking for its cell creates the pair if the row has not been
// painted yet.
TrackListFavouriteCell& TrackRowListSurface::favouriteCell(qint64 trackId)
{
    const int index = indexOfTrack(trackId);
    Q_ASSERT(index >= 0);
    return *cellsOf(m_rows.at(index).track).heart;
}

TrackListRatingCell& TrackRowListSurface::ratingCell(qint64 trackId)
{
    const int index = indexOfTrack(trackId);
    Q_ASSERT(index >= 0);
    return *cellsOf(m_rows.at(index).track).stars;
}

// Returns the track's pair of cells, making it on first use. The signals are connected before
// setTrack, so a change during setup is not missed.
TrackRowListSurface::Cells& TrackRowListSurface::cellsOf(const Track& track)
{
    auto found = m_cells.find(track.id);
    if (found != m_cells.end())
        return found->second;
    Cells cells{std::make_unique<TrackListFavouriteCell>(m_model, m_scheduler),
                std::make_unique<TrackListRatingCell>(m_model, m_scheduler)};
    // The handlers keep the id and not a row index, because a rebuild can move the track to
    // another row.
    const qint64 id = track.id;
    connect(cells.heart.get(), &TrackListFavouriteCell::displayChanged, this, [this, id] { repaintTrack(id); });
    connect(cells.stars.get(), &TrackListRatingCell::displayChanged, this, [this, id] { repaintTrack(id); });
    cells.heart->setTrack(track);
    cells.stars->setTrack(track);
    cells.heart->appear();
    cells.stars->appear();
    return m_cells.emplace(id, std::move(cells)).first->second;
}

// Runs after m_rows has been replaced: first drops cells whose track is gone, then hands the new
// Track to those that remain, so they do not go on showing old values.
void TrackRowListSurface::dropUnusedCells()
{
    QSet<qint64> shown;
    for (const Row& row : std::as_const(m_rows))
        shown.insert(row.track.id);
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        // A press not yet handed over stays until it lands.
        if (!shown.contains(it->first) && !it->second.heart->isPending() && !it->second.stars->isPending())
            it = m_cells.erase(it);
        else
            ++it;
    }
    for (const Row& row : std::as_const(m_rows)) {
        if (const auto found = m_cells.find(row.track.id); found != m_cells.end()) {
            found->second.heart->setTrack(row.track);
            found->second.stars->setTrack(row.track);
        }
    }
}

// Compares what can change a row's look. Favourite and rating are left out because they come from
// the cells, whose displayChanged asks for its own repaint.
bool TrackRowListSurface::drawsSame(int, const Row& before, const Row& after) const
{
    return before.track.id == after.track.id && before.rect == after.rect && before.displayNumber == after.displayNumber
        && before.title == after.title && before.durationText == after.durationText && before.isCurrentRow == after.isCurrentRow
        && before.transportIsPlaying == after.transportIsPlaying && before.showRatingControls == after.showRatingControls
        && before.showsBottomBorder == after.showsBottomBorder;
}

// The order matters: the hovered track and the key row are read from the old rows before buildRows
// replaces them, and cells are dropped only once the new rows are in place.
void TrackRowListSurface::rebuild()
{
    // Hover is carried over by track id. If the pointer's track was at index 3 and a row above it
    // goes, the hover moves to index 2; -1 means nothing was hovered.
    const qint64 hoveredTrack = m_hoveredRow >= 0 && m_hoveredRow < m_rows.size() ? m_rows[m_hoveredRow].track.id : -1;
    const int keyRowBefore = keyRow();
    m_rows = buildRows();
    // The keys' song went from the list (removed): the keys stand on the row now in its place, or
    // the last, not on the bare list.
    const bool keyRowGone = keyRowBefore >= 0 && keyRow() < 0;
    // With six rows and the keys at index 2, the removal leaves them at 2, on the song that moved
    // up. At index 5 the clamp gives min(5, 4) = 4, the new last row. An empty list gives -1.
    if (keyRowGone)
        m_keyTrackId = m_rows.isEmpty() ? -1 : m_rows.at(std::min(keyRowBefore, int(m_rows.size()) - 1)).track.id;
    // Hover stays with its track; a row now showing another track starts fresh.
    m_hoveredRow = hoveredTrack >= 0 ? indexOfTrack(hoveredTrack) : -1;
    if (m_hoveredRow < 0)
        m_leadingHovered = false;
    dropUnusedCells();
    const int height = contentHeight();
    // Setting the height can resize the widget, and resizeEvent calls rebuild again. The
    // comparison ends that loop once the height fits.
    if (minimumHeight() != height || maximumHeight() != height)
        setFixedHeight(height);
    updateGeometry();
    m_repaintedRects.append(rect());
    update();
    syncBarsTicker();
    // Speaks up only if the keys were moved to another song and the list has the focus, so a
    // rebuild in the background neither scrolls nor announces.
    if (const int at = keyRow(); keyRowGone && at >= 0 && hasFocus()) {
        revealRow(at);
        TrackRowListAccessible::announceRow(this, at);
    }
}

// Builds the rows anew and compares them one by one. When play passes from row 2 to row 3, those
// two are repainted and the rest are left alone. A different row count means more than playback
// changed, so it falls back to rebuild.
void TrackRowListSurface::refreshPlaybackState()
{
    QList<Row> rows = buildRows();
    if (rows.size() != m_rows.size()) {
        rebuild();
        return;
    }
    // The new rows must be in place before the loop, because repaintRow takes its area from
    // m_rows.
    const QList<Row> before = std::exchange(m_rows, std::move(rows));
    for (int i = 0; i < m_rows.size(); ++i)
        if (!drawsSame(i, before[i], m_rows[i]))
            repaintRow(i);
    syncBarsTicker();
}

void TrackRowListSurface::repaintRow(int index)
{
    const QRect area = m_rows.at(index).rect.toAlignedRect();
    m_repaintedRects.append(area);
    update(area);
}

// Walks on after a match, since the same track may stand in more than one row.
void TrackRowListSurface::repaintTrack(qint64 trackId)
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].track.id == trackId)
            repaintRow(i);
}

// Starts or stops the frame chain of the playing bars. m_barsGeneration is 0 while nothing runs.
// It must be called after any change to the rows, the visibility or the motion setting, as the
// three decide together whether frames are wanted.
void TrackRowListSurface::syncBarsTicker()
{
    int playing = -1;
    for (int i = 0; i < m_rows.size() && playing < 0; ++i)
        if (m_rows[i].isCurrentRow && m_rows[i].transportIsPlaying)
            playing = i;
    const bool wanted = playing >= 0 && isVisible() && !m_reduceMotion;
    // The chain is already in the wanted state; going on would start a second one beside it.
    if (wanted == (m_barsGeneration != 0))
        return;
    if (!wanted) {
        // The frame already posted is not withdrawn: it finds another generation when it runs and
        // posts no successor.
        m_barsGeneration = 0;
        return;
    }
    static quint64 counter = 0;
    // Counting up before use keeps 0 free for the stopped state. After a quick stop and start, the
    // old frame carries, say, 7 while the field holds 8, so it ends and one chain remains.
    const quint64 generation = ++counter;
    m_barsGeneration = generation;
    // The function refers to itself through a weak pointer, as a strong one would form a cycle and
    // never be freed. The posted closure holds the strong reference, so the function goes when a
    // frame posts no next one.
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [this, generation, weakTick = std::weak_ptr<std::function<void()>>(tick)] {
        if (m_barsGeneration != generation)
            return;
        // Only the bars' box of the playing row, on each frame.
        for (int i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].isCurrentRow && m_rows[i].transportIsPlaying)
                update(layoutOf(i).innerBox.toAlignedRect());
        if (auto next = weakTick.lock())
            m_scheduler.post([next] { (*next)(); }, 1.0 / PlayingBarsIndicator::kFramesPerSecond, this);
    };
    m_scheduler.post([tick] { (*tick)(); }, 1.0 / PlayingBarsIndicator::kFramesPerSecond, this);
}

QMenu* TrackRowListSurface::openMenu() const
{
    return m_menu.data();
}

QSize TrackRowListSurface::sizeHint() const
{
    return QSize(QWidget::sizeHint().width(), contentHeight());
}

void TrackRowListSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    rebuild();
}

void TrackRowListSurface::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Visibility is one of the conditions for the bars, so showing and hiding the list both check
    // it again.
    syncBarsTicker();
}

void TrackRowListSurface::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    syncBarsTicker();
}

void TrackRowListSurface::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // One time for the whole pass. Rows outside the exposed area are skipped below, so their cells
    // are not created by painting.
    const double now = monotonicSeconds();
    for (int i = 0; i < m_rows.size(); ++i) {
        const Row& row = m_rows[i];
        if (!event->rect().intersects(row.rect.toAlignedRect()))
            continue;
        Cells& cells = cellsOf(row.track);
        const bool hovered = i == m_hoveredRow;
        TrackRowPaintState state;
        state.trackId = row.track.id;
        state.displayNumber = row.displayNumber;
        state.title = row.title;
        state.durationText = row.durationText;
        state.phase = leadingSlotPhase(i);
        state.isCurrentRow = row.isCurrentRow;
        state.transportIsPlaying = row.transportIsPlaying;
        state.rowHovered = hovered;
        state.showsBottomBorder = row.showsBottomBorder;
        state.displayedFavourite = cells.heart->displayedFavourite();
        state.heartShown = TrackListFavouriteCell::isVisible(state.displayedFavourite, hovered, true);
        state.displayedRating = cells.stars->displayedRating();
        state.reduceMotion = m_reduceMotion;
        state.barsTime = now;
        m_painter->paint(painter, layoutOf(i), row.metrics, state);
        if (hasFocus() && row.track.id == m_keyTrackId)
            TrackRowChrome::paintKeyRowRing(painter, row.rect, m_painter->tokens());
    }
}

// Moves the hover and tells the cells of the row left and the row entered. Pass -1 for no row; the
// leading slot then counts as not hovered.
void TrackRowListSurface::setHover(int row, bool leadingSlot)
{
    leadingSlot = leadingSlot && row >= 0;
    if (row == m_hoveredRow && leadingSlot == m_leadingHovered)
        return;
    const int previous = m_hoveredRow;
    m_hoveredRow = row;
    m_leadingHovered = leadingSlot;
    if (previous != row) {
        // The old index is tested against the current rows before it is used to look up cells.
        if (previous >= 0 && previous < m_rows.size()) {
            cellsOf(m_rows[previous].track).heart->setRowHovered(false);
            cellsOf(m_rows[previous].track).stars->setRowHovered(false);
            repaintRow(previous);
        }
        if (row >= 0) {
            cellsOf(m_rows[row].track).heart->setRowHovered(true);
            cellsOf(m_rows[row].track).stars->setRowHovered(true);
        }
    }
    // Runs even when the row is unchanged, because entering or leaving the leading slot alone can
    // change what that slot shows.
    if (row >= 0)
        repaintRow(row);
}

void TrackRowListSurface::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    const int row = rowIndexAt(point);
    setHover(row, row >= 0 && layoutOf(row).leadingBox.contains(point));
    // The pointing hand over what a click acts on: the play or pause control, the menu button, a cell.
    bool actionable = false;
    if (row >= 0) {
        // Taken after setHover, because the hover can change both the row's layout and its leading
        // slot.
        const TrackRowLayout layout = layoutOf(row);
        const TrackRowLeadingSlotPhase phase = leadingSlotPhase(row);
        const bool controlShown = phase == TrackRowLeadingSlotPhase::playButton || phase == TrackRowLeadingSlotPhase::pauseButton;
        actionable = (controlShown && layout.innerBox.contains(point)) || layout.menuButton.contains(point)
            || layout.cellAt(point, true).kind != TrackListCellHit::Kind::none;
    }
    if (actionable)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    // A drag starts from a plain press on a row: presses on a heart, a star or the menu button
    // leave m_pressedRow at -1, and the control is excluded by its flag. With a start distance of
    // 10, a move of 6 across and 4 down is enough.
    if (m_pressedRow >= 0 && (event->buttons() & Qt::LeftButton) && !m_pressOnControl
        && (point - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        // Clearing the pressed row lets one press start at most one drag.
        const int dragged = std::exchange(m_pressedRow, -1);
        if (m_rows.at(dragged).draggable)
            startDrag(dragged);
    }
    QWidget::mouseMoveEvent(event);
}

// A left press is offered in turn to the heart and stars, the play or pause control, the menu
// button and last the row itself. Flags from the previous press are cleared first.
void TrackRowListSurface::mousePressEvent(QMouseEvent* event)
{
    m_afterDoubleClick = false;
    m_pressOnControl = false;
    m_pressedRow = -1;
    const QPointF point = event->position();
    const int index = rowIndexAt(point);
    // Runs before the button test, so a right click moves the key row too.
    if (index >= 0)
        setKeyRow(index);
    if (event->button() != Qt::LeftButton || index < 0)
        return QWidget::mousePressEvent(event);
    // A press can arrive without a move before it, so the hover is brought up to date before the
    // layout and the slot phase are read.
    setHover(index, layoutOf(index).leadingBox.contains(point));
    const TrackRowLayout layout = layoutOf(index);
    Cells& cells = cellsOf(m_rows[index].track);
    const bool heartShown = TrackListFavouriteCell::isVisible(cells.heart->displayedFavourite(), true, true);
    if (pressTrackListCell(layout.cellAt(point, heartShown), *cells.heart, *cells.stars)) {
        event->accept();
        return;
    }
    const TrackRowLeadingSlotPhase phase = leadingSlotPhase(index);
    if ((phase == TrackRowLeadingSlotPhase::playButton || phase == TrackRowLeadingSlotPhase::pauseButton)
        && layout.innerBox.contains(point)) {
        // The control acts on release, so the user can still slide off it to cancel.
        m_pressOnControl = true;
        m_pressedRow = index;
        event->accept();
        return;
    }
    if (layout.menuButton.contains(point)) {
        openMenuAt(index, mapToGlobal(layout.menuButton.bottomLeft().toPoint()));
        event->accept();
        return;
    }
    m_pressedRow = index;
    m_pressPoint = point;
    event->accept();
}

void TrackRowListSurface::mouseReleaseEvent(QMouseEvent* event)
{
    // The press state is taken and cleared at once, so it is reset on every path out of this
    // method.
    const int pressed = std::exchange(m_pressedRow, -1);
    const bool onControl = std::exchange(m_pressOnControl, false);
    // The release that ends a double click is not a second click of the control.
    const bool afterDoubleClick = std::exchange(m_afterDoubleClick, false);
    if (event->button() == Qt::LeftButton && onControl && !afterDoubleClick && pressed >= 0 && pressed < m_rows.size()
        && layoutOf(pressed).innerBox.contains(event->position())) {
        // A copy, because the action may lead to a rebuild that replaces m_rows while its own
        // callable is still running.
        const Row row = m_rows[pressed];
        if (row.performLeadingControlAction)
            row.performLeadingControlAction();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TrackRowListSurface::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends press, release, double click, release. The flag goes up before the early returns,
    // so that last release is recognized wherever the double click landed.
    m_afterDoubleClick = true;
    m_pressOnControl = false;
    const QPointF point = event->position();
    const int index = rowIndexAt(point);
    if (event->button() != Qt::LeftButton || index < 0)
        return QWidget::mouseDoubleClickEvent(event);
    event->accept();
    const TrackRowLayout layout = layoutOf(index);
    const Cells& cells = cellsOf(m_rows[index].track);
    const bool heartShown = TrackListFavouriteCell::isVisible(cells.heart->displayedFavourite(), true, true);
    // The heart and stars take both presses of a double click; the leading control and the menu
    // button took the first one.
    if (layout.cellAt(point, heartShown).kind != TrackListCellHit::Kind::none || layout.menuButton.contains(point)
        || (layout.innerBox.contains(point) && leadingSlotPhase(index) != TrackRowLeadingSlotPhase::number
            && leadingSlotPhase(index) != TrackRowLeadingSlotPhase::playingIndicator))
        return;
    // Copied for the same reason as in mouseReleaseEvent.
    const Row row = m_rows[index];
    if (row.performPlayAction)
        row.performPlayAction();
}

void TrackRowListSurface::leaveEvent(QEvent* event)
{
    setHover(-1, false);
    QWidget::leaveEvent(event);
}

void TrackRowListSurface::contextMenuEvent(QContextMenuEvent* event)
{
    // A keyboard request concerns the key row, wherever the pointer happens to be.
    if (event->reason() == QContextMenuEvent::Keyboard && keyRow() >= 0) {
        openKeyRowMenu();
        event->accept();
        return;
    }
    const int index = rowIndexAt(event->pos());
    if (index < 0)
        return QWidget::contextMenuEvent(event);
    openMenuAt(index, event->globalPos());
    event->accept();
}

void TrackRowListSurface::keyPressEvent(QKeyEvent* event)
{
    // Enter on the keypad, and arrow keys on macOS, carry KeypadModifier. Without stripping it
    // they would fail the comparisons with NoModifier below.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const int at = keyRow();
    // The ends hold.
    if (modifiers == Qt::NoModifier && (key == Qt::Key_Up || key == Qt::Key_Down) && at >= 0) {
        // With ten rows and the keys at 9, Down gives 10 and is clamped back to 9.
        const int next = std::clamp(at + (key == Qt::Key_Down ? 1 : -1), 0, int(m_rows.size()) - 1);
        setKeyRow(next);
        revealRow(next);
        return;
    }
    if (modifiers == Qt::NoModifier && (key == Qt::Key_Return || key == Qt::Key_Enter) && at >= 0) {
        const Row row = m_rows[at];
        if (row.performPlayAction)
            row.performPlayAction();
        return;
    }
    // The menu key arrives as a keyboard context menu event.
    if (modifiers == Qt::ShiftModifier && key == Qt::Key_F10 && at >= 0) {
        openKeyRowMenu();
        return;
    }
    // Unused keys go to the base class, which lets them pass on to the parent.
    QWidget::keyPressEvent(event);
}

void TrackRowListSurface::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Focus from the keyboard stands on the playing row, else the first, so the keys have a start.
    if (keyRow() < 0 && !m_rows.isEmpty()) {
        const std::optional<qint64> now = nowPlayingId();
        const int playing = now ? indexOfTrack(*now) : -1;
        setKeyRow(playing >= 0 ? playing : 0);
        // A mouse click also brings the focus. Scrolling then would move the rows under the
        // pointer, so just Tab and Backtab reveal the row.
        if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
            revealRow(keyRow());
    }
    if (const int at = keyRow(); at >= 0) {
        repaintRow(at);
        TrackRowListAccessible::announceRow(this, at);
    }
}

void TrackRowListSurface::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // The ring is drawn only with focus, so the row is repainted to remove it.
    if (const int at = keyRow(); at >= 0)
        repaintRow(at);
}

// The position is stored as a track id, which lets it follow the song through a rebuild. The index
// must be valid.
void TrackRowListSurface::setKeyRow(int index)
{
    const int previous = keyRow();
    m_keyTrackId = m_rows.at(index).track.id;
    if (previous >= 0 && previous != index)
        repaintRow(previous);
    repaintRow(index);
    if (hasFocus())
        TrackRowListAccessible::announceRow(this, index);
}

// Needs a key row, which both callers check. Revealing comes first, because scrolling changes the
// screen position the menu is placed at.
void TrackRowListSurface::openKeyRowMenu()
{
    const int at = keyRow();
    revealRow(at);
    openMenuAt(at, mapToGlobal(m_rows[at].rect.center().toPoint()));
}

// Looks up the parents for the nearest scroll area that holds this list; without one it does
// nothing.
void TrackRowListSurface::revealRow(int index)
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget() && area->widget()->isAncestorOf(this)) {
            const QRectF row = m_rows.at(index).rect;
            const QPoint centre = mapTo(area->widget(), row.center().toPoint());
            // The margin is counted from the row's centre: for a row 44 high it is 22 + 8 = 30, so
            // the full row and 8 beyond it come into view.
            area->ensureVisible(centre.x(), centre.y(), 0, int(row.height() / 2) + 8);
            return;
        }
}

// The items are asked for at the moment of opening, so they reflect the present state. A row
// without a provider, or with an empty list, opens no menu.
void TrackRowListSurface::openMenuAt(int index, const QPoint& globalPos)
{
    const Row& row = m_rows.at(index);
    if (!row.menuItems)
        return;
    const QList<TrackListMenuItem> items = row.menuItems();
    if (items.isEmpty())
        return;
    m_menu = popupTrackListMenu(items, this, globalPos);
}

void TrackRowListSurface::startDrag(int index)
{
    const Row& row = m_rows.at(index);
    auto* mime = new QMimeData;
    // The id travels as decimal text: track 42 becomes the bytes "42".
    mime->setData(trackIdMimeType.toString(), QByteArray::number(row.track.id));
    // A paired device's row or shelf takes the track too.
    DeviceLibraryDrag::run(this, mime, DeviceLibraryDropPayloadList::track(row.track.id), row.title, row.metrics.titleFont(),
                           m_painter->tokens().foreground);
}

} // namespace kavro
