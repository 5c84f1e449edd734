// Row mapping shared by the table records: strict column readers (by name), the stored forms of
// dates and yes/no values, and whole-row INSERT/UPDATE/DELETE/SELECT over a table whose columns are
// listed in record order with the key first. Stateless; runs on the thread of the connection given.
#pragma once

#include <optional>
#include <string_view>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Database/DatabaseValue.h"
#include "LibraryCore/Database/Statement.h"

namespace kavro::RecordRow {

// A result column by name, with its index when the caller found it once for the statement (a
// per-row lookup by name costs a whole-list read several percent).
struct Column {
    Column(const char* name) : name(name) {}
    Column(std::string_view name) : name(name) {}
    Column(std::string_view name, std::optional<int> index) : name(name), index(index), found(true) {}
    std::string_view name;
    std::optional<int> index; // when found: the column's index, none when the result lacks it
    bool found = false;
};

// --- Reading a column of the current row by name ---
// The plain readers throw DatabaseError when the column is missing, NULL, or holds a value that is
// not of the field's type. The optional readers give no value for a missing or NULL column and
// throw only for a value of the wrong type.

qint64 int64(const Statement& row, const Column& column);
std::optional<qint64> optionalInt64(const Statement& row, const Column& column);
int integer(const Statement& row, const Column& column);
std::optional<int> optionalInteger(const Statement& row, const Column& column);
double real(const Statement& row, const Column& column);
std::optional<double> optionalReal(const Statement& row, const Column& column);
QString text(const Statement& row, const Column& column);
std::optional<QString> optionalText(const Statement& row, const Column& column);
QByteArray bytes(const Statement& row, const Column& column);
bool boolean(const Statement& row, const Column& column);
// Text in SQLite's date forms (UTC), or a number of seconds since 1970.
QDateTime date(const Statement& row, const Column& column);
std::optional<QDateTime> optionalDate(const Statement& row, const Column& column);

// --- Stored forms ---

// "yyyy-MM-dd HH:mm:ss.SSS" in UTC; NULL for an absent or invalid date.
DatabaseValue dateValue(const QDateTime& date);
DatabaseValue dateValue(const std::optional<QDateTime>& date);
// Reads a stored date value; no value when it is neither date text nor a number.
std::optional<QDateTime> dateFromValue(const DatabaseValue& value);

// --- Whole-row statements ---

// The SQL of one table, built once from the record's fixed column names (never from input).
struct TableShape {
    QString table;
    QStringList columns; // record order; columns.first() is the key
    QString insertSql;
    QString updateSql;   // every non-key column, then the key
    QString deleteSql;
    QString selectAllSql;
    QString selectByKeySql;
};

TableShape makeTableShape(const QString& table, const QStringList& columns);

// Writes every column (values in column order, key first); returns the new row id.
qint64 insert(Connection& db, const TableShape& shape, const QList<DatabaseValue>& values);
// Writes every non-key column of the row with values.first() as key; throws DatabaseError
// (SQLITE_NOTFOUND) when no row has that key, so a lost update never passes as done.
void update(Connection& db, const TableShape& shape, const QList<DatabaseValue>& values);
// True when a row with the key existed and was deleted.
bool deleteByKey(Connection& db, const TableShape& shape, const DatabaseValue& key);

template <typename Record>
QList<Record> fetchAll(Connection& db, const TableShape& shape)
{
    QList<Record> records;
    CachedStatement statement = db.cached(shape.selectAllSql);
    while (statement->step())
        records.append(Record::fromRow(*statement));
    return records;
}

template <typename Record>
std::optional<Record> fetchOne(Connection& db, const TableShape& shape, const DatabaseValue& key)
{
    CachedStatement statement = db.cached(shape.selectByKeySql);
    statement->bind(1, key);
    if (!statement->step())
        return std::nullopt;
    return Record::fromRow(*statement);
}

} // namespace kavro::RecordRow
