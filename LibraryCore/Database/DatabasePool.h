// The library database's connections: one writer connection serialised by a mutex and up to N
// reader connections that run concurrently with the writer and with each other (WAL journal).
// An in-memory database is served by one serial connection (reads go through the writer).
// Shared by every user of the library (hold it by shared_ptr); write() and read() may be called
// from any thread, but not from inside each other on the same thread (they throw instead of
// deadlocking). Commit observers run on the writing thread after the commit.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>
#include <QSet>
#include <QString>
#include <sys/types.h>

#include "LibraryCore/Database/Connection.h"

#include <atomic>

namespace kavro {

struct DatabasePoolOptions {
    // The database file; empty or ":memory:" for a private in-memory database.
    QString path;
    int readerCount = 4;
    int busyTimeoutMs = 30000;
    bool foreignKeys = true;
    // Memory-mapped reads for every connection (see ConnectionOptions); none by default. Each
    // connection maps the file on its own and every page it touches counts again in the process's
    // resident memory: five connections over a 107 MiB library showed as 518 MiB. Without the maps
    // a warm browse list of 100,000 tracks takes 10-25 % longer (its pages are copied out of the
    // system's cache), a start-up's browse reload is no slower and its peak memory drops by 40 MiB.
    qint64 mmapSizeBytes = 0;
    // POSIX permission bits (0600...) for a database file this pool creates, set before SQLite opens
    // it; SQLite gives the -wal and -shm files the same bits, and the pool re-applies them to be sure.
    std::optional<unsigned> fileMode;
    // Every connection reads the file as it stands (ConnectionOptions::immutable) and every write is
    // refused with this result code (SQLITE_READONLY, SQLITE_FULL): the library is shown as stored.
    std::optional<int> storedOnly;

    bool isInMemory() const { return path.isEmpty() || path == QLatin1String(Connection::kInMemoryPath); }
    friend bool operator==(const DatabasePoolOptions&, const DatabasePoolOptions&) = default;
};

// What one committed write changed: its tables, and per table the changed row ids when they were
// few enough to list (see Connection::ChangedRowIds).
struct CommittedChanges {
    QSet<QString> tables;
    std::unordered_map<std::string, Connection::ChangedRowIds> rowIds;
};

class DatabasePool {
public:
    using CommitObserver = std::function<void(const QSet<QString>& tables)>;
    using CommitChangesObserver = std::function<void(const CommittedChanges& changes)>;
    using ObserverToken = quint64;

    // Opens the writer connection (creating the file, switching it to WAL); readers open on demand.
    // Throws DatabaseError.
    explicit DatabasePool(DatabasePoolOptions options);
    ~DatabasePool();
    DatabasePool(const DatabasePool&) = delete;
    DatabasePool& operator=(const DatabasePool&) = delete;

    static std::shared_ptr<DatabasePool> openInMemory(bool foreignKeys = true);

    const DatabasePoolOptions& options() const noexcept { return m_options; }
    bool isInMemory() const noexcept { return m_inMemory; }

    // fn(Connection&) inside one IMMEDIATE transaction on the writer, committed when fn returns;
    // rolled back when fn throws, and the exception goes on. Returns what fn returns.
    template <typename F>
    auto write(F&& fn) -> std::invoke_result_t<F&, Connection&>
    {
        return collect(fn, [this](const Body& body) { runWrite(body, true); });
    }
    // fn(Connection&) on the writer outside any transaction (pragmas that do nothing inside one,
    // the migrator). fn must not leave a transaction open.
    template <typename F>
    auto writeWithoutTransaction(F&& fn) -> std::invoke_result_t<F&, Connection&>
    {
        return collect(fn, [this](const Body& body) { runWrite(body, false); });
    }
    // fn(Connection&) on a free reader inside one deferred transaction: every query in fn sees the
    // same committed snapshot. The connection is read-only.
    template <typename F>
    auto read(F&& fn) -> std::invoke_result_t<F&, Connection&>
    {
        return collect(fn, [this](const Body& body) { runRead(body); });
    }

