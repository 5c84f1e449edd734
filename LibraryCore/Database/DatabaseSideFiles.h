// What SQLite's own evidence says of a database file and the -wal and -shm beside it, never file
// times or names alone. POSIX locks belong to a process and a file, and any close of any descriptor
// of the file drops all of them: so nothing here opens the database file or its -shm by name while
// this process may hold them; the file's bytes are read through an open connection's own handle
// and other processes' locks are read from /proc/locks. Any thread.
#pragma once

#include <functional>
#include <optional>
#include <QByteArray>
#include <QString>

struct sqlite3;

namespace kavro::DatabaseSideFiles {

// Another process holds a lock on the file or its -shm (SQLite's readers and writers do for as long
// as they have the file open): nothing of its side files is deleted, checkpointed or recovered
// meanwhile. Without /proc/locks, F_GETLK on a descriptor of the file's own (which drops this
// process's locks on it: only for callers holding no connection to the file).
bool heldByAnotherProcess(const QString& databasePath);
// No process, this one included, holds a lock on the file or its side files; false when
// /proc/locks cannot say.
bool heldByNoProcess(const QString& databasePath);
// The file has more names than one (hard links), and another process holds it through a name
// whose -shm is not this one's: SQLite keeps a -wal and -shm per name, so a second writer through
// this name would never see that one's commits. False when /proc/locks cannot say.
bool heldThroughAnotherName(const QString& databasePath);

// A file opened through SQLite alone, to read its bytes: immutable and read-only (no journal, no
// lock, nothing read until asked), so its close keeps this process's locks on the file, which a
// close of a descriptor of our own would drop. No handle when SQLite cannot open the path.
class FileThroughSqlite {
public:
    explicit FileThroughSqlite(const QString& path);
    ~FileThroughSqlite();
    FileThroughSqlite(const FileThroughSqlite&) = delete;
    FileThroughSqlite& operator=(const FileThroughSqlite&) = delete;
    sqlite3* handle() const noexcept { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// Bytes of the main file through the connection's own descriptor.
std::optional<QByteArray> mainFileBytes(sqlite3* db, qint64 offset, qint64 length);
// The main file as it stands, through the connection's descriptor, into a new owner-only file;
// false (nothing left behind) when the copy fails or the destination exists.
bool copyMainFile(sqlite3* db, const QString& destinationPath, unsigned mode);

// Whether the -wal at walPath is the one the connection has open: its header and size read by
// name are the header and size SQLite's own handle reads. False when the connection has no -wal.
bool isConnectionsWal(sqlite3* db, const QByteArray& walPath);

// A -wal as it is read: its size and first 32 bytes (its salts and checksum among them).
struct WalSeen {
    qint64 size = 0;
    QByteArray header;
    friend bool operator==(const WalSeen&, const WalSeen&) = default;
};
// The -wal the connection has open, through SQLite's own handle; size 0 when it has none open, -1
// when its size cannot be read.
WalSeen connectionsWal(sqlite3* db);

// A -wal SQLite would read into the main file whose header bytes (the first 100) are given: its
// header checksums and salts hold, and what it says of the file agrees with the file (the page
// size; and a page 1 it carries has a change counter and a schema cookie no older than the file's,
// the first it carries a counter at most one past the file's).
// None when its header holds but no whole transaction follows it (SQLite's own after a kill inside
// a transaction); unreadable when its header is not one SQLite writes (shorter than a header, or
// its magic, version, page size or checksum wrong), which SQLite reads as empty or, for a version
// it does not know, refuses the file for.
enum class WalEvidence { none, thisFile, anotherFile, unreadable };
WalEvidence walEvidence(const QByteArray& mainHeader, const QByteArray& wal);

// Whether what the main file holds is explained by this -wal, its own. filePage gives page n of the
// file as it stands (pageSize bytes). The -shm, where it indexes this -wal (a process killed with it
// open leaves it), says how far checkpoints went: each page a finished one copied must be held as it
// left it, else something that did not read this -wal wrote the file since. File times prove
// nothing (a touch, a copy in another order); only where the file was written after the -wal's
// last write and has another name (a hard link, through which a program keeps a -wal of its own)
// must that write be a checkpoint of this one: with the -shm, one begun; without it, at least one
// of the -wal's committed pages held as the -wal has it.
bool walExplainsFile(const QByteArray& wal, const std::optional<QByteArray>& shm, bool writtenSinceWithAnotherName,
                     const std::function<std::optional<QByteArray>(quint32 page, quint32 pageSize)>& filePage);

} // namespace kavro::DatabaseSideFiles
