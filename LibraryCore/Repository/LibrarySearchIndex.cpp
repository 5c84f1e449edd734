/*
 * Holds a library's tracks in memory as parallel arrays in track id order, so that searches and
 * title sorting need no query. Build reads the whole snapshot, numbers each column's values and
 * the names, then inverts the full-text terms into lists of row numbers. Patch re-reads the given
 * ids and changes rows in place, or returns false when the result could not stay exact. A row
 * number means the same track in rows, names, years and each column's valueOf, so these grow
 * together and no row is ever taken out. Searches mark value numbers (columnHits) or row numbers
 * (rowsHoldingTerms), and a row reaches its text through valueOf.
 */
#include "LibraryCore/Repository/LibrarySearchIndex.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <QString>

#include "LibraryCore/Browse/BrowseSearchQueryParts.h"
#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Database/DatabaseValue.h"
#include "LibraryCore/Database/SqlFunctions.h"
#include "LibraryCore/Repository/BrowseAlbumSql.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

// Lowers A to Z alone and leaves bytes from 0x80 up as they are, so UTF-8 sequences stay whole and
// the length never changes.
std::string asciiLowered(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

// Orders by byte with ASCII case ignored and returns -1, 0 or 1. When one text is the start of the
// other, the shorter comes first: "Abc" against "abcd" gives -1, and "ABC" against "abc" gives 0.
int compareNoCase(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Unsigned, so that bytes of non-ASCII text sort after ASCII on platforms where char is
        // signed too.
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

namespace {

// A row's names as read, before they are held once each.
struct ReadNames {
    // The name of the joined browse artist, empty when the track has none. It may differ from
    // performer, which comes from the track's own artist.
    std::string headliner;
    std::string albumGroup;
    std::string albumTitle;
    // The track's artist trimmed by sqlTrimmed, while the artist in values stays untrimmed.
    std::string performer;
};

// One track as the index reads it.
struct ReadRow {
    LibrarySearchIndex::Row row;
    ReadNames names;
    std::optional<qint64> year;
    // Taken from the joined browse_artists row, so it is empty also when the track's
    // browse_artist_id matches no artist.
    std::optional<qint64> browseArtistId;
    // Title, artist, album, genre and composer, in this order; 0 and 1 are used as title and
    // artist elsewhere by number. These are views, so a text that must outlast the callback has to
    // be copied, as addValue does.
    std::array<std::optional<std::string_view>, LibrarySearchIndex::kColumnCount> values;
    bool hasBrowseAlbum = false;
};

// The tracks of db's snapshot (those matching where, all when it is empty) in id order.
template <typename Each>
void readRows(Connection& db, const QString& visibleSql, const QString& listedSql, const QString& where,
              const QList<DatabaseValue>& arguments, Each each)
{
    // The column order here is the contract for the numbered reads below: the five searchable
    // texts stand at 4 to 8, so play_count is 9 and the browse fields start at 10. A column added
    // in the middle shifts all that follow. The two Sql arguments are pasted in as expressions and
    // can name the joined aliases.
    Statement statement = db.prepare(
        QStringLiteral("SELECT t.id, t.year, (") + visibleSql + QStringLiteral("), (") + listedSql
        + QStringLiteral("), t.title, t.artist, t.album, t.genre, t.composer, COALESCE(t.play_count, 0), ba.id, ba.name,\n  ")
        + BrowseAlbumSql::joinedBucketKeyExpr() + QStringLiteral(",\n  ") + BrowseAlbumSql::joinedTitleExpr()
        + QStringLiteral(",\n  t.browse_album_id IS NOT NULL\n"
                         "FROM tracks AS t\nLEFT JOIN browse_artists AS ba ON t.browse_artist_id = ba.id\n"
                         "LEFT JOIN browse_albums AS bal ON t.browse_album_id = bal.id\n")
        // +t.id: sorted after the lookup, so a few ids are looked up rather than every row scanned in order.
        + where + (where.isEmpty() ? QStringLiteral("\nORDER BY t.id") : QStringLiteral("\nORDER BY +t.id")));
    statement.bindValues(arguments);
    while (statement.step()) {
        ReadRow read;
        read.row.id = statement.columnInt64(0);
        read.year = statement.optionalInt64(1);
        read.row.visible = statement.columnBool(2);
        read.row.listed = statement.columnBool(3);
        for (int c = 0; c < LibrarySearchIndex::kColumnCount; ++c)
            read.values[size_t(c)] = statement.optionalUtf8(4 + c);
        read.row.playCount = statement.columnInt64(9);
        read.browseArtistId = statement.optionalInt64(10);
        read.names.headliner = std::string(statement.optionalUtf8(11).value_or(std::string_view()));
        read.names.albumGroup = std::string(statement.optionalUtf8(12).value_or(std::string_view()));
        read.names.albumTitle = std::string(statement.optionalUtf8(13).value_or(std::string_view()));
        read.hasBrowseAlbum = statement.columnBool(14);
        if (const std::optional<std::string_view> artist = read.values[1])
            read.names.performer = std::string(SqlFunctions::sqlTrimmed(*artist));
        // The callback gets a row made afresh for this step, so it may move strings out of it.
        each(read);
    }
}

} // namespace

// Writes ids as a JSON list that json_each can unfold, so one bound argument carries any number of
// them: 3 and 15 give "[3,15]", none gives "[]".
QString jsonIdArray(const std::vector<qint64>& ids)
{
    QString json = QStringLiteral("[");
    // Seven characters per id is a size hint; longer ids simply make the string grow.
    json.reserve(qsizetype(ids.size()) * 7 + 2);
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i)
            json += QLatin1Char(',');
        json += QString::number(ids[i]);
    }
    return json + QLatin1Char(']');
}

