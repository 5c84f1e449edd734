/*
 * Draws an expanded album's tracks as a table whose rows each hold a left and a right track, and
 * turns mouse input on them into play, favourite and menu actions. The host prepares the rows,
 * sizes itself to them and feeds in favourites, theme and the playing track; the model keeps the
 * pairs; the view splits each row into slots, which the delegate paints and hitAt() tests, so
 * drawing and clicking share one geometry. Most changes repaint single slots, and a timer redraws
 * the playing one. The panel gets the host through a factory that installAsPanelTable() registers.
 */
#include "KavroApp/AlbumGrid/AlbumGridNativeTrackTable.h"

#include <chrono>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

#include "KavroApp/AlbumGrid/AlbumGridNativeTrackListPolicy.h"
#include "KavroApp/AlbumGrid/AlbumGridNativeTrackTableMenu.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroTheme/ThemeDerivation.h"
#include "KavroTheme/ThemePreferences.h"
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

namespace {
using Side = AlbumGridNativeTrackPairModel::Side;
// Left comes first wherever both slots are visited: in painting, hit testing, searching and the
// accessible text.
constexpr std::array<Side, 2> kSides{Side::left, Side::right};
} // namespace

// ---- Pairs ----

QList<AlbumGridNativeTrackPairModel::Pair> AlbumGridNativeTrackPairModel::makePairs(const TrackListPreparedColumns& columns,
                                                                                    int columnCount)
{
    // A single-column list uses only the first prepared column and leaves the right slot of each
    // pair empty.
    if (columnCount < 2) {
        QList<Pair> pairs;
        if (!columns.isEmpty())
            for (const TrackListPreparedRow& row : columns.first())
                pairs.append(Pair{row, std::nullopt});
        return pairs;
    }
    // value() yields an empty column where the list has fewer than two, so a missing second column
    // is no error.
    return TrackListPreparedRows::twoColumnPairs(columns.value(0), columns.value(1));
}

// Flattens the pairs row by row: rows (1, 4), (2, 5) and (3, none) give 1, 4, 2, 5, 3.
QList<qint64> AlbumGridNativeTrackPairModel::identity(const QList<Pair>& pairs)
{
    QList<qint64> ids;
    ids.reserve(pairs.size() * 2);
    for (const Pair& pair : pairs) {
        if (pair.left)
            ids.append(pair.left->track.id);
        if (pair.right)
            ids.append(pair.right->track.id);
    }
    return ids;
}

bool AlbumGridNativeTrackPairModel::apply(const TrackListPreparedColumns& columns, int columnCount)
{
    QList<Pair> pairs = makePairs(columns, columnCount);
    QList<qint64> ids = identity(pairs);
    // The column count is compared as well because the ids alone are ambiguous: one column holding
    // 1, 4, 2, 5, 3 has the same identity as the two columns 1, 2, 3 and 4, 5.
    const bool same = ids == m_identity && columnCount == m_columnCount;
    if (same) {
        // The rows are still replaced, since titles or marks may differ under the same ids. No
        // model signal goes out here, so the caller has to repaint on false.
        m_pairs = std::move(pairs);
        return false;
    }
    // Pairs, identity and column count change together inside the reset, so that the slots of
    // modelReset, the bars timer's check among them, look up tracks in the new rows.
    beginResetModel();
    m_pairs = std::move(pairs);
    m_identity = std::move(ids);
    m_columnCount = columnCount;
    endResetModel();
    return true;
}

// Rewrites the marks in place and returns each changed row once, even when both its tracks
// changed. It emits nothing; repainting the returned rows is up to the caller.
QList<int> AlbumGridNativeTrackPairModel::markFavourites(const QSet<qint64>& favouriteIds)
{
    QList<int> changed;
    for (int r = 0; r < m_pairs.size(); ++r) {
        bool rowChanged = false;
        for (std::optional<TrackListPreparedRow>* side : {&m_pairs[r].left, &m_pairs[r].right})
            if (*side) {
                const bool favourite = favouriteIds.contains((*side)->track.id);
                rowChanged = rowChanged || (*side)->isFavourite != favourite;
                (*side)->isFavourite = favourite;
            }
        if (rowChanged)
            changed.append(r);
    }
    return changed;
}

