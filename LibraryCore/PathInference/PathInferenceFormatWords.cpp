/*
 * Bracket text and album names are sorted into format marks, genre or scene tags and real names by
 * matching word patterns. The two format tests differ in strictness:
 * looksLikeFormatOrQualityBracket is satisfied by how the text begins, whereas
 * isFormatOrQualityTagOnly needs every word to be a mark. The genre test asks the looser one
 * first, so a format bracket is not taken for a genre, and stripLeadingGenreBracketPrefixes
 * repeats the genre test for each leading bracket. The patterns are static and shared between
 * calls.
 */
#include "LibraryCore/PathInference/PathInferenceFormatWords.h"

#include "LibraryCore/PathInference/PathInferenceCommon.h"
#include "LibraryCore/Support/Text.h"

#include <algorithm>
#include <array>

namespace kavro::PathMetadataInference {

bool looksLikeFormatOrQualityBracket(QStringView inner)
{
    // Searched in order, case-sensitively, in the folded text.
    static const std::array<Text::Regex, 16> formatOrQualityPatterns{
        Text::Regex(u"^flac\\b"),
        Text::Regex(u"^mp3\\b"),
        Text::Regex(u"^mp3@"),
        Text::Regex(u"^wma\\b"),
        Text::Regex(u"^\\d{2,3}$"),
        Text::Regex(u"^\\d{1,2}cd\\b"),
        Text::Regex(u"^\\d+cd$"),
        Text::Regex(u"^dvd\\b"),
        Text::Regex(u"^vinyl\\b"),
        Text::Regex(u"^24-?\\d{2}"),
        Text::Regex(u"^\\d+-\\d{2}$"),
        Text::Regex(u"^\\d+bit"),
        Text::Regex(u"^aac\\b"),
        Text::Regex(u"^ape\\b"),
        Text::Regex(u"^wv\\b"),
        Text::Regex(u"^\\d+kbps"),
    };
    // The first character each pattern needs ("0" stands for any decimal digit, which may lie outside
    // ASCII): patterns that cannot match the folded text's first character are skipped.
    static constexpr char16_t firstCharacters[16] = {u'f', u'm', u'm', u'w', u'0', u'0', u'0', u'd',
                                                     u'v', u'2', u'0', u'0', u'a', u'a', u'w', u'0'};
    // Folding lowers the case, which lets the lower-case patterns above match "FLAC" as well.
    const QString folded = Text::foldCaseAndDiacritics(Text::trimmed(inner));
    if (folded.isEmpty())
        return false;
    const char16_t first = folded.front().unicode();
    const bool firstMayBeDigit = first >= 0x80 || (first >= u'0' && first <= u'9');
    for (std::size_t i = 0; i < formatOrQualityPatterns.size(); ++i) {
        // "24-96" starts with "2", so both the digit patterns and the "24" pattern are tried, and
        // the latter matches. firstCharacters must stay in step with the pattern array, or a
        // pattern would be skipped wrongly.
        const bool mayMatch = firstCharacters[i] == u'0' ? firstMayBeDigit : first == firstCharacters[i];
        if (mayMatch && formatOrQualityPatterns[i].contains(folded))
            return true;
    }
    return false;
}

bool isFormatOrQualityTagOnly(QStringView inner)
{
    // Words that are names elsewhere ("LP", "Opus") are left out on purpose.
    static const Text::Regex mark(
        u"^(?:flac|mp3|aac|alac|wav|aiff?|ape|wv|wma|ogg|m4a|dsd(?:64|128|256)?|dsf|sacd|mqa|lossless|hi-?res"
        u"|cd|cdrip|web|webrip|web-dl|vinyl|vinylrip|rip|\\d{1,2}cd"
        u"|mp3@\\d{2,3}|v[0-2]|(?:64|96|128|160|192|224|256|320)k?|\\d{2,3}(?:kbps|kbit/?s|kb/s)"
        u"|(?:8|16|24|32)-?bits?|(?:44|48|88|96|176|192)(?:[.,]\\d)?khz"
        u"|(?:16|24|32)(?:-?bits?)?[-/](?:44|48|88|96|176|192)(?:[.,]\\d)?(?:khz)?)$");
    // "320 kbps" and "24 bit" are one mark each.
    static const Text::Regex spacedUnit(u"(\\d)\\s+(kbps|kbit/?s|kb/s|khz|bits?)\\b");
    static const Text::Regex separators(u"[\\s,+|_]+");
    // This must come before the split, which would otherwise leave "kbps" as a token of its own
    // that is no mark.
    const QString folded = spacedUnit.replaceAll(Text::foldCaseAndDiacritics(Text::trimmed(inner)), u"$1$2");
    const QStringList tokens = separators.split(folded);
    // Stays false for empty text or lone separators, so these do not count as a format tag.
    bool any = false;
    for (const QString& token : tokens) {
        // A lone "/" or "-" between marks ("24 Bit / 192 kHz") separates them.
        if (token.isEmpty() || token == u"/" || token == u"-")
            continue;
        any = true;
        // The whole token is tried before its hyphen pieces because "24-96" and "web-dl" are marks
        // only when whole: "24" and "dl" alone are not.
        if (mark.matches(token))
            continue;
        // "WEB-FLAC", "CD-MP3": marks joined by hyphens.
        const QStringList pieces = token.split(u'-');
        if (pieces.size() < 2 || !std::all_of(pieces.cbegin(), pieces.cend(), [](const QString& piece) {
                return !piece.isEmpty() && mark.matches(piece);
            }))
            return false;
    }
    return any;
}

QString stripMalformedLeadingBracketGarbage(QStringView text)
{
    static const Text::Regex leadingClosers(u"^\\]+\\s*");
    // Only a closer in the very first position starts the removal: "]] Album" becomes "Album".
    if (!text.startsWith(u']'))
        return Text::trimmed(text);
    return Text::trimmed(leadingClosers.replaceFirst(text, u""));
}

bool looksLikeGenreSceneBracketPrefix(QStringView inner)
{
    static const Text::Regex genreWords(
        u"\\b(?:rock|jazz|metal|pop|folk|soul|blues|country|classical|progressive|psybient|ambient|electronic|vocal|"
        u"hip[\\s-]?hop|techno|house|trance|dnb|drum\\s*&\\s*bass)\\b",
        Text::Regex::CaseInsensitive);
    // Comes first because the later rules are broad: "FLAC, 24bit" has a comma and would otherwise
    // pass as a genre list.
    if (looksLikeFormatOrQualityBracket(inner))
        return false;
    const QString trimmedInner = Text::trimmed(inner);
    if (trimmedInner.isEmpty())
        return false;
    if (trimmedInner.contains(u','))
        return true;
    if (genreWords.contains(trimmedInner))
        return true;
    const QStringList words = trimmedInner.split(u' ', Qt::SkipEmptyParts);
    // Two or more words pass without any known genre word if they stay within 80 characters. A
    // single word outside the list, such as "Remaster", is refused.
    if (words.size() >= 2)
        return characterCount(trimmedInner) < 81;
    return false;
}

QString stripLeadingGenreBracketPrefixes(QStringView text)
{
    QString current = Text::trimmed(text);
    // Each round removes a whole bracket, so the loop ends: "[Jazz, Fusion] [Deep House] Name"
    // becomes "Name". It stops at an unclosed bracket or one that is no genre tag, so "[FLAC]
    // Name" is unchanged. Text made only of such tags ends up empty.
    while (current.startsWith(u'[')) {
        const qsizetype closer = current.indexOf(u']', 1);
        if (closer < 0)
            break;
        if (!looksLikeGenreSceneBracketPrefix(QStringView(current).mid(1, closer - 1)))
            break;
        current = Text::trimmed(QStringView(current).mid(closer + 1));
    }
    return current;
}

QString albumCoreNameStrippingCommonFormatAnnotations(QStringView text)
{
    static const Text::Regex trailingParenBitDepth(u"\\s*\\(\\s*\\d{1,2}\\s*bit(?:s)?\\s*\\)\\s*$",
                                                    Text::Regex::CaseInsensitive);
    // The word "bit" is optional in square brackets but required in round ones, so "Album [24]" is
    // shortened and "Album (24)" is not. Two digits at most keep a year such as "[1999]" in place.
    static const Text::Regex trailingSquareBitDepth(u"\\s*\\[\\s*\\d{1,2}(?:\\s*bit(?:s)?)?\\s*\\]\\s*$",
                                                     Text::Regex::CaseInsensitive);
    QString current = Text::trimmed(text);
    // Repeats because annotations can be stacked in either order: "Album [24] (24 bit)" loses the
    // round one first, then the square one.
    while (!current.isEmpty()) {
        std::optional<Text::RegexMatch> match = trailingParenBitDepth.firstMatch(current);
        if (!match)
            match = trailingSquareBitDepth.firstMatch(current);
        if (!match)
            break;
        current = Text::trimmed(QStringView(current).left(match->start));
    }
    return current;
}

} // namespace kavro::PathMetadataInference
