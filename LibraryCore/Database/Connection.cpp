#include "LibraryCore/Database/Connection.h"

#include "LibraryCore/Database/SqlFunctions.h"
#include "LibraryCore/Support/DatabaseFileName.h"

#include <cstring>
#include <limits>
#include <sqlite3.h>
#include <QFile>

#include "LibraryCore/Database/DatabaseError.h"

namespace kavro {

// ---- CachedStatement ----

CachedStatement::CachedStatement(Statement* statement, bool* inUse, std::unique_ptr<Statement> owned) noexcept
    : m_statement(statement)
    , m_inUse(inUse)
    , m_owned(std::move(owned))
{
}

CachedStatement::CachedStatement(CachedStatement&& other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr))
    , m_inUse(std::exchange(other.m_inUse, nullptr))
    , m_owned(std::move(other.m_owned))
{
}

CachedStatement::~CachedStatement()
{
    if (!m_statement)
        return;
    m_statement->reset();
    m_statement->clearBindings();
    if (m_inUse)
        *m_inUse = false;
}

// ---- Connection ----

Connection::Connection(const QString& path, const ConnectionOptions& options)
    // The name SQLite opens: a ".." after a linked folder is not cut as text.
    : m_path(path == QLatin1String(kInMemoryPath) || path.isEmpty() ? path : DatabaseFileName::resolved(path))
    , m_options(options)
{
    // An absolute path never reads as a "file:" URI, so nothing in a file name can change how it opens;
    // the one URI we make has every byte of the name but '/' percent-encoded.
    const bool readOnly = options.readOnly || options.immutable;
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    flags |= readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    QByteArray encodedPath = isInMemory() ? QByteArray(kInMemoryPath) : QFile::encodeName(m_path);
    if (options.immutable && !isInMemory()) {
        flags |= SQLITE_OPEN_URI;
        encodedPath = QByteArrayLiteral("file:") + encodedPath.toPercentEncoding("/") + QByteArrayLiteral("?immutable=1");
    }
    const int result = sqlite3_open_v2(encodedPath.constData(), &m_db, flags, nullptr);
    if (result != SQLITE_OK) {
        DatabaseError error = DatabaseError::fromConnection(m_db, result);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw error;
    }
    try {
        sqlite3_extended_result_codes(m_db, 1);
        // The file is outside input: its schema cannot be written by SQL and no statement reaches
        // another file. A reader, which may meet a catalogue nobody has checked yet, calls nothing
        // from it that is not harmless; a writer only runs on a catalogue held to our own
        // (LibraryCatalogue), whose full-text triggers this SQLite does not count as harmless.
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        if (readOnly)
            sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_limit(m_db, SQLITE_LIMIT_ATTACHED, 0);
        SqlFunctions::install(m_db);
        sqlite3_busy_timeout(m_db, options.busyTimeoutMs);
        execute(options.foreignKeys ? QStringLiteral("PRAGMA foreign_keys = ON") : QStringLiteral("PRAGMA foreign_keys = OFF"));
        if (options.mmapSizeBytes > 0 && !isInMemory())
            execute(QStringLiteral("PRAGMA mmap_size = %1").arg(options.mmapSizeBytes));
        if (options.cacheSizeKiB > 0)
            execute(QStringLiteral("PRAGMA cache_size = -%1").arg(options.cacheSizeKiB));
        if (options.walJournal && !readOnly && !isInMemory()) {
            Statement journal = prepare(QStringLiteral("PRAGMA journal_mode = WAL"));
            const QString mode = journal.step() ? journal.text(0) : QString();
            if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
                throw DatabaseError(SQLITE_ERROR, QStringLiteral("could not switch the database to WAL journal mode"),
                                    QStringLiteral("PRAGMA journal_mode = WAL"));
        }
        if (options.trackChanges) {
            sqlite3_update_hook(m_db, &Connection::updateHook, this);
            sqlite3_commit_hook(m_db, &Connection::commitHook, this);
            sqlite3_rollback_hook(m_db, &Connection::rollbackHook, this);
            sqlite3_set_authorizer(m_db, &Connection::authorizer, this);
        }
    } catch (...) {
        m_cache.clear();
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw;
    }
}

