// Analyze and fix on the model: the scan's progress relay and artwork probe, the scope cap, patches
// applied as one audited batch and written into real MP3, M4A and FLAC files (read back with
// mutagen and sqlite3), the retry of a failed file, the low-risk fixes after indexing and the revert.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/MetadataFindingsScanWorkload.h"
#include "KavroApp/Model/MetadataScanProgressRelay.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "LibraryCore/Metadata/MetadataFixPatchFacetFilter.h"
#include "LibraryCore/Metadata/MetadataPatchApplyAcknowledgment.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Tags/TagFileReplacement.h"
#include "Playback/AudioFixtures.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include "Support/TestChildProcess.h"

using namespace kavro;

namespace {

using Presentation = LibraryModel::MetadataFindingsScanPresentation;

// A clock whose every reading is one second after the last: nothing is ever throttled by time.
class SteppingClock final : public Clock {
public:
    // The wall clock stands still at the epoch; only the monotonic reading moves.
    QDateTime now() const override { return QDateTime::fromSecsSinceEpoch(0, Qt::UTC); }
    // Reads give 1.0, 2.0, 3.0 and so on. The counter is mutable because the method is const, and
    // atomic so that reads from several threads stay distinct.
    double monotonicSeconds() const override { return double(++m_reads); }

private:
    mutable std::atomic<int> m_reads{0};
};

TEST(MetadataScanProgressRelay, ThrottleKeepsFirstPhaseForcedCompleteAndLargeStepsAndClampsFractions)
{
    // Time moves here only through advance(), so each row below decides exactly how long the relay
    // has waited.
    ManualClock clock;
    QList<double> delivered;
    MetadataScanProgressRelay relay([&](const MetadataScanProgressReport& report) { delivered.append(report.fraction); }, clock);
    const auto local = [](double fraction) { return MetadataScanProgressReport{MetadataAnalyzeScanPhase::local, fraction, {}, {}, false}; };
    struct Step {
        double advance;
        double fraction;
        bool force;
        bool expected;
    };
    // All rows go through one relay and build on each other, so their order matters. The distance
    // is measured from the last delivered fraction, not the last offered one: 0.405 is refused,
    // which leaves 0.400 as the base, and 0.409 then passes.
    const Step steps[] = {
        {0.00, 0.400, false, true},  // the first report of a scan
        {0.05, 0.405, false, false}, // too small, too soon
        {0.05, 0.409, false, true},  // 0.009 from the last delivered 0.400
        {0.01, 0.9995, false, true}, // complete
        {0.00, 0.9995, true, true},  // forced, though equal and at once
        {0.00, 0.5, false, true},    // a step back of more than 0.008
        {0.00, 0.503, false, false},
        {0.16, 0.503, false, true},  // 0.16 s passed
    };
    for (const Step& step : steps) {
        // The clock moves before the report is offered, so the first column is the time since the
        // previous row, whether or not that row was delivered.
        clock.advance(step.advance);
        EXPECT_EQ(relay.emitIfDue(local(step.fraction), step.force), step.expected) << step.fraction;
    }
    // The return value alone could lie; the callback's list shows that refused reports, 0.405 and
    // the first 0.503, really never went out.
    EXPECT_EQ(delivered, (QList<double>{0.400, 0.409, 0.9995, 0.9995, 0.5, 0.503}));

    // A phase change always goes through; out-of-range fractions are clamped before the test.
    delivered.clear();
    // The last delivery was 0.503 in the local phase, so this report passes on its new phase, with
    // -0.2 raised to 0.0.
    EXPECT_TRUE(relay.emitIfDue({MetadataAnalyzeScanPhase::musicBrainz, -0.2, {}, {}, false}));
    // Going back to the local phase is a phase change as well, and 1.3 is lowered to 1.0.
    EXPECT_TRUE(relay.emitIfDue(local(1.3)));
    EXPECT_EQ(delivered, (QList<double>{0.0, 1.0}));

    // The detail follows a middle dot. An empty detail and a missing one both give the bare label,
    // without a dangling separator.
    EXPECT_EQ(MetadataScanProgressRelay::formattedLabel(u"Checking embedded artwork"_qs, u"12 / 30 albums"_qs),
              u"Checking embedded artwork \u00B7 12 / 30 albums"_qs);
    EXPECT_EQ(MetadataScanProgressRelay::formattedLabel(u"Checking embedded artwork"_qs, u""_qs), u"Checking embedded artwork"_qs);
    EXPECT_EQ(MetadataScanProgressRelay::formattedLabel(u"Checking embedded artwork"_qs, std::nullopt), u"Checking embedded artwork"_qs);
}

TEST(MetadataPatchApplyAcknowledgment, SummaryLineCountsTracksAndFailedFiles)
{
    struct Case {
        int tracks;
        bool requested;
        int failed;
        QString expected;
    };
    // The rows cover singular and plural for tracks and files separately. A failure count above
    // zero replaces the "also written" sentence instead of adding a second one.
    const Case cases[] = {
        {1, false, 0, u"Updated 1 track in your library index. File tags were not changed."_qs},
        {3, true, 0, u"Updated 3 tracks in your library index. File tags were also written where supported."_qs},
        {3, true, 1, u"Updated 3 tracks in your library index. File tags were requested but failed on 1 file."_qs},
        {12, true, 2, u"Updated 12 tracks in your library index. File tags were requested but failed on 2 files."_qs},
    };
    // The extra parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces.
    for (const Case& c : cases)
        EXPECT_EQ((MetadataPatchApplyAcknowledgment{u"B"_qs, c.tracks, c.requested, c.failed}.summaryLine()), c.expected);
}

TEST(MetadataFixPatchFacetFilter, SwitchedOffFacetsLeaveTheItemsAndEmptiedItemsAreDropped)
{
    // An item carries a plain patch and an optional canonical patch; this one uses the plain patch
    // alone.
    MetadataPatchItem titleAndYear{1, {}, std::nullopt};
    titleAndYear.patch.title = u"T"_qs;
    titleAndYear.patch.year = 1999;
    // The canonical patch is created empty here so that the optional holds a value before the next
    // line writes through it.
    MetadataPatchItem albumArtist{2, {}, TrackCanonicalTagPatch{}};
    albumArtist.canonicalPatch->albumArtist = u"A"_qs;
    const QList<MetadataPatchItem> items{titleAndYear, albumArtist};
    // With nothing switched off the list comes back equal to the input.
    EXPECT_EQ(MetadataFixPatchFacetFilter::patchItems({}, items), items);
    // The first item loses its title but keeps the year 1999, so it stays. The second had nothing
    // but the album artist, so it is dropped and one item remains.
    const QList<MetadataPatchItem> filtered = MetadataFixPatchFacetFilter::patchItems({u"title"_qs, u"albumArtist"_qs}, items);
    ASSERT_EQ(filtered.size(), 1);
    EXPECT_FALSE(filtered[0].patch.title);
    EXPECT_EQ(filtered[0].patch.year, 1999);
}

// A real library under a model on the main scheduler, with folders of generated audio files.
class MetadataModelTest : public test::TemporaryLibraryTest {
protected:
    // The base fixture goes first because it provides the settings. The import choice is recorded
    // before the model exists, so the model starts with it already made.
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        settings.setBool(u"firstLibraryFolderImportChoiceRecorded"_qs, true);
        model = std::make_unique<LibraryModel>(Scheduler::main());
        model->bootstrapCore();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // library that did not open.
        ASSERT_TRUE(model->isLibraryCoreReady()) << model->lastError().value_or(QString()).toStdString();
    }
    // The model is destroyed while the base fixture's library is still in place, and the base
    // cleans up after it.
    void TearDown() override
    {
        model.reset();
        TemporaryLibraryTest::TearDown();
    }
    // Runs this thread's event loop until the condition holds, and returns false on timeout. The
    // condition is tested before the deadline, so one that already holds succeeds without
    // processing any event.
    static bool spinUntil(const std::function<bool()>& condition, int milliseconds = 120000)
    {
        QDeadlineTimer deadline(milliseconds);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        return true;
    }
    // Spins the event loop instead of blocking on the future, because the model runs on the main
    // scheduler and its work may need this thread to finish. The void case compiles without a
    // return. A timeout is recorded as a failure, but result() then still blocks until a value
    // arrives.
    template <typename T>
    static T await(QFuture<T> future)
    {
        EXPECT_TRUE(spinUntil([&] { return future.isFinished(); }));
        if constexpr (!std::is_void_v<T>)
            return future.result();
    }
    void addAndWait(const QString& folder)
    {
        bool done = false;
        model->addLibraryFolder(folder, [&] { done = true; });
        // The callback alone is not enough: indexing and artwork warming must both have stopped
        // too, so that later digests and queries see a library at rest.
        ASSERT_TRUE(spinUntil([&] { return done && !model->indexing.isIndexing() && !model->indexing.isWarmingArtwork(); }));
    }
    // Creates the files under the media directory and returns the folder's path without adding it
    // to the library, which lets a test keep a file outside every library folder.
    QString makeFiles(const QString& name, const QList<test::AudioFileSpec>& files)
    {
        QDir(media.path()).mkpath(name);
        const QString folder = QDir(media.path()).filePath(name);
        test::makeAudioFiles(QDir(folder), files);
        return folder;
    }
    // Describes a 0.3 second sine tone with artist Band and album Record. No track number is set,
    // so mutagen() reads an untouched file titled Old as "Old|Record|".
    static test::AudioFileSpec tone(const QString& name, const QString& title, QStringList extra = {})
    {
        return {name, u"sine=frequency=440:duration=0.3"_qs,
                extra + QStringList{u"-metadata"_qs, u"title="_qs + title, u"-metadata"_qs, u"artist=Band"_qs,
                                    u"-metadata"_qs, u"album=Record"_qs}};
    }
    // The path must match the stored one exactly. It is placed between single quotes in the
    // statement, so it must not contain one itself.
    qint64 trackId(const QString& path) { return sqlite(u"SELECT id FROM tracks WHERE path = '%1'"_qs.arg(path)).toLongLong(); }
    // Reads the tags in a separate Python process, so the check does not depend on the code that
    // wrote them. Easy mode gives MP3 and M4A the same key names, and a missing tag becomes an
    // empty field. The machine needs /usr/bin/python3 with mutagen installed.
    static QString mutagen(const QString& path)
    {
        QProcess process;
        process.start(u"/usr/bin/python3"_qs,
                      {u"-c"_qs, u"import sys, mutagen; f = mutagen.File(sys.argv[1], easy=True); "
                                 "print('|'.join(str(f.get(k, [''])[0]) for k in ('title', 'album', 'tracknumber')))"_qs,
                       path});
        EXPECT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    // Hashes the whole file, tags and audio alike, so equal digests mean that not a byte changed.
    static QByteArray digest(const QString& path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }
    // Changes the same three fields that mutagen() prints, so a file written with this patch reads
    // "New Title|New Album|7".
    static MetadataPatchItem retitle(qint64 id)
    {
        MetadataPatchItem item{id, {}, std::nullopt};
        item.patch.title = u"New Title"_qs;
        item.patch.album = u"New Album"_qs;
        item.patch.trackNumber = 7;
        return item;
    }

    // Holds the generated audio files and is deleted with the fixture.
    QTemporaryDir media;
    std::unique_ptr<LibraryModel> model;
};

// Records every folder access the tag writes open and close.
class RecordingFolderAccess final : public FolderAccess {
public:
    // Grants every request and logs the folder's last path component, so a root ending in /A
    // appears as "start A". The lock lets the calls come from other threads.
    bool startAccessing(const QString& root) override
    {
        std::lock_guard lock(mutex);
        calls.append(u"start "_qs + QDir(root).dirName());
        return true;
    }
    void stopAccessing(const QString& root) override
    {
        std::lock_guard lock(mutex);
        calls.append(u"stop "_qs + QDir(root).dirName());
    }
    std::mutex mutex;
    QStringList calls;
};

TEST_F(MetadataModelTest, ArtworkProbeReportsAfterEveryStrideOfChunksAndAtTheEnd)
{
    QString sql = u"INSERT INTO tracks (path, title, artist, album, duration_seconds) VALUES "_qs;
    // Each row has an album of its own, so 100 tracks make 100 albums to probe. The paths need no
    // real files because the probe is a lambda.
    for (int i = 0; i < 100; ++i)
        sql += u"%1('/m/%2.mp3', 'T', 'A', 'Album %2', 60)"_qs.arg(i ? u","_qs : QString()).arg(i);
    sqlite(sql);
    // With a second between any two readings the relay's time limit is always met, so the labels
    // show how often the workload reports and not what the throttle lets through.
    SteppingClock clock;
    QStringList probeLabels;
    MetadataScanProgressRelay relay([&](const MetadataScanProgressReport& report) {
        // Reports from other steps pass through the same relay; the prefix picks out the probe's,
        // and section() keeps the part after the middle dot.
        if (report.label.startsWith(u"Checking embedded artwork"_qs))
            probeLabels.append(report.label.section(u" \u00B7 "_qs, 1));
    }, clock);
    // Atomic because the probe may be called from several threads at once.
    std::atomic<int> probed{0};
    MetadataFindingsScanWorkload::Scope scope;
    const auto result = MetadataFindingsScanWorkload::run(*model->repository(), scope, relay, [&](const QString&) {
        ++probed;
        return false;
    });
    EXPECT_EQ(result.trackCount, 100);
    EXPECT_EQ(probed.load(), 100);
    QStringList expected;
    // Eight full strides of 12 reach 96, and the last four albums bring the closing report at 100.
    for (int done : {12, 24, 36, 48, 60, 72, 84, 96, 100})
        expected.append(u"%1 / 100 albums"_qs.arg(done));
    EXPECT_EQ(probeLabels, expected);
}

TEST_F(MetadataModelTest, AScopeAboveTheCapEndsWithItsMessageNoFindingsAndIdleProgress)
{
    // The recursive query yields 1 to 40001, exactly one track above the cap, and inserts them in
    // a single statement.
    sqlite(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40001) "
           "INSERT INTO tracks (path, title, artist, album, duration_seconds) SELECT '/m/' || i || '.mp3', 'T', 'A', 'B', 60 FROM n"_qs);
    const QFuture<void> scan = model->scanMetadataFindingsAsync(Presentation::userVisibleAnalyze);
    // Checked before the event loop runs again: the call itself sets the flag and the first label,
    // so the interface shows the scan at once.
    EXPECT_TRUE(model->metadataScanning());
    EXPECT_EQ(model->metadataScanStepLabel(), u"Loading library tracks\u2026"_qs);
    await(scan);
    EXPECT_EQ(model->lastError().value_or(QString()),
              u"Metadata audit scope has 40001 tracks (limit 40000). Deselect hidden or duplicate library folders and try again."_qs);
    // A scope that is too large is refused whole, not cut down to its first 40000 tracks, so there
    // are no partial findings.
    EXPECT_TRUE(model->metadataFindings().isEmpty());
    EXPECT_FALSE(model->metadataScanning());
    // The refusal must reset the progress, step and label as well, or the interface would keep
    // showing a scan that has ended.
    EXPECT_EQ(model->metadataScanProgress(), 0.0);
    EXPECT_EQ(model->metadataScanStepIndex(), 0);
    EXPECT_TRUE(model->metadataScanStepLabel().isEmpty());
    EXPECT_FALSE(model->metadataLastUserAnalyzeTrackCount());
}

