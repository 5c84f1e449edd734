/*
 * Tests how a genre name is turned into an icon symbol, and how the tables behind that are cleaned
 * and loaded. A pack holds symbols by parent, by family key and by name token, and a lookup
 * combines them with a genre vocabulary that supplies family keys and parents. The first tests
 * build small packs and a small vocabulary by hand to pin down which table wins. The later ones
 * load JSON files, where a bad file must yield an empty pack and one line on stderr, and finally
 * check the shipped pack against the shipped vocabulary.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "LibraryCore/Browse/GenreIconPack.h"
#include "LibraryCore/Browse/GenreVocabulary.h"

using kavro::GenreIconPack;
using kavro::GenreVocabulary;

namespace {

using Map = QHash<QString, QString>;
using Tokens = QList<GenreIconPack::NameToken>;

const QString kPackFailurePrefix = QStringLiteral("GenreIconPack: failed to load bundled resource \u2014 ");

// Each entry gives a name, its other spellings and its parent's label. A parent need not be an
// entry itself: "Electronic", "Alt Rock" and "Indie Pop" occur only as labels.
GenreVocabulary vocabulary()
{
    using Entry = GenreVocabulary::Entry;
    return GenreVocabulary({
        Entry{QStringLiteral("Rock"), {}, std::nullopt},
        Entry{QStringLiteral("Indie Rock"), {QStringLiteral("Indie-Rock")}, QStringLiteral("Rock")},
        Entry{QStringLiteral("Deep House"), {}, QStringLiteral("Electronic")},
        Entry{QStringLiteral("Shoegaze"), {}, QStringLiteral("Alt Rock")},
        Entry{QStringLiteral("Dream Pop"), {}, QStringLiteral("Indie Pop")},
    });
}

} // namespace

TEST(GenreIconPackTest, CleaningTrimsDropsBlanksAndShortTokensAndKeepsTokenOrder)
{
    // Each table mixes usable rows with rows that must vanish: a blank key, a blank or null
    // symbol, a token of two letters, and "&", which has no letters to match on.
    const GenreIconPack pack(
        Map{{QStringLiteral(" Rock \n"), QStringLiteral(" guitars ")}, {QStringLiteral("  "), QStringLiteral("x")},
            {QStringLiteral("Jazz"), QStringLiteral(" \t")}},
        Map{{QStringLiteral("hiphop "), QStringLiteral("music.mic")}, {QStringLiteral("soul"), QString()}},
        Tokens{{QStringLiteral("Deep-House"), QStringLiteral(" headphones ")},
               {QStringLiteral("DJ"), QStringLiteral("x")},
               {QStringLiteral("&"), QStringLiteral("x")},
               {QStringLiteral("metal"), QStringLiteral("  ")},
               {QStringLiteral("House"), QStringLiteral("house")}});
    // Parent keys are trimmed but keep their case and punctuation, which the exact match on a
    // vocabulary's parent label relies on.
    EXPECT_EQ(pack.symbolByParent(), (Map{{QStringLiteral("Rock"), QStringLiteral("guitars")}}));
    EXPECT_EQ(pack.symbolByFamilyKey(), (Map{{QStringLiteral("hiphop"), QStringLiteral("music.mic")}}));
    // Tokens are normalised as well, so "Deep-House" becomes "deephouse". Their order must survive
    // cleaning because the first match wins.
    EXPECT_EQ(pack.nameTokens(), (Tokens{{QStringLiteral("deephouse"), QStringLiteral("headphones")},
                                         {QStringLiteral("house"), QStringLiteral("house")}}));
}

TEST(GenreIconPackTest, SymbolOfAGenre)
{
    const GenreVocabulary v = vocabulary();
    // The tables overlap on purpose, so several could answer for one genre. "Deep House" contains
    // both house tokens, and "Shoegaze" matches a token while its parent resembles the "ALT ROCK"
    // key.
    const GenreIconPack pack(
        Map{{QStringLiteral("Rock"), QStringLiteral("guitar.electric")},
            {QStringLiteral("Hip Hop"), QStringLiteral("hifispeaker")},
            {QStringLiteral("Electronic/Dance"), QStringLiteral("waveform")},
            {QStringLiteral("Electronic/House"), QStringLiteral("waveform")},
            {QStringLiteral("Folk/Celtic"), QStringLiteral("mountain.2")},
            {QStringLiteral("Folk/Americana"), QStringLiteral("guitars")},
            {QStringLiteral("ALT ROCK"), QStringLiteral("bolt")},
            {QStringLiteral("Indie Pop"), QStringLiteral("sparkles")}},
        Map{{QStringLiteral("indierock"), QStringLiteral("star")}},
        Tokens{{QStringLiteral("house"), QStringLiteral("headphones")},
               {QStringLiteral("deep house"), QStringLiteral("moon.stars")},
               {QStringLiteral("gaze"), QStringLiteral("sparkles")}});
    // A null symbol means no icon. "Folk" gets none because its two keys say mountain.2 and
    // guitars, while both "Electronic/..." keys say waveform and so agree. The lone dash has no
    // letters left to look up and must not match anything.
    const struct { QString genre; std::optional<QString> symbol; } cases[] = {
        // The family's own symbol beats its parent's, which has one too.
        {QStringLiteral("indie-rock"), QStringLiteral("star")},
        {QStringLiteral("ROCK"), QStringLiteral("guitar.electric")},
        // Not in the vocabulary: a parent key alike up to normalisation, or "Head/…" keys that agree.
        {QStringLiteral("hip-hop"), QStringLiteral("hifispeaker")},
        {QStringLiteral("electronic"), QStringLiteral("waveform")},
        {QStringLiteral("Folk"), std::nullopt}, // its "Folk/…" keys disagree
        // Tokens in their order: "house" comes before "deep house".
        {QStringLiteral("Deep House"), QStringLiteral("headphones")},
        {QStringLiteral("Acid House"), QStringLiteral("headphones")},
        // A name token beats the vocabulary's parent, whose key is looked up exactly in the last step.
        {QStringLiteral("Shoegaze"), QStringLiteral("sparkles")},
        {QStringLiteral("Dream Pop"), QStringLiteral("sparkles")},
        {QStringLiteral("Polka"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("\u2014"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pack.symbolName(c.genre, v), c.symbol) << c.genre.toStdString();

    // The vocabulary's parent label ("Alt Rock") is matched exactly, not up to normalisation.
    const GenreIconPack parentsOnly(Map{{QStringLiteral("ALT ROCK"), QStringLiteral("bolt")},
                                        {QStringLiteral("Indie Pop "), QStringLiteral("sparkles")}},
                                    {}, {});
    EXPECT_EQ(parentsOnly.symbolName(u"Shoegaze", v), std::nullopt);
    // The key was written with a trailing space, which cleaning removes, so the exact match
    // succeeds. "ALT ROCK" differs in case, which cleaning leaves alone.
    EXPECT_EQ(parentsOnly.symbolName(u"Dream Pop", v), QStringLiteral("sparkles"));
}

TEST(GenreIconPackTest, ClashingSlashParentsGiveNoSymbolUnlessTheParentItselfIsKeyed)
{
    const GenreVocabulary v = vocabulary();
    Map parents{{QStringLiteral("Rock/Indie"), QStringLiteral("guitars")},
                {QStringLiteral("Rock/Alternative"), QStringLiteral("bolt")}};
    EXPECT_EQ(GenreIconPack(parents, {}, {}).symbolName(u"Rock", v), std::nullopt);
    // An empty vocabulary gives the same answer, so the clash is settled by the pack's own keys.
    EXPECT_EQ(GenreIconPack(parents, {}, {}).symbolName(u"rock", GenreVocabulary()), std::nullopt);
    // A key for the parent itself is taken before any "Rock/..." key is considered, so the
    // disagreement no longer matters.
    parents.insert(QStringLiteral("Rock"), QStringLiteral("guitar.electric"));
    EXPECT_EQ(GenreIconPack(parents, {}, {}).symbolName(u"Rock", v), QStringLiteral("guitar.electric"));
    // Two slash keys with one symbol, and an empty head part skipped.
    const GenreIconPack agreeing(Map{{QStringLiteral("/Rock/Indie"), QStringLiteral("guitars")},
                                     {QStringLiteral("Rock/Alternative"), QStringLiteral("guitars")}},
                                 {}, {});
    // The leading slash leaves an empty first part, so the head of "/Rock/Indie" is still "Rock"
    // and both keys count toward it.
    EXPECT_EQ(agreeing.symbolName(u"Rock", v), QStringLiteral("guitars"));
}

TEST(GenreIconPackTest, MissingOrMalformedResourceGivesOneLineAndEmptyPack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file object goes out of scope on return, which closes and flushes it, so the bytes are
    // on disk before the path is used.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // One path per way to fail: no file, cut-off JSON, missing parents, missing id, a symbol that
    // is a number, and a token without a symbol.
    const QString paths[] = {
        dir.filePath(QStringLiteral("absent.json")),
        write(QStringLiteral("notjson.json"), R"({"version": 1, "id": "x", "parents": {)"),
        write(QStringLiteral("noparents.json"), R"({"version": 1, "id": "x"})"),
        write(QStringLiteral("noid.json"), R"({"version": 1, "parents": {"Rock": "guitars"}})"),
        write(QStringLiteral("badsymbol.json"), R"({"version": 1, "id": "x", "parents": {"Rock": 3}})"),
        write(QStringLiteral("badtoken.json"),
              R"({"version": 1, "id": "x", "parents": {}, "nameTokens": [{"contains": "rock"}]})"),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        // Only one stderr capture can be active at a time, so each is collected before the next
        // loop round starts another.
        testing::internal::CaptureStderr();
        const GenreIconPack pack = GenreIconPack::loadOrEmpty(path);
        const QString printed = QString::fromStdString(testing::internal::GetCapturedStderr());
        EXPECT_TRUE(printed.startsWith(kPackFailurePrefix)) << printed.toStdString();
        // Requires some reason after the prefix: the extra 1 stands for the closing newline, so a
        // bare prefix fails.
        EXPECT_GT(printed.size(), kPackFailurePrefix.size() + 1);
        EXPECT_EQ(printed.count(u'\n'), 1);
        EXPECT_TRUE(printed.endsWith(u'\n'));
        EXPECT_EQ(pack, GenreIconPack());
        EXPECT_EQ(pack.symbolName(u"Rock", GenreVocabulary::shared()), std::nullopt);
        // The strict loader throws on the same files, and loadOrEmpty is the variant that turns
        // such a failure into a message and an empty pack.
        EXPECT_THROW(GenreIconPack::loadFile(path), std::exception);
    }

    // Optional members may be null or absent.
    testing::internal::CaptureStderr();
    // A different version number and a foreign id are accepted here; only the id's presence is
    // required. familyKeys is null and nameTokens is absent, and neither prints a message.
    const GenreIconPack pack = GenreIconPack::loadOrEmpty(write(
        QStringLiteral("minimal.json"),
        R"({"version": 2, "id": "other", "parents": {"Rock": "guitars"}, "familyKeys": null})"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(pack.symbolName(u"Rock", GenreVocabulary()), QStringLiteral("guitars"));
}

TEST(GenreIconPackTest, ShippedPackCoversTheShippedVocabulary)
{
    testing::internal::CaptureStderr();
    const GenreIconPack& shared = GenreIconPack::shared();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(shared, GenreIconPack::loadBundled());

    // Reads the file again without the pack's cleaning, so that the raw counts can be compared
    // with what the loaded pack kept.
    QFile file(GenreIconPack::kBundledResourcePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto payload = GenreIconPack::FilePayload::fromJson(file.readAll());
    EXPECT_EQ(payload.id, GenreIconPack::bundledID);
    // Nothing written in the file is dropped on load.
    EXPECT_EQ(shared.nameTokens().size(), payload.nameTokens.size());
    EXPECT_EQ(shared.symbolByParent().size(), payload.parents.size());
    EXPECT_EQ(shared.symbolByFamilyKey().size(), payload.familyKeys.size());

    const GenreVocabulary& vocabulary = GenreVocabulary::shared();
    // Keys are compared as written, so the file has to use the vocabulary's normalised family
    // keys; a misspelt one would otherwise sit there unused.
    for (auto it = payload.familyKeys.constBegin(); it != payload.familyKeys.constEnd(); ++it)
        EXPECT_TRUE(vocabulary.canonicalByFamilyKey().contains(it.key())) << it.key().toStdString();
    // Every parent the vocabulary names has its own symbol, so every child of one gets an icon.
    for (const QString& parent : vocabulary.parentByFamilyKey())
        EXPECT_TRUE(shared.symbolByParent().contains(parent)) << parent.toStdString();

    // Samples through both shipped files together, so an edit to either the vocabulary or the pack
    // can change them.
    const struct { QString genre; QString symbol; } spots[] = {
        {QStringLiteral("Rock"), QStringLiteral("guitar.electric")},
        {QStringLiteral("hip-hop"), QStringLiteral("hifispeaker")},
        {QStringLiteral("Deep House"), QStringLiteral("headphones")},
        {QStringLiteral("Film Score"), QStringLiteral("film")},
        {QStringLiteral("Melodic Death Metal"), QStringLiteral("flame")},
        {QStringLiteral("Nintendocore Game Tunes"), QStringLiteral("gamecontroller")},
    };
    for (const auto& s : spots)
        EXPECT_EQ(shared.symbolName(s.genre, vocabulary), s.symbol) << s.genre.toStdString();
}
