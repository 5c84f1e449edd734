// The rows of a configurable track table as a Qt table model: one row per loaded track, one column
// per visible column of the view-options profile. Paging goes through canFetchMore/fetchMore (false
// while a page loads, so the view never asks twice); a list that grows by a page lands as one row
// insertion, and only rows whose shown values changed are announced as changed. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QAbstractTableModel>
#include <QList>

#include "KavroApp/Model/TrackListColumns.h"
#include "LibraryCore/Model/Track.h"

namespace kavro {

struct TrackAnalysisSnapshot;

class TrackTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TrackTableModel(QObject* parent = nullptr);

    void setColumns(const QList<TrackListColumnID>& columns);
    const QList<TrackListColumnID>& columns() const noexcept { return m_columns; }
    // Appended tracks are inserted; rows whose shown values differ are announced; a list that is not
    // the old one plus more (a sort, a filter, a reload) resets the model.
    void setTracks(const QList<Track>& tracks);
    const QList<Track>& tracks() const noexcept { return m_tracks; }
    const Track& track(int row) const { return m_tracks.at(row); }
    void setNowPlaying(std::optional<qint64> trackId);
    std::optional<qint64> nowPlaying() const noexcept { return m_nowPlaying; }

    void setPaging(bool hasMore, bool isLoading);
    void setOnLoadMore(std::function<void()> loadMore) { m_loadMore = std::move(loadMore); }
    // Reads every row not loaded yet, to the list's end (Ctrl+End), calling landed once they are in
    // the list (not for a read another list dropped); none: only what is loaded.
    using LoadRest = std::function<void(std::function<void()> landed)>;
    void setOnLoadRest(LoadRest loadRest) { m_loadRest = std::move(loadRest); }
    // Asks for the rest when rows are missing and someone reads them; false when all are loaded.
    bool loadRest(std::function<void()> landed);
    // Where the analysed tempo and mood of a track are read (null: not loaded yet).
    using AnalysisLookup = std::function<const TrackAnalysisSnapshot*(qint64 trackId)>;
    void setAnalysisLookup(AnalysisLookup lookup) { m_analysis = std::move(lookup); }
    const TrackAnalysisSnapshot* analysis(qint64 trackId) const { return m_analysis ? m_analysis(trackId) : nullptr; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    void announceRows(int first, int last);

    QList<TrackListColumnID> m_columns;
    QList<Track> m_tracks;
    std::optional<qint64> m_nowPlaying;
    bool m_hasMore = false;
    bool m_isLoading = false;
    bool m_requested = false; // asked for a page that has not come back yet
    std::function<void()> m_loadMore;
    LoadRest m_loadRest;
    AnalysisLookup m_analysis;
};

} // namespace kavro
