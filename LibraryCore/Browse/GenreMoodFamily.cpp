/*
 * Answers separate questions about a genre with functions that keep no state of their own between
 * calls. The mood family comes from a first-match substring scan over an ordered keyword table, so
 * the order of the lists and the folding done before the scan both shape the result. The tile
 * choice asks GenreIconPack::symbolName and falls back to the pattern. The search and load rules
 * only compare arguments the caller supplies. Family texts are found by enum value, so the enum
 * and the text array have to change together.
 */
#include "LibraryCore/Browse/GenreMoodFamily.h"

#include <array>
#include <vector>

#include "LibraryCore/Browse/GenreIconPack.h"
#include "LibraryCore/Browse/GenreVocabulary.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

namespace {

// Position is the enum value: index 3 holds "trance" and GenreMoodFamily::trance is 3. A new
// family needs its text at the same position and a larger size here.
constexpr std::array<QStringView, 10> kMoodFamilyTexts = {
    u"latin", u"hipHop", u"rockMetal", u"trance", u"techno", u"electronic", u"jazzSoul", u"classicalAmbient", u"pop",
    u"unknown",
};

// Keywords are compared with text that is already lower-cased and has its underscores turned into
// spaces, so a capital letter or an underscore in a keyword could not match. Order inside one list
// does not affect the result, since every keyword in it leads to the same family.
struct MoodKeywords {
    GenreMoodFamily family;
    std::vector<QStringView> keywords;
};

// In the order they are tested, which is not the declaration order: classical and ambient words
// are tried before the dance families ("Ambient Techno" is ambient), and every earlier family wins
// over a later one ("Latin Trap" is latin, "Pop Rock" is rock). Plain substrings, no word
// boundaries: "Therapy" is hip hop through "rap".
const std::array<MoodKeywords, 9> kMoodKeywords = {{
    {GenreMoodFamily::latin,
     {u"reggaeton", u"regueton", u"dembow", u"latin", u"latino", u"latina", u"salsa", u"bachata", u"cumbia",
      u"merengue", u"afrobeats", u"afrobeat", u"afro beats", u"afro-pop", u"afropop", u"amapiano", u"dancehall",
      u"soca", u"bouyon", u"perreo", u"urbano", u"latin pop", u"latin hip", u"mpb", u"bossa nova", u"samba", u"forro",
      u"forr\u00F3", u"baile funk", u"funk carioca"}},
    {GenreMoodFamily::hipHop,
     {u"hip hop", u"hip-hop", u"hiphop", u"rap", u"trap", u"drill", u"uk drill", u"grime", u"crunk", u"gangsta",
      u"boom bap", u"phonk", u"cloud rap"}},
    {GenreMoodFamily::rockMetal,
     {u"metal", u"rock", u"punk", u"hardcore", u"doom", u"sludge", u"grunge", u"shoegaze", u"post-rock", u"post rock",
      u"stoner", u"black metal", u"death metal", u"thrash", u"hard rock", u"indie rock", u"alternative rock", u"emo",
      u"screamo"}},
    {GenreMoodFamily::classicalAmbient,
     {u"classical", u"orchestral", u"orchestra", u"symphony", u"chamber", u"choir", u"choral", u"opera", u"baroque",
      u"romantic", u"new age", u"ambient", u"soundscape", u"meditation", u"spa", u"nature sounds",
      u"field recording", u"psybient"}},
    {GenreMoodFamily::trance,
     {u"psytrance", u"psy trance", u"psy-trance", u"psychedelic trance", u"psychedelic", u"goa", u"goa trance",
      u"full on", u"full-on", u"fullon", u"forest psy", u"forest", u"dark psy", u"darkpsy", u"progressive psy",
      u"psy prog", u"psy-prog", u"hitech", u"hi-tech", u"hi tech", u"nitzhonot", u"morning full", u"trance",
      u"progressive trance", u"prog trance", u"uplifting trance", u"uplifting", u"hard trance", u"acid trance",
      u"vocal trance", u"euro trance", u"neo trance"}},
    {GenreMoodFamily::techno,
     {u"techno", u"minimal techno", u"acid techno", u"dub techno", u"detroit techno", u"berlin techno",
      u"hard techno", u"melodic techno", u"peak time", u"peak-time", u"industrial techno", u"raw techno",
      u"hypnotic techno", u"schranz", u"tekno", u"ambient techno"}},
    {GenreMoodFamily::electronic,
     {u"electronic", u"electronica", u"edm", u"dance", u"rave", u"house", u"deep house", u"tech house",
      u"progressive house", u"afro house", u"microhouse", u"micro house", u"french house", u"future house",
      u"bass house", u"electro house", u"big room", u"festival", u"tropical house", u"italo house", u"italo dance",
      u"dnb", u"drum and bass", u"drum & bass", u"jungle", u"liquid dnb", u"liquid funk", u"neurofunk", u"jump up",
      u"jump-up", u"dubstep", u"brostep", u"riddim", u"garage", u"uk garage", u"2-step", u"2 step", u"bassline",
      u"breakbeat", u"breaks", u"breakcore", u"hardstyle", u"hard dance", u"gabber", u"hardcore edm", u"idm",
      u"glitch", u"wonky", u"future bass", u"bass music", u"leftfield", u"minimal", u"downtempo", u"trip hop",
      u"trip-hop", u"chillout", u"chill out", u"lounge", u"nu disco", u"nu-disco", u"disco house", u"electro",
      u"synthwave", u"vaporwave", u"witch house", u"footwork", u"juke", u"uk bass", u"bassline garage"}},
    {GenreMoodFamily::jazzSoul,
     {u"jazz", u"soul", u"funk", u"blues", u"r&b", u"rnb", u"rhythm and blues", u"neo soul", u"neo-soul", u"motown",
      u"gospel"}},
    {GenreMoodFamily::pop,
     {u"pop", u"indie pop", u"singer-songwriter", u"singer songwriter", u"top 40", u"dance pop", u"k-pop", u"kpop",
      u"j-pop", u"jpop", u"cantopop", u"mandopop"}},
}};

} // namespace

