/*
 * Lays out tracks as painted rows in one or more columns, or as one row per song when an album has
 * several copies of it. New inputs are first turned into entries that hold the finished texts,
 * numbers and actions. Each rebuild then copies those entries, adds the playing track's id and
 * highlight, and gives them rectangles and callbacks for the base surface to use. The entries,
 * column count and column lengths are written together in prepare, and both the row building and
 * the height calculation rely on them agreeing.
 */
#include "KavroApp/TrackList/TrackListView.h"

#include <QPointer>

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/TrackListHelpers.h"
#include "LibraryCore/Browse/TrackPlaybackFormatRank.h"
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

TrackListView::TrackListView(LibraryModel& model, PlaybackEngine* playback, Scheduler& scheduler, QWidget* parent)
    : TrackRowListSurface(model, playback, scheduler, parent)
{
}

QList<QList<Track>> TrackListView::splitTracks(const QList<Track>& tracks, int columnCount)
{
    return TrackListPreparedRows::split(tracks, columnCount);
}

// Tracks are matched by id, so the column may hold copies. The result is the offset used to number
// rows that have no track number of their own.
int TrackListView::tracksStartIndex(const QList<Track>& tracks, const QList<Track>& column)
{
    if (column.isEmpty())
        return 0;
    for (qsizetype i = 0; i < tracks.size(); ++i)
        if (tracks[i].id == column.front().id)
            return int(i);
    return 0;
}

void TrackListView::setInputs(Inputs inputs)
{
    // The inputs are stored and prepared before the rebuild, because buildRows and contentHeight
    // read the entries and column lengths made by prepare.
    m_inputs = std::move(inputs);
    prepare();
    rebuild();
}

void TrackListView::prepare()
{
    m_entries.clear();
    m_columnLengths.clear();
    const Inputs& in = m_inputs;
    // Merging needs a column count of exactly 1. With several columns the rows stay one per track,
    // yet a presentation that is set still supplies the queue below.
    m_merged = in.albumFormatPresentation && in.columnCount == 1;
    // Every row's menu starts from the same queue: the chosen copies, or the whole list.
    const QList<Track> queue = in.albumFormatPresentation ? in.albumFormatPresentation->playbackQueue() : in.tracks;
    const TrackPlaybackContext context{queue, in.playlistId, std::nullopt};
    // Copied out of the inputs so that the row actions own their handler and do not reach back
    // into this view.
    const auto onPlayTrack = in.onPlayTrack;

    // Holds what merged and plain rows have in common. The two text overrides are taken last, once
    // the fields above them are filled in.
    const auto baseRow = [&](const Track& shown) {
        TrackRowView row;
        row.track = shown;
        row.showsBottomBorder = true;
        row.playbackContext = context;
        row.density = in.rowDensity;
        row.titleDisplayMode = in.titleDisplayMode;
        row.compilationBrowseHeadliner = in.compilationBrowseHeadliner;
        row.chromeStyle = in.chromeStyle;
        row.showRatingControls = in.showRatingControls;
        // Texts are made here, once per change of the inputs, not on every paint.
        row.composedTitleOverride = row.titleText();
        row.durationTextOverride = row.durationText();
        return row;
    };

    if (m_merged) {
        const AlbumTrackFormatPresentation& presentation = *in.albumFormatPresentation;
        QList<AlbumTrackSlot> slots = presentation.slots();
        // A limit of 5 on 12 songs leaves 5 rows, while the queue built above still covers all of
        // them. The clamp matters because mid treats a length of -1 as "to the end", which would
        // show every song.
        if (in.visibleMergedSlotLimit)
            slots = slots.mid(0, std::max(0, *in.visibleMergedSlotLimit));
        m_shownColumns = 1;
        m_columnLengths = {int(slots.size())};
        for (qsizetype i = 0; i < slots.size(); ++i) {
            const AlbumTrackSlot& slot = slots[i];
            // The shown copy supplies the row's texts and number; the playing copy is the one that
            // is played and queued. They can be different tracks of the same song.
            const Track shown = presentation.displayTrack(slot);
            const Track playing = presentation.playbackTrack(slot);
            // Resolved from the policy with no explicit choice passed in, so the menu can mark the
            // default copy separately from the one now chosen.
            const qint64 policyDefault = TrackPlaybackVariantResolver::preferredTrack(slot, std::nullopt, presentation.policy()).id;
            QList<TrackFormatVariantOption> options;
            for (const Track& variant : slot.variants)
                options.append({variant.id, TrackPlaybackFormatRank::displayLabel(variant), variant.id == playing.id,
                                variant.id == policyDefault});
            TrackRowView row = baseRow(shown);
            // Falls back to the 1-based position among the songs when the shown copy has no track
            // number.
            row.displayNumber = shown.trackNumber.value_or(int(i) + 1);
            row.formatVariantOptions = options;
            row.hasFormatVariantOverride = presentation.overrides().contains(presentation.overrideStorageKey(slot));
            // The slot is captured by value, so the callback stays valid after the entries are
            // rebuilt. Without a handler in the inputs the row's callback is left unset.
            if (in.onSelectFormatVariant)
                row.onSelectFormatVariant = [select = in.onSelectFormatVariant, slot](qint64 id) { select(slot, id); };
            if (in.onClearFormatVariantOverride)
                row.onClearFormatVariantOverride = [clear = in.onClearFormatVariantOverride, slot] { clear(slot); };
            row.queueInsertionTrack = playing;
            // A merged row plays the song's chosen copy, not the copy whose tags it shows.
            row.onPlay = [onPlayTrack, playing] {
                if (onPlayTrack)
                    onPlayTrack(playing);
            };
            m_entries.append({std::move(row), slot, 0, int(i)});
        }
        return;
    }

    const QList<QList<Track>> columns = splitTracks(in.tracks, in.columnCount);
    m_shownColumns = int(columns.size());
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const QList<Track>& column = columns[c];
        m_columnLengths.append(int(column.size()));
        const int start = tracksStartIndex(in.tracks, column);
        for (qsizetype i = 0; i < column.size(); ++i) {
            const Track& track = column[i];
            TrackRowView row = baseRow(track);
            // The fallback number runs on across columns: in a column starting at index 5, the
            // second row without a track number shows 5 + 1 + 1 = 7.
            row.displayNumber = track.trackNumber.value_or(start + int(i) + 1);
            row.onPlay = [onPlayTrack, track] {
                if (onPlayTrack)
                    onPlayTrack(track);
            };
            m_entries.append({std::move(row), std::nullopt, int(c), int(i)});
        }
    }
}

