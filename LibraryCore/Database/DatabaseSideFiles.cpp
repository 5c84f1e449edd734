#include "LibraryCore/Database/DatabaseSideFiles.h"
#include "LibraryCore/Support/DatabaseFileName.h"

#include "LibraryCore/Database/WalChecksum.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <QFile>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

namespace kavro::DatabaseSideFiles {

namespace {

using WalChecksum::be32;

struct Inode {
    quint64 major = 0;
    quint64 minor = 0;
    quint64 number = 0;
    friend bool operator==(const Inode&, const Inode&) = default;
};

std::optional<Inode> inodeAt(const QByteArray& path)
{
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return std::nullopt;
    return Inode{quint64(major(info.st_dev)), quint64(minor(info.st_dev)), quint64(info.st_ino)};
}

// /proc/locks: "1: POSIX  ADVISORY  READ 3924 fe:00:10953317 128 128", a blocked request with "->"
// after the number. nullopt when it cannot be read.
std::optional<bool> lockedByProc(const QList<Inode>& inodes, bool countOwn)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    const qint64 self = qint64(::getpid());
    const QList<QByteArray> lines = locks.readAll().split('\n');
    for (const QByteArray& line : lines) {
        QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 1 && fields[1] == "->")
            fields.removeAt(1);
        if (fields.size() < 6)
            continue;
        const QList<QByteArray> id = fields[5].split(':');
        if (id.size() != 3)
            continue;
        bool ok[3] = {};
        const Inode inode{id[0].toULongLong(&ok[0], 16), id[1].toULongLong(&ok[1], 16), id[2].toULongLong(&ok[2], 10)};
        if (!ok[0] || !ok[1] || !ok[2] || !inodes.contains(inode))
            continue;
        // An open file description's lock, or one of a process this namespace cannot see, names no
        // pid of ours: it is another holder.
        bool pidOk = false;
        if (countOwn || fields[4].toLongLong(&pidOk) != self || !pidOk)
            return true;
    }
    return false;
}

// The processes /proc/locks names as holding a lock on the inode, this one aside; nullopt when it
// cannot be read, or a holder has no pid this namespace sees.
std::optional<QList<qint64>> lockHolders(const Inode& inode)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    const qint64 self = qint64(::getpid());
    QList<qint64> holders;
    for (const QByteArray& line : locks.readAll().split('\n')) {
        QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 1 && fields[1] == "->")
            fields.removeAt(1);
        if (fields.size() < 6)
            continue;
        const QList<QByteArray> id = fields[5].split(':');
        bool ok[3] = {};
        if (id.size() != 3 || !(Inode{id[0].toULongLong(&ok[0], 16), id[1].toULongLong(&ok[1], 16), id[2].toULongLong(&ok[2], 10)} == inode)
            || !ok[0] || !ok[1] || !ok[2])
            continue;
        bool pidOk = false;
        const qint64 pid = fields[4].toLongLong(&pidOk);
        if (!pidOk || pid <= 0)
            return std::nullopt;
        if (pid != self && !holders.contains(pid))
            holders.append(pid);
    }
    return holders;
}

// Every descriptor the process has on the inode was opened through the name given (a real path):
// false when one names the file otherwise, or its descriptors cannot be read.
bool holdsOnlyThrough(qint64 pid, const Inode& inode, const QByteArray& name)
{
    const QByteArray folder = "/proc/" + QByteArray::number(pid) + "/fd";
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return false;
    }
    bool only = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat info {};
        if (::fstatat(dirFd, entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode)
            || !(Inode{quint64(major(info.st_dev)), quint64(minor(info.st_dev)), quint64(info.st_ino)} == inode))
            continue;
        char target[4096];
        const ssize_t length = ::readlinkat(dirFd, entry->d_name, target, sizeof target);
        if (length <= 0 || length >= ssize_t(sizeof target) || QByteArray(target, qsizetype(length)) != name) {
            only = false;
            break;
        }
    }
    ::closedir(dir);
    return only;
}

