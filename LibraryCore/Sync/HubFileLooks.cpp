#include "LibraryCore/Sync/HubFileLooks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>
#include <utility>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <sys/stat.h>
#include <unistd.h>

namespace kavro {

// What the looks' threads and the callers share; a thread stuck on a dead disk keeps it alive.
struct HubFileLooks::Shared {
    std::mutex mutex;
    std::condition_variable answered; // a batch's look, a batch's end, or a disk that answers again
    QHash<QString, int> stalled; // per disk, the looks and reads past their patience still out
    QHash<QString, std::chrono::steady_clock::time_point> stalledSince;
    // Per disk, the slowest read it answered lately (within the patience) and when: a disk that
    // answers slowly is given time in proportion while others wait.
    struct Pace {
        std::chrono::steady_clock::duration slowest{};
        std::chrono::steady_clock::time_point at;
    };
    QHash<QString, Pace> paces;
    // The mount table, read again once it is a second old (a request's looks read it once).
    std::shared_ptr<const QStringList> mounts;
    QElapsedTimer mountsRead;
    // The stamp each path had at its latest look, and which batch took it: what stands for a file
    // left unlooked, and the order of the next batch's looks.
    struct Kept {
        std::optional<DeviceLibraryFileStamp> stamp;
        quint64 batch = 0;
    };
    QHash<QString, Kept> kept;
    quint64 batches = 0;
    quint64 endings = 0; // each endBatches()
    qsizetype othersWaiting = 0;
    // Folders with their links followed, as the walks found them lately.
    QHash<QByteArray, QByteArray> realFolders;
    QElapsedTimer realFoldersFound;
};

namespace {

using SteadyClock = std::chrono::steady_clock;

// While another request waits its turn, a look waits no longer than this for its disk: a healthy
// disk answers far within it even on busy cores, and each silent one costs the others no more.
constexpr std::chrono::milliseconds kQueuedPatience{200};
// A disk that answered slowly lately (a USB disk, a NAS at 100 ms a read, each system call a few
// round trips) is given this many times its slowest answer, up to the most: slow is not silent.
constexpr int kPaceFactor = 4;
constexpr std::chrono::milliseconds kQueuedPatienceMost{1000};
constexpr std::chrono::seconds kPaceMemory{10};
// Answers quicker than this are no news of a disk's pace (and cost no lock): well within the
// queued patience, and beyond what a busy machine's cores keep a thread waiting but rarely.
constexpr std::chrono::milliseconds kPaceNoted{100};

// The one gate every look passes (a stat, an open): when a look on disk whose last read answered
// at since (or that reached it then) gives up on it. The wait is on progress, not on the whole walk.
SteadyClock::time_point giveUpAt(const HubFileLooks::Shared& shared, const QString& disk, SteadyClock::time_point since,
                                 std::chrono::milliseconds patience)
{
    if (shared.othersWaiting <= 0)
        return since + patience;
    std::chrono::milliseconds queued = kQueuedPatience;
    if (const auto pace = shared.paces.constFind(disk); pace != shared.paces.cend() && SteadyClock::now() - pace->at <= kPaceMemory)
        queued = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(kPaceFactor * pace->slowest), kQueuedPatience,
                            kQueuedPatienceMost);
    return since + std::min(patience, queued);
}

// When a look's latest read answered (or it reached its disk): written by the look's own thread
// at each read without a lock, read by the one waiting for it.
struct LookClock {
    std::atomic<SteadyClock::rep> since{SteadyClock::now().time_since_epoch().count()};
    // Its wait ran out and its disk counts as not answering: the look's next answer ends that.
    std::atomic<bool> givenUp{false};
    void set(SteadyClock::time_point at) { since.store(at.time_since_epoch().count(), std::memory_order_relaxed); }
    SteadyClock::time_point at() const { return SteadyClock::time_point(SteadyClock::duration(since.load(std::memory_order_relaxed))); }
};

// A read of the look on disk answered: its wait starts again, and a slow answer within the
// patience is the disk's pace.
void answeredOn(HubFileLooks::Shared& shared, LookClock& clock, const QString& disk, std::chrono::milliseconds patience)
{
    const SteadyClock::time_point now = SteadyClock::now();
    const SteadyClock::duration took = now - clock.at();
    clock.set(now);
    if (took < kPaceNoted || took > patience)
        return;
    std::lock_guard lock(shared.mutex);
    HubFileLooks::Shared::Pace& pace = shared.paces[disk];
    if (took >= pace.slowest || now - pace.at > kPaceMemory)
        pace = {took, now};
}

// One batch of stamps, looked at by one thread at a time; a thread found stuck leaves the rest to
// a new one, and the files of a disk that stopped answering wait for it beside the rest.
struct StampBatch {
    QStringList paths;
    QStringList disks;
    QList<std::optional<DeviceLibraryFileStamp>> stamps;
    QList<bool> checked;
    QList<qsizetype> queue; // the order of the looks; deferred files join its end again
    qsizetype next = 0;     // the place in queue the current thread looks at
    QHash<QString, QList<qsizetype>> deferred; // per disk that does not answer, its files
    quint64 worker = 0;     // the thread that may still store answers
    bool looking = false;   // the current thread is in its look at queue[next]
    QString lookingDisk;    // the disk that look waits on (a link's target's)
    std::shared_ptr<LookClock> clock = std::make_shared<LookClock>(); // the current thread's
    bool idleSeen = false;  // the caller waits for no look's patience: the next look tells it
    QHash<quint64, QString> given; // threads given up on, with the disk counted as stalled for each
    bool done = false;
    bool over = false; // the budget is spent: no thread looks any more
};

void markStalled(HubFileLooks::Shared& shared, const QString& disk)
{
    if (++shared.stalled[disk] == 1)
        shared.stalledSince.insert(disk, SteadyClock::now());
}

void release(HubFileLooks::Shared& shared, const QString& disk)
{
    const auto it = shared.stalled.find(disk);
    if (it != shared.stalled.end() && --*it <= 0) {
        shared.stalled.erase(it);
        shared.stalledSince.remove(disk);
    }
}

// A folder's links are followed again once what was found is two seconds old.
constexpr int kRealFoldersMs = 2000;

std::optional<QByteArray> knownFolder(HubFileLooks::Shared& shared, const QByteArray& folder)
{
    std::lock_guard lock(shared.mutex);
    if (!shared.realFoldersFound.isValid() || shared.realFoldersFound.hasExpired(kRealFoldersMs))
        return std::nullopt;
    const auto known = shared.realFolders.constFind(folder);
    return known == shared.realFolders.cend() ? std::nullopt : std::optional(*known);
}

void keepFolder(HubFileLooks::Shared& shared, const QByteArray& folder, const QByteArray& real)
{
    std::lock_guard lock(shared.mutex);
    if (!shared.realFoldersFound.isValid() || shared.realFoldersFound.hasExpired(kRealFoldersMs)) {
        shared.realFolders.clear();
        shared.realFoldersFound.start();
    }
    shared.realFolders.insert(folder, real);
}

QString unescapedMountField(const QByteArray& field)
{
    // Spaces, tabs, newlines and backslashes stand as octal escapes.
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && code < 256) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QFile::decodeName(out);
}

