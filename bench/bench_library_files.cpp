// The library files: copying a folder into the Kavro Library against cp -r, re-encoding FLAC to AAC
// 256 against the ffmpeg tool on one thread, and removing a 5,000-track artist with its files while
// the main thread keeps its frame. Makes its files with ffmpeg under a temporary folder. Prints
// name: value lines. Run pinned to two cores (taskset -c 0,1).
#include "BenchTiming.h"

#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Import/LibraryAudioExporter.h"
#include "LibraryCore/Import/LibraryImporter.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/ProcessStartup.h"

#include <cstdio>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using namespace kavro;
using BenchTiming::TimingApplication;

namespace {

// Split below into 10 files per album and 40 per artist, which makes 20 albums by 5 artists; a new
// value should stay a multiple of 40 to keep them full.
constexpr int kFiles = 200;
// Odd, so that the median is a time really measured. Each loop starts at -1, which adds one
// warm-up round that is not counted.
constexpr int kRounds = 5;
constexpr int kArtistTracks = 5000;

// False covers a program that cannot be started, a crash, a non-zero exit code and a run longer
// than ten minutes. Arguments go over as a list without a shell, so spaces in paths need no
// quoting.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Takes its own copy to sort, leaving the caller's list in order. Five values give index 2; an
// even count gives the upper of the two middle ones, and an empty list 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

template <typename F>
double seconds(F&& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

// 200 files of 20 albums, each the same 30 s MP3 at 128 kbps (the copy's cost is in the bytes).
bool makeCopySource(const QString& folder)
{
    QDir().mkpath(folder);
    // Kept beside the source folder and not in it, so neither cp nor the importer copies it as an
    // extra file.
    const QString one = QFileInfo(folder).path() + QStringLiteral("/one.mp3");
    // 30 s at 128 kbps is about 480 KB, so the 200 copies come to some 96 MB.
    if (!run(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "anoisesrc=duration=30:sample_rate=44100",
                                        "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", one}))
        return false;
    for (int i = 0; i < kFiles; ++i) {
        // File 57, for example, becomes Artist 1/Album 5/08 Track.mp3: 57 / 40 is 1, 57 / 10 is 5
        // and 57 % 10 + 1 is 8.
        const QString album = QStringLiteral("%1/Artist %2/Album %3").arg(folder).arg(i / 40).arg(i / 10);
        QDir().mkpath(album);
        if (!QFile::copy(one, QStringLiteral("%1/%2 Track.mp3").arg(album).arg(i % 10 + 1, 2, 10, QChar(u'0'))))
            return false;
    }
    return true;
}

void measureCopy(const QString& work)
{
    const QString source = work + QStringLiteral("/Source");
    if (!makeCopySource(source)) {
        std::fprintf(stderr, "making the copy source failed\n");
        return;
    }
    const LibraryImportSettings settings = LibraryImportSettings::make(true, false, false, {});
    QList<double> cp, importer;
    // Alternating rounds, each into a fresh folder, after one warm-up of each.
    for (int round = -1; round < kRounds; ++round) {
        // The warm-up writes to cp-0 and the counted rounds to cp-1 to cp-5. The target must not
        // exist yet: cp -r into an existing folder would put Source inside it and make a different
        // tree.
        const QString cpTarget = QStringLiteral("%1/cp-%2").arg(work).arg(round + 1);
        const QString importTarget = QStringLiteral("%1/import-%2").arg(work).arg(round + 1);
        // The time for cp includes starting its process, while the importer runs inside this one.
        const double c = seconds([&] { run(QStringLiteral("cp"), {"-r", source, cpTarget}); });
        const double i = seconds([&] { LibraryImporter::runImport(source, importTarget, settings, {}, {}); });
        // Deleted between the timings, so the cost is in neither figure and the disk holds at most
        // one pair of copies besides the source.
        QDir(cpTarget).removeRecursively();
        QDir(importTarget).removeRecursively();
        if (round < 0)
            continue;
        cp << c;
        importer << i;
    }
    // The ratio is cp's time over the importer's, so above 1 the importer is faster: 200 ms for cp
    // against 100 ms gives 2.00.
    std::printf("import_copy_200_files_ms: %.1f\ncp_r_200_files_ms: %.1f\nimport_copy_to_cp_ratio: %.2f\n",
                median(importer) * 1000, median(cp) * 1000, median(cp) / median(importer));
}

void measureReencode(const QString& work)
{
    const QString flac = work + QStringLiteral("/noise.flac");
    if (!run(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i",
                                        "anoisesrc=duration=60:sample_rate=44100:amplitude=0.5", "-ac", "2", "-c:a", "flac", flac})) {
        std::fprintf(stderr, "making the FLAC failed\n");
        return;
    }
    // The 256 goes with the 256k passed to ffmpeg below; change one without the other and the
    // ratio compares different work.
    const LibraryImportEncoderSettings aac{LibraryImportEncoderSettings::OutputFormat::aac,
                                           LibraryImportEncoderSettings::ChannelMode::source, 256, 0};
    QList<double> tool, ours;
    for (int round = -1; round < kRounds; ++round) {
        // Starting ffmpeg counts in its time. The -y lets each round overwrite tool.m4a instead of
        // stopping to ask.
        const double t = seconds([&] {
            run(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-threads", "1", "-i", flac, "-vn", "-c:a", "aac", "-b:a", "256k",
                                           work + QStringLiteral("/tool.m4a")});
        });
        const double o = seconds([&] { LibraryAudioExporter::exportAudio(flac, work + QStringLiteral("/ours.m4a"), aac); });
        if (round < 0)
            continue;
        tool << t;
        ours << o;
    }
    std::printf("reencode_60s_flac_ms: %.1f\nffmpeg_threads_1_60s_flac_ms: %.1f\nreencode_to_ffmpeg_ratio: %.2f\n",
                median(ours) * 1000, median(tool) * 1000, median(tool) / median(ours));
}

