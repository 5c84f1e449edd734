// The fixed facts of the equaliser: ranges and clamps, slopes, the Q-to-bandwidth conversion, the
// settings keys and defaults, the default bands and the feature switch. Pure; any thread.
#pragma once

#include <QList>
#include <QString>

#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Equalizer/ParametricEQBand.h"

namespace kavro::ParametricEQPreferences {

inline constexpr int bandCount = 8;
inline constexpr double minFrequencyHz = 10.0;
inline constexpr double maxFrequencyHz = 30000.0;
inline constexpr double minGainDB = -30.0;
inline constexpr double maxGainDB = 30.0;
inline constexpr double minQ = 0.5;
inline constexpr double maxQ = 8.0;
inline const QList<qint64> supportedSlopesDBPerOctave{6, 12, 24, 48};
inline constexpr qint64 defaultSlopeDBPerOctave = ParametricEQSlopes::defaultSlope;
inline constexpr bool defaultEnabled = false;
inline constexpr bool defaultFeatureAvailable = false;
inline constexpr bool defaultApplyToNowPlaying = false;
inline constexpr ParametricEQDisplayMode defaultDisplayMode = ParametricEQDisplayMode::graphEQ;
inline constexpr bool defaultShowBandEQCurve = false;
inline const QString defaultSelectedPresetID = QStringLiteral("warmth");

inline const QString enabledKey = QStringLiteral("playback.parametricEQ.enabled");
// The user's switch that offers the equaliser at all (the settings' "Enable Parametric EQ").
inline const QString featureAvailableKey = QStringLiteral("playback.parametricEQ.featureAvailable");
inline const QString applyToNowPlayingKey = QStringLiteral("playback.parametricEQ.applyToNowPlaying");
inline const QString displayModeKey = QStringLiteral("playback.parametricEQ.displayMode");
inline const QString showBandEQCurveKey = QStringLiteral("playback.parametricEQ.showBandEQCurve");
inline const QString selectedPresetIDKey = QStringLiteral("playback.parametricEQ.selectedPresetID");
inline const QString bandsJSONKey = QStringLiteral("playback.parametricEQ.bandsJSON");
inline const QString customPresetJSONKey = QStringLiteral("playback.parametricEQ.customPresetJSON");
inline const QString hasCustomPresetKey = QStringLiteral("playback.parametricEQ.hasCustomPreset");
inline const QString hasEverEnabledKey = QStringLiteral("playback.parametricEQ.hasEverEnabled");

// A value at or below the lower bound becomes it, then one above the upper bound becomes that.
double clampedFrequency(double hz);
double clampedGain(double dB);
double clampedQ(double q);
qint64 clampedSlopeDBPerOctave(qint64 slope);

// Octaves of a bell of this Q: 2·asinh(ln 2 / (2·Q)) / ln 2 with Q at least 0.1, in single precision.
float bandwidthOctaves(double q);
// As above; the cut and band-pass shapes scale it by 12/slope, floored at 0.05 octave.
float bandwidthOctaves(double q, qint64 slopeDBPerOctave, ParametricEQFilterType filterType);

// "12 dB/oct"; an unsupported slope shows the label of 12.
QString slopeLabel(qint64 slope);

// Eight flat bells at 80 … 12000 Hz, the first four on, each with a fresh id.
QList<ParametricEQBand> defaultBands();

// The stored boolean under the key (a number counts as one), else absent.
std::optional<bool> storedBool(const SettingsStore& settings, const QString& key);
// The feature switch as stored; absent or of another kind is off. Never writes.
bool isFeatureAvailable(const SettingsStore& settings);

} // namespace kavro::ParametricEQPreferences
