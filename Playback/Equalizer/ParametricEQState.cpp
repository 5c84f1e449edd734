/*
 * Holds the equaliser's settings: the switch, the bands, the chosen preset and one custom preset,
 * loaded from the settings store and written back on change. The constructor reads the keys,
 * replaces broken or unknown values with defaults, then stores the result. Later band edits and
 * preset loads meet in commitBands, which limits the values, keeps the custom preset in step,
 * raises the curve revision, stores and only then calls onBandsChanged. The assign functions here
 * are followed by an explicit persist(), which writes the whole state and not just the value that
 * changed.
 */
#include "Playback/Equalizer/ParametricEQState.h"

#include <algorithm>
#include <cmath>
#include <QJsonArray>
#include <QJsonDocument>

#include "Playback/Equalizer/ParametricEQPreferences.h"

namespace kavro {

namespace P = ParametricEQPreferences;

namespace {

// Broken text and a top level that is not an array both end as JsonDecodingError, the one
// exception storedList turns into "nothing stored".
QJsonArray arrayOf(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonDecodingError(QStringLiteral("Invalid JSON: %1").arg(error.errorString()));
    if (!document.isArray())
        throw JsonDecodingError(QStringLiteral("Expected a JSON array"));
    return document.array();
}

QJsonObject objectOf(const QJsonValue& value)
{
    // Checked first because toObject() on another type returns an empty object instead of failing.
    if (!value.isObject())
        throw JsonDecodingError(QStringLiteral("Expected a JSON object"));
    return value.toObject();
}

bool finite(double a, double b, double c) { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c); }

// A stored list of eight decoded records, else none (absent, undecodable or another count).
template <typename Decode>
auto storedList(const SettingsStore& settings, const QString& key, Decode decode)
    -> std::optional<decltype(decode(QByteArray()))>
{
    const auto bytes = settings.bytesValue(key);
    if (!bytes)
        return std::nullopt;
    try {
        auto list = decode(*bytes);
        // A list of seven or nine is dropped whole, not padded or cut: position i has to mean band
        // i.
        if (list.size() != P::bandCount)
            return std::nullopt;
        return list;
    } catch (const JsonDecodingError&) {
        return std::nullopt;
    }
}

} // namespace

ParametricEQState::ParametricEQState(SettingsStore& settings, QObject* parent) : QObject(parent), m_settings(settings)
{
    // Loading goes through the assign functions because the setters call persist(), which writes
    // every key: a setter here would overwrite stored bands and presets before they are read.
    assignIsEnabled(P::storedBool(settings, P::enabledKey).value_or(P::defaultEnabled));
    assignApplyToNowPlaying(P::storedBool(settings, P::applyToNowPlayingKey).value_or(P::defaultApplyToNowPlaying));
    const auto storedMode = settings.stringValue(P::displayModeKey);
    assignDisplayMode(storedMode ? parametricEQDisplayModeFromPersisted(*storedMode).value_or(P::defaultDisplayMode)
                                 : P::defaultDisplayMode);
    assignShowBandEQCurve(P::storedBool(settings, P::showBandEQCurveKey).value_or(P::defaultShowBandEQCurve));

    if (P::storedBool(settings, P::hasCustomPresetKey).value_or(false)) {
        // The flag alone is not enough: if the slots can't be read, the state has no custom
        // preset, and the write at the end stores the flag as false. The slots are kept as
        // decoded; presetBands limits them when the preset is loaded.
        if (const auto slotList = storedList(settings, P::customPresetJSONKey, &decodeSlots)) {
            assignHasCustomPreset(true);
            assignCustomPresetSlots(*slotList);
        }
    }
    assignBands(normalizedBands(storedList(settings, P::bandsJSONKey, &decodeBands).value_or(P::defaultBands())));
    // Needs the custom flag settled above: a stored "custom" whose slots were unreadable falls
    // back to the default preset.
    assignSelectedPresetID(resolvedPresetID(settings.stringValue(P::selectedPresetIDKey).value_or(P::defaultSelectedPresetID),
                                            hasCustomPreset()));
    // A fresh install names Warmth, the preset its first switch-on loads: its bands show from the
    // start, so the name and the bands agree (they are stored below and read so from then on).
    if (!settings.contains(P::bandsJSONKey) && !isEnabled() && !P::storedBool(settings, P::hasEverEnabledKey).value_or(false)
        && selectedPresetID() == ParametricEQPreset::warmth().id) {
        // Assigned directly, not by applyPreset, so nothing is stored and onBandsChanged is not
        // called during construction. The bands assigned above must already be there, since
        // presetBands takes their ids.
        assignBands(presetBands(ParametricEQPreset::warmth()));
        selectFirstEnabledBand();
    }
    clampSelectedBandIndex();

    // Writes the normalised state back: legacy names, unknown ids and broken data are replaced now.
    setApplyToNowPlaying(isEnabled());
    // Reads back the value just stored. A state that loads switched on counts as having been
    // enabled, so a later off and on does not load Warmth over its bands.
    if (P::storedBool(settings, P::enabledKey).value_or(false))
        settings.setBool(P::hasEverEnabledKey, true);
}