// Returns a reference into the stored pairs, valid until the next apply(), or to a shared empty
// value for a row out of range and for the right side of a single-column list.
const std::optional<TrackListPreparedRow>& AlbumGridNativeTrackPairModel::side(int row, Side side) const
{
    static const std::optional<TrackListPreparedRow> none;
    if (row < 0 || row >= m_pairs.size())
        return none;
    const Pair& pair = m_pairs.at(row);
    return side == Side::left ? pair.left : (m_columnCount > 1 ? pair.right : none);
}

// Searches linearly, so the first slot in row order that holds the id is the answer.
std::optional<std::pair<int, Side>> AlbumGridNativeTrackPairModel::find(qint64 trackId) const
{
    for (int r = 0; r < m_pairs.size(); ++r)
        for (Side s : kSides)
            if (const auto& row = side(r, s); row && row->track.id == trackId)
                return std::pair{r, s};
    return std::nullopt;
}

QVariant AlbumGridNativeTrackPairModel::data(const QModelIndex& index, int role) const
{
    // The delegate paints from the pairs; only assistive technology asks for text.
    if (!index.isValid() || role != Qt::AccessibleTextRole)
        return {};
    QStringList titles;
    for (Side s : kSides)
        if (const auto& row = side(index.row(), s))
            titles.append(row->titleLine);
    return titles.join(QStringLiteral(", "));
}

// ---- Delegate ----

AlbumGridNativeTrackPairRowDelegate::AlbumGridNativeTrackPairRowDelegate(AlbumGridNativeTrackTableView& view)
    : QStyledItemDelegate(&view), m_view(view)
{
}

void AlbumGridNativeTrackPairRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // Read once for the row, so both slots are painted at the same moment of the animation.
    const double phase = m_view.barsPhase();
    for (Side s : kSides) {
        // The rectangle comes from the view and not from the style option, which covers the whole
        // cell and knows nothing of the two slots. An empty one means there is no track to paint
        // on that side.
        const QRect rect = m_view.slotRect(index.row(), s);
        if (!rect.isEmpty())
            m_view.m_painter.paint(*painter, rect, m_view.slotState(index.row(), s), phase);
    }
}

QSize AlbumGridNativeTrackPairRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), AlbumGridNativeTrackTableView::kRowHeight};
}

// ---- Table ----

AlbumGridNativeTrackTableView::AlbumGridNativeTrackTableView(AlbumExpandedPanelTrackCallbacks callbacks, QWidget* parent)
    : QTableView(parent),
      m_callbacks(std::move(callbacks)),
      m_pairs(new AlbumGridNativeTrackPairModel(this)),
      m_painter(ThemeDerivation::derive(ThemePreset::Rose, ColorScheme::Light, ThemeTuning{}))
{
    // The painter built above from a fixed preset only makes the table drawable at once;
    // setTokens() replaces it with the real theme.
    setObjectName(QStringLiteral("albumGridNativeTrackTable"));
    setModel(m_pairs);
    setItemDelegate(new AlbumGridNativeTrackPairRowDelegate(*this));
    // Selection, editing, dragging and focus are all off: the mouse handlers below do their own
    // hit testing and keep their own hover and press state.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setFocusPolicy(Qt::NoFocus);
    setShowGrid(false);
    setWordWrap(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    horizontalHeader()->hide();
    // The last section fills the table's width, and slotRect() divides that width between the two
    // slots. The minimum of 0 lets it follow a very narrow panel.
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->hide();
    // Fixed mode with equal minimum and default sizes holds a row at kRowHeight, the height the
    // delegate's size hint also gives.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    // Transparent: the panel's fill shows through.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTableView { background: transparent; border: none; }"));
    // Hover needs move events without a button held, which Qt sends only with tracking on.
    viewport()->setMouseTracking(true);
    m_barsTimer.setInterval(kBarsFrameMs);
    m_barsTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_barsTimer, &QTimer::timeout, this, [this] {
        ++m_barsFrames;
        if (m_nowPlayingTrackId)
            if (const auto at = m_pairs->find(*m_nowPlayingTrackId))
                repaintSlot(at->first, at->second);
    });
    // New rows may bring in the playing track or drop it, which decides whether the timer should
    // run.
    connect(m_pairs, &QAbstractItemModel::modelReset, this, &AlbumGridNativeTrackTableView::updateBarsTimer);
}

