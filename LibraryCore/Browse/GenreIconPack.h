// The genre icon pack: which symbol a genre tile shows instead of its generated pattern. A genre
// finds its symbol through its vocabulary family, its parent genre, or a fragment of its name.
// An immutable value; the shared one is read once from the bundled resource, any thread.
#pragma once

#include <optional>
#include <utility>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

namespace kavro {

class GenreVocabulary;

class GenreIconPack {
public:
    using NameToken = std::pair<QString, QString>; // (needle, symbol)

    // The top-level object of the resource file.
    struct FilePayload {
        qint64 version = 1;
        QString id;
        QHash<QString, QString> parents;
        QHash<QString, QString> familyKeys;
        QList<NameToken> nameTokens; // (contains, symbol) as written

        // Throws JsonDecodingError when the text is not JSON of this form.
        static FilePayload fromJson(const QByteArray& json);
    };

    // The identifier of the pack shipped with the library (the resource's own id is not compared).
    static const QString bundledID;
    static const QString kBundledResourcePath;

    GenreIconPack() = default;
    // Keys and symbols trimmed, empty pairs dropped; name tokens normalised, kept in order only with
    // a needle of three characters or more and a symbol.
    GenreIconPack(const QHash<QString, QString>& symbolByParent, const QHash<QString, QString>& symbolByFamilyKey,
                  const QList<NameToken>& nameTokens);

    // The process-wide pack, built once on first use; empty (one line on standard error) when the
    // bundled resource is missing or broken.
    static const GenreIconPack& shared();
    // Reads and decodes the bundled resource; throws the error of the failing step.
    static GenreIconPack loadBundled();
    // Reads a pack file; throws the error of the failing step.
    static GenreIconPack loadFile(const QString& path);
    // loadFile, but a failure writes one line to standard error and gives the empty pack.
    static GenreIconPack loadOrEmpty(const QString& path);

    std::optional<QString> symbolName(QStringView indexedGenre, const GenreVocabulary& vocabulary) const;

    const QHash<QString, QString>& symbolByParent() const noexcept { return m_symbolByParent; }
    const QHash<QString, QString>& symbolByFamilyKey() const noexcept { return m_symbolByFamilyKey; }
    const QList<NameToken>& nameTokens() const noexcept { return m_nameTokens; }

    friend bool operator==(const GenreIconPack& a, const GenreIconPack& b)
    {
        return a.m_symbolByParent == b.m_symbolByParent && a.m_symbolByFamilyKey == b.m_symbolByFamilyKey
            && a.m_nameTokens == b.m_nameTokens;
    }

private:
    std::optional<QString> symbolMatchingParentLabel(QStringView label) const;
    std::optional<QString> symbolFromNameTokens(QStringView genre) const;

    QHash<QString, QString> m_symbolByParent;
    QHash<QString, QString> m_symbolByFamilyKey;
    QList<NameToken> m_nameTokens;
    // Built once from the parents so a look-up needs no walk over them: the normalised parent key,
    // and the distinct symbols of the "Head/…" keys under the normalised head.
    QHash<QString, QString> m_parentSymbolByNormalizedKey;
    QHash<QString, QSet<QString>> m_slashParentSymbolsByHeadKey;
};

} // namespace kavro
