// Library search: the query predicate in its literal and indexed forms, the index rebuild, the
// browse surface match, the filtered Songs page, the title-ordered searches and the grouped search.
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/GroupedBrowseBuckets.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryCore/Repository/RepositoryRows.h"
#include "LibraryCore/Repository/LibrarySearchIndex.h"
#include "LibraryCore/Repository/BrowseAlbumSql.h"
#include "LibraryCore/Repository/SearchIndexCache.h"

#include <algorithm>
#include <functional>
#include <span>
#include <tuple>
#include <unordered_set>
#include <QScopeGuard>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "LibraryCore/Browse/BrowseSearchQueryParts.h"
#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Browse/SearchResults.h"
#include "LibraryCore/Database/SqlFunctions.h"
#include "LibraryCore/Database/SqlIdentifier.h"
#include "LibraryCore/Playlists/SmartPlaylistRulesError.h"
#include "LibraryCore/Support/Collation.h"
#include "LibraryCore/Support/MetadataUnicodeNormalization.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

namespace {

constexpr std::array<const char*, 5> kSurfaceColumns = {"title", "artist", "album", "genre", "composer"};
// Bound in place of an empty compact key: no folded column equals it.
const QString kEmptyKeySentinel = QString(QChar(u'\0'));
const QString kTracks = QStringLiteral("tracks");

QString column(const QString& alias, const char* name)
{
    return SqlIdentifier::qualifierPrefix(alias) + QLatin1String(name);
}


// A search's text as its clauses meet the rows, whatever its length: folded as search folds (case,
// width, the marks over Latin and Greek letters), so "øl" finds "Øl" and "é" what "ete" finds.
QString searchedFold(const QString& text)
{
    const QString folded = Text::searchFolded(text);
    return folded.isEmpty() ? kEmptyKeySentinel : folded;
}

QString boundKey(const QString& text)
{
    const QString key = BrowseSearchQueryParts::compactSearchKey(Text::searchFolded(text));
    return key.isEmpty() ? kEmptyKeySentinel : key;
}

// The compact key of a column's value, folded as the bound key is.
QString compactKeyOf(const QString& columnExpression)
{
    return QStringLiteral("kavro_search_compact(") + columnExpression + QLatin1Char(')');
}

QString yearList(const QList<int>& years)
{
    QStringList texts;
    for (int year : years)
        texts.append(QString::number(year));
    return texts.join(QStringLiteral(", "));
}

// The text clauses of one text over some columns, joined by OR, each over the column's folded
// value: contains (loose), or starts with then holds a word starting with (strict), one clause per
// column each.
LibraryRepository::SearchPredicate likeClauses(const QString& alias, const QString& text, const std::vector<const char*>& columns)
{
    LibraryRepository::SearchPredicate result;
    QStringList clauses;
    auto add = [&](const char* function, const QString& folded) {
        for (const char* name : columns) {
            clauses.append(QLatin1String(function) + QLatin1Char('(') + column(alias, name) + QStringLiteral(", ?)"));
            result.arguments.append(folded);
        }
    };
    const QString folded = searchedFold(text);
    if (BrowseSearchQueryParts::usesLooseContainsMatch(text)) {
        add("kavro_folded_contains", folded);
    } else {
        add("kavro_folded_starts", folded);
        add("kavro_folded_contains", QLatin1Char(' ') + folded);
    }
    result.sql = clauses.join(QStringLiteral(" OR "));
    return result;
}

const std::vector<const char*> kAllColumns(kSurfaceColumns.begin(), kSurfaceColumns.end());
const std::vector<const char*> kArtistColumn = {"artist"};

QString visibleAndListed(const QString& alias)
{
    return QStringLiteral("(") + LibraryRepository::browseVisibleTracksPredicate(alias) + QStringLiteral(") AND (")
        + LibraryRepository::importLineageDedupPredicate(alias) + QStringLiteral(")");
}

QList<DatabaseValue> values(const QStringList& texts)
{
    QList<DatabaseValue> result;
    result.reserve(texts.size());
    for (const QString& text : texts)
        result.append(DatabaseValue(text));
    return result;
}

QList<Track> tracksOf(Connection& db, const QString& sql, const QList<DatabaseValue>& arguments)
{
    Statement statement = db.prepare(sql);
    statement.bindValues(arguments);
    return RepositoryRows::tracksOfStatement(statement);
}

std::optional<BrowseSearchQueryParts> parsedQuery(const QString& query)
{
    const QString trimmed = Text::trimmed(query);
    if (trimmed.isEmpty())
        return std::nullopt;
    BrowseSearchQueryParts parts = BrowseSearchQueryParts::parse(trimmed, QDate::currentDate());
    if (parts.isEmpty())
        return std::nullopt;
    return parts;
}

const QString kAlbumTitleCase = BrowseAlbumSql::joinedTitleExpr();
const QString kAlbumGroupCase = BrowseAlbumSql::joinedBucketKeyExpr();
const QString kEntityJoins = QStringLiteral(
    "FROM tracks AS t\nINNER JOIN browse_artists AS ba ON t.browse_artist_id = ba.id\nLEFT JOIN browse_albums AS bal ON t.browse_album_id = bal.id\n");

QString albumRepresentatives(const QString& alias)
{
    const QString tags = SqlIdentifier::qualifierPrefix(alias) + QStringLiteral("canonical_tags");
    return QStringLiteral("MAX(") + LibraryBrowseAlbumGrouping::sqliteCanonicalTagMemberExpr(tags, u"$.compiled_by")
        + QStringLiteral(") AS rep_compiled_by, MAX(") + LibraryBrowseAlbumGrouping::sqliteCanonicalTagMemberExpr(tags, u"$.album_artist")
        + QStringLiteral(") AS rep_album_artist, CAST(NULL AS TEXT) AS genre_concat, ") + SqlIdentifier::qualifierPrefix(alias)
        + QStringLiteral("browse_album_release AS browse_release");
}

QList<AlbumSummary> albumsOf(Statement& statement, const QList<DatabaseValue>& arguments)
{
    QList<AlbumSummary> albums;
    statement.bindValues(arguments);
    while (statement.step())
        albums.append(LibraryRepository::albumSummaryFromGroupedRow(statement));
    return albums;
}

QList<AlbumSummary> albumsOf(Connection& db, const QString& sql, const QList<DatabaseValue>& arguments)
{
    Statement statement = db.prepare(sql);
    return albumsOf(statement, arguments);
}

const QString kGroupCounts = QStringLiteral(", COUNT(*) AS c, COALESCE(SUM(t.play_count), 0) AS play_sum, MAX(t.id) AS max_tid");
QString albumColumns()
{
    return kGroupCounts + QStringLiteral(", MAX(t.year) AS album_year, ") + albumRepresentatives(QStringLiteral("t"));
}
// The release last: two releases of one title may tie on the rest.
const QString kAlbumOrder = QStringLiteral("\nORDER BY c DESC, browse_headliner COLLATE NOCASE, browse_album COLLATE NOCASE, browse_release");

// The grouped form's rows of these ids with a condition on "tracks" beside it (none when empty).
LibraryRepository::LibrarySourcePredicate groupedRows(const QString& ids, const QString& condition = QString())
{
    return {QStringLiteral("tracks.id IN (SELECT value FROM json_each(?))") + (condition.isEmpty() ? QString() : QStringLiteral(" AND ") + condition),
            {DatabaseValue(ids)}};
}

// Grouped buckets (by name, or by headliner then title) as kAlbumOrder and the artists' order take
// them: most tracks first, the ten best.
template<typename Summary>
QList<Summary> tenWithMostTracks(QList<Summary> list)
{
    std::stable_sort(list.begin(), list.end(), [](const Summary& a, const Summary& b) { return a.trackCount > b.trackCount; });
    if (list.size() > 10)
        list.resize(10);
    return list;
}

// A grouped appearance row: its headliner is not its own artist.
QString groupedGuestCondition()
{
    return u'(' + LibraryBrowseAlbumGrouping::sqliteBrowseGroupingArtistExpr(kTracks)
        + QStringLiteral(") COLLATE NOCASE != tracks.artist COLLATE NOCASE");
}


// The covered album rows of these tracks (whole groups), best first.
QList<AlbumSummary> coveredAlbums(Connection& db, const std::vector<qint64>& ids)
{
    if (ids.empty())
        return {};
    // One text for every search: kept prepared on the connection, as parsing it costs about what
    // running it over a few winning albums does.
    static const QString sql = QStringLiteral("SELECT ") + kAlbumTitleCase
        + QStringLiteral(" AS browse_album, ba.name AS browse_headliner") + albumColumns() + QLatin1Char('\n') + kEntityJoins
        + QStringLiteral("WHERE t.id IN (SELECT value FROM json_each(?))\nGROUP BY ") + kAlbumGroupCase + kAlbumOrder;
    CachedStatement statement = db.cached(sql);
    return albumsOf(*statement, {DatabaseValue(jsonIdArray(ids))});
}

// The track-artist clauses of the rank text, and the year filter of parts holding both words and
// years.
LibraryRepository::SearchPredicate performerCondition(const BrowseSearchQueryParts& parts, const QString& rankText,
                                                      const QString& alias = QStringLiteral("t"))
{
    const LibraryRepository::SearchPredicate likes = likeClauses(alias, rankText, kArtistColumn);
    LibraryRepository::SearchPredicate condition;
    condition.sql = QStringLiteral("TRIM(") + column(alias, "artist") + QStringLiteral(") != ''\n  AND (") + likes.sql
        + QStringLiteral(" OR ") + compactKeyOf(column(alias, "artist")) + QStringLiteral(" = ?)");
    if (parts.hasText() && parts.hasYears())
        condition.sql += QStringLiteral(" AND ") + column(alias, "year") + QStringLiteral(" IN (") + yearList(parts.years) + QStringLiteral(")");
    condition.arguments = likes.arguments;
    condition.arguments.append(boundKey(rankText));
    return condition;
}

LibraryRepository::SearchPredicate idsPredicate(const QString& alias, const std::vector<qint64>& ids)
{
    return {SqlIdentifier::qualifierPrefix(alias) + QStringLiteral("id IN (SELECT value FROM json_each(?))"), {jsonIdArray(ids)}};
}

QString performerRankText(const BrowseSearchQueryParts& parts)
{
    return LibraryRepository::librarySearchRankText(parts, parts.textTokens.join(QLatin1Char(' ')));
}

} // namespace

