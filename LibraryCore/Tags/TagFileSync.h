// What a file must be given so its tags hold what the library holds: the file is read as it is now,
// compared field by field with the library's values of the fields asked for, and only the fields it
// lacks or holds otherwise (and its format has a field for) make the write. Nothing to write means
// the file is not touched. Stateless; blocking file reads, so call it off the main thread.
#pragma once

#include <QStringList>

#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Model/TrackCanonicalTagPatch.h"
#include "LibraryCore/Model/TrackMetadataPatch.h"
#include "LibraryCore/Tags/MetadataItemSource.h"

namespace kavro::TagFileSync {

struct Write {
    TrackMetadataPatch patch;      // the eight narrow fields
    TrackCanonicalTagPatch facets; // the others, and the totals

    bool isEmpty() const { return patch.isEmpty() && facets.isEmpty(); }
};

// Every field key the writer can put into a file (the facade keys of the repair aggregation:
// "title", "artists", "track", "trackTotal", "label" ...).
const QStringList& writableKeys();

// The write that makes the file hold `wanted` in the fields `keys` names. A format without tag writes
// (FLAC, Ogg) gets none. Throws TagReadingError when the file cannot be read.
Write toHold(const QString& filePath, const CanonicalTrackTags& wanted, const QStringList& keys, const MetadataItemSource& source);

} // namespace kavro::TagFileSync
