// One suggested or requested fix for one track: a narrow patch and an optional canonical patch.
// The unit in which metadata fixes travel, are merged, applied and audited. A plain value; any thread.
#pragma once

#include <optional>
#include <QJsonObject>

#include "LibraryCore/Model/TrackMetadataPatch.h"
#include "LibraryCore/Model/TrackCanonicalTagPatch.h"

namespace kavro {

struct MetadataPatchItem {
    qint64 trackId = 0;
    TrackMetadataPatch patch;
    std::optional<TrackCanonicalTagPatch> canonicalPatch;

    friend bool operator==(const MetadataPatchItem&, const MetadataPatchItem&) = default;

    // "trackId" and "patch" always written and required; "canonicalPatch" only when present (null or
    // missing reads as absent). A failure inside either patch fails the item. Throws JsonDecodingError.
    QJsonObject toJson() const;
    static MetadataPatchItem fromJson(const QJsonObject& object);
};

size_t qHash(const MetadataPatchItem& item, size_t seed = 0) noexcept;

} // namespace kavro
