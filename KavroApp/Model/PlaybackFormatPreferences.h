// Which copy of a song plays when an album holds it in several formats: the library-wide policy
// and the per-slot overrides the user picked, both kept in the settings store. One shared store
// for the app (tests make their own over a store of theirs); main thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "LibraryCore/Browse/AlbumTrackSlot.h"
#include "LibraryCore/Browse/TrackPlaybackVariantPolicy.h"
#include "LibraryCore/Browse/TrackPlaybackVariantResolver.h"

namespace kavro {

class SettingsStore;

namespace PlaybackFormatPreferences {

inline const QString variantPolicyKey = QStringLiteral("playbackFormatVariantPolicy");
inline const QString overridesKey = QStringLiteral("playbackFormatVariantOverrides");

// Exactly "preferLossless" is that policy; anything else, or nothing, is highest quality.
TrackPlaybackVariantPolicy loadVariantPolicy(const SettingsStore& settings);
// The stored JSON object of override key -> track id; empty when absent or unreadable.
TrackPlaybackVariantResolver::OverrideTable loadOverrides(const SettingsStore& settings);
// Compact JSON, one integer member per override.
QByteArray encodeOverrides(const TrackPlaybackVariantResolver::OverrideTable& overrides);

} // namespace PlaybackFormatPreferences

class PlaybackFormatPreferencesStore final : public QObject {
    Q_OBJECT
public:
    using OverrideTable = TrackPlaybackVariantResolver::OverrideTable;

    // The app's store over the standard settings store (looked up at each use), made on first use.
    static PlaybackFormatPreferencesStore& shared();
    // A store over its own settings (tests); the settings must outlive it.
    explicit PlaybackFormatPreferencesStore(SettingsStore& settings, QObject* parent = nullptr);

    TrackPlaybackVariantPolicy variantPolicy() const noexcept { return m_variantPolicy; }
    // Stores the policy every time; notifies only on a change.
    void setVariantPolicy(TrackPlaybackVariantPolicy policy);
    const OverrideTable& overrides() const noexcept { return m_overrides; }
    // Replaces the in-memory map only (never stored); notifies only on a change.
    void setOverrides(const OverrideTable& overrides);

    // Each write starts from the stored map and ends by reloading it into overrides().
    // Every slot with a copy of this format label (case ignored) gets that copy as its override.
    void setAlbumWideFormat(const QString& albumKey, const QList<AlbumTrackSlot>& slots, const QString& formatLabel);
    void clearAlbumWideFormat(const QString& albumKey, const QList<AlbumTrackSlot>& slots);
    void setFormatVariantOverride(const QString& albumKey, const QString& slotId, qint64 trackId);
    void clearFormatVariantOverride(const QString& albumKey, const QString& slotId);

Q_SIGNALS:
    void variantPolicyChanged();
    void overridesChanged();

private:
    explicit PlaybackFormatPreferencesStore(SettingsStore* settings);
    SettingsStore& settings() const;
    void persistOverrides(const OverrideTable& overrides);
    void reloadOverrides();

    SettingsStore* m_settings; // null: the standard store at each use
    TrackPlaybackVariantPolicy m_variantPolicy = TrackPlaybackVariantPolicy::highestQuality;
    OverrideTable m_overrides;
};

} // namespace kavro
