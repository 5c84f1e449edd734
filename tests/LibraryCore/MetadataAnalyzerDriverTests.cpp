// The analysis driver: phases, progress ticks, the gate, the album grouping and the final order,
// and the whole analysis on the low-risk road of a library on disk.
#include <gtest/gtest.h>

#include <limits>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Metadata/Analysis/LibraryMetadataAnalyzer.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryDatabaseTestSupport.h"
#include "MetadataAnalyzerTestSupport.h"

namespace kavro {
namespace {

using namespace analyzer_test;
using K = MetadataFindingKind;

// A global, because a Qt message handler is a plain function pointer and cannot capture the run it
// should write to. analyzed() empties it before each run and copies it afterwards.
QStringList analyzerLogLines;

// While this handler is installed it replaces the usual output: messages of other categories are
// dropped, not passed on.
void keepAnalyzerLogLine(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    // The category can be null, so it is checked first. Wrapping it in a QByteArray compares the
    // text and not the two pointers.
    if (context.category && QByteArray(context.category) == "kavro.metadataAudit")
        analyzerLogLines.append(message);
}

// What one call of analyze() left behind: the result, every progress tick in the order it was
// sent, and the analyzer's own log lines.
struct AnalyzerRun {
    QList<MetadataFinding> findings;
    QList<MetadataAnalyzeProgressTick> ticks;
    QStringList logLines;

