#include "LibraryCore/Session/LibraryDatabaseRecovery.h"
#include "LibraryCore/Support/DatabaseFileName.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sqlite3.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>

#include "LibraryCore/Browse/BrowseVisibility.h"
#include "LibraryCore/Database/DataFolderRecord.h"
#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Database/DatabasePool.h"
#include "LibraryCore/Database/DatabaseSchema.h"
#include "LibraryCore/Database/DatabaseSideFiles.h"
#include "LibraryCore/Database/LibraryCatalogue.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Database/LibrarySchemaRepair.h"
#include "LibraryCore/Database/Migrations.h"
#include "LibraryCore/Database/Migrator.h"
#include "LibraryCore/Database/StoredValueKinds.h"
#include "LibraryCore/Model/LibraryFolderRoot.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Session/LibraryDatabaseSalvage.h"
#include "LibraryCore/Indexing/EarlierFolderReadings.h"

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

namespace {

// What the user calls the rows of each table the replacement carries over: singular, plural.
std::pair<QString, QString> rowNouns(const QString& table)
{
    static const QHash<QString, std::pair<QString, QString>> nouns{
        {QStringLiteral("tracks"), {QStringLiteral("track"), QStringLiteral("tracks")}},
        {QStringLiteral("library_folders"), {QStringLiteral("music folder"), QStringLiteral("music folders")}},
        {QStringLiteral("playlists"), {QStringLiteral("playlist"), QStringLiteral("playlists")}},
        {QStringLiteral("playlist_tracks"), {QStringLiteral("playlist entry"), QStringLiteral("playlist entries")}},
        {QStringLiteral("play_events"), {QStringLiteral("play in your history"), QStringLiteral("plays in your history")}},
        {QStringLiteral("track_analysis"), {QStringLiteral("track analysis"), QStringLiteral("track analyses")}},
        {QStringLiteral("embedded_metadata_snapshots"), {QStringLiteral("saved tag snapshot"), QStringLiteral("saved tag snapshots")}},
        {QStringLiteral("metadata_patch_audit"), {QStringLiteral("recent metadata change"), QStringLiteral("recent metadata changes")}},
        {QStringLiteral("indexing_failures"), {QStringLiteral("skipped-file note"), QStringLiteral("skipped-file notes")}},
        {QStringLiteral("music_index_changes"), {QStringLiteral("sync change"), QStringLiteral("sync changes")}},
        {QStringLiteral("music_index_sync_state"), {QStringLiteral("sync state"), QStringLiteral("sync states")}},
        {QStringLiteral("music_index_paired_devices"), {QStringLiteral("paired device"), QStringLiteral("paired devices")}},
        {QStringLiteral("device_library_settings"), {QStringLiteral("device setting"), QStringLiteral("device settings")}},
        {QStringLiteral("device_library_assignments"), {QStringLiteral("device assignment"), QStringLiteral("device assignments")}},
        {QStringLiteral("musicbrainz_lookup_cursor"), {QStringLiteral("MusicBrainz lookup"), QStringLiteral("MusicBrainz lookups")}},
        {QStringLiteral("musicbrainz_finding_cache"), {QStringLiteral("MusicBrainz finding"), QStringLiteral("MusicBrainz findings")}},
        {QStringLiteral("import_lineage_kept"), {QStringLiteral("import record"), QStringLiteral("import records")}},
        {QStringLiteral("metadata_file_write_journal"), {QStringLiteral("owed tag write"), QStringLiteral("owed tag writes")}},
    };
    const auto it = nouns.constFind(table);
    if (it != nouns.cend())
        return *it;
    return {QStringLiteral("row of %1").arg(table), QStringLiteral("rows of %1").arg(table)};
}

QString counted(qint64 count, const QString& table)
{
    const auto [one, many] = rowNouns(table);
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? one : many);
}

