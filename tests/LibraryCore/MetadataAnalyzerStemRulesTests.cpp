// The file-name convention rules: "Artist - Album - NN Title" and "Artist - Title" stems, "A & B"
// performer strings, Various Artists compiler cohorts, and the folder-attributed tags of remix
// files in "Artist - Album" folders with the patch that is proven to bring a row in line.
#include <gtest/gtest.h>

#include "LibraryCore/Metadata/Analysis/ArtistStemChecks.h"
#include "LibraryCore/Metadata/Analysis/PathAttributedChecks.h"
#include "LibraryCore/Metadata/Analysis/VariousArtistsCohortChecks.h"
#include "LibraryCore/Model/CanonicalTagsHotProjector.h"
#include "LibraryCore/PathInference/PathInferenceFolderAttributedTags.h"
#include "MetadataAnalyzerTestSupport.h"

namespace kavro {
namespace {

using namespace MetadataAnalysis;
using namespace analyzer_test;
using K = MetadataFindingKind;

// Each expected patch holds only the columns that differ from what the convention says. The same
// stem therefore yields a title alone for one row and title, artist and number for another.
TEST(ArtistAlbumTrackStems, TheTitleOrTheFileNameCarriesTheWholeConvention)
{
    // The title already repeats this row's own artist and album, and the number is set to 3 below.
    // Splitting "Band - Record - 03 Song" therefore leaves just the title to change.
    Track own = track(1, QStringLiteral("/m/x/a.mp3"), QStringLiteral("Band - Record - 03 Song"), QStringLiteral("Band"), QStringLiteral("Record"));
    own.trackNumber = 3;
    // Here the tagged artist disagrees with the stem and no number is set, so the split has three
    // columns to correct. The album "Record" already matches and stays out of the patch.
    Track other = track(2, QStringLiteral("/m/x/b.mp3"), QStringLiteral("Band - Record - 03 Song"), QStringLiteral("Someone"),
                        QStringLiteral("Record"));
    // The file name carries the full convention, but the title is already the bare "Song". No
    // finding is expected, so a missing track number alone is not enough to report a row.
    Track bare = track(3, QStringLiteral("/m/x/Band - Record - 03 Song.flac"), QStringLiteral("Song"));
    // The same file name as the row before, but this title still carries its number. "03 Song" is
    // brought to "Song" and 3, while the tagged artist X is kept although the file name says Band.
    Track indexed = track(4, QStringLiteral("/m/x/Band - Record - 03 Song.flac"), QStringLiteral("03 Song"), QStringLiteral("X"));
    const QList<MetadataFinding> found = artistAlbumTrackTitleStemFindings({own, other, bare, indexed}, KindGate());
    // The assertion on the ids must come first and must be fatal: the lines after it index into
    // the list and would read past its end if a finding were absent.
    ASSERT_EQ(findingIds(found), (QStringList{QStringLiteral("artistAlbumTrackStem|1"), QStringLiteral("artistAlbumTrackStem|2"),
                                              QStringLiteral("artistAlbumTrackStem|4")}));
    EXPECT_EQ(found[0].suggestedPatches[0].patch, (TrackMetadataPatch{.title = QStringLiteral("Song")}));
    EXPECT_EQ(found[1].suggestedPatches[0].patch,
              (TrackMetadataPatch{.title = QStringLiteral("Song"), .artist = QStringLiteral("Band"), .trackNumber = 3}));
    EXPECT_EQ(found[1].autoFixRisk, MetadataAutoFixRisk::medium);
    EXPECT_EQ(found[2].suggestedPatches[0].patch, (TrackMetadataPatch{.title = QStringLiteral("Song"), .trackNumber = 3}))
        << "from the file name only: no artist or album";
    EXPECT_EQ(found[1].summary, QStringLiteral("Split artist–album–track title stem · Song"));
}

TEST(ArtistAlbumTrackStems, ATitleWithDashesOverTheAlbumsOwnTagsIsATitle)
{
    // "Pale Cedar/2020 - Compass Rose/" tagged throughout: a bare number names no artist or album,
    // and a title naming another artist or album than the ones the album's tracks share is a title.
    const auto tagged = [](qint64 id, const QString& title, const QString& artist = QStringLiteral("Pale Cedar")) {
        // The id serves as file name and track number alike, so the number in the title of row 5,
        // "05 Home", agrees with its tag and cannot add a number to the expected patch.
        Track t = track(id, QStringLiteral("/m/Pale Cedar/2020 - Compass Rose/%1.mp3").arg(id), title, artist,
                        QStringLiteral("Compass Rose"));
        t.trackNumber = int(id);
        return t;
    };
    // Row 2 has too few parts, row 3 has bare numbers where artist and album would stand, and row
    // 4 names "North" and "South" against the shared "Pale Cedar" and "Compass Rose". Row 5 alone
    // agrees with the tags in both places.
    const QList<Track> album{tagged(1, QStringLiteral("Compass")), tagged(2, QStringLiteral("Now - Then")),
                             tagged(3, QStringLiteral("1 - 2 - 3 Go")), tagged(4, QStringLiteral("North - South - 04 Away")),
                             tagged(5, QStringLiteral("Pale Cedar - Compass Rose - 05 Home"))};
    // The album goes in as one list because the tags its tracks have in common are what each title
    // is judged against. Passing the rows one at a time would test something else.
    const QList<MetadataFinding> found = artistAlbumTrackTitleStemFindings(album, KindGate());
    ASSERT_EQ(findingIds(found), QStringList{QStringLiteral("artistAlbumTrackStem|5")});
    EXPECT_EQ(found[0].suggestedPatches[0].patch, (TrackMetadataPatch{.title = QStringLiteral("Home")}))
        << "the title that repeats the album's own artist and album still loses them";
    // The two-part rule has to stay silent on the same rows. Row 5 also begins with its tagged
    // artist and a dash, and must not get a second, competing patch that would leave "Compass Rose
    // - 05 Home" as its title.
    EXPECT_TRUE(artistTitleStemFindings(album, std::nullopt, KindGate()).isEmpty());
}

TEST(ArtistTitleStems, SplitsAtTheFirstDashOutsideBrackets)
{
    const QString unknown = QStringLiteral("Unknown Artist");
    // Rows 4 to 7 are expected to stay quiet: "A1" is not taken as an artist, "Record" is the
    // row's own album, "128 BPM" is not taken as a title, and an "A & B" stem over an unknown
    // artist is not reported by this rule.
    QList<Track> tracks{
        track(1, QStringLiteral("/x.mp3"), QStringLiteral("Band - Song"), QStringLiteral("Band"), QStringLiteral("")),
        track(2, QStringLiteral("/y.mp3"), QStringLiteral("Band - Song"), unknown, QStringLiteral("")),
        track(3, QStringLiteral("/z.mp3"), QStringLiteral("Band - Song (Live - 1999)"), unknown, QStringLiteral("")),
        track(4, QStringLiteral("/v.mp3"), QStringLiteral("A1 - Song"), unknown, QStringLiteral("")),
        track(5, QStringLiteral("/r.mp3"), QStringLiteral("Record - Part II"), unknown, QStringLiteral("Record")),
        track(6, QStringLiteral("/t.mp3"), QStringLiteral("Song - 128 BPM"), unknown, QStringLiteral("")),
        track(7, QStringLiteral("/c.mp3"), QStringLiteral("A & B - Song"), unknown, QStringLiteral("")),
        // The title bills the tagged artist with a partner: the credit grows, the artist is not replaced.
        track(8, QStringLiteral("/d.mp3"), QStringLiteral("A & B - Song (X Remix)"), QStringLiteral("A"), QStringLiteral("")),
        // A and B are artists of their own; Iron and Wine are not: "Iron & Wine" is one band's name.
        track(10, QStringLiteral("/a.mp3"), QStringLiteral("Alone"), QStringLiteral("A"), QStringLiteral("")),
        track(11, QStringLiteral("/b.mp3"), QStringLiteral("Alone"), QStringLiteral("B"), QStringLiteral("")),
        track(12, QStringLiteral("/i.mp3"), QStringLiteral("Iron & Wine - Song"), unknown, QStringLiteral("")),
        // A tagged artist that the title does not name: the dash is the title's own.
        track(13, QStringLiteral("/m/Pale Cedar/2020 - Compass Rose/01 Left - Right.m4a"), QStringLiteral("Left - Right"),
              QStringLiteral("Pale Cedar"), QStringLiteral("Compass Rose")),
        track(14, QStringLiteral("/m/Now - Then.m4a"), QStringLiteral("Now - Then"), QStringLiteral("Pale Cedar"), QStringLiteral("")),
    };
    // The second argument holds the tags embedded in the files, by track id. With nullopt the rule
    // has the indexed values alone to go by; the embedded case is covered at the end of this test.
    QList<MetadataFinding> found = artistTitleStemFindings(tracks, std::nullopt, KindGate());
    // Findings are ordered by their id as text, so "12" comes before "2" and track 12 sits at
    // index 1.
    ASSERT_EQ(findingIds(found), (QStringList{QStringLiteral("artistTitleStem|1"), QStringLiteral("artistTitleStem|12"),
                                              QStringLiteral("artistTitleStem|2"), QStringLiteral("artistTitleStem|3"),
                                              QStringLiteral("artistTitleStem|8")}));
    // No track credits "Iron" or "Wine" alone, so the name goes into the artist column whole.
    EXPECT_EQ(found[1].suggestedPatches[0].patch, (TrackMetadataPatch{.title = QStringLiteral("Song"), .artist = QStringLiteral("Iron & Wine")}));
    // A patch without a canonical part and a canonical part without an artists list are both
    // acceptable, so the first is tested before it is dereferenced.
    EXPECT_FALSE(found[1].suggestedPatches[0].canonicalPatch && found[1].suggestedPatches[0].canonicalPatch->artists);
    // Taking track 12 out moves the later findings down by one: from here index 1 is track 2,
    // index 2 is track 3 and index 3 is track 8.
    found.removeAt(1);
    // Track 1 is already tagged "Band", so the artist is left out of the patch, although the
    // detail text checked below still states it.
    EXPECT_EQ(found[0].suggestedPatches[0].patch, (TrackMetadataPatch{.title = QStringLiteral("Song")}));
    EXPECT_EQ(found[1].suggestedPatches[0].patch, (TrackMetadataPatch{.title = QStringLiteral("Song"), .artist = QStringLiteral("Band")}));
    EXPECT_TRUE(found[0].detail.contains(QStringLiteral("**artist** = **`Band`**")));
    // The split is at the dash after "Band". The second dash, inside the brackets, remains part of
    // the title.
    EXPECT_EQ(found[2].suggestedPatches[0].patch.title, QStringLiteral("Song (Live - 1999)"));
    EXPECT_EQ(found[3].suggestedPatches[0].patch.title, QStringLiteral("Song (X Remix)"));
    EXPECT_EQ(found[3].suggestedPatches[0].patch.artist, QStringLiteral("A & B"));
    // Tracks 10 and 11 credit A and B separately, which is what allows the list to be split here
    // and not for track 12.
    EXPECT_EQ(found[3].suggestedPatches[0].canonicalPatch->artists, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));