void ParametricEQState::setEnabled(bool enabled)
{
    const bool wasEnabled = isEnabled();
    assignIsEnabled(enabled);
    // Only a change from off to on counts; wasEnabled is therefore taken before the assignment.
    if (enabled && !wasEnabled)
        applyWarmthOnFirstEnableIfNeeded();
    if (applyToNowPlaying() != isEnabled())
        setApplyToNowPlaying(isEnabled());
    persist();
    // curveSamples() depends on the switch as well as the bands, so the revision rises here too.
    assignCurveRevision(curveRevision() + 1);
}

void ParametricEQState::setApplyToNowPlaying(bool apply)
{
    assignApplyToNowPlaying(apply);
    persist();
}

void ParametricEQState::setDisplayMode(ParametricEQDisplayMode mode)
{
    assignDisplayMode(mode);
    persist();
}

void ParametricEQState::setShowBandEQCurve(bool show)
{
    assignShowBandEQCurve(show);
    persist();
}

void ParametricEQState::setSelectedPresetID(const QString& id)
{
    // Changes the name only: the id is neither checked nor are its bands loaded. applyPreset does
    // both parts.
    assignSelectedPresetID(id);
    persist();
}

QList<ParametricEQCurveSample> ParametricEQState::curveSamples() const
{
    return ParametricEQCurve::combinedSamples(bands(), isEnabled());
}

int ParametricEQState::enabledBandCount() const
{
    return int(std::count_if(bands().begin(), bands().end(), [](const ParametricEQBand& b) { return b.isEnabled; }));
}

QList<ParametricEQPreset> ParametricEQState::menuPresets() const
{
    QList<ParametricEQPreset> presets = ParametricEQPreset::factoryPresets();
    if (hasCustomPreset())
        presets.append(customPreset());
    return presets;
}

std::optional<ParametricEQPreset> ParametricEQState::preset(const QString& id) const
{
    // Answered here because withID() knows only the factory presets and gives none for "custom".
    if (ParametricEQPreset::isCustomID(id))
        return hasCustomPreset() ? std::optional(customPreset()) : std::nullopt;
    return ParametricEQPreset::withID(id);
}

ParametricEQPreset ParametricEQState::customPreset() const
{
    return ParametricEQPreset::custom(customPresetSlots());
}

void ParametricEQState::applyPreset(const ParametricEQPreset& preset)
{
    // The id must change before the bands. While "custom" is selected, commitBands copies the
    // bands into the custom slots, so loading a factory preset in the other order would overwrite
    // the saved custom preset.
    setSelectedPresetID(preset.id);
    commitBands(presetBands(preset));
    selectFirstEnabledBand();
}