Connection::~Connection()
{
    m_cache.clear();
    if (m_db) {
        sqlite3_update_hook(m_db, nullptr, nullptr);
        sqlite3_commit_hook(m_db, nullptr, nullptr);
        sqlite3_rollback_hook(m_db, nullptr, nullptr);
        // close_v2 waits for any statement still alive elsewhere before it lets go of the file.
        sqlite3_close_v2(m_db);
    }
}

std::unique_ptr<Connection> Connection::openInMemory(const ConnectionOptions& options)
{
    return std::make_unique<Connection>(QString::fromLatin1(kInMemoryPath), options);
}

void Connection::throwLastError(int result, const QString& sql)
{
    throw DatabaseError::fromConnection(m_db, result, sql);
}

void Connection::execute(const QString& sql)
{
    const QByteArray utf8 = sql.toUtf8();
    const char* tail = utf8.constData();
    const char* const end = tail + utf8.size();
    while (tail < end) {
        sqlite3_stmt* handle = nullptr;
        const char* next = nullptr;
        const int result = sqlite3_prepare_v2(m_db, tail, static_cast<int>(end - tail), &handle, &next);
        if (result != SQLITE_OK)
            throwLastError(result, QString::fromUtf8(tail, end - tail));
        if (!handle) // only white space or comments left
            break;
        Statement statement(handle, QString::fromUtf8(tail, next - tail));
        if (statement.parameterCount() > 0)
            throw DatabaseError::misuse(QStringLiteral("execute() takes no arguments; use run() to bind them"), statement.sql());
        statement.run();
        tail = next;
    }
}

sqlite3_stmt* Connection::prepareHandle(const QString& sql)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* handle = nullptr;
    const char* tail = nullptr;
    int result = sqlite3_prepare_v3(m_db, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                                    &handle, &tail);
    if (result != SQLITE_OK)
        throwLastError(result, sql);
    if (!handle)
        throw DatabaseError::misuse(QStringLiteral("no SQL statement to prepare"), sql);
    // A second statement would be silently ignored: refuse it (comments after the first are fine).
    const char* end = utf8.constData() + utf8.size();
    if (tail && tail < end) {
        sqlite3_stmt* extra = nullptr;
        result = sqlite3_prepare_v2(m_db, tail, static_cast<int>(end - tail), &extra, nullptr);
        const bool hasExtra = result != SQLITE_OK || extra != nullptr;
        sqlite3_finalize(extra);
        if (hasExtra) {
            sqlite3_finalize(handle);
            throw DatabaseError::misuse(QStringLiteral("more than one SQL statement; use execute() for scripts"), sql);
        }
    }
    return handle;
}

Statement Connection::prepare(const QString& sql)
{
    return Statement(prepareHandle(sql), sql);
}

CachedStatement Connection::cached(const QString& sql)
{
    auto it = m_cache.find(sql);
    if (it == m_cache.end()) {
        if (static_cast<int>(m_cache.size()) >= kStatementCacheCapacity)
            evictFromCache();
        auto statement = std::make_unique<Statement>(prepareHandle(sql), sql);
        it = m_cache.emplace(sql, CacheEntry{std::move(statement), false, 0}).first;
    }
    CacheEntry& entry = it->second;
    if (entry.inUse) { // the same SQL again while its statement is lent (a query inside its own row loop)
        auto fresh = std::make_unique<Statement>(prepare(sql));
        Statement* raw = fresh.get();
        return CachedStatement(raw, nullptr, std::move(fresh));
    }
    entry.inUse = true;
    entry.lastUse = ++m_cacheClock;
    return CachedStatement(entry.statement.get(), &entry.inUse, nullptr);
}

