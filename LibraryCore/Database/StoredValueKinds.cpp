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

// The test a stored value of the column fails, by its declared type; none for text and untyped columns.
QString wrongKind(const QString& declared, const QString& column)
{
    const QString type = declared.toUpper();
    const QString c = quoted(column);
    if (type == u"INTEGER" || type == u"BOOLEAN")
        return QStringLiteral("(typeof(%1) IN ('text', 'blob') OR (typeof(%1) = 'real' AND (%1 <> round(%1) OR abs(%1) >= 9.2e18)))").arg(c);
    if (type == u"DOUBLE" || type == u"REAL")
        return QStringLiteral("typeof(%1) IN ('text', 'blob')").arg(c);
    if (type == u"DATETIME")
        return QStringLiteral("(typeof(%1) = 'blob' OR (typeof(%1) = 'text' AND julianday(%1) IS NULL))").arg(c);
    return {};
}

struct TypedColumn {
    QString name;
    QString test;
    bool notNull = false;
    bool link = false;
};

} // namespace

QList<WrongValue> wrongValues(Connection& db)
{
    QStringList tables;
    db.fetchAll(QStringLiteral("SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table' AND wr = 0\n"
                               "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name NOT LIKE 'tracks\\_fts%' ESCAPE '\\' ORDER BY name"),
                [&](const Statement& row) { tables << row.text(0); });
    QList<WrongValue> found;
    for (const QString& table : std::as_const(tables)) {
        QSet<QString> links;
        db.fetchAll(QStringLiteral("SELECT \"from\" FROM pragma_foreign_key_list(?)"), table,
                    [&](const Statement& row) { links.insert(row.text(0).toLower()); });
        QList<TypedColumn> columns;
        db.fetchAll(QStringLiteral("SELECT name, type, \"notnull\" FROM pragma_table_xinfo(?) WHERE hidden = 0 AND pk = 0"), table,
                    [&](const Statement& row) {
                        const QString test = wrongKind(row.text(1), row.text(0));
                        if (!test.isEmpty())
                            columns.append({row.text(0), test, row.columnInt64(2) != 0, links.contains(row.text(0).toLower())});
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
                                found.append({table, columns[i].name, row.columnInt64(0), columns[i].notNull, columns[i].link});
                    });
    }
    return found;
}

void clear(Connection& db, const QList<WrongValue>& values)
{
    for (const WrongValue& value : values) {
        const QString table = quoted(value.table);
        // A 0 another row of the same key already holds cannot be stored either: that row goes too.
        if ((value.link && value.notNull)
            || db.run(QStringLiteral("UPDATE OR IGNORE main.%1 SET %2 = %3 WHERE rowid = ?")
                          .arg(table, quoted(value.column), value.notNull ? QStringLiteral("0") : QStringLiteral("NULL")),
                      value.rowid)
                == 0)
            db.run(QStringLiteral("DELETE FROM main.%1 WHERE rowid = ?").arg(table), value.rowid);
    }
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
        Statement title = db.prepare(QStringLiteral("SELECT title FROM main.tracks WHERE rowid = ?"));
        title.bindAll(first.rowid);
        if (title.step())
            return QStringLiteral("the %1 of “%2”").arg(column, title.text(0));
    }
    return QStringLiteral("the %1 of a row of %2").arg(column, QString(first.table).replace(u'_', u' '));
}

} // namespace kavro::StoredValueKinds
