// A paired device's shelf in the main window's root view, offscreen at 1280x800, over the device
// library benches' library (100,000 tracks, a device of about 4,000 with files on disk) and seven
// more paired devices:
//   bench_device_shelf [tracks]   (default 100000; pin it to two cores with taskset)
// "device_shelf_open_ms": a click on the device's sidebar row until the shelf has painted its
// albums (the store's reads, the tracks and the album rows; the median of five opens, each from
// Songs, the first printed apart as …_cold_ms); goal 300.
// "device_shelf_main_block_max_ms": the longest single event of the main thread over the opens (from
// the click until the shelf has painted and settled) and a reload of all eight devices' sidebar
// summaries; goal 16.
// "device_shelf_scroll_step_p95_ms": 300 wheel steps over the album grid, each until it painted;
// goal 16.
#include "BenchDeviceLibrary.h"
#include "BenchRootWindow.h"
#include "BenchTiming.h"
#include "KavroApp/Devices/DeviceLibraryShelfContent.h"
#include "KavroApp/Devices/DeviceLibraryShelfView.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Sidebar/SidebarDevicesSection.h"
#include "KavroApp/Sidebar/SidebarPanel.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/ProcessStartup.h"
#include "LibraryCore/Sync/HubListener.h"
#include "LibraryCore/Sync/KavroLANHubController.h"
#include "LibraryCore/Sync/SecretStore.h"

#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <cstdio>

using namespace kavro;
using Section = LibraryNavigation::Section;
using BenchTiming::median;
using BenchTiming::spinUntil;

namespace {

class TimingApplication final : public BenchTiming::TimingApplication {
public:
    using BenchTiming::TimingApplication::TimingApplication;
    QWidget* watched = nullptr;
    int paints = 0;

protected:
    void observe(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched && receiver->isWidgetType()
            && (receiver == watched || watched->isAncestorOf(static_cast<QWidget*>(receiver))))
            ++paints;
    }
};

const QString kDevice = QStringLiteral("0f8e6c1a-3b2d-4c5e-8f90-a1b2c3d4e5f6");

void drain()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void click(QWidget* widget)
{
    const QPointF at = QRectF(widget->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, {}, {});
    QCoreApplication::sendEvent(widget, &press);
    QCoreApplication::sendEvent(widget, &release);
}

