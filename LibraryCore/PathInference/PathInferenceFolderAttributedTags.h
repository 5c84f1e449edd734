// The canonical tags an "Artist - Album" release folder of remix files ("01. Remixer - Title (X
// Remix).mp3") implies: the folder names the release's artist, the file name the track's own artist
// and its remix credit. Indexing does not apply them on its own; the library analysis proposes them.
// Part of the stateless PathMetadataInference namespace; pure, never throws, any thread.
#pragma once

#include <optional>
#include <QString>
#include <QStringView>

#include "LibraryCore/Model/CanonicalTrackTags.h"

namespace kavro::PathMetadataInference {

// The whole tag set for the file, or none when the folder and file name do not follow that
// convention or the baseline artist is neither the folder's artist nor "Unknown Artist". The
// baseline title only vetoes: a title tag that reads as the whole file stem keeps its dash; the
// album takes no part; the other baselines pass through.
std::optional<CanonicalTrackTags> folderAttributedCanonicalTagsIfEligible(
    QStringView filePath, QStringView baselineTitle, QStringView baselineArtist, QStringView baselineAlbum,
    std::optional<qint64> baselineYear, std::optional<qint64> baselineTrack, std::optional<qint64> baselineDisc,
    const std::optional<QString>& baselineGenre, const std::optional<QString>& baselineComposer);

} // namespace kavro::PathMetadataInference
