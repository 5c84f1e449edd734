#include "LibraryCore/Session/LibraryDatabaseSalvage.h"
#include "LibraryCore/Support/DatabaseFileName.h"

#include <algorithm>
#include <map>
#include <sqlite3.h>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Database/SqlColumnList.h"
#include "LibraryCore/Database/SqliteFilePages.h"
#include "LibraryCore/Database/StoredValueKinds.h"
#include "LibraryCore/Indexing/LibraryScanner.h"
#include "LibraryCore/Model/PlaceholderNames.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/FolderAccessToken.h"

namespace kavro {

const LibrarySalvagedTable* LibrarySalvage::table(const QString& name) const
{
    for (const LibrarySalvagedTable& t : tables)
        if (t.table == name)
            return &t;
    return nullptr;
}

namespace LibraryDatabaseSalvage {

namespace {

using Pages = SqliteFilePages;
using Value = Pages::Value;
using Record = Pages::Record;
using PageType = Pages::PageType;

// SQLite's column affinity, from the declared type.
enum class Affinity { integer, text, real, numeric, blob };

Affinity affinityOf(const QString& declared)
{
    const QString type = declared.toUpper();
    if (type.contains(u"INT"))
        return Affinity::integer;
    if (type.contains(u"CHAR") || type.contains(u"CLOB") || type.contains(u"TEXT"))
        return Affinity::text;
    if (type.isEmpty() || type.contains(u"BLOB"))
        return Affinity::blob;
    if (type.contains(u"REAL") || type.contains(u"FLOA") || type.contains(u"DOUB"))
        return Affinity::real;
    return Affinity::numeric;
}

struct Column {
    QString name;
    Affinity affinity = Affinity::blob;
    bool notNull = false;
    bool hasDefault = false;
    bool primaryKey = false;
};

// A table's columns in the order its records store them.
struct Shape {
    QString name;
    QList<Column> columns;
    int rowidAlias = -1; // the INTEGER PRIMARY KEY column, stored as NULL in the record
};

QHash<QString, Shape> shapesOf(Connection& db)
{
    QHash<QString, Shape> shapes;
    QStringList names;
    db.fetchAll(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND sql LIKE 'CREATE TABLE%'"),
                [&](const Statement& row) { names << row.text(0); });
    for (const QString& name : std::as_const(names)) {
        Shape shape;
        shape.name = name;
        int keys = 0;
        int integerKey = -1;
        db.fetchAll(QStringLiteral("SELECT name, type, \"notnull\", dflt_value IS NOT NULL, pk FROM pragma_table_info(?) ORDER BY cid"), name,
                    [&](const Statement& row) {
                        const QString type = row.text(1);
                        shape.columns.append({row.text(0), affinityOf(type), row.columnInt64(2) != 0, row.columnInt64(3) != 0,
                                              row.columnInt64(4) > 0});
                        if (row.columnInt64(4) > 0) {
                            ++keys;
                            if (type.compare(u"INTEGER", Qt::CaseInsensitive) == 0)
                                integerKey = int(shape.columns.size() - 1);
                        }
                    });
        if (keys == 1)
            shape.rowidAlias = integerKey;
        if (!shape.columns.isEmpty())
            shapes.insert(name.toLower(), shape);
    }
    return shapes;
}

// Whether SQLite could have stored the value in the column: its affinity turns a number into text in
// a TEXT column and text that reads as a number into a number in a numeric one, so a field breaking
// that, or a NULL in a key or a NOT NULL column, comes from a page read wrong.
bool canHold(const Column& column, const Value& value)
{
    switch (value.type) {
    case Value::Type::null: return !column.notNull && !column.primaryKey;
    case Value::Type::integer:
    case Value::Type::real: return column.affinity != Affinity::text;
    case Value::Type::text: return column.affinity == Affinity::text || column.affinity == Affinity::blob || column.affinity == Affinity::numeric;
    case Value::Type::blob: return true;
    }
    return false;
}

// A table the damaged file names that our schema does not have: its column list, when its text is
// one plain CREATE TABLE.
std::optional<Shape> listedShape(const QString& name, const std::optional<SqlColumnList::Table>& listed)
{
    if (!listed)
        return std::nullopt;
    Shape shape;
    shape.name = name;
    for (const SqlColumnList::Column& c : listed->columns)
        shape.columns.append({c.name, affinityOf(c.declaredType), c.notNull, c.hasDefault, c.primaryKey});
    shape.rowidAlias = listed->rowidAlias;
    return shape;
}

// A table of ours as the damaged file stores it: our columns, in the order its text lists them (a
// column a repair added comes last there); a column only the file has keeps what its text says.
// Ours as it stands when the text cannot be read.
std::optional<Shape> knownShape(const Shape& ours, const std::optional<SqlColumnList::Table>& listed)
{
    if (!listed)
        return ours;
    Shape shape;
    shape.name = ours.name;
    for (const SqlColumnList::Column& c : listed->columns) {
        const auto same = std::find_if(ours.columns.cbegin(), ours.columns.cend(),
                                       [&](const Column& o) { return o.name.compare(c.name, Qt::CaseInsensitive) == 0; });
        shape.columns.append(same != ours.columns.cend() ? *same : Column{c.name, affinityOf(c.declaredType), c.notNull, c.hasDefault, c.primaryKey});
    }
    shape.rowidAlias = listed->rowidAlias;
    return shape;
}

struct SchemaEntry {
    QString type;
    QString name;
    QString table;
    quint32 root = 0;
    QString sql;
};

std::optional<SchemaEntry> schemaEntry(const Pages& pages, const Record& record)
{
    if (record.size() != 5)
        return std::nullopt;
    const auto isText = [&](int i) { return record[i].type == Value::Type::text; };
    if (!isText(0) || !isText(1) || !isText(2))
        return std::nullopt;
    SchemaEntry entry{pages.text(record[0]), pages.text(record[1]), pages.text(record[2]), 0, {}};
    if (entry.type != u"table" && entry.type != u"index" && entry.type != u"view" && entry.type != u"trigger")
        return std::nullopt;
    if (record[3].type == Value::Type::integer)
        entry.root = quint32(std::clamp<qint64>(record[3].integer, 0, 0xffffffff));
    else if (record[3].type != Value::Type::null)
        return std::nullopt;
    if (isText(4))
        entry.sql = pages.text(record[4]);
    else if (record[4].type != Value::Type::null)
        return std::nullopt;
    return entry;
}

// Walks one b-tree from its root: the leaves it reaches, whether any page of it could not be read,
// and (for an index) the records of its cells. Pages already taken by another tree count as damage.
struct Walk {
    QList<quint32> leaves;
    bool damaged = false;
};

Walk walkTree(const Pages& pages, quint32 root, bool index, QSet<quint32>& claimed, const std::function<void(const Record&)>& onIndexRecord = {})
{
    Walk walk;
    QList<quint32> stack{root};
    const PageType interior = index ? PageType::indexInterior : PageType::tableInterior;
    const PageType leaf = index ? PageType::indexLeaf : PageType::tableLeaf;
    while (!stack.isEmpty()) {
        const quint32 n = stack.takeLast();
        if (claimed.contains(n)) {
            walk.damaged = true;
            continue;
        }
        const auto page = pages.bTreePage(n, bool(onIndexRecord));
        if (!page || (page->type != interior && page->type != leaf)) {
            walk.damaged = true;
            continue;
        }
        claimed.insert(n);
        for (const quint32 overflow : page->overflowPages)
            claimed.insert(overflow);
        if (page->unreadableCells > 0)
            walk.damaged = true;
        if (onIndexRecord)
            for (const Pages::Cell& cell : page->cells)
                if (!cell.payload.isEmpty())
                    if (const auto record = Pages::decodeRecord(cell.payload))
                        onIndexRecord(*record);
        if (page->type == leaf) {
            walk.leaves.append(n);
        } else {
            for (auto it = page->children.crbegin(); it != page->children.crend(); ++it)
                stack.append(*it);
        }
    }
    return walk;
}

// How well the records of a page fit a table: the sum of each value's fit to its column, or -1
// when a record cannot be a row of the table at all.
double fitScore(const Shape& shape, const QList<Record>& records)
{
    double score = 0;
    for (const Record& record : records) {
        if (record.isEmpty() || record.size() > shape.columns.size())
            return -1;
        // Rows written before a column was added lack it: it then has a default or may be NULL.
        for (qsizetype i = record.size(); i < shape.columns.size(); ++i)
            if (shape.columns[i].notNull && !shape.columns[i].hasDefault)
                return -1;
        for (qsizetype i = 0; i < record.size(); ++i) {
            const Value& v = record[i];
            const Column& c = shape.columns[i];
            if (i == shape.rowidAlias) {
                if (v.type != Value::Type::null)
                    return -1;
                score += 1;
                continue;
            }
            double fit = -1;
            switch (v.type) {
            case Value::Type::null: fit = c.notNull ? -1 : 0.5; break;
            case Value::Type::integer:
                fit = c.affinity == Affinity::text ? -1 : c.affinity == Affinity::blob ? 0.5 : 1;
                break;
            case Value::Type::real:
                fit = c.affinity == Affinity::text ? -1 : c.affinity == Affinity::real || c.affinity == Affinity::numeric ? 1 : 0.5;
                break;
            case Value::Type::text:
                fit = c.affinity == Affinity::text ? 1 : c.affinity == Affinity::numeric ? 0.75 : c.affinity == Affinity::blob ? 0.5 : 0.25;
                break;
            case Value::Type::blob: fit = c.affinity == Affinity::blob ? 1 : 0.5; break;
            }
            if (fit < 0)
                return -1;
            score += fit;
        }
        if (record.size() == shape.columns.size())
            score += 1;
    }
    return score;
}

// Tables whose rows are derived or cached: rebuilt, or gone with the artwork folder.
bool isCopied(const QString& table)
{
    static const QStringList skipped{QStringLiteral("kavro_migrations"), QStringLiteral("browse_artists"),
                                     QStringLiteral("browse_albums"), QStringLiteral("artwork_cache")};
    return !table.startsWith(u"sqlite_") && !table.startsWith(u"tracks_fts") && !skipped.contains(table);
}

QString commonFolder(const QStringList& paths)
{
    QStringList common;
    bool first = true;
    for (const QString& path : paths) {
        QStringList parts = path.split(QLatin1Char('/'));
        parts.removeLast(); // the file's name
        if (first) {
            common = parts;
            first = false;
            continue;
        }
        qsizetype same = 0;
        while (same < common.size() && same < parts.size() && common[same] == parts[same])
            ++same;
        common = common.first(same);
    }
    const QString folder = common.join(QLatin1Char('/'));
    return folder.isEmpty() || !folder.startsWith(QLatin1Char('/')) ? QString() : folder;
}

// Whether a folder made again from rows' paths may become a library folder: never the file
// system's root, the home folder or one above it, which a scan, a removal and the hub would then
// take whole.
bool mayBecomeLibraryFolder(const QString& folder)
{
    const QString home = QDir::cleanPath(QDir::homePath());
    return folder != u"/" && folder != home && !home.startsWith(folder + u'/');
}

class Salvager {
public:
    Salvager(const QString& freshPath, const QString& damagedPath) : m_freshPath(freshPath), m_damagedPath(damagedPath) {}

