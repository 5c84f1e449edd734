// The library database's health check and its repair with a full browse rebuild, on a synthetic
// library whose browse links are all missing (every track must be re-linked). The repair must beat
// indexing the same files again. Prints "name: value" lines.
//   bench_recovery [tracks]   (default 100000)
#include <cstdio>
#include <QCoreApplication>
#include <QTemporaryDir>

#include "BenchSeed.h"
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
    std::printf("library_health_check_ms: %.1f\n", checkMs);
    std::printf("library_repair_s: %.2f\n", repairMs / 1000);
    return 0;
}
