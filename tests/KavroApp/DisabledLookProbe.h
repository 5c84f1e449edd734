// How a control reads, enabled and then disabled: a disabled control
// must not read as one that answers a click. And the ink a symbol is drawn in.
#pragma once

#include "KavroTheme/Oklch.h"

#include <QHash>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace kavro::test {

// The strongest contrast any pixel reaches against the picture's most common colour (its ground).
inline double strongestContrast(const QImage& image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    if (counts.isEmpty())
        return 1;
    const QColor ground(std::max_element(counts.constKeyValueBegin(), counts.constKeyValueEnd(),
                                         [](auto a, auto b) { return a.second < b.second; })->first);
    double best = 1;
    for (auto it = counts.constKeyValueBegin(); it != counts.constKeyValueEnd(); ++it)
        best = std::max(best, Oklch::contrastRatio(QColor(it->first), ground));
    return best;
}

// A symbol's ink: the colour of its most opaque pixel.
inline QColor symbolInk(const QImage& image)
{
    QColor best(Qt::transparent);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor c = image.pixelColor(x, y); c.alpha() > best.alpha())
                best = c;
    best.setAlpha(255);
    return best;
}

inline bool nearlyEqualInk(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 && std::abs(a.blue() - b.blue()) <= 6;
}

struct EnabledAndDisabledLook {
    double enabledContrast = 0;
    double disabledContrast = 0;
    // Disabled, it keeps under 70 % of the contrast it reads with enabled (measured above 1:1).
    bool fades() const { return disabledContrast - 1 < 0.7 * (enabledContrast - 1); }
};

// The control drawn as it is, then disabled (and enabled again after): its own drawing, whatever a
// scrolled or stacked page lays over its place in the window.
inline EnabledAndDisabledLook enabledAndDisabledLook(QWidget& control)
{
    const QImage enabled = control.grab().toImage();
    control.setEnabled(false);
    const QImage disabled = control.grab().toImage();
    control.setEnabled(true);
    return {strongestContrast(enabled), strongestContrast(disabled)};
}

} // namespace kavro::test
