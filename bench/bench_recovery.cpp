// The library database's health check and its repair with a full browse rebuild, on a synthetic
// library whose browse links are all missing (every track must be re-linked). The repair must beat
// indexing the same files again. Then the replacement of a file whose play_events root page is
// overwritten (every track carried across), and of one whose first and last tracks leaves are
// overwritten (every track on the other leaves carried across). Prints "name: value" lines.
//   bench_recovery [tracks]   (default 100000)
#include <cstdio>
#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QTemporaryDir>

#include "BenchSeed.h"
#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Session/LibraryDatabaseRecovery.h"

using namespace kavro;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int trackCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("library.sqlite"));
    {
        const auto database = LibraryDatabase::open(path);
        database->dbWriter->write([&](Connection& db) { BenchSeed::seed(db, trackCount); });
    }

    LibraryHealthReport report;
    const double checkMs = BenchSeed::timeMs([&] { report = LibraryHealthDiagnostics::inspectDatabase(path); });
    if (report.overallStatus() != LibraryHealthReport::OverallStatus::warning || report.missingBrowseForeignKeyCount != trackCount) {
        std::fprintf(stderr, "the seeded library should lack every browse link: %s\n", qPrintable(report.technicalReport()));
        return 1;
    }
    LibraryDatabaseRecoveryResult result;
    // Where the time goes, on standard error: each phase as it starts.
    const auto phases = [](const LibraryDatabaseRecoveryProgress& p) {
        std::fprintf(stderr, "%6.2fs %s\n", p.elapsedSeconds, qPrintable(toText(p.phase)));
    };
    const double repairMs = BenchSeed::timeMs([&] { result = LibraryDatabaseRecovery::recover(path, phases); });
    if (!result.stepsCompleted.contains(LibraryDatabaseRecoveryResult::Step::rebuiltBrowseForeignKeys)
        || result.healthAfter.overallStatus() != LibraryHealthReport::OverallStatus::healthy) {
        std::fprintf(stderr, "the repair did not rebuild the browse index: %s\n", qPrintable(result.technicalReport()));
        return 1;
    }

    QDir(root.path()).mkdir(QStringLiteral("damaged"));
    const QString damagedPath = root.filePath(QStringLiteral("damaged/library.sqlite"));
    qint64 rootPage = 0;
    qint64 pageSize = 0;
    {
        const auto database = LibraryDatabase::open(damagedPath);
        database->dbWriter->write([&](Connection& db) {
            BenchSeed::seed(db, trackCount);
            db.execute(QStringLiteral("INSERT INTO play_events (track_id, started_at, ended_at, created_at)"
                                      " SELECT id, '2025-01-01 00:00:00', '2025-01-01 00:03:00', '2025-01-01 00:03:00' FROM tracks"
                                      " WHERE id % 10 = 0"));
            rootPage = db.fetchOneInt64(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'play_events'")).value_or(0);
            pageSize = db.fetchOneInt64(QStringLiteral("PRAGMA page_size")).value_or(0);
        });
    }
    QFile damaged(damagedPath);
    if (rootPage < 2 || !damaged.open(QIODevice::ReadWrite) || !damaged.seek((rootPage - 1) * pageSize)
        || damaged.write(QByteArray(pageSize, '\xA5')) != pageSize) {
        std::fprintf(stderr, "could not overwrite the play_events root page\n");
        return 1;
    }
    damaged.close();
    const double resetMs = BenchSeed::timeMs([&] { result = LibraryDatabaseRecovery::resetUnreadableDatabase(damagedPath, phases); });
    if (result.salvagedTrackCount != trackCount) {
        std::fprintf(stderr, "the reset kept %lld of %d tracks\n", static_cast<long long>(result.salvagedTrackCount), trackCount);
        return 1;
    }

    // Both edge leaves of tracks overwritten, the rest kept: the reset finds every whole leaf.
    QDir(root.path()).mkdir(QStringLiteral("edges"));
    const QString edgesPath = root.filePath(QStringLiteral("edges/library.sqlite"));
    struct Leaf {
        qint64 page = 0;
        qint64 cells = 0;
    };
    QList<Leaf> leaves;
    {
        const auto database = LibraryDatabase::open(edgesPath);
        database->dbWriter->write([&](Connection& db) {
            BenchSeed::seed(db, trackCount);
            db.fetchAll(QStringLiteral("SELECT pageno, ncell FROM dbstat WHERE name = 'tracks' AND pagetype = 'leaf' ORDER BY path"),
                        [&](const Statement& row) { leaves.append({row.columnInt64(0), row.columnInt64(1)}); });
        });
    }
    QFile edges(edgesPath);
    if (leaves.size() < 3 || !edges.open(QIODevice::ReadWrite))
        return std::fprintf(stderr, "could not open the edge leaves' library\n"), 1;
    for (const Leaf& leaf : {leaves.first(), leaves.last()})
        if (!edges.seek((leaf.page - 1) * pageSize) || edges.write(QByteArray(pageSize, '\xA5')) != pageSize)
            return std::fprintf(stderr, "could not overwrite a tracks leaf\n"), 1;
    edges.close();
    const qint64 kept = trackCount - leaves.first().cells - leaves.last().cells;
    const double edgesMs = BenchSeed::timeMs([&] { result = LibraryDatabaseRecovery::resetUnreadableDatabase(edgesPath, phases); });
    if (result.salvagedTrackCount != kept) {
        std::fprintf(stderr, "the edge leaves' reset kept %lld of the %lld tracks on whole leaves\n",
                     static_cast<long long>(result.salvagedTrackCount), static_cast<long long>(kept));
        return 1;
    }

    std::printf("library_health_check_ms: %.1f\n", checkMs);
    std::printf("library_repair_s: %.2f\n", repairMs / 1000);
    std::printf("library_reset_damaged_root_s: %.2f\n", resetMs / 1000);
    std::printf("library_reset_edge_leaves_s: %.2f\n", edgesMs / 1000);
    return 0;
}
