// The user's equaliser: eight bands, the on/off switch, the selected and the custom preset and the
// window's display options, loaded once from the settings store, normalised, and written back whole
// after every commit. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <QList>
#include <QObject>

#include "LibraryCore/Support/Observable.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Equalizer/ParametricEQBand.h"
#include "Playback/Equalizer/ParametricEQCurve.h"
#include "Playback/Equalizer/ParametricEQPreset.h"

namespace kavro {

using ParametricEQBandList = QList<ParametricEQBand>;
using ParametricEQSlotList = QList<ParametricEQBandPreset>;

class ParametricEQState : public QObject {
    Q_OBJECT
    KAVRO_OBSERVABLE(ParametricEQBandList, bands, assignBands, private)
    KAVRO_OBSERVABLE(bool, isEnabled, assignIsEnabled, private, false)
    KAVRO_OBSERVABLE(bool, applyToNowPlaying, assignApplyToNowPlaying, private, false)
    KAVRO_OBSERVABLE(ParametricEQDisplayMode, displayMode, assignDisplayMode, private, ParametricEQDisplayMode::graphEQ)
    KAVRO_OBSERVABLE(bool, showBandEQCurve, assignShowBandEQCurve, private, false)
    KAVRO_OBSERVABLE(QString, selectedPresetID, assignSelectedPresetID, private)
    KAVRO_OBSERVABLE(ParametricEQSlotList, customPresetSlots, assignCustomPresetSlots, private)
    KAVRO_OBSERVABLE(bool, hasCustomPreset, assignHasCustomPreset, private, false)
    // Views assign it directly; commits keep it within the bands.
    KAVRO_OBSERVABLE(qint64, selectedBandIndex, setSelectedBandIndex, public, 0)
    KAVRO_OBSERVABLE(qint64, curveRevision, assignCurveRevision, private, 0)

public:
    // Loads, normalises and writes the normalised state back.
    explicit ParametricEQState(SettingsStore& settings, QObject* parent = nullptr);

    // Called after every band commit; the engine pushes the live bands to its graph from here.
    std::function<void()> onBandsChanged;

    // Each persists the whole state, also when the value is unchanged. Switching on for the first
    // time loads the warmth preset when the factory or warmth preset is selected.
    void setEnabled(bool enabled);
    void setApplyToNowPlaying(bool apply);
    void setDisplayMode(ParametricEQDisplayMode mode);
    void setShowBandEQCurve(bool show);
    void setSelectedPresetID(const QString& id);

    QList<ParametricEQCurveSample> curveSamples() const;
    int enabledBandCount() const;
    // The factory presets, then the custom one while it exists.
    QList<ParametricEQPreset> menuPresets() const;
    // "custom" gives the saved custom preset (none when there is none); other ids the factory preset.
    std::optional<ParametricEQPreset> preset(const QString& id) const;
    ParametricEQPreset customPreset() const;

    void applyPreset(const ParametricEQPreset& preset);
    // Unknown ids, and "custom" with no custom preset, do nothing.
    void applyPreset(const QString& id);
    // The band at the index, or the first band when the index is out of range.
    ParametricEQBand clampedBand(qint64 index) const;
    // Out-of-range indexes change nothing, write nothing and call nothing.
    void updateBand(qint64 index, const std::function<void(ParametricEQBand&)>& change);
    void disableBand(qint64 index);
    // Switches on the first band that is off, there on the graph; none when all eight are on.
    std::optional<qint64> enableNextBand(std::optional<double> frequencyHz, double gainDB);
    void saveCurrentBandsAsCustom();

    // Eight bands (else the default bands), each within the ranges; cuts hold no gain.
    static ParametricEQBandList normalizedBands(const ParametricEQBandList& bands);
    // "custom" only with a custom preset; other ids only when a factory preset has them; else "warmth".
    static QString resolvedPresetID(const QString& id, bool hasCustomPreset);

    // Compact JSON arrays as stored; none when a value cannot be encoded (not a finite number).
    static std::optional<QByteArray> encodeBands(const ParametricEQBandList& bands);
    static std::optional<QByteArray> encodeSlots(const ParametricEQSlotList& slotList);
    // Throw JsonDecodingError when the bytes are not an array of such records.
    static ParametricEQBandList decodeBands(const QByteArray& json);
    static ParametricEQSlotList decodeSlots(const QByteArray& json);

private:
    // The preset's slots as bands, keeping the current bands' ids.
    ParametricEQBandList presetBands(const ParametricEQPreset& preset) const;
    void selectFirstEnabledBand();
    void commitBands(const ParametricEQBandList& bands);
    void applyWarmthOnFirstEnableIfNeeded();
    void clampSelectedBandIndex();
    void persist();

    SettingsStore& m_settings;
};

} // namespace kavro
