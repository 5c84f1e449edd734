/*
 * Turns a JSON icon pack into look-up tables and answers which symbol, if any, a genre gets.
 * Loading runs from file bytes through FilePayload::fromJson to the constructor, which cleans the
 * maps and derives two indexes from the parents. symbolName then asks the vocabulary for the
 * genre's family and tries the tables one after another, the first hit winning. Parent and
 * fragment keys go through GenreVocabulary::normalizeKey both when stored and when looked up, so a
 * change to that function changes what this pack matches.
 */
#include "LibraryCore/Browse/GenreIconPack.h"

#include <algorithm>
#include <cstdio>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include "LibraryCore/Browse/GenreVocabulary.h"
#include "LibraryCore/Model/RecordJson.h"
#include "LibraryCore/Support/Error.h"
#include "LibraryCore/Support/JsonDecodingError.h"
#include "LibraryCore/Support/Text.h"

// Resources of a static library are registered only once someone asks (registering twice is
// harmless); Q_INIT_RESOURCE must be called outside any namespace.
static int registerGenreIconPackResources()
{
    Q_INIT_RESOURCE(LibraryCoreResources);
    // The value has no meaning; it lets a static local in loadFile be initialised by this call,
    // which is what limits it to one run.
    return 0;
}

namespace kavro {

namespace {

// Applies to stored needles and to searched keys alike. A shorter key could not contain any stored
// needle, so rejecting it early loses no match.
constexpr qsizetype kMinimumNeedleLength = 3;

// A pair with a blank symbol counts as absent, so a look-up moves on to its next step instead of
// returning an empty symbol. Case and punctuation of the keys stay, which the last step of
// symbolName depends on.
QHash<QString, QString> sanitized(const QHash<QString, QString>& map)
{
    QHash<QString, QString> clean;
    clean.reserve(map.size());
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QString key = Text::trimmed(it.key());
        const QString value = Text::trimmed(it.value());
        if (!key.isEmpty() && !value.isEmpty())
            clean.insert(key, value);
    }
    return clean;
}

// Here key is the field's name, passed on with the object and each of its values; it is not a key
// of the map. One value that is not a string fails the whole payload.
QHash<QString, QString> stringMap(const QJsonValue& value, QStringView key)
{
    QHash<QString, QString> map;
    const QJsonObject object = RecordJson::asObject(value, key);
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        map.insert(it.key(), RecordJson::asString(it.value(), key));
    return map;
}

} // namespace

const QString GenreIconPack::bundledID = QStringLiteral("bundled-icons");
const QString GenreIconPack::kBundledResourcePath = QStringLiteral(":/kavro/LibraryCore/GenreIconPack.json");

// --- JSON ---

GenreIconPack::FilePayload GenreIconPack::FilePayload::fromJson(const QByteArray& json)
{
    const QJsonObject object = RecordJson::topLevelObject(json);
    FilePayload payload;
    // version, id and parents must be present, although loadFile passes only the three tables on
    // to the constructor. familyKeys and nameTokens may be missing and then stay empty.
    payload.version = RecordJson::asInt64(RecordJson::required(object, u"version"), u"version");
    payload.id = RecordJson::asString(RecordJson::required(object, u"id"), u"id");
    payload.parents = stringMap(RecordJson::required(object, u"parents"), u"parents");
    if (const auto familyKeys = RecordJson::optional(object, u"familyKeys"))
        payload.familyKeys = stringMap(*familyKeys, u"familyKeys");
    if (const auto tokens = RecordJson::optional(object, u"nameTokens")) {
        for (const QJsonValue& token : RecordJson::asArray(*tokens, u"nameTokens")) {
            const QJsonObject tokenObject = RecordJson::asObject(token, u"nameTokens");
            // Array order is kept because the first matching token wins in symbolFromNameTokens.
            payload.nameTokens.append({RecordJson::asString(RecordJson::required(tokenObject, u"contains"), u"contains"),
                                       RecordJson::asString(RecordJson::required(tokenObject, u"symbol"), u"symbol")});
        }
    }
    return payload;
}

// --- Construction ---

GenreIconPack::GenreIconPack(const QHash<QString, QString>& symbolByParent,
                             const QHash<QString, QString>& symbolByFamilyKey, const QList<NameToken>& nameTokens)
    : m_symbolByParent(sanitized(symbolByParent))
    , m_symbolByFamilyKey(sanitized(symbolByFamilyKey))
{
    for (const auto& [fragment, symbol] : nameTokens) {
        // The length is tested after normalising: "Hip-Hop" becomes "hiphop" and is kept, while
        // "R&B" becomes "rb", two characters, and is dropped.
        const QString needle = GenreVocabulary::normalizeKey(fragment);
        const QString cleanSymbol = Text::trimmed(symbol);
        if (needle.size() >= kMinimumNeedleLength && !cleanSymbol.isEmpty())
            m_nameTokens.append({needle, cleanSymbol});
    }
    // Keys walked in a fixed order, so that of two parents alike up to normalisation the same one
    // wins in every process.
    QStringList parents = m_symbolByParent.keys();
    std::sort(parents.begin(), parents.end());
    for (const QString& parent : parents) {
        const QString& symbol = m_symbolByParent[parent];
        // The first parent in sorted order keeps the key: "Hip Hop" sorts before "Hip-Hop", both
        // give "hiphop", and the symbol of "Hip Hop" stays.
        const QString key = GenreVocabulary::normalizeKey(parent);
        if (!key.isEmpty() && !m_parentSymbolByNormalizedKey.contains(key))
            m_parentSymbolByNormalizedKey.insert(key, symbol);
        // "Rock/Indie" is filed above under "rockindie" and here also under "rock". The set merges
        // equal symbols, so its size later tells whether all parents with that head agree. A key
        // of slashes alone has no parts and adds nothing.
        if (parent.contains(u'/')) {
            const QStringList parts = parent.split(u'/', Qt::SkipEmptyParts);
            const QString head = parts.isEmpty() ? QString() : GenreVocabulary::normalizeKey(parts.first());
            if (!head.isEmpty())
                m_slashParentSymbolsByHeadKey[head].insert(symbol);
        }
    }
}