ParametricEQBandList ParametricEQState::presetBands(const ParametricEQPreset& preset) const
{
    Q_ASSERT(preset.presetSlots.size() >= bands().size());
    ParametricEQBandList loaded;
    loaded.reserve(bands().size());
    // Slot i lands in band i and takes over that band's present id, so ids survive a change of
    // preset.
    for (qsizetype i = 0; i < bands().size(); ++i)
        loaded.append(preset.presetSlots[i].makeBand(bands()[i].id));
    return normalizedBands(loaded);
}

void ParametricEQState::selectFirstEnabledBand()
{
    const auto firstOn = std::find_if(bands().begin(), bands().end(), [](const ParametricEQBand& b) { return b.isEnabled; });
    // With every band off the selection stays where it was.
    if (firstOn != bands().end())
        setSelectedBandIndex(firstOn - bands().begin());
}

void ParametricEQState::applyPreset(const QString& id)
{
    if (const auto found = preset(id))
        applyPreset(*found);
}

// An index out of range gives the first band, not the nearest: 9 of eight bands yields band 0.
// Without bands it gives a default one.
ParametricEQBand ParametricEQState::clampedBand(qint64 index) const
{
    if (index >= 0 && index < bands().size())
        return bands()[index];
    return bands().isEmpty() ? ParametricEQBand() : bands().first();
}

void ParametricEQState::updateBand(qint64 index, const std::function<void(ParametricEQBand&)>& change)
{
    if (index < 0 || index >= bands().size())
        return;
    // The change works on a copy and may set any value; commitBands limits it afterwards. A bad
    // index returns before the change is called.
    ParametricEQBandList copy = bands();
    change(copy[index]);
    commitBands(copy);
}

void ParametricEQState::disableBand(qint64 index)
{
    updateBand(index, [](ParametricEQBand& band) { band.isEnabled = false; });
}

// Switches on the lowest band that is off and returns its index, or none when all are on. With
// bands 0 and 1 on and 2 off it returns 2. Without a frequency the band keeps its own.
std::optional<qint64> ParametricEQState::enableNextBand(std::optional<double> frequencyHz, double gainDB)
{
    const auto off = std::find_if(bands().begin(), bands().end(), [](const ParametricEQBand& b) { return !b.isEnabled; });
    if (off == bands().end())
        return std::nullopt;
    const qint64 index = off - bands().begin();
    ParametricEQBandList copy = bands();
    ParametricEQBand& band = copy[index];
    band.isEnabled = true;
    if (frequencyHz)
        band.frequencyHz = *frequencyHz;
    // Types without a gain knob ignore the given gain; normalizedBands holds theirs at 0.
    if (gainKnobEnabled(band.filterType))
        band.gainDB = gainDB;
    commitBands(copy);
    setSelectedBandIndex(index);
    return index;
}

void ParametricEQState::saveCurrentBandsAsCustom()
{
    ParametricEQSlotList slotList;
    for (const ParametricEQBand& band : bands())
        slotList.append(ParametricEQBandPreset(band));
    assignCustomPresetSlots(slotList);
    assignHasCustomPreset(true);
    // From here on commitBands copies later edits into the custom slots, until another preset is
    // selected.
    setSelectedPresetID(ParametricEQPreset::customID);
    persist();
}

ParametricEQBandList ParametricEQState::normalizedBands(const ParametricEQBandList& bands)
{
    ParametricEQBandList result = bands.size() == P::bandCount ? bands : P::defaultBands();
    for (ParametricEQBand& band : result) {
        band.frequencyHz = P::clampedFrequency(band.frequencyHz);
        // A gain left over from another filter type is cleared, so it can't return when the type
        // is changed back.
        band.gainDB = gainKnobEnabled(band.filterType) ? P::clampedGain(band.gainDB) : 0.0;
        band.q = P::clampedQ(band.q);
        band.slopeDBPerOctave = P::clampedSlopeDBPerOctave(band.slopeDBPerOctave);
    }
    return result;
}

QString ParametricEQState::resolvedPresetID(const QString& id, bool hasCustomPreset)
{
    if (ParametricEQPreset::isCustomID(id))
        return hasCustomPreset ? id : P::defaultSelectedPresetID;
    return ParametricEQPreset::withID(id) ? id : P::defaultSelectedPresetID;
}

