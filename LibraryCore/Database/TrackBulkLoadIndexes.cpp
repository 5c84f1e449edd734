/*
 * Finds, drops and rebuilds the plain secondary indexes of the tracks table, working from a list
 * of names and SQL read out of a freshly migrated in-memory database. Every operation compares
 * that list with the file's own sqlite_master at the time of the call, so no state about the file
 * is carried between them. After a load, the names from missing() can be passed one by one to
 * create().
 */
#include "LibraryCore/Database/TrackBulkLoadIndexes.h"

#include <QList>
#include <QSet>

#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Database/LibrarySchemaRepair.h"
#include "LibraryCore/Database/Migrations.h"

namespace kavro::TrackBulkLoadIndexes {

namespace {

struct Index {
    QString name;
    QString sql;
};

const QList<Index>& reference()
{
    // Built on first use under C++'s guarded static initialisation, so concurrent first callers
    // wait for one build; if the build throws, the next call tries again.
    static const QList<Index> indexes = [] {
        ConnectionOptions options;
        options.walJournal = false;
        const auto db = Connection::openInMemory(options);
        Migrations::make().migrate(*db);
        db->execute(QStringLiteral("BEGIN"));
        LibrarySchemaRepair::repairTracksLibraryFolderIdColumnIfNeeded(*db);
        db->execute(QStringLiteral("COMMIT"));
        QList<Index> found;
        // Automatic indexes behind UNIQUE or PRIMARY KEY have NULL sql and cannot be dropped;
        // unique ones must stay, or a load could store duplicates.
        db->fetchAll(QStringLiteral("SELECT m.name, m.sql FROM sqlite_master AS m\n"
                                    "JOIN pragma_index_list('tracks') AS l ON l.name = m.name\n"
                                    "WHERE m.type = 'index' AND m.tbl_name = 'tracks' AND m.sql IS NOT NULL\n"
                                    "  AND l.\"unique\" = 0 AND l.partial = 0\n"
                                    "ORDER BY m.rowid"),
                     [&](const Statement& row) { found.append({row.text(0), row.text(1)}); });
        return found;
    }();
    return indexes;
}

QSet<QString> presentIndexes(Connection& db)
{
    QSet<QString> present;
    // SQLite matches index names without regard to case, so both sides of the comparison are
    // lowercased.
    db.fetchAll(QStringLiteral("SELECT lower(name) FROM main.sqlite_master WHERE type = 'index' AND tbl_name = 'tracks'"),
                [&](const Statement& row) { present.insert(row.text(0)); });
    return present;
}

QString quoted(const QString& name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace

QStringList names()
{
    QStringList all;
    for (const Index& index : reference())
        all.append(index.name);
    return all;
}

void drop(Connection& db)
{
    const QSet<QString> present = presentIndexes(db);
    for (const Index& index : reference())
        if (present.contains(index.name.toLower()))
            db.execute(QStringLiteral("DROP INDEX main.") + quoted(index.name));
}

QStringList missing(Connection& db)
{
    const QSet<QString> present = presentIndexes(db);
    QStringList absent;
    for (const Index& index : reference())
        if (!present.contains(index.name.toLower()))
            absent.append(index.name);
    return absent;
}

void create(Connection& db, const QString& name)
{
    for (const Index& index : reference()) {
        if (index.name != name)
            continue;
        // The stored SQL has no IF NOT EXISTS, so running it for an index already there would
        // fail.
        if (!presentIndexes(db).contains(name.toLower()))
            db.execute(index.sql);
        return;
    }
}

} // namespace kavro::TrackBulkLoadIndexes