void Connection::evictFromCache()
{
    auto oldest = m_cache.end();
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if (!it->second.inUse && (oldest == m_cache.end() || it->second.lastUse < oldest->second.lastUse))
            oldest = it;
    }
    if (oldest != m_cache.end())
        m_cache.erase(oldest);
}

qint64 Connection::lastInsertRowId() const noexcept
{
    return sqlite3_last_insert_rowid(m_db);
}

qint64 Connection::changes() const noexcept
{
    return sqlite3_changes64(m_db);
}

bool Connection::isInTransaction() const noexcept
{
    return sqlite3_get_autocommit(m_db) == 0;
}

QSet<QString> Connection::takeCommittedTables()
{
    return std::exchange(m_committedTables, {});
}

std::unordered_map<std::string, Connection::ChangedRowIds> Connection::takeCommittedRowIds()
{
    return std::exchange(m_committedRows, {});
}

void Connection::discardCommittedTables()
{
    m_committedTables.clear();
    m_committedRows.clear();
}

QString Connection::nextSavepointName()
{
    return QStringLiteral("kavro_savepoint_%1").arg(++m_savepointCounter);
}

void Connection::noteChangedRow(const char* table, qint64 rowId, bool inserted)
{
    // Bulk writes hit the same table row after row: skip the lookups for a repeat.
    if (!m_lastChangedRows || m_lastChangedTable != table) {
        m_lastChangedTable = table;
        m_pendingTables.insert(QString::fromUtf8(table));
        m_lastChangedRows = &m_pendingRows[m_lastChangedTable];
    }
    ChangedRowIds& rows = *m_lastChangedRows;
    rows.onlyInserted = rows.onlyInserted && inserted;
    if (rows.tooMany)
        return;
    if (rows.ids.size() >= kTrackedRowIdLimit) {
        rows.tooMany = true;
        rows.ids = {};
        return;
    }
    rows.ids.push_back(rowId);
}

void Connection::updateHook(void* context, int operation, const char*, const char* table, long long rowId)
{
    static_cast<Connection*>(context)->noteChangedRow(table, rowId, operation == SQLITE_INSERT);
}

int Connection::commitHook(void* context)
{
    auto* self = static_cast<Connection*>(context);
    self->m_committedTables.unite(self->m_pendingTables);
    for (auto& [table, rows] : self->m_pendingRows) {
        ChangedRowIds& committed = self->m_committedRows[table];
        committed.onlyInserted = committed.onlyInserted && rows.onlyInserted;
        if (!committed.tooMany && !rows.tooMany && committed.ids.size() + rows.ids.size() <= kTrackedRowIdLimit) {
            committed.ids.insert(committed.ids.end(), rows.ids.begin(), rows.ids.end());
        } else {
            committed.tooMany = true;
            committed.ids = {};
        }
    }
    self->m_pendingTables.clear();
    self->m_pendingRows.clear();
    self->m_lastChangedTable.clear();
    self->m_lastChangedRows = nullptr;
    return 0; // let the commit go ahead
}

void Connection::rollbackHook(void* context)
{
    auto* self = static_cast<Connection*>(context);
    self->m_pendingTables.clear();
    self->m_pendingRows.clear();
    self->m_lastChangedTable.clear();
    self->m_lastChangedRows = nullptr;
}

int Connection::authorizer(void* context, int action, const char* table, const char*, const char*, const char*)
{
    auto* self = static_cast<Connection*>(context);
    const bool afterDrop = std::exchange(self->m_authorizingDrop, false);
    switch (action) {
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_VTABLE:
        // DROP asks for DELETE on the table right after this; SQLITE_IGNORE there would skip the drop.
        self->m_authorizingDrop = true;
        return SQLITE_OK;
    case SQLITE_DELETE:
        // "DELETE FROM t" without WHERE would take the truncate shortcut, which skips the update hook;
        // SQLITE_IGNORE on a DELETE statement keeps the delete but makes SQLite remove rows one by one.
        if (!afterDrop && table && std::strncmp(table, "sqlite_", 7) != 0)
            return SQLITE_IGNORE;
        return SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

} // namespace kavro
