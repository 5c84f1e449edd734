// Sidebar clicks in the main window's root view, offscreen at 1280x800 over a seeded library:
//   bench_sidebar [tracks]   (default 100000)
// Albums and Songs are visited once so both are warm, then the bench clicks between them through
// the root view's model sources (the sidebar's own path into the model's section switch) and prints
// "sidebar_highlight_ms" (a click until the sidebar column has painted its new highlight; goal 16),
// "warm_section_switch_ms" (a click on a warm section until the detail column has painted it; goal
// 16), each the median of the clicks with its worst case beside it (…_max_ms), and
// "main_thread_block_max_ms" (the longest single event the main thread handled, or click the bench
// made on it, over all the clicks and the turns after them; goal 16).
// "library_source_reload_ms": the Library section's content read again while it shows.
#include "LibraryCore/Support/ProcessStartup.h"
#include "BenchRootWindow.h"
#include "BenchSeed.h"
#include "BenchTiming.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Sidebar/SidebarPanel.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <optional>

using namespace kavro;
using Section = LibraryNavigation::Section;

using BenchTiming::median;
using BenchTiming::spinUntil;

namespace {

// The application, timing every event it hands out at the outermost level and counting the paints
// Also counts the paints of the sidebar and of the detail column.
class TimingApplication final : public BenchTiming::TimingApplication {
public:
    using BenchTiming::TimingApplication::TimingApplication;
    QWidget* sidebar = nullptr;
    QWidget* detail = nullptr;
    int sidebarPaints = 0;
    int detailPaints = 0;

protected:
    void observe(QObject* receiver, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !receiver->isWidgetType())
            return;
        auto* widget = static_cast<QWidget*>(receiver);
        if (sidebar && (widget == sidebar || sidebar->isAncestorOf(widget)))
            ++sidebarPaints;
        else if (detail && (widget == detail || detail->isAncestorOf(widget)))
            ++detailPaints;
    }
};

// Lets every turn the last step queued run (one-turn commits, their side effects, page loads).
void drain()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The hook for the Library section's source reload (entering Library with another source chosen,
// until the source surface has painted its albums, artists and first page). Not measured yet: the
// Library section has no source surface.
// The Library section on screen, then its content read again: the median of five warm reloads
// (the first, cold one printed apart). Its main-thread blocks count in the bench's maximum.
std::optional<double> measureLibrarySourceReload(TimingApplication& app, LibraryModel& model, RootModelSources& sources)
{
    app.block([&] { sources.selectSection(LibraryNavigation::Section::library); });
    if (!spinUntil([&] { return model.contentSection() == LibraryNavigation::Section::library && !model.sourceContentLoading(); }))
        return std::nullopt;
    QList<double> runs;
    for (int i = 0; i < 6; ++i) {
        QElapsedTimer timer;
        timer.start();
        app.block([&] { model.beginLibrarySourceReload(false); });
        if (!spinUntil([&] { return !model.sourceContentLoading(); }) || model.lastError())
            return std::nullopt;
        runs.append(timer.nsecsElapsed() / 1e6);
    }
    std::printf("library_source_reload_cold_ms: %.2f\n", runs.takeFirst());
    return median(runs);
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication app(argc, argv);
    const int trackCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    KavroAppStorage::setDataRootOverride(dir.path());
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    int status = 0;
    {
        LibraryModel model;
        model.bootstrapCore();
        if (!model.isLibraryCoreReady())
            return std::fprintf(stderr, "the library did not open\n"), 1;
        model.db()->dbWriter->write([&](Connection& db) {
            BenchSeed::seed(db, trackCount);
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        });
        model.setStartupPhase(LibraryModel::StartupPhase::ready);

        DefaultRootModelSources sources(model);
        BenchRootWindow::Window shown(model, settings, sources);
        RootView* root = shown.root;
        QMainWindow& window = shown.window;
        model.loadBrowseContentFromDatabase();
        window.show();
        app.sidebar = root->sidebar();
        app.detail = root->detailContent();
        std::printf("browse_albums: %lld\n", static_cast<long long>(model.albums().size()));

        // The first visits build both surfaces and load the first Songs page.
        for (const Section section : {Section::albums, Section::songs, Section::albums}) {
            sources.selectSection(section);
            if (!spinUntil([&] { return model.contentSection() == section; }))
                return std::fprintf(stderr, "%s never showed\n", qPrintable(toText(section))), 1;
            drain();
        }
        if (!spinUntil([&] { return !model.songsBrowse.isLoading() && !model.songsBrowse.tracks().isEmpty(); }))
            return std::fprintf(stderr, "the first Songs page did not arrive\n"), 1;
        drain();

        QList<double> highlight;
        QList<double> warmSwitch;
        app.measuring = true;
        for (int click = 0; click < 20; ++click) {
            const Section target = click % 2 == 0 ? Section::songs : Section::albums;
            const int sidebarBefore = app.sidebarPaints;
            const int detailBefore = app.detailPaints;
            QElapsedTimer timer;
            timer.start();
            app.block([&] { sources.selectSection(target); });
            std::optional<double> highlighted;
            std::optional<double> shown;
            const bool done = spinUntil([&] {
                if (!highlighted && app.sidebarPaints > sidebarBefore && root->sidebar()->snapshot().selectedSection == target)
                    highlighted = timer.nsecsElapsed() / 1e6;
                if (!shown && app.detailPaints > detailBefore && model.contentSection() == target)
                    shown = timer.nsecsElapsed() / 1e6;
                return highlighted && shown;
            });
            if (!done)
                return std::fprintf(stderr, "click %d on %s was not painted\n", click, qPrintable(toText(target))), 1;
            highlight.append(*highlighted);
            warmSwitch.append(*shown);
            drain();
        }
        app.measuring = false;

        std::printf("sidebar_highlight_ms: %.2f\n", median(highlight));
        std::printf("sidebar_highlight_max_ms: %.2f\n", *std::max_element(highlight.cbegin(), highlight.cend()));
        std::printf("warm_section_switch_ms: %.2f\n", median(warmSwitch));
        std::printf("warm_section_switch_max_ms: %.2f\n", *std::max_element(warmSwitch.cbegin(), warmSwitch.cend()));
        if (const auto reload = measureLibrarySourceReload(app, model, sources))
            std::printf("library_source_reload_ms: %.2f\n", *reload);
        else
            std::printf("library_source_reload_ms: failed\n"), status = 1;
        std::printf("main_thread_block_max_ms: %.2f\n", app.longestMs);
        app.sidebar = nullptr;
        app.detail = nullptr;
    }
    SettingsStore::setStandard(nullptr);
    return status;
}
