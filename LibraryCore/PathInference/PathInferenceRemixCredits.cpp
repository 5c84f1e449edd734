/*
 * Reads remix credits and tempo notes from the end of a track title, and can cut them off. The
 * credit functions share one path: closing version brackets are peeled, the text before the remix
 * word in the last parenthesis is taken, and that raw credit is divided into performers and
 * remixer. Tempo reading peels brackets in a similar way and then falls back to a form set off by
 * a hyphen. Functions that find nothing return an empty optional, and the stripping ones return
 * the trimmed title.
 */
#include "LibraryCore/PathInference/PathInferenceRemixCredits.h"

#include "LibraryCore/PathInference/PathInferenceBrackets.h"
#include "LibraryCore/PathInference/PathInferenceCommon.h"
#include "LibraryCore/PathInference/PathInferenceTitleCredits.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::PathMetadataInference {

namespace {

using Text::Regex;

// Index of the "(" that closes with the text's final ")", counting parentheses only.
// A plain search would start at the first "(" of the title and let "Song (Live) (B Remix)"
// read "Live) (B" as the remixer; anchoring at the paired opener keeps the credit to the last bracket.
std::optional<qsizetype> openerOfFinalParenthesis(QStringView text)
{
    // White space after the last parenthesis is skipped, so callers need not trim first.
    qsizetype end = text.size();
    while (end > 0 && Text::isWhitespaceOrNewline(text[end - 1].unicode()))
        --end;
    if (end == 0 || text[end - 1] != u')')
        return std::nullopt;
    int depth = 0;
    // Walking backwards, the first character seen is the final ")", so the depth is at least 1
    // before any "(" is met. In "Song (A (B) Remix)" it rises to 2 and returns to 0 at the "("
    // before "A".
    for (qsizetype i = end - 1; i >= 0; --i) {
        if (text[i] == u')') {
            ++depth;
        } else if (text[i] == u'(' && --depth == 0) {
            return i;
        }
    }
    return std::nullopt;
}

// The pattern's match inside the title's final parenthesis (or a plain search when it has no pairing opener).
std::optional<Text::RegexMatch> trailingBracketMatch(const Regex& pattern, QStringView text)
{
    // The search starts at the opener, but positions in the match must still count from the start
    // of the text, because stripTrailingRemixSegments cuts with them.
    const auto opener = openerOfFinalParenthesis(text);
    return pattern.firstMatch(text, opener.value_or(0));
}

// The first " - " of the text outside every bracket.
std::optional<qsizetype> firstTopLevelSpacedHyphen(QStringView text)
{
    // A hyphen inside brackets belongs to a name or note: in "A (x - y) - B" the first one is
    // passed over and the second is returned.
    for (qsizetype at = text.indexOf(u" - "); at >= 0; at = text.indexOf(u" - ", at + 1)) {
        if (bracketDepth(text, at) == 0)
            return at;
    }
    return std::nullopt;
}

// The patterns that supply the digits allow up to three, so the lower limit does the real work by
// turning away 0.
std::optional<int> tempoInRange(QStringView digits)
{
    // \d also matches digits of other scripts; only ASCII decimals count.
    const auto value = integerValue(digits);
    if (!value || *value < 1 || *value > 999)
        return std::nullopt;
    return int(*value);
}

} // namespace

// --- Remix credits ---

QString titleTailForRemixCreditParsing(QStringView title)
{
    // "Rmix" and "Re-Mix" normalise to a text ending in " mix" and would be peeled as a version;
    // they name a remix as plainly as "Remix" does, so the tail stops there too.
    static const Regex remixWord(u"\\b(?:remix(?:es)?|rmx|rmix|re-mix)\\b", Regex::CaseInsensitive);
    QString tail = Text::trimmed(title);
    // Removes closing version brackets so that a remix bracket before them becomes the last one,
    // where the credit pattern looks. The remix test comes first, so that a remix bracket which
    // also counts as a version is not peeled away.
    while (const auto bracket = extractTrailingBracketCredit(tail)) {
        if (remixWord.contains(bracket->credit) || !isVersionDescriptorBracketText(bracket->credit))
            break;
        tail = Text::trimmed(bracket->core);
    }
    return tail;
}

std::optional<QString> extractTrailingRemixerCreditRawBeforeRemixWord(QStringView title)
{
    // A name and white space must precede the remix word, so a plain "(Remix)" gives no credit.
    static const Regex remixBracket(
        u"\\(\\s*(.+?)\\s+(?:Remix(?:es)?|Rmx|RMX|Rmix|Re-Mix|Re[\\s-]?Edit|Reedit)\\s*\\)\\s*$", Regex::CaseInsensitive);
    const auto match = trailingBracketMatch(remixBracket, titleTailForRemixCreditParsing(title));
    if (!match || !match->hasGroup(1))
        return std::nullopt;
    return Text::trimmed(match->captured(1));
}

// For "A & B - C" the left side lists performers and "C" is returned. Without "&" or a comma on
// the left, as in "A - C", the hyphen may be part of the credit, so all of it is kept.
QString remixerOnlyFromParenPerformerSeparator(QStringView rawCredit)
{
    const QString credit = Text::trimmed(rawCredit);
    const auto separator = firstTopLevelSpacedHyphen(credit);
    if (!separator)
        return credit;
    const QString left = Text::trimmed(QStringView(credit).left(*separator));
    // The 3 is the length of the " - " separator.
    const QString right = Text::trimmed(QStringView(credit).mid(*separator + 3));
    if (!right.isEmpty() && (left.contains(u'&') || left.contains(u',')))
        return right;
    return credit;
}

