// SQL functions of our own, installed on every connection the library opens.
//   kavro_canonical_tag(tags_json, member): a top-level member of the canonical-tags JSON as text,
//   trimmed of spaces, NULL when blank, absent, JSON null, or when the text is not valid JSON; the
//   same as NULLIF(TRIM(JSON_EXTRACT(CASE WHEN JSON_VALID(t) THEN t END, '$.' || member)), '') for
//   string members, in one pass and without building a JSON tree (the browse lists read it per row).
//   kavro_compact_fold(text): the search's compact fold, the same text as the eleven nested REPLACEs
//   over LOWER(COALESCE(text, '')) that the literal search predicate writes out (ASCII-only LOWER,
//   as SQLite's), at a small fraction of the cost; for ranking rows that are already matched.
//   kavro_search_fold(text): Text::searchFolded of the text; NULL for NULL.
//   kavro_folded_equals(text, folded), kavro_folded_contains(text, folded), kavro_folded_starts(text, folded):
//   kavro_search_fold(text) = folded, INSTR(kavro_search_fold(text), folded) > 0 and
//   SUBSTR(kavro_search_fold(text), 1, LENGTH(folded)) = folded, NULL when either is NULL, without making the fold.
//   kavro_search_compact(text): searchCompactFolded of the text; NULL for NULL.
//   kavro_search_words(pattern, title, artist, album): searchHoldsTerms of the full-text pattern's
//   terms over the three texts, 1 or 0 (NULL for a NULL pattern).
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>
#include <string>
#include <string_view>

struct sqlite3;

namespace kavro::SqlFunctions {

// Throws DatabaseError when SQLite refuses a registration.
void install(sqlite3* db);

// What kavro_compact_fold answers for a non-NULL text.
std::string compactFolded(std::string_view text);
// Text::searchFolded of UTF-8 text, as UTF-8 (plain ASCII lower-cased without the round trip): what
// a search's text and a row's values are matched as, whatever the search's length.
std::string searchFolded(std::string_view text);
// The compact fold of the search fold: the compact key a search's text meets a value by.
std::string searchCompactFolded(std::string_view text);

// A search's terms: each word, and whether it is a prefix (else a whole word).
using SearchTerms = std::vector<std::pair<std::string, bool>>;
// The terms of a full-text pattern as the search writes it: "word"* (a prefix) or "word" (whole).
SearchTerms searchTerms(std::string_view pattern);
// The words of a text as search reads them: the text folded by Text::searchFolded and cut at every
// character that is no letter, digit, mark or private-use character.
void eachSearchWord(std::string_view text, const std::function<void(std::string_view)>& each);
// Whether every term is one of the texts' words (a prefix term: the start of one); false for no terms.
bool searchHoldsTerms(const SearchTerms& terms, std::span<const std::optional<std::string_view>> texts);

// What kavro_artist_key and kavro_album_key answer for a non-NULL text.
std::string artistKey(std::string_view text);
std::string albumKey(std::string_view text);
// Both keys of a plain ASCII text, written to out without a new string: false (out unspecified) for
// a text with a byte beyond ASCII.
bool asciiBrowseKeyInto(std::string_view text, std::string& out);

// SQLite's TRIM(x) with one argument: spaces only, nothing else.
std::string_view sqlTrimmed(std::string_view text) noexcept;

// What kavro_canonical_tag answers for each member, in one pass over the text; values[i] is the
// answer for members[i]. Member names are compared byte for byte.
void readCanonicalTagMembers(std::string_view tags, std::span<const std::string_view> members,
                             std::span<std::optional<std::string>> values);

} // namespace kavro::SqlFunctions
