// Which incoming music-index changes take effect: last writer wins, entity by entity, with fixed
// tie-breaks (later update time, then higher revision, then higher id). Stateless and pure; any
// thread. The change log's integration of a peer's batch is its caller.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "LibraryCore/Sync/MusicIndexChange.h"

namespace kavro {

struct MusicIndexMergeResult {
    QList<MusicIndexChange> applied; // in the order considered (ascending id)
    int skippedOlder = 0;            // the changes that did not take effect, ties included
    MusicIndexCursor newCursor;      // the highest id seen, base cursor included, never below 0

    friend bool operator==(const MusicIndexMergeResult&, const MusicIndexMergeResult&) = default;
};

namespace MusicIndexMerger {

// The kind's raw text, "/", and the id (track/42): what all versions of one entity share.
QString entityKey(MusicIndexEntityKind kind, const QString& id);

bool shouldApply(const MusicIndexChange& incoming, const std::optional<MusicIndexChange>& existing);

// Sorts the batch by id (stable) and decides each change against the current entry of its entity,
// an applied change becoming the current entry for those after it. The arguments are not changed.
MusicIndexMergeResult merge(const QList<MusicIndexChange>& incoming,
                            const QHash<QString, MusicIndexChange>& existingByEntityKey, MusicIndexCursor baseCursor);

} // namespace MusicIndexMerger

} // namespace kavro
