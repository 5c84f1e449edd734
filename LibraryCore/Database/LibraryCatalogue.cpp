#include "LibraryCore/Database/LibraryCatalogue.h"

#include <memory>
#include <QSet>

#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Database/LibrarySchemaRepair.h"
#include "LibraryCore/Database/Migrations.h"

namespace kavro::LibraryCatalogue {

namespace {

// Triggers, views and the indexes that hold an expression or a WHERE clause: what runs or is
// evaluated by SQLite on our behalf. Auto-indexes have no text.
QList<Entry> guardedEntries(Connection& db)
{
    QList<Entry> entries;
    db.fetchAll(QStringLiteral("SELECT m.type, m.name, m.tbl_name, m.sql FROM main.sqlite_master AS m\n"
                               "WHERE m.sql IS NOT NULL AND (m.type IN ('trigger', 'view')\n"
                               "   OR (m.type = 'index' AND (EXISTS (SELECT 1 FROM pragma_index_list(m.tbl_name) AS l WHERE l.name = m.name AND l.partial)\n"
                               "       OR EXISTS (SELECT 1 FROM pragma_index_xinfo(m.name) AS x WHERE x.cid = -2))))\n"
                               "ORDER BY m.rowid"),
                [&](const Statement& row) { entries.append({row.text(0), row.text(1), row.text(2), row.text(3)}); });
    return entries;
}

struct Reference {
    QList<Entry> ever;    // every stage of the migrations
    QList<Entry> current; // after the last one
};

const Reference& reference()
{
    static const Reference built = [] {
        Reference made;
        ConnectionOptions options;
        options.walJournal = false;
        const auto db = Connection::openInMemory(options);
        const qsizetype count = Migrations::identifiers().size();
        for (qsizetype k = 1; k <= count; ++k) {
            Migrations::makePrefix(k).migrate(*db);
            for (const Entry& entry : guardedEntries(*db))
                if (!made.ever.contains(entry))
                    made.ever.append(entry);
        }
        db->execute(QStringLiteral("BEGIN"));
        LibrarySchemaRepair::repairTracksLibraryFolderIdColumnIfNeeded(*db);
        db->execute(QStringLiteral("COMMIT"));
        made.current = guardedEntries(*db);
        for (const Entry& entry : std::as_const(made.current))
            if (!made.ever.contains(entry))
                made.ever.append(entry);
        return made;
    }();
    return built;
}

QList<Entry> notIn(const QList<Entry>& found, const QList<Entry>& ours)
{
    QList<Entry> foreign;
    for (const Entry& entry : found)
        if (!ours.contains(entry))
            foreign.append(entry);
    return foreign;
}

QString quoted(const QString& name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace

QList<Entry> foreignEntries(Connection& db)
{
    return notIn(guardedEntries(db), reference().ever);
}

QList<Entry> foreignToCurrentSchema(Connection& db)
{
    return notIn(guardedEntries(db), reference().current);
}

void drop(Connection& db, const QList<Entry>& entries)
{
    for (const Entry& entry : entries) {
        const QString kind = entry.type == u"trigger" ? QStringLiteral("TRIGGER") : entry.type == u"view" ? QStringLiteral("VIEW")
                                                                                                        : QStringLiteral("INDEX");
        db.execute(QStringLiteral("DROP %1 IF EXISTS main.%2").arg(kind, quoted(entry.name)));
    }
}

QList<Entry> missingFromCurrentSchema(Connection& db)
{
    QSet<QString> present;
    db.fetchAll(QStringLiteral("SELECT lower(name) FROM main.sqlite_master"), [&](const Statement& row) { present.insert(row.text(0)); });
    QList<Entry> missing;
    for (const Entry& entry : reference().current)
        if (!present.contains(entry.name.toLower()))
            missing.append(entry);
    return missing;
}

void restoreMissing(Connection& db)
{
    for (const Entry& entry : missingFromCurrentSchema(db))
        db.execute(entry.sql);
}

QString describe(const QList<Entry>& entries)
{
    int triggers = 0;
    int views = 0;
    int indexes = 0;
    for (const Entry& entry : entries)
        (entry.type == u"trigger" ? triggers : entry.type == u"view" ? views : indexes) += 1;
    QStringList parts;
    if (triggers > 0)
        parts << (triggers == 1 ? QStringLiteral("1 trigger") : QStringLiteral("%1 triggers").arg(triggers));
    if (views > 0)
        parts << (views == 1 ? QStringLiteral("1 view") : QStringLiteral("%1 views").arg(views));
    if (indexes > 0)
        parts << (indexes == 1 ? QStringLiteral("1 index") : QStringLiteral("%1 indexes").arg(indexes));
    if (parts.size() <= 1)
        return parts.value(0);
    return parts.first(parts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + parts.last();
}

} // namespace kavro::LibraryCatalogue