// Builds a real model over a temporary library, fills it with one artist, then removes that artist
// through the model's own calls while app records the longest stretch the main thread was held.
void measureRemoval(TimingApplication& app, const QString& work)
{
    InMemorySettingsStore settings;
    // Both the settings and the data root are replaced before the model is made, so that it opens
    // a library in the temporary folder and leaves the user's own alone.
    SettingsStore::setStandard(&settings);
    KavroAppStorage::setDataRootOverride(work + QStringLiteral("/support"));
    auto model = std::make_unique<LibraryModel>();
    model->bootstrapCore();
    if (!model->isLibraryCoreReady()) {
        std::fprintf(stderr, "the library did not open\n");
        return;
    }
    // One artist of 5,000 tracks on 250 albums, each a file in a linked folder.
    QDir().mkpath(work + QStringLiteral("/Music"));
    // Symbolic links in the temporary path are resolved first, so that the folder row, its access
    // token and the track paths all share one spelling even where the temporary folder is reached
    // through a link.
    const QString music = QFileInfo(work).canonicalFilePath() + QStringLiteral("/Music");
    LibraryRepository& repository = *model->repository();
    const qint64 folder = repository.insertLibraryFolder(music, FolderAccessToken::create(music).encoded(), QStringLiteral("Music"));
    // One write holds all 5,000 inserts, so they share a single commit. Track 45 becomes Album
    // 2/6.mp3: 45 / 20 is 2 and 45 % 20 + 1 is 6.
    model->db()->dbWriter->write([&](Connection& db) {
        for (int i = 0; i < kArtistTracks; ++i) {
            const QString album = QStringLiteral("Album %1").arg(i / 20);
            const QString path = QStringLiteral("%1/Big Artist/%2/%3.mp3").arg(music, album).arg(i % 20 + 1);
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            // Filler and not audio: the tags come from the record below, and the removal only
            // needs a file of some size to delete.
            file.write(QByteArray(4096, 'x'));
            TrackRecord record{.path = path, .title = QStringLiteral("Track %1").arg(i), .artist = QStringLiteral("Big Artist"),
                               .album = album, .trackNumber = i % 20 + 1, .libraryFolderId = folder};
            record.insert(db);
        }
        // The records were inserted directly, so their display artists and browse keys are made
        // here in bulk. The coverage cache is dropped after the commit and the model reloaded, so
        // that it knows the artist before the removal is asked for.
        LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
        LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
    });
    repository.invalidateBrowseForeignKeyCoverageCache();
    model->reloadBrowseMetadata(false);

    LibraryRemovalRequest request;
    double buildMs = 0;
    app.measuring = true;
    app.longestMs = 0;
    QElapsedTimer timer;
    timer.start();
    app.block([&] {
        request = model->buildRemovalRequest(LibraryRemovalRequest::Artist{{QStringLiteral("Big Artist"), kArtistTracks}});
    });
    buildMs = timer.nsecsElapsed() / 1e6;
    // Cleared again so that building the request, which has its own figure, does not count towards
    // the longest block of the removal.
    app.longestMs = 0;
    model->presentRemovalRequest(request);
    model->libraryRemovalCoordinator.setDeleteDeviceLocalFilesFromDisk(true);
    bool finished = false;
    std::optional<QString> failure;
    timer.restart();
    // The callback writes to locals of this function by reference, and the wait below ends when it
    // sets finished. The call can return before the removal is over, so the block alone is not the
    // whole time.
    app.block([&] {
        model->performLibraryRemoval(request, model->libraryRemovalCoordinator, [&](std::optional<QString> outcome) {
            failure = outcome;
            finished = true;
        });
    });
    // The loop keeps turning (and is timed event by event) until the removal and its refresh are over.
    BenchTiming::spinUntil([&] { return finished; }, 120000, 1);
    // The condition is always false, so this turns the loop for the full 300 ms to catch late
    // refresh work. That wait is part of totalMs, which therefore cannot fall below 300.
    BenchTiming::spinUntil([] { return false; }, 300, 1);
    const double totalMs = timer.nsecsElapsed() / 1e6;
    app.measuring = false;
    if (failure)
        std::fprintf(stderr, "removal failed: %s\n", qPrintable(*failure));
    const qint64 left = repository.tracksTableRowCount();
    // removal_files_left is a flag, not a count: 1 means the artist's folder still exists, even if
    // it is empty. A complete removal gives 0 there and 0 rows left.
    std::printf("removal_build_request_5000_ms: %.1f\nremoval_5000_tracks_with_files_ms: %.1f\n"
                "removal_main_thread_block_max_ms: %.2f\nremoval_rows_left: %lld\nremoval_files_left: %d\n",
                buildMs, totalMs, app.longestMs, qlonglong(left), QDir(music + QStringLiteral("/Big Artist")).exists() ? 1 : 0);
    // The model goes first, while its settings store and data root still stand. The global pointer
    // is then cleared before the local store it refers to goes out of scope.
    model.reset();
    SettingsStore::setStandard(nullptr);
    KavroAppStorage::setDataRootOverride({});
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    // Lets the run work without a display, yet keeps a platform chosen by the caller. It must come
    // before the application object, which reads the variable when it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication app(argc, argv);
    QTemporaryDir work;
    if (!work.isValid())
        return std::fprintf(stderr, "no temporary folder\n"), 1;
    // The three measurements share the folder but use different names in it. One that cannot make
    // its input reports to stderr and returns, so the others still run and the exit code stays 0.
    measureCopy(work.path());
    measureReencode(work.path());
    measureRemoval(app, work.path());
    return 0;
}