QStringList mountPoints(const QByteArray& mountInfo)
{
    QStringList points;
    for (const QByteArray& line : mountInfo.split('\n')) {
        // id parent major:minor root mount-point …
        qsizetype at = 0;
        for (int field = 0; field < 4 && at >= 0; ++field) {
            at = line.indexOf(' ', at);
            if (at >= 0)
                ++at;
        }
        if (at < 0)
            continue;
        const qsizetype end = line.indexOf(' ', at);
        const QString point = unescapedMountField(line.mid(at, (end < 0 ? line.size() : end) - at));
        if (point.startsWith(u'/'))
            points.append(point);
    }
    // The longest first: the deepest mount holding a path is its disk.
    std::sort(points.begin(), points.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return points;
}

QString deepestMount(const QString& path, const QStringList& points)
{
    const QString clean = QDir::cleanPath(path);
    for (const QString& point : points)
        if (point == u"/" || clean == point || (clean.startsWith(point) && clean.at(point.size()) == u'/'))
            return point;
    return QStringLiteral("/");
}

QByteArray joined(const QByteArray& folder, const QByteArray& name)
{
    return folder == "/" ? "/" + name : folder + '/' + name;
}

// Where a walk along a path is, and the disk its next read is on.
struct Walk {
    HubFileLooks::Shared& shared;
    const HubFileLooks::DiskOf& diskOf;
    // Told each disk before the walk's first read on it; false refuses it (it does not answer).
    const std::function<bool(const QString& disk)>& enter;
    QString disk;
    int links = 0;
    // Told before each further read with the disk of the one before, which answered: a slow disk
    // that keeps answering is never taken for one that does not.
    const std::function<void(const QString& disk)>* answered = nullptr;
    const std::function<void(const QString& disk)>* beforeRead = nullptr; // each read's (tests)

    bool reach(const QByteArray& path, const QString& known = {})
    {
        const QString next = known.isEmpty() ? diskOf(QFile::decodeName(path)) : known;
        if (answered && !disk.isEmpty())
            (*answered)(disk);
        if (next != disk) {
            disk = next;
            if (!enter(next))
                return false;
        }
        if (beforeRead && *beforeRead)
            (*beforeRead)(disk);
        return true;
    }

    // The folder with its links followed, each part read on the disk it lies on (a folder that is
    // a mount point is read on its own disk); none when a disk on the way does not answer.
    std::optional<QByteArray> realFolder(const QByteArray& folder)
    {
        if (std::optional<QByteArray> known = knownFolder(shared, folder))
            return known;
        QByteArray resolved; // empty for "/"
        QList<QByteArray> rest = folder.split('/');
        while (!rest.isEmpty()) {
            const QByteArray part = rest.takeFirst();
            if (part.isEmpty() || part == ".")
                continue;
            if (part == "..") {
                resolved.truncate(std::max<qsizetype>(resolved.lastIndexOf('/'), 0));
                continue;
            }
            const QByteArray next = resolved + '/' + part;
            if (!reach(next))
                return std::nullopt;
            struct stat info {};
            char buffer[PATH_MAX];
            ssize_t length = -1;
            if (::lstat(next.constData(), &info) == 0 && S_ISLNK(info.st_mode) && ++links <= 40) // the kernel's bound
                length = ::readlink(next.constData(), buffer, sizeof buffer);
            if (length <= 0) {
                resolved = next; // a part that is missing is the look's to say
                continue;
            }
            const QByteArray target(buffer, length);
            if (target.startsWith('/'))
                resolved.clear();
            rest = target.split('/') + rest;
        }
        if (resolved.isEmpty())
            resolved = "/";
        keepFolder(shared, folder, resolved);
        return resolved;
    }

    enum class Reached { file, nothing, refused };
    // The file path names, lstat'ed into info, read on the disk of each part on the way; pathDisk
    // is the disk of path as named (the disk of the file, when no link leads elsewhere).
    Reached follow(QByteArray path, const QString& pathDisk, struct stat& info)
    {
        QString named = pathDisk;
        while (links <= 40) {
            const qsizetype slash = path.lastIndexOf('/');
            if (slash < 0)
                return Reached::nothing;
            const std::optional<QByteArray> folder = realFolder(slash == 0 ? QByteArray("/") : path.left(slash));
            if (!folder)
                return Reached::refused;
            const QByteArray file = joined(*folder, path.mid(slash + 1));
            if (!reach(file, file == path ? named : QString()))
                return Reached::refused;
            named.clear();
            if (::lstat(file.constData(), &info) != 0)
                return Reached::nothing;
            if (!S_ISLNK(info.st_mode))
                return Reached::file;
            char buffer[PATH_MAX];
            const ssize_t length = ::readlink(file.constData(), buffer, sizeof buffer);
            if (length <= 0)
                return Reached::nothing;
            ++links;
            const QByteArray target(buffer, length);
            path = target.startsWith('/') ? target : joined(*folder, target);
        }
        return Reached::nothing;
    }
};

std::optional<DeviceLibraryFileStamp> stampOf(const struct stat& info)
{
    if (!S_ISREG(info.st_mode))
        return std::nullopt;
    return DeviceLibraryFileStamp{
        .mark = {qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000},
        .inode = quint64(info.st_ino),
        .statusChangedNs = qint64(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec,
        .device = quint64(info.st_dev),
    };
}

bool sameStamp(const std::optional<DeviceLibraryFileStamp>& a, const std::optional<DeviceLibraryFileStamp>& b)
{
    if (!a || !b)
        return !a == !b;
    return a->mark == b->mark && a->inode == b->inode && a->statusChangedNs == b->statusChangedNs;
}

} // namespace

HubFileLooks::HubFileLooks(int patienceMs, BeforeLook beforeLook, DiskOf diskOf, int budgetMs, BeforeLook beforeRead)
    : m_shared(std::make_shared<Shared>())
    , m_patienceMs(patienceMs)
    , m_budgetMs(budgetMs)
    , m_beforeLook(std::move(beforeLook))
    , m_beforeRead(std::move(beforeRead))
    , m_diskOf(std::move(diskOf))
{
}

HubFileLooks::~HubFileLooks() = default;

QString HubFileLooks::mountOf(const QString& path, const QByteArray& mountInfo)
{
    return deepestMount(path, mountPoints(mountInfo));
}

HubFileLooks::DiskOf HubFileLooks::resolver() const
{
    if (m_diskOf)
        return m_diskOf;
    std::shared_ptr<const QStringList> points;
    {
        std::lock_guard lock(m_shared->mutex);
        if (!m_shared->mounts || m_shared->mountsRead.hasExpired(1000)) {
            QFile table(QStringLiteral("/proc/self/mountinfo"));
            m_shared->mounts = std::make_shared<const QStringList>(table.open(QIODevice::ReadOnly) ? mountPoints(table.readAll()) : QStringList());
            m_shared->mountsRead.start();
        }
        points = m_shared->mounts;
    }
    // The files of one folder share its mount.
    auto folders = std::make_shared<QHash<QString, QString>>();
    return [points, folders](const QString& path) {
        const QString folder = path.left(std::max<qsizetype>(path.lastIndexOf(u'/'), 1));
        const auto known = folders->constFind(folder);
        if (known != folders->cend())
            return *known;
        return *folders->insert(folder, deepestMount(path, *points));
    };
}

HubFileLooks::DiskOf HubFileLooks::targetResolver() const
{
    if (m_diskOf)
        return m_diskOf;
    std::shared_ptr<const QStringList> points;
    {
        std::lock_guard lock(m_shared->mutex);
        points = m_shared->mounts;
    }
    if (!points)
        return resolver();
    return [points](const QString& path) { return deepestMount(path, *points); };
}

QString HubFileLooks::diskOf(const QString& path) const
{
    return resolver()(path);
}

bool HubFileLooks::answers(const QString& disk) const
{
    std::lock_guard lock(m_shared->mutex);
    return !m_shared->stalled.contains(disk);
}

void HubFileLooks::stalled(const QString& disk)
{
    std::lock_guard lock(m_shared->mutex);
    markStalled(*m_shared, disk);
}

void HubFileLooks::keep(const QHash<QString, std::optional<DeviceLibraryFileStamp>>& stamps)
{
    std::lock_guard lock(m_shared->mutex);
    for (auto it = stamps.cbegin(); it != stamps.cend(); ++it)
        if (!m_shared->kept.contains(it.key()))
            m_shared->kept.insert(it.key(), Shared::Kept{*it, 0});
}

void HubFileLooks::setOthersWaiting(qsizetype count)
{
    std::lock_guard lock(m_shared->mutex);
    if (std::exchange(m_shared->othersWaiting, count) == count)
        return;
    m_shared->answered.notify_all();
}

std::function<qsizetype()> HubFileLooks::othersWaitingReader() const
{
    return [shared = m_shared] {
        std::lock_guard lock(shared->mutex);
        return shared->othersWaiting;
    };
}

void HubFileLooks::endBatches()
{
    std::lock_guard lock(m_shared->mutex);
    ++m_shared->endings;
    m_shared->answered.notify_all();
}

void HubFileLooks::returned(const QString& disk)
{
    std::lock_guard lock(m_shared->mutex);
    release(*m_shared, disk);
    m_shared->answered.notify_all(); // a batch may wait for that disk
}

HubFileLooks::Stamps HubFileLooks::stamps(const QStringList& paths)
{
    if (paths.isEmpty())
        return {};
    auto batch = std::make_shared<StampBatch>();
    batch->paths = paths;
    const DiskOf disk = resolver();
    const DiskOf targetDisk = targetResolver();
    batch->disks.reserve(paths.size());
    for (const QString& path : paths)
        batch->disks.append(disk(path));
    batch->stamps.resize(paths.size());
    batch->checked.resize(paths.size());
    const std::shared_ptr<Shared> shared = m_shared;
    quint64 batchNumber = 0;
    {
        // The files looked at longest ago first: a budget spent before the end of one sync leaves
        // other files unlooked the next time.
        std::lock_guard lock(shared->mutex);
        batchNumber = ++shared->batches;
        QList<quint64> lastLooked(paths.size());
        bool inOrder = true;
        for (qsizetype i = 0; i < paths.size(); ++i) {
            const auto kept = shared->kept.constFind(paths[i]);
            lastLooked[i] = kept == shared->kept.cend() ? 0 : kept->batch;
            inOrder = inOrder && (i == 0 || lastLooked[i - 1] <= lastLooked[i]);
        }
        batch->queue.resize(paths.size());
        std::iota(batch->queue.begin(), batch->queue.end(), 0);
        if (!inOrder)
            std::stable_sort(batch->queue.begin(), batch->queue.end(), [&](qsizetype a, qsizetype b) { return lastLooked[a] < lastLooked[b]; });
    }
    const auto startWorker = [&](quint64 worker) {
        std::thread([shared, batch, worker, beforeLook = m_beforeLook, beforeRead = m_beforeRead, targetDisk,
                     budget = std::chrono::milliseconds(m_budgetMs), patience = std::chrono::milliseconds(m_patienceMs)] {
            const auto clock = std::make_shared<LookClock>();
            std::unique_lock lock(shared->mutex);
            while (batch->worker == worker && !batch->over) {
                if (batch->next == batch->queue.size()) {
                    // The files of a disk that answers again are looked at now.
                    bool requeued = false;
                    for (auto it = batch->deferred.begin(); it != batch->deferred.end();) {
                        if (shared->stalled.contains(it.key())) {
                            ++it;
                            continue;
                        }
                        for (const qsizetype at : std::as_const(*it))
                            if (!batch->checked[at])
                                batch->queue.append(at);
                        it = batch->deferred.erase(it);
                        requeued = true;
                    }
                    if (requeued)
                        continue;
                    // Another request waits its turn: a slow disk holds this sync alone.
                    if (shared->othersWaiting > 0)
                        break;
                    // A disk is waited for as long as a waking one may take; one silent for
                    // longer (dead, not asleep) holds no sync.
                    std::optional<SteadyClock::time_point> until;
                    for (auto it = batch->deferred.cbegin(); it != batch->deferred.cend(); ++it) {
                        const SteadyClock::time_point since = shared->stalledSince.value(it.key(), SteadyClock::now());
                        until = std::max(until.value_or(since + budget), since + budget);
                    }
                    if (!until || SteadyClock::now() >= *until)
                        break;
                    shared->answered.wait_until(lock, *until);
                    continue;
                }
                const qsizetype at = batch->queue[batch->next];
                if (batch->checked[at] || shared->stalled.contains(batch->disks[at])) {
                    if (!batch->checked[at])
                        batch->deferred[batch->disks[at]].append(at);
                    ++batch->next;
                    continue;
                }
                batch->looking = true;
                batch->lookingDisk = batch->disks[at];
                batch->clock = clock;
                clock->set(SteadyClock::now());
                if (std::exchange(batch->idleSeen, false))
                    shared->answered.notify_all();
                const QString path = batch->paths[at];
                lock.unlock();
                struct stat info {};
                QString deferTo;
                const std::function<bool(const QString&)> enter = [&](const QString& disk) {
                    {
                        std::lock_guard hop(shared->mutex);
                        if (batch->worker != worker)
                            return false;
                        if (shared->stalled.contains(disk)) {
                            deferTo = disk;
                            return false;
                        }
                        // Each disk on the way has its own patience: a slow link's disk blames no other.
                        batch->lookingDisk = disk;
                        clock->set(SteadyClock::now());
                    }
                    if (beforeLook)
                        beforeLook(path, disk);
                    return true;
                };
                const std::function<void(const QString&)> answered = [&](const QString& disk) {
                    answeredOn(*shared, *clock, disk, patience);
                    if (!clock->givenUp.load(std::memory_order_relaxed))
                        return;
                    // Given up on, it answered after all: its disk answers, slowly.
                    std::lock_guard hop(shared->mutex);
                    if (const auto given = batch->given.find(worker); given != batch->given.end()) {
                        release(*shared, *given);
                        batch->given.erase(given);
                        shared->answered.notify_all();
                    }
                };
                const std::function<void(const QString&)> eachRead = [&](const QString& disk) { beforeRead(path, disk); };
                Walk walk{*shared, targetDisk, enter, {}, 0, &answered, beforeRead ? &eachRead : nullptr};
                const Walk::Reached reached = path.isEmpty() ? Walk::Reached::nothing : walk.follow(QFile::encodeName(path), batch->disks[at], info);
                const bool entered = reached != Walk::Reached::refused;
                if (entered && !walk.disk.isEmpty())
                    answered(walk.disk);
                std::optional<DeviceLibraryFileStamp> stamp;
                if (reached == Walk::Reached::file)
                    stamp = stampOf(info);
                lock.lock();
                if (batch->worker != worker) {
                    // Given up on: its answer still counts while the batch lasts.
                    if (entered && !batch->over && !batch->checked[at]) {
                        batch->stamps[at] = std::move(stamp);
                        batch->checked[at] = true;
                    }
                    break;
                }
                batch->looking = false;
                ++batch->next;
                if (!deferTo.isEmpty()) {
                    batch->deferred[deferTo].append(at);
                    continue;
                }
                batch->stamps[at] = std::move(stamp);
                batch->checked[at] = true;
            }
            if (const auto given = batch->given.constFind(worker); given != batch->given.cend()) {
                release(*shared, *given); // back from a dead disk, which answers again
                shared->answered.notify_all();
            } else if (batch->worker == worker && !batch->over) {
                batch->done = true;
                shared->answered.notify_all();
            }
        }).detach();
    };
    std::unique_lock lock(shared->mutex);
    const quint64 ending = shared->endings;
    const SteadyClock::time_point end = SteadyClock::now() + std::chrono::milliseconds(m_budgetMs);
    const auto patience = std::chrono::milliseconds(m_patienceMs);
    startWorker(batch->worker);
    while (!batch->done) {
        const SteadyClock::time_point now = SteadyClock::now();
        if (now >= end || shared->endings != ending) {
            // Spent: the hub answers with what it has.
            batch->over = true;
            ++batch->worker;
            shared->answered.notify_all();
            break;
        }
        if (batch->looking && now >= giveUpAt(*shared, batch->lookingDisk, batch->clock->at(), patience)) {
            // That look gave no answer: its disk counts as not answering until it returns, its
            // file waits with the disk's others, and the rest go on.
            markStalled(*shared, batch->lookingDisk);
            batch->given.insert(batch->worker, batch->lookingDisk);
            batch->clock->givenUp = true;
            batch->deferred[batch->lookingDisk].append(batch->queue[batch->next]);
            batch->looking = false;
            ++batch->next;
            startWorker(++batch->worker);
            continue;
        }
        // Woken too when a request comes to wait behind this one.
        batch->idleSeen = !batch->looking;
        shared->answered.wait_until(lock, std::min(end, batch->looking ? giveUpAt(*shared, batch->lookingDisk, batch->clock->at(), patience) : now + patience));
    }
    batch->over = true; // a thread given up on stores nothing more
    Stamps result;
    result.stamps = std::move(batch->stamps);
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (batch->checked[i]) {
            const auto kept = shared->kept.find(paths[i]);
            if (kept == shared->kept.end()) {
                shared->kept.insert(paths[i], Shared::Kept{result.stamps[i], batchNumber});
                result.changed.append(i);
            } else {
                if (!sameStamp(kept->stamp, result.stamps[i]))
                    result.changed.append(i);
                *kept = Shared::Kept{result.stamps[i], batchNumber};
            }
            continue;
        }
        ++result.unchecked;
        if (const auto kept = shared->kept.constFind(paths[i]); kept != shared->kept.cend())
            result.stamps[i] = kept->stamp;
    }
    // Files no sync asked for lately (gone from the library, or a phone's that no longer syncs).
    if (shared->kept.size() > 2 * paths.size() + 4096)
        shared->kept.removeIf([&](const auto& kept) { return kept.value().batch + 64 < batchNumber; });
    return result;
}

