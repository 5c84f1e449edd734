/*
 * Reads artist, album and title out of paths that lie under a Various Artists folder. A path
 * context comes first: the folder tests walk up from the file and yield the Various Artists folder
 * and the album folder, which may be the same one. The merge takes these two names plus the file
 * stem and fills only slots that are still placeholders, while the canonical patch looks the
 * context up itself from the file path. Both lean on the same small stem parsers, which return
 * none when a shape does not fit so that the next reader can try. Nothing is kept between calls
 * except constant patterns.
 */
#include "LibraryCore/PathInference/PathInferenceVariousArtists.h"

#include <array>

#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/PathInference/PathInferenceAlbumCleanup.h"
#include "LibraryCore/PathInference/PathInferenceBrackets.h"
#include "LibraryCore/PathInference/PathInferenceCommon.h"
#include "LibraryCore/PathInference/PathInferenceFormatWords.h"
#include "LibraryCore/PathInference/PathInferenceReleaseFolders.h"
#include "LibraryCore/PathInference/PathInferenceStems.h"
#include "LibraryCore/PathInference/PathInferenceTitleCredits.h"
#include "LibraryCore/Support/Text.h"
#include "LibraryCore/Model/PlaceholderNames.h"

namespace kavro::PathMetadataInference {

namespace {

using Text::Regex;

// Counts the ancestors tested above the album folder, not the album folder itself: for
// "/a/b/c/Album/x.mp3" the names "c", "b" and "a" are tested, in that order.
constexpr int kMaxLevelsAboveAlbumFolder = 3;

// "VA & X" / "Various Artists & X": the folder names a compiler, not an album.
bool hasCompilerForm(QStringView text)
{
    // Only the start is matched, so "VA &" with nothing after it has the compiler form too,
    // although inferredCompiledByForVariousArtistsFolder finds no name in it.
    static const Regex vaAmpersand(u"^\\s*VA\\s*&", Regex::CaseInsensitive);
    static const Regex variousArtistsAmpersand(u"^\\s*Various\\s+Artists\\s*&", Regex::CaseInsensitive);
    return vaAmpersand.contains(text) || variousArtistsAmpersand.contains(text);
}

// The text after `prefix` (ignoring case), when it starts with it.
std::optional<QStringView> restAfterPrefixIgnoringCase(QStringView text, const QString& prefix)
{
    // The result is a view into the caller's text, so that text must outlive it. What follows the
    // prefix is not trimmed and may be empty.
    if (!text.startsWith(prefix, Qt::CaseInsensitive))
        return std::nullopt;
    return text.mid(prefix.size());
}

// A title bracket split into (text before the bracket, the bracket's performer without leading "&").
ParsedVaStem parsedFromTitlePart(const QString& titlePart)
{
    // "Song (& B)" gives the title "Song" and the artist "B". A credit that is empty once its "&"
    // is gone yields no artist, yet the title still loses the bracket.
    const std::optional<TitleBracketCredit> split = extractTrailingBracketCredit(titlePart);
    if (!split)
        return ParsedVaStem{titlePart, std::nullopt};
    const QString credited = stripLeadingCollaborationAmpersand(split->credit);
    return ParsedVaStem{split->core, credited.isEmpty() ? std::nullopt : std::optional<QString>(credited)};
}

// Leaves a year the album folder announces off the end of an album candidate.
QString withoutAlbumFolderYear(const QString& candidate, QStringView albumFolderBasename)
{
    // The year is taken from the folder name rather than from the candidate, so a folder that
    // announces no year leaves the candidate as it is.
    if (const std::optional<int> year = extractCatalogueYearFromFolder(albumFolderBasename))
        return stripTrailingParenYear(candidate, *year, false);
    return candidate;
}

std::optional<ParsedVaStem> parsedVaStem(QStringView body)
{
    // No stem fits both parsers: this one needs the first " - " part to be exactly "VA", the other
    // needs an "&" straight after the prefix.
    if (std::optional<ParsedVaStem> parsed = parseVaHyphenSeriesStem(body))
        return parsed;
    return parseVaCompilerAmpersandStem(body);
}

} // namespace

// "VA - Hits" and "Various Artists 2010" match; "VA Hits" and the bare names "VA" and "Various
// Artists" do not. The first-letter check only saves running the pattern, so a new alternative
// that starts with another letter has to be added there as well.
bool looksVariousArtistsFolder(QStringView name)
{
    // A folder carries no compilation flag, so "VA" reads as Various Artists only in the separator
    // form "VA - …", as a song's name without the flag: "Va Va Voom", "VA-Dub" or "VA_Hits" may be
    // a band's folder, and proposing Various Artists for its songs would change correct tags.
    // "Various Artists" likewise only with digits after it ("Various Artists 2010") or as "Various
    // Artists - …": with a word or a mark after it ("Various Artists Tribute Band", "Various Artists
    // (Band)", "Various Artists & DJ") it may be a band's folder.
    static const Regex pattern(u"^\\s*(Various\\s+Artists( *[0-9][ 0-9]*\\s*$| +-( |\\s*$))|VA +-( |$))", Regex::CaseInsensitive);
    // Most folder names start with another ASCII character than "v" and cannot match.
    if (startsWithAsciiOtherThan(Text::trimmed(name.left(64)), u"vV"))
        return false;
    return pattern.contains(name);
}

// --- Context ---

namespace {

// The Various Artists folder above a file, folder names read by `isVariousArtistsFolder`.
template <typename FolderTest>
std::optional<VariousArtistsPathContext> pathContextReadBy(QStringView filePath, const FolderTest& isVariousArtistsFolder)
{
    QString albumFolderPath = pathByDeletingLastComponent(filePath);
    QString albumFolder = lastPathComponent(albumFolderPath);
    // A disc subfolder is stepped over once, so for a file in "VA - Hits/CD1" the album folder is
    // "VA - Hits". Levels above are counted from there.
    if (!Text::trimmed(albumFolder).isEmpty() && looksLikeMediaDiscSubfolder(albumFolder)) {
        albumFolderPath = pathByDeletingLastComponent(albumFolderPath);
        albumFolder = lastPathComponent(albumFolderPath);
    }

    // When the album folder is itself the Various Artists folder, both names in the context are
    // equal. mergeVariousArtistsFolder tests for just that and then reads the album out of the
    // folder's own name.
    if (isVariousArtistsFolder(albumFolder)) {
        // "VA - Series/VA - Series - Vol. 2": the series folder is the Various Artists folder.
        const QString parentName = lastPathComponent(pathByDeletingLastComponent(albumFolderPath));
        // Both folders must pass the test and the child must repeat the parent's name. "VA -
        // Label/VA - Hits" fails the prefix test, so "VA - Hits" stands for itself there.
        if (isVariousArtistsFolder(parentName)
            && restAfterPrefixIgnoringCase(albumFolder, parentName + QStringLiteral(" - ")))
            return VariousArtistsPathContext{parentName, albumFolder};
        return VariousArtistsPathContext{albumFolder, albumFolder};
    }

    QString current = albumFolderPath;
    for (int level = 0; level < kMaxLevelsAboveAlbumFolder; ++level) {
        const QString candidate = pathByDeletingLastComponent(current);
        // A parent that is not shorter than its child means the path cannot go up any further;
        // without this check the root would be tested again on each remaining level.
        if (candidate.isEmpty() || candidate.size() >= current.size())
            return std::nullopt; // the root is reached
        const QString candidateName = lastPathComponent(candidate);
        // The nearest match wins, and the folders in between are dropped: "/VA -
        // Big/Label/Album/x.mp3" gives "VA - Big" with the album folder "Album".
        if (isVariousArtistsFolder(candidateName))
            return VariousArtistsPathContext{candidateName, albumFolder};
        current = candidate;
    }
    return std::nullopt;
}

// The widest folder rule earlier builds had: "VA" or "Various Artists" and then a blank, a dash, an
// underscore, an ampersand or a comma ("Various Artists (Band)", "VA_Hits", "Various Artists & DJ").
bool looksVariousArtistsFolderToAnEarlierBuild(QStringView name)
{
    // One separator character is required after the name, so "Va Va Voom" matches here but the
    // bare "VA" does not.
    static const Regex pattern(u"^\\s*(VA|Various\\s+Artists)\\s*[_\\-\\s&,]", Regex::CaseInsensitive);
    return pattern.contains(name);
}

} // namespace

std::optional<VariousArtistsPathContext> variousArtistsPathContext(QStringView filePath)
{
    return pathContextReadBy(filePath, [](QStringView name) { return looksVariousArtistsFolder(name); });
}

std::optional<VariousArtistsPathContext> variousArtistsLibraryPathContext(QStringView filePath)
{
    return variousArtistsPathContext(filePath);
}

bool readAsVariousArtistsOnlyByAnEarlierFolderRule(QStringView filePath)
{
    // False as soon as today's rule finds any context, even one that differs from the earlier
    // reading; readOtherwiseByAnEarlierFolderRule covers that case.
    return !variousArtistsPathContext(filePath) && pathContextReadBy(filePath, looksVariousArtistsFolderToAnEarlierBuild);
}

bool readOtherwiseByAnEarlierFolderRule(QStringView filePath)
{
    const std::optional<VariousArtistsPathContext> earlier = pathContextReadBy(filePath, looksVariousArtistsFolderToAnEarlierBuild);
    // Also true when both rules find a folder but not the same pair. For "/VA -
    // Hits/VA_Extra/01.mp3" the earlier rule takes "VA_Extra" as both names, while today's rule
    // gives "VA - Hits" with the album folder "VA_Extra".
    return earlier && earlier != variousArtistsPathContext(filePath);
}

// --- Folder names ---

QString stripVariousArtistsPrefix(QStringView text)
{
    // Each pattern needs a separator after the name, which leaves "VAST" and the bare "VA" alone.
    // The result can be empty, as for "VA -", so callers have to check it.
    static const std::array<Regex, 5> prefixes{
        Regex(u"^\\s*(VA|Various\\s+Artists)\\s*-\\s*", Regex::CaseInsensitive),
        Regex(u"^\\s*(VA|Various\\s+Artists)\\s*&\\s*", Regex::CaseInsensitive),
        Regex(u"^\\s*(VA|Various\\s+Artists)\\s*,\\s*", Regex::CaseInsensitive),
        Regex(u"^\\s*(VA|Various\\s+Artists)\\s*[_\\-\\s]+\\s*", Regex::CaseInsensitive),
        Regex(u"^\\s*(VA|Various\\s+Artists)\\s+", Regex::CaseInsensitive),
    };
    for (const Regex& prefix : prefixes) {
        const QString replaced = prefix.replaceFirst(text, u"");
        // A changed text is the sign that a prefix matched. The loop stops there, so at most one
        // prefix is removed.
        if (replaced != text)
            return Text::trimmed(replaced);
    }
    return Text::trimmed(text);
}

QString albumLeafBasenameAfterRepeatingVaFolderPrefix(QStringView vaFolderBasename, QStringView albumLeafBasename)
{
    const QString vaFolder = Text::trimmed(vaFolderBasename);
    const QString albumLeaf = Text::trimmed(albumLeafBasename);
    // "VA - Series" with the leaf "VA - Series - Vol. 2" gives "Vol. 2". Equal names, or a leaf
    // that does not repeat the folder, give back the whole trimmed leaf.
    if (!vaFolder.isEmpty() && !sameIgnoringCase(vaFolder, albumLeaf)) {
        if (const std::optional<QStringView> rest =
                restAfterPrefixIgnoringCase(albumLeaf, vaFolder + QStringLiteral(" - "))) {
            const QString trimmedRest = Text::trimmed(*rest);
            if (!trimmedRest.isEmpty())
                return trimmedRest;
        }
    }
    return albumLeaf;
}

std::optional<QString> inferredCompiledByForVariousArtistsFolder(QStringView name)
{
    static const Regex vaAmpersand(u"^\\s*VA\\s*&", Regex::CaseInsensitive);
    static const Regex vaAmpersandPrefix(u"^\\s*VA\\s*&\\s*", Regex::CaseInsensitive);
    static const Regex variousArtistsAmpersand(u"^\\s*Various\\s+Artists\\s*&", Regex::CaseInsensitive);
    static const Regex variousArtistsAmpersandPrefix(u"^\\s*Various\\s+Artists\\s*&\\s*", Regex::CaseInsensitive);

    // "VA & Sam" gives "Sam". Everything after the ampersand is kept, and a name without the
    // compiler form gives none.
    const QString trimmedName = Text::trimmed(name);
    QString rest;
    if (vaAmpersand.contains(trimmedName))
        rest = vaAmpersandPrefix.replaceFirst(trimmedName, u"");
    else if (variousArtistsAmpersand.contains(trimmedName))
        rest = variousArtistsAmpersandPrefix.replaceFirst(trimmedName, u"");
    else
        return std::nullopt;
    rest = Text::trimmed(rest);
    if (rest.isEmpty())
        return std::nullopt;
    return rest;
}

bool hotArtistIsVariousArtistsCompilerNoise(QStringView artist, QStringView vaFolderBasename)
{
    const QString trimmedArtist = Text::trimmed(artist);
    // Besides a blank, three kinds of text do not count as a performer: a Various Artists style
    // name, the folder's own name copied into the artist, and a compiler form such as "VA & X".
    return trimmedArtist.isEmpty() || LibraryBrowseAlbumGrouping::isVariousArtistsStyleAlbumArtist(trimmedArtist, false)
        || sameIgnoringCase(trimmedArtist, Text::trimmed(vaFolderBasename)) || hasCompilerForm(trimmedArtist);
}

VariousArtistsCanonicalHints variousArtistsCanonicalHints(QStringView vaFolderBasename)
{
    VariousArtistsCanonicalHints hints;
    hints.compiledBy = inferredCompiledByForVariousArtistsFolder(vaFolderBasename);
    return hints;
}

// --- File names ---

std::optional<ParsedVaStem> parseVaHyphenSeriesStem(QStringView stem)
{
    const QList<QStringView> parts = stem.split(u" - ");
    // At least three parts are needed because "VA - Song" has no series part, and its second part
    // could be either a series or a title.
    if (parts.size() < 3 || !sameIgnoringCase(Text::trimmed(parts.first()), u"VA"))
        return std::nullopt;
    // The second part names the series; the title is everything after it.
    QStringList titleParts;
    // Joining the rest again keeps dashes inside the title: "VA - Series - Song - Live (B)" leaves
    // "Song - Live (B)", which then splits into "Song - Live" and "B".
    for (qsizetype i = 2; i < parts.size(); ++i)
        titleParts.append(parts[i].toString());
    const QString rest = Text::trimmed(titleParts.join(QStringLiteral(" - ")));
    if (rest.isEmpty())
        return std::nullopt;
    return parsedFromTitlePart(rest);
}

std::optional<ParsedVaStem> parseVaCompilerAmpersandStem(QStringView stem)
{
    // The compiler group is lazy and the dash needs a blank on both sides. "VA & A-B - Song -
    // Live" therefore has the compiler "A-B" and the title "Song - Live".
    static const Regex compilerStem(u"^\\s*(VA|Various\\s+Artists)\\s*&\\s*(.+?)\\s-\\s(.+)$", Regex::CaseInsensitive);
    const std::optional<Text::RegexMatch> match = compilerStem.firstMatch(Text::trimmed(stem));
    if (!match || !match->hasGroup(3))
        return std::nullopt;
    const QString titlePart = Text::trimmed(match->captured(3));
    if (titlePart.isEmpty())
        return std::nullopt;
    return parsedFromTitlePart(titlePart);
}

QString alignTitleWithVaStemParsedCore(QStringView title, QStringView stem, QStringView titleCore,
                                       const std::optional<QString>& creditedArtist)
{
    const QString core = Text::trimmed(titleCore);
    // A title equal to the stem is only the file name standing in for a title, and without a core
    // there is nothing to align to, so both cases return the title untouched.
    if (title == stem || core.isEmpty())
        return title.toString();
    // "Song (B)" shrinks to "Song" only if the text before the bracket equals the core read from
    // the stem, ignoring case. The core's spelling is the one returned.
    if (const std::optional<TitlePerformerCredit> credit = titleTrailingParentheticalPerformerCredit(title);
        credit && sameIgnoringCase(credit->coreTitle, core))
        return core;
    // Covers a bracket that the performer test refuses: the title must then be exactly the core
    // followed by the credited artist in round brackets. Any other title is kept.
    if (creditedArtist) {
        const QString credited = Text::trimmed(*creditedArtist);
        if (!credited.isEmpty()
            && sameIgnoringCase(title, core + QStringLiteral(" (") + credited + QStringLiteral(")")))
            return core;
    }
    return title.toString();
}

// --- Merge ---

void mergeVariousArtistsFolder(QStringView vaFolderBasename, QStringView albumFolderBasename, QStringView stem,
                               bool artistPlaceholder, bool albumPlaceholder, QString& artist, QString& album,
                               QString& title)
{
    static const Regex indexedStemBody(u"^(\\d+)[.\\-](?!\\s-)\\s*(.+)$");
    // Four digits or more never count as an index here, so the artist slot of "1999 - Title" is
    // kept as a name.
    static const Regex numericArtistPart(u"^\\d{1,3}$");

    if (albumPlaceholder) {
        // Different names mean the album has a folder of its own, which is read after any repeat
        // of the Various Artists folder's name is cut off.
        if (!sameIgnoringCase(vaFolderBasename, albumFolderBasename)) {
            QString candidate = whitespaceNormalised(
                albumLeafBasenameAfterRepeatingVaFolderPrefix(vaFolderBasename, albumFolderBasename));
            // The year is looked up in the raw folder name, because the candidate has already been
            // cut and normalised by then.
            candidate = withoutAlbumFolderYear(normalizeAlbumPresentation(candidate), albumFolderBasename);
            if (!candidate.isEmpty())
                album = candidate;
        } else {
            QString candidate = whitespaceNormalised(vaFolderBasename);
            candidate = stripMalformedLeadingBracketGarbage(candidate);
            candidate = stripLeadingGenreBracketPrefixes(candidate);
            candidate = Text::trimmed(stripLeadingParenYearPrefix(candidate));
            // stripVariousArtistsPrefix matches at the start only, so leading brackets and years
            // must be gone by now. In "(2010) VA - Hits" the "VA" would otherwise survive into the
            // album.
            candidate = whitespaceNormalised(stripVariousArtistsPrefix(candidate));
            candidate = withoutAlbumFolderYear(normalizeAlbumPresentation(candidate), albumFolderBasename);
            // "VA & Some DJ - Night Drive" names its compiler; the album is not read from it.
            if (!candidate.isEmpty() && !hasCompilerForm(Text::trimmed(vaFolderBasename)))
                album = candidate;
        }
    }

    // The four readers below run from the strictest shape to the loosest, and the first one that
    // fits ends the merge. If none fits, artist and title keep the values they came in with.
    const QStringList bodies = leadingTrackIndexStemBodies(stem);

    for (const QString& body : bodies) {
        const std::optional<ParsedVaStem> parsed = parsedVaStem(body);
        if (!parsed)
            continue;
        // A real artist is never replaced, and a stem that fits without a credit still ends the
        // merge. For "VA - Series - Song" the looser readers could otherwise take "VA" for the
        // artist.
        if (artistPlaceholder && parsed->creditedArtist)
            artist = *parsed->creditedArtist;
        // Title equal to stem marks a title that was never read from anywhere better, so it may be
        // replaced. A real title is at most shortened to the core by the alignment.
        const QString candidate = title == stem && !parsed->title.isEmpty() ? parsed->title : title;
        title = alignTitleWithVaStemParsedCore(candidate, stem, parsed->title, parsed->creditedArtist);
        return;
    }

    if (const std::optional<IndexedArtistTitle> split = orientedIndexedStemForVAStyleMerge(stem);
        split && !looksLikeBareTrackIndexArtistSlot(split->artist) && !hasCompilerForm(Text::trimmed(split->artist))) {
        if (artistPlaceholder)
            artist = split->artist;
        if (title == stem && !split->title.isEmpty())
            title = split->title;
        return;
    }

    for (const QString& untrimmedBody : bodies) {
        const QString body = Text::trimmed(untrimmedBody);
        // Indexed "01 Artist - Title" shapes were the oriented split's to take.
        if (const std::optional<Text::RegexMatch> match = indexedStemBody.firstMatch(body);
            match && splitArtistTitleTail(Text::trimmed(match->captured(2))))
            continue;
        // Like the check above, this skips a body whose leading number belongs to an indexed
        // shape, so that the number does not end up in the artist.
        if (parseIndexedArtistTitleStemWithSpaceSeparator(body))
            continue;
        const std::optional<IndexedArtistTitle> split = splitArtistTitleTail(body);
        if (!split)
            continue;
        const QString splitArtist = Text::trimmed(split->artist);
        // "07 - Title" is an index; "311 - Title" names the band.
        if (!splitArtist.isEmpty() && numericArtistPart.contains(splitArtist) && obeysTrackIndexRule(splitArtist))
            continue;
        if (hasCompilerForm(splitArtist))
            continue;
        if (artistPlaceholder)
            artist = split->artist;
        if (title == stem && !split->title.isEmpty())
            title = split->title;
        return;
    }

    for (const QString& body : bodies) {
        const std::optional<TitleBracketCredit> split = extractTrailingBracketCredit(body);
        if (!split)
            continue;
        // The last reader is for stems with no usable dash: "Song [B]" gives the artist "B" and
        // the title "Song". A bracket refused below also stays in the title, since the title is
        // changed only after the checks.
        const QString performer = normalizedArtistSlotFromPathStem(stripLeadingCollaborationAmpersand(split->credit));
        if (performer.isEmpty() || looksLikeMalformedOrJunkTitleCredit(performer)
            || looksLikeNonPerformerTitleCredit(performer))
            continue;
        if (artistPlaceholder)
            artist = performer;
        const QString candidate = title == stem && !split->core.isEmpty() ? split->core : title;
        title = alignTitleWithVaStemParsedCore(candidate, stem, split->core, performer);
        return;
    }
}

// --- Canonical patch ---

std::optional<QStringList> vaPathInferredPerformerArtists(QStringView filePath, QStringView title)
{
    if (!variousArtistsPathContext(filePath))
        return std::nullopt;
    // The stem is parsed with its track index still on. "01 VA - Series - Song (B)" therefore fits
    // neither parser, as its first part is "01 VA", and the title's bracket decides.
    const QString stem = Text::trimmed(fileStem(filePath));
    std::optional<QString> credited;
    if (const std::optional<ParsedVaStem> parsed = parseVaCompilerAmpersandStem(stem))
        credited = parsed->creditedArtist;
    if (!credited) {
        if (const std::optional<ParsedVaStem> parsed = parseVaHyphenSeriesStem(stem))
            credited = parsed->creditedArtist;
    }
    if (credited) {
        const QString trimmedCredited = Text::trimmed(*credited);
        if (!trimmedCredited.isEmpty()) {
            // "A & B" becomes two artists. A credit that does not split into several names is
            // returned whole, so this branch never gives an empty list.
            const QStringList names = parseFeaturedCollaborationNameList(trimmedCredited);
            if (names.size() > 1)
                return names;
            return QStringList{trimmedCredited};
        }
    }
    // The title is consulted only when the stem credits nobody, so a credit in the file name wins
    // over one in the title.
    if (const std::optional<TitlePerformerCredit> credit = titleTrailingParentheticalPerformerCredit(title)) {
        const QStringList names = parseFeaturedCollaborationNameList(credit->performerCredit);
        if (!names.isEmpty())
            return names;
    }
    return std::nullopt;
}

TrackCanonicalTagPatch vaPathCanonicalPatch(QStringView filePath, QStringView hotArtist, QStringView hotTitle,
                                            const std::optional<QString>& embeddedAlbumArtist,
                                            const TrackCanonicalTagPatch& existingCanonicalEnrichment)
{
    // The folder decides the album artist, whatever the file's own album artist says.
    Q_UNUSED(embeddedAlbumArtist);
    // Outside a Various Artists folder the patch stays empty, so neither the compilation flag nor
    // the album artist is set.
    const std::optional<VariousArtistsPathContext> context = variousArtistsPathContext(filePath);
    if (!context)
        return {};

    TrackCanonicalTagPatch patch;
    patch.albumArtist = variousArtistsAlbumArtist.toString();
    patch.compiledBy = inferredCompiledByForVariousArtistsFolder(context->vaFolder);
    patch.isCompilation = true;

    // A list the file already carries stays.
    if (existingCanonicalEnrichment.artists)
        return patch;
    // Performers named in the path or title come before the file's artist, which is the fallback
    // for when they give none.
    if (std::optional<QStringList> performers = vaPathInferredPerformerArtists(filePath, hotTitle)) {
        patch.artists = std::move(performers);
        return patch;
    }
    const QString trimmedArtist = Text::trimmed(hotArtist);
    // The returned patch still carries the album artist and the compilation flag; only the
    // performer list is left unset.
    if (hotArtist == PlaceholderNames::unknownArtist || trimmedArtist.isEmpty()
        || hotArtistIsVariousArtistsCompilerNoise(hotArtist, context->vaFolder))
        return patch;

    // The compiler, remixer, mixer or producer is not the track's performer.
    QStringList creditNames;
    // These point into the patch and the existing enrichment, so the credits are read in place and
    // the patch's own fields must be filled before this loop.
    const std::array<const std::optional<QString>*, 4> credits{
        &patch.compiledBy, &existingCanonicalEnrichment.remixer, &existingCanonicalEnrichment.mixer,
        &existingCanonicalEnrichment.producer};
    for (const std::optional<QString>* credit : credits) {
        if (const std::optional<QString> name = Text::trimmedNonEmpty(*credit))
            creditNames.append(Text::lowercased(*name));
    }
    // Whole names are compared in lower case: the artist "Sam" with the remixer "SAM" leaves the
    // list unset, while "Sam & Kim" is a different name and is kept as a single entry.
    if (!creditNames.contains(Text::lowercased(trimmedArtist)))
        patch.artists = QStringList{trimmedArtist};
    return patch;
}

} // namespace kavro::PathMetadataInference
