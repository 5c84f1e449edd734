// The analysis rules about files, tag gaps and genres: artwork, duplicates, split albums, zero
// durations, missing years and genres, digit-only genres, the genre vocabulary and genres from peers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Browse/GenreVocabulary.h"
#include "LibraryCore/Browse/PreferredGenreStore.h"
#include "LibraryCore/Metadata/Analysis/AlbumConsensusChecks.h"
#include "LibraryCore/Metadata/Analysis/GenreTagChecks.h"
#include "LibraryCore/Metadata/Analysis/LibraryFileChecks.h"
#include "LibraryCore/Metadata/Analysis/LibraryMetadataAnalyzer.h"
#include "LibraryCore/Metadata/Analysis/SparseGenreChecks.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "MetadataAnalyzerTestSupport.h"

namespace kavro {
namespace {

using namespace MetadataAnalysis;
using namespace analyzer_test;
using K = MetadataFindingKind;

// An album folder on disk with an optional cover image, and tracks in it.
class ArtworkAlbum : public ::testing::Test {
protected:
    // Creates the folder with its missing parents, so "Album/CD1" also makes "Album", and returns
    // the absolute path.
    QString folder(const QString& relative)
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(path);
        return path;
    }
    // The target folder must exist already, because saving an image creates no directories. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    void cover(const QString& relative)
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(dir.filePath(relative), "JPEG"));
    }
    // Calls the rule with a fixed artist, album and group key, so a test varies only the sources
    // of artwork. The defaults stand for no embedded art, nothing cached, no snapshots and no
    // browse keys. The "key" text comes back in the finding's id.
    QList<MetadataFinding> findings(const QList<Track>& tracks, const QSet<qint64>& embedded = {},
                                    const QSet<QString>& cached = {},
                                    const std::optional<QHash<qint64, EmbeddedTagPayload>>& snapshots = std::nullopt,
                                    const std::optional<QHash<qint64, QString>>& storageKeys = std::nullopt)
    {
        return artworkFindings(QStringLiteral("Artist"), QStringLiteral("Album"), QStringLiteral("key"), cached, snapshots,
                               embedded, storageKeys, refsOf(tracks));
    }
    QTemporaryDir dir;
};

TEST_F(ArtworkAlbum, ProposesTheCoverBesideTheTracksThatLackEmbeddedArt)
{
    const QString album = folder(QStringLiteral("Album"));
    // The list order 3, 1, 2 differs from the id order so that the two can be told apart below.
    // The track files are never created; only the folder and the cover exist on disk.
    const QList<Track> tracks{track(3, album + "/03.flac"), track(1, album + "/01.flac"), track(2, album + "/02.flac")};
    EXPECT_TRUE(findings(tracks).isEmpty()) << "no cover file, no finding";

    cover(QStringLiteral("Album/cover.jpg"));
    // Track 1 counts as having embedded art, which leaves 3 and 2. The affected ids come sorted as
    // 2, 3, while the patches keep the list order 3, 2.
    const QList<MetadataFinding> found = findings(tracks, {1});
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].id, QStringLiteral("noArt|key"));
    EXPECT_EQ(found[0].summary, QStringLiteral("No cached artwork · Album"));
    EXPECT_EQ(found[0].affectedTrackIds, (QList<qint64>{2, 3}));
    ASSERT_EQ(found[0].suggestedPatches.size(), 2);
    EXPECT_EQ(found[0].suggestedPatches[0].trackId, 3) << "patches in track order";
    EXPECT_EQ(found[0].suggestedPatches[0].patch, TrackMetadataPatch{.embedSiblingCoverArtIntoFileIfMissing = true});
    // Two blank lines divide the detail into three parts.
    EXPECT_EQ(found[0].detail.count(QStringLiteral("\n\n")), 2);
    EXPECT_FALSE(found[0].isAutoFixable);

    // Embedded art by the id set or by the snapshot; a cached album key; a cached browse key.
    EmbeddedTagPayload picture;
    picture.items.append(EmbeddedTagItem{.commonKey = QStringLiteral("artwork"), .dataSummary = QStringLiteral("binary 10 bytes")});
    // The id set covers tracks 1 and 2 and the snapshot covers 3, so no track is left without art
    // although the two sources overlap nowhere.
    EXPECT_TRUE(findings(tracks, {1, 2}, {}, QHash<qint64, EmbeddedTagPayload>{{3, picture}}).isEmpty());
    EXPECT_TRUE(findings(tracks, {}, {ArtworkKey::storageKey(u"Artist", u"Album")}).isEmpty());
    // One cached browse key, that of track 2, is enough for the whole album; tracks 1 and 3 have
    // no entry.
    EXPECT_TRUE(findings(tracks, {}, {QStringLiteral("browse")}, std::nullopt, QHash<qint64, QString>{{2, QStringLiteral("browse")}})
                    .isEmpty());
    EXPECT_EQ(findings(tracks, {}, {ArtworkKey::storageKey(u"Artist", u"Album")}, std::nullopt,
                       QHash<qint64, QString>{{2, QStringLiteral("browse")}})
                  .size(),
              1)
        << "the browse key stands in for the computed one";
}

