#include "LibraryCore/Session/LibraryDatabaseRecovery.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sqlite3.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QLocale>
#include <QUrl>

#include "LibraryCore/Browse/BrowseVisibility.h"
#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Database/DatabasePool.h"
#include "LibraryCore/Database/DatabaseSchema.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Database/LibrarySchemaRepair.h"
#include "LibraryCore/Database/Migrations.h"
#include "LibraryCore/Database/Migrator.h"
#include "LibraryCore/Model/LibraryFolderRoot.h"
#include "LibraryCore/Repository/LibraryRepository.h"

namespace kavro {

using Step = LibraryDatabaseRecoveryResult::Step;
using Phase = LibraryDatabaseRecoveryProgress::Phase;

// ---- Result ----

QString toText(Step step)
{
    switch (step) {
    case Step::ensuredLibraryFolderSchema: return QStringLiteral("ensuredLibraryFolderSchema");
    case Step::ensuredBrowseDisplayArtistColumn: return QStringLiteral("ensuredBrowseDisplayArtistColumn");
    case Step::ensuredBrowseEntityTables: return QStringLiteral("ensuredBrowseEntityTables");
    case Step::reconciledMigrationRecords: return QStringLiteral("reconciledMigrationRecords");
    case Step::ranMigrations: return QStringLiteral("ranMigrations");
    case Step::migrationRunFailed: return QStringLiteral("migrationRunFailed");
    case Step::rebuiltBrowseDisplayArtists: return QStringLiteral("rebuiltBrowseDisplayArtists");
    case Step::rebuiltBrowseForeignKeys: return QStringLiteral("rebuiltBrowseForeignKeys");
    case Step::relinkedTracksToFolders: return QStringLiteral("relinkedTracksToFolders");
    case Step::backedUpCorruptDatabase: return QStringLiteral("backedUpCorruptDatabase");
    case Step::removedUnreadableDatabaseFile: return QStringLiteral("removedUnreadableDatabaseFile");
    case Step::clearedArtworkCache: return QStringLiteral("clearedArtworkCache");
    case Step::createdFreshDatabase: return QStringLiteral("createdFreshDatabase");
    case Step::skippedBrowseRebuildAlreadyHealthy: return QStringLiteral("skippedBrowseRebuildAlreadyHealthy");
    case Step::salvagedReadableRows: return QStringLiteral("salvagedReadableRows");
    }
    return {};
}

namespace {

bool hasText(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

} // namespace

bool LibraryDatabaseRecoveryResult::succeeded() const
{
    // A run whose migrations still fail has not succeeded, whatever the report says.
    if (hasText(migrationError))
        return false;
    const auto status = healthAfter.overallStatus();
    return status == LibraryHealthReport::OverallStatus::healthy || status == LibraryHealthReport::OverallStatus::warning;
}

QString LibraryDatabaseRecoveryResult::userSummary() const
{
    if (stepsCompleted.contains(Step::createdFreshDatabase)) {
        if (stepsCompleted.contains(Step::salvagedReadableRows))
            return QStringLiteral("The old library database file was damaged and has been replaced. The %1 tracks that could still "
                                  "be read were kept; the damaged file was backed up beside it. Your music files on disk are "
                                  "untouched. Re-scan your music folders in Settings → Library to bring back anything missing.")
                .arg(salvagedTrackCount);
        return QStringLiteral("The old library database file was unreadable or corrupt and has been replaced with a fresh empty "
                              "database. Your music files on disk are untouched. In Settings → Library, add your music folder "
                              "again with + and wait for indexing.");
    }
    if (stepsCompleted.contains(Step::skippedBrowseRebuildAlreadyHealthy) && !hasText(migrationError))
        return QStringLiteral("Repair finished quickly — schema and migrations were verified and your browse index was already "
                              "consistent. No full rebuild was needed. If Albums still misbehaves, export a diagnostic report.");
    // A migration error outranks a healthy report: the report cannot see a migration that failed.
    if (hasText(migrationError))
        return QStringLiteral("Repair ran but migrations still report a problem: ") + *migrationError
            + QStringLiteral(". Your audio files are safe. Try repair again, or delete the Kavro Support Application Support "
                             "folder and index fresh.");
    if (healthAfter.overallStatus() == LibraryHealthReport::OverallStatus::healthy)
        return QStringLiteral("Library database repair finished. Schema migrations are in place and browse links cover your "
                              "visible tracks. Try Albums again; if issues remain, re-scan your music folder or export a "
                              "diagnostic report.");
    return healthAfter.userSummary();
}

QString LibraryDatabaseRecoveryResult::technicalReport() const
{
    QStringList steps;
    for (const Step step : stepsCompleted)
        steps << toText(step);
    QStringList lines{QStringLiteral("Library database recovery"), QStringLiteral("Steps: ") + steps.join(QStringLiteral(", "))};
    if (hasText(migrationError))
        lines << QStringLiteral("Migration error: ") + *migrationError;
    if (backupPath)
        lines << QStringLiteral("Backup: ") + *backupPath;
    if (stepsCompleted.contains(Step::salvagedReadableRows))
        lines << QStringLiteral("Tracks kept: %1").arg(salvagedTrackCount);
    lines << QString() << healthAfter.technicalReport();
    return lines.join(QLatin1Char('\n'));
}

// ---- Progress ----

QString toText(Phase phase)
{
    switch (phase) {
    case Phase::preparingSchema: return QStringLiteral("preparingSchema");
    case Phase::runningMigrations: return QStringLiteral("runningMigrations");
    case Phase::rebuildingBrowseArtists: return QStringLiteral("rebuildingBrowseArtists");
    case Phase::rebuildingBrowseLinks: return QStringLiteral("rebuildingBrowseLinks");
    case Phase::relinkingFolders: return QStringLiteral("relinkingFolders");
    case Phase::verifying: return QStringLiteral("verifying");
    case Phase::reopeningLibrary: return QStringLiteral("reopeningLibrary");
    case Phase::replacingDatabaseFile: return QStringLiteral("replacingDatabaseFile");
    case Phase::skippedAlreadyHealthy: return QStringLiteral("skippedAlreadyHealthy");
    case Phase::finished: return QStringLiteral("finished");
    }
    return {};
}

LibraryDatabaseRecoveryProgress::LibraryDatabaseRecoveryProgress(Phase phase, int completedSteps, int totalSteps,
                                                                 std::optional<qint64> trackCount, std::optional<int> folderIndex,
                                                                 std::optional<int> folderCount, double elapsedSeconds,
                                                                 std::optional<double> estimatedRemainingSeconds)
    : phase(phase)
    , completedSteps(completedSteps)
    , totalSteps(std::max(totalSteps, 1))
    , trackCount(trackCount)
    , folderIndex(folderIndex)
    , folderCount(folderCount)
    , elapsedSeconds(elapsedSeconds)
    , estimatedRemainingSeconds(estimatedRemainingSeconds)
{
}

double LibraryDatabaseRecoveryProgress::fractionComplete() const
{
    return std::min(1.0, double(completedSteps) / double(std::max(totalSteps, 1)));
}

QString LibraryDatabaseRecoveryProgress::phaseLabel() const
{
    switch (phase) {
    case Phase::preparingSchema: return QStringLiteral("Checking and fixing schema…");
    case Phase::runningMigrations: return QStringLiteral("Applying database migrations…");
    case Phase::rebuildingBrowseArtists: return QStringLiteral("Rebuilding album artist cache…");
    case Phase::rebuildingBrowseLinks: return QStringLiteral("Rebuilding album and artist browse links…");
    case Phase::relinkingFolders:
        if (folderIndex && folderCount && *folderCount >= 1)
            return QStringLiteral("Re-linking tracks to library folders (%1 of %2)…").arg(*folderIndex).arg(*folderCount);
        return QStringLiteral("Re-linking tracks to library folders…");
    case Phase::verifying: return QStringLiteral("Verifying library health…");
    case Phase::reopeningLibrary: return QStringLiteral("Reopening library…");
    case Phase::replacingDatabaseFile: return QStringLiteral("Replacing unreadable database file…");
    case Phase::skippedAlreadyHealthy: return QStringLiteral("Browse index already healthy — skipping full rebuild");
    case Phase::finished: return QStringLiteral("Finished");
    }
    return {};
}

QString LibraryDatabaseRecoveryProgress::formattedDuration(double seconds)
{
    const qint64 whole = std::max<qint64>(5, std::llround(seconds));
    if (whole < 60)
        return QStringLiteral("%1s").arg(whole);
    const qint64 rest = whole % 60;
    QString text = QStringLiteral("%1m").arg(whole / 60);
    if (rest != 0)
        text += QStringLiteral(" %1s").arg(rest);
    return text;
}

QString LibraryDatabaseRecoveryProgress::statusLine() const
{
    QStringList parts{QStringLiteral("Step %1 of %2").arg(completedSteps).arg(totalSteps), phaseLabel()};
    if (trackCount) {
        QString count = QLocale().toString(*trackCount);
        if (count.isEmpty())
            count = QString::number(*trackCount);
        parts << count + QStringLiteral(" tracks");
    }
    if (estimatedRemainingSeconds && *estimatedRemainingSeconds >= 5)
        parts << QStringLiteral("about ") + formattedDuration(*estimatedRemainingSeconds) + QStringLiteral(" left");
    parts << QStringLiteral("%1s elapsed").arg(std::max<qint64>(1, std::llround(elapsedSeconds)));
    return parts.join(QStringLiteral(" · "));
}

// ---- Error ----

LibraryDatabaseRecoveryError::LibraryDatabaseRecoveryError(Kind kind, QString path)
    : Error(QStringLiteral("could not back up %1").arg(path)), m_kind(kind)
{
}

std::optional<QString> LibraryDatabaseRecoveryError::userFacingDescription() const
{
    switch (m_kind) {
    case Kind::backupFailed:
        return QStringLiteral("Kavro couldn’t make a backup copy of the damaged library database, so it left the file as it is. "
                              "Free some disk space and try again.");
    }
    return std::nullopt;
}

namespace LibraryDatabaseRecovery {

namespace {

using Clock = std::chrono::steady_clock;

// Reports the progress of one run, with its start time, track count and estimates.
class Reporter {
public:
    explicit Reporter(const ProgressCallback& callback) : m_callback(callback), m_start(Clock::now()) {}

