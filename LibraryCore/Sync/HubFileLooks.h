// The hub's looks at files on the request path (a sync's stat of every file it offers, a blob's
// open), each bounded: a disk that stops answering (a NAS, a USB disk gone to sleep) holds a
// thread of its own, never the request, the requests after it or the quit. A disk with a look or
// a read that gave no answer in time counts as not answering: none of its files is looked at or
// read again until that one returns, so however many of its files are asked for, it holds one
// thread, and the files of other disks are served meanwhile. Disks are told apart by the mount
// each path lies on, from the kernel's mount table (reading it touches no disk).
// Any thread; one instance is shared by the hub's requests and its reads.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "LibraryCore/Sync/DeviceLibraryFileMark.h"

namespace kavro {

class HubFileLooks {
public:
    using DiskOf = std::function<QString(const QString& path)>;
    // How long one look may go without an answer before its disk counts as not answering.
    // beforeLook runs on the look's thread before each look (tests hold one there, as a dead disk
    // does); diskOf, when given, names a path's disk instead of the mount table (tests).
    explicit HubFileLooks(int patienceMs = 2000, std::function<void(const QString& path)> beforeLook = {}, DiskOf diskOf = {});
    ~HubFileLooks();

    int patienceMs() const { return m_patienceMs; }

    // The stamp of each path, in order: none for a path that is no regular file, for one on a disk
    // that does not answer, and for those left after a second stall.
    QList<std::optional<DeviceLibraryFileStamp>> stamps(const QStringList& paths);
    // Runs work, which looks at the file at path, on a thread of its own; none when its answer did
    // not come in time or the file's disk does not answer.
    template <typename T>
    std::optional<T> run(const QString& path, std::function<T()> work)
    {
        auto result = std::make_shared<std::optional<T>>();
        if (!runBounded(path, [work = std::move(work), result] { *result = work(); }))
            return std::nullopt;
        return std::move(*result);
    }

    QString diskOf(const QString& path) const;
    bool answers(const QString& disk) const;
    // A read elsewhere (a blob's audio) went past the patience on disk, and later returned.
    void stalled(const QString& disk);
    void returned(const QString& disk);

    // The mount point the path lies on in a /proc/self/mountinfo text: the longest that holds it.
    static QString mountOf(const QString& path, const QByteArray& mountInfo);

    struct Shared;

private:
    bool runBounded(const QString& path, std::function<void()> work);
    DiskOf resolver() const; // one read of the mount table for a batch of paths

    std::shared_ptr<Shared> m_shared;
    int m_patienceMs;
    std::function<void(const QString&)> m_beforeLook;
    DiskOf m_diskOf;
};

} // namespace kavro
