/*
 * Exercises the genre vocabulary from the bottom up: first the two ways of comparing spellings,
 * then the index built from entries, then the label suggestions, and last the JSON form and
 * loading from a file or resource. Small hand-made vocabularies pin the rules, and the shipped one
 * is checked against both a sample of spellings and its own source file. Entry order matters in
 * the index, because a later entry can take over a spelling from an earlier one. A load that fails
 * yields an empty vocabulary and one line on stderr.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "LibraryCore/Browse/GenreVocabulary.h"

using kavro::GenreVocabulary;
using Entry = GenreVocabulary::Entry;

namespace {

// Gives the table rows an already typed empty optional.
std::optional<QString> none() { return std::nullopt; }

// Leaves out what a row does not need: no aliases and no parent by default.
Entry entry(const QString& canonical, const QStringList& aliases = {}, std::optional<QString> parent = std::nullopt)
{
    return Entry{canonical, aliases, std::move(parent)};
}

// The load tests compare against this text from the first character, dash included, so it has to
// change together with the message.
const QString kFailurePrefix = QStringLiteral("GenreVocabulary: failed to load bundled resource \u2014 ");

} // namespace

TEST(GenreVocabularyTest, NormalizeKey)
{
    // The key keeps letters and digits only, without accents and in lower case: "Drum 'n' Bass"
    // becomes "drumnbass". Text with neither, such as a lone dash, gives an empty key, which
    // stands for no genre at all. Full case folding would turn the sharp s into "ss" and so change
    // the key.
    const struct { QString input; QString expected; } cases[] = {
        {QStringLiteral("  Hip-Hop\n"), QStringLiteral("hiphop")},
        {QStringLiteral("R&B"), QStringLiteral("rb")},
        {QStringLiteral("\u00C9lectro"), QStringLiteral("electro")},
        {QStringLiteral("Drum 'n' Bass"), QStringLiteral("drumnbass")},
        {QStringLiteral("\u2014"), QString()},
        {QStringLiteral("K-Pop 2000s"), QStringLiteral("kpop2000s")},
        {QStringLiteral("\u30ED\u30C3\u30AF"), QStringLiteral("\u30ED\u30C3\u30AF")}, // letters of any script stay
        {QString(), QString()},
        // Lower-cased, never case-folded: no letter turns into others.
        {QStringLiteral("Stra\u00DFenmusik"), QStringLiteral("stra\u00DFenmusik")},
        {QStringLiteral("\u03A3\u039F\u03A3"), QStringLiteral("\u03C3\u03BF\u03C2")}, // final sigma, as lower-casing writes it
    };
    for (const auto& c : cases)
        EXPECT_EQ(GenreVocabulary::normalizeKey(c.input), c.expected) << c.input.toStdString();
}

TEST(GenreVocabularyTest, DisplayGenreMatches)
{
    // This comparison is stricter than the key. Case, accents and outer blanks are ignored, but
    // punctuation and inner blanks count. "Hip-Hop" and "Hip Hop" share the key "hiphop" and still
    // do not match here.
    const struct { QString a; QString b; bool expected; } cases[] = {
        {QStringLiteral("Hip Hop"), QStringLiteral("hip hop "), true},
        {QStringLiteral("Hip-Hop"), QStringLiteral("Hip Hop"), false},
        {QStringLiteral("\u00C9lectro"), QStringLiteral("electro"), true},
        {QStringLiteral("\nJazz\t"), QStringLiteral("JAZZ"), true},
        {QStringLiteral("Jazz"), QStringLiteral("Jaz z"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GenreVocabulary::displayGenreMatches(c.a, c.b), c.expected)
            << c.a.toStdString() << " / " << c.b.toStdString();
}

TEST(GenreVocabularyTest, IndexConstruction)
{
    // The entries are processed in order, and the rows depend on it. "Hip Hop" first creates
    // family "hiphop"; then "Rap" lists "Hip-Hop", whose token is also "hiphop", so that spelling
    // now leads to "rap". The second "house" entry replaces the canonical spelling and adds
    // "Haus", but its blank parent does not erase "Electronic".
    const GenreVocabulary vocabulary({
        entry(QStringLiteral("Hip Hop"), {QStringLiteral(" hiphop "), QStringLiteral("House"), QStringLiteral("HIP HOP"), QStringLiteral("   ")},
              QStringLiteral(" Urban ")),
        entry(QStringLiteral("House"), {QStringLiteral("House Music")}, QStringLiteral("Electronic")),
        entry(QStringLiteral("!!!"), {QStringLiteral("Bang")}, QStringLiteral("Noise")), // no letters: skipped whole
        entry(QStringLiteral("house"), {QStringLiteral("Haus")}, QStringLiteral("  ")),  // same family: merges
        entry(QStringLiteral("Rap"), {QStringLiteral("Hip-Hop")}),  // "hiphop" token moves to the later family
    });

    // Lookups: input -> family key, canonical, parent.
    const struct { QString input; std::optional<QString> family; std::optional<QString> canonical; std::optional<QString> parent; } cases[] = {
        {QStringLiteral("Hip Hop"), QStringLiteral("rap"), QStringLiteral("Rap"), none()},
        {QStringLiteral("hip-hop"), QStringLiteral("rap"), QStringLiteral("Rap"), none()},
        {QStringLiteral("House Music"), QStringLiteral("house"), QStringLiteral("house"), QStringLiteral("Electronic")},
        {QStringLiteral("haus"), QStringLiteral("house"), QStringLiteral("house"), QStringLiteral("Electronic")},
        {QStringLiteral("Bang"), none(), none(), none()},
        {QStringLiteral("!!!"), none(), none(), none()},
        {QStringLiteral("Techno"), none(), none(), none()},
        {QString(), none(), none(), none()},
    };
    // The four lookups must agree: a spelling without a family has no canonical and no parent and
    // is not known.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(vocabulary.familyKey(c.input), c.family);
        EXPECT_EQ(vocabulary.bundledCanonical(c.input), c.canonical);
        EXPECT_EQ(vocabulary.parentLabel(c.input), c.parent);
        EXPECT_EQ(vocabulary.isKnownGenreLabel(c.input), c.family.has_value());
    }

    // "House" is another family's canonical: not a display string of Hip Hop. "HIP HOP" differs only in case: kept.
    EXPECT_EQ(vocabulary.displayStrings(u"hiphop"),
              (QSet<QString>{QStringLiteral("Hip Hop"), QStringLiteral("hiphop"), QStringLiteral("HIP HOP")}));
    // Merging keeps the spellings of both entries, so the replaced canonical "House" remains a
    // display string beside "house".
    EXPECT_EQ(vocabulary.displayStrings(u"house"),
              (QSet<QString>{QStringLiteral("House"), QStringLiteral("House Music"), QStringLiteral("house"), QStringLiteral("Haus")}));
    // Family "hiphop" keeps its data under its own key although its token now leads to "rap". The
    // parent was given as " Urban " and is stored trimmed.
    EXPECT_EQ(vocabulary.parentByFamilyKey().value(QStringLiteral("hiphop")), QStringLiteral("Urban"));
    EXPECT_TRUE(vocabulary.displayStrings(u"Hip Hop").isEmpty()); // a spelling, not a family key
    // The blank alias and "!!!" both reduce to an empty key. If that were indexed, any input
    // without letters or digits would resolve to a family.
    EXPECT_FALSE(vocabulary.familyKeyByNormalizedToken().contains(QString()));
    // Three families remain from five entries: "hiphop", "house" and "rap". "!!!" is dropped and
    // the second "house" merges.
    EXPECT_EQ(vocabulary.canonicalByFamilyKey().size(), 3);
}

TEST(GenreVocabularyTest, BundledCanonicalSpelling)
{
    // The input must look like the canonical itself, ignoring case, accents and outer blanks. "
    // ELECTRO " passes; "Electro Music" is in the same family but is an alias, so it fails.
    const GenreVocabulary vocabulary({entry(QStringLiteral("\u00C9lectro"), {QStringLiteral("Electro Music")})});
    const struct { QString input; bool expected; } cases[] = {
        {QStringLiteral("\u00C9lectro"), true},
        {QStringLiteral(" ELECTRO "), true},
        {QStringLiteral("Electro Music"), false},
        {QStringLiteral("Techno"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vocabulary.isBundledCanonicalSpelling(c.input), c.expected) << c.input.toStdString();
}

TEST(GenreVocabularyTest, SuggestedGenreLabel)
{
    // A suggestion is the preferred label of the input's family, or the canonical when none is
    // stored. It is withheld when the input already looks like that label, so that a mere
    // difference in case or accent prompts nothing: "hip hop" is left alone, while "HIPHOP" is
    // offered "Hip Hop".
    const GenreVocabulary vocabulary({
        entry(QStringLiteral("Hip Hop"), {QStringLiteral("Hip-Hop"), QStringLiteral("hiphop")}),
        entry(QStringLiteral("\u00C9lectro"), {}),
    });
    const QHash<QString, QString> nothingPreferred;
    // With this preference the direction turns round: "Hip Hop", the canonical, is now offered
    // "Hip-Hop".
    const QHash<QString, QString> preferred{{QStringLiteral("hiphop"), QStringLiteral("Hip-Hop")}};

    // Each row points at one of the two maps above, which therefore have to outlive the table.
    const struct { QString input; const QHash<QString, QString>* store; std::optional<QString> expected; } cases[] = {
        {QStringLiteral("Techno"), &nothingPreferred, none()},
        {QString(), &nothingPreferred, none()},
        {QStringLiteral("--"), &nothingPreferred, none()},
        {QStringLiteral("hip hop"), &nothingPreferred, none()},
        {QStringLiteral("electro"), &nothingPreferred, none()},
        {QStringLiteral("HIPHOP"), &nothingPreferred, QStringLiteral("Hip Hop")},
        {QStringLiteral("Hip-Hop"), &nothingPreferred, QStringLiteral("Hip Hop")},
        {QStringLiteral("Hip Hop"), &preferred, QStringLiteral("Hip-Hop")},
        {QStringLiteral("hiphop"), &preferred, QStringLiteral("Hip-Hop")},
        {QStringLiteral("hip-hop"), &preferred, none()},
        {QStringLiteral("Hip-Hop"), &preferred, none()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vocabulary.suggestedGenreLabel(c.input, *c.store), c.expected) << c.input.toStdString();
}

TEST(GenreVocabularyTest, PayloadJsonKeepsKeyOrderAndRoundTrips)
{
    const GenreVocabulary::FilePayload payload{
        2, {entry(QStringLiteral("House"), {QStringLiteral("Haus")}, QStringLiteral("Electronic")), entry(QStringLiteral("Jazz"))}};
    const QByteArray json = payload.toJson();
    // Compared byte for byte, because the key order is part of the format. QJsonObject keeps its
    // keys sorted and would put "aliases" before "canonical". A missing parent is left out,
    // whereas empty aliases are still written.
    EXPECT_EQ(json, QByteArrayLiteral(R"({"version":2,"entries":[{"canonical":"House","aliases":["Haus"],"parent":"Electronic"},)"
                                      R"({"canonical":"Jazz","aliases":[]}]})"));
    EXPECT_EQ(GenreVocabulary::FilePayload::fromJson(json), payload);
    // A null parent reads as none; unknown keys are ignored.
    EXPECT_EQ(GenreVocabulary::FilePayload::fromJson(
                  R"({"version":1,"extra":true,"entries":[{"canonical":"Jazz","aliases":[],"parent":null,"x":1}]})"),
              (GenreVocabulary::FilePayload{1, {entry(QStringLiteral("Jazz"))}}));
}

TEST(GenreVocabularyTest, ShippedVocabularyResolvesAliasesToFamilies)
{
    // The capture has to begin before shared() is called, as a failed load prints while it runs
    // and a line printed earlier would go unnoticed.
    testing::internal::CaptureStderr();
    const GenreVocabulary& shipped = GenreVocabulary::shared();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // A lower bound lets the vocabulary grow without touching the test, yet still catches one that
    // loaded empty or cut short.
    EXPECT_GT(shipped.canonicalByFamilyKey().size(), 200);
    // The same address twice: callers share one object instead of loading a copy each.
    EXPECT_EQ(&shipped, &GenreVocabulary::shared());

    // Some spellings need only the key ("deep-house" and "Deep House" both give "deephouse"),
    // while others such as "Klassik" depend on an alias. The parent is the direct one: "Deep
    // House" gives "House", although "House" itself has the parent "Electronic".
    const struct { QString spelling; QString canonical; std::optional<QString> parent; } cases[] = {
        {QStringLiteral("Hip-Hop"), QStringLiteral("Hip Hop"), none()},
        {QStringLiteral("hiphop"), QStringLiteral("Hip Hop"), none()},
        {QStringLiteral("R'n'B"), QStringLiteral("R&B"), none()},
        {QStringLiteral("Drum 'n' Bass"), QStringLiteral("Drum and Bass"), QStringLiteral("Electronic")},
        {QStringLiteral("DnB"), QStringLiteral("Drum and Bass"), QStringLiteral("Electronic")},
        {QStringLiteral("deep-house"), QStringLiteral("Deep House"), QStringLiteral("House")},
        {QStringLiteral("House"), QStringLiteral("House"), QStringLiteral("Electronic")},
        {QStringLiteral("Trip-Hop"), QStringLiteral("Trip Hop"), QStringLiteral("Downtempo")},
        {QStringLiteral("Synthpop"), QStringLiteral("Synth-Pop"), QStringLiteral("Pop")},
        {QStringLiteral("\u00C9lectronique"), QStringLiteral("Electronic"), none()},
        {QStringLiteral("Reggaet\u00F3n"), QStringLiteral("Reggaeton"), QStringLiteral("Latin")},
        {QStringLiteral("Forro"), QStringLiteral("Forr\u00F3"), QStringLiteral("Latin")},
        {QStringLiteral("K Pop"), QStringLiteral("K-Pop"), QStringLiteral("Pop")},
        {QStringLiteral("Klassik"), QStringLiteral("Classical"), none()},
        {QStringLiteral("Lieder"), QStringLiteral("Art Song"), QStringLiteral("Classical")},
        {QStringLiteral("OST"), QStringLiteral("Soundtrack"), none()},
        {QStringLiteral("Be-Bop"), QStringLiteral("Bebop"), QStringLiteral("Jazz")},
        {QStringLiteral("Psy-Trance"), QStringLiteral("Psytrance"), QStringLiteral("Trance")},
        {QStringLiteral("Afro Beat"), QStringLiteral("Afrobeat"), QStringLiteral("World")},
        {QStringLiteral("Nu-Metal"), QStringLiteral("Nu Metal"), QStringLiteral("Metal")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spelling.toStdString());
        EXPECT_EQ(shipped.bundledCanonical(c.spelling), c.canonical);
        EXPECT_EQ(shipped.parentLabel(c.spelling), c.parent);
    }
}

TEST(GenreVocabularyTest, ShippedFileIsConsistent)
{
    // Every alias of the shipped file resolves to its own family, and every parent is itself a genre.
    QFile file(GenreVocabulary::kBundledResourcePath);
    (void)GenreVocabulary::shared(); // registers the resources
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The raw entries are read separately from the index, because the index no longer shows which
    // entries were merged or which aliases were taken over.
    const auto payload = GenreVocabulary::FilePayload::fromJson(file.readAll());
    const GenreVocabulary& shipped = GenreVocabulary::shared();
    for (const Entry& e : payload.entries) {
        const QString family = GenreVocabulary::normalizeKey(e.canonical);
        // When two entries share a key the later canonical wins, so an earlier one that is spelt
        // differently fails here.
        EXPECT_EQ(shipped.canonicalByFamilyKey().value(family), e.canonical) << "duplicate family " << e.canonical.toStdString();
        for (const QString& alias : e.aliases) {
            // Fails when another entry has claimed the alias, in the way "Rap" takes "Hip-Hop" in
            // the index test.
            EXPECT_EQ(shipped.familyKey(alias), family) << alias.toStdString();
            // An alias that is also another family's canonical is left out of the display strings,
            // so this catches a clash of that kind.
            EXPECT_TRUE(shipped.displayStrings(family).contains(alias)) << alias.toStdString();
        }
        if (e.parent) {
            // A parent has to be written like a canonical; naming one by its alias fails.
            EXPECT_TRUE(shipped.isBundledCanonicalSpelling(*e.parent)) << e.parent->toStdString();
        }
    }
}

TEST(GenreVocabularyTest, MissingOrMalformedResourceGivesOneLineAndEmptyVocabulary)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Writes one broken file and returns its full path. The local QFile is closed on return, so
    // the bytes are on disk before load reads them. EXPECT is used because ASSERT returns without
    // a value, which does not compile in a lambda that returns a path.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // The rows cover an absent file, an absent resource, JSON that breaks off, a wrong top-level
    // type, and entries with missing or mistyped fields. Version, entries and aliases are
    // required, unlike the parent, which may be missing.
    const struct { QString path; } cases[] = {
        {dir.filePath(QStringLiteral("absent.json"))},
        {QStringLiteral(":/kavro/LibraryCore/NoSuchResource.json")},
        {write(QStringLiteral("notjson.json"), "{\"version\": 1, \"entries\": [")},
        {write(QStringLiteral("noentries.json"), R"({"version": 1})")},
        {write(QStringLiteral("noversion.json"), R"({"entries": []})")},
        {write(QStringLiteral("wrongtype.json"), R"({"version": 1, "entries": [{"canonical": "Jazz", "aliases": "Jazz Music"}]})")},
        {write(QStringLiteral("noaliases.json"), R"({"version": 1, "entries": [{"canonical": "Jazz"}]})")},
        {write(QStringLiteral("array.json"), R"([1, 2])")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Googletest allows one stderr capture at a time, so each start must be paired with its
        // read before the next row begins.
        testing::internal::CaptureStderr();
        const GenreVocabulary vocabulary = GenreVocabulary::load(c.path);
        const QString printed = QString::fromStdString(testing::internal::GetCapturedStderr());
        EXPECT_TRUE(printed.startsWith(kFailurePrefix)) << printed.toStdString();
        // The extra one is the newline: the message must also say something about the cause, not
        // just print the prefix.
        EXPECT_GT(printed.size(), kFailurePrefix.size() + 1);
        EXPECT_TRUE(printed.endsWith(u'\n'));
        EXPECT_EQ(printed.count(u'\n'), 1);
        // Nothing is kept from a file that fails part way: the result equals a default vocabulary,
        // and lookups on it still work and find nothing.
        EXPECT_EQ(vocabulary, GenreVocabulary());
        EXPECT_FALSE(vocabulary.isKnownGenreLabel(u"Jazz"));
        EXPECT_EQ(vocabulary.suggestedGenreLabel(u"Jazz", {}), std::nullopt);
    }
}

TEST(GenreVocabularyTest, LoadsAnInjectedFileSilently)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("v.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The version here is 7, so loading is not tied to one particular number.
    file.write(R"({"version": 7, "entries": [{"canonical": "Jazz", "aliases": ["Jazz Music"], "parent": null}]})");
    // The object lives until the end of the test, so it has to be closed by hand; otherwise the
    // text could still sit in its buffer when load opens the file.
    file.close();
    testing::internal::CaptureStderr();
    const GenreVocabulary vocabulary = GenreVocabulary::load(file.fileName());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // "jazz music" becomes the key "jazzmusic", which the alias maps to family "jazz" and so to
    // "Jazz". This shows that the entries really were indexed, which a silent load alone would
    // not.
    EXPECT_EQ(vocabulary.bundledCanonical(u"jazz music"), QStringLiteral("Jazz"));
}
