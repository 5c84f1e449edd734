/*
 * Pins how files in Various Artists folders get their album, artist, title and compilation tags.
 * The tests follow the data: first whether a folder name is such a folder and which ancestor of a
 * path counts, then the parsing of folder names and file stems, and last the functions that merge
 * those findings into values read from the file or into a tag patch. Results are compared as
 * printed text, using the shared show overloads plus a few for types local to these tests. Each
 * row builds its own strings, so row order does not matter.
 */
#include <gtest/gtest.h>

#include "LibraryCore/PathInference/PathInferenceVariousArtists.h"
#include "PathInferenceTestPrinting.h"

using namespace kavro::PathMetadataInference;
using kavro::TrackCanonicalTagPatch;
using kavro::PathMetadataInference::testing::kNone;
using kavro::PathMetadataInference::testing::show;

namespace {

// Decodes as UTF-8, which lets the tables hold plain C strings. An empty literal gives an empty
// QString.
QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// These overloads hide the shared ones from plain lookup inside this namespace. The inner calls
// still reach them because QString is a global type, and the using-declaration for show above sits
// in the global namespace, where argument-dependent lookup searches. Moving that declaration in
// here or dropping it changes what these calls find.
std::string show(const VariousArtistsPathContext& c) { return show(c.vaFolder) + " / " + show(c.albumFolder); }
// The shared optional template cannot serve here: it would look for a show of the inner type among
// its own overloads and in that type's namespace, not in this file's unnamed one. Hence a separate
// optional overload for each local type.
std::string show(const std::optional<VariousArtistsPathContext>& c) { return c ? show(*c) : std::string(kNone); }
std::string show(const ParsedVaStem& p) { return show(p.title) + " / " + show(p.creditedArtist); }
std::string show(const std::optional<ParsedVaStem>& p) { return p ? show(*p) : std::string(kNone); }

// Takes the Various Artists folder first and the album folder second, the order in which they are
// printed.
std::optional<VariousArtistsPathContext> context(const char* va, const char* album)
{
    return VariousArtistsPathContext{q(va), q(album)};
}

// The facets this code may set, the rest must stay absent.
std::string show(const TrackCanonicalTagPatch& p)
{
    // Works on a copy: the four expected facets are cleared, and if the remainder is not empty the
    // text gets a suffix that no expected string contains. A patch that also set a title would
    // therefore fail its row, although titles are not printed.
    TrackCanonicalTagPatch rest = p;
    rest.albumArtist.reset();
    rest.compiledBy.reset();
    rest.isCompilation.reset();
    rest.artists.reset();
    // The flag has three states, and an absent one must not print as false.
    return "albumArtist " + show(p.albumArtist) + ", compiledBy " + show(p.compiledBy) + ", compilation "
        + (p.isCompilation ? (*p.isCompilation ? "true" : "false") : kNone) + ", artists " + show(p.artists)
        + (rest.isEmpty() ? "" : ", other facets set");
}

} // namespace

