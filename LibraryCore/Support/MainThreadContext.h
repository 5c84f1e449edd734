// Where continuations of objects that can go while a worker's read runs (thumbs, rows) are run.
// Qt 6.4 posts a continuation to its context object from the thread that finished the future, which
// races that object's destruction on the main thread; such objects continue on the application
// object instead and check a QPointer to themselves there.
#pragma once

#include <QCoreApplication>
#include <QPointer>

namespace kavro {

inline QObject* mainThreadContext()
{
    return QCoreApplication::instance();
}

} // namespace kavro
