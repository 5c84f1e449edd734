// The preset state of the visualizer window: the page's presets, the one shown, whether the page's
// engine is ready, the lock and the automatic cycling. The window owns one per root view; the page
// bridge fills it and ticks its cycling once per frame step. The preset, the lock and the interval
// outlive launches in the settings store. Main thread.
#pragma once

#include "LibraryCore/Support/Clock.h"
#include "LibraryCore/Support/Observable.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <optional>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace kavro {

// One preset as the page knows it; presets from the page carry their name as both fields.
struct VisualizerPresetItem {
    QString id;
    QString name;

    friend bool operator==(const VisualizerPresetItem&, const VisualizerPresetItem&) = default;

    // Current until the page's list arrives; never sent to the page.
    static VisualizerPresetItem placeholder() { return {QStringLiteral("pending"), QStringLiteral("Milkdrop")}; }
    bool isPlaceholder() const { return id == u"pending"; }
};

using VisualizerPresetList = QList<VisualizerPresetItem>;

struct VisualizerPreferences {
    static constexpr QStringView presetIDKey = u"visualizerPresetID";
    static constexpr QStringView presetLockedKey = u"visualizerPresetLocked";
    static constexpr QStringView autoCycleSecondsKey = u"visualizerAutoCycleSeconds";
    static constexpr double defaultAutoCycleSeconds = 22;

    // The stored interval (a stored number of any kind counts), else 22. Not clamped: 0 or less
    // means no automatic cycling.
    static double autoCycleSeconds(const SettingsStore& settings);
};

class VisualizerSession final : public QObject {
    Q_OBJECT

    KAVRO_OBSERVABLE(VisualizerPresetList, presets, assignPresets, private)
    KAVRO_OBSERVABLE(VisualizerPresetItem, current, assignCurrent, private, VisualizerPresetItem::placeholder())
    // The page's preset list has arrived (stays true).
    KAVRO_OBSERVABLE(bool, engineReady, assignEngineReady, private, false)
    // Stops automatic cycling only; the buttons and keys still change the preset.
    KAVRO_OBSERVABLE(bool, isLocked, setIsLocked, public, false)
    // Base cycling interval in seconds; 0 or less turns automatic cycling off.
    KAVRO_OBSERVABLE(double, autoCycleSeconds, setAutoCycleSeconds, public, VisualizerPreferences::defaultAutoCycleSeconds)
    // Index of current in presets.
    KAVRO_OBSERVABLE(int, cycleIndex, assignCycleIndex, private, 0)
    // The clock's monotonic seconds of the last change by hand or by cycling (creation at first).
    KAVRO_OBSERVABLE(double, lastCycle, assignLastCycle, private, 0.0)
    // The remembered preset id that waits for the page's list.
    KAVRO_OBSERVABLE(std::optional<QString>, pendingName, assignPendingName, private)

public:
    // Reads the remembered preset, the lock and the interval. Both references must outlive the session.
    explicit VisualizerSession(SettingsStore& settings = SettingsStore::standard(),
                               const Clock& clock = Clock::system(), QObject* parent = nullptr);

    // The page's "presets" message: its preset names in its order. Restores the remembered preset
    // when the list holds it, else takes the first; an empty list keeps the placeholder.
    void installPresets(const QStringList& names);
    // By hand (HUD, keys); the lock is not consulted. Nothing without presets.
    void nextPreset();
    void previousPreset();
    // Any preset but the current one; also the step of automatic cycling. Nothing with fewer than two.
    void randomPreset();
    // Every frame step: cycles once max(multiplier, 1) × autoCycleSeconds have passed since the last
    // change, unless the engine is not ready, the session is locked or cycling is off.
    void tickAutoCycle(double intervalMultiplier);
    // Writes the current preset id, the interval and the lock.
    void persistPreferences();

private:
    void choose(int index);
    void storeCurrentID();

    SettingsStore& m_settings;
    const Clock& m_clock;
};

} // namespace kavro
