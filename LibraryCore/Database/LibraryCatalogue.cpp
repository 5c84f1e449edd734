/*
 * Compares the schema of an open library file with the schemas our own migrations produce, and
 * reports, removes or rebuilds what differs. reference() replays the migrations in memory and
 * keeps every stage; fileStage() picks the stage a file records, and the table and search index
 * checks report nothing when it finds none. The looking functions hand their lists to the changing
 * ones: foreign entries to drop(), foreign tables to rebuild(). The changing functions begin no
 * transaction themselves. Foreign entries have to be dropped before restoreMissing() runs, because
 * that step looks at names alone.
 */
#include "LibraryCore/Database/LibraryCatalogue.h"

#include <memory>
#include <sqlite3.h>
#include <QHash>
#include <QSet>

#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Database/LibrarySchemaRepair.h"
#include "LibraryCore/Database/Migrations.h"

namespace kavro::LibraryCatalogue {

namespace {

// Triggers, views and indexes: what runs or is evaluated by SQLite on our behalf, or decides which
// of our writes succeed (a UNIQUE index, a collation we lack). Auto-indexes have no text.
QList<Entry> guardedEntries(Connection& db)
{
    // The underscore in the statistics pattern is escaped because LIKE would otherwise take it for
    // any one character. Rows come in catalogue order, and restoreMissing() later creates entries
    // in the order this list gives them.
    QList<Entry> entries;
    db.fetchAll(QStringLiteral("SELECT m.type, m.name, m.tbl_name, m.sql FROM main.sqlite_master AS m\n"
                               "WHERE m.sql IS NOT NULL AND (m.type IN ('trigger', 'view', 'index')\n"
                               // Planner statistics (we never make them) choose every plan; a table
                               // whose keys reach ours can refuse our deletes.
                               "   OR (m.type = 'table' AND (m.name LIKE 'sqlite\\_stat%' ESCAPE '\\'\n"
                               "       OR EXISTS (SELECT 1 FROM pragma_foreign_key_list(m.name)))))\n"
                               "ORDER BY m.rowid"),
                [&](const Statement& row) { entries.append({row.text(0), row.text(1), row.text(2), row.text(3)}); });
    return entries;
}

constexpr QLatin1StringView kSearchIndex("tracks_fts");

// Our tables and their indexes and triggers as one stage of the migrations leaves them.
struct Stage {
    QHash<QString, QString> tables; // lower-case name -> text
    QList<Entry> dependents;        // every index and trigger with a text
    QList<std::pair<QString, QString>> searchSettings; // the full-text index's own settings rows
};

// Two yardsticks are kept side by side: what some stage made, which is acceptable in a file not
// yet migrated, and what the last stage leaves, which is the goal after migration.
struct Reference {
    QList<Entry> ever;    // every stage of the migrations
    QList<Entry> current; // after the last one
    QList<Stage> stages;  // [k - 1]: after the first k migrations; the last one after the repair too
    // Holds the texts from before and after the repair, even though the last element of stages
    // keeps only the later one.
    QHash<QString, QSet<QString>> tableTexts; // lower-case name -> every text a stage gave it
    QList<Entry> everDependents;
};

// The full-text index's tables: its own and those SQLite keeps it in.
bool isSearchIndexTable(const QString& name)
{
    // The underscore is part of the prefix: tracks_fts_data belongs to the index, while a table
    // named tracks_ftsdata would not.
    return name.compare(kSearchIndex, Qt::CaseInsensitive) == 0 || name.startsWith(kSearchIndex + u'_', Qt::CaseInsensitive);
}

Stage stageOf(Connection& db)
{
    Stage stage;
    db.fetchAll(QStringLiteral("SELECT type, name, tbl_name, sql FROM main.sqlite_master WHERE sql IS NOT NULL ORDER BY rowid"),
                [&](const Statement& row) {
                    // Names are lower-cased as keys because SQLite matches table names without
                    // regard to case; the text is kept exactly, since it is compared character for
                    // character.
                    if (row.text(0) == u"table")
                        stage.tables.insert(row.text(1).toLower(), row.text(3));
                    else if (row.text(0) == u"index" || row.text(0) == u"trigger")
                        stage.dependents.append({row.text(0), row.text(1), row.text(2), row.text(3)});
                });
    // Stages from before the index was introduced have no such table, and selecting from it there
    // would throw.
    if (stage.tables.contains(QString(kSearchIndex) + QStringLiteral("_config")))
        db.fetchAll(QStringLiteral("SELECT k, v FROM main.tracks_fts_config ORDER BY k"),
                    [&](const Statement& row) { stage.searchSettings.append({row.text(0), row.text(1)}); });
    return stage;
}

const Reference& reference()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // is only read afterwards. If building it throws, the next call tries again.
    static const Reference built = [] {
        Reference made;
        ConnectionOptions options;
        options.walJournal = false;
        const auto db = Connection::openInMemory(options);
        const qsizetype count = Migrations::identifiers().size();
        const auto takeStage = [&](bool replaceLast) {
            Stage stage = stageOf(*db);
            // Texts and dependents are collected before the stage is moved into the list, and they
            // are only ever added to. Replacing the last stage therefore loses none of the texts
            // seen earlier.
            for (auto it = stage.tables.cbegin(); it != stage.tables.cend(); ++it)
                made.tableTexts[it.key()].insert(it.value());
            for (const Entry& entry : std::as_const(stage.dependents))
                if (!made.everDependents.contains(entry))
                    made.everDependents.append(entry);
            if (replaceLast)
                made.stages.last() = std::move(stage);
            else
                made.stages.append(std::move(stage));
        };
        for (qsizetype k = 1; k <= count; ++k) {
            // The same in-memory database is carried through the loop, so the snapshot taken after
            // pass k shows the schema as the first k migrations leave it.
            Migrations::makePrefix(k).migrate(*db);
            for (const Entry& entry : guardedEntries(*db))
                if (!made.ever.contains(entry))
                    made.ever.append(entry);
            takeStage(false);
        }
        // The repair can change the schema after the last migration. The final snapshot replaces
        // the last stage instead of adding one, so that the number of stages still equals the
        // number of migrations and fileStage() can index by it.
        db->execute(QStringLiteral("BEGIN"));
        LibrarySchemaRepair::repairTracksLibraryFolderIdColumnIfNeeded(*db);
        db->execute(QStringLiteral("COMMIT"));
        made.current = guardedEntries(*db);
        for (const Entry& entry : std::as_const(made.current))
            if (!made.ever.contains(entry))
                made.ever.append(entry);
        takeStage(true);
        return made;
    }();
    return built;
}

// Type, name, table and text must all be equal, so an index under one of our names with a single
// character changed in its text counts as foreign.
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
    // Identifiers cannot be bound as parameters, so names read from the file are quoted into the
    // SQL. A quote inside is doubled: a"b becomes "a""b".
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// The first of SQLite's variable-length integers in the bytes (big-endian, seven bits a byte, the
// ninth byte whole); none when they end first.
std::optional<quint64> leadingVarint(const QByteArray& bytes)
{
    // Seven bits are taken from each byte while its top bit is set. For 0x82 0x2C the first byte
    // gives 2 and asks for more, and the second gives (2 << 7) | 44 = 300. A ninth byte
    // contributes all eight bits, which fills the 64.
    quint64 value = 0;
    for (qsizetype i = 0; i < bytes.size() && i < 9; ++i) {
        const auto byte = static_cast<quint8>(bytes[i]);
        if (i == 8)
            return (value << 8) | byte;
        value = (value << 7) | (byte & 0x7f);
        if ((byte & 0x80) == 0)
            return value;
    }
    return std::nullopt;
}

// The stage of our migrations the file records (every one of the first k, and nothing else), or
// none: a new file, or one whose record is not a prefix of ours.
const Stage* fileStage(Connection& db)
{
    const QStringList applied = Migrations::make().appliedIdentifiers(db);
    const QStringList ours = Migrations::identifiers();
    if (applied.isEmpty() || applied != ours.first(applied.size()) || applied.size() > reference().stages.size())
        return nullptr;
    // The list starts with the schema after one migration, so a file that records three
    // identifiers gets element 2.
    return &reference().stages.at(applied.size() - 1);
}

// The file's tables: lower-case name -> text.
QHash<QString, QString> fileTables(Connection& db)
{
    QHash<QString, QString> tables;
    db.fetchAll(QStringLiteral("SELECT name, sql FROM main.sqlite_master WHERE type = 'table'"),
                [&](const Statement& row) { tables.insert(row.text(0).toLower(), row.text(1)); });
    return tables;
}

QStringList columnsOf(Connection& db, const QString& table, bool storedOnly)
{
    QStringList names;
    db.fetchAll(QStringLiteral("SELECT name, hidden FROM pragma_table_xinfo(?)"), table, [&](const Statement& row) {
        if (!storedOnly || row.columnInt64(1) == 0)
            names << row.text(0);
    });
    return names;
}

} // namespace

