// Times the album grid's list work over generated albums: a change of the model's album list
// filtered, sorted and presented, the tile captions of the whole list, and the paint of one tile
// (cover, captions and a playing tile's bars) in microseconds.
//   bench_grid [albums]   (default 8000)
// Then the grid view at 1920 wide with every cover in memory: the first painted frame from the album
// list, one viewport paint, 300 wheel steps each with its layout and paint, a rubber band dragged
// over the grid ("grid_marquee_step_p95_ms", goal <= 8: each move with the window's paint of the
// region the view asked for, through its backing store), and whole-list changes
// to the frame that shows them: "grid_whole_list_change_ms" (a new sort; goal <= 16, one frame) and
// "grid_new_library_change_ms" (every album new). A long list is ordered on a worker, so each is the
// longest block the main thread spends on it: the pick with the window's paint after it, or the
// landing of the new order with the window's paint that shows it (both through the backing store,
// as the marquee's); "grid_whole_list_change_landed_ms" is the wall time from the pick until that
// frame.
// "grid_year_layout_<albums>_ms": a year sort's sections and sectioned rows at 1920 wide, the work a
// year-sorted list change adds to its frame (goal <= 4 of its 16 ms).
// Then a window drag: the grid beside a 230 pt sidebar in a 1280 wide window dragged to 1920 in 300
// frames, each with the grid's live commit, layout and paint: "grid_live_resize_step_p95_ms" (goal
// <= 16, one frame).
// Prints one "name: value" line per figure (the median of several runs).
#include "LibraryCore/Support/ProcessStartup.h"
#include "KavroApp/AlbumGrid/AlbumGridYearSections.h"
#include "KavroApp/AlbumGrid/AlbumGridCell.h"
#include "KavroApp/AlbumGrid/AlbumGridState.h"
#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Chrome/OverlayScrollbarStyle.h"
#include "KavroApp/Artwork/ArtworkBrowseLoader.h"
#include "KavroApp/Artwork/BrowseArtworkSource.h"
#include "KavroApp/AlbumGrid/AlbumGridTilePresentation.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"
#include "KavroTheme/ThemeTokens.h"

#include <QImage>
#include <QPainter>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <QSplitter>
#include <QPainter>
#include <QScrollBar>
#include <QPaintEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <vector>

using namespace kavro;

