// Writes a picture as an interlaced (Adam7) PNG of 8-bit RGBA through libpng, which Qt's writer
// never makes.
#pragma once

#include <png.h>

#include <vector>
#include <QByteArray>
#include <QImage>

namespace interlacedPng {

inline void append(png_structp png, png_bytep data, size_t length)
{
    // The io pointer is the QByteArray that written() registers with png_set_write_fn, so it must
    // outlive the writing.
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

// Given a null flush callback, libpng would fall back on its stdio one, which takes the io pointer
// for a FILE.
inline void flushNothing(png_structp) {}

inline QByteArray written(const QImage& source)
{
    // Bytes in R, G, B, A order on any platform, alpha not premultiplied, as PNG stores them.
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888);
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // An error in a later libpng call jumps back here, and the caller gets an empty array.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return {};
    }
    png_set_write_fn(png, &out, append, flushNothing);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_bytep> rows(size_t(image.height()));
    for (int y = 0; y < image.height(); ++y)
        rows[size_t(y)] = const_cast<png_bytep>(image.constScanLine(y));
    // Makes all seven Adam7 passes itself, hence the pointers to every row at once.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace interlacedPng
