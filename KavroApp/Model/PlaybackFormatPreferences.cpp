/*
 * Loads the variant policy and the override table from the settings store and mirrors both in
 * memory, with a signal when a mirrored value changes. The free functions translate between stored
 * values and typed ones and hold no state. An override edit loads the stored table, changes it,
 * writes it back and then reloads it into the mirror. The stored table is therefore the one edits
 * build on: entries put in through setOverrides alone are dropped by the next edit's reload.
 */
#include "KavroApp/Model/PlaybackFormatPreferences.h"

#include "LibraryCore/Browse/TrackPlaybackFormatRank.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <cmath>
#include <QJsonDocument>
#include <QJsonObject>

namespace kavro {

namespace PlaybackFormatPreferences {

TrackPlaybackVariantPolicy loadVariantPolicy(const SettingsStore& settings)
{
    return settings.stringValue(variantPolicyKey) == u"preferLossless"_qs ? TrackPlaybackVariantPolicy::preferLossless
                                                                          : TrackPlaybackVariantPolicy::highestQuality;
}

TrackPlaybackVariantResolver::OverrideTable loadOverrides(const SettingsStore& settings)
{
    const auto bytes = settings.bytesValue(overridesKey);
    if (!bytes)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    // Valid JSON whose top level is an array is refused too, since the table needs named members.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    TrackPlaybackVariantResolver::OverrideTable overrides;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A member that is not a whole number spoils the object, as a strict decoder would have it.
        // Range-checked before the conversion, which is undefined outside 64 bits.
        constexpr double kInt64Bound = 9223372036854775808.0; // 2^63
        // A non-number reads as 0.5, which fails the whole-number test as well as isDouble.
        // Traced: 42 is kept; 3.5 truncates to 3, differs, and empties the whole result, including
        // members already read. The upper bound is exclusive because 2^63 is one past the largest
        // qint64, while -2^63 itself fits.
        const double value = it.value().toDouble(0.5);
        if (!it.value().isDouble() || !(value >= -kInt64Bound && value < kInt64Bound) || value != std::trunc(value))
            return {};
        overrides.insert(it.key(), qint64(value));
    }
    return overrides;
}

// An empty table encodes as "{}", which loadOverrides reads back as an empty table, so clearing
// the last override needs no special case.
QByteArray encodeOverrides(const TrackPlaybackVariantResolver::OverrideTable& overrides)
{
    QJsonObject object;
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        object.insert(it.key(), it.value());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace PlaybackFormatPreferences

PlaybackFormatPreferencesStore& PlaybackFormatPreferencesStore::shared()
{
    // Allocated once and never deleted, so no destructor runs at process exit. The cast selects
    // the private pointer constructor, where null means the standard store.
    static PlaybackFormatPreferencesStore* store = new PlaybackFormatPreferencesStore(static_cast<SettingsStore*>(nullptr));
    return *store;
}

PlaybackFormatPreferencesStore::PlaybackFormatPreferencesStore(SettingsStore& settings, QObject* parent)
    : QObject(parent), m_settings(&settings)
{
    m_variantPolicy = PlaybackFormatPreferences::loadVariantPolicy(settings);
    m_overrides = PlaybackFormatPreferences::loadOverrides(settings);
}

PlaybackFormatPreferencesStore::PlaybackFormatPreferencesStore(SettingsStore* settings) : m_settings(settings)
{
    // The parameter hides the method of the same name, hence this->. Going through the method
    // matters because the pointer may be null. Both members are assigned directly, so construction
    // emits nothing.
    m_variantPolicy = PlaybackFormatPreferences::loadVariantPolicy(this->settings());
    m_overrides = PlaybackFormatPreferences::loadOverrides(this->settings());
}

SettingsStore& PlaybackFormatPreferencesStore::settings() const
{
    return m_settings ? *m_settings : SettingsStore::standard();
}

void PlaybackFormatPreferencesStore::setVariantPolicy(TrackPlaybackVariantPolicy policy)
{
    // Written before the comparison: unknown stored text loads as highestQuality, so choosing
    // highestQuality then looks unchanged in memory but must still replace that text.
    settings().setString(PlaybackFormatPreferences::variantPolicyKey, toText(policy));
    if (policy == m_variantPolicy)
        return;
    m_variantPolicy = policy;
    Q_EMIT variantPolicyChanged();
}

void PlaybackFormatPreferencesStore::setOverrides(const OverrideTable& overrides)
{
    if (overrides == m_overrides)
        return;
    // Assigned before the signal, so a slot that calls overrides() sees the new table.
    m_overrides = overrides;
    Q_EMIT overridesChanged();
}

// Writes the settings only; the mirror stays stale until the caller runs reloadOverrides.
void PlaybackFormatPreferencesStore::persistOverrides(const OverrideTable& overrides)
{
    settings().setBytes(PlaybackFormatPreferences::overridesKey, PlaybackFormatPreferences::encodeOverrides(overrides));
}

void PlaybackFormatPreferencesStore::reloadOverrides()
{
    setOverrides(PlaybackFormatPreferences::loadOverrides(settings()));
}

void PlaybackFormatPreferencesStore::setAlbumWideFormat(const QString& albumKey, const QList<AlbumTrackSlot>& slots,
                                                        const QString& formatLabel)
{
    for (const AlbumTrackSlot& slot : slots) {
        // The first matching copy in the slot's order wins. A slot without a match is skipped and
        // keeps whatever override it had.
        const auto variant = std::find_if(slot.variants.begin(), slot.variants.end(), [&](const Track& track) {
            return TrackPlaybackFormatRank::displayLabel(track).compare(formatLabel, Qt::CaseInsensitive) == 0;
        });
        if (variant == slot.variants.end())
            continue;
        // Loaded afresh for each slot, so the write carries the entries of the slots before it.
        // With 12 slots of which 10 match there are 10 writes, but the single reload after the
        // loop gives at most one overridesChanged.
        OverrideTable stored = PlaybackFormatPreferences::loadOverrides(settings());
        stored.insert(TrackPlaybackVariantResolver::overrideStorageKey(albumKey, slot.id), variant->id);
        persistOverrides(stored);
    }
    reloadOverrides();
}

// Removes the keys of the given slots only; an override of the same album for a slot not in the
// list stays.
void PlaybackFormatPreferencesStore::clearAlbumWideFormat(const QString& albumKey, const QList<AlbumTrackSlot>& slots)
{
    for (const AlbumTrackSlot& slot : slots) {
        OverrideTable stored = PlaybackFormatPreferences::loadOverrides(settings());
        stored.remove(TrackPlaybackVariantResolver::overrideStorageKey(albumKey, slot.id));
        persistOverrides(stored);
    }
    reloadOverrides();
}

// Replaces an earlier override of the same slot. The track id is stored as given, without a check
// that it belongs to the slot.
void PlaybackFormatPreferencesStore::setFormatVariantOverride(const QString& albumKey, const QString& slotId, qint64 trackId)
{
    OverrideTable stored = PlaybackFormatPreferences::loadOverrides(settings());
    stored.insert(TrackPlaybackVariantResolver::overrideStorageKey(albumKey, slotId), trackId);
    persistOverrides(stored);
    reloadOverrides();
}

void PlaybackFormatPreferencesStore::clearFormatVariantOverride(const QString& albumKey, const QString& slotId)
{
    OverrideTable stored = PlaybackFormatPreferences::loadOverrides(settings());
    // Removing a key that is not there leaves the table equal, so the reload then emits nothing.
    stored.remove(TrackPlaybackVariantResolver::overrideStorageKey(albumKey, slotId));
    persistOverrides(stored);
    reloadOverrides();
}

} // namespace kavro
