// The album grid's settled-width path over an 8000-album library: a forced layout commit (metrics,
// row index map, model note) at 1280 and 1920 pt, and one measured viewport sample as the grid sees it
// every frame of a resize.
//   bench_grid_layout
// Prints "grid_layout_rebuild_8000_ms_1280", "grid_layout_rebuild_8000_ms_1920" (mean ms per commit)
// and "grid_width_sample_us" (mean µs per sample).
#include "LibraryCore/Support/ProcessStartup.h"
#include "KavroApp/AlbumGrid/AlbumGridViewportLayout.h"
#include "LibraryCore/Support/Scheduler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QLoggingCategory>
#include <QStringList>
#include <cstdio>

using namespace kavro;

namespace {

constexpr qint64 kAlbums = 8000;

// Keeps the album-to-row map a real grid rebuilds on every column change.
class BenchGridHost final : public AlbumGridLayoutHost {
public:
    explicit BenchGridHost(AlbumGridViewportLayout*& layout) : m_layout(layout)
    {
        for (qint64 i = 0; i < kAlbums; ++i)
            m_keys.append(QStringLiteral("artist %1\u001falbum %2").arg(i % 900).arg(i));
        m_rows.reserve(kAlbums);
    }
    bool ownsWindowResizeFlush() const override { return true; }
    bool suppressesLayoutRebuildDuringDrill() const override { return false; }
    bool isMainAlbumsGrid() const override { return true; }
    bool hasExpandedAlbum() const override { return false; }
    qint64 displayedAlbumCount() const override { return kAlbums; }
    void syncAlbumRowIndices() override
    {
        const qint64 columns = std::max<qint64>(1, m_layout->layout.columnCount);
        m_rows.clear();
        for (qint64 i = 0; i < m_keys.size(); ++i)
            m_rows.insert(m_keys[i], i / columns);
    }
    void noteAlbumGridLayout(const AlbumGridMetrics&, double, double, double, qint64) override {}
    void markContentReady(const QString&) override {}

private:
    AlbumGridViewportLayout*& m_layout;
    QStringList m_keys;
    QHash<QString, qint64> m_rows;
};

double rebuildMs(double width)
{
    ManualScheduler scheduler;
    AlbumGridViewportLayout* pointer = nullptr;
    BenchGridHost host(pointer);
    AlbumGridViewportLayout layout(host, scheduler);
    pointer = &layout;
    layout.scheduleViewportWidthUpdate(width, true);
    constexpr int rounds = 200;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        layout.applyViewportWidth(width, true, false, false); // a settle commit forces the rebuild
    return timer.nsecsElapsed() / 1e6 / rounds;
}

double sampleUs()
{
    ManualScheduler scheduler;
    AlbumGridViewportLayout* pointer = nullptr;
    BenchGridHost host(pointer);
    AlbumGridViewportLayout layout(host, scheduler);
    pointer = &layout;
    layout.handleMeasuredViewport(1280, 700);
    constexpr int rounds = 20000;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        layout.handleMeasuredViewport(1280 + (i % 7), 700 + (i % 3));
    return timer.nsecsElapsed() / 1e3 / rounds;
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kavro.perf.info=false"));
    std::printf("grid_layout_rebuild_8000_ms_1280: %.3f\n", rebuildMs(1280));
    std::printf("grid_layout_rebuild_8000_ms_1920: %.3f\n", rebuildMs(1920));
    std::printf("grid_width_sample_us: %.2f\n", sampleUs());
    return 0;
}
