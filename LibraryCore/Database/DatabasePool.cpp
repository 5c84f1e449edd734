#include "LibraryCore/Database/DatabasePool.h"
#include "LibraryCore/Support/DatabaseFileName.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QLoggingCategory>

#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Database/DatabaseSideFiles.h"
#include "LibraryCore/Database/Transaction.h"

Q_LOGGING_CATEGORY(lcDatabase, "kavro.database")

namespace kavro {

namespace {

// Pools this thread is inside right now: a nested write() would wait on its own lock and a nested
// read() could wait for a reader that only this thread can release, so both are refused.
thread_local std::vector<const DatabasePool*> t_activePools;

class ReentrancyGuard {
public:
    explicit ReentrancyGuard(const DatabasePool* pool) : m_pool(pool)
    {
        if (std::find(t_activePools.begin(), t_activePools.end(), pool) != t_activePools.end())
            throw DatabaseError::misuse(QStringLiteral("database access is not reentrant: use the connection you were given"));
        t_activePools.push_back(pool);
    }
    ~ReentrancyGuard()
    {
        const auto it = std::find(t_activePools.begin(), t_activePools.end(), m_pool);
        if (it != t_activePools.end())
            t_activePools.erase(it);
    }
    ReentrancyGuard(const ReentrancyGuard&) = delete;
    ReentrancyGuard& operator=(const ReentrancyGuard&) = delete;

private:
    const DatabasePool* m_pool;
};

// Made where SQLite will open it, on bytes: a link to a name text cannot hold is followed too.
void createFileWithMode(const QString& path, unsigned mode)
{
    QByteArray encoded = DatabaseFileName::sqliteName(QFile::encodeName(path));
    if (encoded.isEmpty())
        encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
        if (errno == EEXIST)
            return; // an existing database keeps its own permissions
        throw DatabaseError(SQLITE_CANTOPEN,
                            QStringLiteral("could not create the database file: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    ::fchmod(fd, static_cast<mode_t>(mode)); // the umask may have taken bits away
    ::close(fd);
}

void rollbackIfOpen(Connection& connection) noexcept
{
    if (!connection.isInTransaction())
        return;
    try {
        connection.execute(QStringLiteral("ROLLBACK TRANSACTION"));
    } catch (...) {
    }
}

} // namespace

DatabasePool::DatabasePool(DatabasePoolOptions options)
    : m_options(std::move(options))
    , m_inMemory(m_options.isInMemory())
{
    m_options.readerCount = std::max(1, m_options.readerCount);
    ConnectionOptions writerOptions;
    writerOptions.busyTimeoutMs = m_options.busyTimeoutMs;
    writerOptions.foreignKeys = m_options.foreignKeys;
    writerOptions.trackChanges = true;
    writerOptions.mmapSizeBytes = m_options.mmapSizeBytes;
    // A long write (a playlist of 500,000 entries, a folder's removal) walks indexes in random order:
    // through SQLite's default 2 MiB it read the same pages again and again (3.2 s against 2.3 s for
    // that playlist). Readers keep the default.
    writerOptions.cacheSizeKiB = 32 * 1024;
    if (m_inMemory) {
        writerOptions.walJournal = false;
        m_writer = Connection::openInMemory(writerOptions);
        return;
    }
    m_options.path = DatabaseFileName::resolved(m_options.path);
    if (m_options.storedOnly) {
        writerOptions.immutable = true;
        writerOptions.walJournal = false;
    } else if (m_options.fileMode) {
        createFileWithMode(m_options.path, *m_options.fileMode);
    }
    m_writer = std::make_unique<Connection>(m_options.path, writerOptions);
    applyFileMode();
    if (!m_options.storedOnly) {
        m_fileId = fileIdAt(QFile::encodeName(m_options.path));
        m_walId = fileIdAt(DatabaseFileName::sideFileName(m_options.path, "-wal"));
        m_shmId = fileIdAt(DatabaseFileName::sideFileName(m_options.path, "-shm"));
    }
}

DatabasePool::~DatabasePool()
{
    // Readers first, so the writer is the last connection and checkpoints the WAL as it closes.
    std::lock_guard lock(m_readersMutex);
    m_idleReaders.clear();
    if (m_writer && noticeReplacement(true))
        closeReplacedFile();
    else if (m_writer && !m_inMemory && !m_options.storedOnly)
        keepOthersSideFiles();
}

void DatabasePool::closeLeavingSideFiles()
{
    std::lock_guard readers(m_readersMutex);
    m_idleReaders.clear();
    std::lock_guard writer(m_writerMutex);
    if (m_writer)
        sqlite3_db_config(m_writer->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    m_writer.reset();
}

bool DatabasePool::sideFilesAreOurs()
{
    // On the bytes SQLite opens: beside a file whose name is not text, the text names other files.
    const QByteArray wal = DatabaseFileName::sideFileName(m_options.path, "-wal");
    const QByteArray shm = DatabaseFileName::sideFileName(m_options.path, "-shm");
    // While our handles are open no other file can take their inodes: the same inode is ours. A
    // -wal the writer never saw made is ours when it reads as the one SQLite has open.
    const std::optional<FileId> walNow = fileIdAt(wal);
    const bool walOurs = !walNow || ((!m_walId || walNow == m_walId) && DatabaseSideFiles::isConnectionsWal(m_writer->handle(), wal));
    const std::optional<FileId> shmNow = fileIdAt(shm);
    const bool shmOurs = !shmNow || (m_shmId ? shmNow == m_shmId : walOurs && walNow);
    return walOurs && shmOurs;
}

void DatabasePool::keepOthersSideFiles()
{
    // SQLite's close checkpoints and then deletes the -wal and -shm by name. A -wal or -shm put
    // under those names since (the file deleted and another made in its place) is not ours to
    // delete: our commits go into the file through our own descriptors, and the names stay.
    if (sideFilesAreOurs())
        return;
    sqlite3* db = m_writer->handle();
    if (!DatabaseSideFiles::heldByAnotherProcess(m_options.path))
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    qCWarning(lcDatabase) << "the library's -wal or -shm was replaced while open; they are left as they are:" << m_options.path;
}

std::optional<DatabasePool::FileId> DatabasePool::fileIdAt(const QByteArray& path)
{
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
}

bool DatabasePool::noticeReplacement(bool holdingWriter)
{
    if (m_replaced.load())
        return true;
    if (m_inMemory || m_options.storedOnly || !m_fileId)
        return false;
    bool moved = fileIdAt(QFile::encodeName(m_options.path)) != m_fileId;
    if (!moved && holdingWriter) {
        // SQLite's own look compares the open descriptor with the path.
        int hasMoved = 0;
        moved = sqlite3_file_control(m_writer->handle(), "main", SQLITE_FCNTL_HAS_MOVED, &hasMoved) == SQLITE_OK && hasMoved;
    }
    if (!moved) {
        // SQLite makes the side files at the first transaction, not always at the open.
        if (holdingWriter && !m_walId)
            m_walId = fileIdAt(DatabaseFileName::sideFileName(m_options.path, "-wal"));
        if (holdingWriter && !m_shmId)
            m_shmId = fileIdAt(DatabaseFileName::sideFileName(m_options.path, "-shm"));
        return false;
    }
    if (!m_replaced.exchange(true))
        qCWarning(lcDatabase) << "the library file was replaced while open; nothing more is written to it:" << m_options.path;
    return true;
}

void DatabasePool::closeReplacedFile()
{
    // The -wal and -shm beside the path are the old file's: a connection opening the new file by
    // name would read our pages through them, and SQLite's own close checkpoints and deletes by
    // name. Our commits go into the file we opened, wherever it is now, through its descriptor;
    // then only the side files that are still ours are removed.
    // Another program that opened the new file by name shares them: its commits are in that -wal
    // and a checkpoint of ours would carry them into the old file; all is left to it.
    sqlite3* db = m_writer->handle();
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    std::lock_guard lock(m_writerMutex);
    if (DatabaseSideFiles::heldByAnotherProcess(m_options.path)) {
        qCWarning(lcDatabase) << "another program has the replaced library's -wal open; it is left to it:" << m_options.path;
    } else {
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        // Removed while our handles still hold them, so no other file can have taken their inodes.
        if (sideFilesAreOurs())
            for (const char* suffix : {"-wal", "-shm"})
                ::unlink(DatabaseFileName::sideFileName(m_options.path, suffix).constData());
    }
    m_writer.reset();
}

std::shared_ptr<DatabasePool> DatabasePool::openInMemory(bool foreignKeys)
{
    DatabasePoolOptions options;
    options.path = QString::fromLatin1(Connection::kInMemoryPath);
    options.foreignKeys = foreignKeys;
    return std::make_shared<DatabasePool>(std::move(options));
}

void DatabasePool::applyFileMode()
{
    if (!m_options.fileMode)
        return;
    // The side files SQLite really made, by the name it opened on bytes, whatever text can say of it.
    const char* opened = sqlite3_db_filename(m_writer->handle(), "main");
    if (opened == nullptr || *opened == 0)
        return;
    for (const char* suffix : {"-wal", "-shm"})
        ::chmod(QByteArray(QByteArray(opened) + suffix).constData(), static_cast<mode_t>(*m_options.fileMode)); // absent files: nothing to do
}

void DatabasePool::runWrite(const Body& body, bool inTransaction)
{
    if (m_options.storedOnly)
        throw DatabaseError::refusedWrite(*m_options.storedOnly, m_options.path);
    CommittedChanges committed;
    std::exception_ptr failure;
    {
        ReentrancyGuard guard(this);
        ++m_writes;
        const struct Done {
            std::atomic<int>& writes;
            ~Done() { --writes; }
        } done{m_writes};
        std::lock_guard lock(m_writerMutex);
        if (noticeReplacement(true))
            throw DatabaseError::refusedWrite(SQLITE_READONLY_DBMOVED, m_options.path);
        Connection& connection = *m_writer;
        connection.discardCommittedTables();
        try {
            if (inTransaction) {
                Transaction transaction(connection, TransactionKind::Immediate);
                body(connection);
                // A replacement during the write: its pages stay out of the WAL the new file would read.
                if (noticeReplacement(true))
                    throw DatabaseError::refusedWrite(SQLITE_READONLY_DBMOVED, m_options.path);
                transaction.commit();
            } else {
                body(connection);
                if (connection.isInTransaction()) {
                    rollbackIfOpen(connection);
                    throw DatabaseError::misuse(QStringLiteral("a transaction was left open and has been rolled back"));
                }
            }
        } catch (...) {
            failure = std::current_exception();
            rollbackIfOpen(connection);
        }
        // Transactions committed before a failure (the migrator's earlier steps) still count.
        committed.tables = connection.takeCommittedTables();
        committed.rowIds = connection.takeCommittedRowIds();
        if (inTransaction && failure)
            committed = {};
    }
    if (!committed.tables.isEmpty())
        notifyObservers(committed);
    if (failure)
        std::rethrow_exception(failure);
}

void DatabasePool::runRead(const Body& body)
{
    ReentrancyGuard guard(this);
    if (m_inMemory) {
        readOnSerialConnection(body);
        return;
    }
    std::unique_ptr<Connection> reader = acquireReader();
    try {
        Transaction transaction(*reader, TransactionKind::Deferred);
        body(*reader);
        transaction.commit();
    } catch (...) {
        rollbackIfOpen(*reader);
        releaseReader(std::move(reader));
        throw;
    }
    releaseReader(std::move(reader));
}

void DatabasePool::readOnSerialConnection(const Body& body)
{
    std::lock_guard lock(m_writerMutex);
    Connection& connection = *m_writer;
    // The one connection is also the writer: query_only keeps a read from writing.
    connection.cached(QStringLiteral("PRAGMA query_only = 1"))->run();
    try {
        Transaction transaction(connection, TransactionKind::Deferred);
        body(connection);
        transaction.commit();
    } catch (...) {
        rollbackIfOpen(connection);
        connection.cached(QStringLiteral("PRAGMA query_only = 0"))->run();
        throw;
    }
    connection.cached(QStringLiteral("PRAGMA query_only = 0"))->run();
}

std::unique_ptr<Connection> DatabasePool::acquireReader()
{
    std::unique_lock lock(m_readersMutex);
    m_readerReleased.wait(lock, [this] { return !m_idleReaders.empty() || m_openReaders < m_options.readerCount; });
    if (!m_idleReaders.empty()) {
        std::unique_ptr<Connection> reader = std::move(m_idleReaders.back());
        m_idleReaders.pop_back();
        return reader;
    }
    ++m_openReaders;
    lock.unlock();
    try {
        // Opened by name after a replacement, a reader would see the new file through our WAL.
        if (noticeReplacement(false))
            throw DatabaseError::refusedWrite(SQLITE_READONLY_DBMOVED, m_options.path);
        ConnectionOptions readerOptions;
        readerOptions.busyTimeoutMs = m_options.busyTimeoutMs;
        readerOptions.foreignKeys = m_options.foreignKeys;
        readerOptions.readOnly = true;
        readerOptions.immutable = m_options.storedOnly.has_value();
        readerOptions.walJournal = false;
        readerOptions.mmapSizeBytes = m_options.mmapSizeBytes;
        return std::make_unique<Connection>(m_options.path, readerOptions);
    } catch (...) {
        lock.lock();
        --m_openReaders;
        m_readerReleased.notify_one();
        throw;
    }
}

void DatabasePool::releaseReader(std::unique_ptr<Connection> reader)
{
    std::lock_guard lock(m_readersMutex);
    if (reader->isInTransaction())
        --m_openReaders; // a connection that could not be cleaned up is closed, not reused
    else
        m_idleReaders.push_back(std::move(reader));
    m_readerReleased.notify_one();
}

DatabasePool::ObserverToken DatabasePool::addCommitObserver(CommitObserver observer)
{
    return addCommitChangesObserver([observer = std::move(observer)](const CommittedChanges& changes) { observer(changes.tables); });
}

DatabasePool::ObserverToken DatabasePool::addCommitChangesObserver(CommitChangesObserver observer)
{
    std::lock_guard lock(m_observersMutex);
    const ObserverToken token = m_nextObserverToken++;
    m_observers.emplace_back(token, std::make_shared<CommitChangesObserver>(std::move(observer)));
    return token;
}

void DatabasePool::removeCommitObserver(ObserverToken token)
{
    std::lock_guard lock(m_observersMutex);
    std::erase_if(m_observers, [token](const auto& entry) { return entry.first == token; });
}

void DatabasePool::notifyObservers(const CommittedChanges& changes)
{
    std::vector<std::shared_ptr<CommitChangesObserver>> observers;
    {
        std::lock_guard lock(m_observersMutex);
        observers.reserve(m_observers.size());
        for (const auto& entry : m_observers)
            observers.push_back(entry.second);
    }
    for (const auto& observer : observers) {
        try {
            (*observer)(changes);
        } catch (const std::exception& error) {
            // The write is committed whatever an observer does.
            qCWarning(lcDatabase) << "commit observer failed:" << error.what();
        } catch (...) {
            qCWarning(lcDatabase) << "commit observer failed";
        }
    }
}

} // namespace kavro
