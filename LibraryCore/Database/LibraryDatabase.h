// The opened library database as the library services hold it: its connection pool (one writer,
// concurrent readers; one serial connection in memory). Created once per open library and shared
// by the repository and the other services for as long as the library is open; the connections
// close when the last holder lets go. Immutable; any thread.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <QString>

#include "LibraryCore/Database/DatabasePool.h"
#include "LibraryCore/Database/StoredValueKinds.h"

namespace kavro {

struct LibraryDatabase {
    // The database holds the pairing secrets of companion devices: the file, its journal files and
    // every copy made of it are readable by the owner only.
    static constexpr unsigned kDatabaseFileMode = 0600;

    explicit LibraryDatabase(std::shared_ptr<DatabasePool> pool) : dbWriter(std::move(pool)) {}
    ~LibraryDatabase();
    LibraryDatabase(const LibraryDatabase&) = delete;
    LibraryDatabase& operator=(const LibraryDatabase&) = delete;

    // Opens (creating when missing) the database file, runs the pending migrations and the schema
    // repair. The folder must exist. A hot journal a killed write left is rolled back first (one not
    // written for this file is kept aside unplayed: setAsideJournal); the
    // catalogue is held to our own (LibraryCatalogue: what else it holds is dropped before the
    // first write, after a copy of the file). A database from a newer build is refused untouched
    // (Migrator::refuseNewerDatabase). Any failure is thrown unchanged (DatabaseError, or what a
    // migration step threw) and no connection stays open. Blocks the calling thread.
    static std::shared_ptr<LibraryDatabase> open(const QString& databasePath);

    // Before anything writes to an existing file: refuses a newer build's (unless told not to, as the
    // repair is), rolls a hot journal back and drops what the catalogue holds that Kavro did not make
    // (after a copy of the file). Throws as open does; nothing for a missing file.
    // The passes that read every row (stored value kinds, the full-text index's own check) run only
    // when the file is not the one a Kavro open last closed cleanly (cleanCloseMarkPath); whether
    // they ran is told through wholeFileChecked.
    struct CatalogueCleanup;
    static std::optional<CatalogueCleanup> prepareExistingFile(const QString& databasePath, bool refuseNewer = true,
                                                               bool* wholeFileChecked = nullptr);

    // In the file's folder, written when a library open() opened is let go and the file holds no -wal:
    // which file it was (device, inode), its size, modification and change times and SQLite's
    // change counter. An open takes it away first; any write, copy, restore or crash fails the match.
    // Beside the file SQLite opens, whatever link names it; as text, lossy only for a folder whose
    // name is not UTF-8, which cleanCloseMarkFile names on its bytes.
    static QString cleanCloseMarkPath(const QString& databasePath);
    static QByteArray cleanCloseMarkFile(const QString& databasePath);

    // Why the file may not be opened as a library before anything opens it: a pipe or a device in
    // its place or in a side file's, or a name that is one of the folder's own records.
    static std::optional<QString> refusalOfLibraryFile(const QString& databasePath);
    static void refuseWhatIsNoLibraryFile(const QString& databasePath);

    // The file is there, its folder takes no new file (so no journal can be made beside it) and
    // nothing is owed to it from a journal: it can only be read as it stands.
    static bool readsAsStored(const QString& databasePath);
    // open() for the window: a file that readsAsStored, or one whose open meets a full disk with
    // nothing owed to it, is opened to be shown as it was last saved (storedOnly), every write refused.
    static std::shared_ptr<LibraryDatabase> openShowingStored(const QString& databasePath);

    // Why a -wal was kept aside, for the sentence that names it.
    enum class WalAside {
        anotherDatabase, // SQLite's own evidence speaks against it
        afterCleanClose, // the file stands as a Kavro close left it, with no -wal
        unreadable,      // not in SQLite's -wal form: SQLite would read nothing of it, or refuse the file
        fileWrittenSince, // the file was written after it, by what was not a checkpoint of it
    };

    // A -wal beside the file that SQLite would read into it though it is not the file's, or that is
    // not in SQLite's form at all (its header too short, or its magic, version, page size or checksum
    // wrong: SQLite reads none of it and overwrites it, or refuses to open the file), moved to
    // library.sqlite.other-wal-<UTC stamp> unread, before any connection opens the file: any -wal
    // beside a file that stands as a Kavro close left it (its clean-close mark matches; that close
    // left no -wal, so this one came after: copied from another copy of the library, or left by a
    // program killed before its close). Without the mark, SQLite's own evidence: its page size or
    // page 1 disagree with the file's header, or read through it the file is damaged, only while the
    // file alone reads sound (PRAGMA integrity_check), since a damaged header may be what disagrees.
    // Never while any process, this one included, has the file open. Where it went and why, or
    // nothing. Throws Error when the move fails. open() judges by the mark it takes, in the same
    // look; a close writes its mark from a look under the same lock on the folder.
    static std::optional<QString> setAsideAnotherFilesWal(const QString& databasePath, WalAside* why = nullptr);

