// One SQLite connection (RAII over sqlite3*): opens a file or a private in-memory database, defensive
// (no schema writes by SQL, no ATTACH; a read-only one calls no untrusted schema function), with
// foreign keys on and a busy timeout, runs scripts, prepares statements and keeps a cache of
// prepared statements keyed by their SQL text. Not thread-safe: one thread at a time uses it (the
// DatabasePool hands connections out under its locks).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>

#include "LibraryCore/Database/Statement.h"

struct sqlite3;

namespace kavro {

class Connection;

struct ConnectionOptions {
    int busyTimeoutMs = 30000;
    bool foreignKeys = true;
    bool readOnly = false;
    // Reads the file as it stands, through no journal and with no lock (read-only): for a file in a
    // folder that takes no new file, where the -wal and -shm a reader needs cannot be made.
    bool immutable = false;
    // Switches the file to the WAL journal (writer connections of a file database).
    bool walJournal = true;
    // Collects the tables whose rows committed transactions changed (see takeCommittedTables).
    bool trackChanges = false;
    // Reads up to this many bytes of a database file through a memory map (0: none). Connections
    // then share the system's cached pages instead of each copying them into a cache of its own.
    qint64 mmapSizeBytes = 0;
    // The page cache's bound in KiB (0: SQLite's 2 MiB). Pages are taken as a write needs them.
    int cacheSizeKiB = 0;

    friend bool operator==(const ConnectionOptions&, const ConnectionOptions&) = default;
};

// A statement lent from a connection's cache: reset and unbound again when the lease ends, so a
// half-read SELECT never keeps a read transaction open. Move-only; must not outlive the connection.
class CachedStatement {
public:
    CachedStatement(CachedStatement&& other) noexcept;
    CachedStatement& operator=(CachedStatement&&) = delete;
    CachedStatement(const CachedStatement&) = delete;
    ~CachedStatement();

    Statement& operator*() const noexcept { return *m_statement; }
    Statement* operator->() const noexcept { return m_statement; }
    Statement& statement() const noexcept { return *m_statement; }

private:
    friend class Connection;
    CachedStatement(Statement* statement, bool* inUse, std::unique_ptr<Statement> owned) noexcept;

    Statement* m_statement = nullptr;
    bool* m_inUse = nullptr;                // the cache entry's lease flag, or null for an uncached statement
    std::unique_ptr<Statement> m_owned;     // set when the cached one was already lent out (reentrant use)
};

class Connection {
public:
    static constexpr const char* kInMemoryPath = ":memory:";
    static constexpr int kStatementCacheCapacity = 256;

    // Opens (creating when writable) the database at path, or a private in-memory database for
    // kInMemoryPath. Throws DatabaseError.
    explicit Connection(const QString& path, const ConnectionOptions& options = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    static std::unique_ptr<Connection> openInMemory(const ConnectionOptions& options = {});

    sqlite3* handle() const noexcept { return m_db; }
    const QString& path() const noexcept { return m_path; }
    const ConnectionOptions& options() const noexcept { return m_options; }
    bool isInMemory() const noexcept { return m_path == QLatin1String(kInMemoryPath); }

    // Runs a script of one or more statements without arguments (DDL, pragmas).
    void execute(const QString& sql);
    // A new statement of one SQL statement, owned by the caller.
    Statement prepare(const QString& sql);
    // A statement from the cache (prepared on first use), lent until the lease ends.
    CachedStatement cached(const QString& sql);

    qint64 lastInsertRowId() const noexcept;
    // Rows changed by the most recent INSERT, UPDATE or DELETE.
    qint64 changes() const noexcept;
    bool isInTransaction() const noexcept;

    // Runs one statement with the arguments; returns changes().
    template <typename... Args>
    qint64 run(const QString& sql, const Args&... args)
    {
        CachedStatement statement = cached(sql);
        statement->bindAll(args...);
        statement->run();
        return changes();
    }

    // The first column of the first row; no value when there is no row or it is NULL.
    template <typename... Args>
    std::optional<qint64> fetchOneInt64(const QString& sql, const Args&... args)
    {
        CachedStatement statement = cached(sql);
        statement->bindAll(args...);
        if (!statement->step())
            return std::nullopt;
        return statement->optionalInt64(0);
    }

    // fetchAll(sql, args..., callback): calls callback(const Statement&) for each row. A callback that
    // returns bool stops the iteration by returning false.
    template <typename... ArgsThenCallback>
    void fetchAll(const QString& sql, ArgsThenCallback&&... argsThenCallback)
    {
        static_assert(sizeof...(ArgsThenCallback) >= 1, "fetchAll needs a row callback");
        constexpr std::size_t argumentCount = sizeof...(ArgsThenCallback) - 1;
        auto all = std::forward_as_tuple(std::forward<ArgsThenCallback>(argsThenCallback)...);
        auto& callback = std::get<argumentCount>(all);
        CachedStatement statement = cached(sql);
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            statement->bindAll(std::get<I>(all)...);
        }(std::make_index_sequence<argumentCount>{});
        const Statement& row = *statement;
        while (statement->step()) {
            if constexpr (std::is_same_v<std::invoke_result_t<decltype(callback), const Statement&>, bool>) {
                if (!callback(row))
                    break;
            } else {
                callback(row);
            }
        }
    }

    // Change tracking (ConnectionOptions::trackChanges): tables whose rows were changed by the
    // transactions committed since the last call. Changes of rolled-back transactions never appear.
    QSet<QString> takeCommittedTables();
    void discardCommittedTables();
    // The ids of the rows those transactions changed, per table; a table with more than
    // kTrackedRowIdLimit changed rows is marked tooMany instead of listing them.
    struct ChangedRowIds {
        std::vector<qint64> ids; // in change order, repeats possible
        bool tooMany = false;
        bool onlyInserted = true; // no row was updated or deleted, whether listed or not
    };
    static constexpr size_t kTrackedRowIdLimit = 4096;
    std::unordered_map<std::string, ChangedRowIds> takeCommittedRowIds();

    // A name unique on this connection for the next savepoint.
    QString nextSavepointName();

private:
    struct CacheEntry {
        std::unique_ptr<Statement> statement;
        bool inUse = false;
        quint64 lastUse = 0;
    };

    sqlite3_stmt* prepareHandle(const QString& sql);
    void evictFromCache();
    void noteChangedRow(const char* table, qint64 rowId, bool inserted);
    [[noreturn]] void throwLastError(int result, const QString& sql = {});

    static void updateHook(void* context, int operation, const char* database, const char* table, long long rowId);
    static int commitHook(void* context);
    static void rollbackHook(void* context);
    static int authorizer(void* context, int action, const char* a, const char* b, const char* c, const char* d);

    sqlite3* m_db = nullptr;
    QString m_path;
    ConnectionOptions m_options;
    // Node-based, so a lent entry stays put while other entries come and go.
    std::unordered_map<QString, CacheEntry> m_cache;
    quint64 m_cacheClock = 0;
    quint64 m_savepointCounter = 0;
    // Change tracking: tables touched by the open transaction, and by committed ones not yet taken.
    QSet<QString> m_pendingTables;
    QSet<QString> m_committedTables;
    std::string m_lastChangedTable;
    std::unordered_map<std::string, ChangedRowIds> m_pendingRows;
    std::unordered_map<std::string, ChangedRowIds> m_committedRows;
    ChangedRowIds* m_lastChangedRows = nullptr; // m_pendingRows' entry of m_lastChangedTable
    bool m_authorizingDrop = false; // the authorizer's previous call was for a DROP
};

} // namespace kavro