// Gives row i its artist, album and performer group numbers, with -1 for none. Numbers are handed
// out from 0 in order of first sight and are never taken back, so a patch can add groups but does
// not renumber old ones. The row's names and column values must be in place first, since both are
// read here.
void LibrarySearchIndex::assignGroups(size_t i, std::optional<qint64> browseArtistId)
{
    Row& row = rows[i];
    const Names rowNames = namesOf(i);
    row.artistGroup = -1;
    if (browseArtistId) {
        // The map's size before the insert is the next free number, which is also the place in
        // artistIds where the id is pushed. So artistIds[group] leads back to the browse artist.
        const auto [group, added] = artistGroups.try_emplace(*browseArtistId, int(artistGroups.size()));
        if (added)
            artistIds.push_back(*browseArtistId);
        row.artistGroup = group->second;
    }
    row.albumGroupNumber = !rowNames.albumGroup.empty()
        ? albumGroups.try_emplace(rowNames.albumGroup, int(albumGroups.size())).first->second
        : -1;
    // One performer per name key, as the browse artists group names: "Daft\tPunk" is "Daft Punk".
    std::string performerKey;
    // The ASCII routine is tried first; when it returns false, artistKey makes the key instead.
    if (!rowNames.performer.empty() && !SqlFunctions::asciiBrowseKeyInto(rowNames.performer, performerKey))
        performerKey = SqlFunctions::artistKey(rowNames.performer);
    row.performerGroup = !rowNames.performer.empty()
        ? performerGroups.try_emplace(std::move(performerKey), int(performerGroups.size())).first->second
        : -1;
    // Compares with the whole artist value, not the trimmed performer, and ignores ASCII case
    // only. A track without an artist is never a match, even if the headliner is empty too.
    row.headlinerIsPerformer = present(1, i) && asciiLowered(rowNames.headliner) == lower(1, i);
    artistGroupCount = int(artistGroups.size());
    albumGroupCount = int(albumGroups.size());
    performerGroupCount = int(performerGroups.size());
}

