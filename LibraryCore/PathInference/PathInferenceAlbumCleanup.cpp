/*
 * Strips an album name of what rips and catalogues hang on its end: uploader names, format marks,
 * years, disc counts and credits. normalizeAlbumPresentation runs the single strips in a fixed
 * order, some of them twice, since removing one decoration can uncover another.
 * catalogueReleaseAlbumPresentation builds on its result and also reports the year and compiler it
 * takes off. Most strips refuse a cut that would leave nothing, so an album named like a
 * decoration keeps its name. Patterns are function-local statics, built on first use and shared by
 * later calls.
 */
#include "LibraryCore/PathInference/PathInferenceAlbumCleanup.h"

#include <algorithm>
#include <array>

#include "LibraryCore/PathInference/PathInferenceBrackets.h"
#include "LibraryCore/PathInference/PathInferenceCommon.h"
#include "LibraryCore/PathInference/PathInferenceFormatWords.h"
#include "LibraryCore/PathInference/PathInferenceReleaseFolders.h"
#include "LibraryCore/PathInference/PathInferenceTitleCredits.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::PathMetadataInference {

namespace {

using Text::Regex;

// The trimmed text before the pattern's first match, when there is a match and something stands before it.
std::optional<QString> nonEmptyHeadBeforeMatch(const Regex& pattern, QStringView text)
{
    // No match and a match that starts the text give the same answer, so callers cannot tell them
    // apart and simply keep their text.
    const std::optional<Text::RegexMatch> match = pattern.firstMatch(text);
    if (!match)
        return std::nullopt;
    QString head = Text::trimmed(text.left(match->start));
    if (head.isEmpty())
        return std::nullopt;
    return head;
}

// Repeatedly replaces the text by the core of its trailing bracket while `isRemovable(credit)` holds.
template <typename Predicate>
QString stripTrailingBracketsWhile(QStringView text, Predicate isRemovable)
{
    QString current = Text::trimmed(text);
    while (!current.isEmpty()) {
        // An unchanged core also ends the loop, which would otherwise spin forever on the same
        // bracket.
        const std::optional<TitleBracketCredit> split = extractTrailingBracketCredit(current);
        if (!split || !isRemovable(split->credit) || split->core == current)
            break;
        current = split->core;
    }
    return current;
}

} // namespace

// --- Uploader credits ---

bool looksLikeTorrentUploaderCredit(QStringView inner)
{
    // These credits must stay in the text: catalogueReleaseAlbumPresentation looks for a
    // compiler's name after the clean-up. "Compiled By Night Owl" has the shape of a name, and
    // this pattern is what keeps it.
    static const Regex creditPhrase(
        u"^(compiled|mixed|presented|curated|selected)\\s+by\\b|^compiled\\s+and\\s+mixed\\s+by\\b|^remixed\\s+by\\b"
        u"|^edited\\s+by\\b|^by\\b|^(feat\\.|ft\\.)\\s*\\S|^featuring\\s*\\S|^ft\\s+\\S",
        Regex::CaseInsensitive);
    static const Regex bareYear(u"^(19|20)\\d{2}$");
    // Needed because format and edition words also fit the name shapes: "FLAC" looks like a handle
    // and "Deluxe Edition" like two capitalised words.
    static const Regex releaseWords(u"\\b(?:edition|remaster|disc|flac|mp3|vinyl|cd|bit|surround|stereo|mono)\\b",
                                    Regex::CaseInsensitive);
    // Two to four words, as in "Night Owl". A single word has to pass as a handle or as upper
    // case.
    static const Regex capitalisedWords(u"^[A-Z][a-z'\u2019.-]+(?:\\s+[A-Z][a-z'\u2019.-]+){1,3}$");
    // One word of 2 to 20 characters that starts with a letter, such as "ripper99".
    static const Regex handle(u"^[A-Za-z][A-Za-z0-9_]{1,19}$");
    static const Regex upperCaseWords(u"^[A-Z][A-Z0-9]+(?:\\s+[A-Z][A-Z0-9]+){0,3}$");

    const QString t = Text::trimmed(inner);
    // Measured on the trimmed text; more than 60 characters is taken as no name.
    const qsizetype length = characterCount(t);
    if (t.isEmpty() || length > 60)
        return false;
    // Every exclusion gives false, so the cheap name shapes go first and the costly version-descriptor
    // test runs only for texts that look like a name.
    const bool looksLikeName = capitalisedWords.contains(t) || handle.contains(t)
        || (t == t.toUpper() && upperCaseWords.contains(t) && length >= 4 && length < 41);
    if (!looksLikeName)
        return false;
    // Each test can veto on its own; a name shape alone is not enough.
    return !creditPhrase.contains(t) && !bareYear.contains(t) && !releaseWords.contains(t)
        && !isVersionDescriptorBracketText(t);
}

