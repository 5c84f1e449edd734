// Times the library analysis over 100,000 seeded tracks, a tenth of them carrying the faults its
// rules look for, loaded as the low-risk fixes after indexing load them (the whole library, every
// track with its stored canonical tags). Prints the first run's time, the median of three, the
// findings it made, the whole road's time (load, stored tags, analysis) and the peak resident
// memory of the loads and runs (the seeding's peak is reset first). Then audits a folder of 500
// small tagged files as the folder audit tool does (reads, analysis) and prints files per second.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "BenchSeed.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Indexing/FolderMetadataAudit.h"
#include "LibraryCore/Metadata/Analysis/LibraryMetadataAnalyzer.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/ProcessStartup.h"

using namespace kavro;

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    QCoreApplication app(argc, argv);
    const int trackCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const auto database = LibraryDatabase::open(dir.filePath("library.sqlite"));
    DatabasePool& pool = *database->dbWriter;
    std::printf("seed_ms: %.1f\n", BenchSeed::timeMs([&] {
        pool.write([&](Connection& db) { BenchSeed::seed(db, trackCount, BenchSeed::Tags{.metadataFaults = true}); });
    }));
    pool.write([](Connection& db) {
        LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
        LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
    });
    LibraryRepository repository(database);
    BenchSeed::resetPeakRss();

    // The low-risk road hands the analysis every track with its stored tags; the findings are not
    // applied here, so each run sees the same library.
    QList<double> runs;
    QList<double> roads;
    qsizetype findings = 0;
    qsizetype lowRisk = 0;
    for (int run = 0; run < 3; ++run) {
        roads.append(BenchSeed::timeMs([&] {
            repository.applyLowRiskAutoFixes(repository.allTracksForMetadataAudit(), [&](const QList<Track>& analysed) {
                QList<MetadataFinding> found;
                runs.append(BenchSeed::timeMs([&] {
                    found = LibraryMetadataAnalyzer().analyze(analysed, std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt, {});
                }));
                findings = found.size();
                lowRisk = std::count_if(found.cbegin(), found.cend(), [](const MetadataFinding& finding) {
                    return finding.isAutoFixable && finding.autoFixRisk == MetadataAutoFixRisk::low;
                });
                return QList<MetadataFinding>{};
            });
        }));
    }
    const auto median = [](QList<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::printf("analyze_100k_s: %.2f\n", runs.first() / 1000.0);
    std::printf("analyze_100k_median_s: %.2f\n", median(runs) / 1000.0);
    std::printf("post_index_road_100k_median_s: %.2f\n", median(roads) / 1000.0);
    std::printf("findings_100k: %lld\n", qlonglong(findings));
    std::printf("findings_100k_low_risk: %lld\n", qlonglong(lowRisk));
    std::printf("analyze_peak_rss_mb: %.1f\n", BenchSeed::peakRssMegabytes());

    const QString folder = dir.filePath(QStringLiteral("Audit"));
    if (!BenchSeed::makeTaggedFolder(folder, 500)) {
        std::fprintf(stderr, "could not make the files with ffmpeg and mutagen\n");
        return 1;
    }
    FolderMetadataAudit::Result audit;
    const double auditMs = BenchSeed::timeMs([&] { audit = FolderMetadataAudit::analyzeOnDiskFolder(folder); });
    std::printf("folder_audit_files_per_s: %.0f\n", audit.audioFileCount / (auditMs / 1000.0));
    std::printf("folder_audit_findings: %lld\n", qlonglong(audit.findings.size()));
    return 0;
}
