// The user's equaliser settings, loaded from and kept in the settings store. Main thread.
// A stand-in for now: never enabled, no bands, nothing stored.
#pragma once

#include <functional>
#include <QList>

#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Equalizer/ParametricEQBand.h"

namespace kavro {

class ParametricEQState {
public:
    explicit ParametricEQState(SettingsStore& settings) : m_settings(settings) {}

    bool isEnabled() const noexcept { return false; }
    QList<ParametricEQBand> bands() const { return {}; }

    // Called after the bands changed.
    std::function<void()> onBandsChanged;

private:
    [[maybe_unused]] SettingsStore& m_settings;
};

} // namespace kavro