void AlbumGridNativeTrackTableView::setTokens(const ThemeTokens& tokens)
{
    // An equal theme costs nothing; a different one needs a new painter and a repaint of the whole
    // viewport, as its colours may show in every slot.
    if (tokens == m_painter.tokens())
        return;
    m_painter = AlbumGridNativeTrackSlot::Painter(tokens);
    viewport()->update();
}

void AlbumGridNativeTrackTableView::setNowPlaying(std::optional<qint64> trackId, bool transportIsPlaying)
{
    if (trackId == m_nowPlayingTrackId && transportIsPlaying == m_transportIsPlaying)
        return;
    // The previous id is kept because its slot must be redrawn too, to lose its mark. If only the
    // play state changed, both ids are the same and the two update requests merge into one paint.
    const std::optional<qint64> before = m_nowPlayingTrackId;
    m_nowPlayingTrackId = trackId;
    m_transportIsPlaying = transportIsPlaying;
    for (const std::optional<qint64>& id : {before, trackId})
        if (id)
            if (const auto at = m_pairs->find(*id))
                repaintSlot(at->first, at->second);
    updateBarsTimer();
}

bool AlbumGridNativeTrackTableView::apply(const TrackListPreparedColumns& columns, int columnCount)
{
    const bool reset = m_pairs->apply(columns, columnCount);
    if (!reset)
        viewport()->update(); // same tracks, maybe other texts
    return reset;
}

void AlbumGridNativeTrackTableView::markFavourites(const QSet<qint64>& favouriteIds)
{
    for (int row : m_pairs->markFavourites(favouriteIds))
        for (Side s : kSides)
            repaintSlot(row, s);
}

// The single source of slot geometry for painting, hit testing and repaints. It is empty for a
// slot without a track and for a row with no visible rectangle, and callers take that as nothing
// to do.
QRect AlbumGridNativeTrackTableView::slotRect(int row, Side side) const
{
    if (!m_pairs->side(row, side))
        return {};
    const QRect rowRect = visualRect(m_pairs->index(row, 0));
    if (rowRect.isEmpty())
        return {};
    if (m_pairs->listColumnCount() < 2)
        return side == Side::left ? rowRect : QRect();
    // With a gap of 20, for example, a row 601 wide gives two slots of 290, and the odd pixel
    // stays unused at the right. The lower bound keeps a row narrower than the gap from producing
    // a negative width.
    const int column = std::max(0, (rowRect.width() - kColumnGap) / 2);
    return side == Side::left ? QRect(rowRect.left(), rowRect.top(), column, rowRect.height())
                              : QRect(rowRect.left() + column + kColumnGap, rowRect.top(), column, rowRect.height());
}

AlbumGridNativeTrackSlot::State AlbumGridNativeTrackTableView::slotState(int row, Side side) const
{
    AlbumGridNativeTrackSlot::State state;
    state.row = m_pairs->side(row, side);
    // Row and side must both match, so hovering one track leaves its neighbour in the same row
    // unlit.
    const bool hovered = m_hovered && m_hovered->first == row && m_hovered->second == side;
    state.isRowHovered = hovered;
    state.isLeadingHovered = hovered && m_leadingHovered;
    state.nowPlayingTrackId = m_nowPlayingTrackId;
    state.transportIsPlaying = m_transportIsPlaying;
    return state;
}

// Finds the slot under a point and the button in it. A point below the rows, in the gap between
// the columns or over an empty right slot gives the default hit; a point in a slot but on no
// button still gives its row and side, with the part left at none.
AlbumGridNativeTrackTableView::Hit AlbumGridNativeTrackTableView::hitAt(const QPoint& pos) const
{
    Hit hit;
    const int row = rowAt(pos.y());
    if (row < 0)
        return hit;
    for (Side s : kSides) {
        const QRect rect = slotRect(row, s);
        if (!rect.contains(pos))
            continue;
        hit.row = row;
        hit.side = s;
        const AlbumGridNativeTrackSlot::Layout l = AlbumGridNativeTrackSlot::layout(rect);
        hit.inLeading = l.leading.contains(pos);
        // The buttons as the slot would show them with the pointer here.
        AlbumGridNativeTrackSlot::State state = slotState(row, s);
        // m_hovered may still name another slot here, because this result is what setHover() is
        // called with afterwards. Testing against the stored state would miss buttons that appear
        // only on hover.
        state.isRowHovered = true;
        state.isLeadingHovered = hit.inLeading;
        const AlbumGridNativeTrackSlot::Presentation p = AlbumGridNativeTrackSlot::present(state);
        // The leading area counts as a button only while it would show play or pause. Heart and
        // menu likewise count only when shown, so a hidden button cannot be clicked.
        if (hit.inLeading && (p.phase == AlbumGridNativeTrackSlot::LeadingPhase::play || p.phase == AlbumGridNativeTrackSlot::LeadingPhase::pause))
            hit.part = Part::play;
        else if (p.heartShown && l.heart.contains(pos))
            hit.part = Part::heart;
        else if (p.menuShown && l.menu.contains(pos))
            hit.part = Part::menu;
        return hit;
    }
    return hit;
}