TEST_F(MetadataModelTest, ApplyWritesMp3AndM4aLeavesFlacToTheLibraryAndOpensEachFolderOnce)
{
    const QString a = makeFiles(u"A"_qs, {tone(u"t.mp3"_qs, u"Old"_qs), tone(u"t.m4a"_qs, u"Old"_qs), tone(u"t.flac"_qs, u"Old"_qs)});
    const QString b = makeFiles(u"B"_qs, {tone(u"u.mp3"_qs, u"Old"_qs)});
    // This folder is created but never passed to addAndWait().
    const QString outside = makeFiles(u"Outside"_qs, {tone(u"o.mp3"_qs, u"Old"_qs)}) + u"/o.mp3"_qs;
    addAndWait(a);
    addAndWait(b);
    // The row is inserted by hand, so the library knows a track whose file lies in none of its
    // folders.
    sqlite(u"INSERT INTO tracks (path, title, artist, album, duration_seconds) VALUES ('%1', 'Old', 'Band', 'Record', 1)"_qs.arg(outside));
    const QString mp3 = a + u"/t.mp3"_qs, m4a = a + u"/t.m4a"_qs, flac = a + u"/t.flac"_qs, other = b + u"/u.mp3"_qs;
    const QByteArray flacBefore = digest(flac);
    settings.setBool(u"libraryMetadataAllowWritingTagsToFiles"_qs, true);
    auto access = std::make_shared<RecordingFolderAccess>();
    // Installed after both folders are indexed, so the log holds what the apply opens and nothing
    // from the indexing.
    model->setFolderAccess(access);

    QList<MetadataPatchItem> patches;
    for (const QString& path : {mp3, m4a, flac, other, outside})
        patches.append(retitle(trackId(path)));
    // The apply succeeds although one file write fails: the result follows the library update, and
    // failed writes are reported through the sets checked below.
    ASSERT_TRUE(await(model->applyMetadataPatchesAwaitable(patches, true, std::nullopt, u"metadata_fix_suggested|x"_qs,
                                                           Presentation::quietPostApply)));

    for (const QString& path : {mp3, m4a, other})
        EXPECT_EQ(mutagen(path), u"New Title|New Album|7"_qs) << path.toStdString();
    EXPECT_EQ(digest(flac), flacBefore);
    // A file outside every library folder is never written: the fix stays in the library, owed,
    // and the file is named.
    EXPECT_EQ(mutagen(outside), u"Old|Record|"_qs);
    EXPECT_EQ(model->metadataPatchEmbeddedWriteFailedTrackIds(), QSet<qint64>{trackId(outside)});
    EXPECT_EQ(sqlite(u"SELECT track_id FROM metadata_file_write_journal"_qs), QString::number(trackId(outside)));
    // No write reaches a FLAC file: its fix lives in the library only, which is no failed write a
    // retry could mend, and no file write is owed for it.
    const qint64 flacId = trackId(flac);
    EXPECT_FALSE(model->metadataPatchEmbeddedWriteRetryItems().contains(flacId));
    // Five patches less the outside file give 4; the FLAC counts as a success.
    EXPECT_EQ(model->metadataPatchApplySucceededTrackIds().size(), 4); // the outside file's write failed
    // The three are t.mp3, t.m4a and u.mp3.
    EXPECT_EQ(model->metadataPatchFileTagsWrittenTrackIds().size(), 3);
    EXPECT_FALSE(model->metadataPatchFileTagsWrittenTrackIds().contains(flacId));
    EXPECT_TRUE(model->applyingMetadataPatchTrackIds().isEmpty());
    // The output reads one batch, a lowest write flag of 1 and five rows, so every track is
    // audited with the flag set, including the FLAC and the file that failed.
    EXPECT_EQ(sqlite(u"SELECT count(DISTINCT batch_id), min(requested_embedded_file_write), count(*) FROM metadata_patch_audit"_qs),
              u"1|1|5"_qs);
    EXPECT_EQ(sqlite(u"SELECT title FROM tracks WHERE path = '%1'"_qs.arg(flac)), u"New Title"_qs);
    ASSERT_TRUE(model->metadataPatchApplyAcknowledgment());
    EXPECT_EQ(model->metadataPatchApplyAcknowledgment()->embeddedWriteFailureCount, 1);
    EXPECT_TRUE(model->metadataLastActionMessage().value_or(QString()).contains(
        u"\u201C%1\u201D lies outside every library folder, so its tags were not written."_qs.arg(outside)));
    // Sorted because the order in which folders are visited is not part of the check. Folder A has
    // two files to write but a single start and stop, and the outside folder is never opened.
    access->calls.sort();
    EXPECT_EQ(access->calls, (QStringList{u"start A"_qs, u"start B"_qs, u"stop A"_qs, u"stop B"_qs}));

    // Nothing is queued for a retry: neither the FLAC nor a written file.
    EXPECT_FALSE(await(model->retryEmbeddedMetadataWriteAwaitable(flacId)));
    EXPECT_EQ(digest(flac), flacBefore);
    EXPECT_FALSE(await(model->retryEmbeddedMetadataWriteAwaitable(trackId(mp3))));
}

