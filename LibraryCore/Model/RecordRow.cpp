/*
 * Turns SQLite result columns into typed values, and typed values back into whole-row statements.
 * A read first goes through valueOf, which finds the column and settles whether it may be missing
 * or NULL; only then is the type checked and the value converted. The plain readers can
 * dereference a converted optional because valueOf has already thrown on NULL. Writing starts from
 * makeTableShape, whose SQL fixes the order in which insert and update have to bind their values.
 */
#include "LibraryCore/Model/RecordRow.h"

#include <cmath>
#include <limits>
#include <sqlite3.h>
#include <QLocale>
#include <QTime>

#include "LibraryCore/Database/DatabaseDamageSignal.h"
#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Support/DateText.h"

namespace kavro::RecordRow {

namespace {

QString columnText(std::string_view column)
{
    // A string_view need not end in a zero byte, so its length goes along with the pointer.
    return QString::fromUtf8(column.data(), static_cast<qsizetype>(column.size()));
}

// Shared end of the readers for a value of the wrong type. The notice has to come before the
// throw, or it would never be given.
[[noreturn]] void throwMismatch(const Statement& row, std::string_view column, const QString& expected)
{
    // A stored value that is not of its type is how a page read wrong shows: the file is checked.
    DatabaseDamageSignal::notice(sqlite3_db_handle(row.handle()));
    throw DatabaseError(SQLITE_MISMATCH,
                        QStringLiteral("column %1 cannot be read as %2").arg(columnText(column), expected), row.sql());
}

// Uses the same error code as throwMismatch but gives no damage notice: a NULL is an absent value,
// not one of the wrong type.
[[noreturn]] void throwNull(const Statement& row, std::string_view column)
{
    throw DatabaseError(SQLITE_MISMATCH, QStringLiteral("column %1 is NULL").arg(columnText(column)), row.sql());
}

// The column's value; NULL for a missing column when the field is optional.
DatabaseValue valueOf(const Statement& row, const Column& column, bool optional)
{
    // When found is set, the caller's lookup is final, even if it found no index; otherwise the
    // name is looked up for this row.
    const std::optional<int> index = column.found ? column.index : row.findColumn(column.name);
    if (optional)
        return index ? row.value(*index) : DatabaseValue();
    DatabaseValue value = row.value(index ? *index : row.columnIndex(column.name)); // throws when missing
    // This check is what the plain readers rely on when they dereference the converted value
    // without testing it.
    if (value.isNull())
        throwNull(row, column.name);
    return value;
}

// Accepts integers and whole reals: 3.0 reads as 3, while 2.5 and the text "3" are mismatches.
// NULL comes back as no value, since whether NULL is allowed was decided in valueOf.
std::optional<qint64> int64From(const Statement& row, std::string_view column, const DatabaseValue& value)
{
    if (value.isNull())
        return std::nullopt;
    if (value.type() == DatabaseValue::Type::Integer)
        return *value.toInt64();
    if (value.type() == DatabaseValue::Type::Real) {
        // A real that is a whole number in range reads as that integer, as SQLite's own casts do.
        const double real = *value.toDouble();
        // The upper bound is exclusive because 2^63 does not fit a qint64, while -2^63 does.
        // Without the range check the cast would be undefined for a real such as 1e300.
        if (std::isfinite(real) && real == std::trunc(real) && real >= -9.2233720368547758e18 && real < 9.2233720368547758e18)
            return static_cast<qint64>(real);
    }
    throwMismatch(row, column, QStringLiteral("an integer"));
}

std::optional<int> intFrom(const Statement& row, std::string_view column, const DatabaseValue& value)
{
    const std::optional<qint64> wide = int64From(row, column, value);
    if (!wide)
        return std::nullopt;
    // A value such as 3000000000 is a valid 64-bit integer, so it passes int64From and has to be
    // stopped here, before the cast changes it.
    if (*wide < std::numeric_limits<int>::min() || *wide > std::numeric_limits<int>::max())
        throwMismatch(row, column, QStringLiteral("a 32-bit integer"));
    return static_cast<int>(*wide);
}

std::optional<double> doubleFrom(const Statement& row, std::string_view column, const DatabaseValue& value)
{
    if (value.isNull())
        return std::nullopt;
    if (const std::optional<double> real = value.toDouble())
        return real;
    throwMismatch(row, column, QStringLiteral("a number"));
}

std::optional<QString> textFrom(const Statement& row, std::string_view column, const DatabaseValue& value)
{
    if (value.isNull())
        return std::nullopt;
    if (std::optional<QString> text = value.toText())
        return text;
    throwMismatch(row, column, QStringLiteral("text"));
}

std::optional<QDateTime> dateFrom(const Statement& row, std::string_view column, const DatabaseValue& value)
{
    // NULL has to be told apart first, because below an empty result from dateFromValue means an
    // unreadable date and throws.
    if (value.isNull())
        return std::nullopt;
    if (std::optional<QDateTime> date = dateFromValue(value))
        return date;
    throwMismatch(row, column, QStringLiteral("a date"));
}

// SQLite's shorter date forms: "yyyy-MM-dd", "yyyy-MM-dd HH:mm" (also with "T"), all UTC.
std::optional<QDateTime> shortDateForms(QStringView text)
{
    // The C locale keeps the parsing independent of the user's regional settings.
    const QLocale c = QLocale::c();
    // The length picks the form: "2024-03-05" has 10 characters and becomes midnight UTC.
    if (text.size() == 10) {
        const QDate date = c.toDate(text.toString(), QStringLiteral("yyyy-MM-dd"));
        if (date.isValid())
            return QDateTime(date, QTime(0, 0), Qt::UTC);
        return std::nullopt;
    }
    // "2024-03-05 14:30" has 16 characters: the date in 0 to 9, the separator at 10 and the time
    // from 11. Longer text, such as one with seconds, gives no value here.
    if (text.size() == 16 && (text[10] == u' ' || text[10] == u'T')) {
        const QDate date = c.toDate(text.first(10).toString(), QStringLiteral("yyyy-MM-dd"));
        const QTime time = c.toTime(text.mid(11).toString(), QStringLiteral("HH:mm"));
        if (date.isValid() && time.isValid())
            return QDateTime(date, time, Qt::UTC);
    }
    return std::nullopt;
}

} // namespace

// The dereference can't meet an empty optional: with false, valueOf throws on a missing or NULL
// column, and int64From gives no value only for NULL. The other plain readers with a leading *
// rest on the same rule.
qint64 int64(const Statement& row, const Column& column)
{
    return *int64From(row, column.name, valueOf(row, column, false));
}

// Passing true makes a missing column look like NULL, so both end as no value; a wrong type still
// throws.
std::optional<qint64> optionalInt64(const Statement& row, const Column& column)
{
    return int64From(row, column.name, valueOf(row, column, true));
}

int integer(const Statement& row, const Column& column)
{
    return *intFrom(row, column.name, valueOf(row, column, false));
}

std::optional<int> optionalInteger(const Statement& row, const Column& column)
{
    return intFrom(row, column.name, valueOf(row, column, true));
}

double real(const Statement& row, const Column& column)
{
    return *doubleFrom(row, column.name, valueOf(row, column, false));
}

std::optional<double> optionalReal(const Statement& row, const Column& column)
{
    return doubleFrom(row, column.name, valueOf(row, column, true));
}

QString text(const Statement& row, const Column& column)
{
    return *textFrom(row, column.name, valueOf(row, column, false));
}

std::optional<QString> optionalText(const Statement& row, const Column& column)
{
    return textFrom(row, column.name, valueOf(row, column, true));
}

// Blobs come back unchanged and text as its UTF-8 bytes, so a column may hold either form.
QByteArray bytes(const Statement& row, const Column& column)
{
    const DatabaseValue value = valueOf(row, column, false);
    if (std::optional<QByteArray> blob = value.toBlob())
        return *blob;
    if (std::optional<QString> text = value.toText())
        return text->toUtf8();
    throwMismatch(row, column.name, QStringLiteral("bytes"));
}

bool boolean(const Statement& row, const Column& column)
{
    const DatabaseValue value = valueOf(row, column, false);
    // Any number other than 0 is true, so 2 and -1 read as true just like 1.
    if (const std::optional<double> number = value.toDouble())
        return *number != 0;
    throwMismatch(row, column.name, QStringLiteral("a yes/no value"));
}

QDateTime date(const Statement& row, const Column& column)
{
    return *dateFrom(row, column.name, valueOf(row, column, false));
}

std::optional<QDateTime> optionalDate(const Statement& row, const Column& column)
{
    return dateFrom(row, column.name, valueOf(row, column, true));
}

DatabaseValue dateValue(const QDateTime& date)
{
    // An invalid date is stored as NULL, so reading it back with date() throws, while
    // optionalDate() gives no value.
    if (!date.isValid())
        return DatabaseValue();
    return DatabaseValue(DateText::databaseText(date));
}

DatabaseValue dateValue(const std::optional<QDateTime>& date)
{
    return date ? dateValue(*date) : DatabaseValue();
}

std::optional<QDateTime> dateFromValue(const DatabaseValue& value)
{
    if (const std::optional<QString> text = value.toText()) {
        // The full stored form is tried first and the shorter ones after it. Text that fits
        // neither ends here and is not tried as a number.
        if (std::optional<QDateTime> date = DateText::fromDatabaseText(*text))
            return date;
        return shortDateForms(QStringView(*text).trimmed());
    }
    if (const std::optional<double> seconds = value.toDouble()) {
        if (!std::isfinite(*seconds))
            return std::nullopt;
        // Rounds to the nearest millisecond instead of cutting off: 1.005 * 1000.0 comes out just
        // under 1005 in binary, and a plain cast would give 1004.
        const QDateTime date = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(*seconds * 1000.0)), Qt::UTC);
        if (date.isValid())
            return date;
    }
    return std::nullopt;
}

