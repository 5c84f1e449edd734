// library-recovery-probe: runs the library database repair, replacement or health check on a
// database file, as the application's recovery does, and prints the outcome for a check script:
// "status: <overall status>", "succeeded: true|false", "steps: ..." and the user summary. "launch"
// does what the application does before it opens the file: finishes or notes a replacement that
// was cut short ("interrupted: none|finished|interrupted", "backup: ...") and reads the file for
// damage ("damage: <SQLite's words>" or "damage: none").
// Usage: library-recovery-probe repair|reset|health|launch DATABASE
#include "LibraryCore/Session/LibraryDatabaseRecovery.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"

#include <cstdio>
#include <exception>
#include <QCoreApplication>
#include <QStringList>

namespace {

void printReport(const kavro::LibraryHealthReport& report)
{
    std::printf("status: %s\n", qPrintable(kavro::toText(report.overallStatus())));
    std::printf("tracks: %lld\n", static_cast<long long>(report.totalTrackCount));
    std::printf("summary: %s\n", qPrintable(report.userSummary()));
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace kavro;
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const QStringList actions{QStringLiteral("repair"), QStringLiteral("reset"), QStringLiteral("health"), QStringLiteral("launch")};
    if (args.size() != 2 || !actions.contains(args.first())) {
        std::fprintf(stderr, "usage: library-recovery-probe repair|reset|health|launch DATABASE\n");
        return 2;
    }
    const QString& database = args.at(1);
    if (args.first() == u"health") {
        printReport(LibraryHealthDiagnostics::inspectDatabase(database));
        return 0;
    }
    if (args.first() == u"launch") {
        using State = LibraryDatabaseRecovery::InterruptedReset::State;
        const auto reset = LibraryDatabaseRecovery::finishInterruptedReset(database);
        std::printf("interrupted: %s\n", reset.state == State::none ? "none" : reset.state == State::finished ? "finished" : "interrupted");
        if (reset.backupPath)
            std::printf("backup: %s\n", qPrintable(*reset.backupPath));
        if (reset.error)
            std::printf("error: %s\n", qPrintable(*reset.error));
        std::printf("damage: %s\n", qPrintable(LibraryDatabaseRecovery::damageOf(database).value_or(QStringLiteral("none"))));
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
        std::printf("result: %s\n", qPrintable(result.userSummary()));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", qPrintable(LibraryErrorDescription::userMessage(error)));
        return 1;
    }
}
