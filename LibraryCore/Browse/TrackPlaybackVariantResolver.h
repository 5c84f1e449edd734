// Chooses, for each slot of an album, the copy to play (the user's per-slot override first, then the
// library-wide policy) and the copy whose tags represent the slot, and builds an album's play queue with
// exactly one track per slot. Stateless and pure; any thread.
#pragma once

#include <optional>
#include <QHash>
#include <QList>
#include <QString>

#include "LibraryCore/Browse/AlbumTrackSlot.h"
#include "LibraryCore/Browse/TrackPlaybackVariantPolicy.h"
#include "LibraryCore/Model/Track.h"

namespace kavro::TrackPlaybackVariantResolver {

// Override key -> id of the copy the user chose for that slot.
using OverrideTable = QHash<QString, qint64>;

// An override naming no variant of the slot (say, a deleted copy) is ignored. Throws kavro::Error for a
// slot without variants, which the grouping never builds.
Track preferredTrack(const AlbumTrackSlot& slot, std::optional<qint64> overrideTrackId,
                     TrackPlaybackVariantPolicy policy);
// One track per slot, in slot order.
QList<Track> playbackQueue(const QList<AlbumTrackSlot>& slots, const QString& albumKey,
                           const OverrideTable& overrides, TrackPlaybackVariantPolicy policy);
// The richest-tagged copy, earliest on ties. Throws kavro::Error for a slot without variants.
Track displayTrack(const AlbumTrackSlot& slot);
// albumKey + "|" + slotId. Slot ids contain "|" too, so keys are only ever compared whole.
QString overrideStorageKey(const QString& albumKey, const QString& slotId);

} // namespace kavro::TrackPlaybackVariantResolver