TEST_F(MetadataModelTest, AFailedMp3WriteIsRetriedOnceTheFileCanBeWritten)
{
    const QString a = makeFiles(u"A"_qs, {tone(u"t.mp3"_qs, u"Old"_qs)});
    addAndWait(a);
    const QString mp3 = a + u"/t.mp3"_qs;
    const qint64 id = trackId(mp3);
    settings.setBool(u"libraryMetadataAllowWritingTagsToFiles"_qs, true);
    // Shared with the hook, which is copied into the model's environment, so the test can lift the
    // refusal later. It is atomic because the hook may run on another thread.
    auto refuse = std::make_shared<std::atomic<bool>>(true);
    TagWriteEnvironment environment;
    // Throwing here fails the write just before the new file takes the old one's place, so the old
    // tags must still be readable afterwards.
    environment.beforeReplace = [refuse](const QString&) {
        if (*refuse)
            throw std::runtime_error("read-only medium");
    };
    model->setTagWriteEnvironment(environment);
    ASSERT_TRUE(await(model->applyMetadataPatchesAwaitable({retitle(id)}, true, std::nullopt, u"manual"_qs, Presentation::skip)));
    EXPECT_EQ(mutagen(mp3), u"Old|Record|"_qs);
    EXPECT_EQ(model->metadataPatchEmbeddedWriteFailedTrackIds(), QSet<qint64>{id});
    // The write stays owed (the next launch would try it again) until the retry writes the file.
    EXPECT_EQ(sqlite(u"SELECT track_id FROM metadata_file_write_journal"_qs), QString::number(id));

    *refuse = false;
    // The retry takes just the track id; the patch comes from the item the model kept when the
    // write failed.
    EXPECT_TRUE(await(model->retryEmbeddedMetadataWriteAwaitable(id)));
    EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM metadata_file_write_journal"_qs), u"0"_qs);
    EXPECT_EQ(model->metadataLastActionMessage(), u"Embedded tags updated for this track."_qs);
    EXPECT_FALSE(model->lastError());
    EXPECT_EQ(mutagen(mp3), u"New Title|New Album|7"_qs);
    EXPECT_TRUE(model->metadataPatchEmbeddedWriteFailedTrackIds().isEmpty());
    EXPECT_TRUE(model->metadataPatchEmbeddedWriteRetryItems().isEmpty());
    EXPECT_TRUE(model->metadataPatchApplySucceededTrackIds().contains(id));
    // Neither the failed attempt nor the retry may leave its temporary file behind. Hidden files
    // are listed too, since a name with a leading dot would otherwise go unseen.
    EXPECT_EQ(QDir(a).entryList({TagFileReplacement::kMetadataTemporaryPrefix.toString() + u"*"_qs}, QDir::Files | QDir::Hidden),
              QStringList());
}