// "a", "a and b", "a, b and c".
QString listed(const QStringList& items)
{
    if (items.size() <= 1)
        return items.value(0);
    return items.first(items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.last();
}

QString capitalised(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// A replacement that carried rows over: per table what was kept, and what could not be recovered.
QString salvageSummary(const LibraryDatabaseRecoveryResult& result)
{
    const QString backup = result.backupPath ? QFileInfo(*result.backupPath).fileName() : QStringLiteral("beside it");
    QStringList kept;
    QStringList lost;
    QStringList maybe;
    QString trackSentence;
    for (const LibrarySalvagedTable& t : result.salvagedTables) {
        if (t.kept > 0)
            kept << counted(t.kept, t.table);
        if (t.table == u"tracks") {
            const QString rescan = QStringLiteral(": re-scan your music folders in Settings → Library to bring them back.");
            if (t.lost > 0)
                trackSentence = (t.damaged ? QStringLiteral("At least ") : QString()) + counted(t.lost, t.table)
                    + (t.lost == 1 ? QStringLiteral(" could not be recovered: re-scan your music folders in Settings → Library to bring it back.")
                                   : QStringLiteral(" could not be recovered") + rescan);
            else if (t.damaged)
                trackSentence = QStringLiteral("Some tracks may be missing") + rescan;
            continue;
        }
        if (t.lost > 0)
            lost << (t.damaged ? QStringLiteral("at least ") : QString()) + counted(t.lost, t.table);
        else if (t.damaged)
            maybe << rowNouns(t.table).second;
    }
    QStringList sentences{QStringLiteral("The old library database file was damaged and has been replaced; the damaged file was "
                                         "backed up as %1.")
                              .arg(backup)};
    sentences << (kept.isEmpty() ? QStringLiteral("Nothing in it could be recovered.") : QStringLiteral("Kept: ") + listed(kept) + u'.');
    if (!result.recreatedFolders.isEmpty()) {
        // Each made again at the deepest folder of its tracks: named with its place, as that may be
        // below the folder the user had added.
        QStringList places;
        for (const LibraryRecreatedFolder& folder : result.recreatedFolders)
            places << QStringLiteral("\u201C%1\u201D (%2)").arg(QFileInfo(folder.path).fileName(), folder.path);
        sentences << (result.recreatedFolders.size() == 1
                          ? QStringLiteral("1 music folder whose record was lost was made again from the paths of its tracks: %1.")
                                .arg(places.first())
                          : QStringLiteral("%1 music folders whose records were lost were made again from the paths of their tracks: %2.")
                                .arg(result.recreatedFolders.size())
                                .arg(listed(places)));
        sentences << (result.recreatedFolders.size() == 1
                          ? QStringLiteral("If your folder was one above it, choose that one with Locate Folder\u2026.")
                          : QStringLiteral("If one of your folders was one above, choose it with Locate Folder\u2026."));
    }
    if (!trackSentence.isEmpty())
        sentences << trackSentence;
    if (!lost.isEmpty()) {
        const bool one = lost.size() == 1 && lost.first().startsWith(u"1 ");
        sentences << capitalised(listed(lost)) + QStringLiteral(" could not be recovered; ")
                + (one ? QStringLiteral("it is") : QStringLiteral("they are")) + QStringLiteral(" still in the backup.");
    }
    if (!maybe.isEmpty())
        sentences << QStringLiteral("Some %1 may be missing; the backup still holds them.").arg(listed(maybe));
    sentences << QStringLiteral("Your music files on disk are untouched.");
    return sentences.join(u' ');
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
            return salvageSummary(*this);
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
    if (stepsCompleted.contains(Step::salvagedReadableRows)) {
        lines << QStringLiteral("Tracks kept: %1").arg(salvagedTrackCount);
        for (const LibrarySalvagedTable& t : salvagedTables)
            lines << QStringLiteral("Table %1: %2 kept, %3 lost%4").arg(t.table).arg(t.kept).arg(t.lost).arg(t.damaged ? QStringLiteral(", pages unreadable") : QString());
        for (const LibraryRecreatedFolder& folder : recreatedFolders)
            lines << QStringLiteral("Folder made again: %1 at %2").arg(folder.id).arg(folder.path);
    }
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

namespace {

QString heldElsewhereSentence(const QString& databasePath)
{
    return QStringLiteral("Another program has Kavro’s library file open, so it was left as it was. Close that program "
                          "(or another Kavro using %1), then try again.")
        .arg(databasePath);
}

} // namespace

LibraryDatabaseRecoveryError::LibraryDatabaseRecoveryError(Kind kind, QString path)
    : Error(kind == Kind::heldByAnotherProgram ? heldElsewhereSentence(path) : QStringLiteral("could not back up %1").arg(path)),
      m_kind(kind)
{
}

LibraryDatabaseRecoveryError::LibraryDatabaseRecoveryError(Kind kind, Worded worded)
    : Error(std::move(worded.sentence)), m_kind(kind)
{
}

std::optional<QString> LibraryDatabaseRecoveryError::userFacingDescription() const
{
    switch (m_kind) {
    case Kind::backupFailed:
        return QStringLiteral("Kavro couldn’t make a backup copy of the damaged library database, so it left the file as it is. "
                              "Free some disk space and try again.");
    case Kind::heldByAnotherProgram:
        return description();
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

bool indexExists(Connection& db, const char* name)
{
    return db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?"), QString::fromLatin1(name))
               .value_or(0)
        > 0;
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
        // A removal finds its titles' emptied albums by title alone.
        db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS browse_albums_title_idx ON browse_albums(title)"));
    }
    if (!hasColumn(db, "tracks", "browse_artist_id"))
        db.execute(QStringLiteral("ALTER TABLE tracks ADD COLUMN browse_artist_id INTEGER\n    REFERENCES browse_artists(id) ON DELETE SET NULL"));
    if (!hasColumn(db, "tracks", "browse_album_id"))
        db.execute(QStringLiteral("ALTER TABLE tracks ADD COLUMN browse_album_id INTEGER\n    REFERENCES browse_albums(id) ON DELETE SET NULL"));
    // A file of a later version seeks the keys through its spelling indexes, which begin with them.
    if (!indexExists(db, "tracks_artist_spelling_idx"))
        db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS tracks_browse_artist_id_idx ON tracks(browse_artist_id)"));
    if (!indexExists(db, "tracks_album_spelling_idx"))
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
    // The repair writes to the file: what its catalogue holds of someone else's goes first.
    LibraryDatabase::prepareExistingFile(databasePath, false);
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

bool isRegularFile(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

// A name taken by anything, a dangling link included.
bool nameTaken(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

QString backupStamp()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).replace(QLatin1Char(':'), QLatin1Char('-'));
}

// A copy made under a passing name and renamed when whole, so a backup name never holds half a copy.
// The library file itself is read through SQLite's descriptor: one of our own, closed, would drop
// every lock this process holds on the file.
bool copyWhole(const QString& source, const QString& destination, bool databaseFile)
{
    const QString partial = destination + QStringLiteral(".partial");
    QFile::remove(partial);
    bool copied = false;
    if (databaseFile) {
        copied = DatabaseSideFiles::copyMainFile(DatabaseSideFiles::FileThroughSqlite(source).handle(), partial,
                                                 LibraryDatabase::kDatabaseFileMode);
    } else {
        copied = LibraryDatabase::copyFileOwnerOnly(source, partial);
    }
    if (!copied)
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
    for (int n = 2; QFileInfo::exists(backup) || QFileInfo::exists(DatabaseFileName::walFile(backup)); ++n)
        backup = stamped + QStringLiteral("-%1").arg(n);
    return backup;
}

// Copies the file and its -wal to the backup name; on any failure removes what it made and throws
// (nothing is deleted).
void backUpDamagedFile(const QString& databasePath, const QString& backup)
{
    if (!copyWhole(databasePath, backup, true))
        throw LibraryDatabaseRecoveryError(LibraryDatabaseRecoveryError::Kind::backupFailed, databasePath);
    const QString wal = DatabaseFileName::walFile(databasePath);
    // The -wal may hold committed pages not yet in the main file; it keeps its pairing name. A link
    // under its name is none (SQLite opens no -wal through a link), and what it names is not read.
    struct stat walInfo {};
    if (::lstat(QFile::encodeName(wal).constData(), &walInfo) == 0 && !S_ISLNK(walInfo.st_mode)
        && !copyWhole(wal, DatabaseFileName::walFile(backup), false)) {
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

// A library under the name of a recovery's record, or under its replacement's with no record of a
// run beside it, is another library (a sibling named after this one): never ours to replace or delete.
bool holdsADatabase(const QString& path)
{
    const std::optional<QByteArray> head = isRegularFile(path) ? DataFolderRecord::read(path, 16) : std::nullopt;
    return head && *head == QByteArray("SQLite format 3", 16);
}

bool recordOfARun(const QString& databasePath)
{
    return nameTaken(recordName(databasePath)) && !holdsADatabase(recordName(databasePath));
}

void refuseWhatIsNoRunsOwn(const QString& databasePath)
{
    for (const QString& name : {recordName(databasePath), partialName(databasePath), readyName(databasePath)})
        if (holdsADatabase(name) && (name == recordName(databasePath) || !recordOfARun(databasePath)))
            throw Error(QStringLiteral("Kavro can’t recover its library: “%1” beside it was not left by a recovery of this "
                                       "library, and recovering would replace it. Move it out of the folder, then try again.")
                            .arg(QFileInfo(name).fileName()));
}

void removeOrThrow(const QString& path)
{
    QFile file(path);
    if (!file.remove())
        throw Error(QStringLiteral("Couldn’t delete %1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
}

} // namespace

void refuseWhileHeldElsewhere(const QString& databasePath)
{
    if (DatabaseSideFiles::heldByAnotherProcess(databasePath))
        throw LibraryDatabaseRecoveryError(LibraryDatabaseRecoveryError::Kind::heldByAnotherProgram, databasePath);
}

namespace {

void removeSideFiles(const QString& path)
{
    for (const char* suffix : sideSuffixes)
        if (const QString side = DatabaseFileName::sideFile(path, QLatin1StringView(suffix)); QFileInfo::exists(side))
            removeOrThrow(side);
}

void removeWithSideFiles(const QString& path)
{
    // A link goes as the link: the side files beside what it names are not ours.
    if (QFileInfo(path).isSymLink()) {
        removeOrThrow(path);
        return;
    }
    if (QFileInfo::exists(path))
        removeOrThrow(path);
    removeSideFiles(path);
}

void writeRecord(const QString& databasePath, const QString& backupPath)
{
    const QString record = recordName(databasePath);
    if (!DataFolderRecord::write(record, QFileInfo(backupPath).fileName().toUtf8()))
        throw Error(QStringLiteral("Couldn’t write %1: %2").arg(record, QString::fromLocal8Bit(std::strerror(errno))));
}

// The backup a run's record names (empty when the run had nothing to back up). The data folder may
// come from elsewhere, so only a name in this folder that a backup of this file takes counts.
QString recordedBackup(const QString& databasePath)
{
    const std::optional<QByteArray> record = DataFolderRecord::read(recordName(databasePath));
    if (!record)
        return {};
    // Only a backup's name in this folder: the record is the data folder's own, but the folder may
    // come from elsewhere, and it never names the library file or a folder beside it.
    const QString name = QFileInfo(QString::fromUtf8(*record).trimmed()).fileName();
    if (!name.startsWith(QFileInfo(databasePath).fileName() + QStringLiteral(".corrupt-")))
        return {};
    return QFileInfo(databasePath).dir().filePath(name);
}

bool sameBytes(const QString& a, const QString& b)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) || first.size() != second.size())
        return false;
    constexpr qint64 chunk = 1 << 20;
    while (!first.atEnd()) {
        const QByteArray bytes = first.read(chunk);
        if (bytes.isEmpty() || bytes != second.read(chunk))
            return false;
    }
    return second.atEnd();
}

// Why the replacement beside the file is not the one a run of ours left for it (a sentence), or
// nothing when it is: the run's record names a backup of this very file, still byte for byte the
// file in place, and the replacement is a plain file (a link would make its target the library).
std::optional<QString> replacementRefusal(const QString& databasePath)
{
    const QString name = QFileInfo(readyName(databasePath)).fileName();
    if (!isRegularFile(readyName(databasePath)))
        return QStringLiteral("“%1” beside Kavro’s library is a link or a special file, not a file Kavro made, so it was not used "
                              "and your library is as it was.")
            .arg(name);
    const QString notOurs = QStringLiteral("“%1” beside Kavro’s library was not left by a recovery of this library, so it was "
                                           "not used and your library is as it was.")
                                .arg(name);
    if (!DataFolderRecord::read(recordName(databasePath)) || holdsADatabase(recordName(databasePath)))
        return notOurs;
    const QString backup = recordedBackup(databasePath);
    if (backup.isEmpty())
        // A run that found no file backed nothing up; any file here now is not the one it replaced.
        return nameTaken(databasePath) ? std::optional<QString>(notOurs) : std::nullopt;
    if (!isRegularFile(backup) || !isRegularFile(databasePath) || !sameBytes(databasePath, backup))
        return notOurs;
    return std::nullopt;
}

// Moves a replacement that is not ours out of the way under a name of its own (a link is moved as
// the link, its target untouched) and says so.
QString setReplacementAside(const QString& databasePath, const QString& reason)
{
    const QString stamped = databasePath + QStringLiteral(".unused-replacement-") + backupStamp();
    QString aside = stamped;
    for (int n = 2; nameTaken(aside); ++n)
        aside = stamped + QStringLiteral("-%1").arg(n);
    if (::rename(QFile::encodeName(readyName(databasePath)).constData(), QFile::encodeName(aside).constData()) != 0)
        throw Error(reason + QStringLiteral(" It could not be moved aside: %1.").arg(QString::fromLocal8Bit(std::strerror(errno))));
    return reason + QStringLiteral(" It was kept as %1.").arg(QFileInfo(aside).fileName());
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
void installReplacement(const QString& databasePath, const QString& artworkPath, QList<Step>* steps)
{
    removeSideFiles(databasePath);
    if (steps)
        steps->append(Step::removedUnreadableDatabaseFile);
    const QFileInfo artworkInfo(artworkPath);
    if (artworkInfo.isSymLink()) {
        // A link names a folder that is not ours to empty (a restored backup's, a user's): the cache
        // goes by removing the link, and the next launch makes a folder of its own.
        if (!QFile::remove(artworkPath))
            throw Error(QStringLiteral("Couldn’t delete the artwork cache folder %1").arg(artworkPath));
        if (steps)
            steps->append(Step::clearedArtworkCache);
    } else if (artworkInfo.isDir()) {
        if (!QDir(artworkPath).removeRecursively())
            throw Error(QStringLiteral("Couldn’t delete the artwork cache folder %1").arg(artworkPath));
        if (steps)
            steps->append(Step::clearedArtworkCache);
    }
    const QString ready = readyName(databasePath);
    if (::rename(QFile::encodeName(ready).constData(), QFile::encodeName(databasePath).constData()) != 0)
        throw Error(QStringLiteral("Couldn’t put the new library database in place of %1: %2")
                        .arg(databasePath, QString::fromLocal8Bit(std::strerror(errno))));
    // The record goes last: without it a replacement left beside the file is never installed.
    if (QFileInfo::exists(recordName(databasePath)))
        removeOrThrow(recordName(databasePath));
}

// The library as a run names it: the file SQLite opens, whatever link the user's path runs
// through. Where text cannot name that file's folder (its name is not UTF-8), the text a link
// gives names the link itself, and a replacement renamed there would take the link's place and
// leave the damaged file behind it: the run names the real folder by a descriptor of it instead,
// which the kernel (and SQLite, reading the link) follows to the same folder, so every name the
// run makes, and the replacement, land beside the real file. A file whose own name is not text
// has no such name (nameless()).
class RunPath {
public:
    explicit RunPath(const QString& givenPath)
        : m_path(DatabaseFileName::resolved(givenPath))
    {
        const QByteArray real = DatabaseFileName::sqliteName(QFile::encodeName(givenPath));
        if (real.isEmpty() || QFile::encodeName(m_path) == real)
            return;
        const qsizetype slash = real.lastIndexOf('/');
        m_real = real;
        const QString name = QFile::decodeName(real.mid(slash + 1));
        if (QFile::encodeName(name) != real.mid(slash + 1)) {
            m_nameless = true;
            return;
        }
        m_folderBytes = slash <= 0 ? QByteArray("/") : real.left(slash);
        m_folder = ::open(m_folderBytes.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (m_folder >= 0)
            m_path = descriptorFolder() + name;
    }
    ~RunPath()
    {
        if (m_folder >= 0)
            ::close(m_folder);
    }
    RunPath(const RunPath&) = delete;
    RunPath& operator=(const RunPath&) = delete;
    const QString& path() const { return m_path; }
    bool nameless() const { return m_nameless; }
    QString shownFile() const { return DatabaseFileName::shown(m_real); }
    // A name the run gave back (a backup's, in a sentence) as the user's folder shows it: the
    // descriptor is gone once the run returns.
    QString shown(const QString& text) const
    {
        if (m_folder < 0)
            return text;
        QString real = DatabaseFileName::shown(m_folderBytes);
        return QString(text).replace(descriptorFolder(), real.endsWith(u'/') ? real : real + u'/');
    }

    // A sentence the run threw, as the user names things: the library file by the path they chose,
    // and whatever else beside it by its real folder.
    QString shownSentence(const QString& text, const QString& givenPath) const
    {
        if (m_folder < 0)
            return text;
        return shown(QString(text).replace(m_path, givenPath));
    }

private:
    QString descriptorFolder() const { return QStringLiteral("/proc/self/fd/%1/").arg(m_folder); }

    QString m_path;
    QByteArray m_real;
    QByteArray m_folderBytes;
    int m_folder = -1;
    bool m_nameless = false;
};

// The cache the app keeps beside the library as the user sees it (the data folder), never a
// folder of the same name beside the file a linked library names.
QString artworkFolderOf(const QString& givenPath, const QString& artworkFolder)
{
    return artworkFolder.isEmpty() ? DatabaseFileName::folderOf(givenPath) + QStringLiteral("/Artwork") : artworkFolder;
}

} // namespace

namespace {

// The file and its -wal as they stand (which file, its size and times), on the bytes SQLite opens.
QByteArray standingOf(const QString& databasePath)
{
    QByteArray standing;
    for (const char* suffix : {"", "-wal"}) {
        struct stat info {};
        if (::stat(DatabaseFileName::sideFileName(databasePath, suffix).constData(), &info) != 0) {
            standing += "-;";
            continue;
        }
        standing += QByteArray::number(quint64(info.st_dev)) + ' ' + QByteArray::number(quint64(info.st_ino)) + ' '
            + QByteArray::number(qint64(info.st_size)) + ' ' + QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.'
            + QByteArray::number(qint64(info.st_mtim.tv_nsec)) + ' ' + QByteArray::number(qint64(info.st_ctim.tv_sec)) + '.'
            + QByteArray::number(qint64(info.st_ctim.tv_nsec)) + ';';
    }
    return standing;
}

} // namespace

namespace {

LibraryDatabaseRecoveryResult resetAt(const RunPath& runPath, const QString& givenPath, const ProgressCallback& reportProgress,
                                      const QString& artworkFolder);

} // namespace

LibraryDatabaseRecoveryResult resetUnreadableDatabase(const QString& givenPath, const ProgressCallback& reportProgress,
                                                      const QString& artworkFolder)
{
    // The replacement is built and renamed beside the file a link names, so the link stays.
    const RunPath runPath(givenPath);
    if (runPath.nameless())
        throw Error(QStringLiteral("Kavro can’t recover its library file %1: its name is not text, so Kavro can’t name the "
                                   "files it makes beside it (the name is not UTF-8). Rename the file, then try again.")
                        .arg(runPath.shownFile()));
    // The run names files by a descriptor of their folder, which means nothing once it returns.
    try {
        return resetAt(runPath, givenPath, reportProgress, artworkFolder);
    } catch (const LibraryDatabaseRecoveryError& error) {
        const QString text = LibraryErrorDescription::userMessage(error);
        const QString shown = runPath.shownSentence(text, givenPath);
        if (shown == text)
            throw;
        throw LibraryDatabaseRecoveryError(error.kind(), LibraryDatabaseRecoveryError::Worded{shown});
    } catch (const Error& error) {
        const QString text = LibraryErrorDescription::userMessage(error);
        const QString shown = runPath.shownSentence(text, givenPath);
        if (shown == text)
            throw;
        throw Error(shown);
    }
}

namespace {

LibraryDatabaseRecoveryResult resetAt(const RunPath& runPath, const QString& givenPath, const ProgressCallback& reportProgress,
                                      const QString& artworkFolder)
{
    const QString& databasePath = runPath.path();
    const QString artworkPath = artworkFolderOf(givenPath, artworkFolder);
    Reporter reporter(reportProgress);
    LibraryDatabaseRecoveryResult result;
    refuseWhileHeldElsewhere(databasePath);
    reporter.report(Phase::replacingDatabaseFile, 1, 4);

    // Leftovers of a run cut short before its replacement was complete: only beside a record of it.
    refuseWhatIsNoRunsOwn(databasePath);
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
    const QByteArray standingAtBackup = standingOf(databasePath);
    reporter.report(Phase::replacingDatabaseFile, 2, 4);

    // Until the replacement is whole the damaged file is in place: a run that fails before takes
    // back what it made (the replacement, its record, its backup), so a retry leaves no more behind.
    // (One cut short, as by a kill, leaves them for the next launch to clear and name.)
    try {
        // The damaged file stays in place, untouched, until its replacement is whole beside it.
        reporter.report(Phase::replacingDatabaseFile, 3, 4);
        LibraryDatabase::open(partial);
        result.stepsCompleted.append(Step::createdFreshDatabase);
        if (result.backupPath) {
            // Read from the backup and its -wal as the last whole transaction left them; a backup that
            // yields nothing leaves the fresh database empty, as a plain reset would.
            LibrarySalvage salvage;
            try {
                salvage = LibraryDatabaseSalvage::run(partial, *result.backupPath);
            } catch (const DatabaseError&) {
                salvage = {}; // rolled back: the fresh database stays empty
            }
            result.salvagedTrackCount = salvage.trackCount;
            result.salvagedTables = salvage.tables;
            result.recreatedFolders = salvage.recreatedFolders;
            if (!salvage.tables.isEmpty())
                result.stepsCompleted.append(Step::salvagedReadableRows);
            if (result.salvagedTrackCount > 0) {
                auto database = openRunPool(partial);
                LibraryRepository repository(database);
                // Part of the replacement's third step: its own steps and phases stay out of the report.
                QList<Step> rebuildSteps;
                rebuildBrowseIndex(repository, *database->dbWriter, Reporter(ProgressCallback()), rebuildSteps);
                // The rows may be an earlier build's, its folder readings with them, while the fresh
                // file's data steps already ran: they are read at the next open whose folder is in reach.
                database->dbWriter->write([](Connection& db) { EarlierFolderReadings::oweAReadingWhereEarlierRulesRead(db); });
            }
        }
        settle(partial);
        if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(ready).constData()) != 0)
            throw Error(QStringLiteral("Couldn’t rename %1: %2").arg(partial, QString::fromLocal8Bit(std::strerror(errno))));
        // The replacement holds what the backup held. A program that opened the file meanwhile (or
        // was closing it when the run began) keeps commits the backup lacks, in the file or its -wal:
        // nothing is replaced then, and the run is taken back.
        refuseWhileHeldElsewhere(databasePath);
        if (standingAtBackup != standingOf(databasePath))
            throw Error(QStringLiteral("Kavro’s library file changed while it was being recovered (another program wrote to it), "
                                       "so it was left as it was. Close programs that use %1, then try again.")
                            .arg(databasePath));
    } catch (const std::exception&) {
        for (const QString& made : {partial, ready})
            for (const QString& file : {made, DatabaseFileName::walFile(made), DatabaseFileName::shmFile(made), DatabaseFileName::journalFile(made)})
                QFile::remove(file);
        QFile::remove(recordName(databasePath));
        if (result.backupPath) {
            QFile::remove(*result.backupPath);
            QFile::remove(DatabaseFileName::walFile(*result.backupPath));
        }
        throw;
    }
    installReplacement(databasePath, artworkPath, &result.stepsCompleted);

    reporter.report(Phase::verifying, 4, 4, false);
    result.healthAfter = LibraryHealthDiagnostics::inspectDatabase(databasePath);
    reporter.report(Phase::finished, 4, 4, false);
    if (result.backupPath)
        result.backupPath = runPath.shown(*result.backupPath);
    return result;
}

} // namespace

std::optional<QString> setAsideEmptyDatabase(const QString& databasePath)
{
    const QFileInfo file(databasePath);
    const QFileInfo wal(DatabaseFileName::walFile(databasePath));
    if (!file.isFile() || file.size() != 0 || (wal.exists() && wal.size() > 0) || DatabaseSideFiles::heldByAnotherProcess(databasePath))
        return std::nullopt;
    const QString aside = unusedBackupName(databasePath);
    if (::rename(QFile::encodeName(databasePath).constData(), QFile::encodeName(aside).constData()) != 0)
        return std::nullopt;
    for (const char* suffix : sideSuffixes)
        QFile::remove(DatabaseFileName::sideFile(databasePath, QLatin1StringView(suffix)));
    return aside;
}

namespace {

InterruptedReset finishInterruptedResetAt(const QString& databasePath, const QString& givenPath, const QString& artworkFolder);

} // namespace

InterruptedReset finishInterruptedReset(const QString& givenPath, const QString& artworkFolder)
{
    const RunPath runPath(givenPath);
    InterruptedReset outcome = finishInterruptedResetAt(runPath.path(), givenPath, artworkFolder);
    for (std::optional<QString>* text : {&outcome.backupPath, &outcome.error, &outcome.refusedReplacement})
        if (*text)
            **text = runPath.shown(**text);
    return outcome;
}

namespace {

InterruptedReset finishInterruptedResetAt(const QString& databasePath, const QString& givenPath, const QString& artworkFolder)
{
    InterruptedReset outcome;
    try {
        const QString backup = recordedBackup(databasePath);
        if (QFileInfo::exists(recordName(databasePath)) || nameTaken(readyName(databasePath)))
            refuseWhileHeldElsewhere(databasePath);
        if (nameTaken(readyName(databasePath))) {
            if (const std::optional<QString> refusal = replacementRefusal(databasePath)) {
                outcome.refusedReplacement = setReplacementAside(databasePath, *refusal);
            } else {
                installReplacement(databasePath, artworkFolderOf(givenPath, artworkFolder), nullptr);
                outcome.state = InterruptedReset::State::finished;
                return outcome;
            }
        }
        // Without a record of a run, no leftover of one: what has their names is someone else's.
        if (!recordOfARun(databasePath))
            return outcome;
        removeWithSideFiles(partialName(databasePath));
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
        if (!backup.isEmpty() && isRegularFile(backup))
            outcome.backupPath = backup;
    } catch (const std::exception& error) {
        outcome.state = InterruptedReset::State::interrupted;
        outcome.error = LibraryHealthDiagnostics::errorText(error);
    }
    return outcome;
}

} // namespace

std::optional<QString> damageOf(const QString& databasePath, DamageCheck check)
{
    if (!QFileInfo::exists(databasePath))
        return std::nullopt;
    // Said without opening it: SQLite would wait on a pipe there for ever.
    if (std::optional<QString> refusal = LibraryDatabase::refusalOfLibraryFile(databasePath))
        return refusal;
    try {
        ConnectionOptions options;
        options.readOnly = true;
        options.immutable = LibraryDatabase::readsAsStored(databasePath);
        options.walJournal = false;
        options.foreignKeys = false;
        Connection db(databasePath, options);
        QStringList problems;
        db.fetchAll(check == DamageCheck::full ? QStringLiteral("PRAGMA integrity_check") : QStringLiteral("PRAGMA quick_check"),
                    [&](const Statement& row) { problems << row.text(0); });
        // A CHECK of someone else's in one of our tables' text is no damage: the open builds that
        // table again from our own text.
        for (const LibraryCatalogue::TableRebuild& table : LibraryCatalogue::foreignTables(db))
            problems.removeIf([&](const QString& problem) {
                return problem.compare(QStringLiteral("CHECK constraint failed in ") + table.name, Qt::CaseInsensitive) == 0;
            });
        if (problems.isEmpty())
            problems << QStringLiteral("ok");
        if (problems == QStringList{QStringLiteral("ok")}) {
            // Every page reads, yet a table of ours went (renamed away, or a view in its place).
            if (const std::optional<QString> missing = LibraryCatalogue::missingTable(db))
                return LibraryCatalogue::missingTableReason(*missing);
            // Or a page of a long value reads as zeros, which no structure shows.
            if (check == DamageCheck::full && StoredValueKinds::textCutByZeros(db))
                return QStringLiteral("database disk image is malformed");
            return std::nullopt;
        }
        // The check lists the damaged pages; the user is told in SQLite's own words.
        return QStringLiteral("database disk image is malformed");
    } catch (const std::exception& error) {
        const QString text = LibraryHealthDiagnostics::errorText(error);
        if (isCorruptOrUnreadableDatabaseMessage(text))
            return text;
        // Not read at all: what stands in a side file's place says why, as the open will.
        return LibraryErrorDescription::sideFileInTheWay(databasePath);
    }
}

bool isCorruptOrUnreadableDatabaseMessage(QStringView text)
{
    const QString lowered = text.toString().toLower();
    for (const char* phrase : {"database disk image is malformed", "file is not a database", "not a database",
                               "database corruption", "malformed database schema", "database format error",
                               "the library file lacks its table"})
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
