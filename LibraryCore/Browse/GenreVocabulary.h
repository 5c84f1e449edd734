// The genre vocabulary: groups the many spellings of one genre ("Hip-Hop", "Hip Hop", "hiphop")
// into a family with a canonical spelling and an optional parent genre. An immutable value;
// the shared one is read once from the bundled resource and may be read from any thread.
#pragma once

#include <optional>
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace kavro {

class JsonWriter;

class GenreVocabulary {
public:
    // One genre of the resource file.
    struct Entry {
        QString canonical;
        QStringList aliases;
        std::optional<QString> parent;

        // Throws JsonDecodingError when a required key is missing or has the wrong type.
        static Entry fromJson(const QJsonObject& object);
        // Keys in the order canonical, aliases, parent; parent left out when absent.
        void writeJson(JsonWriter& writer) const;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // The top-level object of the resource file.
    struct FilePayload {
        qint64 version = 1;
        QList<Entry> entries;

        // Throws JsonDecodingError when the text is not JSON of this form.
        static FilePayload fromJson(const QByteArray& json);
        QByteArray toJson() const;

        friend bool operator==(const FilePayload&, const FilePayload&) = default;
    };

    // Where the shared vocabulary is read from (embedded in the library).
    static const QString kBundledResourcePath;

    GenreVocabulary() = default;
    explicit GenreVocabulary(const QList<Entry>& entries);

    // The process-wide vocabulary, built once on first use from the bundled resource.
    static const GenreVocabulary& shared();
    // Reads a vocabulary file. On any failure writes one line to standard error and gives the
    // empty vocabulary; never throws. shared() is this applied to kBundledResourcePath.
    static GenreVocabulary load(const QString& path);

    // Trimmed, diacritics and case folded, only letters, marks and numbers kept; may be empty.
    static QString normalizeKey(QStringView text);
    // Trimmed, diacritic-folded and compared ignoring case; punctuation and inner spaces count.
    static bool displayGenreMatches(QStringView a, QStringView b);

    std::optional<QString> familyKey(QStringView indexedGenre) const;
    std::optional<QString> bundledCanonical(QStringView indexedGenre) const;
    std::optional<QString> parentLabel(QStringView indexedGenre) const;
    // Takes a family key as it is (not normalised); empty set when unknown.
    QSet<QString> displayStrings(QStringView familyKey) const;
    bool isKnownGenreLabel(QStringView text) const;
    bool isBundledCanonicalSpelling(QStringView text) const;
    // The spelling an indexed genre tag should be changed to, or none. The map is the preferred
    // genre store's spellings by family key; a preferred spelling wins over the canonical one.
    std::optional<QString> suggestedGenreLabel(QStringView indexedGenre,
                                               const QHash<QString, QString>& preferredLabelByFamilyKey) const;

    const QHash<QString, QString>& familyKeyByNormalizedToken() const noexcept { return m_familyKeyByNormalizedToken; }
    const QHash<QString, QString>& canonicalByFamilyKey() const noexcept { return m_canonicalByFamilyKey; }
    const QHash<QString, QSet<QString>>& displayStringsByFamilyKey() const noexcept { return m_displayStringsByFamilyKey; }
    const QHash<QString, QString>& parentByFamilyKey() const noexcept { return m_parentByFamilyKey; }

    friend bool operator==(const GenreVocabulary&, const GenreVocabulary&) = default;

private:
    QHash<QString, QString> m_familyKeyByNormalizedToken;
    QHash<QString, QString> m_canonicalByFamilyKey;
    QHash<QString, QSet<QString>> m_displayStringsByFamilyKey;
    QHash<QString, QString> m_parentByFamilyKey;
};

} // namespace kavro
