// Reads a PNG already shrunk: each block of factor by factor pixels is averaged as the rows come
// in, so a large cover never exists at full size in memory (a 3000 by 3000 one would take 36 MB,
// where its reduction to thumbnail scale takes a few hundred KB). Stateless; any thread.
#pragma once

#include <optional>
#include <QByteArray>
#include <QIODevice>
#include <QImage>

namespace kavro::ShrinkingPngReader {

// Whether the bytes start with the PNG signature.
bool isPng(const QByteArray& bytes);

// Whether a chunk other than the picture's data claims more bytes than the file holds: libpng
// takes what a lying text chunk claims, up to 2 GB, before it finds the end, and then gives no
// picture. Before the data it is met by every read (QImageReader's asked only for the size, and
// the shrunk read); after it, by a whole decode alone (the shrunk read stops at the last row).
// False for bytes that are no PNG.
enum class Reach { UpToThePixels, WholeFile };
bool claimsMoreThanItHolds(const QByteArray& bytes, Reach reach);
bool claimsMoreThanItHolds(QIODevice& file, Reach reach);

// The image with each side shrunk by the largest whole factor that keeps it at least minSide (a
// side already shorter stays), premultiplied where it has alpha, else RGB32; none when the bytes
// are no PNG this reader takes (one too small to shrink, one of more pixels
// than a whole decode may take, a damaged one): those are left to QImageReader. A file is read
// from its start as the rows are averaged, never whole (an interlaced one's seven passes too, its
// blocks' sums kept until the last); it is left anywhere.
std::optional<QImage> readShrunk(const QByteArray& bytes, int minSide);
std::optional<QImage> readShrunk(QIODevice& file, int minSide);

} // namespace kavro::ShrinkingPngReader