TEST_F(ArtworkAlbum, ACoverOneFolderUpServesADiscSubfolder)
{
    // Making the disc folder also makes "Album", which the cover needs before it can be saved. The
    // disc folder itself holds no image, so the finding can only come from the parent.
    const QString disc = folder(QStringLiteral("Album/CD1"));
    cover(QStringLiteral("Album/folder.jpg"));
    const QList<Track> tracks{track(1, disc + "/01.flac")};
    EXPECT_EQ(findings(tracks).size(), 1);
}

TEST_F(ArtworkAlbum, AFileAtTheRootHasNoFolderAboveIt)
{
    // The folder above "/" is no folder: looking there would list the working directory.
    cover(QStringLiteral("cover.jpg"));
    // The working directory belongs to the whole process, so it is remembered here and put back
    // before the test ends.
    const QString working = QDir::currentPath();
    // With the cover in the working directory, a lookup through an empty or relative parent path
    // would find it and produce a finding, which is what the last check excludes.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QList<MetadataFinding> found = findings({track(1, QStringLiteral("/kavro-analyzer-test-track.flac"))});
    // Restored before the fixture deletes the temporary directory, which would otherwise still be
    // the current one.
    QDir::setCurrent(working);
    EXPECT_TRUE(found.isEmpty());
}

TEST(LibraryWideDuplicates, GroupTracksOfOneLengthArtistAndTitleAtDifferentPaths)
{
    // The tracks are listed as 7, 3 so that the checks show the output is sorted and does not
    // follow the order of the scan.
    QList<Track> tracks{track(7, "/m/b/Song.mp3"), track(3, "/m/a/Song.mp3")};
    tracks[0].durationSeconds = tracks[1].durationSeconds = 200.4;
    QList<MetadataFinding> found = libraryWideDuplicateFindings(tracks);
    ASSERT_EQ(found.size(), 1);
    // The id holds the group size and the track ids in ascending order, so the same pair listed
    // the other way round would not need a new id.
    EXPECT_EQ(found[0].id, QStringLiteral("dupLib|n=2|a=3|b=7"));
    EXPECT_EQ(found[0].detail, QStringLiteral("2 tracks share the same duration, artist, and title (normalized) but live at "
                                              "different paths:\n/m/a/Song.mp3\n/m/b/Song.mp3"));
    EXPECT_EQ(found[0].affectedTrackIds, (QList<qint64>{3, 7}));
    EXPECT_EQ(found[0].albumArtist, QStringLiteral("Artist"));

    tracks[1].path = tracks[0].path;
    EXPECT_TRUE(libraryWideDuplicateFindings(tracks).isEmpty()) << "one path twice is no duplicate";

    struct Case {
        const char* name;
        QString firstArtist, secondArtist, firstTitle;
        double first, second;
        bool grouped;
    };
    // A bucket is half the duration with the fraction cut off. 179.9 gives 89.95 and so 89, 180.1
    // gives 90.05 and so 90: 0.2 seconds apart, yet not grouped. 181.9 gives 90.95 and so 90, the
    // same as 180.0, although they are 1.9 seconds apart.
    const QList<Case> cases{
        {"179.9 and 180.1 s fall into buckets 89 and 90", "A", "A", "Song", 179.9, 180.1, false},
        {"181.9 and 180.0 s share bucket 90", "A", "A", "Song", 181.9, 180.0, true},
        {"artists normalise their white space and case", " The  Band", "the band", "Song", 200, 200, true},
        {"an empty title is never grouped", "A", "A", "", 200, 200, false},
    };
    for (const Case& c : cases) {
        // Both tracks take firstTitle, so only the artist or the duration can keep a pair apart,
        // or an empty title that bars it altogether.
        QList<Track> pair{track(1, "/m/1.mp3", c.firstTitle, c.firstArtist), track(2, "/m/2.mp3", c.firstTitle, c.secondArtist)};
        pair[0].durationSeconds = c.first;
        pair[1].durationSeconds = c.second;
        EXPECT_EQ(libraryWideDuplicateFindings(pair).size(), c.grouped ? 1 : 0) << c.name;
    }
}

