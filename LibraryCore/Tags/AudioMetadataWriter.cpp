/*
 * Changes the tags of one audio file by writing a complete new copy beside it and renaming that
 * over the original. A write opens the file as an asset, settles which cover to embed, and then
 * splits by extension: MP3 goes to the separate ID3 writer, everything else through an export
 * session. For the export, the file's existing items are filtered against the requested changes
 * and the new items appended, so dropping an old field and adding its replacement must follow the
 * same conditions. The exported copy is checked for lost artwork before it replaces the file.
 * Failures are thrown, and those raised during the export first discard the temporary copy.
 */
#include "LibraryCore/Tags/AudioMetadataWriter.h"

#include <algorithm>
#include <QFile>
#include <QFileInfo>

#include "LibraryCore/Tags/ArtworkExtractor.h"
#include "LibraryCore/Support/KavroPerf.h"
#include "LibraryCore/Tags/CanonicalEnrichment.h"
#include "LibraryCore/Tags/EmbeddedRasterArtworkMetadata.h"
#include "LibraryCore/Tags/MetadataCommonKeys.h"
#include "LibraryCore/Tags/TagFacetFields.h"
#include "LibraryCore/Tags/MetadataItemSource.h"
#include "LibraryCore/Tags/Mp3Id3v24Writer.h"
#include "LibraryCore/Tags/PassthroughExportSession.h"
#include "LibraryCore/Tags/TagFieldLookup.h"
#include "LibraryCore/Tags/TagFileReplacement.h"