    LibrarySalvage run()
    {
        ConnectionOptions options;
        options.foreignKeys = false;
        options.busyTimeoutMs = 0;
        options.walJournal = false;
        Connection fresh(m_freshPath, options);
        // The rows come from outside: this connection reaches no other file and runs only what a copy needs.
        sqlite3_limit(fresh.handle(), SQLITE_LIMIT_ATTACHED, 0);
        sqlite3_set_authorizer(fresh.handle(), &Salvager::authorize, nullptr);
        // The file is a replacement under construction, thrown away whole if the run is cut short:
        // its one transaction keeps its journal in memory and is not synced page by page, and the
        // cache holds a large library's tables and indexes while they fill.
        fresh.execute(QStringLiteral("PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF; PRAGMA cache_size = -262144"));
        m_fresh = &fresh;
        m_freshShapes = shapesOf(fresh);
        const int pageSize = int(fresh.fetchOneInt64(QStringLiteral("PRAGMA page_size")).value_or(4096));
        const QString wal = DatabaseFileName::walFile(m_damagedPath);
        Pages pages(m_damagedPath, wal, pageSize);
        LibrarySalvage salvage;
        if (!pages.isOpen())
            return salvage;
        m_pages = &pages;

        readSchema();
        QStringList copyOrder;
        fresh.fetchAll(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND sql LIKE 'CREATE TABLE%' ORDER BY rowid"),
                       [&](const Statement& row) {
                           if (isCopied(row.text(0)))
                               copyOrder << row.text(0);
                       });
        // Folders before tracks before everything that points at tracks.
        for (const char* first : {"tracks", "library_folders"})
            if (copyOrder.removeOne(QString::fromLatin1(first)))
                copyOrder.prepend(QString::fromLatin1(first));

        walkEveryTree(copyOrder);
        attributeOrphans(copyOrder);

        fresh.execute(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            for (const QString& table : std::as_const(copyOrder))
                copyRows(table);
            copySequences();
            salvage.recreatedFolders = recreateFolders();
            // What the kept rows link to existed: read before the links to lost rows are mended.
            for (const QString& table : std::as_const(copyOrder))
                if (m_damagedTables.contains(table.toLower()))
                    m_evidence[table.toLower()] += linkedIds(table);
            mendLinks();
            fresh.execute(QStringLiteral("COMMIT"));
        } catch (...) {
            sqlite3_exec(fresh.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }

        for (const QString& table : std::as_const(copyOrder)) {
            LibrarySalvagedTable outcome;
            outcome.table = table;
            QSet<qint64> keptIds;
            fresh.fetchAll(QStringLiteral("SELECT rowid FROM main.\"%1\"").arg(table), [&](const Statement& row) { keptIds.insert(row.columnInt64(0)); });
            QSet<qint64> lostIds = (m_evidence.value(table.toLower()) + m_dropped.value(table.toLower())) - keptIds;
            // A folder made again was neither kept nor lost: the card names it on its own.
            if (table == u"library_folders")
                for (const LibraryRecreatedFolder& folder : std::as_const(salvage.recreatedFolders)) {
                    keptIds.remove(folder.id);
                    lostIds.remove(folder.id);
                }
            outcome.kept = keptIds.size();
            outcome.lost = lostIds.size();
            outcome.damaged = m_damagedTables.contains(table.toLower()) && !m_wholeIndex.contains(table.toLower());
            if (outcome.kept > 0 || outcome.lost > 0 || outcome.damaged)
                salvage.tables.append(outcome);
            if (table == u"tracks")
                salvage.trackCount = outcome.kept;
        }
        return salvage;
    }

private:
    static int authorize(void*, int action, const char* first, const char*, const char*, const char*)
    {
        switch (action) {
        case SQLITE_SELECT:
        case SQLITE_READ:
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
        case SQLITE_TRANSACTION:
        case SQLITE_FUNCTION:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        case SQLITE_PRAGMA: {
            // data_version: the full-text index reads it when it opens.
            static const QSet<QByteArray> pragmas{"journal_mode", "synchronous", "cache_size", "page_size",
                                                 "foreign_key_check", "foreign_key_list", "table_info", "data_version"};
            return first && pragmas.contains(QByteArray(first).toLower()) ? SQLITE_OK : SQLITE_DENY;
        }
        default:
            return SQLITE_DENY;
        }
    }

    // The damaged file's catalogue from its tree on page 1; where that tree is damaged, also from
    // catalogue pages left without a parent. Each table's columns come from its CREATE statement.
    void readSchema()
    {
        QSet<quint32> claimed;
        const Walk walk = walkTree(*m_pages, 1, false, claimed);
        QList<quint32> leaves = walk.leaves;
        m_catalogueWhole = !walk.damaged && !leaves.isEmpty();
        if (!m_catalogueWhole) {
            for (quint32 n = 2; n <= m_pages->pageCount(); ++n)
                if (!claimed.contains(n))
                    if (const auto page = m_pages->bTreePage(n); page && page->type == PageType::tableLeaf)
                        leaves.append(n);
        }
        for (const quint32 n : std::as_const(leaves)) {
            const auto page = m_pages->bTreePage(n);
            if (!page)
                continue;
            QList<SchemaEntry> found;
            bool catalogue = !page->cells.isEmpty();
            for (const Pages::Cell& cell : page->cells) {
                const auto record = Pages::decodeRecord(cell.payload);
                const auto entry = record ? schemaEntry(*m_pages, *record) : std::nullopt;
                if (!entry) {
                    catalogue = false;
                    break;
                }
                found.append(*entry);
            }
            if (!catalogue)
                continue;
            m_catalogueLeaves.insert(n);
            for (const SchemaEntry& entry : std::as_const(found))
                if (!m_schema.contains(entry.name.toLower()))
                    m_schema.insert(entry.name.toLower(), entry);
        }
        // The catalogue's text is never run: a table we know keeps our own columns (in the order the
        // file's text lists them, which is the order its records store them), any other only a
        // column list read from its text.
        for (const SchemaEntry& entry : std::as_const(m_schema)) {
            if (entry.type != u"table")
                continue;
            const std::optional<SqlColumnList::Table> listed = SqlColumnList::read(entry.sql);
            const auto ours = m_freshShapes.constFind(entry.name.toLower());
            if (const std::optional<Shape> shape = ours != m_freshShapes.cend() ? knownShape(*ours, listed) : listedShape(entry.name, listed))
                m_damagedShapes.insert(entry.name.toLower(), *shape);
        }
    }

    const Shape* damagedShape(const QString& table) const
    {
        const auto it = m_damagedShapes.constFind(table.toLower());
        if (it != m_damagedShapes.cend())
            return &*it;
        const auto fresh = m_freshShapes.constFind(table.toLower());
        return fresh != m_freshShapes.cend() ? &*fresh : nullptr;
    }

    // Every tree the catalogue names, so that what is left over is the pages without a parent; the
    // indexes of the copied tables name the rows they index.
    void walkEveryTree(const QStringList& copied)
    {
        m_claimed = m_catalogueLeaves;
        QSet<quint32> schemaPages;
        walkTree(*m_pages, 1, false, schemaPages);
        m_claimed += schemaPages;
        QSet<QString> copiedTables;
        for (const QString& t : copied)
            copiedTables.insert(t.toLower());
        for (const SchemaEntry& entry : std::as_const(m_schema)) {
            if (entry.root < 2 || entry.type != u"table")
                continue;
            const Walk walk = walkTree(*m_pages, entry.root, false, m_claimed);
            if (walk.damaged)
                m_damagedTables.insert(entry.name.toLower());
            m_leaves[entry.name.toLower()] = walk.leaves;
            m_treeLeaves[entry.name.toLower()] = QSet<quint32>(walk.leaves.cbegin(), walk.leaves.cend());
        }
        // A copied table a damaged catalogue does not name may be anywhere.
        if (!m_catalogueWhole)
            for (const QString& table : copied)
                if (!m_schema.contains(table.toLower()))
                    m_damagedTables.insert(table.toLower());
        for (const SchemaEntry& entry : std::as_const(m_schema)) {
            if (entry.root < 2 || entry.type != u"index")
                continue;
            const QString table = entry.table.toLower();
            // Only a table that lost pages needs its indexes to say which rows it had.
            QSet<qint64>* evidence = copiedTables.contains(table) && m_damagedTables.contains(table) ? &m_evidence[table] : nullptr;
            const auto named = [evidence](const Record& record) {
                if (!record.isEmpty() && record.last().type == Value::Type::integer)
                    evidence->insert(record.last().integer);
            };
            const Walk walk = walkTree(*m_pages, entry.root, true, m_claimed, evidence ? std::function<void(const Record&)>(named) : nullptr);
            // A whole index that is not partial names every row of its table (its WHERE may follow
            // a line break).
            static const QRegularExpression partial(QStringLiteral("\\bWHERE\\b"), QRegularExpression::CaseInsensitiveOption);
            if (!walk.damaged && evidence && !entry.sql.contains(partial))
                m_wholeIndex.insert(table);
        }
        // Free pages hold rows deleted before the damage: none of them is attributed. Claimed after
        // the trees, so a free-list head or count written over takes no live page from its table.
        for (const quint32 n : m_pages->freelistPages())
            m_claimed.insert(n);
    }

    // Table pages no tree reached: each goes to the one table, of those that lost pages, whose
    // columns its rows fit best; a page that two tables fit as well goes to neither.
    void attributeOrphans(const QStringList& copied)
    {
        QList<const Shape*> candidates;
        for (const QString& table : std::as_const(m_damagedTables))
            if (const Shape* shape = damagedShape(table))
                candidates.append(shape);
        if (candidates.isEmpty())
            return;
        QSet<QString> copiedTables;
        for (const QString& t : copied)
            copiedTables.insert(t.toLower());
        for (quint32 n = 2; n <= m_pages->pageCount(); ++n) {
            if (m_claimed.contains(n))
                continue;
            const auto page = m_pages->bTreePage(n);
            if (!page || page->type != PageType::tableLeaf || page->cells.isEmpty())
                continue;
            QList<Record> records;
            for (const Pages::Cell& cell : page->cells)
                if (const auto record = Pages::decodeRecord(cell.payload))
                    records.append(*record);
            const Shape* best = nullptr;
            double bestScore = -1;
            bool tie = false;
            for (const Shape* shape : std::as_const(candidates)) {
                const double score = fitScore(*shape, records);
                if (score < 0)
                    continue;
                if (score > bestScore + 1e-9) {
                    best = shape;
                    bestScore = score;
                    tie = false;
                } else if (score > bestScore - 1e-9) {
                    tie = true;
                }
            }
            if (best && !tie && copiedTables.contains(best->name.toLower()))
                m_leaves[best->name.toLower()].append(n);
        }
    }

    void copyRows(const QString& table)
    {
        const Shape* from = damagedShape(table);
        const auto to = m_freshShapes.constFind(table.toLower());
        const QList<quint32> leaves = m_leaves.value(table.toLower());
        if (!from || to == m_freshShapes.cend() || leaves.isEmpty())
            return;
        QSet<QString> freshColumns;
        for (const Column& c : to->columns)
            freshColumns.insert(c.name.toLower());
        // Record field -> statement parameter; the browse links are rebuilt afterwards.
        QList<int> parameter(from->columns.size(), -1);
        QStringList names;
        for (qsizetype i = 0; i < from->columns.size(); ++i) {
            const QString name = from->columns[i].name;
            if (i == from->rowidAlias || !freshColumns.contains(name.toLower())
                || (table == u"tracks" && (name == u"browse_artist_id" || name == u"browse_album_id")))
                continue;
            parameter[i] = int(names.size()) + 2;
            names << QStringLiteral("\"%1\"").arg(name);
        }
        // The fresh table's column each field goes to, to hold the field to what that column can store.
        QList<const Column*> target(from->columns.size(), nullptr);
        for (qsizetype i = 0; i < from->columns.size(); ++i)
            for (const Column& c : to->columns)
                if (parameter[i] >= 0 && c.name.compare(from->columns[i].name, Qt::CaseInsensitive) == 0)
                    target[i] = &c;
        const auto storable = [&](const Record& record) {
            for (qsizetype i = 0; i < record.size(); ++i)
                if (target[i] && !canHold(*target[i], record[i]))
                    return false;
            // Fields a record lacks (a column added after it was written) take their default.
            for (qsizetype i = record.size(); i < from->columns.size(); ++i)
                if (target[i] && (target[i]->notNull || target[i]->primaryKey) && !target[i]->hasDefault)
                    return false;
            return true;
        };
        std::map<int, Statement> statements; // by the number of fields a record has
        const auto statementFor = [&](int fields) -> Statement& {
            auto it = statements.find(fields);
            if (it == statements.end()) {
                QStringList columns{QStringLiteral("rowid")};
                QStringList marks{QStringLiteral("?1")};
                for (int i = 0; i < fields && i < parameter.size(); ++i)
                    if (parameter[i] >= 0) {
                        columns << names[parameter[i] - 2];
                        marks << QStringLiteral("?%1").arg(parameter[i]);
                    }
                it = statements
                         .emplace(fields, m_fresh->prepare(QStringLiteral("INSERT OR IGNORE INTO main.\"%1\"(%2) VALUES (%3)")
                                                               .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))))
                         .first;
            }
            return it->second;
        };
        const QSet<quint32> ownLeaves = m_treeLeaves.value(table.toLower());
        for (const quint32 n : leaves) {
            const auto page = m_pages->bTreePage(n);
            if (!page || page->type != PageType::tableLeaf)
                continue;
            // A row of the table's own tree that cannot be kept was there: it counts as lost.
            const auto drop = [&](const Pages::Cell& cell) {
                if (ownLeaves.contains(n))
                    m_dropped[table.toLower()].insert(cell.rowid);
            };
            for (const Pages::Cell& cell : page->cells) {
                const auto record = Pages::decodeRecord(cell.payload);
                // A row no table of ours could have stored is a page misread, never a row kept.
                if (!record || record->size() > from->columns.size() || !storable(*record)) {
                    drop(cell);
                    continue;
                }
                // A run of zeros in a UTF-8 text is a page of zeros read in its place: that value is
                // lost, not the row (a tag's own separators are single zeros). A path cut so names
                // nothing, and its row goes.
                bool pathCut = false;
                QList<qsizetype> cutValues;
                if (m_pages->textEncoding() == 1)
                    for (qsizetype i = 0; i < record->size(); ++i)
                        if (target[i] && record->at(i).type == Value::Type::text && record->at(i).bytes.contains(StoredValueKinds::kZeroRun)) {
                            cutValues << i;
                            pathCut = pathCut || StoredValueKinds::isPathColumn(target[i]->name.toLower());
                        }
                if (pathCut) {
                    drop(cell);
                    continue;
                }
                // A required value that was cut leaves the row without it: lost, unless the row is a
                // song or a playlist, which keeps a name that says what happened in place of ''.
                QHash<qsizetype, QByteArray> standIns;
                bool requiredCut = false;
                for (const qsizetype i : std::as_const(cutValues))
                    if (parameter[i] >= 0 && target[i]->notNull) {
                        const std::optional<QByteArray> standIn = standInFor(table, target[i]->name, *record, *from);
                        if (standIn)
                            standIns.insert(i, *standIn);
                        requiredCut = requiredCut || !standIn;
                    }
                if (requiredCut) {
                    drop(cell);
                    continue;
                }
                Statement& insert = statementFor(int(record->size()));
                sqlite3_stmt* s = insert.handle();
                sqlite3_reset(s);
                sqlite3_clear_bindings(s);
                sqlite3_bind_int64(s, 1, cell.rowid);
                for (qsizetype i = 0; i < record->size(); ++i)
                    if (parameter[i] >= 0) {
                        if (!cutValues.contains(i))
                            bind(s, parameter[i], record->at(i));
                        else if (const auto standIn = standIns.constFind(i); standIn != standIns.cend())
                            sqlite3_bind_text(s, parameter[i], standIn->constData(), int(standIn->size()), SQLITE_TRANSIENT);
                    }
                const int rc = sqlite3_step(s);
                sqlite3_reset(s);
                // A row the fresh table refuses is passed over; a file that cannot be written ends the run.
                if (const int code = rc & 0xff; code == SQLITE_FULL || code == SQLITE_IOERR || code == SQLITE_NOMEM
                                                || code == SQLITE_READONLY || code == SQLITE_BUSY || code == SQLITE_LOCKED)
                    throw DatabaseError::fromConnection(m_fresh->handle(), rc, insert.sql());
                if (rc != SQLITE_DONE || sqlite3_changes(m_fresh->handle()) == 0)
                    drop(cell);
            }
        }
    }