void AlbumGridNativeTrackTableView::setHover(const Hit& hit)
{
    std::optional<std::pair<int, Side>> hovered;
    if (hit.valid())
        hovered = std::pair{hit.row, hit.side};
    const bool leading = hit.valid() && hit.inLeading;
    // Moves within the same area of the same slot end here, so ordinary pointer motion causes no
    // repaint.
    if (hovered == m_hovered && leading == m_leadingHovered)
        return;
    const auto before = m_hovered;
    m_hovered = hovered;
    m_leadingHovered = leading;
    // Both the slot left and the slot entered are redrawn; when only the leading flag changed they
    // are the same slot.
    if (before)
        repaintSlot(before->first, before->second);
    if (hovered)
        repaintSlot(hovered->first, hovered->second);
}

void AlbumGridNativeTrackTableView::performPlay(const TrackListPreparedRow& row)
{
    if (m_callbacks.playTrack)
        m_callbacks.playTrack(row.track);
}

void AlbumGridNativeTrackTableView::act(const Hit& hit)
{
    // A copy and not the reference side() returns: a callback that leads to new rows would replace
    // the pairs while this one is still in use.
    const std::optional<TrackListPreparedRow> row = m_pairs->side(hit.row, hit.side);
    if (!row)
        return;
    switch (hit.part) {
    // With nothing playing the id is empty and equals no track id, so the button starts the row's
    // track.
    case Part::play:
        // The playing track's leading button pauses and resumes it instead of starting it over.
        if (m_nowPlayingTrackId == row->track.id) {
            if (m_callbacks.togglePlayPause)
                m_callbacks.togglePlayPause();
        } else {
            performPlay(*row);
        }
        break;
    case Part::heart:
        if (m_callbacks.toggleFavourite)
            m_callbacks.toggleFavourite(row->track.id);
        break;
    case Part::menu: {
        // The hit carries no rectangles, so the layout is worked out again to open the menu below
        // the centre of its button.
        const QRect menu = AlbumGridNativeTrackSlot::layout(slotRect(hit.row, hit.side)).menu.toAlignedRect();
        m_openMenu = AlbumGridNativeTrackMenuBuilder::popup(row->track, m_context, this,
                                                            viewport()->mapToGlobal(QPoint(menu.center().x(), menu.bottom())));
        break;
    }
    case Part::none:
        break;
    }
}

void AlbumGridNativeTrackTableView::mouseMoveEvent(QMouseEvent* event)
{
    setHover(hitAt(event->position().toPoint()));
    event->accept();
}

void AlbumGridNativeTrackTableView::mousePressEvent(QMouseEvent* event)
{
    // Taken here and not passed on: the table never selects or drags.
    const Hit hit = hitAt(event->position().toPoint());
    // A press can arrive without a move before it, so the hover is brought up to date here as
    // well.
    setHover(hit);
    // Any other button clears the remembered press, so a left press followed by a right one no
    // longer ends in an action.
    m_pressed = event->button() == Qt::LeftButton ? hit : Hit{};
    event->accept();
}

void AlbumGridNativeTrackTableView::mouseReleaseEvent(QMouseEvent* event)
{
    const Hit hit = hitAt(event->position().toPoint());
    const Hit pressed = m_pressed;
    // Cleared before act(), whose callbacks or menu may bring in further events; they must not
    // find the old press.
    m_pressed = {};
    // A click counts only when press and release meet the same row, side and button. Pressing the
    // heart and letting go on the menu does nothing.
    if (event->button() == Qt::LeftButton && pressed.valid() && pressed.part != Part::none && hit.row == pressed.row
        && hit.side == pressed.side && hit.part == pressed.part)
        act(hit);
    event->accept();
}

