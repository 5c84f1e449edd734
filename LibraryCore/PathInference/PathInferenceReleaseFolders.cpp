/*
 * Turns the folders above an audio file, or a single folder or album name, into release facts: an
 * album name, a disc number, years and an artist/album pair. The path functions pick the folders
 * and hand their names to the text functions, which match anchored or bracketed patterns and
 * return an empty optional or the text itself when nothing fits. Years found by pattern become
 * numbers through integerValue, mostly behind one shared range check. The patterns are
 * function-local statics, built on first use and then only read, so calls share no changing state
 * and need no particular order.
 */
#include "LibraryCore/PathInference/PathInferenceReleaseFolders.h"

#include "LibraryCore/PathInference/PathInferenceCommon.h"
#include "LibraryCore/PathInference/PathInferenceFormatWords.h"
#include "LibraryCore/PathInference/PathInferenceStems.h"
#include "LibraryCore/PathInference/PathInferenceVariousArtists.h"
#include "LibraryCore/Support/Text.h"

#include <algorithm>
#include <limits>

namespace kavro::PathMetadataInference {

namespace {

// Checks the number as well as the text: the patterns accept digits that integerValue does not
// read, so a pattern match alone does not prove there is a year.
std::optional<int> yearIn1900To2100(QStringView digits)
{
    const std::optional<qint64> value = integerValue(digits);
    if (!value || *value < 1900 || *value > 2100)
        return std::nullopt;
    return int(*value);
}

// Shared by the yes/no test and the number reader, so both agree on what a disc folder is. The
// anchors make the whole name count: "CD2" fits, "CD2 Bonus" does not.
const Text::Regex& mediaDiscSubfolderPattern()
{
    static const Text::Regex pattern(u"^(?:CD|Disc|Disk)\\s*(\\d{1,2})$", Text::Regex::CaseInsensitive);
    return pattern;
}

// Shared by the function that drops the prefix and the one that reads its year. White space is
// required on both sides of the hyphen, so "1999-Album" has no such prefix, and the anchor means a
// leading space prevents a match too.
const Text::Regex& leadingAlbumYearHyphenPattern()
{
    static const Text::Regex pattern(u"^(19\\d{2}|20\\d{2})\\s+-\\s+");
    return pattern;
}

// One parse of "core (inner)" at the very end of a text.
std::optional<AlbumStemParenthetical> parseTerminalParenthetical(QStringView text)
{
    const QString trimmedText = Text::trimmed(text);
    const qsizetype opener = trimmedText.lastIndexOf(u'(');
    const qsizetype closer = trimmedText.lastIndexOf(u')');
    // The closing parenthesis must be the last character, so "Album (Live) Extra" is not split.
    if (opener < 0 || closer < 0 || closer != trimmedText.size() - 1 || opener > closer)
        return std::nullopt;
    AlbumStemParenthetical split{Text::trimmed(QStringView(trimmedText).left(opener)),
                                 Text::trimmed(QStringView(trimmedText).mid(opener + 1, closer - opener - 1))};
    // Both halves must hold text: "(Live)" has no core and "Album ()" has no inner part, and
    // neither is split.
    if (split.core.isEmpty() || split.inner.isEmpty())
        return std::nullopt;
    return split;
}

} // namespace

// Says nothing about the number's value: "Disk 0" passes here while
// discNumberFromMediaSubfolderName gives no number for it.
bool looksLikeMediaDiscSubfolder(QStringView name)
{
    const QString trimmedName = Text::trimmed(name);
    // "CD", "Disc" and "Disk" start with "c" or "d"; other ASCII first characters cannot match.
    if (startsWithAsciiOtherThan(trimmedName, u"cCdD"))
        return false;
    return !trimmedName.isEmpty() && mediaDiscSubfolderPattern().contains(trimmedName);
}

std::optional<int> discNumberFromMediaSubfolderName(QStringView name)
{
    const std::optional<Text::RegexMatch> match = mediaDiscSubfolderPattern().firstMatch(Text::trimmed(name));
    if (!match || !match->hasGroup(1))
        return std::nullopt;
    const std::optional<qint64> value = integerValue(match->captured(1));
    // The pattern already limits the number to two digits, so in practice this turns away "0" and
    // "00".
    if (!value || *value < 1 || *value > 99)
        return std::nullopt;
    return int(*value);
}

// For "/Music/Album/CD2/x.flac" the parent's name is "CD2", so the release folder becomes "Album"
// and the disc number 2. For "/Music/Album/x.flac" it is "Album" with no disc number.
ReleaseFolderContext releaseFolderContextForPathInference(QStringView filePath)
{
    const QString parent = pathByDeletingLastComponent(filePath);
    const QString leaf = lastPathComponent(parent);

    ReleaseFolderContext context;
    if (!Text::trimmed(leaf).isEmpty() && looksLikeMediaDiscSubfolder(leaf)) {
        // Exactly one level is skipped, on the name's shape alone, so a file in "Album/Disk 0"
        // still gets "Album" as its release, with the disc number left empty.
        context.folderLeafBasename = lastPathComponent(pathByDeletingLastComponent(parent));
        context.discNumber = discNumberFromMediaSubfolderName(leaf);
    } else {
        context.folderLeafBasename = leaf;
    }
    // Only the start of the name is cleaned here; trailing decorations belong to the album clean-up.
    QString album = whitespaceNormalised(context.folderLeafBasename);
    // The order matters: the year prefix is recognised only at the very start of the text, so
    // bracketed prefixes standing before it have to go first. folderLeafBasename keeps the
    // untouched name for callers that need the decorations.
    album = stripMalformedLeadingBracketGarbage(album);
    album = stripLeadingGenreBracketPrefixes(album);
    album = stripLeadingParenYearPrefix(album);
    context.album = Text::trimmed(album);
    return context;
}

std::optional<int> extractDualSlashParenYear(QStringView text)
{
    // No white space is allowed around the separator, so "(1997 / 2003)" does not match. The
    // second year is taken by position and not by size.
    static const Text::Regex dualYear(u"\\((19\\d{2}|20\\d{2})[/\\-](19\\d{2}|20\\d{2})\\)");
    if (!text.contains(u'('))
        return std::nullopt;
    const std::optional<Text::RegexMatch> match = dualYear.firstMatch(text);
    if (!match || !match->hasGroup(2))
        return std::nullopt;
    return yearIn1900To2100(match->captured(2));
}

// Tries three readings in turn: "Album 1999" by its end, "Album 1999 FLAC" by the word after the
// year, and otherwise the pieces between hyphens. A name that is just "1999" has no white space
// before the year and is found by the third reading.
std::optional<int> extractTrailingBareYear(QStringView text)
{
    static const Text::Regex trailingYear(u"\\s(19\\d{2}|20\\d{2})$");
    static const Text::Regex yearBeforeFlac(u"\\s(19\\d{2}|20\\d{2})\\s+FLAC\\b", Text::Regex::CaseInsensitive);
    static const Text::Regex wholeYear(u"^(19|20)\\d{2}$");
    const QString normalised = whitespaceNormalised(text);
    // Exact pre-tests: the first pattern ends in a digit, the second holds an "f" (or a character that
    // folds to one), and the pieces of the third start with "19" or "20".
    const bool mayEndInYear = !normalised.isEmpty()
        && (normalised.back().unicode() >= 0x80 || (normalised.back() >= u'0' && normalised.back() <= u'9'));
    const bool mayNameFlac = std::any_of(normalised.begin(), normalised.end(), [](QChar c) {
        return c.unicode() >= 0x80 || c == u'f' || c == u'F';
    });

    // The branches follow the pattern match, not the value: once a pattern has matched, digits
    // that give no number lead to an empty result and the later readings are not tried.
    if (const std::optional<Text::RegexMatch> match =
            mayEndInYear ? trailingYear.firstMatch(normalised) : std::nullopt) {
        // The whole match includes the white space before the year, so it is split and the last
        // piece holds the digits.
        const QStringList pieces = match->captured(0).split(u' ', Qt::SkipEmptyParts);
        if (!pieces.isEmpty()) {
            if (const std::optional<int> year = yearIn1900To2100(pieces.constLast()))
                return year;
        }
    } else if (const std::optional<Text::RegexMatch> match =
                   mayNameFlac ? yearBeforeFlac.firstMatch(normalised) : std::nullopt) {
        if (const std::optional<int> year = yearIn1900To2100(match->captured(1)))
            return year;
    } else {
        // Later pieces overwrite earlier ones: "1999-Album-2003" gives 2003, the rightmost year,
        // even if an earlier piece held a later one.
        std::optional<int> last;
        for (const QString& piece : normalised.split(u'-')) {
            const QString trimmedPiece = Text::trimmed(piece);
            // The piece must be a year and nothing else, so "2003 Remaster" between hyphens does
            // not count.
            if ((trimmedPiece.startsWith(u"19") || trimmedPiece.startsWith(u"20")) && wholeYear.contains(trimmedPiece)) {
                if (const std::optional<int> year = yearIn1900To2100(trimmedPiece))
                    last = year;
            }
        }
        return last;
    }
    return std::nullopt;
}

// Accepts only a year that fills its parentheses: "(1999)" is listed, "(1999 Remaster)" is not.
// The digits stay text, and the caller converts them and checks the range.
QStringList matchesParenYears(QStringView text)
{
    static const Text::Regex parenYear(u"\\((19\\d{2}|20\\d{2})\\)");
    QStringList years;
    if (!text.contains(u'('))
        return years;
    for (const Text::RegexMatch& match : parenYear.allMatches(text))
        years.append(match.captured(1));
    return years;
}

namespace {

// Every year a folder name can announce is written "19dd" or "20dd" in ASCII digits (the patterns
// allow other digits, but only ASCII ones give a value); most names have none, and skip the patterns.
bool mayHoldAsciiYear(QStringView text) noexcept
{
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    // Stopping three characters before the end keeps text[at + 3] in range; a text shorter than
    // four characters skips the loop and gives false.
    for (qsizetype at = 0; at + 3 < text.size(); ++at) {
        // The four digits may be part of a longer run, as "2019" in "12019". A needless yes only
        // costs the pattern searches, while a wrong no would lose a year.
        if (((text[at] == u'1' && text[at + 1] == u'9') || (text[at] == u'2' && text[at + 1] == u'0'))
            && isDigit(text[at + 2]) && isDigit(text[at + 3]))
            return true;
    }
    return false;
}

} // namespace

// Gathers the years of several notations and returns the largest, so a reissue year beats the
// original one: "Album (1987) [2011]" gives 2011. The same year found by two patterns does no
// harm.
std::optional<int> extractCatalogueYearFromFolder(QStringView name)
{
    if (!mayHoldAsciiYear(name))
        return std::nullopt;

    // These cover years that matchesParenYears misses, in order: "(1999 Remaster)", "[1999]",
    // "Album 1999 [FLAC]", "Album (Remastered 2009)" and "Live, 1999".
    static const Text::Regex parenYearThenSpace(u"\\((19\\d{2}|20\\d{2})\\s+");
    static const Text::Regex squareYear(u"\\[(19\\d{2}|20\\d{2})\\]");
    static const Text::Regex yearBeforeSquare(u"\\s(19\\d{2}|20\\d{2})\\s+\\[");
    static const Text::Regex yearClosingTerminalParen(u"\\([^)]*(19\\d{2}|20\\d{2})\\)\\s*$");
    static const Text::Regex yearAfterComma(u",\\s*(19\\d{2}|20\\d{2})\\b");

    // A double year decides at once, before candidates are compared: "Album (1997/2003) [2010]"
    // gives 2003, not 2010.
    if (const std::optional<int> dual = extractDualSlashParenYear(name))
        return dual;

    QList<std::optional<int>> candidates;
    for (const QString& digits : matchesParenYears(name))
        candidates.append(yearIn1900To2100(digits));
    // Each pattern needs a literal bracket or comma; names without one skip it.
    const bool hasOpener = name.contains(u'(');
    const bool hasSquare = name.contains(u'[');
    if (hasOpener) {
        for (const Text::RegexMatch& match : parenYearThenSpace.allMatches(name))
            candidates.append(yearIn1900To2100(match.captured(1)));
    }
    if (hasSquare) {
        for (const Text::RegexMatch& match : squareYear.allMatches(name))
            candidates.append(yearIn1900To2100(match.captured(1)));
    }

    // The remaining patterns look at white space and at the end of the name, so they run on the
    // normalised text, as does the test for a closing parenthesis.
    const QString normalised = whitespaceNormalised(name);
    const bool endsWithCloser = normalised.endsWith(u')');
    const bool hasComma = normalised.contains(u',');
    // Pairs each pattern with the cheap condition without which it cannot match; a new pattern
    // needs a condition that is no stricter than the pattern itself. Each adds at most its first
    // match.
    for (const auto& [pattern, mayMatch] : {std::pair{&yearBeforeSquare, hasSquare},
                                            std::pair{&yearClosingTerminalParen, hasOpener && endsWithCloser},
                                            std::pair{&yearAfterComma, hasComma}}) {
        if (!mayMatch)
            continue;
        if (const std::optional<Text::RegexMatch> match = pattern->firstMatch(normalised))
            candidates.append(yearIn1900To2100(match->captured(1)));
    }
    candidates.append(extractTrailingBareYear(name));

    std::optional<int> latest;
    // Candidates may be empty, since digits without a usable value are appended too; they are
    // skipped here.
    for (const std::optional<int>& candidate : candidates) {
        if (candidate && (!latest || *candidate > *latest))
            latest = candidate;
    }
    return latest;
}

// Reads the number as digits, then as a word, then as a side letter, and records in the flags
// which of the last two it was. "(Disc 2 of 3)" gives disc 2 with total 3.
std::optional<DiscAnnotationResult> extractDiscAnnotation(QStringView text)
{
    // The opening bracket is required but the closing one is optional, so a cut-off "(Disc 2" is
    // still read. The end anchor keeps an annotation in the middle of a name from counting.
    static const Text::Regex annotation(
        u"[\\(\\[\\{](?:Dis[ck]|CD|Part|Side)\\s*(\\d+|\\b(?:One|Two|Three|Four|Five|Six|Seven|Eight|Nine|Ten)\\b|[A-Da-d])"
        u"(?:\\s*of\\s*(\\d+))?[\\)\\]\\}]?\\s*$",
        Text::Regex::CaseInsensitive);
    // The annotation opens with a bracket.
    if (!text.contains(u'(') && !text.contains(u'[') && !text.contains(u'{'))
        return std::nullopt;
    const std::optional<Text::RegexMatch> match = annotation.firstMatch(Text::trimmed(text));
    if (!match || !match->hasGroup(1))
        return std::nullopt;

    const QString token = Text::trimmed(match->captured(1));
    DiscAnnotationResult result;
    if (const std::optional<qint64> number = integerValue(token)) {
        // A number outside the range rejects the whole annotation, so "(Disc 0)" gives no result
        // at all, not a result without a number.
        if (*number < 1 || *number > 99)
            return std::nullopt;
        result.discNumber = int(*number);
    } else if (const std::optional<int> word = ordinalWordToInt(token)) {
        result.discNumber = *word;
        result.fromNumberWord = true;
    } else if (token.size() == 1 && QStringLiteral("ABCD").contains(token.toUpper())) {
        // The position in "ABCD" plus one is the number: "(Side B)" is at index 1 and gives 2.
        // Lower-case letters count the same.
        result.discNumber = int(QStringLiteral("ABCD").indexOf(token.toUpper())) + 1;
        result.fromSideLetter = true;
    } else {
        return std::nullopt;
    }
    if (match->hasGroup(2)) {
        // A total that does not fit an int is left out, and the disc number still stands.
        if (const std::optional<qint64> total = integerValue(match->captured(2));
            total && *total >= std::numeric_limits<int>::min() && *total <= std::numeric_limits<int>::max())
            result.discTotal = int(*total);
    }
    return result;
}

// Only the first separator splits, so "A - B - C" becomes "A" and "B - C". A hyphen without white
// space on both sides, as in "A-ha", does not split.
std::optional<ArtistAlbumFolderSplit> splitArtistAlbumFolder(QStringView name)
{
    static const Text::Regex separator(u"\\s-\\s");
    if (!name.contains(u'-'))
        return std::nullopt;
    const std::optional<Text::RegexMatch> match = separator.firstMatch(name);
    if (!match)
        return std::nullopt;
    ArtistAlbumFolderSplit split{Text::trimmed(name.left(match->start)), Text::trimmed(name.mid(match->end))};
    if (split.left.isEmpty() || split.right.isEmpty())
        return std::nullopt;
    return split;
}

// The upper limit is 2099, while isParenInnerAlbumYear also accepts 2100, so the two tests are not
// interchangeable.
bool isCalendarYearOnly(QStringView text)
{
    const QString trimmedText = Text::trimmed(text);
    if (characterCount(trimmedText) != 4)
        return false;
    const std::optional<qint64> value = integerValue(trimmedText);
    return value && *value >= 1900 && *value <= 2099;
}

// The whole trimmed name must equal an entry, ignoring case: "Music" counts, "Music Collection"
// does not. New entries must be in lower case or they will not be found.
bool looksLikeLibraryRootFolderSegment(QStringView name)
{
    static const QStringList rootSegments{QStringLiteral("music"),   QStringLiteral("downloads"),
                                          QStringLiteral("download"), QStringLiteral("inbox"),
                                          QStringLiteral("library"), QStringLiteral("audio"),
                                          QStringLiteral("media")};
    return rootSegments.contains(Text::lowercased(Text::trimmed(name)));
}

// Takes the two nearest folders as they stand: "/Music/Artist/Album/x.mp3" gives "Artist" and
// "Album". For "/Music/Album/x.mp3" the upper folder is "Music", a container, so there is no
// result.
std::optional<NestedArtistAlbumPathContext> nestedArtistAlbumPathContext(QStringView filePath)
{
    const QString albumFolder = pathByDeletingLastComponent(filePath);
    const QString artistFolder = pathByDeletingLastComponent(albumFolder);
    const QString albumName = Text::trimmed(lastPathComponent(albumFolder));
    const QString artistName = Text::trimmed(lastPathComponent(artistFolder));
    if (albumName.isEmpty() || artistName.isEmpty())
        return std::nullopt;

    // An "Artist - Album" folder already names its artist; "1999 - Album" stays an album name.
    if (const std::optional<ArtistAlbumFolderSplit> split = splitArtistAlbumFolder(albumName);
        split && !isCalendarYearOnly(split->left))
        return std::nullopt;
    // The upper folder must be able to stand as one artist's name; an "X - Y" name, a Various
    // Artists folder and a general container are all turned down.
    if (splitArtistAlbumFolder(artistName) || looksVariousArtistsFolder(artistName)
        || looksLikeLibraryRootFolderSegment(artistName))
        return std::nullopt;
    return NestedArtistAlbumPathContext{artistName, albumName};
}

QString stripLeadingParenYearPrefix(QStringView text)
{
    // White space must follow the parenthesis, and the text is already trimmed, so a name that is
    // only "(1999)" is kept and not stripped to nothing.
    static const Text::Regex leadingParenYear(u"^\\((19\\d{2}|20\\d{2})\\)\\s+");
    const QString trimmedText = Text::trimmed(text);
    if (!trimmedText.startsWith(u'('))
        return trimmedText;
    if (const std::optional<Text::RegexMatch> match = leadingParenYear.firstMatch(trimmedText))
        return Text::trimmed(QStringView(trimmedText).mid(match->end));
    return trimmedText;
}

QString stripLeadingAlbumYearHyphenPrefix(QStringView text)
{
    // A quick way out for names that cannot start with "19" or "20"; a first character outside
    // ASCII still goes on to the pattern.
    if (startsWithAsciiOtherThan(text, u"12"))
        return text.toString();
    if (const std::optional<Text::RegexMatch> match = leadingAlbumYearHyphenPattern().firstMatch(text))
        return Text::trimmed(text.mid(match->end));
    return text.toString();
}

std::optional<int> leadingAlbumYearHyphenPrefixYear(QStringView text)
{
    if (startsWithAsciiOtherThan(text, u"12"))
        return std::nullopt;
    const std::optional<Text::RegexMatch> match = leadingAlbumYearHyphenPattern().firstMatch(text);
    if (!match)
        return std::nullopt;
    // The pattern is anchored, so the match begins at the year and its first four characters are
    // the digits. No range check is needed, as "19dd" and "20dd" stay within 1900 to 2099.
    const std::optional<qint64> value = integerValue(text.mid(match->start, 4));
    if (!value)
        return std::nullopt;
    return int(*value);
}

// Removes the parenthesis only if it names the given year: "Album (1999)" with 1999 gives "Album",
// with 2000 it stays. Unchanged text comes back exactly as passed in, while a shortened one is
// trimmed.
QString stripTrailingParenYear(QStringView text, qint64 year, bool requireWhitespaceBeforeParen)
{
    const QString trimmedText = Text::trimmed(text);
    const qsizetype opener = trimmedText.lastIndexOf(u'(');
    const qsizetype closer = trimmedText.lastIndexOf(u')');
    if (opener < 0 || closer < 0 || closer != trimmedText.size() - 1 || opener > closer)
        return text.toString();
    // With the flag set, "Album(1999)" is kept because the parenthesis touches the name; without
    // it the result is "Album".
    if (requireWhitespaceBeforeParen) {
        if (opener == 0)
            return text.toString();
        const QList<QStringView> leading = characters(QStringView(trimmedText).left(opener));
        if (leading.isEmpty() || !isWhitespaceCharacter(leading.constLast()))
            return text.toString();
    }
    const QString inner = Text::trimmed(QStringView(trimmedText).mid(opener + 1, closer - opener - 1));
    const std::optional<qint64> value = integerValue(inner);
    if (inner.isEmpty() || !value || *value != year)
        return text.toString();
    QString core = Text::trimmed(QStringView(trimmedText).left(opener));
    if (core.isEmpty())
        return text.toString();
    return core;
}

bool isParenInnerAlbumYear(QStringView text)
{
    // The pattern demands exactly four digits before the range is checked, so "1999 Remaster" is
    // not taken for a year.
    static const Text::Regex fourDigits(u"^\\d{4}$");
    const QString trimmedText = Text::trimmed(text);
    return fourDigits.contains(trimmedText) && yearIn1900To2100(trimmedText).has_value();
}

std::optional<AlbumStemParenthetical> albumStemWithoutTerminalParenthetical(QStringView text)
{
    if (std::optional<AlbumStemParenthetical> split = parseTerminalParenthetical(text))
        return split;
    const QString trimmedText = Text::trimmed(text);
    // In "Album (Live) (" the last character is not a closing parenthesis, so the first attempt
    // fails; with the final "(" cut off, the second gives "Album" and "Live". Only one such
    // character is removed.
    if (trimmedText.endsWith(u'('))
        return parseTerminalParenthetical(QStringView(trimmedText).chopped(1));
    return std::nullopt;
}

} // namespace kavro::PathMetadataInference
