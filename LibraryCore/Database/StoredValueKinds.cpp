#include "LibraryCore/Database/StoredValueKinds.h"

#include <algorithm>
#include <QSet>

#include "LibraryCore/Database/Connection.h"

namespace kavro::StoredValueKinds {

namespace {

QString quoted(const QString& name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// The numbers no writer of ours stores, though of the column's kind: a play count no one could reach
// (its sums overflow), a negative length, a rating off the five stars, a year or position no tag holds.
struct Bounds {
    QStringView table, column;
    double low, high;
};
constexpr Bounds kBounds[] = {
    {u"tracks", u"play_count", 0, 2147483647.0},
    {u"tracks", u"duration_seconds", 0, 1e7},
    {u"tracks", u"rating", 1, 5},
    {u"tracks", u"year", 0, 9999},
    {u"tracks", u"track_number", 0, 9999},
    {u"tracks", u"disc_number", 0, 9999},
};

// The test a stored value of the column fails, by its declared type (and its bounds); none for
// untyped columns.
QString wrongKind(const QString& table, const QString& declared, const QString& column, bool notNull)
{
    const QString type = declared.toUpper();
    const QString c = quoted(column);
    QString test;
    if (type == u"INTEGER" || type == u"BOOLEAN")
        test = QStringLiteral("(typeof(%1) IN ('text', 'blob') OR (typeof(%1) = 'real' AND (%1 <> round(%1) OR abs(%1) >= 9.2e18)))").arg(c);
    else if (type == u"DOUBLE" || type == u"REAL")
        test = QStringLiteral("typeof(%1) IN ('text', 'blob')").arg(c);
    else if (type == u"DATETIME")
        return QStringLiteral("(typeof(%1) = 'blob' OR (typeof(%1) = 'text' AND julianday(%1) IS NULL))").arg(c);
    else if (type == u"TEXT")
        // One comparison where NULL cannot be stored: every open of a file not closed cleanly reads it.
        return (notNull ? QStringLiteral("typeof(%1) <> 'text'") : QStringLiteral("typeof(%1) IN ('integer', 'real', 'blob')")).arg(c);
    else
        return {};
    for (const Bounds& bounds : kBounds) {
        if (bounds.table == table && bounds.column == column)
            test = QStringLiteral("(%1 OR (typeof(%2) IN ('integer', 'real') AND NOT (%2 BETWEEN %3 AND %4)))")
                       .arg(test, c, QString::number(bounds.low, 'g', 17), QString::number(bounds.high, 'g', 17));
    }
    return test;
}

// Our tables and any other of rows (not SQLite's own, nor the search index's).
QStringList rowTables(Connection& db)
{
    QStringList tables;
    db.fetchAll(QStringLiteral("SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table' AND wr = 0\n"
                               "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name NOT LIKE 'tracks\\_fts%' ESCAPE '\\' ORDER BY name"),
                [&](const Statement& row) { tables << row.text(0); });
    return tables;
}

struct TypedColumn {
    QString name;
    QString test;
    bool notNull = false;
    bool link = false;
    bool text = false;
};

} // namespace

QList<WrongValue> wrongValues(Connection& db, Pass pass)
{
    const QStringList tables = rowTables(db);
    QList<WrongValue> found;
    for (const QString& table : std::as_const(tables)) {
        QSet<QString> links;
        db.fetchAll(QStringLiteral("SELECT \"from\" FROM pragma_foreign_key_list(?)"), table,
                    [&](const Statement& row) { links.insert(row.text(0).toLower()); });
        QList<TypedColumn> columns;
        db.fetchAll(QStringLiteral("SELECT name, type, \"notnull\" FROM pragma_table_xinfo(?) WHERE hidden = 0 AND pk = 0"), table,
                    [&](const Statement& row) {
                        const bool text = row.text(1).toUpper() == u"TEXT";
                        // Only a path's text acts (a file served, opened or deleted): the rest is read after the open.
                        const bool late = text && !isPathColumn(row.text(0));
                        if (pass != Pass::all && late != (pass == Pass::afterOpen))
                            return;
                        const QString test = wrongKind(table, row.text(1), row.text(0), row.columnInt64(2) != 0);
                        if (!test.isEmpty())
                            columns.append({row.text(0), test, row.columnInt64(2) != 0, links.contains(row.text(0).toLower()), text});
                    });
        if (columns.isEmpty())
            continue;
        QStringList tests;
        for (const TypedColumn& column : std::as_const(columns))
            tests << column.test;
        db.fetchAll(QStringLiteral("SELECT rowid, %1 FROM main.%2 WHERE %3").arg(tests.join(u", "), quoted(table), tests.join(QStringLiteral(" OR "))),
                    [&](const Statement& row) {
                        for (qsizetype i = 0; i < columns.size(); ++i)
                            if (row.columnInt64(int(i) + 1) != 0)
                                found.append({table, columns[i].name, row.columnInt64(0), columns[i].notNull, columns[i].link,
                                              columns[i].text});
                    });
    }
    return found;
}

namespace {

// Deletes a row as foreign keys would (they are off while the file is held to ours): the rows that
// link to it go or lose the link, as their key says, and so on down.
void deleteRow(Connection& db, const QString& table, qint64 rowid)
{
    struct Child {
        QString table, from, key;
        bool cascade = false;
    };
    QList<Child> children;
    db.fetchAll(QStringLiteral("SELECT m.name, f.\"from\", f.\"to\", f.on_delete FROM main.sqlite_master m, pragma_foreign_key_list(m.name) f\n"
                               "WHERE m.type = 'table' AND f.\"table\" = ? AND f.on_delete IN ('CASCADE', 'SET NULL')"),
                table, [&](const Statement& row) { children.append({row.text(0), row.text(1), row.text(2), row.text(3) == u"CASCADE"}); });
    // The keys the children link by, read before the row goes (so a loop of links ends).
    // A whole-number key is matched as one, so the child's index on it is used.
    struct Key {
        bool whole = false;
        qint64 number = 0;
        QString text;
    };
    QList<std::optional<Key>> keys;
    for (const Child& child : std::as_const(children)) {
        Statement key = db.prepare(QStringLiteral("SELECT typeof(%1) = 'integer', %1, CAST(%1 AS TEXT) FROM main.%2 WHERE rowid = ?")
                                       .arg(child.key.isEmpty() ? QStringLiteral("rowid") : quoted(child.key), quoted(table)));
        key.bindAll(rowid);
        keys.append(key.step() && !key.isNull(1) ? std::optional<Key>(Key{key.columnInt64(0) != 0, key.columnInt64(1), key.text(2)})
                                                 : std::nullopt);
    }
    db.run(QStringLiteral("DELETE FROM main.%1 WHERE rowid = ?").arg(quoted(table)), rowid);
    for (qsizetype i = 0; i < children.size(); ++i) {
        if (!keys[i])
            continue;
        const Child& child = children[i];
        const Key& key = *keys[i];
        const QString linked = QStringLiteral("%1 = ?").arg(quoted(child.from));
        const auto run = [&](const QString& sql) { return key.whole ? db.run(sql, key.number) : db.run(sql, key.text); };
        if (!child.cascade) {
            run(QStringLiteral("UPDATE main.%1 SET %2 = NULL WHERE %3").arg(quoted(child.table), quoted(child.from), linked));
            continue;
        }
        QList<qint64> rows;
        const QString select = QStringLiteral("SELECT rowid FROM main.%1 WHERE %2").arg(quoted(child.table), linked);
        const auto collect = [&](const Statement& row) { rows.append(row.columnInt64(0)); };
        if (key.whole)
            db.fetchAll(select, key.number, collect);
        else
            db.fetchAll(select, key.text, collect);
        for (const qint64 childRow : std::as_const(rows))
            deleteRow(db, child.table, childRow);
    }
}

} // namespace

void clear(Connection& db, const QList<WrongValue>& values)
{
    for (const WrongValue& value : values) {
        const QString table = quoted(value.table);
        const QString empty = !value.notNull ? QStringLiteral("NULL") : value.text ? QStringLiteral("''") : QStringLiteral("0");
        // A 0 another row of the same key already holds cannot be stored either: that row goes too,
        // as does one whose file or folder is named by no text.
        if ((value.link && value.notNull) || (value.text && value.notNull && isPathColumn(value.column))
            || db.run(QStringLiteral("UPDATE OR IGNORE main.%1 SET %2 = %3 WHERE rowid = ?").arg(table, quoted(value.column), empty),
                      value.rowid)
                == 0)
            deleteRow(db, value.table, value.rowid);
    }
}

QStringList runawayCounters(Connection& db)
{
    if (!db.fetchOneInt64(QStringLiteral("SELECT 1 FROM main.sqlite_master WHERE name = 'sqlite_sequence' AND type = 'table'")))
        return {};
    QList<std::pair<QString, bool>> candidates;
    db.fetchAll(QStringLiteral("SELECT s.name, typeof(s.seq) = 'integer' FROM main.sqlite_sequence AS s\n"
                               "JOIN pragma_table_list AS t ON t.schema = 'main' AND t.type = 'table' AND t.name = s.name\n"
                               "WHERE typeof(s.seq) <> 'integer' OR s.seq >= 9007199254740992"),
                [&](const Statement& row) { candidates.append({row.text(0), row.columnInt64(1) != 0}); });
    QStringList found;
    for (const auto& [table, whole] : std::as_const(candidates)) {
        // A counter just past the rows is what deletes leave; one far past them no insert of ours made.
        if (!whole
            || db.fetchOneInt64(QStringLiteral("SELECT (SELECT seq FROM main.sqlite_sequence WHERE name = ?) > "
                                               "ifnull((SELECT max(rowid) FROM main.%1), 0)").arg(quoted(table)),
                                table)
                   .value_or(0)
                != 0)
            found << table;
    }
    return found;
}

void resetCounters(Connection& db, const QStringList& tables)
{
    for (const QString& table : tables)
        db.run(QStringLiteral("UPDATE main.sqlite_sequence SET seq = ifnull((SELECT max(rowid) FROM main.%1), 0) WHERE name = ?")
                   .arg(quoted(table)),
               table);
}

bool isPathColumn(const QString& column)
{
    return column == u"path" || column.endsWith(u"_path") || column == u"path_prefix";
}

std::optional<QString> textCutByZeros(Connection& db)
{
    const QStringList tables = rowTables(db);
    for (const QString& table : std::as_const(tables)) {
        QStringList tests;
        db.fetchAll(QStringLiteral("SELECT name FROM pragma_table_xinfo(?) WHERE hidden = 0 AND upper(type) = 'TEXT'"), table,
                    [&](const Statement& row) { tests << QStringLiteral("instr(%1, %2) > 0").arg(quoted(row.text(0)), kZeroRunSql); });
        // Eight in a row: a tag's own separators are single.
        if (!tests.isEmpty()
            && db.fetchOneInt64(QStringLiteral("SELECT 1 FROM main.%1 WHERE %2 LIMIT 1").arg(quoted(table), tests.join(QStringLiteral(" OR ")))))
            return table;
    }
    return std::nullopt;
}

QString describeFirst(Connection& db, const QList<WrongValue>& values)
{
    if (values.isEmpty())
        return {};
    // A song's value names the song; another table's only what it is.
    const auto song = std::find_if(values.cbegin(), values.cend(), [](const WrongValue& v) { return v.table == u"tracks"; });
    const WrongValue& first = song != values.cend() ? *song : values.first();
    const QString column = QString(first.column).replace(u'_', u' ');
    if (first.table == u"tracks") {
        // A title that is not text names no song.
        Statement title = db.prepare(QStringLiteral("SELECT title FROM main.tracks WHERE rowid = ? AND typeof(title) = 'text'"));
        title.bindAll(first.rowid);
        if (title.step())
            return QStringLiteral("the %1 of “%2”").arg(column, title.text(0));
        return QStringLiteral("the %1 of a song").arg(column);
    }
    return QStringLiteral("the %1 of a row of %2").arg(column, QString(first.table).replace(u'_', u' '));
}

} // namespace kavro::StoredValueKinds
