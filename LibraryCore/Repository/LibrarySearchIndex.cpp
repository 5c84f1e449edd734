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
        row.id = statement.columnInt64(0);
        row.year = statement.optionalInt64(1);
        row.visible = statement.columnBool(2);
        row.listed = statement.columnBool(3);
        for (int c = 0; c < kColumnCount; ++c) {
            const std::optional<std::string_view> value = statement.optionalUtf8(4 + c);
            row.present[c] = value.has_value();
            row.lower[c] = asciiLowered(value.value_or(std::string_view()));
            row.fold[c] = SqlFunctions::compactFolded(value.value_or(std::string_view()));
        }
        row.playCount = statement.columnInt64(9);
        row.browseArtistId = statement.optionalInt64(10);
        row.headliner = std::string(statement.optionalUtf8(11).value_or(std::string_view()));
        row.albumGroup = std::string(statement.optionalUtf8(12).value_or(std::string_view()));
        row.albumTitle = std::string(statement.optionalUtf8(13).value_or(std::string_view()));
        if (const std::optional<std::string_view> artist = statement.optionalUtf8(5))
            row.performer = std::string(SqlFunctions::sqlTrimmed(*artist));
        index.rows.push_back(std::move(row));
    }
    // The full-text index's own terms per row, read through a vocabulary table in the connection's
    // temporary schema (a read-only connection may create it; a query_only one may not).
    try {
        db.execute(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS temp.kavro_search_terms USING fts5vocab(main, 'tracks_fts', 'instance')"));
        Statement terms = db.prepare(QStringLiteral("SELECT doc, term FROM temp.kavro_search_terms"));
        while (terms.step()) {
            const qsizetype i = index.indexOf(terms.columnInt64(0));
            if (i < 0)
                continue;
            std::string& text = index.rows[size_t(i)].terms;
            if (text.empty())
                text.push_back('\x01');
            text.append(terms.optionalUtf8(1).value_or(std::string_view()));
            text.push_back('\x01');
        }
        index.hasTerms = true;
    } catch (const DatabaseError&) {
        for (Row& row : index.rows)
            row.terms.clear();
    }
    std::unordered_map<qint64, int> artistGroups;
    std::unordered_map<std::string, int> albumGroups;
    std::unordered_map<std::string, int> performerGroups;
    for (Row& row : index.rows) {
        if (row.browseArtistId)
            row.artistGroup = artistGroups.try_emplace(*row.browseArtistId, int(artistGroups.size())).first->second;
        if (!row.albumGroup.empty())
            row.albumGroupNumber = albumGroups.try_emplace(row.albumGroup, int(albumGroups.size())).first->second;
        if (!row.performer.empty())
            row.performerGroup = performerGroups.try_emplace(asciiLowered(row.performer), int(performerGroups.size())).first->second;
        row.headlinerIsPerformer = row.present[1] && asciiLowered(row.headliner) == row.lower[1];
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

bool LibrarySearchIndex::matches(const Row& row, const Needle& needle, unsigned mask)
{
    for (int c = 0; c < kColumnCount; ++c) {
        if (!(mask & (1u << c)))
            continue;
        if (!needle.key.empty() && row.fold[c] == needle.key)
            return true;
        if (!row.present[c])
            continue;
        const std::string& value = row.lower[c];
        if (needle.loose) {
            if (value.find(needle.lower) != std::string::npos)
                return true;
        } else if (value.starts_with(needle.lower) || value.find(needle.wordStart) != std::string::npos) {
            return true;
        }
    }
    return false;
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
        terms.emplace_back('\x01' + text + (prefix ? "" : "\x01"), prefix);
    }
    return terms;
}

bool LibrarySearchIndex::holdsTerms(const Row& row, const std::vector<std::pair<std::string, bool>>& terms)
{
    for (const auto& term : terms)
        if (row.terms.find(term.first) == std::string::npos)
            return false;
    return true;
}

qsizetype LibrarySearchIndex::indexOf(qint64 id) const
{
    const auto found = std::lower_bound(rows.begin(), rows.end(), id, [](const Row& row, qint64 value) { return row.id < value; });
    return found != rows.end() && found->id == id ? found - rows.begin() : -1;
}

} // namespace kavro
