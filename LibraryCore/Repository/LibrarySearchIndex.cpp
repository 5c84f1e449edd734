#include "LibraryCore/Repository/LibrarySearchIndex.h"

#include <algorithm>
#include <unordered_map>
#include <QString>

#include "LibraryCore/Browse/BrowseSearchQueryParts.h"
#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Database/SqlFunctions.h"

namespace kavro {

std::string asciiLowered(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

int compareNoCase(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z')
            y = y - 'A' + 'a';
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

LibrarySearchIndex LibrarySearchIndex::build(Connection& db, const QString& visibleSql, const QString& listedSql, bool covered)
{
    LibrarySearchIndex index;
    index.browseKeysCovered = covered;
    std::array<std::unordered_map<std::string, std::uint32_t>, kColumnCount> dictionaries;
    std::array<std::optional<std::uint32_t>, kColumnCount> nullValues;
    auto valueOf = [&](int c, std::optional<std::string_view> value) {
        Column& column = index.columns[size_t(c)];
        const auto next = std::uint32_t(column.lower.size());
        if (!value) {
            if (!nullValues[size_t(c)]) {
                nullValues[size_t(c)] = next;
                column.present.push_back(0);
                column.lower.emplace_back();
                column.fold.push_back(SqlFunctions::compactFolded(std::string_view()));
            }
            return *nullValues[size_t(c)];
        }
        const auto [found, added] = dictionaries[size_t(c)].try_emplace(std::string(*value), next);
        if (added) {
            column.present.push_back(1);
            column.lower.push_back(asciiLowered(*value));
            column.fold.push_back(SqlFunctions::compactFolded(*value));
        }
        return found->second;
    };
    Statement statement = db.prepare(
        QStringLiteral("SELECT t.id, t.year, (") + visibleSql + QStringLiteral("), (") + listedSql
        + QStringLiteral("), t.title, t.artist, t.album, t.genre, t.composer, COALESCE(t.play_count, 0), ba.id, ba.name,\n"
                         "  CASE WHEN bal.id IS NOT NULL THEN 'bal:' || CAST(bal.id AS TEXT)\n"
                         "       ELSE 'raw:' || LOWER(TRIM(COALESCE(t.album, ''))) || ':ba:' || CAST(ba.id AS TEXT) END,\n"
                         "  CASE WHEN bal.id IS NOT NULL THEN bal.title ELSE TRIM(COALESCE(t.album, '')) END\n"
                         "FROM tracks AS t\nLEFT JOIN browse_artists AS ba ON t.browse_artist_id = ba.id\n"
                         "LEFT JOIN browse_albums AS bal ON t.browse_album_id = bal.id\nORDER BY t.id"));
    while (statement.step()) {
        Row row;
        Names names;
        row.id = statement.columnInt64(0);
        row.year = statement.optionalInt64(1);
        row.visible = statement.columnBool(2);
        row.listed = statement.columnBool(3);
        for (int c = 0; c < kColumnCount; ++c)
            index.columns[size_t(c)].valueOf.push_back(valueOf(c, statement.optionalUtf8(4 + c)));
        row.playCount = statement.columnInt64(9);
        row.browseArtistId = statement.optionalInt64(10);
        names.headliner = std::string(statement.optionalUtf8(11).value_or(std::string_view()));
        names.albumGroup = std::string(statement.optionalUtf8(12).value_or(std::string_view()));
        names.albumTitle = std::string(statement.optionalUtf8(13).value_or(std::string_view()));
        if (const std::optional<std::string_view> artist = statement.optionalUtf8(5))
            names.performer = std::string(SqlFunctions::sqlTrimmed(*artist));
        index.rows.push_back(std::move(row));
        index.names.push_back(std::move(names));
    }
    // The full-text index's own terms per row, read through a vocabulary table in the connection's
    // temporary schema (a read-only connection may create it; a query_only one may not).
    std::unordered_map<std::string, std::vector<std::uint32_t>> postings;
    try {
        db.execute(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS temp.kavro_search_terms USING fts5vocab(main, 'tracks_fts', 'instance')"));
        Statement terms = db.prepare(QStringLiteral("SELECT doc, term FROM temp.kavro_search_terms"));
        while (terms.step()) {
            const qsizetype i = index.indexOf(terms.columnInt64(0));
            if (i < 0)
                continue;
            std::vector<std::uint32_t>& rows = postings[std::string(terms.optionalUtf8(1).value_or(std::string_view()))];
            if (rows.empty() || rows.back() != std::uint32_t(i))
                rows.push_back(std::uint32_t(i));
        }
        index.hasTerms = true;
    } catch (const DatabaseError&) {
        postings.clear();
    }
    std::vector<std::pair<std::string, std::vector<std::uint32_t>>> sorted(std::make_move_iterator(postings.begin()),
                                                                          std::make_move_iterator(postings.end()));
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    index.terms.reserve(sorted.size());
    index.termRows.reserve(sorted.size());
    for (auto& [term, rows] : sorted) {
        index.terms.push_back(std::move(term));
        index.termRows.push_back(std::move(rows));
    }
    std::unordered_map<qint64, int> artistGroups;
    std::unordered_map<std::string, int> albumGroups;
    std::unordered_map<std::string, int> performerGroups;
    for (size_t i = 0; i < index.rows.size(); ++i) {
        Row& row = index.rows[i];
        const Names& names = index.names[i];
        if (row.browseArtistId)
            row.artistGroup = artistGroups.try_emplace(*row.browseArtistId, int(artistGroups.size())).first->second;
        if (!names.albumGroup.empty())
            row.albumGroupNumber = albumGroups.try_emplace(names.albumGroup, int(albumGroups.size())).first->second;
        if (!names.performer.empty())
            row.performerGroup = performerGroups.try_emplace(asciiLowered(names.performer), int(performerGroups.size())).first->second;
        row.headlinerIsPerformer = index.present(1, i) && asciiLowered(names.headliner) == index.lower(1, i);
    }
    index.artistGroupCount = int(artistGroups.size());
    index.albumGroupCount = int(albumGroups.size());
    index.performerGroupCount = int(performerGroups.size());
    return index;
}

LibrarySearchIndex::Needle LibrarySearchIndex::needle(const QString& text)
{
    Needle needle;
    needle.loose = BrowseSearchQueryParts::usesLooseContainsMatch(text);
    needle.lower = asciiLowered(text.toStdString());
    needle.wordStart = ' ' + needle.lower;
    needle.key = BrowseSearchQueryParts::compactSearchKey(text).toStdString();
    return needle;
}

std::vector<char> LibrarySearchIndex::columnHits(int c, const Needle& needle) const
{
    const Column& column = columns[size_t(c)];
    std::vector<char> hits(column.lower.size(), 0);
    for (size_t v = 0; v < hits.size(); ++v) {
        if (!needle.key.empty() && column.fold[v] == needle.key) {
            hits[v] = 1;
            continue;
        }
        if (!column.present[v])
            continue;
        const std::string& value = column.lower[v];
        if (needle.loose)
            hits[v] = value.find(needle.lower) != std::string::npos;
        else
            hits[v] = value.starts_with(needle.lower) || value.find(needle.wordStart) != std::string::npos;
    }
    return hits;
}

std::optional<std::vector<std::pair<std::string, bool>>> LibrarySearchIndex::asciiTerms(const QString& pattern)
{
    std::vector<std::pair<std::string, bool>> terms;
    for (const QString& piece : pattern.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const bool prefix = piece.endsWith(QLatin1Char('*'));
        const QString term = prefix ? piece.chopped(1) : piece;
        std::string text;
        for (QChar c : term) {
            if (c.unicode() >= 0x80 || !c.isLetterOrNumber())
                return std::nullopt;
            text.push_back(char(c.toLower().unicode()));
        }
        terms.emplace_back(std::move(text), prefix);
    }
    return terms;
}

std::vector<char> LibrarySearchIndex::rowsHoldingTerms(const std::vector<std::pair<std::string, bool>>& terms) const
{
    std::vector<char> holding(rows.size(), 1);
    std::vector<char> found(rows.size());
    for (const auto& [text, prefix] : terms) {
        std::fill(found.begin(), found.end(), 0);
        for (auto at = std::lower_bound(this->terms.begin(), this->terms.end(), text);
             at != this->terms.end() && (prefix ? at->starts_with(text) : *at == text); ++at)
            for (std::uint32_t row : termRows[size_t(at - this->terms.begin())])
                found[row] = 1;
        for (size_t i = 0; i < holding.size(); ++i)
            holding[i] &= found[i];
    }
    return holding;
}

qsizetype LibrarySearchIndex::indexOf(qint64 id) const
{
    const auto found = std::lower_bound(rows.begin(), rows.end(), id, [](const Row& row, qint64 value) { return row.id < value; });
    return found != rows.end() && found->id == id ? found - rows.begin() : -1;
}

} // namespace kavro