// Our own tables go by their texts (foreignTables), never as entries.
QList<Entry> withoutOurTables(QList<Entry> entries)
{
    // guardedEntries() also lists our own tables that have foreign keys. Left in, one whose text
    // had been altered would reach drop() and lose its rows, where foreignTables() has it rebuilt
    // with them.
    entries.removeIf([](const Entry& entry) { return entry.type == u"table" && reference().tableTexts.contains(entry.name.toLower()); });
    return entries;
}

QList<Entry> foreignEntries(Connection& db)
{
    // Measured against every stage, so an index that an early migration made and a later one
    // removed is still accepted in a file that has not been migrated that far.
    return withoutOurTables(notIn(guardedEntries(db), reference().ever));
}

QList<Entry> foreignToCurrentSchema(Connection& db)
{
    // Stricter than foreignEntries(): an entry only an earlier stage had is reported here, so this
    // check belongs after the migrations.
    return withoutOurTables(notIn(guardedEntries(db), reference().current));
}

void drop(Connection& db, const QList<Entry>& entries)
{
    for (const Entry& entry : entries) {
        const QString kind = entry.type == u"trigger" ? QStringLiteral("TRIGGER")
            : entry.type == u"view"                   ? QStringLiteral("VIEW")
            : entry.type == u"table"                  ? QStringLiteral("TABLE")
                                                      : QStringLiteral("INDEX");
        // IF EXISTS matters when the list holds a table together with its own indexes or triggers:
        // dropping the table has already removed those.
        db.execute(QStringLiteral("DROP %1 IF EXISTS main.%2").arg(kind, quoted(entry.name)));
    }
}

