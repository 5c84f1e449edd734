#include "LibraryCore/PathInference/PathInferenceMerge.h"

#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/PathInference/PathInferenceAlbumCleanup.h"
#include "LibraryCore/PathInference/PathInferenceBrackets.h"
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

// "1-01 Song", "2-05. Song": a disc and a track number ahead of the title.
struct DiscTrackStem {
    int disc = 0;
    int track = 0;
    QString rest;
};

std::optional<DiscTrackStem> discTrackStem(QStringView stem)
{
    static const Text::Regex discTrack(u"^([1-9])-(\\d{2})(?:\\.\\s*|\\s+-\\s+|\\s+)(?!-)(.+)$");
    if (startsWithAsciiOtherThan(stem, u"123456789"))
        return std::nullopt;
    const std::optional<Text::RegexMatch> match = discTrack.firstMatch(stem);
    if (!match || !match->hasGroup(3))
        return std::nullopt;
    const std::optional<qint64> disc = integerValue(match->captured(1));
    const std::optional<qint64> track = integerValue(match->captured(2));
    QString rest = Text::trimmed(match->captured(3));
    if (!disc || !track || *track < 1 || rest.isEmpty())
        return std::nullopt;
    return DiscTrackStem{int(*disc), int(*track), rest};
}

// The stem without its leading track index, for every number alike: "01 Song", "1.Song", "01 - Song", and
// for tracks 10 and up "12. Song", "12 - Song", "12 Song", "101 Song"; "1-01 Song" loses disc and track.
// Without an artist folder, "311 - Amber" may well name the band, so a spaced hyphen after such a number
// is not read as an index there.
std::optional<QString> stemWithoutIndex(QStringView stem, bool artistFolderKnown)
{
    if (std::optional<DiscTrackStem> discTrack = discTrackStem(stem))
        return discTrack->rest;
    if (std::optional<QString> tail = titledStripLeadingIndex(stem))
        return tail;
    static const Text::Regex numbered(u"^(\\d{1,3})(\\.\\s|\\s+-\\s+|\\s)\\s*(?!-)(.+)$");
    if (startsWithAsciiOtherThan(stem, asciiDigits))
        return std::nullopt;
    const std::optional<Text::RegexMatch> match = numbered.firstMatch(stem);
    if (!match || !match->hasGroup(3))
        return std::nullopt;
    const std::optional<qint64> value = integerValue(match->captured(1));
    if (!value || *value < 1 || *value > 999)
        return std::nullopt;
    if (!artistFolderKnown && match->captured(2).contains(u'-'))
        return std::nullopt;
    QString rest = Text::trimmed(match->captured(3));
    if (rest.isEmpty())
        return std::nullopt;
    return rest;
}

bool namesArtist(QStringView candidate, QStringView artist)
{
    const QString name = normalizedArtistSlotFromPathStem(candidate);
    return !name.isEmpty() && QStringView(name).compare(Text::trimmed(artist), Qt::CaseInsensitive) == 0;
}

// A bare hyphen joins words ("Anti-Hero", "Semi-Charmed") as often as it parts artist and title: with the
// artist's folder known, a split there stands only when its left side names that artist.
std::optional<IndexedArtistTitle> splitKnowingArtist(std::optional<IndexedArtistTitle> split, QStringView splitText,
                                                     QStringView knownArtist)
{
    if (!split || knownArtist.isEmpty() || containsArtistTitleSpacedSeparator(whitespaceNormalised(splitText))
        || namesArtist(split->artist, knownArtist))
        return split;
    return std::nullopt;
}

// An album taken from a folder name, without the year tags around it: "1999 - Album", "(1999) Album",
// "[1999] Album", and a trailing "(1999)" that repeats the release folder's year.
QString albumFromFolderName(QStringView name, QStringView releaseFolderLeaf)
{
    static const Text::Regex leadingBracketYear(u"^(?:\\((?:19|20)\\d{2}\\)|\\[(?:19|20)\\d{2}\\])\\s+(?:-\\s+)?");
    QString album = Text::trimmed(stripLeadingAlbumYearHyphenPrefix(normalizeAlbumPresentation(name)));
    if (const std::optional<Text::RegexMatch> match = leadingBracketYear.firstMatch(album)) {
        const QString rest = Text::trimmed(QStringView(album).mid(match->end));
        if (!rest.isEmpty())
            album = rest;
    }
    if (const std::optional<int> year = extractCatalogueYearFromFolder(releaseFolderLeaf))
        album = stripTrailingParenYear(album, *year, false);
    return album;
}

