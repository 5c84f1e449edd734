// What a file must be given to take one change: the file is read as it is now, the change is laid
// over the file's own tags, and only the fields the change names that the file lacks or holds
// otherwise (and its format has a field for) make the write. What the library holds beside the file
// (a value guessed from a folder or a file name, an edit kept in the library alone) never reaches it.
// Nothing to write means the file is not touched. Stateless; blocking file reads, so call it off the
// main thread.
#pragma once

#include <functional>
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

// The tags the change leaves when it is given the file's own tags.
using Change = std::function<CanonicalTrackTags(CanonicalTrackTags)>;

// The write that makes the file hold what `change` makes of its tags, in the fields `keys` names. A
// format without tag writes (FLAC, Ogg) gets none. Throws TagReadingError when the file cannot be read.
Write ofChange(const QString& filePath, const Change& change, const QStringList& keys, const MetadataItemSource& source);

} // namespace kavro::TagFileSync
