// One suggested or requested fix for one track: a narrow patch and an optional canonical patch.
// The unit in which metadata fixes travel, are merged, applied and audited. A plain value; any thread.
#pragma once

#include <optional>
#include <QJsonObject>
#include <QList>

#include "LibraryCore/Metadata/MetadataPatchEvidence.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Model/TrackMetadataPatch.h"
#include "LibraryCore/Model/TrackCanonicalTagPatch.h"
#include "LibraryCore/Model/TrackRecord.h"

namespace kavro {

struct MetadataPatchItem {
    qint64 trackId = 0;
    TrackMetadataPatch patch;
    std::optional<TrackCanonicalTagPatch> canonicalPatch;
    // What the proposing rule says each changed field rests on; MetadataPatchWitnessGate checks it.
    // Empty for the user's own edits.
    QList<MetadataPatchEvidence> evidence;

    friend bool operator==(const MetadataPatchItem&, const MetadataPatchItem&) = default;

    // Changes nothing: the narrow patch is empty (a prefetched JPEG alone asks for nothing) and the
    // canonical patch is absent or sets no facet. The track id takes no part. Such items are
    // dropped before an apply and not counted by findings.
    bool materiallyEmpty() const { return patch.isEmpty() && (!canonicalPatch || canonicalPatch->isEmpty()); }

    // The tags as the patch leaves them: the narrow patch, then the canonical patch (which wins where
    // both name a facet). A year set without a release date also replaces a release date of another
    // year by the year alone, so year and date never contradict each other after a fix.
    CanonicalTrackTags appliedTo(CanonicalTrackTags tags) const;

    // The row as the patch application leaves it: its canonical tags resolved, the narrow patch
    // (as it stands) and then the canonical patch applied, every hot column recomputed from the
    // tags and canonical_tags rewritten. Throws the JSON encoder's error.
    void applyTo(TrackRecord& record) const;

    // "trackId" and "patch" always written and required; "canonicalPatch" only when present (null or
    // missing reads as absent), "evidence" only when not empty. A failure inside either patch fails the item. Throws JsonDecodingError.
    QJsonObject toJson() const;
    static MetadataPatchItem fromJson(const QJsonObject& object);
};

size_t qHash(const MetadataPatchItem& item, size_t seed = 0) noexcept;

} // namespace kavro