QString stripTrailingTorrentUploaderAnnotations(QStringView text)
{
    // Works from the right and stops at the first bracket that is no uploader name, so brackets
    // further left stay even if they would qualify.
    return stripTrailingBracketsWhile(text, [](const QString& credit) { return looksLikeTorrentUploaderCredit(credit); });
}

// --- Format brackets and scene notes ---

QString stripTrailingFormatBrackets(QStringView text)
{
    return stripTrailingBracketsWhile(text, [](const QString& credit) {
        // Every format's mark ("[M4A]", "[OGG]", "[ALAC 24-96]"), not only the three commonest.
        return !Text::foldCaseAndDiacritics(credit).isEmpty()
            && (looksLikeFormatOrQualityBracket(credit) || isFormatOrQualityTagOnly(credit));
    });
}

// Decides on the text inside a bracket, without the bracket itself. "1995-1996", "1994 Rock",
// "Deluxe Edition" and "2 CDs" qualify; a plain "1994" does not and is left to the year steps.
bool looksLikeSceneReleaseMetadataParen(QStringView inner)
{
    static const Regex withLeadIn(u"^with\\s+", Regex::CaseInsensitive);
    static const Regex yearRange(u"^(19|20)\\d{2}[/\\-](19|20)\\d{2}$");
    static const Regex yearAndGenre(u"^(19|20)\\d{2}\\s+(?:Alternative|Rock|RnB|R&B|Dance|Pop|indie|Electronic)\\b",
                                    Regex::CaseInsensitive);
    static const Regex editionNote(u"^(?:Bonus Tracks Edition|Deluxe Edition|Japanese Edition|Mini LP\\b)",
                                   Regex::CaseInsensitive);
    static const Regex discCountWords(u"^\\d{1,2}\\s*CDs?\\b", Regex::CaseInsensitive);
    static const Regex discCount(u"^\\d{1,2}CD$", Regex::CaseInsensitive);
    static const Regex miniLp(u"^Mini LP\\b", Regex::CaseInsensitive);

    // Trimmed first because the patterns are anchored at the start, and the first-character test
    // below would misjudge a leading blank.
    const QString t = Text::trimmed(inner);
    // Every pattern starts with one of these characters (or a digit outside ASCII).
    if (t.isEmpty() || startsWithAsciiOtherThan(t, u"wWbBdDjJmM0123456789"))
        return false;
    if (withLeadIn.contains(t))
        return false;
    // Holds pointers to the statics above, so no pattern is copied. A new pattern has to be listed
    // here, and its first character must be in the set tested above.
    const std::array<const Regex*, 6> scenePatterns{&yearRange, &yearAndGenre, &editionNote,
                                                    &discCountWords, &discCount, &miniLp};
    return std::any_of(scenePatterns.begin(), scenePatterns.end(),
                       [&](const Regex* pattern) { return pattern->contains(t); });
}

QString stripTrailingSceneReleaseParentheticals(QStringView text)
{
    return stripTrailingBracketsWhile(text,
                                      [](const QString& credit) { return looksLikeSceneReleaseMetadataParen(credit); });
}