    // Keeps the ticks whose title matches exactly, in their order. A phase that sent no ticks
    // gives an empty list, which some tests rely on.
    QList<MetadataAnalyzeProgressTick> titled(const QString& phase) const
    {
        QList<MetadataAnalyzeProgressTick> kept;
        for (const MetadataAnalyzeProgressTick& tick : ticks) {
            if (tick.phaseTitle == phase)
                kept.append(tick);
        }
        return kept;
    }
};

// Without a set of kinds every rule is enabled, while an empty set enables none, so the two must
// not be confused. Absent cached keys switch the artwork rule off.
AnalyzerRun analyzed(const QList<Track>& tracks, const std::optional<QSet<K>>& enabled = std::nullopt,
             const std::optional<QSet<QString>>& cachedKeys = std::nullopt)
{
    AnalyzerRun run;
    analyzerLogLines.clear();
    // The handler belongs to the whole process, so the previous one is kept and put back after the
    // run; otherwise later tests would lose their messages to this list.
    const QtMessageHandler previous = qInstallMessageHandler(keepAnalyzerLogLine);
    // Note the order: analyze() takes the cached keys second and the enabled kinds third, the
    // reverse of this helper's parameters.
    run.findings = LibraryMetadataAnalyzer().analyze(tracks, cachedKeys, enabled, std::nullopt, {}, std::nullopt,
                                                     [&](const MetadataAnalyzeProgressTick& tick) { run.ticks.append(tick); });
    qInstallMessageHandler(previous);
    run.logLines = analyzerLogLines;
    return run;
}

// count albums of one track each, by one artist.
QList<Track> albums(int count)
{
    // Each track has a folder and an album title of its own, so the number of album groups equals
    // count.
    QList<Track> tracks;
    for (int i = 1; i <= count; ++i)
        tracks.append(track(i, QStringLiteral("/m/%1/1.mp3").arg(i), QStringLiteral("Song %1").arg(i), QStringLiteral("Artist"),
                            QStringLiteral("Album %1").arg(i)));
    return tracks;
}

// An empty library is the shortest run that shows the skeleton of phases, since no tick depends on
// a track or an album here.
TEST(MetadataAnalyzerDriver, AnEmptyRunStillSendsEveryPhaseAndBothLogLines)
{
    const AnalyzerRun run = analyzed({});
    EXPECT_TRUE(run.findings.isEmpty());
    // The fractions do not rise throughout: "Credit abbreviations" reports 0.898 and "Artist stem
    // checks" after it 0.88. "Path & VA suggestions" is not in the list because its ticks are sent
    // per track.
    const QList<std::pair<double, QString>> expected{
        {0, "Checking albums"},          {0.4, "Library-wide checks"},        {0.48, "Embedded vs index numbers"},
        {0.52, "VA indexed stem checks"}, {0.8, "VA album cohort checks"},     {0.82, "Title parenthetical credits"},
        {0.845, "Album guest tracks"},   {0.865, "Featured artist credits"},  {0.875, "Collaboration partners"},
        {0.885, "Remixer credits"},      {0.892, "BPM in title"},             {0.898, "Credit abbreviations"},
        {0.88, "Artist stem checks"},    {0.93, "Canonical facet checks"},    {0.98, "Sorting findings"},
        {1, "Analyze complete"}};
    // The loop below indexes run.ticks by the expected positions, so a differing size has to end
    // the test first.
    ASSERT_EQ(run.ticks.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(run.ticks[i].fractionInAnalyze, expected[i].first) << i;
        EXPECT_EQ(run.ticks[i].phaseTitle, expected[i].second) << i;
    }
    EXPECT_EQ(run.ticks.first().unitCompleted, 0);
    // The total is 1 and not 0 although there are no albums, so a reader that divides completed by
    // total has no zero to divide by.
    EXPECT_EQ(run.ticks.first().unitTotal, 1);
    EXPECT_EQ(run.ticks.last().unitCompleted, 0);
    EXPECT_EQ(run.ticks.last().unitTotal, 1);
    // A phase that does not count units leaves the total unset, which is different from a total of
    // 0.
    EXPECT_FALSE(run.ticks[1].unitTotal);
    // Both lines are sent even when there is nothing to scan, and the parentheses stay empty
    // without findings.
    EXPECT_EQ(run.logLines, (QStringList{"metadata scan started: 0 tracks", "metadata scan finished: 0 findings () for 0 tracks"}));
}

TEST(MetadataAnalyzerDriver, AlbumTicksAreSampled)
{
    const QList<MetadataAnalyzeProgressTick> three = analyzed(albums(3)).titled(QStringLiteral("Checking albums"));
    // One tick opens the phase at 0 and one follows for each of the three albums. The phase covers
    // 0 to 0.38 of the run, so album 1 gives 0.38 / 3 = 0.1267 and album 3 the full 0.38.
    ASSERT_EQ(three.size(), 4);
    EXPECT_NEAR(three[1].fractionInAnalyze, 0.1266666, 1e-6);
    EXPECT_NEAR(three[2].fractionInAnalyze, 0.2533333, 1e-6);
    EXPECT_DOUBLE_EQ(three[3].fractionInAnalyze, 0.38);
    EXPECT_EQ(three[3].unitCompleted, 3);
    EXPECT_EQ(three[3].unitTotal, 3);

    QList<qint64> sampled;
    // titled() returns a list of its own, so the loop does not depend on how long the temporary
    // run lives.
    for (const MetadataAnalyzeProgressTick& tick : analyzed(albums(96)).titled(QStringLiteral("Checking albums")))
        sampled.append(*tick.unitCompleted);
    // With 96 albums every second one is reported: 0 to open, then 1, 3, 5 up to 95, and 96 to
    // close. That makes 50 ticks, and the last album is reported although the step of two passes
    // over it.
    QList<qint64> expected{0};
    for (qint64 i = 1; i <= 95; i += 2)
        expected.append(i);
    expected.append(96);
    EXPECT_EQ(sampled, expected);
}

TEST(MetadataAnalyzerDriver, PathTicksAreSampledPerTrackAndTheArtistStemTickFallsBack)
{
    QList<Track> tracks;
    // A thousand tracks are enough to make the phase sample its ticks; the hundred taken further
    // down are not.
    for (int i = 1; i <= 1000; ++i)
        tracks.append(track(i, QStringLiteral("/m/VA - Hits/%1 Artist - Song.mp3").arg(i), QStringLiteral("Song %1").arg(i)));
    const AnalyzerRun run = analyzed(tracks, QSet<K>{K::vaPathVersusIndexedHotSuggestion});
    QList<qint64> done;
    for (const MetadataAnalyzeProgressTick& tick : run.titled(QStringLiteral("Path & VA suggestions"))) {
        done.append(*tick.unitCompleted);
        EXPECT_EQ(tick.unitTotal, 1000);
    }
    QList<qint64> expected;
    // Every fifteenth track is reported. The last multiple of 15 below 1000 is 990, so the closing
    // tick at 1000 comes on top, 67 in all.
    for (qint64 i = 15; i <= 990; i += 15)
        expected.append(i);
    expected.append(1000);
    EXPECT_EQ(done, expected);
    EXPECT_TRUE(analyzed(tracks, QSet<K>{}).titled(QStringLiteral("Path & VA suggestions")).isEmpty())
        << "the VA path rule, and with it its ticks, runs only when its kind is enabled";
    const QList<MetadataAnalyzeProgressTick> all = analyzed(tracks.mid(0, 100)).titled(QStringLiteral("Path & VA suggestions"));
    // A hundred tracks are few enough for a tick each. The phase runs from 0.56 to 0.78, so the
    // first track lands on 0.56 + 0.22 / 100 = 0.5622 and the last on 0.78.
    ASSERT_EQ(all.size(), 100);
    EXPECT_DOUBLE_EQ(all.last().fractionInAnalyze, 0.78);
    EXPECT_DOUBLE_EQ(all.first().fractionInAnalyze, 0.56 + 0.22 / 100);

    // Starts at 1 because each tick is compared with the one before it. The order of the phases is
    // what counts here, even though the fraction steps back from 0.898 to 0.88 between these two.
    for (qsizetype i = 1; i < run.ticks.size(); ++i) {
        if (run.ticks[i].phaseTitle == u"Artist stem checks")
            EXPECT_EQ(run.ticks[i - 1].phaseTitle, QStringLiteral("Credit abbreviations"));
    }
}

TEST(MetadataAnalyzerDriver, FindingsSortByKindNameAlbumArtistAlbumTitleAndId)
{
    // Sets just the fields these cases vary; summary, album and title stay at their defaults and
    // so cannot decide the order.
    const auto finding = [](K kind, std::optional<QString> artist, QString id) {
        return MetadataFinding{.id = id, .kind = kind, .albumArtist = artist};
    };
    QList<MetadataFinding> findings{finding(K::zeroDurationTracks, std::nullopt, "aggZeroDur"),
                                    finding(K::albumArtistAlbumConsensusConflict, QStringLiteral("ABBA"), "b"),
                                    finding(K::albumArtistAlbumConsensusConflict, std::nullopt, "z"),
                                    finding(K::albumArtistAlbumConsensusConflict, QStringLiteral("ABBA"), "a"),
                                    finding(K::albumArtistAlbumConsensusConflict, QStringLiteral("Abba"), "a"),
                                    finding(K::albumArtistAlbumConsensusConflict, QStringLiteral("ABBA"), "a")};
    // Entry 5 has the same keys as entry 3, so the summary is the one mark that tells the two
    // apart after sorting.
    findings[5].summary = QStringLiteral("second of two equal ones");
    LibraryMetadataAnalyzer::sortFindings(findings);
    // The kind decides first, which puts aggZeroDur last. Within the other kind the finding
    // without an album artist leads, then "ABBA" comes before "Abba" because "B" has a lower code
    // than "b", and the id settles the rest.
    EXPECT_EQ(findingIds(findings), (QStringList{"z", "a", "a", "b", "a", "aggZeroDur"}));
    EXPECT_EQ(findings[2].summary, QStringLiteral("second of two equal ones")) << "equal keys keep their order";
    EXPECT_EQ(findings[4].albumArtist, QStringLiteral("Abba"));

    // Scalar values, not UTF-16 units: U+1F600 sorts after U+FB01.
    QList<MetadataFinding> astral{finding(K::trimmableWhitespace, QStringLiteral("\U0001F600"), "x"),
                                  finding(K::trimmableWhitespace, QStringLiteral("\uFB01"), "x")};
    LibraryMetadataAnalyzer::sortFindings(astral);
    // By UTF-16 units the order would be reversed: U+1F600 is stored as a surrogate pair beginning
    // with 0xD83D, which is less than 0xFB01.
    EXPECT_EQ(astral[0].albumArtist, QStringLiteral("\uFB01"));
}

// Grouping is stricter than the consensus rule: here the texts count as written, apart from the
// way an accent is composed.
TEST(MetadataAnalyzerDriver, AlbumGroupsTakeTheTextsAsTheyAre)
{
    QList<Track> tracks{track(1, "/m/1.mp3", "S", "Abba", "Gold"), track(2, "/m/2.mp3", "S", "ABBA", "Gold"),
                        track(3, "/m/3.mp3", "S", "ABBA", "Gold "), track(4, "/m/4.mp3", "S", "Cafe\u0301", "Gold"),
                        track(5, "/m/5.mp3", "S", "Caf\u00E9", "Gold")};
    const QList<MetadataAnalysis::AlbumGroup> groups = MetadataAnalysis::albumGroups(tracks);
    ASSERT_EQ(groups.size(), 4) << "case and a trailing space part groups; composed and decomposed accents do not";
    // Groups stand in the order in which their first track appears, so tracks 4 and 5 share the
    // last one.
    EXPECT_EQ(groups[3].tracks.size(), 2);
    // The key joins the artist and the title with a separator that holds the control character
    // U+001F, which ordinary tag text is unlikely to contain.
    EXPECT_EQ(groups[0].key, QStringLiteral("Abba\u001F|\u00B7|Gold"));
    // Every number goes, so all four groups have gaps. The rule still reports just one of them,
    // since a group of a single track is left alone.
    for (Track& each : tracks)
        each.trackNumber.reset();
    const QList<MetadataFinding> missing = ofKind(analyzed(tracks).findings, K::missingTrackNumberInAlbum);
    ASSERT_EQ(missing.size(), 1) << "only the two-track group";
    EXPECT_EQ(missing[0].affectedTrackIds, (QList<qint64>{4, 5}));
}

TEST(MetadataAnalyzerDriver, ACompilationIsOneAlbumWhateverItsTrackArtists)
{
    // A soundtrack of six track artists, flagged and without album artist, then billed to Various
    // Artists, then to its cast: one album, so one catalogue finding and one year finding for it.
    QList<Track> flagged;
    for (int i = 1; i <= 6; ++i) {
        Track t = track(i, QStringLiteral("/m/Soundtracks/Tide/%1.mp3").arg(i), QStringLiteral("Song %1").arg(i),
                        QStringLiteral("Artist %1").arg(i), QStringLiteral("Tide (Original Motion Picture Soundtrack)"));
        t.trackNumber = i;
        // Track 4 is the one odd year against five that agree, so the year finding should name it
        // and nobody else.
        t.year = i == 4 ? 2011 : 2010;
        // Projected after the number and the year are set, so the tags are taken from the finished
        // columns; the flag comes after it because this line replaces the whole set of tags.
        t.canonicalTags = CanonicalTrackTags::projectingHotTrack(t);
        t.canonicalTags->isCompilation = true;
        flagged.append(t);
    }
    QList<Track> billed = flagged;
    for (Track& t : billed) {
        // The flag is taken away so that the album artist alone has to hold the six tracks
        // together.
        t.canonicalTags->isCompilation.reset();
        t.canonicalTags->albumArtist = QStringLiteral("Various Artists");
    }
    // A cast recording billed to its cast, each song credited to its singers: one album as well.
    QList<Track> cast = billed;
    for (Track& t : cast)
        t.canonicalTags->albumArtist = QStringLiteral("Original Cast");
    // The first variant stores no album artist, yet its group is expected under Various Artists:
    // the flag supplies the name. The other two are expected under the name they store.
    for (const auto& [tracks, artist] : {std::pair{flagged, QStringLiteral("Various Artists")}, std::pair{billed, QStringLiteral("Various Artists")},
                                         std::pair{cast, QStringLiteral("Original Cast")}}) {
        const QList<MetadataAnalysis::AlbumGroup> groups = MetadataAnalysis::albumGroups(tracks);
        ASSERT_EQ(groups.size(), 1);
        EXPECT_EQ(groups[0].artist, artist);
        const QList<MetadataFinding> findings = analyzed(tracks).findings;
        const QList<MetadataFinding> catalogue = ofKind(findings, K::catalogueAnnotatedAlbumTitle);
        ASSERT_EQ(catalogue.size(), 1);
        EXPECT_EQ(catalogue[0].affectedTrackIds.size(), 6);
        const QList<MetadataFinding> years = ofKind(findings, K::inconsistentYearInAlbum);
        ASSERT_EQ(years.size(), 1);
        EXPECT_EQ(years[0].affectedTrackIds, QList<qint64>{4});
        // No variant is a candidate: the first is already flagged a compilation, and the other two
        // have one album artist on every track.
        EXPECT_TRUE(ofKind(findings, K::compilationAlbumCandidate).isEmpty());
    }
}

TEST(MetadataAnalyzerDriver, TheGateAndTheInputsSwitchRulesOff)
{
    // A genre-less track on an album whose peers agree, and an artist whose other albums are Jazz.
    QList<Track> tracks;
    for (int i = 1; i <= 4; ++i) {
        tracks.append(track(i, QStringLiteral("/m/a/%1.mp3").arg(i), QStringLiteral("S%1").arg(i), "Trio", "Gaps"));
        // Three of the four tracks agree on Jazz, and the fourth has no genre and is the one to be
        // filled.
        tracks.last().genre = i == 4 ? std::nullopt : std::optional(QStringLiteral("Jazz"));
    }
    const AnalyzerRun all = analyzed(tracks);
    EXPECT_EQ(ofKind(all.findings, K::sparseGenreSuggestedFromAlbumPeers).size(), 1);
    // The two genre rules work in turn: a track the album rule has covered is left out by the
    // artist rule, so it does not get two proposals for the same gap.
    EXPECT_TRUE(ofKind(all.findings, K::sparseGenreSuggestedFromArtistPeers).isEmpty()) << "the album peers covered the track";
    // With the album rule switched off nothing covers the fourth track, so the artist's other
    // tracks supply the suggestion.
    const AnalyzerRun artistOnly = analyzed(tracks, QSet<K>{K::sparseGenreSuggestedFromArtistPeers});
    ASSERT_EQ(artistOnly.findings.size(), 1);
    EXPECT_EQ(artistOnly.findings[0].kind, K::sparseGenreSuggestedFromArtistPeers);

    EXPECT_TRUE(ofKind(analyzed(tracks, std::nullopt, std::nullopt).findings, K::missingAlbumArtwork).isEmpty())
        << "no cached keys, no artwork rule";
    // Nothing enabled: no findings, and every phase still ticks (the per-track ticks come from the
    // VA path rule, which runs only for its kind).
    const AnalyzerRun none = analyzed(tracks, QSet<K>{});
    EXPECT_TRUE(none.findings.isEmpty());
    // The tick counts of both runs differ by exactly the per-track ticks of the VA path rule, so
    // no other phase goes silent when its rules are off.
    EXPECT_EQ(none.ticks.size() + all.titled(QStringLiteral("Path & VA suggestions")).size(), all.ticks.size());
    EXPECT_EQ(none.ticks.last().phaseTitle, QStringLiteral("Analyze complete"));

    // Without a callback nothing is built and the result is the same.
    EXPECT_EQ(LibraryMetadataAnalyzer().analyze(tracks, std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt, {}), all.findings);
}

TEST(MetadataAnalyzerDriver, LengthsWithoutABucketLeaveTheRunWhole)
{
    QList<Track> tracks;
    for (int i = 1; i <= 10000; ++i) {
        // Dividing by 12 gives the folder, artist and album, and the remainder gives the title, so
        // titles repeat across albums but not within one. As i starts at 1, album 0 has eleven
        // tracks.
        tracks.append(track(i, QStringLiteral("/m/%1/%2.mp3").arg(i / 12).arg(i), QStringLiteral("Song %1").arg(i % 12),
                            QStringLiteral("Artist %1").arg(i / 12), QStringLiteral("Album %1").arg(i / 12)));
        tracks.last().trackNumber = i % 12 + 1;
    }
    // None of these lengths fits a 64-bit integer, and C++ leaves the conversion of such a double
    // to an integer undefined. A rule that sorts lengths into whole-numbered buckets has to sort
    // them out first.
    const QList<double> odd{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300};
    // Each beside a twin of the same album, title and artist that has a real length.
    for (qsizetype i = 0; i < odd.size(); ++i) {
        // The entries 0, 100 and 200 have the ids 1, 101 and 201, and the entry after each is in
        // the same album: 101 / 12 and 102 / 12 are both 8.
        tracks[i * 100].durationSeconds = odd[i];
        tracks[i * 100].title = tracks[i * 100 + 1].title;
        // Copying the number gives each pair a clash that has nothing to do with length, which the
        // last check counts.
        tracks[i * 100].trackNumber = tracks[i * 100 + 1].trackNumber;
    }
    const AnalyzerRun run = analyzed(tracks);
    ASSERT_FALSE(run.ticks.isEmpty());
    EXPECT_EQ(run.ticks.last().phaseTitle, QStringLiteral("Analyze complete"));
    for (const MetadataFinding& finding : run.findings) {
        if (finding.kind != K::duplicateTrackAcrossLibrary && finding.kind != K::duplicateTrackCandidate)
            continue;
        // A length that cannot be compared is no evidence of a duplicate, so these three tracks
        // may not appear in any duplicate finding, although title, artist and album match their
        // neighbour's.
        for (const qsizetype i : {0, 100, 200})
            EXPECT_FALSE(finding.affectedTrackIds.contains(tracks[i].id)) << finding.id.toStdString();
    }
    EXPECT_EQ(ofKind(run.findings, K::duplicateTrackNumberInAlbum).size(), 3) << "the twins still share their numbers";
}

// A library file on the real schema, read back with the sqlite3 shell.
class LowRiskRoad : public ::testing::Test {
protected:
    // The initializers depend on one another: path needs dir, database needs path and repository
    // needs database. Members are initialized in the order of their declaration, so the
    // declarations below must keep that order.
    LowRiskRoad() : path(dir.filePath(QStringLiteral("library.sqlite"))), database(LibraryDatabase::open(path)), repository(database)
    {
        // The folder is inserted before any track, since each track record stores its id.
        folderId = repository.insertLibraryFolder(QStringLiteral("/music"), QByteArray("t"), QStringLiteral("Music"));
    }

