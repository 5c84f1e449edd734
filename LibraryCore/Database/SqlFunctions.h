// SQL functions of our own, installed on every connection the library opens.
//   kavro_canonical_tag(tags_json, member): a top-level member of the canonical-tags JSON as text,
//   trimmed of spaces, NULL when blank, absent, JSON null, or when the text is not valid JSON; the
//   same as NULLIF(TRIM(JSON_EXTRACT(CASE WHEN JSON_VALID(t) THEN t END, '$.' || member)), '') for
//   string members, in one pass and without building a JSON tree (the browse lists read it per row).
//   kavro_compact_fold(text): the search's compact fold, the same text as the eleven nested REPLACEs
//   over LOWER(COALESCE(text, '')) that the literal search predicate writes out (ASCII-only LOWER,
//   as SQLite's), at a small fraction of the cost; for ranking rows that are already matched.
//   kavro_case_fold(text): Text::foldCase of the text (Unicode's default case fold, beyond ASCII);
//   NULL for NULL.
//   kavro_folded_equals(text, folded), kavro_folded_contains(text, folded): kavro_case_fold(text) = folded
//   and INSTR(kavro_case_fold(text), folded) > 0, NULL when either is NULL, without making the fold.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

struct sqlite3;

namespace kavro::SqlFunctions {

// Throws DatabaseError when SQLite refuses a registration.
void install(sqlite3* db);

// What kavro_compact_fold answers for a non-NULL text.
std::string compactFolded(std::string_view text);

// What kavro_artist_key and kavro_album_key answer for a non-NULL text.
std::string artistKey(std::string_view text);
std::string albumKey(std::string_view text);

// SQLite's TRIM(x) with one argument: spaces only, nothing else.
std::string_view sqlTrimmed(std::string_view text) noexcept;

// What kavro_canonical_tag answers for each member, in one pass over the text; values[i] is the
// answer for members[i]. Member names are compared byte for byte.
void readCanonicalTagMembers(std::string_view tags, std::span<const std::string_view> members,
                             std::span<std::optional<std::string>> values);

} // namespace kavro::SqlFunctions
