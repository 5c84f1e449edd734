// Folds the tracks of one album into slots, one per song position, each holding every copy of that song:
// the same recording in several formats side by side, or a managed import copy with its source.
// Pure computation over records the caller loaded (no database, no state); any thread. Compares all
// pairs, so callers pass one album at a time.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include "LibraryCore/Browse/AlbumTrackSlot.h"
#include "LibraryCore/Model/Track.h"

namespace kavro::TrackAlbumVariantGrouping {

// Slots in the order of each group's earliest input track; that track names the slot. Variants are
// ordered best first. A duration that is not finite or cannot be rounded to a 64-bit integer counts
// as unknown, like 0.
QList<AlbumTrackSlot> slots(const QList<Track>& tracks);

// Whether two tracks are copies of one song (the pairwise rule; grouping closes it transitively). Two
// tracks naming different artists are copies only as one file saved beside the other under its name.
bool shouldMerge(const Track& a, const Track& b);

// Titles that may name the same song: either blank, equal, one a prefix of the other, or the same
// non-empty set of word tokens (after trimming, diacritic folding and lower-casing).
bool titlesCompatible(QStringView a, QStringView b);

} // namespace kavro::TrackAlbumVariantGrouping