    // Under Band/Record/ the album artist comes from the folders, unless it already reads so.
    Track nested = track(9, QStringLiteral("/m/Band/Record/x.mp3"), QStringLiteral("Band - Song"), unknown, QStringLiteral("Record"));
    // The folder "Record" matches the album tag, so the folder above it, "Band", can be taken as
    // the album artist.
    QList<MetadataFinding> one = artistTitleStemFindings({nested}, std::nullopt, KindGate());
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].albumArtist, QStringLiteral("Band"));
    EXPECT_EQ(one[0].suggestedPatches[0].canonicalPatch->albumArtist, QStringLiteral("Band"));
    EXPECT_TRUE(one[0].detail.contains(QStringLiteral(" **`album_artist`** = **Band** from **`Artist/Album/`** path.")));
    // A flagged compilation's "Compilations/" folder names no album artist.
    Track compiled = track(15, QStringLiteral("/m/Compilations/Hits/x.mp3"), QStringLiteral("Band - Song"), unknown, QStringLiteral("Hits"));
    // The canonical tags are optional, so they are filled from the row's own columns before the
    // flag is set through the pointer. Doing it the other way round would dereference an empty
    // optional.
    compiled.canonicalTags = CanonicalTrackTags::projectingHotTrack(compiled);
    compiled.canonicalTags->isCompilation = true;
    one = artistTitleStemFindings({compiled}, std::nullopt, KindGate());
    ASSERT_EQ(one.size(), 1);
    // The path has the same shape as Band/Record/, so without the compilation flag "Compilations"
    // would stand at the artist level.
    EXPECT_FALSE(one[0].suggestedPatches[0].canonicalPatch && one[0].suggestedPatches[0].canonicalPatch->albumArtist);
    // The library folder and all above it are never the artist level: "/m" is the root here.
    Track loose = track(10, QStringLiteral("/m/Loose/x.mp3"), QStringLiteral("Kai Moreno - Sunset Drive"), unknown, QStringLiteral(""));
    // The value(0) and value_or calls fall back to default objects, so a missing finding or patch
    // makes the comparison with "m" fail instead of reading out of range.
    EXPECT_EQ(artistTitleStemFindings({loose}, std::nullopt, KindGate()).value(0).suggestedPatches.value(0).canonicalPatch
                  .value_or(TrackCanonicalTagPatch{}).albumArtist,
              QStringLiteral("m"))
        << "read without the root, the folder above Loose would be the artist";
    // The fourth argument lists the library roots. With "/m" named as a root, the finding itself
    // remains and only the album artist taken from the path goes away.
    const QList<MetadataFinding> rooted = artistTitleStemFindings({loose}, std::nullopt, KindGate(), {QStringLiteral("/m")});
    ASSERT_EQ(rooted.size(), 1);
    EXPECT_FALSE(rooted[0].suggestedPatches[0].canonicalPatch && rooted[0].suggestedPatches[0].canonicalPatch->albumArtist);

    // The file's own title agrees with the index: the title stays, the artist still comes from it.
    const QHash<qint64, EmbeddedTagPayload> sameTitle{{9, artistTitleSnapshot(QString(), QStringLiteral("Band - Song"))}};
    // The snapshot is keyed by 9, the id of the nested track. Its title equals the indexed "Band -
    // Song", so the patch shrinks from title and artist to artist alone.
    one = artistTitleStemFindings({nested}, sameTitle, KindGate());
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].suggestedPatches[0].patch, (TrackMetadataPatch{.artist = QStringLiteral("Band")}));
    // An embedded "Unknown Artist" is a placeholder and not an answer, so it must not hold back
    // the artist found in the title.
    const QHash<qint64, EmbeddedTagPayload> unknownEmbedded{{9, artistTitleSnapshot(unknown, QString())}};
    EXPECT_EQ(artistTitleStemFindings({nested}, unknownEmbedded, KindGate()).value(0).suggestedPatches.value(0).patch.artist,
              QStringLiteral("Band"));
}