// Qt delivers a double click as press, release, double click, release. The first release has
// already acted on a button, so the second press is only armed here and the last release acts
// again: two quick clicks on a heart toggle it twice.
void AlbumGridNativeTrackTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const Hit hit = hitAt(event->position().toPoint());
    m_pressed = {};
    if (event->button() == Qt::LeftButton && hit.valid()) {
        // On a button the second click is a second press of it; elsewhere in the slot it plays.
        if (hit.part != Part::none)
            m_pressed = hit;
        else if (const auto& row = m_pairs->side(hit.row, hit.side))
            performPlay(*row);
    }
    event->accept();
}

void AlbumGridNativeTrackTableView::contextMenuEvent(QContextMenuEvent* event)
{
    const Hit hit = hitAt(event->pos());
    // The menu belongs to the whole slot, whichever part is under the pointer, and opens at the
    // pointer instead of below the button.
    if (const auto& row = m_pairs->side(hit.row, hit.side))
        m_openMenu = AlbumGridNativeTrackMenuBuilder::popup(row->track, m_context, this, event->globalPos());
    event->accept();
}

void AlbumGridNativeTrackTableView::wheelEvent(QWheelEvent* event)
{
    event->ignore(); // the panel scrolls, never the table
}

bool AlbumGridNativeTrackTableView::viewportEvent(QEvent* event)
{
    // No move event follows once the pointer has left, so without this the last slot would stay
    // lit.
    if (event->type() == QEvent::Leave)
        setHover({});
    return QTableView::viewportEvent(event);
}

void AlbumGridNativeTrackTableView::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    // Visibility is one of the conditions for the bars timer, so showing and hiding both check it
    // again; a hidden table takes no ticks.
    updateBarsTimer();
}

void AlbumGridNativeTrackTableView::hideEvent(QHideEvent* event)
{
    QTableView::hideEvent(event);
    updateBarsTimer();
}

void AlbumGridNativeTrackTableView::repaintSlot(int row, Side side)
{
    const QRect rect = slotRect(row, side);
    if (!rect.isEmpty())
        viewport()->update(rect);
}

void AlbumGridNativeTrackTableView::updateBarsTimer()
{
    // Only the slot of the track that plays is redrawn each frame, and only while it plays.
    const bool animate = isVisible() && m_transportIsPlaying && m_nowPlayingTrackId && m_pairs->find(*m_nowPlayingTrackId);
    // An active timer is left alone, because starting it again would restart its interval and
    // frequent calls would hold back the next frame.
    if (animate && !m_barsTimer.isActive())
        m_barsTimer.start();
    else if (!animate && m_barsTimer.isActive()) {
        m_barsTimer.stop();
        if (m_nowPlayingTrackId)
            if (const auto at = m_pairs->find(*m_nowPlayingTrackId))
                repaintSlot(at->first, at->second); // once more, still
    }
}

// The phase comes from the clock and not from the count of ticks, so late or merged frames do not
// slow the bars, and a slot repainted for hover shows the right moment. The steady clock ignores
// changes to the system time.
double AlbumGridNativeTrackTableView::barsPhase() const
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return AlbumGridNativeTrackSlot::barPhase(std::chrono::duration<double>(now).count());
}

// ---- Host ----

AlbumGridNativeInlineTrackListHost::AlbumGridNativeInlineTrackListHost(LibraryModel& model, PlaybackEngine& playback,
                                                                       AlbumExpandedPanelTrackCallbacks callbacks, QWidget* parent)
    : QWidget(parent),
      m_model(&model),
      m_playback(&playback),
      m_installer(new AlbumGridNativeTrackMenuServicesInstaller(model, playback, this)),
      m_table(new AlbumGridNativeTrackTableView(std::move(callbacks), this))
{
    setObjectName(QStringLiteral("albumGridNativeTrackListHost"));
    setFixedHeight(m_height);
    // Both signals lead to the same method, which reads the track and the play state together;
    // setNowPlaying() drops a call that changes neither.
    connect(&playback, &PlaybackEngine::currentTrackChanged, this, &AlbumGridNativeInlineTrackListHost::pushNowPlaying);
    connect(&playback, &PlaybackEngine::isPlayingChanged, this, &AlbumGridNativeInlineTrackListHost::pushNowPlaying);
    connect(&model, &LibraryModel::favouriteTrackIdsChanged, this, [this] {
        if (m_model)
            m_table->markFavourites(m_model->favouriteTrackIds());
    });
    // The signals tell only of later changes, so the state at creation is fetched once here.
    pushNowPlaying();
}