// --- Builders ---

QString LibraryRepository::sqliteCompactFoldExpr(const QString& columnExpression)
{
    QString expression = QStringLiteral("LOWER(COALESCE(") + columnExpression + QStringLiteral(", ''))");
    for (QStringView removed : std::initializer_list<QStringView>{u" ", u"-", u"\u2013", u"\u2014", u"_", u".", u",", u"''", u":", u"/", u"\\"})
        expression = QStringLiteral("REPLACE(") + expression + QStringLiteral(", '") + removed.toString() + QStringLiteral("', '')");
    return expression;
}

QString LibraryRepository::ftsPattern(QStringView text)
{
    // Terms are ANDed: a repeat adds nothing but work, and past the cap a query is narrow enough.
    // Folded as the rows' words are (kavro_search_words), so what is typed meets them in any case,
    // width or accent.
    QStringList tokens;
    QString piece;
    auto flush = [&] {
        if (!piece.isEmpty() && tokens.size() < kMaximumFullTextTerms) {
            // Quoted, so a word is never read as FTS5's AND, OR, NOT or NEAR; the piece holds only
            // letters, digits and marks, so no quote inside it.
            const QString quoted = QLatin1Char('"') + piece + QLatin1Char('"');
            const QString token = piece.toUcs4().size() > 2 ? quoted + QLatin1Char('*') : quoted;
            if (!tokens.contains(token))
                tokens.append(token);
        }
        piece.clear();
    };
    for (char32_t c : Text::searchFolded(text).toUcs4()) {
        if (Text::isWhitespaceOrNewline(c) || c == U'-' || c == U'\u2013' || c == U'\u2014' || c == U'_') {
            flush();
        } else if (QChar::isLetterOrNumber(c) || QChar::isMark(c)) {
            piece += QString::fromUcs4(&c, 1);
        }
    }
    flush();
    return tokens.join(QLatin1Char(' '));
}