QList<Entry> missingFromCurrentSchema(Connection& db)
{
    // Only names are compared. An entry with our name and a foreign text counts as present, and is
    // made again only once drop() has removed it.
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
    int tables = 0;
    for (const Entry& entry : entries)
        (entry.type == u"trigger" ? triggers : entry.type == u"view" ? views : entry.type == u"table" ? tables : indexes) += 1;
    QStringList parts;
    if (triggers > 0)
        parts << (triggers == 1 ? QStringLiteral("1 trigger") : QStringLiteral("%1 triggers").arg(triggers));
    if (views > 0)
        parts << (views == 1 ? QStringLiteral("1 view") : QStringLiteral("%1 views").arg(views));
    if (indexes > 0)
        parts << (indexes == 1 ? QStringLiteral("1 index") : QStringLiteral("%1 indexes").arg(indexes));
    if (tables > 0)
        parts << (tables == 1 ? QStringLiteral("1 table") : QStringLiteral("%1 tables").arg(tables));
    // No parts give an empty string and one part stands alone. With more, the last is joined by
    // "and": 3 triggers, 1 view and 2 indexes give "3 triggers, 1 view and 2 indexes".
    if (parts.size() <= 1)
        return parts.value(0);
    return parts.first(parts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + parts.last();
}

QList<TableRebuild> foreignTables(Connection& db)
{
    QList<TableRebuild> rebuilds;
    const Stage* stage = fileStage(db);
    if (!stage)
        return rebuilds;
    const QHash<QString, QString> file = fileTables(db);
    for (auto it = stage->tables.cbegin(); it != stage->tables.cend(); ++it) {
        const QString& name = it.key();
        const auto found = file.constFind(name);
        // Left alone are SQLite's own tables, the search index, which has its own check, and
        // tables the file lacks, which missingTable() reports. A text from any stage is accepted,
        // not just the one from the file's recorded stage.
        if (name.startsWith(u"sqlite_") || isSearchIndexTable(name) || found == file.cend()
            || reference().tableTexts.value(name).contains(found.value()))
            continue;
        // The replacement text is the one from the file's own stage, not the newest, so migrations
        // still to run find the schema they expect.
        TableRebuild rebuild{name, it.value(), {}};
        // Our indexes and triggers on it, which go with the old table: made again as we wrote them.
        db.fetchAll(QStringLiteral("SELECT type, name, tbl_name, sql FROM main.sqlite_master\n"
                                   "WHERE type IN ('index', 'trigger') AND sql IS NOT NULL AND lower(tbl_name) = ? ORDER BY rowid"),
                    name, [&](const Statement& row) {
                        const Entry entry{row.text(0), row.text(1), row.text(2), row.text(3)};
                        // Foreign indexes and triggers on the table are not noted here, so they
                        // disappear with the old table.
                        if (reference().everDependents.contains(entry))
                            rebuild.dependents << entry.sql;
                    });
        rebuilds.append(rebuild);
    }
    return rebuilds;
}

void rebuild(Connection& db, const QList<TableRebuild>& tables)
{
    // The rename leaves every other text that names the table as it is (its foreign keys, our
    // triggers on other tables); they find the table built again under the same name.
    db.execute(QStringLiteral("PRAGMA legacy_alter_table = ON"));
    // The found table is parked under this name while ours is created under the real one. Both
    // exist during the copy, and the parked one is dropped afterwards.
    const QString old = QStringLiteral("kavro_table_as_found");
    try {
        for (const TableRebuild& table : tables) {
            // SQLite creates sqlite_sequence only once a table with AUTOINCREMENT exists; reading
            // it without this test would throw. The counter is read before the rename, while its
            // row still carries the table's name.
            const bool counted = db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM main.sqlite_master WHERE name = 'sqlite_sequence'")).value_or(0) > 0;
            const std::optional<qint64> sequence = counted
                ? db.fetchOneInt64(QStringLiteral("SELECT seq FROM main.sqlite_sequence WHERE lower(name) = ?"), table.name)
                : std::nullopt;
            // A table already standing under the parking name would make the rename fail.
            db.execute(QStringLiteral("DROP TABLE IF EXISTS main.%1").arg(quoted(old)));
            db.execute(QStringLiteral("ALTER TABLE main.%1 RENAME TO %2").arg(quoted(table.name), quoted(old)));
            Statement create = db.prepare(table.sql);
            create.run();
            const QStringList found = columnsOf(db, old, true);
            // Only columns present on both sides are copied. If the file has id, title, extra and
            // our text has id, title, year, then id and title are carried over, year takes its
            // default, and extra goes with the old table.
            QStringList common;
            for (const QString& column : columnsOf(db, table.name, true))
                if (found.contains(column, Qt::CaseInsensitive))
                    common << quoted(column);
            const bool withoutRowid = db.fetchOneInt64(QStringLiteral("SELECT wr FROM pragma_table_list WHERE schema = 'main' AND name = ?"),
                                                       table.name).value_or(0) != 0;
            // Rowids are copied explicitly so that whatever refers to a row by its rowid, as the
            // search index does for tracks, still meets the same row. A WITHOUT ROWID table has no
            // such column, and naming it would be an error.
            const QStringList columns = (withoutRowid ? QStringList() : QStringList{QStringLiteral("rowid")}) + common;
            try {
                // The three values go into one arg() call, so a percent sign inside a table or
                // column name is not taken for a placeholder.
                db.execute(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM main.%3").arg(quoted(table.name), columns.join(u", "), quoted(old)));
            } catch (const DatabaseError& error) {
                throw DatabaseError(SQLITE_CORRUPT,
                                    QStringLiteral("database disk image is malformed: the table %1 holds rows its own text cannot hold (%2)")
                                        .arg(table.name, error.message().value_or(QString())));
            }
            db.execute(QStringLiteral("DROP TABLE main.%1").arg(quoted(old)));
            // The copy raises the new counter only to the highest rowid it inserted. If the old
            // counter stood at 90 and the highest remaining row is 70, max() puts it back to 90,
            // so the ids of deleted rows are not handed out again.
            if (sequence)
                db.run(QStringLiteral("UPDATE main.sqlite_sequence SET seq = max(seq, ?) WHERE lower(name) = ?"), *sequence, table.name);
            // Made last for two reasons: their names are free only once the old table is dropped,
            // and triggers created now do not fire for the copied rows.
            for (const QString& dependent : table.dependents)
                db.prepare(dependent).run();
        }
    } catch (...) {
        db.execute(QStringLiteral("PRAGMA legacy_alter_table = OFF"));
        throw;
    }
    db.execute(QStringLiteral("PRAGMA legacy_alter_table = OFF"));
}

std::optional<QString> missingTable(Connection& db)
{
    const Stage* stage = fileStage(db);
    if (!stage)
        return std::nullopt;
    const QHash<QString, QString> file = fileTables(db);
    QStringList missing;
    // Search index tables are passed over because a missing one can be derived again from the
    // tracks, which searchIndexNeedsRebuild() asks for; it is not lost data.
    for (auto it = stage->tables.cbegin(); it != stage->tables.cend(); ++it)
        if (!it.key().startsWith(u"sqlite_") && !isSearchIndexTable(it.key()) && !file.contains(it.key()))
            missing << it.key();
    // The hash has no fixed order; sorting makes the same file name the same table every time.
    missing.sort();
    return missing.isEmpty() ? std::nullopt : std::optional<QString>(missing.first());
}

QString missingTableReason(const QString& table)
{
    return QStringLiteral("the library file lacks its table %1").arg(table);
}

bool searchIndexNeedsRebuild(Connection& writer, bool wholeIndex)
{
    const Stage* stage = fileStage(writer);
    if (!stage || !stage->tables.contains(QString(kSearchIndex)))
        return false;
    const QHash<QString, QString> file = fileTables(writer);
    // A table of the index that the file lacks yields a null text here, which matches none of
    // ours, so a missing table is caught together with an altered one.
    for (auto it = stage->tables.cbegin(); it != stage->tables.cend(); ++it)
        if (isSearchIndexTable(it.key()) && !reference().tableTexts.value(it.key()).contains(file.value(it.key())))
            return true;
    // The reverse check: a table under the index's prefix that this stage does not have also calls
    // for a rebuild.
    for (auto it = file.cbegin(); it != file.cend(); ++it)
        if (isSearchIndexTable(it.key()) && !stage->tables.contains(it.key()))
            return true;
    try {
        QList<std::pair<QString, QString>> settings;
        writer.fetchAll(QStringLiteral("SELECT k, v FROM main.tracks_fts_config ORDER BY k"),
                        [&](const Statement& row) { settings.append({row.text(0), row.text(1)}); });
        if (settings != stage->searchSettings)
            return true;
        // The cheap checks end here; everything below reads rows of the index or of the tracks.
        if (!wholeIndex)
            return false;
        // Every track is in the index: its per-track sizes and the total its first block keeps
        // (an index whose other blocks were emptied still checks whole on its own).
        const qint64 tracks = writer.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM main.tracks")).value_or(0);
        if (writer.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM main.tracks_fts_docsize")).value_or(0) != tracks)
            return true;
        QByteArray totals;
        writer.fetchAll(QStringLiteral("SELECT block FROM main.tracks_fts_data WHERE id = 1"),
                        [&](const Statement& row) { totals = row.blob(0); });
        // The block begins with the number of indexed rows as a variable-length integer. A missing
        // or truncated block reads as 0, which passes only when there are no tracks.
        if (leadingVarint(totals).value_or(0) != quint64(tracks))
            return true;
        // The first and last track are found by their own titles (an index whose structure was
        // emptied answers nothing, and checks whole on its own).
        bool unfound = false;
        // The pattern picks titles with at least one ASCII letter or digit. A title of punctuation
        // alone may give the index no word to find, and would make a whole index look empty. With
        // a single matching track both halves return the same row, which is merely looked up
        // twice.
        writer.fetchAll(QStringLiteral("SELECT * FROM (SELECT id, title FROM main.tracks WHERE title GLOB '*[A-Za-z0-9]*' ORDER BY id LIMIT 1)\n"
                                       "UNION ALL SELECT * FROM (SELECT id, title FROM main.tracks WHERE title GLOB '*[A-Za-z0-9]*' ORDER BY id DESC LIMIT 1)"),
                        [&](const Statement& row) {
                            // The title is searched as one quoted phrase in the title column, with
                            // its quotes doubled so that they cannot end the phrase: Say "Hi"
                            // becomes title : "Say ""Hi""".
                            const QString phrase = QStringLiteral("title : \"%1\"").arg(row.text(1).replace(u'"', QStringLiteral("\"\"")));
                            unfound = unfound || writer.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM main.tracks_fts WHERE tracks_fts MATCH ? AND rowid = ?"),
                                                                      phrase, row.columnInt64(0)).value_or(0) == 0;
                        });
        if (unfound)
            return true;
        // Reads every block of the index; writes nothing.
        writer.execute(QStringLiteral("INSERT INTO main.tracks_fts(tracks_fts) VALUES ('integrity-check')"));
    } catch (const DatabaseError& error) {
        // The low byte of an extended code is its primary code: SQLITE_IOERR_READ, 266, becomes
        // 10, SQLITE_IOERR.
        const int code = error.extendedResultCode() & 0xff;
        // These codes tell of the moment or the disk, not of the index, so the caller gets them.
        // Other database errors mean the index could not be read as ours, and it is to be rebuilt.
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED || code == SQLITE_IOERR || code == SQLITE_NOMEM || code == SQLITE_READONLY)
            throw;
        return true;
    }
    return false;
}

bool searchIndexDiffersFromTracks(Connection& writer)
{
    const Stage* stage = fileStage(writer);
    if (!stage || !stage->tables.contains(QString(kSearchIndex)))
        return false;
    try {
        // The rank value of 1 makes FTS5 compare the index with the text in its content table as
        // well; the plain command in searchIndexNeedsRebuild() does not ask for that comparison.
        writer.execute(QStringLiteral("INSERT INTO main.tracks_fts(tracks_fts, rank) VALUES ('integrity-check', 1)"));
    } catch (const DatabaseError& error) {
        // FTS5 reports a mismatch as a kind of SQLITE_CORRUPT, so that code is the answer
        // "differs". Any other error means the comparison was not completed, and is passed on.
        if ((error.extendedResultCode() & 0xff) == SQLITE_CORRUPT)
            return true;
        throw;
    }
    return false;
}

void rebuildSearchIndex(Connection& writer)
{
    const Stage* stage = fileStage(writer);
    if (!stage)
        return;
    // The index's own tables take no SQL of ours while the file is held defensively; their
    // settings are set back to ours first, so that SQLite can read the index to drop it.
    sqlite3_db_config(writer.handle(), SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
    try {
        const QHash<QString, QString> file = fileTables(writer);
        if (file.contains(QStringLiteral("tracks_fts_config"))) {
            writer.execute(QStringLiteral("DELETE FROM main.tracks_fts_config"));
            // The rows are replaced as a whole, so settings that are not ours are gone along with
            // altered values.
            for (const auto& [key, value] : stage->searchSettings)
                writer.run(QStringLiteral("INSERT INTO main.tracks_fts_config (k, v) VALUES (?, ?)"), key, value);
        }
        if (file.contains(QString(kSearchIndex)))
            writer.execute(QStringLiteral("DROP TABLE main.tracks_fts"));
        // Dropping the virtual table takes its own storage tables with it. The catalogue is read
        // again to find those left over, for instance when the virtual table itself was missing
        // and only its storage remained; these would block creating the index anew.
        for (const QString& name : fileTables(writer).keys())
            if (isSearchIndexTable(name))
                writer.execute(QStringLiteral("DROP TABLE main.%1").arg(quoted(name)));
        writer.prepare(stage->tables.value(QString(kSearchIndex))).run();
        // The new index starts empty; this FTS5 command fills it from the content table, so any
        // rebuild of the tracks table has to come first.
        writer.execute(QStringLiteral("INSERT INTO main.tracks_fts(tracks_fts) VALUES ('rebuild')"));
    } catch (...) {
        // The defensive setting belongs to the connection and outlasts the transaction, so both
        // ways out turn it on again.
        sqlite3_db_config(writer.handle(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        throw;
    }
    sqlite3_db_config(writer.handle(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
}

} // namespace kavro::LibraryCatalogue