// --- Loading ---

const GenreIconPack& GenreIconPack::shared()
{
    // Function-local static: built exactly once even when first reached from several threads.
    static const GenreIconPack pack = loadOrEmpty(kBundledResourcePath);
    // A failed load is not retried: the empty pack from loadOrEmpty stays the shared one until the
    // process ends.
    return pack;
}

GenreIconPack GenreIconPack::loadBundled()
{
    return loadFile(kBundledResourcePath);
}

GenreIconPack GenreIconPack::loadFile(const QString& path)
{
    // Has to run before the file is looked for, since a ":/" path resolves only once its resource
    // is registered.
    [[maybe_unused]] static const int registered = registerGenreIconPackResources();
    QFile file(path);
    if (!file.exists())
        throw Error(QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened because there is no such file.")
                        .arg(QFileInfo(path).fileName()));
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened: %2")
                        .arg(QFileInfo(path).fileName(), file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll returns whatever bytes it got and cannot report a failure itself, so a read cut
    // short is caught here before the decoder sees partial JSON.
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("The file \u201c%1\u201d couldn\u2019t be read: %2")
                        .arg(QFileInfo(path).fileName(), file.errorString()));
    const FilePayload payload = FilePayload::fromJson(bytes);
    return GenreIconPack(payload.parents, payload.familyKeys, payload.nameTokens);
}

GenreIconPack GenreIconPack::loadOrEmpty(const QString& path)
{
    try {
        return loadFile(path);
    } catch (const std::exception& error) {
        const QByteArray line = QByteArrayLiteral("GenreIconPack: failed to load bundled resource \u2014 ")
            + QByteArray(error.what()) + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    }
    return GenreIconPack();
}

// --- Look-ups ---

std::optional<QString> GenreIconPack::symbolMatchingParentLabel(QStringView label) const
{
    const QString key = GenreVocabulary::normalizeKey(label);
    if (key.isEmpty())
        return std::nullopt;
    // A parent named exactly like the label decides alone; the slash parents are consulted only
    // when there is none.
    if (const auto exact = m_parentSymbolByNormalizedKey.constFind(key); exact != m_parentSymbolByNormalizedKey.constEnd())
        return *exact;
    // "Rock/Indie" and "Rock/Alternative" speak for "Rock" only when they agree on one symbol.
    const auto candidates = m_slashParentSymbolsByHeadKey.constFind(key);
    if (candidates != m_slashParentSymbolsByHeadKey.constEnd() && candidates->size() == 1)
        return *candidates->constBegin();
    return std::nullopt;
}

std::optional<QString> GenreIconPack::symbolFromNameTokens(QStringView genre) const
{
    const QString key = GenreVocabulary::normalizeKey(genre);
    if (key.size() < kMinimumNeedleLength)
        return std::nullopt;
    // Keys hold no spaces, so a needle can match across a word gap: "Pop Rap" is searched as
    // "poprap", which contains "pra". A specific needle has to stand before a general one, as
    // "deephouse" after "house" would not be reached.
    for (const auto& [needle, symbol] : m_nameTokens) {
        if (key.contains(needle))
            return symbol;
    }
    return std::nullopt;
}

std::optional<QString> GenreIconPack::symbolName(QStringView indexedGenre, const GenreVocabulary& vocabulary) const
{
    const auto family = vocabulary.familyKey(indexedGenre);
    // Without a family there is no canonical name or parent to try, so only the label's own text
    // is left.
    if (!family) {
        if (auto symbol = symbolMatchingParentLabel(indexedGenre))
            return symbol;
        return symbolFromNameTokens(indexedGenre);
    }
    // Family keys of the pack are trimmed but not normalised, so the file has to hold them in the
    // vocabulary's form, "hiphop" rather than "Hip-Hop".
    if (const auto it = m_symbolByFamilyKey.constFind(*family); it != m_symbolByFamilyKey.constEnd())
        return *it;
    const QString canonical = vocabulary.bundledCanonical(indexedGenre).value_or(QString());
    // Whole-name matches on both spellings come before fragments of either, so a fragment of the
    // canonical name cannot beat a parent named like the label itself. An empty canonical matches
    // nothing in either helper.
    if (auto symbol = symbolMatchingParentLabel(canonical))
        return symbol;
    if (auto symbol = symbolMatchingParentLabel(indexedGenre))
        return symbol;
    if (auto symbol = symbolFromNameTokens(canonical))
        return symbol;
    if (auto symbol = symbolFromNameTokens(indexedGenre))
        return symbol;
    // The vocabulary's parent label is looked up as written, not normalised.
    if (const auto parent = vocabulary.parentLabel(indexedGenre)) {
        // The vocabulary's parent text and the pack's key must therefore agree in case and
        // punctuation: "Hip-Hop" does not find "Hip Hop" here.
        if (const auto it = m_symbolByParent.constFind(*parent); it != m_symbolByParent.constEnd())
            return *it;
    }
    return std::nullopt;
}

} // namespace kavro
