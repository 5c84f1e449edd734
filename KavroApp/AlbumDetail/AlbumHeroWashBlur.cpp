/*
 * Turns artwork into the shaded, blurred picture that the wash stretches over its area. The cover
 * is scaled to fill a canvas sized from the wash, shaded, and then blurred by three box blurs that
 * together approximate a Gaussian, each one a pass along rows followed by a pass along columns. No
 * state is kept between calls.
 */
#include "KavroApp/AlbumDetail/AlbumHeroWashBlur.h"

#include "KavroApp/Chrome/HeroWashPainter.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <QPainter>

namespace kavro::AlbumHeroWashBlur {

namespace {

// One box pass along rows (horizontal) or columns, premultiplied ARGB32, zero outside the image.
void boxPass(const QImage& source, QImage& target, int radius, bool horizontal)
{
    // Source and target must be separate images of equal size, since trailing pixels are read
    // again after their outputs have been written.
    const int width = source.width();
    const int height = source.height();
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const double scale = 1.0 / (2 * radius + 1);
    const auto* in = reinterpret_cast<const QRgb*>(source.constBits());
    auto* out = reinterpret_cast<QRgb*>(target.bits());
    const qsizetype stride = source.bytesPerLine() / 4;
    const qsizetype outStride = target.bytesPerLine() / 4;
    for (int line = 0; line < lines; ++line) {
        const auto at = [&](int i) -> QRgb {
            return horizontal ? in[qsizetype(line) * stride + i] : in[qsizetype(i) * stride + line];
        };
        int sum[4] = {0, 0, 0, 0};
        const auto add = [&](QRgb p, int sign) {
            sum[0] += sign * qAlpha(p);
            sum[1] += sign * qRed(p);
            sum[2] += sign * qGreen(p);
            sum[3] += sign * qBlue(p);
        };
        // The first window is cut at the line's start; the loop below then adds one pixel ahead
        // and drops one behind. With radius 2, output 0 sums pixels 0 to 2 and output 3 sums
        // pixels 1 to 5.
        for (int i = 0; i <= std::min(radius, length - 1); ++i)
            add(at(i), 1);
        for (int i = 0; i < length; ++i) {
            // The divisor stays 2 * radius + 1 near the edges, so missing pixels count as
            // transparent. One factor for all four channels keeps each colour at or below alpha,
            // as premultiplied pixels need.
            const QRgb value = qRgba(int(sum[1] * scale + 0.5), int(sum[2] * scale + 0.5), int(sum[3] * scale + 0.5),
                                     int(sum[0] * scale + 0.5));
            if (horizontal)
                out[qsizetype(line) * outStride + i] = value;
            else
                out[qsizetype(i) * outStride + line] = value;
            if (i + radius + 1 < length)
                add(at(i + radius + 1), 1);
            if (i - radius >= 0)
                add(at(i - radius), -1);
        }
    }
}

} // namespace

std::array<int, 3> boxWidthsForGaussian(double sigma)
{
    constexpr int n = 3;
    // Written as a negation so that NaN lands here too; width 1 means radius 0, which blurred()
    // skips.
    if (!(sigma > 0))
        return {1, 1, 1};
    // For sigma 10 the ideal is about 20.02, so lower becomes 19 (odd, to have a centre pixel) and
    // upper 21; mIdeal is 1.5, rounded to 2, giving widths 19, 19 and 21.
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double mIdeal = (12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4);
    const int m = int(std::lround(mIdeal));
    std::array<int, 3> widths{};
    for (int i = 0; i < n; ++i)
        widths[i] = i < m ? lower : upper;
    return widths;
}

QImage blurred(const QImage& image, double sigma)
{
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (source.isNull())
        return source;
    const std::array<int, 3> widths = boxWidthsForGaussian(sigma);
    // A transparent margin as wide as the blur's reach: what spreads past the edge in one pass comes
    // back in the next, as it would under one true Gaussian; cropped off at the end.
    int margin = 0;
    for (const int width : widths)
        margin += (width - 1) / 2;
    QImage current(source.width() + 2 * margin, source.height() + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    current.fill(Qt::transparent);
    {
        QPainter painter(&current);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(margin, margin, source);
    }
    QImage scratch(current.size(), QImage::Format_ARGB32_Premultiplied);
    for (const int width : widths) {
        const int radius = (width - 1) / 2;
        if (radius == 0)
            continue;
        boxPass(current, scratch, radius, true);
        boxPass(scratch, current, radius, false);
    }
    return current.copy(margin, margin, source.width(), source.height());
}

QImage render(const QImage& artwork, QSize washSize)
{
    if (artwork.isNull() || washSize.isEmpty())
        return {};
    const QSize size(std::max(1, int(std::lround(washSize.width() * workingScale))),
                     std::max(1, int(std::lround(washSize.height() * workingScale))));
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Scale to fill, keeping the aspect ratio; the overflow is clipped by the picture itself.
        const QSizeF filled = QSizeF(artwork.size()).scaled(QSizeF(size), Qt::KeepAspectRatioByExpanding);
        // Artwork of 100 by 100 on a 90 by 34 canvas is drawn 90 by 90 from y = -28, so equal
        // strips are lost above and below.
        const QRectF target((size.width() - filled.width()) / 2, (size.height() - filled.height()) / 2, filled.width(),
                            filled.height());
        painter.drawImage(target, artwork);
        HeroWashPainter::paintShade(painter, QRectF(QPointF(0, 0), QSizeF(size)), HeroWashPainter::darkNeutral());
    }
    // Sigma shrinks by the same factor as the canvas, so the blur has its full reach once the
    // picture is stretched back to the wash.
    return blurred(picture, heavyBlurRadius * workingScale);
}

} // namespace kavro::AlbumHeroWashBlur
