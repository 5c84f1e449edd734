/*
 * Replays the path merge for a file under a Various Artists folder, with the indexed artist and
 * album withheld, and keeps only the results that differ from the index under a folded comparison
 * key. Artist and album differences then pass suppression rules, so a fuller indexed value
 * survives a poorer one read from the path. The set-based entry point turns its artist names into
 * keys and hands over to the key-based one, which does the work. No state is kept between calls
 * apart from one constant pattern.
 */
#include "LibraryCore/PathInference/PathInferenceVariousArtistsIndexDelta.h"

#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Model/PlaceholderNames.h"
#include "LibraryCore/PathInference/PathInferenceBrackets.h"
#include "LibraryCore/PathInference/PathInferenceMerge.h"
#include "LibraryCore/PathInference/PathInferenceReleaseFolders.h"
#include "LibraryCore/PathInference/PathInferenceVariousArtists.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::PathMetadataInference {

namespace {

// Counts runs of non-whitespace, so repeated, leading and trailing spaces add nothing; blank text
// gives 0.
qsizetype wordCount(QStringView text)
{
    qsizetype words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool space = Text::isWhitespaceOrNewline(c.unicode());
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return words;
}

QString vaDeltaKey(QStringView text)
{
    return variousArtistsComparisonKey(text);
}

// Names that differ only in what `norm` folds away collapse into one key, so the result can be
// smaller than the input.
QSet<QString> keysOf(const QSet<QString>& names, const std::function<QString(QStringView)>& norm)
{
    QSet<QString> keys;
    keys.reserve(names.size());
    for (const QString& name : names)
        keys.insert(norm(name));
    return keys;
}

// The suppression rules on keys: x the indexed artist's, i the inferred one's.
bool suppressesArtistPatch(const QString& i, const QString& x, const VariousArtistsKnownArtistKeys& keys)
{
    // A plain suffix test with no word boundary: indexed "DJ Nova" stays against inferred "Nova".
    // Equal keys are exempt here, though a later rule may still match them. An empty inferred key
    // is a suffix of everything, so it never replaces a non-empty artist.
    if (x.endsWith(i) && x != i)
        return true;
    if (keys.albumPeers.contains(x))
        return true;
    if (keys.library.contains(x) && !keys.library.contains(i))
        return true;
    // Last resort when neither set decides: "Nova" (1 word) does not replace "Nova Trio" (2
    // words). A tie lets the patch through.
    return wordCount(i) < wordCount(x);
}

bool isCreditLikeParenthetical(QStringView inner)
{
    // Apart from the bare "by" form, the credit must open the bracket text. "Compiled and mixed
    // by" has its own branch because the first one wants "by" straight after the verb.
    static const Text::Regex creditLike(
        u"^(compiled|mixed|presented|curated|selected)\\s+by\\b|^compiled\\s+and\\s+mixed\\s+by\\b|^remixed\\s+by\\b|"
        u"^edited\\s+by\\b|^by\\b|^(feat\\.|ft\\.)\\s*\\S|^featuring\\s*\\S|^ft\\s+\\S",
        Text::Regex::CaseInsensitive);
    return creditLike.contains(inner);
}

// The peel both album readings share: (what is left, whether a year or a credit was peeled).
std::pair<QString, std::pair<bool, bool>> peelTerminalParentheticals(QStringView album)
{
    QString text = Text::trimmed(album);
    bool peeledYear = false;
    bool peeledCredit = false;
    // Peels from the right, one bracket a round: "Hits (Mixed by X) (2003)" loses the year, then
    // the credit, leaving "Hits" with both flags set. The first bracket that is neither, such as
    // "(Live)", ends the loop and shields whatever stands before it.
    for (int round = 0; round < 6; ++round) {
        const std::optional<AlbumStemParenthetical> split = albumStemWithoutTerminalParenthetical(text);
        if (!split)
            break;
        if (isParenInnerAlbumYear(split->inner)) {
            text = Text::trimmed(split->core);
            peeledYear = true;
            continue;
        }
        const QString inner = Text::trimmed(split->inner);
        if (!inner.isEmpty() && isCreditLikeParenthetical(inner)) {
            text = Text::trimmed(split->core);
            peeledCredit = true;
            continue;
        }
        break;
    }
    return {text, {peeledYear, peeledCredit}};
}

// A stray ")" at depth 0 is ignored rather than counted as negative, so it cannot hide a later
// "(": "a) (b" still counts as open.
bool leavesAsciiParenthesisOpen(QStringView text)
{
    int depth = 0;
    for (const QChar c : text) {
        if (c == u'(')
            ++depth;
        else if (c == u')' && depth > 0)
            --depth;
    }
    return depth > 0;
}

} // namespace

