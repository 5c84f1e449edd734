// The rows of a configurable track table as a Qt table model: one column per visible column of the
// view-options profile, and one row per track of a fixed list (setTracks) or per row of a whole paged
// list (bindList). A bound table counts every row of the list from its first page on, so its scroll
// bar spans the whole list: rows outside the list's loaded window are placeholders until the view
// that shows them asks the list for them (ensureRows). Rows that change in place are announced as
// changed, rows that come or go at the end as inserted or removed, and a list replaced whole (a sort,
// a filter, a new source) as a reset. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QAbstractTableModel>
#include <QList>
#include <QPointer>

#include "KavroApp/Model/TrackListColumns.h"
#include "LibraryCore/Model/Track.h"

namespace kavro {

class PagedTrackList;
struct TrackAnalysisSnapshot;

class TrackTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TrackTableModel(QObject* parent = nullptr);

    void setColumns(const QList<TrackListColumnID>& columns);
    const QList<TrackListColumnID>& columns() const noexcept { return m_columns; }
    // A fixed list (unbinds a paged one): appended tracks are inserted; rows whose shown values
    // differ are announced; a list that is not the old one plus more resets the model.
    void setTracks(const QList<Track>& tracks);
    // Follows a paged list from now on (null: none, no rows); the list outlives the binding.
    void bindList(PagedTrackList* list);
    PagedTrackList* list() const noexcept { return m_list; }
    // The loaded rows: every row of a fixed list, the window of a paged one (its first is row
    // windowStart()).
    const QList<Track>& tracks() const noexcept { return m_tracks; }
    qint64 windowStart() const noexcept { return m_windowStart; }
    // The track of a row; null for a row not loaded yet.
    const Track* trackAt(int row) const noexcept;
    // A loaded row's track (check with trackAt first where the row may not be loaded).
    const Track& track(int row) const { return *trackAt(row); }
    // The row of a loaded track, -1 when none holds it.
    int rowOf(qint64 trackId) const noexcept;
    // The rows first..last are in view: a paged list loads those it does not hold; done runs once
    // they are loaded. Nothing to do for a fixed list.
    void ensureRows(int first, int last, std::function<void()> done = {});
    void setNowPlaying(std::optional<qint64> trackId);
    std::optional<qint64> nowPlaying() const noexcept { return m_nowPlaying; }

    // Where the analysed tempo and mood of a track are read (null: not loaded yet).
    using AnalysisLookup = std::function<const TrackAnalysisSnapshot*(qint64 trackId)>;
    void setAnalysisLookup(AnalysisLookup lookup) { m_analysis = std::move(lookup); }
    const TrackAnalysisSnapshot* analysis(qint64 trackId) const { return m_analysis ? m_analysis(trackId) : nullptr; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // The bound list's rows are about to change (the model still holds the old ones).
    void listRowsAboutToChange();
    // The bound list's rows changed (after the model announced it).
    void listRowsChanged();
    // The bound list was replaced whole (a sort, a filter, a new source), before listRowsChanged.
    void listReplaced();

private:
    void announceRows(int first, int last);
    void followList();

    QList<TrackListColumnID> m_columns;
    QList<Track> m_tracks;
    qint64 m_windowStart = 0;
    int m_rowCount = 0;
    quint64 m_listGeneration = 0;
    QPointer<PagedTrackList> m_list;
    QMetaObject::Connection m_listConnection;
    std::optional<qint64> m_nowPlaying;
    AnalysisLookup m_analysis;
};

} // namespace kavro
