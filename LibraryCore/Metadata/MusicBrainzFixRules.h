// The user's MusicBrainz rules for Analyze: which fields MusicBrainz may fill or correct and how many
// tracks one Analyze looks up. Stored as JSON (field names as keys) under "musicBrainzFixRules.v1".
// A value record and a small store; main thread for the store.
#pragma once

#include <optional>
#include <QByteArray>
#include <QString>

namespace kavro {

class SettingsStore;

struct MusicBrainzFixRules {
    static constexpr int minimumLookupCap = 100;
    static constexpr int maximumLookupCap = 5000;
    static constexpr int defaultLookupCap = 500;

    bool fillEmpty = true;
    bool correctTitle = false;
    bool correctArtist = false;
    bool correctAlbum = false;
    bool correctAlbumArtist = false;
    bool correctYear = false;
    bool correctGenre = false;
    bool correctTrackNumber = false;
    bool correctDiscNumber = false;
    bool correctCredits = false;
    bool correctLabel = false;
    bool correctISRC = false;
    bool fetchDetailedCredits = true;
    int lookupCap = defaultLookupCap;

    static MusicBrainzFixRules defaults() { return {}; }
    static int clampedLookupCap(qint64 cap);
    // Identifies the rules in the lookup cursor and the findings cache.
    QString fingerprint() const;
    QByteArray toJson() const;
    // Fields missing from the object keep their defaults; a field of the wrong type, or bytes that
    // are no JSON object, give nothing. The cap is clamped.
    static std::optional<MusicBrainzFixRules> fromJson(const QByteArray& json);

    friend bool operator==(const MusicBrainzFixRules&, const MusicBrainzFixRules&) = default;
};

namespace MusicBrainzFixRulesStore {
inline const QString key = QStringLiteral("musicBrainzFixRules.v1");
// The defaults when the key is missing or does not decode.
MusicBrainzFixRules load(const SettingsStore& defaults);
// The cap clamped before it is stored.
void save(const MusicBrainzFixRules& rules, SettingsStore& defaults);
} // namespace MusicBrainzFixRulesStore

} // namespace kavro
