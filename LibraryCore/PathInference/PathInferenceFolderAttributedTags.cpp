/*
 * Tags for a remix file are derived from its parent folder and its file name, and any failed check
 * along the way ends in no result. The folder is split into release artist and album, then the
 * stem into track artist and title, and the title must carry a remix credit in parentheses. The
 * baseline artist and title can only block the result, while year, track, disc, genre and composer
 * are copied through. Nothing is assembled until the checks have passed, so a caller gets a whole
 * tag set or none.
 */
#include "LibraryCore/PathInference/PathInferenceFolderAttributedTags.h"

#include "LibraryCore/PathInference/PathInferenceAlbumCleanup.h"
#include "LibraryCore/PathInference/PathInferenceCommon.h"
#include "LibraryCore/PathInference/PathInferenceReleaseFolders.h"
#include "LibraryCore/PathInference/PathInferenceRemixCredits.h"
#include "LibraryCore/PathInference/PathInferenceStems.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::PathMetadataInference {

std::optional<CanonicalTrackTags> folderAttributedCanonicalTagsIfEligible(
    QStringView filePath, QStringView baselineTitle, QStringView baselineArtist, QStringView, std::optional<qint64> baselineYear,
    std::optional<qint64> baselineTrack, std::optional<qint64> baselineDisc, const std::optional<QString>& baselineGenre,
    const std::optional<QString>& baselineComposer)
{
    // A separator must follow the words, so "VA - Hits" is caught but an artist whose name merely
    // begins with "Va" is not.
    static const Text::Regex variousArtistsFolder(u"^\\s*(VA|Various\\s+Artists)\\s*[_\\-\\s&,]", Text::Regex::CaseInsensitive);
    static const Text::Regex vaHyphenPrefix(u"^\\s*VA\\s*-\\s*", Text::Regex::CaseInsensitive);
    static const Text::Regex remixAlbum(u"\\bremix(es)?\\b", Text::Regex::CaseInsensitive);
    static const Text::Regex indexedStem(u"^(\\d+)[.\\-](?!\\s-)\\s*(.+)$");
    static const Text::Regex remixParenthetical(u"\\([^)]*\\b(?:remix(?:es)?|rmx|rmix|re[\\s-]?mix)\\b[^)]*\\)",
                                                Text::Regex::CaseInsensitive);

    const QString folder = lastPathComponent(pathByDeletingLastComponent(filePath));
    const auto split = splitArtistAlbumFolder(folder);
    if (!split || variousArtistsFolder.contains(folder) || vaHyphenPrefix.contains(folder) || remixAlbum.contains(split->right))
        return std::nullopt;
    const QString folderArtist = Text::trimmed(split->left);
    if (folderArtist.isEmpty())
        return std::nullopt;
    // The match is exact apart from outer white space, so a baseline artist that differs in case
    // also ends the attempt.
    if (Text::trimmed(baselineArtist) != folderArtist && baselineArtist != u"Unknown Artist")
        return std::nullopt;

    const QString stem = Text::trimmed(fileStem(filePath));
    std::optional<IndexedArtistTitle> pair;
    // "01. A - B (C Remix)" loses its index here and "A - B (C Remix)" is split. Stems without a
    // dot or hyphen after the number, or whose tail does not split, go to the space-separated
    // parser below.
    if (const auto match = indexedStem.firstMatch(stem); match && match->hasGroup(2))
        pair = splitArtistTitleTail(Text::trimmed(match->captured(2)));
    if (!pair)
        pair = parseIndexedArtistTitleStemWithSpaceSeparator(stem);
    if (!pair || !remixParenthetical.contains(pair->title))
        return std::nullopt;
    // A title tag that reads as the whole stem ("X - Y (Z Remix)") says the dash is the title's own.
    const auto folded = [](QStringView text) { return Text::foldCaseAndDiacritics(Text::trimmed(text)); };
    // The title is compared with the stem both without its index, here, and with it, below, so
    // either form of tag keeps its dash.
    if (const auto match = indexedStem.firstMatch(stem); match && match->hasGroup(2) && folded(match->captured(2)) == folded(baselineTitle))
        return std::nullopt;
    if (folded(stem) == folded(baselineTitle))
        return std::nullopt;
    const QString trackArtist = Text::trimmed(pair->artist);
    if (trackArtist.isEmpty())
        return std::nullopt;
    std::optional<QString> remixer;
    if (const auto raw = extractTrailingRemixerCreditRawBeforeRemixWord(pair->title)) {
        if (const QString name = remixerOnlyFromParenPerformerSeparator(*raw); !name.isEmpty())
            remixer = name;
    }
    // A missing remixer name is acceptable as long as the title ends in a remix segment that can
    // be stripped. If stripping changes nothing, the remix words are not a trailing credit and the
    // file is left alone.
    if (!remixer && stripTrailingRemixSegments(pair->title) == pair->title)
        return std::nullopt;
    const QString album = normalizeAlbumPresentation(Text::trimmed(split->right));
    if (album.isEmpty())
        return std::nullopt;

    CanonicalTrackTags tags;
    tags.title = Text::trimmed(pair->title);
    tags.artist = trackArtist;
    // The folder's artist goes to albumArtist only; the track's artists list holds just the name
    // from the file.
    tags.artists = QStringList{trackArtist};
    tags.album = album;
    tags.albumArtist = folderArtist;
    tags.genre = baselineGenre;
    if (baselineGenre)
        tags.genres = QStringList{*baselineGenre};
    tags.year = baselineYear;
    tags.track = baselineTrack;
    tags.disc = baselineDisc;
    tags.composer = baselineComposer;
    tags.remixer = remixer;
    return tags;
}

} // namespace kavro::PathMetadataInference
