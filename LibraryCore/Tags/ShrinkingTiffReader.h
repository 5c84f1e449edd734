// Reads a TIFF already shrunk: libtiff gives its rows a band at a time, from strips or tiles, and
// each block of pixels is averaged as they come, so a large cover never exists at full size in
// memory (Qt's reader makes the whole picture first: 64 MB for 4000 by 4000, 128 at 16 bits a
// channel). Stateless; any thread.
#pragma once

#include <optional>
#include <QByteArray>
#include <QIODevice>
#include <QImage>

namespace kavro::ShrinkingTiffReader {

// What the read made of the bytes: the picture; nothing, for QImageReader to read them whole; or
// refused, when one strip or tile of them with the rows it is read into would take more than a
// whole decode of maxPixels may (the whole decode would take more still), or when their first
// rows do not decode.
struct Read {
    std::optional<QImage> image;
    bool refused = false;
};

// The first picture with each side shrunk by the largest whole factor that keeps it at least
// minSide (a side already shorter stays), premultiplied where it has alpha, else RGB32, with its
// colour profile, turned as its orientation says; no picture when the bytes are no TIFF this reader
// takes (one of more than maxPixels, one whose header is damaged). A file
// is read from where it is, only its strips or tiles as they are averaged, a strip's rows once as
// they decode; it is left anywhere.
Read readShrunk(QIODevice& file, int minSide, quint64 maxPixels);
Read readShrunk(const QByteArray& bytes, int minSide, quint64 maxPixels);

// Whether the bytes start as a TIFF does.
bool isTiff(const QByteArray& head);

} // namespace kavro::ShrinkingTiffReader