// For table t with columns id, a, b this gives "INSERT INTO t (id, a, b) VALUES (?, ?, ?)" and
// "UPDATE t SET a = ?, b = ? WHERE id = ?". The list must not be empty, since its first entry is
// taken as the key. Names go into the SQL unquoted, so they must be valid as plain identifiers.
TableShape makeTableShape(const QString& table, const QStringList& columns)
{
    TableShape shape;
    shape.table = table;
    shape.columns = columns;
    const QString& key = columns.first();
    QStringList placeholders;
    QStringList assignments;
    for (const QString& column : columns) {
        placeholders.append(QStringLiteral("?"));
        if (column != key)
            assignments.append(column + QStringLiteral(" = ?"));
    }
    // One arg call with all the texts replaces the markers in a single pass, so inserted text is
    // not searched for markers again.
    shape.insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(table, columns.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")));
    shape.updateSql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(table, assignments.join(QStringLiteral(", ")), key);
    shape.deleteSql = QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table, key);
    shape.selectAllSql = QStringLiteral("SELECT * FROM %1").arg(table);
    shape.selectByKeySql = QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(table, key);
    return shape;
}

qint64 insert(Connection& db, const TableShape& shape, const QList<DatabaseValue>& values)
{
    CachedStatement statement = db.cached(shape.insertSql);
    statement->bindValues(values);
    statement->run();
    // Has to be read right after the run: the id belongs to the connection, and a later insert on
    // it would replace it.
    return db.lastInsertRowId();
}

void update(Connection& db, const TableShape& shape, const QList<DatabaseValue>& values)
{
    // The UPDATE has its key placeholder last, so the key moves from front to back: (id, a, b) is
    // bound as (a, b, id).
    QList<DatabaseValue> ordered = values.mid(1);
    ordered.append(values.first());
    CachedStatement statement = db.cached(shape.updateSql);
    statement->bindValues(ordered);
    statement->run();
    // SQLite counts a matched row as changed even when the new values equal the old ones, so 0
    // means that no row has the key.
    if (db.changes() == 0)
        throw DatabaseError(SQLITE_NOTFOUND, QStringLiteral("no %1 row has the record's key").arg(shape.table), shape.updateSql);
}

bool deleteByKey(Connection& db, const TableShape& shape, const DatabaseValue& key)
{
    // In SQL "= NULL" matches no row, so a record without a key is answered without running
    // anything.
    if (key.isNull())
        return false;
    CachedStatement statement = db.cached(shape.deleteSql);
    statement->bind(1, key);
    statement->run();
    return db.changes() > 0;
}

} // namespace kavro::RecordRow