TEST_F(MetadataModelTest, WithTheSettingOffNoFileChangesAndNothingClaimsAWriteThenARevertRestoresTheBatch)
{
    const QString a = makeFiles(u"A"_qs, {tone(u"t.mp3"_qs, u"Old"_qs)});
    addAndWait(a);
    const QString mp3 = a + u"/t.mp3"_qs;
    const QByteArray before = digest(mp3);
    const QString message = u"prior failure"_qs;
    // The call asks for file writes, but the setting is off and wins: the file keeps its digest,
    // and both the acknowledgment and the audit row record that no write was requested.
    ASSERT_TRUE(await(model->applyMetadataPatchesAwaitable({retitle(trackId(mp3))}, true, std::nullopt, u"manual"_qs,
                                                           Presentation::quietPostApply)));
    EXPECT_EQ(digest(mp3), before);
    ASSERT_TRUE(model->metadataPatchApplyAcknowledgment());
    // Copied because the revert clears the model's acknowledgment, while the batch id is still
    // needed after it.
    const MetadataPatchApplyAcknowledgment acknowledgment = *model->metadataPatchApplyAcknowledgment();
    EXPECT_FALSE(acknowledgment.requestedEmbeddedFileWrite);
    EXPECT_EQ(model->metadataLastActionMessage(), u"Updated 1 track in your library index. File tags were not changed."_qs);
    EXPECT_EQ(sqlite(u"SELECT requested_embedded_file_write FROM metadata_patch_audit"_qs), u"0"_qs);
    EXPECT_EQ(sqlite(u"SELECT title FROM tracks"_qs), u"New Title"_qs);

    // Items that change nothing are never an apply.
    EXPECT_FALSE(await(model->applyMetadataPatchesAwaitable({MetadataPatchItem{trackId(mp3), {}, std::nullopt}}, false,
                                                            std::nullopt, u"manual"_qs, Presentation::skip)));
    EXPECT_EQ(model->metadataPatchApplyLastErrorMessage(),
              u"Nothing to apply \u2014 every suggested facet is unchecked under Patch fields to allow fixing."_qs);

    await(model->revertMetadataPatchBatch(acknowledgment.batchId));
    EXPECT_EQ(model->metadataLastActionMessage(), u"Restored library index for 1 track. Audio files were not changed."_qs);
    EXPECT_FALSE(model->metadataPatchApplyAcknowledgment());
    EXPECT_FALSE(model->metadataPatchRevertInFlight());
    EXPECT_EQ(sqlite(u"SELECT title FROM tracks"_qs), u"Old"_qs);
    // The history reloads after the revert. Waiting for the load to end is not enough, as it may
    // not have begun yet, so the list must also hold something.
    ASSERT_TRUE(spinUntil([&] { return !model->metadataPatchHistoryLoading() && !model->metadataPatchAuditBatches().isEmpty(); }));
    // A revert keeps the batch in the history and marks it as restored.
    EXPECT_TRUE(model->metadataPatchAuditBatches().first().wasRestored);
    EXPECT_EQ(model->metadataPatchHistoryFocusedBatchId(), acknowledgment.batchId);
    Q_UNUSED(message);
}

