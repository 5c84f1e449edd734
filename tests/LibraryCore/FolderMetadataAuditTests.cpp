// The on-disk folder audit and its text report: reads capped at six in flight, ids by path whatever
// the completion order, gap tags, and records that tag or file texts cannot split or forge.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "LibraryCore/Indexing/FolderMetadataAudit.h"
#include "LibraryCore/Support/JsonDecodingError.h"
#include "LibraryCore/Tags/TagReadingError.h"
#include "MetadataAnalyzerTestSupport.h"

namespace kavro {
namespace {

using namespace analyzer_test;
namespace Audit = FolderMetadataAudit;

// Gives each test its own temporary folder of empty files. Their contents do not matter, because
// the tests that create files pass a reader that makes up the tags from the path.
class FolderAudit : public ::testing::Test {
protected:
    // Creates an empty file below the temporary folder and returns its full path. The parent
    // folders are made first, since opening a file for writing does not create them.
    QString touch(const QString& relative)
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    // The title is the file name without its last suffix, and a path with "art" in it reports
    // embedded artwork. Tests choose their file names with that in mind.
    static AudioMetadataReader::ReadBundle bundleFor(const QString& path)
    {
        AudioMetadataReader::ReadBundle bundle;
        bundle.title = QFileInfo(path).completeBaseName();
        bundle.artist = QStringLiteral("Artist");
        bundle.album = QStringLiteral("Album");
        bundle.duration = 100;
        bundle.hasEmbeddedArtwork = path.contains(u"art");
        return bundle;
    }

