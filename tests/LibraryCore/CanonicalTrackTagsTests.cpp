/*
 * Pins the exact behaviour of the canonical tag record: its stored JSON text, the decoding rules,
 * the projection from a track, the overlay of one record on another, the normalisers, the key
 * catalog and the hash. Most cases sit in tables that pair an input with its expected result, and
 * the case name or input is printed on failure. JSON is checked in both directions, since text
 * produced by jsonString has to come back through fromJson as an equal record. The last test sets
 * the member-by-member writer against the general writer, first on fixed records and then on
 * seeded random ones. A fully filled record, built once here, serves the encoding, overlay and
 * hash tests alike.
 */
#include <gtest/gtest.h>

#include "LibraryCore/Model/CanonicalTagFacets.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Model/CanonicalTagsEmbeddedPassthroughCoverage.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Support/JsonDecodingError.h"
#include "LibraryCore/Support/JsonWriter.h"
#include <QRandomGenerator>
#include <limits>
#include "UnusualCanonicalTags.h"

using namespace kavro;

namespace {

// Fills all 34 facets, each with a value no other facet has, so two facets swapped in the encoder
// or decoder show up as a wrong text. A new facet has to be set here too, or the tests that speak
// of every facet pass without covering it.
CanonicalTrackTags fullTags()
{
    CanonicalTrackTags tags;
    tags.title = QStringLiteral("T");
    tags.artist = QStringLiteral("A");
    tags.artists = {QStringLiteral("A1"), QStringLiteral("A2")};
    tags.album = QStringLiteral("Al");
    tags.albumArtist = QStringLiteral("AA");
    tags.artworkPath = QStringLiteral("/art/x.jpg");
    tags.albumSort = QStringLiteral("als");
    tags.albumArtistSort = QStringLiteral("aas");
    tags.artistSort = QStringLiteral("as");
    tags.titleSort = QStringLiteral("ts");
    tags.genre = QStringLiteral("G");
    tags.genres = {QStringLiteral("G1")};
    tags.year = 1999;
    tags.releaseDate = QStringLiteral("1999-05-01");
    tags.originalReleaseDate = QStringLiteral("1990");
    tags.track = 3;
    tags.trackTotal = 12;
    tags.disc = 1;
    tags.discTotal = 2;
    tags.composer = QStringLiteral("C");
    tags.performers = {QStringLiteral("P")};
    tags.label = QStringLiteral("L");
    tags.bpm = 120;
    tags.subtitle = QStringLiteral("S");
    tags.remixer = QStringLiteral("Rx");
    tags.mixer = QStringLiteral("Mx");
    tags.producer = QStringLiteral("Pr");
    tags.engineer = QStringLiteral("En");
    tags.arranger = QStringLiteral("Ar");
    tags.conductor = QStringLiteral("Co");
    tags.compiledBy = QStringLiteral("CB");
    tags.isCompilation = true;
    tags.comment = QStringLiteral("Cm");
    tags.grouping = QStringLiteral("Gr");
    return tags;
}

// The view's length comes from the terminating null, so the text must not hold a null character. A
// refused text leaves as the JsonDecodingError that fromJson throws.
CanonicalTrackTags decode(const char* json)
{
    return CanonicalTrackTags::fromJson(QByteArrayView(json));
}

} // namespace