    // Writes one track whose columns and tags agree. The album artist goes into the tags alone,
    // which is where the tests look it up again.
    void add(const QString& trackPath, const QString& title, const QString& album, const QString& albumArtist, int year)
    {
        database->dbWriter->write([&](Connection& db) {
            TrackRecord record;
            record.path = trackPath;
            record.title = title;
            record.artist = QStringLiteral("Artist X");
            record.album = album;
            // The number of rows already stored is added, so the first track lasts 180 seconds,
            // the second 181 and so on; no two share a length and look like copies of each other.
            record.durationSeconds = 180 + db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM tracks")).value_or(0);
            record.year = year;
            record.genre = QStringLiteral("Rock");
            record.libraryFolderId = folderId;
            CanonicalTrackTags tags;
            tags.title = title;
            tags.artist = record.artist;
            tags.album = album;
            tags.albumArtist = albumArtist;
            // The tags are stored as JSON text in a single column, which is why the tests query
            // them with json_extract.
            record.canonicalTags = QString::fromUtf8(tags.jsonString());
            record.insert(db);
        });
    }

    QString shell(const QString& sql) { return test::sqliteShell({path, sql}).trimmed(); }

    // Declared first and so destroyed last: the repository and the database are released before
    // QTemporaryDir removes the folder with the file.
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<LibraryDatabase> database;
    LibraryRepository repository;
    qint64 folderId = 0;
};

TEST_F(LowRiskRoad, FixesAStrayTitleSpaceAndLeavesAnAlbumArtistSplitForReview)
{
    // Eight tracks say the album artist is the artist, two of a later year say Various Artists (a
    // different year, so no compilation fingerprint spans them). Another album artist is no spelling
    // of the majority's: the split stays for review, however clear; only the title's space goes.
    for (int i = 1; i <= 10; ++i)
        add(QStringLiteral("/music/Y/%1.mp3").arg(i), i == 1 ? QStringLiteral(" Intro") : QStringLiteral("Song %1").arg(i),
            QStringLiteral("Y"), i <= 8 ? QStringLiteral("Artist X") : QStringLiteral("Various Artists"), i <= 8 ? 2001 : 2002);
    // The second album is a weaker case, with 2 of 3 for Artist X against 8 of 10 on the first.
    // Neither majority may overwrite the minority.
    for (int i = 1; i <= 3; ++i)
        add(QStringLiteral("/music/Z/%1.mp3").arg(i), QStringLiteral("Other %1").arg(i), QStringLiteral("Z"),
            i <= 2 ? QStringLiteral("Artist X") : QStringLiteral("Various Artists"), i <= 2 ? 2001 : 2002);

    // The count is 1 for the title alone; a fix to either album's artist would raise it.
    EXPECT_EQ(repository.applyLowRiskAutoFixes(repository.allTracksForMetadataAudit()), 1);
    // One audit row in one batch, marked with the source of this road, so a fix can be traced to
    // the run that made it.
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) || '|' || COUNT(DISTINCT batch_id) || '|' || MIN(source) FROM metadata_patch_audit")),
              QStringLiteral("1|1|post_index_low_risk"));
    EXPECT_EQ(shell(QStringLiteral("SELECT title FROM tracks WHERE path = '/music/Y/1.mp3'")), QStringLiteral("Intro"));
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM tracks WHERE album = 'Y' AND "
                                   "json_extract(canonical_tags, '$.album_artist') = 'Artist X'")),
              QStringLiteral("8"));
    EXPECT_EQ(shell(QStringLiteral("SELECT json_extract(canonical_tags, '$.album_artist') FROM tracks WHERE path = '/music/Z/3.mp3'")),
              QStringLiteral("Various Artists"));
    // The tracks are read again, so this pass works on what the first one stored. A fix that
    // triggered itself anew would show up here as a count above 0.
    EXPECT_EQ(repository.applyLowRiskAutoFixes(repository.allTracksForMetadataAudit()), 0) << "nothing is left to fix";
}

