// Small helpers the equaliser views share: a band's colour, printf-style numbers and the
// monospaced face.
#pragma once

#include <cstdio>
#include <QColor>
#include <QFont>
#include <QString>

#include "KavroTheme/ThemeAssets.h"

namespace kavro::ParametricEQDrawing {

// Band i (from 0, modulo 8): its hue at saturation 0.78 and brightness 0.92.
inline QColor bandColor(qint64 index)
{
    static constexpr int hues[] = {28, 205, 142, 350, 275, 45, 185, 12};
    return QColor::fromHsvF(hues[((index % 8) + 8) % 8] / 360.0, 0.78, 0.92, 1.0);
}

// One number through a printf format ("%+.1f dB"): rounds halves as printf does.
inline QString printed(const char* format, double value)
{
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromUtf8(text);
}

inline QFont monoFont(double pixels, QFont::Weight weight)
{
    QFont font = ThemeAssets::uiFont(pixels, weight);
    font.setFamily(ThemeAssets::monospacedFontFamily);
    return font;
}

} // namespace kavro::ParametricEQDrawing