bool HubFileLooks::runBounded(const QString& path, std::function<void(const std::function<void()>& answered)> work)
{
    struct Call {
        QString disk; // the one the look waits on (a link's target's)
        bool done = false;
        bool refused = false; // a link's target lies on a disk that does not answer
        bool abandoned = false;
        bool stallCounted = false; // its disk counts as not answering for this look's sake
        QString stalledDisk;
        LookClock clock; // the look reached call->disk, or its latest read there answered
    };
    auto call = std::make_shared<Call>();
    const std::shared_ptr<Shared> shared = m_shared;
    call->disk = diskOf(path);
    const DiskOf targetDisk = targetResolver();
    std::unique_lock lock(shared->mutex);
    if (shared->stalled.contains(call->disk))
        return false;
    std::thread([shared, call, path, named = call->disk, targetDisk, work = std::move(work), beforeLook = m_beforeLook,
                 beforeRead = m_beforeRead, patience = std::chrono::milliseconds(m_patienceMs)] {
        const std::function<bool(const QString&)> enter = [&](const QString& disk) {
            {
                std::lock_guard hop(shared->mutex);
                if (call->abandoned || shared->stalled.contains(disk))
                    return false;
                call->disk = disk;
                call->clock.set(SteadyClock::now());
            }
            if (beforeLook)
                beforeLook(path, disk);
            return true;
        };
        // Only this thread writes call->disk.
        const std::function<void(const QString&)> answered = [&](const QString& disk) {
            answeredOn(*shared, call->clock, disk, patience);
            if (!call->clock.givenUp.load(std::memory_order_relaxed))
                return;
            // Given up on, it answered after all: its disk answers, slowly.
            std::lock_guard hop(shared->mutex);
            if (std::exchange(call->stallCounted, false)) {
                release(*shared, call->stalledDisk);
                shared->answered.notify_all();
            }
        };
        const std::function<void(const QString&)> eachRead = [&](const QString& disk) { beforeRead(path, disk); };
        struct stat info {};
        Walk walk{*shared, targetDisk, enter, {}, 0, &answered, beforeRead ? &eachRead : nullptr};
        const bool entered = path.isEmpty() || walk.follow(QFile::encodeName(path), named, info) != Walk::Reached::refused;
        if (entered) {
            // The walk's last read answered; each step of the work that answers is progress too.
            const std::function<void()> stepAnswered = [&] { answered(call->disk); };
            if (!walk.disk.isEmpty())
                stepAnswered();
            if (beforeRead && !call->disk.isEmpty())
                beforeRead(path, call->disk);
            work(stepAnswered);
            if (!call->disk.isEmpty())
                stepAnswered();
        }
        std::lock_guard lock(shared->mutex);
        if (std::exchange(call->stallCounted, false))
            release(*shared, call->stalledDisk);
        call->refused = !entered;
        call->done = true;
        shared->answered.notify_all();
    }).detach();
    const auto patience = std::chrono::milliseconds(m_patienceMs);
    while (!call->done) {
        // From the walk's latest disk: each disk on the way has its own patience.
        const SteadyClock::time_point until = giveUpAt(*shared, call->disk, call->clock.at(), patience);
        if (SteadyClock::now() >= until) {
            call->abandoned = true;
            call->stallCounted = true;
            call->stalledDisk = call->disk;
            call->clock.givenUp = true;
            markStalled(*shared, call->disk);
            return false;
        }
        shared->answered.wait_until(lock, until);
    }
    return !call->refused;
}

} // namespace kavro
