// Times the library search over 100,000 seeded tracks: the grouped search and a filtered Songs
// page for 50 typed queries (words, years, punctuation), and checks that the fast match selects
// the same rows as the literal predicate for each query; then the first grouped search after each of
// a run of commits that change one track; and, in a fresh process over the same file, the first
// search after the library opens as the window opens it (the index built in the background); and,
// in a fresh process each, a search typed 0, 100 and 300 ms after the library opens and every 100 ms
// after that until the index is ready (search_typed_at_<D>ms_ms, the worst as
// search_typed_during_build_ms; goal <= 100). Each moment prints its size and when the index was
// ready, and "--typed-at FILE D" replays one over a library already made. Last, the live window:
// a fresh process opens the library through the model, shows the main window on Search at once and
// types a query into its field (QTest keys); "search_window_typed_after_show_ms" is the time from
// the last key to the results shown (goal <= 400: the 300 ms debounce and 100 ms).
#include "LibraryCore/Support/ProcessStartup.h"
#include <QCoreApplication>
#include <QProcess>
#include <QElapsedTimer>
#include <QSet>
#include <QThread>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "BenchRootWindow.h"
#include "BenchSeed.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Search/SearchTextField.h"
#include "KavroApp/Search/SearchView.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include "LibraryCore/Browse/BrowseSearchQueryParts.h"
#include "LibraryCore/Browse/SearchResults.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Database/MigrationSteps.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"

using namespace kavro;