    void setTrackCount(std::optional<qint64> count) { m_trackCount = count; }

    void report(Phase phase, int completed, int total, bool withEstimate = true, std::optional<int> folderIndex = std::nullopt,
                std::optional<int> folderCount = std::nullopt) const
    {
        if (!m_callback)
            return;
        const double elapsed = std::chrono::duration<double>(Clock::now() - m_start).count();
        std::optional<double> estimate;
        if (withEstimate && completed > 0)
            estimate = elapsed / completed * (total - completed);
        m_callback(LibraryDatabaseRecoveryProgress(phase, completed, total, m_trackCount, folderIndex, folderCount, elapsed, estimate));
    }

private:
    const ProgressCallback m_callback;
    const Clock::time_point m_start;
    std::optional<qint64> m_trackCount;
};

bool tableExists(Connection& db, const char* table)
{
    return DatabaseSchema::tableExists(db, QString::fromLatin1(table));
}

bool hasColumn(Connection& db, const char* table, const char* column)
{
    return db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('") + QString::fromLatin1(table)
                                + QStringLiteral("')\nWHERE name = ?"),
                            QString::fromLatin1(column))
               .value_or(0)
        == 1;
}

bool hasExactlyOneTable(Connection& db, const char* name)
{
    return db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM sqlite_master\nWHERE type = 'table' AND name = '")
                                + QString::fromLatin1(name) + QStringLiteral("'"))
               .value_or(0)
        == 1;
}

void appendOnce(QList<Step>& steps, Step step)
{
    if (!steps.contains(step))
        steps.append(step);
}

void ensureBrowseEntitySchema(Connection& db)
{
    if (!hasExactlyOneTable(db, "browse_artists"))
        db.execute(QStringLiteral("CREATE TABLE browse_artists (\n"
                                  "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                                  "    name TEXT NOT NULL COLLATE NOCASE UNIQUE\n"
                                  ")"));
    if (!hasExactlyOneTable(db, "browse_albums")) {
        db.execute(QStringLiteral("CREATE TABLE browse_albums (\n"
                                  "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                                  "    browse_artist_id INTEGER NOT NULL REFERENCES browse_artists(id) ON DELETE CASCADE,\n"
                                  "    title TEXT NOT NULL COLLATE NOCASE\n"
                                  ")"));
        db.execute(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS browse_albums_artist_title_unique\n"
                                  "ON browse_albums(browse_artist_id, title COLLATE NOCASE)"));
    }
    if (!hasColumn(db, "tracks", "browse_artist_id"))
        db.execute(QStringLiteral("ALTER TABLE tracks ADD COLUMN browse_artist_id INTEGER\n    REFERENCES browse_artists(id) ON DELETE SET NULL"));
    if (!hasColumn(db, "tracks", "browse_album_id"))
        db.execute(QStringLiteral("ALTER TABLE tracks ADD COLUMN browse_album_id INTEGER\n    REFERENCES browse_albums(id) ON DELETE SET NULL"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS tracks_browse_artist_id_idx ON tracks(browse_artist_id)"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS tracks_browse_album_id_idx ON tracks(browse_album_id)"));
}

void ensureIndexingFailuresTable(Connection& db)
{
    if (!tableExists(db, "library_folders") || hasExactlyOneTable(db, "indexing_failures"))
        return;
    db.execute(QStringLiteral("CREATE TABLE indexing_failures (\n"
                              "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                              "    library_folder_id INTEGER NOT NULL REFERENCES library_folders(id) ON DELETE CASCADE,\n"
                              "    path TEXT NOT NULL,\n"
                              "    message TEXT NOT NULL,\n"
                              "    occurred_at DATETIME NOT NULL\n"
                              ")"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS index_indexing_failures_on_library_folder_id ON indexing_failures(library_folder_id)"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS indexing_failures_folder_occurred_idx ON indexing_failures(library_folder_id, occurred_at)"));
}

void ensureFullSchema(Connection& db, QList<Step>& steps)
{
    // A file without tracks has no column to repair: adding it would fail on the missing table.
    if (!tableExists(db, "tracks"))
        return;
    LibrarySchemaRepair::repairTracksLibraryFolderIdColumnIfNeeded(db);
    appendOnce(steps, Step::ensuredLibraryFolderSchema);
    if (!hasColumn(db, "tracks", "browse_album_display_artist"))
        db.execute(QStringLiteral("ALTER TABLE tracks ADD COLUMN browse_album_display_artist TEXT"));
    appendOnce(steps, Step::ensuredBrowseDisplayArtistColumn);
    ensureBrowseEntitySchema(db);
    appendOnce(steps, Step::ensuredBrowseEntityTables);
    ensureIndexingFailuresTable(db);
}

void reconcileMigrationRecords(Connection& db, QList<Step>& steps)
{
    Migrator::createMigrationsTable(db);
    const bool hasTracks = tableExists(db, "tracks");
    const std::pair<const char*, bool> evidence[] = {
        {"v10_browse_album_display_artist_cache", hasTracks && hasColumn(db, "tracks", "browse_album_display_artist")},
        {"v11_materialized_browse_entities", LibraryRepository::browseForeignKeysTablesExist(db) && hasTracks
                                                 && hasColumn(db, "tracks", "browse_artist_id")
                                                 && hasColumn(db, "tracks", "browse_album_id")},
        {"v14_repair_tracks_library_folder_id", !hasTracks || hasColumn(db, "tracks", "library_folder_id")},
    };
    for (const auto& [identifier, present] : evidence)
        if (present)
            db.run(QStringLiteral("INSERT OR IGNORE INTO kavro_migrations(identifier) VALUES (?)"), QString::fromLatin1(identifier));
    appendOnce(steps, Step::reconciledMigrationRecords);
}

void prepareSchema(DatabasePool& pool, QList<Step>& steps)
{
    pool.write([&](Connection& db) {
        ensureFullSchema(db, steps);
        reconcileMigrationRecords(db, steps);
    });
}

std::shared_ptr<LibraryDatabase> openRunPool(const QString& path)
{
    DatabasePoolOptions options;
    options.path = path;
    options.readerCount = 2;
    options.busyTimeoutMs = 0;
    options.foreignKeys = true;
    options.fileMode = LibraryDatabase::kDatabaseFileMode;
    return std::make_shared<LibraryDatabase>(std::make_shared<DatabasePool>(options));
}

// Runs the display-artist refresh, the link materialisation and the re-link of every folder; the
// first two run again only when the re-link moved a track to another folder (what they compute
// depends on which tracks are visible), which on a library of 100,000 tracks saves half the run.
void rebuildBrowseIndex(LibraryRepository& repository, DatabasePool& pool, const Reporter& reporter, QList<Step>& steps)
{
    reporter.report(Phase::rebuildingBrowseArtists, 3, 5);
    repository.refreshBrowseAlbumDisplayArtistCacheForAllTracks();
    steps.append(Step::rebuiltBrowseDisplayArtists);
    reporter.report(Phase::rebuildingBrowseLinks, 4, 5);
    repository.materializeBrowseForeignKeysAfterDisplayArtistRefresh();
    steps.append(Step::rebuiltBrowseForeignKeys);
    const QList<LibraryFolderRoot> folders = repository.allLibraryFolders();
    if (folders.isEmpty())
        return;
    // The links as they were, on the writer (a temporary table lives on its connection).
    pool.write([](Connection& db) {
        db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.recovery_folder_links;\n"
                                  "CREATE TEMP TABLE recovery_folder_links AS SELECT id, library_folder_id FROM main.tracks"));
    });
    for (int i = 0; i < folders.size(); ++i) {
        reporter.report(Phase::relinkingFolders, 5, 5, false, i + 1, int(folders.size()));
        repository.assignTracksPathPrefix(folders[i].pathPrefix, folders[i].id, false);
    }
    steps.append(Step::relinkedTracksToFolders);
    const bool moved = pool.write([](Connection& db) {
        const qint64 changed = db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM main.tracks AS t\n"
                                                               "JOIN temp.recovery_folder_links AS o ON o.id = t.id\n"
                                                               "WHERE t.library_folder_id IS NOT o.library_folder_id"))
                                   .value_or(0);
        db.execute(QStringLiteral("DROP TABLE temp.recovery_folder_links"));
        return changed > 0;
    });
    reporter.report(Phase::rebuildingBrowseLinks, 5, 5, false);
    if (!moved)
        return;
    repository.refreshBrowseAlbumDisplayArtistCacheForAllTracks();
    repository.materializeBrowseForeignKeysAfterDisplayArtistRefresh();
}

} // namespace

