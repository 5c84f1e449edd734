// The hub's looks at files on the request path (a sync's stat of every file it offers, a blob's
// open), each bounded: a disk that stops answering (a NAS, a USB disk gone to sleep) holds a
// thread of its own, never the request, the requests after it or the quit. A disk with a look or
// a read that gave no answer in time counts as not answering: none of its files is looked at or
// read again until that one returns, so however many of its files are asked for, it holds one
// thread, and the files of other disks are served meanwhile; once it returns, the disk is looked
// at again (a disk waking from sleep answers its first look late, then every look at once).
// Disks are told apart by the mount each path lies on, from the kernel's mount table (reading it
// touches no disk); a path is followed a part at a time, so a link (to a file or a folder) counts
// against the disk of what it names, and each disk a look passes has its own patience.
// A sync's looks have one bounded total: the files left unlooked then stand with the stamp taken
// last time, and are looked at first the next time. While another request waits for its turn, no
// look (a sync's stat, a blob's open) waits on a disk longer since its last answer than a healthy
// one takes to answer, or a few times what that disk's reads took lately (a slow disk that keeps
// answering is not a silent one), and a sync waits no more for a slow disk: each silent disk holds
// the others a moment, once. A look given up on that answers after all ends its disk's silence.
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
    using BeforeLook = std::function<void(const QString& path, const QString& disk)>;
    // How long one look may go without an answer on one disk before that disk counts as not
    // answering. beforeLook runs on the look's thread each time a look at path reaches another
    // disk (tests hold one there, as a dead disk does); diskOf, when given, names a path's disk
    // instead of the mount table (tests). budgetMs bounds all the looks of one stamps(). beforeRead
    // runs before each read a look makes (each part of a path, the work of run()): tests slow or
    // stall single reads there, as a slow disk does.
    explicit HubFileLooks(int patienceMs = 2000, BeforeLook beforeLook = {}, DiskOf diskOf = {}, int budgetMs = 8000,
                          BeforeLook beforeRead = {});
    ~HubFileLooks();

    int patienceMs() const { return m_patienceMs; }

    struct Stamps {
        // In the paths' order: none for a path that is no regular file, and for one not looked at
        // in time that has no stamp from before.
        QList<std::optional<DeviceLibraryFileStamp>> stamps;
        qsizetype unchecked = 0; // not looked at in time: their stamp, if any, is the one from before
        QList<qsizetype> changed; // the paths whose look found a stamp other than the one kept
    };
    // Stamps kept from before (a hub that started again): each stands for its path until a look
    // takes one, and is the first looked at. Paths already kept keep theirs.
    void keep(const QHash<QString, std::optional<DeviceLibraryFileStamp>>& stamps);
    // The files of a disk that stops answering wait until it answers again, within the budget.
    Stamps stamps(const QStringList& paths);
    // The stamps() under way answer at once with what they have (the hub quits).
    void endBatches();
    // How many requests wait for their turn behind the one in hand: while any does, a look gives
    // up on a disk that is slow to answer, and a stamps() waits no more for a disk that does not
    // answer (its files stand as kept).
    void setOthersWaiting(qsizetype count);
    // Reads that count on any thread, however long after this instance is gone.
    std::function<qsizetype()> othersWaitingReader() const;
    // Runs work, which looks at the file at path, on a thread of its own; none when its answer did
    // not come in time or the file's disk does not answer. work calls answered after each of its
    // reads that answered, so a slow disk's steps count as progress.
    template <typename T>
    std::optional<T> run(const QString& path, std::function<T(const std::function<void()>& answered)> work)
    {
        auto result = std::make_shared<std::optional<T>>();
        if (!runBounded(path, [work = std::move(work), result](const std::function<void()>& answered) { *result = work(answered); }))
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
    bool runBounded(const QString& path, std::function<void(const std::function<void()>& answered)> work);
    DiskOf resolver() const; // one read of the mount table for a batch of paths
    DiskOf targetResolver() const; // the disk of a link's target: no cache, any thread

    std::shared_ptr<Shared> m_shared;
    int m_patienceMs;
    int m_budgetMs;
    BeforeLook m_beforeLook;
    BeforeLook m_beforeRead;
    DiskOf m_diskOf;
};

} // namespace kavro
