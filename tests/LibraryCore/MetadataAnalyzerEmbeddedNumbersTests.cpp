// The embedded-versus-index number rule over snapshots of real files: ffmpeg writes the numbers in
// each format's own fields (ID3 TPOS/TRCK, MP4 disk/trkn, Vorbis DISCNUMBER/TRACKNUMBER), ffprobe
// confirms them, and the snapshot is taken by the production capture.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "LibraryCore/Metadata/Analysis/AlbumTrackNumberingChecks.h"
#include "LibraryCore/Metadata/Analysis/EmbeddedNumberChecks.h"
#include "LibraryCore/Tags/EmbeddedMetadataCapture.h"
#include "MetadataAnalyzerTestSupport.h"

namespace kavro {
namespace {

using namespace MetadataAnalysis;
using namespace analyzer_test;
using K = MetadataFindingKind;

// Each test runs on a new fixture object, so it starts with an empty temporary directory of its
// own. The tests need ffmpeg and ffprobe on the PATH, with encoders for MP3, M4A and FLAC.
class EmbeddedNumbers : public ::testing::Test {
protected:
    // A short silent file with the given ffmpeg metadata; the tags as ffprobe reads them back.
    QString make(const QString& name, const QStringList& metadata, QJsonObject* probed = nullptr)
    {
        const QString path = dir.filePath(name);
        // With -y a name used twice within one test replaces the earlier file instead of making
        // ffmpeg stop and ask.
        QStringList arguments{QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                              QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("anullsrc=r=44100:cl=mono"),
                              QStringLiteral("-t"), QStringLiteral("0.2")};
        // Each pair is passed as one "key=value" argument without a shell, so spaces or slashes as
        // in "disc=2/2" need no quoting.
        for (const QString& pair : metadata)
            arguments << QStringLiteral("-metadata") << pair;
        // The output path must come last, because ffmpeg applies the options before a file name to
        // that file. The extension picks the container, and with it the kind of tag that is
        // written.
        arguments << path;
        // This is EXPECT and not ASSERT because gtest's fatal assertions work only in functions
        // that return void, and make returns the path.
        EXPECT_EQ(QProcess::execute(QStringLiteral("ffmpeg"), arguments), 0) << name.toStdString();
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                                QStringLiteral("format_tags"), QStringLiteral("-of"), QStringLiteral("json"), path});
        probe.waitForFinished(30000);
        // Qt gives an empty object for a missing key or unparsable text, so a probe without output
        // yields empty tags, and a caller that checks them fails there.
        const QJsonObject tags = QJsonDocument::fromJson(probe.readAllStandardOutput()).object()[u"format"][u"tags"].toObject();
        if (probed)
            *probed = tags;
        return path;
    }

    // The directory and the files in it are removed when the fixture is destroyed, so paths from
    // make are valid only within their test.
    QTemporaryDir dir;
};

TEST_F(EmbeddedNumbers, EachFormatsNumberFieldsReachTheRule)
{
    struct Case {
        const char* file;
        QStringList metadata;
    };
    const QList<Case> cases{
        {"id3.mp3", {QStringLiteral("track=9"), QStringLiteral("disc=2/2")}},
        {"mp4.m4a", {QStringLiteral("track=9"), QStringLiteral("disc=2/2")}},
        {"vorbis.flac", {QStringLiteral("TRACKNUMBER=9"), QStringLiteral("DISCNUMBER=2")}},
    };
    for (const Case& c : cases) {
        QJsonObject probed;
        const QString path = make(QString::fromLatin1(c.file), c.metadata, &probed);
        // ffprobe names every format's fields "track" and "disc".
        ASSERT_TRUE(probed.value(u"track").toString().startsWith(u'9')) << c.file;
        // A prefix is compared because a format may report the total too: both "2" and "2/2" pass.
        ASSERT_TRUE(probed.value(u"disc").toString().startsWith(u'2')) << c.file;

        Track indexed = track(1, path);
        // Both indexed numbers differ from the tags, 7 against 9 and 1 against 2, so both
        // conflicts must be reported for each format.
        indexed.trackNumber = 7;
        indexed.discNumber = 1;
        const QList<Track> tracks{indexed};
        // Snapshots are keyed by track id, so the key 1 has to match the id given to track()
        // above.
        const QHash<qint64, EmbeddedTagPayload> snapshots{{1, EmbeddedMetadataCapture::capture(path)}};
        const QList<MetadataFinding> found = embeddedVersusIndexNumberFindings(LibraryTracks(tracks), snapshots, KindGate());
        // The disc finding comes before the track finding, and the checks below index by that
        // order. ASSERT stops the test before found[0] is read from a list that is too short.
        ASSERT_EQ(findingIds(found), (QStringList{QStringLiteral("discEmbed|1"), QStringLiteral("trackEmbed|1")})) << c.file;
        EXPECT_EQ(found[0].detail, QStringLiteral("Index disc number 1; embedded tags parse to 2.")) << c.file;
        // value(0) returns a default item when the list is empty, so a missing patch fails the
        // comparison instead of reading out of range.
        EXPECT_EQ(found[0].suggestedPatches.value(0).patch.discNumber, 2) << c.file;
        EXPECT_EQ(found[1].detail, QStringLiteral("Index track number 7; embedded tags parse to 9.")) << c.file;
        EXPECT_EQ(found[1].suggestedPatches.value(0).patch.trackNumber, 9) << c.file;
        EXPECT_TRUE(found[1].isAutoFixable);
        EXPECT_EQ(found[1].autoFixRisk, MetadataAutoFixRisk::medium);
    }
}