LibraryDatabaseRecoveryResult recover(const QString& databasePath, const ProgressCallback& reportProgress)
{
    Reporter reporter(reportProgress);
    LibraryDatabaseRecoveryResult result;
    auto database = openRunPool(databasePath);
    DatabasePool& pool = *database->dbWriter;

    const auto countTracks = [&] {
        return pool.read([](Connection& db) -> qint64 {
            return tableExists(db, "tracks") ? db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM tracks")).value_or(0) : 0;
        });
    };
    const qint64 trackCount = countTracks();
    reporter.setTrackCount(trackCount >= 1 ? std::optional<qint64>(trackCount) : std::nullopt);

    reporter.report(Phase::preparingSchema, 1, 4);
    prepareSchema(pool, result.stepsCompleted);

    reporter.report(Phase::runningMigrations, 2, 4);
    try {
        Migrations::make().migrate(pool);
        appendOnce(result.stepsCompleted, Step::ranMigrations);
    } catch (const std::exception&) {
        result.stepsCompleted.append(Step::migrationRunFailed);
        prepareSchema(pool, result.stepsCompleted);
        try {
            Migrations::make().migrate(pool);
            appendOnce(result.stepsCompleted, Step::ranMigrations);
        } catch (const std::exception& error) {
            result.migrationError = LibraryHealthDiagnostics::errorText(error);
        }
    }

    const bool hasTracks = pool.write([](Connection& db) {
        if (!tableExists(db, "tracks"))
            return false;
        LibrarySchemaRepair::repairTracksLibraryFolderIdColumnIfNeeded(db);
        return true;
    });

    const LibraryHealthReport before = LibraryHealthDiagnostics::inspectDatabase(databasePath);
    const qint64 orphans = pool.read([](Connection& db) -> qint64 {
        if (!tableExists(db, "tracks") || !tableExists(db, "library_folders"))
            return 0;
        return db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM tracks\nWHERE library_folder_id IS NULL\n"
                                               "   OR library_folder_id NOT IN (SELECT id FROM library_folders)"))
            .value_or(0);
    });
    const bool rebuildNeeded = hasText(result.migrationError) || !before.missingRequiredMigrations.isEmpty() || orphans >= 1
        || (before.visibleTrackCount >= 1 && !before.browseForeignKeysConsistent);

    {
        LibraryRepository repository(database);
        if (rebuildNeeded && hasTracks) {
            rebuildBrowseIndex(repository, pool, reporter, result.stepsCompleted);
            reporter.report(Phase::verifying, 5, 5, false);
            result.healthAfter = LibraryHealthDiagnostics::inspectDatabase(databasePath);
            reporter.report(Phase::finished, 5, 5, false);
        } else {
            if (hasTracks) {
                result.stepsCompleted.append(Step::skippedBrowseRebuildAlreadyHealthy);
                reporter.report(Phase::skippedAlreadyHealthy, 3, 4);
            }
            reporter.report(Phase::verifying, 4, 4, false);
            result.healthAfter = LibraryHealthDiagnostics::inspectDatabase(databasePath);
            reporter.report(Phase::finished, 4, 4, false);
        }
    }
    return result;
}