TEST(LibraryWideDuplicates, DurationsWithoutABucketJoinNoGroupAndTheRunGoesOn)
{
    // Converting NaN, infinity or a value beyond the 64-bit range to an integer is undefined in
    // C++, so such durations must be turned away before the conversion.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    QList<Track> tracks;
    // NaN, infinity and 1e300 each come twice, so a shared fallback bucket would show up as a
    // false group. The two 200.0 entries come last, with ids 8 and 9, and prove that the earlier
    // values do not end the run.
    for (const double seconds : {nan, nan, infinity, infinity, 1e300, 1e300, -infinity, 200.0, 200.0}) {
        tracks.append(track(tracks.size() + 1, QStringLiteral("/m/%1.mp3").arg(tracks.size())));
        tracks.last().durationSeconds = seconds;
    }
    const QList<MetadataFinding> found = libraryWideDuplicateFindings(tracks);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].affectedTrackIds, (QList<qint64>{8, 9}));
    // Half of 2^64 is 2^63, one more than the largest qint64, so there is no bucket.
    EXPECT_EQ(halfDurationBucket(1.8446744073709552e19), std::nullopt) << "half of 2^64 s is just past the 64-bit range";
    // This literal is the next double below 2^64, which is 2^64 - 2048. Its half, 2^63 - 1024,
    // still fits and is the largest bucket a double can reach.
    EXPECT_EQ(halfDurationBucket(1.8446744073709550e19), qint64(9223372036854774784));
    // -3.9 halves to -1.95 and is cut toward zero to -1; rounding down would give -2.
    EXPECT_EQ(halfDurationBucket(-3.9), -1);
}

TEST(SplitAlbums, OneFolderAndAlbumWithSeveralArtistTexts)
{
    // The album texts differ in case and inner white space and still count as one album, while the
    // artist texts "Band" and "Band feat. Guest" count as two.
    const QList<Track> tracks{track(5, "/m/Hits/1.mp3", QStringLiteral("One"), QStringLiteral("Band"), QStringLiteral("Greatest Hits")),
                              track(2, "/m/Hits/2.mp3", QStringLiteral("Two"), QStringLiteral("Band feat. Guest"),
                                    QStringLiteral("greatest  hits"))};
    const QList<MetadataFinding> found = splitAlbumFindings(tracks);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].detail,
              QStringLiteral("Same folder and album name but 2 different artist strings (Band · Band feat. Guest). Path: /m/Hits."));
    EXPECT_TRUE(found[0].id.startsWith(QStringLiteral("split|")));
    EXPECT_TRUE(found[0].id.endsWith(QStringLiteral("|2")));
    // The summary shows the album as the first listed track spells it and not in the normalised
    // form used for matching.
    EXPECT_EQ(found[0].summary, QStringLiteral("Split album candidate · Greatest Hits"));
    EXPECT_EQ(found[0].albumArtist, QStringLiteral("Band"));

    // Artist texts are compared exactly, without trimming, unlike album names: "Band" and "Band "
    // look alike on screen but are two artists to this rule.
    QList<Track> spaced = tracks;
    spaced[1].artist = QStringLiteral("Band ");
    spaced[1].title = QStringLiteral("Two (Band & Guest)");
    const QList<MetadataFinding> guest = splitAlbumFindings(spaced);
    ASSERT_EQ(guest.size(), 1) << "a trailing space makes another artist text";
    // The earlier detail had to end at the path. Here, where the second title names a guest, a
    // hint about guest tracks follows it.
    EXPECT_TRUE(guest[0].detail.endsWith(
        QStringLiteral(". One outlier may be a guest track — check **Album guest track** suggestions to unify browse tiles.")));

    QList<Track> unknown = tracks;
    // The artists still differ and the folder is still shared, so only the placeholder album name
    // can explain the empty result. It is recognised in any case and spacing tried here.
    unknown[0].album = QStringLiteral("Unknown Album");
    unknown[1].album = QStringLiteral(" unknown  ALBUM");
    EXPECT_TRUE(splitAlbumFindings(unknown).isEmpty());

    // A compilation is one release of many artists: flagged, billed to one album artist, or under
    // a Various Artists folder.
    QList<Track> billed = tracks;
    for (Track& t : billed) {
        // The canonical tags are filled from the plain fields first, because the next line writes
        // through them.
        t.canonicalTags = CanonicalTrackTags::projectingHotTrack(t);
        t.canonicalTags->albumArtist = QStringLiteral("Various Artists");
    }
    EXPECT_TRUE(splitAlbumFindings(billed).isEmpty());
    // The album artists now disagree, so the shared billing no longer applies. The compilation
    // flag on one of the two tracks is enough to drop the group.
    billed[1].canonicalTags->albumArtist = QStringLiteral("Other");
    billed[0].canonicalTags->isCompilation = true;
    EXPECT_TRUE(splitAlbumFindings(billed).isEmpty());
    // Starts again from tracks, without the album artist and flag set on billed, so the folder
    // name alone marks the compilation.
    QList<Track> vaFolder = tracks;
    vaFolder[0].path = QStringLiteral("/m/VA - Hits/1.mp3");
    vaFolder[1].path = QStringLiteral("/m/VA - Hits/2.mp3");
    EXPECT_TRUE(splitAlbumFindings(vaFolder).isEmpty());
    // ...but one name in two letter cases splits the tiles, whoever the album is billed to.
    QList<Track> cased = billed;
    // This copy of billed still has the compilation flag on its first track, and the next lines
    // bill both tracks to Various Artists again. Either would suppress a split between different
    // artists, but not one between two letter cases of the same name.
    cased[0].artist = QStringLiteral("Pale Cedar");
    cased[1].artist = QStringLiteral("pale cedar");
    cased[1].canonicalTags->albumArtist = QStringLiteral("Various Artists");
    EXPECT_EQ(splitAlbumFindings(cased).size(), 1);
}

