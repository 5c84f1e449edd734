// The analysis rules over canonical tags and releases: facet consistency, album-artist consensus
// and compilation candidates.
#include <gtest/gtest.h>

#include "LibraryCore/Metadata/Analysis/AlbumConsensusChecks.h"
#include "LibraryCore/Metadata/Analysis/CanonicalFacetChecks.h"
#include "LibraryCore/Metadata/Analysis/CompilationAlbumChecks.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "MetadataAnalyzerTestSupport.h"

namespace kavro {
namespace {

using namespace MetadataAnalysis;
using namespace analyzer_test;
using K = MetadataFindingKind;

// Puts the tags on the track without touching its columns, so a test can let the two disagree: the
// column artist stays "Artist" unless one is given, whatever tags.artist says.
Track tagged(qint64 id, const CanonicalTrackTags& tags, const QString& artist = QStringLiteral("Artist"))
{
    // The path is built from the id, so tracks with different ids have different files.
    Track made = track(id, QStringLiteral("/m/%1.mp3").arg(id), QStringLiteral("Song"), artist);
    made.canonicalTags = tags;
    return made;
}

// Each case opens the gate for a single kind, so the result is empty or one finding, and no other
// facet rule can blur the count.
TEST(CanonicalFacets, TheFirstArtistOfTheListAgainstTheShownArtist)
{
    struct Case {
        const char* name;
        QString artist;
        QStringList artists;
        // nullopt expects no finding at all, not a finding without a proposal; the loop derives
        // the expected count from it.
        std::optional<QString> suggested;
    };
    // A finding is held back when the credit already contains the listed name, when the two differ
    // only in case or accent, or when the list offers no performer. For "björk" against {"  ",
    // "Björk"} the blank entry is passed over and the next one matches. "Other" occurs nowhere in
    // "Artist", so that case is reported.
    const QList<Case> cases{
        {"a billing whose names are the list", "Simon & Garfunkel", {"Garfunkel", "Simon"}, std::nullopt},
        // The credit names what the list holds: the display credit never gives way to a shorter list.
        {"a billing with one name listed", "Simon & Garfunkel", {"Simon"}, std::nullopt},
        {"a guest credit over its list", "Ann Voss feat. Bo Ree", {"Ann Voss", "Bo Ree"}, std::nullopt},
        {"a list whose head the credit lacks", "Artist", {"Other"}, QStringLiteral("Other")},
        {"a blank first entry, case apart", "björk", {"  ", "Björk"}, std::nullopt},
        {"a list spelling the credit's name without its accent", "Björk", {"Bjork"}, std::nullopt},
        {"a remix credit is no performer", "Artist", {"Extended Mix"}, std::nullopt},
        {"an empty list", "Artist", {}, std::nullopt},
        {"the list written out with semicolons", "Zeno Brandt; Ember Quartet", {"Zeno Brandt", "Ember Quartet"}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The case's artist goes into the tags alone. The column still says "Artist", so a rule
        // that read the column would report the Simon and Björk cases as well.
        CanonicalTrackTags tags;
        tags.artist = c.artist;
        tags.artists = c.artists;
        const QList<MetadataFinding> found =
            canonicalFacetConsistencyFindings({tagged(5, tags)}, KindGate(QSet<K>{K::canonicalPrimaryArtistVersusArtists}));
        // An ASSERT, because the lines below index found[0]; a wrong count has to end the test
        // here.
        ASSERT_EQ(found.size(), c.suggested ? 1 : 0) << c.name;
        if (!c.suggested)
            continue;
        EXPECT_EQ(found[0].id, QStringLiteral("canonArtistMultiset|5")) << c.name;
        EXPECT_EQ(found[0].detail, QStringLiteral("Multiset starts with ") + *c.suggested
                                       + QStringLiteral(" while display artist resolves to ") + c.artist + u'.')
            << c.name;
        // The proposal has to reach both places: one patch carries the artist for the track's
        // columns, the other for its canonical tags.
        EXPECT_EQ(found[0].suggestedPatches[0].patch, TrackMetadataPatch{.artist = c.suggested}) << c.name;
        EXPECT_EQ(found[0].suggestedPatches[0].canonicalPatch, TrackCanonicalTagPatch{.artist = c.suggested}) << c.name;
    }

    // A placeholder at the head of the list is never proposed over the name: the list takes the name.
    CanonicalTrackTags placeholder;
    placeholder.artist = QStringLiteral("The Velvet Engines");
    placeholder.artists = {QStringLiteral("Unknown Artist")};
    const QList<MetadataFinding> found =
        canonicalFacetConsistencyFindings({tagged(6, placeholder)}, KindGate(QSet<K>{K::canonicalPrimaryArtistVersusArtists}));
    ASSERT_EQ(found.size(), 1);
    // The repair runs the other way here: no column changes, and the tag patch leaves the artist
    // out and replaces the list with the one real name.
    EXPECT_TRUE(found[0].suggestedPatches[0].patch.isEmpty());
    EXPECT_EQ(found[0].suggestedPatches[0].canonicalPatch,
              TrackCanonicalTagPatch{.artists = QStringList{QStringLiteral("The Velvet Engines")}});
}

// Each block opens the gate for its own kind, since one set of tags can trip several facet rules
// at once.
TEST(CanonicalFacets, GenresYearsAndSortKeys)
{
    CanonicalTrackTags genres;
    genres.genres = {QStringLiteral("Rock"), QStringLiteral("Pop")};
    Track noGenre = tagged(1, genres);
    // With the column cleared and tags.genre unset, no display genre is left in either place. That
    // is why the expected detail ends in "resolves to ." with nothing before the full stop.
    noGenre.genre.reset();
    const QList<MetadataFinding> genre =
        canonicalFacetConsistencyFindings({noGenre}, KindGate(QSet<K>{K::canonicalPrimaryGenreVersusGenres}));
    ASSERT_EQ(genre.size(), 1);
    EXPECT_EQ(genre[0].detail, QStringLiteral("Multiset starts with Rock while display genre resolves to ."));
    // The patch names Rock as the genre and as the whole list, so the second entry, Pop, is not
    // part of the proposal.
    EXPECT_EQ(genre[0].suggestedPatches[0].canonicalPatch,
              (TrackCanonicalTagPatch{.genre = QStringLiteral("Rock"), .genres = QStringList{QStringLiteral("Rock")}}));

    // The date goes into the tags and the year into the column; the rule compares the two. A
    // suggested year means one finding is expected.
    struct YearCase {
        QString date;
        std::optional<int> year;
        std::optional<qint64> suggested;
    };
    // " 2019-05-01" is read past its leading space as 2019, which contradicts 2018. A track
    // without a year has nothing to contradict. "05/01/2019" does not begin with a four-digit
    // year, so it is not compared although its year differs, and 2019 against "2019" agrees.
    for (const YearCase& c : QList<YearCase>{{" 2019-05-01", 2018, 2019}, {"2019-05-01", std::nullopt, std::nullopt},
                                             {"05/01/2019", 2018, std::nullopt}, {"2019", 2019, std::nullopt}}) {
        CanonicalTrackTags tags;
        tags.releaseDate = c.date;
        Track dated = tagged(2, tags);
        dated.year = c.year;
        const QList<MetadataFinding> found =
            canonicalFacetConsistencyFindings({dated}, KindGate(QSet<K>{K::canonicalCalendarYearVersusReleaseDate}));
        ASSERT_EQ(found.size(), c.suggested ? 1 : 0) << c.date.toStdString();
        if (c.suggested) {
            EXPECT_EQ(found[0].summary, QStringLiteral("`year` vs `release_date` prefix mismatch"));
            EXPECT_EQ(found[0].detail, QStringLiteral("SQLite year 2018; `release_date` leading calendar year 2019 (2019-05-01)."));
            // The proposal takes the date's side: the year becomes 2019, and the date is written
            // back without its leading space.
            EXPECT_EQ(found[0].suggestedPatches[0].canonicalPatch,
                      (TrackCanonicalTagPatch{.year = 2019, .releaseDate = QStringLiteral("2019-05-01")}));
        }
    }

    // These tags hold no album artist and no album. The expected patch still has an album artist
    // sort key, taken from the artist, while the album gets none. The space before "The End" is
    // dropped before the article is moved, which gives "End, The".
    CanonicalTrackTags duo;
    duo.title = QStringLiteral(" The End");
    duo.artist = QStringLiteral("The Beatles");
    duo.artists = {QStringLiteral("The Beatles"), QStringLiteral("Beyoncé")};
    const QList<MetadataFinding> sorts =
        canonicalFacetConsistencyFindings({tagged(3, duo)}, KindGate(QSet<K>{K::canonicalMissingSortSuggestions}));
    ASSERT_EQ(sorts.size(), 1);
    EXPECT_EQ(sorts[0].autoFixRisk, MetadataAutoFixRisk::medium) << "where a track files is the user's call";
    EXPECT_TRUE(sorts[0].suggestedPatches[0].patch.isEmpty());
    EXPECT_EQ(sorts[0].suggestedPatches[0].canonicalPatch,
              (TrackCanonicalTagPatch{.albumArtistSort = QStringLiteral("Beatles, The"), .artistSort = QStringLiteral("Beatles, The"),
                                      .titleSort = QStringLiteral("End, The")}))
        << "\"Album\" sorts as it reads";
    // A single filled sort facet silences the hint for the whole track, even though the artist and
    // title keys are still empty. The gate is open for every kind here, so the call also shows
    // that the other facet rules accept these tags.
    duo.albumSort = QStringLiteral("x");
    EXPECT_TRUE(canonicalFacetConsistencyFindings({tagged(3, duo)}, KindGate()).isEmpty()) << "one sort facet filled";
    // A band split into a list, with names that sort as they read: nothing to propose.
    CanonicalTrackTags band;
    band.artist = QStringLiteral("Signal & Sorrow");
    band.artists = {QStringLiteral("Signal"), QStringLiteral("Sorrow")};
    // Neither the credit nor its two names begin with "The", so each key would equal its text, and
    // a key that repeats its text is not worth a finding.
    EXPECT_TRUE(canonicalFacetConsistencyFindings({tagged(4, band)}, KindGate(QSet<K>{K::canonicalMissingSortSuggestions})).isEmpty());

    // Letters, case and accents stay: only a leading "The" moves behind.
    for (const auto& [text, key] : QList<std::pair<QString, QString>>{{"The Beatles", "Beatles, The"}, {"Beyoncé", "Beyoncé"},
                                                                       {"Thelonious Monk", "Thelonious Monk"}, {"the", "the"},
                                                                       {"A Tribe", "A Tribe"}, {"Wie schön leuchtet", "Wie schön leuchtet"}})
        EXPECT_EQ(asciiSortKey(text), key) << text.toStdString();
}

// Findings come out track by track, and within a track in a fixed order of rules. Grouping them by
// rule would break the expected id list even with the same findings in it.
TEST(CanonicalFacets, TracksWithoutTagsAgreeAndEachTrackKeepsItsCheckOrder)
{
    // Without canonical tags there is nothing to compare the columns with, so even an open gate
    // yields no finding.
    EXPECT_TRUE(canonicalFacetConsistencyFindings({track(1, "/m/1.mp3")}, KindGate()).isEmpty());
    // One disagreement for each of the four rules: Artist against a list headed by Other, Rock
    // against Pop, a 1999 release date against the column's year, and a title beginning with "The"
    // that has no sort key.
    CanonicalTrackTags wrong;
    wrong.artist = QStringLiteral("Artist");
    wrong.artists = {QStringLiteral("Other"), QStringLiteral("Second")};
    wrong.genre = QStringLiteral("Rock");
    wrong.genres = {QStringLiteral("Pop")};
    wrong.releaseDate = QStringLiteral("1999");
    wrong.title = QStringLiteral("The Song");
    const QList<MetadataFinding> found = canonicalFacetConsistencyFindings({tagged(1, wrong), tagged(2, wrong)}, KindGate());
    EXPECT_EQ(findingIds(found), (QStringList{"canonArtistMultiset|1", "canonGenreMultiset|1", "canonYearRel|1", "canonSortHint|1",
                                              "canonArtistMultiset|2", "canonGenreMultiset|2", "canonYearRel|2", "canonSortHint|2"}));
}

// Ten tracks of one release, album artists as given, none with stored tags but these.
QList<Track> release(const QList<QString>& albumArtists, const QString& album = QStringLiteral("Y"))
{
    // Every track has the same performer and album, so all of them fall into one cluster and only
    // the album artist can set them apart.
    QList<Track> tracks;
    for (const QString& albumArtist : albumArtists) {
        CanonicalTrackTags tags;
        tags.artist = QStringLiteral("Artist X");
        tags.albumArtist = albumArtist;
        // Ids count from 1 in the order of the list given, so a test can name an outlier by its
        // position: after eight dominant entries the others are 9 and 10.
        Track made = tagged(tracks.size() + 1, tags, QStringLiteral("Artist X"));
        made.album = album;
        tracks.append(made);
    }
    return tracks;
}

// The dominant entries come first and the others last; the expected ids in the tests below depend
// on that order.
QList<QString> split(int dominant, int others)
{
    QList<QString> albumArtists;
    for (int i = 0; i < dominant; ++i)
        albumArtists.append(QStringLiteral("Artist X"));
    for (int i = 0; i < others; ++i)
        albumArtists.append(QStringLiteral("Various Artists"));
    return albumArtists;
}

TEST(AlbumConsensus, OutliersTakeTheDominantAlbumArtist)
{
    const QList<Track> eightTwo = release(split(8, 2));
    const QList<MetadataFinding> found = albumArtistAlbumConsensusFindings(eightTwo, {}, KindGate());
    ASSERT_EQ(found.size(), 1);
    // The id is made of the cluster key, with the performer and the album joined by U+001E, and
    // the ids of the whole cluster. The eight tracks that agree are in it too, so a track joining
    // or leaving the cluster changes the id.
    EXPECT_EQ(found[0].id, QStringLiteral("albConsensus|artist x\u001Ey|1,2,3,4,5,6,7,8,9,10"));
    EXPECT_EQ(found[0].detail, QStringLiteral("2 tracks disagree within cluster HOT performer artist x; normalized album y vs "
                                              "dominant pair (“Y” · “Artist X”). Dominant variant clears 70%+ threshold."));
    // Only the outliers count as affected, unlike in the id above, which lists all ten.
    EXPECT_EQ(found[0].affectedTrackIds, (QList<qint64>{9, 10}));
    EXPECT_EQ(found[0].autoFixRisk, MetadataAutoFixRisk::low);
    EXPECT_TRUE(found[0].isAutoFixable);
    EXPECT_EQ(found[0].summary, QStringLiteral("Album / album-artist mismatch · Y"));
    // The column patch carries the album alone; the album artist travels in the canonical patch.
    EXPECT_EQ(found[0].suggestedPatches[0].patch, TrackMetadataPatch{.album = QStringLiteral("Y")});
    EXPECT_EQ(found[0].suggestedPatches[0].canonicalPatch,
              (TrackCanonicalTagPatch{.album = QStringLiteral("Y"), .albumArtist = QStringLiteral("Artist X")}));

    struct Case {
        const char* name;
        int dominant, others;
        // Track ids already known to look like a compilation, the kind of set
        // compilationAlbumDiagnostics returns as compilationFlaggedIds.
        QSet<qint64> flagged;
        MetadataAutoFixRisk risk;
        QString ending;
    };
    // The threshold is inclusive: 7 of 10 is exactly 70% and still low, while 2 of 3 is about 67%
    // and medium. In the last case 80% would be enough, but one flagged track lifts the risk to
    // medium, even though track 1 belongs to the majority and is no outlier.
    const QList<Case> cases{
        {"8 of 10 clears the threshold", 8, 2, {}, MetadataAutoFixRisk::low, " Dominant variant clears 70%+ threshold."},
        {"7 of 10 is the threshold", 7, 3, {}, MetadataAutoFixRisk::low, " Dominant variant clears 70%+ threshold."},
        {"2 of 3 is below it", 2, 1, {}, MetadataAutoFixRisk::medium, " Dominant variant below 70% — MEDIUM risk."},
        {"a flagged dominant track withholds low", 8, 2, {1}, MetadataAutoFixRisk::medium,
         " Dominant variant clears 70%+ threshold. Compilation-style fingerprint flagged in this scope — LOW auto-fix withheld."},
    };
    for (const Case& c : cases) {
        const QList<MetadataFinding> one = albumArtistAlbumConsensusFindings(release(split(c.dominant, c.others)), c.flagged, KindGate());
        ASSERT_EQ(one.size(), 1) << c.name;
        EXPECT_EQ(one[0].autoFixRisk, c.risk) << c.name;
        // Only the ending is compared, since the front of the text varies with the number of
        // outliers. Comparing the end also proves that no further sentence follows.
        EXPECT_TRUE(one[0].detail.endsWith(c.ending)) << one[0].detail.toStdString();
    }
}

TEST(AlbumConsensus, TiesSpellingsAndClusters)
{
    // One track against one leaves no majority, so the finding gets the "|tie" suffix and no
    // patch: picking a side would be arbitrary.
    const QList<MetadataFinding> tie = albumArtistAlbumConsensusFindings(release(split(1, 1)), {}, KindGate());
    ASSERT_EQ(tie.size(), 1);
    EXPECT_EQ(tie[0].id, QStringLiteral("albConsensus|artist x\u001Ey|1,2|tie"));
    EXPECT_EQ(tie[0].detail, QStringLiteral("2 tracks cluster under HOT performer artist x; normalized album y but tagging "
                                            "variants tied (y||artist x, y||various artists). Manual pick required."));
    EXPECT_TRUE(tie[0].suggestedPatches.isEmpty());
    EXPECT_FALSE(tie[0].isAutoFixable);
    EXPECT_EQ(tie[0].albumArtist, QStringLiteral("Artist X"));

    // All three spellings reduce to the token "beatles", so they are one variant and there is
    // nothing to agree on. A lone track and an empty list have no second opinion either.
    EXPECT_TRUE(albumArtistAlbumConsensusFindings(release({"The Beatles", "Beatles", " beatles"}), {}, KindGate()).isEmpty());
    EXPECT_TRUE(albumArtistAlbumConsensusFindings(release({"A"}), {}, KindGate()).isEmpty());
    EXPECT_TRUE(albumArtistAlbumConsensusFindings({}, {}, KindGate()).isEmpty());

    // A blank album joins its folder's cluster by the folder name and gets the written title.
    QList<Track> folder = release(split(3, 0), QStringLiteral("Night Songs"));
    // The folder has to bear the album's name, because a track with a blank album is placed by its
    // folder.
    for (Track& each : folder)
        each.path = QStringLiteral("/m/Night Songs/%1.mp3").arg(each.id);
    folder.append(folder[0]);
    // The copy needs an id of its own; with track 1's id the patch could not be told from one for
    // the first track.
    folder.last().id = 4;
    folder.last().album = QStringLiteral("  ");
    // Three tracks against one make this copy the outlier, so it is the one that receives a patch.
    folder.last().canonicalTags->albumArtist = QStringLiteral("Someone");
    const QList<MetadataFinding> joined = albumArtistAlbumConsensusFindings(folder, {}, KindGate());
    ASSERT_EQ(joined.size(), 1);
    // value(0) returns a default-constructed patch when the list is empty, so an absent patch
    // fails the comparison instead of reading past the end.
    EXPECT_EQ(joined[0].suggestedPatches.value(0).trackId, 4);
    EXPECT_EQ(joined[0].suggestedPatches.value(0).patch.album, QStringLiteral("Night Songs"));

    Track blank = track(1, "/m/Album/1.mp3", QStringLiteral("S"), QStringLiteral("  "), QStringLiteral("Album"));
    // A blank performer becomes "_" in the key, which keeps the two-part shape that the label
    // function below splits again.
    EXPECT_EQ(normalizedAlbumClusterKey(blank), QStringLiteral("_\u001Ealbum"));
    EXPECT_EQ(humanReadableAlbumConsensusClusterLabel(normalizedAlbumClusterKey(blank)),
              QStringLiteral("empty HOT performer; normalized album album"));
    // A key without the separator cannot be split, so it is shown whole in quotation marks.
    EXPECT_EQ(humanReadableAlbumConsensusClusterLabel(QStringLiteral("plain")), QStringLiteral("“plain”"));
    // Outer spaces, case and one leading article go. "the the" loses just the first of its two
    // words, so a name made of articles does not end up empty.
    EXPECT_EQ(normalizedConsensusToken(u" The  Beatles"), QStringLiteral("beatles"));
    EXPECT_EQ(normalizedConsensusToken(u"the the"), QStringLiteral("the"));
    EXPECT_EQ(displayAlbumArtistForConsensus(blank), QStringLiteral("  ")) << "the column as stored";

    // Equally common spellings of the dominant variant: the smallest wins, whatever their order.
    const QList<Track> spellings = release({"artist x", "Artist X", "Various Artists"});
    // Both spellings occur once, so the count decides nothing and the text does: "A" has a lower
    // code than "a", which makes "Artist X" the smaller. The reversed list proves that the first
    // one seen has no advantage.
    EXPECT_EQ(dominantRawAlbumArtistPair(refsOf(spellings.mid(0, 2))), (AlbumArtistRawPair{"Y", "Artist X"}));
    QList<Track> reversed{spellings[1], spellings[0]};
    EXPECT_EQ(dominantRawAlbumArtistPair(refsOf(reversed)), (AlbumArtistRawPair{"Y", "Artist X"}));
}

// An empty path gives a path made from the id, while a given path lets the folder name stand in
// for a blank album. Passing nullopt for the year or genre clears that column.
Track compilationTrack(qint64 id, const QString& album, const QString& artist, std::optional<int> year = 2004,
                       std::optional<QString> genre = QStringLiteral("Pop"), const QString& path = QString())
{
    Track made = track(id, path.isEmpty() ? QStringLiteral("/m/%1.mp3").arg(id) : path, QStringLiteral("S"), artist, album);
    made.year = year;
    made.genre = genre;
    return made;
}

TEST(CompilationCandidates, OneAlbumYearAndGenreWithDivergingAlbumArtists)
{
    // The album is lowercased and joined with the year and the genre by "||". An absent year or
    // genre is written as "null", so the fingerprint keeps its three parts.
    EXPECT_EQ(compilationFingerprint(compilationTrack(1, "Now 12", "A")), QStringLiteral("now 12||2004||pop"));
    EXPECT_EQ(compilationFingerprint(compilationTrack(1, "Now 12", "A", std::nullopt, std::nullopt)), QStringLiteral("now 12||null||null"));

    // The ids come in the order 3, 1, 2 to show that the results are sorted. "NOW 12 " matches by
    // case and trimming, and the track without an album matches through its folder /m/Now 12.
    const QList<Track> own{compilationTrack(3, "Now 12", "Artist B"), compilationTrack(1, "NOW 12 ", "Artist A"),
                           compilationTrack(2, "", "Artist C", 2004, QStringLiteral("Pop"), QStringLiteral("/m/Now 12/x.mp3"))};
    const CompilationDiagnostics found = compilationAlbumDiagnostics(own);
    ASSERT_EQ(found.findings.size(), 1);
    EXPECT_EQ(found.findings[0].id, QStringLiteral("compAlbum|now 12||2004||pop"));
    // No album artist is stored, so the track artists stand in for it. They are listed in sorted
    // order, although Artist B comes first in the input.
    EXPECT_EQ(found.findings[0].detail, QStringLiteral("3 tracks share normalized album/year/genre fingerprint (now 12||2004||pop) "
                                                       "while album-artist strings diverge: Artist A · Artist B · Artist C. Review "
                                                       "VA tagging vs per-track artists."));
    EXPECT_EQ(found.findings[0].affectedTrackIds, (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(found.findings[0].summary, QStringLiteral("Possible compilation album · Now 12"));
    EXPECT_EQ(found.compilationFlaggedIds, (QSet<qint64>{1, 2, 3}));

    struct Case {
        const char* name;
        QList<Track> tracks;
    };
    QList<Track> va{compilationTrack(1, "Hits", "A"), compilationTrack(2, "Hits", "B")};
    for (Track& each : va) {
        // This assignment replaces the whole set of tags, so the album artist has to be written
        // after it.
        each.canonicalTags = CanonicalTrackTags::projectingHotTrack(each);
        each.canonicalTags->albumArtist = QStringLiteral("Various Artists");
    }
    // The fingerprint alone is not enough: the album artists must differ as well. In the third
    // case "A" and "The A" count as one name and the blank one is no rival to it; in the second,
    // 2003 and 2004 give two fingerprints with one track each.
    const QList<Case> none{
        {"one album artist on every track", va},
        {"different years", {compilationTrack(1, "Hits", "A", 2003), compilationTrack(2, "Hits", "B", 2004)}},
        {"a blank artist beside one shared artist", {compilationTrack(1, "Hits", "A"), compilationTrack(2, "Hits", " "),
                                                     compilationTrack(3, "Hits", "The A")}},
        {"a single track", {compilationTrack(1, "Hits", "A")}},
    };
    for (const Case& c : none) {
        const CompilationDiagnostics diagnostics = compilationAlbumDiagnostics(c.tracks);
        EXPECT_TRUE(diagnostics.findings.isEmpty()) << c.name;
        EXPECT_TRUE(diagnostics.compilationFlaggedIds.isEmpty()) << c.name;
    }

    // Flagged a compilation on every track, without an album artist: tagged as what it is, nothing to
    // review; its tracks still count as flagged.
    QList<Track> flagged = own;
    for (Track& each : flagged) {
        each.canonicalTags = CanonicalTrackTags::projectingHotTrack(each);
        each.canonicalTags->isCompilation = true;
    }
    // From here to the end of the test this local name hides the helper tagged().
    const CompilationDiagnostics tagged = compilationAlbumDiagnostics(flagged);
    EXPECT_TRUE(tagged.findings.isEmpty());
    // The ids are reported separately from the findings: dropping the finding must not drop the
    // flags, because the album-artist consensus withholds low risk for flagged tracks.
    EXPECT_EQ(tagged.compilationFlaggedIds, (QSet<qint64>{1, 2, 3}));

    const CompilationDiagnostics blankFirst = compilationAlbumDiagnostics(
        {compilationTrack(1, "Hits", "A"), compilationTrack(2, "Hits", ""), compilationTrack(3, "Hits", "B")});
    ASSERT_EQ(blankFirst.findings.size(), 1);
    // A and B diverge, which makes the finding; the blank then appears in the list as an empty
    // name, hence the two spaces after the colon.
    EXPECT_TRUE(blankFirst.findings[0].detail.contains(QStringLiteral("diverge:  · A · B."))) << "the empty text sorts first";
}

} // namespace
} // namespace kavro
