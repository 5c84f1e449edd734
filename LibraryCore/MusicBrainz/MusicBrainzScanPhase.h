// The MusicBrainz step of Analyze: looks an album-aware batch of the scan's tracks up one request at
// a time, remembers within the batch what it already fetched, hands every looked-up track to its
// caller at once (which saves it), stops after five failed searches in a row, and reports progress
// after every track. Touches neither the database nor the settings. Runs in the caller's thread.
#pragma once

#include <functional>
#include <optional>
#include <QHash>
#include <QList>
#include <QSet>

#include "LibraryCore/Metadata/MetadataFinding.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/MusicBrainz/MusicBrainzFixRules.h"
#include "LibraryCore/MusicBrainz/MusicBrainzScanProgress.h"
#include "LibraryCore/MusicBrainz/MusicBrainzWS2Client.h"

namespace kavro {

class Clock;

namespace MusicBrainzScanPhase {

inline constexpr qint64 consecutiveFailurePauseThreshold = 5;

struct Result {
    QList<MetadataFinding> findings;
    QList<qint64> lookedUpTrackIds;
    QHash<qint64, QString> recordingMBIDsByTrackId;
    qint64 remainingEligibleAfterBatch = 0;
    qint64 networkLookups = 0;
    qint64 failedLookups = 0;
    bool pausedForConnectionProblems = false;
};

using ProgressHandler = std::function<void(const MusicBrainzScanProgress&)>;
using LookupSucceeded =
    std::function<void(qint64 trackId, const std::optional<QString>& recordingMBID, const QList<MetadataFinding>& findings)>;

struct Options {
    MusicBrainzDetailFetching* detailFetching = nullptr;
    ProgressHandler onProgress;
    LookupSucceeded onLookupSucceeded;
    // Wall-clock time for the elapsed seconds; the system clock when absent.
    const Clock* clock = nullptr;
    // Checked at the start of each track.
    std::function<bool()> isCancelled;
};

// Never throws.
Result enrichDetailed(const QList<Track>& tracks, MusicBrainzRecordingSearching& searching, const MusicBrainzFixRules& rules,
                      const QSet<qint64>& excludingTrackIds, const Options& options = {});
QList<MetadataFinding> enrich(const QList<Track>& tracks, MusicBrainzRecordingSearching& searching,
                              const MusicBrainzFixRules& rules, const QSet<qint64>& excludingTrackIds, const Options& options = {});

// The notice after a failed search; consecutiveFailures counts this one.
QString connectionNotice(const std::exception& error, qint64 consecutiveFailures);
QString pauseText();
// The note after an Analyze that left eligible tracks (remainingEligible, as a Result counts them):
// the pause; or the tracks the lookup cap kept out of the batch, then the searches that failed
// (tracks MusicBrainz does not know, or could not be asked about), which the next Analyze tries
// again. Empty when nothing is left.
QString afterBatchNote(qint64 remainingEligible, qint64 failedLookups, bool paused);

} // namespace MusicBrainzScanPhase
} // namespace kavro