// Two unrelated loose files share the placeholder album and nothing else: no album rule (numbers,
// compilation) treats them as a release; and a fix that changes nothing is no suggestion.
TEST(LooseFiles, AreNoAlbumAndNoOpPatchesAreDropped)
{
    QList<Track> loose{track(1, "/m/Loose/Kai Moreno - Sunset Drive.mp3", QStringLiteral("Sunset Drive"), QStringLiteral("Kai Moreno"),
                             QStringLiteral("Unknown Album")),
                       track(2, "/m/Loose/Lena Voss - Northern Light.mp3", QStringLiteral("Northern Light"),
                             QStringLiteral("Lena Voss"), QStringLiteral("Unknown Album"))};
    // Year and genre are alike on both tracks and each album artist is the track's own artist, so
    // the placeholder album and the folder are what could wrongly join them.
    for (Track& t : loose) {
        t.year = 2019;
        t.genre = QStringLiteral("Pop");
        t.canonicalTags = CanonicalTrackTags::projectingHotTrack(t);
        t.canonicalTags->albumArtist = t.artist;
    }
    // Runs the complete analyzer and not a single rule, because a suggestion that changes nothing
    // could come from any of them.
    const QList<MetadataFinding> found = LibraryMetadataAnalyzer().analyze(loose, std::nullopt, std::nullopt, std::nullopt, {},
                                                                           std::nullopt, {});
    for (const MetadataFinding& finding : found) {
        EXPECT_NE(finding.kind, MetadataFindingKind::compilationAlbumCandidate);
        EXPECT_NE(finding.kind, MetadataFindingKind::missingTrackNumberInAlbum);
        // The ids are 1 and 2 in list order, so trackId - 1 is the index of the stored track. A
        // patch counts as changing nothing when title and artist both equal the stored values and
        // no canonical patch goes with it.
        for (const MetadataPatchItem& item : finding.suggestedPatches)
            EXPECT_FALSE(item.patch.title == loose[item.trackId - 1].title && item.patch.artist == loose[item.trackId - 1].artist
                         && !item.canonicalPatch)
                << toText(finding.kind).toStdString() << " proposes the stored values";
    }
}

TEST(ZeroDurations, OneSummaryWithASampleAndBoundedIds)
{
    // Builds count tracks of length 0 with ids and paths that both start at 1, so the n-th sample
    // path is /m/n.mp3.
    const auto zeroLength = [](int count) {
        QList<Track> tracks;
        for (int i = 0; i < count; ++i) {
            tracks.append(track(i + 1, QStringLiteral("/m/%1.mp3").arg(i + 1)));
            tracks.last().durationSeconds = 0;
        }
        return tracks;
    };
    const QList<MetadataFinding> found = zeroDurationFindings(zeroLength(25));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].summary, QStringLiteral("25 tracks report zero duration"));
    EXPECT_EQ(found[0].id, QStringLiteral("aggZeroDur"));
    EXPECT_EQ(found[0].affectedTrackIds.size(), 25);
    const QStringList lines = found[0].detail.split(u'\n');
    // One heading, 20 sample paths and one tail line make 22. The heading is lines[0], so
    // lines[20] is the twentieth path, and 25 - 20 leaves the 5 in the tail.
    EXPECT_EQ(lines.size(), 22);
    EXPECT_EQ(lines.first(), QStringLiteral("These files may be corrupt, unsupported, or failed to read duration. Sample:"));
    EXPECT_EQ(lines[20], QStringLiteral("/m/20.mp3"));
    EXPECT_EQ(lines.last(), QStringLiteral("… and 5 more."));
    // The id list stops at 512 however many tracks are affected.
    EXPECT_EQ(zeroDurationFindings(zeroLength(600)).value(0).affectedTrackIds.size(), 512);

    QList<Track> edges = zeroLength(3);
    // 0.0005 seconds still counts as zero, 0.002 does not, and neither does NaN, for which every
    // ordered comparison is false. Only track 1 remains.
    edges[0].durationSeconds = 0.0005;
    edges[1].durationSeconds = 0.002;
    edges[2].durationSeconds = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(zeroDurationFindings(edges).value(0).affectedTrackIds, QList<qint64>{1});
}

