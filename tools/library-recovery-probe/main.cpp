// library-recovery-probe: runs the library database repair, replacement or health check on a
// database file, as the application's recovery does, and prints the outcome for a check script:
// "status: <overall status>", "succeeded: true|false", "steps: ..." and the user summary. "launch"
// does what the application does to find damage: keeps another file's -wal aside ("set aside:
// PATH"), finishes or notes a replacement that was cut short ("interrupted: none|finished|interrupted", "backup: ...") and reads the file quickly and
// then in full ("damage: <SQLite's words>" or "damage: none"). "open" opens the file as the app's
// launch does (creating it when missing): "opened: N migrations", and "cleaned: ..." when it dropped
// what the catalogue held of someone else's. "populate" gives an indexed library what its user
// adds through the app's own code: ratings on every fourth track, a playlist of every third, a
// play of every seventh and the analysis of every track; it prints "populated: <counts>".
// Usage: library-recovery-probe repair|reset|health|launch|open|populate DATABASE
#include "LibraryCore/Analysis/HeuristicTrackAnalyzer.h"
#include "LibraryCore/AnalysisWorker/TrackAnalysisWorker.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Session/LibraryDatabaseRecovery.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"

#include <cstdio>
#include <exception>
#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

namespace {

void printReport(const kavro::LibraryHealthReport& report)
{
    std::printf("status: %s\n", qPrintable(kavro::toText(report.overallStatus())));
    std::printf("tracks: %lld\n", static_cast<long long>(report.totalTrackCount));
    std::printf("summary: %s\n", qPrintable(report.userSummary()));
}

// Ratings, a playlist, plays and analysis, written as the app writes them.
int populate(const QString& path)
{
    using namespace kavro;
    auto database = LibraryDatabase::open(path);
    auto repository = std::make_shared<LibraryRepository>(database);
    QList<qint64> ids;
    database->dbWriter->read([&](Connection& db) {
        db.fetchAll(QStringLiteral("SELECT id FROM tracks ORDER BY id"), [&](const Statement& row) { ids << row.columnInt64(0); });
    });
    QList<qint64> listed;
    const QDateTime played = QDateTime::fromString(QStringLiteral("2025-03-04T05:06:07Z"), Qt::ISODate);
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i % 4 == 0)
            repository->updateTrackRating(ids[i], int(1 + (i / 4) % 5));
        if (i % 3 == 0)
            listed << ids[i];
        if (i % 7 == 0)
            repository->recordQualifiedPlay(ids[i], played.addSecs(i * 600), played.addSecs(i * 600 + 180), PlayEventSource::albumPlay);
    }
    repository->addTracksToPlaylist(repository->createPlaylist(QStringLiteral("Damage Mix")), listed);
    TrackAnalysisWorker worker(repository, std::make_shared<HeuristicTrackAnalyzer>(), {}, 2);
    worker.preflightPendingCount();
    const int analysed = worker.drainPending(64, {});
    std::printf("populated: %lld ratings, %lld playlist entries, %lld plays, %d analysed\n", static_cast<long long>((ids.size() + 3) / 4),
                static_cast<long long>(listed.size()), static_cast<long long>((ids.size() + 6) / 7), analysed);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace kavro;
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const QStringList actions{QStringLiteral("repair"), QStringLiteral("reset"), QStringLiteral("health"), QStringLiteral("launch"),
                              QStringLiteral("open"), QStringLiteral("populate")};
    if (args.size() != 2 || !actions.contains(args.first())) {
        std::fprintf(stderr, "usage: library-recovery-probe repair|reset|health|launch|open|populate DATABASE\n");
        return 2;
    }
    const QString& database = args.at(1);
    if (args.first() == u"populate") {
        try {
            return populate(database);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", qPrintable(LibraryErrorDescription::userMessage(error)));
            return 1;
        }
    }
    if (args.first() == u"open") {
        try {
            const auto opened = LibraryDatabase::open(database);
            const qint64 applied = opened->dbWriter->read(
                [](Connection& db) { return db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM kavro_migrations")).value_or(0); });
            std::printf("opened: %lld migrations\n", static_cast<long long>(applied));
            if (opened->setAsideWal)
                std::printf("set aside: %s\n%s\n", qPrintable(*opened->setAsideWal),
                            qPrintable(LibraryDatabase::setAsideWalSentence(*opened->setAsideWal, opened->setAsideWalWhy)));
            if (opened->setAsideJournal)
                std::printf("set aside: %s\n%s\n", qPrintable(*opened->setAsideJournal),
                            qPrintable(LibraryDatabase::setAsideJournalSentence(*opened->setAsideJournal, opened->setAsideJournalWhy)));
            if (opened->catalogueCleanup)
                std::printf("cleaned: %s, kept as %s\n", qPrintable(opened->catalogueCleanup->removed),
                            qPrintable(opened->catalogueCleanup->backupPath));
            // As the window does once it shows the library.
            if (const auto late = opened->clearLateValues())
                std::printf("cleaned after the open: %s, kept as %s\n", qPrintable(late->removed), qPrintable(late->backupPath));
            return 0;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", qPrintable(LibraryErrorDescription::userMessage(error)));
            return 1;
        }
    }
    if (args.first() == u"health") {
        printReport(LibraryHealthDiagnostics::inspectDatabase(database));
        return 0;
    }
    if (args.first() == u"launch") {
        using State = LibraryDatabaseRecovery::InterruptedReset::State;
        try {
            LibraryDatabase::WalAside why = LibraryDatabase::WalAside::anotherDatabase;
            if (const auto aside = LibraryDatabase::setAsideAnotherFilesWal(database, &why))
                std::printf("set aside: %s\n%s\n", qPrintable(*aside), qPrintable(LibraryDatabase::setAsideWalSentence(*aside, why)));
        } catch (const std::exception& error) {
            std::printf("error: %s\n", qPrintable(LibraryErrorDescription::userMessage(error)));
        }
        const auto reset = LibraryDatabaseRecovery::finishInterruptedReset(database);
        std::printf("interrupted: %s\n", reset.state == State::none ? "none" : reset.state == State::finished ? "finished" : "interrupted");
        if (reset.backupPath)
            std::printf("backup: %s\n", qPrintable(*reset.backupPath));
        if (reset.error)
            std::printf("error: %s\n", qPrintable(*reset.error));
        if (reset.refusedReplacement)
            std::printf("set aside: %s\n", qPrintable(*reset.refusedReplacement));
        // As the app finds it: the quick check before opening, the full one once open.
        std::optional<QString> damage = LibraryDatabaseRecovery::damageOf(database);
        if (!damage)
            damage = LibraryDatabaseRecovery::damageOf(database, LibraryDatabaseRecovery::DamageCheck::full);
        std::printf("damage: %s\n", qPrintable(damage.value_or(QStringLiteral("none"))));
        return 0;
    }
    try {
        const auto progress = [](const LibraryDatabaseRecoveryProgress& p) { std::fprintf(stderr, "%s\n", qPrintable(p.statusLine())); };
        const LibraryDatabaseRecoveryResult result = args.first() == u"repair"
            ? LibraryDatabaseRecovery::recover(database, progress)
            : LibraryDatabaseRecovery::resetUnreadableDatabase(database, progress);
        QStringList steps;
        for (const auto step : result.stepsCompleted)
            steps << toText(step);
        std::printf("steps: %s\n", qPrintable(steps.join(QStringLiteral(", "))));
        std::printf("succeeded: %s\n", result.succeeded() ? "true" : "false");
        if (result.backupPath)
            std::printf("backup: %s\n", qPrintable(*result.backupPath));
        printReport(result.healthAfter);
        for (const LibrarySalvagedTable& t : result.salvagedTables)
            std::printf("table: %s kept %lld lost %lld%s\n", qPrintable(t.table), static_cast<long long>(t.kept),
                        static_cast<long long>(t.lost), t.damaged ? " damaged" : "");
        std::printf("result: %s\n", qPrintable(result.userSummary()));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", qPrintable(LibraryErrorDescription::userMessage(error)));
        return 1;
    }
}
