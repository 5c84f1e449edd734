/*
 * Reads track number, artist and title from a file-name stem by trying its possible shapes in a
 * fixed order, the indexed ones before the plain ones. Two readers take off a leading number: a
 * regex for numbers followed by "." or "-", and a hand-written digit scan for the rest. What
 * remains goes to splitArtistTitleTail, which alone decides where the artist ends, except in the
 * album and vinyl shapes, which cut at " - " themselves. The public splitters differ mainly in
 * which index forms they accept and in whether they clean leading dashes from the artist. The only
 * state is static constants built on first use.
 */
#include "LibraryCore/PathInference/PathInferenceStems.h"

#include "LibraryCore/PathInference/PathInferenceBrackets.h"
#include "LibraryCore/PathInference/PathInferenceCommon.h"
#include "LibraryCore/PathInference/PathInferenceFormatWords.h"
#include "LibraryCore/Support/Text.h"

#include <algorithm>
#include <unicode/uchar.h>

namespace kavro::PathMetadataInference {

namespace {

// Holds plain spaces only, so text with other white space must be normalised before a search for
// it. Its size is also the step over the separator.
constexpr QStringView kSpacedSeparator = u" - ";

// Leading digits "^\d{1,3}" of a text: the digits and where they end.
struct LeadingDigits {
    QString digits;
    // An offset in code units, not a count of digits: a digit outside the basic plane takes two
    // units.
    qsizetype end = 0;
};

// The patterns that start with "^\d" cannot match a text whose first character is ASCII but no digit.
bool mayStartWithDigit(QStringView text) noexcept
{
    // Non-ASCII first units pass because \d also matches digits of other scripts. A wrong yes
    // costs one regex run; a wrong no would lose a match.
    return !text.isEmpty() && (text.front().unicode() >= 0x80 || (text.front() >= u'0' && text.front() <= u'9'));
}

// "^\d{1,3}" without a regex: ICU's \d is the Nd category that u_isdigit tests, one code point at a time.
std::optional<LeadingDigits> leadingDigits(QStringView text)
{
    qsizetype end = 0;
    // Stops after three digits even when a fourth follows. "2024 Song" yields "202" with end 3,
    // and the callers then turn it down because the next character is "4", not a separator.
    for (int count = 0; count < 3 && end < text.size(); ++count) {
        char32_t codePoint = text[end].unicode();
        qsizetype width = 1;
        // A pair is joined before the test, since neither half alone is a digit. An unpaired
        // surrogate is tested as it stands and ends the run.
        if (text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text[end], text[end + 1]);
            width = 2;
        }
        if (!u_isdigit(UChar32(codePoint)))
            break;
        end += width;
    }
    if (end == 0)
        return std::nullopt;
    return LeadingDigits{text.left(end).toString(), end};
}

std::optional<int> trackIndexValue(QStringView digits)
{
    // The range is checked on the 64-bit value before it is narrowed to int. "000" gives 0 and so
    // no index; digits that integerValue cannot read give none either.
    const std::optional<qint64> value = integerValue(digits);
    if (!value || *value < 1 || *value > 999)
        return std::nullopt;
    return int(*value);
}

// The user-perceived character starting at `position`, empty at the end.
QStringView characterAt(QStringView text, qsizetype position)
{
    if (position >= text.size())
        return {};
    // Two code units below U+0300 (other than CR LF) always have a boundary between them.
    const char16_t unit = text[position].unicode();
    if (unit < 0x300) {
        if (position + 1 == text.size())
            return text.mid(position, 1);
        const char16_t next = text[position + 1].unicode();
        if (next < 0x300 && !(unit == u'\r' && next == u'\n'))
            return text.mid(position, 1);
    }
    // Segments the whole rest of the text to find one boundary, so the shortcut above matters in
    // loops that call this for each position.
    const QList<qsizetype> boundaries = characterBoundaries(text.mid(position));
    return text.mid(position, boundaries.size() > 1 ? boundaries[1] : text.size() - position);
}

qsizetype skipWhitespace(QStringView text, qsizetype position)
{
    // Moves by whole characters, so it never stops inside one. When only white space is left it
    // returns the text's size, and a mid() from there is empty.
    while (position < text.size()) {
        const QStringView character = characterAt(text, position);
        if (!isWhitespaceCharacter(character))
            break;
        position += character.size();
    }
    return position;
}

const Text::Regex& indexedStemPattern()
{
    // Takes digits of any length and does not consult obeysTrackIndexRule, unlike the tight
    // pattern in stemTailAfterLeadingTrackIndexPrefix. The lookahead refuses "01. - Song", where
    // the mark after the number is followed by a separate dash.
    static const Text::Regex pattern(u"^(\\d+)[.\\-](?!\\s-)\\s*(.+)$");
    return pattern;
}

// Step shared by several splitters: the indexed stem pattern, then the artist-title split of group 2.
std::optional<IndexedArtistTitle> splitOfIndexedStemPattern(QStringView stem)
{
    if (!mayStartWithDigit(stem))
        return std::nullopt;
    const std::optional<Text::RegexMatch> match = indexedStemPattern().firstMatch(stem);
    if (!match || !match->hasGroup(2))
        return std::nullopt;
    // Group 2 must itself split in two: "01. Artist - Song" gives a pair, while "01. Song" gives
    // none.
    return splitArtistTitleTail(Text::trimmed(match->captured(2)));
}

// Digits obeying the index rule, white space, then a non-empty rest.
std::optional<QString> tailAfterIndexAndWhitespace(QStringView trimmedStem)
{
    const std::optional<LeadingDigits> digits = leadingDigits(trimmedStem);
    if (!digits || !obeysTrackIndexRule(digits->digits))
        return std::nullopt;
    // A bare "01" has nothing after its digits and ends without a result, here or at the empty
    // check below.
    if (!isWhitespaceCharacter(characterAt(trimmedStem, digits->end)))
        return std::nullopt;
    QString rest = Text::trimmed(trimmedStem.mid(skipWhitespace(trimmedStem, digits->end)));
    if (rest.isEmpty())
        return std::nullopt;
    return rest;
}

// The first " - " whose start lies outside every bracket.
std::optional<qsizetype> firstSpacedSeparatorOutsideBrackets(QStringView text)
{
    // The search resumes one unit further on, not after the whole separator, because two
    // separators can share a space: in "a - - b" they start at 1 and 3.
    for (qsizetype at = text.indexOf(kSpacedSeparator); at >= 0; at = text.indexOf(kSpacedSeparator, at + 1)) {
        if (bracketDepth(text, at) == 0)
            return at;
    }
    return std::nullopt;
}

} // namespace

