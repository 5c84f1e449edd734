#include "KavroApp/Support/ImageBlur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kavro {

namespace {

// Widths of three box passes whose sum approximates a Gaussian of the given sigma.
std::array<int, 3> blobBoxWidths(double sigma)
{
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = std::round((12.0 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9.0) / (-4.0 * lower - 4.0));
    std::array<int, 3> widths{};
    for (int i = 0; i < 3; ++i)
        widths[i] = i < m ? lower : upper;
    return widths;
}

// One box pass along rows (horizontal) or columns, on the four premultiplied channels.
void blobBoxPass(std::vector<float>& from, std::vector<float>& to, int width, int height, int half, bool horizontal)
{
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const float scale = 1.0f / float(2 * half + 1);
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> size_t {
            return horizontal ? (size_t(line) * width + i) * 4 : (size_t(i) * width + line) * 4;
        };
        float sum[4] = {0, 0, 0, 0};
        for (int i = -half; i <= half; ++i)
            if (i >= 0 && i < length)
                for (int c = 0; c < 4; ++c)
                    sum[c] += from[at(i) + c];
        for (int i = 0; i < length; ++i) {
            for (int c = 0; c < 4; ++c)
                to[at(i) + c] = sum[c] * scale;
            const int leaving = i - half;
            const int entering = i + half + 1;
            for (int c = 0; c < 4; ++c) {
                if (leaving >= 0)
                    sum[c] -= from[at(leaving) + c];
                if (entering < length)
                    sum[c] += from[at(entering) + c];
            }
        }
    }
}

} // namespace

int blurReach(double radius)
{
    if (radius <= 0.5)
        return 0;
    int reach = 0;
    for (const int box : blobBoxWidths(radius))
        reach += (box - 1) / 2;
    return reach;
}

void blurImage(QImage& image, double radius)
{
    if (radius <= 0.5 || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = image.width();
    const int height = image.height();
    std::vector<float> a(size_t(width) * height * 4);
    std::vector<float> b(a.size());
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const size_t i = (size_t(y) * width + x) * 4;
            a[i] = qRed(line[x]);
            a[i + 1] = qGreen(line[x]);
            a[i + 2] = qBlue(line[x]);
            a[i + 3] = qAlpha(line[x]);
        }
    }
    // The radius reads as the Gaussian's standard deviation, as the platform blurs do.
    for (const int box : blobBoxWidths(radius)) {
        const int half = (box - 1) / 2;
        blobBoxPass(a, b, width, height, half, true);
        blobBoxPass(b, a, width, height, half, false);
    }
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const size_t i = (size_t(y) * width + x) * 4;
            const int alpha = std::clamp(int(std::lround(a[i + 3])), 0, 255);
            auto channel = [&](float v) { return std::clamp(int(std::lround(v)), 0, alpha); };
            line[x] = qRgba(channel(a[i]), channel(a[i + 1]), channel(a[i + 2]), alpha);
        }
    }
}

} // namespace kavro
