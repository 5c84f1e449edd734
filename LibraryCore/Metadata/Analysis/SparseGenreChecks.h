// The rules that fill empty genres from related tracks: from the album when every tagged track of
// it agrees on one genre, else from the artist's clear majority genre across the scan. The album
// rule takes precedence: the tracks it covers are left out of the artist rule. Pure (the current
// locale aside); any thread.
#pragma once

#include <optional>
#include <functional>
#include <QList>
#include <QSet>
#include <QString>

#include "LibraryCore/Metadata/Analysis/MetadataAnalysisCommon.h"

namespace kavro::MetadataAnalysis {

struct DominantGenre {
    QString display;  // the winning genre as first met, trimmed
    int winnerCount = 0;
    int substantiveCount = 0;
    friend bool operator==(const DominantGenre&, const DominantGenre&) = default;
};

// The genre a strict majority (and at least two) of three or more substantively tagged tracks share,
// by the given key; none on a tie for first place.
std::optional<DominantGenre> dominantSubstantiveGenreAmongTracks(const TrackRefs& tracks,
                                                                 const std::function<QString(QStringView)>& normalize);

// At most one finding. Not gated.
QList<MetadataFinding> sparseGenreSuggestedFromAlbumPeersFindings(const QString& artist, const QString& album,
                                                                  const TrackRefs& tracks, const QString& key);
// By id in text order. Not gated.
QList<MetadataFinding> sparseGenreSuggestedFromArtistPeersFindings(const QList<Track>& tracks,
                                                                   const QSet<qint64>& excludeTrackIds);
// The same over album groups the caller already made of the tracks.
QList<MetadataFinding> sparseGenreSuggestedFromArtistPeersFindings(const QList<Track>& tracks, const QList<AlbumGroup>& groups,
                                                                   const QSet<qint64>& excludeTrackIds);

} // namespace kavro::MetadataAnalysis
