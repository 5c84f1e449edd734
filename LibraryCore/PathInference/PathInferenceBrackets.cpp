/*
 * Measures bracket nesting in names and judges whether a text cut at a dash is credible as an
 * artist and a title. The scans walk user-perceived characters and report UTF-16 offsets, so a
 * result can be passed straight to left() or mid(). The classifiers trim their own input, and the
 * split check at the end uses several of them as vetoes before it weighs lengths. Pattern and set
 * statics are built on first use and only read afterwards, so the functions share no changing
 * state.
 */
#include "LibraryCore/PathInference/PathInferenceBrackets.h"

#include "LibraryCore/PathInference/PathInferenceCommon.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::PathMetadataInference {

const QSet<QChar>& trailingBracketOpeners()
{
    static const QSet<QChar> openers{u'(', u'[', u'{', QChar(0xFF08), QChar(0x3010), QChar(0xFF3B), QChar(0xFF5B)};
    return openers;
}

const QSet<QChar>& trailingBracketClosers()
{
    static const QSet<QChar> closers{u')', u']', u'}', QChar(0xFF09), QChar(0x3011), QChar(0xFF3D), QChar(0xFF5D)};
    return closers;
}

bool isTrailingBracketOpener(QStringView character)
{
    // The size test guards character[0] against an empty view. It also means a bracket carrying a
    // combining mark, which is longer than one unit, does not count as a bracket.
    return character.size() == 1 && trailingBracketOpeners().contains(character[0]);
}

bool isTrailingBracketCloser(QStringView character)
{
    return character.size() == 1 && trailingBracketClosers().contains(character[0]);
}

const QSet<QString>& albumPartRomanSuffixes()
{
    static const QSet<QString> numerals{
        QStringLiteral("I"), QStringLiteral("II"), QStringLiteral("III"), QStringLiteral("IV"),
        QStringLiteral("V"), QStringLiteral("VI"), QStringLiteral("VII"), QStringLiteral("VIII"),
        QStringLiteral("IX"), QStringLiteral("X"), QStringLiteral("XI"), QStringLiteral("XII"),
        QStringLiteral("XIII"), QStringLiteral("XIV"), QStringLiteral("XV"), QStringLiteral("XVI"),
        QStringLiteral("XVII"), QStringLiteral("XVIII"), QStringLiteral("XIX"), QStringLiteral("XX"),
    };
    return numerals;
}

int bracketDepth(QStringView text, qsizetype position)
{
    if (position <= 0)
        return 0;
    const QList<qsizetype> boundaries = characterBoundaries(text);
    int depth = 0;
    // The last boundary only closes the final character, hence the i + 1 limit. In "a) (b" at
    // position 4 the stray closer is ignored at depth 0 and the opener then gives 1; without the
    // depth test the two would cancel out.
    for (qsizetype i = 0; i + 1 < boundaries.size() && boundaries[i] < position; ++i) {
        const QStringView character = text.mid(boundaries[i], boundaries[i + 1] - boundaries[i]);
        if (isTrailingBracketOpener(character))
            ++depth;
        else if (isTrailingBracketCloser(character) && depth > 0)
            --depth;
    }
    return depth;
}

int bracketDepthImbalance(QStringView text)
{
    int count = 0;
    for (const QStringView character : characters(text)) {
        // The count drops only for a closer, because the decrement sits behind the && test.
        // Returning at the first negative value keeps ")(" at -1 instead of letting the later
        // opener bring it back to 0.
        if (isTrailingBracketOpener(character))
            ++count;
        else if (isTrailingBracketCloser(character) && --count < 0)
            return count;
    }
    return count;
}

std::optional<qsizetype> firstHyphenIndexOutsideBalancedParentheses(QStringView text)
{
    const QList<qsizetype> boundaries = characterBoundaries(text);
    // In "(A-B) C-D" the hyphen at 2 is passed over at depth 1 and the result is 7. An opener that
    // is never closed hides all hyphens after it.
    int depth = 0;
    for (qsizetype i = 0; i + 1 < boundaries.size(); ++i) {
        const QStringView character = text.mid(boundaries[i], boundaries[i + 1] - boundaries[i]);
        if (character == u"(")
            ++depth;
        else if (character == u")")
            depth = std::max(0, depth - 1);
        else if (character == u"-" && depth == 0)
            return boundaries[i];
    }
    return std::nullopt;
}

bool containsArtistTitleSpacedSeparator(QStringView text)
{
    // Trimming comes first so that a dash at either end, as in " - B", loses its outer space and
    // no longer counts as a separator.
    const QString trimmedText = Text::trimmed(text);
    // A separator inside brackets does not end the search: "A (x - y) - B" is accepted for its
    // second dash.
    for (qsizetype at = trimmedText.indexOf(u" - "); at >= 0; at = trimmedText.indexOf(u" - ", at + 1)) {
        if (bracketDepth(trimmedText, at) == 0)
            return true;
    }
    return false;
}

QString stripTrailingSceneTag(QStringView text)
{
    static const Text::Regex sceneTag(u"-([A-Za-z]{2,6})$");
    const std::optional<Text::RegexMatch> match = sceneTag.firstMatch(text);
    if (!match)
        return text.toString();
    // Mixed case such as "-Live" is taken as part of the name and kept. A text that is nothing but
    // a tag, such as "-web", also comes back whole because its head is empty.
    const QString letters = match->captured(1);
    if (letters == letters.toUpper() || letters == letters.toLower()) {
        QString head = Text::trimmed(text.left(match->start));
        if (!head.isEmpty())
            return head;
    }
    return text.toString();
}

