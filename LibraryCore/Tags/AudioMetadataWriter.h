// AudioMetadataWriter: writes a TrackMetadataPatch into one audio file. Never edits in place: a
// complete new file is made beside the target and renamed over it. Two routes: the passthrough
// export (the exporter re-writes a copy carrying the merged metadata items, audio untouched) and,
// for MP3 files that carry or receive artwork or that no exporter container fits, the own
// ID3v2.4 writer (MP3ID3MetadataWriter). Stateless functions; blocking file work, so call it off
// the main thread; writes to different files may run at once, writes to one file must not.
#pragma once

#include <optional>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "LibraryCore/Model/TrackCanonicalTagPatch.h"
#include "LibraryCore/Model/TrackMetadataPatch.h"
#include "LibraryCore/Tags/AudioMetadataWriterError.h"
#include "LibraryCore/Tags/MetadataItem.h"
#include "LibraryCore/Tags/TagFileReplacement.h"
#include "LibraryCore/Tags/TagWriteEnvironment.h"

namespace kavro {

class MetadataAsset;
class PassthroughExportSession;

namespace AudioMetadataWriter {

// Identifiers of the items the writer adds.
inline constexpr QStringView kCommonIdentifierTitle = u"common/title";
inline constexpr QStringView kCommonIdentifierArtist = u"common/artist";
inline constexpr QStringView kCommonIdentifierAlbumName = u"common/albumName";
inline constexpr QStringView kCommonIdentifierCreationDate = u"common/creationDate";
inline constexpr QStringView kCommonIdentifierType = u"common/type";
inline constexpr QStringView kCommonIdentifierContributor = u"common/contributor";
inline constexpr QStringView kCommonIdentifierArtwork = u"common/artwork";
inline constexpr QStringView kIdentifierId3TrackNumber = u"id3/TRCK";
inline constexpr QStringView kIdentifierId3PartOfASet = u"id3/TPOS";

inline constexpr QStringView kTemporaryFilePrefix = TagFileReplacement::kMetadataTemporaryPrefix;

// Writes the patch; an empty patch leaves the file untouched. A symbolic link is followed: its
// target gets the new tags and the link stays. Temporary files that earlier writes killed midway
// left in the folder are removed first. Throws AudioMetadataWriterError,
// MP3ID3MetadataWriter::Failure, TagFileError or TagReadingError (the file's tags cannot be
// loaded); on every failure the file is as it was and no temporary file is left.
void writeTagsReplacingFile(const QString& filePath, const TrackMetadataPatch& patch,
                            const TagWriteEnvironment& environment = {});
// The same with the other facets the file's format has a field for (TagFacetFields): an album artist,
// the artists list, sort keys, the totals beside their numbers, a label, a BPM, credits ...; a blank
// text clears its field.
void writeTagsReplacingFile(const QString& filePath, const TrackMetadataPatch& patch, const TrackCanonicalTagPatch& facets,
                            const TagWriteEnvironment& environment = {});

// Whether a tag write can reach the file at all, by its extension (MP3, the MP4 family, WAV and
// AIFF); FLAC and Ogg files are indexed only.
bool acceptsTagWrites(const QString& filePath);

// ---- the steps, for callers that need one and for tests ----

// The replacement cover, else (when asked to embed a cover and the file has none) the prefetched
// one, else the cover file beside the audio file re-encoded as JPEG; none otherwise.
std::optional<QByteArray> resolveSiblingEmbedJPEG(const QString& filePath, MetadataAsset& asset,
                                                  const TrackMetadataPatch& patch);
// Whether an existing item survives the patch. Fields are matched by their own identifiers and
// by the common key of each format's field, so a patched title replaces TIT2, ©nam or INAM alike.
bool shouldCopyExistingItem(const MetadataItem& item, const TrackMetadataPatch& patch, bool omitExistingArtworkAtoms);
// The kept existing items, in order, then one new item per patched field. Throws TagReadingError
// when the asset's items cannot be loaded.
QList<MetadataItem> mergedMetadataItems(MetadataAsset& asset, const TrackMetadataPatch& patch,
                                        const std::optional<QByteArray>& siblingJPEGForEmbed);
QList<MetadataItem> mergedMetadataItems(MetadataAsset& asset, const TrackMetadataPatch& patch, const TrackCanonicalTagPatch& facets,
                                        const std::optional<QByteArray>& siblingJPEGForEmbed);

QStringList candidateOutputFileTypes(QStringView fileExtension);
std::optional<QString> heuristicSupportedExportFileType(QStringView fileExtension, const QStringList& supported);
// Throws passthroughExportFileTypeUnavailable or unsupportedFileExtension.
QString resolvePassthroughOutputFileType(const QString& fileExtension, const PassthroughExportSession& session);

} // namespace AudioMetadataWriter
} // namespace kavro
