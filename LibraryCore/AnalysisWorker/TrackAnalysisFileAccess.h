// Opens a queued track for analysis: looks up the library folder that holds it (the folder's access
// scope is a no-op here), checks the file is there and runs the analyser on it. Any thread.
#pragma once

#include <optional>
#include <QString>

#include "LibraryCore/Analysis/TrackAnalysisTypes.h"

namespace kavro {

class LibraryRepository;

namespace TrackAnalysisFileAccess {
// Throws the folder lookup's error, TrackAnalysisError::unreadableFile (nothing at the path, or a
// folder), or whatever the analyser throws.
TrackAnalysisFeatures analyze(const LibraryRepository& repository, const QString& path,
                              const std::optional<QString>& genre, TrackAnalyzer& analyzer);
// The path with "~" expanded and "." and ".." and repeated separators removed.
QString standardizedPath(const QString& path);
} // namespace TrackAnalysisFileAccess

} // namespace kavro
