// Times the metadata audit over 100,000 seeded tracks with 300 apply batches of 1,000 audit rows:
// the whole library loaded as the low-risk fixes after indexing analyse it (every track with its
// stored canonical tags), the history window opening (the newest 200 batches and the per-field
// diffs of a 1,000-track batch) and the revert of a 1,000-track batch. Each is timed as the first
// read after a commit, the way the windows meet it.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "BenchSeed.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Metadata/MetadataFinding.h"
#include "LibraryCore/Metadata/MetadataPatchAuditBatchSummary.h"
#include "LibraryCore/Metadata/MetadataPatchAuditCoding.h"
#include "LibraryCore/Metadata/MetadataPatchAuditDiff.h"
#include "LibraryCore/Metadata/MetadataPatchRevert.h"
#include "LibraryCore/Model/RecordRow.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryCore/Support/ProcessStartup.h"

using namespace kavro;

namespace {

constexpr int kBatchSize = 1000;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// One batch's items: a year and a genre for 1,000 tracks spread over the library, and with
// renamedArtists a new artist for each too (every album it touches then changes headliner).
QList<MetadataPatchItem> batchItems(int batch, int trackCount, bool renamedArtists = false)
{
    QList<MetadataPatchItem> items;
    for (int i = 0; i < kBatchSize; ++i) {
        MetadataPatchItem item{.trackId = 1 + (qint64(batch) * 7919 + qint64(i) * 97) % trackCount};
        item.patch.year = 1970 + (batch + i) % 50;
        item.patch.genre = QStringLiteral("Genre %1").arg(batch % 40);
        if (renamedArtists)
            item.patch.artist = QStringLiteral("Renamed Artist %1").arg(i % 50);
        items.append(item);
    }
    return items;
}

// Audit rows written as the apply writes them (a snapshot of the row, the applied item), straight
// into the table: 300 real applies would take minutes to set up.
void seedAuditBatches(DatabasePool& pool, int batches, int trackCount)
{
    pool.write([&](Connection& db) {
        CachedStatement insert = db.cached(QStringLiteral(
            "INSERT INTO metadata_patch_audit (batch_id, applied_at, source, track_id, prior_track_json, applied_patch_json, "
            "requested_embedded_file_write) VALUES (?, ?, ?, ?, ?, ?, 0)"));
        const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-batches);
        for (int batch = 0; batch < batches; ++batch) {
            const QString batchId = MetadataPatchApplyAuditContext::newBatch(QString()).batchId;
            const DatabaseValue appliedAt = RecordRow::dateValue(start.addSecs(qint64(batch) * 3600));
            for (const MetadataPatchItem& item : batchItems(batch, trackCount)) {
                const std::optional<TrackRecord> row = TrackRecord::fetchOne(db, item.trackId);
                insert->bindAll(batchId, appliedAt, QStringLiteral("metadata_fix_suggested|bench"), item.trackId,
                                MetadataPatchAuditCoding::encodePriorTrack(*row), MetadataPatchAuditCoding::encodePatchItem(item));
                insert->run();
                insert->reset();
            }
        }
    });
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    QCoreApplication app(argc, argv);
    const int trackCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int batchCount = 300;
    QTemporaryDir dir;
    const auto database = LibraryDatabase::open(dir.filePath("library.sqlite"));
    DatabasePool& pool = *database->dbWriter;
    std::printf("seed_ms: %.1f\n", BenchSeed::timeMs([&] { pool.write([&](Connection& db) { BenchSeed::seed(db, trackCount); }); }));
    pool.write([](Connection& db) {
        LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
        LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
    });
    LibraryRepository repository(database);
    std::printf("audit_seed_ms: %.1f\n", BenchSeed::timeMs([&] { seedAuditBatches(pool, batchCount - 3, trackCount); }));
    // The newest three batches are real applies: the ones the history opens on and the reverts undo.
    QStringList newest;
    QList<double> applies;
    for (int batch = batchCount - 3; batch < batchCount; ++batch) {
        const MetadataPatchApplyAuditContext context = MetadataPatchApplyAuditContext::newBatch(QStringLiteral("metadata_fix_suggested|bench"));
        applies.append(BenchSeed::timeMs([&] { repository.applyMetadataPatches(batchItems(batch, trackCount), context); }));
        newest.prepend(context.batchId);
    }
    std::printf("apply_1000_tracks_ms: %.1f\n", median(applies));
    std::printf("audit_rows: %lld\n", pool.read([](Connection& db) {
        return *db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM metadata_patch_audit"));
    }));

