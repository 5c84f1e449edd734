// The library file's catalogue held to what Kavro's own migrations create. The file is outside
// input (a copy from another machine, someone else's backup, a file edited once): a trigger in it
// would run inside every write of ours, a view or an index expression whenever SQLite reads them.
// So every trigger, view and expression or partial index that our migrations did not make, with
// the text they made it with, is dropped before the first write of ours, after a copy of the file
// as it was. Tables and plain indexes are data and stay. The catalogues our migrations make are
// built once per process in memory; any thread.
#pragma once

#include <optional>
#include <QList>
#include <QString>

namespace kavro {

class Connection;

namespace LibraryCatalogue {

struct Entry {
    QString type; // "trigger", "view" or "index"
    QString name;
    QString table;
    QString sql;

    friend bool operator==(const Entry&, const Entry&) = default;
};

// The file's triggers, views and expression or partial indexes that no stage of our migrations
// creates as they stand (name, table and text). Read-only.
QList<Entry> foreignEntries(Connection& db);
// The same against what the last migration leaves.
QList<Entry> foreignToCurrentSchema(Connection& db);

// The current schema's triggers, views and expression or partial indexes the file lacks by name.
QList<Entry> missingFromCurrentSchema(Connection& db);

// Drops the entries, inside the caller's transaction.
void drop(Connection& db, const QList<Entry>& entries);
// Makes again, inside the caller's transaction, each of missingFromCurrentSchema (one dropped for a
// text of someone else's under our name).
void restoreMissing(Connection& db);

// "3 triggers and 1 view", for a notice.
QString describe(const QList<Entry>& entries);

} // namespace LibraryCatalogue
} // namespace kavro
