// Values the library file holds that are not of their column's kind: text or bytes where the
// column holds numbers, bytes or numbers where it holds text, a date no reader can read, or a
// number of the right kind that no writer of ours stores (a negative length, a rating off the
// scale). The app never stores one, and a reader of the row fails on it or shows nonsense, so the
// file's open clears each one, after a copy of the file as it was: NULL where the column takes
// it, 0 (or empty text) where it does not; a row whose link to another row is such a value, whose
// file or folder is named by no text, or whose 0 another row of its key holds, is no row the
// library can use, and goes.
// Our tables only (by their declared types); any thread.
#pragma once

#include <QList>
#include <QString>

namespace kavro {

class Connection;

namespace StoredValueKinds {

struct WrongValue {
    QString table;
    QString column;
    qint64 rowid = 0;
    bool notNull = false;
    bool link = false; // the column is a foreign key
    bool text = false; // the column holds text

    friend bool operator==(const WrongValue&, const WrongValue&) = default;
};

// Every value of the wrong kind in the tables the file shares with our schema; read-only.
QList<WrongValue> wrongValues(Connection& db);
// Clears them inside the caller's transaction (foreign keys off).
void clear(Connection& db, const QList<WrongValue>& values);
// "the year of “Harbour 2”" (a song's first), else "the position of a row of playlist tracks", for a notice.
QString describeFirst(Connection& db, const QList<WrongValue>& values);

} // namespace StoredValueKinds
} // namespace kavro