// Checks only the range and the following character, not obeysTrackIndexRule. It can therefore
// report a number for a stem whose index stemTailAfterLeadingTrackIndexPrefix declines to remove.
std::optional<int> leadingIndex(QStringView filenameStem)
{
    const std::optional<LeadingDigits> digits = leadingDigits(filenameStem);
    if (!digits)
        return std::nullopt;
    const std::optional<int> value = trackIndexValue(digits->digits);
    if (!value)
        return std::nullopt;
    const QStringView next = characterAt(filenameStem, digits->end);
    if (next == u"." || next == u"-" || isWhitespaceCharacter(next))
        return value;
    return std::nullopt;
}

std::optional<int> indexerLeadingStemTrackNumberIfEligible(QStringView filePath)
{
    // The trim matters: leadingIndex finds no digit at the start of " 05 Song", but here the
    // answer is 5.
    return leadingIndex(Text::trimmed(fileStem(filePath)));
}

std::optional<int> ordinalWordToInt(QStringView word)
{
    static const QHash<QString, int> ordinals{
        {QStringLiteral("one"), 1}, {QStringLiteral("two"), 2},   {QStringLiteral("three"), 3},
        {QStringLiteral("four"), 4}, {QStringLiteral("five"), 5}, {QStringLiteral("six"), 6},
        {QStringLiteral("seven"), 7}, {QStringLiteral("eight"), 8}, {QStringLiteral("nine"), 9},
        {QStringLiteral("ten"), 10},
    };
    // The keys are lower case, so the word is lowered first. It is not trimmed: "one " with a
    // trailing space is not found.
    const auto found = ordinals.constFind(Text::lowercased(word));
    if (found == ordinals.constEnd())
        return std::nullopt;
    return found.value();
}

std::optional<QString> indexedTitleTailAfterSpacedHyphenTrackIndex(QStringView stem)
{
    // White space is required on both sides of the hyphen. "01-Song" does not match and is left to
    // the tight pattern of the next function.
    static const Text::Regex spacedHyphenIndex(u"^(\\d{1,3})\\s+-\\s+(.+)$");
    const QString trimmedStem = Text::trimmed(stem);
    if (!mayStartWithDigit(trimmedStem))
        return std::nullopt;
    const std::optional<Text::RegexMatch> match = spacedHyphenIndex.firstMatch(trimmedStem);
    if (!match || !match->hasGroup(2) || !obeysTrackIndexRule(match->captured(1)))
        return std::nullopt;
    QString tail = Text::trimmed(match->captured(2));
    if (tail.isEmpty())
        return std::nullopt;
    return tail;
}

