// Which managed copy an import made from which library file, and how: returned by the importer and
// recorded by the repository once both files have track rows. A plain value, never serialised;
// any thread.
#pragma once

#include <QHashFunctions>
#include <QString>

#include "LibraryCore/Model/TrackImportEncodingProfile.h"

namespace kavro {

struct TrackImportLineageLink {
    QString sourcePath;      // tracks.path of the imported file's track
    QString destinationPath; // tracks.path of the managed copy's track
    TrackImportEncodingProfile encodingProfile;

    friend bool operator==(const TrackImportLineageLink&, const TrackImportLineageLink&) = default;
};

inline size_t qHash(const TrackImportLineageLink& link, size_t seed = 0) noexcept
{
    return qHashMulti(seed, link.sourcePath, link.destinationPath, link.encodingProfile);
}

} // namespace kavro