bool VariousArtistsPathVersusIndexDelta::hasMaterialSuggestions() const
{
    if (!narrowPatch.isEmpty())
        return true;
    return canonicalPatch && !canonicalPatch->isEmpty();
}

size_t qHash(const VariousArtistsPathVersusIndexDelta& delta, size_t seed) noexcept
{
    // An absent canonical patch and a present but empty one compare unequal, so a 0 or 1 is mixed
    // in to tell them apart in the hash too.
    seed = qHash(delta.narrowPatch, seed);
    if (!delta.canonicalPatch)
        return ::qHash(0, seed);
    return qHash(*delta.canonicalPatch, ::qHash(1, seed));
}

QString variousArtistsComparisonKey(QStringView text)
{
    return Text::lowercased(Text::foldDiacritics(Text::trimmed(text)));
}

bool shouldSuppressArtistPatch(const QString& inferredArtist, const QString& indexedArtist,
                               const QSet<QString>& albumPeerArtists, const QSet<QString>& libraryKnownArtists,
                               const std::function<QString(QStringView)>& norm)
{
    // Both sets are normalised again on every call; for many tracks sharing the same sets, the
    // key-based delta overload avoids that cost.
    return suppressesArtistPatch(norm(inferredArtist), norm(indexedArtist),
                                 VariousArtistsKnownArtistKeys{keysOf(albumPeerArtists, norm), keysOf(libraryKnownArtists, norm)});
}

PeeledIndexedAlbum peelIndexedAlbumForVaHotAlbumPatchSuppression(QStringView album)
{
    const auto [compare, peeled] = peelTerminalParentheticals(album);
    return PeeledIndexedAlbum{compare, peeled.second};
}

PeeledMergedAlbum peelMergedAlbumForVaHotAlbumPatchSuppression(QStringView album)
{
    const auto [compare, peeled] = peelTerminalParentheticals(album);
    return PeeledMergedAlbum{compare, peeled.first};
}

bool mergedVaHotArtistTitleLooksParenCorrupted(QStringView artist, QStringView title)
{
    return leavesAsciiParenthesisOpen(artist) || leavesAsciiParenthesisOpen(title);
}

std::optional<VariousArtistsPathVersusIndexDelta> variousArtistsPathVersusIndexedHotDelta(
    QStringView filePath, const QString& indexedTitle, const QString& indexedArtist, const QString& indexedAlbum,
    std::optional<int> indexedTrackNumber, std::optional<int> indexedYear, const std::optional<QString>& canonicalAlbumArtist,
    const QSet<QString>& albumPeerArtists, const QSet<QString>& libraryKnownArtists)
{
    // Checked before the sets are converted, so a file outside such a folder does not pay for
    // folding every library artist.
    if (!variousArtistsPathContext(filePath))
        return std::nullopt;
    return variousArtistsPathVersusIndexedHotDelta(
        filePath, indexedTitle, indexedArtist, indexedAlbum, indexedTrackNumber, indexedYear, canonicalAlbumArtist,
        VariousArtistsKnownArtistKeys{keysOf(albumPeerArtists, vaDeltaKey), keysOf(libraryKnownArtists, vaDeltaKey)});
}

