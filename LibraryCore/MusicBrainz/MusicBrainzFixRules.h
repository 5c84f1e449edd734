// The user's MusicBrainz rules for Analyze: which fields MusicBrainz may fill or correct, whether a
// detail lookup follows each match and how many tracks one Analyze looks up. Stored as JSON (field
// names as keys) under "musicBrainzFixRules.v1"; the lookup switch lives under its own key. Plain
// values and stateless stores over the settings store; any thread.
#pragma once

#include <optional>
#include <QByteArray>
#include <QList>
#include <QString>

namespace kavro {

class SettingsStore;

struct MusicBrainzFixRules;

// The families of fields one diff or one correction flag covers.
enum class MusicBrainzFieldFamily {
    title,
    artist,
    album,
    albumArtist,
    year,
    genre,
    trackNumber,
    discNumber,
    credits,
    label,
    isrc,
};

namespace MusicBrainzFieldFamilies {
// Declaration order.
const QList<MusicBrainzFieldFamily>& allCases();
QString rawValue(MusicBrainzFieldFamily family);
// Exactly one of the raw values (case-sensitive, untrimmed).
std::optional<MusicBrainzFieldFamily> fromRawValue(QStringView raw);
// The word a diff line shows ("year / release date", "disc / CD", "ISRC").
QString displayName(MusicBrainzFieldFamily family);
bool isCorrectEnabled(MusicBrainzFieldFamily family, const MusicBrainzFixRules& rules);
} // namespace MusicBrainzFieldFamilies

inline size_t qHash(MusicBrainzFieldFamily family, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(family), seed);
}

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
    // Set directly it is stored as given; the readers and writers clamp it.
    int lookupCap = defaultLookupCap;

    static MusicBrainzFixRules defaults() { return {}; }
    static int clampedLookupCap(qint64 cap);
    // The thirteen flags as 1 or 0 and the cap, joined with "." ("1.0.0.0.0.0.0.0.0.0.0.0.1.500"):
    // keys the lookup cursor and the finding cache.
    QString fingerprint() const;
    // At least one of the eleven correct flags is on.
    bool anyCorrectEnabled() const;
    QByteArray toJson() const;
    // Missing or null keys keep their defaults; a key of the wrong JSON type, or bytes that are no
    // JSON object, give nothing. The cap is clamped.
    static std::optional<MusicBrainzFixRules> fromJson(const QByteArray& json);

    friend bool operator==(const MusicBrainzFixRules&, const MusicBrainzFixRules&) = default;
};

namespace MusicBrainzFixRulesStore {
inline const QString key = QStringLiteral("musicBrainzFixRules.v1");
// The defaults when the key is missing, holds no data or does not decode (the stored value stays).
MusicBrainzFixRules load(const SettingsStore& defaults);
// The cap clamped before it is stored.
void save(const MusicBrainzFixRules& rules, SettingsStore& defaults);
} // namespace MusicBrainzFixRulesStore

// Whether Analyze may ask the MusicBrainz web service; a missing key means off.
namespace MusicBrainzPreferences {
inline const QString lookupEnabledKey = QStringLiteral("servicesMusicBrainzLookupEnabled");
inline constexpr bool defaultLookupEnabled = false;
bool isLookupEnabled(const SettingsStore& defaults);
// Scheme and host of the web service; "https://musicbrainz.org" when unset or blank.
inline const QString serviceBaseURLKey = QStringLiteral("musicBrainzServiceBaseURL");
inline const QString defaultServiceBaseURL = QStringLiteral("https://musicbrainz.org");
QString serviceBaseURL(const SettingsStore& defaults);
// The contact the User-Agent names (the service asks for one); never empty.
inline const QString contactKey = QStringLiteral("musicBrainzContact");
inline const QString defaultContact = QStringLiteral("https://example.org/kavro");
QString contact(const SettingsStore& defaults);
// Whether the metadata scan holds a MusicBrainz lookup (the switches are disabled while not).
inline constexpr bool isLookupAvailable = true;
} // namespace MusicBrainzPreferences

} // namespace kavro
