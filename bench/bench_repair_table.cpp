// One repair section of the Fix metadata window: 200 rows with a suggested title and album each,
// the five core columns and ten supplemental ones, inside a scroll area of 1280 x 800 as the window
// holds it. Measured: a fresh section's block from construction to its first painted page (the
// worst of five, each the first paint of its table), the longest repaint after one scroll step
// down and then sideways through the whole table, and the longest repaint after the pointer moves
// onto another cell (the pen appears).
// Pin it to two cores: taskset -c 0,1 build/bench/bench_repair_table
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cstdio>

#include "KavroApp/MetadataTools/MetadataFixRepairArtworkColumn.h"
#include "KavroApp/MetadataTools/MetadataFixRepairTable.h"
#include "KavroApp/MetadataTools/MetadataFixRepairTrackTable.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Metadata/MetadataRepairAggregation.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"

using namespace kavro;

namespace {

// Counts the pages' paints, so a figure is known to include one.
class PaintCount final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<MetadataFixRepairTablePage*>(watched))
            ++paints;
        return false;
    }
    int paints = 0;
};

// The repaint the last change asked for, done now (offscreen windows paint on request).
double flushMs(QWidget& window)
{
    QElapsedTimer timer;
    timer.start();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    QEvent request(QEvent::UpdateRequest);
    QApplication::sendEvent(&window, &request);
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTemporaryDir root;
    KavroAppStorage::setDataRootOverride(root.path());
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    LibraryModel model;
    FixedColorSchemeSource scheme;
    ThemeController theme(settings, scheme);
    MetadataFixRepairArtworkColumn artwork(model, theme);

    constexpr int rowCount = 200;
    RepairTracks tracks;
    RepairFixSectionModel section{QStringLiteral("band|record"), QStringLiteral("Record (Deluxe Edition)"), QStringLiteral("Band"),
                                  std::nullopt, {}};
    for (int i = 1; i <= rowCount; ++i) {
        Track track;
        track.id = i;
        track.path = QStringLiteral("/music/Band/Record/%1 Song %1.flac").arg(i);
        track.title = QStringLiteral(" Song number %1 with a longer title ").arg(i);
        track.artist = QStringLiteral("Band");
        track.album = QStringLiteral("Record (Deluxe Edition)");
        track.trackNumber = i;
        track.year = 1994;
        track.genre = QStringLiteral("Rock");
        tracks.insert(track.id, track);
        RepairDisplayRow row;
        row.trackId = i;
        row.mergedPatch.trackId = i;
        row.mergedPatch.patch.title = QStringLiteral("Song number %1 with a longer title").arg(i);
        row.mergedPatch.patch.album = QStringLiteral("Record");
        section.rows.append(row);
    }
    MetadataFixOperatorOverlays overlays;
    const QStringList supplemental = MetadataRepairAggregation::repairTableSupplementalFacetKeys(true).mid(0, 10);

    QWidget window;
    window.resize(1280, 800);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(&window);
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll);
    window.show();
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    flushMs(window);
    PaintCount painted;
    app.installEventFilter(&painted);

    const auto makeBlock = [&] {
        MetadataFixRepairSectionTrackBlock::Inputs inputs;
        inputs.section = section;
        inputs.displayedRepairRows = section.rows;
        inputs.tracksById = &tracks;
        inputs.supplementalKeys = supplemental;
        inputs.operatorOverlays = {[&] { return overlays; }, [&](const MetadataFixOperatorOverlays& value) { overlays = value; }};
        inputs.onPickFix = [](const RepairDisplayRow&) {};
        inputs.onFixSection = [] {};
        inputs.artwork = &artwork;
        return new MetadataFixRepairSectionTrackBlock(model, std::move(inputs));
    };
    double firstPaintMs = 0;
    MetadataFixRepairSectionTrackBlock* block = nullptr;
    for (int run = 0; run < 5; ++run) {
        artwork.forgetBrowseAlbums();
        delete scroll->takeWidget();
        QElapsedTimer timer;
        timer.start();
        block = makeBlock();
        scroll->setWidget(block);
        block->show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        window.repaint();
        firstPaintMs = std::max(firstPaintMs, timer.nsecsElapsed() / 1e6);
    }

    // Down the window a wheel step (three lines) at a time, then sideways along the table.
    const int paintsBeforeScroll = painted.paints;
    std::printf("repair_table_first_paint_page_paints: %d\n", painted.paints);
    double scrollMaxMs = 0;
    int steps = 0;
    QScrollBar* vertical = scroll->verticalScrollBar();
    const int lineStep = 20 * 3;
    while (vertical->value() < vertical->maximum()) {
        vertical->setValue(vertical->value() + lineStep);
        scrollMaxMs = std::max(scrollMaxMs, flushMs(window));
        ++steps;
    }
    vertical->setValue(0);
    flushMs(window);
    QScrollBar* sideways = block->table()->scrollArea()->horizontalScrollBar();
    while (sideways->value() < sideways->maximum()) {
        sideways->setValue(sideways->value() + lineStep);
        scrollMaxMs = std::max(scrollMaxMs, flushMs(window));
        ++steps;
    }
    sideways->setValue(0);
    flushMs(window);
    const int scrollPaints = painted.paints - paintsBeforeScroll;

    // The pointer onto another cell: the old cell and the new one repaint.
    MetadataFixRepairTrackTable* table = block->table();
    MetadataFixRepairTablePage* page = table->pages().first();
    double hoverMaxMs = 0;
    const QStringList keys{QStringLiteral("title"), QStringLiteral("album"), QStringLiteral("genre"), QStringLiteral("track")};
    int hovers = 0;
    const int paintsBeforeHover = painted.paints;
    for (int i = 1; i <= 8; ++i) {
        for (const QString& key : keys) {
            const QPoint at = page->mapFrom(table, table->cellRect(i, key).center());
            QElapsedTimer timer;
            timer.start();
            QMouseEvent move(QEvent::MouseMove, at, page->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(page, &move);
            flushMs(window);
            hoverMaxMs = std::max(hoverMaxMs, timer.nsecsElapsed() / 1e6);
            ++hovers;
        }
    }
    std::printf("repair_table_rows: %d\n", table->rowCount());
    std::printf("repair_table_columns: %lld\n", qlonglong(table->columns().size()));
    std::printf("repair_table_first_paint_ms: %.1f\n", firstPaintMs);
    std::printf("repair_table_scroll_steps: %d\n", steps);
    std::printf("repair_table_scroll_step_max_ms: %.1f\n", scrollMaxMs);
    std::printf("repair_table_scroll_page_paints: %d\n", scrollPaints);
    std::printf("repair_table_hovers: %d\n", hovers);
    std::printf("repair_table_hover_page_paints: %d\n", painted.paints - paintsBeforeHover);
    std::printf("repair_table_hover_ms: %.1f\n", hoverMaxMs);
    SettingsStore::setStandard(nullptr);
    return 0;
}
