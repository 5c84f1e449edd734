// Reads an uncompressed BMP of 24 bits a pixel already shrunk: each block of pixels is averaged
// straight from the file's rows, so a large cover never exists at full size in memory (Qt's reader
// makes the whole picture at 4 bytes a pixel first: 64 MB for 4000 by 4000). Stateless; any thread.
#pragma once

#include <optional>
#include <QByteArray>
#include <QImage>

namespace kavro::ShrinkingBmpReader {

// The image (RGB32) with each side shrunk by the largest whole factor that keeps it at least
// minSide (a side already shorter stays); none when the bytes are no BMP this reader takes (another
// depth, a compressed or cut one, one too small to shrink, one of more than maxPixels): those are
// left to QImageReader.
std::optional<QImage> readShrunk(const QByteArray& bytes, int minSide, quint64 maxPixels);

} // namespace kavro::ShrinkingBmpReader