// Appends a value to column c and returns its number. It does not look for an equal value: build
// does that beforehand, while patch adds one each time, so after a patch two numbers may stand for
// the same text. The arrays lower, present, offsets and fold each gain one entry per call and must
// stay in step.
std::uint32_t LibrarySearchIndex::addValue(int c, std::optional<std::string_view> value)
{
    Column& column = columns[size_t(c)];
    const auto next = std::uint32_t(column.lower.size());
    column.present.push_back(value ? 1 : 0);
    // A null is stored as an empty text; present is what tells it from a value that really is
    // empty.
    column.lower.push_back(value ? asciiLowered(*value) : std::string());
    const std::string& lower = column.lower.back();
    // The search fold of ASCII is its lower case: only other text is folded and kept apart.
    const std::string* folded = &lower;
    if (std::any_of(lower.begin(), lower.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        if (std::string beyond = SqlFunctions::searchFolded(lower); beyond != lower)
            folded = &column.foldedBeyondAscii.emplace(next, std::move(beyond)).first->second;
    // The offset points at the NUL before the value, not at its first letter. With "abba" and
    // "cher", joined is NUL abba NUL cher and the offsets are 0 and 5. The leading NUL lets
    // columnHits look for a value's start as plain text.
    column.offsets.push_back(std::uint32_t(column.joined.size()));
    column.joined.push_back('\0');
    column.joined += *folded;
    // Counts the separator just written; the loop below adds the value's own bytes, so byteCounts
    // matches what joined holds.
    ++column.byteCounts[0];
    for (char c : *folded)
        ++column.byteCounts[static_cast<unsigned char>(c)];
    // Raised when a value has a NUL of its own, which would look like a separator, or when joined
    // has outgrown the 32-bit offsets. Once set, it stays set for the column.
    column.holdsNul |= folded->find('\0') != std::string::npos || column.joined.size() > UINT32_MAX;
    column.fold.push_back(SqlFunctions::compactFolded(*folded));
    return next;
}

// Reads every track, then the full-text terms, then derives groups and title order. The rows must
// be complete before the terms are read, because each term's document id is turned into a row
// number by indexOf.
LibrarySearchIndex LibrarySearchIndex::build(Connection& db, const QString& visibleSql, const QString& listedSql, bool covered)
{
    LibrarySearchIndex index;
    index.browseKeysCovered = covered;
    // Each distinct value once per column.
    std::array<std::unordered_map<std::string, std::uint32_t>, kColumnCount> dictionaries;
    // Null gets a number of its own in each column, made at the first null, so it never shares one
    // with an empty text.
    std::array<std::optional<std::uint32_t>, kColumnCount> nullValues;
    auto valueOf = [&](int c, std::optional<std::string_view> value) {
        if (!value) {
            if (!nullValues[size_t(c)])
                nullValues[size_t(c)] = index.addValue(c, std::nullopt);
            return *nullValues[size_t(c)];
        }
        // The key is the text as read, with its case: "Abba" and "ABBA" become two values even
        // though both lower to the same text. Their equal standing in sorting comes from
        // titleOrder.
        const auto found = dictionaries[size_t(c)].find(std::string(*value));
        if (found != dictionaries[size_t(c)].end())
            return found->second;
        const std::uint32_t added = index.addValue(c, value);
        dictionaries[size_t(c)].emplace(std::string(*value), added);
        return added;
    };
    // Number 0 stands for the empty name, here and in patch. New numbers come from
    // nameTexts.size(), so this relies on nameTexts already holding an entry at 0.
    std::unordered_map<std::string, std::uint32_t> nameNumbers{{std::string(), 0}};
    const auto nameOf = [&](std::string& text) {
        const auto [found, added] = nameNumbers.try_emplace(std::move(text), std::uint32_t(index.nameTexts.size()));
        if (added)
            index.nameTexts.push_back(found->first);
        return found->second;
    };
    // Row keeps a group number rather than the browse artist's id, so the ids wait here, one per
    // row, until assignGroups runs.
    std::vector<std::optional<qint64>> artistIdsRead;
    readRows(db, visibleSql, listedSql, QString(), {}, [&](ReadRow& read) {
        for (int c = 0; c < kColumnCount; ++c)
            index.columns[size_t(c)].valueOf.push_back(valueOf(c, read.values[size_t(c)]));
        index.rows.push_back(std::move(read.row));
        index.names.push_back({nameOf(read.names.headliner), nameOf(read.names.albumGroup), nameOf(read.names.albumTitle),
                               nameOf(read.names.performer)});
        index.years.push_back(read.year);
        artistIdsRead.push_back(read.browseArtistId);
    });
    // The full-text index's own terms per row, read through a vocabulary table in the connection's
    // temporary schema (a read-only connection may create it; a query_only one may not).
    std::unordered_map<std::string, std::vector<std::uint32_t>> postings;
    try {
        // The 'instance' kind yields one record per occurrence of a term, with the document's
        // rowid in doc. The table stays on the connection, hence IF NOT EXISTS for the next build.
        db.execute(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS temp.kavro_search_terms USING fts5vocab(main, 'tracks_fts', 'instance')"));
        Statement terms = db.prepare(QStringLiteral("SELECT doc, term FROM temp.kavro_search_terms"));
        while (terms.step()) {
            // A document whose id is not among the rows read is skipped.
            const qsizetype i = index.indexOf(terms.columnInt64(0));
            if (i < 0)
                continue;
            std::vector<std::uint32_t>& rows = postings[std::string(terms.optionalUtf8(1).value_or(std::string_view()))];
            // Drops a repeat that directly follows, as when a word occurs twice in one track.
            // Repeats further apart are removed by the sort and unique below.
            if (rows.empty() || rows.back() != std::uint32_t(i))
                rows.push_back(std::uint32_t(i));
        }
        // Set only after the last term was read. If anything throws before that, the partial
        // postings are dropped, so hasTerms is never set for a half-read list.
        index.hasTerms = true;
    } catch (const DatabaseError&) {
        postings.clear();
    }
    // The index's tokenizer folds case and Latin accents; the rest of search's fold (compatibility
    // forms, Greek marks, a full case fold) is made here, once per distinct term.
    std::unordered_map<std::string, std::vector<std::uint32_t>> folded;
    for (auto& [term, rows] : postings) {
        if (std::all_of(term.begin(), term.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            std::vector<std::uint32_t>& into = folded[term];
            into.insert(into.end(), rows.begin(), rows.end());
            continue;
        }
        // One term may yield several words, and several terms may yield the same word, so rows are
        // appended here and put in order later. Lists {1,4} and {4,9} that meet in one word become
        // {1,4,9}.
        SqlFunctions::eachSearchWord(term, [&](std::string_view word) {
            std::vector<std::uint32_t>& into = folded[std::string(word)];
            into.insert(into.end(), rows.begin(), rows.end());
        });
    }
    postings.clear();
    for (auto& [term, rows] : folded) {
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    }
    // Byte order of the terms is what lets rowsHoldingTerms find a word, or all words with a given
    // prefix, by binary search.
    std::vector<std::pair<std::string, std::vector<std::uint32_t>>> sorted(std::make_move_iterator(folded.begin()),
                                                                          std::make_move_iterator(folded.end()));
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    index.terms.reserve(sorted.size());
    index.termRowStarts.reserve(sorted.size() + 1);
    for (auto& [term, rows] : sorted) {
        index.terms.push_back(std::move(term));
        // All row lists lie end to end in termRows, and termRowStarts tells where each begins.
        // Lists {0,2} and {1} give termRows 0,2,1 and starts 0,2,3.
        index.termRowStarts.push_back(std::uint32_t(index.termRows.size()));
        index.termRows.insert(index.termRows.end(), rows.begin(), rows.end());
        // Swapping with an empty vector frees the list at once, so the lists and their copy in
        // termRows are not all held at the same time.
        std::vector<std::uint32_t>().swap(rows);
    }
    // One closing entry, so the end of the last term's list can be read as start k + 1 like the
    // others. With no terms it is the sole entry, 0.
    index.termRowStarts.push_back(std::uint32_t(index.termRows.size()));
    for (size_t i = 0; i < index.rows.size(); ++i)
        index.assignGroups(i, artistIdsRead[i]);
    // Ranks title values, not rows, so that comparing two tracks' titles later takes two lookups
    // instead of a text comparison.
    const std::vector<std::string>& titles = index.columns[0].lower;
    std::vector<std::uint32_t> byTitle(titles.size());
    for (size_t v = 0; v < byTitle.size(); ++v)
        byTitle[v] = std::uint32_t(v);
    std::sort(byTitle.begin(), byTitle.end(), [&](std::uint32_t a, std::uint32_t b) { return compareNoCase(titles[a], titles[b]) < 0; });
    index.titleOrder.resize(titles.size());
    std::uint32_t place = 0;
    for (size_t i = 0; i < byTitle.size(); ++i) {
        // The rank rises only when the text differs from the one before, so equal titles share it:
        // "Abba", "ABBA" and "Cher" get 0, 0 and 1.
        if (i > 0 && compareNoCase(titles[byTitle[i - 1]], titles[byTitle[i]]) != 0)
            ++place;
        index.titleOrder[byTitle[i]] = place;
    }
    return index;
}

// Takes row numbers and returns -1, 0 or 1 in compareNoCase's order.
int LibrarySearchIndex::compareTitles(size_t x, size_t y) const
{
    const std::uint32_t a = columns[0].valueOf[x];
    const std::uint32_t b = columns[0].valueOf[y];
    // Ranks cover the values known at build. A title added by patch has a number past titleOrder's
    // end, and then the texts themselves are compared; both ways give the same order, so they can
    // mix within one sort.
    if (a < titleOrder.size() && b < titleOrder.size())
        return titleOrder[a] == titleOrder[b] ? 0 : (titleOrder[a] < titleOrder[b] ? -1 : 1);
    return compareNoCase(columns[0].lower[a], columns[0].lower[b]);
}

// Brings the given ids up to date, along with tracks whose origin_track_id names one of them.
// False means the change cannot be taken in exactly; rows read before that point stay changed, so
// the index then has to be built anew. An empty list is true without a query.
bool LibrarySearchIndex::patch(Connection& db, const QString& visibleSql, const QString& listedSql, const std::vector<qint64>& ids)
{
    if (ids.empty())
        return true;
    const QString json = jsonIdArray(ids);
    std::vector<qint64> seen;
    bool exact = true;
    readRows(db, visibleSql, listedSql,
             QStringLiteral("WHERE t.id IN (SELECT value FROM json_each(?1)\n"
                            "  UNION SELECT id FROM tracks WHERE origin_track_id IN (SELECT value FROM json_each(?1)))"),
             {DatabaseValue(json)}, [&](ReadRow& read) {
                 // The query runs on to its end after a refusal, but further rows are ignored.
                 if (!exact)
                     return;
                 // When the index was built as covered, a visible track must have both a browse
                 // artist and a browse album; one that lacks either would break that promise.
                 if (browseKeysCovered && read.row.visible && (!read.browseArtistId || !read.hasBrowseAlbum)) {
                     exact = false;
                     return;
                 }
                 qsizetype i = indexOf(read.row.id);
                 if (i < 0) {
                     // Rows must stay sorted by id for indexOf, and inserting in the middle would
                     // shift the row numbers held in termRows. So new tracks may only go at the
                     // end: after ids 3 and 7, id 9 is appended and id 5 is refused.
                     if (!rows.empty() && read.row.id < rows.back().id) {
                         exact = false;
                         return;
                     }
                     i = qsizetype(rows.size());
                     rows.emplace_back();
                     names.emplace_back();
                     years.emplace_back();
                     // A placeholder to keep every column as long as rows; the loop below replaces
                     // it at once.
                     for (Column& column : columns)
                         column.valueOf.push_back(0);
                 }
                 // Every column gets a fresh value number, even if its text is unchanged. Values
                 // no longer used by a row remain, since numbers are positions and cannot be
                 // closed up.
                 for (int c = 0; c < kColumnCount; ++c)
                     columns[size_t(c)].valueOf[size_t(i)] = addValue(c, read.values[size_t(c)]);
                 rows[size_t(i)] = std::move(read.row);
                 // A name the row already had keeps its number (a play or a rating changes none), and a
                 // new one goes at the end: a patch re-reads a few rows, so no lookup of every text.
                 const NameIds before = names[size_t(i)];
                 const auto nameOf = [this](std::string& text, std::uint32_t had) {
                     if (text.empty())
                         return std::uint32_t(0);
                     if (nameTexts[had] == text)
                         return had;
                     nameTexts.push_back(std::move(text));
                     return std::uint32_t(nameTexts.size() - 1);
                 };
                 names[size_t(i)] = {nameOf(read.names.headliner, before.headliner),
                                     nameOf(read.names.albumGroup, before.albumGroup),
                                     nameOf(read.names.albumTitle, before.albumTitle),
                                     nameOf(read.names.performer, before.performer)};
                 years[size_t(i)] = read.year;
                 // Last, because it reads the names and column values just stored and writes into
                 // the row that was just replaced.
                 assignGroups(size_t(i), read.browseArtistId);
                 seen.push_back(rows[size_t(i)].id);
             });
    if (!exact)
        return false;
    // Both lists are needed: ids may hold deleted tracks that were not read, and seen may hold
    // dependent tracks that were not asked for.
    std::vector<qint64> changed = ids;
    changed.insert(changed.end(), seen.begin(), seen.end());
    std::sort(seen.begin(), seen.end());
    for (qint64 id : ids) {
        // Gone from tracks: the row stays as a tombstone, so row numbers keep their meaning.
        if (std::binary_search(seen.begin(), seen.end(), id))
            continue;
        if (const qsizetype i = indexOf(id); i >= 0) {
            // The id is kept so that the sort order holds and indexOf still finds the row. Column
            // values and names are left as they were, so removed is the mark to check.
            rows[size_t(i)] = Row{.id = id, .removed = true};
            years[size_t(i)].reset();
        }
    }
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    // The term lists are not touched by a patch, so for these tracks they still tell the state at
    // build. The ids pile up over successive patches, sorted and without repeats.
    staleTermIds.insert(staleTermIds.end(), changed.begin(), changed.end());
    std::sort(staleTermIds.begin(), staleTermIds.end());
    staleTermIds.erase(std::unique(staleTermIds.begin(), staleTermIds.end()), staleTermIds.end());
    return true;
}

// Tests one row against its current title, artist and album instead of the term lists, so it also
// works for rows named in staleTermIds. A null column is passed as absent.
bool LibrarySearchIndex::rowHoldsTerms(size_t row, const std::vector<std::pair<std::string, bool>>& terms) const
{
    std::array<std::optional<std::string_view>, 3> texts;
    for (int c = 0; c < 3; ++c)
        if (present(c, row))
            texts[size_t(c)] = lower(c, row);
    return SqlFunctions::searchHoldsTerms(terms, texts);
}

// Prepares the search text once in the forms columnHits compares: folded, folded after a space,
// and compacted.
LibrarySearchIndex::Needle LibrarySearchIndex::needle(const QString& text)
{
    Needle needle;
    needle.loose = BrowseSearchQueryParts::usesLooseContainsMatch(text);
    // Folded as the values are, so that a search of any length meets them alike.
    const QString folded = Text::searchFolded(text);
    needle.lower = folded.toStdString();
    needle.wordStart = ' ' + needle.lower;
    needle.key = BrowseSearchQueryParts::compactSearchKey(folded).toStdString();
    return needle;
}

// Returns one flag per value number of column c, not per row; a row's answer is the flag at its
// valueOf.
std::vector<char> LibrarySearchIndex::columnHits(int c, const Needle& needle) const
{
    const Column& column = columns[size_t(c)];
    std::vector<char> hits(column.lower.size(), 0);
    // A value whose compact form equals the needle's is a hit whichever way the text search below
    // goes.
    if (!needle.key.empty())
        for (size_t v = 0; v < hits.size(); ++v)
            if (column.fold[v] == needle.key)
                hits[v] = 1;
    const auto hit = [&](size_t v) { hits[v] = 1; };
    if (needle.lower.empty()) // a text that folds to nothing (only marks) contains nothing
        return hits;
    if (needle.loose) {
        eachValueContaining(c, needle.lower, hit);
    } else {
        // A strict needle must begin a value or follow a space: "run" hits "run away" and "long
        // run" but not "brunch", which a loose one would hit. The NUL here is the separator
        // addValue puts before each value.
        eachValueContaining(c, '\0' + needle.lower, hit);
        eachValueContaining(c, needle.wordStart, hit);
    }
    return hits;
}

// Flags the rows that hold every term, where a term marked as prefix is met by any word that
// starts with it. No terms at all leaves every row flagged. Rows changed since build are judged by
// their old words, and rows appended since then match no term.
std::vector<char> LibrarySearchIndex::rowsHoldingTerms(const std::vector<std::pair<std::string, bool>>& terms) const
{
    std::vector<char> holding(rows.size(), 1);
    std::vector<char> found(rows.size());
    for (const auto& [text, prefix] : terms) {
        std::fill(found.begin(), found.end(), 0);
        // Words sharing a prefix lie side by side in sorted order, so the walk starts at the first
        // and stops at the first that fails: "lov" takes in "love" and "lover". An exact term
        // matches one word at most.
        for (auto at = std::lower_bound(this->terms.begin(), this->terms.end(), text);
             at != this->terms.end() && (prefix ? at->starts_with(text) : *at == text); ++at)
        {
            const size_t k = size_t(at - this->terms.begin());
            for (std::uint32_t r = termRowStarts[k]; r < termRowStarts[k + 1]; ++r)
                found[termRows[r]] = 1;
        }
        // Each term narrows the result, while the words found for one prefix were joined in found;
        // that is why found is cleared for every term.
        for (size_t i = 0; i < holding.size(); ++i)
            holding[i] &= found[i];
    }
    return holding;
}

// Binary search, valid only while rows are sorted by id. Returns -1 for an unknown id, but a
// removed track is still found.
qsizetype LibrarySearchIndex::indexOf(qint64 id) const
{
    const auto found = std::lower_bound(rows.begin(), rows.end(), id, [](const Row& row, qint64 value) { return row.id < value; });
    return found != rows.end() && found->id == id ? found - rows.begin() : -1;
}

} // namespace kavro
