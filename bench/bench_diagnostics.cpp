// Crash diagnostics: the cost of one breadcrumb with a full trail, which every section switch pays
// on the main thread (the file write itself is on the store's writer thread), and a whole crash
// report export, which the user waits for behind a modal dialog. Prints "name: value" lines.
#include "LibraryCore/Support/ProcessStartup.h"
#include <algorithm>
#include <cstdio>
#include <vector>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "KavroApp/Diagnostics/CrashReportExporter.h"
#include "KavroApp/Diagnostics/RecentLogBuffer.h"
#include "KavroApp/Model/CrashDiagnostics.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Support/Clock.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "Playback/Audio/AudioDeviceCatalogue.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackEngine.h"

using namespace kavro;

// Fills one diagnostics store and uses it for both measurements: first single breadcrumb calls,
// then whole exports that read the same store through a set of sources. The trail, the log, the
// crash reports and the in-memory log lines are all in place before the first export is timed, so
// the five runs start from the same prepared input. Everything on disk lives under one temporary
// directory. An export that does not yield a zip ends the run with exit code 1.
int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    QApplication app(argc, argv);
    QTemporaryDir root;
    // The temporary directory is declared before the store, so it is destroyed after it and the
    // store's folder outlasts the store.
    CrashDiagnostics store(root.filePath(QStringLiteral("Diagnostics")), Clock::system());
    store.startSession(QStringLiteral("bench"));
    const QMap<QString, QString> details{{QStringLiteral("from"), QStringLiteral("albums")},
                                         {QStringLiteral("to"), QStringLiteral("songs")},
                                         {QStringLiteral("hadDrill"), QStringLiteral("false")}};
    // Untimed: without this fill the first samples would measure a trail that is still growing.
    for (int i = 0; i < CrashDiagnostics::maxBreadcrumbs; ++i)
        store.recordBreadcrumb(QStringLiteral("navigation.selectSection"), details);

    std::vector<double> samples;
    for (int i = 0; i < 1000; ++i) {
        QElapsedTimer timer;
        timer.start();
        store.recordBreadcrumb(QStringLiteral("navigation.selectSection"), details);
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(samples.begin(), samples.end());
    // Integer indices into the sorted samples: 1000 * 95 / 100 = 950, which leaves 49 slower
    // samples above it; the median takes index 500, the upper of the two middle values.
    std::printf("breadcrumb_record_p95_ms: %.3f\n", samples[samples.size() * 95 / 100]);
    std::printf("breadcrumb_record_median_ms: %.3f\n", samples[samples.size() / 2]);

    // The export: a full trail of 200, a persistent log of 999 lines, three crash reports of
    // 600 KB of stack-like text, zipped; the median of five.
    {
        // Opening write-only truncates whatever the file held. The enclosing block closes it,
        // which flushes the buffered lines to disk before an export reads them.
        QFile log(store.persistentLogPath());
        log.open(QIODevice::WriteOnly);
        for (int i = 0; i < 999; ++i)
            log.write(QStringLiteral("2026-12-18T12:00:00Z playback.itemFailed trackId=%1 file=Song %1.flac message=cannot open /home/user/Music/Song %1.flac\n")
                          .arg(i)
                          .toUtf8());
    }
    CrashReportSources sources;
    // The sources hold plain pointers to the store, the clock and the log buffer, so these must
    // outlive every export below.
    sources.diagnostics = &store;
    sources.crashReportsDirectory = root.filePath(QStringLiteral("Diagnostics/crash-reports"));
    sources.clock = &Clock::system();
    sources.temporaryDirectory = root.filePath(QStringLiteral("tmp"));
    RecentLogBuffer recent(Clock::system());
    for (int i = 0; i < 999; ++i)
        recent.append(QStringLiteral("kavro.playback"), QStringLiteral("queued track %1 from /home/user/Music").arg(i));
    sources.log = &recent;
    // QFile does not create missing parent directories, so this has to come before the reports are
    // opened.
    QDir().mkpath(sources.crashReportsDirectory);
    QDir().mkpath(sources.temporaryDirectory);
    // A fixed seed gives the same report text on every run, so the compression work stays
    // comparable.
    QRandomGenerator random(7);
    for (int report = 0; report < 3; ++report) {
        QByteArray text;
        // Stops at the first size of 599,800 or more; a line is well under 200 bytes, so the text
        // stays below 600,000 and the later cut removes nothing.
        while (text.size() < 600000 - 200)
            text += QStringLiteral("%1 /usr/lib/x86_64-linux-gnu/libQt6Core.so.6(+0x%2) [0x%3]\n")
                        .arg(text.size() % 97)
                        .arg(random.generate(), 0, 16)
                        .arg(random.generate64(), 0, 16)
                        .toUtf8();
        QFile file(QDir(sources.crashReportsDirectory).filePath(QStringLiteral("Kavro-2026121%1T120000Z.crash.txt").arg(report)));
        file.open(QIODevice::WriteOnly);
        file.write(text.left(600000));
    }
    LibraryModel library;
    library.setLibraryFolders({LibraryFolderRoot{.pathPrefix = QStringLiteral("/home/user/Music")}});
    OfflineOutput output;
    InMemorySettingsStore settings;
    FakeAudioDeviceCatalogue devices;
    PlaybackEngine playback(output, Scheduler::main(), settings, devices);
    std::vector<double> exports;
    for (int run = 0; run < 5; ++run) {
        // A new name per run, so no export meets the archive of the run before.
        const QString destination = root.filePath(QStringLiteral("report-%1.zip").arg(run));
        QElapsedTimer timer;
        timer.start();
        const CrashReportExportResult result = CrashReportExporter::exportReport(destination, library, playback, {}, sources);
        exports.push_back(timer.nsecsElapsed() / 1e6);
        if (result.kind != CrashReportExportResult::Kind::zip) {
            std::fprintf(stderr, "the export fell back to a folder\n");
            return 1;
        }
    }
    std::sort(exports.begin(), exports.end());
    // Five sorted times: index 5 / 2 = 2 is the middle one.
    std::printf("crash_export_ms: %.1f\n", exports[exports.size() / 2]);
    return 0;
}