// The keys come out sorted and without spaces, the three lists are written even when empty, and an
// optional facet appears only if it holds a value. Stored rows carry this text, so a change in one
// byte counts as a change of format.
TEST(CanonicalTrackTagsJson, EncodesTheStoredFormByteForByte)
{
    CanonicalTrackTags emptyTitle;
    // The optional holds a value here, although that value is an empty string. It must be written
    // as "title":"", unlike an unset title, which leaves no member behind.
    emptyTitle.title = QString();
    CanonicalTrackTags slashes;
    slashes.artworkPath = QStringLiteral("/Music/AC/DC/cover.jpg");
    CanonicalTrackTags escaped;
    escaped.title = QStringLiteral("Déjà \"vu\"\n");
    // The second entry is empty and has to stay in the list: entries are written as they stand,
    // not filtered.
    escaped.genres = {QStringLiteral("Rock"), QString()};

    // In the raw string literals a backslash followed by n is two characters, which is the JSON
    // escape expected in the output and not a line break.
    const struct {
        const char* name;
        CanonicalTrackTags tags;
        QByteArray expected;
    } cases[] = {
        {"all absent", CanonicalTrackTags{}, R"({"artists":[],"genres":[],"performers":[]})"},
        {"present empty title", emptyTitle, R"({"artists":[],"genres":[],"performers":[],"title":""})"},
        {"plain slashes", slashes, R"({"artists":[],"artwork_path":"/Music/AC/DC/cover.jpg","genres":[],"performers":[]})"},
        {"escaping", escaped, QByteArray(R"({"artists":[],"genres":["Rock",""],"performers":[],"title":"Déjà \"vu\"\n"})")},
        // Expected text produced independently by Python's json.dumps(sort_keys=True, separators=(',',':')).
        {"every facet", fullTags(),
         R"({"album":"Al","album_artist":"AA","album_artist_sort":"aas","album_sort":"als","arranger":"Ar","artist":"A","artist_sort":"as","artists":["A1","A2"],"artwork_path":"/art/x.jpg","bpm":120,"comment":"Cm","compiled_by":"CB","composer":"C","conductor":"Co","disc":1,"disc_total":2,"engineer":"En","genre":"G","genres":["G1"],"grouping":"Gr","is_compilation":true,"label":"L","mixer":"Mx","original_release_date":"1990","performers":["P"],"producer":"Pr","release_date":"1999-05-01","remixer":"Rx","subtitle":"S","title":"T","title_sort":"ts","track":3,"track_total":12,"year":1999})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.tags.jsonString(), c.expected) << c.name;
        // The view points into the temporary that jsonString returns. That temporary lives until
        // the end of the full expression, so the view may be passed on here but not kept in a
        // variable.
        EXPECT_EQ(CanonicalTrackTags::fromJson(QByteArrayView(c.tags.jsonString())), c.tags) << c.name;
    }
}

// An optional flag has three states, and false must not be dropped as if it were absent.
TEST(CanonicalTrackTagsJson, FalseFlagAndLargeIntegersSurvive)
{
    CanonicalTrackTags tags;
    tags.isCompilation = false;
    // The value is 2^53 + 1. Passing through a double on the way out or back would round it to
    // 9007199254740992, so the comparison proves that integers keep their full 64 bits.
    tags.year = Q_INT64_C(9007199254740993); // not representable as a double
    EXPECT_EQ(tags.jsonString(), QByteArray(R"({"artists":[],"genres":[],"is_compilation":false,"performers":[],"year":9007199254740993})"));
    EXPECT_EQ(CanonicalTrackTags::fromJson(QByteArrayView(tags.jsonString())), tags);
}

TEST(CanonicalTrackTagsJson, DecodingRules)
{
    // The three members every decodable text must have. The helper below adds one more member in
    // front of them, so a refused case built with it fails because of that member and not because
    // a list is missing.
    const char* lists = R"("artists":[],"genres":[],"performers":[])";
    const auto with = [&](const char* members) { return QByteArray("{") + members + "," + lists + "}"; };

    const struct {
        QByteArray json;
        bool decodes;
        // Compared only for the cases that decode; the refused ones carry nullopt as a filler.
        std::optional<qint64> year;
    } cases[] = {
        {QByteArray("{") + lists + "}", true, std::nullopt},
        {with(R"("year":null)"), true, std::nullopt},
        {with(R"("year":1999)"), true, 1999},
        {with(R"("year":2.0)"), true, 2},       // integral numbers read as integers
        {with(R"("year":1e3)"), true, 1000},
        {with(R"("year":2.5)"), false, std::nullopt},
        {with(R"("year":"1999")"), false, std::nullopt},
        {with(R"("year":1e30)"), false, std::nullopt}, // beyond 64 bits
        {with(R"("is_compilation":1)"), false, std::nullopt},
        {with(R"("title":3)"), false, std::nullopt},
        {with(R"("nonsense":{"deep":[1,2]},"year":7)"), true, 7},
        {R"({"artists":[],"genres":[]})", false, std::nullopt},
        {R"({"artists":[],"performers":[]})", false, std::nullopt},
        {R"({"genres":[],"performers":[],"title":"x","year":1})", false, std::nullopt},
        {R"({"artists":[],"genres":[],"performers":null})", false, std::nullopt},
        {R"({"artists":[1],"genres":[],"performers":[]})", false, std::nullopt},
        {R"({"artists":[null],"genres":[],"performers":[]})", false, std::nullopt},
        {R"({"artists":"A","genres":[],"performers":[]})", false, std::nullopt},
        {R"([])", false, std::nullopt},
        {R"("text")", false, std::nullopt},
        {R"({"artists":[],)", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.decodes) {
            CanonicalTrackTags tags;
            // The record is declared outside the macro because the macro runs its statement in a
            // scope of its own. The ASSERT form ends the test on an unexpected throw, so the year
            // of a half-finished read is not compared.
            ASSERT_NO_THROW(tags = CanonicalTrackTags::fromJson(QByteArrayView(c.json))) << c.json.constData();
            EXPECT_EQ(tags.year, c.year) << c.json.constData();
        } else {
            // Another exception type fails the case as well, since callers catch JsonDecodingError
            // by name.
            EXPECT_THROW(CanonicalTrackTags::fromJson(QByteArrayView(c.json)), JsonDecodingError) << c.json.constData();
        }
    }
}

// The direct read of the plain form must give exactly what the general parser gives, and fail
// exactly where it fails.
TEST(CanonicalTrackTagsJson, EveryTextDecodesAsTheGeneralParserDecodesIt)
{
    for (const QByteArray& json : UnusualCanonicalTags::texts()) {
        // An empty optional stands for a text the general parser refuses. The direct read must
        // then throw too, so the two are held together on failures as well as on results.
        const std::optional<CanonicalTrackTags> expected = UnusualCanonicalTags::byTheGeneralParser(json);
        if (expected)
            EXPECT_EQ(CanonicalTrackTags::fromJson(QByteArrayView(json)), *expected) << json.constData();
        else
            EXPECT_THROW(CanonicalTrackTags::fromJson(QByteArrayView(json)), JsonDecodingError) << json.constData();
    }
}

// The input lists its members out of order and writes the slash as an escape. Reading gives a/b,
// and writing gives sorted keys with the slash plain, so the text changes while the values,
// padding included, do not.
TEST(CanonicalTrackTagsJson, MemberOrderDoesNotMatterAndNothingIsNormalised)
{
    const CanonicalTrackTags tags = decode(R"({"title":"  Padded ","performers":[" B "],"year":2001,"genres":[],"artists":[""],"artwork_path":"a\/b"})");
    EXPECT_EQ(tags.title, QStringLiteral("  Padded "));
    EXPECT_EQ(tags.performers, QStringList{QStringLiteral(" B ")});
    // A list with one empty entry, which is not the same as an empty list: the entry survives both
    // reading and writing.
    EXPECT_EQ(tags.artists, QStringList{QString()});
    EXPECT_EQ(tags.artworkPath, QStringLiteral("a/b"));
    EXPECT_EQ(tags.jsonString(),
              QByteArray(R"({"artists":[""],"artwork_path":"a/b","genres":[],"performers":[" B "],"title":"  Padded ","year":2001})"));
}

// Optional facets take the track's text untouched, while the lists made from them are trimmed. The
// composer stays " Bach " and the performers become the single entry "Bach".
TEST(CanonicalTrackTagsProjection, SeedsFromTheHotFields)
{
    Track track;
    track.title = QString();
    track.artist = QStringLiteral("  ");
    track.album = QStringLiteral(" Album ");
    track.composer = QStringLiteral(" Bach ");
    track.genre = QStringLiteral("Rock");
    track.year = 1999;
    track.trackNumber = 4;
    track.discNumber = 2;
    // No facet of the expected record comes from the rating, so setting it proves that it leaves
    // no trace in the projection.
    track.rating = 5;

    const CanonicalTrackTags tags = CanonicalTrackTags::projectingHotTrack(track);
    CanonicalTrackTags expected;
    expected.title = QString();
    // The blank artist is kept as the artist facet but yields no entry in artists, which is why
    // the expected record leaves that list empty.
    expected.artist = QStringLiteral("  ");
    expected.album = QStringLiteral(" Album ");
    expected.composer = QStringLiteral(" Bach ");
    expected.performers = {QStringLiteral("Bach")};
    expected.genre = QStringLiteral("Rock");
    expected.genres = {QStringLiteral("Rock")};
    expected.year = 1999;
    expected.track = 4;
    expected.disc = 2;
    EXPECT_EQ(tags, expected);
    EXPECT_TRUE(tags.title.has_value()); // present even when empty

    // Without a genre and a composer, the lists derived from them are empty as well, rather than
    // holding one empty entry.
    track.genre.reset();
    track.composer.reset();
    const CanonicalTrackTags without = CanonicalTrackTags::projectingHotTrack(track);
    EXPECT_FALSE(without.genre);
    EXPECT_TRUE(without.genres.isEmpty());
    EXPECT_FALSE(without.composer);
    EXPECT_TRUE(without.performers.isEmpty());
}

// Each facet is decided by itself: the receiver's value stays if it says something, and a blank
// text, an empty list or an unset value gives way to the other side.
TEST(CanonicalTrackTagsOverlay, FillsOnlyBlankEmptyOrAbsentFacets)
{
    CanonicalTrackTags mine;
    mine.title = QStringLiteral("  ");
    mine.album = QStringLiteral(" Kept ");
    mine.artist = QStringLiteral("Me");
    // False is a value and not an absence, so the other side's true must not replace it.
    mine.isCompilation = false;
    mine.genres = {QStringLiteral("Mine")};

    CanonicalTrackTags other;
    other.title = QStringLiteral("X");
    other.album = QStringLiteral("Other");
    other.artists = {QStringLiteral("Them")};
    other.year = 1984;
    other.isCompilation = true;
    other.genres = {QStringLiteral("Theirs")};
    other.comment = QStringLiteral(" ");

    const CanonicalTrackTags result = mine.overlayFillingAbsent(other);
    EXPECT_EQ(result.title, QStringLiteral("X"));
    EXPECT_EQ(result.album, QStringLiteral(" Kept ")); // untrimmed
    EXPECT_EQ(result.artist, QStringLiteral("Me"));
    EXPECT_EQ(result.artists, QStringList{QStringLiteral("Them")}); // facets independent
    EXPECT_EQ(result.year, 1984);
    EXPECT_EQ(result.isCompilation, false);
    EXPECT_EQ(result.genres, QStringList{QStringLiteral("Mine")});
    EXPECT_EQ(result.comment, QStringLiteral(" ")); // the other side's blank value as it is
    EXPECT_FALSE(result.subtitle);

    // Every facet is overlaid: an empty side takes everything, a full side keeps everything.
    EXPECT_EQ(CanonicalTrackTags{}.overlayFillingAbsent(fullTags()), fullTags());
    // Every facet of the full record is set, so none of the differing values in the other record
    // may get through.
    EXPECT_EQ(fullTags().overlayFillingAbsent(mine), fullTags());
}

// Trimming goes beyond ASCII blanks: the line separator, the no-break space and the next-line
// character fall away at the ends as well, while the space inside "a b" stays.
TEST(CanonicalTrackTagsNormalisers, TrimmedNonEmptyAndMultiValue)
{
    EXPECT_EQ(CanonicalTrackTags::trimmedNonEmptyOrNil(QStringLiteral("\n")), std::nullopt);
    EXPECT_EQ(CanonicalTrackTags::trimmedNonEmptyOrNil(std::nullopt), std::nullopt);
    EXPECT_EQ(CanonicalTrackTags::trimmedNonEmptyOrNil(QStringLiteral("\u2028 a b\u00a0")), QStringLiteral("a b"));
    EXPECT_EQ(CanonicalTrackTags::trimmedDisplay(u"\t x \u0085"), QStringLiteral("x"));

    // Each entry is trimmed, blank ones are dropped and the rest are joined with "; ". Repeats
    // stay, so A, an empty entry, B and A give "A; B; A", and an entry that already holds a
    // semicolon is not split.
    const struct {
        QStringList entries;
        QString expected;
    } cases[] = {
        {{QStringLiteral(" A "), QString(), QStringLiteral("B"), QStringLiteral("A")}, QStringLiteral("A; B; A")},
        {{}, QString()},
        {{QStringLiteral("  "), QStringLiteral("\n")}, QString()},
        {{QStringLiteral("x;y")}, QStringLiteral("x;y")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CanonicalTrackTags::normalizedMultiValueFacet(c.entries), c.expected) << c.entries.join(u'|').toStdString();
}

// After trimming, the first four characters must be ASCII digits, and what follows them is
// ignored: "12345" gives 1234 and "0042" gives 42. A character here includes its combining marks,
// so an accented last digit does not count as a digit.
TEST(CanonicalTrackTagsNormalisers, LeadingCalendarYear)
{
    const struct {
        QString text;
        std::optional<qint64> year;
    } cases[] = {
        {QStringLiteral("1999-05-01"), 1999},
        {QStringLiteral("  2001  "), 2001},
        {QStringLiteral("\n2001\t"), 2001},
        {QStringLiteral("19990501"), 1999},
        {QStringLiteral("12345"), 1234},
        {QStringLiteral("0042"), 42},
        {QStringLiteral("199"), std::nullopt},
        {QStringLiteral("99"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("c. 1999"), std::nullopt},
        {QStringLiteral("199a"), std::nullopt},
        {QStringLiteral("-1999"), std::nullopt},
        {QStringLiteral("\u0661\u0669\u0669\u0669"), std::nullopt},      // Arabic-Indic: numbers, but not ASCII digits
        {QStringLiteral("\uff11\uff19\uff19\uff19"), std::nullopt},      // full-width digits
        {QStringLiteral("\u00bd999"), std::nullopt},                     // a vulgar fraction is a number too
        {QStringLiteral("1999\u0301"), std::nullopt},                    // last digit carries a combining mark
        {QStringLiteral("199\u0301"), std::nullopt},                     // only three characters
        {QStringLiteral("\U0001D7CF\U0001D7D7\U0001D7D7\U0001D7D7"), std::nullopt}, // mathematical digits (surrogates)
    };
    for (const auto& c : cases)
        EXPECT_EQ(CanonicalTrackTags::leadingCalendarYear(c.text), c.year) << c.text.toStdString();
}

// The catalog, the record and the two coverage sets list the same keys in different places. A new
// facet has to be entered in each of them, and the counts here have to grow with it.
TEST(CanonicalTrackTagsCatalog, KeysMatchTheRecordAndTheCoverageSets)
{
    const QStringList& keys = CanonicalTrackTagsCatalog::allFacetKeys();
    // An ASSERT, because the lines below index into the list and take its first and last entries.
    ASSERT_EQ(keys.size(), 34);
    EXPECT_EQ(keys.first(), QStringLiteral("title"));
    EXPECT_EQ(keys[1], QStringLiteral("subtitle"));
    EXPECT_EQ(keys.last(), QStringLiteral("grouping"));
    EXPECT_EQ(CanonicalTrackTagsCatalog::allFacetKeysSet(), QSet<QString>(keys.cbegin(), keys.cend()));
    // A set as large as the list shows that no key is listed twice.
    EXPECT_EQ(CanonicalTrackTagsCatalog::allFacetKeysSet().size(), 34);
    EXPECT_EQ(CanonicalTrackTagsCatalog::narrowPatchOnlyFacetKeys(), QStringList{QStringLiteral("embedSiblingCoverArt")});

    const auto& reliable = CanonicalTagsEmbeddedPassthroughCoverage::reliablyMappedKeys();
    const auto& indexLikely = CanonicalTagsEmbeddedPassthroughCoverage::indexLikelyKeys();
    EXPECT_EQ(reliable.size(), 8);
    EXPECT_EQ(indexLikely.size(), 26);
    EXPECT_FALSE(reliable.intersects(indexLikely));
    // The copy is needed because unite changes the set it is called on. With no overlap, the 8 and
    // 26 keys add up to exactly the 34 of the catalog.
    EXPECT_EQ(QSet<QString>(reliable).unite(indexLikely), CanonicalTrackTagsCatalog::allFacetKeysSet());
}

TEST(CanonicalTrackTagsValue, EqualityAndHashCoverEveryFacet)
{
    EXPECT_EQ(qHash(fullTags()), qHash(fullTags()));
    CanonicalTrackTags changed = fullTags();
    changed.grouping = QStringLiteral("other");
    EXPECT_NE(changed, fullTags());
    // Unequal values may share a hash in principle, so this checks that the last facet takes part
    // in the hash by means of one pair that differs.
    EXPECT_NE(qHash(changed), qHash(fullTags()));
    CanonicalTrackTags reordered = fullTags();
    // The order of a list is part of its value: the same two artists the other way round make a
    // different record.
    reordered.artists = {QStringLiteral("A2"), QStringLiteral("A1")};
    EXPECT_NE(reordered, fullTags());
}

namespace {

// Joins zero to three pieces, so empty texts occur too. The two lone surrogates are separate
// pieces: next to each other in the right order they form a valid pair, otherwise they stay
// unpaired, and the writers must agree in both cases.
QString randomText(QRandomGenerator& random)
{
    static const QStringList pieces{QStringLiteral("Björk"), QStringLiteral("東京 🎷"), QStringLiteral("a\"b\\c/d"),
                                    QStringLiteral("\n\t\r\b\f"), QString(QChar(0x01)), QString(QChar(0xD800)),
                                    QString(QChar(0xDFB7)), QStringLiteral("AC/DC"), QString(), QStringLiteral("  "),
                                    QString(QChar(0x2028)), QString(QChar(0x7F))};
    QString text;
    for (int i = random.bounded(4); i > 0; --i)
        text += pieces.at(random.bounded(int(pieces.size())));
    return text;
}

// The overloads are chosen by the type of the facet, which lets a single macro line fill the whole
// record. A facet of a new type needs an overload of its own.
void randomize(QRandomGenerator& random, std::optional<QString>& facet)
{
    facet = random.bounded(2) ? std::optional<QString>(randomText(random)) : std::nullopt;
}

void randomize(QRandomGenerator& random, QStringList& facet)
{
    facet.clear();
    for (int i = random.bounded(4); i > 0; --i)
        facet.append(randomText(random));
}

// Half the draws leave the number unset. The rest include both 64-bit limits and 2^53 + 1, values
// that a detour through a double would distort.
void randomize(QRandomGenerator& random, std::optional<qint64>& facet)
{
    static const qint64 values[] = {0, -1, 7, 1999, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(),
                                    9007199254740993LL};
    facet = random.bounded(2) ? std::optional<qint64>(values[random.bounded(int(std::size(values)))]) : std::nullopt;
}

void randomize(QRandomGenerator& random, std::optional<bool>& facet)
{
    // Draws 0, 1 and 2 stand for false, true and unset, so each state is equally likely.
    const int pick = random.bounded(3);
    facet = pick == 2 ? std::nullopt : std::optional<bool>(pick == 1);
}

} // namespace

// The stored text is written member by member: for every facet set and every kind of value
// (escapes, lone surrogates, control characters, the 64-bit extremes, empty lists) it is the
// sorted-key form of the tags' JSON object, byte for byte.
TEST(CanonicalTrackTagsJson, TheStoredTextIsTheSortedObjectsForEveryFacetSet)
{
    // These options describe the stored form in terms of the general writer: keys sorted and
    // slashes left plain. With other options the two texts would differ for reasons that have
    // nothing to do with the tags.
    JsonWriter::Options sorted;
    sorted.escapeSlashes = false;
    sorted.sortKeys = true;
    QList<CanonicalTrackTags> cases{CanonicalTrackTags(), fullTags()};
    for (const QByteArray& text : UnusualCanonicalTags::texts()) {
        try {
            // Texts that do not decode give no record to write, so they are passed over here; an
            // earlier test checks that they are refused.
            cases.append(CanonicalTrackTags::fromJson(QByteArrayView(text)));
        } catch (const JsonDecodingError&) {
        }
    }
    for (const CanonicalTrackTags& tags : cases)
        EXPECT_EQ(tags.jsonString(), JsonWriter::write(tags.toJson(), sorted)) << tags.jsonString().toStdString();
    // The seed alone determines the record, so the number printed on failure is enough to build
    // the same record again.
    for (quint32 seed = 1; seed <= 300; ++seed) {
        QRandomGenerator random(seed);
        CanonicalTrackTags tags;
// The facet list calls this once per facet with its name and JSON key; the key is not needed here.
// The draws follow the order of the list, so moving or adding a facet gives other records for the
// same seeds.
#define KAVRO_RANDOMIZE_FACET(name, jsonKey) randomize(random, tags.name);
        KAVRO_CANONICAL_TAG_FACETS(KAVRO_RANDOMIZE_FACET)
#undef KAVRO_RANDOMIZE_FACET
        ASSERT_EQ(tags.jsonString(), JsonWriter::write(tags.toJson(), sorted)) << "seed " << seed;
    }
}