// Counts table rows, not tracks: columns of 5 and 4 tracks need 5 rows. A single-column list
// counts only its first column, as makePairs() does.
int AlbumGridNativeInlineTrackListHost::rowCount(const TrackListPreparedColumns& columns, int columnCount)
{
    if (columnCount < 2)
        return columns.isEmpty() ? 0 : int(columns.first().size());
    return int(std::max(columns.value(0).size(), columns.value(1).size()));
}

// The queue runs down the first column and then the second: columns 1, 2, 3 and 4, 5 give 1, 2, 3,
// 4, 5, not the row order 1, 4, 2, 5, 3 of the pairs.
QList<Track> AlbumGridNativeInlineTrackListHost::queueTracks(const TrackListPreparedColumns& columns)
{
    QList<Track> tracks;
    for (const QList<TrackListPreparedRow>& column : columns)
        for (const TrackListPreparedRow& row : column)
            tracks.append(row.track);
    return tracks;
}

void AlbumGridNativeInlineTrackListHost::setPreparedColumns(const TrackListPreparedColumns& columns, int columnCount)
{
    // Handed over on each call, even when the rows turn out to be the same, so the menus get the
    // queue that belongs to the latest columns.
    m_table->setPlaybackContext(TrackPlaybackContext{queueTracks(columns), std::nullopt, std::nullopt});
    // The hearts follow the model's favourites, whatever the rows were prepared with.
    TrackListPreparedColumns marked = columns;
    // If the model is gone, the rows keep the marks they were prepared with.
    if (m_model) {
        const QSet<qint64>& favourites = m_model->favouriteTrackIds();
        for (QList<TrackListPreparedRow>& column : marked)
            for (TrackListPreparedRow& row : column)
                row.isFavourite = favourites.contains(row.track.id);
    }
    m_table->apply(marked, columnCount);
    m_height = hostHeight(rowCount(columns, columnCount));
    // The table shows no scroll bars and passes the wheel on, so the host itself takes its height
    // from the number of rows.
    setFixedHeight(m_height);
    updateGeometry();
}

void AlbumGridNativeInlineTrackListHost::installAsPanelTable(BrowseEnvironment& environment)
{
    // The factory is kept for the whole process and may outlive the environment, so it holds a
    // guarded pointer and checks it on each call.
    QPointer<BrowseEnvironment> guarded(&environment);
    AlbumGridNativeTrackListPolicy::setHostFactory(
        [guarded](const TrackListPreparedColumns& columns, int columnCount, const AlbumExpandedPanelTrackCallbacks& callbacks,
                  QWidget* parent) -> QWidget* {
            if (!guarded)
                return nullptr; // the inline list draws the rows
            auto* host = new AlbumGridNativeInlineTrackListHost(guarded->model(), guarded->engine(), callbacks, parent);
            host->setTokens(guarded->theme().tokens());
            // The host is the connection's context, so a closed panel stops receiving theme
            // changes without any explicit disconnect.
            QObject::connect(&guarded->theme(), &ThemeController::tokensChanged, host,
                             [host, guarded] { host->setTokens(guarded->theme().tokens()); });
            host->setPreparedColumns(columns, columnCount);
            return host;
        });
}

void AlbumGridNativeInlineTrackListHost::setTokens(const ThemeTokens& tokens)
{
    m_table->setTokens(tokens);
}

void AlbumGridNativeInlineTrackListHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout manages the table, so it is fitted to the host by hand on each resize.
    m_table->setGeometry(rect());
}

void AlbumGridNativeInlineTrackListHost::pushNowPlaying()
{
    if (!m_playback)
        return;
    const std::optional<Track>& current = m_playback->currentTrack();
    // No current track becomes an empty id, which takes the mark off the previous slot and stops
    // the bars.
    m_table->setNowPlaying(current ? std::optional<qint64>(current->id) : std::nullopt, m_playback->isPlaying());
}

} // namespace kavro
