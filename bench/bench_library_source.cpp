// The Library section's source reload over a seeded library, as the app runs it: the deferred
// reload reads the albums, artists and first page on the model's worker and applies them on the
// main thread, with the source surface shown offscreen at 1280x800.
//   bench_library_source [tracks]   (default 100000)
// Prints "library_source_reload_ms" (the median of five reloads of all libraries, from the request to
// the applied content; goal 300), "library_source_reload_cold_ms" (the first one) and
// "main_thread_block_max_ms" (the longest single event the main thread handled, or call the bench
// made on it, during the reloads; goal 16). KAVRO_BENCH_LIBRARY_SOURCE_INLINE=1 reads on the main
// thread instead, for comparison with a synchronous reload.
#include "BenchSeed.h"
#include "KavroApp/LibrarySource/LibrarySourceView.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/Scheduler.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace kavro;

namespace {

// The application, timing every event it hands out at the outermost level.
class TimingApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (depth > 0)
            return QApplication::notify(receiver, event);
        ++depth;
        QElapsedTimer timer;
        timer.start();
        const bool handled = QApplication::notify(receiver, event);
        if (measuring)
            longestMs = std::max(longestMs, timer.nsecsElapsed() / 1e6);
        --depth;
        return handled;
    }
    template <typename Call>
    void block(Call&& call)
    {
        ++depth;
        QElapsedTimer timer;
        timer.start();
        call();
        if (measuring)
            longestMs = std::max(longestMs, timer.nsecsElapsed() / 1e6);
        --depth;
    }
    int depth = 0;
    bool measuring = false;
    double longestMs = 0;
};

bool spinUntil(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication app(argc, argv);
    const int trackCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    QTemporaryDir root;
    KavroAppStorage::setDataRootOverride(root.path());
    LibraryModel model;
    model.bootstrapCore();
    if (!model.isLibraryCoreReady())
        return std::fprintf(stderr, "the library did not open\n"), 1;
    model.db()->dbWriter->write([&](Connection& db) {
        BenchSeed::seed(db, trackCount);
        LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
        LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
    });

    if (qEnvironmentVariable("KAVRO_BENCH_LIBRARY_SOURCE_INLINE") == u"1")
        model.setLibrarySourceReadRunnerForTesting([](std::function<void()> read) { read(); });
    model.setContentSection(LibraryNavigation::Section::library);
    model.navigation.setSection(LibraryNavigation::Section::library);
    LibrarySourceView view(model, Scheduler::main());
    view.resize(1280, 800);
    view.show();
    QCoreApplication::processEvents();

    QList<double> runs;
    app.measuring = true;
    for (int i = 0; i < 6; ++i) {
        QElapsedTimer timer;
        timer.start();
        app.block([&] { model.beginLibrarySourceReload(false); });
        if (!spinUntil([&] { return !model.sourceContentLoading(); }))
            return std::fprintf(stderr, "the reload did not finish\n"), 1;
        runs.append(timer.nsecsElapsed() / 1e6);
        if (model.lastError())
            return std::fprintf(stderr, "the reload failed: %s\n", qPrintable(*model.lastError())), 1;
    }
    app.measuring = false;
    if (model.sourceTrackTotalCount() != trackCount)
        return std::fprintf(stderr, "loaded %d tracks, not %d\n", model.sourceTrackTotalCount(), trackCount), 1;
    const double cold = runs.takeFirst();
    std::sort(runs.begin(), runs.end());
    std::printf("library_source_albums: %lld\n", static_cast<long long>(model.sourceAlbums().size()));
    std::printf("library_source_artists: %lld\n", static_cast<long long>(model.sourceArtists().size()));
    std::printf("library_source_reload_cold_ms: %.2f\n", cold);
    std::printf("library_source_reload_ms: %.2f\n", runs[runs.size() / 2]);
    std::printf("main_thread_block_max_ms: %.2f\n", app.longestMs);
    SettingsStore::setStandard(nullptr);
    return 0;
}