    // A small commit before each timed read, so none of them meets what the one before left warm.
    int touch = 0;
    const auto commitSomething = [&] { repository.updateTrackRating(1 + (++touch * 31) % trackCount, 1 + touch % 5); };

    QList<double> loads;
    qsizetype analysed = 0;
    qsizetype withTags = 0;
    for (int run = 0; run < 3; ++run) {
        commitSomething();
        loads.append(BenchSeed::timeMs([&] {
            repository.applyLowRiskAutoFixes(repository.allTracksForMetadataAudit(), [&](const QList<Track>& tracks) {
                analysed = tracks.size();
                withTags = std::count_if(tracks.begin(), tracks.end(), [](const Track& t) { return t.canonicalTags.has_value(); });
                return QList<MetadataFinding>{};
            });
        }));
    }
    QList<double> hotLoads;
    for (int run = 0; run < 3; ++run) {
        commitSomething();
        hotLoads.append(BenchSeed::timeMs([&] { repository.allTracksForMetadataAudit(); }));
    }

    QList<double> histories;
    QList<double> lists;
    QList<double> diffs;
    qsizetype listed = 0;
    qsizetype changed = 0;
    for (int run = 0; run < 5; ++run) {
        commitSomething();
        histories.append(BenchSeed::timeMs([&] {
            lists.append(BenchSeed::timeMs([&] { listed = repository.fetchMetadataPatchAuditBatches(200).size(); }));
            diffs.append(BenchSeed::timeMs([&] { changed = repository.metadataPatchAuditTrackChanges(newest.first()).size(); }));
        }));
    }

    QList<double> reverts;
    qint64 restored = 0;
    for (const QString& batchId : newest) {
        commitSomething();
        reverts.append(BenchSeed::timeMs([&] { restored += repository.revertMetadataPatchBatch(batchId).restoredTrackCount; }));
    }
    // A batch that renamed the artists of 1,000 tracks: its revert refreshes the headliner of every album it touched.
    const MetadataPatchApplyAuditContext renaming = MetadataPatchApplyAuditContext::newBatch(QStringLiteral("metadata_fix_suggested|bench"));
    const double renamingApplyMs = BenchSeed::timeMs([&] { repository.applyMetadataPatches(batchItems(batchCount, trackCount, true), renaming); });
    commitSomething();
    const double renamingRevertMs = BenchSeed::timeMs([&] { restored += repository.revertMetadataPatchBatch(renaming.batchId).restoredTrackCount; });

    std::printf("audit_scope_load_100k_ms: %.1f\n", median(loads));
    std::printf("audit_scope_tracks_with_tags: %lld of %lld\n", qlonglong(withTags), qlonglong(analysed));
    std::printf("audit_scope_hot_only_load_100k_ms: %.1f\n", median(hotLoads));
    std::printf("history_load_ms: %.1f\n", median(histories));
    std::printf("history_batch_list_ms: %.1f (%lld batches)\n", median(lists), qlonglong(listed));
    std::printf("history_batch_diffs_ms: %.1f (%lld tracks)\n", median(diffs), qlonglong(changed));
    std::printf("revert_1000_tracks_ms: %.1f\n", median(reverts));
    std::printf("revert_restored_tracks: %lld\n", qlonglong(restored));
    std::printf("apply_1000_tracks_renaming_artists_ms: %.1f\n", renamingApplyMs);
    std::printf("revert_1000_tracks_renaming_artists_ms: %.1f\n", renamingRevertMs);
    return 0;
}
