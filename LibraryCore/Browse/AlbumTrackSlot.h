// One song position of an album with every copy of that song (its format variants), best copy first.
// Built by TrackAlbumVariantGrouping; the slot id is also the slot's part of a per-slot format override
// key. A plain value; any thread.
#pragma once

#include <QList>
#include <QString>

#include "LibraryCore/Model/Track.h"

namespace kavro {

struct AlbumTrackSlot {
    // Not guaranteed unique within an album: two different songs can yield the same id.
    QString id;
    // Never empty when built by the grouping; ordered best first.
    QList<Track> variants;

    friend bool operator==(const AlbumTrackSlot&, const AlbumTrackSlot&) = default;

    bool hasMultipleFormats() const noexcept { return variants.size() > 1; }
};

size_t qHash(const AlbumTrackSlot& slot, size_t seed = 0) noexcept;

} // namespace kavro