TEST(TagGaps, MissingYearsAndGenresSummariseTheWholeScan)
{
    // An empty scan gives no finding at all, not a summary that counts 0 tracks.
    EXPECT_TRUE(aggregateTagGapFindings({}, KindGate()).isEmpty());
    QList<Track> tracks;
    for (int i = 0; i < 600; ++i) {
        tracks.append(track(i + 1, QStringLiteral("/m/%1.mp3").arg(i + 1)));
        tracks.last().year.reset();
        tracks.last().genre.reset();
    }
    const QList<MetadataFinding> found = aggregateTagGapFindings(tracks, KindGate());
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].id, QStringLiteral("aggNoYear"));
    EXPECT_EQ(found[0].summary, QStringLiteral("600 tracks have no year"));
    // The missing-year list is cut to the first 512 ids in scan order, hence the last id 512,
    // while the summary still counts all 600.
    EXPECT_EQ(found[0].affectedTrackIds.size(), 512);
    EXPECT_EQ(found[0].affectedTrackIds.last(), 512);
    EXPECT_TRUE(found[0].detail.startsWith(QStringLiteral("Sample paths:\n/m/1.mp3\n")));
    // The sample holds 20 paths, so 600 - 20 gives the 580 in the tail.
    EXPECT_TRUE(found[0].detail.endsWith(QStringLiteral("/m/20.mp3\n… and 580 more.")));
    EXPECT_EQ(found[0].autoFixRisk, MetadataAutoFixRisk::low);
    EXPECT_FALSE(found[0].isAutoFixable);
    EXPECT_EQ(found[1].id, QStringLiteral("aggNoGenre"));
    // Unlike the missing-year finding, this one lists all 600 ids without a cap.
    EXPECT_EQ(found[1].affectedTrackIds.size(), 600);

    // Year 0 is a year; a blank genre is a gap; a digit-only genre is not; 20 gaps have no tail.
    QList<Track> edges = tracks.mid(0, 20);
    // Of the 20 tracks only this one has a year, which leaves 19. Its genre "1998" also counts as
    // present, while the blank genre of the next track still counts as missing, so that total is
    // 19 as well.
    edges[0].year = 0;
    edges[0].genre = QStringLiteral("1998");
    edges[1].genre = QStringLiteral("   ");
    const QList<MetadataFinding> gaps = aggregateTagGapFindings(edges, KindGate());
    EXPECT_EQ(gaps[0].summary, QStringLiteral("19 tracks have no year"));
    EXPECT_EQ(gaps[1].summary, QStringLiteral("19 tracks have no genre"));
    // Exactly 20 gaps fill the sample: a heading and 20 paths are joined by 20 line breaks, and a
    // tail would add one more.
    EXPECT_EQ(aggregateTagGapFindings(tracks.mid(0, 20), KindGate()).value(0).detail.count(u'\n'), 20);
    const QList<MetadataFinding> genresOnly = aggregateTagGapFindings(tracks, KindGate(QSet<K>{K::missingGenreOnTracks}));
    ASSERT_EQ(genresOnly.size(), 1);
    EXPECT_EQ(genresOnly[0].kind, K::missingGenreOnTracks);
}

TEST(DigitOnlyGenres, AreClearedAndLeftToNoOtherGenreRule)
{
    struct Case {
        QString genre;
        bool digitOnly;
    };
    // White space at the ends is ignored, but not inside, so "12 34" fails. Only ASCII digits
    // count: the full-width and Arabic-Indic digits fail, as does a 7 followed by a combining
    // accent. A text that is empty after trimming has no digits and is no placeholder either.
    const QList<Case> cases{{" 1998 ", true}, {"1998a", false}, {"12 34", false}, {"-5", false}, {"\uFF11\uFF19", false},
                            {"\u0661\u0662", false}, {"7\u0301", false}, {"", false}, {"\r\n", false}};
    for (const Case& c : cases) {
        QList<Track> tracks{track(4, "/m/4.mp3")};
        tracks[0].genre = c.genre;
        const QList<MetadataFinding> found = digitOnlyGenrePlaceholderFindings(tracks, KindGate());
        // ASSERT because the code below reads found[0]; a case that is not digit-only ends here
        // after its count of 0 is checked.
        ASSERT_EQ(found.size(), c.digitOnly ? 1 : 0) << c.genre.toStdString();
        if (!c.digitOnly)
            continue;
        EXPECT_EQ(found[0].id, QStringLiteral("digitGenre|4"));
        EXPECT_EQ(found[0].detail, QStringLiteral("Indexed genre “1998” is ASCII digits-only (likely bogus tag data). Suggested "
                                                  "fix clears HOT **genre** and canonical **genre**/**genres**—re-tag if you need "
                                                  "a real genre."));
        // An empty string in the patch asks for the genre to be cleared. That differs from leaving
        // the field out, so it has to be set explicitly, and in the canonical patch for both genre
        // and genres.
        EXPECT_EQ(found[0].suggestedPatches[0].patch, TrackMetadataPatch{.genre = QString()});
        EXPECT_EQ(found[0].suggestedPatches[0].canonicalPatch, (TrackCanonicalTagPatch{.genre = QString(), .genres = QStringList()}));
        EXPECT_EQ(found[0].autoFixRisk, MetadataAutoFixRisk::low);
        EXPECT_TRUE(found[0].isAutoFixable);
        // The vocabulary rule must leave the same track alone, or one genre value would receive
        // two competing suggestions.
        EXPECT_TRUE(genreVocabularyAliasFindings(tracks, KindGate()).isEmpty());
    }
}

