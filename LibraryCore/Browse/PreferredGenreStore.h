// The user's preferred spelling per genre family ("Hip-Hop" rather than the vocabulary's "Hip Hop"),
// kept in the settings store. Browse merges a family's spellings into one tile under it and turns
// that tile back into the family's indexed spellings. A plain value, never saved implicitly: callers
// load a copy, change it and save it. Any thread (the settings store is thread-safe).
#pragma once

#include <optional>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace kavro {

class GenreVocabulary;
class SettingsStore;

class PreferredGenreStore {
public:
    // Bytes holding {"preferredLabelByFamilyKey":{family key: spelling, ...}}.
    static const QString userDefaultsKey;

    // Family key of the vocabulary to the spelling, trimmed but otherwise as the user's source had it.
    QHash<QString, QString> preferredLabelByFamilyKey;

    PreferredGenreStore() = default;
    explicit PreferredGenreStore(QHash<QString, QString> labels) : preferredLabelByFamilyKey(std::move(labels)) {}

    // The stored store; empty when nothing is stored or the bytes are not of the stored form (they
    // are left as they are).
    static PreferredGenreStore load();
    static PreferredGenreStore load(const SettingsStore& settings);
    // Replaces the stored value.
    void save() const;
    void save(SettingsStore& settings) const;

    QByteArray toJson() const;
    // Throws JsonDecodingError when the bytes are not of the stored form.
    static PreferredGenreStore fromJson(const QByteArray& json);

    // Stores the trimmed spelling for the family of familyMember. False, changing nothing, when the
    // spelling is blank or the member names no family of the vocabulary.
    bool registerPreferredSpelling(const QString& spelling, const QString& familyMember, const GenreVocabulary& vocabulary);

    std::optional<QString> preferredLabel(const QString& familyKey) const;
    std::optional<QString> preferredLabelForIndexedGenre(QStringView indexedGenre, const GenreVocabulary& vocabulary) const;
    // False when nothing is stored for the family; else whether the genre displays as the stored spelling.
    bool matchesPreferredIndexedGenre(QStringView genre, const QString& familyKey) const;

    // The indexed spellings a preferred browse label stands for: the family's display spellings in
    // the user's locale order (case-insensitive; equal ones by code units), or the label alone when
    // the vocabulary lists none. None when the label is no stored preferred spelling. Labels match
    // by normalised key; when several families store such a spelling the smallest family key wins.
    std::optional<QStringList> indexedGenreTags(const QString& preferredBrowseLabel, const GenreVocabulary& vocabulary) const;

    friend bool operator==(const PreferredGenreStore&, const PreferredGenreStore&) = default;
};

} // namespace kavro