QString stripTrailingFormatAndSceneWords(QStringView text)
{
    // A bare "FLAC" is not enough here; it needs "LP", "CD", a star or a bracketed year before it.
    // "Album CD FLAC" becomes "Album".
    static const std::array<Regex, 5> wordPatterns{
        Regex(u"\\s*(?:Hi-Res|HiRes)\\s*$", Regex::CaseInsensitive),
        Regex(u"\\s*(?:LP,CD|LP|CD)(?:\u2B50|\u2605)?\\s*FLAC\\s*$", Regex::CaseInsensitive),
        Regex(u"\\s*\u2B50\\s*FLAC\\s*$", Regex::CaseInsensitive),
        Regex(u"\\s*\\((19\\d{2}|20\\d{2})\\)\\s*FLAC\\s*$", Regex::CaseInsensitive),
        Regex(u",\\s*(19\\d{2}|20\\d{2})\\s+Japan\\s*$", Regex::CaseInsensitive),
    };
    // A pattern added above with another final letter must have that letter, in both cases, in the
    // set below, or it is skipped for most texts.
    QString current = Text::trimmed(text);
    // Every word ends in "Res", "FLAC" or "Japan"; another ASCII last character rules them all out.
    if (!current.isEmpty() && current.back().unicode() < 0x80 && !QStringView(u"sScCnN").contains(current.back()))
        return current;
    bool removed = true;
    while (removed) {
        removed = false;
        // After a cut the search restarts at the first pattern, since an earlier one may now fit:
        // "Album Hi-Res (1999) FLAC" becomes "Album Hi-Res", then "Album". Each cut shortens the
        // text, so the loop ends.
        for (const Regex& pattern : wordPatterns) {
            if (std::optional<QString> head = nonEmptyHeadBeforeMatch(pattern, current)) {
                current = *head;
                removed = true;
                break;
            }
        }
    }
    return current;
}

// --- The album clean-up ---

