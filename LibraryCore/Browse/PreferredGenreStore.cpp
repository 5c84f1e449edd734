/*
 * Keeps one chosen spelling per genre family and converts that map to and from the JSON bytes held
 * in the settings. Registering goes from a family member through its normalised key to the
 * vocabulary's family key, under which the spelling is stored. indexedGenreTags goes the other
 * way, from a browse label to the family that stores it and on to that family's spellings. Changes
 * stay in the object until save is called.
 */
#include "LibraryCore/Browse/PreferredGenreStore.h"

#include <algorithm>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "LibraryCore/Browse/GenreVocabulary.h"
#include "LibraryCore/Support/Collation.h"
#include "LibraryCore/Support/JsonDecodingError.h"
#include "LibraryCore/Support/JsonWriter.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

namespace {
const QString kPreferredLabelsMember = QStringLiteral("preferredLabelByFamilyKey");
}

const QString PreferredGenreStore::userDefaultsKey = QStringLiteral("preferredGenreLabelsByFamilyKey");

PreferredGenreStore PreferredGenreStore::load()
{
    return load(SettingsStore::standard());
}

PreferredGenreStore PreferredGenreStore::load(const SettingsStore& settings)
{
    const std::optional<QByteArray> stored = settings.bytesValue(userDefaultsKey);
    if (!stored)
        return {};
    try {
        return fromJson(*stored);
    } catch (const JsonDecodingError&) {
        // Only a decoding failure becomes an empty store; other exceptions pass through. Saving
        // that empty store replaces the unreadable bytes.
        return {};
    }
}

void PreferredGenreStore::save() const
{
    save(SettingsStore::standard());
}

void PreferredGenreStore::save(SettingsStore& settings) const
{
    settings.setBytes(userDefaultsKey, toJson());
}

QByteArray PreferredGenreStore::toJson() const
{
    // Family keys in order, so an unchanged store writes the same bytes.
    QStringList keys = preferredLabelByFamilyKey.keys();
    // QHash returns keys in an arbitrary order that can differ between runs, so equal stores could
    // otherwise produce different bytes.
    std::sort(keys.begin(), keys.end());
    JsonWriter writer;
    writer.beginObject().key(kPreferredLabelsMember).beginObject();
    for (const QString& key : keys)
        writer.key(key).value(preferredLabelByFamilyKey.value(key));
    writer.endObject().endObject();
    return writer.take();
}

PreferredGenreStore PreferredGenreStore::fromJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw JsonDecodingError(QStringLiteral("Preferred genre labels are not a JSON object"));
    const QJsonValue labels = document.object().value(kPreferredLabelsMember);
    // A missing member reads as an undefined value, so it fails here just like one of the wrong
    // type.
    if (!labels.isObject())
        throw JsonDecodingError(QStringLiteral("Preferred genre labels lack the %1 object").arg(kPreferredLabelsMember));
    PreferredGenreStore store;
    const QJsonObject object = labels.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // One bad value rejects the whole input: {"a":"X","b":1} under the member throws, and load
        // then returns an empty store, not one holding just "a".
        if (!it.value().isString())
            throw JsonDecodingError(QStringLiteral("Preferred genre label of %1 is not a string").arg(it.key()));
        store.preferredLabelByFamilyKey.insert(it.key(), it.value().toString());
    }
    return store;
}

bool PreferredGenreStore::registerPreferredSpelling(const QString& spelling, const QString& familyMember,
                                                    const GenreVocabulary& vocabulary)
{
    const QString label = Text::trimmed(spelling);
    if (label.isEmpty())
        return false;
    // The family comes from familyMember, not from the spelling, so a spelling the vocabulary does
    // not list can still be kept.
    const QString key = GenreVocabulary::normalizeKey(familyMember);
    if (key.isEmpty())
        return false;
    const auto family = vocabulary.familyKeyByNormalizedToken().constFind(key);
    // The iterator is compared with the end from a second call, so both calls must refer to the
    // same container.
    if (family == vocabulary.familyKeyByNormalizedToken().cend())
        return false;
    // A family holds one label, so a later registration replaces the earlier one.
    preferredLabelByFamilyKey.insert(*family, label);
    return true;
}

std::optional<QString> PreferredGenreStore::preferredLabel(const QString& familyKey) const
{
    const auto found = preferredLabelByFamilyKey.constFind(familyKey);
    if (found == preferredLabelByFamilyKey.cend())
        return std::nullopt;
    return *found;
}

std::optional<QString> PreferredGenreStore::preferredLabelForIndexedGenre(QStringView indexedGenre,
                                                                          const GenreVocabulary& vocabulary) const
{
    const std::optional<QString> family = vocabulary.familyKey(indexedGenre);
    // None has two causes here: the genre belongs to no family, or its family has no stored
    // spelling.
    return family ? preferredLabel(*family) : std::nullopt;
}

bool PreferredGenreStore::matchesPreferredIndexedGenre(QStringView genre, const QString& familyKey) const
{
    const std::optional<QString> stored = preferredLabel(familyKey);
    return stored && GenreVocabulary::displayGenreMatches(genre, *stored);
}

std::optional<QStringList> PreferredGenreStore::indexedGenreTags(const QString& preferredBrowseLabel,
                                                                 const GenreVocabulary& vocabulary) const
{
    const QString key = GenreVocabulary::normalizeKey(preferredBrowseLabel);
    if (key.isEmpty())
        return std::nullopt;
    std::optional<QString> family;
    for (auto it = preferredLabelByFamilyKey.cbegin(); it != preferredLabelByFamilyKey.cend(); ++it) {
        // The hash has no useful order, so the scan covers the whole map and keeps the smallest
        // matching key. If "b" and "a" both store the label, the result is "a" whichever is
        // visited first. Comparing keys first also avoids normalising labels that could not win.
        if ((!family || it.key() < *family) && GenreVocabulary::normalizeKey(it.value()) == key)
            family = it.key();
    }
    if (!family)
        return std::nullopt;
    const QSet<QString> spellings = vocabulary.displayStrings(*family);
    // This returns the label as the caller wrote it, which may differ from the stored spelling
    // that matched by normalised key.
    if (spellings.isEmpty())
        return QStringList{preferredBrowseLabel};
    QStringList tags(spellings.cbegin(), spellings.cend());
    // The kept spelling itself, when the vocabulary does not list it, is one of the family's tags.
    if (const QString kept = preferredLabelByFamilyKey.value(*family); !spellings.contains(kept) && vocabulary.familyKey(kept) == family)
        tags.append(kept);
    const QCollator collator = Collation::localizedCaseInsensitive();
    std::sort(tags.begin(), tags.end(), [&](const QString& a, const QString& b) {
        const int order = collator.compare(a, b);
        // Spellings the collator treats as equal, such as "Hip Hop" and "hip hop", fall back to
        // code units, which puts the capital first. Without this their order would depend on the
        // set's iteration order, since std::sort is not stable.
        return order != 0 ? order < 0 : a < b;
    });
    return tags;
}

} // namespace kavro