    // Observers get the names of the tables whose rows a committed write changed; never called for a
    // rolled-back write or one that changed no rows.
    ObserverToken addCommitObserver(CommitObserver observer);
    ObserverToken addCommitChangesObserver(CommitChangesObserver observer);
    void removeCommitObserver(ObserverToken token);

    // A write runs or waits for the writer: what it changes is not committed yet.
    bool isWriting() const noexcept { return m_writes.load() > 0; }

    // The path no longer names the file the writer opened (renamed over, moved or deleted while
    // open). From the first write or new reader that meets it on, each is refused with
    // SQLITE_READONLY_DBMOVED, and the close leaves the file now at the path as it found it.
    bool fileReplaced() { return noticeReplacement(false); }

    // Closes every connection without a checkpoint, leaving the file, its -wal and -shm as they
    // are: for an open that finds the -wal SQLite read is not the one it judged. Before any write;
    // nothing else is called on the pool after.
    void closeLeavingSideFiles();

private:
    // A borrowed callable: no allocation per call.
    class Body {
    public:
        template <typename F>
        explicit Body(F& fn) : m_object(&fn), m_call([](void* object, Connection& c) { (*static_cast<F*>(object))(c); }) {}
        void operator()(Connection& connection) const { m_call(m_object, connection); }

    private:
        void* m_object;
        void (*m_call)(void*, Connection&);
    };

    template <typename F, typename Runner>
    static auto collect(F& fn, Runner&& runner) -> std::invoke_result_t<F&, Connection&>
    {
        using Result = std::invoke_result_t<F&, Connection&>;
        if constexpr (std::is_void_v<Result>) {
            auto call = [&](Connection& c) { fn(c); };
            runner(Body(call));
        } else {
            std::optional<Result> result;
            auto call = [&](Connection& c) { result.emplace(fn(c)); };
            runner(Body(call));
            return std::move(*result);
        }
    }

    void runWrite(const Body& body, bool inTransaction);
    void runRead(const Body& body);
    void readOnSerialConnection(const Body& body);
    std::unique_ptr<Connection> acquireReader();
    void releaseReader(std::unique_ptr<Connection> reader);
    void notifyObservers(const CommittedChanges& changes);
    void applyFileMode();
    struct FileId {
        dev_t device = 0;
        ino_t inode = 0;
        friend bool operator==(const FileId&, const FileId&) = default;
    };
    static std::optional<FileId> fileIdAt(const QByteArray& path);
    // Checks the path against the opened file and remembers a replacement; the writer's handle is
    // asked too when the caller holds m_writerMutex.
    bool noticeReplacement(bool holdingWriter);
    void closeReplacedFile();
    // The -wal and -shm at the path are the ones the writer has open (or there are none).
    bool sideFilesAreOurs();
    // Before the writer's close: SQLite's own deletes by name only what is still ours.
    void keepOthersSideFiles();

    DatabasePoolOptions m_options;
    bool m_inMemory = false;
    // The database file and its -wal and -shm as the writer opened them.
    std::optional<FileId> m_fileId, m_walId, m_shmId;
    std::atomic<bool> m_replaced = false;

    std::atomic<int> m_writes = 0;
    std::mutex m_writerMutex;
    std::unique_ptr<Connection> m_writer; // guarded by m_writerMutex

    std::mutex m_readersMutex;
    std::condition_variable m_readerReleased;
    std::vector<std::unique_ptr<Connection>> m_idleReaders; // guarded by m_readersMutex
    int m_openReaders = 0;                                  // guarded by m_readersMutex

    std::mutex m_observersMutex;
    std::vector<std::pair<ObserverToken, std::shared_ptr<CommitChangesObserver>>> m_observers; // guarded by m_observersMutex
    ObserverToken m_nextObserverToken = 1;                                                // guarded by m_observersMutex
};

} // namespace kavro