// Replaces the process-wide settings store with one in memory, so the preferred spellings a test
// sees are those it saved itself, and nothing is written to the user's settings.
class GenreVocabularyFindings : public ::testing::Test {
protected:
    void SetUp() override { SettingsStore::setStandard(&settings); }
    // Must run while settings is still alive: the global store holds its address, and TearDown
    // comes before the fixture's members are destroyed.
    void TearDown() override { SettingsStore::setStandard(nullptr); }
    InMemorySettingsStore settings;
};

TEST_F(GenreVocabularyFindings, SuggestTheVocabularyOrThePreferredSpelling)
{
    // The ids 9, 10 and 11 show the sort order: as text "genreVocab|10" comes before
    // "genreVocab|9". Track 11 differs from "Hip Hop" only in case and white space, so it is not
    // reported yet.
    QList<Track> tracks{track(9, "/m/9.mp3"), track(10, "/m/10.mp3"), track(11, "/m/11.mp3")};
    tracks[0].genre = QStringLiteral("Hip-Hop");
    tracks[1].genre = QStringLiteral("HipHop ");
    tracks[2].genre = QStringLiteral(" hip hop");
    const QList<MetadataFinding> found = genreVocabularyAliasFindings(tracks, KindGate());
    EXPECT_EQ(findingIds(found), (QStringList{"genreVocab|10", "genreVocab|9"})) << "ids in text order; a case variant is no finding";
    EXPECT_EQ(found[1].summary, QStringLiteral("Genre spelling · Hip-Hop → Hip Hop"));
    EXPECT_EQ(found[1].detail, QStringLiteral("Indexed **genre** “Hip-Hop” matches a **Genre vocabulary** alias. Suggested "
                                              "**genre** = “Hip Hop”. Kavro’s bundled vocabulary uses **Hip Hop** for this "
                                              "family. Use **Keep my spelling** to keep **Hip-Hop** and group browse under your "
                                              "label without changing tags until you fix."));
    // The canonical patch sets genre and a one-element genres list together, so the two stay in
    // agreement.
    EXPECT_EQ(found[1].suggestedPatches[0].canonicalPatch,
              (TrackCanonicalTagPatch{.genre = QStringLiteral("Hip Hop"), .genres = QStringList{QStringLiteral("Hip Hop")}}));
    EXPECT_EQ(found[1].autoFixRisk, MetadataAutoFixRisk::medium);
    // Unlike the digit-only rule, this one is not applied automatically; the detail offers keeping
    // the present spelling as the other choice.
    EXPECT_FALSE(found[1].isAutoFixable);

    PreferredGenreStore preferred;
    ASSERT_TRUE(preferred.registerPreferredSpelling(QStringLiteral("Hip-Hop"), QStringLiteral("Hip Hop"), GenreVocabulary::shared()));
    // The rule takes no store as an argument, so the spelling reaches it only by being saved to
    // the settings that SetUp installed.
    preferred.save(settings);
    const QList<MetadataFinding> withPreferred = genreVocabularyAliasFindings(tracks, KindGate());
    // The target is now "Hip-Hop". Track 9 already has it and drops out, while track 11, fine a
    // moment ago, now needs the change.
    ASSERT_EQ(findingIds(withPreferred), (QStringList{"genreVocab|10", "genreVocab|11"}));
    EXPECT_EQ(withPreferred[1].summary, QStringLiteral("Genre spelling · hip hop → Hip-Hop"));
    EXPECT_TRUE(withPreferred[1].detail.endsWith(QStringLiteral("Kavro suggests converging toward your **Preferred genre** spelling.")));
    // A gate built from an empty set lets no kind through, whereas a gate built without a set lets
    // them all through.
    EXPECT_TRUE(genreVocabularyAliasFindings(tracks, KindGate(QSet<K>{})).isEmpty());
}

