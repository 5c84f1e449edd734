// The support build's slow-drive simulation: a stored preset ("kavro.support.libraryIOStress.preset")
// that sets the artificial I/O delays of LibraryIOStressHooks, and the one-shot flag that makes the
// next support launch re-scan every folder. Any stored text that names no preset counts as off.
// Main thread.
#pragma once

#include <array>
#include <optional>
#include <QString>

namespace kavro {

class SettingsStore;

namespace LibraryIOStressPreferences {

enum class Preset { off, mildUSB, slowHDD, extreme };

inline const QString presetKey = QStringLiteral("kavro.support.libraryIOStress.preset");
inline const QString rescanOnceKey = QStringLiteral("kavro.support.libraryIOStress.rescanOnce");
inline constexpr std::array allCases{Preset::off, Preset::mildUSB, Preset::slowHDD, Preset::extreme};

QString rawValue(Preset preset);
// "Off", "Mild (USB)", "Slow HDD", "Extreme".
QString label(Preset preset);
// Exact raw values only.
std::optional<Preset> fromRawValue(const QString& raw);
// The stored preset; off when nothing or no preset is stored.
Preset stored(const SettingsStore& settings);
// The sentence describing what a stored value does.
QString note(const QString& raw);

// Sets the hooks for the stored value (any non-preset clears them) and returns the "IOStress" line
// that describes the hooks afterwards, which it also writes to the support log.
QString apply(const QString& raw);
// Sets the hooks for the stored preset, once per launch of the support build; writes no line.
void applyStoredPreset(const SettingsStore& settings);

// "scanMs=… metaMs=… artMs=… playOpenMs=… concurrency=…" of the delays now configured (whole ms).
QString configuredDelaysText();

} // namespace LibraryIOStressPreferences
} // namespace kavro