QString normalizeAlbumPresentation(QStringView text)
{
    // The first pattern that fits wins the round, so order matters: for "Album - 1999" the pattern
    // with the hyphen must precede the one for a blank and a year, which would leave "Album -".
    // Positions matter too, because mayEndDecoration refers to patterns by index.
    static const std::array<Regex, 18> decorationSuffixes{
        Regex(u"\\[[^\\]]+\\]-[A-Za-z][A-Za-z0-9_]{3,20}$", Regex::CaseInsensitive),
        Regex(u"\\s*\\[FLAC[^\\]]*\\]$", Regex::CaseInsensitive),
        Regex(u"\\s*\\[MP3[^\\]]*\\]$", Regex::CaseInsensitive),
        Regex(u"\\s*\\[WMA[^\\]]*\\]$", Regex::CaseInsensitive),
        Regex(u"\\s*\\[mp3[^\\]]*\\]$", Regex::CaseInsensitive),
        Regex(u"\\s*\\[Flac[^\\]]*\\]$", Regex::CaseInsensitive),
        Regex(u"\\s*\\((19\\d{2}|20\\d{2})\\)\\s*\\[(?:FLAC|MP3|WMA)[^\\]]*\\]$", Regex::CaseInsensitive),
        Regex(u"\\s*\\[320\\]$", Regex::CaseInsensitive),
        Regex(u"\\s*\\(320\\)$", Regex::CaseInsensitive),
        Regex(u"\\s*\\[\\d{1,2}CD\\]$", Regex::CaseInsensitive),
        Regex(u"\\s*\\(\\d{1,2}CD\\)$", Regex::CaseInsensitive),
        Regex(u"\\s*\\(\\d{1,2}\\s*CD\\)$", Regex::CaseInsensitive),
        Regex(u"\\s*\\[[^\\]]*Edition\\]$", Regex::CaseInsensitive),
        Regex(u"\\s*\\[(19\\d{2}|20\\d{2})\\]$", Regex::CaseInsensitive),
        Regex(u"\\s+-\\s*\\((19\\d{2}|20\\d{2})\\)$", Regex::CaseInsensitive),
        Regex(u"\\s+-\\s*(19\\d{2}|20\\d{2})$", Regex::CaseInsensitive),
        Regex(u"\\s+(19\\d{2}|20\\d{2})$", Regex::CaseInsensitive),
        Regex(u"\\s+FLAC$", Regex::CaseInsensitive),
    };
    // Takes everything from the credit to the end: "Album-Mixed by Night Owl" becomes "Album".
    static const Regex creditSuffix(u"-(?:Compiled|Mixed|Presented|Curated|Selected|Remixed|Edited)\\s+[Bb]y\\b.+$",
                                    Regex::CaseInsensitive);
    static const Regex releaseGroupSuffix(u"-[A-Za-z]{2,6}$", Regex::CaseInsensitive);
    static const Regex hyphenYearSuffix(u"-(19\\d{2}|20\\d{2})$", Regex::CaseInsensitive);
    static const Regex endsInFourDigits(u"\\d{4}$");
    // Fits "(Disc 2 of 3)", "[CD1]" and "{Side A}". The closing bracket is optional, so a name cut
    // short, such as "Album (Disc 2", is handled as well.
    static const Regex discAnnotationSuffix(
        u"\\s*[\\(\\[\\{](?:Dis[ck]|CD|Part|Side)\\s*(?:\\d+(?:\\s*of\\s*\\d+)?|One|Two|Three|Four|Five|Six|Seven|Eight"
        u"|Nine|Ten|[A-Da-d])[\\)\\]\\}]?$",
        Regex::CaseInsensitive);
    static const std::array<Regex, 3> namesAFormat{
        Regex(u"\\bFLAC\\b", Regex::CaseInsensitive),
        Regex(u"\\bMP3\\b", Regex::CaseInsensitive),
        Regex(u"\\bWMA\\b", Regex::CaseInsensitive),
    };
    static const Regex finalParenYear(u"\\s*\\((19\\d{2}|20\\d{2})\\)\\s*$");

    // The ASCII character each decoration suffix ends with: a cheap exact test that skips patterns which
    // cannot match. A last character outside ASCII tries them all (case-insensitive matching folds some
    // such characters to ASCII letters, and \d takes any decimal digit).
    const auto mayEndDecoration = [](std::size_t pattern, QChar last) {
        const char16_t c = last.unicode();
        if (c >= 0x80)
            return true;
        if (pattern == 0)
            return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        // The numbers are positions in decorationSuffixes: 8, 10, 11 and 14 end in a round
        // bracket, 15 and 16 in a digit, 17 in "FLAC", and those not named here in a square
        // bracket. Inserting or moving a pattern means updating them, or a pattern that could
        // match is silently skipped.
        if (pattern == 8 || pattern == 10 || pattern == 11 || pattern == 14)
            return c == u')';
        if (pattern == 15 || pattern == 16)
            return c >= u'0' && c <= u'9';
        if (pattern == 17)
            return c == u'c' || c == u'C';
        return c == u']';
    };

    // The order of the steps decides the result: "Album [MP3] (1999)" keeps its bracket because the
    // bracket is looked at before the year goes.
    QString current = stripTrailingTorrentUploaderAnnotations(text);
    current = stripTrailingFormatBrackets(current);

    // One decoration goes per round, then the list is tried from the top. "Album [320] 2001" loses
    // the year first, which brings "[320]" to the end for the second round. A round that changes
    // nothing ends the loop.
    while (!current.isEmpty()) {
        const QString before = current;
        for (std::size_t pattern = 0; pattern < decorationSuffixes.size(); ++pattern) {
            if (!mayEndDecoration(pattern, current.back()))
                continue;
            // When the match would leave nothing, the loop goes on to the next pattern and keeps
            // the text.
            if (std::optional<QString> head = nonEmptyHeadBeforeMatch(decorationSuffixes[pattern], current)) {
                current = *head;
                break;
            }
        }
        current = Text::trimmed(current);
        if (current == before)
            break;
    }

    // A year dropped above can leave a bracket at the end, as in "Album [ripper99] 2001", so both
    // strips run again before the scene steps.
    current = stripTrailingTorrentUploaderAnnotations(current);
    current = stripTrailingFormatBrackets(current);
    current = stripTrailingSceneReleaseParentheticals(current);
    current = stripTrailingFormatAndSceneWords(current);

    // Each hyphen suffix starts with "-".
    while (!current.isEmpty() && current.contains(u'-')) {
        // A round takes a credit or else a group tag, then a year: "Album-2001-GRP" becomes
        // "Album-2001" and then "Album" in one pass.
        const QString before = current;
        if (std::optional<QString> head = nonEmptyHeadBeforeMatch(creditSuffix, current))
            current = *head;
        else if (std::optional<QString> head = nonEmptyHeadBeforeMatch(releaseGroupSuffix, current))
            current = *head;
        // A year range such as "1990-1995" keeps its second year.
        if (const std::optional<Text::RegexMatch> match = hyphenYearSuffix.firstMatch(current)) {
            // The digits are looked for in the untrimmed text, directly before the hyphen.
            const QStringView beforeMatch = QStringView(current).left(match->start);
            const QString head = Text::trimmed(beforeMatch);
            if (!endsInFourDigits.contains(beforeMatch) && !head.isEmpty())
                current = head;
        }
        if (current == before)
            break;
    }

    // The pattern needs an opening bracket, so names without one skip it.
    if (current.contains(u'(') || current.contains(u'[') || current.contains(u'{')) {
        if (std::optional<QString> head = nonEmptyHeadBeforeMatch(discAnnotationSuffix, current))
            current = *head;
    }

    // Plain ASCII text without an "f", "m" or "w" names no format.
    const bool mayNameAFormat = std::any_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() >= 0x80 || QStringView(u"fFmMwW").contains(c);
    });
    // Tests the input rather than the cleaned text, from which the format mark is usually gone by
    // now.
    const bool inputNamesAFormat = mayNameAFormat && std::any_of(namesAFormat.begin(), namesAFormat.end(),
                                               [&](const Regex& pattern) { return pattern.contains(text); });
    // "Album (1999) [FLAC]" ends as "Album", while "Album (1999)" keeps its year, which
    // peelTrailingCatalogueDecorations can then report.
    if (inputNamesAFormat) {
        if (std::optional<QString> head = nonEmptyHeadBeforeMatch(finalParenYear, current))
            current = *head;
    }
    return current;
}

