// The library database's health check, repair and replacement as the model runs them: the library
// is released before the work, the work runs on a worker with its progress published here, and the
// library is opened again afterwards. Also the damaged-library state: a library whose file turned
// out damaged is closed and left untouched until the user chooses its recovery.
#include "KavroApp/Model/LibraryModel.h"

#include <QFileInfo>
#include <QPointer>
#include <QPromise>

#include "KavroApp/Model/CrashDiagnostics.h"
#include "KavroApp/Model/RunOnPool.h"
#include "LibraryCore/Database/DatabaseDamageSignal.h"
#include "LibraryCore/Support/Error.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/LibraryStorageRoots.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

namespace {

std::optional<QString> libraryDatabasePath()
{
    try {
        return LibraryStorageRoots::roots(KavroAppStorage::applicationSupportDirectory(true), true).databaseURL;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString damageSentence()
{
    return QStringLiteral("Kavro’s library database is damaged and can’t be read. Your music files are untouched.");
}

} // namespace

QFuture<LibraryHealthReport> LibraryModel::runLibraryHealthCheck()
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    auto promise = std::make_shared<QPromise<LibraryHealthReport>>();
    QFuture<LibraryHealthReport> future = promise->future();
    promise->start();
    m_databaseRecoveryPool.start([repo, promise] {
        LibraryHealthReport report;
        bool read = false;
        if (repo) {
            try {
                report = repo->libraryHealthReport();
                read = true;
            } catch (const std::exception&) {
            }
        }
        if (!read)
            report = LibraryHealthDiagnostics::inspectApplicationSupportDatabase();
        promise->addResult(report);
        promise->finish();
    });
    return future;
}

LibraryDatabaseRecoveryResult LibraryModel::refusedRecovery(const QString& message, const LibraryHealthReport& health) const
{
    LibraryDatabaseRecoveryResult result;
    result.migrationError = message;
    result.healthAfter = health;
    return result;
}

QFuture<LibraryDatabaseRecoveryResult> LibraryModel::recoverLibraryDatabaseForSupport()
{
    CrashDiagnostics::shared().recordBreadcrumb(QStringLiteral("library.supportDatabaseRecovery"));
    return runDatabaseRecovery(DatabaseRecoveryKind::repair, true);
}

QFuture<LibraryDatabaseRecoveryResult> LibraryModel::resetLibraryDatabaseFileForSupport()
{
    CrashDiagnostics::shared().recordBreadcrumb(QStringLiteral("library.supportDatabaseReset"));
    return runDatabaseRecovery(DatabaseRecoveryKind::reset, true);
}

QFuture<LibraryDatabaseRecoveryResult> LibraryModel::recoverDamagedLibrary()
{
    CrashDiagnostics::shared().recordBreadcrumb(QStringLiteral("recovery.damagedLibraryReplace"));
    return runDatabaseRecovery(DatabaseRecoveryKind::reset, false);
}

bool LibraryModel::noteLibraryDamageIfCorrupt(const QString& errorText)
{
    if (m_databaseRecoveryRunning || !LibraryDatabaseRecovery::isCorruptOrUnreadableDatabaseMessage(errorText))
        return false;
    CrashDiagnostics::shared().recordBreadcrumb(QStringLiteral("recovery.damagedLibraryDetected"));
    // Closed at once, so nothing writes to the damaged file before the user has chosen.
    releaseLibrarySession();
    setLibraryDamage(errorText);
    setLastError(damageSentence());
    return true;
}

void LibraryModel::watchLibraryForDamage(const QString& databasePath)
{
    m_openDatabasePath = databasePath;
    m_fullCheckOwedAfterOpen = true;
    const QPointer<LibraryModel> self(this);
    DatabaseDamageSignal::setObserver([self](const QString& path) {
        if (self)
            QMetaObject::invokeMethod(
                self.data(), [self, path] {
                    if (self)
                        self->checkLibraryInFull(path, false);
                },
                Qt::QueuedConnection);
    });
}

void LibraryModel::checkLibraryInFull(const QString& databasePath, bool afterOpen)
{
    if (m_databaseRecoveryRunning || libraryDamage() || m_fullCheckRunning || !isLibraryCoreReady()
        || QFileInfo(databasePath).absoluteFilePath() != QFileInfo(m_openDatabasePath).absoluteFilePath())
        return;
    // A value that reads wrong is met again by every list that shows it: one check answers them all.
    if (!afterOpen && m_lastFullCheck.isValid() && m_lastFullCheck.elapsed() < 60'000)
        return;
    m_fullCheckRunning = true;
    m_lastFullCheck.start();
    const QPointer<LibraryModel> self(this);
    runOnPoolThenLand(m_databaseRecoveryPool, this,
                      [databasePath] { return LibraryDatabaseRecovery::damageOf(databasePath, LibraryDatabaseRecovery::DamageCheck::full); },
                      [self, databasePath](const std::optional<QString>& damage) {
                          if (!self)
                              return;
                          self->m_fullCheckRunning = false;
                          if (damage && databasePath == self->m_openDatabasePath) {
                              CrashDiagnostics::shared().recordBreadcrumb(QStringLiteral("recovery.fullCheckFoundDamage"));
                              self->noteLibraryDamageIfCorrupt(*damage);
                          }
                          // Nothing is written to a file before it has checked whole.
                          if (!damage)
                              self->clearLateValuesAfterOpen();
                      });
}

void LibraryModel::noteInterruptedReset(const LibraryDatabaseRecovery::InterruptedReset& reset)
{
    using State = LibraryDatabaseRecovery::InterruptedReset::State;
    if (reset.state == State::finished)
        CrashDiagnostics::shared().recordBreadcrumb(QStringLiteral("recovery.interruptedReplaceFinished"));
    if (reset.refusedReplacement)
        CrashDiagnostics::shared().recordBreadcrumb(QStringLiteral("recovery.strayReplacementSetAside"));
    if (reset.state != State::interrupted) {
        // Shown on the card when the file turns out damaged; the open says it otherwise.
        setInterruptedRecoveryNotice(reset.refusedReplacement);
        return;
    }
    CrashDiagnostics::shared().recordBreadcrumb(QStringLiteral("recovery.interruptedReplaceFound"));
    QString notice = reset.backupPath
        ? QStringLiteral("The last recovery was interrupted; your old library is kept as %1.").arg(*reset.backupPath)
        : QStringLiteral("The last recovery was interrupted; your old library is kept in place.");
    if (reset.error)
        notice += QLatin1Char(' ') + *reset.error;
    if (reset.refusedReplacement)
        notice += QLatin1Char(' ') + *reset.refusedReplacement;
    setInterruptedRecoveryNotice(notice);
}

void LibraryModel::releaseLibrarySession()
{
    setIsLibraryCoreReady(false);
    // The hub's change log and device store hold the file open too; bootstrapCore attaches anew.
    lanHub.detach();
    songsBrowse.bind(nullptr);
    librarySourceTracks.bindReading(nullptr);
    searchReader = nullptr;
    setArtworkCache(nullptr);
    setIndexer(nullptr);
    setRepository(nullptr);
    setDb(nullptr);
}

QFuture<LibraryDatabaseRecoveryResult> LibraryModel::runDatabaseRecovery(DatabaseRecoveryKind kind, bool supportOnly)
{
    auto promise = std::make_shared<QPromise<LibraryDatabaseRecoveryResult>>();
    QFuture<LibraryDatabaseRecoveryResult> future = promise->future();
    promise->start();
    const auto refuse = [this, promise](const QString& message, std::function<LibraryHealthReport()> health) {
        // The report is read on a worker like any check; the refusal arrives with it.
        landWhenFinished(runLibraryHealthCheck(), this, [promise, message, health, this](const LibraryHealthReport& report) {
            promise->addResult(refusedRecovery(message, health ? health() : report));
            promise->finish();
        });
    };
    if (supportOnly && !KavroAppStorage::isSupportApp()) {
        refuse(kind == DatabaseRecoveryKind::repair ? QStringLiteral("Library database repair is only available in Kavro Support.")
                                                    : QStringLiteral("Reset library database is only available in Kavro Support."),
               {});
        return future;
    }
    if (indexing.isIndexing() || libraryIndexMutationInProgress || m_databaseRecoveryRunning) {
        refuse(QStringLiteral("Wait for indexing or another library operation to finish, then try again."), {});
        return future;
    }
    const std::optional<QString> path = libraryDatabasePath();
    if (!path) {
        refuse(QStringLiteral("Couldn’t locate the library database path."),
               [] { return LibraryHealthDiagnostics::inspectApplicationSupportDatabase(); });
        return future;
    }

    if (kind == DatabaseRecoveryKind::reset && !db()) {
        // Asked before anything starts (no connection of ours, so no lock of ours is dropped by the
        // look): a refusal leaves the card, the file and its marks as they were.
        try {
            LibraryDatabaseRecovery::refuseWhileHeldElsewhere(*path);
        } catch (const LibraryDatabaseRecoveryError& held) {
            const QString message = LibraryErrorDescription::userMessage(held);
            setLastError(message);
            refuse(message, {});
            return future;
        }
    }

    m_databaseRecoveryRunning = true;
    releaseLibrarySession();
    setLibraryDatabaseRecoveryProgress(kind == DatabaseRecoveryKind::repair
                                           ? LibraryDatabaseRecoveryProgress(LibraryDatabaseRecoveryProgress::Phase::preparingSchema, 0, 4)
                                           : LibraryDatabaseRecoveryProgress(LibraryDatabaseRecoveryProgress::Phase::replacingDatabaseFile, 0, 4));

    const QPointer<LibraryModel> model(this);
    const auto publish = [model](const LibraryDatabaseRecoveryProgress& progress) {
        QMetaObject::invokeMethod(
            model.data(), [model, progress] {
                if (model && model->m_databaseRecoveryRunning)
                    model->setLibraryDatabaseRecoveryProgress(progress);
            },
            Qt::QueuedConnection);
    };
    struct Outcome {
        std::optional<LibraryDatabaseRecoveryResult> result;
        QString errorMessage;
        bool heldElsewhere = false;
    };
    // The cache the window reads, in the data folder, whatever folder a linked library file is in.
    const QString artwork = LibraryStorageRoots::roots(KavroAppStorage::applicationSupportDirectory(false), false).artworkDirectoryURL;
    const auto work = [kind, path = *path, artwork, publish]() -> Outcome {
        try {
            return {kind == DatabaseRecoveryKind::repair ? LibraryDatabaseRecovery::recover(path, publish)
                                                         : LibraryDatabaseRecovery::resetUnreadableDatabase(path, publish, artwork),
                    {}};
        } catch (const LibraryDatabaseRecoveryError& error) {
            return {std::nullopt, LibraryErrorDescription::userMessage(error),
                    error.kind() == LibraryDatabaseRecoveryError::Kind::heldByAnotherProgram};
        } catch (const Error& error) {
            return {std::nullopt, LibraryErrorDescription::userMessage(error)};
        } catch (const std::exception&) {
            // The run's own words, never a standard exception's ("std::bad_alloc").
            return {std::nullopt, kind == DatabaseRecoveryKind::repair
                                      ? QStringLiteral("Kavro couldn’t finish repairing the library; the library file was left as it was.")
                                      : QStringLiteral("Kavro couldn’t finish recovering the library; the damaged file was left in place, "
                                                       "as it was, and can be recovered again.")};
        }
    };
    runOnPoolThenLand(m_databaseRecoveryPool, this, work, [this, kind, promise](const Outcome& outcome) {
        if (kind == DatabaseRecoveryKind::repair)
            setLibraryDatabaseRecoveryProgress(
                LibraryDatabaseRecoveryProgress(LibraryDatabaseRecoveryProgress::Phase::reopeningLibrary, 1, 1));
        if (outcome.result && kind == DatabaseRecoveryKind::reset) {
            // The fresh file numbers its tracks anew: the genre list's track lists from the old one
            // would put stale ids into the queue and the play counts. (The expanded albums' lists
            // go with the database they were read from.)
            genreListAlbumTracksCache.clear();
        }
        if (outcome.result && kind == DatabaseRecoveryKind::reset && outcome.result->salvagedTrackCount == 0) {
            // Nothing of the old library came across: what pointed into it points at nothing now.
            m_settings.remove(QStringLiteral("favouriteTrackIds"));
            m_settings.remove(QStringLiteral("favouriteAlbumKeys"));
            setLibraryFolderAccessIssues({});
            indexing.bumpArtworkRevision();
            resetMetadataPatchRunState(true);
        }
        // A damaged file another program took meanwhile stays closed, as the card left it: an open
        // would take its clean-close mark and write to it.
        if (!(outcome.heldElsewhere && libraryDamage()))
            bootstrapCore();
        if (isLibraryCoreReady())
            setLibraryDamage(std::nullopt);
        LibraryDatabaseRecoveryResult result;
        if (outcome.result) {
            setInterruptedRecoveryNotice(std::nullopt);
            result = *outcome.result;
            if (isLibraryCoreReady()) {
                setLastError(std::nullopt);
            } else if (result.migrationError && !result.migrationError->isEmpty()) {
                setLastError(result.migrationError);
            }
        } else {
            setLastError(outcome.errorMessage);
            result.migrationError = outcome.errorMessage;
            result.healthAfter = LibraryHealthDiagnostics::inspectApplicationSupportDatabase();
        }
        m_databaseRecoveryRunning = false;
        setLibraryDatabaseRecoveryProgress(std::nullopt);
        if (isLibraryCoreReady())
            loadBrowseContentFromDatabase();
        promise->addResult(result);
        promise->finish();
    });
    return future;
}

} // namespace kavro
