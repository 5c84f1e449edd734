/*
 * Decides whether the bracket at the end of a title names a performer or something else, such as a
 * remix, a version, a session time, a number or a format. The bracket is split off, its text is
 * cleaned of leading "&" and dashes, and then a row of independent tests looks for a reason to
 * turn it down; one hit is enough. Most tests trim and fold the text first, so their patterns are
 * written in lower case without accents. Version names get a further normalisation and a
 * spelling-tolerant comparison. Regexes and word tables are static constants built on first use,
 * and nothing else is kept between calls.
 */
#include "LibraryCore/PathInference/PathInferenceTitleCredits.h"

#include <algorithm>
#include <vector>

#include "LibraryCore/Browse/GenreVocabulary.h"
#include "LibraryCore/PathInference/PathInferenceBrackets.h"
#include "LibraryCore/PathInference/PathInferenceCommon.h"
#include "LibraryCore/PathInference/PathInferenceFormatWords.h"
#include "LibraryCore/PathInference/PathInferenceReleaseFolders.h"
#include "LibraryCore/PathInference/PathInferenceStems.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::PathMetadataInference {

namespace {

using Text::Regex;

QString folded(QStringView text)
{
    // Patterns without a case flag depend on this folding. Match offsets taken on the result
    // belong to the folded text and must not be used on the original.
    return Text::foldCaseAndDiacritics(Text::trimmed(text));
}

bool isJunkPunctuation(QStringView character)
{
    static const QSet<QString> punctuation{
        QStringLiteral("'"), QStringLiteral("\""), QStringLiteral("`"), QStringLiteral("."),
        QStringLiteral(","), QStringLiteral(";"), QStringLiteral(":"), QStringLiteral("-"),
        QStringLiteral("\u2013"), QStringLiteral("\u2014"), QStringLiteral("_"), QStringLiteral("|"),
        QStringLiteral("\\"), QStringLiteral("/"),
    };
    // Compares the whole character as a string, so a mark that carries a combining accent is not
    // in the set.
    return punctuation.contains(character.toString());
}

// Quotes and every bracket of either side.
bool isQuoteOrBracket(QStringView character)
{
    return character == u"'" || character == u"\"" || character == u"`" || isTrailingBracketOpener(character)
        || isTrailingBracketCloser(character);
}

const QStringList& versionQualifierWords()
{
    // Used for one-word candidates only, and each entry also admits its near spellings (up to two
    // edits). "peak time" is thus reached by the single word "peaktime", one edit away.
    static const QStringList words{
        QStringLiteral("original"), QStringLiteral("extended"), QStringLiteral("radio"), QStringLiteral("club"),
        QStringLiteral("dub"), QStringLiteral("vocal"), QStringLiteral("instrumental"), QStringLiteral("acoustic"),
        QStringLiteral("romantic"), QStringLiteral("symphonic"), QStringLiteral("orchestral"), QStringLiteral("piano"),
        QStringLiteral("demo"), QStringLiteral("album"), QStringLiteral("single"), QStringLiteral("short"),
        QStringLiteral("long"), QStringLiteral("main"), QStringLiteral("alternative"), QStringLiteral("bonus"),
        QStringLiteral("vip"), QStringLiteral("intro"), QStringLiteral("outro"), QStringLiteral("clean"),
        QStringLiteral("explicit"), QStringLiteral("digital"), QStringLiteral("physical"), QStringLiteral("peak time"),
        QStringLiteral("uncut"), QStringLiteral("unplugged"), QStringLiteral("mono"), QStringLiteral("stereo"),
        QStringLiteral("live"),
    };
    return words;
}

const QStringList& versionTailWords()
{
    // Serves two comparisons in fuzzyMatchesVersionDescriptorPhrase: with a lone word at up to two
    // edits, and with the last word of a longer phrase at up to one.
    static const QStringList words{
        QStringLiteral("mix"), QStringLiteral("edit"), QStringLiteral("version"),
        QStringLiteral("cut"), QStringLiteral("remaster"), QStringLiteral("remastered"),
    };
    return words;
}

const QStringList& versionReWords()
{
    static const QStringList words{QStringLiteral("rework"), QStringLiteral("reprise"), QStringLiteral("rerecording")};
    return words;
}

// Takes pointers because an initializer_list copies its elements, and the regexes should not be
// copied on each call.
bool containsAny(const std::initializer_list<const Regex*>& patterns, QStringView text)
{
    return std::any_of(patterns.begin(), patterns.end(), [&](const Regex* pattern) { return pattern->contains(text); });
}

bool isKnownGenreWord(QStringView text)
{
    const QString key = GenreVocabulary::normalizeKey(text);
    // An empty key means that nothing comparable was left after normalisation; it is refused
    // before the lookup.
    return !key.isEmpty() && GenreVocabulary::shared().familyKeyByNormalizedToken().contains(key);
}

} // namespace

