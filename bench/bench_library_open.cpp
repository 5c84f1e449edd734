// Opening a library as the app does at launch, on a synthetic library of N tracks (default 200000):
// after a clean close (the mark vouches for the file) and after a session that did not end cleanly
// (the whole-file pass: the file's check, its catalogue and every stored value's kind, and apart
// the pass the window runs once it shows the library). The two alternate, each the first open
// after a close. Last, once each, the first open of a library from before names were grouped by their
// fold, which keys every track's artist and album again, and the first open after names key by their
// case fold, of the plain library and of one where every hundredth artist holds a Greek sigma, and
// the first open that reads again the songs an earlier build filed under a band folder it took for
// Various Artists (none, and every hundredth song flagged below such a folder, its file out of reach).
// Prints "name: value" lines (medians, ms).
//   bench_library_open [tracks] [rounds]   (default 200000, 7)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "BenchSeed.h"
#include "LibraryCore/Database/LibraryDatabase.h"

using namespace kavro;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int trackCount = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("library.sqlite"));
    {
        const auto database = LibraryDatabase::open(path);
        database->dbWriter->write([&](Connection& db) { BenchSeed::seedBrowsable(db, trackCount); });
    }
    const QString mark = LibraryDatabase::cleanCloseMarkPath(path);
    // The seed's own open ends with a clean close; one unclean open first takes the first open's
    // one-time work (a copy of the file, the search index's first build) out of the figures.
    QFile::remove(mark);
    LibraryDatabase::open(path)->clearLateValues();
    std::vector<double> clean, unclean, late, lateClean;
    for (int round = 0; round < rounds; ++round) {
        for (const bool closedCleanly : {true, false}) {
            if (!QFile::exists(mark)) {
                std::fprintf(stderr, "no clean-close mark after a clean close\n");
                return 1;
            }
            if (!closedCleanly)
                QFile::remove(mark);
            std::shared_ptr<LibraryDatabase> database;
            const double ms = BenchSeed::timeMs([&] { database = LibraryDatabase::open(path); });
            (closedCleanly ? clean : unclean).push_back(ms);
            (closedCleanly ? lateClean : late).push_back(BenchSeed::timeMs([&] { database->clearLateValues(); }));
        }
    }
    {
        const auto database = LibraryDatabase::open(path);
        database->dbWriter->write([](Connection& db) {
            db.run(QStringLiteral("DELETE FROM kavro_migrations WHERE identifier = 'v46_blank_folded_browse_names'"));
        });
    }
    const double upgraded = BenchSeed::timeMs([&] { LibraryDatabase::open(path); });
    // The first open after names key by their case fold: a library of plain names reads its other
    // names alone; one that holds a name its fold and its lower case spell apart is grouped again.
    const auto firstOpenKeyingByTheFold = [&](const QString& rename) {
        {
            const auto database = LibraryDatabase::open(path);
            database->dbWriter->write([&](Connection& db) {
                db.run(QStringLiteral("DELETE FROM kavro_migrations WHERE identifier = 'v49_case_folded_name_keys'"));
                if (!rename.isEmpty())
                    db.run(rename);
            });
        }
        return BenchSeed::timeMs([&] { LibraryDatabase::open(path); });
    };
    const double foldPlain = firstOpenKeyingByTheFold(QString());
    const double foldRegrouped = firstOpenKeyingByTheFold(
        QStringLiteral("UPDATE tracks SET artist = '\u039f\u0394\u039f\u03a3 ' || artist WHERE id % 100 = 0"));
    const auto firstOpenReadingAgain = [&](const QString& change) {
        {
            const auto database = LibraryDatabase::open(path);
            database->dbWriter->write([&](Connection& db) {
                db.run(QStringLiteral("DELETE FROM kavro_migrations WHERE identifier GLOB 'v6[45]_*'"));
                if (!change.isEmpty())
                    db.run(change);
            });
        }
        return BenchSeed::timeMs([&] { LibraryDatabase::open(path); });
    };
    const double readAgainNone = firstOpenReadingAgain(QString());
    const double readAgainSome = firstOpenReadingAgain(QStringLiteral(
        "UPDATE tracks SET path = '/music/Various Artists (' || id || ')/Hits/' || id || '.mp3',"
        " canonical_tags = json_set(COALESCE(canonical_tags, '{}'), '$.is_compilation', json('true')) WHERE id % 100 = 0"));
    std::printf("tracks: %d\n", trackCount);
    std::printf("reopen_closed_cleanly_ms: %.1f\n", median(clean));
    std::printf("reopen_not_closed_cleanly_ms: %.1f\n", median(unclean));
    std::printf("late_values_pass_ms: %.1f\n", median(late));
    std::printf("late_values_pass_closed_cleanly_ms: %.1f\n", median(lateClean));
    std::printf("first_open_regrouping_names_ms: %.1f\n", upgraded);
    std::printf("first_open_fold_keys_plain_names_ms: %.1f\n", foldPlain);
    std::printf("first_open_fold_keys_regrouping_ms: %.1f\n", foldRegrouped);
    std::printf("first_open_read_again_none_ms: %.1f\n", readAgainNone);
    std::printf("first_open_read_again_every_hundredth_ms: %.1f\n", readAgainSome);
    return 0;
}
