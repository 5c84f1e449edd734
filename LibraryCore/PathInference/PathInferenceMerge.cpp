#include "LibraryCore/PathInference/PathInferenceMerge.h"

#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/PathInference/PathInferenceAlbumCleanup.h"
#include "LibraryCore/PathInference/PathInferenceCommon.h"
#include "LibraryCore/PathInference/PathInferenceReleaseFolders.h"
#include "LibraryCore/PathInference/PathInferenceStems.h"
#include "LibraryCore/PathInference/PathInferenceVariousArtists.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::PathMetadataInference {

namespace {

// The facts of one file that every path shape reads.
struct MergeInputs {
    QString stem; // file name without extension, trimmed
    ReleaseFolderContext release;
    bool artistPlaceholder = false;
    bool albumPlaceholder = false;
};

// A title is replaced only when it is exactly the stem (an untrimmed tag title is a real title).
void replaceTitleIfStem(QString& title, const QString& stem, const QString& candidate)
{
    if (title == stem && !candidate.isEmpty())
        title = candidate;
}

bool albumPartMentionsRemixes(QStringView text)
{
    static const Text::Regex remixes(u"\\bremix(es)?\\b", Text::Regex::CaseInsensitive);
    return remixes.contains(text);
}

// Artist/Album folders above the file.
void mergeNestedArtistAlbum(const MergeInputs& in, const NestedArtistAlbumPathContext& nested,
                            PathInferenceReading& out)
{
    if (in.albumPlaceholder) {
        const QString album = stripLeadingAlbumYearHyphenPrefix(normalizeAlbumPresentation(nested.albumFolder));
        if (!album.isEmpty())
            out.album = album;
    }

    std::optional<IndexedArtistTitle> split = orientedUnindexedStemForVAStyleMerge(in.stem);
    if (!split) {
        // "01. Artist - Title", then "01 Artist - Title"; the artist slot is cleaned below.
        if (std::optional<StemArtistTitleHypothesis> slots = indexedStemArtistThenTitleHypothesis(in.stem))
            split = IndexedArtistTitle{slots->artistSlot, slots->titleSlot};
    }

    if (split) {
        if (in.artistPlaceholder) {
            const QString artist = normalizedArtistSlotFromPathStem(split->artist);
            out.artist = artist.isEmpty() ? nested.artistFolder : artist;
        }
        replaceTitleIfStem(out.title, in.stem, split->title);
        return;
    }

    if (in.artistPlaceholder && !nested.artistFolder.isEmpty())
        out.artist = nested.artistFolder;
    if (std::optional<QString> tail = stemTailAfterLeadingTrackIndexPrefix(in.stem)) {
        if (std::optional<IndexedArtistTitle> tailSplit = splitArtistTitleTail(*tail))
            *tail = tailSplit->title;
        replaceTitleIfStem(out.title, in.stem, *tail);
    }
}

// "Artist - Album Remixes": the file names carry the remixer, not the folder's artist.
void mergeRemixAlbumFolder(const MergeInputs& in, const ArtistAlbumFolderSplit& folder, PathInferenceReading& out)
{
    if (in.albumPlaceholder) {
        const QString album = normalizeAlbumPresentation(folder.right);
        if (!album.isEmpty())
            out.album = album;
    }
    if (const std::optional<IndexedArtistTitle> split = orientedIndexedStemForVAStyleMerge(in.stem)) {
        if (in.artistPlaceholder)
            out.artist = split->artist;
        replaceTitleIfStem(out.title, in.stem, split->title);
    }
}

// "Artist - Album" release folder.
void mergeArtistAlbumFolder(const MergeInputs& in, const ArtistAlbumFolderSplit& folder, PathInferenceReading& out)
{
    if (in.artistPlaceholder && !folder.left.isEmpty())
        out.artist = normalizedArtistSlotFromPathStem(folder.left);
    if (in.albumPlaceholder) {
        QString album = stripLeadingAlbumYearHyphenPrefix(normalizeAlbumPresentation(folder.right));
        if (const std::optional<int> year = extractCatalogueYearFromFolder(in.release.folderLeafBasename))
            album = stripTrailingParenYear(album, *year, false);
        if (!album.isEmpty())
            out.album = album;
    }
    if (const std::optional<QString> title = titledStripLeadingIndex(in.stem))
        replaceTitleIfStem(out.title, in.stem, *title);
}

// Any other release folder: its name is read as the artist's.
void mergePlainReleaseFolder(const MergeInputs& in, PathInferenceReading& out)
{
    if (in.artistPlaceholder) {
        const QString artist = stripBracketAnnotations(in.release.album);
        if (!artist.isEmpty())
            out.artist = artist;
    }
    if (in.artistPlaceholder || in.albumPlaceholder) {
        if (const std::optional<QString> title = titledStripLeadingIndex(in.stem))
            replaceTitleIfStem(out.title, in.stem, *title);
    }
}

} // namespace

PathInferenceReading mergeReading(QStringView filePath, const PathInferenceReading& reading)
{
    MergeInputs in;
    in.release = releaseFolderContextForPathInference(filePath);
    in.stem = Text::trimmed(fileStem(filePath));
    in.artistPlaceholder = reading.artist == unknownArtistPlaceholder;
    in.albumPlaceholder = reading.album == unknownAlbumPlaceholder;
    const bool titleIsStem = Text::trimmed(reading.title) == in.stem;

    PathInferenceReading out = reading;
    if (!out.year)
        out.year = extractCatalogueYearFromFolder(in.release.folderLeafBasename);
    if (!out.trackNumber)
        out.trackNumber = leadingIndex(in.stem);
    if (!out.discNumber) {
        out.discNumber = in.release.discNumber;
        if (!out.discNumber) {
            if (const std::optional<DiscAnnotationResult> annotation =
                    extractDiscAnnotation(whitespaceNormalised(in.release.folderLeafBasename)))
                out.discNumber = annotation->discNumber;
        }
    }

    if (!in.artistPlaceholder && !in.albumPlaceholder && !titleIsStem)
        return out;

    if (const std::optional<VariousArtistsPathContext> va = variousArtistsPathContext(filePath)) {
        mergeVariousArtistsFolder(va->vaFolder, va->albumFolder, in.stem, in.artistPlaceholder, in.albumPlaceholder,
                                  out.artist, out.album, out.title);
        if (!CanonicalTrackTags::trimmedNonEmptyOrNil(reading.albumArtist))
            out.albumArtist = variousArtistsAlbumArtist.toString();
        return out;
    }

    // Artist/Album/CD2/track: the nesting is read above the disc subfolder, as the release folder is;
    // read at the file it would take the album folder for the artist and "CD2" for the album.
    const QString parentPath = pathByDeletingLastComponent(filePath);
    const QString parentName = lastPathComponent(parentPath);
    const bool inDiscSubfolder = !Text::trimmed(parentName).isEmpty() && looksLikeMediaDiscSubfolder(parentName);
    if (const std::optional<NestedArtistAlbumPathContext> nested =
            nestedArtistAlbumPathContext(inDiscSubfolder ? QStringView(parentPath) : filePath)) {
        mergeNestedArtistAlbum(in, *nested, out);
        return out;
    }

    if (const std::optional<ArtistAlbumFolderSplit> folder = splitArtistAlbumFolder(in.release.album)) {
        if (albumPartMentionsRemixes(folder->right))
            mergeRemixAlbumFolder(in, *folder, out);
        else
            mergeArtistAlbumFolder(in, *folder, out);
        return out;
    }

    mergePlainReleaseFolder(in, out);
    return out;
}

} // namespace kavro::PathMetadataInference