// After "VA" a hyphen with a space on both sides is required: "VA - Summer Hits 2003" passes, "VA
// -x" and "VA-Dub" do not. After "Various Artists" either numbers up to the end or a spaced hyphen
// will do, so "Various Artists 2 3" passes and "Various Artists 2 Live" fails. The bare names "VA"
// and "Various Artists" are refused too.
TEST(PathInferenceVariousArtistsTest, LooksVariousArtistsFolder)
{
    const struct { const char* name; bool expected; } cases[] = {
        {"VA - Summer Hits 2003", true}, {"va  -  Hits", true}, {"Various Artists 2010", true},
        {"various   artists - Hits", true}, {"Various Artists 2 3", true}, {"Various Artists -", true},
        // A band's folder may be named so: without a flag these are no compilation.
        {"Va Va Voom", false},           {"VA-Dub", false},     {"VA_Hits", false},  {"VA, X", false},
        {"VA & Some DJ", false},         {"  va-x", false},     {"VA -x", false},
        {"Various Artists X", false},    {"Various Artists Tribute Band - Greatest Hits", false},
        {"Various Artists & DJ", false}, {"Various Artists (Band)", false}, {"Various Artists's Band", false},
        {"Various Artists 2 Live", false}, {"Various Artists.Band", false}, {"Various Artists-Band", false},
        {"Various Artists_Hits", false}, {"Various Artists, X", false}, {"Various Artists\tBand", false},
        {"VA", false},                   {"Various Artists", false}, {"Vacation", false}, {"Some VA - X", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(looksVariousArtistsFolder(q(c.name)), c.expected) << c.name;
}

// Walks from the file towards the root. Disc folders such as "CD2" are not taken as the album.
// When the album folder is itself a Various Artists folder, its parent wins only if the album name
// repeats it, ignoring case, as with "VA - Series" and "VA - Series - Vol. 2". The walk is
// bounded: a match in the fourth folder above the file is found, one in the fifth is not. Names
// come back with their outer spaces intact.
TEST(PathInferenceVariousArtistsTest, VariousArtistsPathContext)
{
    const struct { const char* path; std::optional<VariousArtistsPathContext> expected; } cases[] = {
        {"/m/VA - Summer Hits/CD2/01 Song.mp3", context("VA - Summer Hits", "VA - Summer Hits")},
        {"/m/VA - Series/VA - Series - Vol. 2/05 x.mp3", context("VA - Series", "VA - Series - Vol. 2")},
        {"/m/va - series/VA - Series - Vol. 2/05 x.mp3", context("va - series", "VA - Series - Vol. 2")},
        {"/m/VA - Other/VA - Series - Vol. 2/05 x.mp3", context("VA - Series - Vol. 2", "VA - Series - Vol. 2")},
        {"/m/VA - Hits/Album/01 x.mp3", context("VA - Hits", "Album")},
        {"/m/VA - Hits/A/B/Album/01 x.mp3", context("VA - Hits", "Album")},
        {"/m/VA - Hits/A/B/C/Album/01 x.mp3", std::nullopt},
        {"/m/VA - Hits/Album/Disc 1/01 x.mp3", context("VA - Hits", "Album")},
        {"/m/VA/Album/01 x.mp3", std::nullopt},
        {"/m/Various Artists/Album/01 x.mp3", std::nullopt},
        {"/m/ VA - Hits /x.mp3", context(" VA - Hits ", " VA - Hits ")},
        {"/m/ VA_Hits /x.mp3", std::nullopt},
        {"/m/Va Va Voom/Greatest Hits/01 x.mp3", std::nullopt},
        {"/VA - Hits/x.mp3", context("VA - Hits", "VA - Hits")},
        {"/Album/x.mp3", std::nullopt},
        {"x.mp3", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(show(variousArtistsPathContext(q(c.path))), show(c.expected)) << c.path;
        // Both entry points must give the same answer for these paths.
        EXPECT_EQ(show(variousArtistsLibraryPathContext(q(c.path))), show(c.expected)) << c.path;
    }
}

// Accepts more separators than looksVariousArtistsFolder does: "VA_Hits" is stripped here but is
// no Various Artists folder there, so a successful strip proves nothing about the folder. One
// separator is removed, which is why "VA -- Hits" leaves "- Hits". A bare "VA" is kept, since
// stripping it would leave nothing.
TEST(PathInferenceVariousArtistsTest, StripVariousArtistsPrefix)
{
    const struct { const char* input; const char* expected; } cases[] = {
        {"VA - Hits", "Hits"},      {"VA & Some DJ", "Some DJ"},      {"VA, Hits", "Hits"},
        {"VA_Hits", "Hits"},        {"Various Artists   Hits", "Hits"}, {"VA -- Hits", "- Hits"},
        {" Hits ", "Hits"},         {"VA", "VA"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(stripVariousArtistsPrefix(q(c.input))), show(q(c.expected))) << c.input;
}

// If the album folder repeats the parent's name, only what follows the repeat is returned, with
// case and outer spaces ignored in the comparison. When nothing follows, as in "VA - Series - ",
// the trimmed album name is returned whole rather than an empty one.
TEST(PathInferenceVariousArtistsTest, AlbumLeafBasenameAfterRepeatingVaFolderPrefix)
{
    const struct { const char* va; const char* album; const char* expected; } cases[] = {
        {"VA - Series", "VA - Series - Vol. 2", "Vol. 2"},
        {"va - series ", " VA - Series - Vol. 2", "Vol. 2"},
        {"VA - Series", "VA - Series", "VA - Series"},
        {"VA - Series", "VA - Series - ", "VA - Series -"},
        {"VA - Hits", "Album", "Album"},
        {"", " Album ", "Album"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(albumLeafBasenameAfterRepeatingVaFolderPrefix(q(c.va), q(c.album))), show(q(c.expected)))
            << c.va << " | " << c.album;
}

// Everything after the ampersand is taken, including a later " - Night Drive", because the
// compiler's name is not separated from an album name here. The prefix must come first, so "Some
// DJ & VA" gives nothing.
TEST(PathInferenceVariousArtistsTest, InferredCompiledByForVariousArtistsFolder)
{
    const struct { const char* name; std::optional<QString> expected; } cases[] = {
        {"VA & Some DJ - Night Drive", q("Some DJ - Night Drive")},
        {"Various Artists & DJ X", q("DJ X")},
        {" va&DJ ", q("DJ")},
        {"VA & ", std::nullopt},
        {"VA - Hits", std::nullopt},
        {"Some DJ & VA", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(inferredCompiledByForVariousArtistsFolder(q(c.name))), show(c.expected)) << c.name;
}

TEST(PathInferenceVariousArtistsTest, VariousArtistsCanonicalHints)
{
    // Album artist and compilation flag are the same for both folders, and just the compiler
    // depends on the ampersand. The parentheses keep the commas in the braces from splitting the
    // macro argument.
    EXPECT_EQ(variousArtistsCanonicalHints(q("VA & DJ X - Mix")),
              (VariousArtistsCanonicalHints{q("Various Artists"), q("DJ X - Mix"), true}));
    EXPECT_EQ(variousArtistsCanonicalHints(q("VA - Hits")),
              (VariousArtistsCanonicalHints{q("Various Artists"), std::nullopt, true}));
}

// Noise is an artist value that says nothing about who performs: blank text, a Various Artists
// name, or the folder's own title in any case, such as "summer hits" for "Summer Hits". "Some DJ"
// under "VA & Some DJ" is not noise, as a compiler may also perform.
TEST(PathInferenceVariousArtistsTest, HotArtistIsVariousArtistsCompilerNoise)
{
    const struct { const char* artist; const char* folder; bool expected; } cases[] = {
        {"  ", "VA - Hits", true},
        {"Various Artists", "VA - Hits", true},
        {"VA", "VA - Hits", true},
        {"summer hits", "Summer Hits", true},
        {"VA & Some DJ", "VA - Hits", true},
        {"Some DJ", "VA & Some DJ", false},
        {"Artist A", "VA - Hits", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hotArtistIsVariousArtistsCompilerNoise(q(c.artist), q(c.folder)), c.expected) << c.artist;
}

// The stem must begin with "VA - ", then a series, then a title. The series ends at the next
// spaced hyphen and the rest is the title, so "va - S - A - B" gives "A - B". A trailing bracket
// becomes the credited artist with any leading ampersand removed. For "Song (&)" the bracket
// leaves the title although no artist remains. A stem with no title, or with a track number in
// front, gives nothing.
TEST(PathInferenceVariousArtistsTest, ParseVaHyphenSeriesStem)
{
    const struct { const char* stem; std::optional<ParsedVaStem> expected; } cases[] = {
        {"VA - Series - Song Title (Some Artist)", ParsedVaStem{q("Song Title"), q("Some Artist")}},
        {"va - S - A - B", ParsedVaStem{q("A - B"), std::nullopt}},
        {"VA - S - Song (& Guest)", ParsedVaStem{q("Song"), q("Guest")}},
        {"VA - S - Song (&)", ParsedVaStem{q("Song"), std::nullopt}},
        {"VA - Series", std::nullopt},
        {"VA - Series -  ", std::nullopt},
        {"01 VA - S - T", std::nullopt},
        {"VA & DJ - S - T", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(parseVaHyphenSeriesStem(q(c.stem))), show(c.expected)) << c.stem;
}

// Here the compiler runs up to the first spaced hyphen, and later hyphens stay in the title, as in
// "Song - Part 2". The compiler itself is not part of the result. The plain series form "VA - DJ -
// Song" belongs to parseVaHyphenSeriesStem and is refused.
TEST(PathInferenceVariousArtistsTest, ParseVaCompilerAmpersandStem)
{
    const struct { const char* stem; std::optional<ParsedVaStem> expected; } cases[] = {
        {"VA & Some DJ - Song (Artist A)", ParsedVaStem{q("Song"), q("Artist A")}},
        {" Various Artists & DJ - Song - Part 2 ", ParsedVaStem{q("Song - Part 2"), std::nullopt}},
        {"VA & DJ", std::nullopt},
        {"VA - DJ - Song", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(parseVaCompilerAmpersandStem(q(c.stem))), show(c.expected)) << c.stem;
}

// Replaces the title with the parsed core when the two differ by a trailing performer bracket.
// Case and outer spaces are ignored in the comparison, and the core's trimmed spelling wins: "song
// (some artist)" becomes "Song". A blank core or an unrelated title leaves the title alone.
TEST(PathInferenceVariousArtistsTest, AlignTitleWithVaStemParsedCore)
{
    const struct { const char* title; const char* core; std::optional<QString> credited; const char* expected; } cases[] = {
        {"STEM", "Song", q("A"), "STEM"}, // the title is the stem itself
        {"Song (Some Artist)", "Song", std::nullopt, "Song"},
        {"song (some artist)", " Song ", std::nullopt, "Song"},
        {"Song (Some Artist)", "  ", q("Some Artist"), "Song (Some Artist)"},
        {"Song (Live)", "Song", q("Live"), "Song"}, // not a performer bracket, but the stem credited it
        {"Song (Live)", "Song", std::nullopt, "Song (Live)"},
        {"Other", "Song", q("A"), "Other"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(alignTitleWithVaStemParsedCore(q(c.title), u"STEM", q(c.core), c.credited)), show(q(c.expected)))
            << c.title;
}

// The two PH flags, not the texts, say whether artist and album may be filled in. Row four of the
// stem groups shows the difference: "03. Artist B - Tune" fills both artist and title when the
// artist flag is set, and leaves "Read Title" alone when it is not.
TEST(PathInferenceVariousArtistsTest, MergeVariousArtistsFolder)
{
    const QString unknownArtist = QStringLiteral("Unknown Artist");
    const QString unknownAlbum = QStringLiteral("Unknown Album");
    // A null title means "the stem".
    const struct {
        // Numbers before a hyphen are told apart by length: "311 - Amber" gives the artist 311,
        // while "07" and "7" are not taken as artists and the stem stays as the title. In the
        // album rows a trailing year, format bracket and underscores are cleaned away, so "VA -
        // Summer_Hits  2003" yields "Summer Hits".
        const char* va; const char* albumFolder; const char* stem; bool artistPH; bool albumPH; const char* title;
        const char* artist; const char* album; const char* expectedTitle;
    } cases[] = {
        // Album from the folders.
        {"VA - Series", "VA - Series - Vol. 2", "05 x", true, true, nullptr, "Unknown Artist", "Vol. 2", "05 x"},
        {"VA - Hits", "Best Of (1999) [FLAC]", "05 x", false, true, nullptr, "Unknown Artist", "Best Of", "05 x"},
        {"VA - Summer_Hits  2003", "VA - Summer_Hits  2003", "05 x", false, true, nullptr, "Unknown Artist", "Summer Hits", "05 x"},
        {"VA & Some DJ - Night Drive", "VA & Some DJ - Night Drive", "05 x", false, true, nullptr, "Unknown Artist", "Unknown Album", "05 x"},
        {"VA - Hits", "Album", "05 x", false, false, nullptr, "Unknown Artist", "Unknown Album", "05 x"},
        // Series and compiler stems.
        {"VA - Hits", "VA - Hits", "VA - Series - Song Title (Some Artist)", true, false, nullptr, "Some Artist", "Unknown Album", "Song Title"},
        {"VA - Hits", "VA - Hits", "VA & Some DJ - Song (Artist A)", true, false, nullptr, "Artist A", "Unknown Album", "Song"},
        {"VA - Hits", "VA - Hits", "VA - Series - Song (Some Artist)", false, false, "Song (Some Artist)", "Unknown Artist", "Unknown Album", "Song"},
        // Indexed and plain artist - title stems.
        {"VA - Hits", "Album", "03. Artist B - Tune", true, false, nullptr, "Artist B", "Unknown Album", "Tune"},
        {"VA - Hits", "Album", "03. Artist B - Tune", false, false, "Read Title", "Unknown Artist", "Unknown Album", "Read Title"},
        {"VA - Hits", "Album", "311 - Amber", true, false, nullptr, "311", "Unknown Album", "Amber"},
        {"VA - Hits", "Album", "07 - Amber", true, false, nullptr, "Unknown Artist", "Unknown Album", "07 - Amber"},
        {"VA - Hits", "Album", "7 - Amber", true, false, nullptr, "Unknown Artist", "Unknown Album", "7 - Amber"},
        {"VA - Hits", "Album", "VA & Some DJ - Amber", true, false, nullptr, "Unknown Artist", "Unknown Album", "Amber"},
        // A performer bracket.
        {"VA - Hits", "Album", "Song (Artist C)", true, false, nullptr, "Artist C", "Unknown Album", "Song"},
        {"VA - Hits", "Album", "Song (Live)", true, false, nullptr, "Unknown Artist", "Unknown Album", "Song (Live)"},
    };
    for (const auto& c : cases) {
        // The function changes these three in place, so they are set afresh for each row, and a
        // value that it leaves alone shows up as the placeholder.
        QString artist = unknownArtist;
        QString album = unknownAlbum;
        QString title = c.title ? q(c.title) : q(c.stem);
        mergeVariousArtistsFolder(q(c.va), q(c.albumFolder), q(c.stem), c.artistPH, c.albumPH, artist, album, title);
        // Joined into one line so that a failure shows artist, album and title together.
        EXPECT_EQ(show(artist) + " / " + show(album) + " / " + show(title),
                  show(q(c.artist)) + " / " + show(q(c.album)) + " / " + show(q(c.expectedTitle)))
            << c.va << " | " << c.albumFolder << " | " << c.stem;
    }
}

// A Various Artists folder above the file is required, so the first path gives nothing despite its
// stem. Within one, the credit comes from the stem or from a performer bracket in the title. It is
// split into separate names, so "(A & B)" gives two, and "(Live)" is no performer.
TEST(PathInferenceVariousArtistsTest, VaPathInferredPerformerArtists)
{
    const struct { const char* path; const char* title; std::optional<QStringList> expected; } cases[] = {
        {"/m/Album/VA - S - Song (A).mp3", "Song", std::nullopt}, // no Various Artists folder
        {"/m/VA - Hits/VA - S - Song (A & B).mp3", "Song", QStringList{q("A"), q("B")}},
        {"/m/VA - Hits/VA & DJ - Song ( Artist A ).mp3", "Song", QStringList{q("Artist A")}},
        {"/m/VA - Hits/01 Song.mp3", "Song [Artist B]", QStringList{q("Artist B")}},
        {"/m/VA - Hits/01 Song.mp3", "Song (Live)", std::nullopt},
        {"/m/VA - Hits/01 Song.mp3", "Song", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(vaPathInferredPerformerArtists(q(c.path), q(c.title))), show(c.expected)) << c.path;
}

// The folder decides whether anything is proposed at all. If it qualifies, album artist and
// compilation flag are set, and artists are added just when a performer is known and the
// enrichment has none.
TEST(PathInferenceVariousArtistsTest, VaPathCanonicalPatch)
{
    // The rows hold pointers to these patches, so they must outlive the table.
    TrackCanonicalTagPatch noEnrichment;
    TrackCanonicalTagPatch withArtists;
    withArtists.artists = QStringList{q("Read Artist")};
    TrackCanonicalTagPatch withRemixer;
    // The outer spaces and capitals are deliberate input: the row with artist "mix man" must still
    // recognise the remixer and not propose that name as a performer.
    withRemixer.remixer = q(" Mix Man ");

    const std::string va = "albumArtist \"Various Artists\", compiledBy ";
    // A credit in the path or title goes before the artist read from the file: "Song (A & B)"
    // yields A and B although the file says "Artist A". Without such a credit the file's artist is
    // used, trimmed, unless it is noise like "VA - Hits".
    const struct {
        const char* path; const char* hotArtist; const char* hotTitle; const TrackCanonicalTagPatch* enrichment;
        std::string expected;
    } cases[] = {
        {"/m/Album/01 Song.mp3", "Artist A", "Song", &noEnrichment,
         "albumArtist <none>, compiledBy <none>, compilation <none>, artists <none>"},
        // A folder a band may be named so proposes nothing.
        {"/m/Various Artists & Some DJ/01 Song.mp3", "Artist A", "Song", &noEnrichment,
         "albumArtist <none>, compiledBy <none>, compilation <none>, artists <none>"},
        {"/m/VA & Some DJ/01 Song.mp3", "Artist A", "Song", &noEnrichment,
         "albumArtist <none>, compiledBy <none>, compilation <none>, artists <none>"},
        {"/m/Va Va Voom/Greatest Hits/01 Song.mp3", "Va Va Voom", "Song", &noEnrichment,
         "albumArtist <none>, compiledBy <none>, compilation <none>, artists <none>"},
        {"/m/VA - Hits/01 Song.mp3", "  Artist A ", "Song", &noEnrichment,
         va + "<none>, compilation true, artists [Artist A]"},
        {"/m/VA - Hits/01 Song.mp3", "VA - Hits", "Song", &noEnrichment, va + "<none>, compilation true, artists <none>"},
        {"/m/VA - Hits/01 Song.mp3", "mix man", "Song", &withRemixer, va + "<none>, compilation true, artists <none>"},
        {"/m/VA - Hits/01 Song.mp3", "Artist A", "Song", &withArtists, va + "<none>, compilation true, artists <none>"},
        {"/m/VA - Hits/VA - S - Song (A & B).mp3", "Artist A", "Song", &noEnrichment,
         va + "<none>, compilation true, artists [A|B]"},
        {"/m/VA - Hits/01 Song.mp3", "Unknown Artist", "Song [Artist B]", &noEnrichment,
         va + "<none>, compilation true, artists [Artist B]"},
    };
    for (const auto& c : cases) {
        // The file's own album artist never wins over the folder.
        const TrackCanonicalTagPatch patch =
            vaPathCanonicalPatch(q(c.path), q(c.hotArtist), q(c.hotTitle), q("Someone Else"), *c.enrichment);
        EXPECT_EQ(show(patch), c.expected) << c.path << " | " << c.hotArtist;
    }
    // Checks emptiness directly on the patch, with no album artist passed in, so an ordinary
    // folder leaves nothing for a caller to apply.
    EXPECT_TRUE(vaPathCanonicalPatch(u"/m/Album/01 Song.mp3", u"A", u"Song", std::nullopt, noEnrichment).isEmpty());
}