    // What a song or a playlist whose required text a zeroed page cut is kept under: the names the
    // app writes for a missing tag, the file's name for a title, and a plain name for a playlist.
    std::optional<QByteArray> standInFor(const QString& table, const QString& column, const Record& record, const Shape& from) const
    {
        const QString name = column.toLower();
        if (table == u"playlists" && name == u"name")
            return QByteArrayLiteral("Recovered Playlist");
        if (table != u"tracks")
            return std::nullopt;
        if (name == u"artist")
            return PlaceholderNames::unknownArtist.toUtf8();
        if (name == u"album")
            return PlaceholderNames::unknownAlbum.toUtf8();
        if (name == u"title")
            for (qsizetype i = 0; i < record.size() && i < from.columns.size(); ++i)
                if (from.columns[i].name.compare(u"path", Qt::CaseInsensitive) == 0 && record[i].type == Value::Type::text) {
                    const QString base = QFileInfo(m_pages->text(record[i])).completeBaseName();
                    if (!base.isEmpty())
                        return base.toUtf8();
                }
        return std::nullopt;
    }

    // The record outlives the statement's step: its bytes are bound in place.
    void bind(sqlite3_stmt* s, int index, const Value& v) const
    {
        switch (v.type) {
        case Value::Type::null: sqlite3_bind_null(s, index); break;
        case Value::Type::integer: sqlite3_bind_int64(s, index, v.integer); break;
        case Value::Type::real: sqlite3_bind_double(s, index, v.real); break;
        case Value::Type::text:
            if (m_pages->textEncoding() == 1) {
                sqlite3_bind_text(s, index, v.bytes.constData(), int(v.bytes.size()), SQLITE_STATIC);
            } else {
                const QByteArray utf8 = m_pages->text(v).toUtf8();
                sqlite3_bind_text(s, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            }
            break;
        case Value::Type::blob: sqlite3_bind_blob(s, index, v.bytes.constData(), int(v.bytes.size()), SQLITE_STATIC); break;
        }
    }

    // The AUTOINCREMENT counters, so ids of rows deleted before the damage are not handed out again.
    void copySequences()
    {
        const auto entry = m_schema.constFind(QStringLiteral("sqlite_sequence"));
        if (entry == m_schema.cend() || entry->root < 2)
            return;
        for (const quint32 n : m_leaves.value(QStringLiteral("sqlite_sequence"))) {
            const auto page = m_pages->bTreePage(n);
            if (!page)
                continue;
            for (const Pages::Cell& cell : page->cells) {
                const auto record = Pages::decodeRecord(cell.payload);
                if (!record || record->size() != 2 || record->at(0).type != Value::Type::text || record->at(1).type != Value::Type::integer)
                    continue;
                const QString name = m_pages->text(record->at(0));
                m_fresh->run(QStringLiteral("UPDATE main.sqlite_sequence SET seq = max(seq, ?) WHERE name = ?"), record->at(1).integer, name);
                if (m_fresh->changes() == 0 && m_freshShapes.contains(name.toLower()))
                    m_fresh->run(QStringLiteral("INSERT INTO main.sqlite_sequence (name, seq) VALUES (?, ?)"), name, record->at(1).integer);
            }
        }
    }

    // Folders whose rows were lost while tracks still name them: made again under the same ids, at
    // the deepest folder holding all their tracks, so the tracks stay in a folder the window shows.
    QList<LibraryRecreatedFolder> recreateFolders()
    {
        QMap<qint64, QStringList> paths;
        m_fresh->fetchAll(QStringLiteral("SELECT library_folder_id, path FROM main.tracks WHERE library_folder_id IS NOT NULL\n"
                                         "  AND library_folder_id NOT IN (SELECT id FROM main.library_folders)"),
                          [&](const Statement& row) {
                              // Only a song's file says where a folder of songs was: a row naming
                              // any other file could widen it to anywhere.
                              const QString path = row.text(1);
                              if (LibraryScanner::listsFileName(QStringView(path).mid(path.lastIndexOf(u'/') + 1)))
                                  paths[row.columnInt64(0)] << path;
                          });
        QList<LibraryRecreatedFolder> made;
        for (auto it = paths.cbegin(); it != paths.cend(); ++it) {
            const QString folder = commonFolder(it.value());
            if (folder.isEmpty() || !mayBecomeLibraryFolder(QDir::cleanPath(folder)))
                continue;
            const QString prefix = LibraryRepository::normalizeLibraryPathPrefixString(folder);
            // A folder not on disk now keeps a token that says so when resolved (missing), or stale
            // once it is back.
            FolderAccessToken token{prefix, 0, 0};
            try {
                token = FolderAccessToken::create(prefix);
            } catch (const FolderAccessTokenError&) {
            }
            m_fresh->run(QStringLiteral("INSERT INTO main.library_folders (id, path_prefix, bookmark_data, label, sort_order, is_visible)\n"
                                        "VALUES (?, ?, ?, ?, (SELECT COALESCE(MAX(sort_order), 0) + 1 FROM main.library_folders), 1)"),
                         it.key(), prefix, token.encoded(), QFileInfo(prefix).fileName());
            made.append({it.key(), prefix});
        }
        return made;
    }

    // Rows whose parent was lost: a link that may be empty is cleared, any other row is dropped.
    void mendLinks()
    {
        for (int pass = 0; pass < 8; ++pass) {
            struct Violation {
                QString table;
                qint64 rowId;
                qint64 foreignKey;
            };
            QList<Violation> violations;
            m_fresh->fetchAll(QStringLiteral("PRAGMA main.foreign_key_check"), [&](const Statement& row) {
                violations.append({row.text(0), row.columnInt64(1), row.columnInt64(3)});
            });
            if (violations.isEmpty())
                return;
            for (const Violation& v : std::as_const(violations)) {
                QString from;
                m_fresh->fetchAll(QStringLiteral("SELECT \"from\" FROM pragma_foreign_key_list(?, 'main') WHERE id = ?"), v.table, v.foreignKey,
                                  [&](const Statement& row) { from = row.text(0); });
                bool cleared = false;
                if (!from.isEmpty()) {
                    try {
                        m_fresh->run(QStringLiteral("UPDATE main.\"%1\" SET \"%2\" = NULL WHERE rowid = ?").arg(v.table, from), v.rowId);
                        cleared = true;
                    } catch (const DatabaseError&) {
                    }
                }
                if (!cleared) {
                    m_fresh->run(QStringLiteral("DELETE FROM main.\"%1\" WHERE rowid = ?").arg(v.table), v.rowId);
                    m_dropped[v.table.toLower()].insert(v.rowId);
                }
            }
        }
    }

    // The ids of table that the kept rows of the tables linking to it name.
    QSet<qint64> linkedIds(const QString& table)
    {
        QSet<qint64> ids;
        for (const Shape& child : std::as_const(m_freshShapes)) {
            if (!isCopied(child.name))
                continue;
            QStringList columns;
            m_fresh->fetchAll(QStringLiteral("SELECT \"from\" FROM pragma_foreign_key_list(?, 'main') WHERE \"table\" = ? COLLATE NOCASE"),
                              child.name, table, [&](const Statement& row) { columns << row.text(0); });
            for (const QString& column : std::as_const(columns))
                m_fresh->fetchAll(QStringLiteral("SELECT DISTINCT \"%1\" FROM main.\"%2\" WHERE typeof(\"%1\") = 'integer'").arg(column, child.name),
                                  [&](const Statement& row) { ids.insert(row.columnInt64(0)); });
        }
        return ids;
    }

    const QString m_freshPath;
    const QString m_damagedPath;
    Connection* m_fresh = nullptr;
    const Pages* m_pages = nullptr;
    QHash<QString, Shape> m_freshShapes;
    QHash<QString, Shape> m_damagedShapes;
    QHash<QString, SchemaEntry> m_schema; // by lower-case name
    QSet<quint32> m_catalogueLeaves;
    bool m_catalogueWhole = false;
    QSet<quint32> m_claimed;
    QHash<QString, QList<quint32>> m_leaves; // table -> its leaf pages, found or attributed
    QHash<QString, QSet<quint32>> m_treeLeaves; // table -> the leaves its own tree reached
    QSet<QString> m_damagedTables;           // tables a page of which could not be read
    QSet<QString> m_wholeIndex;              // tables a whole index names every row of
    QHash<QString, QSet<qint64>> m_evidence; // table -> row ids its indexes name
    QHash<QString, QSet<qint64>> m_dropped;  // table -> rows dropped for a lost parent
};

} // namespace

LibrarySalvage run(const QString& freshPath, const QString& damagedPath)
{
    return Salvager(freshPath, damagedPath).run();
}

} // namespace LibraryDatabaseSalvage

} // namespace kavro