namespace {

constexpr int runs = 7;

// Mixed-case titles and artists with accents, Various Artists compilations and genres with spaces.
QList<AlbumSummary> generatedAlbums(int count, int variant)
{
    static const QStringList words{QStringLiteral("Night"), QStringLiteral("été"), QStringLiteral("Blue"),
                                   QStringLiteral("the"),   QStringLiteral("Ümlaut"), QStringLiteral("river"),
                                   QStringLiteral("Zero"),  QStringLiteral("àla"),  QStringLiteral("Echo")};
    std::mt19937 random(42);
    QList<AlbumSummary> albums;
    albums.reserve(count);
    for (int i = 0; i < count; ++i) {
        AlbumSummary a;
        a.album = words[random() % words.size()] + u' ' + words[random() % words.size()] + u' ' + QString::number(i);
        a.artist = i % 40 == 0 ? QStringLiteral("Various Artists")
                               : words[random() % words.size()] + QStringLiteral(" Band ") + QString::number(i % 900);
        if (i == count / 2)
            a.album += QString::number(variant); // the change that makes a new list
        a.albumKey = ArtworkKey::storageKey(a.artist, a.album);
        a.trackCount = 1 + qint64(random() % 20);
        a.playCount = qint64(random() % 100);
        a.maxTrackId = i * 12;
        if (i % 7 != 0)
            a.year = 1960 + qint64(random() % 60);
        if (i % 3 != 0)
            a.representativeGenre = QStringLiteral("  Genre %1 ").arg(i % 30);
        if (i % 40 == 0)
            a.representativeCompiledBy = QStringLiteral("Compiler %1").arg(i);
        albums.append(a);
    }
    return albums;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Waits for the grid's order to come back from its worker and hands it to the grid; the time the
// landing took on the main thread. Only the landing is delivered: the frame is the bench's to paint.
double awaitOrder(AlbumGridState& state)
{
    const QDeadlineTimer deadline(10000);
    double landing = 0;
    QElapsedTimer timer;
    while (state.orderBuildsInFlight() > 0) {
        if (deadline.hasExpired())
            std::abort();
        timer.start();
        // Work done on a pool lands through a call queued on the application object.
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        QCoreApplication::sendPostedEvents(&state, QEvent::MetaCall);
        landing = std::max(landing, timer.nsecsElapsed() / 1e6);
        if (state.orderBuildsInFlight() > 0)
            QThread::usleep(200);
    }
    return landing;
}

// A new album list published by the model: the grid filters, sorts and presents it.
double gridFilterSortMs(int count)
{
    ManualScheduler scheduler;
    InMemorySettingsStore settings;
    LibraryModel model(scheduler);
    AlbumGridState state(model, settings, scheduler);
    QList<double> times;
    for (int run = 0; run < runs; ++run) {
        const QList<AlbumSummary> albums = generatedAlbums(count, run);
        QElapsedTimer timer;
        timer.start();
        model.setAlbums(albums);
        awaitOrder(state); // a long list's order lands from a worker
        times.append(double(timer.nsecsElapsed()) / 1e6);
        if (state.gridAlbums().size() != count)
            std::abort();
    }
    return median(times);
}

double gridPresentationsMs(int count)
{
    const QList<AlbumSummary> albums = generatedAlbums(count, 0);
    QList<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const auto map = AlbumGridTilePresentation::buildMap(albums, run % 2 == 1);
        times.append(double(timer.nsecsElapsed()) / 1e6);
        if (map.size() != count)
            std::abort();
    }
    return median(times);
}

// Every album's cover already decoded in memory.
class MemoryArtworkSource final : public BrowseArtworkSource {
public:
    MemoryArtworkSource()
    {
        m_image = QImage(320, 320, QImage::Format_RGB32);
        QPainter painter(&m_image);
        painter.fillRect(m_image.rect(), QColor(70, 110, 160));
        painter.fillRect(QRect(40, 40, 240, 240), QColor(220, 180, 90));
    }
    std::optional<QImage> cachedArtworkImageIfReady(const QString&) const override { return m_image; }
    std::optional<QImage> cachedPreviewImageIfReady(const QString&) const override { return m_image; }
    std::optional<QImage> cachedArtworkImage(const QString&) const override { return m_image; }
    std::optional<QImage> cachedPreviewImage(const QString&) const override { return m_image; }
    bool ensureCached(const ArtworkKey&, const QString&, const QString&) override { return true; }

private:
    QImage m_image;
};

struct ViewFigures {
    double wholeListChangeMs = 0; // a new sort of the whole list: the longest main-thread block to its frame
    double wholeListLandedMs = 0; // the same, wall time until the new order is painted
    double newLibraryMs = 0;      // a list of all-new albums: the longest main-thread block to its frame
    double firstFrameMs = 0;
    double paintMs = 0;
    double stepP95Ms = 0;
    double stepMaxMs = 0;
    double marqueeStepP95Ms = 0;
};

void paintViewport(AlbumGridView& view, QImage& frame)
{
    view.viewport()->render(&frame);
}

// Paints what the view asked to be painted, as the window does on its next frame: the update
// request runs the backing store's sync, which sends the viewport a paint event for its dirty
// region only. The number of viewport pixels painted is added to paintedPixels.
class ViewportPaintCounter final : public QObject {
public:
    explicit ViewportPaintCounter(QWidget* viewport) : m_viewport(viewport) { viewport->installEventFilter(this); }
    ~ViewportPaintCounter() override { m_viewport->removeEventFilter(this); }
    qint64 paintedPixels = 0;
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_viewport && event->type() == QEvent::Paint) {
            ++paints;
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                paintedPixels += qint64(rect.width()) * rect.height();
        }
        return false;
    }

private:
    QWidget* m_viewport;
};

void paintRequested(AlbumGridView& view)
{
    QCoreApplication::sendPostedEvents(view.window(), QEvent::UpdateRequest);
}

// What the event loop runs after a frame, before the next input: the view's queued calls (the
// smooth cover scales a paint asked for), untimed as the frame is out by then.
void afterFrame(AlbumGridView& view)
{
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(&view, QEvent::MetaCall);
}

// A rubber band dragged from the top-left background down and across the grid, 300 moves each with
// its hit test over the laid-out rows, the selection written and the window's paint of what the
// view asked for.
double marqueeStepP95Ms(AlbumGridView& view)
{
    view.verticalScrollBar()->setValue(0);
    QWidget* viewport = view.viewport();
    const auto send = [viewport](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    };
    const QPointF start(8, 8);
    paintRequested(view); // what earlier steps left to paint is not the marquee's
    ViewportPaintCounter counter(viewport);
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    std::vector<double> steps;
    QElapsedTimer timer;
    for (int i = 1; i <= 300; ++i) {
        // Out of the auto-scroll bands, over ever more rows and columns.
        const QPointF at(start.x() + i * 6, start.y() + i * 3.2);
        timer.restart();
        send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        paintRequested(view);
        steps.push_back(timer.nsecsElapsed() / 1e6);
        afterFrame(view);
    }
    if (counter.paints < 100)
        std::abort(); // the window painted nothing: the figure would time no paint
    send(QEvent::MouseButtonRelease, QPointF(start.x() + 1800, start.y() + 960), Qt::LeftButton, Qt::NoButton);
    paintRequested(view);
    if (std::getenv("KAVRO_BENCH_GRID_PAINTED"))
        std::fprintf(stderr, "marquee: %d paints, %.1f viewports painted\n", counter.paints,
                     double(counter.paintedPixels) / (double(viewport->width()) * viewport->height()));
    std::sort(steps.begin(), steps.end());
    return steps[size_t(steps.size() * 95 / 100)];
}

