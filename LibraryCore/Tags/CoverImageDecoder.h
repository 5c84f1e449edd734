// The one way cover bytes become a picture: every format a cover comes as is decoded near the
// thumbnail's size where its reader can, and within one pixel budget where it cannot, so that no
// cover costs a tile or warm thread more than that budget at once. Stateless; any thread.
#pragma once

#include <optional>
#include <QByteArray>
#include <QIODevice>
#include <QImage>

namespace kavro::CoverImageDecoder {

// The most pixels a cover may have to be decoded whole: Qt's default allocation limit (128 MB) at
// 4 bytes a pixel. Every format is held to it by its pixel count, whatever its bits a pixel.
inline constexpr quint64 kMaxPixels = quint64(128) << 20 >> 2;

// The picture of the bytes, each side at least minSide where the picture has it and not much above
// twice minSide (a smaller picture comes whole), premultiplied where it has alpha, else RGB32. None
// when the bytes are no picture, are damaged before their first row, or name more than kMaxPixels.
std::optional<QImage> decodeNear(const QByteArray& bytes, int minSide);

// The most bytes of a cover file that is read whole to be decoded: a compressed picture of more
// than a whole decode may hold is taken for no cover.
inline constexpr qint64 kMaxWholeFileBytes = qint64(kMaxPixels) * 4;

// The same for a cover file open for reading, read from where it is: a BMP's, a PNG's or a GIF's
// rows and a TIFF's strips only as they are averaged; any other format (or one of those the
// reading that shrinks does not take) whole, when it has at most kMaxWholeFileBytes.
std::optional<QImage> decodeNear(QIODevice& file, int minSide);

} // namespace kavro::CoverImageDecoder
