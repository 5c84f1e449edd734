/*
 * Checks how artist, album, year and disc number are read from folder names and paths. The tests
 * walk local tables of inputs and expected results, so a new case is normally a new row. Results
 * that are structs or pairs are turned into text by the show overloads and compared as strings,
 * with a marker standing for "no result". The tables share no state and can run in any order.
 * Several of them test small pieces, such as disc names and years, whose rules show up again in
 * the path-level tables.
 */
#include <gtest/gtest.h>

#include "LibraryCore/PathInference/PathInferenceReleaseFolders.h"
#include "PathInferenceTestPrinting.h"

using namespace kavro::PathMetadataInference;
using kavro::PathMetadataInference::testing::kNone;
using kavro::PathMetadataInference::testing::show;

namespace {

// Joining the three fields into one text lets a single EXPECT_EQ cover the whole struct, and a
// failure prints both sides in full.
std::string show(const ReleaseFolderContext& c)
{
    // The parentheses are needed because + binds tighter than ?:. Wrapping kNone in std::string
    // gives both branches one type.
    return show(c.album) + " / " + show(c.folderLeafBasename) + " / "
        + (c.discNumber ? std::to_string(*c.discNumber) : std::string(kNone));
}

// The two flags add a word only when set. "Album (Side B)" therefore prints as disc 2 with no
// total and the suffix " side", and a wrong flag fails the comparison just as a wrong number does.
std::string show(const DiscAnnotationResult& r)
{
    return "disc " + std::to_string(r.discNumber) + " of "
        + (r.discTotal ? std::to_string(*r.discTotal) : std::string(kNone))
        + (r.fromSideLetter ? " side" : "") + (r.fromNumberWord ? " word" : "");
}

// An absent result prints as the bare marker, so a row can expect "no annotation" by naming kNone.
std::string show(const std::optional<DiscAnnotationResult>& r) { return r ? show(*r) : std::string(kNone); }

// Builds the expected text for functions that return two names. Its " / " must stay the same as
// what the shared printer writes for a found pair, because the two texts are compared for
// equality.
std::string pair(const char* a, const char* b)
{
    return show(QString::fromUtf8(a)) + " / " + show(QString::fromUtf8(b));
}

} // namespace

// Shape and number are separate answers. "Disk 0" and "CD00" look like disc folders but give no
// number, so a caller must not take a missing number to mean an ordinary folder.
TEST(PathInferenceReleaseFoldersTest, MediaDiscSubfolder)
{
    // One or two digits are accepted and surrounding spaces are ignored: " disc 07 " gives 7. A
    // third digit, a trailing letter or a number word makes the whole name fail.
    const struct { QString name; bool looksLike; std::optional<int> number; } cases[] = {
        {QStringLiteral("CD2"), true, 2},
        {QStringLiteral(" disc 07 "), true, 7},
        {QStringLiteral("Disk 0"), true, std::nullopt},
        {QStringLiteral("CD00"), true, std::nullopt},
        {QStringLiteral("Disc 100"), false, std::nullopt},
        {QStringLiteral("CD 2a"), false, std::nullopt},
        {QStringLiteral("Disc Two"), false, std::nullopt},
        {QStringLiteral(""), false, std::nullopt},
    };
    for (const auto& c : cases) {
        // The input is streamed as std::string because QString has no operator for std::ostream.
        // Without it a failure would not tell which row broke.
        EXPECT_EQ(looksLikeMediaDiscSubfolder(c.name), c.looksLike) << c.name.toStdString();
        EXPECT_EQ(discNumberFromMediaSubfolderName(c.name), c.number) << c.name.toStdString();
    }
}

