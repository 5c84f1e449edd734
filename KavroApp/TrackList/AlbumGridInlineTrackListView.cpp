/*
 * Lays the prepared rows out in one or two columns and turns each into an inline row value and a
 * surface row to paint. placedRows() sets the order that positions, values and height share, so an
 * index means the same row in each of them. buildRows() takes the values from inlineRows(), which
 * resolves song slots and playing flags through makeRow(), and keeps the last two builds.
 * drawsSame() compares those two builds to tell which rows look as they did.
 */
#include "KavroApp/TrackList/AlbumGridInlineTrackListView.h"

#include <QPointer>

#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Browse/TrackPlaybackFormatRank.h"
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

AlbumGridInlineTrackListView::AlbumGridInlineTrackListView(LibraryModel& model, PlaybackEngine* playback, Scheduler& scheduler,
                                                           QWidget* parent)
    : TrackRowListSurface(model, playback, scheduler, parent)
{
}

void AlbumGridInlineTrackListView::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    // With the last build cleared, the next one hands an empty list to m_previous, and drawsSame()
    // then reports no row as unchanged. New inputs thus repaint everything, even where the row
    // values would compare equal.
    m_built.clear();
    rebuild();
}

std::optional<AlbumTrackSlot> AlbumGridInlineTrackListView::formatSlot(const Track& track) const
{
    if (!m_inputs.albumFormatPresentation)
        return std::nullopt;
    // Searches all copies in a slot, so a row finds its song whichever copy it shows. The first
    // slot with a matching id wins.
    for (const AlbumTrackSlot& slot : m_inputs.albumFormatPresentation->slots())
        for (const Track& variant : slot.variants)
            if (variant.id == track.id)
                return slot;
    return std::nullopt;
}

std::optional<QList<TrackFormatVariantOption>>
AlbumGridInlineTrackListView::formatVariantOptions(const std::optional<AlbumTrackSlot>& slot) const
{
    if (!slot || !m_inputs.albumFormatPresentation)
        return std::nullopt;
    // An empty list differs from none: the song has a slot, but no copies to choose from.
    if (slot->variants.isEmpty())
        return QList<TrackFormatVariantOption>{};
    const AlbumTrackFormatPresentation& presentation = *m_inputs.albumFormatPresentation;
    // An override naming no copy of the song leaves the policy's choice selected.
    const qint64 selected = presentation.playbackTrack(*slot).id;
    // Resolved without an override, so the policy's mark stays put while the selection moves. If
    // the policy prefers copy 7 and the user has chosen copy 9, 9 is selected and 7 carries the
    // mark.
    const qint64 policyDefault = TrackPlaybackVariantResolver::preferredTrack(*slot, std::nullopt, presentation.policy()).id;
    QList<TrackFormatVariantOption> options;
    for (const Track& variant : slot->variants)
        options.append({variant.id, TrackPlaybackFormatRank::displayLabel(variant), variant.id == selected, variant.id == policyDefault});
    return options;
}

QList<Track> AlbumGridInlineTrackListView::queueTracks() const
{
    // The queue runs down one column and then the next, while drawing goes line by line: columns A
    // B and C D queue as A B C D but are drawn as A C B D.
    QList<Track> queue;
    for (const TrackListPreparedRows::Column& column : m_inputs.preparedColumns)
        for (const TrackListPreparedRow& row : column)
            queue.append(row.track);
    return queue;
}

QList<AlbumGridInlineTrackListView::Placed> AlbumGridInlineTrackListView::placedRows() const
{
    QList<Placed> placed;
    const auto& columns = m_inputs.preparedColumns;
    if (m_inputs.columnCount >= 2) {
        // Columns after the second are not shown.
        const TrackListPreparedRows::Column left = columns.isEmpty() ? TrackListPreparedRows::Column{} : columns[0];
        const TrackListPreparedRows::Column right = columns.size() < 2 ? TrackListPreparedRows::Column{} : columns[1];
        const auto pairs = TrackListPreparedRows::twoColumnPairs(left, right);
        // A pair may lack a side. Only the present one is placed, and the line still counts, so
        // the rows below stay level across both columns.
        for (qsizetype line = 0; line < pairs.size(); ++line) {
            if (pairs[line].left)
                placed.append({*pairs[line].left, int(line), 0});
            if (pairs[line].right)
                placed.append({*pairs[line].right, int(line), 1});
        }
        return placed;
    }
    if (!columns.isEmpty())
        for (qsizetype i = 0; i < columns[0].size(); ++i)
            placed.append({columns[0][i], int(i), 0});
    return placed;
}