TEST_F(LowRiskRoad, AFeaturedCreditJoinsTheStoredArtistsListOfALargeLibrary)
{
    // 12,000 tracks: one stores the artists [A, B] and credits C in its title; the featured rule
    // adds C, and the title's "feat." is the credit's spelling already.
    database->dbWriter->write([&](Connection& db) {
        // Everything is inserted within one write call. The twelve thousand tracks form 1,000
        // albums of 12, numbered 1 to 12, and the first has the path /music/0/1.mp3 that the query
        // below looks up.
        for (int i = 0; i < 12000; ++i) {
            TrackRecord record;
            record.path = QStringLiteral("/music/%1/%2.mp3").arg(i / 12).arg(i % 12 + 1);
            record.title = i == 0 ? QStringLiteral("Song (feat. C)") : QStringLiteral("Song %1").arg(i);
            record.artist = QStringLiteral("A");
            record.album = QStringLiteral("Album %1").arg(i / 12);
            // Each track has a length of its own, from 100 seconds upwards, so equal lengths do
            // not pair tracks up.
            record.durationSeconds = 100 + i;
            record.trackNumber = i % 12 + 1;
            record.year = 2001;
            record.genre = QStringLiteral("Rock");
            record.libraryFolderId = folderId;
            CanonicalTrackTags tags;
            tags.title = record.title;
            tags.artist = record.artist;
            // Only the first track has two names; every other list holds exactly one, and the last
            // query counts on that.
            tags.artists = i == 0 ? QStringList{QStringLiteral("A"), QStringLiteral("B")} : QStringList{QStringLiteral("A")};
            tags.album = record.album;
            tags.albumArtist = QStringLiteral("A");
            tags.track = *record.trackNumber;
            tags.year = 2001;
            tags.genre = record.genre;
            tags.genres = {*record.genre};
            record.canonicalTags = QString::fromUtf8(tags.jsonString());
            record.insert(db);
        }
    });
    EXPECT_GE(repository.applyLowRiskAutoFixes(repository.allTracksForMetadataAudit()), 1);
    // C is appended to the stored list, so A and B keep their places, and the title keeps its
    // credit.
    EXPECT_EQ(shell(QStringLiteral("SELECT json_extract(canonical_tags, '$.artists') || '|' || title FROM tracks WHERE path = "
                                   "'/music/0/1.mp3'")),
              QStringLiteral("[\"A\",\"B\",\"C\"]|Song (feat. C)"));
    // Counting the lists whose length is not 1 covers the whole library at once: the first track
    // has three names, and the other 11,999 must still have one.
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM tracks WHERE json_array_length(canonical_tags, '$.artists') <> 1")),
              QStringLiteral("1"));
}

} // namespace
} // namespace kavro
