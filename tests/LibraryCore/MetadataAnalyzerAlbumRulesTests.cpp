// The album rules of the analysis: track numbering, tag hygiene and album-title annotations.
#include <gtest/gtest.h>

#include "LibraryCore/Metadata/Analysis/AlbumTitleAnnotationChecks.h"
#include "LibraryCore/Metadata/Analysis/AlbumTrackNumberingChecks.h"
#include "LibraryCore/Metadata/Analysis/TagHygieneChecks.h"
#include "LibraryCore/Metadata/MetadataAnalyzeProgressTick.h"
#include "MetadataAnalyzerTestSupport.h"

namespace kavro {
namespace {

using namespace MetadataAnalysis;
using namespace analyzer_test;
// Named in full: in a unity batch another test file's own track() may stand in the same namespace.
using K = MetadataFindingKind;

// Passed in as the album key and expected back inside the finding ids, so both sides of those
// comparisons come from the same call.
const QString kAlbumKey = MetadataAuditAlbumGrouping::albumKey(QStringLiteral("Artist"), QStringLiteral("Album"));

// Runs the album-level rules with one list serving as both the album and the whole library, so
// peers are looked up among the same tracks. The references point into the caller's list, which
// must stay alive and unchanged during the call. The result mixes several kinds, and callers
// narrow it with ofKind.
QList<MetadataFinding> numberingFindings(const QList<Track>& tracks, const KindGate& allows = KindGate())
{
    const LibraryTracks library(tracks);
    return albumLevelFindings(QStringLiteral("Artist"), QStringLiteral("Album"), refsOf(tracks), kAlbumKey, library, allows);
}

TEST(AlbumTrackNumbering, MissingNumbersPreferTheFileOrderThenTheFileNameThenTheLowestGap)
{
    struct Case {
        const char* name;
        QList<Track> tracks;
        // Pairs of track id and suggested number, in the order of the patches.
        QList<std::pair<qint64, qint64>> expected;
    };
    // In the first case #1 and #2 sit at positions 1 and 2, so the third file gets 3 despite its
    // name. In the second, #5 stands at position 3, which breaks the order, and the name index 3
    // is used. In the third, "Song 9" sorts before "Song 10" by number, so track 3 gets 3 and
    // track 4 gets 4 although track 4 is listed first. In the last, the track without a disc
    // counts as disc 1 and its patch comes before that of disc 2.
    const QList<Case> cases{
        {"a coherent disc places the file by its position, not its index 5",
         {numbered(1, "/m/a/01 A.mp3", 1), numbered(2, "/m/a/02 B.mp3", 2), numbered(3, "/m/a/05 X.mp3", std::nullopt)},
         {{3, 3}}},
        {"an incoherent disc takes the file-name index",
         {numbered(1, "/m/a/01 A.mp3", 1), numbered(2, "/m/a/03 Y.mp3", std::nullopt), numbered(3, "/m/a/05 E.mp3", 5)},
         {{2, 3}}},
        {"without indexes the lowest free numbers go in path order",
         {numbered(1, "/m/a/x.mp3", 1), numbered(2, "/m/a/y.mp3", 2), numbered(4, "/m/a/Song 10.mp3", std::nullopt),
          numbered(3, "/m/a/Song 9.mp3", std::nullopt)},
         {{3, 3}, {4, 4}}},
        {"an index of 1000 or more is no hint",
         {numbered(1, "/m/a/x.mp3", 1), numbered(2, "/m/a/1000 Words.mp3", std::nullopt)},
         {{2, 2}}},
        {"each disc fills its own gaps",
         {numbered(1, "/m/a/x.mp3", 1, 2), numbered(2, "/m/a/y.mp3", std::nullopt, 2), numbered(3, "/m/a/z.mp3", std::nullopt)},
         {{3, 1}, {2, 2}}},
    };
    for (const Case& c : cases) {
        const QList<MetadataFinding> findings = ofKind(numberingFindings(c.tracks), K::missingTrackNumberInAlbum);
        // One finding covers the whole album, even when two discs have gaps. ASSERT stops the test
        // here because the next lines read findings[0].
        ASSERT_EQ(findings.size(), 1) << c.name;
        EXPECT_EQ(numbersOf(findings[0].suggestedPatches), c.expected) << c.name;
        EXPECT_EQ(findings[0].id, QStringLiteral("missingTrack|") + kAlbumKey) << c.name;
    }

    const QList<Track> gap{numbered(1, "/m/a/01 A.mp3", 1), numbered(2, "/m/a/02 B.mp3", 2), numbered(3, "/m/a/05 X.mp3", std::nullopt)};
    const MetadataFinding finding = ofKind(numberingFindings(gap), K::missingTrackNumberInAlbum).value(0);
    EXPECT_EQ(finding.detail, QStringLiteral("1 of 3 tracks lack a track number in “Album”. Suggestions prefer **`NN.` / `NN -` "
                                             "filename indexes** matching the indexer when those slots are free; otherwise the "
                                             "lowest gaps are filled. Existing numbers stay unchanged."));
    EXPECT_EQ(finding.summary, QStringLiteral("Missing track numbers"));
    // The patch writes the disc along with the number, even though the track had none. Comparing
    // the whole patch also proves that no other field is set.
    EXPECT_EQ(finding.suggestedPatches[0].patch, (TrackMetadataPatch{.trackNumber = 3, .discNumber = 1}));
    EXPECT_TRUE(finding.isAutoFixable);
    EXPECT_EQ(finding.autoFixRisk, MetadataAutoFixRisk::medium);

    // One track alone gets nothing, and a present 0 is no gap.
    EXPECT_TRUE(numberingFindings({numbered(1, "/m/a/x.mp3", std::nullopt)}).isEmpty());
    // The complete result is empty, so two tracks that share the number 0 are not reported as
    // duplicates either.
    EXPECT_TRUE(numberingFindings({numbered(1, "/m/a/x.mp3", 0), numbered(2, "/m/a/y.mp3", 0)}).isEmpty());
}

TEST(AlbumTrackNumbering, DuplicateSlotsKeepOneTrackAndMoveTheOthers)
{
    // Tracks 3 and 4 both claim #3. The file-name index of track 3 agrees with its number, so it
    // stays; track 4 has the index 4, which nobody uses, and moves there.
    const QList<Track> indexed{numbered(1, "/m/a/01 A.mp3", 1), numbered(2, "/m/a/02 B.mp3", 2),
                               numbered(3, "/m/a/03 Song.mp3", 3), numbered(4, "/m/a/04 Other.mp3", 3),
                               numbered(5, "/m/a/05 E.mp3", 5)};
    const QList<MetadataFinding> findings = ofKind(numberingFindings(indexed), K::duplicateTrackNumberInAlbum);
    ASSERT_EQ(findings.size(), 1);
    EXPECT_EQ(findings[0].summary, QStringLiteral("Duplicate track numbers (disc 1, #3)"));
    EXPECT_EQ(findings[0].id, QStringLiteral("dupSlot|") + kAlbumKey + QStringLiteral("|3,4"));
    EXPECT_EQ(numbersOf(findings[0].suggestedPatches), (QList<std::pair<qint64, qint64>>{{4, 4}}));
    // Both tracks of the slot count as affected although only track 4 is patched. The id above
    // lists the same two.
    EXPECT_EQ(findings[0].affectedTrackIds, (QList<qint64>{3, 4}));
    EXPECT_EQ(findings[0].detail, QStringLiteral("2 tracks share disc 1, track 3 on “Album”. Suggestion renumbers only tracks "
                                                 "that still disagree, preferring **`NN.` / `NN -` filename indexes** when unique."));

    // Without indexes the first in path order keeps the number; 4 is taken, so the other gets 5.
    const QList<Track> plain{numbered(7, "/m/b/b.mp3", 3), numbered(6, "/m/b/a.mp3", 3), numbered(8, "/m/b/c.mp3", 4)};
    const QList<MetadataFinding> slot = ofKind(numberingFindings(plain), K::duplicateTrackNumberInAlbum);
    ASSERT_EQ(slot.size(), 1);
    EXPECT_EQ(numbersOf(slot[0].suggestedPatches), (QList<std::pair<qint64, qint64>>{{7, 5}}));
    EXPECT_EQ(slot[0].suggestedPatches[0].patch.discNumber, 1) << "a track without a disc number is written to disc 1";

    // Two folders numbered 1..3 each are two releases sharing a title: nothing to renumber.
    const QList<Track> twoReleases{numbered(11, "/m/Velvet (1973)/a.mp3", 1), numbered(12, "/m/Velvet (1973)/b.mp3", 2),
                                   numbered(13, "/m/Velvet (1973)/c.mp3", 3), numbered(14, "/m/Velvet (2004)/a.mp3", 1),
                                   numbered(15, "/m/Velvet (2004)/b.mp3", 2), numbered(16, "/m/Velvet (2004)/c.mp3", 3)};
    // Tracks 11 and 14 share disc 1, #1, and the same holds for #2 and #3. Only the folder tells
    // them apart, so duplicates must be judged within a folder.
    EXPECT_TRUE(ofKind(numberingFindings(twoReleases), K::duplicateTrackNumberInAlbum).isEmpty());

    // Several clashing slots in one folder: every patched number is free and no two patches agree.
    const QList<Track> clashes{numbered(21, "/m/c/a.mp3", 1), numbered(22, "/m/c/b.mp3", 1), numbered(23, "/m/c/c.mp3", 2),
                               numbered(24, "/m/c/d.mp3", 2), numbered(25, "/m/c/e.mp3", 3), numbered(26, "/m/c/02 f.mp3", 5)};
    // Maps each track id to its number after all repairs: first the present numbers, then the
    // suggested ones on top, since insert replaces the value of an existing key. Looking at the
    // patches alone would miss a clash with a track that keeps its number.
    QMap<qint64, qint64> after;
    for (const Track& t : clashes)
        after.insert(t.id, *t.trackNumber);
    for (const MetadataFinding& finding : ofKind(numberingFindings(clashes), K::duplicateTrackNumberInAlbum))
        for (const auto& [id, number] : numbersOf(finding.suggestedPatches))
            after.insert(id, number);
    const QList<qint64> numbers = after.values();
    // QMap::values keeps repeated values while the set drops them, so equal sizes mean that all
    // six numbers differ. Track 26 makes this harder: its name index 2 is already a contested
    // slot.
    EXPECT_EQ(QSet<qint64>(numbers.cbegin(), numbers.cend()).size(), numbers.size()) << "after the patches every number is unique";
}

TEST(AlbumTrackNumbering, DuplicateCandidatesShareATitleAndATwoSecondBucket)
{
    struct Case {
        const char* name;
        QString firstTitle;
        double first;
        QString secondTitle;
        double second;
        bool candidates;
    };
    // The bucket is the whole part of the length divided by two: 61.0 and 61.9 give 30, while 62.0
    // gives 31. Two lengths only 0.1 seconds apart can thus be separated by a bucket edge. Titles
    // are compared without outer spaces and regardless of case.
    const QList<Case> cases{
        {"61.0 and 61.9 s share bucket 30", QStringLiteral(" Intro"), 61.0, QStringLiteral("intro"), 61.9, true},
        {"61.9 and 62.0 s fall apart", QStringLiteral("Intro"), 61.9, QStringLiteral("Intro"), 62.0, false},
        {"inner white space runs count as one space", QStringLiteral("Intro  Part"), 61.0, QStringLiteral("intro part"), 61.0, true},
        {"blank titles are never candidates", QStringLiteral("  "), 61.0, QString(), 61.0, false},
    };
    for (const Case& c : cases) {
        QList<Track> tracks{analyzer_test::track(1, "/m/a/1.mp3", c.firstTitle), analyzer_test::track(2, "/m/a/2.mp3", c.secondTitle)};
        tracks[0].durationSeconds = c.first;
        tracks[1].durationSeconds = c.second;
        const QList<MetadataFinding> findings = ofKind(numberingFindings(tracks), K::duplicateTrackCandidate);
        EXPECT_EQ(findings.size(), c.candidates ? 1 : 0) << c.name;
        if (c.candidates) {
            // The id ends in the track ids, so a different set of copies yields a different
            // finding.
            EXPECT_EQ(findings[0].id, QStringLiteral("dupCand|") + kAlbumKey + QStringLiteral("|1,2")) << c.name;
            EXPECT_EQ(findings[0].detail, QStringLiteral("2 tracks share the same length and title (normalized) on “Album”. "
                                                         "Review files:\n/m/a/1.mp3\n/m/a/2.mp3"))
                << c.name;
            // Equal length and title only hint at a copy, so the finding lists the files for a
            // person to check and offers no automatic fix.
            EXPECT_FALSE(findings[0].isAutoFixable) << c.name;
        }
    }
}

TEST(AlbumTrackNumbering, DiscCoherenceNeedsAnUnbrokenRunInFileOrder)
{
    struct Case {
        const char* name;
        QList<std::optional<int>> numbers; // in path order
        bool coherent;
    };
    // A number has to match the file's position, and the numbered files must follow one another
    // without a hole. [#1, none, #3] fails although both numbers fit their positions, because the
    // gap splits the run; unnumbered files at either end do no harm. A single numbered file is too
    // little evidence.
    const QList<Case> cases{
        {"[none, #2, #3]", {std::nullopt, 2, 3}, true},
        {"[#1, none, #3]", {1, std::nullopt, 3}, false},
        {"[#2, #1]", {2, 1}, false},
        {"one numbered file", {1, std::nullopt}, false},
        {"[#1, #2, none]", {1, 2, std::nullopt}, true},
    };
    for (const Case& c : cases) {
        QList<Track> tracks;
        // Ids and file names both count up from 1, so the list is already in path order and
        // c.numbers can be read as positions.
        for (qsizetype i = 0; i < c.numbers.size(); ++i)
            tracks.append(numbered(i + 1, QStringLiteral("/m/a/track %1.mp3").arg(i + 1), c.numbers[i]));
        // Path order is by digit value: "track 10" comes after "track 9".
        EXPECT_EQ(discTrackOrderNumberingIsCoherent(refsOf(tracks)), c.coherent) << c.name;
    }
    // Plain text order would put 10.mp3 before 9.mp3 and read the numbers as #2, #1, which is not
    // coherent. Comparing digit runs by value gives #1, #2.
    const QList<Track> numeric{numbered(1, "/m/a/10.mp3", 2), numbered(2, "/m/a/9.mp3", 1)};
    EXPECT_TRUE(discTrackOrderNumberingIsCoherent(refsOf(numeric)));
    // The ordinal starts at 1 and depends on the path order, not on the place in the list: 10.mp3
    // is listed first but comes second.
    EXPECT_EQ(pathOrderedOrdinal(numeric[0], refsOf(numeric)), 2);

    // Peers share the folder and the album text.
    const QList<Track> mixed{numbered(1, "/m/a/1.mp3", 1), numbered(2, "/m/a/./2.mp3", 2), numbered(3, "/m/b/3.mp3", 3)};
    EXPECT_EQ(trackNumberPeerTracks(mixed[0], refsOf(mixed)).size(), 2);
    // A track is its own peer. The references are compared as pointers, so they have to come from
    // the same list; mixed is const, which keeps operator[] from detaching it and moving the
    // tracks.
    EXPECT_EQ(trackNumberPeerTracks(mixed[2], refsOf(mixed)), TrackRefs{&mixed[2]});
    const LibraryTracks library(mixed);
    // The library's lookup has to agree with the direct search above: track 2 finds itself and
    // track 1.
    EXPECT_EQ(library.numberingPeers(mixed[1]).size(), 2);
}

TEST(TagHygiene, TrimPatchesNormaliseTheIndexedTexts)
{
    struct Case {
        const char* name;
        Track track;
        // Without a value, no finding is expected at all.
        std::optional<TrackMetadataPatch> expected;
    };
    // Builds a track whose genre and composer need no trimming unless a case says otherwise.
    // Passing std::nullopt for the genre means no genre, which is different from leaving the
    // argument out.
    const auto with = [](QString title, QString artist, std::optional<QString> genre = QStringLiteral("Rock"),
                         std::optional<QString> composer = std::nullopt) {
        Track made = analyzer_test::track(1, "/m/a/1.mp3", title, artist);
        made.genre = genre;
        made.composer = composer;
        return made;
    };
    const QString album = QStringLiteral("Album");
    // A change to the title or the artist writes title, artist and album together, including those
    // that were already right. Genre and composer are written only when they change themselves. A
    // blank genre gives a patch that holds an empty text, which clears the field, whereas an unset
    // field leaves it alone. The hyphen is removed only with a space behind it, so "-Band" stays a
    // name.
    const QList<Case> cases{
        {"a leading space on the title", with(QStringLiteral(" Intro"), QStringLiteral("Artist")),
         TrackMetadataPatch{.title = QStringLiteral("Intro"), .artist = QStringLiteral("Artist"), .album = album}},
        {"a leading ampersand", with(QStringLiteral("Song"), QStringLiteral("& Friends")),
         TrackMetadataPatch{.title = QStringLiteral("Song"), .artist = QStringLiteral("Friends"), .album = album}},
        {"a leading hyphen and space", with(QStringLiteral("Song"), QStringLiteral("- Band")),
         TrackMetadataPatch{.title = QStringLiteral("Song"), .artist = QStringLiteral("Band"), .album = album}},
        {"a hyphen glued to the name stays", with(QStringLiteral("Song"), QStringLiteral("-Band")), std::nullopt},
        {"only the genre", with(QStringLiteral("Song"), QStringLiteral("Artist"), QStringLiteral(" Rock")),
         TrackMetadataPatch{.genre = QStringLiteral("Rock")}},
        {"a blank genre becomes empty", with(QStringLiteral("Song"), QStringLiteral("Artist"), QStringLiteral("   ")),
         TrackMetadataPatch{.genre = QString()}},
        {"genre and composer merge", with(QStringLiteral("Song"), QStringLiteral("Artist"), QStringLiteral("Rock "), QStringLiteral(" Bach")),
         TrackMetadataPatch{.genre = QStringLiteral("Rock"), .composer = QStringLiteral("Bach")}},
        {"clean, without genre or composer", with(QStringLiteral("Song"), QStringLiteral("Artist"), std::nullopt), std::nullopt},
    };
    for (const Case& c : cases) {
        const QList<Track> tracks{c.track};
        const QList<MetadataFinding> findings = trimFindings(refsOf(tracks), QStringLiteral("Artist"), album);
        ASSERT_EQ(findings.size(), c.expected ? 1 : 0) << c.name;
        if (!c.expected)
            continue;
        EXPECT_EQ(findings[0].suggestedPatches[0].patch, *c.expected) << c.name;
        EXPECT_FALSE(findings[0].suggestedPatches[0].canonicalPatch) << c.name;
        // The summary shows the title as it is indexed, not the trimmed one: " Intro" keeps its
        // leading space.
        EXPECT_EQ(findings[0].summary, QStringLiteral("Trim whitespace · ") + c.track.title) << c.name;
        EXPECT_EQ(findings[0].autoFixRisk, MetadataAutoFixRisk::low) << c.name;
        EXPECT_TRUE(findings[0].isAutoFixable) << c.name;
    }
}

TEST(TagHygiene, PlaceholdersAreTheExactDefaultTexts)
{
    // Track 2 differs from the default texts only by a trailing space and by lower case, and
    // neither form counts as a placeholder.
    const QList<Track> tracks{analyzer_test::track(1, "/m/1.mp3", QStringLiteral("A"), QStringLiteral("Unknown Artist"), QStringLiteral("Unknown Album")),
                              analyzer_test::track(2, "/m/2.mp3", QStringLiteral("B"), QStringLiteral("Unknown Artist "), QStringLiteral("unknown album"))};
    const QList<MetadataFinding> all = placeholderFindings(refsOf(tracks), QStringLiteral("A"), QStringLiteral("B"), KindGate());
    // The ids carry the track, not the album, so each placeholder tag is a finding of its own,
    // with the artist ahead of the album.
    EXPECT_EQ(findingIds(all), (QStringList{"phArtist|1", "phAlbum|1"}));
    EXPECT_EQ(all[0].summary, QStringLiteral("Placeholder artist · A"));
    EXPECT_EQ(all[0].detail, QStringLiteral("Track still uses the default “Unknown Artist” tag."));
    EXPECT_EQ(all[1].detail, QStringLiteral("Track still uses the default “Unknown Album” tag."));
    EXPECT_TRUE(all[0].suggestedPatches.isEmpty());
    // A gate built from a set lets through just the kinds in it, so the artist finding for track 1
    // disappears while the album finding stays.
    const QList<MetadataFinding> albumsOnly =
        placeholderFindings(refsOf(tracks), QStringLiteral("A"), QStringLiteral("B"), KindGate(QSet<K>{K::placeholderAlbum}));
    EXPECT_EQ(findingIds(albumsOnly), (QStringList{"phAlbum|1"}));
}

// Returns the track ids of the patches in their order; the years themselves are not read.
QList<qint64> numbersOfYears(const QList<MetadataPatchItem>& patches)
{
    QList<qint64> ids;
    for (const MetadataPatchItem& item : patches)
        ids.append(item.trackId);
    return ids;
}

TEST(TagHygiene, AlbumYearsConvergeOnTheMostCommonYear)
{
    QList<Track> live;
    // Each element is spelled as an optional so that they share one type; a bare number beside
    // std::nullopt would leave the list without a type to deduce.
    for (const std::optional<int> year : {std::optional(2001), std::optional(2001), std::optional(1999), std::optional<int>()}) {
        live.append(analyzer_test::track(live.size() + 1, QStringLiteral("/m/%1.mp3").arg(live.size()), QStringLiteral("S"), QStringLiteral("A"),
                          QStringLiteral("Live")));
        live.last().year = year;
    }
    // 2001 occurs twice and 1999 once, so 2001 wins. The detail names the differing years in
    // ascending order, not by how often they occur.
    const QList<MetadataFinding> findings =
        inconsistentYearFindings(QStringLiteral("A"), QStringLiteral("Live"), refsOf(live), QStringLiteral("key"));
    ASSERT_EQ(findings.size(), 1);
    EXPECT_EQ(findings[0].detail, QStringLiteral("“Live” has tracks tagged with different years: 1999, 2001. Suggested fix sets "
                                                 "every track to 2001 (most common release year on this album; ties pick the "
                                                 "earliest year)."));
    EXPECT_EQ(findings[0].id, QStringLiteral("yearMismatch|key"));
    EXPECT_EQ(numbersOfYears(findings[0].suggestedPatches), (QList<qint64>{3, 4})) << "the outlier and the yearless track";
    EXPECT_EQ(findings[0].affectedTrackIds, (QList<qint64>{3, 4})) << "only the tracks the fix changes count";

    // Two folders of one year each are two releases sharing the title.
    QList<Track> twoReleases;
    // Counted together, 1973 would win by two to one and the track from 2004 would be rewritten.
    // Each folder agrees within itself, so the difference between them is no mistake.
    for (const auto& [folder, year] : QList<std::pair<QString, int>>{{u"1973"_qs, 1973}, {u"1973"_qs, 1973}, {u"2004"_qs, 2004}}) {
        twoReleases.append(analyzer_test::track(twoReleases.size() + 1, u"/m/Velvet (%1)/%2.mp3"_qs.arg(folder).arg(twoReleases.size()),
                                 QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("Velvet")));
        twoReleases.last().year = year;
    }
    EXPECT_TRUE(inconsistentYearFindings(QStringLiteral("A"), QStringLiteral("Velvet"), refsOf(twoReleases), QStringLiteral("key")).isEmpty());

    struct Case {
        QList<std::optional<int>> years;
        int canonical;
    };
    // The first two lists are ties, one to one and two to two, and go to the earlier year; the
    // missing year has no vote. In the third, 2005 wins by count although 2003 is earlier.
    for (const Case& c : QList<Case>{{{1999, 2001}, 1999}, {{1999, 2001, 2001, 1999, std::nullopt}, 1999}, {{2005, 2003, 2005}, 2005}}) {
        QList<Track> tracks;
        for (const std::optional<int> year : c.years) {
            tracks.append(analyzer_test::track(tracks.size() + 1, "/m/x.mp3"));
            tracks.last().year = year;
        }
        EXPECT_EQ(canonicalAlbumYear(refsOf(tracks)), c.canonical);
    }
    // Agreeing years, however many lack one, give nothing.
    live[2].year = 2001;
    EXPECT_TRUE(inconsistentYearFindings(QStringLiteral("A"), QStringLiteral("Live"), refsOf(live), QStringLiteral("key")).isEmpty());
}

TEST(AlbumTitleAnnotations, CatalogueNotesStripAndUnclosedBracketsAskForReview)
{
    using R = CatalogueStripResult;
    struct Case {
        QString title;
        std::optional<R> expected;
    };
    const R album = R::stripped(QStringLiteral("Album"));
    // There are three outcomes: a cleaned title, a request for manual review, or no value when the
    // title is left alone. Several closing groups are cut in one go, and a bracket closed by the
    // wrong sign still counts as closed. An unclosed group is cut if its text is recognised, as
    // with "Deluxe Edition" or "CAT-1234"; "bonus" is not, so it goes to review. "[FLAC]" stays
    // because nothing would remain.
    const QList<Case> cases{
        {"Album (Deluxe Edition) [FLAC]", album},
        {"Album (2011)", album},
        {"Album (24 bit)", album},
        {"Album (24bits)", album},
        {"Album [Remastered]", album},
        {"Album (25th Anniversary Edition)", album},
        {"Album (Live)", std::nullopt},
        {"Album (Deluxe]", album},
        {"Album [Deluxe)", album},
        {"[FLAC]", std::nullopt},
        {"Abc[x", std::nullopt},
        {"Album (Deluxe Edition", album},
        {"Album [CAT-1234", album},
        {"Album (bonus", R::needsManualReview(QStringLiteral(
                             "Unclosed parenthesis in album title. Content after opening delimiter: bonus. Manual review required."))},
        {"AB [x]", R::stripped(QStringLiteral("AB"))},
        {"A (x)", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(analyseCatalogueAnnotations(c.title), c.expected) << c.title.toStdString();

    // The ids are listed as 2, 1 on purpose: the affected ids come back sorted, while the patches
    // keep the order of the list.
    const QList<Track> tracks{analyzer_test::track(2, "/m/2.mp3"), analyzer_test::track(1, "/m/1.mp3")};
    const QList<MetadataFinding> stripped =
        catalogueAnnotatedAlbumTitleFindings(QStringLiteral("Artist"), QStringLiteral("Album (Deluxe Edition) [FLAC]"), refsOf(tracks), kAlbumKey);
    ASSERT_EQ(stripped.size(), 1);
    EXPECT_EQ(stripped[0].id, QStringLiteral("catalogueAlbum|") + kAlbumKey);
    EXPECT_EQ(stripped[0].autoFixRisk, MetadataAutoFixRisk::high);
    // A clean title is suggested, but words in brackets can belong to the real title, so the
    // repair is high risk and never applied automatically.
    EXPECT_FALSE(stripped[0].isAutoFixable);
    EXPECT_EQ(stripped[0].affectedTrackIds, (QList<qint64>{1, 2}));
    EXPECT_EQ(stripped[0].suggestedPatches[0].trackId, 2) << "patches in track order";
    // The new title goes into the index patch and the canonical tag patch alike, unlike the trim
    // repair, which leaves the canonical patch unset.
    EXPECT_EQ(stripped[0].suggestedPatches[0].patch, TrackMetadataPatch{.album = QStringLiteral("Album")});
    EXPECT_EQ(stripped[0].suggestedPatches[0].canonicalPatch, TrackCanonicalTagPatch{.album = QStringLiteral("Album")});
    EXPECT_EQ(stripped[0].detail, QStringLiteral("Album tag contains inline catalogue or edition annotations. Suggested clean "
                                                 "title: Album. Review before applying — some titles legitimately contain "
                                                 "parenthetical or bracketed text."));
    // The summary names what was cut: edition and format words are no catalogue.
    for (const auto& [album, summary] : {std::pair{"Album (Deluxe Edition) [FLAC]", "Edition notes in album title · "},
                                         std::pair{"1989 (Remastered) (2014)", "Edition notes in album title · "},
                                         std::pair{"Night Drive (Original Motion Picture Soundtrack)", "Edition notes in album title · "},
                                         std::pair{"Album [WARPCD23]", "Catalogue annotations in album title · "},
                                         std::pair{"Album (Deluxe) [WARPCD23]", "Catalogue annotations in album title · "}}) {
        // This album is the title text of the case and hides the expected result of the same name
        // above. In the last case one catalogue group is enough: "(Deluxe)" is an edition word,
        // but "[WARPCD23]" decides the wording.
        const QList<MetadataFinding> found =
            catalogueAnnotatedAlbumTitleFindings(QStringLiteral("Artist"), QString::fromUtf8(album), refsOf(tracks), kAlbumKey);
        ASSERT_EQ(found.size(), 1) << album;
        // The summary quotes the full title before the cut, so the user can see what would be
        // removed.
        EXPECT_EQ(found[0].summary, QString::fromUtf8(summary) + QString::fromUtf8(album));
    }

    // Two steps follow each other here: cutting "(2011)" leaves "Artist - Album", and only then
    // can the artist prefix be recognised and removed. The patch must hold the result of both.
    const QList<MetadataFinding> prefixed =
        catalogueAnnotatedAlbumTitleFindings(QStringLiteral("Artist"), QStringLiteral("Artist - Album (2011)"), refsOf(tracks), kAlbumKey);
    ASSERT_EQ(prefixed.size(), 1);
    EXPECT_EQ(prefixed[0].suggestedPatches[0].patch.album, QStringLiteral("Album"));
    EXPECT_TRUE(prefixed[0].detail.contains(
        QStringLiteral("Suggested clean title: Album. After removing catalogue annotations, the remaining **`Artist - Album`** "
                       "still embeds the indexed **artist** — suggested album title is **`Album`**. Review")));

    const QList<MetadataFinding> malformed =
        catalogueAnnotatedAlbumTitleFindings(QStringLiteral("Artist"), QStringLiteral("Album (bonus"), refsOf(tracks), kAlbumKey);
    ASSERT_EQ(malformed.size(), 1);
    // The separate id prefix keeps a title that needs review apart from one with a ready
    // suggestion for the same album key.
    EXPECT_EQ(malformed[0].id, QStringLiteral("catalogueAlbumMalformed|") + kAlbumKey);
    EXPECT_TRUE(malformed[0].detail.endsWith(
        QStringLiteral("Unclosed parenthesis in album title. Content after opening delimiter: bonus. Manual review required.")));
    // Where the title really ends is unknown, so there is no patch, only the reason at the end of
    // the detail.
    EXPECT_TRUE(malformed[0].suggestedPatches.isEmpty());
    EXPECT_EQ(malformed[0].autoFixRisk, MetadataAutoFixRisk::medium);
}

TEST(AlbumTitleAnnotations, DiscNotesMoveIntoTheDiscNumber)
{
    QList<Track> tracks{analyzer_test::track(1, "/m/1.mp3"), analyzer_test::track(2, "/m/2.mp3"), analyzer_test::track(3, "/m/3.mp3")};
    // The three tracks cover each state against the "Disc 2" in the title: track 1 has no disc
    // number, track 2 already has the right one and track 3 has another.
    tracks[1].discNumber = 2;
    tracks[2].discNumber = 1;
    const QList<MetadataFinding> findings =
        discAnnotatedAlbumTitleFindings(QStringLiteral("Artist"), QStringLiteral("Album (Disc 2)"), refsOf(tracks), kAlbumKey);
    ASSERT_EQ(findings.size(), 1);
    // Just track 3 is counted in the note, with its present disc 1 in brackets. A missing disc
    // number is filled in without being called a conflict.
    EXPECT_EQ(findings[0].detail, QStringLiteral("Album tag embeds a disc annotation (Disc 2). Suggested clean album name: Album. "
                                                 "Disc number will be set on all tracks in this album. Note: 1 track(s) already "
                                                 "have a different disc number (1) — review carefully."));
    const QString album = QStringLiteral("Album");
    EXPECT_EQ(findings[0].suggestedPatches[0].patch, (TrackMetadataPatch{.album = album, .discNumber = 2}));
    EXPECT_EQ(findings[0].suggestedPatches[0].canonicalPatch, (TrackCanonicalTagPatch{.album = album, .disc = 2}));
    // Track 2 is already on disc 2, so its patch changes the album alone. Track 3 is overwritten
    // from 1 to 2 despite the note.
    EXPECT_EQ(findings[0].suggestedPatches[1].patch, TrackMetadataPatch{.album = album});
    EXPECT_EQ(findings[0].suggestedPatches[2].patch, (TrackMetadataPatch{.album = album, .discNumber = 2}));
    EXPECT_EQ(findings[0].id, QStringLiteral("discAnnotatedAlbum|") + kAlbumKey);

    struct Case {
        QString title;
        std::optional<QString> label;
    };
    // The label is normalised rather than quoted: "CD 1 of 2" reads as "Disc 1 of 2", and a letter
    // reads as a side even after the word "Disc". "(Disc 1)" by itself gives no finding, since no
    // album name would be left.
    const QList<Case> labels{{"Album [CD 1 of 2]", "Disc 1 of 2"}, {"Album (Side B)", "Side B"}, {"Album (Part Two)", "Part Two"},
                             {"Album (Disc B)", "Side B"}, {"(Disc 1)", std::nullopt}, {"Album", std::nullopt}};
    for (const Case& c : labels) {
        const QList<MetadataFinding> found = discAnnotatedAlbumTitleFindings(QStringLiteral("Artist"), c.title, refsOf(tracks), kAlbumKey);
        ASSERT_EQ(found.size(), c.label ? 1 : 0) << c.title.toStdString();
        // Only the start of the detail is compared, because what follows depends on the clean
        // title and on the disc numbers the tracks already have.
        if (c.label)
            EXPECT_TRUE(found[0].detail.startsWith(QStringLiteral("Album tag embeds a disc annotation (") + *c.label + u')'))
                << found[0].detail.toStdString();
    }
}

} // namespace
} // namespace kavro
