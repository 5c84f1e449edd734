// Stand-in: the library's read interface, only the operation artwork warming calls.
#pragma once

#include <utility>
#include <QList>
#include <QStringList>

namespace kavro {

struct ArtworkKey;

class LibraryReading {
public:
    virtual ~LibraryReading() = default;
    virtual QList<std::pair<ArtworkKey, QStringList>> sortedAlbumArtworkPathsPerAlbum() = 0;
};

} // namespace kavro