// A split needs both halves of the credit to appear as artists of their own in the list passed in,
// so the solo tracks travel along with the rows under test.
TEST(ArtistAmpersandCollaborations, OnePerformerStringBecomesTheArtistsList)
{
    // A and B each have songs of their own, so "A & B" credits two of the library's artists.
    const Track soloA = track(20, QStringLiteral("/a.mp3"), QStringLiteral("Alone"), QStringLiteral("A"), QStringLiteral(""));
    const Track soloB = track(21, QStringLiteral("/b.mp3"), QStringLiteral("Alone"), QStringLiteral("B"), QStringLiteral(""));
    Track plain = track(1, QStringLiteral("/x.mp3"), QStringLiteral("Song"), QStringLiteral("A & B"), QStringLiteral(""));
    QList<MetadataFinding> found = artistAmpersandCollaborationStemFindings({plain, soloA, soloB}, KindGate());
    ASSERT_EQ(found.size(), 1);
    // Title and artist are already right, so the plain columns need no change; the list in the
    // canonical tags is all that is missing.
    EXPECT_TRUE(found[0].suggestedPatches[0].patch.isEmpty());
    EXPECT_EQ(found[0].suggestedPatches[0].canonicalPatch->artists, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    // The row has neither an album artist nor artist folders, so the finding falls back to the
    // billed credit.
    EXPECT_EQ(found[0].albumArtist, QStringLiteral("A & B"));
    // The text names every value the row will have after the patch, including the title and artist
    // that stay the same.
    EXPECT_EQ(found[0].detail, QStringLiteral("Indexed metadata still carries **`A & B`** as one performer string. Applying sets "
                                              "**title** = **`Song`**, **artist** = **`A & B`**, **`artists`** = **`A; B`**."));

    Track listed = plain;
    // Projecting the row first makes the artists list the one thing that varies in the next two
    // checks.
    listed.canonicalTags = CanonicalTrackTags::projectingHotTrack(listed);
    // Lower-case "a" and "b" count as the expected "A" and "B", so a list that differs only in
    // case is not reported.
    listed.canonicalTags->artists = {QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_TRUE(artistAmpersandCollaborationStemFindings({listed, soloA, soloB}, KindGate()).isEmpty());
    listed.canonicalTags->artists = {QStringLiteral("B"), QStringLiteral("A")};
    EXPECT_EQ(artistAmpersandCollaborationStemFindings({listed, soloA, soloB}, KindGate()).size(), 1) << "order counts";

    // The tag names A alone and the title bills the pair, so this row needs its title cut and its
    // artist widened as well as the list.
    Track stem = track(2, QStringLiteral("/y.mp3"), QStringLiteral("A & B - Song"), QStringLiteral("A"), QStringLiteral(""));
    Track billed = track(3, QStringLiteral("/z.mp3"), QStringLiteral("A - Song"), QStringLiteral("A & B"), QStringLiteral(""));
    // This row and the next three credit a pair just as the plain row does, yet none is expected
    // in the result: a bracket in the name part, a remix title, a Various Artists credit and a "VA
    // - " folder each keep the rule quiet.
    Track bracket = track(4, QStringLiteral("/w.mp3"), QStringLiteral("A (x) - Song"), QStringLiteral("A & B"), QStringLiteral(""));
    Track remix = track(5, QStringLiteral("/v.mp3"), QStringLiteral("Song (C Remix)"), QStringLiteral("A & B"), QStringLiteral(""));
    Track various = track(6, QStringLiteral("/u.mp3"), QStringLiteral("Song"), QStringLiteral("Various Artists & Friends"),
                          QStringLiteral(""));
    Track vaFolder = track(7, QStringLiteral("/m/VA - Compilation/01.mp3"), QStringLiteral("Song"), QStringLiteral("A & B"),
                           QStringLiteral("Compilation"));
    // The folder says "Record" and the tag "Record (Deluxe)". The row tests that the folder's
    // artist is used while its album name is not.
    Track nested = track(8, QStringLiteral("/m/Band/Record/1.mp3"), QStringLiteral("Song"), QStringLiteral("A & B"),
                         QStringLiteral("Record (Deluxe)"));
    // Nine rows go in and three findings come out. The solo rows serve as evidence and are not
    // reported themselves.
    found = artistAmpersandCollaborationStemFindings({stem, billed, bracket, remix, various, vaFolder, nested, soloA, soloB}, KindGate());
    ASSERT_EQ(findingIds(found), (QStringList{QStringLiteral("artistAmpCollab|2"), QStringLiteral("artistAmpCollab|3"),
                                              QStringLiteral("artistAmpCollab|8")}));
    EXPECT_EQ(found[0].suggestedPatches[0].patch, (TrackMetadataPatch{.title = QStringLiteral("Song"), .artist = QStringLiteral("A & B")}));
    EXPECT_TRUE(found[0].detail.contains(QStringLiteral(" or a full **`Artist - Title`** stem")));
    // The credit is the tagged artist's: the title's dash stays and "A & B" is not cut to "A".
    EXPECT_TRUE(found[1].suggestedPatches[0].patch.isEmpty());
    EXPECT_EQ(found[1].suggestedPatches[0].canonicalPatch->artists, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_FALSE(found[2].suggestedPatches[0].patch.album) << "a folder never replaces a stored album";
    EXPECT_EQ(found[2].suggestedPatches[0].canonicalPatch->albumArtist, QStringLiteral("Band"));
    EXPECT_EQ(found[2].autoFixRisk, MetadataAutoFixRisk::medium) << "an \"&\" may be one band";
    // With a folder to go by, the finding is filed under "Band", unlike the plain row, which fell
    // back to its own credit.
    EXPECT_EQ(found[2].albumArtist, QStringLiteral("Band"));
    EXPECT_TRUE(found[2].detail.endsWith(QStringLiteral("Track **`artist`** stays the billed **`&`** credit.")));
    // The default gate lets the rule run, while a gate built from an empty set of kinds allows
    // none. Each rule must respect this even for a row it would otherwise report.
    EXPECT_TRUE(artistAmpersandCollaborationStemFindings({plain}, KindGate(QSet<K>{})).isEmpty());

    // A band under its own folder, tagged in full: its name is one artist, whose halves no track
    // credits alone, so neither the list nor the folders change anything.
    Track band = track(9, QStringLiteral("/m/Signal & Sorrow/1985 - Light Lantern Dust/01.mp3"), QStringLiteral("Distance Signal"),
                       QStringLiteral("Signal & Sorrow"), QStringLiteral("Light Lantern Dust"));
    // The projection replaces the whole set of canonical tags, so the album artist and the list
    // have to be set after it.
    band.canonicalTags = CanonicalTrackTags::projectingHotTrack(band);
    band.canonicalTags->albumArtist = QStringLiteral("Signal & Sorrow");
    band.canonicalTags->artists = {QStringLiteral("Signal"), QStringLiteral("Sorrow")};
    // The list is already split here, but with no other track present nothing shows that "Signal"
    // and "Sorrow" are separate artists, so the rule neither confirms nor rewrites it.
    EXPECT_TRUE(artistAmpersandCollaborationStemFindings({band}, KindGate()).isEmpty());
    // With the full name as the single entry the row is still left alone. The plain "A & B" row
    // beside it stays quiet too, since a joint credit is no evidence for either half.
    band.canonicalTags->artists = {QStringLiteral("Signal & Sorrow")};
    EXPECT_TRUE(artistAmpersandCollaborationStemFindings({band, plain}, KindGate()).isEmpty());
    const Track signal = track(22, QStringLiteral("/s.mp3"), QStringLiteral("Alone"), QStringLiteral("signal"), QStringLiteral(""));
    EXPECT_TRUE(artistAmpersandCollaborationStemFindings({band, signal}, KindGate()).isEmpty()) << "only one half credited alone";
    const Track sorrow = track(23, QStringLiteral("/t.mp3"), QStringLiteral("Alone"), QStringLiteral("Sorrow"), QStringLiteral(""));
    // With both halves now credited alone, the same band is reported. The lower-case "signal" is
    // enough for "Signal", so this evidence ignores case.
    found = artistAmpersandCollaborationStemFindings({band, signal, sorrow}, KindGate());
    ASSERT_EQ(found.size(), 1);
    // The stored album and album artist already agree with the folders, so the patch must not
    // touch them.
    EXPECT_FALSE(found[0].suggestedPatches[0].patch.album);
    EXPECT_FALSE(found[0].suggestedPatches[0].canonicalPatch->albumArtist);
    EXPECT_EQ(found[0].albumArtist, QStringLiteral("Signal & Sorrow"));
    EXPECT_NE(found[0].autoFixRisk, MetadataAutoFixRisk::low);
    // "Earth, Wind & Fire" would split into "Earth, Wind" and "Fire".
    const Track ewf = track(24, QStringLiteral("/e.mp3"), QStringLiteral("September"), QStringLiteral("Earth, Wind & Fire"), QStringLiteral(""));
    // Neither solo row credits one of those halves, so the name stays whole.
    EXPECT_TRUE(artistAmpersandCollaborationStemFindings({ewf, soloA, sorrow}, KindGate()).isEmpty());
}

// Builds one row of a compilation. Title, artist and file name come from the id and so differ from
// row to row, while folder, album and compiler decide which rows belong together. Passing nullopt
// as compiler leaves the row without a credit.
Track vaTrack(qint64 id, const QString& folder, const QString& album, std::optional<QString> compiler,
              const QString& albumArtist = QStringLiteral("Various Artists"))
{
    Track made = track(id, QStringLiteral("%1/%2.mp3").arg(folder).arg(id), QStringLiteral("Song %1").arg(id),
                       QStringLiteral("Artist %1").arg(id), album);
    // Must come before the two assignments below: it creates the canonical tags they write into,
    // and would overwrite them if it ran later.
    made.canonicalTags = CanonicalTrackTags::projectingHotTrack(made);
    made.canonicalTags->albumArtist = albumArtist;
    made.canonicalTags->compiledBy = compiler;
    return made;
}

TEST(VariousArtistsCohorts, TheMostCreditedCompilerWithinOneRelease)
{
    const QString hits = QStringLiteral("/m/Summer Hits");
    // DJ Sample has two credits and the third row has none, so the compiler is settled and row 3
    // is the one that lacks it.
    QList<Track> release{vaTrack(1, hits, QStringLiteral("Summer Hits"), QStringLiteral("DJ Sample")),
                         vaTrack(2, hits, QStringLiteral("summer hits "), QStringLiteral("DJ Sample")),
                         vaTrack(3, hits, QStringLiteral("Summer Hits"), std::nullopt)};
    QList<MetadataFinding> found = vaCompiledByAlbumCohortFindings(release, KindGate());
    ASSERT_EQ(findingIds(found), QStringList{QStringLiteral("vaCompiledByCohort|3")});
    EXPECT_EQ(found[0].kind, K::vaPathVersusIndexedHotSuggestion);
    // The patch also marks the row as a compilation. Rows 1 and 2 lack that mark as well but are
    // not reported, so the compiler credit is what triggers a finding.
    EXPECT_EQ(found[0].suggestedPatches[0].canonicalPatch,
              (TrackCanonicalTagPatch{.compiledBy = QStringLiteral("DJ Sample"), .isCompilation = true}));
    EXPECT_TRUE(found[0].suggestedPatches[0].patch.isEmpty());
    EXPECT_EQ(found[0].autoFixRisk, MetadataAutoFixRisk::low);

    // A credit that differs only in case agrees with the others, so nothing is reported.
    release[2].canonicalTags->compiledBy = QStringLiteral("dj sample");
    EXPECT_TRUE(vaCompiledByAlbumCohortFindings(release, KindGate()).isEmpty());
    // A different name is outvoted two to one, so that row is reported even though it has a
    // credit.
    release[2].canonicalTags->compiledBy = QStringLiteral("Another Compiler");
    EXPECT_EQ(vaCompiledByAlbumCohortFindings(release, KindGate()).size(), 1);
    // The gate allows a single, unrelated kind, so a rule whose own kind is not in the set must
    // return nothing.
    EXPECT_TRUE(vaCompiledByAlbumCohortFindings(release, KindGate(QSet<K>{K::missingAlbumArtwork})).isEmpty());

    // A disc folder belongs to its release; a tie goes to the smallest text.
    const QList<Track> discs{vaTrack(1, hits + QStringLiteral("/CD1"), QStringLiteral("Summer Hits"), QStringLiteral("B")),
                             vaTrack(2, hits + QStringLiteral("/CD2"), QStringLiteral("Summer Hits"), QStringLiteral("A")),
                             vaTrack(3, hits + QStringLiteral("/CD2"), QStringLiteral("Summer Hits"), std::nullopt)};
    // Both discs count as one release with one credit each for "A" and "B". "A" wins the tie, so
    // track 1 is corrected from "B" and track 3 is filled in. Judged per disc, track 1 would have
    // nothing to be compared with.
    found = vaCompiledByAlbumCohortFindings(discs, KindGate());
    ASSERT_EQ(findingIds(found), (QStringList{QStringLiteral("vaCompiledByCohort|1"), QStringLiteral("vaCompiledByCohort|3")}));
    EXPECT_EQ(found[0].suggestedPatches[0].canonicalPatch->compiledBy, QStringLiteral("A"));

    // Under album X one row is a Various Artists row: "Vanessa" merely starts with the same
    // letters and row 3 has no canonical tags. Under album Y no row credits a compiler, so there
    // is nothing to pass on.
    const QList<Track> loneOrUntagged{vaTrack(1, hits, QStringLiteral("X"), QStringLiteral("DJ")),
                                      vaTrack(2, hits, QStringLiteral("X"), std::nullopt, QStringLiteral("Vanessa")),
                                      track(3, hits + QStringLiteral("/3.mp3"), QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("X")),
                                      vaTrack(4, hits, QStringLiteral("Y"), std::nullopt, QStringLiteral("VA - Label Sampler")),
                                      vaTrack(5, hits, QStringLiteral("Y"), std::nullopt)};
    EXPECT_TRUE(vaCompiledByAlbumCohortFindings(loneOrUntagged, KindGate()).isEmpty());
}

TEST(VariousArtistsCohorts, TwoReleasesThatShareATitleNeverLendEachOtherACompiler)
{
    // Across both folders DJ One leads two to one. Grouping by album title alone would hand DJ One
    // to rows 3 and 5 and report row 4 too; grouping by folder as well keeps DJ Two for the 2004
    // release.
    const QList<Track> tracks{vaTrack(1, QStringLiteral("/m/Summer Hits 1999"), QStringLiteral("Summer Hits"), QStringLiteral("DJ One")),
                              vaTrack(2, QStringLiteral("/m/Summer Hits 1999"), QStringLiteral("Summer Hits"), QStringLiteral("DJ One")),
                              vaTrack(3, QStringLiteral("/m/Summer Hits 2004"), QStringLiteral("Summer Hits"), std::nullopt),
                              vaTrack(4, QStringLiteral("/m/Summer Hits 2004"), QStringLiteral("Summer Hits"), QStringLiteral("DJ Two")),
                              vaTrack(5, QStringLiteral("/m/Summer Hits 2004"), QStringLiteral("Summer Hits"), std::nullopt)};
    const QList<MetadataFinding> found = vaCompiledByAlbumCohortFindings(tracks, KindGate());
    ASSERT_EQ(findingIds(found), (QStringList{QStringLiteral("vaCompiledByCohort|3"), QStringLiteral("vaCompiledByCohort|5")}));
    for (const MetadataFinding& finding : found)
        EXPECT_EQ(finding.suggestedPatches[0].canonicalPatch->compiledBy, QStringLiteral("DJ Two"));
}

TEST(FolderAttributedTags, RemixFilesInAnArtistAlbumFolder)
{
    // The indexed title "t" and album "a" are deliberately unlike anything in the paths, so the
    // checks below can tell whether a value came from the path or from the index.
    const auto tags = [](const QString& path, const QString& artist, std::optional<QString> genre = QStringLiteral("House")) {
        return PathMetadataInference::folderAttributedCanonicalTagsIfEligible(path, QStringLiteral("t"), artist, QStringLiteral("a"),
                                                                              1999, 1, std::nullopt, genre, std::nullopt);
    };
    const QString file = QStringLiteral("/m/Artist - Album/01. Remixer - Title (Someone Remix).mp3");
    // The row qualifies because the indexed artist equals the folder's artist while the file name
    // credits someone else on a remix.
    const std::optional<CanonicalTrackTags> found = tags(file, QStringLiteral("Artist"));
    ASSERT_TRUE(found);
    // The folder's artist moves to album artist and the performer in the file name takes the
    // artist field. The name inside the brackets goes to the remixer and also stays in the title.
    EXPECT_EQ(found->artist, QStringLiteral("Remixer"));
    EXPECT_EQ(found->artists, QStringList{QStringLiteral("Remixer")});
    EXPECT_EQ(found->albumArtist, QStringLiteral("Artist"));
    EXPECT_EQ(found->album, QStringLiteral("Album"));
    EXPECT_EQ(found->title, QStringLiteral("Title (Someone Remix)"));
    EXPECT_EQ(found->remixer, QStringLiteral("Someone"));
    // The path says nothing about genre or year, so both are carried over from the indexed values.
    EXPECT_EQ(found->genres, QStringList{QStringLiteral("House")});
    EXPECT_EQ(found->year, 1999);
    EXPECT_EQ(found->track, 1);
    EXPECT_FALSE(found->disc);
    // Spaces around the indexed artist do not matter, and in the next line the "Unknown Artist"
    // placeholder also leaves the path free to decide.
    EXPECT_TRUE(tags(file, QStringLiteral(" Artist ")));
    EXPECT_TRUE(tags(file, QStringLiteral("Unknown Artist")));
    // Without an indexed genre the list is empty, not a list holding one empty string.
    EXPECT_EQ(tags(file, QStringLiteral("Artist"), std::nullopt)->genres, QStringList{});
    // Each pair breaks one condition: the artist already corrected, the placeholder in lower case,
    // no remix in the file name, two Various Artists folders, an album that is itself a remix
    // collection, and a folder without an artist. The first entry spells out std::pair so that the
    // list's type can be deduced.
    for (const auto& [path, artist] : {std::pair{file, QStringLiteral("Remixer")}, {file, QStringLiteral("unknown artist")},
                                       {QStringLiteral("/m/Artist - Album/01. Other - Title.mp3"), QStringLiteral("Artist")},
                                       {QStringLiteral("/m/VA - Hits/01. A - T (B Remix).mp3"), QStringLiteral("VA")},
                                       {QStringLiteral("/m/Various Artists - Hits/01. A - T (B Remix).mp3"), QStringLiteral("Various Artists")},
                                       {QStringLiteral("/m/Artist - Album Remixes/01. A - T (B Remix).mp3"), QStringLiteral("Artist")},
                                       {QStringLiteral("/m/Album/01. A - T (B Remix).mp3"), QStringLiteral("Artist")}})
        EXPECT_FALSE(tags(path, artist)) << path.toStdString() << " / " << artist.toStdString();
}

TEST(PatchBridging, TheProvenItemPrefersTagsAlone)
{
    // Title and number already agree with the file name. The artist, the album and the missing
    // album artist are what the patch has to bring in line.
    Track stored = track(1, QStringLiteral("/m/Artist - Album/01. Remixer - Title (Someone Remix).mp3"),
                         QStringLiteral("Title (Someone Remix)"), QStringLiteral("Artist"), QStringLiteral("Old Album"));
    stored.trackNumber = 1;
    const QList<MetadataFinding> found = pathAttributedCanonicalSuggestionFindings({stored}, KindGate());
    ASSERT_EQ(findingIds(found), QStringList{QStringLiteral("pathCanon|1")});
    EXPECT_EQ(found[0].summary, QStringLiteral("Folder/remix inference · Title (Someone Remix)"));
    EXPECT_EQ(found[0].autoFixRisk, MetadataAutoFixRisk::medium);
    const MetadataPatchItem& item = found[0].suggestedPatches[0];
    EXPECT_TRUE(item.patch.isEmpty()) << "the canonical patch re-projects onto the hot columns";
    EXPECT_EQ(item.canonicalPatch->album, QStringLiteral("Album"));
    EXPECT_EQ(item.canonicalPatch->artist, QStringLiteral("Remixer"));
    EXPECT_EQ(item.canonicalPatch->albumArtist, QStringLiteral("Artist"));
    // Applied, the row is what the path implies: nothing is left to report.
    TrackRecord row = trackRecordForAudit(stored);
    // Applying the patch and running the rule again shows that it settles the row. A patch that
    // left a difference would be offered again on each analysis.
    item.applyTo(row);
    Track fixed = stored;
    fixed.album = row.album;
    fixed.artist = row.artist;
    // The canonical tags are read back from the patched row, so the second run sees what was
    // really written and not the values the test hoped for.
    fixed.canonicalTags = CanonicalTrackTags::resolving(row);
    EXPECT_TRUE(pathAttributedCanonicalSuggestionFindings({fixed}, KindGate()).isEmpty());

    // An empty path, a blank one and a folder without a file name offer no name to read, so the
    // rule must return nothing.
    for (const char* path : {"", "  ", "/m/Artist - Album/"}) {
        Track odd = stored;
        odd.path = QString::fromLatin1(path);
        EXPECT_TRUE(pathAttributedCanonicalSuggestionFindings({odd}, KindGate()).isEmpty()) << path;
    }
    EXPECT_TRUE(pathAttributedCanonicalSuggestionFindings({stored}, KindGate(QSet<K>{})).isEmpty());

    // The bridging itself.
    CanonicalTrackTags current;
    current.title = QStringLiteral("T");
    current.artists = {QStringLiteral("A")};
    current.year = 1999;
    current.albumArtist = QStringLiteral("Keep");
    CanonicalTrackTags wanted;
    wanted.title = QStringLiteral(" T ");
    // Only the artists list ends up in the patch: it is empty in the wanted tags, which counts as
    // a value. The year and the album artist are merely absent, which does not count as a request
    // to clear them.
    const TrackCanonicalTagPatch patch = canonicalPatchBridging(current, wanted);
    EXPECT_EQ(patch.artists, QStringList{}) << "an empty wanted list clears";
    EXPECT_FALSE(patch.year) << "an absent wanted year is not cleared";
    EXPECT_FALSE(patch.title) << "surrounding spaces are no difference";
    TrackRecord indexed = trackRecordForAudit(track(1, QStringLiteral("/x.mp3"), QStringLiteral("T"), QStringLiteral("A")));
    indexed.canonicalTags = QString::fromUtf8(current.jsonString());
    // The copy is taken before the wanted tags are projected onto it, so the indexed record keeps
    // the old state for the comparison.
    TrackRecord desired = indexed;
    CanonicalTagsHotProjector::apply(wanted, desired);
    // The wanted tags have no album artist while the indexed ones hold "Keep". Since an absent
    // value is never cleared, no patch reaches the desired row, and returning none is better than
    // offering one that falls short.
    EXPECT_FALSE(metadataPatchItemBridgingIndexerDesired(indexed, desired, wanted, 1)) << "no patch can clear the album artist";

    TrackRecord a = indexed;
    TrackRecord b = indexed;
    b.title = QStringLiteral("T ");
    EXPECT_EQ(hotPatchBridging(a, b).title, QStringLiteral("T ")) << "hot titles compare exactly";
    // Resetting the copy removes the title difference, so the genre is the one column that varies.
    b = indexed;
    b.genre = QStringLiteral(" Rock ");
    // Spaces around a genre are ignored, unlike the trailing space in the title above.
    EXPECT_TRUE(hotColumnsEquivalent(a, b));
    // Valid JSON is compared by content, so the order of the keys and the spacing do not matter.
    EXPECT_TRUE(canonicalEnvelopeEquivalent(QStringLiteral("{\"artists\":[],\"genres\":[],\"performers\":[],\"title\":\"x\"}"),
                                            QStringLiteral("{ \"title\" : \"x\", \"performers\":[], \"genres\":[], \"artists\":[] }")));
    // Text that does not parse can be compared only as it stands, so one trailing space makes it
    // different and an exact copy makes it equal.
    EXPECT_FALSE(canonicalEnvelopeEquivalent(QStringLiteral("{bad"), QStringLiteral("{bad ")));
    EXPECT_TRUE(canonicalEnvelopeEquivalent(QStringLiteral("{bad"), QStringLiteral("{bad")));
    // A row with no stored tags is not the same as one that stores an empty object.
    EXPECT_FALSE(canonicalEnvelopeEquivalent(std::nullopt, QStringLiteral("{}")));
}

} // namespace
} // namespace kavro