    // The sentence that names a -wal setAsideAnotherFilesWal kept aside.
    static QString setAsideWalSentence(const QString& asidePath, WalAside why);
    // Why a hot rollback journal was kept aside, for the sentence that names it.
    enum class JournalAside {
        notThisFiles, // what it recorded is not this file as it was (page size, change counter, page 1)
        unproven,     // it records no page 1, and nothing ties it to this file
    };
    // The sentence that names a hot rollback journal open() did not play into the file (a file in
    // WAL mode keeps none; one whose page size, change counter or page count is not what the file
    // had; one nothing ties to the file), kept aside as library.sqlite.other-journal-<UTC stamp>.
    static QString setAsideJournalSentence(const QString& asidePath, JournalAside why = JournalAside::notThisFiles);

    // A fresh private in-memory database with the full schema and no rows.
    static std::shared_ptr<LibraryDatabase> openInMemoryForDiagnostics();

    // library.sqlite in the flavour folder; creates the flavour folder, Artwork and
    // Kavro Library/Music on the way. Throws StorageError.
    static QString databaseURLInApplicationSupport();

    // Copies a database file (the main file only, e.g. a backup before a reset) to a new file with
    // kDatabaseFileMode. False when the copy fails, the destination exists or the source is not a
    // regular file (a link is not followed); a partial copy is removed.
    static bool copyFileOwnerOnly(const QString& sourcePath, const QString& destinationPath);

private:
    // Writes the clean-close mark once the pool is let go: declared before dbWriter, so it is
    // destroyed after it.
    struct CleanCloseMark {
        QString databasePath; // empty: no mark (stored-only, in memory, or not opened by open())
        // The writer's PRAGMA data_version once the open had checked the file: it moves only when
        // another connection commits, so a write from outside while open leaves no mark.
        qint64 dataVersion = 0;
        ~CleanCloseMark();
    };
    CleanCloseMark closeMark;

public:
    const std::shared_ptr<DatabasePool> dbWriter;

    // The open read every row of the file (its value kinds, the full-text index whole): false when
    // the file was the one this Kavro last closed cleanly, or a new one.
    bool wholeFileChecked = false;
    // Such an open leaves the text columns no path is in to clearLateValues, called once the window
    // shows the library: a value there acts on nothing, and reading them was a third of the open.
    // It also holds the search index to the tracks' own words (built again where a track's differ).
    // After an open of the file last closed cleanly it reads every value (not the index), which no
    // mark can vouch for where bytes changed below the file system; that pass is owed nothing.
    // Until an owed pass has run no clean-close mark is written. Blocks; reads through a connection
    // of its own and clears what is of the wrong kind as the open does, after a copy of the file;
    // what it cleared, or nothing (also when the pass was taken already, here or on another thread).
    std::atomic<bool> lateValuesOwed = false;
    bool latePass = false; // an existing file opened by open()
    std::optional<CatalogueCleanup> clearLateValues();
    bool latePassPending() const { return latePass && !latePassTaken; }

private:
    StoredValueKinds::Pass pass() const;
    std::atomic<bool> latePassTaken = false;

public:

    // Triggers, views or expression indexes of the file's that Kavro did not make, dropped by open
    // before its first write, our tables whose text was someone else's, built again, and values of
    // the wrong kind, cleared; and the copy of the file kept beside it as it was.
    struct CatalogueCleanup {
        QString removed; // "67 triggers and 1 view"
        QString backupPath;
        int clearedValues = 0;
        QString firstClearedValue; // "the year of “Harbour 2”"
        friend bool operator==(const CatalogueCleanup&, const CatalogueCleanup&) = default;
    };
    std::optional<CatalogueCleanup> catalogueCleanup;
    // Where open() moved a -wal that is not the file's (not read into this one), and why.
    std::optional<QString> setAsideWal;
    WalAside setAsideWalWhy = WalAside::anotherDatabase;
    // Where open() moved a hot rollback journal that is not the file's, unplayed.
    std::optional<QString> setAsideJournal;
    JournalAside setAsideJournalWhy = JournalAside::notThisFiles;
    // The result code every write of a library shown as stored is refused with (SQLITE_READONLY, SQLITE_FULL).
    std::optional<int> storedOnly() const { return dbWriter->options().storedOnly; }
};

} // namespace kavro
