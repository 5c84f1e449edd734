/*
 * Keeps a Qt table model in step with either a fixed track list or the loaded window of a paged
 * one. m_tracks holds the loaded rows, m_windowStart the table row of its first entry, and
 * m_rowCount what rowCount() reports, so a row can exist without a track. Both sources compare old
 * rows with new, gather the differing ones into runs and send them through announceRows; a list
 * that was replaced resets the model instead. A bound list drives this through followList, once on
 * binding and then on each rowsChanged.
 */
#include "KavroApp/Songs/TrackTableModel.h"

#include <algorithm>
#include <climits>

#include "KavroApp/Model/PagedTrackList.h"
#include "KavroApp/TrackList/TrackListValues.h"
#include "KavroApp/TrackList/TrackListRowEquality.h"

namespace kavro {

TrackTableModel::TrackTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void TrackTableModel::setColumns(const QList<TrackListColumnID>& columns)
{
    if (columns == m_columns)
        return;
    // A reset, because the number of columns may change. It also makes views reread everything:
    // row comparison is given m_columns, so an edit in a column that was hidden until now may have
    // been stored without a signal.
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

void TrackTableModel::announceRows(int first, int last)
{
    // An empty range, which clamping to a shorter list can produce, emits nothing; nor does a
    // table without columns, where no valid corner index exists.
    if (first <= last && !m_columns.isEmpty())
        Q_EMIT dataChanged(index(first, 0), index(last, int(m_columns.size()) - 1));
}

const Track* TrackTableModel::trackAt(int row) const noexcept
{
    // With the window starting at 100, row 120 is entry 20, while row 99 gives -1 and so null. The
    // pointer leads into m_tracks, so it must not be kept across a change of that list.
    const qint64 at = row - m_windowStart;
    return at >= 0 && at < m_tracks.size() ? &m_tracks.at(at) : nullptr;
}

int TrackTableModel::rowOf(qint64 trackId) const noexcept
{
    // Searches the loaded rows alone, so a track outside the window gives -1 even if the paged
    // list has it. Of duplicates, the first loaded row wins.
    for (qsizetype i = 0; i < m_tracks.size(); ++i)
        if (m_tracks.at(i).id == trackId)
            return int(m_windowStart + i);
    return -1;
}

void TrackTableModel::setTracks(const QList<Track>& tracks)
{
    // Leaving a paged list needs a reset, as its rows sat at a window offset and its count could
    // include placeholders. Disconnecting first keeps a later rowsChanged of the old list out of
    // followList.
    if (m_list) {
        disconnect(m_listConnection);
        m_list = nullptr;
        beginResetModel();
        m_tracks = tracks;
        m_windowStart = 0;
        m_rowCount = int(tracks.size());
        endResetModel();
        return;
    }
    // The list refreshes on every store signal; the same list again changes nothing.
    if (tracks.constData() == m_tracks.constData() && tracks.size() == m_tracks.size())
        return;
    // Ids alone decide whether the old rows lead the new list: 1 2 3 followed by 1 2 3 4 extends
    // it, while 1 3 or 2 1 3 resets. An empty old list counts as extended, so its first tracks
    // arrive as an insertion.
    const qsizetype old = m_tracks.size();
    bool extends = tracks.size() >= old;
    for (qsizetype i = 0; extends && i < old; ++i)
        extends = tracks.at(i).id == m_tracks.at(i).id;
    if (!extends) {
        beginResetModel();
        m_tracks = tracks;
        m_rowCount = int(tracks.size());
        endResetModel();
        return;
    }
    // Same rows first: take edited rows in place and announce runs of rows whose shown values changed.
    // The list is kept apart from the store's, so a page the store appends in place copies nothing.
    int runStart = -1;
    for (qsizetype i = 0; i < old; ++i) {
        bool same = true;
        if (!(m_tracks.at(i) == tracks.at(i))) {
            // An edit that no visible column shows is still stored, only not announced, so
            // trackAt() returns current data.
            same = TrackListRowEquality::tracksShowSame(m_tracks.at(i), tracks.at(i), m_columns);
            m_tracks[i] = tracks.at(i);
        }
        if (!same && runStart < 0)
            runStart = int(i);
        if (same && runStart >= 0) {
            announceRows(runStart, int(i) - 1);
            runStart = -1;
        }
    }
    // Closes a run that reaches the last old row, where no unchanged row follows to end it.
    if (runStart >= 0)
        announceRows(runStart, int(old) - 1);
    if (tracks.size() > old) {
        beginInsertRows({}, int(old), int(tracks.size()) - 1);
        if (old == 0)
            m_tracks = tracks;
        else
            m_tracks.append(tracks.sliced(old));
        m_rowCount = int(m_tracks.size());
        endInsertRows();
    }
}

void TrackTableModel::bindList(PagedTrackList* list)
{
    if (list == m_list)
        return;
    disconnect(m_listConnection);
    m_list = list;
    if (!list) {
        beginResetModel();
        m_tracks.clear();
        m_windowStart = 0;
        m_rowCount = 0;
        endResetModel();
        return;
    }
    m_listConnection = connect(list, &PagedTrackList::rowsChanged, this, &TrackTableModel::followList);
    // Taken whole at once: the list's generation is not the one these rows were read under.
    m_listGeneration = list->listGeneration() + 1;
    // A list at generation 7 was noted as 8 just above, so this call sees a mismatch, takes the
    // reset path and stores 7.
    followList();
}

void TrackTableModel::followList()
{
    if (!m_list)
        return;
    Q_EMIT listRowsAboutToChange();
    const QList<Track>& rows = m_list->tracks();
    const qint64 start = m_list->windowStart();
    // The count covers the loaded rows even when the reported total is lower: total 0 with 50 rows
    // from row 100 gives 150. The cap is there because Qt numbers rows with int.
    const int count = int(std::min<qint64>(INT_MAX, std::max(m_list->totalCount(), start + rows.size())));
    if (m_list->listGeneration() != m_listGeneration) {
        beginResetModel();
        m_listGeneration = m_list->listGeneration();
        m_tracks = rows;
        m_windowStart = start;
        m_rowCount = count;
        endResetModel();
        Q_EMIT listReplaced();
        Q_EMIT listRowsChanged();
        return;
    }
    // Rows outside both windows were placeholders before and still are: only the windows' rows can
    // show something new.
    const qint64 oldStart = m_windowStart;
    const auto oldAt = [&](qint64 row) -> const Track* {
        const qint64 at = row - oldStart;
        return at >= 0 && at < m_tracks.size() ? &m_tracks.at(at) : nullptr;
    };
    const auto newAt = [&](qint64 row) -> const Track* {
        const qint64 at = row - start;
        return at >= 0 && at < rows.size() ? &rows.at(at) : nullptr;
    };
    QList<std::pair<int, int>> changed;
    const auto collect = [&](qint64 from, qint64 to) {
        int runStart = -1;
        for (qint64 row = from; row < to; ++row) {
            const Track* before = oldAt(row);
            const Track* now = newAt(row);
            // Two nulls mean a placeholder before and after, so nothing changed. One null means
            // the row was just loaded or just dropped, which counts as a change.
            const bool same = before == now
                || (before && now && (*before == *now || TrackListRowEquality::tracksShowSame(*before, *now, m_columns)));
            if (!same && runStart < 0)
                runStart = int(row);
            if (same && runStart >= 0) {
                changed.append({runStart, int(row) - 1});
                runStart = -1;
            }
        }
        if (runStart >= 0)
            changed.append({runStart, int(to) - 1});
    };
    // Both ends are cut to the new count, so rows about to be removed are not gathered.
    const qint64 oldEnd = std::min<qint64>(oldStart + m_tracks.size(), count);
    const qint64 newEnd = std::min<qint64>(start + rows.size(), count);
    // Windows that overlap or touch are scanned as one range, others separately: going from rows
    // 0-99 to 500-599 compares 200 rows, not 600. The scan has to come before m_tracks is touched,
    // since oldAt reads the old rows from it.
    if (oldStart <= newEnd && start <= oldEnd) {
        collect(std::min(oldStart, start), std::max(oldEnd, newEnd));
    } else {
        collect(oldStart, oldEnd);
        collect(start, newEnd);
    }
    if (start == oldStart && rows.size() >= m_tracks.size() && !m_tracks.isEmpty()) {
        // The window grew at its end, or rows changed in place: the model keeps a list of its own and
        // takes the new rows into it, so the list's next page appends in place there, copying nothing.
        for (qsizetype i = 0; i < m_tracks.size(); ++i)
            if (!(m_tracks.at(i) == rows.at(i)))
                m_tracks[i] = rows.at(i);
        m_tracks.append(rows.sliced(m_tracks.size()));
    } else {
        m_tracks = rows;
    }
    m_windowStart = start;
    // m_rowCount moves between the begin and end calls because rowCount() reports it, and Qt
    // expects the old count until the change has been opened.
    if (count > m_rowCount) {
        beginInsertRows({}, m_rowCount, count - 1);
        m_rowCount = count;
        endInsertRows();
    } else if (count < m_rowCount) {
        beginRemoveRows({}, count, m_rowCount - 1);
        m_rowCount = count;
        endRemoveRows();
    }
    // Announced once the count is settled, so each index refers to a row that exists.
    for (const auto& [first, last] : changed)
        announceRows(first, std::min(last, m_rowCount - 1));
    Q_EMIT listRowsChanged();
}

void TrackTableModel::ensureRows(int first, int last, std::function<void()> done)
{
    if (!m_list || last < first) {
        if (done)
            done();
        return;
    }
    // When loading fails, done is dropped without being called, so callers must not depend on it
    // running.
    m_list->loadAround(first, last, [done = std::move(done)](std::exception_ptr error) {
        if (!error && done)
            done();
    });
}

void TrackTableModel::setNowPlaying(std::optional<qint64> trackId)
{
    if (trackId == m_nowPlaying)
        return;
    // The new id is stored before any signal, so a view that answers by reading nowPlaying() gets
    // the new one. The scan does not stop at a match, as a track may fill several rows.
    const auto previous = m_nowPlaying;
    m_nowPlaying = trackId;
    for (qsizetype i = 0; i < m_tracks.size(); ++i) {
        const qint64 id = m_tracks.at(i).id;
        if ((previous && id == *previous) || (trackId && id == *trackId))
            announceRows(int(m_windowStart + i), int(m_windowStart + i));
    }
}

int TrackTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int TrackTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TrackTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rowCount || index.column() >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const Track* track = trackAt(index.row());
        if (!track)
            return QString(); // not loaded yet
        const TrackListColumnID column = m_columns.at(index.column());
        // These two values come from the analysis lookup instead of the track, and the lookup may
        // yield null.
        if (column == TrackListColumnID::bpmAnalyzed || column == TrackListColumnID::analysisMood)
            return TrackListColumns::trackAnalysisValue(analysis(track->id), column);
        return TrackListColumns::trackListValue(*track, column, false);
    }
    return {};
}

QVariant TrackTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    const TrackListColumnID column = m_columns.at(section);
    if (role == Qt::DisplayRole) {
        switch (column) {
        case TrackListColumnID::trackNumber: return QStringLiteral("#");
        case TrackListColumnID::duration: return QStringLiteral("Time");
        // The icon columns get no visible text; the accessible role below still names them.
        case TrackListColumnID::kavroLibrary:
        case TrackListColumnID::favourite:
        case TrackListColumnID::rating: return QString();
        default: return TrackListColumns::title(column);
        }
    }
    if (role == Qt::AccessibleTextRole)
        return TrackListColumns::title(column);
    return {};
}

} // namespace kavro