double percentile95(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[std::min<qsizetype>(values.size() - 1, values.size() * 95 / 100)];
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
    KavroLANHubEnvironment hub;
    hub.secrets = std::make_shared<InMemorySecretStore>();
    hub.listenAddress = QHostAddress::LocalHost;
    hub.usbEnabled = false;
    {
        LibraryModel model(Scheduler::main(), hub);
        model.bootstrapCore();
        if (!model.isLibraryCoreReady())
            return std::fprintf(stderr, "the library did not open\n"), 1;
        const QSet<qint64> resolved = BenchDeviceLibrary::seedAssignedLibrary(model.db(), dir.filePath(QStringLiteral("music")), trackCount, kDevice);
        model.db()->dbWriter->write([](Connection& db) {
            for (int i = 1; i < 8; ++i)
                db.run("INSERT INTO music_index_paired_devices (device_id, device_name, platform, shared_secret, paired_at)"
                       " VALUES (?, ?, 'iOS', x'', '2024-05-01 12:00:00.000')",
                       QStringLiteral("7a1e2b3c-4d5e-4f60-8a7b-9c0d1e2f3a4%1").arg(i), QStringLiteral("Phone %1").arg(i));
        });
        model.setStartupPhase(LibraryModel::StartupPhase::ready);
        bool read = false;
        model.lanHub.reloadPairedDevices([&] { read = true; });
        if (!spinUntil([&] { return read && model.lanHub.pairedDevices().size() == 8; }))
            return std::fprintf(stderr, "the paired devices did not load\n"), 1;
        std::printf("device_tracks: %lld\n", static_cast<long long>(resolved.size()));

        // A returning user: the first launch's feature card, animating over the whole window, and
        // start-up's cover prefetch would be timed with the shelf.
        if (!BenchRootWindow::asReturningUser(model, settings))
            return std::fprintf(stderr, "the browse content never loaded\n"), 1;
        DefaultRootModelSources sources(model);
        BenchRootWindow::Window shown(model, settings, sources);
        shown.window.show();
        sources.selectSection(Section::albums);
        spinUntil([&] { return model.contentSection() == Section::albums; });
        drain();
        SidebarPanelColumn* sidebar = shown.root->sidebar();

        QList<double> opens;
        app.measuring = true;
        for (int run = 0; run < 6; ++run) {
            // From Songs, whose rows load no covers: the open does not share the cores with the
            // Albums grid's artwork. The way there is not timed (the Songs table's first paint is
            // the songs bench's).
            app.measuring = false;
            sources.selectSection(Section::songs);
            spinUntil([&] { return model.contentSection() == Section::songs; });
            drain();
            app.measuring = true;
            // Another device's shelf between runs, so each open reads its device again.
            model.setSelectedDeviceLibraryDeviceId(std::nullopt);
            SidebarDeviceLibraryDropRow* row = sidebar->deviceRow(kDevice);
            if (!row)
                return std::fprintf(stderr, "the device has no sidebar row\n"), 1;
            QElapsedTimer timer;
            timer.start();
            app.block([&] { click(row); });
            DeviceLibraryShelfView* shelf = nullptr;
            int paintsBefore = 0;
            double loadedMs = -1;
            const bool painted = spinUntil([&] {
                if (loadedMs < 0 && !model.deviceLibraryShelfLoading())
                    loadedMs = timer.nsecsElapsed() / 1e6;
                if (!shelf && (shelf = shown.window.findChild<DeviceLibraryShelfView*>())) {
                    app.watched = shelf->albumGrid()->viewport();
                    paintsBefore = app.paints;
                }
                return shelf && !model.deviceLibraryShelfLoading() && !shelf->albumGrid()->albums().isEmpty()
                       && app.paints > paintsBefore;
            });
            if (!painted)
                return std::fprintf(stderr, "the shelf never painted its albums\n"), 1;
            opens.append(timer.nsecsElapsed() / 1e6);
            std::fprintf(stderr, "open %d: the refresh landed at %.1f ms, painted at %.1f ms\n", run, loadedMs, opens.last());
            drain();
        }
        std::printf("device_shelf_open_cold_ms: %.2f\n", opens.takeFirst());
        std::printf("device_shelf_open_ms: %.2f\n", median(opens));

        // Every device's summary read again, as after a refresh: the rows ask, the pool answers.
        for (auto entry = model.deviceLibrarySidebarStatusCache.begin(); entry != model.deviceLibrarySidebarStatusCache.end(); ++entry)
            entry->at = -std::numeric_limits<double>::infinity();
        const unsigned revision = model.deviceLibrarySidebarRevision();
        model.setDeviceLibrarySidebarRevision(revision + 1);
        spinUntil([&] { return model.deviceLibrarySidebarStatusRefreshing.isEmpty(); });
        drain();
        std::printf("device_shelf_main_block_max_ms: %.2f\n", app.longestMs);
        std::fprintf(stderr, "longest block: %s\n", qPrintable(app.longestWhat));

        DeviceLibraryShelfView* shelf = shown.window.findChild<DeviceLibraryShelfView*>();
        QWidget* viewport = shelf->albumGrid()->viewport();
        app.watched = viewport;
        QList<double> steps;
        for (int step = 0; step < 300; ++step) {
            const int direction = (step / 60) % 2 == 0 ? -120 : 120;
            const QPointF at = QRectF(viewport->rect()).center();
            QWheelEvent wheel(at, viewport->mapToGlobal(at), {}, QPoint(0, direction), Qt::NoButton, {}, Qt::NoScrollPhase, false);
            const int before = app.paints;
            QElapsedTimer timer;
            timer.start();
            QCoreApplication::sendEvent(viewport, &wheel);
            spinUntil([&] { return app.paints > before; }, 2000, 0);
            steps.append(timer.nsecsElapsed() / 1e6);
        }
        std::printf("device_shelf_scroll_step_p95_ms: %.2f\n", percentile95(steps));
        app.measuring = false;
    }
    SettingsStore::setStandard(nullptr);
    return 0;
}