// The indexer trims titles as it reads them, so the fault indexing can bring in is a genre that is
// a number: its low-risk fix clears the genre.
TEST_F(MetadataModelTest, LowRiskFixesAfterIndexingFollowTheSettingAndTheSwitchedOffFacets)
{
    // A lambda, so that each call queries the audit again instead of reusing an old count.
    const auto batches = [&] { return sqlite(u"SELECT count(DISTINCT batch_id) FROM metadata_patch_audit WHERE source = 'post_index_low_risk'"_qs); };
    const auto numbered = [&](const QString& name) { return tone(name, u"Intro"_qs, {u"-metadata"_qs, u"genre=1999"_qs}); };
    const QString placeholders = u"SELECT count(*) FROM tracks WHERE genre = '1999'"_qs;
    // Off: no batch.
    addAndWait(makeFiles(u"Off"_qs, {numbered(u"1.flac"_qs)}));
    ASSERT_EQ(sqlite(placeholders), u"1"_qs);
    EXPECT_EQ(batches(), u"0"_qs);

    // On, with the genre facets switched off: the genres are left alone.
    settings.setBool(u"libraryMetadataAutoFixLowRiskAfterIndex"_qs, true);
    LibraryMetadataPreferences::saveDisabledRepairFacetKeys(settings, {u"genre"_qs, u"genres"_qs});
    addAndWait(makeFiles(u"Guarded"_qs, {numbered(u"2.flac"_qs)}));
    // Without an awaited run the zero below could merely mean that the background run had not
    // finished yet.
    await(model->runLowRiskMetadataAutoFixAfterIndexing()); // the run the indexing started, once more, awaited
    // The two are the track from Off and the one from Guarded.
    EXPECT_EQ(sqlite(placeholders), u"2"_qs);
    EXPECT_EQ(batches(), u"0"_qs);

    // On: every placeholder is cleared in one batch.
    LibraryMetadataPreferences::saveDisabledRepairFacetKeys(settings, {});
    addAndWait(makeFiles(u"On"_qs, {numbered(u"3.flac"_qs)}));
    // The fixes run after the indexing that addAndWait() waits for, so their batch may appear a
    // little later.
    EXPECT_TRUE(spinUntil([&] { return batches() == u"1"_qs; }));
    EXPECT_TRUE(spinUntil([&] { return sqlite(placeholders) == u"0"_qs; }, 10000)) << sqlite(u"SELECT path, quote(genre), canonical_tags FROM tracks"_qs).toStdString() << sqlite(u"SELECT applied_patch_json FROM metadata_patch_audit"_qs).toStdString();
    // The run covers the whole library, not just the new folder, so the tracks from Off, Guarded
    // and On each get a row.
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM metadata_patch_audit WHERE source = 'post_index_low_risk'"_qs), u"3"_qs);
}

