/*
 * Keeps the shown preset, its index and the time of the last change in step, and carries the
 * choice across launches through the settings store. The constructor loads the remembered values,
 * and installPresets() matches the remembered id once the names are known. Stepping by hand and
 * the timed cycling both end in choose(), which moves the index, restarts the interval and stores
 * the id. Until a non-empty list is installed, the stepping methods do nothing.
 */
#include "Playback/Visualizer/VisualizerSession.h"

#include <algorithm>
#include <cmath>
#include <QRandomGenerator>

namespace kavro {

double VisualizerPreferences::autoCycleSeconds(const SettingsStore& settings)
{
    const QString key = autoCycleSecondsKey.toString();
    const std::optional<SettingsStore::ValueType> type = settings.typeOf(key);
    if (!type)
        return defaultAutoCycleSeconds;
    // A bool counts as a number too: true is 1 second, false is 0 and so turns cycling off. An
    // integer 30 and the text " 30 " both give 30.0.
    switch (*type) {
    case SettingsStore::ValueType::Double:
        return settings.doubleValue(key).value_or(defaultAutoCycleSeconds);
    case SettingsStore::ValueType::Int:
        return double(settings.intValue(key).value_or(qint64(defaultAutoCycleSeconds)));
    case SettingsStore::ValueType::Bool:
        return settings.boolValue(key).value_or(true) ? 1.0 : 0.0;
    case SettingsStore::ValueType::String: {
        // A hand-edited settings file may hold the number as text; text that is no number keeps
        // the default rather than silently switching cycling off.
        bool ok = false;
        const double value = settings.stringValue(key).value_or(QString()).trimmed().toDouble(&ok);
        return ok ? value : defaultAutoCycleSeconds;
    }
    default:
        return defaultAutoCycleSeconds;
    }
}

VisualizerSession::VisualizerSession(SettingsStore& settings, const Clock& clock, QObject* parent)
    : QObject(parent), m_settings(settings), m_clock(clock)
{
    setIsLocked(m_settings.boolValue(VisualizerPreferences::presetLockedKey.toString()).value_or(false));
    setAutoCycleSeconds(VisualizerPreferences::autoCycleSeconds(m_settings));
    // The interval runs from creation, so the first automatic change does not come at the first
    // tick.
    assignLastCycle(m_clock.monotonicSeconds());
    assignPendingName(m_settings.stringValue(VisualizerPreferences::presetIDKey.toString()));
}

void VisualizerSession::installPresets(const QStringList& names)
{
    VisualizerPresetList items;
    items.reserve(names.size());
    for (const QString& name : names)
        items.append({name, name});
    assignPresets(items);
    assignEngineReady(true);

    // The pending id is cleared below, so a later list falls back to the stored id, which choose()
    // keeps up to date.
    const std::optional<QString> wanted =
        pendingName() ? pendingName() : m_settings.stringValue(VisualizerPreferences::presetIDKey.toString());
    // With duplicate names the first match wins.
    const auto found = wanted ? std::find_if(items.cbegin(), items.cend(),
                                             [&](const VisualizerPresetItem& item) { return item.id == *wanted; })
                              : items.cend();
    if (found != items.cend()) {
        assignCycleIndex(int(found - items.cbegin()));
        assignCurrent(*found);
    } else if (!items.isEmpty()) {
        assignCycleIndex(0);
        assignCurrent(items.first());
    }
    assignPendingName(std::nullopt);
    // When the remembered preset is not in the list, this replaces it in the settings with the
    // first one.
    storeCurrentID();
}

void VisualizerSession::nextPreset()
{
    if (presets().isEmpty())
        return;
    choose(int((cycleIndex() + 1) % presets().size()));
}

void VisualizerSession::previousPreset()
{
    if (presets().isEmpty())
        return;
    const int count = int(presets().size());
    // The remainder of a negative number is negative in C++, hence the added count: with 5 presets
    // at index 0, -1 becomes 4.
    choose(((cycleIndex() - 1) % count + count) % count);
}

void VisualizerSession::randomPreset()
{
    const int count = int(presets().size());
    if (count < 2)
        return;
    int r = int(QRandomGenerator::global()->bounded(count));
    // A draw of the current index moves on by one with wrap-around, so the index changes without a
    // second draw: of 4 presets at index 3, a drawn 3 becomes 0.
    if (r == cycleIndex())
        r = (r + 1) % count;
    choose(r);
}

void VisualizerSession::tickAutoCycle(double intervalMultiplier)
{
    if (!engineReady() || isLocked() || !(autoCycleSeconds() > 0))
        return;
    // A NaN would survive std::max and make the comparison below false at each tick, stopping the
    // cycling. At 22 seconds a multiplier of 2.8 waits 61.6 seconds, and 0.5 still waits 22.
    const double multiplier = std::isnan(intervalMultiplier) ? 1.0 : std::max(intervalMultiplier, 1.0);
    if (m_clock.monotonicSeconds() - lastCycle() >= multiplier * autoCycleSeconds())
        randomPreset();
}

// choose() already writes the id at each change but leaves the interval and the lock to this call.
void VisualizerSession::persistPreferences()
{
    storeCurrentID();
    m_settings.setDouble(VisualizerPreferences::autoCycleSecondsKey.toString(), autoCycleSeconds());
    m_settings.setBool(VisualizerPreferences::presetLockedKey.toString(), isLocked());
}

// The index must lie inside presets(), which callers ensure by returning early on a list that is
// too short. Restarting the clock here means that a change by hand also postpones the next
// automatic one.
void VisualizerSession::choose(int index)
{
    assignCycleIndex(index);
    assignCurrent(presets().at(index));
    assignLastCycle(m_clock.monotonicSeconds());
    storeCurrentID();
}

void VisualizerSession::storeCurrentID()
{
    // The placeholder would overwrite the remembered preset when the window closes (or an empty
    // list arrives) before the page has listed its presets.
    if (current().isPlaceholder())
        return;
    m_settings.setString(VisualizerPreferences::presetIDKey.toString(), current().id);
}

} // namespace kavro
