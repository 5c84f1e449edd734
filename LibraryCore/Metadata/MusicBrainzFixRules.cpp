/*
 * Turns the MusicBrainz rules into a fingerprint and JSON, reads them back, and loads or saves
 * them in the settings. One table of names and member pointers drives all three conversions, so
 * they cover the same flags. The lookup cap is handled beside the table and is clamped when it is
 * fingerprinted, parsed or saved. Loading falls back to the defaults as a whole, never to a
 * half-read record.
 */
#include "LibraryCore/Metadata/MusicBrainzFixRules.h"

#include <algorithm>
#include <array>
#include <utility>
#include <QJsonDocument>
#include <QJsonObject>

#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {
namespace {

using Flag = bool MusicBrainzFixRules::*;

// The flags in field order, with their JSON keys.
const std::array<std::pair<const char*, Flag>, 13>& flags()
{
    // A new flag needs an entry here, or it is neither stored nor fingerprinted. The order sets
    // each flag's position in the fingerprint, so moving an entry changes existing fingerprints;
    // JSON goes by name and is unaffected.
    static const std::array<std::pair<const char*, Flag>, 13> list{{
        {"fillEmpty", &MusicBrainzFixRules::fillEmpty},
        {"correctTitle", &MusicBrainzFixRules::correctTitle},
        {"correctArtist", &MusicBrainzFixRules::correctArtist},
        {"correctAlbum", &MusicBrainzFixRules::correctAlbum},
        {"correctAlbumArtist", &MusicBrainzFixRules::correctAlbumArtist},
        {"correctYear", &MusicBrainzFixRules::correctYear},
        {"correctGenre", &MusicBrainzFixRules::correctGenre},
        {"correctTrackNumber", &MusicBrainzFixRules::correctTrackNumber},
        {"correctDiscNumber", &MusicBrainzFixRules::correctDiscNumber},
        {"correctCredits", &MusicBrainzFixRules::correctCredits},
        {"correctLabel", &MusicBrainzFixRules::correctLabel},
        {"correctISRC", &MusicBrainzFixRules::correctISRC},
        {"fetchDetailedCredits", &MusicBrainzFixRules::fetchDetailedCredits},
    }};
    return list;
}

} // namespace

int MusicBrainzFixRules::clampedLookupCap(qint64 cap)
{
    // Clamps in 64 bits first, so the narrowing cast cannot overflow: 50 gives 100 and 9000 gives
    // 5000.
    return static_cast<int>(std::clamp<qint64>(cap, minimumLookupCap, maximumLookupCap));
}

QString MusicBrainzFixRules::fingerprint() const
{
    QString bits;
    // One character per flag in table order; the defaults give "mbrules1:1000000000001:cap500".
    for (const auto& [name, flag] : flags())
        bits.append(this->*flag ? u'1' : u'0');
    return QStringLiteral("mbrules1:%1:cap%2").arg(bits).arg(clampedLookupCap(lookupCap));
}

QByteArray MusicBrainzFixRules::toJson() const
{
    QJsonObject object;
    for (const auto& [name, flag] : flags())
        object.insert(QLatin1String(name), this->*flag);
    // Written as it stands; save clamps its copy before calling this.
    object.insert(QStringLiteral("lookupCap"), lookupCap);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<MusicBrainzFixRules> MusicBrainzFixRules::fromJson(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    MusicBrainzFixRules rules;
    for (const auto& [name, flag] : flags()) {
        const QJsonValue value = object.value(QLatin1String(name));
        if (value.isUndefined())
            continue;
        // A JSON null is not undefined, so it ends up here and rejects the whole object, just as a
        // number or a string does.
        if (!value.isBool())
            return std::nullopt;
        rules.*flag = value.toBool();
    }
    const QJsonValue cap = object.value(QStringLiteral("lookupCap"));
    if (!cap.isUndefined()) {
        if (!cap.isDouble())
            return std::nullopt;
        // Converting a double outside the integer's range is undefined behaviour, so it is bounded
        // before the cast: 1e300 becomes 1e9, then 5000. A fraction is cut off, 250.7 to 250.
        rules.lookupCap = clampedLookupCap(static_cast<qint64>(std::clamp(cap.toDouble(), -1e9, 1e9)));
    }
    return rules;
}

namespace MusicBrainzFixRulesStore {

MusicBrainzFixRules load(const SettingsStore& defaults)
{
    const std::optional<QByteArray> bytes = defaults.bytesValue(key);
    if (!bytes)
        return MusicBrainzFixRules::defaults();
    return MusicBrainzFixRules::fromJson(*bytes).value_or(MusicBrainzFixRules::defaults());
}

void save(const MusicBrainzFixRules& rules, SettingsStore& defaults)
{
    MusicBrainzFixRules clamped = rules;
    clamped.lookupCap = MusicBrainzFixRules::clampedLookupCap(rules.lookupCap);
    defaults.setBytes(key, clamped.toJson());
}

} // namespace MusicBrainzFixRulesStore
} // namespace kavro