// --- Catalogue presentation ---

PeeledCatalogueDecorations peelTrailingCatalogueDecorations(QStringView text)
{
    PeeledCatalogueDecorations peeled;
    QString current = Text::trimmed(text);
    // At most six brackets are peeled. The first one that is neither a compiler credit nor a year
    // stops the loop, so whatever stands left of it stays in the album.
    for (int round = 0; round < 6; ++round) {
        const std::optional<AlbumStemParenthetical> split = albumStemWithoutTerminalParenthetical(current);
        if (!split)
            break;
        const QString inner = Text::trimmed(split->inner);
        if (std::optional<QString> compiler = compilerNameFromCompilationCreditInner(inner)) {
            // Peeling goes right to left, so the first one found is the rightmost.
            if (!peeled.compiledBy)
                peeled.compiledBy = std::move(compiler);
        } else if (isParenInnerAlbumYear(inner)) {
            // Further years are peeled but not recorded: "Album (1999) (2003)" gives 2003 and
            // "Album".
            if (!peeled.catalogueYear)
                peeled.catalogueYear = int(integerValue(inner).value_or(0));
        } else {
            break;
        }
        current = Text::trimmed(split->core);
    }
    peeled.album = current;
    return peeled;
}

CatalogueReleaseAlbumPresentation catalogueReleaseAlbumPresentation(QStringView album,
                                                                    const std::optional<QString>& folderLeafBasename)
{
    const QString normalised = normalizeAlbumPresentation(album);
    // Has to be read from the normalised text, because the next line cuts the prefix off.
    const std::optional<int> prefixYear = leadingAlbumYearHyphenPrefixYear(normalised);
    QString current = stripLeadingAlbumYearHyphenPrefix(normalised);
    // Runs before the peel, so a bracketed year removed here for agreeing with the folder is not
    // reported as the catalogue year. A missing or blank folder name skips the step.
    if (folderLeafBasename) {
        const QString leaf = Text::trimmed(*folderLeafBasename);
        if (!leaf.isEmpty()) {
            if (const std::optional<int> folderYear = extractCatalogueYearFromFolder(leaf))
                current = stripTrailingParenYear(current, *folderYear, false);
        }
    }
    PeeledCatalogueDecorations peeled = peelTrailingCatalogueDecorations(current);
    // A year at the front of the name wins over one in a trailing bracket.
    return CatalogueReleaseAlbumPresentation{std::move(peeled.album), prefixYear ? prefixYear : peeled.catalogueYear,
                                             std::move(peeled.compiledBy)};
}