bool lockedElsewhereByFcntl(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0; // the whole file: SQLite's lock bytes lie far past its end
    const bool held = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

sqlite3_file* handleOf(sqlite3* db, int control)
{
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", control, &file) != SQLITE_OK || !file || !file->pMethods)
        return nullptr;
    return file;
}

std::optional<QByteArray> readThrough(sqlite3_file* file, qint64 offset, qint64 length)
{
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        return std::nullopt;
    length = std::max<qint64>(0, std::min<qint64>(length, qint64(size) - offset));
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    if (length > 0 && file->pMethods->xRead(file, bytes.data(), int(length), offset) != SQLITE_OK)
        return std::nullopt;
    return bytes;
}

// On the bytes SQLite opens: beside a file whose name is not text too.
QList<QByteArray> lockedPaths(const QString& databasePath)
{
    return {QFile::encodeName(databasePath), DatabaseFileName::sideFileName(databasePath, "-shm"),
            DatabaseFileName::sideFileName(databasePath, "-wal")};
}

QList<Inode> inodesOf(const QList<QByteArray>& paths)
{
    QList<Inode> inodes;
    for (const QByteArray& path : paths)
        if (const std::optional<Inode> inode = inodeAt(path))
            inodes.append(*inode);
    return inodes;
}

} // namespace

bool heldByAnotherProcess(const QString& databasePath)
{
    const QList<QByteArray> paths = lockedPaths(databasePath);
    const QList<Inode> inodes = inodesOf(paths);
    if (inodes.isEmpty())
        return false;
    if (const std::optional<bool> locked = lockedByProc(inodes, false))
        return *locked;
    for (const QByteArray& path : paths)
        if (lockedElsewhereByFcntl(path))
            return true;
    return false;
}