// Works on copies, so the stored entries never hold playback state and can be reused when the
// playing track changes. Order and count match the entries, which lets buildRows pair the two by
// index.
QList<TrackRowView> TrackListView::rowViews() const
{
    const std::optional<qint64> nowId = nowPlayingId();
    QList<TrackRowView> views;
    views.reserve(m_entries.size());
    for (const Entry& entry : m_entries) {
        TrackRowView view = entry.view;
        view.nowPlayingTrackId = nowId;
        // A merged row lights up when the playing id belongs to its slot, whichever copy is shown.
        // A plain row needs its own id to match and the highlight input to be on.
        if (entry.slot)
            view.highlightsCurrentTrack = AlbumTrackFormatPresentation::slotContainsNowPlaying(*entry.slot, nowId);
        else
            view.highlightsCurrentTrack = m_inputs.highlightsCurrentTrack && nowId && *nowId == view.track.id;
        views.append(std::move(view));
    }
    return views;
}

QList<TrackRowListSurface::Row> TrackListView::buildRows() const
{
    const TrackRowMetrics metrics = TrackRowMetrics::of(m_inputs.rowDensity);
    const int columns = std::max(1, m_shownColumns);
    // Gaps lie only between columns: a width of 820 with two columns gives (820 - 20) / 2 = 400
    // each, the second starting at x = 420. A view narrower than its gaps gets width 0, not a
    // negative one.
    const double columnWidth = std::max(0.0, (width() - kColumnSpacing * (columns - 1)) / columns);
    // The actions below can run long after this call. The guarded pointer turns null if the engine
    // is destroyed meanwhile, whereas the model is a plain pointer and must outlive the rows.
    QPointer<PlaybackEngine> engine(playback());
    LibraryModel* libraryModel = &model();
    const QList<TrackRowView> views = rowViews();
    QList<Row> rows;
    rows.reserve(views.size());
    for (qsizetype i = 0; i < views.size(); ++i) {
        const TrackRowView& view = views[i];
        const Entry& entry = m_entries[i];
        Row row;
        row.track = view.track;
        row.rect = QRectF(entry.column * (columnWidth + kColumnSpacing), entry.line * metrics.rowHeight, columnWidth, metrics.rowHeight);
        row.metrics = metrics;
        row.displayNumber = view.displayNumber;
        row.title = view.titleText();
        row.durationText = view.durationText();
        row.isCurrentRow = view.isPlaying();
        row.transportIsPlaying = view.transportIsPlaying(engine);
        row.showsBottomBorder = view.showsBottomBorder;
        row.showRatingControls = view.showRatingControls;
        row.draggable = true;
        // Each action captures its own copy of the view, since the local list of views is gone
        // when this method returns.
        row.performPlayAction = [view, engine] { view.performPlayAction(engine); };
        row.performLeadingControlAction = [view, engine] { view.performLeadingControlAction(engine); };
        row.menuItems = [view, engine, libraryModel] { return view.trailingMenuItems(*libraryModel, engine); };
        rows.append(std::move(row));
    }
    return rows;
}

int TrackListView::contentHeight() const
{
    // Each column that has rows ends in one row height of blank space.
    const double rowHeight = TrackRowMetrics::of(m_inputs.rowDensity).rowHeight;
    int longest = 0;
    for (const int length : m_columnLengths)
        longest = std::max(longest, length);
    // With columns of 5 and 4 rows, each 32 high, the height is (5 + 1) * 32 = 192. Rounding up
    // keeps a fractional row height from cutting off the last pixel; without rows the height is 0.
    return longest > 0 ? int(std::ceil((longest + 1) * rowHeight)) : 0;
}

} // namespace kavro