std::optional<VariousArtistsPathVersusIndexDelta> variousArtistsPathVersusIndexedHotDelta(
    QStringView filePath, const QString& indexedTitle, const QString& indexedArtist, const QString& indexedAlbum,
    std::optional<int> indexedTrackNumber, std::optional<int> indexedYear, const std::optional<QString>&,
    const VariousArtistsKnownArtistKeys& artistKeys)
{
    const std::optional<VariousArtistsPathContext> context = variousArtistsPathContext(filePath);
    if (!context)
        return std::nullopt;

    // Artist and album go in as placeholders, so the merge cannot echo the indexed values back;
    // they are compared only afterwards. Title, track number and year start from the index.
    PathInferenceReading reading;
    reading.title = indexedTitle;
    reading.artist = PlaceholderNames::unknownArtist.toString();
    reading.album = PlaceholderNames::unknownAlbum.toString();
    reading.trackNumber = indexedTrackNumber;
    reading.year = indexedYear;
    const PathInferenceReading merged = mergeReading(filePath, reading);
    // An unclosed bracket suggests a name split in the wrong place. It blocks both title and
    // artist, even if only one is affected, but not album, track number or year.
    const bool parenCorrupted = mergedVaHotArtistTitleLooksParenCorrupted(merged.artist, merged.title);

    VariousArtistsPathVersusIndexDelta delta;
    TrackMetadataPatch& narrow = delta.narrowPatch;
    if (vaDeltaKey(merged.title) != vaDeltaKey(indexedTitle) && !parenCorrupted)
        narrow.title = merged.title;

    // An indexed Various Artists label skips the suppression rules. Otherwise "Various Artists" (2
    // words) could win over a one-word performer such as "Nova" on word count alone.
    if (vaDeltaKey(merged.artist) != vaDeltaKey(indexedArtist)
        && vaDeltaKey(merged.artist) != vaDeltaKey(PlaceholderNames::unknownArtist) && !parenCorrupted
        && !looksLikeBareTrackIndexArtistSlot(merged.artist)
        && (LibraryBrowseAlbumGrouping::isVariousArtistsStyleAlbumArtist(indexedArtist, false)
            || !suppressesArtistPatch(vaDeltaKey(merged.artist), vaDeltaKey(indexedArtist), artistKeys)))
        narrow.artist = merged.artist;

    if (vaDeltaKey(merged.album) != vaDeltaKey(indexedAlbum)
        && vaDeltaKey(merged.album) != vaDeltaKey(PlaceholderNames::unknownAlbum)) {
        const PeeledIndexedAlbum indexedPeel = peelIndexedAlbumForVaHotAlbumPatchSuppression(indexedAlbum);
        bool patchAlbum = true;
        // Only an indexed album with a credit bracket is protected; an indexed "Hits (2003)" can
        // still be replaced by "Hits".
        if (indexedPeel.hadCreditLikeNonYear) {
            const PeeledMergedAlbum mergedPeel = peelMergedAlbumForVaHotAlbumPatchSuppression(merged.album);
            // With "Hits (Mixed by X)" indexed, a merged "Hits" or "Hits (2003)" is dropped, since
            // it would lose the credit. "Hits (Mixed by Y)" goes through because it brings a
            // credit of its own. If the peeled names differ, it is another album and the patch
            // stands.
            if (vaDeltaKey(mergedPeel.compare) == vaDeltaKey(indexedPeel.compare))
                patchAlbum = !mergedPeel.hadYearParenPeel
                    && vaDeltaKey(Text::trimmed(merged.album)) != vaDeltaKey(indexedPeel.compare);
        }
        if (patchAlbum)
            narrow.album = merged.album;
    }

    // The track number only fills a gap, while a year from the merge also replaces a different
    // indexed one. Neither is ever cleared.
    if (!indexedTrackNumber && merged.trackNumber)
        narrow.trackNumber = *merged.trackNumber;
    if (merged.year && indexedYear != merged.year)
        narrow.year = *merged.year;

    // Set for every file that gets this far, without comparison with the index, so it is present
    // even when the narrow patch is empty.
    TrackCanonicalTagPatch canonical;
    canonical.albumArtist = variousArtistsAlbumArtist.toString();
    canonical.compiledBy = inferredCompiledByForVariousArtistsFolder(context->vaFolder);
    canonical.isCompilation = true;
    // Performers are read with the indexed title, not the merged one, so a title change proposed
    // above does not affect them.
    canonical.artists = vaPathInferredPerformerArtists(filePath, indexedTitle);
    delta.canonicalPatch = canonical;
    return delta;
}

} // namespace kavro::PathMetadataInference
