// Reads an uncompressed BMP of 24 bits a pixel already shrunk: each block of pixels is averaged
// straight from the file's rows, read one at a time, so a large cover never exists at full size in
// memory (Qt's reader makes the whole picture at 4 bytes a pixel first: 64 MB for 4000 by 4000),
// nor its file (48 MB). Stateless; any thread.
#pragma once

#include <optional>
#include <QByteArray>
#include <QIODevice>
#include <QImage>

namespace kavro::ShrinkingBmpReader {

// The image (RGB32) with each side shrunk by the largest whole factor that keeps it at least
// minSide (a side already shorter stays); none when the file is no BMP this reader takes (another
// depth, a compressed or cut one, one too small to shrink, one of more than maxPixels): those are
// left to QImageReader. The file is read from its start, and left anywhere.
std::optional<QImage> readShrunk(QIODevice& file, int minSide, quint64 maxPixels);
std::optional<QImage> readShrunk(const QByteArray& bytes, int minSide, quint64 maxPixels);

} // namespace kavro::ShrinkingBmpReader
