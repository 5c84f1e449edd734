// The Metadata Review window over 100,000 seeded tracks and 10,000 findings: from the scan's new
// list to the first paint of the findings list, from a click on a 40-patch finding to the first
// paint of its detail page (12 cards), and the longest wheel step down the list (event, layout
// and paint), over the first steps after the list changed.
// Pin it to two cores: taskset -c 0,1 build/bench/bench_metadata_review
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>

#include "BenchSeed.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/MetadataTools/MetadataReviewFindingDetailPanel.h"
#include "KavroApp/MetadataTools/MetadataReviewFindingsList.h"
#include "KavroApp/MetadataTools/MetadataReviewView.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioDeviceCatalogue.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackEngine.h"

using namespace kavro;

namespace {

// Notes the first paint of a widget under `root` after it is armed.
class PaintWatch final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (root && paintedAtNs < 0 && event->type() == QEvent::Paint)
            for (QObject* o = watched; o; o = o->parent())
                if (o == root) {
                    paintedAtNs = clock.nsecsElapsed();
                    break;
                }
        return false;
    }
    void arm(QObject* under)
    {
        root = under;
        paintedAtNs = -1;
    }
    QElapsedTimer clock;
    QObject* root = nullptr;
    qint64 paintedAtNs = -1;
};

// Until the watched paint happened: offscreen windows paint when asked, so the posted repaints run now.
double untilPainted(PaintWatch& watch, qint64 fromNs)
{
    QDeadlineTimer deadline(30000);
    while (watch.paintedAtNs < 0 && !deadline.hasExpired()) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        if (watch.paintedAtNs < 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return (watch.paintedAtNs - fromNs) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    constexpr int trackCount = 100000;
    constexpr int findingCount = 10000;
    constexpr int bigFindingPatches = 40;
    QTemporaryDir root;
    KavroAppStorage::setDataRootOverride(root.path());
    {
        const auto database = LibraryDatabase::open(KavroAppStorage::applicationSupportDirectory(true) + QStringLiteral("/library.sqlite"));
        database->dbWriter->write([&](Connection& db) {
            BenchSeed::seed(db, trackCount);
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        });
    }
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    ManualScheduler engineScheduler;
    OfflineOutput output;
    FakeAudioDeviceCatalogue devices;
    PlaybackEngine engine(output, engineScheduler, settings, devices);
    LibraryModel model;
    model.bootstrapCore();
    if (!model.isLibraryCoreReady()) {
        std::fprintf(stderr, "the library did not open\n");
        return 1;
    }
    FixedColorSchemeSource scheme;
    ThemeController theme(settings, scheme);
    BrowseEnvironment environment(model, engine, theme);

    // First a year for 40 tracks of one album, then one trimmable title per track, some long enough to wrap.
    const QList<Track> tracks = model.repository()->allTracksForMetadataAudit();
    QList<MetadataFinding> findings;
    MetadataFinding big{.id = QStringLiteral("year|big"), .kind = MetadataFindingKind::missingYearOnTracks,
                        .summary = QStringLiteral("Missing year on 40 tracks"), .detail = QStringLiteral("Tracks lack a year."),
                        .albumArtist = tracks.first().artist, .albumTitle = tracks.first().album, .isAutoFixable = true,
                        .autoFixRisk = MetadataAutoFixRisk::low};
    for (int i = 0; i < bigFindingPatches; ++i) {
        MetadataPatchItem item{tracks.at(i).id, {}, std::nullopt};
        item.patch.year = 1999;
        big.affectedTrackIds.append(tracks.at(i).id);
        big.suggestedPatches.append(item);
    }
    findings.append(big);
    for (int i = bigFindingPatches; findings.size() < findingCount; ++i) {
        const Track& track = tracks.at(i);
        MetadataPatchItem item{track.id, {}, std::nullopt};
        item.patch.title = track.title.trimmed();
        const QString summary = i % 3 ? QStringLiteral("Trim whitespace \u00b7 ") + track.title
                                      : QStringLiteral("Trim whitespace \u00b7 ") + track.title + QStringLiteral(" (") + track.album
                                            + QStringLiteral(", remastered and extended with a long subtitle)");
        findings.append(MetadataFinding{.id = QStringLiteral("trim|%1").arg(track.id), .kind = MetadataFindingKind::trimmableWhitespace,
                                        .summary = summary, .albumArtist = track.artist, .albumTitle = track.album,
                                        .affectedTrackIds = {track.id}, .suggestedPatches = {item}, .isAutoFixable = true,
                                        .autoFixRisk = MetadataAutoFixRisk::low});
    }
    // Shown over an earlier, short list (an empty one would start a scan).
    model.setMetadataFindings({findings.at(1)});
    MetadataReviewView window(environment, settings, Scheduler::main());
    window.resize(840, 640);
    window.show();
    QDeadlineTimer settle(2000);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    MetadataReviewFindingsList* list = window.findingsList();

    PaintWatch watch;
    watch.clock.start();
    app.installEventFilter(&watch);
    // The scan's result lands as a whole.
    watch.arm(list->viewport());
    qint64 start = watch.clock.nsecsElapsed();
    model.setMetadataFindings(findings);
    const double firstPaintMs = untilPainted(watch, start);

    // A click on the 40-patch finding, to its page's first paint.
    watch.arm(window.detailArea());
    start = watch.clock.nsecsElapsed();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(0).center());
    const double selectMs = untilPainted(watch, start);

    // Wheel steps down the list, each to its paint.
    double scrollMaxMs = 0;
    const QPoint inside = list->viewport()->rect().center();
    for (int step = 0; step < 200; ++step) {
        watch.arm(list->viewport());
        start = watch.clock.nsecsElapsed();
        QWheelEvent wheel(inside, list->viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list->viewport(), &wheel);
        scrollMaxMs = std::max(scrollMaxMs, untilPainted(watch, start));
    }
    std::printf("review_findings: %lld\n", qlonglong(list->findings().size()));
    std::printf("review_rows_laid_out_after_scroll: %d\n", list->laidOutRowCount());
    std::printf("review_list_first_paint_ms: %.2f\n", firstPaintMs);
    std::printf("review_select_to_detail_ms: %.2f\n", selectMs);
    std::printf("review_scroll_step_max_ms: %.2f\n", scrollMaxMs);
    return 0;
}