// Artist/Album folders above the file.
void mergeNestedArtistAlbum(const MergeInputs& in, const NestedArtistAlbumPathContext& nested,
                            PathInferenceReading& out)
{
    if (in.albumPlaceholder) {
        const QString album = albumFromFolderName(nested.albumFolder, in.release.folderLeafBasename);
        if (!album.isEmpty())
            out.album = album;
    }

    const std::optional<QString> rest = stemWithoutIndex(in.stem, true);
    std::optional<IndexedArtistTitle> split =
        splitKnowingArtist(orientedUnindexedStemForVAStyleMerge(in.stem), in.stem, nested.artistFolder);
    // "12 Kid Vector - Pulse" starts with its track number, unless the number is the folder's artist
    // ("311 - Amber" under 311/).
    if (split && rest && !namesArtist(split->artist, nested.artistFolder))
        split.reset();
    if (!split && rest) {
        split = splitKnowingArtist(splitArtistTitleTail(*rest), *rest, nested.artistFolder);
    } else if (!split) {
        // "0001.Artist - Title" and other long indexes; the artist slot is cleaned below.
        if (std::optional<StemArtistTitleHypothesis> slots = indexedStemArtistThenTitleHypothesis(in.stem))
            split = splitKnowingArtist(IndexedArtistTitle{slots->artistSlot, slots->titleSlot}, in.stem,
                                       nested.artistFolder);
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
    if (rest)
        replaceTitleIfStem(out.title, in.stem, *rest);
}

// "Artist - Album Remixes": the file names carry the remixer, not the folder's artist.
void mergeRemixAlbumFolder(const MergeInputs& in, const ArtistAlbumFolderSplit& folder, PathInferenceReading& out)
{
    if (in.albumPlaceholder) {
        const QString album = normalizeAlbumPresentation(folder.right);
        if (!album.isEmpty())
            out.album = album;
    }
    std::optional<IndexedArtistTitle> split;
    const std::optional<QString> rest = stemWithoutIndex(in.stem, true);
    if (rest) {
        split = splitKnowingArtist(splitArtistTitleTail(*rest), *rest, folder.left);
        if (split)
            split->artist = normalizedArtistSlotFromPathStem(split->artist);
    } else {
        split = splitKnowingArtist(orientedIndexedStemForVAStyleMerge(in.stem), in.stem, folder.left);
    }
    if (split) {
        if (in.artistPlaceholder)
            out.artist = split->artist;
        replaceTitleIfStem(out.title, in.stem, split->title);
    } else if (rest) {
        replaceTitleIfStem(out.title, in.stem, *rest);
    }
}

// "Artist - Album" release folder.
void mergeArtistAlbumFolder(const MergeInputs& in, const ArtistAlbumFolderSplit& folder, PathInferenceReading& out)
{
    if (in.artistPlaceholder && !folder.left.isEmpty())
        out.artist = normalizedArtistSlotFromPathStem(folder.left);
    if (in.albumPlaceholder) {
        const QString album = albumFromFolderName(folder.right, in.release.folderLeafBasename);
        if (!album.isEmpty())
            out.album = album;
    }
    if (const std::optional<QString> title = stemWithoutIndex(in.stem, true))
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
        if (const std::optional<QString> title = stemWithoutIndex(in.stem, false))
            replaceTitleIfStem(out.title, in.stem, *title);
    }
}

} // namespace

QString pathBelowLibraryRoot(QStringView filePath, QStringView libraryRoot)
{
    QStringView root = libraryRoot;
    while (root.size() > 1 && root.endsWith(u'/'))
        root.chop(1);
    if (root.isEmpty() || root == u"/")
        return filePath.toString();
    if (filePath.size() > root.size() && filePath.startsWith(root) && filePath[root.size()] == u'/')
        return filePath.mid(root.size()).toString();
    return filePath.toString();
}

namespace {

PathInferenceReading mergeFromPath(QStringView fullPath, const PathInferenceReading& reading, QStringView libraryRoot)
{
    // Only the folders inside the library say something about the music.
    const QString filePath = pathBelowLibraryRoot(fullPath, libraryRoot);
    MergeInputs in;
    in.release = releaseFolderContextForPathInference(filePath);
    in.stem = Text::trimmed(fileStem(filePath));
    in.artistPlaceholder = reading.artist == unknownArtistPlaceholder;
    in.albumPlaceholder = reading.album == unknownAlbumPlaceholder;
    const bool titleIsStem = !reading.titleTagged && Text::trimmed(reading.title) == in.stem;

    PathInferenceReading out = reading;
    if (!out.year)
        out.year = extractCatalogueYearFromFolder(in.release.folderLeafBasename);
    const std::optional<DiscTrackStem> discTrack = discTrackStem(in.stem);
    if (!out.trackNumber)
        out.trackNumber = discTrack ? std::optional<int>(discTrack->track) : leadingIndex(in.stem);
    if (!out.discNumber) {
        out.discNumber = in.release.discNumber;
        if (!out.discNumber) {
            if (const std::optional<DiscAnnotationResult> annotation =
                    extractDiscAnnotation(whitespaceNormalised(in.release.folderLeafBasename)))
                out.discNumber = annotation->discNumber;
        }
        if (!out.discNumber && discTrack)
            out.discNumber = discTrack->disc;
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

} // namespace

PathInferenceReading mergeReading(QStringView fullPath, const PathInferenceReading& reading, QStringView libraryRoot)
{
    PathInferenceReading out = mergeFromPath(fullPath, reading, libraryRoot);
    // Only a missing title is filled here: a tagged one is a present value (also where it equals the
    // file name), and a change to it is a fix the analysis proposes and the witness gate judges.
    if (reading.titleTagged)
        out.title = reading.title;
    return out;
}

} // namespace kavro::PathMetadataInference
