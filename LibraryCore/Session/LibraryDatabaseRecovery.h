// Repair of the library database file in place (keeps every row), and the replacement of a file
// that can no longer be read (backed up first; the rows that can still be read are carried over).
// Both run synchronously on the caller's thread with connections of their own; nothing else may
// write the file meanwhile (the application releases its library first). Progress goes to an
// optional callback on the calling thread. Stateless.
#pragma once

#include <functional>
#include <optional>
#include <QList>
#include <QString>

#include "LibraryCore/Repository/LibraryHealthReport.h"
#include "LibraryCore/Session/LibraryDatabaseSalvage.h"
#include "LibraryCore/Support/Error.h"

namespace kavro {

struct LibraryDatabaseRecoveryResult {
    enum class Step {
        ensuredLibraryFolderSchema,
        ensuredBrowseDisplayArtistColumn,
        ensuredBrowseEntityTables,
        reconciledMigrationRecords,
        ranMigrations,
        migrationRunFailed,
        rebuiltBrowseDisplayArtists,
        rebuiltBrowseForeignKeys,
        relinkedTracksToFolders,
        backedUpCorruptDatabase,
        removedUnreadableDatabaseFile,
        clearedArtworkCache,
        createdFreshDatabase,
        skippedBrowseRebuildAlreadyHealthy,
        // The replacement carried over rows it could still read from the backup.
        salvagedReadableRows,
    };

    QList<Step> stepsCompleted;
    std::optional<QString> migrationError;
    LibraryHealthReport healthAfter;
    // Tracks carried over into the replacement database (salvagedReadableRows).
    qint64 salvagedTrackCount = 0;
    // Per table, what the replacement kept of the damaged file and what it knows was lost.
    QList<LibrarySalvagedTable> salvagedTables;
    // Library folders made again from the paths of the tracks that named them.
    QList<LibraryRecreatedFolder> recreatedFolders;
    // Where the damaged file was backed up to, when it was.
    std::optional<QString> backupPath;

    bool succeeded() const;
    QString userSummary() const;
    QString technicalReport() const;

    friend bool operator==(const LibraryDatabaseRecoveryResult&, const LibraryDatabaseRecoveryResult&) = default;
};

QString toText(LibraryDatabaseRecoveryResult::Step step);

struct LibraryDatabaseRecoveryProgress {
    enum class Phase {
        preparingSchema,
        runningMigrations,
        rebuildingBrowseArtists,
        rebuildingBrowseLinks,
        relinkingFolders,
        verifying,
        reopeningLibrary,
        replacingDatabaseFile,
        skippedAlreadyHealthy,
        finished,
    };

    LibraryDatabaseRecoveryProgress() = default;
    // Stores the larger of totalSteps and 1.
    LibraryDatabaseRecoveryProgress(Phase phase, int completedSteps, int totalSteps, std::optional<qint64> trackCount = std::nullopt,
                                    std::optional<int> folderIndex = std::nullopt, std::optional<int> folderCount = std::nullopt,
                                    double elapsedSeconds = 0, std::optional<double> estimatedRemainingSeconds = std::nullopt);

    Phase phase = Phase::preparingSchema;
    int completedSteps = 0;
    int totalSteps = 1;
    std::optional<qint64> trackCount;
    std::optional<int> folderIndex; // 1-based
    std::optional<int> folderCount;
    double elapsedSeconds = 0;
    std::optional<double> estimatedRemainingSeconds;

    double fractionComplete() const;
    QString phaseLabel() const;
    // "Step 5 of 5 · <label> · 22,345 tracks · 12s elapsed" (grouping of the default locale).
    QString statusLine() const;
    // 42s, 2m, 2m 5s; below 5 s reads 5s.
    static QString formattedDuration(double seconds);

