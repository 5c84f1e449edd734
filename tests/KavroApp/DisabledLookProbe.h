// How a control reads, enabled and then disabled: a disabled control
// must not read as one that answers a click.
#pragma once

#include <QHash>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kavro::test {

// The strongest contrast any pixel reaches against the picture's most common colour (its ground).
inline double strongestContrast(const QImage& image)
{
    const auto luminance = [](QRgb rgb) {
        const auto channel = [](int value) {
            const double c = value / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
    };
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    if (counts.isEmpty())
        return 1;
    const QRgb ground = std::max_element(counts.constKeyValueBegin(), counts.constKeyValueEnd(),
                                         [](auto a, auto b) { return a.second < b.second; })->first;
    const double groundL = luminance(ground);
    double best = 1;
    for (auto it = counts.constKeyValueBegin(); it != counts.constKeyValueEnd(); ++it) {
        const double l = luminance(it->first);
        best = std::max(best, (std::max(l, groundL) + 0.05) / (std::min(l, groundL) + 0.05));
    }
    return best;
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
