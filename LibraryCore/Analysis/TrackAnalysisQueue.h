// The track_analysis rows as the background analysis queue: every indexed track has at most one,
// which is at once its queue entry and its stored result. For now only the step the batch upsert
// runs for every saved track. Stateless; runs on the caller's connection, inside its transaction.
#pragma once

#include <optional>
#include <utility>
#include <QList>
#include <QString>

#include "LibraryCore/Analysis/TrackAnalysisTypes.h"
#include "LibraryCore/Database/Connection.h"

namespace kavro {

struct EmbeddedFileFingerprint;

struct TrackAnalysisQueue {
    // Rows of older versions go back to the queue when their track is saved again.
    static constexpr int analysisVersion = TrackAnalysisPipeline::analysisVersion;

    // Makes sure the track has its row: a missing one is inserted pending; one whose file
    // fingerprint or version is stale is reset to pending with its facets cleared; any other row
    // stays as it is. Stats the file (inside the caller's transaction); a missing file is no error.
    // Throws DatabaseError.
    static void ensureTrackAnalysisRow(Connection& db, qint64 trackId, const QString& path);
    // The same for many tracks in a few statements, each with the fingerprint key of its file as
    // the caller took it (the indexer's readers, when they opened the file).
    static void ensureTrackAnalysisRows(Connection& db, const QList<std::pair<qint64, QString>>& tracksAndFingerprints);

    // The key of the file as it is now, as stored in the rows: its fingerprint (path, size,
    // modification time) and its change stamp (status change time, inode). The facets depend on
    // the fingerprint only; a changed stamp alone means the file may hold other tags.
    static QString fileKey(const QString& path);
    static QString fileKey(const EmbeddedFileFingerprint& file);
    // fileKey, absent when the file's size or modification time cannot be read, so that an
    // unreadable file never passes for unchanged.
    static std::optional<QString> knownFileFingerprint(const QString& path);
    static std::optional<QString> knownFileFingerprint(const EmbeddedFileFingerprint& file);
    // True when the track's row holds the file's fingerprint as it is now: the file has not
    // changed since the track was last saved. Throws DatabaseError.
    static bool fileUnchangedSinceSaved(Connection& db, qint64 trackId, const QString& path);
    // The same against the fingerprint the caller took of the file.
    static bool fileUnchangedSinceSaved(Connection& db, qint64 trackId, const EmbeddedFileFingerprint& file);
    // True when the file's path, size and modification time are those saved and only its change
    // stamp moved (a chmod, a copy put back in its place, or a retag that put size and time back).
    static bool onlyChangeStampMovedSinceSaved(Connection& db, qint64 trackId, const EmbeddedFileFingerprint& file);
    // The stored keys of the tracks whose paths go from the old folder to the new one, the folder
    // having moved on disk: each names the new path and keeps its size and modification time, so
    // the next scan takes the file for the one saved and the row keeps what the library says about
    // it. The change stamp goes: a move to another disk gives every file a new inode and status
    // time. Inside the caller's write, before the tracks' paths change. Throws DatabaseError.
    static void followFolderMove(Connection& db, const QString& oldFolderBelow, const QString& oldFolderEnd,
                                 const QString& newFolderBelow);
    // The size and modification time a key holds for the file at `path`; empty when the key is
    // another path's (or none).
    static QString contentBeyondPath(const QString& key, const QString& path);
};

} // namespace kavro
