// Reads a GIF already shrunk: its LZW codes are decoded row by row and each block of pixels is
// averaged as the rows come (an interlaced frame's even rows kept as indices until the odd rows
// between them come), so a large cover never exists at full size in memory (Qt's reader makes the
// whole picture at 4 bytes a pixel first: 64 MB for 4000 by 4000). Stateless; any thread.
#pragma once

#include <optional>
#include <QByteArray>
#include <QIODevice>
#include <QImage>

namespace kavro::ShrinkingGifReader {

// The first frame with each side shrunk by the largest whole factor that keeps it at least minSide
// (a side already shorter stays), premultiplied where a transparent colour shows, else RGB32; none
// when the bytes are no GIF this reader takes (a frame that does not fill the screen, one too
// small to shrink, one of more than maxPixels, a damaged one): those are left to QImageReader. A
// file is read from its start a window at a time as its codes are decoded; it is left anywhere.
std::optional<QImage> readShrunk(const QByteArray& bytes, int minSide, quint64 maxPixels);
std::optional<QImage> readShrunk(QIODevice& file, int minSide, quint64 maxPixels);

} // namespace kavro::ShrinkingGifReader