bool heldThroughAnotherName(const QString& databasePath)
{
    const QList<QByteArray> paths = lockedPaths(databasePath);
    struct stat info {};
    if (::stat(paths[0].constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink < 2)
        return false;
    const std::optional<Inode> file = inodeAt(paths[0]);
    if (!file || lockedByProc({*file}, false) != true)
        return false;
    const std::optional<Inode> shm = inodeAt(paths[1]);
    if (shm && lockedByProc({*shm}, false) != false)
        return false;
    // No -shm of this name held: in WAL mode the holder keeps another name's; in rollback mode no
    // -shm is kept by anyone, and only the names its descriptors were opened by tell.
    const std::optional<QList<qint64>> holders = lockHolders(*file);
    char* real = ::realpath(paths[0].constData(), nullptr);
    const QByteArray name = real ? QByteArray(real) : QByteArray();
    std::free(real);
    if (!holders || holders->isEmpty() || name.isEmpty())
        return true;
    return !std::all_of(holders->cbegin(), holders->cend(), [&](qint64 pid) { return holdsOnlyThrough(pid, *file, name); });
}

bool heldByNoProcess(const QString& databasePath)
{
    const QList<Inode> inodes = inodesOf(lockedPaths(databasePath));
    return inodes.isEmpty() || lockedByProc(inodes, true) == false;
}

FileThroughSqlite::FileThroughSqlite(const QString& path)
{
    // The one URI made has every byte of the name but '/' percent-encoded, as the connections' own.
    const QByteArray uri = QByteArrayLiteral("file:") + QFile::encodeName(path).toPercentEncoding("/") + QByteArrayLiteral("?immutable=1");
    if (sqlite3_open_v2(uri.constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

FileThroughSqlite::~FileThroughSqlite()
{
    sqlite3_close_v2(m_db);
}

std::optional<QByteArray> mainFileBytes(sqlite3* db, qint64 offset, qint64 length)
{
    if (!db)
        return std::nullopt;
    sqlite3_file* file = handleOf(db, SQLITE_FCNTL_FILE_POINTER);
    return file ? readThrough(file, offset, length) : std::nullopt;
}

bool copyMainFile(sqlite3* db, const QString& destinationPath, unsigned mode)
{
    sqlite3_file* file = db ? handleOf(db, SQLITE_FCNTL_FILE_POINTER) : nullptr;
    sqlite3_int64 size = 0;
    if (!file || file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        return false;
    const QByteArray destination = QFile::encodeName(destinationPath);
    const int fd = ::open(destination.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0)
        return false;
    ::fchmod(fd, static_cast<mode_t>(mode));
    constexpr qint64 kChunk = 1 << 20;
    QByteArray chunk(qsizetype(kChunk), Qt::Uninitialized);
    bool copied = true;
    for (qint64 at = 0; copied && at < qint64(size); at += kChunk) {
        const int length = int(std::min<qint64>(kChunk, qint64(size) - at));
        copied = file->pMethods->xRead(file, chunk.data(), length, at) == SQLITE_OK;
        for (qint64 written = 0; copied && written < length;) {
            const ssize_t n = ::write(fd, chunk.constData() + written, size_t(length - written));
            if (n < 0 && errno == EINTR)
                continue;
            copied = n > 0;
            written += n;
        }
    }
    copied = ::fsync(fd) == 0 && copied;
    copied = ::close(fd) == 0 && copied;
    if (!copied)
        ::unlink(destination.constData());
    return copied;
}

bool isConnectionsWal(sqlite3* db, const QByteArray& walPath)
{
    sqlite3_file* wal = handleOf(db, SQLITE_FCNTL_JOURNAL_POINTER);
    if (!wal)
        return false;
    const std::optional<QByteArray> ours = readThrough(wal, 0, 32);
    sqlite3_int64 ourSize = 0;
    if (!ours || wal->pMethods->xFileSize(wal, &ourSize) != SQLITE_OK)
        return false;
    // SQLite takes no lock on the -wal itself: reading it by name drops nothing.
    // By its bytes: text cannot name a -wal beside a file whose name is not UTF-8.
    const int fd = ::open(walPath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    QByteArray head(ours->size(), Qt::Uninitialized);
    const bool same = ::fstat(fd, &info) == 0 && qint64(info.st_size) == qint64(ourSize)
        && ::pread(fd, head.data(), size_t(head.size()), 0) == ssize_t(head.size()) && head == *ours;
    ::close(fd);
    return same;
}

WalSeen connectionsWal(sqlite3* db)
{
    WalSeen seen;
    sqlite3_file* wal = handleOf(db, SQLITE_FCNTL_JOURNAL_POINTER);
    sqlite3_int64 size = 0;
    if (!wal)
        return seen;
    // Unread, it can be no -wal judged before.
    if (wal->pMethods->xFileSize(wal, &size) != SQLITE_OK)
        return {-1, {}};
    if (size == 0)
        return seen;
    seen.size = qint64(size);
    seen.header = readThrough(wal, 0, 32).value_or(QByteArray());
    return seen;
}

namespace {

struct WalFrame {
    quint32 page = 0;
    qint64 at = 0;         // where its page's bytes start
    quint32 pagesAfter = 0; // on a commit's last frame, the file's length in pages; else 0
};

struct WalFrames {
    quint32 pageSize = 0;
    QList<WalFrame> committed; // up to the last whole transaction
};

// The frames SQLite would read from a -wal, in order, as far as its salts and running checksum
// hold; nullopt when its header is not one SQLite writes.
std::optional<WalFrames> readFrames(const QByteArray& walBytes)
{
    if (walBytes.size() < 32)
        return std::nullopt;
    const auto* wal = reinterpret_cast<const uchar*>(walBytes.constData());
    WalChecksum::Sum sum;
    if (be32(wal + 4) != 3007000u || !WalChecksum::headerHolds(wal, sum))
        return std::nullopt;
    WalFrames read;
    read.pageSize = be32(wal + 8);
    if (read.pageSize < 512 || read.pageSize > 65536 || (read.pageSize & (read.pageSize - 1)) != 0)
        return std::nullopt;
    const qint64 frameSize = 24 + qint64(read.pageSize);
    qsizetype committed = 0;
    for (qint64 at = 32; at + frameSize <= walBytes.size(); at += frameSize) {
        const uchar* frame = wal + at;
        if (be32(frame + 8) != be32(wal + 16) || be32(frame + 12) != be32(wal + 20))
            break;
        sum.add(frame, 8);
        sum.add(frame + 24, read.pageSize);
        if (!sum.matches(frame + 16) || be32(frame) == 0)
            break;
        read.committed.append({be32(frame), at + 24, be32(frame + 4)});
        if (be32(frame + 4) != 0)
            committed = read.committed.size();
    }
    read.committed.resize(committed);
    return read;
}

} // namespace

WalEvidence walEvidence(const QByteArray& mainHeader, const QByteArray& walBytes)
{
    if (walBytes.isEmpty())
        return WalEvidence::none;
    const std::optional<WalFrames> read = readFrames(walBytes);
    if (!read)
        return WalEvidence::unreadable;
    if (read->committed.isEmpty())
        return WalEvidence::none;
    const auto* wal = reinterpret_cast<const uchar*>(walBytes.constData());
    // The first and the last page 1 whole transactions left, as SQLite would read them.
    std::optional<qint64> firstPageOne;
    std::optional<qint64> pageOne;
    for (const WalFrame& frame : read->committed)
        if (frame.page == 1) {
            if (!firstPageOne)
                firstPageOne = frame.at;
            pageOne = frame.at;
        }
    const auto* main = reinterpret_cast<const uchar*>(mainHeader.constData());
    // A header that is not SQLite's says nothing against the -wal (the salvage reads it as it can).
    if (mainHeader.size() < 100 || !mainHeader.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return WalEvidence::thisFile;
    const auto headerPageSize = [](const uchar* header) { return header[16] == 0 && header[17] == 1 ? 65536u : (quint32(header[16]) << 8 | header[17]); };
    if (headerPageSize(main) != read->pageSize)
        return WalEvidence::anotherFile;
    // A checkpoint copies page 1 into the file, and every commit that writes page 1 counts the
    // change: the file's own -wal carries a change counter and a schema cookie no older than the file's.
    if (pageOne && (be32(wal + *pageOne + 24) < be32(main + 24) || be32(wal + *pageOne + 40) < be32(main + 40)))
        return WalEvidence::anotherFile;
    // A connection writes page 1 with one past the change counter it last read, and reads it anew
    // whenever another has written since: the first page 1 of a -wal counts at most one past the
    // file's as the -wal began again, and the file only ever takes the -wal's own. A file further
    // behind is older than the -wal's start (a backup put back, a copy taken before the -wal began
    // again): read in, the -wal would mix a later library into it.
    if (firstPageOne && quint64(be32(wal + *firstPageOne + 24)) > quint64(be32(main + 24)) + 1)
        return WalEvidence::anotherFile;
    return WalEvidence::thisFile;
}

bool walExplainsFile(const QByteArray& walBytes, const std::optional<QByteArray>& shm, bool writtenSinceWithAnotherName,
                     const std::function<std::optional<QByteArray>(quint32, quint32)>& filePage)
{
    const std::optional<WalFrames> read = readFrames(walBytes);
    if (!read)
        return false;
    const QList<WalFrame>& frames = read->committed;
    const quint32 pageSize = read->pageSize;
    const auto held = [&](const WalFrame& frame) {
        const std::optional<QByteArray> page = filePage(frame.page, pageSize);
        return page && *page == QByteArray::fromRawData(walBytes.constData() + frame.at, pageSize);
    };
    // The -shm's header, twice over, in this machine's byte order, then the checkpoint's record:
    // frames copied (96), frames a checkpoint began to copy (128).
    const auto native32 = [](const char* p) {
        quint32 value = 0;
        std::memcpy(&value, p, sizeof value);
        return value;
    };
    // A -shm that counts more frames copied than the -wal holds whole is not this -wal's record.
    const bool indexed = shm && shm->size() >= 136 && shm->left(48) == shm->mid(48, 48) && native32(shm->constData()) == 3007000u
        && (*shm)[12] == 1 && shm->mid(32, 8) == walBytes.mid(16, 8) && native32(shm->constData() + 96) <= quint32(frames.size());
    // Without it nothing says how far checkpoints went: the file holds either what it held before
    // the -wal or some of its frames, both its own. Only a write through another name needs a
    // checkpoint of this -wal to explain it: at least one committed frame in the file as the -wal has it.
    if (!indexed)
        return !writtenSinceWithAnotherName || std::any_of(frames.cbegin(), frames.cend(), held);
    const qsizetype copied = qsizetype(native32(shm->constData() + 96));
    const qsizetype begun = std::max(copied, std::min<qsizetype>(native32(shm->constData() + 128), frames.size()));
    // A checkpoint copies a page only when the page's last frame in the whole -wal is within where
    // it goes: a page written again past that point (a reader held the checkpoint back) is left as
    // it was in the file, though every frame up to the point counts as copied. Nor does it copy a
    // page past the file's length at the last commit it saw. So a page whose last frame is among
    // those copied, within every later commit's length, must read as that frame; one that does not
    // was written since by what did not read this -wal.
    QHash<quint32, qsizetype> last;
    for (qsizetype i = 0; i < frames.size(); ++i)
        last.insert(frames[i].page, i);
    QList<quint32> shortestFrom(frames.size() + 1, std::numeric_limits<quint32>::max());
    for (qsizetype i = frames.size() - 1; i >= 0; --i)
        shortestFrom[i] = frames[i].pagesAfter != 0 ? std::min(shortestFrom[i + 1], frames[i].pagesAfter) : shortestFrom[i + 1];
    for (auto it = last.cbegin(); it != last.cend(); ++it)
        if (it.value() < copied && it.key() <= shortestFrom[it.value()] && !held(frames[it.value()]))
            return false;
    if (!writtenSinceWithAnotherName)
        return true;
    // The write since must be a checkpoint's: none begun, and it was another's.
    if (begun == 0)
        return false;
    return copied > 0 || std::any_of(frames.cbegin(), frames.cbegin() + begun, held);
}

} // namespace kavro::DatabaseSideFiles
