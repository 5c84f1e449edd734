#include "KavroApp/Songs/TrackTableModel.h"

#include "KavroApp/TrackList/TrackListValues.h"
#include "KavroApp/TrackList/TrackListRowEquality.h"

namespace kavro {

TrackTableModel::TrackTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void TrackTableModel::setColumns(const QList<TrackListColumnID>& columns)
{
    if (columns == m_columns)
        return;
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

void TrackTableModel::announceRows(int first, int last)
{
    if (first <= last && !m_columns.isEmpty())
        Q_EMIT dataChanged(index(first, 0), index(last, int(m_columns.size()) - 1));
}

void TrackTableModel::setTracks(const QList<Track>& tracks)
{
    m_requested = false;
    // The list refreshes on every store signal; the same list again changes nothing.
    if (tracks.constData() == m_tracks.constData() && tracks.size() == m_tracks.size())
        return;
    const qsizetype old = m_tracks.size();
    bool extends = tracks.size() >= old;
    for (qsizetype i = 0; extends && i < old; ++i)
        extends = tracks.at(i).id == m_tracks.at(i).id;
    if (!extends) {
        beginResetModel();
        m_tracks = tracks;
        endResetModel();
        return;
    }
    // Same rows first: take edited rows in place and announce runs of rows whose shown values changed.
    // The list is kept apart from the store's, so a page the store appends in place copies nothing.
    int runStart = -1;
    for (qsizetype i = 0; i < old; ++i) {
        bool same = true;
        if (!(m_tracks.at(i) == tracks.at(i))) {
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
    if (runStart >= 0)
        announceRows(runStart, int(old) - 1);
    if (tracks.size() > old) {
        beginInsertRows({}, int(old), int(tracks.size()) - 1);
        if (old == 0)
            m_tracks = tracks;
        else
            m_tracks.append(tracks.sliced(old));
        endInsertRows();
    }
}

void TrackTableModel::setNowPlaying(std::optional<qint64> trackId)
{
    if (trackId == m_nowPlaying)
        return;
    const auto previous = m_nowPlaying;
    m_nowPlaying = trackId;
    for (qsizetype i = 0; i < m_tracks.size(); ++i) {
        const qint64 id = m_tracks.at(i).id;
        if ((previous && id == *previous) || (trackId && id == *trackId))
            announceRows(int(i), int(i));
    }
}

void TrackTableModel::setPaging(bool hasMore, bool isLoading)
{
    if (!isLoading && m_isLoading)
        m_requested = false;
    m_hasMore = hasMore;
    m_isLoading = isLoading;
}

int TrackTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_tracks.size());
}

int TrackTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TrackTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_tracks.size() || index.column() >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const Track& track = m_tracks.at(index.row());
        const TrackListColumnID column = m_columns.at(index.column());
        if (column == TrackListColumnID::bpmAnalyzed || column == TrackListColumnID::analysisMood)
            return TrackListColumns::trackAnalysisValue(analysis(track.id), column);
        return TrackListColumns::trackListValue(track, column, false);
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

bool TrackTableModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_hasMore && !m_isLoading && !m_requested;
}

void TrackTableModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent) || !m_loadMore)
        return;
    m_requested = true;
    m_loadMore();
}

bool TrackTableModel::loadRest(std::function<void()> landed)
{
    if (!m_hasMore || !m_loadRest)
        return false;
    m_requested = true;
    m_loadRest(std::move(landed));
    return true;
}

} // namespace kavro