namespace {

QString backupStamp()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).replace(QLatin1Char(':'), QLatin1Char('-'));
}

// A copy made under a passing name and renamed when whole, so a backup name never holds half a copy.
bool copyWhole(const QString& source, const QString& destination)
{
    const QString partial = destination + QStringLiteral(".partial");
    QFile::remove(partial);
    if (!LibraryDatabase::copyFileOwnerOnly(source, partial))
        return false;
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(destination).constData()) != 0) {
        QFile::remove(partial);
        return false;
    }
    return true;
}

// A name no earlier backup holds.
QString unusedBackupName(const QString& databasePath)
{
    const QString stamped = databasePath + QStringLiteral(".corrupt-") + backupStamp();
    QString backup = stamped;
    for (int n = 2; QFileInfo::exists(backup) || QFileInfo::exists(backup + QStringLiteral("-wal")); ++n)
        backup = stamped + QStringLiteral("-%1").arg(n);
    return backup;
}

// Copies the file and its -wal to the backup name; on any failure removes what it made and throws
// (nothing is deleted).
void backUpDamagedFile(const QString& databasePath, const QString& backup)
{
    if (!copyWhole(databasePath, backup))
        throw LibraryDatabaseRecoveryError(LibraryDatabaseRecoveryError::Kind::backupFailed, databasePath);
    const QString wal = databasePath + QStringLiteral("-wal");
    // The -wal may hold committed pages not yet in the main file; it keeps its pairing name.
    if (QFileInfo::exists(wal) && !copyWhole(wal, backup + QStringLiteral("-wal"))) {
        QFile::remove(backup);
        throw LibraryDatabaseRecoveryError(LibraryDatabaseRecoveryError::Kind::backupFailed, wal);
    }
}

