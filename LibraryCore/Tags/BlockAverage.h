#pragma once

#include <QImage>
#include <algorithm>
#include <vector>

namespace kavro {

// Averages a picture met row by row into blocks of factorX by factorY pixels, one pixel of image
// each: the last column and row take the pixels left over, so that the image keeps the geometry a
// whole decode scaled down has. Channels come premultiplied, alpha 0 to 255.
class BlockAverage {
public:
    BlockAverage(QImage& image, quint64 width, quint64 height, int factorX, int factorY)
        : m_image(image), m_width(width), m_height(height), m_factorX(factorX), m_factorY(factorY),
          m_columns(image.width()), m_rows(image.height()), m_sums(size_t(m_columns) * 4, 0)
    {
    }

    void add(quint64 red, quint64 green, quint64 blue, quint64 alpha)
    {
        quint64* s = &m_sums[size_t(m_column) * 4];
        s[0] += red;
        s[1] += green;
        s[2] += blue;
        s[3] += alpha;
        if (++m_inColumn == m_factorX && m_column + 1 < m_columns) {
            m_inColumn = 0;
            ++m_column;
        }
    }

    // Row y is all added: once its band is, the band's row of image is written.
    void endRow(quint64 y)
    {
        m_column = 0;
        m_inColumn = 0;
        const int outY = int(std::min<quint64>(y / quint64(m_factorY), quint64(m_rows - 1)));
        if (y + 1 != m_height && (outY + 1 == m_rows || (y + 1) % quint64(m_factorY) != 0))
            return;
        const quint64 bandRows = y + 1 - quint64(outY) * quint64(m_factorY);
        auto* out = reinterpret_cast<QRgb*>(m_image.scanLine(outY));
        for (int x = 0; x < m_columns; ++x) {
            const quint64 covered = x + 1 < m_columns ? quint64(m_factorX) : m_width - quint64(x) * quint64(m_factorX);
            const quint64 count = covered * bandRows;
            quint64* s = &m_sums[size_t(x) * 4];
            const int alpha = int((s[3] + count / 2) / count);
            const auto channel = [&](quint64 sum) { return std::min(alpha, int((sum + count / 2) / count)); };
            out[x] = qRgba(channel(s[0]), channel(s[1]), channel(s[2]), alpha);
            std::fill(s, s + 4, 0);
        }
    }

private:
    QImage& m_image;
    quint64 m_width;
    quint64 m_height;
    int m_factorX;
    int m_factorY;
    int m_columns;
    int m_rows;
    std::vector<quint64> m_sums; // per column of image: red, green, blue, alpha
    int m_column = 0;
    int m_inColumn = 0;
};

} // namespace kavro
