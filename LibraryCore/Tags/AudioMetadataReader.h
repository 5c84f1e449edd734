// The tag reader: turns one audio file into one ReadBundle (plain indexed values, artwork flag,
// canonical facets), and the merged reading the indexer stores, completed from the file's name
// and folders. Stateless; calls for different files run in parallel on any thread.
#pragma once

#include <QString>

#include "LibraryCore/Model/AudioMetadataReadBundle.h"

namespace kavro {

class MetadataItemSource;

namespace AudioMetadataReader {

// The years a tag's year may hold; anything outside reads as no year.
inline constexpr qint64 kYearMin = 1900;
inline constexpr qint64 kYearMax = 2100;

// The file's embedded tags, read through the source. Throws TagReadingError when the file's
// duration cannot be loaded (missing, unreadable or not media); a tag list that cannot be
// loaded only leaves the tag fields at their fall-backs.
ReadBundle read(const QString& filePath, const MetadataItemSource& source);
// The same through the production source (TagLib and libavformat).
ReadBundle read(const QString& filePath);

// read(), then missing and placeholder values filled from the path, the main texts trimmed and
// composed (NFC), and the Various Artists facets of a Various Artists release folder laid over
// the canonical enrichment. Throws as read() does, before the path is looked at. The folders at and above
// libraryRoot (the library folder the file was found in), when given, are not read.
ReadBundle readMergedWithPathInference(const QString& filePath, const MetadataItemSource& source,
                                       const QString& libraryRoot = {});
ReadBundle readMergedWithPathInference(const QString& filePath, const QString& libraryRoot = {});

} // namespace AudioMetadataReader
} // namespace kavro