QString normalizedReleaseAlbumPresentation(QStringView album, const std::optional<QString>& folderLeafBasename)
{
    // Goes through the full catalogue path and drops year and compiler, so both functions give the
    // same album text.
    return catalogueReleaseAlbumPresentation(album, folderLeafBasename).album;
}

// --- Other operations ---

std::optional<QString> albumNameStrippingKnownArtistPrefix(QStringView album, QStringView artist)
{
    // An empty album or artist gives no value, as does each later failure; callers get a name only
    // when a prefix was really removed.
    const QString trimmedAlbum = Text::trimmed(album);
    const QString trimmedArtist = Text::trimmed(artist);
    if (trimmedAlbum.isEmpty() || trimmedArtist.isEmpty())
        return std::nullopt;

    qsizetype separator = -1;
    // Takes the first " - " outside brackets, so "Nova (A - B) - Live" splits at the second one.
    // Later separators are not tried, which means an artist whose own name contains " - " does not
    // match.
    for (qsizetype at = trimmedAlbum.indexOf(u" - "); at >= 0; at = trimmedAlbum.indexOf(u" - ", at + 1)) {
        if (bracketDepth(trimmedAlbum, at) == 0) {
            separator = at;
            break;
        }
    }
    if (separator <= 0)
        return std::nullopt;
    // The 3 is the length of " - ".
    const QString right = Text::trimmed(QStringView(trimmedAlbum).mid(separator + 3));
    if (right.isEmpty())
        return std::nullopt;
    const QString left = Text::trimmed(QStringView(trimmedAlbum).left(separator));
    // The whole left side must equal the artist, apart from case and accents: for "Nova", "NOVA -
    // Live" gives "Live" and "Nova Band - Live" gives no value.
    if (Text::foldCaseAndDiacritics(left) != Text::foldCaseAndDiacritics(trimmedArtist))
        return std::nullopt;
    return right;
}

QString stripBracketAnnotations(QStringView text)
{
    // Unlike the strips above, this removes groups anywhere in the text and may leave it empty, as
    // for "[FLAC]". An empty "[]" stays, since the pattern needs a character inside.
    static const Regex squareGroup(u"\\[[^\\]]+\\]");
    static const Regex whitespaceRun(u"\\s+");
    // Blanks are joined after the groups go, because "Album [FLAC] Live" would otherwise keep two
    // between its words.
    return Text::trimmed(whitespaceRun.replaceAll(squareGroup.replaceAll(text, u""), u" "));
}

} // namespace kavro::PathMetadataInference
