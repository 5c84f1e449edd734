// What one batch upsert of track rows reports to the indexer: how many rows it saved and every album
// title those rows had before and after the write, so only those albums are re-faceted. A plain value.
#pragma once

#include <QSet>
#include <QString>

namespace kavro {

struct UpsertTracksBatchResult {
    qint64 savedCount = 0;
    QSet<QString> touchedAlbumTitles;

    friend bool operator==(const UpsertTracksBatchResult&, const UpsertTracksBatchResult&) = default;
};

} // namespace kavro
