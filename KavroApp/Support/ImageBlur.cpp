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

// One box pass along rows (horizontal) or columns, on the four premultiplied channels. Every
// line's sum takes the same additions in the same order either way; the columns are walked a row
// at a time so that a pass reads memory in order.
void blobBoxPass(std::vector<float>& from, std::vector<float>& to, int width, int height, int half, bool horizontal)
{
    const float scale = 1.0f / float(2 * half + 1);
    if (horizontal) {
        for (int line = 0; line < height; ++line) {
            const float* in = from.data() + size_t(line) * width * 4;
            float* out = to.data() + size_t(line) * width * 4;
            float sum[4] = {0, 0, 0, 0};
            for (int i = 0; i <= half && i < width; ++i)
                for (int c = 0; c < 4; ++c)
                    sum[c] += in[size_t(i) * 4 + c];
            // The window's edges leave and enter in three stretches, so no step tests them.
            const int bothFrom = std::min(width, half);
            const int bothTo = std::max(bothFrom, width - half - 1);
            const auto step = [&](int i, bool leaves, bool enters) {
                for (int c = 0; c < 4; ++c)
                    out[size_t(i) * 4 + c] = sum[c] * scale;
                for (int c = 0; c < 4; ++c) {
                    if (leaves)
                        sum[c] -= in[size_t(i - half) * 4 + c];
                    if (enters)
                        sum[c] += in[size_t(i + half + 1) * 4 + c];
                }
            };
            for (int i = 0; i < bothFrom; ++i)
                step(i, false, i + half + 1 < width);
            for (int i = bothFrom; i < bothTo; ++i)
                step(i, true, true);
            for (int i = bothTo; i < width; ++i)
                step(i, i - half >= 0, i + half + 1 < width);
        }
        return;
    }
    const size_t stride = size_t(width) * 4;
    std::vector<float> sumLine(stride, 0.0f);
    float* __restrict sums = sumLine.data();
    // A row at a time, four channels to a step: the compiler can add four lanes at once.
    const auto addRow = [stride](float* __restrict into, const float* __restrict row) {
        for (size_t k = 0; k < stride; k += 4)
            for (size_t c = 0; c < 4; ++c)
                into[k + c] += row[k + c];
    };
    const auto subtractRow = [stride](float* __restrict into, const float* __restrict row) {
        for (size_t k = 0; k < stride; k += 4)
            for (size_t c = 0; c < 4; ++c)
                into[k + c] -= row[k + c];
    };
    for (int i = 0; i <= half && i < height; ++i)
        addRow(sums, from.data() + size_t(i) * stride);
    for (int i = 0; i < height; ++i) {
        float* __restrict out = to.data() + size_t(i) * stride;
        for (size_t k = 0; k < stride; k += 4)
            for (size_t c = 0; c < 4; ++c)
                out[k + c] = sums[k + c] * scale;
        if (const int leaving = i - half; leaving >= 0)
            subtractRow(sums, from.data() + size_t(leaving) * stride);
        if (const int entering = i + half + 1; entering < height)
            addRow(sums, from.data() + size_t(entering) * stride);
    }
}

// std::lround for a float within int's range, without the library call: four per pixel add up.
int roundHalfAway(float value)
{
    int whole = int(value); // toward zero
    const float fraction = value - float(whole); // exact at these magnitudes
    if (fraction >= 0.5f)
        ++whole;
    else if (fraction <= -0.5f)
        --whole;
    return whole;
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
            const int alpha = std::clamp(roundHalfAway(a[i + 3]), 0, 255);
            auto channel = [&](float v) { return std::clamp(roundHalfAway(v), 0, alpha); };
            line[x] = qRgba(channel(a[i]), channel(a[i + 1]), channel(a[i + 2]), alpha);
        }
    }
}

} // namespace kavro