std::optional<QString> trailingRemixerCredit(QStringView title)
{
    const auto raw = extractTrailingRemixerCreditRawBeforeRemixWord(title);
    if (!raw)
        return std::nullopt;
    const QString remixer = stripLeadingCollaborationAmpersand(remixerOnlyFromParenPerformerSeparator(*raw));
    if (remixer.isEmpty())
        return std::nullopt;
    return remixer;
}

// Complements remixerOnlyFromParenPerformerSeparator by returning the left side, but insists on
// "&": "Song (A & B - C Remix)" gives "A & B", while "A, B - C" gives a remixer and no performers
// here.
std::optional<QString> extractTrailingRemixPerformersRaw(QStringView title)
{
    const auto raw = extractTrailingRemixerCreditRawBeforeRemixWord(title);
    if (!raw)
        return std::nullopt;
    const QString credit = Text::trimmed(*raw);
    const auto separator = firstTopLevelSpacedHyphen(credit);
    if (!separator)
        return std::nullopt;
    const QString performers = Text::trimmed(QStringView(credit).left(*separator));
    if (performers.isEmpty() || !performers.contains(u'&'))
        return std::nullopt;
    return performers;
}

std::optional<QStringList> trailingRemixPerformerNames(QStringView title)
{
    const auto performers = extractTrailingRemixPerformersRaw(title);
    if (!performers)
        return std::nullopt;
    const QStringList names = parseFeaturedCollaborationNameList(*performers);
    // A list that parses to a single name is not a group of performers and counts as no result.
    if (names.size() < 2)
        return std::nullopt;
    return names;
}

// Looks at the whole title, not just its end, and needs no name, so "(Remix)" counts. Edit words
// such as "Re-Edit" do not, unlike in the credit pattern.
bool titleContainsRemixCreditParen(QStringView title)
{
    static const Regex remixInParenthesis(u"\\([^)]*\\b(?:remix(?:es)?|rmx|rmix|re[\\s-]?mix)\\b[^)]*\\)",
                                          Regex::CaseInsensitive);
    return remixInParenthesis.contains(title);
}

QString stripTrailingRemixSegments(QStringView title)
{
    static const Regex removableRemixBracket(
        u"\\s*\\(\\s*.+?\\s+(?:Remix(?:es)?|Rmx|RMX|Rmix|Re-Mix|Re[\\s-]?Edit|Reedit)\\s*\\)\\s*$", Regex::CaseInsensitive);
    QString text = Text::trimmed(title);
    // Each pass removes the last remix bracket, so "Song (A Remix) (B Remix)" ends as "Song".
    // Version brackets are not peeled here: one standing after the remix bracket stops the loop at
    // once. A title made only of a remix bracket becomes empty.
    while (const auto match = trailingBracketMatch(removableRemixBracket, text)) {
        // An empty match would leave the text unchanged and repeat forever.
        if (match->end <= match->start)
            break;
        text = Text::trimmed(text.left(match->start) + text.mid(match->end));
    }
    return text;
}

// --- Tempo ---

QString normalizeTitleCoreAfterBPMPeel(QStringView text)
{
    QString core = Text::trimmed(text);
    // Loops because several dashes can be left at the end; hyphen, en dash and em dash are treated
    // alike.
    while (core.endsWith(u'-') || core.endsWith(u'\u2013') || core.endsWith(u'\u2014'))
        core = Text::trimmed(QStringView(core).chopped(1));
    return core;
}

std::optional<TempoAnnotation> parseDashSeparatedBPMAnnotation(QStringView title)
{
    // The first group is greedy, so the last fitting hyphen separates the tempo: "A - B - 128 bpm"
    // keeps "A - B" as its core in the bare form.
    static const Regex bracketedForm(u"^(.*)\\s+-\\s*\\(\\s*(\\d{1,3})\\s*bpm\\s*\\)\\s*$", Regex::CaseInsensitive);
    static const Regex bareForm(u"^(.*)\\s+-\\s*(\\d{1,3})\\s*bpm\\s*$", Regex::CaseInsensitive);
    const QString text = Text::trimmed(title);
    for (const Regex* form : {&bracketedForm, &bareForm}) {
        const auto match = form->firstMatch(text);
        if (!match || !match->hasGroup(1) || !match->hasGroup(2))
            continue;
        const auto bpm = tempoInRange(match->captured(2));
        const QString core = Text::trimmed(match->captured(1));
        // A tempo out of range or an empty core lets the next form try before giving up.
        if (bpm && !core.isEmpty())
            return TempoAnnotation{core, *bpm};
    }
    return std::nullopt;
}

// Walks back over version brackets until one holds a tempo. Brackets peeled on the way are not
// part of the returned core.
std::optional<TempoAnnotation> titleBPMAnnotation(QStringView title)
{
    QString text = Text::trimmed(title);
    if (text.isEmpty())
        return std::nullopt;
    while (const auto bracket = extractTrailingBracketCredit(text)) {
        if (const auto bpm = parseBPMAnnotationValue(bracket->credit)) {
            const QString core = normalizeTitleCoreAfterBPMPeel(bracket->core);
            // A title that is nothing but a tempo gives no result, since no name would be left.
            if (core.isEmpty())
                return std::nullopt;
            return TempoAnnotation{core, *bpm};
        }
        if (!isVersionDescriptorBracketText(bracket->credit))
            break;
        text = Text::trimmed(bracket->core);
    }
    // Works on the peeled text, so a tempo after a hyphen is found even when version brackets
    // followed it.
    return parseDashSeparatedBPMAnnotation(text);
}

} // namespace kavro::PathMetadataInference