bool looksLikeBareTrackIndexArtistSlot(QStringView text)
{
    static const Text::Regex shortDigits(u"^\\d{1,3}$");
    const QString trimmedText = Text::trimmed(text);
    if (startsWithAsciiOtherThan(trimmedText, asciiDigits))
        return false;
    // One to three digits are not enough by themselves; obeysTrackIndexRule has the last word, so
    // that a number can still be an artist's name.
    return !trimmedText.isEmpty() && shortDigits.contains(trimmedText) && obeysTrackIndexRule(trimmedText);
}

namespace {

const Text::Regex& vinylSideIndexPattern()
{
    static const Text::Regex pattern(u"^[A-D]\\d{1,2}$", Text::Regex::CaseInsensitive);
    return pattern;
}

} // namespace

bool looksLikeVinylSideOrDiscTrackIndex(QStringView text)
{
    const QString trimmedText = Text::trimmed(text);
    return !trimmedText.isEmpty() && vinylSideIndexPattern().contains(trimmedText);
}

bool looksLikeRomanNumeralOrAlbumPartTitle(QStringView text)
{
    static const Text::Regex oneOrTwoDigits(u"^\\d{1,2}$");
    static const Text::Regex partPrefix(u"^(?i)(?:part|pt\\.?)\\s+(.+)$");
    const QString trimmedText = Text::trimmed(text);
    if (trimmedText.isEmpty())
        return false;
    // Digits are accepted before the numeral lookup, so "12" is a part label here although it is
    // not a bare track index above.
    if (!startsWithAsciiOtherThan(trimmedText, asciiDigits) && oneOrTwoDigits.contains(trimmedText))
        return true;
    // The set holds upper-case numerals only, so the text is folded and raised first and "iii" is
    // found as "III". A title that is just "I" or "X" counts as a label too.
    if (albumPartRomanSuffixes().contains(Text::foldCaseAndDiacritics(trimmedText).toUpper()))
        return true;
    if (startsWithAsciiOtherThan(trimmedText, u"pP"))
        return false;
    // The rest after the prefix is judged by the same rules: "Part 3" recurses with "3" and is
    // true, "Part of Me" recurses with "of Me" and is false. Each round removes a prefix, so the
    // recursion ends.
    if (const std::optional<Text::RegexMatch> match = partPrefix.firstMatch(trimmedText); match && match->hasGroup(1))
        return looksLikeRomanNumeralOrAlbumPartTitle(Text::trimmed(match->captured(1)));
    return false;
}

namespace {

// "Bohemian Rhapsody - Remastered 2011", "Song - Radio Edit", "Song - Live at Wembley": the part after
// the dash notes the recording, so the text before it is the title, not an artist. Whole phrases only.
bool looksLikeRecordingVersionNote(QStringView text)
{
    // Words that are also common in titles need company: "Live" alone or "Live Forever" does not
    // match, while "Live 1985", "Live Version" and "2011 Remaster" do. "Mono", "Stereo" and
    // "Remastered" match alone.
    static const Text::Regex note(
        u"^(?:(?:\\d{4}\\s+)?(?:digital(?:ly)?\\s+)?remaster(?:ed)?(?:\\s+(?:version|edition|mix))?(?:\\s+\\d{4})?"
        u"|(?:\\d{4}\\s+)?(?:radio|single|album|extended|club|original|alternate|alternative|alt\\.?|acoustic|live|mono|stereo"
        u"|instrumental|demo|explicit|clean|censored|dub|vocal|piano|orchestral|unplugged|early|rough|uncut|full|short|long"
        u"|edited|lp|7\"|12\")\\s+(?:version|edit|mix|take|recording|cut|length)"
        u"|(?:\\d{4}\\s+)?(?:mono|stereo)(?:\\s+mix)?|live\\s+at\\s+.+|live\\s+\\d{4}|bonus\\s+track)$",
        Text::Regex::CaseInsensitive);
    return note.matches(text);
}

} // namespace

bool isPlausibleArtistTitleStemSplit(QStringView artist, QStringView title, bool usedTightHyphen)
{
    static const Text::Regex allDigits(u"^\\d+$");
    const QString trimmedArtist = Text::trimmed(artist);
    const QString trimmedTitle = Text::trimmed(title);
    if (trimmedArtist.isEmpty() || trimmedTitle.isEmpty())
        return false;
    // These vetoes hold for both kinds of dash. "07 - Song" has a track number in the artist's
    // place, and "Album - II" has a part label in the title's place.
    if (looksLikeBareTrackIndexArtistSlot(trimmedArtist) || looksLikeRomanNumeralOrAlbumPartTitle(trimmedTitle)
        || looksLikeRecordingVersionNote(trimmedTitle))
        return false;
    if (!startsWithAsciiOtherThan(trimmedArtist, u"ABCDabcd") && vinylSideIndexPattern().contains(trimmedArtist))
        return false;
    if (!usedTightHyphen)
        return true;
    // A bare hyphen often belongs to one name, so both sides must be long enough: "Jay-Z" fails
    // with 3 characters on the left, "Abba-SOS" passes with 4 and 3. The digit test turns down
    // "1999-Prince", whose four digits are too many for the track index veto.
    return characterCount(trimmedArtist) >= 4 && characterCount(trimmedTitle) >= 3 && !allDigits.contains(trimmedArtist);
}

} // namespace kavro::PathMetadataInference