QString toText(GenreMoodFamily family)
{
    return kMoodFamilyTexts[size_t(family)].toString();
}

// The match is exact and case-sensitive: "hipHop" is found at index 1, "hiphop" gives no value.
// "unknown" is a valid text and yields that family, so a caller can tell it from text that is not
// recognised.
template <> std::optional<GenreMoodFamily> fromText(QStringView text)
{
    for (size_t i = 0; i < kMoodFamilyTexts.size(); ++i)
        if (kMoodFamilyTexts[i] == text)
            return GenreMoodFamily(i);
    return std::nullopt;
}

// Follows the declaration order, not the order in which keywords are tested, and includes unknown.
// The list is built on the first call and the reference stays valid afterwards.
const QList<GenreMoodFamily>& allGenreMoodFamilies()
{
    static const QList<GenreMoodFamily> families = [] {
        QList<GenreMoodFamily> all;
        for (size_t i = 0; i < kMoodFamilyTexts.size(); ++i)
            all.append(GenreMoodFamily(i));
        return all;
    }();
    return families;
}

GenreMoodFamily GenreMoodFamilies::resolve(const std::optional<QString>& genre)
{
    if (!genre)
        return GenreMoodFamily::unknown;
    QString normalized = Text::foldDiacritics(Text::lowercased(*genre));
    // Underscores go before the trim, so "_rock_" ends as "rock" and a genre made only of
    // underscores ends empty and is unknown. It also lets "hip_hop" meet the keyword "hip hop".
    normalized.replace(u'_', u' ');
    normalized = Text::trimmed(normalized);
    if (normalized.isEmpty())
        return GenreMoodFamily::unknown;
    // "Deep_House" arrives as "deep house", passes latin, hipHop, rockMetal, classicalAmbient,
    // trance and techno without a hit, and stops in electronic at "house". Moving a list changes
    // the family of genres that match two lists: "Trap Metal" is hipHop only because that list
    // comes before rockMetal.
    for (const MoodKeywords& list : kMoodKeywords) {
        for (const QStringView keyword : list.keywords) {
            if (normalized.contains(keyword))
                return list.family;
        }
    }
    return GenreMoodFamily::unknown;
}

GenreArtPresentation GenreArtResolver::presentation(QStringView indexedGenre, bool usesIconPack,
                                                    const GenreVocabulary& vocabulary, const GenreIconPack& pack)
{
    // With icons switched off the pack is not asked at all.
    if (!usesIconPack)
        return GenreArtPresentation::pattern();
    // An empty pack finds no symbol for any genre, so a failed load of the pack shows up only as
    // pattern art. The symbol is a local value, so moving out of it affects nobody else.
    if (auto symbol = pack.symbolName(indexedGenre, vocabulary))
        return GenreArtPresentation::symbolNamed(std::move(*symbol));
    return GenreArtPresentation::pattern();
}

bool GenreListColumnSearchPolicy::queryTargetsSelectedGenre(QStringView query,
                                                           const std::optional<QString>& selectedGenre)
{
    if (!selectedGenre)
        return false;
    // A blank query has to be refused here: every string contains the empty string, so the test
    // below would be true for any selected genre.
    const QString trimmed = Text::trimmed(query);
    if (trimmed.isEmpty())
        return false;
    // The genre must contain the query, not the reverse. With "Rock" selected, " roc " is true,
    // while "rock indie" is false because it is longer than the name.
    return Text::foldCaseAndDiacritics(*selectedGenre).contains(Text::foldCaseAndDiacritics(trimmed));
}

bool GenreListAlbumsLoadScheduling::shouldSkipDuplicateLoad(bool isLoading, const std::optional<QString>& loadingGenre,
                                                            QStringView requestedGenre, bool hasAlbums)
{
    // Genres are compared exactly here, unlike in the search rule, so "rock" does not count as a
    // duplicate of a running "Rock" load. With "Jazz" loading and no albums yet, a request for
    // "Jazz" is skipped and one for "Blues" is not. A running load without a known genre blocks
    // nothing.
    return isLoading && loadingGenre && *loadingGenre == requestedGenre && !hasAlbums;
}

} // namespace kavro
