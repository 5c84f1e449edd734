#include "LibraryCore/Indexing/IndexedTrackRecord.h"

#include <algorithm>
#include <exception>

#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Model/CanonicalTagsHotProjector.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Model/PlaceholderNames.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/PathInference/PathInferenceCollaborationCredits.h"
#include "LibraryCore/PathInference/PathInferenceMerge.h"
#include "LibraryCore/PathInference/PathInferenceReleaseFolders.h"
#include "LibraryCore/PathInference/PathInferenceRemixCredits.h"
#include "LibraryCore/PathInference/PathInferenceTitleCredits.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::IndexedTrackRecord {

TrackRecord fromMergedPathInferenceRead(const QString& path, std::optional<qint64> libraryFolderId,
                                        const AudioMetadataReader::ReadBundle& meta, const QString& libraryRoot)
{
    namespace Inference = PathMetadataInference;

    Track provisional;
    provisional.path = path;
    provisional.title = meta.title;
    provisional.artist = meta.artist;
    provisional.album = meta.album;
    provisional.durationSeconds = meta.duration;
    provisional.trackNumber = meta.trackNumber;
    provisional.discNumber = meta.discNumber;
    provisional.year = meta.year;
    provisional.genre = meta.genre;
    provisional.composer = meta.composer;
    CanonicalTrackTags tags = CanonicalTrackTags::projectingHotTrack(provisional);

    if (const auto albumArtist = CanonicalTrackTags::trimmedNonEmptyOrNil(meta.albumArtist))
        tags.albumArtist = albumArtist;
    if (!meta.canonicalEnrichment.isEmpty())
        tags.apply(meta.canonicalEnrichment);
    // One rule for a genre list in any format: the list holds every genre and the shown genre is its
    // first, whether the file wrote "Jazz; Hard Bop" as one text (ID3, MP4) or two fields (Vorbis).
    if (tags.genres.size() > 1 && tags.genre && Text::trimmed(*tags.genre).contains(u';'))
        tags.genre = Text::trimmed(tags.genres.first());
    // The file's own "Unknown Artist" where the path gave the name: the list and the artist follow
    // the name, or the placeholder would be proposed back over it.
    if (Text::trimmed(meta.artist) != PlaceholderNames::unknownArtist && !Text::isBlank(meta.artist)) {
        if (tags.artist && Text::trimmed(*tags.artist) == PlaceholderNames::unknownArtist)
            tags.artist = meta.artist;
        if (!tags.artists.isEmpty()
            && std::all_of(tags.artists.cbegin(), tags.artists.cend(),
                           [](const QString& name) { return Text::trimmed(name) == PlaceholderNames::unknownArtist; }))
            tags.artists = QStringList{Text::trimmed(meta.artist)};
    }

    // Collaboration partners credited in the title join the artist list.
    const QStringList partners = Inference::titleCollaborationPartnerNames(meta.title);
    if (!partners.isEmpty()) {
        if (auto artists = Inference::artistsMultisetIncludingPartnerNames(meta.artist, tags.artists, partners))
            tags.artists = *artists;
    }

    if (!CanonicalTrackTags::trimmedNonEmptyOrNil(tags.remixer)) {
        if (auto remixer = Inference::trailingRemixerCredit(meta.title))
            tags.remixer = remixer;
    }

    // Only the tempo is taken; the hot title keeps its annotation.
    if (!tags.bpm) {
        if (const auto tempo = Inference::titleBPMAnnotation(meta.title))
            tags.bpm = tempo->bpm;
    }

    if (const auto performersRaw = Inference::extractTrailingRemixPerformersRaw(meta.title)) {
        const QStringList performers = Inference::parseFeaturedCollaborationNameList(*performersRaw);
        if (performers.size() >= 2)
            tags.artists = performers;
    }

    // Artist/Album folders with an "A & B" artist: the names become the list, the artist folder the
    // album artist when the tags name none. Only where the folder is one of the names ("Ada Lune/…"
    // holding "Ada Lune & Ben Marr"): a folder of the whole name ("Simon & Garfunkel/…") is one band's.
    if (const auto folders = Inference::nestedArtistAlbumPathContext(Inference::pathBelowLibraryRoot(path, libraryRoot))) {
        auto names = Inference::collaborationNamesFromAmpersandArtist(meta.artist);
        const QString folder = Text::foldCaseAndDiacritics(Text::trimmed(folders->artistFolder));
        if (names && !std::any_of(names->cbegin(), names->cend(), [&](const QString& name) {
                return Text::foldCaseAndDiacritics(Text::trimmed(name)) == folder;
            }))
            names.reset();
        if (names) {
            tags.artists = *names;
            if (!CanonicalTrackTags::trimmedNonEmptyOrNil(tags.albumArtist))
                tags.albumArtist = folders->artistFolder;
        }
    }

    TrackRecord record{
        .path = path,
        .title = meta.title,
        .artist = meta.artist,
        .album = meta.album,
        .durationSeconds = meta.duration,
        .trackNumber = meta.trackNumber,
        .discNumber = meta.discNumber,
        .year = meta.year,
        .genre = meta.genre,
        .composer = meta.composer,
        .libraryFolderId = libraryFolderId,
    };
    try {
        CanonicalTagsHotProjector::apply(tags, record);
    } catch (const std::exception&) {
        // The record keeps the hot columns the projector set; canonical_tags stays absent.
        record.canonicalizeNames();
        return record;
    }
    // Decided here from the tags in hand, so the writer need not read the JSON back. A lone
    // surrogate does not survive the JSON (it is stored as "?"): the writer decides from what it reads.
    if (!tags.albumArtist || QStringView(*tags.albumArtist).isValidUtf16())
        record.browseAlbumDisplayArtist = LibraryBrowseAlbumGrouping::browseAlbumGroupingArtist(tags, record.artist, record.album);
    // As the row stores them, so a re-read of the same file compares equal to its row.
    record.canonicalizeNames();
    return record;
}

} // namespace kavro::IndexedTrackRecord