// Applies to a bare number, as in "(24)". With "bit" after it, looksLikeTitleAudioBitDepthLabel
// accepts other one- and two-digit numbers too.
const QSet<int>& commonAudioBitDepths()
{
    static const QSet<int> depths{8, 16, 24, 32};
    return depths;
}

// --- Brackets and names ---

std::optional<TitleBracketCredit> extractTrailingBracketCredit(QStringView text)
{
    const QString trimmedText = Text::trimmed(text);
    // A closer is one code unit, so a text ending in anything else has no trailing bracket.
    if (trimmedText.isEmpty() || !trailingBracketClosers().contains(trimmedText.back()))
        return std::nullopt;
    // Holds the start of each character plus the end of the text, so character i spans bounds[i]
    // to bounds[i + 1] and there is one character fewer than entries.
    const QList<qsizetype> bounds = characterBoundaries(trimmedText);
    const qsizetype count = bounds.size() - 1;
    if (count < 1)
        return std::nullopt;
    const auto characterAt = [&](qsizetype i) {
        return QStringView(trimmedText).mid(bounds[i], bounds[i + 1] - bounds[i]);
    };
    // The early test saw only the last code unit; the last character can be longer, so it is
    // tested again as a whole.
    if (!isTrailingBracketCloser(characterAt(count - 1)))
        return std::nullopt;
    // Walks back to the nearest opener and does not compare its kind with the closer. "Song (X)
    // (Y)" gives the core "Song (X)" and the credit "Y"; earlier brackets stay in the core.
    for (qsizetype i = count - 2; i >= 0; --i) {
        if (!isTrailingBracketOpener(characterAt(i)))
            continue;
        const QString core = Text::trimmed(QStringView(trimmedText).left(bounds[i]));
        const QString credit = Text::trimmed(QStringView(trimmedText).mid(bounds[i + 1], bounds[count - 1] - bounds[i + 1]));
        // An empty bracket, or a bracket with no title before it, ends the search; no opener
        // further left is tried.
        if (core.isEmpty() || credit.isEmpty())
            return std::nullopt;
        return TitleBracketCredit{core, credit};
    }
    return std::nullopt;
}

QString stripLeadingCollaborationAmpersand(QStringView text)
{
    QString current = Text::trimmed(text);
    // Repeats for several signs: "& & B" becomes "B", and a text of nothing but "&" becomes empty,
    // which callers have to check.
    while (current.startsWith(u'&'))
        current = Text::trimmed(QStringView(current).mid(1));
    return current;
}

