/*
 * Stores, checks and describes the rules that say which tags a lookup may fill or correct. One
 * table of flags drives the fingerprint and both JSON directions, so these agree on names and
 * order. Loading falls back to the defaults when the stored bytes are missing or rejected, and the
 * lookup cap is clamped on the way in and on the way out. A second table ties each field family to
 * its texts and its correction flag, and is indexed by the enum value.
 */
#include "LibraryCore/MusicBrainz/MusicBrainzFixRules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {
namespace {

using Flag = bool MusicBrainzFixRules::*;

// The flags in field order, with their JSON keys.
const std::array<std::pair<const char*, Flag>, 13>& flags()
{
    // The order shapes fingerprint() and the names are the stored JSON keys: moving a row changes
    // fingerprints, and renaming a key makes fromJson skip the value saved under the old one.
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
    // Clamps while still 64 bits wide, so a huge cap cannot wrap around in the cast to int.
    return static_cast<int>(std::clamp<qint64>(cap, minimumLookupCap, maximumLookupCap));
}

// Thirteen digits in table order and then the cap, joined by dots. With just fillEmpty on and a
// cap of 50 it reads "1.0.0.0.0.0.0.0.0.0.0.0.0.50".
QString MusicBrainzFixRules::fingerprint() const
{
    QStringList parts;
    for (const auto& [name, flag] : flags())
        parts.append(this->*flag ? QStringLiteral("1") : QStringLiteral("0"));
    parts.append(QString::number(lookupCap));
    return parts.join(u'.');
}

// Leaves out fillEmpty and fetchDetailedCredits, since neither of them replaces a value that is
// already there. A new correct flag must be added here as well as in the table.
bool MusicBrainzFixRules::anyCorrectEnabled() const
{
    return correctTitle || correctArtist || correctAlbum || correctAlbumArtist || correctYear || correctGenre
           || correctTrackNumber || correctDiscNumber || correctCredits || correctLabel || correctISRC;
}

QByteArray MusicBrainzFixRules::toJson() const
{
    QJsonObject object;
    for (const auto& [name, flag] : flags())
        object.insert(QLatin1String(name), this->*flag);
    object.insert(QStringLiteral("lookupCap"), lookupCap);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A missing or null key keeps its default, so JSON saved before a flag existed still loads. A
// value of the wrong type rejects the whole object instead of giving a half-read set of rules;
// unknown keys are ignored.
std::optional<MusicBrainzFixRules> MusicBrainzFixRules::fromJson(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    MusicBrainzFixRules rules;
    for (const auto& [name, flag] : flags()) {
        const QJsonValue value = object.value(QLatin1String(name));
        if (value.isUndefined() || value.isNull())
            continue;
        if (!value.isBool())
            return std::nullopt;
        rules.*flag = value.toBool();
    }
    const QJsonValue cap = object.value(QStringLiteral("lookupCap"));
    if (!cap.isUndefined() && !cap.isNull()) {
        // JSON numbers arrive as doubles, so a whole number is checked for explicitly: 50.0 passes
        // and 50.5 is refused.
        if (!cap.isDouble() || cap.toDouble() != std::trunc(cap.toDouble()))
            return std::nullopt;
        // Converting a double outside the integer's range is undefined behaviour, so the value is
        // bounded as a double first and then brought into the real cap range.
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
    // Works on a copy, so the caller's rules keep their cap even when the saved one is clamped.
    MusicBrainzFixRules clamped = rules;
    clamped.lookupCap = MusicBrainzFixRules::clampedLookupCap(rules.lookupCap);
    defaults.setBytes(key, clamped.toJson());
}

} // namespace MusicBrainzFixRulesStore

namespace MusicBrainzPreferences {

bool isLookupEnabled(const SettingsStore& defaults)
{
    return defaults.boolValue(lookupEnabledKey).value_or(defaultLookupEnabled);
}

QString serviceBaseURL(const SettingsStore& defaults)
{
    // A stored value of nothing but white space counts as unset and gives the default.
    const QString stored = defaults.stringValue(serviceBaseURLKey).value_or(QString()).trimmed();
    return stored.isEmpty() ? defaultServiceBaseURL : stored;
}

QString contact(const SettingsStore& defaults)
{
    const QString stored = defaults.stringValue(contactKey).value_or(QString()).trimmed();
    return stored.isEmpty() ? defaultContact : stored;
}

} // namespace MusicBrainzPreferences

namespace MusicBrainzFieldFamilies {
namespace {

// Ties a family to its raw name, which fromRawValue reads back, its display text and the flag that
// permits correcting it. The texts point to string literals, so they need no owner.
struct FamilyRow {
    MusicBrainzFieldFamily family;
    const char16_t* raw;
    const char16_t* display;
    bool MusicBrainzFixRules::*flag;
};

const std::array<FamilyRow, 11>& rows()
{
    using F = MusicBrainzFieldFamily;
    using R = MusicBrainzFixRules;
    // Rows must stand in the order of the enum's values, because row() uses the value as an index;
    // a row out of place would silently give a family another one's texts and flag.
    static const std::array<FamilyRow, 11> list{{
        {F::title, u"title", u"title", &R::correctTitle},
        {F::artist, u"artist", u"artist", &R::correctArtist},
        {F::album, u"album", u"album", &R::correctAlbum},
        {F::albumArtist, u"albumArtist", u"album artist", &R::correctAlbumArtist},
        {F::year, u"year", u"year / release date", &R::correctYear},
        {F::genre, u"genre", u"genre", &R::correctGenre},
        {F::trackNumber, u"trackNumber", u"track number", &R::correctTrackNumber},
        {F::discNumber, u"discNumber", u"disc / CD", &R::correctDiscNumber},
        {F::credits, u"credits", u"credits", &R::correctCredits},
        {F::label, u"label", u"label", &R::correctLabel},
        {F::isrc, u"isrc", u"ISRC", &R::correctISRC},
    }};
    return list;
}

const FamilyRow& row(MusicBrainzFieldFamily family)
{
    // The index is not range-checked, so family must be one of the listed values.
    return rows()[static_cast<size_t>(family)];
}

} // namespace

const QList<MusicBrainzFieldFamily>& allCases()
{
    // Built from the table on first use and shared afterwards, so the returned reference stays
    // valid and follows the table's order.
    static const QList<MusicBrainzFieldFamily> list = [] {
        QList<MusicBrainzFieldFamily> all;
        for (const FamilyRow& r : rows())
            all.append(r.family);
        return all;
    }();
    return list;
}

QString rawValue(MusicBrainzFieldFamily family)
{
    return QString::fromUtf16(row(family).raw);
}

// The match is exact and case-sensitive: "albumArtist" is found, while "albumartist" and the
// display text "album artist" give nothing.
std::optional<MusicBrainzFieldFamily> fromRawValue(QStringView raw)
{
    for (const FamilyRow& r : rows())
        if (raw == QStringView(r.raw))
            return r.family;
    return std::nullopt;
}

QString displayName(MusicBrainzFieldFamily family)
{
    return QString::fromUtf16(row(family).display);
}

bool isCorrectEnabled(MusicBrainzFieldFamily family, const MusicBrainzFixRules& rules)
{
    // Reads the flag through the member pointer in the table, which spares a switch over the
    // families.
    return rules.*(row(family).flag);
}

} // namespace MusicBrainzFieldFamilies
} // namespace kavro