    friend bool operator==(const LibraryDatabaseRecoveryProgress&, const LibraryDatabaseRecoveryProgress&) = default;
};

QString toText(LibraryDatabaseRecoveryProgress::Phase phase);

// A replacement refused before anything was deleted: the damaged file could not be backed up first,
// or another program has the file open (its -wal and -shm are its own live state).
class LibraryDatabaseRecoveryError : public Error {
public:
    enum class Kind { backupFailed, heldByAnotherProgram };
    explicit LibraryDatabaseRecoveryError(Kind kind, QString path);
    // The error as already worded, naming its files as the user does.
    struct Worded {
        QString sentence;
    };
    LibraryDatabaseRecoveryError(Kind kind, Worded worded);
    Kind kind() const noexcept { return m_kind; }
    std::optional<QString> userFacingDescription() const override;

private:
    Kind m_kind;
};

namespace LibraryDatabaseRecovery {

using ProgressCallback = std::function<void(const LibraryDatabaseRecoveryProgress&)>;

// Repairs the file in place. Throws when the file cannot be opened or a read or write outside the
// migration runs fails (a damaged file usually ends here); migration failures go into the result.
LibraryDatabaseRecoveryResult recover(const QString& databasePath, const ProgressCallback& reportProgress = {});

// Another program (sqlite3, a backup tool, a second Kavro) has the file open: its -wal and -shm are
// its own live state, and nothing of the file is recovered, moved or deleted under it. Throws
// LibraryDatabaseRecoveryError (heldByAnotherProgram) then; reads /proc/locks only.
void refuseWhileHeldElsewhere(const QString& databasePath);

// Backs the file and its -wal up as library.sqlite.corrupt-<UTC stamp>[-n][-wal] (a name no earlier
// backup holds), builds a fresh database beside it with the rows the backup still yields, and only
// when that is complete puts it in place of the file (side files and the Artwork folder beside it
// go). A run cut short leaves the damaged file in place or a complete replacement that
// finishInterruptedReset installs. Throws LibraryDatabaseRecoveryError (nothing deleted) when the
// file is held elsewhere or the backup fails, and the error of a failed deletion or open.
// A library file that is a link is replaced where it names (the link stays); the artwork cache
// cleared is artworkFolder, by default the Artwork folder beside the path as given (the link).
LibraryDatabaseRecoveryResult resetUnreadableDatabase(const QString& databasePath, const ProgressCallback& reportProgress = {},
                                                      const QString& artworkFolder = {});

struct InterruptedReset {
    enum class State {
        none,        // no replacement was cut short
        finished,    // a complete replacement was put in place now
        interrupted, // cut short before the replacement was complete; the damaged file is still in place
    };
    State state = State::none;
    std::optional<QString> backupPath; // the backup the cut-short run made
    std::optional<QString> error;      // why a complete replacement could not be put in place
    // A replacement beside the file that no run of ours left for it: why it was not used and the
    // name it was moved aside to, as a sentence. The library stays as it was.
    std::optional<QString> refusedReplacement;
};

// At launch, before the file is opened: an empty file (with no -wal that holds anything) is no
// library; it is renamed aside as a damaged file's backup is, so a new one is started beside it.
// The name it was given, or nothing when the file is not empty or missing. Never throws.
std::optional<QString> setAsideEmptyDatabase(const QString& databasePath);

// At launch, before the file is opened: finishes a replacement that was cut short once it was
// complete, clears the leftovers of one that was not, and says which happened. A replacement is
// installed only over the file its run backed up; any other is moved aside and named.
InterruptedReset finishInterruptedReset(const QString& databasePath, const QString& artworkFolder = {});

// Reads every page of an existing file through a read-only connection and says what is damaged:
// SQLite's message, the sentence for something other than a file in a side file's place (which the
// open would give), or nothing for a sound or missing file. The quick check reads every page's
// structure; the full one also holds each index to its table's rows, which is how a page of a
// long value that was written over (a zeroed overflow page) shows. Writes nothing, so it can run
// before anything opens the file for writing. Never throws.
enum class DamageCheck { quick, full };
std::optional<QString> damageOf(const QString& databasePath, DamageCheck check = DamageCheck::quick);

bool isCorruptOrUnreadableDatabaseMessage(QStringView text);
bool isCorruptOrUnreadableDatabaseError(const std::exception& error);

} // namespace LibraryDatabaseRecovery

} // namespace kavro
