// The searchable text of every track held in memory, so that a search's LIKE and compact-key
// clauses are answered by a scan of prepared strings instead of folding every row in SQL, and the
// grouped search can rank and count its matches without sorting them in SQL. Built on a reader once,
// then patched row by row for commits that change only tracks; a published index is never changed
// while another thread holds it.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace kavro {

class Connection;

struct LibrarySearchIndex {
    static constexpr int kColumnCount = 5; // title, artist, album, genre, composer

    // What the scans over every match read, kept small so that a pass over 100,000 rows stays in
    // cache (half a cache line a row); the texts live in the columns and in names, the years and
    // the browse artists' ids beside the rows.
    struct Row {
        qint64 id = 0;
        qint64 playCount = 0;
        // Dense group numbers, so that grouping a search's matches is counting into arrays; -1 for
        // none: the browse artist (none without one), the album group key, LOWER(performer) (-1
        // when blank).
        int artistGroup = -1;
        int albumGroupNumber = -1;
        int performerGroup = -1;
        bool visible = false; // the browse visibility rule
        bool listed = false;  // visible and not hidden by import lineage
        bool headlinerIsPerformer = false; // ba.name and the artist equal without ASCII case
        bool removed = false; // deleted since the build: never matches
    };

    // A row's names, each a number in nameTexts: a text is held once however many rows have it (an
    // album's twelve tracks, an artist's hundred), where four strings a row were half the index.
    struct NameIds {
        std::uint32_t headliner = 0;  // the browse artist's name
        std::uint32_t albumGroup = 0; // the grouped album list's group key; empty when the row has none
        std::uint32_t albumTitle = 0; // the grouped album list's title
        std::uint32_t performer = 0;  // TRIM(artist)
    };
    struct Names {
        const std::string& headliner;
        const std::string& albumGroup;
        const std::string& albumTitle;
        const std::string& performer;
    };

    // One searched column as its distinct values: a search tests each value once (an artist's
    // name once, not once per track) and the rows look their value's verdict up.
    struct Column {
        std::vector<std::uint32_t> valueOf; // per row
        std::vector<char> present;          // false for NULL
        std::vector<std::string> lower;     // SQLite's LOWER: ASCII letters only
        std::vector<std::string> fold;      // the compact fold of the value's search fold
        // The search fold of the values whose fold is not their lower case (beyond ASCII).
        std::unordered_map<std::uint32_t, std::string> foldedBeyondAscii;
        // The values as search matches them (SqlFunctions::searchFolded) in one buffer, each after a
        // NUL at its offset, so that a needle is found by one scan of the buffer rather than one
        // search per value.
        std::string joined;
        std::vector<std::uint32_t> offsets;
        bool holdsNul = false; // a value holds a NUL: the buffer cannot tell values apart
        // How often each byte occurs in joined, so that a needle is looked for by its rarest byte:
        // "song 4242" in "song 1" .. "song 99999" is found by its digits, not by every "s".
        std::array<std::uint32_t, 256> byteCounts{};
    };

    // One text prepared for matching: the text clauses (contains, or starts with and word start)
    // over the folded values, and the compact key.
    struct Needle {
        bool loose = false;
        std::string lower;     // the search fold (SqlFunctions::searchFolded), UTF-8
        std::string wordStart; // " " + lower
        std::string key;       // empty: no compact key (matches nothing)
    };

    std::vector<Row> rows; // by id
    std::vector<NameIds> names; // parallel to rows
    std::vector<std::string> nameTexts{std::string()}; // the first is the empty text
    std::vector<std::optional<qint64>> years; // parallel to rows
    std::vector<qint64> artistIds; // the browse artist's id by artistGroup
    std::array<Column, kColumnCount> columns;
    // Each title value's place in the case-blind title order, equal for values that compare
    // equal; values added by a patch have none and are compared as text.
    std::vector<std::uint32_t> titleOrder;
    // The full-text index's own terms, folded as search folds them (SqlFunctions::eachSearchWord), in byte order, each with the rows holding it
    // (ascending), so that a term or a prefix is a lookup rather than a scan of every row.
    std::vector<std::string> terms;
    // Term k's rows are termRows[termRowStarts[k]] up to termRows[termRowStarts[k + 1]]: one list for
    // all of them, not a list each (most terms, as a title's number, are on one row).
    std::vector<std::uint32_t> termRowStarts;
    std::vector<std::uint32_t> termRows;
    bool hasTerms = false;  // the full-text terms could be read (not on a query_only connection)
    // Rows patched since the build, ascending ids: their entries in terms are stale, so their own
    // texts answer for them.
    std::vector<qint64> staleTermIds;
    int artistGroupCount = 0;
    int albumGroupCount = 0;
    int performerGroupCount = 0;
    bool browseKeysCovered = false;
    // The group numbers by key, kept so that a patched row joins its group or opens a new one.
    std::unordered_map<qint64, int> artistGroups;
    std::unordered_map<std::string, int> albumGroups;
    std::unordered_map<std::string, int> performerGroups;