QStringList parseFeaturedCollaborationNameList(QStringView text)
{
    // White space is required on both sides, so names such as "Anderson" stay whole.
    static const Regex spacedAnd(u"\\s+and\\s+", Regex::CaseInsensitive);
    QStringList names;
    for (const QStringView piece : text.split(u'&')) {
        const QString trimmedPiece = Text::trimmed(piece);
        if (trimmedPiece.isEmpty())
            continue;
        // Turning "and" into "&" lets one more split handle both joiners: "A & B and C" yields A,
        // B and C. A comma is no joiner here, so "A, B" remains one name.
        const QString rewritten = spacedAnd.replaceAll(trimmedPiece, u" & ");
        for (const QStringView subPiece : QStringView(rewritten).split(u'&', Qt::SkipEmptyParts)) {
            const QString name = stripLeadingCollaborationAmpersand(subPiece);
            if (name.isEmpty())
                continue;
            // Repeats are dropped without regard to case; the first spelling and the order of
            // appearance are kept.
            const bool seen = std::any_of(names.cbegin(), names.cend(), [&](const QString& existing) {
                return sameIgnoringCase(existing, name);
            });
            if (!seen)
                names.append(name);
        }
    }
    return names;
}

std::optional<TitlePerformerCredit> titleTrailingParentheticalPerformerCredit(QStringView title)
{
    const auto bracket = extractTrailingBracketCredit(title);
    if (!bracket)
        return std::nullopt;
    // Cleaning comes before the tests because most patterns are anchored at the start: in "(&
    // feat. B)" the "feat." is recognised only once the "&" is gone.
    const QString performer = normalizedArtistSlotFromPathStem(stripLeadingCollaborationAmpersand(bracket->credit));
    if (performer.isEmpty() || looksLikeMalformedOrJunkTitleCredit(performer) || looksLikeNonPerformerTitleCredit(performer))
        return std::nullopt;
    return TitlePerformerCredit{bracket->core, performer};
}

