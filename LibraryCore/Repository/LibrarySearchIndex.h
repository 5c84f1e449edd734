// The searchable text of every track held in memory, so that a search's LIKE and compact-key
// clauses are answered by a scan of prepared strings instead of folding every row in SQL, and the
// grouped search can rank and count its matches without sorting them in SQL. Built on a reader by
// the first search after a commit; immutable once built, so any thread may read it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <QtGlobal>

namespace kavro {

class Connection;

struct LibrarySearchIndex {
    static constexpr int kColumnCount = 5; // title, artist, album, genre, composer

    struct Row {
        qint64 id = 0;
        std::optional<qint64> year;
        bool visible = false; // the browse visibility rule
        bool listed = false;  // visible and not hidden by import lineage
        std::array<bool, kColumnCount> present{};      // false for NULL
        std::array<std::string, kColumnCount> lower;   // SQLite's LOWER: ASCII letters only
        std::array<std::string, kColumnCount> fold;    // the compact fold of the column
        qint64 playCount = 0;
        std::optional<qint64> browseArtistId;
        std::string headliner;   // the browse artist's name
        std::string albumGroup;  // the grouped album list's group key; empty when the row has none
        std::string albumTitle;  // the grouped album list's title
        std::string performer;   // TRIM(artist)
        // Dense group numbers, so that grouping a search's matches is counting into arrays; -1 for
        // none: the browse artist, the album group key, LOWER(performer) (-1 when blank).
        int artistGroup = -1;
        int albumGroupNumber = -1;
        int performerGroup = -1;
        bool headlinerIsPerformer = false; // ba.name and the artist equal without ASCII case
        // The row's full-text terms as the index holds them (folded), each followed by '\x01' and
        // the whole led by one: "\x01song\x0142\x01".
        std::string terms;
    };

    // One text prepared for matching: SQLite's LIKE of the search's patterns and the compact key.
    struct Needle {
        bool loose = false;
        std::string lower;     // ASCII-lowered UTF-8
        std::string wordStart; // " " + lower
        std::string key;       // empty: no compact key (matches nothing)
    };

    std::vector<Row> rows; // by id
    bool hasTerms = false;  // the full-text terms could be read (not on a query_only connection)
    int artistGroupCount = 0;
    int albumGroupCount = 0;
    int performerGroupCount = 0;
    bool browseKeysCovered = false;

    // Reads every track in db's snapshot.
    static LibrarySearchIndex build(Connection& db, const QString& visibleSql, const QString& listedSql, bool covered);
    static Needle needle(const QString& text);
    // The LIKE and compact-key clauses of one text over the columns whose bit is set in mask
    // (bit 0 title ... bit 4 composer); the full-text clause is not part of it.
    static bool matches(const Row& row, const Needle& needle, unsigned mask);
    // The full-text pattern's terms (text, prefix) when every term is ASCII, so that the indexed
    // terms answer it as the full-text index would; none otherwise.
    static std::optional<std::vector<std::pair<std::string, bool>>> asciiTerms(const QString& pattern);
    // Whether the row holds every term (a prefix term as the start of one of its terms).
    static bool holdsTerms(const Row& row, const std::vector<std::pair<std::string, bool>>& terms);
    // The index of the row with this id, or -1.
    qsizetype indexOf(qint64 id) const;
};

// SQLite's NOCASE order: bytes compared with ASCII letters folded.
int compareNoCase(std::string_view a, std::string_view b);
std::string asciiLowered(std::string_view text);

} // namespace kavro
