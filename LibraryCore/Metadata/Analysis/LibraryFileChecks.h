// The rules about the files behind the tracks: an album without cached artwork whose tracks lack
// embedded art while a cover file lies beside them, tracks that look like the same recording at
// different paths, album folders split over several artist texts, and tracks without a usable
// duration. Pure apart from the artwork rule's cover-file look-ups (read only); any thread.
#pragma once

#include <optional>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "LibraryCore/Metadata/Analysis/MetadataAnalysisCommon.h"
#include "LibraryCore/Tags/EmbeddedTagPayload.h"

namespace kavro::MetadataAnalysis {

// One finding at most for the album group. Not gated.
QList<MetadataFinding> artworkFindings(const QString& artist, const QString& album, const QString& key,
                                       const QSet<QString>& cachedKeys,
                                       const std::optional<QHash<qint64, EmbeddedTagPayload>>& embeddedSnapshotsByTrackId,
                                       const QSet<qint64>& embeddedRasterPresentTrackIds,
                                       const std::optional<QHash<qint64, QString>>& artworkBrowseAlbumStorageKeyByTrackId,
                                       const TrackRefs& albumTracks);

// Library-wide; not gated. The duplicate and split findings come in no defined order.
QList<MetadataFinding> libraryWideDuplicateFindings(const QList<Track>& tracks);
QList<MetadataFinding> splitAlbumFindings(const QList<Track>& tracks);
QList<MetadataFinding> zeroDurationFindings(const QList<Track>& tracks);

} // namespace kavro::MetadataAnalysis