constexpr const char* sideSuffixes[] = {"-wal", "-shm", "-journal"};

// The replacement is built under this name and renamed to readyName when complete; the record names
// the backup of the run in progress, for the next launch when the run is cut short.
QString partialName(const QString& databasePath) { return databasePath + QStringLiteral(".replacement-partial"); }
QString readyName(const QString& databasePath) { return databasePath + QStringLiteral(".replacement"); }
QString recordName(const QString& databasePath) { return databasePath + QStringLiteral(".recovering"); }

void removeOrThrow(const QString& path)
{
    QFile file(path);
    if (!file.remove())
        throw Error(QStringLiteral("Couldn’t delete %1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
}

// Copies what the damaged backup still yields into the fresh database, table by table, in rowid
// ranges: a range that meets a damaged page is halved until the damage is fenced in, so one bad
// page loses only the rows it held. The backup is opened immutable and never written. Browse
// entities are rebuilt afterwards and the artwork cache's rows went with its folder.
class Salvage {
public:
    Salvage(const QString& freshPath, const QString& backupPath)
    {
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(QFile::encodeName(freshPath).constData(), &m_db, flags, nullptr) != SQLITE_OK)
            throw DatabaseError::fromConnection(m_db, sqlite3_errcode(m_db));
        exec("PRAGMA foreign_keys = OFF");
        QUrl uri = QUrl::fromLocalFile(backupPath);
        uri.setQuery(QStringLiteral("immutable=1"));
        sqlite3_stmt* attach = prepare("ATTACH ?1 AS damaged");
        const QByteArray encoded = uri.toString(QUrl::FullyEncoded).toUtf8();
        sqlite3_bind_text(attach, 1, encoded.constData(), int(encoded.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(attach);
        sqlite3_finalize(attach);
        if (rc != SQLITE_DONE)
            throw DatabaseError::fromConnection(m_db, rc, QStringLiteral("ATTACH"));
    }
    ~Salvage()
    {
        sqlite3_exec(m_db, "DETACH damaged", nullptr, nullptr, nullptr);
        sqlite3_close_v2(m_db);
    }

    // Each range is a statement of its own, outside any transaction: a read that meets damage leaves
    // the damaged file's pager in error until its read ends, which would fail every later range.
    void run()
    {
        exec("PRAGMA synchronous = NORMAL");
        QStringList tables = stringColumn("SELECT name FROM main.sqlite_master WHERE type = 'table' AND sql NOT LIKE 'CREATE VIRTUAL%'"
                                          " AND name NOT LIKE 'sqlite_%' AND name NOT LIKE 'tracks_fts%'"
                                          " AND name NOT IN ('kavro_migrations', 'browse_artists', 'browse_albums', 'artwork_cache') ORDER BY rowid");
        // Folders before tracks before everything that points at tracks.
        for (const char* first : {"tracks", "library_folders"})
            if (tables.removeOne(QString::fromLatin1(first)))
                tables.prepend(QString::fromLatin1(first));
        for (const QString& table : std::as_const(tables))
            copyTable(table);
        exec("BEGIN IMMEDIATE");
        mendForeignKeys();
        exec("COMMIT");
        m_trackCount = scalar("SELECT COUNT(*) FROM main.tracks");
    }

    qint64 trackCount() const { return m_trackCount; }

private:
    void copyTable(const QString& table)
    {
        QStringList damagedColumns;
        try {
            damagedColumns = stringColumn("SELECT name FROM pragma_table_info(?1, 'damaged')", table);
        } catch (const DatabaseError&) {
            return; // the damaged catalogue no longer says what the table held
        }
        QStringList columns;
        for (const QString& column : stringColumn("SELECT name FROM pragma_table_info(?1, 'main')", table))
            if (damagedColumns.contains(column) && !(table == u"tracks" && (column == u"browse_artist_id" || column == u"browse_album_id")))
                columns << QStringLiteral("\"%1\"").arg(column);
        if (columns.isEmpty())
            return;
        const QString list = columns.join(QStringLiteral(", "));
        const QString sql = QStringLiteral("INSERT OR IGNORE INTO main.\"%1\"(%2) SELECT %2 FROM damaged.\"%1\" WHERE rowid BETWEEN ?1 AND ?2")
                                .arg(table, list);
        // The ends of the rowid range; a table whose root page is unreadable yields neither, and
        // then nothing of it can be reached. An end on a damaged edge leaf falls back to its bound.
        std::optional<qint64> first;
        std::optional<qint64> last;
        try {
            first = scalar(QStringLiteral("SELECT min(rowid) FROM damaged.\"%1\"").arg(table).toUtf8());
        } catch (const DatabaseError&) {
        }
        try {
            last = scalar(QStringLiteral("SELECT max(rowid) FROM damaged.\"%1\"").arg(table).toUtf8());
        } catch (const DatabaseError&) {
        }
        if (!first && !last)
            return;
        const qint64 low = std::min<qint64>(0, first.value_or(0));
        const qint64 high = last.value_or(qint64(1) << 40);
        sqlite3_stmt* insert = prepare(sql.toUtf8());
        qint64 failuresLeft = maxFailedRangesPerTable;
        copyRange(insert, low, high, failuresLeft);
        sqlite3_finalize(insert);
    }

    // Each failed range costs one statement; past this many a table's remaining damage is given up
    // (its rows are lost) rather than searched rowid by rowid.
    static constexpr qint64 maxFailedRangesPerTable = 200000;

    void copyRange(sqlite3_stmt* insert, qint64 low, qint64 high, qint64& failuresLeft)
    {
        // A failing statement leaves nothing behind: its rows are rolled back with it.
        sqlite3_bind_int64(insert, 1, low);
        sqlite3_bind_int64(insert, 2, high);
        const int rc = sqlite3_step(insert);
        sqlite3_reset(insert);
        if (rc == SQLITE_DONE)
            return;
        if (low >= high || --failuresLeft <= 0)
            return; // the row sits on a damaged page
        const qint64 middle = low + (high - low) / 2;
        copyRange(insert, low, middle, failuresLeft);
        copyRange(insert, middle + 1, high, failuresLeft);
    }

    // Rows whose parent was lost: a nullable link is cleared, any other row is dropped.
    void mendForeignKeys()
    {
        for (int pass = 0; pass < 8; ++pass) {
            struct Violation {
                QString table;
                qint64 rowId;
                qint64 foreignKey;
            };
            QList<Violation> violations;
            sqlite3_stmt* check = prepare("PRAGMA main.foreign_key_check");
            while (sqlite3_step(check) == SQLITE_ROW)
                violations.append({QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))),
                                   sqlite3_column_int64(check, 1), sqlite3_column_int64(check, 3)});
            sqlite3_finalize(check);
            if (violations.isEmpty())
                return;
            for (const Violation& v : std::as_const(violations)) {
                const QStringList from = stringColumn("SELECT \"from\" FROM pragma_foreign_key_list(?1, 'main') WHERE id = ?2",
                                                      v.table, v.foreignKey);
                bool cleared = false;
                if (!from.isEmpty()) {
                    const QByteArray clear = QStringLiteral("UPDATE main.\"%1\" SET \"%2\" = NULL WHERE rowid = %3")
                                                 .arg(v.table, from.first())
                                                 .arg(v.rowId)
                                                 .toUtf8();
                    cleared = sqlite3_exec(m_db, clear.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
                }
                if (!cleared)
                    exec(QStringLiteral("DELETE FROM main.\"%1\" WHERE rowid = %2").arg(v.table).arg(v.rowId).toUtf8());
            }
        }
    }

    sqlite3_stmt* prepare(const QByteArray& sql)
    {
        sqlite3_stmt* statement = nullptr;
        const int rc = sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &statement, nullptr);
        if (rc != SQLITE_OK)
            throw DatabaseError::fromConnection(m_db, rc, QString::fromUtf8(sql));
        return statement;
    }

    void exec(const QByteArray& sql)
    {
        const int rc = sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw DatabaseError::fromConnection(m_db, rc, QString::fromUtf8(sql));
    }

    qint64 scalar(const QByteArray& sql)
    {
        sqlite3_stmt* statement = prepare(sql);
        const int rc = sqlite3_step(statement);
        const qint64 value = rc == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
        sqlite3_finalize(statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw DatabaseError::fromConnection(m_db, rc, QString::fromUtf8(sql));
        return value;
    }

    QStringList stringColumn(const QByteArray& sql, const QString& first = {}, qint64 second = 0)
    {
        sqlite3_stmt* statement = prepare(sql);
        const QByteArray text = first.toUtf8();
        if (sqlite3_bind_parameter_count(statement) >= 1)
            sqlite3_bind_text(statement, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        if (sqlite3_bind_parameter_count(statement) >= 2)
            sqlite3_bind_int64(statement, 2, second);
        QStringList values;
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE)
            throw DatabaseError::fromConnection(m_db, rc, QString::fromUtf8(sql));
        return values;
    }

    sqlite3* m_db = nullptr;
    qint64 m_trackCount = 0;
};

} // namespace

