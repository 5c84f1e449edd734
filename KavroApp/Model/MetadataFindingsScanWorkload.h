// The body of a metadata findings scan, run on a worker thread: loads the scope's tracks, gathers
// what the artwork rule needs (cached album keys, embedded-tag snapshots, a live picture check of
// one file per album without known artwork), runs the library analyzer and reports progress through
// the relay. Writes nothing. Stateless; any worker thread.
#pragma once

#include <functional>
#include <optional>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <memory>

#include "KavroApp/Model/MetadataScanProgressRelay.h"
#include "LibraryCore/Metadata/MetadataFinding.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/MusicBrainz/MusicBrainzFixRules.h"

namespace kavro {

class LibraryRepository;
class Sleeper;

namespace MetadataFindingsScanWorkload {

inline constexpr qsizetype liveArtworkProbeTrackThreshold = 8000;
inline constexpr qsizetype maxArtworkProbeTargets = 2000;
inline constexpr qsizetype artworkProbeConcurrency = 6;

struct Result {
    QList<MetadataFinding> findings;
    qint64 trackCount = 0;
    qint64 embeddedSnapshotCount = 0;
    double loadTracksMs = 0;
    double artworkAlbumKeysMs = 0;
    double fetchEmbeddedSnapshotsMs = 0;
    double analyzeMs = 0;
    double totalMs = 0;
    qint64 musicBrainzRemainingEligible = 0;
    // Of those, the searches of this batch that failed (the rest the cap kept out).
    qint64 musicBrainzFailedLookups = 0;
    // The lookups stopped for connection problems (MusicBrainz unreachable).
    bool musicBrainzPaused = false;
};

struct Scope {
    bool full = true;
    QSet<qint64> folderIds;
    bool includeOrphans = false;
    std::optional<QSet<MetadataFindingKind>> kindsForScan;
    bool musicBrainzLookupEnabled = false;
    QString musicBrainzUserAgent;
    // Read from the settings when the scan starts.
    MusicBrainzFixRules musicBrainzRules;
    QUrl musicBrainzBaseUrl;
    // The client's waits; the model cancels it when it goes, so quitting never waits out a pause.
    std::shared_ptr<Sleeper> musicBrainzSleeper;
};

// Whether the audio file carries an embedded picture; never throws.
using ArtworkProbe = std::function<bool(const QString& path)>;
// The production probe: the tag reader's embedded-raster test.
bool fileHasEmbeddedRasterArtwork(const QString& path);

// Throws the repository's errors and MetadataAuditScopeError above 40,000 tracks.
Result run(LibraryRepository& repository, const Scope& scope, MetadataScanProgressRelay& progress,
           const ArtworkProbe& probe = fileHasEmbeddedRasterArtwork);

// The first track of every album that has neither cached artwork nor a known embedded picture, in
// track order. The album key is the track's browse key, else its own artist and album.
QList<Track> representativeEmbeddedArtworkProbeTargets(const QList<Track>& tracks, const QSet<QString>& cachedAlbumKeys,
                                                       const QHash<qint64, QString>& browseArtworkStorageKeyByTrackId,
                                                       const QSet<QString>& albumKeysWithKnownEmbeddedRaster);

} // namespace MetadataFindingsScanWorkload
} // namespace kavro