QString LibraryRepository::trackTextSurfaceMatchSQL(const QString& tableAlias, const QString& text)
{
    QStringList clauses;
    // A text without letters or digits has no full-text term: the clause is left out, not sent as "*".
    if (!ftsPattern(text).isEmpty()) {
        clauses.append(column(tableAlias, "id") + QStringLiteral(" IN (SELECT tracks_fts.rowid FROM tracks_fts WHERE tracks_fts MATCH ?)"));
        // The same words in the folded text: the index's tokenizer folds Latin accents alone, not
        // compatibility forms ("ﬁ", full-width letters) or Greek marks.
        clauses.append(QStringLiteral("kavro_search_words(?, ") + column(tableAlias, "title") + QStringLiteral(", ")
                       + column(tableAlias, "artist") + QStringLiteral(", ") + column(tableAlias, "album") + QLatin1Char(')'));
    }
    clauses.append(likeClauses(tableAlias, text, kAllColumns).sql);
    for (const char* name : kSurfaceColumns)
        clauses.append(compactKeyOf(column(tableAlias, name)) + QStringLiteral(" = ?"));
    return QLatin1Char('(') + clauses.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

QStringList LibraryRepository::trackTextSurfaceMatchArguments(const QString& text)
{
    QStringList arguments;
    if (const QString pattern = ftsPattern(text); !pattern.isEmpty())
        arguments.append({pattern, pattern});
    arguments.append(likeClauses(QString(), text, kAllColumns).arguments);
    for (qsizetype i = 0; i < qsizetype(kSurfaceColumns.size()); ++i)
        arguments.append(boundKey(text));
    return arguments;
}

std::optional<LibraryRepository::SearchPredicate> LibraryRepository::librarySearchMatchPredicate(
    const BrowseSearchQueryParts& parts, const QString& tableAlias)
{
    SqlIdentifier::qualifierPrefix(tableAlias); // checks the alias
    const QString year = column(tableAlias, "year");
    if (parts.hasText()) {
        const QString text = parts.textQuery();
        SearchPredicate predicate{trackTextSurfaceMatchSQL(tableAlias, text), trackTextSurfaceMatchArguments(text)};
        if (parts.hasYears())
            predicate.sql += QStringLiteral(" AND ") + year + QStringLiteral(" IN (") + yearList(parts.years) + QLatin1Char(')');
        return predicate;
    }
    if (!parts.hasYears())
        return std::nullopt;
    SearchPredicate predicate;
    predicate.sql = QStringLiteral("(") + year + QStringLiteral(" IN (") + yearList(parts.years) + QLatin1Char(')');
    for (int y : parts.years) {
        const QString text = QString::number(y);
        predicate.sql += QStringLiteral(" OR ") + trackTextSurfaceMatchSQL(tableAlias, text);
        predicate.arguments.append(trackTextSurfaceMatchArguments(text));
    }
    predicate.sql += QLatin1Char(')');
    return predicate;
}

QString LibraryRepository::librarySearchRankText(const BrowseSearchQueryParts& parts, const QString& fallback)
{
    if (parts.hasText())
        return parts.textQuery();
    if (parts.hasYears())
        return QString::number(parts.years.first());
    return fallback;
}

QString LibraryRepository::appendSmartPlaylistSearchMatch(const QString& query, const QString& tableAlias,
                                                          QList<DatabaseValue>& arguments)
{
    const std::optional<BrowseSearchQueryParts> parts = parsedQuery(query);
    const std::optional<SearchPredicate> predicate = parts ? librarySearchMatchPredicate(*parts, tableAlias) : std::nullopt;
    if (!predicate)
        throw SmartPlaylistRulesError::invalidValue(QStringLiteral("empty search"));
    arguments.append(values(predicate->arguments));
    return predicate->sql;
}

QString LibraryRepository::trackSearchRelevanceOrderSQL(const std::optional<QString>& tableAlias)
{
    const QString prefix = SqlIdentifier::qualifierPrefix(tableAlias);
    const QString title = prefix + QStringLiteral("title");
    const QString artist = prefix + QStringLiteral("artist");
    const QString album = prefix + QStringLiteral("album");
    // Over the folded values, as the match reads them.
    auto folded = [](const char* function, const QString& c) { return QLatin1String(function) + QLatin1Char('(') + c + QStringLiteral(", ?)"); };
    return QStringLiteral("CASE\n  WHEN ") + folded("kavro_folded_equals", title) + QStringLiteral(" THEN 0\n  WHEN ")
        + folded("kavro_folded_starts", title) + QStringLiteral(" THEN 1\n  WHEN ") + folded("kavro_folded_contains", title)
        + QStringLiteral(" THEN 2\n  WHEN ") + compactKeyOf(title) + QStringLiteral(" = ? THEN 2\n  WHEN ")
        + folded("kavro_folded_contains", artist) + QStringLiteral(" THEN 3\n  WHEN ") + compactKeyOf(artist)
        + QStringLiteral(" = ? THEN 3\n  WHEN ") + folded("kavro_folded_contains", album) + QStringLiteral(" THEN 4\n  WHEN ")
        + compactKeyOf(album) + QStringLiteral(" = ? THEN 4\n  ELSE 5\nEND");
}

QStringList LibraryRepository::trackSearchRelevanceArguments(const QString& rankText)
{
    const QString key = boundKey(rankText);
    const QString folded = searchedFold(rankText);
    return {folded, folded, folded, key, folded, key, folded, key};
}

LibraryRepository::SearchPredicate LibraryRepository::hotArtistMatchSQLAndArgs(const QString& rankText)
{
    const QString fold = compactKeyOf(QStringLiteral("t.artist"));
    const QString key = boundKey(rankText);
    const QString folded = searchedFold(rankText);
    if (BrowseSearchQueryParts::usesLooseContainsMatch(rankText))
        return {QStringLiteral("(kavro_folded_contains(t.artist, ?) OR ") + fold + QStringLiteral(" = ?)"), {folded, key}};
    return {QStringLiteral("(kavro_folded_starts(t.artist, ?)\n OR kavro_folded_contains(t.artist, ?)\n OR ") + fold
                + QStringLiteral(" = ?)"),
            {folded, QLatin1Char(' ') + folded, key}};
}

// --- Index upkeep ---

void LibraryRepository::rebuildSearchIndexIfEmpty()
{
    // The index's own rows: COUNT(*) on an external-content table reads the content table, so an
    // emptied index would still count every track.
    auto emptied = [](Connection& db) {
        CachedStatement check = db.cached(
            QStringLiteral("SELECT EXISTS(SELECT 1 FROM tracks) AND NOT EXISTS(SELECT 1 FROM tracks_fts_docsize)"));
        check->step();
        return check->columnBool(0);
    };
    if (!m_db->dbWriter->read(emptied))
        return;
    m_db->dbWriter->write([&](Connection& db) {
        if (emptied(db))
            db.execute(QStringLiteral("INSERT INTO tracks_fts(tracks_fts) VALUES('rebuild')"));
    });
}

std::shared_ptr<const LibrarySearchIndex> LibraryRepository::searchIndex(Connection& db)
{
    return m_searchIndexCache->current(db);
}

std::vector<qsizetype> LibraryRepository::searchMatchedRows(Connection& db, const LibrarySearchIndex& index,
                                                             const BrowseSearchQueryParts& parts)
{
    std::vector<char> hit(index.rows.size(), 0);
    // One text: the full-text clause (when the text has a term) and the LIKE and compact-key clauses.
    auto markText = [&](const QString& text, const auto& keep) {
        const QString pattern = ftsPattern(text);
        if (!pattern.isEmpty() && index.hasTerms) {
            // The indexed terms, folded as the typed ones are, answer the full-text clause.
            const SqlFunctions::SearchTerms terms = SqlFunctions::searchTerms(pattern.toStdString());
            std::vector<char> holding = index.rowsHoldingTerms(terms);
            // Patched rows: their indexed terms may be stale, their texts are not.
            for (qint64 id : index.staleTermIds)
                if (const qsizetype i = index.indexOf(id); i >= 0)
                    holding[size_t(i)] = index.rowHoldsTerms(size_t(i), terms);
            for (size_t i = 0; i < index.rows.size(); ++i)
                if (holding[i] && keep(index.rows[i]))
                    hit[i] = 1;
        } else if (!pattern.isEmpty()) {
            CachedStatement statement = db.cached(QStringLiteral(
                "SELECT rowid FROM tracks_fts WHERE tracks_fts MATCH ?1\n"
                "UNION SELECT id FROM tracks WHERE kavro_search_words(?1, title, artist, album)"));
            statement->bindValues({DatabaseValue(pattern)});
            while (statement->step()) {
                const qsizetype i = index.indexOf(statement->columnInt64(0));
                if (i >= 0 && keep(index.rows[size_t(i)]))
                    hit[size_t(i)] = 1;
            }
        }
        // Each column's distinct values are tested once; a column none of whose values match is
        // not looked at per row.
        const LibrarySearchIndex::Needle needle = LibrarySearchIndex::needle(text);
        std::vector<std::pair<const std::uint32_t*, std::vector<char>>> columns;
        for (int c = 0; c < LibrarySearchIndex::kColumnCount; ++c) {
            std::vector<char> hits = index.columnHits(c, needle);
            if (std::find(hits.begin(), hits.end(), 1) != hits.end())
                columns.emplace_back(index.columns[size_t(c)].valueOf.data(), std::move(hits));
        }
        if (columns.empty())
            return;
        for (size_t i = 0; i < index.rows.size(); ++i) {
            if (hit[i])
                continue;
            for (const auto& [valueOf, hits] : columns) {
                if (hits[valueOf[i]]) {
                    if (keep(index.rows[i]))
                        hit[i] = 1;
                    break;
                }
            }
        }
    };
    auto inYears = [&](const LibrarySearchIndex::Row& row) { return index.inYears(index.at(row), parts.years); };
    if (parts.hasText()) {
        if (parts.hasYears())
            markText(parts.textQuery(), inYears);
        else
            markText(parts.textQuery(), [](const LibrarySearchIndex::Row&) { return true; });
    } else if (parts.hasYears()) {
        for (size_t i = 0; i < index.rows.size(); ++i)
            if (inYears(index.rows[i]))
                hit[i] = 1;
        for (int year : parts.years)
            markText(QString::number(year), [](const LibrarySearchIndex::Row&) { return true; });
    }
    std::vector<qsizetype> rows;
    for (size_t i = 0; i < hit.size(); ++i)
        if (hit[i] && !index.rows[i].removed)
            rows.push_back(qsizetype(i));
    return rows;
}

QList<qint64> LibraryRepository::librarySearchMatchIds(const BrowseSearchQueryParts& parts)
{
    if (parts.isEmpty())
        return {};
    rebuildSearchIndexIfEmpty();
    return m_db->dbWriter->read([&](Connection& db) {
        const std::shared_ptr<const LibrarySearchIndex> index = searchIndex(db);
        QList<qint64> ids;
        for (qsizetype i : searchMatchedRows(db, *index, parts))
            ids.append(index->rows[size_t(i)].id);
        return ids;
    });
}

namespace {

// The ids of the matched rows that pass keep, ascending.
std::vector<qint64> idsOfRows(const LibrarySearchIndex& index, const std::vector<qsizetype>& rows,
                              bool (*keep)(const LibrarySearchIndex::Row&))
{
    std::vector<qint64> ids;
    for (qsizetype i : rows)
        if (keep(index.rows[size_t(i)]))
            ids.push_back(index.rows[size_t(i)].id);
    return ids;
}

bool isVisible(const LibrarySearchIndex::Row& row) { return row.visible; }
bool isListed(const LibrarySearchIndex::Row& row) { return row.listed; }

// A set of ids as one bit per id between the smallest and the largest; ids spread too thinly for
// that are looked up by binary search instead.
class IdBitmap {
public:
    explicit IdBitmap(std::vector<qint64> ascending)
        : m_ids(std::move(ascending))
    {
        if (m_ids.empty())
            return;
        m_base = m_ids.front();
        const quint64 span = quint64(m_ids.back()) - quint64(m_base) + 1;
        if (span / 64 > m_ids.size() + 4096)
            return;
        m_bits.assign(size_t(span), false);
        for (qint64 id : m_ids)
            m_bits[size_t(id - m_base)] = true;
    }
    bool contains(qint64 id) const
    {
        if (m_bits.empty())
            return std::binary_search(m_ids.begin(), m_ids.end(), id);
        return id >= m_base && quint64(id - m_base) < m_bits.size() && m_bits[size_t(id - m_base)];
    }

private:
    std::vector<qint64> m_ids;
    qint64 m_base = 0;
    std::vector<bool> m_bits;
};

// Matched rows counted per group in memory, as the grouped queries' COUNT(*), SUM(play_count) and
// MAX(id) would; first and last by id.
struct GroupTally {
    qint64 count = 0;
    qint64 playSum = 0;
    qint64 maxId = 0;
    const LibrarySearchIndex::Row* first = nullptr;
    const LibrarySearchIndex::Row* last = nullptr;
};

// A winning group, and its every row when asked for.
struct RowGroup : GroupTally {
    std::vector<const LibrarySearchIndex::Row*> rows;
};

// Rows counted into dense group numbers (below the count given, -1 for none), in the order they
// are added (ascending id): one pass over the matches can count into several.
class GroupTallies {
public:
    explicit GroupTallies(int groupCount)
        : m_tallies(size_t(std::max(groupCount, 0)))
    {
    }

    void add(int group, const LibrarySearchIndex::Row* row)
    {
        if (group < 0)
            return;
        GroupTally& tally = m_tallies[size_t(group)];
        if (!tally.first) {
            tally.first = row;
            m_seen.push_back(group);
        }
        tally.last = row;
        ++tally.count;
        tally.playSum += row->playCount;
        tally.maxId = std::max(tally.maxId, row->id);
    }

    // The groups best first by before (after the count), at most limit; their rows left empty.
    template <typename Before>
    std::vector<RowGroup> winners(Before before, int limit)
    {
        const size_t count = std::min(m_seen.size(), size_t(std::max(limit, 0)));
        std::partial_sort(m_seen.begin(), m_seen.begin() + qsizetype(count), m_seen.end(), [&](int x, int y) {
            const GroupTally& a = m_tallies[size_t(x)];
            const GroupTally& b = m_tallies[size_t(y)];
            if (a.count != b.count)
                return a.count > b.count;
            if (const int c = before(*a.first, *b.first))
                return c < 0;
            return a.first->id < b.first->id;
        });
        m_winners.assign(m_seen.begin(), m_seen.begin() + qsizetype(count));
        std::vector<RowGroup> groups(count);
        for (size_t i = 0; i < count; ++i)
            static_cast<GroupTally&>(groups[i]) = m_tallies[size_t(m_winners[i])];
        return groups;
    }

    // Fills the winners' rows from the rows counted (the same rows, in the same order).
    template <typename GroupOf>
    void gather(std::vector<RowGroup>& groups, const std::vector<const LibrarySearchIndex::Row*>& rows, GroupOf groupOf) const
    {
        std::vector<int> slot(m_tallies.size(), -1);
        for (size_t i = 0; i < m_winners.size(); ++i)
            slot[size_t(m_winners[i])] = int(i);
        for (const LibrarySearchIndex::Row* row : rows)
            if (const int group = groupOf(*row); group >= 0 && slot[size_t(group)] >= 0)
                groups[size_t(slot[size_t(group)])].rows.push_back(row);
    }

private:
    std::vector<GroupTally> m_tallies;
    std::vector<int> m_seen;
    std::vector<int> m_winners;
};

// The album order's tie-break after the count: headliner, then album title, without ASCII case.
auto albumNameOrder(const LibrarySearchIndex& index)
{
    return [&index](const LibrarySearchIndex::Row& a, const LibrarySearchIndex::Row& b) {
        const LibrarySearchIndex::Names x = index.namesOf(a);
        const LibrarySearchIndex::Names y = index.namesOf(b);
        if (const int c = compareNoCase(x.headliner, y.headliner))
            return c;
        return compareNoCase(x.albumTitle, y.albumTitle);
    };
}

int albumGroupOf(const LibrarySearchIndex::Row& row) { return row.albumGroupNumber; }

std::vector<qint64> idsOfGroups(const std::vector<RowGroup>& groups)
{
    std::vector<qint64> ids;
    for (const RowGroup& group : groups)
        for (const LibrarySearchIndex::Row* row : group.rows)
            ids.push_back(row->id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<qint64> idsOf(const std::vector<const LibrarySearchIndex::Row*>& rows)
{
    std::vector<qint64> ids;
    ids.reserve(rows.size());
    for (const LibrarySearchIndex::Row* row : rows)
        ids.push_back(row->id);
    return ids;
}

// The search's relevance levels per value, as the top-track order ranks a row: 0 the title equals
// the rank text, 1 starts with it, 2 contains it or its compact key, 3 the artist and 4 the album
// contain it or its key, 5 none. Laid out as the title's values, then the artist's, then the album's.
std::vector<char> relevanceLevels(const LibrarySearchIndex& index, const QString& rankText)
{
    const LibrarySearchIndex::Needle rank = LibrarySearchIndex::needle(rankText);
    const size_t titles = index.columns[0].lower.size();
    const size_t artists = index.columns[1].lower.size();
    std::vector<char> levels(titles + artists + index.columns[2].lower.size(), 5);
    const auto keyed = [&](int c, size_t base, char level) {
        if (rank.key.empty())
            return;
        const std::vector<std::string>& folds = index.columns[size_t(c)].fold;
        for (size_t v = 0; v < folds.size(); ++v)
            if (folds[v] == rank.key)
                levels[base + v] = std::min(levels[base + v], level);
    };
    const auto containing = [&](int c, const auto& each) {
        if (!rank.lower.empty())
            index.eachValueContaining(c, rank.lower, each);
    };
    containing(0, [&](size_t v) {
        const std::string& title = index.folded(0, v);
        levels[v] = title.size() == rank.lower.size() ? 0 : title.starts_with(rank.lower) ? 1 : 2;
    });
    keyed(0, 0, 2);
    containing(1, [&](size_t v) { levels[titles + v] = 3; });
    keyed(1, titles, 3);
    containing(2, [&](size_t v) { levels[titles + artists + v] = 4; });
    keyed(2, titles + artists, 4);
    return levels;
}

int relevanceOf(const LibrarySearchIndex& index, const std::vector<char>& levels, size_t row)
{
    const size_t titles = index.columns[0].lower.size();
    const size_t artists = index.columns[1].lower.size();
    return std::min({levels[index.columns[0].valueOf[row]], levels[titles + index.columns[1].valueOf[row]],
                     levels[titles + artists + index.columns[2].valueOf[row]]});
}

// Appends performers to the artists, skipping names already listed (without case), then sorts by
// track count and localized name.
QList<ArtistSummary> mergedArtists(const QList<ArtistSummary>& browseArtists, const QList<ArtistSummary>& performers)
{
    // A performer is the browse artist of its name's key, however each spells it.
    QList<ArtistSummary> merged = browseArtists;
    QSet<QString> names;
    for (const ArtistSummary& artist : browseArtists)
        names.insert(MetadataUnicodeNormalization::browseArtistCompareKey(artist.artist));
    for (const ArtistSummary& performer : performers) {
        const QString name = MetadataUnicodeNormalization::browseArtistCompareKey(performer.artist);
        if (names.contains(name))
            continue;
        names.insert(name);
        merged.append(performer);
    }
    const QCollator collator = Collation::localizedCaseInsensitive();
    std::stable_sort(merged.begin(), merged.end(), [&](const ArtistSummary& a, const ArtistSummary& b) {
        if (a.trackCount != b.trackCount)
            return a.trackCount > b.trackCount;
        return collator.compare(a.artist, b.artist) < 0;
    });
    return merged;
}

// Appends the albums whose key is not yet listed, in their order.
QList<AlbumSummary> mergedAlbums(const QList<AlbumSummary>& existing, const QList<AlbumSummary>& added)
{
    QList<AlbumSummary> merged = existing;
    QSet<QString> keys;
    for (const AlbumSummary& album : existing)
        keys.insert(album.albumKey);
    for (const AlbumSummary& album : added) {
        if (keys.contains(album.albumKey))
            continue;
        keys.insert(album.albumKey);
        merged.append(album);
    }
    return merged;
}

// What the track-artist match adds to a grouped search: the performers, and the ids of the
// appearance albums' tracks (covered index) or of every performing row (the SQL groups them).
struct PerformerGroups {
    bool wanted = false;
    QList<ArtistSummary> performers;
    std::vector<qint64> appearanceIds;
};

PerformerGroups performerGroups(const LibrarySearchIndex& index, const BrowseSearchQueryParts& parts)
{
    PerformerGroups part;
    const QString performerText = performerRankText(parts);
    if (performerText.isEmpty() && !parts.hasYears())
        return part;
    part.wanted = true;
    // The rows the track-artist match selects (listed, a non-blank artist matching the rank text's
    // LIKE patterns or compact key, in the years when the parts hold words and years), counted per
    // performer in the one pass that finds them; of another headliner (ba.name and t.artist differ
    // without ASCII case), kept for the appearance albums.
    const std::vector<char> hits = index.columnHits(1, LibrarySearchIndex::needle(performerText));
    const std::vector<std::uint32_t>& artistOf = index.columns[1].valueOf;
    const bool inYears = parts.hasText() && parts.hasYears();
    GroupTallies performers(index.performerGroupCount);
    std::vector<const LibrarySearchIndex::Row*> guests;
    for (size_t i = 0; i < index.rows.size(); ++i) {
        const LibrarySearchIndex::Row& row = index.rows[i];
        // The artist's verdict first: it is read from a dense array, the row's flags from the row.
        if (!hits[artistOf[i]] || !row.listed || row.performerGroup < 0)
            continue;
        if (inYears && !index.inYears(i, parts.years))
            continue;
        performers.add(row.performerGroup, &row);
        if (!index.browseKeysCovered)
            part.appearanceIds.push_back(row.id);
        else if (row.artistGroup >= 0 && !row.headlinerIsPerformer)
            guests.push_back(&row);
    }
    const auto byPerformerName = [&](const LibrarySearchIndex::Row& a, const LibrarySearchIndex::Row& b) {
        return compareNoCase(index.namesOf(a).performer, index.namesOf(b).performer);
    };
    for (const RowGroup& group : performers.winners(byPerformerName, 10)) {
        ArtistSummary summary;
        // The name of the group's last row, as SQLite's bare column in a GROUP BY gives it.
        summary.artist = QString::fromStdString(index.namesOf(*group.last).performer);
        summary.trackCount = group.count;
        summary.playCount = group.playSum;
        summary.maxTrackId = group.maxId;
        summary.matchesAsTrackPerformer = true;
        part.performers.append(summary);
    }
    if (!index.browseKeysCovered)
        return part;
    GroupTallies albums(index.albumGroupCount);
    for (const LibrarySearchIndex::Row* row : guests)
        albums.add(albumGroupOf(*row), row);
    std::vector<RowGroup> winners = albums.winners(albumNameOrder(index), 10);
    albums.gather(winners, guests, albumGroupOf);
    part.appearanceIds = idsOfGroups(winners);
    return part;
}

// The browse artists and the winning albums' rows of a covered index's listed matches.
struct HeadlinerGroups {
    QList<ArtistSummary> artists;
    std::vector<qint64> albumIds;
};

HeadlinerGroups headlinerGroups(const LibrarySearchIndex& index, const std::vector<const LibrarySearchIndex::Row*>& listed)
{
    HeadlinerGroups part;
    // Only rows joined to a browse artist count, as the inner join does; artists and albums are
    // counted in one pass.
    const auto joinedAlbum = [](const LibrarySearchIndex::Row& row) { return row.artistGroup >= 0 ? row.albumGroupNumber : -1; };
    GroupTallies artists(index.artistGroupCount);
    GroupTallies albums(index.albumGroupCount);
    for (const LibrarySearchIndex::Row* row : listed) {
        artists.add(row->artistGroup, row);
        albums.add(joinedAlbum(*row), row);
    }
    const auto byName = [&](const LibrarySearchIndex::Row& a, const LibrarySearchIndex::Row& b) {
        return compareNoCase(index.namesOf(a).headliner, index.namesOf(b).headliner);
    };
    for (const RowGroup& group : artists.winners(byName, 10)) {
        ArtistSummary summary;
        summary.artist = QString::fromStdString(index.namesOf(*group.first).headliner);
        summary.trackCount = group.count;
        summary.playCount = group.playSum;
        summary.maxTrackId = group.maxId;
        summary.browseArtistId = index.artistIds[size_t(group.first->artistGroup)];
        part.artists.append(summary);
    }
    std::vector<RowGroup> winners = albums.winners(albumNameOrder(index), 10);
    albums.gather(winners, listed, joinedAlbum);
    part.albumIds = idsOfGroups(winners);
    return part;
}

// Runs a grouped search's performer and headliner counting beside the rest of it.
QThreadPool& groupingPool()
{
    static QThreadPool pool;
    static const bool named = [] {
        pool.setObjectName(QStringLiteral("Kavro.searchGrouping"));
        pool.setMaxThreadCount(2);
        return true;
    }();
    Q_UNUSED(named);
    return pool;
}

// --- Searches typed before the index is ready ---

// The search predicate's rows in one pass over the tracks' searchable columns, for a search typed
// before the in-memory index is ready (a build takes a second or more at 100,000 tracks; the literal
// predicate in SQL, a LIKE and eleven REPLACEs per column and row, several): the same clauses, each
// column tested as the index tests its values, the full-text clause asked of the full-text index.
struct ScannedMatches {
    std::vector<qint64> surface;   // the search predicate's rows, ascending
    std::vector<qint64> performer; // the track-artist condition's rows (performers), ascending
};

// Bytes the compact fold may take out of a value (the removed texts' own bytes).
bool foldMayRemove(unsigned char c)
{
    switch (c) {
    case ' ': case '-': case '_': case '.': case ',': case '\'': case ':': case '/': case '\\':
    case 0xE2: case 0x80: case 0x93: case 0x94:
        return true;
    default:
        return false;
    }
}

// Folded as search matches it (SqlFunctions::searchFolded) into a buffer kept from value to value.
void foldInto(std::string& buffer, std::string_view value)
{
    if (std::any_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        buffer = SqlFunctions::searchFolded(value);
        return;
    }
    buffer.assign(value);
    for (char& c : buffer)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
}

// One text's clauses, the full-text one asked of the full-text index once.
class SurfaceText {
public:
    SurfaceText(Connection& db, const QString& text, bool withFullText)
        : m_needle(LibrarySearchIndex::needle(text))
        , m_contains(m_needle.lower.begin(), m_needle.lower.end())
        , m_wordStart(m_needle.wordStart.begin(), m_needle.wordStart.end())
    {
        if (const QString pattern = LibraryRepository::ftsPattern(text); withFullText && !pattern.isEmpty()) {
            m_terms = SqlFunctions::searchTerms(pattern.toStdString());
            CachedStatement statement = db.cached(QStringLiteral("SELECT rowid FROM tracks_fts WHERE tracks_fts MATCH ?"));
            statement->bindValues({DatabaseValue(pattern)});
            while (statement->step())
                m_fullText.push_back(statement->columnInt64(0));
            std::sort(m_fullText.begin(), m_fullText.end());
        }
    }
    // The full-text clause: the index's answer, or the folded words of title, artist and album. The
    // index's words of ASCII text are search's own, so only other rows are read again.
    bool inFullText(qint64 id, std::span<const std::optional<std::string_view>> texts) const
    {
        if (std::binary_search(m_fullText.begin(), m_fullText.end(), id))
            return true;
        if (m_terms.empty())
            return false;
        const auto ascii = [](const std::optional<std::string_view>& text) {
            return !text || std::all_of(text->begin(), text->end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        };
        return !std::all_of(texts.begin(), texts.end(), ascii) && SqlFunctions::searchHoldsTerms(m_terms, texts);
    }
    // The text and compact-key clauses of one column's value (given raw and folded).
    bool matchesValue(std::string_view value, const std::string& lower) const
    {
        if (m_needle.lower.empty()) {
            // A text that folds to nothing (only marks) contains nothing.
        } else if (m_needle.loose) {
            if (std::search(lower.begin(), lower.end(), m_contains) != lower.end())
                return true;
        } else if (lower.starts_with(m_needle.lower) || std::search(lower.begin(), lower.end(), m_wordStart) != lower.end()) {
            return true;
        }
        return foldEquals(value);
    }

private:
    // Whether the value's compact fold is the key.
    bool foldEquals(std::string_view value) const
    {
        const std::string& key = m_needle.key;
        if (key.empty())
            return false;
        // Without the dashes' bytes the fold takes out single bytes only, which joins nothing: it is
        // compared byte by byte as it goes.
        size_t at = 0;
        for (char c : value) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x80) // folded beyond ASCII first
                return SqlFunctions::searchCompactFolded(value) == key;
            if (foldMayRemove(byte))
                continue;
            const char lowered = byte >= 'A' && byte <= 'Z' ? char(byte - 'A' + 'a') : c;
            if (at >= key.size() || key[at] != lowered)
                return false;
            ++at;
        }
        return at == key.size();
    }

    LibrarySearchIndex::Needle m_needle;
    std::boyer_moore_horspool_searcher<std::string::const_iterator> m_contains;
    std::boyer_moore_horspool_searcher<std::string::const_iterator> m_wordStart;
    std::vector<qint64> m_fullText;
    SqlFunctions::SearchTerms m_terms;
};

// With performers, also the rows the track-artist condition of the rank text selects.
ScannedMatches scanMatches(Connection& db, const BrowseSearchQueryParts& parts, bool withPerformers)
{
    std::vector<SurfaceText> texts;
    if (parts.hasText()) {
        texts.emplace_back(db, parts.textQuery(), true);
    } else {
        for (int year : parts.years)
            texts.emplace_back(db, QString::number(year), true);
    }
    const QString performerText = performerRankText(parts);
    const bool performers = withPerformers && (!performerText.isEmpty() || parts.hasYears());
    const SurfaceText performer(db, performerText, false);
    const bool performerYears = parts.hasText() && parts.hasYears();
    ScannedMatches matches;
    std::array<std::string, LibrarySearchIndex::kColumnCount> lower;
    std::array<std::optional<std::string_view>, LibrarySearchIndex::kColumnCount> value;
    Statement rows = db.prepare(QStringLiteral("SELECT id, year, title, artist, album, genre, composer FROM tracks ORDER BY id"));
    while (rows.step()) {
        const qint64 id = rows.columnInt64(0);
        const std::optional<qint64> year = rows.optionalInt64(1);
        const bool inYears = year && *year == int(*year) && parts.years.contains(int(*year));
        for (int c = 0; c < LibrarySearchIndex::kColumnCount; ++c) {
            value[size_t(c)] = rows.optionalUtf8(2 + c);
            if (value[size_t(c)])
                foldInto(lower[size_t(c)], *value[size_t(c)]);
        }
        const auto surfaceOf = [&](const SurfaceText& text) {
            if (text.inFullText(id, std::span(value).first(3)))
                return true;
            for (int c = 0; c < LibrarySearchIndex::kColumnCount; ++c)
                if (value[size_t(c)] && text.matchesValue(*value[size_t(c)], lower[size_t(c)]))
                    return true;
            return false;
        };
        bool matched = false;
        if (parts.hasText()) {
            matched = surfaceOf(texts.front()) && (!parts.hasYears() || inYears);
        } else if (parts.hasYears()) {
            matched = inYears;
            for (size_t t = 0; !matched && t < texts.size(); ++t)
                matched = surfaceOf(texts[t]);
        }
        if (matched)
            matches.surface.push_back(id);
        if (performers && value[1] && !SqlFunctions::sqlTrimmed(*value[1]).empty() && performer.matchesValue(*value[1], lower[1])
            && (!performerYears || inYears))
            matches.performer.push_back(id);
    }
    return matches;
}

// The rows of these ids that pass the visibility rule (and the lineage rule too when listed).
std::vector<qint64> admitted(Connection& db, const std::vector<qint64>& ids, bool listed)
{
    std::vector<qint64> kept;
    if (ids.empty())
        return kept;
    const QString filter = listed ? visibleAndListed(QStringLiteral("t")) : LibraryRepository::browseVisibleTracksPredicate(QStringLiteral("t"));
    Statement statement = db.prepare(QStringLiteral("SELECT t.id FROM tracks AS t WHERE t.id IN (SELECT value FROM json_each(?)) AND (")
                                     + filter + QStringLiteral(") ORDER BY t.id"));
    statement.bindValues({DatabaseValue(jsonIdArray(ids))});
    while (statement.step())
        kept.push_back(statement.columnInt64(0));
    return kept;
}

// The artist rows of a grouped statement (its name column, c, play_sum, max_tid and, over browse
// keys, browse_artist_pk).
QList<ArtistSummary> artistsOf(Statement& statement, const QList<DatabaseValue>& arguments, const char* nameColumn, bool withBrowseArtist)
{
    QList<ArtistSummary> artists;
    statement.bindValues(arguments);
    while (statement.step()) {
        ArtistSummary summary;
        summary.artist = statement.text(nameColumn);
        summary.trackCount = statement.columnInt64("c");
        summary.playCount = statement.columnInt64("play_sum");
        summary.maxTrackId = statement.columnInt64("max_tid");
        if (withBrowseArtist)
            summary.browseArtistId = statement.columnInt64("browse_artist_pk");
        artists.append(summary);
    }
    return artists;
}

// The grouped search over the listed matches and performers a scan found, as the grouped queries
// with the search predicate give it; over covered browse keys, albums that tie go by the lowest id,
// as the index's counting breaks them.
SearchResults groupedFromScan(Connection& db, const ScannedMatches& matches, const QString& rankText, bool covered)
{
    SearchResults results;
    const std::vector<qint64> listed = admitted(db, matches.surface, true);
    if (listed.empty())
        return results;
    const QString ids = jsonIdArray(listed);
    {
        Statement statement = db.prepare(QStringLiteral("SELECT tracks.* FROM tracks WHERE tracks.id IN (SELECT value FROM json_each(?))\nORDER BY ")
                                         + LibraryRepository::trackSearchRelevanceOrderSQL(kTracks)
                                         + QStringLiteral(",\n         tracks.title COLLATE NOCASE, tracks.id\nLIMIT 5"));
        statement.bindValues(QList<DatabaseValue>{DatabaseValue(ids)} + values(LibraryRepository::trackSearchRelevanceArguments(rankText)));
        results.topTracks = RepositoryRows::tracksOfStatement(statement);
    }
    if (!results.topTracks.isEmpty())
        results.bestResult = results.topTracks.first();

    const QString inIds = QStringLiteral("t.id IN (SELECT value FROM json_each(?))");
    QList<ArtistSummary> artists;
    QList<AlbumSummary> albums;
    if (covered) {
        Statement statement = db.prepare(
            QStringLiteral("SELECT ba.name AS browse_headliner, ba.id AS browse_artist_pk") + kGroupCounts
            + QStringLiteral("\nFROM tracks AS t\nINNER JOIN browse_artists AS ba ON t.browse_artist_id = ba.id\nWHERE ") + inIds
            + QStringLiteral("\nGROUP BY ba.id\nORDER BY c DESC, browse_headliner COLLATE NOCASE\nLIMIT 10"));
        artists = artistsOf(statement, {DatabaseValue(ids)}, "browse_headliner", true);
        albums = albumsOf(db,
                          QStringLiteral("SELECT ") + kAlbumTitleCase + QStringLiteral(" AS browse_album, ba.name AS browse_headliner")
                              + albumColumns() + QLatin1Char('\n') + kEntityJoins + QStringLiteral("WHERE ") + inIds
                              + QStringLiteral("\nGROUP BY ") + kAlbumGroupCase + kAlbumOrder + QStringLiteral(", MIN(t.id)\nLIMIT 10"),
                          {DatabaseValue(ids)});
    } else {
        artists = tenWithMostTracks(GroupedBrowseBuckets::artists(db, groupedRows(ids)));
        albums = tenWithMostTracks(GroupedBrowseBuckets::albums(db, groupedRows(ids)));
    }

    QList<ArtistSummary> performers;
    QList<AlbumSummary> appearances;
    const std::vector<qint64> performing = admitted(db, matches.performer, true);
    if (!performing.empty()) {
        const QString performerIds = jsonIdArray(performing);
        Statement statement = db.prepare(
            QStringLiteral("SELECT TRIM(t.artist) AS performer_name,\n       COUNT(*) AS c,\n       COALESCE(SUM(t.play_count), 0) AS play_sum,\n"
                           "       MAX(t.id) AS max_tid\nFROM tracks AS t\nWHERE ")
            + inIds + QStringLiteral("\nGROUP BY kavro_artist_key(t.artist)\nORDER BY c DESC, performer_name COLLATE NOCASE ASC\nLIMIT 10"));
        performers = artistsOf(statement, {DatabaseValue(performerIds)}, "performer_name", false);
        for (ArtistSummary& summary : performers)
            summary.matchesAsTrackPerformer = true;
        appearances = covered
            ? albumsOf(db,
                       QStringLiteral("SELECT ") + kAlbumTitleCase + QStringLiteral(" AS browse_album, ba.name AS browse_headliner")
                           + albumColumns() + QLatin1Char('\n') + kEntityJoins + QStringLiteral("WHERE ") + inIds
                           + QStringLiteral("\n  AND ba.name COLLATE NOCASE != t.artist COLLATE NOCASE\nGROUP BY ") + kAlbumGroupCase
                           + kAlbumOrder + QStringLiteral(", MIN(t.id)\nLIMIT 10"),
                       {DatabaseValue(performerIds)})
            : tenWithMostTracks(GroupedBrowseBuckets::albums(db, groupedRows(performerIds, groupedGuestCondition())));
    }
    results.albums = mergedAlbums(albums, appearances);
    results.artists = mergedArtists(artists, performers);
    return results;
}

} // namespace

// --- Searches ---

BrowseSurfaceQueryMatch LibraryRepository::browseSurfaceQueryMatch(const QString& query)
{
    const std::optional<BrowseSearchQueryParts> parts = parsedQuery(query);
    if (!parts)
        return {};
    rebuildSearchIndexIfEmpty();
    return m_db->dbWriter->read([&](Connection& db) {
        // Typed before the index is ready: the rows by one pass over the columns instead.
        const std::shared_ptr<const LibrarySearchIndex> index = m_searchIndexCache->currentIfKept(db);
        const std::vector<qint64> ids = index ? idsOfRows(*index, searchMatchedRows(db, *index, *parts), isVisible)
                                              : admitted(db, scanMatches(db, *parts, false).surface, false);
        BrowseSurfaceQueryMatch match;
        if (ids.empty())
            return match;
        const SearchPredicate predicate = idsPredicate(QStringLiteral("t"), ids);
        const QString where = QStringLiteral("\nWHERE ") + predicate.sql;
        const QList<DatabaseValue> arguments = values(predicate.arguments);
        auto ranked = [&](const char* name, QStringList& list, QSet<QString>& set) {
            const QString c = QStringLiteral("t.") + QLatin1String(name);
            Statement statement = db.prepare(QStringLiteral("SELECT MIN(TRIM(") + c + QStringLiteral(")) AS name FROM tracks AS t") + where
                                             + QStringLiteral("\nAND ") + c + QStringLiteral(" IS NOT NULL AND TRIM(") + c
                                             + QStringLiteral(") != ''\nGROUP BY LOWER(TRIM(") + c
                                             + QStringLiteral("))\nORDER BY COUNT(*) DESC, name COLLATE NOCASE ASC"));
            statement.bindValues(arguments);
            while (statement.step()) {
                list.append(statement.text(0));
                set.insert(list.last());
            }
        };
        ranked("genre", match.rankedGenreNames, match.genreNames);
        ranked("composer", match.rankedComposerNames, match.composerNames);
        const QString headliner = LibraryBrowseAlbumGrouping::sqliteBrowseGroupingArtistExpr(QStringLiteral("t"));
        if (!browseForeignKeysCoverVisibleTracks(db)) {
            // Before every track has its keys the grids name each album and artist by its keys'
            // votes over the library: the tiles whose keys a match shares.
            const auto albumIdentity = [](std::string_view artist, std::string_view album, std::string_view release) {
                return SqlFunctions::artistKey(artist) + '\x1f' + SqlFunctions::albumKey(album) + '\x1f' + std::string(release);
            };
            std::unordered_set<std::string> artistKeys;
            std::unordered_set<std::string> albumIdentities;
            Statement statement = db.prepare(QStringLiteral("SELECT ") + headliner
                                             + QStringLiteral(", t.album, t.browse_album_release FROM tracks AS t") + where);
            statement.bindValues(arguments);
            while (statement.step()) {
                const std::string_view artist = statement.optionalUtf8(0).value_or(std::string_view());
                artistKeys.insert(SqlFunctions::artistKey(artist));
                albumIdentities.insert(albumIdentity(artist, statement.optionalUtf8(1).value_or(std::string_view()),
                                                     statement.optionalUtf8(2).value_or(std::string_view())));
            }
            const LibrarySourcePredicate library = librarySourcePredicate(std::nullopt, kTracks);
            for (const AlbumSummary& album : GroupedBrowseBuckets::albums(db, library))
                if (albumIdentities.contains(albumIdentity(album.artist.toStdString(), album.album.toStdString(), album.release.toStdString())))
                    match.albumKeys.insert(album.albumKey);
            for (const ArtistSummary& artist : GroupedBrowseBuckets::artists(db, library))
                if (artistKeys.contains(SqlFunctions::artistKey(artist.artist.toStdString())))
                    match.artistNames.insert(artist.artist);
            return match;
        }
        // Each album under the name its tile shows (its browse artist's), not a track's own spelling
        // of the headliner: "élodie Quillfeather" on the songs of "Élodie Quillfeather"'s tile.
        const QString sql = QStringLiteral("SELECT ") + kAlbumTitleCase
            + QStringLiteral(" AS browse_album, ba.name AS browse_headliner, t.browse_album_release AS browse_release\n") + kEntityJoins
            + where.mid(1) + QStringLiteral("\nGROUP BY ") + kAlbumGroupCase;
        Statement statement = db.prepare(sql);
        statement.bindValues(arguments);
        while (statement.step()) {
            const QString artist = statement.text("browse_headliner");
            match.albumKeys.insert(ArtworkKey::storageKey(artist, statement.text("browse_album"), statement.text("browse_release")));
            match.artistNames.insert(artist);
        }
        return match;
    });
}

LibraryPage LibraryRepository::searchTracksPage(const QString& query, qint64 offset, qint64 limit, SongsSortKey sort,
                                                bool ascending)
{
    const std::optional<BrowseSearchQueryParts> parts = parsedQuery(query);
    if (!parts)
        return tracksPage(offset, limit, sort, ascending);
    rebuildSearchIndexIfEmpty();
    return m_db->dbWriter->read([&](Connection& db) {
        const std::shared_ptr<const LibrarySearchIndex> index = searchIndex(db);
        // The filter narrows the Songs list: its listed tracks in the Songs order (cached since the
        // last commit), so nothing is sorted in SQL.
        const IdBitmap matched(idsOfRows(*index, searchMatchedRows(db, *index, *parts), isListed));
        const SongsOrderCache::Ids ordered = songsOrderedIds(db, std::nullopt, sort, ascending);
        LibraryPage page;
        page.offset = offset;
        page.limit = limit;
        QList<qint64> window;
        qint64 position = 0;
        for (qint64 id : *ordered) {
            if (!matched.contains(id))
                continue;
            if (position >= offset && position - offset < limit)
                window.append(id);
            ++position;
        }
        page.totalCount = position;
        QHash<qint64, Track> byId;
        for (const TrackRecord& record : fetchTrackRecords(db, QSet<qint64>(window.cbegin(), window.cend())))
            byId.insert(*record.id, RepositoryRows::trackFromRecord(record));
        for (qint64 id : window)
            if (const auto found = byId.constFind(id); found != byId.cend())
                page.tracks.append(*found);
        return page;
    });
}

QList<qint64> LibraryRepository::searchTrackIds(const QString& query, SongsSortKey sort, bool ascending)
{
    const std::optional<BrowseSearchQueryParts> parts = parsedQuery(query);
    if (!parts)
        return trackIds(std::nullopt, sort, ascending);
    rebuildSearchIndexIfEmpty();
    return m_db->dbWriter->read([&](Connection& db) {
        const std::shared_ptr<const LibrarySearchIndex> index = searchIndex(db);
        const IdBitmap matched(idsOfRows(*index, searchMatchedRows(db, *index, *parts), isListed));
        QList<qint64> ids;
        for (qint64 id : *songsOrderedIds(db, std::nullopt, sort, ascending))
            if (matched.contains(id))
                ids.append(id);
        return ids;
    });
}

QList<qint64> LibraryRepository::trackIds(std::optional<qint64> libraryFolderId, SongsSortKey sort, bool ascending) const
{
    return m_db->dbWriter->read([&](Connection& db) { return *songsOrderedIds(db, libraryFolderId, sort, ascending); });
}

TrackListTotals LibraryRepository::trackTotals(std::optional<qint64> libraryFolderId) const
{
    const LibrarySourcePredicate source = librarySourcePredicate(libraryFolderId, kTracks);
    return m_db->dbWriter->read([&](Connection& db) {
        TrackListTotals totals;
        CachedStatement statement =
            db.cached(QStringLiteral("SELECT COUNT(*), TOTAL(duration_seconds) FROM tracks WHERE ") + source.sql);
        statement->bindValues(source.arguments);
        if (statement->step()) {
            totals.count = statement->columnInt64(0);
            totals.seconds = statement->columnDouble(1);
        }
        return totals;
    });
}

TrackListTotals LibraryRepository::trackTotals(const QString& query)
{
    const std::optional<BrowseSearchQueryParts> parts = parsedQuery(query);
    if (!parts)
        return trackTotals(std::nullopt);
    rebuildSearchIndexIfEmpty();
    return m_db->dbWriter->read([&](Connection& db) {
        TrackListTotals totals;
        const std::shared_ptr<const LibrarySearchIndex> index = searchIndex(db);
        std::vector<qint64> ids = idsOfRows(*index, searchMatchedRows(db, *index, *parts), isListed);
        totals.count = qint64(ids.size());
        if (ids.empty())
            return totals;
        // One pass over the narrow columns: cheaper than looking each match up by id.
        const IdBitmap matched(std::move(ids));
        CachedStatement statement = db.cached(QStringLiteral("SELECT id, duration_seconds FROM tracks"));
        while (statement->step())
            if (matched.contains(statement->columnInt64(0)))
                totals.seconds += statement->columnDouble(1);
        return totals;
    });
}

QList<Track> LibraryRepository::searchFTS(const QString& query)
{
    const std::optional<BrowseSearchQueryParts> parts = parsedQuery(query);
    if (!parts)
        return allTracksSortedByTitle();
    rebuildSearchIndexIfEmpty();
    return m_db->dbWriter->read([&](Connection& db) {
        const std::shared_ptr<const LibrarySearchIndex> index = searchIndex(db);
        const SearchPredicate predicate = idsPredicate(kTracks, idsOfRows(*index, searchMatchedRows(db, *index, *parts), isListed));
        return tracksOf(db,
                        QStringLiteral("SELECT tracks.*\nFROM tracks\nWHERE ") + predicate.sql
                            + QStringLiteral("\nORDER BY tracks.title COLLATE NOCASE"),
                        values(predicate.arguments));
    });
}

LibraryPage LibraryRepository::searchFTSPage(const QString& query, qint64 offset, qint64 limit)
{
    const std::optional<BrowseSearchQueryParts> parts = parsedQuery(query);
    if (!parts)
        return tracksPage(offset, limit, SongsSortKey::title, true);
    rebuildSearchIndexIfEmpty();
    return m_db->dbWriter->read([&](Connection& db) {
        const std::shared_ptr<const LibrarySearchIndex> index = searchIndex(db);
        const std::vector<qint64> ids = idsOfRows(*index, searchMatchedRows(db, *index, *parts), isListed);
        const SearchPredicate predicate = idsPredicate(kTracks, ids);
        const QList<DatabaseValue> arguments = values(predicate.arguments);
        LibraryPage page;
        page.offset = offset;
        page.limit = limit;
        page.totalCount = qint64(ids.size());
        page.tracks = enrichTracksWithImportLineage(
            db, tracksOf(db,
                         QStringLiteral("SELECT tracks.*\nFROM tracks\nWHERE ") + predicate.sql
                             + QStringLiteral("\nORDER BY tracks.title COLLATE NOCASE\nLIMIT ? OFFSET ?"),
                         arguments + QList<DatabaseValue>{DatabaseValue(limit), DatabaseValue(offset)}));
        return page;
    });
}

// --- Grouped search ---

QList<ArtistSummary> LibraryRepository::performerArtistSummaries(const BrowseSearchQueryParts& parts, Connection& db, int limit)
{
    const QString rankText = performerRankText(parts);
    if (rankText.isEmpty() && !parts.hasYears())
        return {};
    const SearchPredicate condition = performerCondition(parts, rankText);
    Statement statement = db.prepare(
        QStringLiteral("SELECT TRIM(t.artist) AS performer_name,\n       COUNT(*) AS c,\n       COALESCE(SUM(t.play_count), 0) AS play_sum,\n"
                       "       MAX(t.id) AS max_tid\nFROM tracks AS t\nWHERE ")
        + visibleAndListed(QStringLiteral("t")) + QStringLiteral("\n  AND ") + condition.sql
        + QStringLiteral("\nGROUP BY kavro_artist_key(t.artist)\nORDER BY c DESC, performer_name COLLATE NOCASE ASC\nLIMIT ?"));
    QList<ArtistSummary> performers =
        artistsOf(statement, values(condition.arguments) + QList<DatabaseValue>{DatabaseValue(limit)}, "performer_name", false);
    for (ArtistSummary& summary : performers)
        summary.matchesAsTrackPerformer = true;
    return performers;
}

QList<ArtistSummary> LibraryRepository::mergePerformerSearchArtists(const QList<ArtistSummary>& browseArtists,
                                                                    const BrowseSearchQueryParts& parts, Connection& db,
                                                                    int performerLimit)
{
    return mergedArtists(browseArtists, performerArtistSummaries(parts, db, performerLimit));
}

QList<AlbumSummary> LibraryRepository::appearanceAlbums(const BrowseSearchQueryParts& parts, Connection& db, int limit)
{
    const QString rankText = performerRankText(parts);
    if (rankText.isEmpty() && !parts.hasYears())
        return {};
    const SearchPredicate condition = performerCondition(parts, rankText);
    const QString tail = QStringLiteral("\n  AND ") + condition.sql;
    const QString order =
        QStringLiteral("\nORDER BY c DESC, browse_headliner COLLATE NOCASE, browse_album COLLATE NOCASE, browse_release\nLIMIT ?");
    const QString counts = QStringLiteral(", COUNT(*) AS c, COALESCE(SUM(t.play_count), 0) AS play_sum, MAX(t.id) AS max_tid, "
                                          "MAX(t.year) AS album_year, ")
        + albumRepresentatives(QStringLiteral("t"));
    QString sql;
    if (computeBrowseForeignKeysCoverVisibleTracks(db)) {
        sql = QStringLiteral("SELECT ") + kAlbumTitleCase + QStringLiteral(" AS browse_album, ba.name AS browse_headliner") + counts
            + QLatin1Char('\n') + kEntityJoins + QStringLiteral("WHERE ") + visibleAndListed(QStringLiteral("t")) + tail
            + QStringLiteral("\n  AND ba.name COLLATE NOCASE != t.artist COLLATE NOCASE\nGROUP BY ") + kAlbumGroupCase + order;
    } else {
        const SearchPredicate rows = performerCondition(parts, rankText, kTracks);
        QList<AlbumSummary> albums = GroupedBrowseBuckets::albums(
            db, {visibleAndListed(kTracks) + QStringLiteral(" AND ") + rows.sql + QStringLiteral(" AND ") + groupedGuestCondition(),
                 values(rows.arguments)});
        std::stable_sort(albums.begin(), albums.end(), [](const AlbumSummary& a, const AlbumSummary& b) { return a.trackCount > b.trackCount; });
        if (limit >= 0 && albums.size() > limit)
            albums.resize(limit);
        return albums;
    }
    return albumsOf(db, sql, values(condition.arguments) + QList<DatabaseValue>{DatabaseValue(limit)});
}

QList<AlbumSummary> LibraryRepository::mergeAppearanceAlbums(const QList<AlbumSummary>& existing,
                                                             const BrowseSearchQueryParts& parts, Connection& db, int limit)
{
    if (parts.isEmpty())
        return existing;
    return mergedAlbums(existing, appearanceAlbums(parts, db, limit));
}

SearchResults LibraryRepository::searchGrouped(const QString& query)
{
    const QString trimmed = Text::trimmed(query);
    const std::optional<BrowseSearchQueryParts> parts = parsedQuery(trimmed);
    if (!parts)
        return SearchResults::empty();
    rebuildSearchIndexIfEmpty();
    return m_db->dbWriter->read([&](Connection& db) {
        SearchResults results;
        const QString rankText = librarySearchRankText(*parts, trimmed);
        // Typed before the index is ready: the matches by one pass over the columns, grouped in SQL.
        const std::shared_ptr<const LibrarySearchIndex> index = m_searchIndexCache->currentIfKept(db);
        if (!index)
            return groupedFromScan(db, scanMatches(db, *parts, true), rankText, browseForeignKeysCoverVisibleTracks(db));
        const std::vector<qsizetype> rows = searchMatchedRows(db, *index, *parts);
        // The listed matches, ascending id: every list below is drawn from them.
        std::vector<const LibrarySearchIndex::Row*> listed;
        for (qsizetype i : rows)
            if (index->rows[size_t(i)].listed)
                listed.push_back(&index->rows[size_t(i)]);
        if (listed.empty())
            return results;

        const QFuture<PerformerGroups> performerTask =
            QtConcurrent::run(&groupingPool(), [searched = index.get(), parts = *parts] { return performerGroups(*searched, parts); });
        // Waited for however this read ends, so the index outlives it. The task holds no share of
        // the index: a share kept until the pool drops the task would make the next patch copy it.
        const auto joinPerformers = qScopeGuard([&] { QFuture<PerformerGroups>(performerTask).waitForFinished(); });
        // A covered index counts its artists and albums there too, beside the top tracks here; only
        // the winning albums are read, on this thread's connection.
        const bool covered = browseForeignKeysCoverVisibleTracks(db);
        const QFuture<HeadlinerGroups> headlinerTask = covered
            ? QtConcurrent::run(&groupingPool(), [searched = index.get(), &listed] { return headlinerGroups(*searched, listed); })
            : QFuture<HeadlinerGroups>();
        const auto joinHeadliners = qScopeGuard([&] { QFuture<HeadlinerGroups>(headlinerTask).waitForFinished(); });

        // Top tracks: the relevance order, then title without case, computed here rather than by
        // sorting every match in SQL; only the five winners are read.
        const std::vector<char> levels = relevanceLevels(*index, rankText);
        struct Ranked {
            int relevance;
            const LibrarySearchIndex::Row* row;
        };
        const auto before = [&](const Ranked& a, const Ranked& b) {
            if (a.relevance != b.relevance)
                return a.relevance < b.relevance;
            const size_t x = index->at(*a.row);
            const size_t y = index->at(*b.row);
            if (index->present(0, x) != index->present(0, y))
                return !index->present(0, x);
            if (const int c = index->compareTitles(x, y))
                return c < 0;
            return a.row->id < b.row->id;
        };
        // The five best, kept in order while the matches stream by: no sort of every match.
        constexpr size_t kTopCount = 5;
        std::vector<Ranked> best;
        best.reserve(kTopCount + 1);
        for (const LibrarySearchIndex::Row* row : listed) {
            const bool full = best.size() == kTopCount;
            const Ranked candidate{relevanceOf(*index, levels, index->at(*row)), row};
            if (full && !before(candidate, best.back()))
                continue;
            best.insert(std::upper_bound(best.begin(), best.end(), candidate, before), candidate);
            if (best.size() > kTopCount)
                best.pop_back();
        }
        const size_t topCount = best.size();
        const std::vector<Ranked>& ranked = best;
        std::vector<qint64> topIds;
        for (size_t i = 0; i < topCount; ++i)
            topIds.push_back(ranked[i].row->id);
        QHash<qint64, Track> topById;
        {
            CachedStatement statement =
                db.cached(QStringLiteral("SELECT tracks.* FROM tracks WHERE ") + idsPredicate(kTracks, {}).sql);
            statement->bindValues({DatabaseValue(jsonIdArray(topIds))});
            for (const Track& track : RepositoryRows::tracksOfStatement(*statement))
                topById.insert(track.id, track);
        }
        for (qint64 id : topIds)
            if (const auto found = topById.constFind(id); found != topById.cend())
                results.topTracks.append(*found);
        if (!results.topTracks.isEmpty())
            results.bestResult = results.topTracks.first();

        // Artists and albums: the matched rows are grouped and counted here, and only the winning
        // groups are read through SQL (an IN list of every match costs more than the count).
        QList<ArtistSummary> artists;
        QList<AlbumSummary> albums;
        if (covered) {
            HeadlinerGroups part = headlinerTask.result();
            artists = std::move(part.artists);
            albums = coveredAlbums(db, part.albumIds);
        } else {
            const QString ids = jsonIdArray(idsOf(listed));
            artists = tenWithMostTracks(GroupedBrowseBuckets::artists(db, groupedRows(ids)));
            albums = tenWithMostTracks(GroupedBrowseBuckets::albums(db, groupedRows(ids)));
        }

        // Performers and appearance albums: the track-artist match, counted on the grouping pool
        // while the rest is counted and read here.
        QList<ArtistSummary> performers;
        QList<AlbumSummary> appearances;
        if (PerformerGroups part = performerTask.result(); part.wanted) {
            performers = std::move(part.performers);
            if (index->browseKeysCovered) {
                appearances = coveredAlbums(db, part.appearanceIds);
            } else {
                appearances = tenWithMostTracks(
                    GroupedBrowseBuckets::albums(db, groupedRows(jsonIdArray(part.appearanceIds), groupedGuestCondition())));
            }
        }
        results.albums = mergedAlbums(albums, appearances);
        results.artists = mergedArtists(artists, performers);
        return results;
    });
}

} // namespace kavro
