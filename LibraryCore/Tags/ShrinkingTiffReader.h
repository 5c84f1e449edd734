// Reads a TIFF already shrunk: libtiff gives its strips one at a time and each block of pixels is
// averaged as they come, so a large cover never exists at full size in memory (Qt's reader makes
// the whole picture first: 64 MB for 4000 by 4000, 128 at 16 bits a channel). Stateless; any thread.
#pragma once

#include <optional>
#include <QByteArray>
#include <QImage>

namespace kavro::ShrinkingTiffReader {

// The first picture with each side shrunk by the largest whole factor that keeps it at least
// minSide (a side already shorter stays), premultiplied where it has alpha, else RGB32, with its
// colour profile; none when the bytes are no TIFF this reader takes (a tiled or turned one, one too
// small to shrink, one of more than maxPixels, a damaged one): those are left to QImageReader.
std::optional<QImage> readShrunk(const QByteArray& bytes, int minSide, quint64 maxPixels);

} // namespace kavro::ShrinkingTiffReader
