/*
 * Decides a batch against a private copy of the current entries, so a change applied early in the
 * batch is the one later changes of the same entity have to beat. shouldApply makes each decision;
 * merge feeds it in id order and keeps the tally and the cursor.
 */
#include "LibraryCore/Sync/MusicIndexMerger.h"

#include <algorithm>

namespace kavro::MusicIndexMerger {

QString entityKey(MusicIndexEntityKind kind, const QString& id)
{
    return toText(kind) + u'/' + id;
}

bool shouldApply(const MusicIndexChange& incoming, const std::optional<MusicIndexChange>& existing)
{
    if (!existing)
        return true;
    if (incoming.updatedAt != existing->updatedAt)
        return incoming.updatedAt > existing->updatedAt;
    if (incoming.revision != existing->revision)
        return incoming.revision > existing->revision;
    // The test is strict, so a change that is already held does not apply twice: with time and
    // revision equal, id 8 replaces 7, but 7 against 7 is skipped.
    return existing->id < incoming.id;
}

MusicIndexMergeResult merge(const QList<MusicIndexChange>& incoming,
                            const QHash<QString, MusicIndexChange>& existingByEntityKey, MusicIndexCursor baseCursor)
{
    QList<MusicIndexChange> ordered = incoming;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const MusicIndexChange& a, const MusicIndexChange& b) { return a.id < b.id; });
    QHash<QString, MusicIndexChange> current = existingByEntityKey;
    MusicIndexMergeResult result;
    qint64 highest = baseCursor.changeId;
    for (const MusicIndexChange& change : ordered) {
        const QString key = entityKey(change.entityKind, change.entityId);
        const auto found = current.constFind(key);
        const std::optional<MusicIndexChange> existing =
            found == current.cend() ? std::nullopt : std::optional<MusicIndexChange>(*found);
        if (shouldApply(change, existing)) {
            current.insert(key, change);
            result.applied.append(change);
        } else {
            ++result.skippedOlder;
        }
        // Skipped changes move the cursor too: base 5, 6 applied and 9 skipped give 9.
        highest = std::max(highest, change.id);
    }
    result.newCursor = MusicIndexCursor{std::max<qint64>(highest, 0)};
    return result;
}

} // namespace kavro::MusicIndexMerger
