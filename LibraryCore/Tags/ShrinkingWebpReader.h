// Reads a WebP already shrunk: libwebp scales each row as it decodes, so a large cover never
// exists at full size in memory (a 3000 by 3000 one would take 36 MB, its thumbnail 256 KB; Qt's
// own reader decodes it whole and scales after). Stateless; any thread.
#pragma once

#include <optional>
#include <QByteArray>
#include <QImage>
#include <QSize>

namespace kavro::ShrinkingWebpReader {

// Whether the bytes start as a WebP file (a RIFF container of type WEBP).
bool isWebp(const QByteArray& bytes);

// The image stretched to the given size (premultiplied where it has alpha, else RGB32); none when
// the bytes are no WebP this reader takes (an animation, one smaller than the size on a side, one
// of more pixels than a whole decode may take, a damaged one): those are left to QImageReader.
std::optional<QImage> readShrunk(const QByteArray& bytes, QSize size);

} // namespace kavro::ShrinkingWebpReader
