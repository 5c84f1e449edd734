/*
 * Table-driven checks of the rules that turn a genre name into artwork and list behaviour: which
 * mood family it falls into, whether it gets a pack symbol or a pattern, whether a search query
 * hits the selected genre, and whether a repeated album load may be skipped. The tests share no
 * state and can run in any order. Matching is by text, so the rows fix how case, accents, blanks
 * and overlapping names are treated.
 */
#include <gtest/gtest.h>

#include "LibraryCore/Browse/GenreIconPack.h"
#include "LibraryCore/Browse/GenreMoodFamily.h"
#include "LibraryCore/Browse/GenreVocabulary.h"

using namespace kavro;

TEST(GenreMoodFamilyTest, Resolve)
{
    using F = GenreMoodFamily;
    // A missing genre, an empty one, blanks and "___" all end as unknown, because nothing is left
    // once "_" reads as a space. "Therapy" lands in hipHop since its letters include "rap".
    const struct { std::optional<QString> genre; F family; } cases[] = {
        {std::nullopt, F::unknown},
        {QString(), F::unknown},
        {QStringLiteral(" \t\n"), F::unknown},
        {QStringLiteral("___"), F::unknown},
        // Earlier families in the test order win.
        {QStringLiteral("Latin Trap"), F::latin},
        {QStringLiteral("Pop Rock"), F::rockMetal},
        {QStringLiteral("Ambient Techno"), F::classicalAmbient},
        {QStringLiteral("Hardcore Techno"), F::rockMetal},
        {QStringLiteral("Dance Pop"), F::electronic},
        // "_" reads as a space; diacritics fold.
        {QStringLiteral("Hip_Hop"), F::hipHop},
        {QStringLiteral("Forr\u00F3"), F::latin},
        {QStringLiteral("FORR\u00D3 P\u00C9 DE SERRA"), F::latin},
        {QStringLiteral("Trip-Hop"), F::electronic},
        // No word boundaries.
        {QStringLiteral("Spanish Pop"), F::classicalAmbient},
        {QStringLiteral("Therapy"), F::hipHop},
        {QStringLiteral("R&B"), F::jazzSoul},
        {QStringLiteral("  Psytrance  "), F::trance},
        {QStringLiteral("Detroit Techno"), F::techno},
        {QStringLiteral("K-Pop"), F::pop},
        {QStringLiteral("Soundtrack"), F::unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GenreMoodFamilies::resolve(c.genre), c.family) << c.genre.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(GenreMoodFamilyTest, StoredTextIsTheCaseName)
{
    // The fixed count makes a new family fail here until the number is updated.
    EXPECT_EQ(allGenreMoodFamilies().size(), 10);
    for (const GenreMoodFamily family : allGenreMoodFamilies())
        EXPECT_EQ(fromText<GenreMoodFamily>(toText(family)), family);
    EXPECT_EQ(toText(GenreMoodFamily::classicalAmbient), QStringLiteral("classicalAmbient"));
    // Reading back is case-sensitive: "HipHop" is not the case name "hipHop", so it gives nothing.
    EXPECT_EQ(fromText<GenreMoodFamily>(u"HipHop"), std::nullopt);
}

TEST(GenreArtResolverTest, IconOnlyWhenThePackIsUsedAndHasASymbol)
{
    const GenreVocabulary vocabulary;
    const GenreIconPack pack({{QStringLiteral("Jazz"), QStringLiteral("music.quarternote.3")}}, {}, {});
    EXPECT_EQ(GenreArtResolver::presentation(u"Jazz", true, vocabulary, pack),
              GenreArtPresentation::symbolNamed(QStringLiteral("music.quarternote.3")));
    // The flag outranks the pack: with it off, Jazz gets the pattern although the pack has a
    // symbol for it.
    EXPECT_EQ(GenreArtResolver::presentation(u"Jazz", false, vocabulary, pack), GenreArtPresentation::pattern());
    EXPECT_TRUE(GenreArtResolver::presentation(u"Polka", true, vocabulary, pack).isPattern());
}

TEST(GenreListColumnSearchPolicyTest, QueryTargetsSelectedGenre)
{
    // The trimmed query must occur inside the selected genre, not the reverse: "tronic" hits
    // "Electronic", "electronica" does not. A blank query is refused explicitly, since empty text
    // would be contained in every name.
    const struct { QString query; std::optional<QString> selected; bool targets; } cases[] = {
        {QStringLiteral("\u00C9LEC"), QStringLiteral("Electronic"), true},
        {QStringLiteral("  tronic\n"), QStringLiteral("Electronic"), true},
        {QStringLiteral("elec"), QStringLiteral("\u00C9lectro"), true},
        {QStringLiteral("   "), QStringLiteral("Electronic"), false},
        {QStringLiteral("elec"), std::nullopt, false},
        {QStringLiteral("electronica"), QStringLiteral("Electronic"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GenreListColumnSearchPolicy::queryTargetsSelectedGenre(c.query, c.selected), c.targets)
            << c.query.toStdString();
}

TEST(GenreListAlbumsLoadSchedulingTest, SkipsOnlyARunningLoadOfTheSameGenreWithNothingShown)
{
    const QString jazz = QStringLiteral("Jazz");
    // The genre comparison is exact, so "jazz" still loads while "Jazz" is running.
    const struct { bool loading; std::optional<QString> loadingGenre; QString requested; bool hasAlbums; bool skip; } cases[] = {
        {true, jazz, jazz, false, true},
        {true, jazz, jazz, true, false},
        {true, jazz, QStringLiteral("jazz"), false, false},
        {false, jazz, jazz, false, false},
        {true, std::nullopt, jazz, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GenreListAlbumsLoadScheduling::shouldSkipDuplicateLoad(c.loading, c.loadingGenre, c.requested,
                                                                         c.hasAlbums),
                  c.skip);
}