std::optional<QString> stemTailAfterLeadingTrackIndexPrefix(QStringView stem)
{
    static const Text::Regex tightIndex(u"^(\\d{1,3})[.\\-](?!\\s-)\\s*(.+)$");
    const QString trimmedStem = Text::trimmed(stem);
    if (!mayStartWithDigit(trimmedStem))
        return std::nullopt;
    // This form must come before the white space form, which would also accept "01 - Song" but
    // leave "- Song" as the tail.
    if (std::optional<QString> tail = indexedTitleTailAfterSpacedHyphenTrackIndex(trimmedStem))
        return tail;
    if (const std::optional<Text::RegexMatch> match = tightIndex.firstMatch(trimmedStem);
        match && match->hasGroup(1) && match->hasGroup(2)) {
        // A tight "12." is not an index; the whitespace form is not tried then.
        if (!obeysTrackIndexRule(match->captured(1)))
            return std::nullopt;
        QString tail = Text::trimmed(match->captured(2));
        if (tail.isEmpty())
            return std::nullopt;
        return tail;
    }
    // Reached when neither hyphen nor dot form matched. "01. - Song" also ends here without a
    // result, because a dot and not white space follows its digits.
    return tailAfterIndexAndWhitespace(trimmedStem);
}

std::optional<QString> titledStripLeadingIndex(QStringView stem)
{
    const std::optional<QString> tail = stemTailAfterLeadingTrackIndexPrefix(stem);
    if (!tail)
        return std::nullopt;
    QString title = Text::trimmed(*tail);
    if (title.isEmpty())
        return std::nullopt;
    return title;
}

std::optional<QString> artistSlotAfterLeadingTrackIndexPrefix(QStringView stem)
{
    // A dash after the index stays in the result: "01 - Song" gives "- Song". Callers that want a
    // clean name pass it through normalizedArtistSlotFromPathStem.
    return tailAfterIndexAndWhitespace(Text::trimmed(stem));
}

std::optional<LeadingTrackIndexTitle> parseLeadingTrackIndexTitleTail(QStringView text)
{
    const std::optional<LeadingDigits> digits = leadingDigits(text);
    if (!digits)
        return std::nullopt;
    const std::optional<int> value = trackIndexValue(digits->digits);
    if (!value)
        return std::nullopt;
    const QStringView next = characterAt(text, digits->end);
    if (!(next == u"." || next == u"-" || isWhitespaceCharacter(next)))
        return std::nullopt;
    // Skips exactly one separator character and then white space. "03. Title" continues at 4 and
    // gives "Title"; in "03 - Title" the space is the separator, so the title is "- Title" and the
    // caller has to remove the dash.
    QString title = Text::trimmed(text.mid(skipWhitespace(text, digits->end + next.size())));
    if (title.isEmpty())
        return std::nullopt;
    return LeadingTrackIndexTitle{*value, title};
}

QStringList leadingTrackIndexStemBodies(QStringView stem)
{
    const QString trimmedStem = Text::trimmed(stem);
    if (trimmedStem.isEmpty())
        return {};
    // The whole stem always comes first. "01 - Song" gives "01 - Song" and "Song"; a stem with no
    // removable index gives one entry.
    QStringList bodies{trimmedStem};
    if (const std::optional<QString> tail = stemTailAfterLeadingTrackIndexPrefix(trimmedStem)) {
        const QString body = normalizedArtistSlotFromPathStem(*tail);
        if (!body.isEmpty() && body != trimmedStem)
            bodies.append(body);
    }
    return bodies;
}

QString normalizedArtistSlotFromPathStem(QStringView text)
{
    static const Text::Regex leadingDash(u"^-\\s+");
    QString current = Text::trimmed(text);
    // Repeats so that "- - Song" becomes "Song". White space must follow the dash, so "-Song"
    // keeps it, and so does a lone "-".
    while (current.startsWith(u'-')) {
        const std::optional<Text::RegexMatch> match = leadingDash.firstMatch(current);
        if (!match)
            break;
        // The loop ends only because each pass shortens the text; an empty match would repeat
        // forever.
        if (match->start != 0 || match->end <= 0)
            break;
        current = Text::trimmed(QStringView(current).mid(match->end));
    }
    return current;
}

