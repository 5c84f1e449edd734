// The library file's catalogue held to what Kavro's own migrations create. The file is outside
// input (a copy from another machine, someone else's backup, a file edited once): a trigger in it
// would run inside every write of ours, a view or an index expression whenever SQLite reads them,
// a CHECK, a generated column or a default in one of our tables' text inside every insert, and an
// index of someone else's decides which of our writes succeed (UNIQUE) or fails them all (a
// collation we lack). So every trigger, view and index that our migrations did not make, with the text
// they made it with, is dropped before the first write of ours, after a copy of the file as it was;
// one of our tables whose text is none of ours is built again from ours with its rows; a table of
// ours the file lacks is damage; the full-text index, derived from the tracks, is built again when
// it is not ours or not whole. Planner statistics (we never make any: they choose every plan) and
// a table of someone else's with foreign keys (which can refuse our deletes) go like a trigger;
// other tables are data and stay. The catalogues our
// migrations make are built once per process in memory; any thread.
#pragma once

#include <optional>
#include <QList>
#include <QString>
#include <QStringList>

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

// The file's triggers, views and indexes that no stage of our migrations
// creates as they stand (name, table and text). Read-only.
QList<Entry> foreignEntries(Connection& db);
// The same against what the last migration leaves.
QList<Entry> foreignToCurrentSchema(Connection& db);

// The current schema's triggers, views and indexes the file lacks by name.
QList<Entry> missingFromCurrentSchema(Connection& db);

// Drops the entries, inside the caller's transaction.
void drop(Connection& db, const QList<Entry>& entries);
// Makes again, inside the caller's transaction, each of missingFromCurrentSchema (one dropped for a
// text of someone else's under our name).
void restoreMissing(Connection& db);

// "3 triggers and 1 view", for a notice.
QString describe(const QList<Entry>& entries);

// One of our tables (by name, at the file's stage of our migrations) whose text in the file is none
// our migrations ever wrote, with the text it is built again from and our indexes and triggers on it
// the file holds (as we wrote them).
struct TableRebuild {
    QString name;
    QString sql;
    QStringList dependents;

    friend bool operator==(const TableRebuild&, const TableRebuild&) = default;
};
// Read-only; the full-text index and tables that are not ours are left out.
QList<TableRebuild> foreignTables(Connection& db);
// Builds each table again from our text and copies its rows (rowids and the columns both texts
// have), inside the caller's transaction on a connection with foreign keys off. A row our table
// cannot hold throws DatabaseError (SQLITE_CORRUPT).
void rebuild(Connection& db, const QList<TableRebuild>& tables);

// The first table the file's stage of our migrations made that the file has no table for (renamed
// away, or a view in its place); read-only.
std::optional<QString> missingTable(Connection& db);
// The reason text a missing table is told with; LibraryDatabaseRecovery reads it as damage.
QString missingTableReason(const QString& table);

// The full-text index is ours and whole: its text and its tables' texts are ours, its settings are
// those our migrations leave, and its own check passes. Needs a connection that may write (the
// check is an insert that writes nothing); false on a file whose stage has no index yet. Without
// wholeIndex only the texts and settings are read, not the index's rows.
bool searchIndexNeedsRebuild(Connection& writer, bool wholeIndex = true);
// The index holds other words for a track than the track's own (a title changed behind its back):
// every track's text is read and compared, so it is run after the open, never on the way to the
// window. Needs a connection that may write, as above; false where the stage has no index.
bool searchIndexDiffersFromTracks(Connection& writer);
// Makes the index again from our text and fills it from the tracks, inside the caller's transaction.
void rebuildSearchIndex(Connection& writer);

} // namespace LibraryCatalogue
} // namespace kavro