// For "/m/Artist - Album (1999)/CD2/01 Song.flac" the folder holding the file is CD2. It supplies
// disc 2 and is stepped over, so the album comes from the folder above it.
TEST(PathInferenceReleaseFoldersTest, ReleaseFolderContext)
{
    // The expected fields are the cleaned album, the folder name as it stands on disk, and the
    // disc number. "[Jazz, Fusion] (1975) Some_Album" is cleaned to "Some Album" while the second
    // field keeps the raw name. Only some leading brackets are dropped: "[Deep House]" goes,
    // "[FLAC]" and "[Limited]" stay, and a trailing "(1999)" stays too. With "/CD2/x.mp3" no album
    // folder is left, yet disc 2 is still reported.
    const struct { QString path; ReleaseFolderContext expected; } cases[] = {
        {QStringLiteral("/m/Artist - Album (1999)/CD2/01 Song.flac"),
         {QStringLiteral("Artist - Album (1999)"), QStringLiteral("Artist - Album (1999)"), 2}},
        {QStringLiteral("/m/Album/Disk 03/x.mp3"), {QStringLiteral("Album"), QStringLiteral("Album"), 3}},
        {QStringLiteral("/home/u/Music/Disc 0/x.mp3"), {QStringLiteral("Music"), QStringLiteral("Music"), std::nullopt}},
        {QStringLiteral("/m/[Jazz, Fusion] (1975) Some_Album/x.mp3"),
         {QStringLiteral("Some Album"), QStringLiteral("[Jazz, Fusion] (1975) Some_Album"), std::nullopt}},
        {QStringLiteral("/m/]] Album/x.mp3"), {QStringLiteral("Album"), QStringLiteral("]] Album"), std::nullopt}},
        {QStringLiteral("/m/[FLAC] Album/x.mp3"), {QStringLiteral("[FLAC] Album"), QStringLiteral("[FLAC] Album"), std::nullopt}},
        {QStringLiteral("/m/[Deep House] Album/x.mp3"), {QStringLiteral("Album"), QStringLiteral("[Deep House] Album"), std::nullopt}},
        {QStringLiteral("/m/[Limited] Album/x.mp3"), {QStringLiteral("[Limited] Album"), QStringLiteral("[Limited] Album"), std::nullopt}},
        {QStringLiteral("/m/Album (1999)/x.mp3"), {QStringLiteral("Album (1999)"), QStringLiteral("Album (1999)"), std::nullopt}},
        // Only one disc level is skipped.
        {QStringLiteral("/m/Album/CD1/CD2/x.mp3"), {QStringLiteral("CD1"), QStringLiteral("CD1"), 2}},
        {QStringLiteral("/CD2/x.mp3"), {QString(), QString(), 2}},
        {QStringLiteral("x.mp3"), {QString(), QString(), std::nullopt}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(releaseFolderContextForPathInference(c.path)), show(c.expected)) << c.path.toStdString();
}

// Where a name holds several years, the kind of bracket and its content decide. In "Album (1977)
// [2005]" the square bracket holds just a year and wins with 2005. In "Album (1977) [2005
// Remaster]" it holds more, so 1977 is used.
TEST(PathInferenceReleaseFoldersTest, CatalogueYearFromFolder)
{
    // A pair such as 1997/2003 gives its second year, but "(2001) (1999)" gives 2001, so the last
    // year in the text does not simply win. Years without brackets may follow a space, underscore
    // or hyphen. 1890 and 2101 fall outside the accepted range and give nothing.
    const struct { QString name; std::optional<int> expected; } cases[] = {
        {QStringLiteral("Artist - Album (1997/2003)"), 2003},
        {QStringLiteral("Album (1977) [2005]"), 2005},
        {QStringLiteral("Album (2001) (1999)"), 2001},
        {QStringLiteral("Album (1977) [2005 Remaster]"), 1977},
        {QStringLiteral("Album (Remastered 2011)"), 2011},
        {QStringLiteral("Album (1999 Reissue)"), 1999},
        {QStringLiteral("Artist - 1999 - Album"), 1999},
        {QStringLiteral("Album 1999 FLAC"), 1999},
        {QStringLiteral("Album, 1987 Japan"), 1987},
        {QStringLiteral("Album_2004"), 2004},
        {QStringLiteral("Album-1998"), 1998},
        {QStringLiteral("Album 1998 [FLAC]"), 1998},
        {QStringLiteral("Album (1890)"), std::nullopt},
        {QStringLiteral("Album 2101"), std::nullopt},
        {QStringLiteral("Album"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extractCatalogueYearFromFolder(c.name), c.expected) << c.name.toStdString();
}

// These helpers each cover one way of writing a year, so a failure here helps to locate a fault
// seen in CatalogueYearFromFolder.
TEST(PathInferenceReleaseFoldersTest, YearPieces)
{
    // A hyphen between the two years is accepted as well as the slash, and the second year is
    // returned.
    EXPECT_EQ(extractDualSlashParenYear(QStringLiteral("A (1997-2003)")), 2003);
    // A single year is not a pair, so it gives nothing here instead of falling back to 1997.
    EXPECT_EQ(extractDualSlashParenYear(QStringLiteral("A (1997)")), std::nullopt);
    // Matches come back in text order. "(x)" is no year and "(1899)" is too early, which leaves
    // two of the four brackets.
    EXPECT_EQ(show(matchesParenYears(QStringLiteral("A (1999) (x) (2001) (1899)"))),
              show(QStringList{QStringLiteral("1999"), QStringLiteral("2001")}));

    // "19999" must not be read as 1999 with a digit left over. A text that is nothing but a year
    // does count here.
    const struct { QString text; std::optional<int> expected; } bare[] = {
        {QStringLiteral("Album 1999"), 1999},
        {QStringLiteral("Album 1999 flac"), 1999},
        {QStringLiteral("1990 - Album - 2001 - x"), 2001}, // the rightmost piece
        {QStringLiteral("Album 19999"), std::nullopt},
        {QStringLiteral("1999"), 1999},
    };
    for (const auto& c : bare)
        EXPECT_EQ(extractTrailingBareYear(c.text), c.expected) << c.text.toStdString();
}

// The annotation has to be bracketed and close the text, though trailing spaces are allowed.
// Round, square and curly brackets all work.
TEST(PathInferenceReleaseFoldersTest, DiscAnnotation)
{
    // The arguments follow the field order of DiscAnnotationResult, since the braces fill it by
    // position. Swapping the two flags would still compile and would give wrong expectations.
    const auto disc = [](int number, std::optional<int> total, bool side, bool word) {
        return show(DiscAnnotationResult{number, total, side, word});
    };
    // Side letters count from A, so B is 2 and d is 4, while E gives nothing. A total is read only
    // from digits: "(Disc One of Two)" is refused as a whole and does not fall back to disc 1.
    // "01of02" needs no spaces and loses its leading zeros.
    const struct { QString text; std::string expected; } cases[] = {
        {QStringLiteral("Album (Disc 2 of 3)"), disc(2, 3, false, false)},
        {QStringLiteral("Album [CD Two]"), disc(2, std::nullopt, false, true)},
        {QStringLiteral("Album (Side B)"), disc(2, std::nullopt, true, false)},
        {QStringLiteral("Album (side d)"), disc(4, std::nullopt, true, false)},
        {QStringLiteral("Album {Part 12}"), disc(12, std::nullopt, false, false)},
        {QStringLiteral("Album (Part Three"), disc(3, std::nullopt, false, true)}, // closer optional
        {QStringLiteral("Album [cd 3]   "), disc(3, std::nullopt, false, false)},
        {QStringLiteral("Album (Disk 01of02)"), disc(1, 2, false, false)},
        {QStringLiteral("Album (Disc 0)"), kNone},
        {QStringLiteral("Album (Disc 100)"), kNone},
        {QStringLiteral("Album (Disc E)"), kNone},
        {QStringLiteral("Album Disc 2"), kNone},       // no bracket
        {QStringLiteral("Album (Disc 2) Bonus"), kNone}, // not at the end
        {QStringLiteral("Album (Disc One of Two)"), kNone},
        {QStringLiteral("Album (Disc 99999999999999999999)"), kNone}, // no 64-bit value
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(extractDiscAnnotation(c.text)), c.expected) << c.text.toStdString();
}

// The first hyphen with white space around it splits the name, so "Artist - Album - Live" keeps
// "Album - Live" together. Tabs count as white space. An empty side gives no result rather than a
// half-filled pair.
TEST(PathInferenceReleaseFoldersTest, SplitArtistAlbumFolder)
{
    const struct { QString name; std::string expected; } cases[] = {
        {QStringLiteral("Artist - Album - Live"), pair("Artist", "Album - Live")},
        {QStringLiteral("Artist\t-\tAlbum"), pair("Artist", "Album")},
        {QStringLiteral("Artist-Album"), kNone},
        {QStringLiteral(" - Album"), kNone},
        {QStringLiteral("Artist - "), kNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(splitArtistAlbumFolder(c.name)), c.expected) << c.name.toStdString();
}

TEST(PathInferenceReleaseFoldersTest, YearOnlyTexts)
{
    // The two checks differ at the upper end: 2099 passes both, 2100 passes only the parenthesis
    // form. "01999" has the numeric value 1999, so its refusal shows that the count of digits
    // matters as well as the value.
    const struct { QString text; bool calendar; bool parenInner; } cases[] = {
        {QStringLiteral("2099"), true, true},
        {QStringLiteral(" 1999 "), true, true},
        {QStringLiteral("2100"), false, true},
        {QStringLiteral("1899"), false, false},
        {QStringLiteral("01999"), false, false},
        {QStringLiteral("+999"), false, false},
        {QStringLiteral("199x"), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isCalendarYearOnly(c.text), c.calendar) << c.text.toStdString();
        EXPECT_EQ(isParenInnerAlbumYear(c.text), c.parenInner) << c.text.toStdString();
    }
    // The segment is trimmed before the test, but it has to match as a whole; a name that merely
    // contains a root name, as on the next line, does not count.
    EXPECT_TRUE(looksLikeLibraryRootFolderSegment(QStringLiteral(" Downloads ")));
    EXPECT_FALSE(looksLikeLibraryRootFolderSegment(QStringLiteral("My Music")));
}

// The folder holding the file is taken as the album and the one above it as the artist, unless a
// name speaks against that reading.
TEST(PathInferenceReleaseFoldersTest, NestedArtistAlbumPathContext)
{
    // A folder that already reads "Artist - Album" blocks the pair, whether it sits in the album
    // place or, like "VA - Hits", in the artist place. A leading year is allowed if it is in
    // range: 1999 passes, 2100 does not. Disc folders are not stepped over here, so
    // "/h/Artist/CD1/01.mp3" gives CD1 as the album, unlike releaseFolderContextForPathInference.
    const struct { QString path; std::string expected; } cases[] = {
        {QStringLiteral("/h/Music/Artist/Album/01.mp3"), pair("Artist", "Album")},
        {QStringLiteral("/h/Music/Album/01.mp3"), kNone},                    // library root
        {QStringLiteral("/h/Artist/1999 - Album/01.mp3"), pair("Artist", "1999 - Album")},
        {QStringLiteral("/h/Artist/2100 - Album/x.mp3"), kNone},
        {QStringLiteral("/h/Artist/Artist - Album/01.mp3"), kNone},
        {QStringLiteral("/h/VA - Hits/Album/01.mp3"), kNone},
        {QStringLiteral("/h/Various Artists - Hits/Album/x.mp3"), kNone},
        // A band may be named so: its folder is an artist's.
        {QStringLiteral("/h/Various Artists & Friends/Album/x.mp3"), pair("Various Artists & Friends", "Album")},
        {QStringLiteral("/h/Various Artists/Album/x.mp3"), pair("Various Artists", "Album")},
        {QStringLiteral("/h/VA/Album/x.mp3"), pair("VA", "Album")},
        {QStringLiteral("/h/Artist/CD1/01.mp3"), pair("Artist", "CD1")},
        {QStringLiteral("/h/ Artist /Album /01.mp3"), pair("Artist", "Album")},
        // The root folder has no name, so it never stands for an artist.
        {QStringLiteral("/Album/01.mp3"), kNone},
        {QStringLiteral("01.mp3"), kNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(nestedArtistAlbumPathContext(c.path)), c.expected) << c.path.toStdString();
}

TEST(PathInferenceReleaseFoldersTest, StripTrailingParenYear)
{
    // The bracket goes only if its year equals the given one, so "(1999)" stays when 2000 is asked
    // for. With requireWhitespace set, "Album(1999)" is kept because nothing separates name and
    // bracket. A successful strip also trims the result.
    const struct { QString text; qint64 year; bool requireWhitespace; QString expected; } cases[] = {
        {QStringLiteral("Album (1999)"), 1999, false, QStringLiteral("Album")},
        {QStringLiteral("Album (1999)"), 2000, false, QStringLiteral("Album (1999)")},
        {QStringLiteral("Album(1999)"), 1999, true, QStringLiteral("Album(1999)")},
        {QStringLiteral("Album(1999)"), 1999, false, QStringLiteral("Album")},
        {QStringLiteral("(1999)"), 1999, false, QStringLiteral("(1999)")},      // empty core
        {QStringLiteral("(1999)"), 1999, true, QStringLiteral("(1999)")},
        {QStringLiteral(" Album (1999) "), 1999, true, QStringLiteral("Album")},
        {QStringLiteral("Album ( 1999 )"), 1999, false, QStringLiteral("Album")},
        {QStringLiteral("Album (1999) x "), 1999, false, QStringLiteral("Album (1999) x ")}, // untrimmed
        {QStringLiteral("Album (Live)"), 1999, false, QStringLiteral("Album (Live)")},
    };
    // Several rows share the same text, so the year and the flag are printed too; without them a
    // failure could not be tied to one row.
    for (const auto& c : cases)
        EXPECT_EQ(stripTrailingParenYear(c.text, c.year, c.requireWhitespace), c.expected)
            << c.text.toStdString() << " " << c.year << " " << c.requireWhitespace;
}

TEST(PathInferenceReleaseFoldersTest, LeadingYearPrefixes)
{
    // White space has to follow the bracket, and 1899 is out of range. Unlike the hyphen form
    // below, this function trims its result even when there is no prefix to remove.
    const struct { QString text; QString stripped; } paren[] = {
        {QStringLiteral("(1999) Album"), QStringLiteral("Album")},
        {QStringLiteral("(1999)Album"), QStringLiteral("(1999)Album")},
        {QStringLiteral("(1899) Album"), QStringLiteral("(1899) Album")},
        {QStringLiteral("  Album "), QStringLiteral("Album")},
    };
    for (const auto& c : paren)
        EXPECT_EQ(stripLeadingParenYearPrefix(c.text), c.stripped) << c.text.toStdString();

    // Spaces are needed on both sides of the hyphen. Only one prefix is taken per call: "2003 -
    // 2004 - Album" gives year 2003 and leaves "2004 - Album".
    const struct { QString text; QString stripped; std::optional<int> year; } hyphen[] = {
        {QStringLiteral("1999 - Album"), QStringLiteral("Album"), 1999},
        {QStringLiteral("1999-Album"), QStringLiteral("1999-Album"), std::nullopt},
        {QStringLiteral("1999 -Album"), QStringLiteral("1999 -Album"), std::nullopt},
        {QStringLiteral("2003 - 2004 - Album"), QStringLiteral("2004 - Album"), 2003},
        {QStringLiteral(" Album "), QStringLiteral(" Album "), std::nullopt}, // unchanged, untrimmed
    };
    // Both functions are run on the same text because they must agree: a year is reported exactly
    // in the rows where the text is shortened.
    for (const auto& c : hyphen) {
        EXPECT_EQ(stripLeadingAlbumYearHyphenPrefix(c.text), c.stripped) << c.text.toStdString();
        EXPECT_EQ(leadingAlbumYearHyphenPrefixYear(c.text), c.year) << c.text.toStdString();
    }
}

TEST(PathInferenceReleaseFoldersTest, AlbumStemWithoutTerminalParenthetical)
{
    // The last bracket is split off and earlier ones stay in the stem, as with "(Deluxe)". One
    // dangling "(" at the end is tolerated, two are not. An empty stem or an empty bracket gives
    // no result.
    const struct { QString text; std::string expected; } cases[] = {
        {QStringLiteral("Album (Live)"), pair("Album", "Live")},
        {QStringLiteral("Album (Live) ("), pair("Album", "Live")},
        {QStringLiteral("Album (Deluxe) (Live)"), pair("Album (Deluxe)", "Live")},
        {QStringLiteral("Album ()"), kNone},
        {QStringLiteral("(x)"), kNone},
        {QStringLiteral("Album (Live) (("), kNone},
        {QStringLiteral("Album"), kNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(albumStemWithoutTerminalParenthetical(c.text)), c.expected) << c.text.toStdString();
}