TEST_F(MetadataModelTest, TheManualLowRiskApplyRunsOnceAtATimeAndShowsOnlyItsOwnError)
{
    addAndWait(makeFiles(u"A"_qs, {tone(u"1.flac"_qs, u"Intro"_qs, {u"-metadata"_qs, u"genre=1999"_qs})}));
    // Planted so that a successful apply which wrongly picked up the older error would show it in
    // the message checked below.
    model->setLastError(u"An older failure."_qs);
    // Both calls are made before the event loop runs again, so the first is still under way when
    // the second arrives.
    const QFuture<void> first = model->applyAllLowRiskMetadataFixes(false);
    const QFuture<void> second = model->applyAllLowRiskMetadataFixes(false);
    EXPECT_TRUE(second.isFinished()); // refused while the first runs
    await(first);
    EXPECT_EQ(model->metadataLastActionMessage(), u"Updated 1 track in your library index. File tags were not changed."_qs);
    // One batch with one row shows that the refused call recorded nothing.
    EXPECT_EQ(sqlite(u"SELECT count(DISTINCT batch_id), count(*) FROM metadata_patch_audit WHERE source = 'metadata_review_apply_low_risk'"_qs),
              u"1|1"_qs);
    // quote() tells NULL from an empty string, which plain output would show alike: the genre is
    // removed, not blanked.
    EXPECT_EQ(sqlite(u"SELECT quote(genre) FROM tracks"_qs), u"NULL"_qs);
    EXPECT_TRUE(model->applyingMetadataPatchTrackIds().isEmpty());

    // A new call is accepted once the first has finished, and with the genre gone it finds nothing
    // to do.
    await(model->applyAllLowRiskMetadataFixes(false));
    EXPECT_EQ(model->metadataLastActionMessage(), u"No low-risk auto-fixes to apply."_qs);
}