std::optional<IndexedArtistTitle> splitArtistTitleTail(QStringView text)
{
    const QString normalised = whitespaceNormalised(text);

    if (const std::optional<qsizetype> at = firstSpacedSeparatorOutsideBrackets(normalised)) {
        // The first separator outside brackets decides; no later one and no bare hyphen is tried.
        const QString artist = Text::trimmed(QStringView(normalised).left(*at));
        // The scene tag goes before the empty test, so a title that consists of nothing else is
        // refused instead of returned empty.
        const QString title = Text::trimmed(stripTrailingSceneTag(Text::trimmed(QStringView(normalised).mid(*at + kSpacedSeparator.size()))));
        if (!artist.isEmpty() && !title.isEmpty() && isPlausibleArtistTitleStemSplit(artist, title, false))
            return IndexedArtistTitle{artist, title};
        // Giving up here keeps a hyphen inside a name from being used as a fallback: if "A-B - C"
        // is judged implausible, it does not become "A" and "B - C".
        return std::nullopt;
    }

    // Reached only when no spaced separator lies outside brackets. The plausibility check is told
    // so by its last argument, true here and false above.
    const std::optional<qsizetype> hyphen = firstHyphenIndexOutsideBalancedParentheses(normalised);
    if (!hyphen)
        return std::nullopt;
    const QString artist = Text::trimmed(QStringView(normalised).left(*hyphen));
    const QString title = Text::trimmed(stripTrailingSceneTag(Text::trimmed(QStringView(normalised).mid(*hyphen + 1))));
    if (!artist.isEmpty() && !title.isEmpty() && isPlausibleArtistTitleStemSplit(artist, title, true))
        return IndexedArtistTitle{artist, title};
    return std::nullopt;
}

std::optional<IndexedArtistTitle> parseIndexedArtistTitleStemWithSpaceSeparator(QStringView stem)
{
    const QString trimmedStem = Text::trimmed(stem);
    const std::optional<LeadingDigits> digits = leadingDigits(trimmedStem);
    if (!digits || !trackIndexValue(digits->digits))
        return std::nullopt;
    if (!isWhitespaceCharacter(characterAt(trimmedStem, digits->end)) || !obeysTrackIndexRule(digits->digits))
        return std::nullopt;
    // "01 Artist - Song" splits after the index. "01 - Song" gives nothing, because the remaining
    // "- Song" has no text before its hyphen.
    return splitArtistTitleTail(QStringView(trimmedStem).mid(skipWhitespace(trimmedStem, digits->end)));
}

std::optional<IndexedArtistTitle> orientedIndexedStemForVAStyleMerge(QStringView stem)
{
    const std::optional<StemArtistTitleHypothesis> slots = indexedStemArtistThenTitleHypothesis(stem);
    if (!slots)
        return std::nullopt;
    return IndexedArtistTitle{normalizedArtistSlotFromPathStem(slots->artistSlot), slots->titleSlot};
}

std::optional<IndexedArtistTitle> orientedUnindexedStemForVAStyleMerge(QStringView stem)
{
    const QString trimmedStem = Text::trimmed(stem);
    // An indexed stem is refused outright. Without this test the plain split would take "01
    // Artist" as the artist.
    if (splitOfIndexedStemPattern(trimmedStem) || parseIndexedArtistTitleStemWithSpaceSeparator(trimmedStem))
        return std::nullopt;
    return splitArtistTitleTail(trimmedStem);
}

std::optional<StemArtistTitleHypothesis> indexedStemArtistThenTitleHypothesis(QStringView stem)
{
    // The tight form sees the stem exactly as passed, so leading white space rules it out; the
    // white space form trims for itself.
    std::optional<IndexedArtistTitle> pair = splitOfIndexedStemPattern(stem);
    if (!pair)
        pair = parseIndexedArtistTitleStemWithSpaceSeparator(stem);
    if (!pair)
        return std::nullopt;
    return StemArtistTitleHypothesis{pair->artist, pair->title};
}

std::optional<IndexedArtistTitle> splitArtistTitleStem(QStringView stem)
{
    const QString trimmedStem = Text::trimmed(stem);
    std::optional<IndexedArtistTitle> pair = splitOfIndexedStemPattern(trimmedStem);
    if (!pair)
        pair = parseIndexedArtistTitleStemWithSpaceSeparator(trimmedStem);
    // Tried last, since it knows nothing of numbers: on "01. A - B" it would put the artist at
    // "01. A".
    if (!pair)
        pair = splitArtistTitleTail(trimmedStem);
    if (!pair)
        return std::nullopt;
    // Needed for "01 - Artist - Title": after the index the text is "- Artist - Title", whose
    // first spaced separator is the second dash, so the artist arrives as "- Artist".
    pair->artist = normalizedArtistSlotFromPathStem(pair->artist);
    return pair;
}

