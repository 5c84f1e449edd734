// Small helpers the equaliser views share: a band's colour, printf-style numbers and the
// monospaced face.
#pragma once

#include <cstdio>
#include <QColor>
#include <QFont>
#include <QString>

#include "KavroApp/Equalizer/ParametricEQBandPalette.h"
#include "KavroTheme/ThemeAssets.h"

namespace kavro::ParametricEQDrawing {

inline QColor bandColor(qint64 index)
{
    return ParametricEQBandPalette::color(index);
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