// Run as a child: opens the parent's library, applies a new title to its five tracks with file
// writes allowed and stops for good just before the third file is replaced, saying so on stdout.
TEST(MetadataApplyKillChild, DISABLED_ApplyUntilTheThirdReplace)
{
    // Must come before the model is bootstrapped, so that the model opens the parent's library.
    KavroAppStorage::setDataRootOverride(qEnvironmentVariable("KAVRO_METADATA_KILL_CHILD_ROOT"));
    InMemorySettingsStore store;
    store.setBool(u"libraryMetadataAllowWritingTagsToFiles"_qs, true);
    SettingsStore::setStandard(&store);
    LibraryModel model(Scheduler::main());
    model.bootstrapCore();
    ASSERT_TRUE(model.isLibraryCoreReady());
    auto replaces = std::make_shared<std::atomic<int>>(0);
    TagWriteEnvironment environment;
    // The first two replacements go through and the third call never returns. That holds the apply
    // at a known point, with two files replaced and the third not, until the parent kills the
    // process.
    environment.beforeReplace = [replaces](const QString&) {
        if (++*replaces == 3) {
            std::fputs("third replace\n", stdout);
            // Output to a pipe is buffered and this process never exits normally, so without the
            // flush the parent would not see the line.
            std::fflush(stdout);
            for (;;)
                QThread::sleep(60);
        }
    };
    model.setTagWriteEnvironment(environment);
    QList<MetadataPatchItem> patches;
    for (const Track& track : model.repository()->allTracksForMetadataAudit()) {
        MetadataPatchItem item{track.id, {}, std::nullopt};
        item.patch.title = u"New Title"_qs;
        patches.append(item);
    }
    (void)model.applyMetadataPatchesAwaitable(patches, true, std::nullopt, u"manual"_qs, Presentation::skip);
    // The event loop has to run for the apply to proceed. The limit turns a third replacement that
    // never comes into a failure instead of an endless child.
    QDeadlineTimer deadline(120000);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    FAIL() << "the third replace was never reached";
}

