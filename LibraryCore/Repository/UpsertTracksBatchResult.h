// What one batch upsert of track rows reports to the indexer: how many rows it saved and every album
// title those rows had before and after the write, so only those albums are re-faceted, and the ids
// of the rows left without browse keys (written, or still lacking them), so their keys can be given
// ahead of the run's finish. A plain value.
#pragma once

#include <QList>
#include <QSet>
#include <QString>

namespace kavro {

struct UpsertTracksBatchResult {
    qint64 savedCount = 0;
    QSet<QString> touchedAlbumTitles;
    QList<qint64> keylessTrackIds;

    friend bool operator==(const UpsertTracksBatchResult&, const UpsertTracksBatchResult&) = default;
};

} // namespace kavro