std::optional<QByteArray> ParametricEQState::encodeBands(const ParametricEQBandList& bands)
{
    QJsonArray array;
    for (const ParametricEQBand& band : bands) {
        // JSON has no form for NaN or infinity. One such value gives up the whole list, and
        // persist() then leaves the previously stored one in place.
        if (!finite(band.frequencyHz, band.gainDB, band.q))
            return std::nullopt;
        array.append(band.toJson());
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QByteArray> ParametricEQState::encodeSlots(const ParametricEQSlotList& slotList)
{
    QJsonArray array;
    for (const ParametricEQBandPreset& slot : slotList) {
        if (!finite(slot.frequencyHz, slot.gainDB, slot.q))
            return std::nullopt;
        array.append(slot.toJson());
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// All or nothing: the first bad record throws. The count is not checked here but in storedList.
ParametricEQBandList ParametricEQState::decodeBands(const QByteArray& json)
{
    ParametricEQBandList bands;
    for (const QJsonValue& value : arrayOf(json))
        bands.append(ParametricEQBand::fromJson(objectOf(value)));
    return bands;
}

ParametricEQSlotList ParametricEQState::decodeSlots(const QByteArray& json)
{
    ParametricEQSlotList slotList;
    for (const QJsonValue& value : arrayOf(json))
        slotList.append(ParametricEQBandPreset::fromJson(objectOf(value)));
    return slotList;
}

void ParametricEQState::commitBands(const ParametricEQBandList& bands)
{
    assignBands(normalizedBands(bands));
    clampSelectedBandIndex();
    // Edits under "custom" update the saved preset at once, taken from the normalised bands and
    // not from the argument. Under a factory preset the id stays and only the bands differ.
    if (hasCustomPreset() && ParametricEQPreset::isCustomID(selectedPresetID())) {
        ParametricEQSlotList slotList;
        for (const ParametricEQBand& band : this->bands())
            slotList.append(ParametricEQBandPreset(band));
        assignCustomPresetSlots(slotList);
    }
    assignCurveRevision(curveRevision() + 1);
    persist();
    // Called last, so a listener finds the bands, selection and revision already updated.
    if (onBandsChanged)
        onBandsChanged();
}

void ParametricEQState::applyWarmthOnFirstEnableIfNeeded()
{
    if (P::storedBool(m_settings, P::hasEverEnabledKey).value_or(false))
        return;
    // Marked before the preset is looked at, so the chance is used up even when another preset is
    // chosen and its bands are kept.
    m_settings.setBool(P::hasEverEnabledKey, true);
    const QString& id = selectedPresetID();
    if (id == ParametricEQPreset::factory().id || id == ParametricEQPreset::warmth().id)
        applyPreset(ParametricEQPreset::warmth());
}

void ParametricEQState::clampSelectedBandIndex()
{
    // The inner max keeps the upper bound at 0 for an empty list, as std::clamp needs bounds in
    // order. With eight bands an index of 9 becomes 7.
    setSelectedBandIndex(std::clamp<qint64>(selectedBandIndex(), 0, std::max<qint64>(bands().size() - 1, 0)));
}

void ParametricEQState::persist()
{
    m_settings.setBool(P::enabledKey, isEnabled());
    m_settings.setBool(P::applyToNowPlayingKey, applyToNowPlaying());
    m_settings.setString(P::displayModeKey, toText(displayMode()));
    m_settings.setBool(P::showBandEQCurveKey, showBandEQCurve());
    m_settings.setString(P::selectedPresetIDKey, selectedPresetID());
    if (const auto json = encodeBands(bands()))
        m_settings.setBytes(P::bandsJSONKey, *json);
    m_settings.setBool(P::hasCustomPresetKey, hasCustomPreset());
    if (hasCustomPreset())
        if (const auto json = encodeSlots(customPresetSlots()))
            m_settings.setBytes(P::customPresetJSONKey, *json);
}

} // namespace kavro
