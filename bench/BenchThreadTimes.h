// Where a bench's CPU went, thread by thread: each thread's time on a core and its time runnable
// but waiting for one (the kernel's schedstat), summed by thread name. A thread that ended meanwhile
// is only in the process's total.
#pragma once

#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

namespace BenchThreadTimes {

struct Times {
    double runMs = 0;
    double waitMs = 0; // runnable, queued for a core
};

// One task's schedstat file (a thread of ours, or another process's).
inline Times read(const QString& schedstatPath)
{
    QFile file(schedstatPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> fields = file.readAll().split(' ');
    return {fields.value(0).toDouble() / 1e6, fields.value(1).toDouble() / 1e6};
}

inline QMap<QString, Times> byName()
{
    QMap<QString, Times> names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly))
            continue; // gone meanwhile
        const Times times = read(tasks.filePath(tid + QStringLiteral("/schedstat")));
        Times& sum = names[QString::fromUtf8(comm.readAll().trimmed())];
        sum.runMs += times.runMs;
        sum.waitMs += times.waitMs;
    }
    return names;
}

// "name run/wait" for each thread name whose time grew by at least minMs since `before`.
inline QString since(const QMap<QString, Times>& before, double minMs = 5)
{
    QStringList parts;
    const QMap<QString, Times> now = byName();
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        const double run = it->runMs - before.value(it.key()).runMs;
        const double wait = it->waitMs - before.value(it.key()).waitMs;
        if (run + wait >= minMs)
            parts.append(QStringLiteral("%1 %2/%3").arg(it.key()).arg(run, 0, 'f', 0).arg(wait, 0, 'f', 0));
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace BenchThreadTimes
