// Background track analysis over a seeded library of 100,000 tracks, the last ones pending on a
// 180 s FLAC made with ffmpeg, with the main window's root view shown offscreen at 1280x800 (the
// progress panel on screen over the section start-up opens) while the drain runs as the model
// runs it. Pin it to two cores.
//   taskset -c 0,1 bench_analysis [tracks] [pending]   (defaults 100000 and 24)
// Prints:
//   "analysis_tracks_per_s": pending tracks over the time from startDrain to the drain's end
//     (goal >= 4: 10,000 tracks in under 45 minutes);
//   "analysis_main_thread_block_max_ms": the longest the main thread was busy during the drain,
//     the recounts and reports included (goal <= 16, one frame);
//   "analysis_cancel_to_idle_ms": from Cancel, pressed once some tracks are done, to the last
//     running job's return (goal <= 100).
#include "BenchRootWindow.h"
#include "BenchSeed.h"
#include "BenchTiming.h"
#include "KavroApp/Model/FeatureSpotlightPreferences.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/AnalysisWorker/TrackAnalysisWorker.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/ProcessStartup.h"

#include <algorithm>
#include <cstdio>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace kavro;
using namespace BenchTiming;

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication app(argc, argv);
    const int trackCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int pending = argc > 2 ? std::atoi(argv[2]) : 24;

    QTemporaryDir root;
    const QString audio = root.filePath(QStringLiteral("track.flac"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("aevalsrc='0.6*sin(2*PI*1000*t)*exp(-20*mod(t\\,60/128))+0.05*(2*random(0)-1)':s=44100:c=stereo:d=180"),
                  QStringLiteral("-c:a"), QStringLiteral("flac"), audio});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return std::fprintf(stderr, "ffmpeg could not make the audio file\n"), 1;

    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    KavroAppStorage::setDataRootOverride(root.path());
    LibraryModel model;
    model.bootstrapCore();
    if (!model.isLibraryCoreReady())
        return std::fprintf(stderr, "the library did not open\n"), 1;
    // Every track analysed but the last ones, which point at the real file.
    const auto requeue = [&] {
        model.db()->dbWriter->write([&](Connection& db) {
            db.run(QStringLiteral("UPDATE track_analysis SET status = 'pending' WHERE track_id IN"
                                  " (SELECT id FROM tracks ORDER BY id DESC LIMIT ?)"),
                   qint64(pending));
        });
    };
    model.db()->dbWriter->write([&](Connection& db) {
        BenchSeed::seed(db, trackCount);
        LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
        LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        db.execute(QStringLiteral("INSERT OR REPLACE INTO track_analysis (track_id, bpm_analyzed, analysis_mood, status,"
                                  " file_fingerprint, analysis_version) SELECT id, 120, 'party', 'complete', '', 7 FROM tracks"));
    });
    // A link to the one file for every pending track (paths are unique).
    const QList<qint64> ids = model.db()->dbWriter->read([&](Connection& db) {
        CachedStatement s = db.cached(QStringLiteral("SELECT id FROM tracks ORDER BY id DESC LIMIT ?"));
        s->bindValues({DatabaseValue(qint64(pending))});
        QList<qint64> found;
        while (s->step())
            found.append(s->columnInt64(0));
        return found;
    });
    model.db()->dbWriter->write([&](Connection& db) {
        for (qint64 id : ids) {
            const QString link = root.filePath(QStringLiteral("track-%1.flac").arg(id));
            QFile::link(audio, link);
            db.run(QStringLiteral("UPDATE tracks SET path = ? WHERE id = ?"), link, id);
        }
    });
    requeue();
    model.repository()->invalidateBrowseForeignKeyCoverageCache();

    FeatureSpotlightPreferences::markSeen(FeatureSpotlightID::trackAnalysis, settings);
    DefaultRootModelSources sources(model);
    BenchRootWindow::Window shown(model, settings, sources);
    shown.window.show();
    // The content loaded as start-up loads it: a bare metadata reload leaves the window on its
    // boot skeleton, whose breathing then repaints under the drain the whole time.
    if (!BenchRootWindow::asReturningUser(model, settings))
        return std::fprintf(stderr, "the library's browse content never loaded\n"), 1;
    model.setStartupPhase(LibraryModel::StartupPhase::ready);
    spinUntil([] { return false; }, 300, 5);

    TrackAnalysisCoordinator& analysis = model.trackAnalysis;
    app.longestMs = 0;
    app.measuring = true;
    QElapsedTimer drain;
    drain.start();
    app.block([&] { analysis.startDrain(); });
    // The drain is waited for as the window's own loop waits, asleep between events: a spinning
    // main thread would hold one of the two cores from the analysis it times. Its start and end
    // arrive as events, so the wake-up tick is coarse: one every millisecond cost the drain too.
    waitUntil([&] { return analysis.isAnalyzing(); }, 60000, 50);
    if (!waitUntil([&] { return !analysis.isAnalyzing(); }, 3600000, 50))
        return std::fprintf(stderr, "the drain never ended\n"), 1;
    const double seconds = drain.nsecsElapsed() / 1e9;
    app.measuring = false;
    const QString stored = model.db()->dbWriter->read([](Connection& db) {
        CachedStatement s = db.cached(QStringLiteral("SELECT COUNT(*) FROM track_analysis WHERE status = 'complete'"));
        return s->step() ? QString::number(s->columnInt64(0)) : QString();
    });

    // Cancel once a few tracks are done. Each report is seen as it comes: a spin can wake after the
    // last report and the drain's end together, the progress cleared again.
    int seenCompleted = 0;
    const QMetaObject::Connection reports = QObject::connect(&analysis, &TrackAnalysisCoordinator::progressChanged, [&] {
        seenCompleted = std::max(seenCompleted, int(analysis.progress().completed));
    });
    requeue();
    analysis.startDrain();
    spinUntil([&] { return seenCompleted >= 3; }, 600000);
    QObject::disconnect(reports);
    if (!analysis.isAnalyzing())
        std::fprintf(stderr, "the drain ended before Cancel: the cancel figure times an idle coordinator\n");
    QElapsedTimer cancel;
    cancel.start();
    analysis.requestCancellation();
    const std::shared_ptr<TrackAnalysisWorker> worker = analysis.worker();
    while (!worker->waitForJobs(1)) {
    }
    const double cancelMs = cancel.nsecsElapsed() / 1e6;
    analysis.waitForSessionThread(10000);

    std::printf("tracks: %d\npending: %d\ncomplete_after_drain: %s\njob_threads: %d\n", trackCount, pending, qPrintable(stored),
                TrackAnalysisWorker::defaultJobThreads());
    std::printf("analysis_seconds: %.2f\n", seconds);
    std::printf("analysis_tracks_per_s: %.2f\n", pending / seconds);
    std::printf("analysis_main_thread_block_max_ms: %.2f\n", app.longestMs);
    std::printf("analysis_main_thread_block_max_what: %s\n", qPrintable(app.longestWhat));
    std::printf("analysis_cancel_to_idle_ms: %.2f\n", cancelMs);
    return 0;
}
