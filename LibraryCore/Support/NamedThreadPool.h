#pragma once

#include <QString>
#include <QThreadPool>

namespace kavro {

// A pool of one's own, made once and kept for the process: work that must not queue behind the
// global pool or hold it (Qt's painting splits its work onto that one and the main thread waits).
inline QThreadPool* namedPool(const QString& name, int maxThreads)
{
    auto* pool = new QThreadPool;
    pool->setObjectName(name);
    pool->setMaxThreadCount(maxThreads);
    return pool;
}

} // namespace kavro
