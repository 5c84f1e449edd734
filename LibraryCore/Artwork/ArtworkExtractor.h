// Finds a cover image for an audio file (embedded in its tags, or an image file beside it or one
// folder up, chosen by name score, pixel area and size) and turns it into a 256 by 256 JPEG.
// Stateless functions; any thread (QImage only, no GUI objects).
#pragma once

#include <optional>
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>

namespace kavro {

class MetadataItemSource;

namespace ArtworkExtractor {

inline constexpr int kThumbnailSide = 256;
inline constexpr int kJpegQuality = 82;

// Accepted image extensions, lower-cased: jpg, jpeg, png, webp.
const QSet<QString>& imageExtensions();
// Exact lower-cased stems that name a cover outright, with their rank (cover 0 ... albumcover 4).
const QHash<QString, int>& rankedWhitelistStem();

// Embedded artwork first, then the cover file beside the audio file.
std::optional<QByteArray> extractJPEG(const QString& audioPath, const MetadataItemSource& source);
// Embedded artwork only: the first common artwork item with data, else the first item of the
// full list with more than 1000 bytes that decodes as an image.
std::optional<QByteArray> extractEmbeddedArtworkJPEG(const QString& audioPath, const MetadataItemSource& source);

// The best cover in the folder, else in the folder above (none at the root). Never fails.
std::optional<QString> siblingCoverURLIfPresent(const QString& parentDirectory);
// The best cover image file directly in this folder, or none.
std::optional<QString> pickBestDiskCover(const QString& directory);
bool hasSiblingCoverCandidate(const QString& audioPath);
// The folder holding the cover found for this audio file, else the audio file's folder.
QString preferredCoverPickerDirectory(const QString& audioPath);

// The image stretched onto a 256 by 256 canvas, as JPEG at quality 82; none when the bytes are no
// image or encoding fails.
std::optional<QByteArray> resizeToJPEG(const QByteArray& imageData);

// The name score of a lower-cased file stem (higher is a likelier cover).
int coverStemScore(QStringView lowercasedStem);
// "cd", "disc", "cd" + digits, "disc" + digits: the face of a disc, not its cover.
bool matchesDiscOrCdStem(QStringView lowercasedStem);
// Pixel width times height of the image file; 0 when it cannot be read.
qint64 pixelArea(const QString& imagePath);

} // namespace ArtworkExtractor
} // namespace kavro