ViewFigures gridViewFigures(int count)
{
    ManualScheduler scheduler;
    InMemorySettingsStore settings;
    auto source = std::make_shared<MemoryArtworkSource>();
    ArtworkBrowseLoader loader({[source]() -> std::shared_ptr<BrowseArtworkSource> { return source; }}, nullptr,
                               &scheduler);
    LibraryModel model(scheduler);
    const QList<AlbumSummary> albums = generatedAlbums(count, 0);
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent); // a window's backing store is in memory before the albums arrive
    ViewFigures figures;

    // The window's chrome has drawn text before the albums arrive: the font files are open by then.
    {
        QPainter painter(&frame);
        QFont font = QApplication::font();
        painter.setFont(font);
        painter.drawText(QPointF(10, 20), QStringLiteral("Albums"));
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QPointF(10, 40), QStringLiteral("Library"));
    }

    QElapsedTimer timer;
    timer.start();
    model.setAlbums(albums);
    AlbumGridView::Services services;
    services.model = &model;
    services.settings = &settings;
    services.scheduler = &scheduler;
    services.artworkLoader = &loader;
    services.layoutEnvironment.authoritySample = [](double m) {
        return AlbumGridViewportWidthAuthority::Sample{.paneWidth = m, .visibleDetailWidth = m};
    };
    services.layoutEnvironment.hostWindowFrameWidth = [] { return 0.0; };
    services.layoutEnvironment.sidebarColumnWidth = [] { return std::optional<double>(); };
    AlbumGridView view(std::move(services));
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(1920, 1080);
    view.show();
    awaitOrder(view.state());
    paintViewport(view, frame);
    figures.firstFrameMs = timer.nsecsElapsed() / 1e6;
    afterFrame(view);

    QList<double> paints;
    for (int i = 0; i < runs * 3; ++i) {
        timer.restart();
        paintViewport(view, frame);
        paints.append(timer.nsecsElapsed() / 1e6);
        afterFrame(view);
    }
    figures.paintMs = median(paints);

    std::vector<double> steps;
    for (int i = 0; i < 300; ++i) {
        const QPointF at(960, 540);
        QWheelEvent wheel(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        timer.restart();
        QCoreApplication::sendEvent(view.viewport(), &wheel);
        paintViewport(view, frame);
        steps.push_back(timer.nsecsElapsed() / 1e6);
        afterFrame(view);
        scheduler.advance(0.02);
    }
    std::sort(steps.begin(), steps.end());
    figures.stepP95Ms = steps[size_t(steps.size() * 95 / 100)];
    figures.stepMaxMs = steps.back();
    figures.marqueeStepP95Ms = marqueeStepP95Ms(view);

    // Whole-list changes on the main thread, each to its first frame: the sort picked in the toolbar
    // (a key not used before in the run, so no cached order answers it), and a new library.
    const AlbumBrowseSortKey sorts[] = {AlbumBrowseSortKey::albumTitle,      AlbumBrowseSortKey::yearDescending,
                                        AlbumBrowseSortKey::mostPlayed,      AlbumBrowseSortKey::recentlyAdded,
                                        AlbumBrowseSortKey::trackCountAscending, AlbumBrowseSortKey::artistAlbumDescending,
                                        AlbumBrowseSortKey::albumTitleDescending};
    // Each the pick or new list with its frame, then the landing of its order with the frame that
    // shows it: the longer of the two blocks.
    // Each frame is the window's paint of what the view asked for: the pick itself dirties nothing
    // of the grid (its old list stays until the new order lands), the landing all of it.
    const auto changeBlockMs = [&](const std::function<void()>& change, double* landedMs) {
        paintRequested(view); // the scroll back to the top is not the change's
        QElapsedTimer wall;
        wall.start();
        timer.restart();
        change();
        paintRequested(view);
        const double pick = timer.nsecsElapsed() / 1e6;
        const double landing = awaitOrder(view.state());
        ViewportPaintCounter counter(view.viewport());
        timer.restart();
        paintRequested(view);
        const double shown = landing + timer.nsecsElapsed() / 1e6;
        afterFrame(view);
        if (counter.paintedPixels < qint64(view.viewport()->width()) * view.viewport()->height())
            std::abort(); // the landed list was not painted whole: the figure would miss its frame
        if (landedMs)
            *landedMs = wall.nsecsElapsed() / 1e6;
        return std::max(pick, shown);
    };
    QList<double> sortChanges;
    QList<double> sortLandings;
    for (const AlbumBrowseSortKey key : sorts) {
        view.verticalScrollBar()->setValue(0);
        double landed = 0;
        sortChanges.append(changeBlockMs([&] { view.state().setAlbumSortRaw(toText(key)); }, &landed));
        sortLandings.append(landed);
        if (view.state().gridSortKey() != key)
            std::abort(); // the new order never landed
    }
    figures.wholeListChangeMs = median(sortChanges);
    figures.wholeListLandedMs = median(sortLandings);
    QList<double> libraries;
    for (int run = 0; run < runs; ++run) {
        QList<AlbumSummary> next = generatedAlbums(count, 100 + run);
        for (AlbumSummary& album : next) { // every album new
            album.album += QStringLiteral(" #%1").arg(run);
            album.albumKey = ArtworkKey::storageKey(album.artist, album.album);
        }
        libraries.append(changeBlockMs([&] { model.setAlbums(next); }, nullptr));
    }
    figures.newLibraryMs = median(libraries);
    return figures;
}

