#include "LibraryCore/PathInference/PathInferenceFormatWords.h"

#include "LibraryCore/PathInference/PathInferenceCommon.h"
#include "LibraryCore/Support/Text.h"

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
    const QString folded = Text::foldCaseAndDiacritics(Text::trimmed(inner));
    if (folded.isEmpty())
        return false;
    return std::any_of(formatOrQualityPatterns.begin(), formatOrQualityPatterns.end(),
                       [&](const Text::Regex& pattern) { return pattern.contains(folded); });
}

QString stripMalformedLeadingBracketGarbage(QStringView text)
{
    static const Text::Regex leadingClosers(u"^\\]+\\s*");
    return Text::trimmed(leadingClosers.replaceFirst(text, u""));
}

bool looksLikeGenreSceneBracketPrefix(QStringView inner)
{
    static const Text::Regex genreWords(
        u"\\b(?:rock|jazz|metal|pop|folk|soul|blues|country|classical|progressive|psybient|ambient|electronic|vocal|"
        u"hip[\\s-]?hop|techno|house|trance|dnb|drum\\s*&\\s*bass)\\b",
        Text::Regex::CaseInsensitive);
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
    if (words.size() >= 2)
        return characterCount(trimmedInner) < 81;
    return false;
}

QString stripLeadingGenreBracketPrefixes(QStringView text)
{
    QString current = Text::trimmed(text);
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
    static const Text::Regex trailingSquareBitDepth(u"\\s*\\[\\s*\\d{1,2}(?:\\s*bit(?:s)?)?\\s*\\]\\s*$",
                                                     Text::Regex::CaseInsensitive);
    QString current = Text::trimmed(text);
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
