// MP3ID3MetadataWriter: rewrites an MP3 file with a new ID3v2 tag in front of its unchanged
// MPEG audio frames, serialised here frame by frame. The new tag keeps the old one's version (2.3
// or 2.4; a 2.2 tag, or none, becomes 2.4) and holds the patched fields, then every other frame of
// the old tag byte for byte, and the picture the patch asks for. A trailing APEv2 or ID3v1 tag
// takes the same change. The file is never edited in place: a complete temporary file beside it
// replaces it by rename(2).
// Stateless functions; any thread; writes to one file must be serialised by the caller.
#pragma once

#include <optional>
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include "LibraryCore/Model/TrackCanonicalTagPatch.h"
#include "LibraryCore/Model/TrackMetadataPatch.h"
#include "LibraryCore/Support/Error.h"
#include "LibraryCore/Tags/TagWriteEnvironment.h"

namespace kavro::MP3ID3MetadataWriter {

class Failure : public Error {
public:
    enum class Kind {
        couldNotReadFile,   // "Could not read MP3 file for ID3 write."
        couldNotEncodeUTF8, // "Could not encode text for ID3 frame."
        tagTooLarge,        // a frame or the whole tag beyond 2^28 - 1 bytes, the largest synchsafe size
        couldNotWriteTrailingTags, // "Could not write the APE or ID3v1 tag at the end of the MP3 file."
    };
    explicit Failure(Kind kind);
    Kind kind() const noexcept { return m_kind; }
    std::optional<QString> userFacingDescription() const override { return description(); }

private:
    Kind m_kind;
};

inline constexpr qint64 kRoutePeekBytes = 524288; // 512 KiB, what the tag writer peeks before choosing the route
inline constexpr quint32 kMaxSynchsafe = 0x0FFFFFFF;

// Writes the patch into the file (see the header comment). An empty patch returns at once. A
// symbolic link is followed: its target gets the new tag and the link stays. Temporary files that
// earlier writes killed midway left in the folder are removed first.
// Throws Failure, AudioMetadataWriterError (replaceFailed) or TagFileError; on every failure
// the file is unchanged and no temporary file is left.
void writeTagsReplacingFile(const QString& filePath, const TrackMetadataPatch& patch,
                            const TagWriteEnvironment& environment = {});
// The same with the other facets (TagFacetFields::id3Fields); the totals go beside their numbers.
void writeTagsReplacingFile(const QString& filePath, const TrackMetadataPatch& patch, const TrackCanonicalTagPatch& facets,
                            const TagWriteEnvironment& environment = {});

// The first APIC picture of an ID3v2.3/2.4 tag within the first `headerPeekMaxBytes` of the
// file; none when the file cannot be read, holds 9 bytes or fewer, or has no such picture.
std::optional<QByteArray> extractAPICPictureFromFileIfPresent(const QString& filePath, qint64 headerPeekMaxBytes);

// ---- the format ----

// Four bytes of seven bits each, most significant first; bits above bit 27 are not stored.
QByteArray synchsafeEncode(quint32 value);
// Frame header (identifier, body size: synchsafe in 2.4, plain in 2.3; flags 0) and body. Throws
// tagTooLarge.
QByteArray wrapFrame(QByteArrayView fourCC, const QByteArray& body, int version = 4);
// Body: 0x03 (UTF-8), the text's bytes; in 2.3, which has no UTF-8, Latin-1 where it holds the text,
// else UTF-16 with its byte order mark. Throws couldNotEncodeUTF8 or tagTooLarge.
QByteArray textFrame(QByteArrayView id, const QString& value, int version = 4);
// Front cover, MIME type from the picture's signature (image/jpeg unless a PNG signature).
QByteArray apicFrame(const QByteArray& imageData, int version = 4);
// A TXXX frame of this description, and a comment without language or description.
QByteArray userTextFrame(const QString& description, const QString& value, int version = 4);
QByteArray commentFrame(const QString& text, int version = 4, QByteArrayView language = "XXX");

// What the new tag keeps of the old one: its version, its other frames, and the totals of its
// track and disc numbers.
struct OldTagCarryOver {
    int version = 4;          // 3 or 4: the new tag is written in the old one's version
    QList<QByteArray> frames; // whole frames (header and body), in the old tag's order
    bool carriesPicture = false;
    // The involved people (role, name, role, name ...) of the old TIPL (2.3 IPLS) with the roles the
    // facets change put in; none when the old tag lists none or the facets change no role.
    std::optional<QStringList> people;
    QByteArray commentLanguage = "XXX"; // the language of the comment the change replaces
    std::optional<int> trackTotal;
    std::optional<int> discTotal;
};
// The frames of the old tag (bytes before the audio) that the patch does not replace, as the tag
// holds them; the pictures too unless `replacePictures` (then the front cover goes and the other
// pictures stay). Frames marked to be discarded when the tag changes are left out. A 2.2 tag's
// frames are brought into their 2.4 form.
OldTagCarryOver carryOverOldTag(const QByteArray& oldTag, const TrackMetadataPatch& patch, bool replacePictures);
// The same, leaving out the frames the facets rewrite or clear too.
OldTagCarryOver carryOverOldTag(const QByteArray& oldTag, const TrackMetadataPatch& patch, const TrackCanonicalTagPatch& facets,
                                bool replacePictures);

// Header then frames, in the carried version: the patch's frames (TIT2, TPE1, TALB, TRCK, TPOS,
// TDRC, TCON, TCOM; in 2.3 a date is TYER and TDAT, the people IPLS), the carried frames, then an
// APIC of `apicImageData` when it has at least one byte.
QByteArray buildID3v24Tag(const TrackMetadataPatch& patch, const std::optional<QByteArray>& apicImageData,
                          const OldTagCarryOver& carryOver = {});
// The same with the facets' frames after the patch's (a list, a date or a total among them stands
// for the narrow field's frame).
QByteArray buildID3v24Tag(const TrackMetadataPatch& patch, const TrackCanonicalTagPatch& facets,
                          const std::optional<QByteArray>& apicImageData, const OldTagCarryOver& carryOver = {});

struct PayloadRange {
    qsizetype start = 0;
    qsizetype end = 0; // exclusive
    friend bool operator==(const PayloadRange&, const PayloadRange&) = default;
};
// The audio between a leading ID3v2 tag (when its size is plausible) and a trailing ID3v1 tag.
PayloadRange audioPayloadRange(QByteArrayView bytes);

std::optional<QByteArray> extractAPICPictureDataFromID3TagPrefix(QByteArrayView bytes);
std::optional<QByteArray> parseAPICFrameBodyPictureData(QByteArrayView body);

} // namespace kavro::MP3ID3MetadataWriter
