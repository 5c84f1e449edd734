// OKLCH colour arithmetic (perceptual lightness, chroma, hue) and WCAG contrast, used to derive
// theme colours and artwork accents. Pure functions; any thread.
#pragma once

#include <QColor>

namespace kavro::Oklch {

struct Lch {
    double l = 0; // 0...1
    double c = 0; // 0...~0.37
    double h = 0; // degrees
};

Lch fromColor(const QColor& color);
// The sRGB colour; chroma is reduced (lightness and hue kept) until the colour fits the gamut.
QColor toColor(Lch lch, double alpha = 1.0);

// WCAG relative luminance of an opaque sRGB colour, 0...1.
double relativeLuminance(const QColor& color);
// WCAG contrast ratio of two opaque colours, 1...21.
double contrastRatio(const QColor& a, const QColor& b);

} // namespace kavro::Oklch