// The main window's shape: a 230 pt sidebar beside the grid, every cover in memory. The window is
// dragged from 1280 to 1920 wide, one width per frame, while the live-resize gate is up. A step is the
// grid's share of the frame: the frame notification (the live commit), the detail column and grid
// resizing to the new width, and the grid's paint. The window system's own work on its backing store
// is left out: it stands in a fixed 1920 wide host, and a hidden stand-in takes the frame's width.
double gridLiveResizeStepP95Ms(int count)
{
    OverlayScrollbarStyle::install(); // the application's bars: the grid spans the detail column
    ManualScheduler scheduler;
    BrowseWindowLiveResizeGate::setSchedulerForTesting(&scheduler);
    InMemorySettingsStore settings;
    auto source = std::make_shared<MemoryArtworkSource>();
    ArtworkBrowseLoader loader({[source]() -> std::shared_ptr<BrowseArtworkSource> { return source; }}, nullptr,
                               &scheduler);
    LibraryModel model(scheduler);
    model.setAlbums(generatedAlbums(count, 0));
    QWidget frameWindow; // never shown: only its width is read
    frameWindow.resize(1280, 800);
    QWidget host;
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.resize(1920, 800);
    auto* split = new QSplitter(Qt::Horizontal, &host);
    split->setHandleWidth(0);
    auto* sidebar = new QWidget;
    sidebar->setFixedWidth(230);
    split->addWidget(sidebar);
    AlbumGridView::Services services;
    services.model = &model;
    services.settings = &settings;
    services.scheduler = &scheduler;
    services.artworkLoader = &loader;
    services.layoutEnvironment.hostWindow = [&frameWindow] { return &frameWindow; };
    auto* view = new AlbumGridView(std::move(services));
    split->addWidget(view);
    split->setGeometry(0, 0, 1280, 800);
    host.show();
    QCoreApplication::processEvents();
    awaitOrder(view->state());
    scheduler.advance(1);
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    view->viewport()->render(&frame);

    BrowseWindowLiveResizeGate::beginLiveResize(false, &frameWindow);
    std::vector<double> steps;
    QElapsedTimer timer;
    ViewportPaintCounter painted(view->viewport());
    for (int i = 1; i <= 300; ++i) {
        const int width = 1280 + (640 * i + 150) / 300;
        timer.restart();
        frameWindow.resize(width, 800);
        Q_EMIT BrowseWindowLiveResizeGate::notifier().frameResized(&frameWindow);
        split->setGeometry(0, 0, width, 800);
        const int paintsBefore = painted.paints;
        QCoreApplication::processEvents();
        // One paint a frame, as the window gives it: the backing store's, or ours when none came.
        if (painted.paints == paintsBefore)
            view->viewport()->render(&frame);
        steps.push_back(timer.nsecsElapsed() / 1e6);
        scheduler.advance(0.016);
    }
    BrowseWindowLiveResizeGate::endLiveResize();
    scheduler.advance(1);
    BrowseWindowLiveResizeGate::setSchedulerForTesting(nullptr);
    if (view->viewportLayout().viewportWidth != 1920 - 230)
        std::abort(); // the drag did not reach the grid
    std::sort(steps.begin(), steps.end());
    return steps[size_t(steps.size() * 95 / 100)];
}

