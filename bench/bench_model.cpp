// Start-up of the library model over a seeded library: construction, opening the library and the
// browse reload, as kavro does when its window first shows.
//   bench_model [tracks]   (default 100000)
// Prints "startup_to_browse_ms: N" and "startup_peak_rss_mb: N". The start-up runs in a child process,
// so the peak memory is the start-up's own and not the seeding's. A second child shows the real main
// window (offscreen) over the same library and prints "startup_first_paint_ms" (show to the window's
// first paint; goal <= 100: the library opens after it) and "startup_first_paint_to_ready_ms" (to
// the end of the start-up task).
#include "LibraryCore/Support/ProcessStartup.h"
#include "BenchSeed.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Shell/MainWindow.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

using namespace kavro;

namespace {

int measureStartup(const QString& dataRoot)
{
    KavroAppStorage::setDataRootOverride(dataRoot);
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    QElapsedTimer timer;
    timer.start();
    LibraryModel model;
    model.bootstrapCore();
    model.loadBrowseContentFromDatabase();
    const double elapsedMs = timer.nsecsElapsed() / 1e6;
    if (model.lastError()) {
        std::fprintf(stderr, "start-up failed: %s\n", qPrintable(*model.lastError()));
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("browse_albums: %lld\nbrowse_artists: %lld\n", static_cast<long long>(model.albums().size()),
                static_cast<long long>(model.artists().size()));
    std::printf("startup_to_browse_ms: %.1f\n", elapsedMs);
    std::printf("startup_peak_rss_mb: %.1f\n", usage.ru_maxrss / 1024.0);
    return 0;
}

int measureFirstPaint(const QString& dataRoot)
{
    KavroAppStorage::setDataRootOverride(dataRoot);
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    OfflineOutput output;
    KavroApp kavro(output, Scheduler::main());
    QElapsedTimer timer;
    double firstPaintMs = -1;
    // The first paint of any widget of the main window, wherever the event goes.
    struct PaintWatch final : QObject {
        std::function<void(QObject*)> onPaint;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                onPaint(watched);
            return false;
        }
    } watch;
    watch.onPaint = [&](QObject* watched) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (firstPaintMs < 0 && widget && qobject_cast<MainWindow*>(widget->window()))
            firstPaintMs = timer.nsecsElapsed() / 1e6;
    };
    qApp->installEventFilter(&watch);
    bool ready = false;
    QObject::connect(&kavro, &KavroApp::startupFinished, [&] { ready = true; });
    timer.start();
    kavro.showMainWindow();
    // Where the time to the first paint goes: building the window, or after it.
    std::fprintf(stderr, "first paint: window built and shown at %.1f ms\n", timer.nsecsElapsed() / 1e6);
    QDeadlineTimer deadline(120000);
    while (!ready && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    const double readyMs = timer.nsecsElapsed() / 1e6;
    qApp->removeEventFilter(&watch);
    if (!ready || firstPaintMs < 0 || !kavro.library().isLibraryCoreReady()) {
        std::fprintf(stderr, "first paint: the window did not paint or the library did not open\n");
        return 1;
    }
    std::printf("startup_first_paint_ms: %.1f\n", firstPaintMs);
    std::printf("startup_first_paint_to_ready_ms: %.1f\n", readyMs);
    std::fflush(stdout);
    SettingsStore::setStandard(nullptr);
    return 0;
}

int runChild(const QString& mode, const QString& dataRoot)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {mode, dataRoot});
    child.waitForFinished(-1);
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    if (argc > 2 && QByteArray(argv[1]) == "--first-paint") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return measureFirstPaint(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "--startup")
        return measureStartup(QString::fromLocal8Bit(argv[2]));

    const int trackCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir root;
    KavroAppStorage::setDataRootOverride(root.path());
    {
        // An indexed library also has its browse keys and headliners built.
        const auto database = LibraryDatabase::open(KavroAppStorage::applicationSupportDirectory(true) + QStringLiteral("/library.sqlite"));
        database->dbWriter->write([&](Connection& db) {
            BenchSeed::seed(db, trackCount);
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        });
    }
    const int startup = runChild(QStringLiteral("--startup"), root.path());
    const int firstPaint = runChild(QStringLiteral("--first-paint"), root.path());
    return startup != 0 ? startup : firstPaint;
}
