// Where a statement that met damage says so: SQLite's "malformed" or "not a database", or a stored
// value that cannot be read as its type. Whoever owns the library (the application's model)
// listens and checks the file in full; the database layer itself only reports. Any thread; the
// observer is called on the thread that met the damage.
#pragma once

#include <functional>
#include <QString>

struct sqlite3;

namespace kavro::DatabaseDamageSignal {

using Observer = std::function<void(const QString& databasePath)>;

// Replaces the observer (an empty one stops the reports).
void setObserver(Observer observer);
// Reports damage met in the file at the path (nothing for an in-memory database).
void notice(const QString& databasePath);
void notice(sqlite3* db);
// Whether this process has met damage in the file at the path (then it is not closed as sound).
bool noticed(const QString& databasePath);

} // namespace kavro::DatabaseDamageSignal
