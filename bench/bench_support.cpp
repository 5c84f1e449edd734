// Kavro Support's diagnostics on the paths users hit: a live debug call in the regular build (only
// the table test), one live line in the support build with the log at its 4000-line cap (a grid
// writes up to ten a frame), a step watch begun and ended on the main thread around a step, and the
// "Seed ~1K" button's work on a 100,000-track library (the user waits on it).
// Prints "name: value" lines.
#include "BenchSeed.h"

#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/SupportHooks.h"
#include "KavroSupport/AlbumGridSupportDiagnostics.h"
#include "KavroSupport/BrowseStressSeeding.h"
#include "KavroSupport/KavroSupport.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/KavroSupportLog.h"

#include <algorithm>
#include <cstdio>
#include <vector>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

using namespace kavro;

namespace {

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    KavroAppStorage::setDataRootOverride(root.path());
    // Standard error goes where the support build's usually goes: a file or a pipe, not a terminal.
    if (!std::freopen("/dev/null", "w", stderr))
        return 1;

    // 1. The regular build: no table, a message that is never built.
    volatile int sink = 0;
    const int calls = 20'000'000;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < calls; ++i)
        AlbumGridLiveDebug::log(u"scroll.anchor", [&] {
            ++sink;
            return QString::number(i);
        });
    std::printf("live_debug_off_ns_per_call: %.2f\n", double(timer.nsecsElapsed()) / calls);

    // 2. The support build at the cap: a full log, then a frame's worth of lines at a time.
    KavroAppStorage::setApplicationIdentifier(QString::fromUtf16(KavroAppStorage::supportBundleIdentifier));
    KavroSupport::install();
    const QString path = *KavroSupportLog::logFileURL();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray lines;
        for (int i = 0; i < KavroSupportLog::maximumLineCount; ++i)
            lines += "2026-01-01T00:00:00.000Z [AlbumGrid] t=1.000 main=true t=1.000 scroll.anchor restore reason=abs.final y=1200 was=1180 abs=1200 pos=41.5 maxY=9000\n";
        file.write(lines.chopped(1));
    }
    std::vector<double> lineUs;
    for (int i = 0; i < 8000; ++i) {
        timer.restart();
        AlbumGridLiveDebug::log(u"scroll.anchor", [&] {
            return QStringLiteral("restore reason=abs.final y=%1 was=%2 abs=%1 pos=41.5 maxY=9000").arg(1200 + i % 7).arg(1180);
        });
        lineUs.push_back(double(timer.nsecsElapsed()) / 1e3);
    }
    std::printf("live_debug_line_p95_us: %.1f\n", percentile(lineUs, 0.95));
    std::printf("live_debug_line_median_us: %.1f\n", percentile(lineUs, 0.5));
    std::printf("live_debug_line_max_us: %.1f\n", percentile(lineUs, 1.0));
    std::printf("live_debug_ten_lines_frame_ms: %.3f\n", percentile(lineUs, 0.95) * 10 / 1000);

    // 3. A watch begun and ended around a short step (no line: it ends under 50 ms).
    std::vector<double> watchUs;
    for (int i = 0; i < 20000; ++i) {
        timer.restart();
        const auto handle = AlbumGridSupportDiagnostics::beginWatch(QStringLiteral("expand.apply"), QStringLiteral("artist=A album=B"));
        AlbumGridSupportDiagnostics::endWatch(handle);
        watchUs.push_back(double(timer.nsecsElapsed()) / 1e3);
    }
    std::printf("expand_watch_us: %.2f\n", percentile(watchUs, 0.5));
    std::printf("expand_watch_p95_us: %.2f\n", percentile(watchUs, 0.95));
    SupportHooksTable::install(nullptr);

    // 4. The seed button on a large library: playlists, ratings and favourites, then the reloads.
    {
        InMemorySettingsStore settings;
        SettingsStore::setStandard(&settings);
        LibraryModel model;
        model.bootstrapCore();
        if (!model.isLibraryCoreReady())
            return 1;
        model.db()->dbWriter->write([&](Connection& db) {
            BenchSeed::seed(db, 100'000);
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        });
        model.loadBrowseContentFromDatabase();
        timer.restart();
        const auto summary = BrowseStressSeeding::seedBrowseStressData(model, settings, 1000, 5, 1000, 1000, 1000);
        std::printf("stress_seed_1000_ms: %.1f\n", double(timer.nsecsElapsed()) / 1e6);
        if (!summary || summary->playlistsCreated != 1000)
            return 1;
        SettingsStore::setStandard(nullptr);
    }
    return sink == -1;
}