TEST(SparseGenres, AlbumPeersThatAgreeFillTheGaps)
{
    // Ids count down from 100 while paths count up from /m/0.mp3, so the two orders cannot be
    // confused. The fourth track, for example, has id 97 and path /m/3.mp3.
    const auto album = [](const QList<std::optional<QString>>& genres) {
        QList<Track> tracks;
        for (const std::optional<QString>& genre : genres) {
            tracks.append(track(100 - tracks.size(), QStringLiteral("/m/%1.mp3").arg(tracks.size())));
            tracks.last().genre = genre;
        }
        return tracks;
    };
    const auto findingsOf = [](const QList<Track>& tracks) {
        return sparseGenreSuggestedFromAlbumPeersFindings(QStringLiteral("Artist"), QStringLiteral("Album"), refsOf(tracks),
                                                          QStringLiteral("key"));
    };
    const QString rock = QStringLiteral("Rock");
    // " Rock" agrees with "Rock" because the ends are trimmed. The fourth track has no genre and
    // is the one gap to fill.
    const QList<Track> one = album({rock, rock, QStringLiteral(" Rock"), std::nullopt});
    const QList<MetadataFinding> found = findingsOf(one);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].id, QStringLiteral("sparseAlbumGenre|key"));
    EXPECT_EQ(found[0].detail, QStringLiteral("Every track on “Album” that already has a substantive **genre** value agrees on "
                                              "“Rock” (digit-only placeholders are ignored). Suggestion copies that genre onto 1 "
                                              "track with an empty genre. Review digit-only placeholders separately.\n/m/3.mp3"));
    EXPECT_EQ(found[0].suggestedPatches[0].canonicalPatch, (TrackCanonicalTagPatch{.genre = rock, .genres = QStringList{rock}}));
    EXPECT_TRUE(found[0].isAutoFixable);

    EXPECT_TRUE(findingsOf(album({rock, QStringLiteral("rock"), std::nullopt})).isEmpty()) << "two spellings do not agree";
    // Without any tagged track there is no genre to copy.
    EXPECT_TRUE(findingsOf(album({std::nullopt, std::nullopt})).isEmpty());
    // The ids are 100, 99 and 98. The "2004" on 99 does not break the agreement on "Rock", and
    // only 98, which has no genre, is filled.
    EXPECT_EQ(findingsOf(album({rock, QStringLiteral("2004"), std::nullopt})).value(0).affectedTrackIds, QList<qint64>{98})
        << "a digit-only genre neither agrees nor is filled";

    // One tagged track is enough for an album to agree. The 30 gaps exceed what the detail lists:
    // 24 paths and a tail line, each after a line break, make 25, and 30 - 24 leaves 6 in the
    // tail.
    QList<std::optional<QString>> many{rock};
    for (int i = 0; i < 30; ++i)
        many.append(std::nullopt);
    const QString detail = findingsOf(album(many)).value(0).detail;
    EXPECT_EQ(detail.count(u'\n'), 25);
    EXPECT_TRUE(detail.endsWith(QStringLiteral("\n… plus 6 more tracks.")));
    EXPECT_TRUE(detail.contains(QStringLiteral("onto 30 tracks with")));
    // Cut to one tagged track and 24 gaps, every path fits in the list and the tail disappears.
    many = many.mid(0, 25);
    EXPECT_FALSE(findingsOf(album(many)).value(0).detail.contains(QStringLiteral("… plus")));
}

