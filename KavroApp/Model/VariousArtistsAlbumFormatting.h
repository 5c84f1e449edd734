// The compiled-by name and album artist shown for an album, picked from its tracks' tags the way the
// repository's album lists pick them: the greatest trimmed, non-blank value. Pure; any thread.
#pragma once

#include <optional>
#include <QList>
#include <QString>

#include "LibraryCore/Model/Track.h"

namespace kavro::VariousArtistsAlbumFormatting {

std::optional<QString> representativeCompiledBy(const QList<Track>& tracks);
std::optional<QString> representativeAlbumArtist(const QList<Track>& tracks);

} // namespace kavro::VariousArtistsAlbumFormatting
