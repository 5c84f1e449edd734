#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Support/DatabaseFileName.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include "LibraryCore/Database/DatabaseDamageSignal.h"
#include "LibraryCore/Database/DataFolderRecord.h"
#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Database/DatabaseSideFiles.h"
#include "LibraryCore/Database/LibraryCatalogue.h"
#include "LibraryCore/Database/LibrarySchemaRepair.h"
#include "LibraryCore/Database/Migrations.h"
#include "LibraryCore/Database/StoredValueKinds.h"
#include "LibraryCore/Database/Transaction.h"
#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/LibraryStorageRoots.h"

namespace kavro {

namespace {

// The longest name SQLite's unix files open (its MAX_PATHNAME).
constexpr qsizetype kLongestSqliteName = 512;

// How long an open waits for another program's write to end before it says the library is in use;
// KAVRO_LIBRARY_BUSY_TIMEOUT_MS shortens it where that sentence is checked.
int busyTimeoutMs()
{
    static const int bound = [] {
        bool ok = false;
        const int value = qEnvironmentVariableIntValue("KAVRO_LIBRARY_BUSY_TIMEOUT_MS", &ok);
        return ok && value >= 0 ? value : 30000;
    }();
    return bound;
}

bool copyOwnerOnly(const QByteArray& sourcePath, const QString& destinationPath);

// The file SQLite opens, on bytes, split into its real folder and its own name: every name of one
// library (a link to it, the file's own) keys one lock and one mark entry, where a name that is not
// UTF-8 has no text of its own and a link's text names the link's folder.
std::pair<QByteArray, QByteArray> openedFolderAndName(const QString& databasePath)
{
    QByteArray opened = DatabaseFileName::sqliteName(QFile::encodeName(databasePath));
    if (opened.isEmpty())
        opened = QFile::encodeName(QFileInfo(databasePath).absoluteFilePath());
    const qsizetype slash = opened.lastIndexOf('/');
    return {slash <= 0 ? QByteArray("/") : opened.left(slash), opened.mid(slash + 1)};
}

// Held by an open from its take of the clean-close mark until its pool holds the file (and its
// -wal), and by a close from its look at the file until its mark is written: a Kavro open in
// between would find no mark, commit to the -wal and, killed, have those commits set aside at the
// next launch as having come after a clean close. On the folder itself, so no file is made for it.
class MarkLock {
public:
    // A Kavro program stopped while it holds the lock (Ctrl+Z) must not stop this one: after a few
    // seconds the caller goes on without it, the safe way (held() is false).
    explicit MarkLock(const QString& databasePath)
        : m_fd(::open(openedFolderAndName(databasePath).first.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd < 0)
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
                m_held = false;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_held = true;
    }
    ~MarkLock() { release(); }
    MarkLock(const MarkLock&) = delete;
    MarkLock& operator=(const MarkLock&) = delete;
    // False when another program kept the lock past the bound. A folder that cannot be opened has
    // no Kavro to wait for, as before.
    bool held() const { return m_held || m_fd < 0; }
    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    bool m_held = false;
};

// The folder's one mark holds an entry per library file in it, each the file's name on a line and
// then what its clean close left (as fileIdentity gives it): two libraries linked into one folder
// keep a mark each. A mark of an earlier build is one such entry.
constexpr qint64 kMarkMaxBytes = 64 * 1024;

struct MarkEntry {
    QByteArray name;
    QByteArray entry; // both lines, as fileIdentity writes them
};

QList<MarkEntry> markEntries(const std::optional<QByteArray>& mark)
{
    QList<MarkEntry> entries;
    if (!mark)
        return entries;
    const QList<QByteArray> lines = mark->split('\n');
    // Whatever does not read as an entry is no mark of anyone's and is dropped.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (!lines[i].isEmpty() && !lines[i].startsWith("kavro-clean-close ") && lines[i + 1].startsWith("kavro-clean-close ")) {
            entries.append({lines[i], lines[i] + '\n' + lines[i + 1] + '\n'});
            ++i;
        }
    return entries;
}

// The folder's mark, beside the file SQLite opens, on its folder's bytes (the folder the lock is
// on): text cannot hold a folder name that is not UTF-8, and a fallback to a link's folder would
// give each link a mark of its own.
QByteArray markFile(const QString& databasePath)
{
    const QByteArray folder = openedFolderAndName(databasePath).first;
    return (folder == "/" ? QByteArray() : folder) + "/.kavro-closed-clean";
}

QByteArray markName(const QString& databasePath)
{
    return openedFolderAndName(databasePath).second;
}

std::optional<QByteArray> markEntryFor(const std::optional<QByteArray>& mark, const QString& databasePath)
{
    const QByteArray name = markName(databasePath);
    for (const MarkEntry& entry : markEntries(mark))
        if (entry.name == name)
            return entry.entry;
    return std::nullopt;
}

// The mark with the file's own entry replaced by the one given (none: taken away), the others' kept.
// An empty mark is removed. False when it could not be written.
bool rewriteMarkFor(const QString& databasePath, const std::optional<QByteArray>& own)
{
    const QByteArray path = markFile(databasePath);
    const QByteArray name = markName(databasePath);
    QByteArray kept;
    for (const MarkEntry& entry : markEntries(DataFolderRecord::read(path, kMarkMaxBytes)))
        if (entry.name != name)
            kept += entry.entry;
    if (own)
        kept += *own;
    if (kept.isEmpty())
        return ::unlink(path.constData()) == 0 || errno == ENOENT;
    return DataFolderRecord::write(path, kept);
}

// Every entry any mark holds for the file, written before now, no longer matches it: its change
// time moves on (a chmod to the mode it has; where only writing is allowed, its times set to now),
// and no program can set a change time back. An open without the mark lock does this once its
// connection has the file and before it writes: a mark it cannot take its entry from (a holder
// stopped inside its rewrite puts back what it read) then vouches for none of its commits, nor
// does a look another open took before it. A close that looks after this sees the -wal the
// connection keeps and writes no entry.
void voidEntriesOf(const QString& databasePath)
{
    QByteArray name = DatabaseFileName::sqliteName(QFile::encodeName(databasePath));
    if (name.isEmpty())
        name = QFile::encodeName(databasePath);
    struct stat before {};
    if (::stat(name.constData(), &before) != 0 || !S_ISREG(before.st_mode))
        return;
    // The clock the kernel stamps with moves in ticks: within one the time would not change.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    do {
        // A file we may neither chmod nor write takes no commit of ours either.
        if (::chmod(name.constData(), before.st_mode & 07777) != 0 && ::utimensat(AT_FDCWD, name.constData(), nullptr, 0) != 0)
            return;
        struct stat after {};
        if (::stat(name.constData(), &after) != 0 || after.st_ctim.tv_sec != before.st_ctim.tv_sec
            || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < deadline);
}

// What every pool over the library file shares, stored-only or writable.
DatabasePoolOptions libraryPoolOptions(const QString& databasePath)
{
    DatabasePoolOptions options;
    options.path = databasePath;
    options.foreignKeys = true;
    options.busyTimeoutMs = busyTimeoutMs();
    return options;
}

// A library created before files were made owner-only is tightened too; only permission bits that
// reach beyond the owner are taken away. On the bytes of the name SQLite opens, which text may not hold.
void restrictToOwner(const QString& databasePath)
{
    const QByteArray opened = DatabaseFileName::sqliteName(QFile::encodeName(databasePath));
    if (opened.isEmpty())
        return;
    for (const QByteArray& encoded : {opened, QByteArray(opened + "-wal"), QByteArray(opened + "-shm")}) {
        struct stat info {};
        if (::stat(encoded.constData(), &info) != 0)
            continue;
        if ((info.st_mode & 077) != 0)
            ::chmod(encoded.constData(), static_cast<mode_t>(info.st_mode & LibraryDatabase::kDatabaseFileMode & 0777));
    }
}

void bringToCurrentSchema(DatabasePool& pool)
{
    Migrations::make().migrate(pool);
    LibrarySchemaRepair::repairIfNeeded(pool);
    // A text of someone else's under one of our names was dropped before the migrations ran: ours
    // is made again, and anything the migrations met that they do not leave goes too.
    const bool mend = pool.read([](Connection& db) {
        return !LibraryCatalogue::foreignToCurrentSchema(db).isEmpty() || !LibraryCatalogue::missingFromCurrentSchema(db).isEmpty();
    });
    if (mend)
        pool.write([](Connection& db) {
            LibraryCatalogue::drop(db, LibraryCatalogue::foreignToCurrentSchema(db));
            LibraryCatalogue::restoreMissing(db);
        });
}

ConnectionOptions probeOptions()
{
    ConnectionOptions readOnly;
    readOnly.readOnly = true;
    readOnly.busyTimeoutMs = busyTimeoutMs();
    return readOnly;
}

// Nothing a journal holds is owed to the file: read as it stands, it is the library as last saved.
bool owesNothingToAJournal(const QString& databasePath)
{
    for (const char* suffix : {"-wal", "-journal"}) {
        struct stat journal {};
        if (::stat(DatabaseFileName::sideFileName(databasePath, suffix).constData(), &journal) == 0 && journal.st_size > 0)
            return false;
    }
    return true;
}

// PRAGMA integrity_check reads "ok": through the -wal beside the file, or of the file alone
// (immutable: SQLite then reads no -wal). Whole, since pages of a -wal that is not the file's can
// leave every tree whole and only the indexes disagreeing with their tables. Read-only either way.
// No answer when the read could not be made (a -shm in the way, a full disk, a folder it cannot
// write): that says nothing of what the -wal holds.
std::optional<bool> readsSound(const QString& databasePath, bool fileAlone)
{
    try {
        ConnectionOptions options = probeOptions();
        options.immutable = fileAlone;
        options.walJournal = false;
        options.foreignKeys = false;
        Connection connection(databasePath, options);
        QStringList problems;
        connection.fetchAll(QStringLiteral("PRAGMA integrity_check"), [&](const Statement& row) { problems << row.text(0); });
        return problems == QStringList{QStringLiteral("ok")};
    } catch (const DatabaseError& error) {
        // Only a failure to read at all says nothing; what SQLite read and refused (damage, a
        // format it does not know, a schema it cannot parse) speaks against what it read.
        switch (error.resultCode()) {
        case SQLITE_CANTOPEN:
        case SQLITE_IOERR:
        case SQLITE_FULL:
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_NOMEM:
        case SQLITE_PROTOCOL:
            return std::nullopt;
        default:
            return false;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The file and its -wal as they stand, to know a pair this process has judged already (the launch
// judges before its damage check, the open again): no time of a file is evidence here, only the
// sign that neither was touched since our own look.
QByteArray standing(const QString& databasePath)
{
    QByteArray identity;
    for (const QByteArray& path : {QFile::encodeName(databasePath), DatabaseFileName::sideFileName(databasePath, "-wal")}) {
        struct stat info {};
        if (::stat(path.constData(), &info) != 0)
            return {};
        identity += QByteArray::number(quint64(info.st_dev)) + ' ' + QByteArray::number(quint64(info.st_ino)) + ' '
            + QByteArray::number(qint64(info.st_size)) + ' ' + QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.'
            + QByteArray::number(qint64(info.st_mtim.tv_nsec)) + ' ' + QByteArray::number(qint64(info.st_ctim.tv_sec)) + '.'
            + QByteArray::number(qint64(info.st_ctim.tv_nsec)) + ';';
    }
    return identity;
}

std::mutex walKeptMutex;
QByteArray walKept; // the pair last judged to belong together

std::optional<QByteArray> fileIdentity(const QString& databasePath, bool besideJournals = false);

// The file stands as the Kavro close that wrote the mark left it: that close folded its -wal in and
// deleted it, so no -wal of ours can have followed.
bool closedCleanlyAsItStands(const QString& databasePath, const std::optional<QByteArray>& mark)
{
    if (!mark)
        return false;
    const std::optional<QByteArray> now = fileIdentity(databasePath, true);
    return now && *mark == *now;
}

// Without a clean close to go by, SQLite's own evidence: a -wal whose page size or page 1 disagree
// with the file's, or that damages a file sound alone.
bool walBelongsElsewhere(const QString& databasePath, DatabaseSideFiles::WalEvidence evidence)
{
    const QByteArray pair = standing(databasePath);
    {
        std::lock_guard lock(walKeptMutex);
        if (evidence == DatabaseSideFiles::WalEvidence::thisFile && !pair.isEmpty() && pair == walKept)
            return false;
    }
    // A -wal that reads as the file's is kept unless it is what damages it: the file alone reads
    // sound, and read through it not (another library's pages, or this one's from before the file
    // moved on, under the same page size).
    if (evidence == DatabaseSideFiles::WalEvidence::thisFile) {
        const std::optional<bool> through = readsSound(databasePath, false);
        // Unread, the file's own -wal stays for the open, which names what is in its way.
        if (!through)
            return false;
        if (*through) {
            std::lock_guard lock(walKeptMutex);
            if (pair == standing(databasePath))
                walKept = pair;
            return false;
        }
    }
    // A file that does not read sound alone keeps its -wal for its recovery: the header that speaks
    // against the -wal (its page size) may be the damaged part.
    return readsSound(databasePath, true).value_or(false);
}


} // namespace

namespace {

// The -wal the gate left for the open, as it looked: each connection the open makes after the look
// is held to it at its first read, before anything of ours is written through it. A program that
// takes no lock of ours could put one there between the look and SQLite's read, and a writer's
// close would fold it into the file.
struct JudgedWal {
    bool judged = false; // no process held the file at the look
    DatabaseSideFiles::WalSeen seen;
};

// The open goes back to the gate: the -wal a connection read is not the one judged.
struct WalChangedDuringOpen {};

// The side file moved to base + a UTC stamp (and a count where that is taken) in its own folder, never
// over a name that is there: two openers that pick one name at once each keep their own file.
// Throws Error when it cannot be moved.
QByteArray moveAside(const QByteArray& side, const QByteArray& base)
{
    const QByteArray stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).replace(u':', u'-').toUtf8();
    for (int n = 1;; ++n) {
        const QByteArray aside = base + stamp + (n == 1 ? QByteArray() : '-' + QByteArray::number(n));
        if (::renameat2(AT_FDCWD, side.constData(), AT_FDCWD, aside.constData(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno == EEXIST && n < 1000)
            continue;
        // A file system that cannot refuse to replace in a rename: a link made under the new name
        // refuses one that is there, then the old name goes.
        if (errno == EINVAL || errno == ENOSYS) {
            if (::link(side.constData(), aside.constData()) == 0) {
                ::unlink(side.constData());
                return aside;
            }
            if (errno == EEXIST && n < 1000)
                continue;
        }
        throw Error(QStringLiteral("A journal file beside Kavro’s library file is not the library’s own and could not be moved "
                                   "aside (%1), so the library was not opened. Move %2 out of the folder, then open Kavro again.")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)), DatabaseFileName::shown(side)));
    }
}

// The head of the -shm beside the file (its index header and checkpoint record), where it is a
// regular file; read only while no process holds the file, as its locks then drop with nothing.
std::optional<QByteArray> shmIndex(const QString& databasePath)
{
    const int fd = ::open(DatabaseFileName::sideFileName(databasePath, "-shm").constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    QByteArray head(136, Qt::Uninitialized);
    const ssize_t read = ::pread(fd, head.data(), size_t(head.size()), 0);
    if (read != head.size())
        return std::nullopt;
    return head;
}

// After the connection's first read (it has the -wal open then). One that does not hold closes
// without a checkpoint.
void holdToJudged(sqlite3* db, const JudgedWal* judged)
{
    if (!judged || !judged->judged)
        return;
    const DatabaseSideFiles::WalSeen seen = DatabaseSideFiles::connectionsWal(db);
    if (judged->seen.size == 0 ? seen.size == 0 : seen == judged->seen)
        return;
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    throw WalChangedDuringOpen{};
}

// The gate, judged by the mark as given (read, or taken by the open that goes on from here); what
// it leaves in judged when asked.
std::optional<QString> setAsideAgainstMark(const QString& databasePath, LibraryDatabase::WalAside* why, const std::optional<QByteArray>& mark,
                                           JudgedWal* judged = nullptr)
{
    if (why)
        *why = LibraryDatabase::WalAside::anotherDatabase;
    if (judged)
        *judged = {};
    // Where SQLite reads it, on bytes: beside a file whose name is not text too.
    const QByteArray wal = DatabaseFileName::sideFileName(databasePath, "-wal");
    if (!QFileInfo(databasePath).isFile() || !DatabaseSideFiles::heldByNoProcess(databasePath))
        return std::nullopt;
    struct stat info {};
    struct stat own {};
    const bool there = ::stat(wal.constData(), &info) == 0;
    const bool link = ::lstat(wal.constData(), &own) == 0 && S_ISLNK(own.st_mode);
    // Nothing there (or nothing in it) is judged as such: any -wal a connection reads later was not.
    if (!there || (S_ISREG(info.st_mode) && !link && info.st_size == 0)) {
        if (judged)
            judged->judged = true;
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode) || link)
        return std::nullopt;
    const DatabaseSideFiles::FileThroughSqlite file(databasePath);
    const std::optional<QByteArray> header = DatabaseSideFiles::mainFileBytes(file.handle(), 0, 100);
    DatabaseSideFiles::WalEvidence evidence = DatabaseSideFiles::WalEvidence::none;
    DatabaseSideFiles::WalSeen looked;
    bool fileNewer = false;
    bool fileMovedOn = false;
    {
        const int fd = ::open(wal.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        QFile walFile;
        if (fd < 0 || !walFile.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            if (fd >= 0)
                ::close(fd);
            return std::nullopt;
        }
        if (!header)
            return std::nullopt;
        const uchar* mapped = walFile.size() > 0 ? walFile.map(0, walFile.size()) : nullptr;
        if (!mapped)
            return std::nullopt;
        const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(walFile.size()));
        evidence = DatabaseSideFiles::walEvidence(*header, bytes);
        looked = {qint64(bytes.size()), QByteArray(bytes.constData(), std::min<qsizetype>(32, bytes.size()))};
        // A write of another's after the -wal's last write (through another of the file's names,
        // which keeps a -wal of its own) leaves this -wal's pages older than the file's: read in,
        // they would undo that write.
        struct stat walTimes {};
        struct stat fileTimes {};
        QByteArray opened = DatabaseFileName::sqliteName(QFile::encodeName(databasePath));
        if (opened.isEmpty())
            opened = QFile::encodeName(databasePath);
        fileNewer = evidence != DatabaseSideFiles::WalEvidence::none && evidence != DatabaseSideFiles::WalEvidence::unreadable
            && ::fstat(fd, &walTimes) == 0 && ::stat(opened.constData(), &fileTimes) == 0
            && std::pair{qint64(fileTimes.st_mtim.tv_sec), qint64(fileTimes.st_mtim.tv_nsec)}
                > std::pair{qint64(walTimes.st_mtim.tv_sec), qint64(walTimes.st_mtim.tv_nsec)};
        // A file time alone proves no such write (a touch, a folder copied with its -wal first):
        // what the file holds is judged, and the time only where another name can have written it.
        // A file older than its -wal, under one name, is judged on nothing: a copy of a running
        // library taken file first holds fewer pages than its -shm counts copied, and its -wal is
        // the whole of what it lacks.
        if (evidence == DatabaseSideFiles::WalEvidence::thisFile && (fileNewer || fileTimes.st_nlink > 1)) {
            const auto filePage = [&](quint32 page, quint32 pageSize) {
                return DatabaseSideFiles::mainFileBytes(file.handle(), qint64(page - 1) * pageSize, pageSize);
            };
            fileMovedOn = !DatabaseSideFiles::walExplainsFile(bytes, shmIndex(databasePath), fileNewer && fileTimes.st_nlink > 1, filePage);
        }
    }
    // SQLite's files cannot tell another copy's -wal (one that went on with more commits, a backup's)
    // from the file's own; a clean close of ours can: nothing follows it but what came from elsewhere,
    // or a program killed before its own close.
    const bool clean = closedCleanlyAsItStands(databasePath, mark);
    // SQLite never writes a header it cannot read: such a -wal it would overwrite unread, or refuse
    // the file for. Kept whole instead; the file is read alone either way.
    const bool unreadable = evidence == DatabaseSideFiles::WalEvidence::unreadable;
    // Without a whole transaction SQLite reads nothing of it: the file's own after a kill inside a
    // transaction stays as SQLite left it.
    if (!clean && !unreadable && !fileMovedOn
        && (evidence == DatabaseSideFiles::WalEvidence::none || !walBelongsElsewhere(databasePath, evidence))) {
        if (judged)
            *judged = {true, looked};
        return std::nullopt;
    }
    // Beside the -wal, under the file's real name: a rename never crosses to another disk.
    // The -shm left indexes that -wal: with nobody holding it, SQLite's first connection builds it anew.
    const QByteArray aside = moveAside(wal, wal.chopped(4) + ".other-wal-");
    if (why)
        *why = clean ? LibraryDatabase::WalAside::afterCleanClose
            : unreadable ? LibraryDatabase::WalAside::unreadable
            // What speaks against it, in a file written since, is most likely that write.
            : fileNewer || fileMovedOn ? LibraryDatabase::WalAside::fileWrittenSince
                        : LibraryDatabase::WalAside::anotherDatabase;
    if (judged)
        judged->judged = true;
    return DatabaseFileName::shown(aside);
}

} // namespace

std::optional<QString> LibraryDatabase::setAsideAnotherFilesWal(const QString& givenPath, WalAside* why)
{
    // Beside the file SQLite opens, where its -wal is: a rename never crosses to the link's disk.
    const QString databasePath = DatabaseFileName::resolved(givenPath);
    // The mark is only read here; the open takes it.
    MarkLock lock(databasePath);
    if (!lock.held())
        return setAsideAgainstMark(databasePath, why, std::nullopt);
    return setAsideAgainstMark(databasePath, why,
                               markEntryFor(DataFolderRecord::read(markFile(databasePath), kMarkMaxBytes), databasePath));
}

QString LibraryDatabase::setAsideWalSentence(const QString& asidePath, WalAside why)
{
    const QString kept = QFileInfo(asidePath).fileName();
    if (why == WalAside::unreadable)
        return QStringLiteral("A journal file beside Kavro’s library file is not one SQLite can read, so nothing in it was read "
                              "into the library. It is kept as %1.")
            .arg(kept);
    if (why == WalAside::fileWrittenSince)
        return QStringLiteral("A journal file beside Kavro’s library file is older than the library’s last change (another "
                              "program, or Kavro through another of the file’s names, wrote to it since), so it was not read into "
                              "the library, where it would have undone that change. It is kept as %1.")
            .arg(kept);
    if (why == WalAside::afterCleanClose)
        return QStringLiteral("A journal file beside Kavro’s library file came after Kavro last closed the library cleanly (copied "
                              "there, or left by another program), so it was not read into the library. It is kept as %1.")
            .arg(kept);
    return QStringLiteral("A journal file beside Kavro’s library file belongs to another database, so it was not read into the "
                          "library. It is kept as %1.")
        .arg(kept);
}

QString LibraryDatabase::setAsideJournalSentence(const QString& asidePath, JournalAside why)
{
    if (why == JournalAside::unproven)
        return QStringLiteral("A rollback journal beside Kavro’s library file could not be tied to this library (it holds no "
                              "record of the file’s first page, and the file was not written while it existed: it may be another "
                              "copy’s, or was copied there with the file), so nothing in it was played into the library. It is "
                              "kept as %1.")
            .arg(QFileInfo(asidePath).fileName());
    return QStringLiteral("A rollback journal beside Kavro’s library file was not written for this library (copied there, or "
                          "left by another copy of it), so nothing in it was played into the library. It is kept as %1.")
        .arg(QFileInfo(asidePath).fileName());
}

namespace {

// The library as last saved, every write refused with refusal (SQLITE_READONLY, SQLITE_FULL): a
// newer build's file is refused as ever, and one our migrations have not brought up to date cannot be
// shown. The catalogue is left as it is: nothing in it runs without a write.
std::shared_ptr<DatabasePool> openStored(const QString& databasePath, int refusal)
{
    {
        ConnectionOptions probe = probeOptions();
        probe.immutable = true;
        Connection connection(databasePath, probe);
        Migrations::make().refuseNewerDatabase(connection);
    }
    DatabasePoolOptions options = libraryPoolOptions(databasePath);
    options.storedOnly = refusal;
    auto pool = std::make_shared<DatabasePool>(std::move(options));
    if (!Migrations::make().hasCompletedMigrations(*pool))
        throw DatabaseError::refusedWrite(refusal, pool->options().path);
    return pool;
}

quint32 bigEndian32(const QByteArray& bytes, qsizetype at)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + at);
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

quint32 pageSizeOf(const QByteArray& header)
{
    const quint32 size = (quint32(uchar(header[16])) << 8) | quint32(uchar(header[17]));
    return size == 1 ? 65536 : size;
}

// SQLite plays a hot rollback journal into the file by the journal's own header: nothing in it is
// held to the file, so a journal copied from another library, or one an older copy of this file
// left, writes its pages over the library's. A journal is this file's only where what it recorded
// is the file as that transaction found it. Its page size is the file's (SQLite would take the
// journal's and rewrite every page by it) but for the file's own page-size change, and the page
// count it truncates the file to is the one its record of page 1 held. Then:
// - a file in WAL mode journals only its switch into WAL or out of it, each writing page 1 alone
//   (out of it, the journal's page 1 is the file's own, byte for byte, until the switch writes it);
//   into it, the journal
//   holds page 1 as the file has it but for the mode, the change counter and the version that
//   wrote it; or, for a first creation, no page at all beside a file of one page no commit
//   finished in before;
// - in rollback mode, page 1 is written only by the commit (the pager keeps it from spilling):
//   untouched, the file's page 1 is the journal's record of it, byte for byte, and the file holds
//   at least the pages the transaction began with; written, its change counter is one past the
//   recorded one. Without a record of page 1 the file's page count is the journal's, and nothing
//   in the journal names the file: another copy's journal holds the same pages as they were before
//   this copy's own commits. It is the file's only where playing it changes no page
//   (filePage gives each page as the file holds it), or where the file was written while the
//   journal stood (writtenSinceJournal): a transaction writes a page into the file only after its
//   journal is made.
// A file too short or not in SQLite's form to judge is left to SQLite.
bool journalIsTheFiles(const QByteArray& filePageOne, qint64 fileSize, const QByteArray& journal,
                       const std::function<std::optional<QByteArray>(quint32)>& filePage, bool writtenSinceJournal,
                       bool* unproven = nullptr)
{
    static const QByteArray magic = QByteArray::fromHex("d9d505f920a163d7");
    if (filePageOne.size() < 100 || !filePageOne.startsWith(QByteArray("SQLite format 3", 16)))
        return true;
    const bool fileInWal = filePageOne[18] == 2 || filePageOne[19] == 2;
    if (journal.size() < 28 || !journal.startsWith(magic))
        // SQLite reads nothing of such a journal; a file in WAL mode keeps none of its own.
        return !fileInWal;
    const quint32 pageSize = bigEndian32(journal, 24);
    const quint32 sectorSize = bigEndian32(journal, 20);
    const quint32 pagesBefore = bigEndian32(journal, 16);
    if (sectorSize < 32 || sectorSize > 65536 || (sectorSize & (sectorSize - 1)) != 0)
        return false;
    const auto counter = [](const QByteArray& page) { return bigEndian32(page, 24); };
    // The page count in a header is to be believed only where the counter it was written with is the page's own.
    const auto pageCount = [](const QByteArray& page) -> std::optional<quint32> {
        if (bigEndian32(page, 92) != bigEndian32(page, 24))
            return std::nullopt;
        return bigEndian32(page, 28);
    };
    // The journal's segments, each a header on a sector boundary and its records, as the pager
    // reads them back; the first record of page 1 is what page 1 was.
    const qint64 recordSize = 8 + qint64(pageSize);
    std::optional<QByteArray> pageOne;
    bool otherPages = false;
    QList<std::pair<quint32, qint64>> otherRecords; // page number, where its bytes start
    qint64 at = 0;
    while (at + 28 <= journal.size() && QByteArray::fromRawData(journal.constData() + at, 8) == magic) {
        qint64 records = bigEndian32(journal, at + 8);
        qint64 offset = at + sectorSize;
        if (records == 0xffffffff)
            records = std::max<qint64>(0, (journal.size() - offset) / recordSize);
        for (qint64 i = 0; i < records && offset + recordSize <= journal.size(); ++i, offset += recordSize) {
            if (const quint32 page = bigEndian32(journal, offset); page != 1) {
                otherPages = true;
                otherRecords.append({page, offset + 4});
            }
            else if (!pageOne)
                pageOne = journal.mid(offset + 4, pageSize);
        }
        if (records == 0)
            break;
        at = (offset + sectorSize - 1) / sectorSize * sectorSize;
    }
    const quint32 fileCounter = counter(filePageOne);
    if (pageSize != pageSizeOf(filePageOne)) {
        // A VACUUM that changes the page size writes the new page 1 by the new size while the
        // journal holds the file by the old one: the file's own only where it recorded this
        // file's page 1 just before that commit: the file's change counter and schema cookie one
        // past it, its text encoding, user version, vacuum mode and application id as they were.
        if (fileInWal || !pageOne || !pageOne->startsWith(QByteArray("SQLite format 3", 16)) || pageSizeOf(*pageOne) != pageSize)
            return false;
        const std::optional<quint32> recordedPages = pageCount(*pageOne);
        return recordedPages && *recordedPages == pagesBefore && fileCounter == counter(*pageOne) + 1
            && pageCount(filePageOne).has_value() && bigEndian32(filePageOne, 40) == bigEndian32(*pageOne, 40) + 1
            && filePageOne.mid(56, 16) == pageOne->mid(56, 16);
    }
    if (!pageOne) {
        if (pagesBefore == 0)
            return fileCounter <= 1 && (!fileInWal || fileSize <= qint64(pageSize));
        if (fileInWal)
            return false;
        const std::optional<quint32> filePages = pageCount(filePageOne);
        if ((filePages && *filePages != pagesBefore) || fileSize < qint64(pagesBefore) * pageSize)
            return false;
        if (writtenSinceJournal)
            return true;
        if (unproven)
            *unproven = true;
        // SQLite plays no page past the count the transaction began with.
        return std::all_of(otherRecords.cbegin(), otherRecords.cend(), [&](const std::pair<quint32, qint64>& record) {
            if (record.first == 0 || record.first > pagesBefore)
                return true;
            const std::optional<QByteArray> held = filePage(record.first);
            return held && *held == QByteArray::fromRawData(journal.constData() + record.second, pageSize);
        });
    }
    if (!pageOne->startsWith(QByteArray("SQLite format 3", 16)) || pageSizeOf(*pageOne) != pageSize || filePageOne.size() != pageOne->size())
        return false;
    if (const std::optional<quint32> recordedPages = pageCount(*pageOne); recordedPages && *recordedPages != pagesBefore)
        return false;
    const quint32 recordedCounter = counter(*pageOne);
    if (!fileInWal) {
        if (filePageOne == *pageOne)
            return fileSize >= qint64(pagesBefore) * pageSize;
        return fileCounter == recordedCounter + 1 && pageCount(filePageOne).has_value();
    }
    // A switch out of WAL cut short before it wrote page 1: the journal holds page 1 alone, as the
    // file still has it byte for byte, and the file is the length the switch found; played, it
    // writes nothing.
    if (!otherPages && ((*pageOne)[18] == 2 || (*pageOne)[19] == 2))
        return filePageOne == *pageOne && fileSize == qint64(pagesBefore) * pageSize;
    if (otherPages || (*pageOne)[18] == 2 || (*pageOne)[19] == 2 || (fileCounter != recordedCounter && fileCounter != recordedCounter + 1))
        return false;
    // Page 1 as the switch found it: only the mode (18, 19), the counter (24) and the version that
    // wrote it (92, 96) differ.
    QByteArray recorded = *pageOne;
    QByteArray file = filePageOne;
    for (const auto& [from, length] : {std::pair{18, 2}, std::pair{24, 4}, std::pair{92, 8}}) {
        recorded.replace(from, length, QByteArray(length, '\0'));
        file.replace(from, length, QByteArray(length, '\0'));
    }
    return recorded == file;
}

// A hot journal beside the file that is not its own (journalIsTheFiles) moved to
// <file>.other-journal-<UTC stamp> unplayed, beside the file SQLite opens; where it went and why, or nothing.
struct JournalSetAside {
    QString path;
    LibraryDatabase::JournalAside why = LibraryDatabase::JournalAside::notThisFiles;
};

std::optional<JournalSetAside> setAsideOtherFilesJournal(const QString& databasePath)
{
    const QByteArray journalName = DatabaseFileName::sideFileName(databasePath, "-journal");
    const int fd = ::open(journalName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QFile journalFile;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0 || !journalFile.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    const uchar* mapped = journalFile.map(0, journalFile.size());
    if (!mapped)
        return std::nullopt;
    const QByteArray journal = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(journalFile.size()));
    const DatabaseSideFiles::FileThroughSqlite file(databasePath);
    const std::optional<QByteArray> header = DatabaseSideFiles::mainFileBytes(file.handle(), 0, 100);
    if (!header || header->size() < 100)
        return std::nullopt;
    const quint32 pageSize = pageSizeOf(*header);
    const std::optional<QByteArray> pageOne = DatabaseSideFiles::mainFileBytes(file.handle(), 0, pageSize);
    struct stat fileInfo {};
    const QByteArray opened = DatabaseFileName::sqliteName(QFile::encodeName(databasePath));
    if (!pageOne || ::stat(opened.isEmpty() ? QFile::encodeName(databasePath).constData() : opened.constData(), &fileInfo) != 0)
        return std::nullopt;
    // When the journal came to be (its birth, which no copy carries over) against the file's last
    // write. A file system that keeps no birth time gives no evidence either way: there a journal is
    // played as SQLite plays it, since setting a crash's own journal aside would leave its pages half
    // written.
    struct statx journalTimes {};
    const bool born = ::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &journalTimes) == 0 && (journalTimes.stx_mask & STATX_BTIME) != 0;
    const bool writtenSinceJournal = !born
        || std::pair{qint64(fileInfo.st_mtim.tv_sec), qint64(fileInfo.st_mtim.tv_nsec)}
            >= std::pair{qint64(journalTimes.stx_btime.tv_sec), qint64(journalTimes.stx_btime.tv_nsec)};
    const auto filePage = [&](quint32 page) {
        return DatabaseSideFiles::mainFileBytes(file.handle(), qint64(page - 1) * pageSize, pageSize);
    };
    bool unproven = false;
    if (journalIsTheFiles(*pageOne, qint64(fileInfo.st_size), journal, filePage, writtenSinceJournal, &unproven))
        return std::nullopt;
    journalFile.close();
    return JournalSetAside{DatabaseFileName::shown(moveAside(journalName, journalName.chopped(int(std::strlen("-journal"))) + ".other-journal-")),
                           unproven ? LibraryDatabase::JournalAside::unproven : LibraryDatabase::JournalAside::notThisFiles};
}

// A creation or a write killed midway leaves a hot journal, which only a connection that may
// write can roll back; a read-only one would fail every open as if the file were read-only.
void rollBackHotJournal(const QString& databasePath)
{
    ConnectionOptions options;
    options.busyTimeoutMs = busyTimeoutMs();
    options.walJournal = false;
    Connection writer(databasePath, options);
    writer.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM main.sqlite_master"));
}

// What the file holds that is not ours, found by a read-only look before anything writes.
struct Findings {
    QList<LibraryCatalogue::Entry> entries;
    QList<LibraryCatalogue::TableRebuild> tables;
    QList<StoredValueKinds::WrongValue> values;
    QStringList counters;

