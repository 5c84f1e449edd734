// support-library-probe: opens the library under a data root as the running application does (the
// model bootstrapped over the flavour folder) and runs one of Kavro Support's library actions
// through the same doors as its General pane, printing the outcome for a check script:
//   open ROOT      makes or opens the library; prints "database: <path>"
//   seed ROOT      the "Seed ~1K" button; prints "result: <the pane's sentence>"
//   purge ROOT     the purge button; prints "result: <sentence>"
//   reset ROOT     the reset of the library database; prints "succeeded:", "backup:" and "result:"
//   refuse ROOT    the repair asked of the regular build; prints "result: <its refusal>"
// An error goes to standard error as the model's sentence, with exit status 1.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/SupportHooks.h"
#include "KavroSupport/KavroSupport.h"
#include "LibraryCore/Support/LibraryStorageRoots.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"

#include <cstdio>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <QStringList>

using namespace kavro;

namespace {

int failWith(const LibraryModel& model, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(model.lastError().value_or(QStringLiteral("no sentence"))));
    return 1;
}

template <class T>
bool waitFor(const QFuture<T>& future)
{
    QDeadlineTimer deadline(120000);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return future.isFinished();
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const QStringList actions{QStringLiteral("open"), QStringLiteral("seed"), QStringLiteral("purge"), QStringLiteral("reset"),
                              QStringLiteral("refuse")};
    if (args.size() != 2 || !actions.contains(args.first())) {
        std::fprintf(stderr, "usage: support-library-probe open|seed|purge|reset|refuse DATA_ROOT\n");
        return 2;
    }
    const QString action = args.first();
    KavroAppStorage::setDataRootOverride(args.at(1));
    // The regular build is asked only for its refusal; everything else runs as Kavro Support.
    if (action != u"refuse") {
        KavroAppStorage::setApplicationIdentifier(QString::fromUtf16(KavroAppStorage::supportBundleIdentifier));
        KavroSupport::install();
    }
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    int status = 0;
    {
        LibraryModel model;
        model.bootstrapCore();
        // A reset is what a library that no longer opens needs; every other action needs it open.
        if (action != u"reset") {
            if (!model.isLibraryCoreReady())
                return failWith(model, "open");
            model.loadBrowseContentFromDatabase();
        }
        const SupportHooks* hooks = SupportHooksTable::get();
        if (action == u"open") {
            const auto roots = LibraryStorageRoots::roots(KavroAppStorage::applicationSupportDirectory(false), false);
            std::printf("database: %s\n", qPrintable(roots.databaseURL));
        } else if (action == u"seed" || action == u"purge") {
            const std::optional<QString> sentence = action == u"seed" ? hooks->seedBrowseStressData(model, settings, false)
                                                                      : hooks->purgeBrowseStressPlaylists(model);
            if (!sentence)
                return failWith(model, qPrintable(action));
            std::printf("result: %s\n", qPrintable(*sentence));
        } else {
            const QFuture<LibraryDatabaseRecoveryResult> done =
                action == u"reset" ? model.resetLibraryDatabaseFileForSupport() : model.recoverLibraryDatabaseForSupport();
            if (!waitFor(done)) {
                std::fprintf(stderr, "%s: no outcome within two minutes\n", qPrintable(action));
                return 1;
            }
            const LibraryDatabaseRecoveryResult result = done.result();
            if (action == u"reset") {
                std::printf("succeeded: %s\n", result.succeeded() ? "true" : "false");
                if (result.backupPath)
                    std::printf("backup: %s\n", qPrintable(*result.backupPath));
                std::printf("ready: %s\n", model.isLibraryCoreReady() ? "true" : "false");
                std::printf("result: %s\n", qPrintable(result.userSummary()));
                status = result.succeeded() ? 0 : 1;
            } else {
                std::printf("result: %s\n", qPrintable(result.migrationError.value_or(QString())));
            }
        }
        // Results already queued by the workers (the playlists read again) land before the model goes;
        // its pools wait for the rest as it is destroyed.
        QCoreApplication::processEvents();
    }
    std::fflush(stdout);
    SettingsStore::setStandard(nullptr);
    return status;
}