// One tile painted into a screen-sized image, as the grid paints 60 of them per frame: half plain,
// half hovered, bulk-selected and playing, so every layer counts.
double tilePaintUs()
{
    ManualScheduler scheduler;
    ThemeTokens tokens;
    tokens.foreground = Qt::white;
    tokens.muted = Qt::gray;
    tokens.accent = QColor(0x3b, 0x82, 0xf6);
    const QList<AlbumSummary> albums = generatedAlbums(60, 0);
    std::vector<std::unique_ptr<AlbumGridCell>> cells;
    for (int i = 0; i < albums.size(); ++i) {
        AlbumGridCell::Inputs in;
        in.album = albums[i];
        in.presentation = AlbumGridTilePresentation::build(albums[i], false);
        in.tileSize = 160;
        in.isBulkSelected = i % 2 == 1;
        in.isNowPlayingAlbum = i % 4 == 3;
        in.isTransportPlaying = true;
        cells.push_back(std::make_unique<AlbumGridCell>(in, AlbumGridCell::Actions{}, nullptr, nullptr, &scheduler));
        if (i % 4 == 1)
            cells.back()->pointerMoved({80, 40});
    }
    QImage canvas(1280, 800, QImage::Format_ARGB32_Premultiplied);
    QList<double> times;
    for (int run = 0; run < runs + 2; ++run) {
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        QElapsedTimer timer;
        timer.start();
        for (size_t i = 0; i < cells.size(); ++i)
            cells[i]->paint(painter, QRectF(double(i % 6) * 180, double(i / 6 % 3) * 220, 160, 211), tokens, run * 0.016);
        if (run >= 2) // the first frames fill the shadow and caption caches
            times.append(double(timer.nsecsElapsed()) / 1e3 / double(cells.size()));
    }
    return median(times);
}

// Grouping a year-sorted list into sections and rows, as a list change or a column change does.
double yearLayoutMs(int count)
{
    QList<AlbumSummary> albums = generatedAlbums(count, 0);
    std::stable_sort(albums.begin(), albums.end(), [](const AlbumSummary& a, const AlbumSummary& b) {
        if (a.year.has_value() != b.year.has_value())
            return a.year.has_value();
        return a.year && *a.year > *b.year;
    });
    const AlbumGridMetrics metrics = AlbumGridMetrics::compute({.availableWidth = 1920, .preferredTileSize = 160});
    QList<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const AlbumGridYearSectionedLayout layout(AlbumBrowseYearSection::sections(albums), metrics);
        times.append(double(timer.nsecsElapsed()) / 1e6);
        if (layout.albumRowIndexByKey.size() != count)
            std::abort();
    }
    return median(times);
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    QApplication app(argc, argv);
    InMemorySettingsStore standard;
    SettingsStore::setStandard(&standard);
    const int count = argc > 1 ? std::atoi(argv[1]) : 8000;
    const QByteArray suffix = QByteArray::number(count);
    std::printf("grid_filter_sort_%s_ms: %.2f\n", suffix.constData(), gridFilterSortMs(count));
    std::printf("grid_presentations_%s_ms: %.2f\n", suffix.constData(), gridPresentationsMs(count));
    const ViewFigures view = gridViewFigures(count);
    std::printf("grid_first_frame_ms: %.2f\n", view.firstFrameMs);
    std::printf("grid_viewport_paint_ms_1920: %.2f\n", view.paintMs);
    std::printf("grid_scroll_step_p95_ms: %.2f\n", view.stepP95Ms);
    std::printf("grid_scroll_step_max_ms: %.2f\n", view.stepMaxMs);
    std::printf("grid_marquee_step_p95_ms: %.2f\n", view.marqueeStepP95Ms);
    std::printf("grid_whole_list_change_ms: %.2f\n", view.wholeListChangeMs);
    std::printf("grid_whole_list_change_landed_ms: %.2f\n", view.wholeListLandedMs);
    std::printf("grid_new_library_change_ms: %.2f\n", view.newLibraryMs);
    std::printf("tile_paint_us: %.1f\n", tilePaintUs());
    std::printf("grid_year_layout_%s_ms: %.2f\n", suffix.constData(), yearLayoutMs(count));
    std::printf("grid_live_resize_step_p95_ms: %.2f\n", gridLiveResizeStepP95Ms(count));
    SettingsStore::setStandard(nullptr);
    return 0;
}