    // Reads every track in db's snapshot.
    static LibrarySearchIndex build(Connection& db, const QString& visibleSql, const QString& listedSql, bool covered);
    // Re-reads the rows of these ids and of the tracks imported from them (whose listing follows
    // theirs) from db's snapshot. False when a patch cannot keep the index exact (a new id below
    // the last, a visible row without browse keys in a covered index): rebuild instead.
    bool patch(Connection& db, const QString& visibleSql, const QString& listedSql, const std::vector<qint64>& ids);
    // Whether the row's title, artist and album hold every term, read from their texts.
    bool rowHoldsTerms(size_t row, const std::vector<std::pair<std::string, bool>>& terms) const;
    static Needle needle(const QString& text);
    // Per distinct value of column c: whether the LIKE or compact-key clause of the needle holds.
    std::vector<char> columnHits(int c, const Needle& needle) const;
    // Calls each(v) once for every present value v of column c whose folded text contains part.
    template <typename Each>
    void eachValueContaining(int c, std::string_view part, Each each) const;
    // Per row: whether it holds every term (a prefix term as the start of one of its terms).
    std::vector<char> rowsHoldingTerms(const std::vector<std::pair<std::string, bool>>& terms) const;
    // The index of the row with this id, or -1.
    qsizetype indexOf(qint64 id) const;

    // Fills the row's group numbers and performer flag from its names, columns and browse artist.
    void assignGroups(size_t i, std::optional<qint64> browseArtistId);
    // Whether the row's year is one of these.
    bool inYears(size_t row, const QList<int>& wanted) const
    {
        const std::optional<qint64>& year = years[row];
        return year && *year == int(*year) && wanted.contains(int(*year));
    }
    // Appends a value to column c (patched rows do not share values) and returns its number.
    std::uint32_t addValue(int c, std::optional<std::string_view> value);

    size_t at(const Row& row) const { return size_t(&row - rows.data()); }
    Names namesOf(size_t row) const
    {
        const NameIds& ids = names[row];
        return {nameTexts[ids.headliner], nameTexts[ids.albumGroup], nameTexts[ids.albumTitle], nameTexts[ids.performer]};
    }
    Names namesOf(const Row& row) const { return namesOf(at(row)); }
    bool present(int c, size_t row) const { return columns[size_t(c)].present[columns[size_t(c)].valueOf[row]]; }
    const std::string& lower(int c, size_t row) const { return columns[size_t(c)].lower[columns[size_t(c)].valueOf[row]]; }
    // compareNoCase of two rows' titles.
    int compareTitles(size_t x, size_t y) const;
    const std::string& fold(int c, size_t row) const { return columns[size_t(c)].fold[columns[size_t(c)].valueOf[row]]; }
    // Value v of column c as search matches it.
    const std::string& folded(int c, size_t v) const
    {
        const Column& column = columns[size_t(c)];
        const auto found = column.foldedBeyondAscii.find(std::uint32_t(v));
        return found != column.foldedBeyondAscii.end() ? found->second : column.lower[v];
    }
};

template <typename Each>
void LibrarySearchIndex::eachValueContaining(int c, std::string_view part, Each each) const
{
    const Column& column = columns[size_t(c)];
    const size_t count = column.offsets.size();
    if (part.empty() || column.holdsNul || part.find('\0', part.front() == '\0' ? 1 : 0) != std::string_view::npos) {
        // A part that is a value's start ("\0" + text) needs the buffer; without it, value by value.
        const bool atStart = !part.empty() && part.front() == '\0';
        const std::string_view text = atStart ? part.substr(1) : part;
        for (size_t v = 0; v < count; ++v)
            if (column.present[v] && (atStart ? folded(c, v).starts_with(text) : folded(c, v).find(text) != std::string::npos))
                each(v);
        return;
    }
    // The part's rarest byte is looked for with memchr and the part checked around it: not memmem
    // (it sets up a table per call, and a broad needle is found once in every value), nor a find
    // led by the first byte (a common one, as the NUL before every value, stops at every value).
    size_t anchor = 0;
    for (size_t k = 1; k < part.size(); ++k)
        if (column.byteCounts[static_cast<unsigned char>(part[k])] < column.byteCounts[static_cast<unsigned char>(part[anchor])])
            anchor = k;
    const char wanted = part[anchor];
    const char* const joined = column.joined.data();
    const size_t size = column.joined.size();
    size_t from = 0;
    size_t v = 0;
    while (from + part.size() <= size) {
        const void* found = std::memchr(joined + from + anchor, wanted, size - part.size() + 1 - from);
        if (!found)
            return;
        const size_t at = size_t(static_cast<const char*>(found) - joined) - anchor;
        if (std::memcmp(joined + at, part.data(), part.size()) != 0) {
            from = at + 1;
            continue;
        }
        while (v + 1 < count && column.offsets[v + 1] <= at)
            ++v;
        if (column.present[v])
            each(v);
        from = v + 1 < count ? column.offsets[v + 1] : size; // the value's other matches add nothing
    }
}

// Ids as one JSON array, bound for `id IN (SELECT value FROM json_each(?))`.
QString jsonIdArray(const std::vector<qint64>& ids);
// SQLite's NOCASE order: bytes compared with ASCII letters folded.
int compareNoCase(std::string_view a, std::string_view b);
std::string asciiLowered(std::string_view text);

} // namespace kavro
