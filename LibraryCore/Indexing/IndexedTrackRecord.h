// The track row an indexing run makes from one merged tag reading. Pure; any thread.
#pragma once

#include <optional>
#include <QString>

#include "LibraryCore/Model/AudioMetadataReadBundle.h"
#include "LibraryCore/Model/TrackRecord.h"

namespace kavro::IndexedTrackRecord {

// A new row from one merged tag reading: canonical tags completed from the title and the folder
// layout and projected onto the hot columns, with the browse grouping artist those tags give (absent
// when the tags could not be stored). Never fails; reads only the path's folder names, and
// none at or above libraryRoot (the library folder the file was found in) when given.
TrackRecord fromMergedPathInferenceRead(const QString& path, std::optional<qint64> libraryFolderId,
                                        const AudioMetadataReader::ReadBundle& meta, const QString& libraryRoot = {});

} // namespace kavro::IndexedTrackRecord
