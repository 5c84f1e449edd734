// Bracket depth and artist-title split checks that the file-name parsers and title-credit readers
// rest on. Part of the stateless PathMetadataInference namespace; pure, callable from any thread.
// Positions are UTF-16 offsets into the text; "characters" are user-perceived characters.
#pragma once

#include <optional>
#include <QSet>
#include <QString>
#include <QStringView>

namespace kavro::PathMetadataInference {

// "(" "[" "{" and the full-width / CJK forms （ 【 ［ ｛; any closer closes any opener.
const QSet<QChar>& trailingBracketOpeners();
// ")" "]" "}" and ） 】 ］ ｝.
const QSet<QChar>& trailingBracketClosers();
// Tests on one user-perceived character.
bool isTrailingBracketOpener(QStringView character);
bool isTrailingBracketCloser(QStringView character);
// The upper-case Roman numerals I to XX.
const QSet<QString>& albumPartRomanSuffixes();

// Depth of the characters before `position`; a stray closer never takes it below 0.
int bracketDepth(QStringView text, qsizetype position);
// Net balance of the whole text; -1 at the first excess closer, positive for unclosed openers.
int bracketDepthImbalance(QStringView text);
// The first "-" not inside parentheses (only "(" and ")" count here).
std::optional<qsizetype> firstHyphenIndexOutsideBalancedParentheses(QStringView text);
// The trimmed text has a " - " outside every bracket.
bool containsArtistTitleSpacedSeparator(QStringView text);
// Drops a trailing "-FLAC" / "-web" style tag (2 to 6 ASCII letters, one case).
QString stripTrailingSceneTag(QStringView text);

// The text is only a track index ("7", "07", "012"; not "12").
bool looksLikeBareTrackIndexArtistSlot(QStringView text);
// The text is a vinyl side index such as "A1" or "d12".
bool looksLikeVinylSideOrDiscTrackIndex(QStringView text);
// The text is an album-part label ("II", "12", "Part 3", "pt. IV") rather than a song title.
bool looksLikeRomanNumeralOrAlbumPartTitle(QStringView text);
// A proposed artist / title split of a file name is credible; `usedTightHyphen` when it was split at a bare "-".
bool isPlausibleArtistTitleStemSplit(QStringView artist, QStringView title, bool usedTightHyphen);

} // namespace kavro::PathMetadataInference
