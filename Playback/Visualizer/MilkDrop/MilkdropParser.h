// Reads the MilkDrop .milk preset text: base values, the per-frame and per-pixel equation texts and
// the four shape and wave slots. Never fails: unknown keys and malformed lines are skipped, values
// that are not numbers read as 0. Stateless; any thread.
#pragma once

#include <array>
#include <QString>

#include "Playback/Visualizer/MilkDrop/MilkdropPreset.h"

namespace kavro {

struct MilkdropParsedPreset {
    MilkdropPresetValues values;
    QString perFrame; // equation lines by number, joined with ";"
    QString perPixel;
    std::array<MilkdropShapeDef, 4> shapes;
    std::array<MilkdropWaveDef, 4> waves;

    friend bool operator==(const MilkdropParsedPreset&, const MilkdropParsedPreset&) = default;
};

namespace MilkdropParser {

MilkdropParsedPreset parse(QStringView source);

} // namespace MilkdropParser

} // namespace kavro
