// Audits the tags of the audio files under one folder without the library: every file is read as
// indexing reads it (tags merged with path inference), becomes a track with an id by path order,
// and the whole library analysis runs over those tracks. The text report is tab-separated, one
// record a line. Writes nothing and reads no settings; any thread.
#pragma once

#include <functional>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "LibraryCore/Metadata/MetadataFinding.h"
#include "LibraryCore/Model/AudioMetadataReadBundle.h"
#include "LibraryCore/Model/Track.h"

namespace kavro {

struct FolderMetadataReadFailure {
    QString path;
    QString errorDescription;
    friend bool operator==(const FolderMetadataReadFailure&, const FolderMetadataReadFailure&) = default;

    // "path" and "errorDescription", both required; unknown keys ignored. Throws JsonDecodingError.
    QJsonObject toJson() const;
    static FolderMetadataReadFailure fromJson(const QJsonObject& object);
};
size_t qHash(const FolderMetadataReadFailure& failure, size_t seed = 0) noexcept;

struct FolderMetadataPlaceholderSummary {
    qint64 trackCount = 0;
    qint64 placeholderArtistCount = 0;
    qint64 placeholderAlbumCount = 0;
    qint64 placeholderArtistAndAlbumCount = 0;
    friend bool operator==(const FolderMetadataPlaceholderSummary&, const FolderMetadataPlaceholderSummary&) = default;

    // Tracks whose artist is exactly "Unknown Artist", whose album is exactly "Unknown Album", and both.
    static FolderMetadataPlaceholderSummary of(const QList<Track>& tracks);

    // The four counts under their field names, all required. Throws JsonDecodingError.
    QJsonObject toJson() const;
    static FolderMetadataPlaceholderSummary fromJson(const QJsonObject& object);
};
size_t qHash(const FolderMetadataPlaceholderSummary& summary, size_t seed = 0) noexcept;

namespace FolderMetadataAudit {

// At most this many files are read at once.
inline constexpr int maxReadsInFlight = 6;

// Reads one file; throws an Error for a file it cannot read.
using Reader = std::function<AudioMetadataReader::ReadBundle(const QString& path)>;

struct LoadedTracks {
    QList<Track> tracks; // by path, ids 1, 2, 3 …
    QList<FolderMetadataReadFailure> failures; // by path
    QHash<qint64, bool> embeddedArtworkByTrackId;
};
// The reader is the indexer's (tags merged with path inference) unless one is given.
LoadedTracks loadTracks(const QString& folder, const Reader& reader = {});

struct Result {
    qint64 audioFileCount = 0;
    QList<Track> tracks;
    QList<FolderMetadataReadFailure> failures;
    QList<MetadataFinding> findings;
    QHash<qint64, bool> embeddedArtworkByTrackId;
    FolderMetadataPlaceholderSummary placeholderSummary;
};
Result analyzeOnDiskFolder(const QString& folder, const Reader& reader = {});

// The report: seven BANNER lines, an INVALID line per failure, the PERTRACK header and a line per
// track, then FINDING, DETAILBEGIN, the detail and DETAILEND per finding. Lines joined by line
// feeds; file names and error texts are cleaned of tabs and line feeds so no record is split.
QString makeTextAuditLog(const QString& root, qint64 audioFileCount, const QList<Track>& tracks,
                         const QList<FolderMetadataReadFailure>& failures, const QList<MetadataFinding>& findings,
                         const QHash<qint64, bool>& embeddedArtworkByTrackId,
                         const std::optional<FolderMetadataPlaceholderSummary>& placeholderSummary);

// One line per value the findings' suggested patches would change: "PATCH", the finding kind, the
// file path, the facet key, the value before and after (as the fix window shows them), the risk
// and "yes"/"no" for auto-fix, tab-separated and cleaned as the report's cells are. Facets a patch
// names with the value already stored give no line.
QStringList patchLines(const QList<Track>& tracks, const QList<MetadataFinding>& findings);

// The same lines for what the album-folder consensus would change after indexing with the
// low-risk auto-fix on (kind "albumFolderConsensus", risk "low", auto-fix "yes"): artist, album
// and title of the tracks whose folder's other tracks agree on another spelling.
QStringList consensusPatchLines(const QList<Track>& tracks);

// "FINDS", the finding kind and the file path, tab-separated: one line per track a finding
// affects, whether or not it proposes a patch.
QStringList affectedTrackLines(const QList<Track>& tracks, const QList<MetadataFinding>& findings);

// The gaps of one track, in a fixed order: missing_year, missing_genre, missing_track_number,
// zero_duration, placeholder_artist, placeholder_album, no_embedded_artwork.
QStringList gapTags(const Track& track, bool hasEmbeddedArtwork);

} // namespace FolderMetadataAudit
} // namespace kavro