TEST(SparseGenres, AnArtistsClearMajorityFillsItsOtherAlbums)
{
    // Tagged tracks go to the album "Tagged" and the others to "Gaps". The album with gaps thus
    // has no tagged track of its own, and a suggestion can only rest on the artist's other albums.
    const auto artistTracks = [](const QString& artist, const QList<std::optional<QString>>& genres, qint64 firstId) {
        QList<Track> tracks;
        for (const std::optional<QString>& genre : genres) {
            const qint64 id = firstId + tracks.size();
            tracks.append(track(id, QStringLiteral("/m/%1.mp3").arg(id), QStringLiteral("S"), artist,
                                genre ? QStringLiteral("Tagged") : QStringLiteral("Gaps")));
            tracks.last().genre = genre;
        }
        return tracks;
    };
    const QString jazz = QStringLiteral("Jazz");
    // Nine tracks are tagged: six "Jazz", two "jazz" and one "Blues". Both spellings count for the
    // same genre, 8 of 9 or 89%, and the more frequent one is proposed. The tenth track, id 10, is
    // the gap.
    QList<std::optional<QString>> genres{jazz, jazz, jazz, jazz, jazz, jazz, QStringLiteral("jazz"), QStringLiteral("jazz"),
                                         QStringLiteral("Blues"), std::nullopt};
    const QList<Track> tracks = artistTracks(QStringLiteral("The Trio"), genres, 1);
    const QList<MetadataFinding> found = sparseGenreSuggestedFromArtistPeersFindings(tracks, {});
    ASSERT_EQ(found.size(), 1);
    // The id is built from the key of the album that receives the genre, so each album with gaps
    // gets a finding of its own.
    EXPECT_EQ(found[0].id, QStringLiteral("sparseArtistGenre|") + MetadataAuditAlbumGrouping::albumKey(QStringLiteral("The Trio"), QStringLiteral("Gaps")));
    EXPECT_EQ(found[0].detail, QStringLiteral("8 of 9 indexed tracks by “The Trio” in this scan use **genre** “Jazz” (89%). "
                                              "Suggestion copies that genre onto 1 track on “Gaps” with an empty genre. "
                                              "Album-peer unanimous consensus takes precedence when siblings already agree.\n"
                                              "/m/10.mp3"));
    EXPECT_EQ(found[0].summary, QStringLiteral("Fill missing genre from artist library · The Trio"));
    EXPECT_TRUE(sparseGenreSuggestedFromArtistPeersFindings(tracks, {10}).isEmpty()) << "excluded tracks are never proposed";
    EXPECT_TRUE(sparseGenreSuggestedFromArtistPeersFindings(artistTracks(QStringLiteral("Duo"), {jazz, jazz, std::nullopt}, 1), {})
                    .isEmpty())
        << "fewer than three tagged tracks";
    // These labels gather unrelated performers, so a majority under them says nothing about one
    // artist. The genres are the same ones that gave a finding for "The Trio".
    for (const QString& label : {QStringLiteral("Unknown Artist"), QStringLiteral("Various Artists")})
        EXPECT_TRUE(sparseGenreSuggestedFromArtistPeersFindings(artistTracks(label, genres, 1), {}).isEmpty());

    // Percentages round half away from zero; the counts cover every album of the artist, whose
    // spellings share one bucket.
    struct Case {
        int winners, others;
        QString percent;
    };
    // 2 of 3 is 66.7 and gives 67. 5 of 8 is exactly 62.5 and gives 63, where rounding half to
    // even would give 62. 7 of 8 is 87.5 and gives 88.
    for (const Case& c : QList<Case>{{2, 1, "(67%)"}, {5, 3, "(63%)"}, {7, 1, "(88%)"}}) {
        QList<std::optional<QString>> mix;
        for (int i = 0; i < c.winners; ++i)
            mix.append(jazz);
        // Each further genre is different, so the others never add up to a rival.
        for (int i = 0; i < c.others; ++i)
            mix.append(QStringLiteral("Genre %1").arg(i));
        mix.append(std::nullopt);
        QList<Track> both = artistTracks(QStringLiteral("Band"), mix, 1);
        // The last track is the gap. Its artist matches "Band" only when case, outer white space
        // and a leading "the" are ignored; otherwise it would have no tagged peers and there would
        // be no finding to read a percentage from.
        both.last().artist = QStringLiteral(" the band");
        EXPECT_TRUE(sparseGenreSuggestedFromArtistPeersFindings(both, {}).value(0).detail.contains(c.percent)) << c.percent.toStdString();
    }

    // Two findings come by their group keys in text order.
    QList<Track> two = artistTracks(QStringLiteral("Zed"), {jazz, jazz, jazz, std::nullopt}, 1);
    // Zed comes first in the scan and Abe second, yet Abe's finding leads. Three tagged tracks
    // each are the fewest that still allow a suggestion.
    two.append(artistTracks(QStringLiteral("Abe"), {jazz, jazz, jazz, std::nullopt}, 20));
    const QList<MetadataFinding> ordered = sparseGenreSuggestedFromArtistPeersFindings(two, {});
    ASSERT_EQ(ordered.size(), 2);
    EXPECT_EQ(ordered[0].albumArtist, QStringLiteral("Abe"));
}

TEST(SparseGenres, TheDominantGenreNeedsAStrictMajority)
{
    struct Case {
        QList<QString> genres;
        std::optional<DominantGenre> expected;
    };
    // The first case ignores "2004" and joins "House" with "house", giving 2 of 3, reported in the
    // first spelling. The second is a tie. In the third "House" leads with 2 of 4, but exactly
    // half is no majority. The last is unanimous but has only two tagged tracks.
    const QList<Case> cases{
        {{"House", "house", "Techno", "2004"}, DominantGenre{"House", 2, 3}},
        {{"House", "Techno", "Techno", "House"}, std::nullopt},
        {{"House", "House", "Techno", "Jazz"}, std::nullopt},
        {{"Jazz", "Jazz"}, std::nullopt},
    };
    for (const Case& c : cases) {
        QList<Track> tracks;
        for (const QString& genre : c.genres) {
            tracks.append(track(tracks.size() + 1, "/m/x.mp3"));
            tracks.last().genre = genre;
        }
        // The caller supplies the function that decides which spellings are equal. This one folds
        // case, which is why "House" and "house" are counted together.
        EXPECT_EQ(dominantSubstantiveGenreAmongTracks(refsOf(tracks), [](QStringView g) { return normalizedConsensusToken(g); }),
                  c.expected)
            << c.genres.join(u',').toStdString();
    }
}

} // namespace
} // namespace kavro
