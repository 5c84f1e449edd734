// The fixed list of preference keys that "Reset All Settings to Defaults…" removes, and the reset
// itself. A reset removes keys and writes nothing: every reader falls back to its own default when
// its key is absent, and every key outside the list (library folders, favourites, EQ bands and
// presets, browse sort choices, format overrides, support switches) survives. Main thread.
#pragma once

#include <functional>
#include <QStringList>

namespace kavro {

class LibraryModel;
class SettingsStore;

namespace AppSettingsDefaults {

// The 48 keys, in their fixed order; built once, safe to reach from any thread.
const QStringList& settingsKeys();

// Removes every listed key from the store, shows the browse status line again if it was hidden
// (without storing it), then calls rebuildPanes so the shown pane re-reads its defaults.
void resetAllSettings(SettingsStore& settings, LibraryModel& library, const std::function<void()>& rebuildPanes);

} // namespace AppSettingsDefaults
} // namespace kavro