namespace kavro::AudioMetadataWriter {

namespace {

namespace Keys = MetadataCommonKeys;
namespace Types = PassthroughFileTypes;

// Expected pictures of 64 bytes or fewer skip the check after the export.
constexpr qint64 kArtworkCheckMinimumBytes = 65;

QString truth(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The bounds are inclusive and match the reader's kYearMin and kYearMax, so a year written here is
// one the reader accepts back. A missing year counts as out of range.
bool yearInRange(const std::optional<qint64>& year)
{
    return year && *year >= 1900 && *year <= 2100;
}

// Expects the extension already lower-cased. It decides which exports have their artwork checked
// afterwards.
bool isMpeg4Extension(QStringView ext)
{
    return ext == u"m4a" || ext == u"m4b" || ext == u"mp4";
}

// Equal to the common identifier, or a format's own field carrying that common key.
bool namesCommonField(const MetadataItem& item, const QString& identifier, QStringView commonIdentifier,
                      QStringView commonKey)
{
    return identifier == commonIdentifier || (item.commonKey && *item.commonKey == commonKey);
}

// Recognises a year field under the names different formats give it, so that a new year does not
// end up next to an old one.
bool isYearItem(const MetadataItem& item, const QString& identifier)
{
    if (namesCommonField(item, identifier, kCommonIdentifierCreationDate, Keys::kCreationDate))
        return true;
    // These are matched in their exact case and anywhere in the identifier, so a key space in
    // front or a suffix behind does not matter.
    if (identifier.contains(u"TYER") || identifier.contains(u"TDRC") || identifier.contains(u"/year")
        || identifier.contains(u"\u00A9day"))
        return true;
    const QString lowered = identifier.toLower();
    // A date needs the word "release" as well: "ReleaseDate" matches, while "RecordingDate" passes
    // this test by and is kept unless its common key says otherwise.
    return lowered.contains(u"releaseyear") || (lowered.contains(u"date") && lowered.contains(u"release"));
}

bool isGenreItem(const MetadataItem& item, const QString& identifier)
{
    return namesCommonField(item, identifier, kCommonIdentifierType, Keys::kType) || identifier.contains(u"TCON")
        || identifier.toLower().contains(u"genre");
}

// The common contributor field stands for the composer here, so writing a composer replaces
// whatever contributor the file had.
bool isComposerItem(const MetadataItem& item, const QString& identifier)
{
    return namesCommonField(item, identifier, kCommonIdentifierContributor, Keys::kContributor)
        || identifier.toLower().contains(u"composer") || identifier.contains(u"\u00A9wrt");
}

// The total of the file's existing track or disc number ("3/12" gives 12).
std::optional<int> existingTotal(const QList<MetadataItem>& items, QStringView identifier, QStringView commonKey)
{
    // The first matching item that has a total wins. A bare "3" has none, so the search goes on to
    // later items instead of stopping there.
    for (const MetadataItem& item : items) {
        const bool matches = (item.identifier && *item.identifier == identifier)
            || (item.commonKey && *item.commonKey == commonKey);
        if (!matches)
            continue;
        if (const std::optional<QString> text = item.loadStringValue()) {
            if (const auto slot = AudioMetadataReader::parseFractionalSlot(*text); slot && slot->total)
                return slot->total;
        }
    }
    return std::nullopt;
}

// Builds an item that exists only in memory, with whichever of text, number and data it is given.
// Without a common key, the item can be recognised by its identifier alone.
MetadataItem newItem(QStringView identifier, std::optional<QStringView> commonKey, std::optional<QString> text,
                     std::optional<double> number = std::nullopt, std::optional<QByteArray> data = std::nullopt)
{
    // The values sit behind a shared pointer, so copying the item between lists does not duplicate
    // a picture's bytes.
    auto values = std::make_shared<StoredMetadataItemValues>();
    values->stringValue = std::move(text);
    values->numberValue = number;
    values->dataValue = std::move(data);
    MetadataItem item;
    item.identifier = identifier.toString();
    // The key space is the part of the identifier before its first slash.
    item.keySpace = identifier.left(identifier.indexOf(u'/')).toString();
    if (commonKey)
        item.commonKey = commonKey->toString();
    item.values = std::move(values);
    return item;
}

// Number 3 with total 12 gives "3/12", the form existingTotal reads back; without a total it is
// just "3".
QString numberWithTotal(qint64 number, const std::optional<int>& total)
{
    QString text = QString::number(number);
    if (total)
        text += u'/' + QString::number(*total);
    return text;
}

// Export into a temporary file, check it, and rename it over the target.
void performPassthroughExport(const QString& filePath, const QString& ext, PassthroughExportSession& session,
                              const QString& outputFileType, const QList<MetadataItem>& metadataItems,
                              std::optional<qint64> expectedMpeg4ArtworkBytes, const TagWriteEnvironment& environment)
{
    const QString name = QFileInfo(filePath).fileName();
    // The claim is a local of the whole function, so it outlives each use of temporaryPath, which
    // may refer into it.
    const TagFileReplacement::TemporaryPathClaim claim(filePath, kTemporaryFilePrefix, ext);
    const QString& temporaryPath = claim.path();
    TagFileReplacement::removeLeftoversBeside(filePath);
    TagFileReplacement::removeStale(temporaryPath);
    // From here on every failure goes through the outer handler. The target is replaced only as
    // the last step, so an export or check that throws leaves it in place.
    try {
        const PassthroughExportOutcome outcome = session.exportTo(temporaryPath, outputFileType, metadataItems);
        if (outcome.status != PassthroughExportStatus::completed) {
            KavroPerf::info(QStringLiteral("AudioMetadataWriter: export failed status=") + toText(outcome.status)
                            + QStringLiteral(" detail=") + outcome.errorDescription.value_or(QString()));
            throw AudioMetadataWriterError::exportFailed(outcome.status, outcome.errorDescription);
        }
        // An export that silently drops the artwork must not replace the file.
        if (expectedMpeg4ArtworkBytes && *expectedMpeg4ArtworkBytes >= kArtworkCheckMinimumBytes) {
            // The copy is read through the same item source as the original, and its largest
            // picture is measured, as is done for the file's own picture when the expected size is
            // worked out.
            const std::unique_ptr<MetadataAsset> written = environment.resolvedItemSource().openAsset(temporaryPath);
            const std::optional<QByteArray> picture = AudioMetadataReader::embeddedRasterArtworkDataPreferringLargest(*written);
            const qint64 post = picture ? picture->size() : 0;
            // Half the size is tolerated, as the picture need not come back byte for byte. With
            // 40000 bytes expected, 20000 pass and 19999 fail; a copy with no picture counts as 0
            // and fails.
            if (post < *expectedMpeg4ArtworkBytes / 2) {
                KavroPerf::info(QStringLiteral("AudioMetadataWriter: MPEG-4 passthrough embedded artwork regression suspected file=")
                                + name + QStringLiteral(" preBytes=") + QString::number(*expectedMpeg4ArtworkBytes)
                                + QStringLiteral(" postBytes=") + QString::number(post));
                throw AudioMetadataWriterError::embeddedArtworkLost(ext, *expectedMpeg4ArtworkBytes, post);
            }
        }
        // The hook sees the finished and checked copy. If it throws, the copy is discarded and the
        // target is not replaced.
        if (environment.beforeReplace)
            environment.beforeReplace(temporaryPath);
        // Turns the replacement's own error into the writer's error type. The new exception is
        // still thrown inside the outer try, so the temporary file is discarded in this case too.
        try {
            TagFileReplacement::replace(temporaryPath, filePath);
        } catch (const TagFileError& error) {
            throw AudioMetadataWriterError::replaceFailed(error.description());
        }
    } catch (...) {
        TagFileReplacement::discard(temporaryPath);
        // Rethrows the same exception, so callers still see its original type.
        throw;
    }
}

} // namespace

// Chooses the cover to embed, or none to leave the file's artwork alone. An explicit replacement
// wins even over artwork the file already has; the other sources only fill a gap, and only when
// the patch asks for it. An empty byte array counts as no picture, and an unset request as no.
std::optional<QByteArray> resolveSiblingEmbedJPEG(const QString& filePath, MetadataAsset& asset,
                                                  const TrackMetadataPatch& patch)
{
    if (patch.embeddedCoverArtReplacementJPEG && !patch.embeddedCoverArtReplacementJPEG->isEmpty())
        return patch.embeddedCoverArtReplacementJPEG;
    if (!patch.embedSiblingCoverArtIntoFileIfMissing.value_or(false))
        return std::nullopt;
    // Tested before the prefetched cover, so that one never displaces a picture the file already
    // carries.
    if (AudioMetadataReader::assetHasEmbeddedRasterArtwork(asset))
        return std::nullopt;
    if (patch.prefetchedCoverArtJPEGForEmbedIfMissing && !patch.prefetchedCoverArtJPEGForEmbedIfMissing->isEmpty())
        return patch.prefetchedCoverArtJPEGForEmbedIfMissing;
    // Last, because it lists folders and decodes images. It may find nothing, and then no cover is
    // embedded.
    return ArtworkExtractor::siblingCoverJPEG(filePath);
}

// Tells whether an existing item goes into the new file unchanged. Each field refused here has its
// counterpart in mergedMetadataItems, which appends the new value: a refusal without an append
// loses the field, an append without a refusal leaves it there twice.
bool shouldCopyExistingItem(const MetadataItem& item, const TrackMetadataPatch& patch, bool omitExistingArtworkAtoms)
{
    const std::optional<QByteArray> data = item.loadDataValue();
    // Pictures are settled before the identifier is looked at, so one without an identifier
    // survives too, unless a new cover takes its place.
    if (EmbeddedRasterArtworkMetadata::preservesAsOpaqueAttachment(item, data))
        return !omitExistingArtworkAtoms;
    // Without an identifier nothing tells which field the item belongs to, so it is not carried
    // over.
    if (!item.identifier)
        return false;
    const QString& identifier = *item.identifier;
    if (patch.title && namesCommonField(item, identifier, kCommonIdentifierTitle, Keys::kTitle))
        return false;
    if (patch.artist && namesCommonField(item, identifier, kCommonIdentifierArtist, Keys::kArtist))
        return false;
    if (patch.album && namesCommonField(item, identifier, kCommonIdentifierAlbumName, Keys::kAlbumName))
        return false;
    // Beyond ID3's TRCK, every format's track number (MP4 trkn ...): the new one replaces it.
    if (patch.trackNumber && namesCommonField(item, identifier, kIdentifierId3TrackNumber, Keys::kTrackNumber))
        return false;
    if (patch.discNumber && namesCommonField(item, identifier, kIdentifierId3PartOfASet, Keys::kDiscNumber))
        return false;
    // A year outside 1900...2100 is no year: the file keeps the one it has.
    if (yearInRange(patch.year) && isYearItem(item, identifier))
        return false;
    // Holds for a blank genre as well: the old one goes and none is appended, which is how a patch
    // clears the field. The composer works the same way.
    if (patch.genre && isGenreItem(item, identifier))
        return false;
    if (patch.composer && isComposerItem(item, identifier))
        return false;
    return true;
}

namespace {

// The item is the file's own field of a facet the write sets or clears.
bool replacedByFacets(const MetadataItem& item, const TrackCanonicalTagPatch& facets)
{
    if (!item.identifier || facets.isEmpty())
        return false;
    // Splits at the first slash only, so a key that contains slashes stays whole: "space/TXXX:A/B"
    // gives the key "TXXX:A/B".
    const QString keySpace = item.identifier->section(u'/', 0, 0);
    const QString key = item.identifier->section(u'/', 1);
    // TXXX and COMM frames are told apart by the description after the colon, so the five
    // characters of the prefix are cut off and the rest is passed along. Other frames are known by
    // their first four characters.
    if (keySpace == Keys::kKeySpaceId3)
        return key.startsWith(u"TXXX:")   ? TagFacetFields::replacesId3Frame(facets, u"TXXX", QStringView(key).mid(5))
               : key.startsWith(u"COMM:") ? TagFacetFields::replacesId3Frame(facets, u"COMM", QStringView(key).mid(5))
                                          : TagFacetFields::replacesId3Frame(facets, QStringView(key).left(4));
    if (keySpace == Keys::kKeySpaceITunes)
        return TagFacetFields::replacesMp4Atom(facets, key);
    // Facets are written as ID3 and MP4 fields only, so items of other key spaces are not replaced
    // by them.
    return false;
}

} // namespace

QList<MetadataItem> mergedMetadataItems(MetadataAsset& asset, const TrackMetadataPatch& patch,
                                        const std::optional<QByteArray>& siblingJPEGForEmbed)
{
    return mergedMetadataItems(asset, patch, {}, siblingJPEGForEmbed);
}

// Builds the full item list of the new file: the existing items that stay, in their order, then
// the changed fields, the facets and the cover. The list is complete, not a difference, so
// anything left out here is not handed to the exporter.
QList<MetadataItem> mergedMetadataItems(MetadataAsset& asset, const TrackMetadataPatch& requested, const TrackCanonicalTagPatch& facets,
                                        const std::optional<QByteArray>& siblingJPEGForEmbed)
{
    // A list or a date in the facets stands for its narrow field.
    TrackMetadataPatch patch = requested;
    // Has to happen before the items are filtered. With genre "Rock" in the patch and genres
    // "Jazz" and "Soul" in the facets, the reset means "Rock" is not appended and the facet fields
    // alone carry the genres.
    if (facets.genres)
        patch.genre.reset();
    if (facets.performers)
        patch.composer.reset();
    if (facets.releaseDate)
        patch.year.reset();
    // A failure to load is not caught, unlike in the reader: going on with an empty list would
    // write a file holding the new fields and none of its old ones.
    const QList<MetadataItem> existing = asset.loadMetadata();
    // A new cover replaces all pictures the file has, not just one of them.
    const bool omitArtwork = siblingJPEGForEmbed.has_value();
    QList<MetadataItem> merged;
    for (const MetadataItem& item : existing) {
        if (shouldCopyExistingItem(item, patch, omitArtwork) && !replacedByFacets(item, facets))
            merged.append(item);
    }
    // Title, artist and album are written even when the text is empty, unlike genre and composer
    // below.
    if (patch.title)
        merged.append(newItem(kCommonIdentifierTitle, Keys::kTitle, *patch.title));
    if (patch.artist)
        merged.append(newItem(kCommonIdentifierArtist, Keys::kArtist, *patch.artist));
    if (patch.album)
        merged.append(newItem(kCommonIdentifierAlbumName, Keys::kAlbumName, *patch.album));
    // Totals are the release's, not part of the patched number: the file's own stay.
    if (patch.trackNumber) {
        // A total in the facets comes first, then the file's own. If the file says "3/12" and the
        // patch says 5, the result is "5/12"; with a facet total of 10 it is "5/10". The search
        // runs over the existing items because the old number is already missing from the merged
        // ones.
        const std::optional<int> total = facets.trackTotal ? std::optional<int>(int(*facets.trackTotal))
                                                           : existingTotal(existing, kIdentifierId3TrackNumber, Keys::kTrackNumber);
        merged.append(newItem(kIdentifierId3TrackNumber, Keys::kTrackNumber,
                              numberWithTotal(*patch.trackNumber, total), double(*patch.trackNumber)));
    }
    if (patch.discNumber) {
        const std::optional<int> total = facets.discTotal ? std::optional<int>(int(*facets.discTotal))
                                                          : existingTotal(existing, kIdentifierId3PartOfASet, Keys::kDiscNumber);
        merged.append(newItem(kIdentifierId3PartOfASet, Keys::kDiscNumber, numberWithTotal(*patch.discNumber, total)));
    }
    // The same test as in shouldCopyExistingItem. A year of 1850 therefore neither removes the old
    // year nor adds a new one.
    if (yearInRange(patch.year))
        merged.append(newItem(kCommonIdentifierCreationDate, Keys::kCreationDate, QString::number(*patch.year)));
    if (patch.genre && !patch.genre->trimmed().isEmpty())
        merged.append(newItem(kCommonIdentifierType, Keys::kType, patch.genre->trimmed()));
    if (patch.composer && !patch.composer->trimmed().isEmpty())
        merged.append(newItem(kCommonIdentifierContributor, Keys::kContributor, patch.composer->trimmed()));
    // Each format's field for every other facet; the exporter takes the ones of the file's format.
    const QString separator(QChar(0));
    // Several values become one text with a NUL between them, the separator ID3v2.4 uses for
    // multiple values in a text frame. These items get no common key.
    for (const TagFacetFields::WrittenField& field : TagFacetFields::id3Fields(facets))
        merged.append(newItem(Keys::kKeySpaceId3.toString() + u'/' + field.id, std::nullopt, field.values.join(separator)));
    for (const TagFacetFields::WrittenField& field : TagFacetFields::mp4Fields(facets))
        merged.append(newItem(Keys::kKeySpaceITunes.toString() + u'/' + field.id, std::nullopt, field.values.join(separator)));
    // The cover is carried as data alone, without text or number.
    if (siblingJPEGForEmbed)
        merged.append(newItem(kCommonIdentifierArtwork, Keys::kArtwork, std::nullopt, std::nullopt, *siblingJPEGForEmbed));
    return merged;
}

// Lists the output types for a lower-cased extension, preferred one first; m4a and mp4 accept the
// same two in opposite order. An empty list also means "not writable" to acceptsTagWrites.
QStringList candidateOutputFileTypes(QStringView ext)
{
    if (ext == u"m4a" || ext == u"m4b")
        return {Types::kAppleM4A.toString(), Types::kMPEG4.toString()};
    if (ext == u"mp4")
        return {Types::kMPEG4.toString(), Types::kAppleM4A.toString()};
    if (ext == u"mp3")
        return {Types::kMPEGLayer3.toString()};
    if (ext == u"wav")
        return {Types::kWAVE.toString()};
    if (ext == u"aif" || ext == u"aiff")
        return {Types::kAIFF.toString()};
    return {};
}

// A fallback for exporters that name their types differently: it looks for telling parts of the
// name in lower case, but returns the type in the exporter's own spelling. When several fit, the
// first in the exporter's order wins.
std::optional<QString> heuristicSupportedExportFileType(QStringView ext, const QStringList& supported)
{
    const auto matches = [ext](const QString& lowered) {
        if (ext == u"m4a" || ext == u"m4b" || ext == u"mp4")
            return lowered.contains(u"m4a") || lowered.contains(u"mp4")
                || (lowered.contains(u"mpeg-4") && lowered.contains(u"audio"));
        if (ext == u"mp3")
            return lowered.contains(u"mp3");
        if (ext == u"wav")
            return lowered.contains(u"wav");
        if (ext == u"aif" || ext == u"aiff")
            return lowered.contains(u"aiff") || lowered.contains(u".aif");
        // This extension has no entry in candidateOutputFileTypes, so its type can be found only
        // by this matching.
        if (ext == u"aac")
            return lowered.contains(u"aac") || lowered.contains(u"aac-audio");
        return false;
    };
    for (const QString& type : supported) {
        if (matches(type.toLower()))
            return type;
    }
    return std::nullopt;
}

// Tries the exact types in order of preference, then the looser name matching. The errors differ:
// an extension without candidates is unsupported, while a known one that the session offers no
// fitting type for reports the types that were on offer.
QString resolvePassthroughOutputFileType(const QString& ext, const PassthroughExportSession& session)
{
    const QStringList supported = session.supportedFileTypes();
    if (supported.isEmpty())
        throw AudioMetadataWriterError::passthroughExportFileTypeUnavailable(ext, {});
    const QStringList candidates = candidateOutputFileTypes(ext);
    for (const QString& candidate : candidates) {
        if (supported.contains(candidate))
            return candidate;
    }
    if (std::optional<QString> heuristic = heuristicSupportedExportFileType(ext, supported))
        return *heuristic;
    // Comes after the name matching, which can still find a type for an extension without
    // candidates.
    if (candidates.isEmpty())
        throw AudioMetadataWriterError::unsupportedFileExtension(ext);
    // Sorted so that the reported list does not depend on the exporter's order.
    QStringList sorted = supported;
    std::sort(sorted.begin(), sorted.end());
    throw AudioMetadataWriterError::passthroughExportFileTypeUnavailable(ext, sorted);
}

// Judges by the extension alone, in any case, without opening the file: "Song.M4A" is accepted and
// "song.flac" is not.
bool acceptsTagWrites(const QString& filePath)
{
    const QString ext = QFileInfo(filePath).suffix().toLower();
    return ext == u"mp3" || !candidateOutputFileTypes(ext).isEmpty();
}

void writeTagsReplacingFile(const QString& requestedPath, const TrackMetadataPatch& patch,
                            const TagWriteEnvironment& environment)
{
    writeTagsReplacingFile(requestedPath, patch, TrackCanonicalTagPatch{}, environment);
}

void writeTagsReplacingFile(const QString& requestedPath, const TrackMetadataPatch& patch, const TrackCanonicalTagPatch& facets,
                            const TagWriteEnvironment& environment)
{
    const QString name = QFileInfo(requestedPath).fileName();
    // Taken from the path as requested. Through a symbolic link it is therefore the link's
    // extension, not the target's, that picks the writer and the output type.
    const QString ext = QFileInfo(requestedPath).suffix().toLower();
    const QString embedSibling = patch.embedSiblingCoverArtIntoFileIfMissing
        ? truth(*patch.embedSiblingCoverArtIntoFileIfMissing)
        : QStringLiteral("nil");
    KavroPerf::info(QStringLiteral("AudioMetadataWriter: start file=") + name + QStringLiteral(" ext=") + ext
                    + QStringLiteral(" patchEmpty=") + truth(patch.isEmpty() && facets.isEmpty()) + QStringLiteral(" embedSibling=")
                    + embedSibling);
    // An empty request ends before the file is opened.
    if (patch.isEmpty() && facets.isEmpty())
        return;
    // Through a symbolic link the real file is rewritten and the link stays as it is.
    const QString filePath = TagFileReplacement::resolvedTarget(requestedPath);
    // Tested on the resolved path, so a link to a folder is refused too, while the error names the
    // path the caller gave.
    if (QFileInfo(filePath).isDir())
        throw AudioMetadataWriterError::notAFile(requestedPath);

    const std::unique_ptr<MetadataAsset> asset = environment.resolvedItemSource().openAsset(filePath);
    const std::optional<QByteArray> siblingJPEG = resolveSiblingEmbedJPEG(filePath, *asset, patch);
    // Serves only the log line below; the cover has already been chosen.
    const bool hasEmbeddedRaster = AudioMetadataReader::assetHasEmbeddedRasterArtwork(*asset);
    KavroPerf::info(QStringLiteral("AudioMetadataWriter: mergeContext omitExistingArtworkAtoms=")
                    + truth(siblingJPEG.has_value()) + QStringLiteral(" siblingJPEGBytes=")
                    + QString::number(siblingJPEG ? siblingJPEG->size() : 0) + QStringLiteral(" hasEmbeddedRaster=")
                    + truth(hasEmbeddedRaster));

    // Only a cover asked for where the file has one already: nothing to write, the file stays as it is.
    const bool tagFields = patch.title || patch.artist || patch.album || patch.trackNumber || patch.discNumber || patch.year
        || patch.genre || patch.composer || !facets.isEmpty();
    // Can be decided only after the cover is resolved, since a request for a missing cover may
    // turn out to need no write.
    if (!tagFields && !siblingJPEG) {
        KavroPerf::info(QStringLiteral("AudioMetadataWriter: nothing to write file=") + name);
        return;
    }

    const QString completed = QStringLiteral("AudioMetadataWriter: completed OK file=") + name;
    // Every MP3 takes the own ID3 writer: it keeps the tag's version and each frame the change
    // leaves byte for byte (TagLib's save turns 2.3 into 2.4 and drops 2.3's own frames), and
    // brings a trailing APE or ID3v1 tag along.
    if (ext == u"mp3") {
        // This writer receives the patch itself, not the cover resolved above, which for an MP3
        // counts only in the check for nothing to write.
        MP3ID3MetadataWriter::writeTagsReplacingFile(filePath, patch, facets, environment);
        KavroPerf::info(completed + QStringLiteral(" (MP3 ID3)"));
        return;
    }

    const QList<MetadataItem> items = mergedMetadataItems(*asset, patch, facets, siblingJPEG);
    const std::unique_ptr<PassthroughExportSession> session = environment.resolvedExporter().createSession(filePath, *asset);
    if (!session)
        throw AudioMetadataWriterError::couldNotCreateExportSession();

    // The picture the written file must still carry: the new cover, else the file's own.
    std::optional<qint64> expectedArtworkBytes;
    // For other formats the expected size stays unset, as it does for an MPEG-4 file with neither
    // a new cover nor one of its own, and the export then skips the artwork check.
    if (isMpeg4Extension(ext)) {
        if (siblingJPEG)
            expectedArtworkBytes = siblingJPEG->size();
        else if (const auto own = AudioMetadataReader::embeddedRasterArtworkDataPreferringLargest(*asset))
            expectedArtworkBytes = own->size();
    }

    // Resolved before the export starts, so an unsupported type throws before a temporary file is
    // created.
    const QString outputFileType = resolvePassthroughOutputFileType(ext, *session);
    performPassthroughExport(filePath, ext, *session, outputFileType, items, expectedArtworkBytes, environment);
    // Reached only when the export and the replacement both went through, since each failure on
    // the way throws.
    KavroPerf::info(completed);
}

} // namespace kavro::AudioMetadataWriter