std::optional<QString> compilerNameFromCompilationCreditInner(QStringView text)
{
    // Anchored at both ends, so the phrase must open the text and a name must follow "by".
    // "Compiled and mixed by X" gives "X"; "compiled by" alone gives nothing.
    static const Regex compiledBy(
        u"^(?:compiled(?:\\s+and\\s+mixed)?|mixed|presented|curated|selected)\\s+by\\s+(.+)$", Regex::CaseInsensitive);
    const QString trimmedText = Text::trimmed(text);
    if (trimmedText.isEmpty())
        return std::nullopt;
    const auto match = compiledBy.firstMatch(trimmedText);
    if (!match || !match->hasGroup(1))
        return std::nullopt;
    const QString name = Text::trimmed(stripLeadingCollaborationAmpersand(Text::trimmed(match->captured(1))));
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

// --- Non-performer tests ---

bool isVersionDescriptorBracketText(QStringView credit)
{
    // Accepts whatever stands before the last word, so "Smith Mix" counts as a version and not as
    // a performer. The white space it needs may have been put there by
    // normalizeVersionDescriptorCandidate.
    static const Regex descriptorTail(u"\\s+(version|mix|edit|remaster(?:ed)?)$");
    static const Regex versionDescriptor(
        u"^(?:original(?:\\s+(?:mix|version|edit))?|extended(?:\\s+(?:mix|version|edit))?"
        u"|radio(?:\\s+(?:edit|mix|version))?|club(?:\\s+(?:mix|edit|version))?|dub(?:\\s+mix)?|vocal\\s+mix"
        u"|instrumental(?:\\s+(?:mix|version))?|acoustic(?:\\s+(?:version|mix))?|live(?:\\s+(?:version|mix))?(?:\\s+at\\s+.+)?"
        u"|album\\s+version|single\\s+version|short(?:\\s+edit)?|long(?:\\s+edit)?"
        u"|(?:main|peak\\s*time|alternative|bonus|vip|intro|outro|clean|explicit|uncut|digital|physical)\\s+mix"
        u"|remaster(?:ed)?(?:\\s+\\d{4})?|\\d{4}\\s+remaster|unplugged(?:\\s+version)?|re(?:work|prise|recording)"
        u"|(?:mono|stereo)(?:\\s+(?:version|mix))?|edit|mix|version)$");
    // Both patterns need this form: lower case, single spaces, and a glued ending split off.
    // "Remix" turns into "re mix" and so also answers true here; a caller that must tell a remix
    // from a version has to ask looksLikeRemixerOrRemixMixCredit first.
    const QString candidate = normalizeVersionDescriptorCandidate(credit);
    if (candidate.isEmpty())
        return false;
    return descriptorTail.contains(candidate) || versionDescriptor.contains(candidate)
        || fuzzyMatchesVersionDescriptorPhrase(candidate);
}


bool containsRemixParenthetical(QStringView text)
{
    // Each ")" closes the group opened by the first "(" after the previous ")": scanning those groups
    // once stays linear where a pattern retried from every "(" is quadratic on long names.
    static const Regex remixWord(u"\\b(?:remix(?:es)?|rmx|rmix|re[\\s-]?mix)\\b", Regex::CaseInsensitive);
    QString wrapped;
    wrapped.reserve(text.size() + 2);
    // The added pair turns a text without brackets into one group, so the bare credit "B Remix" is
    // found in the same way as "Song (B Remix)".
    wrapped.append(u'(').append(text).append(u')');
    const QStringView all(wrapped);
    qsizetype runStart = 0;
    // The step expression runs after the body has moved runStart past the last ")", so each search
    // begins in unread text and the loop must end.
    for (qsizetype close = all.indexOf(u')'); close >= 0; close = all.indexOf(u')', runStart)) {
        // The first "(" is taken, not the nearest. With the added bracket, "Song (B Remix)" is
        // examined as "Song (B Remix", which still holds the word.
        const qsizetype open = all.sliced(runStart, close - runStart).indexOf(u'(');
        // Brackets are not word characters, so word boundaries at the group's edges read the same.
        if (open >= 0 && remixWord.contains(all.sliced(runStart + open + 1, close - runStart - open - 1)))
            return true;
        runStart = close + 1;
    }
    return false;
}

bool looksLikeNonPerformerTitleCredit(QStringView text)
{
    // Runs on trimmed but unfolded text, hence the case flag. The "feat." and "ft" forms ask for
    // something after them, so "feat." alone does not match.
    static const Regex creditPhrase(
        u"^(compiled|mixed|presented|curated|selected)\\s+by\\b|^compiled\\s+and\\s+mixed\\s+by\\b|^remixed\\s+by\\b"
        u"|^edited\\s+by\\b|^by\\b|^(feat\\.|ft\\.)\\s*\\S|^featuring\\s*\\S|^ft\\s+\\S",
        Regex::CaseInsensitive);
    const QString trimmedText = Text::trimmed(text);
    // Empty text answers false here but true in looksLikeMalformedOrJunkTitleCredit, so a caller
    // has to handle an empty credit itself.
    if (trimmedText.isEmpty())
        return false;
    // The tests from here on are alternatives: a hit in one returns true at once, and their order
    // changes the cost but not the answer.
    if (containsRemixParenthetical(trimmedText))
        return true;
    if (looksLikeRemixerOrRemixMixCredit(trimmedText))
        return true;
    if (creditPhrase.contains(trimmedText))
        return true;
    if (looksLikeTitleParentheticalCollaborationCredit(trimmedText))
        return true;
    if (isVersionDescriptorBracketText(trimmedText))
        return true;
    if (looksLikeTitleSessionOrTimeLabel(trimmedText) || looksLikeTitleStructuralOrDescriptiveLabel(trimmedText)
        || looksLikeTitleNumberingOrReleaseNote(trimmedText) || looksLikeTitleAudioBitDepthLabel(trimmedText) || parseBPMAnnotationValue(trimmedText).has_value()
        || looksLikeTitleDedicationOrHonorCredit(trimmedText) || looksLikeMalformedOrJunkTitleCredit(trimmedText)
        || isParenInnerAlbumYear(trimmedText))
        return true;
    // "[FLAC]", "(320 kbps)", "[WEB]": a release's format note, left in file and folder names.
    if (isFormatOrQualityTagOnly(trimmedText))
        return true;
    // "(House)" names a genre, not a performer.
    return isKnownGenreWord(trimmedText);
}

bool looksLikeMalformedOrJunkTitleCredit(QStringView text)
{
    const QString trimmedText = Text::trimmed(text);
    if (trimmedText.isEmpty())
        return true;
    // The entries are views into trimmedText, not copies, so that string must outlive the list.
    QList<QStringView> visible;
    for (const QStringView character : characters(trimmedText)) {
        if (!isWhitespaceCharacter(character))
            visible.append(character);
    }
    if (visible.isEmpty())
        return true;
    const bool onlyPunctuation = std::all_of(visible.cbegin(), visible.cend(), [](QStringView character) {
        return isTrailingBracketOpener(character) || isTrailingBracketCloser(character) || isJunkPunctuation(character);
    });
    if (onlyPunctuation)
        return true;
    // A credit cut out of nested brackets can carry a stray bracket; such a fragment is not
    // accepted as a name.
    if (bracketDepthImbalance(trimmedText) != 0)
        return true;
    const QList<QStringView> all = characters(trimmedText);
    qsizetype first = 0;
    qsizetype last = all.size();
    while (first < last && isQuoteOrBracket(all[first]))
        ++first;
    while (last > first && isQuoteOrBracket(all[last - 1]))
        --last;
    QString inner;
    for (qsizetype i = first; i < last; ++i)
        inner += all[i];
    return Text::trimmed(inner).isEmpty();
}

bool looksLikeRemixerOrRemixMixCredit(QStringView text)
{
    // The tail list is longer than the head list below. "B Bootleg" is recognised at the end,
    // while "Bootleg B" matches neither pattern; "Remixed by B" is caught by the head.
    static const Regex remixTail(
        u"\\b(?:remix(?:ed|es)?|rmx|rmix|re[\\s-]?mix|re[\\s-]?edit|reedit|redub|rework|bootleg|dub mix)\\s*$",
        Regex::CaseInsensitive);
    static const Regex remixHead(u"^(?:remix(?:ed|es)?|rmx|rmix|re[\\s-]?mix|re[\\s-]?edit|reedit)\\b",
                                 Regex::CaseInsensitive);
    const QString foldedText = folded(text);
    if (foldedText.isEmpty())
        return false;
    return remixTail.contains(foldedText) || remixHead.contains(foldedText);
}

bool looksLikeTitleParentheticalCollaborationCredit(QStringView text)
{
    // The patterns that begin with "^" need the lead-in at the start, and those that begin with
    // "\\s+" find it between two names. Only the "versus" family has the second form: "A vs. B"
    // matches, "A meets B" does not.
    static const Regex leadIns[] = {
        Regex(u"^feat\\.\\s*\\S", Regex::CaseInsensitive),     Regex(u"^ft\\.\\s*\\S", Regex::CaseInsensitive),
        Regex(u"^ft\\s+\\S", Regex::CaseInsensitive),          Regex(u"^featuring\\s*\\S", Regex::CaseInsensitive),
        Regex(u"^vs\\.\\s*\\S", Regex::CaseInsensitive),       Regex(u"^vs\\s+\\S", Regex::CaseInsensitive),
        Regex(u"^vs/\\s*\\S", Regex::CaseInsensitive),         Regex(u"^v\\s*/\\s*s\\.?\\s*\\S", Regex::CaseInsensitive),
        Regex(u"^versus\\b", Regex::CaseInsensitive),          Regex(u"^v\\.\\s+\\S", Regex::CaseInsensitive),
        Regex(u"^(with|w/)\\s+\\S", Regex::CaseInsensitive),   Regex(u"^meets?\\s+\\S", Regex::CaseInsensitive),
        Regex(u"^contra\\s+\\S", Regex::CaseInsensitive),      Regex(u"^c/\\s*\\S", Regex::CaseInsensitive),
        Regex(u"\\s+vs\\.\\s*\\S", Regex::CaseInsensitive),    Regex(u"\\s+vs\\s+\\S", Regex::CaseInsensitive),
        Regex(u"\\s+vs/\\s*\\S", Regex::CaseInsensitive),      Regex(u"\\s+v\\s*/\\s*s\\.?\\s*\\S", Regex::CaseInsensitive),
        Regex(u"\\s+versus\\b", Regex::CaseInsensitive),
    };
    const QString foldedText = folded(text);
    if (foldedText.isEmpty())
        return false;
    return std::any_of(std::begin(leadIns), std::end(leadIns), [&](const Regex& r) { return r.contains(foldedText); });
}

bool looksLikeTitleSessionOrTimeLabel(QStringView text)
{
    // These three carry (?i) in the pattern because the text is trimmed but not folded. They cover
    // "Night @ 9", "@ 11:30 pm" and "5am"; a number without "@" needs am or pm.
    static const Regex dayPartAt(u"(?i)\\b(day|night|morning|sunset|sunrise)\\s*@\\s*\\d");
    static const Regex atClock(u"(?i)@\\s*\\d{1,2}(:\\d{2})?\\s*(am|pm)\\b");
    static const Regex clock(u"(?i)^\\d{1,2}(:\\d{2})?\\s*(am|pm)\\b");
    const QString trimmedText = Text::trimmed(text);
    if (trimmedText.isEmpty())
        return false;
    return containsAny({&dayPartAt, &atClock, &clock}, trimmedText);
}

bool looksLikeTitleStructuralOrDescriptiveLabel(QStringView text)
{
    // Only the opening word counts, and what follows it is ignored: "Demo tape" matches through
    // "demo". The closing word boundary keeps "introvert" from matching "intro".
    static const Regex parts(u"^(intro(duction)?|outro|interlude|intermission|prelude|prologue|epilogue|skit|coda|reprise)\\b");
    static const Regex kinds(
        u"^(instrumental|inst\\.?|a\\s+cappella|acapella|spoken\\s+word|commentary|narration|announcement)\\b");
    static const Regex extras(u"^(hidden\\s+track|bonus\\s+track|excerpt|preview|demo(\\s+track)?|fade\\s+out)\\b");
    const QString foldedText = folded(text);
    if (foldedText.isEmpty())
        return false;
    return containsAny({&parts, &kinds, &extras}, foldedText);
}

// The labelled part of the numbering pattern repeats, which is how "Op. 27 No. 2" passes: "op."
// takes 27, the trailing class takes the space, and a second round reads "no." and 2. A bare
// number may have at most two digits, so a year is not taken for a part number.
bool looksLikeTitleNumberingOrReleaseNote(QStringView text)
{
    // "(2)", "(Part 2)", "(Op. 27 No. 2)", "(Take 3)", "(Side B)": which one of several, never who plays it.
    static const Regex numbering(
        u"^(?:\\d{1,2}|#\\s*\\d+|\\d+\\s*(?:of|/)\\s*\\d+|copy"
        u"|(?:(?:parts?|pts?\\.?|no\\.?|nr\\.?|number|op\\.?|opus|take|version|ver\\.?|mix|dis[ck]|cd|side|act|movement|mvt\\.?"
        u"|scene|chapter|track|copy|vol\\.?|volume|book)\\s*(?:\\d+[a-z]?|[ivxlc]+|[a-d])"
        u"(?:\\s*(?:-|\u2013|to|&|and)\\s*(?:\\d+[a-z]?|[ivxlc]+))?[\\s,.:;-]*)+)$");
    // Notes on the recording or the upload, not on a performer.
    static const Regex releaseNote(
        u"^(?:alt(?:ernate|\\.)?\\s+take|outtakes?|unreleased(?:\\s+(?:track|song|version|demo))?|rehearsal"
        u"|(?:bbc|peel|radio|studio|live)\\s+sessions?|studio(?:\\s+version)?|cover(?:\\s+version)?"
        u"|(?:[\\w']+\\s+){0,2}edition|deluxe|sped\\s+up|slowed(?:\\s*(?:\\+|&|and)\\s*reverb(?:ed)?)?|nightcore|8d(?:\\s+audio)?"
        u"|lyrics?(?:\\s+video)?|lyric\\s+video|official(?:\\s+(?:music|lyric))?(?:\\s+(?:video|audio))?|hd|hq|4k"
        u"|continued|cont\\.?|encore|medley|b[\\s-]?side|untitled|unknown"
        u"|(?:japan(?:ese)?|uk|us|eu|european|itunes|amazon|digital|vinyl|cd)\\s+bonus(?:\\s+track)?"
        u"|live(?:\\s+(?:at|in|from|on)\\s+.+|\\s+\\d{4})"
        u"|(?:main\\s+)?theme\\s+from\\s+.+|from\\s+(?:the\\s+)?[\"\u201C'\u2018].+"
        u"|from\\s+the\\s+(?:original\\s+)?(?:motion\\s+picture|film|movie|musical|series|soundtrack|album|game|show)\\b.*)$");
    // Both patterns are lower case without a flag and rely on this. In the release notes "from"
    // needs a quotation mark or a phrase such as "the film" after it, so "From Beyond" does not
    // match. "Live" needs a place or a year there; the bare word is covered by
    // isVersionDescriptorBracketText.
    const QString foldedText = folded(text);
    if (foldedText.isEmpty())
        return false;
    return numbering.matches(foldedText) || releaseNote.matches(foldedText);
}

bool looksLikeTitleAudioBitDepthLabel(QStringView text)
{
    static const Regex bits(u"^\\d{1,2}\\s*-?\\s*(?:bits?|b)$");
    const QString foldedText = folded(text);
    if (foldedText.isEmpty())
        return false;
    if (bits.contains(foldedText))
        return true;
    const auto value = integerValue(foldedText);
    // Reached by a bare number: "24" is in the set and counts, "20" does not, though "20 bit" has
    // already matched the pattern. The range test precedes the narrowing to int.
    return value && *value >= 0 && *value <= 32 && commonAudioBitDepths().contains(int(*value));
}

bool looksLikeTitleDedicationOrHonorCredit(QStringView text)
{
    // The word boundary separates the preposition from names that begin with the same letters:
    // "for Anna" matches, "Forever" does not; likewise "to" and "Tom".
    static const Regex forWhom(u"^for\\b", Regex::CaseInsensitive);
    static const Regex toWhom(u"^to\\b", Regex::CaseInsensitive);
    static const Regex dedicated(u"^dedicated\\s+to\\b", Regex::CaseInsensitive);
    static const Regex inMemory(u"^in\\s+(memory|honou?r)\\s+of\\b", Regex::CaseInsensitive);
    static const Regex lovingMemory(u"^in\\s+loving\\s+memory\\s+of\\b", Regex::CaseInsensitive);
    const QString foldedText = folded(text);
    if (foldedText.isEmpty())
        return false;
    return containsAny({&forWhom, &toWhom, &dedicated, &inMemory, &lovingMemory}, foldedText);
}

// "128bpm" and "128 BPM" both give 128. "1280 bpm" fails because the pattern allows three digits,
// and "0 bpm" fails the range check.
std::optional<int> parseBPMAnnotationValue(QStringView text)
{
    static const Regex annotation(u"^(\\d{1,3})\\s*bpm$");
    const QString foldedText = folded(text);
    if (foldedText.isEmpty())
        return std::nullopt;
    const auto match = annotation.firstMatch(foldedText);
    // The match has to span the whole folded text, so the size is compared with foldedText and not
    // with the argument.
    if (!match || match->start != 0 || match->end != foldedText.size())
        return std::nullopt;
    // Digits of other scripts match \d but are not a decimal integer here.
    const auto value = integerValue(match->captured(1));
    if (!value || *value < 1 || *value > 999)
        return std::nullopt;
    return int(*value);
}

bool looksLikeTitleBPMAnnotation(QStringView text)
{
    return parseBPMAnnotationValue(text).has_value();
}

// --- Version descriptors ---

QString normalizeVersionDescriptorCandidate(QStringView text)
{
    static const Regex whitespaceRun(u"\\s+");
    // Splits an ending that is glued to a word: "radioedit" becomes "radio edit". The lookbehind
    // needs a non-space character before it, so "radio edit" and a lone "mix" are left as they
    // are.
    static const Regex gluedTail(u"(?<=[^\\s])(mix|edit|version|remaster(?:ed)?)$", Regex::CaseInsensitive);
    QString candidate = whitespaceRun.replaceAll(folded(text), u" ");
    candidate = gluedTail.replaceAll(candidate, u" $1");
    candidate = whitespaceRun.replaceAll(candidate, u" ");
    return Text::lowercased(Text::trimmed(candidate));
}

bool levenshteinWithin(QStringView a, QStringView b, int max)
{
    // Distances are counted in UTF-8 bytes, so replacing an accented letter by a plain one costs
    // two edits. Text folded beforehand avoids this for accents.
    const QByteArray left = a.toUtf8();
    const QByteArray right = b.toUtf8();
    const qsizetype n = left.size();
    const qsizetype m = right.size();
    if (max < 0)
        return false;
    // The lengths differ by at least as much as the distance would, so the table can be skipped
    // when that alone exceeds max.
    if (std::abs(n - m) > max)
        return false;
    if (left == right)
        return true;
    // Two rows of the table; stop once a whole row is beyond max (the distance can only grow).
    std::vector<qsizetype> previous(size_t(m) + 1);
    std::vector<qsizetype> current(size_t(m) + 1);
    // Row zero: turning an empty text into the first j bytes of the right one takes j insertions.
    for (qsizetype j = 0; j <= m; ++j)
        previous[size_t(j)] = j;
    for (qsizetype i = 1; i <= n; ++i) {
        current[0] = i;
        qsizetype rowMinimum = current[0];
        for (qsizetype j = 1; j <= m; ++j) {
            // The three candidates are replacing or keeping a byte, deleting one and inserting
            // one. For "mux" and "mix" only the middle byte costs 1, so the distance is 1.
            const qsizetype substitution = previous[size_t(j - 1)] + (left[i - 1] == right[j - 1] ? 0 : 1);
            current[size_t(j)] = std::min({previous[size_t(j)] + 1, current[size_t(j - 1)] + 1, substitution});
            rowMinimum = std::min(rowMinimum, current[size_t(j)]);
        }
        if (rowMinimum > max)
            return false;
        // After the swap, previous holds the row just finished, which is why the result is read
        // from it. The old values in current are overwritten in the next round.
        std::swap(previous, current);
    }
    return previous[size_t(m)] <= max;
}

bool fuzzyMatchesVersionDescriptorPhrase(QStringView normalisedCandidate)
{
    // Splits at plain spaces and compares case-sensitively, so the candidate must already have
    // passed through normalizeVersionDescriptorCandidate.
    const QList<QStringView> words = normalisedCandidate.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return false;
    // A lone word is compared with all three lists at up to two edits: "orignal" is one insertion
    // away from "original".
    if (words.size() == 1) {
        for (const QStringList* list : {&versionQualifierWords(), &versionTailWords(), &versionReWords()}) {
            for (const QString& word : *list) {
                if (levenshteinWithin(words.first(), word, 2))
                    return true;
            }
        }
        return false;
    }
    // In a longer phrase only the last word decides, and the tolerance falls to one edit. "club
    // mux" passes because "mux" is one edit from "mix"; "radio edti" does not, since two swapped
    // letters count as two edits.
    const QStringView last = words.last();
    for (const QString& tail : versionTailWords()) {
        if (last == tail || levenshteinWithin(last, tail, 1))
            return true;
    }
    // Concert labels end in a place name, not a version word, so they are recognised by their
    // beginning. The final space in each prefix means that something has to follow "at".
    return normalisedCandidate.startsWith(u"live at ") || normalisedCandidate.startsWith(u"live version at ");
}

} // namespace kavro::PathMetadataInference