TEST_F(EmbeddedNumbers, AFileNameOrACoherentDiscConfirmsTheIndex)
{
    // Both files carry tag 9 and index 7; the leading "07" in the first name is what lets the
    // index win there.
    const QString named = make(QStringLiteral("07 Song.mp3"), {QStringLiteral("track=9")});
    const QString bare = make(QStringLiteral("Song.mp3"), {QStringLiteral("track=9")});
    Track first = track(1, named);
    first.trackNumber = 7;
    Track second = track(2, bare, QStringLiteral("Other"));
    second.trackNumber = 7;
    const QList<Track> tracks{first, second};
    const QHash<qint64, EmbeddedTagPayload> snapshots{{1, EmbeddedMetadataCapture::capture(named)},
                                                      {2, EmbeddedMetadataCapture::capture(bare)}};
    const QList<MetadataFinding> found = embeddedVersusIndexNumberFindings(LibraryTracks(tracks), snapshots, KindGate());
    ASSERT_EQ(findingIds(found), QStringList{QStringLiteral("trackEmbed|2")}) << "07 Song.mp3 confirms 7, Song.mp3 does not";
    EXPECT_EQ(found[0].suggestedPatches.value(0).patch.trackNumber, 9);

    // Files numbered 1 … 3 in path order are a coherent disc: the third keeps its 3 against a 9.
    QList<Track> disc;
    QHash<qint64, EmbeddedTagPayload> discSnapshots;
    // The files are "a song.mp3" to "c song.mp3" with tags 1, 2 and 9 and index 1, 2 and 3. No
    // name starts with a number, so only the run 1, 2, 3 can back the third track's index.
    for (int i = 1; i <= 3; ++i) {
        const QString path = make(QStringLiteral("%1 song.mp3").arg(QChar(u'a' + i - 1)), {QStringLiteral("track=%1").arg(i == 3 ? 9 : i)});
        disc.append(track(10 + i, path, QStringLiteral("Song %1").arg(i)));
        disc.last().trackNumber = i;
        discSnapshots.insert(10 + i, EmbeddedMetadataCapture::capture(path));
    }
    const LibraryTracks library(disc);
    EXPECT_TRUE(shouldTrustIndexedTrackNumberOnCoherentDisc(disc[2], library));
    // An empty result covers all three tracks: tags 1 and 2 equal their index, and the 9 gives way
    // to the trusted 3.
    EXPECT_TRUE(embeddedVersusIndexNumberFindings(library, discSnapshots, KindGate()).isEmpty());
}

TEST(EmbeddedNumberConflicts, CandidateListsGatesAndAbsentInputs)
{
    // The path is only text here. No file is made, since the snapshot below is built in memory.
    Track one = track(1, QStringLiteral("/m/a/07 Song.mp3"));
    one.discNumber = 3;
    one.trackNumber = 7;
    const QList<Track> tracks{one};
    const LibraryTracks library(tracks);
    // Each field appears twice, and neither value equals the index: disc 1 and 2 against 3, track
    // 3 and 9 against 7.
    const QHash<qint64, EmbeddedTagPayload> two{
        {1, snapshotOf({{QStringLiteral("discNumber"), QStringLiteral("1")}, {QStringLiteral("discNumber"), QStringLiteral("2")},
                     {QStringLiteral("trackNumber"), QStringLiteral("3")}, {QStringLiteral("trackNumber"), QStringLiteral("9")}})}};
    const QList<MetadataFinding> found = embeddedVersusIndexNumberFindings(library, two, KindGate());
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].detail, QStringLiteral("Index disc number 3; embedded tags parse to 1, 2."));
    // Two candidates leave no single value to propose, so the conflict is reported without a patch
    // and cannot be fixed automatically.
    EXPECT_TRUE(found[0].suggestedPatches.isEmpty());
    EXPECT_FALSE(found[0].isAutoFixable);
    EXPECT_TRUE(found[1].suggestedPatches.isEmpty()) << "two embedded numbers: the file name alone confirms nothing";

    // Absent snapshots and a snapshot table with no entry for the track give the same result:
    // nothing to compare, no finding.
    EXPECT_TRUE(embeddedVersusIndexNumberFindings(library, std::nullopt, KindGate()).isEmpty());
    EXPECT_TRUE(embeddedVersusIndexNumberFindings(library, QHash<qint64, EmbeddedTagPayload>{}, KindGate()).isEmpty());
    const QList<MetadataFinding> discOnly =
        embeddedVersusIndexNumberFindings(library, two, KindGate(QSet<K>{K::discNumberEmbeddedIndexConflict}));
    EXPECT_EQ(findingIds(discOnly), QStringList{QStringLiteral("discEmbed|1")});

    // A track without indexed numbers has nothing for the embedded ones to contradict, so the same
    // snapshot gives no finding.
    Track unnumbered = one;
    unnumbered.discNumber.reset();
    unnumbered.trackNumber.reset();
    const QList<Track> bare{unnumbered};
    EXPECT_TRUE(embeddedVersusIndexNumberFindings(LibraryTracks(bare), two, KindGate()).isEmpty());
}

} // namespace
} // namespace kavro