    bool any() const { return !entries.isEmpty() || !tables.isEmpty() || !values.isEmpty() || !counters.isEmpty(); }
};

// A copy of the file (and its -wal) as it was, before anything of it is changed. The main file is
// read through the writer's own descriptor: a descriptor of ours opened and closed on it would drop
// every lock this process holds on it, and another program could then checkpoint and delete the
// -wal under the open library.
QString keepCopy(const Connection& writer, const QString& databasePath, const QString& what)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).replace(u':', u'-');
    QString backup = databasePath + QStringLiteral(".before-cleanup-") + stamp;
    for (int n = 2; QFileInfo::exists(backup) || QFileInfo::exists(DatabaseFileName::walFile(backup)); ++n)
        backup = databasePath + QStringLiteral(".before-cleanup-") + stamp + QStringLiteral("-%1").arg(n);
    const QByteArray wal = DatabaseFileName::sideFileName(databasePath, "-wal");
    struct stat walInfo {};
    if (!DatabaseSideFiles::copyMainFile(writer.handle(), backup, LibraryDatabase::kDatabaseFileMode)
        || (::stat(wal.constData(), &walInfo) == 0 && !copyOwnerOnly(wal, DatabaseFileName::walFile(backup)))) {
        QFile::remove(backup);
        throw Error(QStringLiteral("Kavro’s library file holds %1 that Kavro did not make, and no copy of the file could be "
                                   "kept before removing them, so the library was not opened. Free some space next to %2, "
                                   "then open Kavro again.")
                        .arg(what, databasePath));
    }
    return backup;
}

