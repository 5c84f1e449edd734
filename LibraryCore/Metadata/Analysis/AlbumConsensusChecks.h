// The rule that finds, among the tracks of one release (by indexed artist and album title), those
// whose album artist disagrees with what most of the release carries, and proposes the release's
// most common album artist and album spelling; a tie is reported for a manual pick. Also the
// consensus texts the compilation rule shares. Pure (the current locale aside); any thread.
#pragma once

#include <optional>
#include <QList>
#include <QSet>
#include <QString>

#include "LibraryCore/Metadata/Analysis/MetadataAnalysisCommon.h"

namespace kavro::MetadataAnalysis {

// comparisonFold without one leading "the" and white space ("The Beatles" is "beatles").
QString normalizedConsensusToken(QStringView text);
// The trimmed album, or the name of the folder holding the file when the album is blank.
QString albumTitleForConsensus(const Track& track);
// The trimmed album artist of the tags, else their trimmed artist, else the artist column as stored.
QString displayAlbumArtistForConsensus(const Track& track);
// Performer token (or "_" for a blank artist), U+001E, album token; empty when the album token is.
QString normalizedAlbumClusterKey(const Track& track);
QString humanReadableAlbumConsensusClusterLabel(const QString& clusterKey);

// One exact written form of a release's album title and album artist, both trimmed.
struct AlbumArtistRawPair {
    QString album;
    QString albumArtist;
    friend bool operator==(const AlbumArtistRawPair&, const AlbumArtistRawPair&) = default;
};
size_t qHash(const AlbumArtistRawPair& pair, size_t seed = 0) noexcept;

// The most common written form; of equally common ones the smallest album, then album artist, in text order.
std::optional<AlbumArtistRawPair> dominantRawAlbumArtistPair(const TrackRefs& tracks);

// At most one finding per cluster; the gate is accepted but not read (the driver calls the rule
// only when albumArtistAlbumConsensusConflict is allowed).
QList<MetadataFinding> albumArtistAlbumConsensusFindings(const QList<Track>& tracks, const QSet<qint64>& compilationFlaggedIds,
                                                         const KindGate& allows);

} // namespace kavro::MetadataAnalysis
