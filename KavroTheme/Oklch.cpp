/*
 * Converts between QColor and lightness, chroma and hue by way of linear RGB, and measures
 * luminance and contrast on the same linear values. The two directions mirror each other:
 * fromColor takes cube roots where linearFromLch cubes. Not every lightness, chroma and hue has an
 * RGB colour, so toColor tests the linear result and searches for a smaller chroma when it falls
 * outside.
 */
#include "KavroTheme/Oklch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace kavro::Oklch {

namespace {

using Rgb = std::array<double, 3>;

// Undoes the sRGB transfer curve, so 0.5 becomes about 0.214; matrices and luminance weights hold
// only for linear values.
double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double toGamma(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; }

Rgb linearFromLch(Lch lch)
{
    const double hr = lch.h * std::numbers::pi / 180.0;
    const double a = lch.c * std::cos(hr);
    const double b = lch.c * std::sin(hr);
    const double l_ = lch.l + 0.3963377774 * a + 0.2158037573 * b;
    const double m_ = lch.l - 0.1055613458 * a - 0.0638541728 * b;
    const double s_ = lch.l - 0.0894841775 * a - 1.2914855480 * b;
    const double l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
    return {+4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
            -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
            -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

bool inGamut(const Rgb& rgb)
{
    // Tolerates rounding at the edges, so that white coming out a hair above 1 doesn't start a
    // chroma search.
    constexpr double eps = 1e-6;
    return std::all_of(rgb.begin(), rgb.end(), [](double v) { return v >= -eps && v <= 1 + eps; });
}

} // namespace

Lch fromColor(const QColor& color)
{
    const QColor rgb = color.toRgb();
    const double r = toLinear(rgb.redF()), g = toLinear(rgb.greenF()), b = toLinear(rgb.blueF());
    const double l = std::cbrt(0.4122214708 * r + 0.5363015807 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    const double L = 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
    const double A = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s;
    const double B = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s;
    double h = std::atan2(B, A) * 180.0 / std::numbers::pi;
    // atan2 gives -180...180; -90 becomes 270. For greys the chroma is near 0 and the hue carries
    // no meaning.
    if (h < 0)
        h += 360.0;
    return {L, std::hypot(A, B), h};
}

QColor toColor(Lch lch, double alpha)
{
    lch.l = std::clamp(lch.l, 0.0, 1.0);
    lch.c = std::max(lch.c, 0.0);
    Rgb rgb = linearFromLch(lch);
    if (!inGamut(rgb)) {
        // Bisects on chroma: lo stays at a value that fits (0 is grey), hi at one that doesn't.
        // After 24 halvings the gap is the starting chroma divided by 2^24, and lo is used because
        // it is the fitting side.
        double lo = 0, hi = lch.c;
        for (int i = 0; i < 24; ++i) {
            const double mid = (lo + hi) / 2;
            (inGamut(linearFromLch({lch.l, mid, lch.h})) ? lo : hi) = mid;
        }
        rgb = linearFromLch({lch.l, lo, lch.h});
    }
    QColor out;
    // Clamped because the gamut test lets values slightly outside 0...1 through.
    out.setRgbF(float(std::clamp(toGamma(rgb[0]), 0.0, 1.0)), float(std::clamp(toGamma(rgb[1]), 0.0, 1.0)),
                float(std::clamp(toGamma(rgb[2]), 0.0, 1.0)), float(alpha));
    return out;
}

double relativeLuminance(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * toLinear(rgb.redF()) + 0.7152 * toLinear(rgb.greenF()) + 0.0722 * toLinear(rgb.blueF());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // Sorting by luminance makes the argument order irrelevant; white on black gives 1.05 / 0.05 =
    // 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace kavro::Oklch