namespace {

void removeSideFiles(const QString& path)
{
    for (const char* suffix : sideSuffixes)
        if (QFileInfo::exists(path + QString::fromLatin1(suffix)))
            removeOrThrow(path + QString::fromLatin1(suffix));
}

void removeWithSideFiles(const QString& path)
{
    if (QFileInfo::exists(path))
        removeOrThrow(path);
    removeSideFiles(path);
}

void writeRecord(const QString& databasePath, const QString& backupPath)
{
    QSaveFile record(recordName(databasePath));
    if (!record.open(QIODevice::WriteOnly) || record.write(QFileInfo(backupPath).fileName().toUtf8()) < 0 || !record.commit())
        throw Error(QStringLiteral("Couldn’t write %1: %2").arg(record.fileName(), record.errorString()));
}

// The backup a run's record names (empty when the run had nothing to back up).
QString recordedBackup(const QString& databasePath)
{
    QFile record(recordName(databasePath));
    if (!record.open(QIODevice::ReadOnly))
        return {};
    const QString name = QString::fromUtf8(record.readAll()).trimmed();
    return name.isEmpty() ? QString() : QFileInfo(databasePath).dir().filePath(name);
}

// Leaves the replacement a single closed file: its log folded in, no side files.
void settle(const QString& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    removeSideFiles(path);
}

// Puts a complete replacement in place of the damaged file. Each step can be repeated, so a run cut
// short anywhere here is finished by the next launch: the damaged file's side files go first (a
// stale -wal would be read into the new file), then the artwork cache, the record, and last the
// rename, which swaps the files in one step.
void installReplacement(const QString& databasePath, QList<Step>* steps)
{
    removeSideFiles(databasePath);
    if (steps)
        steps->append(Step::removedUnreadableDatabaseFile);
    QDir artwork(QFileInfo(databasePath).dir().filePath(QStringLiteral("Artwork")));
    if (artwork.exists()) {
        if (!artwork.removeRecursively())
            throw Error(QStringLiteral("Couldn’t delete the artwork cache folder %1").arg(artwork.path()));
        if (steps)
            steps->append(Step::clearedArtworkCache);
    }
    if (QFileInfo::exists(recordName(databasePath)))
        removeOrThrow(recordName(databasePath));
    const QString ready = readyName(databasePath);
    if (::rename(QFile::encodeName(ready).constData(), QFile::encodeName(databasePath).constData()) != 0)
        throw Error(QStringLiteral("Couldn’t put the new library database in place of %1: %2")
                        .arg(databasePath, QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace

LibraryDatabaseRecoveryResult resetUnreadableDatabase(const QString& databasePath, const ProgressCallback& reportProgress)
{
    Reporter reporter(reportProgress);
    LibraryDatabaseRecoveryResult result;
    reporter.report(Phase::replacingDatabaseFile, 1, 4);

    // Leftovers of a run cut short before its replacement was complete.
    const QString partial = partialName(databasePath);
    const QString ready = readyName(databasePath);
    removeWithSideFiles(partial);
    removeWithSideFiles(ready);
    // The record comes first, so a run cut short during the backup is known at the next launch.
    if (QFileInfo::exists(databasePath)) {
        const QString backup = unusedBackupName(databasePath);
        writeRecord(databasePath, backup);
        try {
            backUpDamagedFile(databasePath, backup);
        } catch (const LibraryDatabaseRecoveryError&) {
            QFile::remove(recordName(databasePath));
            throw;
        }
        result.backupPath = backup;
        result.stepsCompleted.append(Step::backedUpCorruptDatabase);
    } else {
        writeRecord(databasePath, QString());
    }
    reporter.report(Phase::replacingDatabaseFile, 2, 4);

    // The damaged file stays in place, untouched, until its replacement is whole beside it.
    reporter.report(Phase::replacingDatabaseFile, 3, 4);
    LibraryDatabase::open(partial);
    result.stepsCompleted.append(Step::createdFreshDatabase);
    if (result.backupPath) {
        // A backup that yields nothing leaves the fresh database empty, as a plain reset would.
        try {
            Salvage salvage(partial, *result.backupPath);
            salvage.run();
            result.salvagedTrackCount = salvage.trackCount();
        } catch (const DatabaseError&) {
            result.salvagedTrackCount = 0;
        }
        if (result.salvagedTrackCount > 0) {
            result.stepsCompleted.append(Step::salvagedReadableRows);
            auto database = openRunPool(partial);
            LibraryRepository repository(database);
            // Part of the replacement's third step: its own steps and phases stay out of the report.
            QList<Step> rebuildSteps;
            rebuildBrowseIndex(repository, *database->dbWriter, Reporter(ProgressCallback()), rebuildSteps);
        }
    }
    settle(partial);
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(ready).constData()) != 0)
        throw Error(QStringLiteral("Couldn’t rename %1: %2").arg(partial, QString::fromLocal8Bit(std::strerror(errno))));
    installReplacement(databasePath, &result.stepsCompleted);

    reporter.report(Phase::verifying, 4, 4, false);
    result.healthAfter = LibraryHealthDiagnostics::inspectDatabase(databasePath);
    reporter.report(Phase::finished, 4, 4, false);
    return result;
}

InterruptedReset finishInterruptedReset(const QString& databasePath)
{
    InterruptedReset outcome;
    try {
        const QString backup = recordedBackup(databasePath);
        if (QFileInfo::exists(readyName(databasePath))) {
            installReplacement(databasePath, nullptr);
            outcome.state = InterruptedReset::State::finished;
            return outcome;
        }
        removeWithSideFiles(partialName(databasePath));
        if (!QFileInfo::exists(recordName(databasePath)))
            return outcome;
        // A backup cut short mid-copy never took its name.
        for (const QString& partialCopy : {backup + QStringLiteral(".partial"), backup + QStringLiteral("-wal.partial")})
            if (!backup.isEmpty() && QFileInfo::exists(partialCopy))
                removeOrThrow(partialCopy);
        // Cut short before its replacement was whole: the old file is still in place. A sound one
        // needs nothing more; a damaged one is offered its recovery again, with the backup named.
        if (!damageOf(databasePath)) {
            removeOrThrow(recordName(databasePath));
            return outcome;
        }
        outcome.state = InterruptedReset::State::interrupted;
        if (!backup.isEmpty() && QFileInfo::exists(backup))
            outcome.backupPath = backup;
    } catch (const std::exception& error) {
        outcome.state = InterruptedReset::State::interrupted;
        outcome.error = LibraryHealthDiagnostics::errorText(error);
    }
    return outcome;
}

std::optional<QString> damageOf(const QString& databasePath)
{
    if (!QFileInfo::exists(databasePath))
        return std::nullopt;
    try {
        ConnectionOptions options;
        options.readOnly = true;
        options.walJournal = false;
        options.foreignKeys = false;
        Connection db(databasePath, options);
        QStringList problems;
        db.fetchAll(QStringLiteral("PRAGMA quick_check"), [&](const Statement& row) { problems << row.text(0); });
        if (problems == QStringList{QStringLiteral("ok")})
            return std::nullopt;
        // The check lists the damaged pages; the user is told in SQLite's own words.
        return QStringLiteral("database disk image is malformed");
    } catch (const std::exception& error) {
        const QString text = LibraryHealthDiagnostics::errorText(error);
        return isCorruptOrUnreadableDatabaseMessage(text) ? std::optional<QString>(text) : std::nullopt;
    }
}

bool isCorruptOrUnreadableDatabaseMessage(QStringView text)
{
    const QString lowered = text.toString().toLower();
    for (const char* phrase : {"database disk image is malformed", "file is not a database", "not a database",
                               "database corruption", "malformed database schema", "database format error"})
        if (lowered.contains(QLatin1String(phrase)))
            return true;
    return false;
}

bool isCorruptOrUnreadableDatabaseError(const std::exception& error)
{
    return isCorruptOrUnreadableDatabaseMessage(LibraryHealthDiagnostics::errorText(error));
}

} // namespace LibraryDatabaseRecovery

} // namespace kavro
