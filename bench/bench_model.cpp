// Start-up of the library model over a seeded library: construction, opening the library and the
// browse reload, as kavro does when its window first shows.
//   bench_model [tracks]   (default 100000)
// Prints "startup_to_browse_ms: N" and "startup_peak_rss_mb: N". The start-up runs in a child process,
// so the peak memory is the start-up's own and not the seeding's.
#include "LibraryCore/Support/ProcessMemory.h"
#include "BenchSeed.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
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

} // namespace

int main(int argc, char** argv)
{
    kavro::ProcessMemory::keepFreedMemoryForReuse(); // as the application does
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
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--startup"), root.path()});
    child.waitForFinished(-1);
    return child.exitCode();
}