TEST_F(MetadataModelTest, AnApplyKilledMidWriteLeavesWholeFilesACommittedBatchAndNoTemporaryFile)
{
    QList<test::AudioFileSpec> specs;
    for (int i = 1; i <= 5; ++i)
        specs.append(tone(u"%1.mp3"_qs.arg(i), u"Old"_qs));
    const QString a = makeFiles(u"A"_qs, specs);
    addAndWait(a);
    QHash<QString, QByteArray> before;
    for (int i = 1; i <= 5; ++i)
        before.insert(a + u"/%1.mp3"_qs.arg(i), digest(a + u"/%1.mp3"_qs.arg(i)));
    // The parent closes its own model before the child opens the same library.
    model.reset();

    QProcess child;
    test::startTestChild(child, u"MetadataApplyKillChild"_qs, {{u"KAVRO_METADATA_KILL_CHILD_ROOT"_qs, root.path()}});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray said;
    // The output is gathered across rounds because the line may arrive in pieces. A child that
    // exits early also ends the wait, so the next assertion fails at once and prints what it said.
    ASSERT_TRUE(spinUntil([&] {
        child.waitForReadyRead(50);
        said += child.readAllStandardOutput();
        return said.contains("third replace") || child.state() == QProcess::NotRunning;
    }));
    ASSERT_TRUE(said.contains("third replace")) << said.toStdString();
    // A hard kill: the child gets no chance to clean up or finish its writes.
    child.kill();
    ASSERT_TRUE(child.waitForFinished(30000));

    int written = 0;
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        if (digest(it.key()) == it.value())
            continue;
        // A changed file must be complete and readable. The child sets the title alone, so the
        // album is still Record and the track number empty.
        EXPECT_EQ(mutagen(it.key()), u"New Title|Record|"_qs) << it.key().toStdString();
        ++written;
    }
    // Two files were replaced before the hook stopped the third, so three must still match their
    // old digests.
    EXPECT_EQ(written, 2);
    // All five audit rows exist although two files were written, so the batch is committed before
    // the file writes are done.
    EXPECT_EQ(sqlite(u"SELECT count(DISTINCT batch_id), count(*) FROM metadata_patch_audit"_qs), u"1|5"_qs);

    // The next session: a rescan lists the five files, and the next apply clears what the kill left.
    model = std::make_unique<LibraryModel>(Scheduler::main());
    model->bootstrapCore();
    ASSERT_TRUE(model->isLibraryCoreReady());
    bool rescanned = false;
    model->rescanAllLibraryFolders(false, [&] { rescanned = true; });
    ASSERT_TRUE(spinUntil([&] { return rescanned && !model->indexing.isIndexing() && !model->indexing.isWarmingArtwork(); }));
    // Still five: nothing the kill left in the folder was indexed as a track.
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM tracks"_qs), u"5"_qs);
    settings.setBool(u"libraryMetadataAllowWritingTagsToFiles"_qs, true);
    ASSERT_TRUE(await(model->applyMetadataPatchesAwaitable({retitle(trackId(a + u"/3.mp3"_qs))}, true, std::nullopt,
                                                           u"manual"_qs, Presentation::skip)));
    EXPECT_EQ(mutagen(a + u"/3.mp3"_qs), u"New Title|New Album|7"_qs);
    // Counting hidden files too, the folder holds the five tracks and no leftover temporary file.
    EXPECT_EQ(QDir(a).entryList(QDir::Files | QDir::Hidden).size(), 5) << QDir(a).entryList(QDir::Files | QDir::Hidden).join(u", "_qs).toStdString();
}

} // namespace

namespace {

// "Retry MusicBrainz lookups" empties the cursor and the cache (sqlite3) and the remaining count.
TEST_F(MetadataModelTest, ResettingTheMusicBrainzLookupsEmptiesTheCursorAndTheCache)
{
    // The last two inserts name no columns, so their values must follow the order of the table
    // definitions. Both refer to track 5 from the first insert.
    sqlite(u"INSERT INTO tracks (id, path, title, artist, album, duration_seconds) VALUES (5, '/m/5.mp3', 'T', 'A', 'B', 60);"
           "INSERT INTO musicbrainz_lookup_cursor VALUES (5, 'rec', '2026-01-01 00:00:00.000', 'R', 'full');"
           "INSERT INTO musicbrainz_finding_cache VALUES (5, '[]', '2026-01-01 00:00:00.000', 'R', 'full')"_qs);
    await(model->resetMusicBrainzLookupCursor());
    // The two counts are added, so a zero means that both tables are empty.
    EXPECT_EQ(sqlite(u"SELECT (SELECT count(*) FROM musicbrainz_lookup_cursor) + (SELECT count(*) FROM musicbrainz_finding_cache)"_qs),
              u"0"_qs);
    EXPECT_EQ(model->metadataMusicBrainzRemainingEligible(), 0);
}

} // namespace
