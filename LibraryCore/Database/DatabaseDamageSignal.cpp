/*
 * Keeps one observer and a process-wide set of damaged paths behind a single mutex. A notice
 * records the path before it calls the observer, and noticed() looks it up in the same absolute
 * form, so both spellings of a relative path meet.
 */
#include "LibraryCore/Database/DatabaseDamageSignal.h"

#include <mutex>
#include <sqlite3.h>
#include <QFileInfo>
#include <QSet>

namespace kavro::DatabaseDamageSignal {

namespace {

std::mutex& lock()
{
    static std::mutex mutex;
    return mutex;
}

Observer& observer()
{
    static Observer current;
    return current;
}

QSet<QString>& damaged()
{
    static QSet<QString> paths;
    return paths;
}

} // namespace

void setObserver(Observer next)
{
    const std::lock_guard guard(lock());
    observer() = std::move(next);
}

void notice(const QString& databasePath)
{
    if (databasePath.isEmpty())
        return;
    // Copied under the lock but called after its release: the mutex is not recursive, so an
    // observer calling noticed() or setObserver() would otherwise deadlock.
    Observer current;
    {
        const std::lock_guard guard(lock());
        damaged().insert(QFileInfo(databasePath).absoluteFilePath());
        current = observer();
    }
    if (current)
        current(databasePath);
}

void notice(sqlite3* db)
{
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    if (file && *file)
        notice(QString::fromUtf8(file));
}

bool noticed(const QString& databasePath)
{
    const std::lock_guard guard(lock());
    return damaged().contains(QFileInfo(databasePath).absoluteFilePath());
}

} // namespace kavro::DatabaseDamageSignal