QString describe(const Findings& found)
{
    QStringList parts;
    if (!found.entries.isEmpty())
        parts << LibraryCatalogue::describe(found.entries);
    if (!found.tables.isEmpty())
        parts << (found.tables.size() == 1 ? QStringLiteral("1 table text") : QStringLiteral("%1 table texts").arg(found.tables.size()));
    if (!found.values.isEmpty())
        parts << (found.values.size() == 1 ? QStringLiteral("1 value of the wrong kind") : QStringLiteral("%1 values of the wrong kind").arg(found.values.size()));
    if (!found.counters.isEmpty())
        parts << (found.counters.size() == 1 ? QStringLiteral("1 row counter past its rows")
                                             : QStringLiteral("%1 row counters past their rows").arg(found.counters.size()));
    return parts.join(QStringLiteral(" and "));
}

// The file held to ours through one connection of its own (foreign keys off, so a table can be
// built again): what it holds of someone else's goes in one transaction after a copy of the file
// as it was, and a full-text index that is not ours or not whole is built again from the tracks.
// A file this process may only read is left to the pool's open, which says so.
std::optional<LibraryDatabase::CatalogueCleanup> holdToOurs(const QString& databasePath, const Findings& found, bool wholeFile,
                                                            StoredValueKinds::Pass pass = StoredValueKinds::Pass::atOpen,
                                                            bool rebuildIndex = false, JudgedWal* judged = nullptr,
                                                            bool withoutMarkLock = false)
{
    ConnectionOptions options;
    options.busyTimeoutMs = busyTimeoutMs();
    options.foreignKeys = false;
    options.walJournal = found.any();
    Connection writer(databasePath, options);
    // Inside an open the -wal is folded in here, as a last connection's close would, but by our own
    // checkpoint (none waited for), so the pool is held to the -wal exactly as this one leaves it.
    if (judged && judged->judged) {
        sqlite3_db_config(writer.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        writer.fetchOneInt64(QStringLiteral("PRAGMA schema_version"));
        holdToJudged(writer.handle(), judged);
    }
    const auto leaveJudged = qScopeGuard([&] {
        if (!judged || !judged->judged)
            return;
        sqlite3_busy_timeout(writer.handle(), 0);
        sqlite3_wal_checkpoint_v2(writer.handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        judged->seen = DatabaseSideFiles::connectionsWal(writer.handle());
    });
    if (sqlite3_db_readonly(writer.handle(), "main") == 1)
        return std::nullopt;
    const bool searchIndex = rebuildIndex || LibraryCatalogue::searchIndexNeedsRebuild(writer, wholeFile);
    if (!found.any() && !searchIndex)
        return std::nullopt;
    if (withoutMarkLock) {
        // The -wal is held open by the read: no close can vouch for the file from here on.
        writer.fetchOneInt64(QStringLiteral("PRAGMA schema_version"));
        voidEntriesOf(databasePath);
    }
    // Taken first: the window's own writes may go on beside a pass after the open, and the copy
    // is the file as it was when nothing could write.
    Transaction transaction(writer, TransactionKind::Immediate);
    std::optional<LibraryDatabase::CatalogueCleanup> cleanup;
    if (found.any())
        cleanup = LibraryDatabase::CatalogueCleanup{describe(found), keepCopy(writer, databasePath, describe(found))};
    // A cleanup that cannot commit leaves the file as it was: its copy goes too, or every failed
    // open (a launch loop) would keep one more whole copy of the library.
    auto dropCopy = qScopeGuard([&] {
        if (cleanup) {
            QFile::remove(cleanup->backupPath);
            QFile::remove(DatabaseFileName::walFile(cleanup->backupPath));
        }
    });
    LibraryCatalogue::drop(writer, found.entries);
    LibraryCatalogue::rebuild(writer, found.tables);
    // Read again: a table built from our text reads its values by our types, and after the open a
    // value the window wrote since the look is its own.
    const QList<StoredValueKinds::WrongValue> values = found.tables.isEmpty() && pass == StoredValueKinds::Pass::atOpen
        ? found.values
        : StoredValueKinds::wrongValues(writer, pass);
    if (cleanup && !values.isEmpty()) {
        cleanup->clearedValues = int(values.size());
        cleanup->firstClearedValue = StoredValueKinds::describeFirst(writer, values);
    }
    StoredValueKinds::clear(writer, values);
    StoredValueKinds::resetCounters(writer, found.counters);
    if (searchIndex || !found.tables.isEmpty())
        LibraryCatalogue::rebuildSearchIndex(writer);
    transaction.commit();
    dropCopy.dismiss();
    return cleanup;
}

// The file as it stands, for the clean-close mark: none while a -wal stands beside it (another
// connection holds it, or a write was cut short). The change time is in it because no program can
// set it back, as a modification time can be.
std::optional<QByteArray> fileIdentity(const QString& databasePath, bool besideJournals)
{
    // Read through SQLite, which keeps this process's locks on the file when a connection closes,
    // where a close of a descriptor of our own would drop them. The file is the same one before and
    // after the read.
    const QByteArray encoded = QFile::encodeName(databasePath);
    struct stat info {};
    if (::stat(encoded.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // Looked for after the file's times: an open without the mark lock voids the entries only once
    // its -wal is there, so times taken after that void are never written without seeing it.
    struct stat journal {};
    if (!besideJournals
        && (::lstat(DatabaseFileName::sideFileName(databasePath, "-wal").constData(), &journal) == 0
            || ::lstat(DatabaseFileName::sideFileName(databasePath, "-journal").constData(), &journal) == 0))
        return std::nullopt;
    const std::optional<QByteArray> header
        = DatabaseSideFiles::mainFileBytes(DatabaseSideFiles::FileThroughSqlite(databasePath).handle(), 24, 4);
    struct stat after {};
    if (!header || header->size() != 4 || ::stat(encoded.constData(), &after) != 0 || after.st_ino != info.st_ino
        || after.st_dev != info.st_dev || after.st_size != info.st_size || after.st_mtim.tv_nsec != info.st_mtim.tv_nsec
        || after.st_mtim.tv_sec != info.st_mtim.tv_sec || after.st_ctim.tv_sec != info.st_ctim.tv_sec
        || after.st_ctim.tv_nsec != info.st_ctim.tv_nsec)
        return std::nullopt;
    const auto* counter = reinterpret_cast<const uchar*>(header->constData());
    // The checks' own version too: a file another build of ours closed is checked again.
    const QString identity = QStringLiteral("kavro-clean-close 1 %1 dev=%2 ino=%3 size=%4 mtime=%5.%6 ctime=%7.%8 counter=%9\n")
                                 .arg(Migrations::identifiers().size())
                                 .arg(quint64(info.st_dev))
                                 .arg(quint64(info.st_ino))
                                 .arg(qint64(info.st_size))
                                 .arg(qint64(info.st_mtim.tv_sec))
                                 .arg(qint64(info.st_mtim.tv_nsec))
                                 .arg(qint64(info.st_ctim.tv_sec))
                                 .arg(qint64(info.st_ctim.tv_nsec))
                                 .arg((quint32(counter[0]) << 24) | (quint32(counter[1]) << 16) | (quint32(counter[2]) << 8)
                                      | quint32(counter[3]));
    return markName(databasePath) + '\n' + identity.toUtf8();
}

// The folder tokens an earlier build wrote (no mac), signed where the row's folder is still the one
// the token names.
void signEarlierFolderTokens(DatabasePool& pool)
{
    QList<std::pair<qint64, QByteArray>> signedTokens;
    pool.read([&](Connection& c) {
        c.fetchAll(QStringLiteral("SELECT id, path_prefix, bookmark_data FROM library_folders WHERE typeof(path_prefix) = 'text' "
                                  "AND typeof(bookmark_data) = 'blob' AND instr(bookmark_data, '\"mac\"') = 0"),
                   [&](const Statement& row) {
                       if (const std::optional<QByteArray> token = FolderAccessToken::upgraded(row.blob(2), row.text(1)))
                           signedTokens.append({row.columnInt64(0), *token});
                   });
    });
    if (signedTokens.isEmpty())
        return;
    try {
        pool.write([&](Connection& c) {
            for (const auto& [id, token] : std::as_const(signedTokens))
                c.run(QStringLiteral("UPDATE library_folders SET bookmark_data = ? WHERE id = ?"), token, id);
        });
    } catch (const DatabaseError&) {
        // A file that takes no write keeps them unproven: its folders are asked for when used.
    }
}

qint64 dataVersion(DatabasePool& pool)
{
    return pool.writeWithoutTransaction([](Connection& c) { return c.fetchOneInt64(QStringLiteral("PRAGMA main.data_version")).value_or(-1); });
}

// The mark, taken away so a run that ends without a clean close leaves none (whatever else stands
// under the name is no mark, and goes). One that could not be removed still tells the gate what
// the close left, but vouches for no open: it would outlive it.
struct TakenMark {
    std::optional<QByteArray> written;
    bool removed = false;
    std::optional<QByteArray> vouching() const { return removed ? written : std::nullopt; }
};

TakenMark takeCleanCloseMark(const QString& databasePath, const MarkLock& lock)
{
    TakenMark taken;
    // Not judged without the lock: the file is checked whole and any -wal by SQLite's own evidence.
    // Nor is the mark written: the holder may be inside its own rewrite, whose rename would put back
    // what was read before. The entry is made void through the file itself (voidEntriesOf) instead.
    if (!lock.held())
        return taken;
    taken.written = markEntryFor(DataFolderRecord::read(markFile(databasePath), kMarkMaxBytes), databasePath);
    taken.removed = rewriteMarkFor(databasePath, std::nullopt);
    return taken;
}

std::optional<LibraryDatabase::CatalogueCleanup> prepareAgainstMark(const QString& databasePath, bool refuseNewer, bool* wholeFileChecked,
                                                                    const std::optional<QByteArray>& mark, JudgedWal* judged = nullptr,
                                                                    bool withoutMarkLock = false,
                                                                    std::optional<JournalSetAside>* setAsideJournal = nullptr);

} // namespace

std::optional<LibraryDatabase::CatalogueCleanup> LibraryDatabase::prepareExistingFile(const QString& givenPath, bool refuseNewer,
                                                                                     bool* wholeFileChecked)
{
    const QString databasePath = DatabaseFileName::resolved(givenPath);
    refuseWhatIsNoLibraryFile(databasePath);
    MarkLock lock(databasePath);
    return prepareAgainstMark(databasePath, refuseNewer, wholeFileChecked, takeCleanCloseMark(databasePath, lock).vouching(), nullptr,
                              !lock.held());
}

namespace {

std::optional<LibraryDatabase::CatalogueCleanup> prepareAgainstMark(const QString& databasePath, bool refuseNewer, bool* wholeFileChecked,
                                                                    const std::optional<QByteArray>& mark, JudgedWal* judged,
                                                                    bool withoutMarkLock, std::optional<JournalSetAside>* setAsideJournal)
{
    if (wholeFileChecked)
        *wholeFileChecked = false;
    if (!QFileInfo::exists(databasePath))
        return std::nullopt;
    // The catalogue's texts are read at every open; the passes over every row only when the file
    // may have been written since this Kavro last checked it.
    const std::optional<QByteArray> now = mark ? fileIdentity(databasePath) : std::nullopt;
    const bool wholeFile = !(now && *mark == *now);
    if (wholeFileChecked)
        *wholeFileChecked = wholeFile;
    Findings found;
    const auto probe = [&] {
        Connection connection(databasePath, probeOptions());
        if (judged) {
            connection.fetchOneInt64(QStringLiteral("PRAGMA schema_version"));
            holdToJudged(connection.handle(), judged);
        }
        if (refuseNewer)
            Migrations::make().refuseNewerDatabase(connection);
        // A table of ours the file has none of is damage: nothing is written to such a file.
        if (const std::optional<QString> missing = LibraryCatalogue::missingTable(connection))
            throw DatabaseError(SQLITE_CORRUPT, LibraryCatalogue::missingTableReason(*missing));
        found.entries = LibraryCatalogue::foreignEntries(connection);
        found.tables = LibraryCatalogue::foreignTables(connection);
        if (wholeFile) {
            found.values = StoredValueKinds::wrongValues(connection, StoredValueKinds::Pass::atOpen);
            found.counters = StoredValueKinds::runawayCounters(connection);
        }
    };
    try {
        probe();
    } catch (const DatabaseError& error) {
        if (error.extendedResultCode() != SQLITE_READONLY_ROLLBACK)
            throw;
        // SQLite found a hot journal (no other program holds the file): played only if it is this file's.
        if (std::optional<JournalSetAside> aside = setAsideOtherFilesJournal(databasePath)) {
            if (setAsideJournal)
                *setAsideJournal = std::move(aside);
        } else {
            rollBackHotJournal(databasePath);
        }
        found = {};
        probe();
    }
    return holdToOurs(databasePath, found, wholeFile, StoredValueKinds::Pass::atOpen, false, judged, withoutMarkLock);
}

} // namespace

StoredValueKinds::Pass LibraryDatabase::pass() const
{
    return wholeFileChecked ? StoredValueKinds::Pass::afterOpen : StoredValueKinds::Pass::all;
}

std::optional<LibraryDatabase::CatalogueCleanup> LibraryDatabase::clearLateValues()
{
    if (!latePass || latePassTaken.exchange(true))
        return std::nullopt;
    const QString databasePath = dbWriter->options().path;
    Findings found;
    bool index = false;
    {
        ConnectionOptions options;
        options.busyTimeoutMs = busyTimeoutMs();
        Connection connection(databasePath, options);
        // After an open the mark vouched for, every value: bytes changed below the file system (a
        // failing disk, a restored block) keep every field of the mark.
        found.values = StoredValueKinds::wrongValues(connection, pass());
        index = wholeFileChecked && sqlite3_db_readonly(connection.handle(), "main") != 1
            && LibraryCatalogue::searchIndexDiffersFromTracks(connection);
    }
    std::optional<CatalogueCleanup> cleanup;
    if (!found.values.isEmpty() || index) {
        // A write from outside since the open stays unvouched for.
        const bool unchanged = dataVersion(*dbWriter) == closeMark.dataVersion;
        cleanup = holdToOurs(databasePath, found, false, pass(), index);
        // Our own write: the file is as checked again.
        if (unchanged)
            closeMark.dataVersion = dataVersion(*dbWriter);
        // Read again under the write lock: what the window wrote meanwhile may have mended them.
        if (cleanup && cleanup->clearedValues == 0) {
            QFile::remove(cleanup->backupPath);
            QFile::remove(DatabaseFileName::walFile(cleanup->backupPath));
            cleanup.reset();
        }
    }
    // A pass that failed is owed still: no mark vouches for the file.
    lateValuesOwed = false;
    return cleanup;
}

std::optional<QString> LibraryDatabase::refusalOfLibraryFile(const QString& givenPath)
{
    const QString databasePath = DatabaseFileName::resolved(givenPath);
    // The folder's own records are rewritten and removed by every close and open: a library under
    // one of their names would be replaced by its own mark.
    if (const QByteArray name = markName(databasePath); name == ".kavro-closed-clean" || name == ".kavro-closed-clean.partial")
        return QStringLiteral("Kavro can’t open its library: %1 has the name Kavro gives a record of its own in that folder. "
                              "Rename the file, then open Kavro again.")
            .arg(databasePath);
    // A recovery of "<name>" writes, replaces and deletes "<name>.recovering" and "<name>.replacement".
    for (const QLatin1StringView record : {QLatin1StringView(".recovering"), QLatin1StringView(".replacement")})
        if (const QString name = QFileInfo(databasePath).fileName(); name.size() > record.size() && name.endsWith(record))
            return QStringLiteral("Kavro can’t open its library: %1 has the name Kavro gives a file of its own while it recovers "
                                  "%2 in that folder. Rename the file, then open Kavro again.")
                .arg(databasePath, name.chopped(record.size()));
    // SQLite opens no name longer than 512 bytes, its -journal's included; the pool would make the
    // file first and leave it empty.
    QByteArray opened = DatabaseFileName::sqliteName(QFile::encodeName(databasePath));
    if (opened.isEmpty())
        opened = QFile::encodeName(databasePath);
    if (opened.size() + qsizetype(std::strlen("-journal")) > kLongestSqliteName)
        return QStringLiteral("Kavro can’t open its library: the path %1 is %2 bytes long, longer than the %3 SQLite can open. Move "
                              "it to a folder with a shorter path, then quit and open Kavro again.")
            .arg(DatabaseFileName::shown(opened))
            .arg(opened.size())
            .arg(kLongestSqliteName - qsizetype(std::strlen("-journal")));
    // A pipe or a device in the library's place, or where SQLite looks for a journal, would hold
    // SQLite's open (and the folder's mark lock) until something writes to it. A folder or a link
    // is left to SQLite, whose refusal already says so.
    struct stat info {};
    if (::stat(QFile::encodeName(databasePath).constData(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        return QStringLiteral("Kavro can’t open its library: %1 is not a file but a special file (such as a pipe). Move it "
                              "out of the folder, then quit and open Kavro again.")
            .arg(databasePath);
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        if (::stat(DatabaseFileName::sideFileName(databasePath, suffix).constData(), &info) == 0 && !S_ISREG(info.st_mode)
            && !S_ISDIR(info.st_mode))
            return LibraryErrorDescription::sideFileInTheWay(databasePath);
    }
    return std::nullopt;
}

void LibraryDatabase::refuseWhatIsNoLibraryFile(const QString& databasePath)
{
    if (std::optional<QString> refusal = refusalOfLibraryFile(databasePath))
        throw Error(*refusal);
}

QString LibraryDatabase::cleanCloseMarkPath(const QString& databasePath)
{
    // One hidden mark per folder, an entry per file named in it: a replacement built beside the
    // library and moved onto it leaves no entry of its own behind. Beside the file a link names,
    // with its -wal.
    return QFile::decodeName(markFile(databasePath));
}

QByteArray LibraryDatabase::cleanCloseMarkFile(const QString& databasePath)
{
    return markFile(databasePath);
}

LibraryDatabase::~LibraryDatabase()
{
    // The mark vouches only for what this open checked and then wrote itself.
    if (closeMark.databasePath.isEmpty())
        return;
    // A file whose pass after the open never ran is checked whole again; one renamed over ours
    // was never checked at all.
    if (lateValuesOwed || dbWriter->fileReplaced()) {
        closeMark.databasePath.clear();
        return;
    }
    try {
        if (dataVersion(*dbWriter) == closeMark.dataVersion)
            return;
    } catch (const std::exception&) {
    }
    closeMark.databasePath.clear();
}

LibraryDatabase::CleanCloseMark::~CleanCloseMark()
{
    // Damage met while it was open is checked in full at the next open.
    if (databasePath.isEmpty() || DatabaseDamageSignal::noticed(databasePath))
        return;
    // The look and the write as one: no Kavro open takes the file in between.
    MarkLock lock(databasePath);
    // Without the lock no mark: the next open checks the file whole.
    if (!lock.held())
        return;
    const std::optional<QByteArray> identity = fileIdentity(databasePath);
    // A name with a line break in it would read as another entry.
    if (!identity || markName(databasePath).contains('\n'))
        return;
    rewriteMarkFor(databasePath, identity);
}

} // namespace kavro

namespace kavro::DataFolderRecord {

bool write(const QString& path, const QByteArray& bytes)
{
    return write(QFile::encodeName(path), bytes);
}

bool write(const QByteArray& target, const QByteArray& bytes)
{
    // Written whole under another name first, so a record is never read half written.
    const QByteArray partial = target + ".partial";
    // A stale entry goes first (unlink takes a link itself, never its target); O_EXCL then refuses
    // anything that appears under the name meanwhile, a link included.
    if (::unlink(partial.constData()) != 0 && errno != ENOENT)
        return false;
    const int fd = ::open(partial.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(LibraryDatabase::kDatabaseFileMode));
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(partial.constData(), target.constData()) != 0) {
        ::unlink(partial.constData());
        return false;
    }
    return true;
}

std::optional<QByteArray> read(const QString& path, qint64 maxBytes)
{
    return read(QFile::encodeName(path), maxBytes);
}

std::optional<QByteArray> read(const QByteArray& path, qint64 maxBytes)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        QByteArray buffer(qsizetype(std::min<qint64>(maxBytes, std::max<qint64>(info.st_size, 0))), Qt::Uninitialized);
        const ssize_t got = ::pread(fd, buffer.data(), size_t(buffer.size()), 0);
        if (got >= 0) {
            buffer.truncate(qsizetype(got));
            bytes = buffer;
        }
    }
    ::close(fd);
    return bytes;
}

} // namespace kavro::DataFolderRecord

namespace kavro {

std::shared_ptr<LibraryDatabase> LibraryDatabase::openShowingStored(const QString& givenPath)
{
    const QString databasePath = DatabaseFileName::resolved(givenPath);
    refuseWhatIsNoLibraryFile(databasePath);
    // A folder that takes no new file, or a disk with no room for the first write: the library is
    // shown as it was last saved, and every write says why it cannot be.
    if (readsAsStored(databasePath))
        return std::make_shared<LibraryDatabase>(openStored(databasePath, SQLITE_READONLY));
    const bool owedNothing = QFileInfo(databasePath).isFile() && owesNothingToAJournal(databasePath);
    try {
        return open(databasePath);
    } catch (const DatabaseError& error) {
        if (error.fileResultCode() != SQLITE_FULL || !owedNothing)
            throw;
    }
    return std::make_shared<LibraryDatabase>(openStored(databasePath, SQLITE_FULL));
}

std::shared_ptr<LibraryDatabase> LibraryDatabase::open(const QString& givenPath)
{
    // Every name below (side files, copies, the mark) is beside the file SQLite opens.
    const QString databasePath = DatabaseFileName::resolved(givenPath);
    // A newer build's library is refused before anything writes to it: opening the pool alone
    // may switch its journal mode. What the file's catalogue holds that we did not make is gone
    // before our first write, so none of it runs inside one.
    bool wholeFileChecked = false;
    const bool existed = QFileInfo::exists(databasePath);
    WalAside walAside = WalAside::anotherDatabase;
    refuseWhatIsNoLibraryFile(databasePath);
    if (DatabaseSideFiles::heldThroughAnotherName(databasePath))
        throw Error(QStringLiteral("Another program has Kavro’s library file open under another of its names (the file has more "
                                   "than one, as a hard link gives it), so the library was not opened: its changes and Kavro’s "
                                   "would not see each other. Close programs that use %1, then open Kavro again.")
                        .arg(databasePath));
    // One look: the mark is taken first and the -wal judged against it, so a -wal put beside the
    // file after the look is not one the mark's absence lets SQLite read; a closing Kavro cannot
    // write a mark until the pool holds the file.
    MarkLock lock(databasePath);
    const TakenMark mark = takeCleanCloseMark(databasePath, lock);
    std::optional<QString> setAsideWal;
    std::optional<JournalSetAside> setAsideJournal;
    std::optional<CatalogueCleanup> cleanup;
    std::shared_ptr<DatabasePool> pool;
    // Each connection up to the pool's is held to the -wal the look left; one that read another
    // leaves it unfolded, and the look is taken again.
    for (int look = 1;; ++look) {
        JudgedWal judged;
        WalAside why = WalAside::anotherDatabase;
        if (std::optional<QString> aside = setAsideAgainstMark(databasePath, &why, mark.written, &judged)) {
            setAsideWal = std::move(aside);
            walAside = why;
        }
        try {
            cleanup = prepareAgainstMark(databasePath, true, &wholeFileChecked, mark.vouching(), &judged, !lock.held(), &setAsideJournal);
            DatabasePoolOptions options = libraryPoolOptions(databasePath);
            options.fileMode = kDatabaseFileMode;
            // On failure the pool is released here, closing every connection it opened.
            pool = std::make_shared<DatabasePool>(std::move(options));
            pool->writeWithoutTransaction([&](Connection& c) {
                holdToJudged(c.handle(), &judged);
                // The writer holds the -wal open until the library closes: from here no entry a
                // mark holds can vouch for what this open commits.
                if (!lock.held()) {
                    c.fetchOneInt64(QStringLiteral("PRAGMA schema_version"));
                    voidEntriesOf(databasePath);
                }
            });
            break;
        } catch (const WalChangedDuringOpen&) {
            if (pool)
                pool->closeLeavingSideFiles();
            pool.reset();
            if (look == 3)
                throw Error(QStringLiteral("A journal file beside Kavro’s library file kept changing while Kavro opened the library "
                                           "(another program is writing beside it), so the library was not opened. Close programs that "
                                           "use %1, then open Kavro again.")
                                .arg(DatabaseFileName::shown(DatabaseFileName::sideFileName(databasePath, "-wal"))));
        }
    }
    lock.release();
    bringToCurrentSchema(*pool);
    // The file this Kavro last closed cleanly is our own: its folders' tokens of an earlier build
    // are signed now, where their folders are still the same; any other file's ask for the folder.
    if (existed && !wholeFileChecked)
        signEarlierFolderTokens(*pool);
    restrictToOwner(pool->options().path);
    auto database = std::make_shared<LibraryDatabase>(std::move(pool));
    database->catalogueCleanup = cleanup;
    database->setAsideWal = setAsideWal;
    database->setAsideWalWhy = walAside;
    if (setAsideJournal) {
        database->setAsideJournal = setAsideJournal->path;
        database->setAsideJournalWhy = setAsideJournal->why;
    }
    database->wholeFileChecked = wholeFileChecked;
    database->latePass = existed;
    database->lateValuesOwed = wholeFileChecked;
    database->closeMark.dataVersion = dataVersion(*database->dbWriter);
    database->closeMark.databasePath = databasePath;
    return database;
}

bool LibraryDatabase::readsAsStored(const QString& databasePath)
{
    const QFileInfo file(DatabaseFileName::resolved(databasePath));
    return file.isFile() && ::access(QFile::encodeName(file.absolutePath()).constData(), W_OK | X_OK) != 0
        && owesNothingToAJournal(databasePath);
}

std::shared_ptr<LibraryDatabase> LibraryDatabase::openInMemoryForDiagnostics()
{
    auto pool = DatabasePool::openInMemory(true);
    bringToCurrentSchema(*pool);
    return std::make_shared<LibraryDatabase>(std::move(pool));
}

QString LibraryDatabase::databaseURLInApplicationSupport()
{
    return LibraryStorageRoots::roots(KavroAppStorage::applicationSupportDirectory(true), true).databaseURL;
}

bool LibraryDatabase::copyFileOwnerOnly(const QString& sourcePath, const QString& destinationPath)
{
    return copyOwnerOnly(QFile::encodeName(sourcePath), destinationPath);
}

namespace {

bool copyOwnerOnly(const QByteArray& sourcePath, const QString& destinationPath)
{
    // A regular file only, never what a link names: the name may come with a data folder from elsewhere.
    const int sourceFd = ::open(sourcePath.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (sourceFd < 0)
        return false;
    struct stat info {};
    QFile source;
    if (::fstat(sourceFd, &info) != 0 || !S_ISREG(info.st_mode) || !source.open(sourceFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(sourceFd);
        return false;
    }
    // Created owner-only from the start, so the secrets inside are never readable by others.
    const int fd = ::open(QFile::encodeName(destinationPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          static_cast<mode_t>(LibraryDatabase::kDatabaseFileMode));
    if (fd < 0)
        return false;
    ::fchmod(fd, static_cast<mode_t>(LibraryDatabase::kDatabaseFileMode));
    QFile destination;
    bool copied = destination.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    if (!copied)
        ::close(fd);
    while (copied && !source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        copied = !chunk.isEmpty() && destination.write(chunk) == chunk.size();
    }
    copied = copied && source.error() == QFileDevice::NoError && destination.flush();
    if (destination.isOpen())
        destination.close();
    if (!copied)
        QFile::remove(destinationPath);
    return copied;
}

} // namespace

} // namespace kavro
