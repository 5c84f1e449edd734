// Turning a picture the user chose or dropped into the JPEG the custom-art stores keep: decoded
// with its EXIF orientation applied, shrunk to at most 512 on the longer side (never enlarged),
// JPEG at quality 0.85. Pure functions of their inputs; any thread (the model runs them on a worker).
#pragma once

#include <optional>
#include <QByteArray>
#include <QImage>
#include <QString>

namespace kavro {

namespace CustomArtImageEncoding {

inline constexpr int kMaxDimension = 512;
inline constexpr double kQuality = 0.85;
// Decoding a picture from outside may take at most this many megabytes (a crafted header can
// claim any size).
inline constexpr int kAllocationLimitMegabytes = 256;

// The image with its longer side at most maxDimension, aspect kept (smooth scaling); itself when it
// already fits or has no size.
QImage resized(const QImage& image, int maxDimension);
// resized, then JPEG at quality (0 to 1); nothing for a null image or a failed encode.
std::optional<QByteArray> jpegData(const QImage& image, int maxDimension, double quality);
// Decodes bytes or a file, upright; a null image when they are not a picture Qt reads.
QImage decode(const QByteArray& bytes);
QImage decodeFile(const QString& path);

} // namespace CustomArtImageEncoding

// The artist store's own encoder (the store itself is in LibraryCore and knows no images).
namespace ArtistCustomArtStore {
std::optional<QByteArray> jpegData(const QImage& image, int maxDimension, double quality);
} // namespace ArtistCustomArtStore

} // namespace kavro
