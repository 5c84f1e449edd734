/*
 * Turns differing spellings of featuring, versus and remix credits into one by running regex
 * rewrites over the text. A title passes four steps, each taking the previous step's output; a
 * remixer credit passes the remix step alone. The bracketed feat and versus steps share tables
 * that pair each opening bracket with each marker pattern. The public entry points trim first, and
 * the two that return an optional also report "nothing to fix" by comparing with the trimmed text.
 */
#include "LibraryCore/Metadata/MetadataCreditPhraseNormalizer.h"

#include <array>
#include <vector>

#include "LibraryCore/Support/Text.h"

namespace kavro::MetadataCreditPhraseNormalizer {

namespace {

using Text::Regex;

// The ASCII openers, then the full-width and East Asian ones, in the order the steps try them.
constexpr std::array<QStringView, 7> kCreditBracketOpeners{u"(", u"[", u"{", u"\uFF08", u"\u3010", u"\uFF3B", u"\uFF5B"};

// A rewrite of one pattern over the whole text.
struct CreditRewrite {
    Regex pattern;
    QString replacement;
};

// "(" + the opener as a literal + ")" + the rest, one rewrite per opener in opener order.
std::vector<CreditRewrite> creditRewritesAfterOpeners(const std::vector<std::pair<QString, QString>>& tails,
                                                      unsigned options = Regex::CaseInsensitive)
{
    // The opener is capture group 1, so "$1" in a replacement puts back whichever bracket matched.
    // For "(" the versus tail turns "( versus X)" into "(vs. X)"; the white space after the
    // bracket is dropped because it lies outside the group.
    std::vector<CreditRewrite> rewrites;
    for (const QStringView opener : kCreditBracketOpeners) {
        // The three ASCII openers are regex metacharacters and need the backslash; the others
        // stand for themselves.
        const QString literal = (opener.at(0).unicode() < 0x80 ? QStringLiteral("\\") : QString()) + opener.toString();
        for (const auto& [tail, replacement] : tails)
            rewrites.push_back({Regex(u'(' + literal + u')' + tail, options), replacement});
    }
    return rewrites;
}

QString rewriteAll(QStringView text, const std::vector<CreditRewrite>& rewrites)
{
    QString result = text.toString();
    // Each rewrite works on the result of the one before, so list order matters when two patterns
    // could match the same place.
    for (const CreditRewrite& rewrite : rewrites)
        result = rewrite.pattern.replaceAll(result, rewrite.replacement);
    return result;
}

QString normalizedCreditPipeline(QStringView trimmed)
{
    // Reads from the inside out: the bracket is added first, then lead-ins, then remix words.
    // "Song ft. X vs Y RMX" becomes "Song (Feat. X vs Y RMX)" and finally "Song (Feat. X vs Y
    // Remix)"; "vs" stays, as it does not follow a bracket.
    return normalizeRemixAbbreviations(normalizeVsLeadIns(normalizeFeatLeadIns(normalizeUnparenthesizedFeatTail(trimmed))));
}

// The trimmed text normalised, or nothing when it is blank or comes out the same.
std::optional<QString> normalizedIfChanged(QStringView text, QString (*normalize)(QStringView))
{
    const QString trimmed = Text::trimmed(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    QString normalized = normalize(trimmed);
    // The comparison is with the trimmed text, so a title whose only flaw is outer white space
    // yields nothing here.
    if (normalized == trimmed)
        return std::nullopt;
    return normalized;
}

} // namespace

QString normalizeUnparenthesizedFeatTail(QStringView text)
{
    // The lazy first group stops at the earliest marker: "A ft. B feat. C" gives head "A" and tail
    // "B feat. C".
    static const Regex featTail(uR"(^(.+?)\s+(feat\.|ft\.|ft|featuring)\s+(.+)$)", Regex::CaseInsensitive);
    const QString trimmed = Text::trimmed(text);
    if (trimmed.isEmpty() || trimmed.contains(u'(') || trimmed.contains(u'[') || trimmed.contains(u'{'))
        return text.toString();
    const std::optional<Text::RegexMatch> match = featTail.firstMatch(trimmed);
    // Four groups are the whole match plus the three in the pattern.
    if (!match || match->groups.size() < 4 || !match->hasGroup(1) || !match->hasGroup(3))
        return text.toString();
    const QString head = Text::trimmed(match->captured(1));
    const QString tail = Text::trimmed(match->captured(3));
    if (head.isEmpty() || tail.isEmpty())
        return text.toString();
    return head + QStringLiteral(" (Feat. ") + tail + u')';
}

QString normalizeFeatLeadIns(QStringView text)
{
    // "feat." and "Feat." are both the credit's spelling already: a correct title is never re-cased.
    static const std::vector<CreditRewrite> rewrites = creditRewritesAfterOpeners(
        {
            {QStringLiteral(R"(\s*(?:(?i:ft\.|ft|featuring)|FEAT\.|FEAT|Feat(?!\.)|feat(?!\.))\s+)"), QStringLiteral("$1Feat. ")},
            {QStringLiteral(R"(\s*(?i:feat\.|ft\.)(?=\S))"), QStringLiteral("$1Feat. ")},
            {QStringLiteral(R"(\s*(?i:featuring)(?=\S))"), QStringLiteral("$1Feat. ")},
        },
        Regex::None);
    // The patterns run case-sensitively except inside "(?i:...)", which keeps "(feat. X)" as it
    // is. The second and third tails handle a marker joined to the name: "(ft.X)" becomes "(Feat.
    // X)".
    return rewriteAll(text, rewrites);
}

QString normalizeVsLeadIns(QStringView text)
{
    static const std::vector<CreditRewrite> rewrites = creditRewritesAfterOpeners({
        {QStringLiteral(R"(\s*(versus|vs\.?|vs)\s+)"), QStringLiteral("$1vs. ")},
    });
    return rewriteAll(text, rewrites);
}

QString normalizeRemixAbbreviations(QStringView text)
{
    static const std::vector<CreditRewrite> rewrites = [] {
        std::vector<CreditRewrite> list;
        for (const QStringView pattern : {QStringView(uR"(\bRe-Mix\b)"), QStringView(uR"(\bRMX\b)"), QStringView(uR"(\bRmix\b)")})
            list.push_back({Regex(pattern, Regex::CaseInsensitive), QStringLiteral("Remix")});
        return list;
    }();
    // Word boundaries protect longer words: "Club rmx" becomes "Club Remix", while "RMXed" stays.
    return rewriteAll(text, rewrites);
}

std::optional<QString> normalizedTitleIfChanged(QStringView title)
{
    return normalizedIfChanged(title, normalizedCreditPipeline);
}

std::optional<QString> normalizedRemixerIfChanged(QStringView remixer)
{
    // Only remix words are touched, so "DJ ft. X" yields nothing here.
    return normalizedIfChanged(remixer, normalizeRemixAbbreviations);
}

QString canonicalTitleCandidateForStemSplit(QStringView title)
{
    const QString trimmed = Text::trimmed(title);
    if (trimmed.isEmpty())
        return title.toString();
    // "Song ft. X" and "Song (Feat. X)" both give "Song (Feat. X)", so they compare as equal.
    return normalizedCreditPipeline(trimmed);
}

} // namespace kavro::MetadataCreditPhraseNormalizer
