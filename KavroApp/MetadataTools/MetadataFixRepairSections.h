// The suggested fixes of the "Fix metadata" window as album sections: merged repair rows and the
// prefetched tracks turned into display rows (filler rows keep every affected album whole),
// ordered, grouped and paged; and the prefetch's fetch step (the tracks of the rows and of their
// albums, capped at 8,000) with the texts of its two banners. Pure functions: the fetch and the
// section build run on a worker, the paging on the main thread.
#pragma once

#include <optional>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Metadata/MetadataRepairAggregation.h"
#include "LibraryCore/Model/Track.h"

namespace kavro {

class LibraryRepository;

using MergedRepairRow = MetadataRepairAggregation::MergedRepairRow;
// A section's row has the merged row's shape; a filler row carries an empty patch.
using RepairDisplayRow = MetadataRepairAggregation::MergedRepairRow;
using RepairTracks = QHash<qint64, Track>;

struct AlbumBrowseIdentity {
    QString artist;
    QString album;

    QString id() const;
    friend bool operator==(const AlbumBrowseIdentity&, const AlbumBrowseIdentity&) = default;
};

size_t qHash(const AlbumBrowseIdentity& identity, size_t seed = 0) noexcept;

struct RepairFixSectionModel {
    QString id; // the album grouping key, or "_" for rows whose track is not loaded
    QString title;
    std::optional<QString> subtitle;
    std::optional<AlbumBrowseIdentity> browseAlbum;
    QList<RepairDisplayRow> rows;

    friend bool operator==(const RepairFixSectionModel&, const RepairFixSectionModel&) = default;
};

struct RepairPrefetchResult {
    RepairTracks tracksById;
    bool wereCapped = false;
    // The album the browse surfaces file each fetched track under, read with the tracks so the art
    // column's first paint reads nothing.
    QHash<qint64, ArtworkKey> browseIdentities;
};

namespace MetadataFixRepairSections {

inline const QString unloadedSectionId = QStringLiteral("_");
inline constexpr int defaultShownRows = 200;
inline constexpr int shownRowsStep = 200;
inline constexpr int collapseAfterAnalyzeAbove = 36;
inline constexpr int trackCap = 8000;
inline constexpr int largeMergedRowThreshold = 1000;
inline constexpr int largeSurfaceRowThreshold = 1500;

// Artist, album (localized, digits by value, case ignored), disc (absent = 1), track (absent = 0),
// title, id; a loaded track before an unloaded one; two unloaded ones by id.
bool compareMergedRepairRows(const MergedRepairRow& lhs, const MergedRepairRow& rhs, const RepairTracks& tracks);
QList<MergedRepairRow> sortedMergedRepairRows(const QList<MergedRepairRow>& rows, const RepairTracks& tracks);
// The sorted merged rows, then a filler for every applied and every loaded track without a row,
// all in row order.
QList<RepairDisplayRow> expandedRepairDisplayRows(const QList<MergedRepairRow>& rows, const QSet<qint64>& appliedTrackIds,
                                                  const RepairTracks& tracks);
// Sections by grouping key in code-point order, the "_" bucket last; the sort keys are made once
// per track, so this is the part of the landing worth running on a worker.
QList<RepairFixSectionModel> repairSections(const QList<MergedRepairRow>& rows, const QSet<qint64>& appliedTrackIds,
                                            const RepairTracks& tracks);

// Paging and collapse of one section.
QList<RepairDisplayRow> shownRows(const RepairFixSectionModel& section, const QSet<QString>& collapsedIds,
                                  const QHash<QString, int>& shownCounts);
// How many rows shownRows would give, without copying them.
int shownRowCount(const RepairFixSectionModel& section, const QSet<QString>& collapsedIds, const QHash<QString, int>& shownCounts);
int remainingRows(const RepairFixSectionModel& section, const QSet<QString>& collapsedIds, const QHash<QString, int>& shownCounts);
int increasedShownCount(const RepairFixSectionModel& section, const QHash<QString, int>& shownCounts);
int surfaceRowTotal(const QList<RepairFixSectionModel>& sections);
// Collapsed after an Analyze: the sections of more than 36 rows.
QSet<QString> collapsedAfterAnalyze(const QList<RepairFixSectionModel>& sections);
// The merged rows of the album, in row order; rows of unloaded tracks are left out.
QList<MergedRepairRow> repairRowsMatchingAlbum(const QList<MergedRepairRow>& sortedRows, const RepairTracks& tracks,
                                               const AlbumBrowseIdentity& album);

// The fetch step of a prefetch: the wanted tracks, their albums' tracks, the cap (the lowest ids
// win, wanted ones first), and the fill-up load. Failed reads add nothing. Any thread.
RepairPrefetchResult fetchRepairTracks(LibraryRepository& repository, const QSet<qint64>& wantedIds);

// The banners over the sections: none below both thresholds.
bool showsLargeWorkloadBanner(int mergedRowCount, int surfaceRowTotal);
QString largeWorkloadBannerExplanation(int mergedRowCount, int surfaceRowTotal);
QString cappedBannerText();

} // namespace MetadataFixRepairSections
} // namespace kavro