namespace {

double p95(QList<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.at(std::min<qsizetype>(samples.size() - 1, qsizetype(samples.size() * 0.95)));
}

QSet<qint64> ids(DatabasePool& pool, const LibraryRepository::SearchPredicate& predicate)
{
    return pool.read([&](Connection& db) {
        QSet<qint64> result;
        Statement statement = db.prepare(QStringLiteral("SELECT t.id FROM tracks AS t WHERE ") + predicate.sql);
        for (int i = 0; i < predicate.arguments.size(); ++i)
            statement.bindValues({DatabaseValue(predicate.arguments[i])}, i + 1);
        while (statement.step())
            result.insert(statement.columnInt64(0));
        return result;
    });
}

// The child: opens the library, starts the index as the window does once its first screen is up,
// and times the first search once the build it started has ended.
int firstSearchAfterStart(const QString& path)
{
    QElapsedTimer opened;
    opened.start();
    const auto database = LibraryDatabase::open(path);
    LibraryRepository repository(database);
    repository.prewarmSearchIndex();
    repository.waitForSearchIndexWarmForTesting();
    const double readyMs = opened.nsecsElapsed() / 1e6;
    const double firstMs = BenchSeed::timeMs([&] { repository.searchGrouped(QStringLiteral("song 4242")); });
    std::printf("search_index_ready_after_open_ms: %.1f\n", readyMs);
    std::printf("search_first_after_start_ms: %.2f\n", firstMs);
    return repository.searchIndexBuildsForTesting() == 1 ? 0 : 1;
}

// The child: opens the library, starts the index as firstSearchAfterStart does, and times a search
// typed the given milliseconds after the library opened, whatever the index's state then.
int searchTypedAt(const QString& path, int atMs)
{
    QElapsedTimer opened;
    opened.start();
    const auto database = LibraryDatabase::open(path);
    LibraryRepository repository(database);
    repository.prewarmSearchIndex();
    const qint64 wait = atMs - opened.elapsed();
    if (wait > 0)
        QThread::msleep(static_cast<unsigned long>(wait));
    const double typedAtMs = opened.nsecsElapsed() / 1e6;
    SearchResults results;
    const double ms = BenchSeed::timeMs([&] { results = repository.searchGrouped(QStringLiteral("song 4242")); });
    std::printf("%.2f %.1f %d\n", ms, typedAtMs, results.topTracks.isEmpty() ? 0 : 1);
    return 0;
}

using Sources = BenchRootWindow::ModelSources;

// The window children: "--seed-window ROOT COUNT" makes the app's library under the data root ROOT;
// "--window ROOT" opens it as the app starts, shows the window on Search and times a typed query.
int windowChild(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // at 1280x800, as the other window benches
    QApplication app(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[2]);
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    KavroAppStorage::setDataRootOverride(root);
    LibraryModel model;
    model.bootstrapCore();
    if (!model.isLibraryCoreReady())
        return 1;
    if (QString::fromLocal8Bit(argv[1]) == QLatin1String("--seed-window")) {
        model.db()->dbWriter->write([&](Connection& db) {
            BenchSeed::seed(db, std::atoi(argv[3]));
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        });
        return 0;
    }
    QElapsedTimer opened;
    opened.start();
    FeatureSpotlightPreferences::markSeen(FeatureSpotlightID::playbackFlowWidget, settings);
    model.loadBrowseContentFromDatabase();
    Sources sources(model);
    model.selectSection(LibraryNavigation::Section::search, true);
    BenchRootWindow::Window window(model, settings, sources);
    window.window.show();
    SearchView* view = nullptr;
    if (!BenchTiming::spinUntil([&] { return (view = window.root->findChild<SearchView*>()) && view->isVisible(); }))
        return 1;
    const double shownMs = opened.nsecsElapsed() / 1e6;
    QLineEdit& field = view->queryRow().field();
    field.setFocus();
    QTest::keyClicks(&field, QStringLiteral("song 4242"));
    QElapsedTimer sinceLastKey;
    sinceLastKey.start();
    const bool shown = BenchTiming::spinUntil(
        [&] {
            const std::optional<Track>& best = model.searchResults().bestResult;
            return best && best->title.contains(QStringLiteral("4242")) && view->bestResultCard().isVisible();
        },
        30000);
    const double ms = sinceLastKey.nsecsElapsed() / 1e6;
    if (!shown)
        return 1;
    std::printf("%.1f %.1f\n", ms, shownMs);
    return 0;
}

// Runs this program as a child with the arguments; its standard output, or none when it failed.
std::optional<QByteArray> runChild(const QStringList& arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return std::nullopt;
    return child.readAllStandardOutput();
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    if (argc > 2 && (QString::fromLocal8Bit(argv[1]) == QLatin1String("--window") || (argc > 3 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--seed-window"))))
        return windowChild(argc, argv);
    QCoreApplication app(argc, argv);
    if (argc > 2 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--first-search"))
        return firstSearchAfterStart(QString::fromLocal8Bit(argv[2]));
    if (argc > 3 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--typed-at"))
        return searchTypedAt(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    const int trackCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const auto database = LibraryDatabase::open(dir.filePath("library.sqlite"));
    auto& pool = *database->dbWriter;
    std::printf("seed_ms: %.1f\n", BenchSeed::timeMs([&] { pool.write([&](Connection& db) { BenchSeed::seed(db, trackCount); }); }));
    pool.write([](Connection& db) {
        LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
        LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
    });
    // What opening a library of this size first costs once the full-text index's tokenizer changes:
    // the index made again over every track.
    std::printf("search_index_remade_ms: %.1f\n", BenchSeed::timeMs([&] {
        pool.write([](Connection& db) { MigrationSteps::v50SearchIndexRemovesEveryLatinMark(db); });
    }));
    const QString libraryPath = dir.filePath("library.sqlite");
    double readyMs = 0;
    {
        const std::optional<QByteArray> output = runChild({QStringLiteral("--first-search"), libraryPath});
        if (!output) {
            std::fprintf(stderr, "the fresh process's first search failed\n");
            return 1;
        }
        std::fputs(output->constData(), stdout);
        for (const QByteArray& line : output->split('\n'))
            if (line.startsWith("search_index_ready_after_open_ms: "))
                readyMs = line.mid(int(strlen("search_index_ready_after_open_ms: "))).toDouble();
    }
    // A search typed while the index builds, at moments after open: 0, 100, 300 ms, then every
    // 100 ms while the first process's index was not yet ready (at most 3 s of them).
    {
        QList<int> moments{0, 100, 300};
        for (int at = 400; at < readyMs && at <= 3000; at += 100)
            moments.append(at);
        double worst = 0;
        for (int at : moments) {
            const std::optional<QByteArray> output = runChild({QStringLiteral("--typed-at"), libraryPath, QString::number(at)});
            const QList<QByteArray> fields = output ? output->trimmed().split(' ') : QList<QByteArray>();
            if (fields.size() != 3 || fields[2] != "1") {
                std::fprintf(stderr, "the search typed at %d ms failed or found nothing\n", at);
                return 1;
            }
            const double ms = fields[0].toDouble();
            worst = std::max(worst, ms);
            std::printf("search_typed_at_%dms_ms: %.2f (%d tracks, typed %.0f ms after open, index ready at %.0f ms)\n", at, ms,
                        trackCount, fields[1].toDouble(), readyMs);
        }
        std::printf("search_typed_during_build_ms: %.2f (%d tracks)\n", worst, trackCount);
    }
    LibraryRepository repository(database);

    // What people type: a few characters, whole words, artist and album names, years, punctuation.
    const QStringList queries = {
        "song 4242", "song 99999", "artist 12", "artist 4999", "album 777", "hits 1230", "album 8000 1995",
        "1999", "2005", "1990 2001", "artist 7 1991", "42", "7", "song 1", "hits 50", "ar", "al", "so",
        "art", "alb", "hit", "son", "artist", "album", "hits", "s", "a", "!!", "*", "\"song 5\"", "(", ")",
        "ac/dc", "it's", "100%", "a_b", "song-12", "song_12", "song.12", "artist:3", "o'brien", "beatles",
        "sigur rós", "rós", "queen 1975", "NEAR", "OR", "AND NOT", "-", "^"};
    QList<double> grouped;
    QList<double> pages;
    bool agree = true;
    double worstGrouped = 0;
    QString worstQuery;
    for (const QString& query : queries) {
        repository.searchGrouped(query); // the first run of a shape prepares and warms the cache
        const double ms = BenchSeed::timeMs([&] { repository.searchGrouped(query); });
        grouped.append(ms);
        if (ms > worstGrouped) {
            worstGrouped = ms;
            worstQuery = query;
        }
        pages.append(BenchSeed::timeMs([&] { repository.searchTracksPage(query, 0, 200, SongsSortKey::title, true); }));
        const BrowseSearchQueryParts parts = BrowseSearchQueryParts::parse(query, QDate::currentDate());
        const auto literal = LibraryRepository::librarySearchMatchPredicate(parts, QStringLiteral("t"));
        const QList<qint64> fast = repository.librarySearchMatchIds(parts);
        if (literal ? ids(pool, *literal) != QSet<qint64>(fast.cbegin(), fast.cend()) : !fast.isEmpty()) {
            std::fprintf(stderr, "forms differ for %s\n", qPrintable(query));
            agree = false;
        }
    }
    // The first search after a commit that changes one track (a tag edit), as a user sees it.
    QList<double> afterCommit;
    QList<double> sameQueryWarm; // the same queries again, without a commit between
    for (int i = 0; i < 40; ++i) {
        const qint64 id = 1 + (qint64(i) * 7919) % trackCount;
        pool.write([&](Connection& db) {
            db.run(QStringLiteral("UPDATE tracks SET title = ?, play_count = COALESCE(play_count, 0) + 1 WHERE id = ?"),
                   QStringLiteral("edited song %1").arg(i), id);
        });
        const QString query = queries[i % queries.size()];
        afterCommit.append(BenchSeed::timeMs([&] { repository.searchGrouped(query); }));
        sameQueryWarm.append(BenchSeed::timeMs([&] { repository.searchGrouped(query); }));
        const BrowseSearchQueryParts parts = BrowseSearchQueryParts::parse(QStringLiteral("edited %1").arg(i), QDate::currentDate());
        const auto literal = LibraryRepository::librarySearchMatchPredicate(parts, QStringLiteral("t"));
        const QList<qint64> fast = repository.librarySearchMatchIds(parts);
        if (!literal || ids(pool, *literal) != QSet<qint64>(fast.cbegin(), fast.cend())) {
            std::fprintf(stderr, "forms differ after a commit for edited %d\n", i);
            agree = false;
        }
    }
    // The live window over a library of the same size, in fresh processes.
    {
        QTemporaryDir windowRoot;
        if (!runChild({QStringLiteral("--seed-window"), windowRoot.path(), QString::number(trackCount)})) {
            std::fprintf(stderr, "could not make the window's library\n");
            return 1;
        }
        const std::optional<QByteArray> output = runChild({QStringLiteral("--window"), windowRoot.path()});
        const QList<QByteArray> fields = output ? output->trimmed().split(' ') : QList<QByteArray>();
        if (fields.size() != 2) {
            std::fprintf(stderr, "the window's search showed no results\n");
            return 1;
        }
        std::printf("search_window_typed_after_show_ms: %.1f (%d tracks, typed as the window showed, %.0f ms after the library opened)\n",
                    fields[0].toDouble(), trackCount, fields[1].toDouble());
    }
    std::printf("search_grouped_p95_ms: %.2f\n", p95(grouped));
    std::printf("search_after_commit_p95_ms: %.2f\n", p95(afterCommit));
    std::printf("search_after_commit_same_queries_warm_p95_ms: %.2f\n", p95(sameQueryWarm));
    std::printf("search_grouped_worst_ms: %.2f (%s)\n", worstGrouped, qPrintable(worstQuery));
    std::printf("songs_filter_page_p95_ms: %.2f\n", p95(pages));
    std::printf("search_forms_agree: %d\n", agree ? 1 : 0);
    return 0;
}
