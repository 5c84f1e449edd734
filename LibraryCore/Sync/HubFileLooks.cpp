#include "LibraryCore/Sync/HubFileLooks.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>

namespace kavro {

// What the looks' threads and the callers share; a thread stuck on a dead disk keeps it alive.
struct HubFileLooks::Shared {
    std::mutex mutex;
    std::condition_variable answered;
    QHash<QString, int> stalled; // per disk, the looks and reads past their patience still out
    // The mount table, read again once it is a second old (a request's looks read it once).
    std::shared_ptr<const QStringList> mounts;
    QElapsedTimer mountsRead;
};

namespace {

// One batch of stamps, read in order by one thread at a time; a thread found stuck leaves the
// rest to a new one.
struct StampBatch {
    QStringList paths;
    QStringList disks;
    QList<std::optional<DeviceLibraryFileStamp>> stamps;
    qsizetype next = 0;  // the index the current thread looks at
    quint64 worker = 0;  // the thread that may still store answers
    bool looking = false; // the current thread is in its look at paths[next]
    QHash<quint64, QString> given; // threads given up on, with the disk counted as stalled for each
    bool done = false;
};

void release(QHash<QString, int>& stalled, const QString& disk)
{
    const auto it = stalled.find(disk);
    if (it != stalled.end() && --*it <= 0)
        stalled.erase(it);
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

} // namespace

HubFileLooks::HubFileLooks(int patienceMs, std::function<void(const QString&)> beforeLook, DiskOf diskOf)
    : m_shared(std::make_shared<Shared>()), m_patienceMs(patienceMs), m_beforeLook(std::move(beforeLook)), m_diskOf(std::move(diskOf))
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
    ++m_shared->stalled[disk];
}

void HubFileLooks::returned(const QString& disk)
{
    std::lock_guard lock(m_shared->mutex);
    release(m_shared->stalled, disk);
}

QList<std::optional<DeviceLibraryFileStamp>> HubFileLooks::stamps(const QStringList& paths)
{
    if (paths.isEmpty())
        return {};
    auto batch = std::make_shared<StampBatch>();
    batch->paths = paths;
    const DiskOf disk = resolver();
    batch->disks.reserve(paths.size());
    for (const QString& path : paths)
        batch->disks.append(disk(path));
    batch->stamps.resize(paths.size());
    const std::shared_ptr<Shared> shared = m_shared;
    const auto startWorker = [&](quint64 worker) {
        std::thread([shared, batch, worker, beforeLook = m_beforeLook] {
            std::unique_lock lock(shared->mutex);
            while (batch->worker == worker && batch->next < batch->paths.size()) {
                const qsizetype at = batch->next;
                if (shared->stalled.contains(batch->disks[at])) {
                    ++batch->next;
                    continue;
                }
                batch->looking = true;
                const QString path = batch->paths[at];
                lock.unlock();
                if (beforeLook)
                    beforeLook(path);
                std::optional<DeviceLibraryFileStamp> stamp = DeviceLibraryFileStamp::of(path);
                lock.lock();
                if (batch->worker != worker)
                    break; // given up on: the batch went on without it
                batch->looking = false;
                batch->stamps[at] = std::move(stamp);
                ++batch->next;
            }
            if (const auto given = batch->given.constFind(worker); given != batch->given.cend()) {
                release(shared->stalled, *given); // back from a dead disk
                shared->answered.notify_all();
            } else if (batch->worker == worker) {
                batch->done = true;
                shared->answered.notify_all();
            }
        }).detach();
    };
    std::unique_lock lock(shared->mutex);
    int stalls = 0;
    startWorker(batch->worker);
    for (;;) {
        const qsizetype seen = batch->next;
        if (shared->answered.wait_for(lock, std::chrono::milliseconds(m_patienceMs), [&] { return batch->done; }))
            break;
        if (batch->next != seen || !batch->looking)
            continue; // slow, but answering (or its thread has yet to start)
        // The look at paths[seen] gave no answer: its disk counts as not answering, the rest go on.
        ++shared->stalled[batch->disks[seen]];
        batch->given.insert(batch->worker, batch->disks[seen]);
        batch->looking = false;
        ++batch->next;
        // A second stall says more disks are gone: the files not looked at yet count as unreached
        // this time (not as gone for later), so a request waits on at most two stalls.
        if (++stalls == 2) {
            ++batch->worker;
            break;
        }
        startWorker(++batch->worker);
    }
    return batch->stamps;
}

bool HubFileLooks::runBounded(const QString& path, std::function<void()> work)
{
    struct Call {
        bool done = false;
        bool abandoned = false;
    };
    auto call = std::make_shared<Call>();
    const std::shared_ptr<Shared> shared = m_shared;
    const QString disk = diskOf(path);
    std::unique_lock lock(shared->mutex);
    if (shared->stalled.contains(disk))
        return false;
    std::thread([shared, call, path, disk, work = std::move(work), beforeLook = m_beforeLook] {
        if (beforeLook)
            beforeLook(path);
        work();
        std::lock_guard lock(shared->mutex);
        if (call->abandoned)
            release(shared->stalled, disk);
        call->done = true;
        shared->answered.notify_all();
    }).detach();
    if (shared->answered.wait_for(lock, std::chrono::milliseconds(m_patienceMs), [&] { return call->done; }))
        return true;
    call->abandoned = true;
    ++shared->stalled[disk];
    return false;
}

} // namespace kavro