    QTemporaryDir dir;
};

TEST_F(FolderAudit, AtMostSixReadsRunAtOnceAndIdsFollowThePaths)
{
    // Numbers are padded to two digits, 00 to 19, so that sorting the paths as text gives the
    // numeric order the id checks expect.
    for (int i = 0; i < 20; ++i)
        touch(QStringLiteral("Album/%1.mp3").arg(i, 2, 10, QChar(u'0')));
    std::mutex lock;
    std::condition_variable changed;
    int inFlight = 0;
    int most = 0;
    int started = 0;
    // Runs on several threads at once, so the lock guards all three counters. Waiting on the
    // condition releases it, which lets the other reads come in.
    const Audit::Reader reader = [&](const QString& path) {
        std::unique_lock<std::mutex> hold(lock);
        ++started;
        most = std::max(most, ++inFlight);
        // Wakes the reads already waiting, because this start may be the sixth in flight or the
        // twentieth overall. The second condition frees the last reads when fewer than six remain,
        // and the timeout keeps a lower cap from hanging the test.
        changed.notify_all();
        // Each read waits until six run or every file has started, so a seventh would show.
        changed.wait_for(hold, std::chrono::seconds(10), [&] { return inFlight >= 6 || started == 20; });
        // Done before the throw below, so a failed read also leaves the count.
        --inFlight;
        if (path.endsWith(u"03.mp3"))
            throw TagReadingError(TagReadingError::Kind::DurationUnavailable, QStringLiteral("no duration"));
        return bundleFor(path);
    };
    const Audit::LoadedTracks loaded = Audit::loadTracks(dir.path(), reader);
    // Equality checks both sides: a seventh parallel read would raise the peak, and a reader
    // running fewer at a time would never reach it.
    EXPECT_EQ(most, 6);
    ASSERT_EQ(loaded.tracks.size(), 19);
    ASSERT_EQ(loaded.failures.size(), 1);
    EXPECT_EQ(loaded.failures[0], (FolderMetadataReadFailure{dir.filePath(QStringLiteral("Album/03.mp3")), QStringLiteral("no duration")}));
    // Ids start at 1 and have no holes, in path order, even though the reads finish in whatever
    // order the threads happen to run.
    for (qsizetype i = 0; i < loaded.tracks.size(); ++i) {
        EXPECT_EQ(loaded.tracks[i].id, i + 1);
        EXPECT_TRUE(loaded.tracks[i].canonicalTags.has_value());
    }
    // Ids are handed out after failures are removed: index 2 is 02.mp3 with id 3, and index 3 is
    // already 04.mp3 with id 4.
    EXPECT_TRUE(loaded.tracks[2].path.endsWith(u"02.mp3"));
    EXPECT_TRUE(loaded.tracks[3].path.endsWith(u"04.mp3")) << "the failed file takes no id";
    EXPECT_EQ(loaded.embeddedArtworkByTrackId.size(), 19);
}

TEST_F(FolderAudit, TheWholeAnalysisRunsWithoutArtworkFindings)
{
    touch(QStringLiteral("A/a.mp3"));
    touch(QStringLiteral("A/b art.mp3"));
    const Audit::Result result = Audit::analyzeOnDiskFolder(dir.path(), [](const QString& path) {
        AudioMetadataReader::ReadBundle bundle = bundleFor(path);
        bundle.artist = QStringLiteral("Unknown Artist");
        bundle.album = QStringLiteral("Unknown Album");
        return bundle;
    });
    EXPECT_EQ(result.audioFileCount, 2);
    // The fields are the track count, then those with the placeholder artist, with the placeholder
    // album, and with both.
    EXPECT_EQ(result.placeholderSummary, (FolderMetadataPlaceholderSummary{2, 2, 2, 2}));
    // Paths sort "a.mp3" before "b art.mp3", so id 1 has no artwork and id 2 has some.
    EXPECT_EQ(result.embeddedArtworkByTrackId, (QHash<qint64, bool>{{1, false}, {2, true}}));
    EXPECT_FALSE(ofKind(result.findings, MetadataFindingKind::placeholderArtist).isEmpty());
    // Track 1 has no embedded artwork, yet the folder audit must not report it as a finding.
    EXPECT_TRUE(ofKind(result.findings, MetadataFindingKind::missingAlbumArtwork).isEmpty());

    // A folder that does not exist gives an empty result instead of an error. No reader is passed,
    // so this call uses the default one.
    const Audit::Result empty = Audit::analyzeOnDiskFolder(dir.filePath(QStringLiteral("missing")));
    EXPECT_EQ(empty.audioFileCount, 0);
    EXPECT_TRUE(empty.tracks.isEmpty() && empty.failures.isEmpty() && empty.findings.isEmpty());
    EXPECT_EQ(empty.placeholderSummary, FolderMetadataPlaceholderSummary{});
}

TEST(FolderAuditPlaceholders, OnlyTheExactTextsCount)
{
    Track both = track(1, QStringLiteral("/a"), QStringLiteral("S"), QStringLiteral("Unknown Artist"), QStringLiteral("Unknown Album"));
    Track cased = track(2, QStringLiteral("/b"), QStringLiteral("S"), QStringLiteral("unknown artist"), QStringLiteral("X"));
    Track spaced = track(3, QStringLiteral("/c"), QStringLiteral("S"), QStringLiteral(" Unknown Artist"), QStringLiteral("X"));
    // All three tracks are counted as seen, but only the first matches: a different case or a
    // leading space makes the text an ordinary name.
    EXPECT_EQ(FolderMetadataPlaceholderSummary::of({both, cased, spaced}), (FolderMetadataPlaceholderSummary{3, 1, 1, 1}));
}

TEST(FolderAuditGapTags, FixedOrderAndThresholds)
{
    Track full = track(1, QStringLiteral("/a"));
    full.trackNumber = 1;
    full.durationSeconds = 1.0;
    // A track with nothing missing gives an empty list, so each tag below comes from a field
    // changed on purpose.
    EXPECT_TRUE(Audit::gapTags(full, true).isEmpty());
    Track bare = track(2, QStringLiteral("/b"), QStringLiteral("S"), QStringLiteral("Unknown Artist"), QStringLiteral("Unknown Album"));
    bare.year.reset();
    // A genre of nothing but spaces counts as missing.
    bare.genre = QStringLiteral("  ");
    bare.durationSeconds = 0;
    // Joined into one string to pin the order as well as the set of tags. The last one comes from
    // the false argument, not from the track.
    EXPECT_EQ(Audit::gapTags(bare, false).join(u','),
              QStringLiteral("missing_year,missing_genre,missing_track_number,zero_duration,placeholder_artist,placeholder_album,"
                             "no_embedded_artwork"));
    // The limit is 0.001 seconds and is itself included, so 0.001 is zero and 0.0011 is not.
    // Negative durations count as zero too. NaN does not, as a comparison with NaN is false.
    for (const auto& [seconds, zero] : {std::pair{0.0005, true}, {0.001, true}, {0.0011, false}, {-1.0, true},
                                        {std::numeric_limits<double>::quiet_NaN(), false}}) {
        full.durationSeconds = seconds;
        EXPECT_EQ(Audit::gapTags(full, true).contains(QStringLiteral("zero_duration")), zero) << seconds;
    }
    full.year = 0;
    full.durationSeconds = 1;
    EXPECT_TRUE(Audit::gapTags(full, true).isEmpty()) << "a year of 0 is present";
}

TEST(FolderAuditTextLog, RecordsStayWholeWhateverTheTextsHold)
{
    // With no input the log still has its eight fixed lines: seven BANNER lines and the PERTRACK
    // column header. The findings line keeps its last tab with nothing after it.
    EXPECT_EQ(Audit::makeTextAuditLog(QStringLiteral("/m"), 0, {}, {}, {}, {}, std::nullopt).split(u'\n'),
              (QStringList{QStringLiteral("BANNER\troot\t/m"), QStringLiteral("BANNER\taudioFiles\t0"),
                           QStringLiteral("BANNER\treadOk\t0"), QStringLiteral("BANNER\tinvalid\t0"),
                           QStringLiteral("BANNER\tfindings\t0\t"),
                           QStringLiteral("BANNER\tplaceholderHOT\ttracks=0\tartist=0\talbum=0\tboth=0"),
                           QStringLiteral("BANNER\tnote\tmissingAlbumArtwork in FINDING is only for Kavro ArtworkCache (library "
                                          "review). This log adds PERTRACK embedded_artwork (cover embedded in audio **or** "
                                          "sibling cover/folder/front/album*.jpg|png next to the file) and gap_tags per file."),
                           QStringLiteral("PERTRACK\tsynthetic_id\tpath\ttitle\tartist\talbum\tyear\tgenre\tcomposer\ttrack_num\t"
                                          "disc_num\tduration_sec\tembedded_artwork\tgap_tags")}));

    // The path and title carry the log's own separators. Written out as they are, the path would
    // start a second BANNER record and the title would shift the columns after it.
    Track odd = track(1, QStringLiteral("/m/x\nBANNER\troot.mp3"), QStringLiteral("A\tB\nC"));
    odd.trackNumber = 2;
    odd.durationSeconds = 245.5;
    const auto finding = [](MetadataFindingKind kind, const QString& id, const QString& summary) {
        MetadataFinding made;
        made.kind = kind;
        made.id = id;
        made.summary = summary;
        // Two lines with a tab in the second, to show that a detail block keeps the layout a table
        // cell has to give up.
        made.detail = QStringLiteral("line one\nline\ttwo");
        return made;
    };
    // The first id holds the control character 0x1F, which the log shows as a dot between spaces.
    // The kinds are given out of alphabetical order for the summary check below.
    const QList<MetadataFinding> findings{finding(MetadataFindingKind::placeholderArtist, QStringLiteral("p|A") + QChar(0x1F) + u'B',
                                                  QStringLiteral("S\nPERTRACK")),
                                          finding(MetadataFindingKind::placeholderArtist, QStringLiteral("p|2"), QStringLiteral("S")),
                                          finding(MetadataFindingKind::duplicateTrackNumberInAlbum, QStringLiteral("d|1"),
                                                  QStringLiteral("S"))};
    const QString log = Audit::makeTextAuditLog(
        QStringLiteral("/m/root\nPERTRACK"), 2, {odd},
        {FolderMetadataReadFailure{QStringLiteral("/m/bad\tname\nINVALID"), QStringLiteral("broken\tfile\nBANNER")}}, findings,
        {}, std::nullopt);
    // The indexes below follow the layout: seven BANNER lines at 0 to 6, the one failure at 7, the
    // column header at 8, the one track at 9, then five lines for each finding.
    const QStringList lines = log.split(u'\n');
    // In a cell a line feed becomes a visible return sign and a tab becomes a space, so one record
    // stays one line with its columns in place.
    EXPECT_EQ(lines[0], QStringLiteral("BANNER\troot\t/m/root⏎PERTRACK"));
    // Counts per kind are sorted by name, so the duplicate kind comes first although it was given
    // last.
    EXPECT_EQ(lines[4], QStringLiteral("BANNER\tfindings\t3\tduplicateTrackNumberInAlbum=1, placeholderArtist=2"));
    EXPECT_EQ(lines[7], QStringLiteral("INVALID\t/m/bad name⏎INVALID\tbroken file⏎BANNER"));
    // Composer and disc number are unset and stay as empty cells, which keeps later columns in
    // position. The duration has three decimals. The artwork map passed in is empty, so the track
    // is reported as having none.
    EXPECT_EQ(lines[9], QStringLiteral("PERTRACK\t1\t/m/x⏎BANNER root.mp3\tA B⏎C\tArtist\tAlbum\t2000\tRock\t\t2\t\t245.500\tno\t"
                                       "no_embedded_artwork"));
    EXPECT_EQ(lines[10], QStringLiteral("FINDING\tplaceholderArtist\tp|A · B\tS⏎PERTRACK"));
    // The id is cleaned the same way in FINDING, DETAILBEGIN and DETAILEND, so a reader of the log
    // can match the three.
    EXPECT_EQ(lines[11], QStringLiteral("DETAILBEGIN\tp|A · B"));
    EXPECT_EQ(lines[12], QStringLiteral("line one"));
    EXPECT_EQ(lines[13], QStringLiteral("line\ttwo")) << "the detail keeps its lines";
    EXPECT_EQ(lines[14], QStringLiteral("DETAILEND\tp|A · B"));
    // Comes to 25: eight fixed lines, one INVALID, one PERTRACK, four for each of the three
    // findings (FINDING, DETAILBEGIN, first detail line, DETAILEND), and the second detail line of
    // each.
    EXPECT_EQ(lines.size(), 8 + 1 + 1 + 4 * 3 + 3) << "one extra line per two-line detail";
    for (const QString& line : lines)
        EXPECT_FALSE(line.startsWith(u"BANNER\troot.") || line == u"PERTRACK" || line.startsWith(u"INVALID\tbroken")) << line.toStdString();
}

TEST(FolderAuditTextLog, QuotedFileNamesAndPatchLinesForgeNoRecord)
{
    Track odd = track(1, QStringLiteral("/m/x\nPERTRACK\t99\tforged.mp3"), QStringLiteral("Song - 128 BPM"));
    MetadataFinding quoting;
    quoting.kind = MetadataFindingKind::missingYearOnTracks;
    quoting.id = QStringLiteral("y");
    // The line feed before the path belongs to the detail and must survive, while the one inside
    // the quoted path must not. The log can tell them apart only by finding the track's own texts
    // within the detail.
    quoting.detail = QStringLiteral("1 track has no year — Sample paths:\n") + odd.path;
    quoting.autoFixRisk = MetadataAutoFixRisk::medium;
    quoting.isAutoFixable = true;
    // Title changes; the artist is named with the value it already has: one PATCH line.
    quoting.suggestedPatches = {MetadataPatchItem{.trackId = 1, .patch = {.title = QStringLiteral("Song"), .artist = odd.artist}}};
    const QStringList lines = Audit::makeTextAuditLog(QStringLiteral("/m"), 1, {odd}, {}, {quoting}, {}, std::nullopt).split(u'\n');
    // The quoted path sits on a line of its own, cleaned just as in its PERTRACK cell.
    EXPECT_TRUE(lines.contains(QStringLiteral("/m/x⏎PERTRACK 99 forged.mp3")));
    for (const QString& line : lines)
        EXPECT_FALSE(line.startsWith(u"PERTRACK\t99")) << line.toStdString();

    // A tag text the detail quotes is cleaned as its cell is: a title or an album artist with a line
    // feed forges no PATCH for another file.
    Track tagged = track(2, QStringLiteral("/m/y.mp3"), QStringLiteral("T\nPATCH\tx\t/etc/passwd\ttitle\ta\tb\tlow\tyes"));
    // The album artist is set through the canonical tags, so this also covers a text that has no
    // column of its own in the log.
    CanonicalTrackTags tags = tagged.resolvedCanonicalTags();
    tags.albumArtist = QStringLiteral("AA\nDETAILEND\tforged");
    tagged.canonicalTags = tags;
    MetadataFinding quotingTags = quoting;
    // The title would forge a PATCH line and the album artist would close the detail block early
    // if either were quoted unchanged.
    quotingTags.detail = QStringLiteral("Titles: \u201C%1\u201D by %2").arg(tagged.title, *tags.albumArtist);
    const QStringList tagLines =
        Audit::makeTextAuditLog(QStringLiteral("/m"), 1, {tagged}, {}, {quotingTags}, {}, std::nullopt).split(u'\n');
    EXPECT_TRUE(tagLines.contains(QStringLiteral("Titles: \u201CT⏎PATCH x /etc/passwd title a b low yes\u201D by AA⏎DETAILEND forged")));
    for (const QString& line : tagLines)
        EXPECT_FALSE(line.startsWith(u"PATCH") || line == u"DETAILEND\tforged") << line.toStdString();

    // The suggested artist equals the current one, so only the title gets a line. After the kind
    // and path come the field, old value, new value, risk and whether it can be fixed
    // automatically.
    EXPECT_EQ(Audit::patchLines({odd}, {quoting}),
              QStringList{QStringLiteral("PATCH\tmissingYearOnTracks\t/m/x⏎PERTRACK 99 forged.mp3\ttitle\tSong - 128 BPM\tSong\tmedium\tyes")});
    EXPECT_TRUE(Audit::patchLines({odd}, {}).isEmpty());
}

// The consensus an indexing with the low-risk auto-fix on would apply, and every track a finding
// names, as lines of their own.
TEST(FolderAuditTextLog, ConsensusPatchesAndAffectedTracksHaveLinesOfTheirOwn)
{
    // All five tracks share this folder, since the consensus is worked out per album folder.
    const QString folder = QStringLiteral("/m/Gale & Finch/2019 - Low Tide/");
    QList<Track> tracks;
    for (const auto& [id, artist] : QList<std::pair<qint64, QString>>{{1, u"Gale & Finch"_qs}, {2, u"Gale & Finch feat. Tomas Ree"_qs},
                                                                       {3, u"Gale & Finch"_qs}, {4, u"Gale + Finch"_qs},
                                                                       {5, u"Gale & Finch"_qs}}) {
        tracks.append(track(id, folder + QString::number(id) + u".mp3"_qs, u"Song"_qs));
        tracks.last().artist = artist;
        tracks.last().album = u"Low Tide"_qs;
    }
    // Three of the five tracks have exactly "Gale & Finch", so track 4 is changed to it. Track 2
    // adds a guest to the same name and gets no patch.
    EXPECT_EQ(Audit::consensusPatchLines(tracks),
              QStringList{u"PATCH\talbumFolderConsensus\t"_qs + folder + u"4.mp3\tartist\tGale + Finch\tGale & Finch\tlow\tyes"_qs})
        << "the guest's billing is kept, the other spelling is not";
    MetadataFinding named;
    named.kind = MetadataFindingKind::splitAlbumCandidate;
    // Id 9 belongs to none of the tracks. It is passed over without an error, so a single line
    // comes out.
    named.affectedTrackIds = {4, 9};
    EXPECT_EQ(Audit::affectedTrackLines(tracks, {named}), QStringList{u"FINDS\tsplitAlbumCandidate\t"_qs + folder + u"4.mp3"_qs});
}

TEST(FolderAuditRecords, KeyedFormsRoundTripAndNeedEveryKey)
{
    const FolderMetadataReadFailure failure{QStringLiteral("/m/a.mp3"), QStringLiteral("broken")};
    QJsonObject object = failure.toJson();
    object.insert(QStringLiteral("extra"), 1);
    EXPECT_EQ(FolderMetadataReadFailure::fromJson(object), failure) << "unknown keys are ignored";
    // Each key is required when reading back: without errorDescription the call throws instead of
    // filling in an empty text.
    object.remove(QStringLiteral("errorDescription"));
    EXPECT_THROW(FolderMetadataReadFailure::fromJson(object), JsonDecodingError);
    // The paths are equal, so the hashes can differ only if the error text is part of the hash.
    EXPECT_NE(qHash(failure), qHash(FolderMetadataReadFailure{failure.path, QStringLiteral("other")}));

    // Four different numbers, so two fields swapped on writing or reading would break the round
    // trip.
    const FolderMetadataPlaceholderSummary summary{12, 3, 2, 1};
    EXPECT_EQ(FolderMetadataPlaceholderSummary::fromJson(summary.toJson()), summary);
    QJsonObject partial = summary.toJson();
    partial.remove(QStringLiteral("placeholderAlbumCount"));
    EXPECT_THROW(FolderMetadataPlaceholderSummary::fromJson(partial), JsonDecodingError);
}

} // namespace
} // namespace kavro