AlbumGridInlineTrackRow AlbumGridInlineTrackListView::makeRow(const TrackListPreparedRow& prepared, std::optional<qint64> nowId,
                                                              bool transportPlaying, const QList<Track>& queue) const
{
    const std::optional<AlbumTrackSlot> slot = formatSlot(prepared.track);
    AlbumGridInlineTrackRow row;
    row.row = prepared;
    // With a slot, any copy that is loaded marks the row; without one, only this very track does,
    // and nothing loaded gives false.
    row.isNowPlaying = slot ? AlbumTrackFormatPresentation::slotContainsNowPlaying(*slot, nowId)
                            : nowId && *nowId == prepared.track.id;
    row.transportIsPlaying = transportPlaying && row.isNowPlaying;
    row.playbackContext = TrackPlaybackContext{queue, std::nullopt, std::nullopt};
    row.showRatingControls = m_inputs.showRatingControls;
    row.formatVariantOptions = formatVariantOptions(slot);
    row.hasFormatVariantOverride =
        slot && m_inputs.albumFormatPresentation
        && m_inputs.albumFormatPresentation->overrides().contains(m_inputs.albumFormatPresentation->overrideStorageKey(*slot));
    const Track track = prepared.track;
    // The callbacks hold their own copies of the track, the slot and the panel's function instead
    // of capturing this, so a row value still works after the list has taken new inputs.
    row.onPlay = [play = m_inputs.onPlayTrack, track] {
        if (play)
            play(track);
    };
    row.onTogglePlayPause = m_inputs.onTogglePlayPause;
    row.onSelectFormatVariant = [select = m_inputs.onSelectFormatVariant, slot](qint64 id) {
        if (slot && select)
            select(*slot, id);
    };
    row.onClearFormatVariantOverride = [clear = m_inputs.onClearFormatVariantOverride, slot] {
        if (slot && clear)
            clear(*slot);
    };
    return row;
}

QList<AlbumGridInlineTrackRow> AlbumGridInlineTrackListView::inlineRows() const
{
    // Engine state and queue are read once, before the loop, so that all rows of a build agree on
    // them.
    const std::optional<qint64> nowId = nowPlayingId();
    const bool transportPlaying = engineIsPlaying();
    const QList<Track> queue = queueTracks();
    QList<AlbumGridInlineTrackRow> rows;
    for (const Placed& placed : placedRows())
        rows.append(makeRow(placed.row, nowId, transportPlaying, queue));
    return rows;
}

QList<TrackRowListSurface::Row> AlbumGridInlineTrackListView::buildRows() const
{
    const TrackRowMetrics metrics = AlbumGridInlineTrackRow::metrics();
    const bool paired = m_inputs.columnCount >= 2;
    // A width of 620 gives (620 - 20) / 2 = 300 for each column, and the right one starts at 320.
    // A widget narrower than the spacing gets columns of width 0, not a negative one.
    const double half = paired ? std::max(0.0, (width() - kColumnSpacing) / 2) : width();
    const QList<Placed> placed = placedRows();
    // inlineRows() walks placedRows() again over the same inputs, which is why built[i] and
    // placed[i] describe the same row below.
    QList<AlbumGridInlineTrackRow> built = inlineRows();
    // A menu closure can outlive the engine; the QPointer then turns null instead of dangling. The
    // model is held as a plain pointer and has to outlive the rows.
    QPointer<PlaybackEngine> engine(playback());
    LibraryModel* libraryModel = &model();
    QList<Row> rows;
    rows.reserve(placed.size());
    for (qsizetype i = 0; i < placed.size(); ++i) {
        const AlbumGridInlineTrackRow& value = built[i];
        Row row;
        row.track = value.row.track;
        row.rect = QRectF(placed[i].side * (half + kColumnSpacing), placed[i].line * metrics.rowHeight, half, metrics.rowHeight);
        row.metrics = metrics;
        row.displayNumber = value.row.displayNumber;
        row.title = value.row.titleLine;
        row.durationText = value.row.durationText;
        row.isCurrentRow = value.isNowPlaying;
        row.transportIsPlaying = value.transportIsPlaying;
        row.showsBottomBorder = true;
        row.showRatingControls = value.showRatingControls;
        row.draggable = false;
        row.performPlayAction = [value] { value.performPlayAction(); };
        row.performLeadingControlAction = [value] { value.performLeadingControlAction(); };
        row.menuItems = [value, engine, libraryModel] { return value.menuItems(*libraryModel, engine); };
        rows.append(std::move(row));
    }
    // Comes after the loop, since the move empties built. Each call shifts the pair by one build,
    // so an extra call between two repaints would replace the baseline that drawsSame() compares
    // with.
    m_previous = std::exchange(m_built, std::move(built));
    return rows;
}

bool AlbumGridInlineTrackListView::drawsSame(int index, const Row& before, const Row& after) const
{
    // The surface rows supply only the position; the look is compared through the two kept builds.
    // The bounds checks cover a list that changed length: going from 10 rows to 12, rows 10 and 11
    // count as changed.
    return before.rect == after.rect && index < m_previous.size() && index < m_built.size() && m_previous[index] == m_built[index];
}

int AlbumGridInlineTrackListView::contentHeight() const
{
    // The blank of one row height follows the last line, also when there are no rows.
    const double rowHeight = AlbumGridInlineTrackRow::metrics().rowHeight;
    int lines = 0;
    // Two columns share their lines, so the highest line decides, not the number of rows: three
    // rows on the left and two on the right make 3 lines.
    for (const Placed& placed : placedRows())
        lines = std::max(lines, placed.line + 1);
    return int(std::ceil(lines * rowHeight + TrackRowMetrics::of(m_inputs.rowDensity).rowHeight));
}

} // namespace kavro