bool hasIndexedTrackArtistTitleStemPrefix(QStringView text)
{
    const QString trimmedText = Text::trimmed(text);
    // Asks for a complete split, not just a number: "01 Song" answers false.
    return splitOfIndexedStemPattern(trimmedText).has_value()
        || parseIndexedArtistTitleStemWithSpaceSeparator(trimmedText).has_value();
}

std::optional<ArtistAlbumTrackTitleStem> parseArtistAlbumTrackTitleStem(QStringView stem)
{
    const QString trimmedStem = Text::trimmed(stem);
    // Cuts at each separator, inside brackets too, unlike firstSpacedSeparatorOutsideBrackets.
    const QStringList pieces = trimmedStem.split(kSpacedSeparator.toString());
    if (pieces.size() < 3)
        return std::nullopt;

    QString artist = Text::trimmed(pieces[0]);
    if (std::optional<QString> afterIndex = artistSlotAfterLeadingTrackIndexPrefix(artist))
        artist = *afterIndex;
    artist = normalizedArtistSlotFromPathStem(artist);
    const QString album = Text::trimmed(pieces[1]);
    // The pieces are joined again so that a title may hold the separator: "A - B - 03 C - D"
    // leaves "03 C - D".
    const QString rest = Text::trimmed(pieces.mid(2).join(kSpacedSeparator.toString()));
    if (artist.isEmpty() || album.isEmpty() || rest.isEmpty())
        return std::nullopt;

    const std::optional<LeadingTrackIndexTitle> track = parseLeadingTrackIndexTitleTail(rest);
    if (!track)
        return std::nullopt;
    // "… - 01 - So What": the separator after the number is no part of the title.
    const QString title = normalizedArtistSlotFromPathStem(track->title);
    // all_of is true for an empty text, so this refuses an empty title as well as one made only of
    // dashes, such as the "-" left by "A - B - 01 -".
    if (std::all_of(title.cbegin(), title.cend(), [](QChar c) { return c == u'-' || c == u'\u2013' || c == u'\u2014'; }))
        return std::nullopt;
    return ArtistAlbumTrackTitleStem{artist, album, track->trackNumber, title};
}

std::optional<VinylSideIndexedTitle> parseVinylSideIndexedTitleStem(QStringView stem)
{
    const QString trimmedStem = Text::trimmed(stem);
    // Only the first separator outside brackets is used, so "A1 - X - Y" has the title "X - Y".
    const std::optional<qsizetype> at = firstSpacedSeparatorOutsideBrackets(trimmedStem);
    if (!at)
        return std::nullopt;
    const QString side = Text::trimmed(QStringView(trimmedStem).left(*at));
    const QString title = Text::trimmed(QStringView(trimmedStem).mid(*at + kSpacedSeparator.size()));
    if (!looksLikeVinylSideOrDiscTrackIndex(side) || title.isEmpty())
        return std::nullopt;
    return VinylSideIndexedTitle{side, title};
}

bool looksLikeAlbumPrefixedSuitePartTitle(QStringView title, QStringView album)
{
    const QString trimmedTitle = Text::trimmed(title);
    const QString albumCore = albumCoreNameStrippingCommonFormatAnnotations(album);
    if (trimmedTitle.isEmpty() || albumCore.isEmpty())
        return false;

    const QString foldedTitle = Text::foldCaseAndDiacritics(trimmedTitle);
    const QString foldedCore = Text::foldCaseAndDiacritics(albumCore);
    // Folding can change the number of code units, so the prefix is compared on folded text but
    // its length is counted in characters of the unfolded text, and the cut is made at that
    // character of the title.
    const qsizetype coreLength = characterCount(albumCore);
    const QList<qsizetype> titleBoundaries = characterBoundaries(trimmedTitle);
    // The boundaries include both the start and the end, hence one less than their number.
    const qsizetype titleLength = titleBoundaries.size() - 1;

    qsizetype dropped = -1;
    if (foldedTitle.startsWith(foldedCore + u'-')) {
        if (titleLength <= coreLength + 1)
            return false;
        dropped = coreLength + 1;
    } else if (foldedTitle.startsWith(foldedCore + kSpacedSeparator.toString())) {
        // For the core "Suite" and the title "Suite - Part II" this drops 5 + 3 = 8 characters and
        // leaves "Part II"; "Suite-3" drops 6 above and leaves "3".
        dropped = coreLength + 3;
    } else {
        return false;
    }
    // Keeps the index into titleBoundaries below the end entry, so at least one character is left
    // to examine.
    if (dropped >= titleLength)
        return false;
    return looksLikeRomanNumeralOrAlbumPartTitle(Text::trimmed(QStringView(trimmedTitle).mid(titleBoundaries[dropped])));
}

} // namespace kavro::PathMetadataInference
