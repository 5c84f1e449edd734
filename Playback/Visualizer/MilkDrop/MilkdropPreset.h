// The records of a MilkDrop preset: the preset itself (its .milk text and how it is listed), the base
// values MilkdropParser reads from the text, and the four custom shape and wave slots. Plain values;
// any thread.
#pragma once

#include <QString>

namespace kavro {

struct MilkdropPreset {
    QString id;     // stable; the built-in presets use lower-case slugs
    QString name;
    QString author; // may be empty
    QString source; // the whole .milk text
    bool isBundled = false;

    // "Name — Author", or the name alone when there is no author.
    QString displayTitle() const
    {
        return author.isEmpty() ? name : name + QStringLiteral(" \u2014 ") + author;
    }

    friend bool operator==(const MilkdropPreset&, const MilkdropPreset&) = default;
};

// The base values of a preset, defaults as a preset without the key has them.
struct MilkdropPresetValues {
    float decay = 0.98f;
    float gamma = 1.4f;
    float echoZoom = 1.0f;
    float echoAlpha = 0;
    int echoOrient = 0;
    int waveMode = 6;
    bool waveAdditive = true;
    bool waveDots = false;
    bool waveThick = true;
    bool waveBrighten = true;
    bool wrap = true;
    bool darkenCenter = false;
    bool brighten = false;
    bool darken = false;
    bool solarize = false;
    bool invert = false;
    float waveAlpha = 0.8f;
    float waveScale = 1.0f;
    float waveSmoothing = 0.75f;
    float waveMystery = 0;
    float warpAnimSpeed = 1.0f;
    float warpScale = 1.0f;
    float zoom = 1.0f;
    float zoomexp = 1.0f;
    float rot = 0;
    float cx = 0.5f;
    float cy = 0.5f;
    float dx = 0;
    float dy = 0;
    float sx = 1.0f;
    float sy = 1.0f;
    float warp = 0.1f;
    float waveR = 0.5f;
    float waveG = 0.5f;
    float waveB = 1.0f;
    float waveX = 0.5f;
    float waveY = 0.5f;
    float obSize = 0.01f;
    float obR = 0;
    float obG = 0;
    float obB = 0;
    float obA = 0;
    float ibSize = 0.01f;
    float ibR = 0.2f;
    float ibG = 0.4f;
    float ibB = 1.0f;
    float ibA = 0;
    float mvX = 12;
    float mvY = 9;
    float mvDX = 0;
    float mvDY = 0;
    float mvL = 0.9f;
    float mvR = 1.0f;
    float mvG = 1.0f;
    float mvB = 1.0f;
    float mvA = 0;

    friend bool operator==(const MilkdropPresetValues&, const MilkdropPresetValues&) = default;
};

// One custom shape slot.
struct MilkdropShapeDef {
    bool enabled = false;
    int sides = 4; // 3...64
    bool additive = false;
    bool thickOutline = false;
    float x = 0.5f;
    float y = 0.5f;
    float rad = 0.12f;
    float ang = 0;
    float r = 1.0f;
    float g = 0;
    float b = 0;
    float a = 0;
    float r2 = 0;
    float g2 = 1.0f;
    float b2 = 0;
    float a2 = 0;
    float borderR = 1.0f;
    float borderG = 1.0f;
    float borderB = 1.0f;
    float borderA = 0;
    int numInst = 1; // 1...24
    QString perFrame;

    friend bool operator==(const MilkdropShapeDef&, const MilkdropShapeDef&) = default;
};

// One custom wave slot.
struct MilkdropWaveDef {
    bool enabled = false;
    int samples = 512; // 8...512
    int sep = 0;       // never negative
    bool spectrum = false;
    bool dots = false;
    bool thick = false;
    bool additive = true;
    float scaling = 1.0f;
    float smoothing = 0.5f;
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
    QString perFrame;
    QString perPoint;

    friend bool operator==(const MilkdropWaveDef&, const MilkdropWaveDef&) = default;
};

} // namespace kavro
