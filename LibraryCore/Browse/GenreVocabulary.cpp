/*
 * Maps the many spellings of a genre to one family and suggests the label to use for it. load
 * decodes the JSON entries and hands them to the constructor, which fills four hashes tied
 * together by the family key, the normalised canonical name. Look-ups that take a label start with
 * familyKey and read the other hashes with its result. Two comparisons serve different ends:
 * normalizeKey ignores spaces and punctuation to find the family, while displayGenreMatches keeps
 * them to decide whether two labels look the same.
 */
#include "LibraryCore/Browse/GenreVocabulary.h"

#include <cstdio>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include "LibraryCore/Model/RecordJson.h"
#include "LibraryCore/Support/JsonDecodingError.h"
#include "LibraryCore/Support/JsonWriter.h"
#include "LibraryCore/Support/Text.h"

// Resources of a static library are registered only once someone asks; Q_INIT_RESOURCE
// must be called outside any namespace.
static int registerLibraryCoreResources()
{
    Q_INIT_RESOURCE(LibraryCoreResources);
    return 0;
}

static void initLibraryCoreResources()
{
    // The initialiser runs once even if several threads call load together; later calls pass
    // straight through.
    [[maybe_unused]] static const int registered = registerLibraryCoreResources();
}

namespace kavro {

namespace {

// Spaces inside the text and punctuation stay, so "Hip-Hop" and "hip hop" differ here although
// normalizeKey gives "hiphop" for both.
QString diacriticFolded(QStringView text)
{
    // Case is folded as well: the display match compares ignoring case.
    return Text::foldCaseAndDiacritics(Text::trimmed(text));
}

} // namespace

const QString GenreVocabulary::kBundledResourcePath = QStringLiteral(":/kavro/LibraryCore/GenreVocabulary.json");

// --- JSON ---

GenreVocabulary::Entry GenreVocabulary::Entry::fromJson(const QJsonObject& object)
{
    Entry entry;
    entry.canonical = RecordJson::asString(RecordJson::required(object, u"canonical"), u"canonical");
    // The aliases array must be present even when it is empty; only parent may be left out.
    const QJsonArray aliases = RecordJson::asArray(RecordJson::required(object, u"aliases"), u"aliases");
    for (const QJsonValue& alias : aliases)
        entry.aliases.append(RecordJson::asString(alias, u"aliases"));
    if (const auto parent = RecordJson::optional(object, u"parent"))
        entry.parent = RecordJson::asString(*parent, u"parent");
    return entry;
}

void GenreVocabulary::Entry::writeJson(JsonWriter& writer) const
{
    writer.beginObject();
    writer.key(u"canonical").value(canonical);
    writer.key(u"aliases").beginArray();
    for (const QString& alias : aliases)
        writer.value(alias);
    writer.endArray();
    // Left out rather than written as null or blank, so reading the entry back again gives no
    // parent.
    if (parent)
        writer.key(u"parent").value(*parent);
    writer.endObject();
}

GenreVocabulary::FilePayload GenreVocabulary::FilePayload::fromJson(const QByteArray& json)
{
    const QJsonObject object = RecordJson::topLevelObject(json);
    FilePayload payload;
    payload.version = RecordJson::asInt64(RecordJson::required(object, u"version"), u"version");
    const QJsonArray entries = RecordJson::asArray(RecordJson::required(object, u"entries"), u"entries");
    payload.entries.reserve(entries.size());
    // One malformed entry throws and rejects the whole payload; entries are not skipped one by
    // one.
    for (const QJsonValue& entry : entries)
        payload.entries.append(Entry::fromJson(RecordJson::asObject(entry, u"entries")));
    return payload;
}

QByteArray GenreVocabulary::FilePayload::toJson() const
{
    JsonWriter writer;
    writer.beginObject();
    writer.key(u"version").value(version);
    writer.key(u"entries").beginArray();
    for (const Entry& entry : entries)
        entry.writeJson(writer);
    writer.endArray();
    writer.endObject();
    return writer.take();
}

// --- Loading ---

const GenreVocabulary& GenreVocabulary::shared()
{
    // Function-local static: built exactly once even when first reached from several threads.
    static const GenreVocabulary vocabulary = load(kBundledResourcePath);
    // The result of the first load stays for the life of the process, also when that load failed
    // and left the vocabulary empty.
    return vocabulary;
}

// Failures end here: a standard exception from opening, reading or decoding becomes one line on
// standard error and an empty vocabulary, in which no label is known and none is suggested.
GenreVocabulary GenreVocabulary::load(const QString& path)
{
    // Must come before the existence check, because a bundled ":/" path cannot be found until its
    // resource is registered.
    initLibraryCoreResources();
    try {
        QFile file(path);
        if (!file.exists())
            throw Error(QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened because there is no such file.")
                            .arg(QFileInfo(path).fileName()));
        if (!file.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened: %2")
                            .arg(QFileInfo(path).fileName(), file.errorString()));
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw Error(QStringLiteral("The file \u201c%1\u201d couldn\u2019t be read: %2")
                            .arg(QFileInfo(path).fileName(), file.errorString()));
        return GenreVocabulary(FilePayload::fromJson(bytes).entries);
    } catch (const std::exception& error) {
        const QByteArray line = QByteArrayLiteral("GenreVocabulary: failed to load bundled resource \u2014 ")
            + QByteArray(error.what()) + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    }
    return GenreVocabulary();
}

// --- Keys and matching ---

QString GenreVocabulary::normalizeKey(QStringView text)
{
    // Lower-cased, not case-folded: "Straßenmusik" keys as "straßenmusik".
    const QString folded = Text::lowercased(Text::foldDiacritics(Text::trimmed(text)));
    QString key;
    key.reserve(folded.size());
    // Walks whole code points, because a letter outside the basic plane is stored as two
    // surrogates, neither of which counts as a letter alone; taken one by one, both would be
    // dropped.
    for (const char32_t scalar : folded.toUcs4()) {
        // "Drum & Bass" becomes "drumbass", while "Drum 'n' Bass" becomes "drumnbass" and so needs
        // an alias to join the same family. Marks left after folding are kept, since scripts such
        // as Devanagari write vowels with them. Text with no letter, digit or mark gives an empty
        // key, which callers treat as no genre.
        if (QChar::isLetterOrNumber(scalar) || QChar::isMark(scalar)) {
            if (QChar::requiresSurrogates(scalar)) {
                key.append(QChar(QChar::highSurrogate(scalar)));
                key.append(QChar(QChar::lowSurrogate(scalar)));
            } else {
                key.append(QChar(char16_t(scalar)));
            }
        }
    }
    return key;
}

bool GenreVocabulary::displayGenreMatches(QStringView a, QStringView b)
{
    return diacriticFolded(a) == diacriticFolded(b);
}

// --- Index construction ---

GenreVocabulary::GenreVocabulary(const QList<Entry>& entries)
{
    // Canonical names of all entries are gathered before any alias is indexed, so the check below
    // also sees families that come later in the list.
    QStringList canonicals;
    canonicals.reserve(entries.size());
    for (const Entry& entry : entries)
        canonicals.append(entry.canonical);
    // Folded once here rather than per alias: the display match compares these forms.
    QStringList foldedCanonicals;
    foldedCanonicals.reserve(canonicals.size());
    for (const QString& canonical : canonicals)
        foldedCanonicals.append(diacriticFolded(canonical));

    for (const Entry& entry : entries) {
        // An entry whose canonical name gives an empty key is skipped with all its aliases, as no
        // look-up could reach it.
        const QString family = normalizeKey(entry.canonical);
        if (family.isEmpty())
            continue;
        // When two entries share a family key, the later canonical name replaces the earlier one,
        // and a later parent does so only if it is not blank. Display strings are added together
        // instead.
        m_canonicalByFamilyKey.insert(family, entry.canonical);
        if (entry.parent) {
            const QString parent = Text::trimmed(*entry.parent);
            if (!parent.isEmpty())
                m_parentByFamilyKey.insert(family, parent);
        }
        QSet<QString> display = m_displayStringsByFamilyKey.value(family);
        display.insert(entry.canonical);
        const QString ownFolded = diacriticFolded(entry.canonical);
        for (const QString& rawAlias : entry.aliases) {
            const QString alias = Text::trimmed(rawAlias);
            if (alias.isEmpty())
                continue;
            // foldedCanonicals holds this entry's own name too, so that is tested first: "techno"
            // under "Techno" stays as a further display string. "Trance" listed under "Techno" is
            // dropped when another entry has "Trance" as its canonical name.
            const QString foldedAlias = diacriticFolded(alias);
            // An alias never takes over another family's canonical spelling.
            if (foldedAlias != ownFolded && foldedCanonicals.contains(foldedAlias))
                continue;
            display.insert(alias);
            // An alias of symbols only has no token: it remains a display string but leads to no
            // family. If two entries give the same token through aliases, the later one keeps it.
            const QString token = normalizeKey(alias);
            if (!token.isEmpty())
                m_familyKeyByNormalizedToken.insert(token, family);
        }
        // Written after the entry's aliases, so the family's own key points to itself and replaces
        // what an alias of an earlier entry had filed under it.
        m_familyKeyByNormalizedToken.insert(family, family);
        m_displayStringsByFamilyKey.insert(family, display);
    }
}

// --- Lookups ---

std::optional<QString> GenreVocabulary::familyKey(QStringView indexedGenre) const
{
    const QString key = normalizeKey(indexedGenre);
    // Blank text and unknown genres both end as no value, so callers cannot tell them apart.
    if (key.isEmpty())
        return std::nullopt;
    const auto it = m_familyKeyByNormalizedToken.constFind(key);
    if (it == m_familyKeyByNormalizedToken.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> GenreVocabulary::bundledCanonical(QStringView indexedGenre) const
{
    const auto family = familyKey(indexedGenre);
    if (!family)
        return std::nullopt;
    const auto it = m_canonicalByFamilyKey.constFind(*family);
    if (it == m_canonicalByFamilyKey.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> GenreVocabulary::parentLabel(QStringView indexedGenre) const
{
    const auto family = familyKey(indexedGenre);
    if (!family)
        return std::nullopt;
    // No value can mean an unknown genre or a known family without a parent.
    const auto it = m_parentByFamilyKey.constFind(*family);
    if (it == m_parentByFamilyKey.constEnd())
        return std::nullopt;
    return *it;
}

QSet<QString> GenreVocabulary::displayStrings(QStringView familyKey) const
{
    // Expects a family key, not a label: "hiphop" finds its set, "Hip-Hop" gives an empty one.
    return m_displayStringsByFamilyKey.value(familyKey.toString());
}

bool GenreVocabulary::isKnownGenreLabel(QStringView text) const
{
    return familyKey(text).has_value();
}

bool GenreVocabulary::isBundledCanonicalSpelling(QStringView text) const
{
    const auto canonical = bundledCanonical(text);
    // An alias such as "Tekno" resolves to "Techno" but does not look like it, so it is known
    // without being the canonical spelling.
    return canonical && displayGenreMatches(text, *canonical);
}

std::optional<QString> GenreVocabulary::suggestedGenreLabel(
    QStringView indexedGenre, const QHash<QString, QString>& preferredLabelByFamilyKey) const
{
    const auto family = familyKey(indexedGenre);
    if (!family)
        return std::nullopt;
    // The caller's map has to be keyed by family key, as familyKey returns it, not by label.
    const auto preferred = preferredLabelByFamilyKey.constFind(*family);
    if (isBundledCanonicalSpelling(indexedGenre)) {
        // A canonical spelling is left alone unless the caller prefers a label that looks
        // different.
        if (preferred == preferredLabelByFamilyKey.constEnd() || displayGenreMatches(indexedGenre, *preferred))
            return std::nullopt;
        return *preferred;
    }
    QString target;
    // The preferred label goes before the canonical one. With canonical "Hip-Hop", the label "hip
    // hop" is offered "Hip-Hop"; if "Rap" is preferred for "hiphop", both spellings are offered
    // "Rap".
    if (preferred != preferredLabelByFamilyKey.constEnd()) {
        target = *preferred;
    } else {
        const auto canonical = m_canonicalByFamilyKey.constFind(*family);
        if (canonical == m_canonicalByFamilyKey.constEnd())
            return std::nullopt;
        target = *canonical;
    }
    // Differences in case, accents or outer spaces alone bring no suggestion, so "techno" is not
    // told to become "Techno".
    if (target.isEmpty() || displayGenreMatches(indexedGenre, target))
        return std::nullopt;
    return target;
}

} // namespace kavro
