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

#include <optional>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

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

// Which columns a pass reads: atOpen every column but the text ones no file path is in (their
// text acts on nothing, and reading them was a third of a launch's open), afterOpen those.
enum class Pass { all, atOpen, afterOpen };
// Every value of the wrong kind in the tables the file shares with our schema; read-only.
QList<WrongValue> wrongValues(Connection& db, Pass pass = Pass::all);
// Clears them inside the caller's transaction (foreign keys off).
void clear(Connection& db, const QList<WrongValue>& values);
// The tables whose AUTOINCREMENT counter (sqlite_sequence) is one no writer of ours leaves: not a
// whole number, or past 2^53 and beyond the table's largest rowid. At 2^63-1 every insert fails as
// if the disk were full. Read-only.
QStringList runawayCounters(Connection& db);
// Sets each back to its table's largest rowid, inside the caller's transaction.
void resetCounters(Connection& db, const QStringList& tables);
// The first of our tables holding a text value with a run of zero bytes: a page of zeros read in
// its place (an overflow page of an unindexed column passes every structural check). Read-only.
std::optional<QString> textCutByZeros(Connection& db);
// Eight zero bytes in a row: what a page of zeros leaves in a text; a tag's own separators are single.
inline constexpr QByteArrayView kZeroRun{"\0\0\0\0\0\0\0\0", 8};
inline constexpr QLatin1String kZeroRunSql{"char(0, 0, 0, 0, 0, 0, 0, 0)"};
// A text column named for a file or folder: a value that is not text there is no path at all.
bool isPathColumn(const QString& column);
// "the year of “Harbour 2”" (a song's first), else "the position of a row of playlist tracks", for a notice.
QString describeFirst(Connection& db, const QList<WrongValue>& values);

} // namespace StoredValueKinds
} // namespace kavro
