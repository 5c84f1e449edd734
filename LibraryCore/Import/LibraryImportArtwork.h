// Cover art that follows a file into the managed folder: the source folder's cover image copied
// beside the copy, and the source's artwork embedded into a transcoded copy (a transcode carries no
// pictures). Neither ever fails an import: errors are swallowed, a failed embed is logged.
// Stateless; the importer's worker thread.
#pragma once

#include <optional>
#include <QString>

namespace kavro::LibraryImportArtwork {

// The best cover beside the source (or one folder up) goes to "cover.jpg" in the destination's
// folder when that is free, else under its own name when that is free; nothing is overwritten.
void copySiblingCoverIfPresent(const QString& sourceAudio, const QString& destinationAudio);
// The same with the cover already looked up (an import looks once per source folder); returns the
// file it made, if any.
std::optional<QString> copyCoverBeside(const std::optional<QString>& cover, const QString& destinationAudio);
// The source's embedded artwork, else its folder's cover as JPEG, embedded into the destination when
// it has none. A failed tag write leaves the destination as it was and logs one line.
void embedFromSourceIfPresent(const QString& sourceAudio, const QString& destinationAudio);

} // namespace kavro::LibraryImportArtwork
