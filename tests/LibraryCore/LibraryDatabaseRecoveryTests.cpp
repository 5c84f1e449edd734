/*
 * Damages, links, holds open or half-replaces real library files on disk and checks what health
 * inspection, repair in place, reset with salvage and the launch-time completion of a reset do to
 * the user's rows and files. LibraryFile builds a migrated library through its pool and lets go of
 * it, after which helpers overwrite pages or header bytes in the closed file. SalvageLibrary adds
 * known leaf pages and an undamaged copy to compare rows with. Many results are read back through
 * the sqlite3 shell or as raw bytes, so that they don't rest on the code under test.
 */
#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Support/DatabaseFileName.h"
#include "LibraryCore/Repository/LibraryHealthReport.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Session/LibraryDatabaseRecovery.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Session/LibrarySession.h"
#include "LibraryCore/Database/DatabaseError.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sqlite3.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "BrowseSchemaFixture.h"
#include "LibraryDatabaseTestSupport.h"

using namespace kavro;
using namespace kavro::test;
using Step = LibraryDatabaseRecoveryResult::Step;
using DamageCheck = LibraryDatabaseRecovery::DamageCheck;
using Phase = LibraryDatabaseRecoveryProgress::Phase;
using Status = LibraryHealthReport::OverallStatus;

namespace {

// A migrated library file in a folder of its own, filled through plain SQL.
class LibraryFile {
public:
    // path can be built in the initializer list because dir is declared ahead of it and so already
    // exists. The open creates the file, and the schema is in place when the constructor ends.
    LibraryFile() : path(dir.filePath(QStringLiteral("library.sqlite"))) { database = LibraryDatabase::open(path); }

    // Returns the new folder's id, which addTracks takes as the link. With visible set to false,
    // the folder's tracks stay out of the health report's visible counts.
    qint64 addFolder(const QString& prefix, bool visible = true) { return insertLibraryFolder(pool(), prefix, visible); }

    // count tracks, four to an album, under the folder's prefix (no folder: NULL link).
    void addTracks(int count, std::optional<qint64> folderId, const QString& prefix = QStringLiteral("/music"))
    {
        // Tracks 0 to 3 form Album 0, tracks 0 to 11 belong to Artist 0. The 400 x's in a title
        // make rows so large that a few dozen of them need several pages, which the page-damage
        // tests rely on. The comma operator raises nextTrack after the statement has used it for
        // all its arguments.
        pool().write([&](Connection& db) {
            for (int i = 0; i < count; ++i)
                db.run(QStringLiteral("INSERT INTO tracks (path, title, artist, album, duration_seconds, library_folder_id, canonical_tags)"
                                      " VALUES (?, ?, ?, ?, 180, ?, ?)"),
                       QStringLiteral("%1/%2/track-%3.mp3").arg(prefix).arg(nextTrack / 4).arg(nextTrack),
                       QStringLiteral("Song %1 %2").arg(nextTrack).arg(QString(400, QLatin1Char('x'))),
                       QStringLiteral("Artist %1").arg(nextTrack / 12), QStringLiteral("Album %1").arg(nextTrack / 4), folderId,
                       QStringLiteral("{}")),
                    ++nextTrack;
        });
    }
    // Display artists and browse links for every visible track, as indexing leaves them.
    void linkBrowse()
    {
        // Works through the open database, so it has to run before close() and after the tracks it
        // is to link: rows added later stay without browse links.
        LibraryRepository repository(database);
        repository.refreshBrowseAlbumDisplayArtistCacheForAllTracks();
        repository.materializeBrowseForeignKeysAfterDisplayArtistRefresh();
    }
    void execute(const QString& sql)
    {
        // The text may hold several statements separated by semicolons, as SalvageLibrary's set-up
        // does.
        pool().write([&](Connection& db) { db.execute(sql); });
    }
    qint64 count(const QString& sql)
    {
        // -1 stands for no value, so a query that finds nothing can't pass for a count of zero.
        return pool().read([&](Connection& db) { return db.fetchOneInt64(sql).value_or(-1); });
    }
    // Lets go of the connections, as the application does before a repair or reset.
    void close() { database.reset(); }
    // Dereferences database, so addFolder, addTracks, execute and count work only while it is set.
    // A test that needs a page size or a root page number has to read it before close().
    DatabasePool& pool() { return *database->dbWriter; }

    // The order of the members matters in both directions: path is initialized from dir, and on
    // destruction database goes first, so the connections are closed before the temporary folder
    // is deleted.
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<LibraryDatabase> database;
    // Starts at 0 while row ids start at 1: the row with id 7 in a new library is track-6.mp3. It
    // runs on across calls, so a second addTracks continues the numbering instead of repeating it.
    int nextTrack = 0;
};

QString integrity(const QString& path)
{
    // Asked through the sqlite3 shell, so the verdict doesn't pass through our own Connection.
    // SQLite answers "ok" for a sound file and a list of problems otherwise.
    return sqliteShell({path, QStringLiteral("PRAGMA integrity_check")}).trimmed();
}

qint64 shellCount(const QString& path, const QString& sql)
{
    // Output that isn't a number, such as nothing at all after an error, becomes -1. A missing
    // table or an unreadable file therefore fails a comparison with 0 instead of meeting it.
    bool ok = false;
    const qint64 value = sqliteShell({path, sql}).trimmed().toLongLong(&ok);
    return ok ? value : -1;
}

// Records a run's progress twice in step: entries[i] is the short text of all[i], so a position
// found in one list can be used in the other.
struct ProgressLog {
    QStringList entries; // "phase completed/total"
    QList<LibraryDatabaseRecoveryProgress> all;
    LibraryDatabaseRecovery::ProgressCallback callback()
    {
        // The callback holds a pointer to this log, which must therefore outlive the run and stay
        // where it is while the run reports.
        return [this](const LibraryDatabaseRecoveryProgress& p) {
            all.append(p);
            entries << QStringLiteral("%1 %2/%3").arg(toText(p.phase)).arg(p.completedSteps).arg(p.totalSteps);
        };
    }
};

} // namespace

// Walks one library from healthy to warning to critical, adding one change at a time. The states
// build on each other, so the order of the blocks matters: the counts in later messages include
// the rows added earlier.
TEST(LibraryHealthReport, StatusSummaryAndReportFollowTheCounts)
{
    LibraryFile file;
    const qint64 visible = file.addFolder(QStringLiteral("/music"));
    const qint64 hidden = file.addFolder(QStringLiteral("/hidden"), false);

    // Fully migrated, no tracks.
    LibraryHealthReport report = LibraryHealthDiagnostics::inspectDatabase(file.path);
    // No tracks at all is still healthy: the status speaks of the database, while the summary
    // tells the user what to do next.
    EXPECT_EQ(report.overallStatus(), Status::healthy);
    EXPECT_EQ(report.userSummary(), QStringLiteral("No indexed tracks yet. Add a music folder and wait for indexing to finish."));
    EXPECT_EQ(report.visibleLibraryFolderCount, 1);
    // Text order of the identifiers: v10 before v2.
    EXPECT_LT(report.appliedMigrationIdentifiers.indexOf(QStringLiteral("v10_browse_album_display_artist_cache")),
              report.appliedMigrationIdentifiers.indexOf(QStringLiteral("v2_artwork_cache")));

    // Only hidden tracks: nothing visible, still healthy, rule 5 with the total.
    file.addTracks(5, hidden, QStringLiteral("/hidden"));
    report = LibraryHealthDiagnostics::inspectDatabase(file.path);
    EXPECT_EQ(report.overallStatus(), Status::healthy);
    EXPECT_EQ(report.visibleTrackCount, 0);
    EXPECT_TRUE(report.userSummary().startsWith(QStringLiteral("The database has 5 indexed tracks, but none belong")));

    // Visible tracks, three without browse links: a warning naming 3 of 12.
    file.addTracks(12, visible);
    file.linkBrowse();
    EXPECT_EQ(LibraryHealthDiagnostics::inspectDatabase(file.path).overallStatus(), Status::healthy);
    // Clears one of the two links on three rows. That is enough, since the report counts a track
    // that lacks either its artist link or its album link. The five tracks in the hidden folder
    // don't enter the total, hence 3 of 12 and not 3 of 17.
    file.execute(QStringLiteral("UPDATE tracks SET browse_album_id = NULL WHERE id IN "
                                "(SELECT id FROM tracks WHERE library_folder_id = %1 LIMIT 3)").arg(visible));
    report = LibraryHealthDiagnostics::inspectDatabase(file.path);
    EXPECT_EQ(report.overallStatus(), Status::warning);
    EXPECT_TRUE(report.userSummary().startsWith(QStringLiteral("Browse index is incomplete: 3 of 12 visible tracks aren’t linked")));
    EXPECT_TRUE(report.technicalReport().contains(QStringLiteral("\nVisible tracks missing browse_artist_id or browse_album_id: 3\n"
                                                                 "Browse FK consistent: false\nOverall: warning")));

    // One required identifier unrecorded: critical, naming only it.
    file.execute(QStringLiteral("DELETE FROM kavro_migrations WHERE identifier = 'v11_materialized_browse_entities'"));
    report = LibraryHealthDiagnostics::inspectDatabase(file.path);
    // The three unlinked tracks from the block before are still there, so this also shows
    // precedence: a missing required migration outranks the browse warning in both the status and
    // the summary. The table the migration made is untouched; its record alone is gone.
    EXPECT_EQ(report.overallStatus(), Status::critical);
    EXPECT_TRUE(report.userSummary().startsWith(QStringLiteral("Some library database updates didn’t apply (v11_materialized_browse_entities). ")));
    EXPECT_TRUE(report.technicalReport().contains(QStringLiteral("\n\nMissing required migrations:\n  v11_materialized_browse_entities\n")));
}

// Both kinds of unusable file give a report instead of an exception, but with different states: a
// missing file is critical, and one that exists but can't be read is unavailable.
TEST(LibraryHealthReport, MissingAndUnreadableFilesAreDescribedNeverThrown)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("none.sqlite"));
    LibraryHealthReport report = LibraryHealthDiagnostics::inspectDatabase(missing);
    EXPECT_FALSE(report.databaseFileExists);
    EXPECT_EQ(report.overallStatus(), Status::critical);
    EXPECT_EQ(report.userSummary(), QStringLiteral("No library database yet. Add a music folder in Library settings, then run this check again."));
    // With no file there is nothing to count, so the tallies are zero and the browse links count
    // as consistent. The unreadable file further down reports them as not consistent, because
    // there they could not be checked.
    EXPECT_EQ(report.technicalReport(),
              QStringLiteral("Library health check\nDatabase: %1\nFile exists: false\n\nApplied migrations (0):\n  (none)\n\n"
                             "Missing required migrations:\n  v10_browse_album_display_artist_cache\n"
                             "  v11_materialized_browse_entities\n  v14_repair_tracks_library_folder_id\n\nTracks total: 0\n"
                             "Visible library folders: 0\nVisible tracks: 0\n"
                             "Visible tracks missing browse_artist_id or browse_album_id: 0\nBrowse FK consistent: true\n"
                             "Overall: critical")
                  .arg(missing));

    const QString garbage = dir.filePath(QStringLiteral("garbage.sqlite"));
    QFile out(garbage);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // 8192 bytes without SQLite's header text at the start, which makes SQLite refuse the file as
    // no database at all, as opposed to a database with damaged pages.
    out.write(QByteArray(8192, 'z'));
    out.close();
    report = LibraryHealthDiagnostics::inspectDatabase(garbage);
    EXPECT_TRUE(report.databaseFileExists);
    EXPECT_EQ(report.overallStatus(), Status::unavailable);
    EXPECT_FALSE(report.browseForeignKeysConsistent);
    EXPECT_TRUE(report.userSummary().startsWith(QStringLiteral("Couldn’t read the library database: file is not a database")))
        << report.userSummary().toStdString();
    // Inspection is a read: the bytes of a file it can't use are the same afterwards.
    EXPECT_EQ(fileBytes(garbage), QByteArray(8192, 'z'));
}

// The repair must recognise that nothing is broken. Its schema steps still run and are recorded on
// a sound library, but the costly rebuild is replaced by a step that says it was skipped.
TEST(LibraryDatabaseRecovery, HealthyLibraryIsVerifiedWithoutARebuild)
{
    LibraryFile file;
    file.addTracks(8, file.addFolder(QStringLiteral("/music")));
    file.linkBrowse();
    file.close();
    ProgressLog log;
    const auto result = LibraryDatabaseRecovery::recover(file.path, log.callback());
    EXPECT_EQ(result.stepsCompleted,
              (QList<Step>{Step::ensuredLibraryFolderSchema, Step::ensuredBrowseDisplayArtistColumn, Step::ensuredBrowseEntityTables,
                           Step::reconciledMigrationRecords, Step::ranMigrations, Step::skippedBrowseRebuildAlreadyHealthy}));
    // Four steps in all, because the relink that would make a fifth isn't part of a skipped
    // rebuild. The last two entries share 4/4: verifying is the last counted step, and finished
    // only marks the end.
    EXPECT_EQ(log.entries, (QStringList{QStringLiteral("preparingSchema 1/4"), QStringLiteral("runningMigrations 2/4"),
                                        QStringLiteral("skippedAlreadyHealthy 3/4"), QStringLiteral("verifying 4/4"),
                                        QStringLiteral("finished 4/4")}));
    // The track count is known from the first report on, so a status line can show it throughout
    // the run.
    for (const auto& progress : log.all)
        EXPECT_EQ(progress.trackCount, 8);
    EXPECT_TRUE(result.succeeded());
    EXPECT_TRUE(result.userSummary().startsWith(QStringLiteral("Repair finished quickly")));
    EXPECT_TRUE(result.technicalReport().startsWith(
        QStringLiteral("Library database recovery\nSteps: ensuredLibraryFolderSchema, ensuredBrowseDisplayArtistColumn, "
                       "ensuredBrowseEntityTables, reconciledMigrationRecords, ranMigrations, skippedBrowseRebuildAlreadyHealthy\n\n"
                       "Library health check\n")));
}

// Two kinds of loss in one library: browse links cleared on all 40 tracks, and ten tracks that lie
// under a folder's path without being linked to it. The total and the visible count must both come
// out as 40, which needs the relink as well as the rebuild.
TEST(LibraryDatabaseRecovery, LostBrowseLinksAndFolderLinksAreRebuiltKeepingEveryRow)
{
    LibraryFile file;
    const qint64 first = file.addFolder(QStringLiteral("/music"));
    file.addFolder(QStringLiteral("/more"));
    file.addTracks(30, first);
    // The rows have paths under /more but a NULL folder link, so they count as visible only after
    // the relink has matched their paths to that folder's prefix.
    file.addTracks(10, std::nullopt, QStringLiteral("/more")); // never linked to their folder
    file.linkBrowse();
    file.execute(QStringLiteral("UPDATE tracks SET browse_artist_id = NULL, browse_album_id = NULL"));
    file.close();
    ProgressLog log;
    const auto result = LibraryDatabaseRecovery::recover(file.path, log.callback());
    EXPECT_TRUE(result.stepsCompleted.contains(Step::rebuiltBrowseDisplayArtists));
    EXPECT_TRUE(result.stepsCompleted.contains(Step::rebuiltBrowseForeignKeys));
    EXPECT_TRUE(result.stepsCompleted.contains(Step::relinkedTracksToFolders));
    EXPECT_TRUE(log.entries.contains(QStringLiteral("relinkingFolders 5/5")));
    EXPECT_EQ(log.entries.last(), QStringLiteral("finished 5/5"));
    // Relinking reports more than once under the same step number. indexOf finds the first such
    // entry, and the one after it carries the folder position, here the second of two folders. The
    // position is in the label and not in the step count, which stays at 5/5.
    EXPECT_EQ(log.all.at(log.entries.indexOf(QStringLiteral("relinkingFolders 5/5")) + 1).phaseLabel(),
              QStringLiteral("Re-linking tracks to library folders (2 of 2)…"));
    EXPECT_EQ(result.healthAfter.overallStatus(), Status::healthy);
    EXPECT_EQ(result.healthAfter.totalTrackCount, 40);
    EXPECT_EQ(result.healthAfter.visibleTrackCount, 40);
    EXPECT_TRUE(result.succeeded());
    EXPECT_TRUE(result.userSummary().startsWith(QStringLiteral("Library database repair finished.")));
    EXPECT_EQ(integrity(file.path), QStringLiteral("ok"));
}

TEST(LibraryDatabaseRecovery, RebuildWithoutFoldersSkipsTheRelink)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("library.sqlite"));
    {
        // db lives in this inner block so that its connections are closed before the recovery
        // opens the file.
        auto db = LibraryDatabase::open(path);
        db->dbWriter->write([](Connection& c) {
            // The track has neither browse links nor a folder, and the library has no folder at
            // all. The rebuild is still due because of the missing links, but a relink has nothing
            // to match paths against.
            c.run(QStringLiteral("INSERT INTO tracks (path, title, artist, album, duration_seconds) VALUES ('/a.mp3', 'A', 'B', 'C', 1)"));
        });
    }
    const auto result = LibraryDatabaseRecovery::recover(path);
    EXPECT_TRUE(result.stepsCompleted.contains(Step::rebuiltBrowseForeignKeys));
    EXPECT_FALSE(result.stepsCompleted.contains(Step::relinkedTracksToFolders));
}

TEST(LibraryDatabaseRecovery, FileWithoutTracksIsMigratedInsteadOfThrowing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("library.sqlite"));
    {
        Connection c(path);
        // A valid SQLite file without a tracks table. The step that prepares the folder schema is
        // left out for it, and the migrations create the whole schema from nothing.
        c.execute(QStringLiteral("CREATE TABLE unrelated (x INTEGER)"));
    }
    const auto result = LibraryDatabaseRecovery::recover(path);
    EXPECT_FALSE(result.stepsCompleted.contains(Step::ensuredLibraryFolderSchema));
    EXPECT_TRUE(result.stepsCompleted.contains(Step::ranMigrations));
    EXPECT_FALSE(result.migrationError.has_value());
    EXPECT_EQ(result.healthAfter.overallStatus(), Status::healthy);
}

// A failed migration run must show in four places: the recorded step, the error text, succeeded()
// and both reports. The failed step is recorded in place of the successful one, not beside it.
TEST(LibraryDatabaseRecovery, MigrationsThatKeepFailingMakeTheRunFail)
{
    LibraryFile file;
    file.addTracks(4, file.addFolder(QStringLiteral("/music")));
    file.linkBrowse();
    // Recorded by a newer build: every migration run refuses the file.
    file.execute(QStringLiteral("INSERT INTO kavro_migrations(identifier) VALUES ('v99_from_the_future')"));
    file.close();
    const auto result = LibraryDatabaseRecovery::recover(file.path);
    EXPECT_TRUE(result.stepsCompleted.contains(Step::migrationRunFailed));
    EXPECT_FALSE(result.stepsCompleted.contains(Step::ranMigrations));
    // Asserted, not merely expected, because the lines below dereference the optional.
    ASSERT_TRUE(result.migrationError.has_value());
    EXPECT_FALSE(result.succeeded());
    EXPECT_TRUE(result.userSummary().startsWith(QStringLiteral("Repair ran but migrations still report a problem: ")));
    EXPECT_TRUE(result.technicalReport().contains(QStringLiteral("\nMigration error: ") + *result.migrationError + QLatin1Char('\n')));
}

// The cases differ in just the fields the summary chooses by, so their order shows the precedence:
// a new database first, then a skipped rebuild, then a migration error, and the health report's
// own text where the library still has a warning.
TEST(LibraryDatabaseRecoveryResult, SummaryRulesInOrder)
{
    LibraryHealthReport healthy;
    // Without this flag the report would describe a missing file, which is critical, and would not
    // do as the healthy case.
    healthy.databaseFileExists = true;
    LibraryHealthReport warning = healthy;
    warning.visibleTrackCount = 5;
    warning.missingBrowseForeignKeyCount = 2;
    warning.browseForeignKeysConsistent = false;
    struct Case {
        QList<Step> steps;
        std::optional<QString> migrationError;
        LibraryHealthReport health;
        bool succeeded;
        QString summaryStart;
    };
    // The fourth case holds an error that is present but empty; it counts as no error, so the run
    // succeeds. The fifth shows that a browse warning changes the summary but not succeeded(): the
    // run did its work even if 2 of 5 tracks are still unlinked.
    const Case cases[] = {
        {{Step::createdFreshDatabase}, std::nullopt, healthy, true, QStringLiteral("The old library database file was unreadable")},
        {{Step::skippedBrowseRebuildAlreadyHealthy}, std::nullopt, healthy, true, QStringLiteral("Repair finished quickly")},
        {{Step::ranMigrations}, QStringLiteral("no such table: x"), healthy, false,
         QStringLiteral("Repair ran but migrations still report a problem: no such table: x. ")},
        {{Step::ranMigrations}, QString(), healthy, true, QStringLiteral("Library database repair finished.")},
        {{Step::ranMigrations}, std::nullopt, warning, true, QStringLiteral("Browse index is incomplete: 2 of 5")},
    };
    for (const Case& c : cases) {
        LibraryDatabaseRecoveryResult result;
        result.stepsCompleted = c.steps;
        result.migrationError = c.migrationError;
        result.healthAfter = c.health;
        EXPECT_EQ(result.succeeded(), c.succeeded) << c.summaryStart.toStdString();
        EXPECT_TRUE(result.userSummary().startsWith(c.summaryStart)) << result.userSummary().toStdString();
    }
}

// Fixes the exact wording of the status line, including when its optional parts are left out, and
// the bounds that keep step counts and fractions in range.
TEST(LibraryDatabaseRecoveryProgress, StatusLineLabelsAndDurations)
{
    // The default locale belongs to the whole process and decides the thousands separator: 22345
    // becomes "22,345" here. It is set to the C locale again below, so tests that run later in
    // this process see no grouping from this one.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // After the phase come completed steps, total steps, track count, folder position, folder
    // total and elapsed seconds; an optional last argument is the estimated time left. 12.4
    // seconds elapsed is shown as 12s.
    const LibraryDatabaseRecoveryProgress relinking(Phase::relinkingFolders, 5, 5, 22345, 2, 3, 12.4);
    EXPECT_EQ(relinking.statusLine(),
              QStringLiteral("Step 5 of 5 · Re-linking tracks to library folders (2 of 3)… · 22,345 tracks · 12s elapsed"));
    // Edge cases of the line: a remaining time of 4.9 seconds is too short to be shown, 61.4
    // seconds reads "about 1m 1s left", an elapsed 0.2 seconds is raised to 1s, and a folder
    // position out of a total of 0 is dropped instead of reading "1 of 0".
    const struct {
        LibraryDatabaseRecoveryProgress progress;
        QString line;
    } lines[] = {
        {{Phase::verifying, 1, 4, std::nullopt, std::nullopt, std::nullopt, 3.2, 4.9}, QStringLiteral("Step 1 of 4 · Verifying library health… · 3s elapsed")},
        {{Phase::finished, 4, 4, std::nullopt, std::nullopt, std::nullopt, 0.2}, QStringLiteral("Step 4 of 4 · Finished · 1s elapsed")},
        {{Phase::runningMigrations, 2, 4, 7, std::nullopt, std::nullopt, 30, 61.4},
         QStringLiteral("Step 2 of 4 · Applying database migrations… · 7 tracks · about 1m 1s left · 30s elapsed")},
        {{Phase::relinkingFolders, 5, 5, std::nullopt, 1, 0, 2}, QStringLiteral("Step 5 of 5 · Re-linking tracks to library folders… · 2s elapsed")},
    };
    for (const auto& [progress, line] : lines)
        EXPECT_EQ(progress.statusLine(), line);
    QLocale::setDefault(QLocale::c());

    // Whole minutes drop the seconds, so 120 gives 2m. Short durations are raised to 5s here,
    // unlike the elapsed time in the status line, whose smallest value is 1s.
    EXPECT_EQ(LibraryDatabaseRecoveryProgress::formattedDuration(120), QStringLiteral("2m"));
    EXPECT_EQ(LibraryDatabaseRecoveryProgress::formattedDuration(2), QStringLiteral("5s"));
    EXPECT_EQ(LibraryDatabaseRecoveryProgress::formattedDuration(42.4), QStringLiteral("42s"));
    // A total of 0 is raised to 1, so a fraction never divides by zero. Completed steps beyond the
    // total, as 5 of 4 below, give 1.0 and not 1.25.
    EXPECT_EQ(LibraryDatabaseRecoveryProgress(Phase::finished, 0, 0).totalSteps, 1);
    EXPECT_EQ(LibraryDatabaseRecoveryProgress(Phase::finished, 5, 4).fractionComplete(), 1.0);
}

// The text decides whether a failure is treated as damage, so matching ignores case and finds the
// phrase inside a longer message. A locked database is a passing state and must not be taken for a
// corrupt one; neither must an empty message.
TEST(LibraryDatabaseRecovery, CorruptionMessagesAreRecognised)
{
    const std::pair<const char*, bool> cases[] = {
        {"FILE IS NOT A DATABASE", true},
        {"database disk image is malformed", true},
        {"malformed database schema (x)", true},
        {"database is locked", false},
        {"", false},
    };
    for (const auto& [text, corrupt] : cases)
        EXPECT_EQ(LibraryDatabaseRecovery::isCorruptOrUnreadableDatabaseMessage(QString::fromUtf8(text)), corrupt) << text;
}

// Follows one reset from end to end: the backup is a byte-for-byte copy of the file and its log,
// the new library holds the rows of both, and the steps come in an order that leaves the old file
// in place until its replacement is filled.
TEST(LibraryDatabaseRecovery, ResetBacksUpTheFileAndItsLogBeforeReplacing)
{
    LibraryFile file;
    file.addTracks(20, file.addFolder(QStringLiteral("/music")));
    file.linkBrowse();
    file.close();
    QDir(file.dir.path()).mkdir(QStringLiteral("Artwork"));
    // A connection that keeps its last write in the -wal.
    auto holder = std::make_unique<Connection>(file.path);
    holder->execute(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
    holder->execute(QStringLiteral("UPDATE tracks SET play_count = 7 WHERE id = 1"));
    // Both files are read before the reset, since afterwards the path names the new library and
    // the old log is gone.
    const QByteArray mainBytes = fileBytes(file.path);
    const QByteArray walBytes = fileBytes(file.path + QStringLiteral("-wal"));
    ASSERT_FALSE(walBytes.isEmpty());

    ProgressLog log;
    const auto result = LibraryDatabaseRecovery::resetUnreadableDatabase(file.path, log.callback());
    ASSERT_TRUE(result.backupPath.has_value());
    // The timestamp in the name uses hyphens where a time normally has colons, and ends in Z for
    // UTC.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/library\\.sqlite\\.corrupt-\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\dZ$"))
                    .match(*result.backupPath)
                    .hasMatch())
        << result.backupPath->toStdString();
    EXPECT_EQ(fileBytes(*result.backupPath), mainBytes);
    EXPECT_EQ(fileBytes(*result.backupPath + QStringLiteral("-wal")), walBytes);
    // The log holds the same private rows as the library, so its copy must be readable by the
    // owner alone.
    EXPECT_EQ(permissionBits(*result.backupPath + QStringLiteral("-wal")), 0600u);
    // The salvage comes before the removal: the replacement already has its rows when the old file
    // goes. The artwork cache is cleared last, once the new library is in place.
    EXPECT_EQ(result.stepsCompleted,
              (QList<Step>{Step::backedUpCorruptDatabase, Step::createdFreshDatabase, Step::salvagedReadableRows,
                           Step::removedUnreadableDatabaseFile, Step::clearedArtworkCache}));
    EXPECT_EQ(log.entries, (QStringList{QStringLiteral("replacingDatabaseFile 1/4"), QStringLiteral("replacingDatabaseFile 2/4"),
                                        QStringLiteral("replacingDatabaseFile 3/4"), QStringLiteral("verifying 4/4"),
                                        QStringLiteral("finished 4/4")}));
    EXPECT_FALSE(QDir(file.dir.path()).exists(QStringLiteral("Artwork")));
    holder.reset();
    EXPECT_EQ(result.salvagedTrackCount, 20);
    EXPECT_EQ(result.healthAfter.overallStatus(), Status::healthy);
    EXPECT_EQ(result.healthAfter.visibleTrackCount, 20);
    // The write only the -wal held came across.
    EXPECT_EQ(shellCount(file.path, QStringLiteral("SELECT play_count FROM tracks WHERE id = 1")), 7);
    EXPECT_TRUE(result.userSummary().contains(QStringLiteral("Kept: 1 music folder and 20 tracks.")))
        << result.userSummary().toStdString();
}

// The rows kept from an earlier build's library hold its folder readings (a band folder it took for
// Various Artists), and the replacement's data steps have already run: those songs are owed a
// reading, read at the next open. A real compilation's song and a band's own are not.
TEST(LibraryDatabaseRecovery, ResetLeavesTheSongsAnEarlierBuildMisreadOwedAReading)
{
    LibraryFile file;
    const qint64 folder = file.addFolder(QStringLiteral("/music"));
    // Row 1 shows the misreading: a folder named "Various Artists (Band)", a title that is just
    // the file name and an unknown artist. Row 2 has the same album tags but a real title and
    // artist, and row 3 carries no compilation tags. arg() fills all three places of %1 with the
    // one folder id.
    file.execute(QStringLiteral(
        "INSERT INTO tracks (id, path, title, artist, album, duration_seconds, library_folder_id, canonical_tags) VALUES"
        " (1, '/music/Various Artists (Band)/Greatest Hits/01 - Song 1.mp3', '01 - Song 1', 'Unknown Artist', 'Greatest Hits', 1, %1,"
        "  '{\"album_artist\":\"Various Artists\",\"is_compilation\":true}'),"
        " (2, '/music/VA - Greatest Hits/01 - Hit.mp3', 'Hit', 'Delta', 'Greatest Hits', 1, %1,"
        "  '{\"album_artist\":\"Various Artists\",\"is_compilation\":true}'),"
        " (3, '/music/Band/Night/01 - Tune.mp3', 'Tune', 'Band', 'Night', 1, %1, '{}')").arg(folder));
    file.linkBrowse();
    file.close();

    ProgressLog log;
    const auto result = LibraryDatabaseRecovery::resetUnreadableDatabase(file.path, log.callback());
    // Asserted first, because the query below would give the same answer if rows 2 and 3 had been
    // lost instead of judged.
    ASSERT_EQ(result.salvagedTrackCount, 3);
    // The output is compared untrimmed, so the shell's line break is part of the expected text.
    // Exactly row 1 is owed a reading; "1,2" would mean that the compilation was taken for a
    // misread band.
    EXPECT_EQ(sqliteShell({file.path, QStringLiteral("SELECT group_concat(track_id) FROM tracks_owed_a_reading;")}), QStringLiteral("1\n"));
}

// An Artwork that is a link (a restored backup's, or made by hand) names a folder the reset does not
// own: the link goes, every file in the folder it names stays.
TEST(LibraryDatabaseRecovery, ResetRemovesALinkedArtworkFolderAndNotWhatItNames)
{
    // The pictures live in a temporary folder of their own, outside the data folder, and one sits
    // in a subfolder, so a removal that walked through the link would be noticed at either depth.
    QTemporaryDir pictures;
    ASSERT_TRUE(pictures.isValid());
    QDir(pictures.path()).mkdir(QStringLiteral("trip"));
    const QStringList photos{QStringLiteral("holiday.jpg"), QStringLiteral("trip/beach.jpg")};
    for (const QString& name : photos) {
        QFile photo(pictures.filePath(name));
        ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
        photo.write("photo");
    }
    LibraryFile file;
    file.addTracks(3, file.addFolder(QStringLiteral("/music")));
    file.close();
    const QString link = QDir(file.dir.path()).filePath(QStringLiteral("Artwork"));
    ASSERT_TRUE(QFile::link(pictures.path(), link));

    const auto result = LibraryDatabaseRecovery::resetUnreadableDatabase(file.path, {});
    EXPECT_TRUE(result.stepsCompleted.contains(Step::clearedArtworkCache));
    // Both checks are needed: exists() follows a link and is false for one whose target is gone,
    // so by itself it could not tell a removed link from a dangling one.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(link));
    for (const QString& name : photos)
        EXPECT_EQ(fileBytes(pictures.filePath(name)), QByteArray("photo")) << name.toStdString();
}

// A library file linked to another disk is replaced where it lives: the link stays and names the
// new library, the backup is beside the file, the cache cleared is the data folder's Artwork beside
// the link, and a folder of that name beside the linked file (the user's own) is left alone.
TEST(LibraryDatabaseRecovery, ResetOfALinkedLibraryKeepsTheLinkAndClearsOnlyTheDataFoldersArtwork)
{
    // The real file moves to a second folder and the data folder keeps a link. This separates two
    // places that are the same for an ordinary library: where the file, its backup and its
    // replacement belong, and where the artwork cache is.
    LibraryFile file;
    file.addTracks(3, file.addFolder(QStringLiteral("/music")));
    file.close();
    QTemporaryDir disk;
    const QString target = disk.filePath(QStringLiteral("library.sqlite"));
    ASSERT_TRUE(QFile::rename(file.path, target));
    ASSERT_TRUE(QFile::link(target, file.path));
    const QString cache = QDir(file.dir.path()).filePath(QStringLiteral("Artwork"));
    const QString theirs = disk.filePath(QStringLiteral("Artwork/cover.jpg"));
    // One picture goes into the data folder's Artwork and one into a folder of the same name
    // beside the real file. The first must go and the second stay, so the cache has to be found
    // from the link's own folder and not from its target.
    for (const QString& picture : {cache + QStringLiteral("/cached.jpg"), theirs}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(picture).absolutePath()));
        QFile out(picture);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write("picture") == 7);
    }

    const auto result = LibraryDatabaseRecovery::resetUnreadableDatabase(file.path, {});
    EXPECT_TRUE(result.succeeded());
    EXPECT_TRUE(QFileInfo(file.path).isSymLink()) << "the link was replaced by a file in the data folder";
    // The link must name the same path as before. A replacement renamed over the link, and not
    // over its target, would have turned it into a plain file and left the old library on the
    // other disk.
    EXPECT_EQ(QFileInfo(file.path).symLinkTarget(), target);
    ASSERT_TRUE(result.backupPath.has_value());
    EXPECT_EQ(QFileInfo(*result.backupPath).absolutePath(), QFileInfo(target).absolutePath());
    EXPECT_FALSE(QFileInfo::exists(cache));
    EXPECT_EQ(fileBytes(theirs), QByteArray("picture"));
    // No working file and no backup is left beside the link; all of that belongs beside the real
    // file. Hidden entries are listed too, so one with a leading dot would be seen.
    EXPECT_TRUE(QDir(file.dir.path()).entryList({QStringLiteral("library.sqlite.*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

namespace {

// Every name in a folder, on bytes: Qt lists no name it cannot decode.
QList<QByteArray> namesIn(const QByteArray& folder)
{
    QList<QByteArray> names;
    // A folder that can't be opened gives an empty list, the same as a folder without entries. A
    // caller that needs the difference has to check a name it knows is there.
    if (DIR* listed = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(listed))
            if (QByteArray(entry->d_name) != "." && QByteArray(entry->d_name) != "..")
                names.append(entry->d_name);
        ::closedir(listed);
    }
    // readdir gives names in no set order, so they are sorted to make lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Through a link into a folder whose name is not UTF-8, the reset replaces the real file: the link
// stays and names the new library, and the backup is beside the real file, named as the folder
// reads. A link to a file whose own name is not UTF-8 gives nothing to name the replacement by:
// the reset is refused with a sentence and both stay as they were.
TEST(LibraryDatabaseRecovery, ResetThroughALinkIntoAFolderWhoseNameIsNotUtf8ReplacesTheRealFile)
{
    LibraryFile file;
    file.addTracks(3, file.addFolder(QStringLiteral("/music")));
    file.close();
    const QByteArray base = QFile::encodeName(file.dir.path());
    // The copy is set aside for the second half of the test, since the first half moves the
    // original and replaces it.
    ASSERT_TRUE(QFile::copy(file.path, QFile::decodeName(base + "/copy.sqlite")));
    // The literal is split because a hex escape takes in every hex digit after it: the d of "dir"
    // would be read as part of \xff. The byte 0xff can't occur in UTF-8, so Qt has no text for
    // this name, and the calls below use the system's functions on bytes.
    const QByteArray real = base + "/real\xff" "dir";
    ASSERT_EQ(::mkdir(real.constData(), 0700), 0);
    ASSERT_EQ(::rename(QFile::encodeName(file.path).constData(), (real + "/library.sqlite").constData()), 0);
    ASSERT_EQ(::symlink((real + "/library.sqlite").constData(), QFile::encodeName(file.path).constData()), 0);
    // The inode number tells a new file under the same name from the old file rewritten in place,
    // which size and content could not.
    struct stat before {};
    ASSERT_EQ(::stat((real + "/library.sqlite").constData(), &before), 0);
    // A refusal names the library by the path the user chose, not by the run's descriptor of its folder.
    {
        OtherProgramHolding other(file.path);
        // Runs a query so that the other program really has the file open, and shows that it
        // reaches the library through the link.
        ASSERT_EQ(other.run(QStringLiteral("SELECT COUNT(*) FROM tracks")), QStringLiteral("3"));
        try {
            LibraryDatabaseRecovery::resetUnreadableDatabase(file.path, {});
            ADD_FAILURE() << "the reset went on under another program";
        } catch (const LibraryDatabaseRecoveryError& error) {
            EXPECT_EQ(error.kind(), LibraryDatabaseRecoveryError::Kind::heldByAnotherProgram);
            // The path in the message has to be the one the user knows. The folder of the real
            // file has no proper text, so naming the target here would not help anyone find the
            // file.
            EXPECT_EQ(LibraryErrorDescription::userMessage(error),
                      QStringLiteral("Another program has Kavro’s library file open, so it was left as it was. Close that program "
                                     "(or another Kavro using %1), then try again.")
                          .arg(file.path));
        }
    }

    const auto result = LibraryDatabaseRecovery::resetUnreadableDatabase(file.path, {});
    EXPECT_TRUE(result.succeeded());
    EXPECT_TRUE(QFileInfo(file.path).isSymLink()) << "the link was replaced by a file in the data folder";
    struct stat after {};
    ASSERT_EQ(::stat((real + "/library.sqlite").constData(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "the real file was not replaced";
    ASSERT_TRUE(result.backupPath.has_value());
    // The folder's bytes are compared in the form made for display, since the backup path is a
    // QString and can't hold the raw 0xff.
    EXPECT_TRUE(result.backupPath->startsWith(DatabaseFileName::shown(real) + QStringLiteral("/library.sqlite.corrupt-")))
        << result.backupPath->toStdString();
    const QList<QByteArray> beside = namesIn(real);
    // One backup and no working file may remain beside the library. The names are checked as
    // bytes, as the folder itself can't be listed through Qt.
    EXPECT_EQ(std::count_if(beside.begin(), beside.end(), [](const QByteArray& n) { return n.startsWith("library.sqlite.corrupt-"); }), 1);
    EXPECT_FALSE(std::any_of(beside.begin(), beside.end(), [](const QByteArray& n) { return n.endsWith(".recovering") || n.endsWith(".replacement"); }));
    EXPECT_TRUE(QDir(file.dir.path()).entryList({QStringLiteral("library.sqlite.*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
    EXPECT_EQ(integrity(file.path), QStringLiteral("ok"));
    EXPECT_EQ(sqliteShell({file.path, QStringLiteral("SELECT COUNT(*) FROM tracks")}).trimmed(), QStringLiteral("3"));
    // Removed by hand through system calls: clearing the temporary folder depends on Qt listing
    // its entries, and this folder's name isn't listed.
    for (const QByteArray& name : namesIn(real))
        ::unlink((real + "/" + name).constData());
    ::rmdir(real.constData());

    // No split is needed in this literal, since the q after \xe8 isn't a hex digit. Here the
    // file's own name can't be decoded, not just its folder's, so no backup or replacement name
    // can be derived from it.
    const QByteArray nameless = base + "/Biblioth\xe8que.sqlite";
    const QString link = file.dir.filePath(QStringLiteral("other.sqlite"));
    ASSERT_EQ(::rename((base + "/copy.sqlite").constData(), nameless.constData()), 0);
    ASSERT_EQ(::symlink(nameless.constData(), QFile::encodeName(link).constData()), 0);
    ASSERT_EQ(::stat(nameless.constData(), &before), 0);
    try {
        LibraryDatabaseRecovery::resetUnreadableDatabase(link, {});
        ADD_FAILURE() << "reset a file it cannot name";
    } catch (const std::exception& error) {
        EXPECT_EQ(LibraryErrorDescription::userMessage(error),
                  QStringLiteral("Kavro can’t recover its library file %1: its name is not text, so Kavro can’t name the files it "
                                 "makes beside it (the name is not UTF-8). Rename the file, then try again.")
                      .arg(DatabaseFileName::shown(nameless)));
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    ASSERT_EQ(::stat(nameless.constData(), &after), 0);
    // The same inode and the same modification time mean that the file was neither replaced nor
    // written to. The link is checked separately above.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    const QList<QByteArray> names = namesIn(base);
    // Counts names with the library's prefix on bytes, so a backup or a working file made under a
    // wrongly decoded name would raise the count to 2.
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const QByteArray& n) { return n.startsWith("Biblioth"); }), 1)
        << "something was made beside the file";
    ::unlink(nameless.constData());
}

// Where SQLite itself opens a linked library (sqlite3_db_filename) is where every side file is
// looked for: a ".." in a link inside a linked data folder goes up from the folder it names, not
// from the link's text; a chain of links is followed to its end.
TEST(LibraryDatabaseRecovery, ALinkedLibraryIsNamedWhereSQLiteOpensIt)
{
    QTemporaryDir root;
    const QByteArray base = QFile::encodeName(root.path());
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("disk/deep/Kavro"))));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("disk/deep/shared"))));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("data"))));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("elsewhere"))));
    // data/Kavro is itself a link to disk/deep/Kavro. A ".." that starts inside it leads to
    // disk/deep on disk, while the text of the path would suggest data.
    ASSERT_EQ(::symlink((base + "/disk/deep/Kavro").constData(), (base + "/data/Kavro").constData()), 0);
    // An empty target stands for an absolute link to the opened path under the temporary folder,
    // which can't be written as a constant because that folder's name is known only at run time.
    struct Case { const char* link; const char* target; const char* opened; };
    // In the second case three steps up from disk/deep/Kavro reach the root, then elsewhere/hop is
    // another link that leads to chained.sqlite beside it. The first case goes one step up to
    // disk/deep and then into shared.
    const Case cases[] = {
        {"/data/Kavro/up.sqlite", "../shared/library.sqlite", "/disk/deep/shared/library.sqlite"},
        {"/data/Kavro/chain.sqlite", "../../../elsewhere/hop", "/elsewhere/chained.sqlite"},
        {"/data/Kavro/absolute.sqlite", "", "/disk/deep/shared/absolute.sqlite"},
    };
    ASSERT_EQ(::symlink("chained.sqlite", (base + "/elsewhere/hop").constData()), 0);
    for (const Case& c : cases) {
        const QByteArray link = base + c.link;
        const QByteArray target = *c.target ? QByteArray(c.target) : base + c.opened;
        ASSERT_EQ(::symlink(target.constData(), link.constData()), 0) << c.link;
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(link.constData(), &db), SQLITE_OK) << c.link;
        // The write in WAL mode makes the library and its log exist on disk. Without the file,
        // canonicalFilePath() below would be empty on both sides and the comparison would say
        // nothing.
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = wal; PRAGMA wal_autocheckpoint = 0; CREATE TABLE t(x); INSERT INTO t VALUES (1)",
                               nullptr, nullptr, nullptr), SQLITE_OK);
        // SQLite's own answer is the reference. The name is decoded into a QString at once,
        // because the returned text belongs to the connection.
        const QString opened = QFile::decodeName(sqlite3_db_filename(db, "main"));
        const QString named = DatabaseFileName::resolved(QFile::decodeName(link));
        EXPECT_EQ(named.toStdString(), opened.toStdString()) << c.link;
        EXPECT_EQ(QFileInfo(named).canonicalFilePath().toStdString(),
                  QFileInfo(QFile::decodeName(base + c.opened)).canonicalFilePath().toStdString()) << c.link;
        // Has to be checked while db is open: closing the last connection normally removes the
        // log. walFile gets the link, so it must find the target by itself.
        EXPECT_TRUE(QFileInfo::exists(DatabaseFileName::walFile(QFile::decodeName(link)))) << c.link;
        sqlite3_close(db);
    }
}

// A link to a file whose name is not UTF-8 (a library from an old disk) is left for SQLite to
// follow: a name turned into text and back would name a new, empty library.
TEST(LibraryDatabaseRecovery, ALinkToANameThatIsNotUtf8OpensTheUsersFile)
{
    LibraryFile file;
    file.addTracks(3, file.addFolder(QStringLiteral("/music")));
    file.close();
    const QByteArray old = QFile::encodeName(file.dir.path()) + "/Biblioth\xe8que.sqlite";
    ASSERT_EQ(::rename(QFile::encodeName(file.path).constData(), old.constData()), 0);
    ASSERT_EQ(::symlink(old.constData(), QFile::encodeName(file.path).constData()), 0);

    // The link's target has no text form, so the name comes back unchanged and SQLite is left to
    // follow the link.
    EXPECT_EQ(DatabaseFileName::resolved(file.path).toStdString(), file.path.toStdString());
    file.database = LibraryDatabase::open(file.path);
    // Three tracks mean that the user's own file was opened; a new library made under a mangled
    // name would have none.
    EXPECT_EQ(file.count(QStringLiteral("SELECT COUNT(*) FROM tracks")), 3);
    file.close();
    // Qt lists no name it cannot decode: count on bytes, and take the file away for the same reason.
    int libraries = 0;
    if (DIR* folder = ::opendir(QFile::encodeName(file.dir.path()).constData())) {
        while (const dirent* entry = ::readdir(folder))
            libraries += QByteArray(entry->d_name).startsWith("Biblioth") ? 1 : 0;
        ::closedir(folder);
    }
    EXPECT_EQ(libraries, 1) << "a new library was made beside the user's";
    for (const char* side : {"", "-wal", "-shm"})
        ::unlink((old + side).constData());
}

// A library path that is not itself a link but runs through one, a slash after a link, a link to a
// name with a slash after it, and a chain longer than the kernel follows in one look: each is named
// as SQLite names it, opens the user's file and makes no second library where the text reads
// without the link.
TEST(LibraryDatabaseRecovery, EveryPathToALibraryIsNamedWhereSQLiteOpensIt)
{
    LibraryFile file;
    file.addTracks(3, file.addFolder(QStringLiteral("/music")));
    file.close();
    const QByteArray base = QFile::encodeName(file.dir.path());
    const QByteArray real = base + "/disk/x/library.sqlite";
    // data/x is a decoy. Read as text, data/lnkdir/../x is data/x, and a library made there would
    // be the second one this test forbids. Followed on disk, lnkdir leads to disk/deep, its parent
    // is disk, and the path ends at disk/x.
    for (const char* folder : {"/disk/deep", "/disk/x", "/data/x"})
        ASSERT_TRUE(QDir().mkpath(QFile::decodeName(base + folder)));
    ASSERT_EQ(::rename(QFile::encodeName(file.path).constData(), real.constData()), 0);
    ASSERT_EQ(::symlink((base + "/disk/deep").constData(), (base + "/data/lnkdir").constData()), 0);
    ASSERT_EQ(::symlink("../disk/x/library.sqlite", (base + "/data/lib").constData()), 0);
    // The slash becomes part of the link's target. Looked up by the kernel it would demand a
    // folder, yet the library is a file, so the name has to be settled without it.
    ASSERT_EQ(::symlink((real + "/").constData(), (base + "/data/slashed").constData()), 0);
    QByteArray previous = real;
    // chain1 names the library and each later link names the one before, so chain150 takes 150
    // steps. Linux gives up after 40 links in a single lookup.
    for (int n = 1; n <= 150; ++n) {
        const QByteArray link = base + "/data/chain" + QByteArray::number(n);
        ASSERT_EQ(::symlink(previous.constData(), link.constData()), 0);
        previous = link;
    }
    for (const char* given : {"/data/lnkdir/../x/library.sqlite", "/data/lib/", "/data/slashed", "/data/chain150"}) {
        const QString path = QFile::decodeName(base + given);
        sqlite3* db = nullptr;
        // Opened read-only, so a path that is followed wrongly fails here instead of creating a
        // file that would spoil the count at the end.
        ASSERT_EQ(sqlite3_open_v2((base + given).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK) << given;
        // Copied into a QByteArray before the close, after which the connection's own text is no
        // longer valid.
        const QByteArray opened(sqlite3_db_filename(db, "main"));
        sqlite3_close(db);
        EXPECT_EQ(opened.toStdString(), real.toStdString()) << given;
        EXPECT_EQ(DatabaseFileName::resolved(path).toStdString(), opened.toStdString()) << given;
        file.database = LibraryDatabase::open(path);
        EXPECT_EQ(file.count(QStringLiteral("SELECT COUNT(*) FROM tracks")), 3) << given;
        file.close();
    }
    QStringList libraries;
    for (QDirIterator it(file.dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); it.hasNext();) {
        const QFileInfo entry(it.next());
        // Links are skipped and the prefix also matches side files and backups. With all
        // connections closed, one path may remain: the library itself, at its real place.
        if (!entry.isSymLink() && entry.fileName().startsWith(QStringLiteral("library.sqlite")))
            libraries.append(entry.filePath().mid(file.dir.path().size()));
    }
    EXPECT_EQ(libraries, QStringList{QStringLiteral("/disk/x/library.sqlite")});
}

// Where the name SQLite opens is one text cannot hold (a link to a name that is not UTF-8) or lies
// past a chain of links the kernel will not follow in one look, the library, its -wal and its -shm
// are still the owner's alone while the library is open: a new one made so, an older one tightened.
TEST(LibraryDatabaseRecovery, TheFileSQLiteOpensIsOwnerOnlyWhateverItsName)
{
    // With this mask a file created in the usual way gets mode 0644, readable by others. The 0600
    // found below must therefore come from the open and not from the environment. The mask belongs
    // to the whole process, so the guard restores it however the test ends.
    const mode_t umaskBefore = ::umask(022);
    const auto restore = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
    QTemporaryDir root;
    const QByteArray base = QFile::encodeName(root.path());
    // chain is the number of links between the path that is opened and the target; existing says
    // whether a library is already there before the open.
    struct Case { const char* what; QByteArray target; int chain; bool existing; };
    const Case cases[] = {
        {"a new library named in Latin-1", base + "/Nouvelle biblioth\xe8que.sqlite", 1, false},
        {"an older library named in Latin-1", base + "/Ancienne biblioth\xe8que.sqlite", 1, true},
        {"a new library past 150 links", base + "/far.sqlite", 150, false},
    };
    int shape = 0;
    for (const Case& c : cases) {
        // All cases share one temporary folder, so the case number goes into the link names:
        // link-1-1, link-2-1, link-3-1 up to link-3-150.
        ++shape;
        if (c.existing) {
            LibraryFile older;
            older.addTracks(3, older.addFolder(QStringLiteral("/music")));
            older.close();
            ASSERT_EQ(::rename(QFile::encodeName(older.path).constData(), c.target.constData()), 0) << c.what;
            // An older library readable by everyone, which the open has to tighten; the other two
            // cases check the mode given at creation.
            ASSERT_EQ(::chmod(c.target.constData(), 0644), 0);
        }
        QByteArray link = c.target;
        for (int n = 1; n <= c.chain; ++n) {
            const QByteArray next = base + "/link-" + QByteArray::number(shape) + '-' + QByteArray::number(n);
            ASSERT_EQ(::symlink(link.constData(), next.constData()), 0) << c.what;
            link = next;
        }
        auto database = LibraryDatabase::open(QFile::decodeName(link));
        // A write makes SQLite create the log and the shared-memory file, so that all three exist
        // when their modes are read.
        insertLibraryFolder(*database->dbWriter, QStringLiteral("/m"), true);
        for (const char* suffix : {"", "-wal", "-shm"}) {
            struct stat info {};
            // Asks about the target's path directly and not about the link, so the answer is the
            // mode of the file that SQLite really opened.
            ASSERT_EQ(::stat((c.target + suffix).constData(), &info), 0) << c.what << suffix;
            EXPECT_EQ(info.st_mode & 0777, 0600u) << c.what << " " << suffix;
        }
        if (c.existing)
            EXPECT_EQ(database->dbWriter->read([](Connection& db) { return db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM tracks")); }),
                      3) << c.what;
        // Closed first, as the connection still uses the files that are deleted next. They are
        // deleted by hand because their names may be ones Qt can't list.
        database.reset();
        for (const char* suffix : {"", "-wal", "-shm"})
            ::unlink((c.target + suffix).constData());
    }
}

// Another program with the file open (sqlite3, a backup tool, a second Kavro) keeps its live
// commits in the -wal and -shm beside it: the recovery moves, deletes and writes nothing until it
// has closed the file, and says so; then it runs.
TEST(LibraryDatabaseRecovery, ResetRefusesWhileAnotherProgramHasTheFileOpen)
{
    LibraryFile file;
    file.addTracks(3, file.addFolder(QStringLiteral("/music")));
    file.close();
    {
        OtherProgramHolding other(file.path);
        ASSERT_EQ(other.run(QStringLiteral("PRAGMA wal_autocheckpoint = 0; UPDATE tracks SET play_count = 7 WHERE id = 1; "
                                           "SELECT COUNT(*) FROM tracks")),
                  QStringLiteral("0\n3"));
        const QByteArray wal = fileBytes(file.path + QStringLiteral("-wal"));
        ASSERT_FALSE(wal.isEmpty());
        // The full listing, hidden entries included, is the measure for the refusal: no backup,
        // record or working file may be added, and the other program's log and shared memory may
        // not be removed.
        const QStringList before = QDir(file.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        try {
            LibraryDatabaseRecovery::resetUnreadableDatabase(file.path);
            ADD_FAILURE() << "the reset went on under another program";
        } catch (const Error& error) {
            EXPECT_EQ(error.description(), QStringLiteral("Another program has Kavro’s library file open, so it was left as it was. "
                                                      "Close that program (or another Kavro using %1), then try again.")
                                           .arg(file.path));
        }
        EXPECT_EQ(QDir(file.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        EXPECT_EQ(fileBytes(file.path + QStringLiteral("-wal")), wal);
        // Gone without its close: its commit is only in the -wal it left.
        other.kill();
    }
    // The killed program left its commit in the log. The shell's read applies that log, which
    // shows that the refused reset took nothing from it.
    EXPECT_EQ(shellCount(file.path, QStringLiteral("SELECT play_count FROM tracks WHERE id = 1")), 7);
    // The same call succeeds once the holder is gone, so the refusal leaves nothing behind that
    // blocks a later reset.
    const auto result = LibraryDatabaseRecovery::resetUnreadableDatabase(file.path);
    EXPECT_EQ(result.salvagedTrackCount, 3);
    EXPECT_EQ(shellCount(file.path, QStringLiteral("SELECT play_count FROM tracks WHERE id = 1")), 7);
}

// A program that opens the file while the reset builds its replacement (after the backup was
// taken), and either still holds it or has committed and closed by the time the replacement is
// ready: the replacement would lack that commit, so nothing is replaced and the run is taken back.
TEST(LibraryDatabaseRecovery, ResetRefusesWhenAnotherProgramWroteAfterItsBackup)
{
    // Two ways to lose a commit need two checks: a file still held can be seen from its locks, but
    // a program that has already closed it shows only through a changed file. The two error texts
    // tell them apart.
    for (const bool stillOpen : {true, false}) {
        SCOPED_TRACE(stillOpen ? "still open" : "closed again");
        LibraryFile file;
        file.addTracks(3, file.addFolder(QStringLiteral("/music")));
        file.close();
        const QStringList before = QDir(file.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        std::unique_ptr<OtherProgramHolding> other;
        // Called from inside the reset. Three completed steps mean that the backup has been taken,
        // so a write now is missing from it. Testing other keeps a second program from starting in
        // the same run while the first is still held.
        const auto midway = [&](const LibraryDatabaseRecoveryProgress& progress) {
            if (other || progress.phase != LibraryDatabaseRecoveryProgress::Phase::replacingDatabaseFile || progress.completedSteps != 3)
                return;
            other = std::make_unique<OtherProgramHolding>(file.path);
            // changes() gives 1 for the one row updated. A failed assertion in here leaves the
            // callback and not the whole test, so the checks after the run still matter.
            ASSERT_EQ(other->run(QStringLiteral("UPDATE tracks SET play_count = 7 WHERE id = 1; SELECT changes()")), QStringLiteral("1"));
            if (!stillOpen)
                other.reset();
        };
        try {
            LibraryDatabaseRecovery::resetUnreadableDatabase(file.path, midway);
            ADD_FAILURE() << "the reset replaced a file written after its backup";
        } catch (const Error& error) {
            EXPECT_EQ(error.description(),
                      stillOpen ? QStringLiteral("Another program has Kavro’s library file open, so it was left as it was. "
                                                 "Close that program (or another Kavro using %1), then try again.")
                                      .arg(file.path)
                                : QStringLiteral("Kavro’s library file changed while it was being recovered (another program wrote to "
                                                 "it), so it was left as it was. Close programs that use %1, then try again.")
                                      .arg(file.path));
        }
        // In the closed-again case other is null by design and can't show that the callback ran;
        // there the play count of 7 at the end does.
        ASSERT_TRUE(other || !stillOpen) << "the reset never reached its replacement";
        // The program must close before the folder is listed, or its log and shared-memory files
        // would count as additions.
        other.reset();
        // Compared with the listing taken before the run. Unlike a run that is cut short, a
        // refused one removes its own backup, because the original is still the user's library.
        EXPECT_EQ(QDir(file.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before)
            << "the run's replacement, record and backup are taken back";
        EXPECT_EQ(shellCount(file.path, QStringLiteral("SELECT play_count FROM tracks WHERE id = 1")), 7);
        EXPECT_EQ(shellCount(file.path, QStringLiteral("SELECT COUNT(*) FROM tracks")), 3);
    }
}

// No backup, no reset: the copy of the log fails, the run stops with backupFailed and the library
// keeps its bytes.
TEST(LibraryDatabaseRecovery, ResetRefusesWhenTheBackupCannotBeMade)
{
    LibraryFile file;
    file.addTracks(3, file.addFolder(QStringLiteral("/music")));
    file.close();
    const QByteArray before = fileBytes(file.path);
    // A -wal that cannot be copied (a folder in its place) makes the backup fail.
    QFile::remove(file.path + QStringLiteral("-wal"));
    ASSERT_TRUE(QDir(file.dir.path()).mkdir(QStringLiteral("library.sqlite-wal")));
    try {
        LibraryDatabaseRecovery::resetUnreadableDatabase(file.path);
        FAIL() << "the reset went on without a backup";
    } catch (const LibraryDatabaseRecoveryError& error) {
        // The kind is checked as well as the text, since the session can act on a kind while the
        // text is for the user.
        EXPECT_EQ(error.kind(), LibraryDatabaseRecoveryError::Kind::backupFailed);
        EXPECT_TRUE(error.userFacingDescription()->contains(QStringLiteral("left the file as it is")));
    }
    EXPECT_EQ(fileBytes(file.path), before);
    // The main file could be copied although the log could not. That first half must not stay
    // behind under a backup's name.
    EXPECT_EQ(QDir(file.dir.path()).entryList({QStringLiteral("*.corrupt-*")}, QDir::Files), QStringList());
}

// With no file there is nothing to back up or salvage, so those steps are missing from the list
// and backupPath stays empty. The result is still an ordinary healthy library.
TEST(LibraryDatabaseRecovery, ResetOfAMissingFileCreatesAFreshOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("library.sqlite"));
    const auto result = LibraryDatabaseRecovery::resetUnreadableDatabase(path);
    EXPECT_EQ(result.stepsCompleted, (QList<Step>{Step::createdFreshDatabase, Step::removedUnreadableDatabaseFile}));
    EXPECT_FALSE(result.backupPath.has_value());
    EXPECT_EQ(result.healthAfter.overallStatus(), Status::healthy);
    EXPECT_TRUE(result.userSummary().startsWith(QStringLiteral("The old library database file was unreadable or corrupt")));
}

// Damages three leaf pages in the middle of the tracks table and checks that what depended on the
// lost rows goes with them: playlist entries, foreign keys and the search index all have to agree
// with the rows that were kept.
TEST(LibraryDatabaseRecovery, ResetKeepsTheRowsThatSurviveDamagedPages)
{
    LibraryFile file;
    file.addTracks(300, file.addFolder(QStringLiteral("/music")));
    file.linkBrowse();
    file.execute(QStringLiteral("INSERT INTO playlists (name, created_at, sort_order) VALUES ('Mix', '2025-01-01 00:00:00.000', 0)"));
    file.execute(QStringLiteral("INSERT INTO playlist_tracks (playlist_id, track_id, position) SELECT 1, id, id FROM tracks"));
    const QList<qint64> leaves = file.pool().read([](Connection& db) {
        QList<qint64> pages;
        // dbstat is SQLite's table of pages. The leaves hold the rows themselves, so overwriting
        // one loses just the tracks stored on it.
        db.fetchAll(QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'tracks' AND pagetype = 'leaf' ORDER BY pageno"),
                    [&](const Statement& row) { pages.append(row.columnInt64(0)); });
        return pages;
    });
    // Read while the pool is still open; after close() there is no connection to ask.
    const qint64 pageSize = file.count(QStringLiteral("PRAGMA page_size"));
    file.close();
    // Makes sure that indexes 2, 5 and 8 exist and that enough whole leaves are left for the lower
    // bound of 200 kept tracks.
    ASSERT_GE(leaves.size(), 10);
    QFile damaged(file.path);
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    for (const qint64 page : {leaves[2], leaves[5], leaves[8]}) {
        // SQLite numbers its pages from 1, so page 3 of a file with pages of 4096 bytes starts at
        // byte 8192.
        damaged.seek((page - 1) * pageSize);
        damaged.write(QByteArray(pageSize, '\xA5'));
    }
    damaged.close();
    // Found by reading alone: the file is left byte for byte as it was.
    const QByteArray damagedBytes = fileBytes(file.path);
    EXPECT_EQ(LibraryDatabaseRecovery::damageOf(file.path), QStringLiteral("database disk image is malformed"));
    EXPECT_EQ(fileBytes(file.path), damagedBytes);
    // Repair in place works on a file that can be read; it must report damage and not rebuild from
    // half a table. The reset below is the way to handle it.
    EXPECT_THROW(LibraryDatabaseRecovery::recover(file.path), std::exception);

    const auto result = LibraryDatabaseRecovery::resetUnreadableDatabase(file.path);
    // The exact number depends on how many rows shared the three pages, so it is bounded here, and
    // the later checks compare with the reported count itself.
    EXPECT_GT(result.salvagedTrackCount, 200);
    EXPECT_LT(result.salvagedTrackCount, 300);
    EXPECT_EQ(integrity(file.path), QStringLiteral("ok"));
    EXPECT_EQ(LibraryDatabaseRecovery::damageOf(file.path), std::nullopt);
    // A path without a file isn't damage: there is nothing to recover, and offering a reset would
    // be misleading.
    EXPECT_EQ(LibraryDatabaseRecovery::damageOf(file.path + QStringLiteral(".missing")), std::nullopt);
    EXPECT_EQ(result.healthAfter.overallStatus(), Status::healthy);
    EXPECT_EQ(result.healthAfter.visibleTrackCount, result.salvagedTrackCount);
    // The playlist lost exactly the entries of the lost tracks, and nothing points at a missing row.
    EXPECT_EQ(shellCount(file.path, QStringLiteral("SELECT COUNT(*) FROM playlist_tracks")), result.salvagedTrackCount);
    // SQLite prints one line for each row that points at a missing one, so no output means that
    // the references hold.
    EXPECT_EQ(sqliteShell({file.path, QStringLiteral("PRAGMA foreign_key_check")}).trimmed(), QString());
    // The search index follows the kept rows.
    EXPECT_EQ(shellCount(file.path, QStringLiteral("SELECT COUNT(*) FROM tracks_fts WHERE tracks_fts MATCH 'Song'")),
              result.salvagedTrackCount);
}

namespace {

// Overwrites the root page of each named table in place.
void overwriteRootPages(LibraryFile& file, const QStringList& tables)
{
    // Page size and root pages come from the open pool, so they are all read before the close. The
    // helper leaves the file closed, and callers must not use its pool afterwards.
    const qint64 pageSize = file.count(QStringLiteral("PRAGMA page_size"));
    QList<qint64> roots;
    for (const QString& table : tables)
        roots << file.count(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'").arg(table));
    file.close();
    QFile damaged(file.path);
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    for (const qint64 root : roots) {
        // Stops on -1, which count() gives for a table that isn't there, and on page 1, which
        // holds the schema and not a table of its own. The assertion leaves this helper and not
        // the calling test.
        ASSERT_GT(root, 1);
        damaged.seek((root - 1) * pageSize);
        damaged.write(QByteArray(pageSize, '\xA5'));
    }
}

QStringList entries(const QString& dir)
{
    // Sorted by name and without hidden entries, so lists taken at different times can be compared
    // directly. Callers narrow them with filter(), which matches part of a name.
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// A table whose root page is unreadable keeps the rows of its whole leaves, found without their
// parent, and every other table keeps its rows.
// A page of zeros in the middle of a long value no index holds passes SQLite's own checks: the
// value reads cut, with zero bytes in it. The full check names it as damage, a tag's single zero
// separator is none, and the reset keeps every song: the cut value is lost, not its row, and a
// song whose tag holds a separator keeps it byte for byte.
TEST(LibraryDatabaseRecovery, AZeroedOverflowPageOfAnUnindexedTextIsDamage)
{
    // A required value that was cut leaves its row lost, or a song or a playlist with a name that
    // says so; the card's counts are what sqlite3 reads.
    const struct {
        const char* what;
        // The table whose overflow pages are searched and whose line in the salvage report is
        // checked.
        const char* table;
        // Run while the library is sound. printf with %.6000c repeats a character 6000 times,
        // which makes the value too long for its row's page, so SQLite continues it on overflow
        // pages, one of which is zeroed later.
        const char* edit;
        const char* read;     // after the reset, by sqlite3
        const char* expected; // %1: track 7's file name without its extension
        // Rows of the table that the report must call lost. It is 1 for the audit row, whose prior
        // track is required and has no substitute, and 0 where the cut value can be left NULL or
        // replaced by a name.
        qint64 lost;
    } cases[] = {
        {"a song's tags", "tracks", "UPDATE tracks SET canonical_tags = json_object('comment', printf('%.6000c', 'l')) WHERE id = 7",
         "SELECT quote(canonical_tags) FROM tracks WHERE id = 7", "NULL", 0},
        {"a song's title", "tracks", "UPDATE tracks SET title = printf('%.6000c', 't') WHERE id = 7", "SELECT title FROM tracks WHERE id = 7", "%1", 0},
        {"a playlist's name", "playlists",
         "INSERT INTO playlists (id, name, created_at, sort_order) VALUES (1, 'Road Mix ' || printf('%.12000c', 'a'), "
         "'2025-01-01 00:00:00.000', 1), (2, 'Short', '2025-01-01 00:00:00.000', 2);"
         "INSERT INTO playlist_tracks (playlist_id, track_id, position) VALUES (1, 3, 0), (1, 4, 1)",
         "SELECT group_concat(name || ':' || (SELECT COUNT(*) FROM playlist_tracks WHERE playlist_id = playlists.id), ',') FROM playlists",
         "Recovered Playlist:2,Short:0", 0},
        {"an audit row's prior track", "metadata_patch_audit",
         "INSERT INTO metadata_patch_audit (batch_id, applied_at, source, track_id, prior_track_json, applied_patch_json) VALUES "
         "('b1', '2025-01-01 00:00:00.000', 'fix', 7, json_object('c', printf('%.6000c', 'p')), '{}'),"
         "('b2', '2025-01-01 00:00:00.000', 'fix', 8, '{}', '{}')",
         "SELECT group_concat(batch_id) FROM metadata_patch_audit", "b2", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LibraryFile file;
        file.addTracks(40, file.addFolder(QStringLiteral("/music")));
        // Track 8 gets a genre with a single zero byte between two values. It is there in all four
        // cases, so a check that took any zero byte for damage would fail at the next line, before
        // anything is overwritten.
        file.execute(QString::fromUtf8(c.edit) + QStringLiteral(";UPDATE tracks SET genre = 'Rock' || char(0) || 'Pop' WHERE id = 8"));
        ASSERT_EQ(LibraryDatabaseRecovery::damageOf(file.path, DamageCheck::full), std::nullopt);
        // The name a song falls back to when its title is lost. Row 7 is the seventh track counted
        // from 0, so its file is track-6.mp3 and the expected title is "track-6".
        const QString trackSeven = QFileInfo(sqliteShell({file.path, "SELECT path FROM tracks WHERE id = 7;"}).trimmed()).completeBaseName();
        // Titles and genres are compared as hex, so the zero byte in track 8's genre is part of
        // the comparison and can't end the text early.
        const QString before = sqliteShell({file.path, "SELECT group_concat(id || ':' || hex(title) || ':' || hex(genre), ',') FROM tracks;"});
        const QList<qint64> overflow = file.pool().read([&](Connection& db) {
            QList<qint64> pages;
            // Restricted to the table under test, because other tables could have overflow pages
            // as well.
            db.fetchAll(QStringLiteral("SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'overflow' ORDER BY pageno"),
                        QString::fromUtf8(c.table), [&](const Statement& row) { pages.append(row.columnInt64(0)); });
            return pages;
        });
        const qint64 pageSize = file.count(QStringLiteral("PRAGMA page_size"));
        file.close();
        ASSERT_FALSE(overflow.isEmpty());
        QFile damaged(file.path);
        ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
        // Past the page's link to the next, so a value of three pages still reads whole, cut.
        damaged.seek((overflow[0] - 1) * pageSize + 4);
        // The first four bytes of an overflow page hold the number of the next one. They are
        // skipped and the rest is zeroed, so the chain and the page count still fit and SQLite
        // sees no structural error.
        damaged.write(QByteArray(pageSize - 4, '\0'));
        damaged.close();
        // A title or a playlist's name is in an index too, whose copy of it the full check compares.
        if (!QByteArrayView(c.what).endsWith("title") && !QByteArrayView(c.what).endsWith("name")) {
            // States the premise: SQLite's own check finds nothing, so the full check has to find
            // the damage in the value itself.
            ASSERT_EQ(integrity(file.path), QStringLiteral("ok"));
            EXPECT_EQ(LibraryDatabaseRecovery::damageOf(file.path), std::nullopt) << "the quick look before the open reads no values";
            EXPECT_EQ(LibraryDatabaseRecovery::damageOf(file.path, DamageCheck::full), QStringLiteral("database disk image is malformed"));
        }

        const auto result = LibraryDatabaseRecovery::resetUnreadableDatabase(file.path);
        EXPECT_EQ(result.salvagedTrackCount, 40);
        // The title case is left out, since there track 7's title is expected to change from the
        // long text to its file name.
        if (QByteArrayView(c.what) != "a song's title")
            EXPECT_EQ(sqliteShell({file.path, "SELECT group_concat(id || ':' || hex(title) || ':' || hex(genre), ',') FROM tracks;"}), before);
        EXPECT_EQ(sqliteShell({file.path, QString::fromUtf8(c.read) + u';'}).trimmed(), QString::fromUtf8(c.expected).replace(u"%1"_qs, trackSeven));
        const auto kept = std::find_if(result.salvagedTables.cbegin(), result.salvagedTables.cend(),
                                       [&](const LibrarySalvagedTable& t) { return t.table == QString::fromUtf8(c.table); });
        ASSERT_NE(kept, result.salvagedTables.cend());
        // The report's number is compared with what the shell counts in the new file, so it can't
        // merely repeat what the salvage believed it had written.
        EXPECT_EQ(kept->kept, shellCount(file.path, QStringLiteral("SELECT COUNT(*) FROM %1").arg(c.table)));
        EXPECT_EQ(kept->lost, c.lost);
        // Checks the new library with the same thorough test that found the damage, so no cut
        // value may have been carried over.
        EXPECT_EQ(LibraryDatabaseRecovery::damageOf(file.path, DamageCheck::full), std::nullopt);
    }
}

// Two sizes of table: 60 long rows need several leaves, so the root of tracks is an inner page and
// losing it loses no row. play_events is empty, and its damaged root must not cost any other table
// its rows.
TEST(LibraryDatabaseRecovery, ResetKeepsTheLeavesUnderAnUnreadableRoot)
{
    for (const QStringList& tables : {QStringList{QStringLiteral("tracks")}, QStringList{QStringLiteral("play_events")}}) {
        SCOPED_TRACE(tables.join(u',').toStdString());
        LibraryFile file;
        file.addTracks(60, file.addFolder(QStringLiteral("/music")));
        file.linkBrowse();
        file.execute(QStringLiteral("INSERT INTO playlists (name, created_at, sort_order) VALUES ('Mix', '2025-01-01 00:00:00.000', 0)"));
        overwriteRootPages(file, tables);
        ASSERT_TRUE(LibraryDatabaseRecovery::damageOf(file.path).has_value());

        // A bound on time: looking for orphaned leaves should stay a pass over the pages, and a
        // search that grew out of proportion would show here on even this small file.
        const auto started = std::chrono::steady_clock::now();
        const auto result = LibraryDatabaseRecovery::resetUnreadableDatabase(file.path);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
        EXPECT_EQ(integrity(file.path), QStringLiteral("ok"));
        EXPECT_EQ(shellCount(file.path, QStringLiteral("SELECT COUNT(*) FROM library_folders")), 1);
        EXPECT_EQ(shellCount(file.path, QStringLiteral("SELECT COUNT(*) FROM playlists")), 1);
        // All 60 rows come back in both cases, because the overwritten page held none of them.
        EXPECT_EQ(result.salvagedTrackCount, 60);
    }
}

namespace {

// The library the salvage cases damage: two folders of 75 tracks each, every third rated, a
// playlist of every track and a play of every fifth, its browse links made as indexing makes them.
struct SalvageLibrary {
    SalvageLibrary()
    {
        file.addTracks(75, file.addFolder(QStringLiteral("/music/A")), QStringLiteral("/music/A"));
        file.addTracks(75, file.addFolder(QStringLiteral("/music/B")), QStringLiteral("/music/B"));
        file.linkBrowse();
        // Ratings run from 1 to 5 and depend on the id: track 3 gets 1 + 3 = 4, track 15 gets 1. A
        // row restored with another row's values would therefore show up in changedRows().
        file.execute(QStringLiteral(
            "UPDATE tracks SET rating = 1 + id % 5 WHERE id % 3 = 0;\n"
            "INSERT INTO playlists (name, created_at, sort_order) VALUES ('Mix', '2025-01-01 00:00:00.000', 0);\n"
            "INSERT INTO playlist_tracks (playlist_id, track_id, position) SELECT 1, id, id FROM tracks;\n"
            "INSERT INTO play_events (track_id, started_at, ended_at, created_at)\n"
            "  SELECT id, '2025-01-01 00:00:00.000', '2025-01-01 00:03:00.000', '2025-01-01 00:03:00.000' FROM tracks WHERE id % 5 = 0"));
        pageSize = file.count(QStringLiteral("PRAGMA page_size"));
        file.pool().read([&](Connection& db) {
            // In key order: dbstat's paths sort as the tree does.
            db.fetchAll(QStringLiteral("SELECT pageno, ncell FROM dbstat WHERE name = 'tracks' AND pagetype = 'leaf' ORDER BY path"),
                        [&](const Statement& row) { trackLeaves.append({row.columnInt64(0), row.columnInt64(1)}); });
        });
        // Asks the open pool, so it works only until the close below. Tests that need a root page
        // afterwards use the values stored in roots.
        root = [&](const QString& table) { return file.count(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'").arg(table)); };
        roots = {{QStringLiteral("tracks"), root(QStringLiteral("tracks"))}, {QStringLiteral("library_folders"), root(QStringLiteral("library_folders"))},
                 {QStringLiteral("playlists"), root(QStringLiteral("playlists"))}};
        file.close();
        // Copied after the close, when the rows are in the main file and no log is needed beside
        // the copy. It is the reference for changedRows().
        pristine = file.dir.filePath(QStringLiteral("pristine.sqlite"));
        QFile::copy(file.path, pristine);
    }

    void overwrite(const QList<qint64>& pages, bool zeros)
    {
        QFile damaged(file.path);
        ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
        // Seeded with the first page number, so the same pages get the same bytes on each run and
        // a failure can be repeated.
        QRandomGenerator random(quint32(pages.value(0)));
        for (const qint64 page : pages) {
            QByteArray bytes(pageSize, '\0');
            if (!zeros)
                for (char& b : bytes)
                    b = char(random.bounded(256));
            damaged.seek((page - 1) * pageSize);
            damaged.write(bytes);
        }
    }

    // Kept rows whose values differ from the file before the damage, in every table checked.
    qint64 changedRows()
    {
        // EXCEPT goes one way, from the restored rows to the original ones. A lost row therefore
        // isn't counted here, while a changed or invented one is. rowid is included for
        // playlist_tracks so that a renumbered entry counts as changed. If the query fails,
        // shellCount gives -1, which doesn't pass for 0.
        return shellCount(file.path, QStringLiteral(
            "ATTACH '%1' AS before;\n"
            "SELECT (SELECT COUNT(*) FROM (SELECT id, path, title, artist, album, duration_seconds, rating, play_count, library_folder_id,"
            " canonical_tags FROM tracks EXCEPT SELECT id, path, title, artist, album, duration_seconds, rating, play_count,"
            " library_folder_id, canonical_tags FROM before.tracks))\n"
            // A folder made again has its path and id, not its old token or label.
            " + (SELECT COUNT(*) FROM (SELECT id, path_prefix, is_visible FROM library_folders\n"
            "    EXCEPT SELECT id, path_prefix, is_visible FROM before.library_folders))\n"
            " + (SELECT COUNT(*) FROM (SELECT * FROM playlists EXCEPT SELECT * FROM before.playlists))\n"
            " + (SELECT COUNT(*) FROM (SELECT rowid, * FROM playlist_tracks EXCEPT SELECT rowid, * FROM before.playlist_tracks))\n"
            " + (SELECT COUNT(*) FROM (SELECT * FROM play_events EXCEPT SELECT * FROM before.play_events))").arg(pristine));
    }

    LibraryFile file;
    qint64 pageSize = 0;
    struct Leaf {
        qint64 page;
        qint64 cells;
    };
    // In key order, with the number of rows on each leaf. As the ids run from 1 without gaps, the
    // first id on a leaf is 1 plus the cells of the leaves before it.
    QList<Leaf> trackLeaves;
    std::function<qint64(const QString&)> root;
    // Root pages by table name, kept because they can't be asked for once the file is closed.
    QHash<QString, qint64> roots;
    QString pristine;
};

} // namespace

// Damage the issue and the sweep meet, each to a copy of one library: every row on a page that is
// still whole is kept with its values, every kept track sits in a folder, and the card names what
// was lost.
TEST(LibraryDatabaseSalvage, KeepsEveryRowOnAWholePage)
{
    enum class Damage { pages, cutBeforeLastTrackLeaf };
    struct Case {
        const char* name;
        Damage damage;
        // A function and not a list, because page numbers are known only once the case's own
        // library has been built. It stays empty for the case that cuts the file.
        std::function<QList<qint64>(const SalvageLibrary&)> pages;
        bool zeros;
        // How many folder records are gone and have to be made again from the paths of their
        // tracks.
        int recreatedFolders;
        QStringList summaryHas;
    };
    // First and last in key order, not in the file. Losing the edges tests the ends of the id
    // range, where no neighbouring leaf lies on one side.
    const auto edges = [](const SalvageLibrary& l) { return QList<qint64>{l.trackLeaves.first().page, l.trackLeaves.last().page}; };
    // table is captured by value; it points to a string literal, so it stays valid for as long as
    // the returned function does.
    const auto rootOf = [](const char* table) { return [table](const SalvageLibrary& l) { return QList<qint64>{l.roots.value(QString::fromLatin1(table))}; }; };
    const Case cases[] = {
        {"both edge tracks leaves", Damage::pages, edges, false, 0, {QStringLiteral("tracks could not be recovered: re-scan")}},
        {"both edge tracks leaves zeroed", Damage::pages, edges, true, 0, {QStringLiteral("tracks could not be recovered: re-scan")}},
        {"interior root of tracks", Damage::pages, rootOf("tracks"), false, 0, {QStringLiteral("Kept: 2 music folders, 150 tracks")}},
        {"page 1", Damage::pages, [](const SalvageLibrary&) { return QList<qint64>{1}; }, true, 0, {QStringLiteral("Kept: 2 music folders, 150 tracks")}},
        {"cut-off file", Damage::cutBeforeLastTrackLeaf, {}, false, 0, {QStringLiteral("could not be recovered")}},
        {"library_folders root", Damage::pages, rootOf("library_folders"), false, 2,
         {QStringLiteral("Kept: 150 tracks"), QStringLiteral("2 music folders whose records were lost were made again")}},
        {"playlists root", Damage::pages, rootOf("playlists"), true, 0,
         {QStringLiteral("1 playlist and 150 playlist entries could not be recovered; they are still in the backup.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so the damage of one doesn't add to that of the next.
        SalvageLibrary library;
        qint64 lostTracks = 0;
        if (c.damage == Damage::pages) {
            const QList<qint64> pages = c.pages(library);
            library.overwrite(pages, c.zeros);
            for (const auto& leaf : library.trackLeaves)
                if (pages.contains(leaf.page))
                    lostTracks += leaf.cells;
        } else {
            qint64 last = 0;
            for (const auto& leaf : library.trackLeaves)
                last = std::max(last, leaf.page);
            // last is the leaf with the highest page number. Cutting at (last - 1) * pageSize
            // removes that page and whatever follows it, and keeps the page before it whole.
            ASSERT_TRUE(QFile::resize(library.file.path, (last - 1) * library.pageSize));
            for (const auto& leaf : library.trackLeaves)
                if (leaf.page >= last)
                    lostTracks += leaf.cells;
        }
        ASSERT_TRUE(LibraryDatabaseRecovery::damageOf(library.file.path).has_value());

        const auto result = LibraryDatabaseRecovery::resetUnreadableDatabase(library.file.path);
        const QString& path = library.file.path;
        EXPECT_EQ(integrity(path), QStringLiteral("ok"));
        EXPECT_EQ(result.salvagedTrackCount, 150 - lostTracks);
        EXPECT_EQ(shellCount(path, QStringLiteral("SELECT COUNT(*) FROM tracks")), 150 - lostTracks);
        EXPECT_EQ(library.changedRows(), 0);
        EXPECT_EQ(sqliteShell({path, QStringLiteral("PRAGMA foreign_key_check")}).trimmed(), QString());
        // Holds for the case without folder records as well: the folders made again must be linked
        // to the tracks, or the visible count below would fall short.
        EXPECT_EQ(shellCount(path, QStringLiteral("SELECT COUNT(*) FROM tracks WHERE library_folder_id IS NULL")), 0);
        EXPECT_EQ(result.healthAfter.visibleTrackCount, 150 - lostTracks);
        EXPECT_EQ(result.recreatedFolders.size(), c.recreatedFolders);
        // The number is checked just where something was lost; without a loss the summary has no
        // such sentence.
        if (lostTracks > 0)
            EXPECT_TRUE(result.userSummary().contains(QStringLiteral("%1 tracks could not be recovered").arg(lostTracks)))
                << result.userSummary().toStdString();
        for (const QString& part : c.summaryHas)
            EXPECT_TRUE(result.userSummary().contains(part)) << result.userSummary().toStdString();
    }
}

// A folder made again stands where its songs are: a row of the folder naming another kind of file
// does not widen it, and songs spread over the home folder make no folder of it (their tracks are
// left without one, for Locate Folder…), which a scan, a removal and the hub would then take whole.
TEST(LibraryDatabaseSalvage, AFolderMadeAgainIsNeitherWidenedByARowNorTheHomeFolder)
{
    const QByteArray home = qgetenv("HOME");
    // Makes /home-of-test/u the home folder for this run, so the result doesn't depend on the
    // account that runs the tests. The old value is put back as soon as the reset has returned.
    qputenv("HOME", "/home-of-test/u");
    LibraryFile file;
    const qint64 music = file.addFolder(QStringLiteral("/music/A"));
    file.addTracks(8, music, QStringLiteral("/music/A"));
    file.addTracks(8, file.addFolder(QStringLiteral("/home-of-test/u")), QStringLiteral("/home-of-test/u"));
    // A document row linked to the folder /music/A but lying in /music/Documents. If it counted as
    // a song, the common parent of the folder's rows would become /music.
    file.execute(QStringLiteral("INSERT INTO tracks (path, title, artist, album, duration_seconds, library_folder_id)"
                                " VALUES ('/music/Documents/thesis.odt', 'Thesis', 'Me', 'Work', 1, %1)").arg(music));
    overwriteRootPages(file, {QStringLiteral("library_folders")});
    const auto result = LibraryDatabaseRecovery::resetUnreadableDatabase(file.path);
    qputenv("HOME", home);
    // The folder comes back under its old id, so the kept tracks' links still fit. The home
    // folder's eight tracks yield no second entry.
    EXPECT_EQ(result.recreatedFolders, (QList<LibraryRecreatedFolder>{{music, QStringLiteral("/music/A")}}));
    EXPECT_EQ(sqliteShell({file.path, QStringLiteral("SELECT id, path_prefix FROM library_folders")}).trimmed(), QStringLiteral("%1|/music/A").arg(music));
    // These are the eight tracks under the home folder. The document row keeps its link to
    // /music/A and isn't among them.
    EXPECT_EQ(shellCount(file.path, QStringLiteral("SELECT COUNT(*) FROM tracks WHERE library_folder_id IS NULL")), 8);
    EXPECT_FALSE(result.userSummary().contains(QStringLiteral("music folder,"))) << result.userSummary().toStdString();
}

// Ratings saved just before the app was killed live only in the -wal; a damaged tracks leaf the
// -wal does not hold loses its own rows and no rating.
TEST(LibraryDatabaseSalvage, RatingsOnlyInTheWalSurviveADamagedLeaf)
{
    SalvageLibrary library;
    // Leaf index 6 is damaged below, and at least one more whole leaf has to follow it.
    ASSERT_GE(library.trackLeaves.size(), 8);
    // Seven ratings on three leaves; the sixth leaf is damaged in the file.
    QList<qint64> rated;
    // A connection of its own that never checkpoints, as the app killed after its saves.
    auto app = std::make_unique<Connection>(library.file.path);
    app->execute(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
    // Id of the first track on the current leaf. It grows by the leaf's number of cells at the end
    // of each pass, which works because ids follow one another in key order.
    qint64 first = 1;
    for (int leaf = 0; leaf < 6; ++leaf) {
        // Leaves 0, 2 and 4 get ratings, three on the first and two on each of the others: 3 + 2 +
        // 2 = 7. SQLite writes whole pages to the log, so other rows on these leaves are in it
        // too, but nothing of leaf 6.
        if (leaf % 2 == 0) {
            for (qint64 id = first; id < first + (leaf == 0 ? 3 : 2); ++id) {
                app->run(QStringLiteral("UPDATE tracks SET rating = 5 WHERE id = ?"), id);
                rated << id;
            }
        }
        first += library.trackLeaves[leaf].cells;
    }
    ASSERT_EQ(rated.size(), 7);
    ASSERT_GT(fileBytes(library.file.path + QStringLiteral("-wal")).size(), 0);
    const qint64 damagedCells = library.trackLeaves[6].cells;
    // Written to the main file while app still has its log open, as the damage must hit a page of
    // which the log has no newer version.
    library.overwrite({library.trackLeaves[6].page}, false);

    const auto result = LibraryDatabaseRecovery::resetUnreadableDatabase(library.file.path);
    app.reset();
    EXPECT_EQ(integrity(library.file.path), QStringLiteral("ok"));
    EXPECT_EQ(result.salvagedTrackCount, 150 - damagedCells);
    QStringList ratedIds;
    for (const qint64 id : rated)
        ratedIds << QString::number(id);
    EXPECT_EQ(shellCount(library.file.path,
                         QStringLiteral("SELECT COUNT(*) FROM tracks WHERE rating = 5 AND id IN (%1)").arg(ratedIds.join(u','))),
              7);
}

// A file cut short beside a -wal of another page size: the file's own pages settle its size, so
// that -wal is another library's, and none of its rows comes across; the file's own rows do, as
// without it.
TEST(LibraryDatabaseSalvage, ACutFileKeepsItsOwnPageSizeAgainstAnotherLibrarysWal)
{
    // Two libraries built alike. control is cut in the same way but gets no foreign log, so what
    // it keeps is the number the other one must reach.
    SalvageLibrary control, library;
    const QString other = library.file.dir.filePath(QStringLiteral("other.sqlite"));
    ASSERT_TRUE(QFile::copy(library.pristine, other));
    ASSERT_EQ(sqliteShell({other, QStringLiteral("PRAGMA journal_mode = DELETE; PRAGMA page_size = 8192; VACUUM; PRAGMA journal_mode = WAL;")})
                  .trimmed(),
              QStringLiteral("delete\nwal"));
    {
        OtherProgramHolding program(other);
        ASSERT_EQ(program.run(QStringLiteral("PRAGMA wal_autocheckpoint = 0; UPDATE tracks SET title = 'From the other library'; "
                                             "SELECT COUNT(*) FROM tracks")),
                  QStringLiteral("0\n150"));
        // Killed and not closed, so its log stays on disk with the commit in it.
        program.kill();
    }
    const QByteArray otherWal = fileBytes(other + QStringLiteral("-wal"));
    // A log's header takes 32 bytes; more than that means that it holds page contents which could
    // be taken over by mistake.
    ASSERT_GT(otherWal.size(), 32);
    for (SalvageLibrary* cut : {&control, &library}) {
        QFile file(cut->file.path);
        // Cuts three whole pages and 100 bytes more, so the length is no multiple of the page size
        // and can't settle that size by itself.
        ASSERT_TRUE(file.resize(file.size() - 3 * cut->pageSize - 100));
    }
    {
        QFile wal(library.file.path + QStringLiteral("-wal"));
        ASSERT_TRUE(wal.open(QIODevice::WriteOnly) && wal.write(otherWal) == otherWal.size());
    }
    const auto kept = LibraryDatabaseRecovery::resetUnreadableDatabase(control.file.path).salvagedTrackCount;
    // Without this, two empty results would count as equal and the comparison below would say
    // nothing.
    ASSERT_GT(kept, 0);
    const auto result = LibraryDatabaseRecovery::resetUnreadableDatabase(library.file.path);
    EXPECT_EQ(integrity(library.file.path), QStringLiteral("ok"));
    EXPECT_EQ(result.salvagedTrackCount, kept);
    EXPECT_EQ(shellCount(library.file.path, QStringLiteral("SELECT COUNT(*) FROM tracks WHERE title = 'From the other library'")), 0);
    EXPECT_EQ(shellCount(library.file.path, QStringLiteral("SELECT COUNT(*) FROM library_folders")),
              shellCount(control.file.path, QStringLiteral("SELECT COUNT(*) FROM library_folders")));
}

namespace {

void writeAt(const QString& path, qint64 offset, const QByteArray& bytes)
{
    // ReadWrite keeps the rest of the file; opening with WriteOnly would empty it first. The file
    // is closed when the function returns.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(offset);
    file.write(bytes);
}

QByteArray be(quint32 value, int width)
{
    QByteArray bytes;
    // Highest byte first, as SQLite stores the numbers in its header: be(8192, 2) gives 20 00 and
    // be(0x12345, 4) gives 00 01 23 45.
    for (int i = width - 1; i >= 0; --i)
        bytes += char(value >> (8 * i));
    return bytes;
}

} // namespace

// Header fields written over with values that are valid but wrong, or invalid, every page left
// whole: each reset keeps every row with its values and makes up none.
TEST(LibraryDatabaseSalvage, AWrongHeaderFieldKeepsEveryRowAndMakesNoneUp)
{
    struct Case {
        const char* name;
        qint64 offset;
        // Takes the library because one case needs a page number of that library; the others use
        // fixed() and ignore the argument.
        std::function<QByteArray(const SalvageLibrary&)> bytes;
    };
    const auto fixed = [](QByteArray b) { return [b](const SalvageLibrary&) { return b; }; };
    QList<Case> cases;
    // The page size is a two-byte field at offset 16. The list has valid sizes that are wrong for
    // this file, 3000, which is no power of two, and 0; either way the size has to be found from
    // the pages themselves.
    for (const quint32 size : {512u, 1024u, 2048u, 8192u, 16384u, 32768u, 1u /* 65536 */, 3000u, 0u})
        cases.append({"page size", 16, fixed(be(size, 2))});
    cases.append({"reserved bytes", 20, fixed(be(32, 1))});
    // Offset 56 holds the text encoding: 1 is UTF-8, 2 and 3 are the two UTF-16 forms, and 9 is
    // none. Believing a 2 would turn readable titles into other characters, which changedRows()
    // would count.
    cases.append({"text encoding UTF-16le", 56, fixed(be(2, 4))});
    cases.append({"text encoding UTF-16be", 56, fixed(be(3, 4))});
    cases.append({"text encoding invalid", 56, fixed(be(9, 4))});
    cases.append({"schema cookie", 40, fixed(be(0x12345, 4))});
    // Offset 32 holds the first free page and offset 36 the number of free pages, so both are
    // written at once. The header then claims that a leaf full of tracks is free; its rows must be
    // kept all the same.
    cases.append({"free-list head on a tracks leaf", 32, [](const SalvageLibrary& l) { return be(quint32(l.trackLeaves[3].page), 4) + be(1, 4); }});
    cases.append({"free-list head past the end", 32, fixed(be(0x7fffffff, 4) + be(0xffffffff, 4))});
    for (const Case& c : cases) {
        // Builds a library just to spell out the bytes in the label, as they may depend on its
        // page numbers. The one that is damaged is built on the next line.
        SCOPED_TRACE(c.name + (" " + c.bytes(SalvageLibrary()).toHex().toStdString()));
        SalvageLibrary library;
        writeAt(library.file.path, c.offset, c.bytes(library));
        const auto result = LibraryDatabaseRecovery::resetUnreadableDatabase(library.file.path);
        const QString& path = library.file.path;
        EXPECT_EQ(integrity(path), QStringLiteral("ok"));
        EXPECT_EQ(result.salvagedTrackCount, 150);
        EXPECT_EQ(library.changedRows(), 0) << "no row made up or changed";
        // The expected counts are those of the set-up, with 30 plays for every fifth of 150
        // tracks. Counting the tables catches lost rows, which changedRows() leaves out.
        for (const auto& [table, rows] : {std::pair{"tracks", 150}, {"library_folders", 2}, {"playlists", 1}, {"playlist_tracks", 150},
                                          {"play_events", 30}})
            EXPECT_EQ(shellCount(path, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))), rows) << table;
    }
}

// A record whose nine-byte field sizes wrap a 64-bit total, planted in a tracks leaf: the reset
// passes that row over and keeps every other, where it stopped with "std::bad_alloc" and left
// its half-done files; the catalogue text of a table carrying more statements is never run.
TEST(LibraryDatabaseSalvage, AWrappedRecordAndACatalogueThatAttachesAnotherFileKeepTheRest)
{
    SalvageLibrary library;
    const QString planted = library.file.dir.filePath(QStringLiteral("planted.db"));
    const QString other = library.file.dir.filePath(QStringLiteral("notes.db"));
    // A file with a row to lose. If the text planted below were run, the row would be deleted and
    // planted.db would appear.
    ASSERT_EQ(sqliteShell({other, QStringLiteral("CREATE TABLE notes (x); INSERT INTO notes VALUES ('keep me');")}).trimmed(), QString());
    // writable_schema lets the shell change a table's stored definition. The doubled quotes become
    // single ones inside the stored text, so the definition ends up with whole statements after
    // its own.
    ASSERT_EQ(sqliteShell({library.file.path, QStringLiteral(
        "PRAGMA writable_schema = ON;\n"
        "UPDATE sqlite_master SET sql = sql || '; ATTACH DATABASE ''%1'' AS p; CREATE TABLE p.x(y); ATTACH ''%2'' AS c; DELETE FROM c.notes'"
        " WHERE name = 'playlists';").arg(planted, other)}).trimmed(), QString());
    // The first cell of the third tracks leaf gets a header whose sizes wrap, its length unchanged.
    const qint64 leaf = library.trackLeaves[2].page;
    QFile file(library.file.path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek((leaf - 1) * library.pageSize);
    const QByteArray page = file.read(library.pageSize);
    // Reads SQLite's variable-length number and moves at past it: seven bits from each of the
    // first eight bytes, with the high bit meaning that more follow, and all eight bits of a
    // ninth. The bytes 81 00 give 128.
    const auto varint = [&](qsizetype& at) {
        quint64 v = 0;
        for (int i = 0; i < 9; ++i) {
            const uchar b = uchar(page[at++]);
            if (i == 8)
                return (v << 8) | b;
            v = (v << 7) | (b & 0x7f);
            if (!(b & 0x80))
                break;
        }
        return v;
    };
    // A leaf's header takes eight bytes, and the list of cell positions starts right after it, so
    // bytes 8 and 9 give the place of the first cell.
    qsizetype cell = (uchar(page[8]) << 8) | uchar(page[9]);
    const quint64 payloadSize = varint(cell);
    varint(cell); // the rowid
    // A second position is used from here, so that cell keeps pointing at the start of the
    // record's header, where the new one is written.
    qsizetype at = cell;
    const qsizetype headerSize = qsizetype(varint(at));
    // The new header needs 1 byte for its length, 18 for the two large sizes and up to 3 for the
    // third: 22. Below 120 the length fits in a single byte, which the line that writes it depends
    // on.
    ASSERT_GE(headerSize, 22);
    ASSERT_LT(headerSize, 120);
    const quint64 body = payloadSize - quint64(headerSize);
    QByteArray header;
    header += char(headerSize);
    // Nine bytes of ff read as 2^64 - 1. An odd type from 13 up means text of (type - 13) / 2
    // bytes, here 2^63 - 7. Two of them add up to 2^64 - 14, which in 64 bits is -14.
    header += QByteArray(9, char(0xff)) + QByteArray(9, char(0xff));
    // The third size brings the wrapped total back to the body's length: 2 * (2^63 - 7) + s = body.
    const quint64 third = 2 * (body + 14) + 13;
    QByteArray third7;
    // Built from the last byte back to the first: the first byte added is the final one and has no
    // high bit, and those put in front of it have it set to say that more follow.
    for (quint64 v = third; v; v >>= 7)
        third7.prepend(char((v & 0x7f) | (third7.isEmpty() ? 0 : 0x80)));
    header += third7;
    header += QByteArray(headerSize - header.size(), '\0'); // NULLs take no bytes
    // Header and body keep their lengths, so the cell, the page and its other rows stay readable
    // and just this one record is wrong.
    file.seek((leaf - 1) * library.pageSize + cell);
    file.write(header);
    file.close();
    // Rows on the first two leaves plus one: the id of the first track on the third leaf, given
    // that ids start at 1 without gaps.
    const qint64 planted_row = library.trackLeaves[0].cells + library.trackLeaves[1].cells + 1;

    const auto result = LibraryDatabaseRecovery::resetUnreadableDatabase(library.file.path);
    const QString& path = library.file.path;
    EXPECT_EQ(integrity(path), QStringLiteral("ok"));
    EXPECT_EQ(result.salvagedTrackCount, 149);
    EXPECT_EQ(shellCount(path, QStringLiteral("SELECT COUNT(*) FROM tracks WHERE id = %1").arg(planted_row)), 0);
    EXPECT_EQ(shellCount(path, QStringLiteral("SELECT COUNT(*) FROM playlists")), 1) << "the edited table's rows are read with our columns";
    EXPECT_EQ(library.changedRows(), 0);
    // planted.db would exist if the appended ATTACH had been run by either the salvage or the
    // check of the new file, and the row in notes.db would be gone.
    EXPECT_FALSE(QFileInfo::exists(planted));
    EXPECT_EQ(sqliteShell({other, QStringLiteral("SELECT * FROM notes")}).trimmed(), QStringLiteral("keep me"));
    // The pattern needs a dot after the name, so it matches the backup and any working file but
    // not SQLite's own -wal and -shm.
    const QStringList left = QDir(library.file.dir.path()).entryList({QStringLiteral("library.sqlite.*")}, QDir::Files);
    EXPECT_EQ(left.size(), 1) << left.join(u' ').toStdString() << ": only the backup, no half-done replacement";
    EXPECT_FALSE(result.userSummary().contains(QStringLiteral("bad_alloc")));
}

// Checks the sentences without any file: results are put together by hand, and the summary has to
// pick singular or plural, the right advice for each table and the right degree of certainty.
TEST(LibraryDatabaseRecoveryResult, SalvageSummarySaysPerTableWhatWasKeptAndLost)
{
    using T = LibrarySalvagedTable;
    struct Case {
        QList<T> tables;
        int recreated;
        QString has;
    };
    // An entry holds table, rows kept, rows lost and a flag for a loss that can't be counted in
    // full. With the flag, 3 lost tracks become "At least 3", and a table with 0 known losses
    // still says that some may be missing. Lost tracks lead to a re-scan, lost playlists to the
    // backup, as a scan can't bring those back.
    const Case cases[] = {
        {{T{QStringLiteral("library_folders"), 1, 0, false}, T{QStringLiteral("tracks"), 0, 43, false}, T{QStringLiteral("playlists"), 1, 0, false}},
         0,
         QStringLiteral("Kept: 1 music folder and 1 playlist. 43 tracks could not be recovered: re-scan your music folders in "
                        "Settings → Library to bring them back.")},
        {{T{QStringLiteral("tracks"), 43, 0, false}, T{QStringLiteral("playlists"), 0, 1, false}}, 0,
         QStringLiteral("Kept: 43 tracks. 1 playlist could not be recovered; it is still in the backup.")},
        {{T{QStringLiteral("tracks"), 40, 3, true}, T{QStringLiteral("play_events"), 2, 0, true}}, 0,
         QStringLiteral("At least 3 tracks could not be recovered: re-scan your music folders in Settings → Library to bring them "
                        "back. Some plays in your history may be missing; the backup still holds them.")},
        {{T{QStringLiteral("library_folders"), 2, 0, false}, T{QStringLiteral("tracks"), 43, 0, false}}, 2,
         QStringLiteral("Kept: 2 music folders and 43 tracks. 2 music folders whose records were lost were made again from the paths "
                        "of their tracks: “Album Y” (/music/Solo Shelf/Artist X/Album Y) and “South” (/music/South). If one of your "
                        "folders was one above, choose it with Locate Folder….")},
        {{T{QStringLiteral("tracks"), 43, 0, false}}, 1,
         QStringLiteral("1 music folder whose record was lost was made again from the paths of its tracks: “Album Y” "
                        "(/music/Solo Shelf/Artist X/Album Y). If your folder was one above it, choose that one with Locate Folder….")},
        {{T{QStringLiteral("tracks"), 0, 0, true}}, 0,
         QStringLiteral("Nothing in it could be recovered. Some tracks may be missing: re-scan your music folders")},
    };
    for (const Case& c : cases) {
        LibraryDatabaseRecoveryResult result;
        // These steps choose the summary of a reset with a backup and salvage, whose opening
        // differs from that of a reset without a backup.
        result.stepsCompleted = {Step::backedUpCorruptDatabase, Step::createdFreshDatabase, Step::salvagedReadableRows};
        result.backupPath = QStringLiteral("/data/library.sqlite.corrupt-2025-01-01T00-00-00Z");
        result.salvagedTables = c.tables;
        const QList<LibraryRecreatedFolder> made{{1, QStringLiteral("/music/Solo Shelf/Artist X/Album Y")}, {2, QStringLiteral("/music/South")}};
        // Takes the first 0, 1 or 2 folders of the list, so the singular and the plural sentence
        // are tried with the same paths.
        result.recreatedFolders = made.first(c.recreated);
        const QString summary = result.userSummary();
        EXPECT_TRUE(summary.startsWith(QStringLiteral("The old library database file was damaged and has been replaced; the damaged "
                                                      "file was backed up as library.sqlite.corrupt-2025-01-01T00-00-00Z.")))
            << summary.toStdString();
        EXPECT_TRUE(summary.contains(c.has)) << summary.toStdString();
        EXPECT_TRUE(summary.endsWith(QStringLiteral("Your music files on disk are untouched."))) << summary.toStdString();
    }
}

// A reset cut short before its replacement is complete leaves the damaged file in place; the next
// launch clears what it left and names the backup. Two resets in the same second keep two backups.
TEST(LibraryDatabaseRecovery, ResetCutShortBeforeItsReplacementLeavesTheFileAndNamesTheBackup)
{
    LibraryFile file;
    file.addTracks(40, file.addFolder(QStringLiteral("/music")));
    overwriteRootPages(file, {QStringLiteral("play_events")});
    const QByteArray damaged = fileBytes(file.path);
    // A type of its own, not derived from std::exception, so a handler for ordinary errors on the
    // way can't take it for a failure of the reset.
    struct CutShort {};
    try {
        LibraryDatabaseRecovery::resetUnreadableDatabase(file.path, [](const LibraryDatabaseRecoveryProgress& p) {
            // At this point the backup is complete and the old file is still in place. The
            // exception leaves the record and the backup on disk, as the next launch shows,
            // whereas a refusal by the reset itself takes both back.
            if (p.completedSteps == 3)
                throw CutShort{};
        });
        FAIL() << "the run was not cut short";
    } catch (const CutShort&) {
    }
    // What a run ended while building its replacement leaves behind.
    QFile partial(file.path + QStringLiteral(".replacement-partial"));
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    partial.write("half a database");
    partial.close();
    EXPECT_EQ(fileBytes(file.path), damaged);

    // What a launch does first: it has to decide from the files alone whether a replacement can be
    // installed. Here there is none that is complete, so the damaged library stays and the
    // half-built one is deleted.
    const auto launch = LibraryDatabaseRecovery::finishInterruptedReset(file.path);
    EXPECT_EQ(launch.state, LibraryDatabaseRecovery::InterruptedReset::State::interrupted);
    ASSERT_TRUE(launch.backupPath.has_value());
    EXPECT_EQ(fileBytes(*launch.backupPath), damaged);
    EXPECT_EQ(fileBytes(file.path), damaged);
    EXPECT_FALSE(QFileInfo::exists(partial.fileName()));
    // Said again at every launch until a recovery runs.
    EXPECT_EQ(LibraryDatabaseRecovery::finishInterruptedReset(file.path).backupPath, launch.backupPath);

    const auto again = LibraryDatabaseRecovery::resetUnreadableDatabase(file.path);
    ASSERT_TRUE(again.backupPath.has_value());
    // The second reset must choose another name even within the same second, since overwriting the
    // first backup would lose the copy the user was already told about.
    EXPECT_NE(*again.backupPath, *launch.backupPath);
    EXPECT_EQ(fileBytes(*again.backupPath), damaged);
    EXPECT_EQ(fileBytes(*launch.backupPath), damaged);
    EXPECT_EQ(again.salvagedTrackCount, 40);
    // A completed recovery removes the record, so later launches have nothing left to report.
    EXPECT_EQ(LibraryDatabaseRecovery::finishInterruptedReset(file.path).state, LibraryDatabaseRecovery::InterruptedReset::State::none);
    const QStringList left = entries(file.dir.path());
    EXPECT_EQ(left.filter(QStringLiteral("replacement")), QStringList());
    EXPECT_EQ(left.filter(QStringLiteral("recovering")), QStringList());
}

// Another library beside this one under a name a recovery of this one gives its own files (another
// program's, or one of ours under a name we now refuse): neither this library's recovery nor its
// launch replaces or deletes it; a replacement no run of ours left is set aside whole, as ever.
TEST(LibraryDatabaseRecovery, ASiblingLibraryUnderARecoverysNameIsNeverReplacedOrDeleted)
{
    // These are the names of the run's record, its finished replacement and its unfinished one.
    // Each is tried as a whole library of someone else's with a track in it.
    for (const char* suffix : {".recovering", ".replacement", ".replacement-partial"}) {
        SCOPED_TRACE(suffix);
        LibraryFile file;
        file.addTracks(5, file.addFolder(QStringLiteral("/music")));
        file.close();
        const QString sibling = file.path + QLatin1String(suffix);
        {
            // Made under a neutral name and then renamed, since a library can't be opened under
            // the names a recovery uses. The block and the temporary pointer make sure that it is
            // closed before the rename.
            const QString made = file.dir.filePath(QStringLiteral("made.sqlite"));
            LibraryDatabase::open(made)->dbWriter->write(
                [](Connection& db) { db.run(QStringLiteral("INSERT INTO tracks (path, title, artist, album, duration_seconds) VALUES ('/other/a.mp3', 'Other', 'A', 'B', 1)")); });
            ASSERT_TRUE(QFile::rename(made, sibling));
        }
        const QByteArray siblingBytes = fileBytes(sibling);
        // The refusal to open is checked for the record's and the replacement's names; the partial
        // name goes straight on to the recovery.
        if (QByteArray(suffix) != ".replacement-partial") {
            try {
                LibraryDatabase::open(sibling);
                ADD_FAILURE() << "a library under a recovery's name was opened";
            } catch (const std::exception& error) {
                EXPECT_EQ(LibraryErrorDescription::userMessage(error),
                          QStringLiteral("Kavro can’t open its library: %1 has the name Kavro gives a file of its own while it recovers "
                                         "library.sqlite in that folder. Rename the file, then open Kavro again.")
                              .arg(sibling));
            }
        }
        try {
            LibraryDatabaseRecovery::resetUnreadableDatabase(file.path);
            ADD_FAILURE() << "the recovery went on over the other library";
        } catch (const std::exception& error) {
            EXPECT_EQ(LibraryErrorDescription::userMessage(error),
                      QStringLiteral("Kavro can’t recover its library: “%1” beside it was not left by a recovery of this library, "
                                     "and recovering would replace it. Move it out of the folder, then try again.")
                          .arg(QFileInfo(sibling).fileName()));
        }
        EXPECT_EQ(fileBytes(sibling), siblingBytes);
        const auto launch = LibraryDatabaseRecovery::finishInterruptedReset(file.path);
        EXPECT_EQ(launch.state, LibraryDatabaseRecovery::InterruptedReset::State::none);
        // The launch treats the three names differently. A finished replacement it can't vouch for
        // is moved aside under a new name, so that it can't be installed later, and the other two
        // stay where they are. In no case may a byte change.
        if (QByteArray(suffix) == ".replacement") {
            ASSERT_TRUE(launch.refusedReplacement.has_value());
            const QStringList aside = entries(file.dir.path()).filter(QStringLiteral(".unused-replacement-"));
            ASSERT_EQ(aside.size(), 1);
            EXPECT_EQ(fileBytes(file.dir.filePath(aside.first())), siblingBytes);
        } else {
            EXPECT_EQ(fileBytes(sibling), siblingBytes);
        }
        // The refused reset and the launch both leave the library itself usable, with the rows it
        // started with.
        EXPECT_EQ(shellCount(file.path, QStringLiteral("SELECT COUNT(*) FROM tracks")), 5);
    }
}

// A reset cut short once its replacement was complete is finished at the next launch: the
// damaged file's stale log goes before the replacement takes its name.
TEST(LibraryDatabaseRecovery, ResetCutShortWithItsReplacementCompleteIsFinishedAtLaunch)
{
    // This library plays the finished replacement. It has 25 tracks and the damaged one had 5, so
    // the count at the end tells which file is in place.
    LibraryFile sound;
    sound.addTracks(25, sound.addFolder(QStringLiteral("/music")));
    sound.linkBrowse();
    sound.close();

    LibraryFile file;
    file.addTracks(5, file.addFolder(QStringLiteral("/old")));
    overwriteRootPages(file, {QStringLiteral("tracks")});
    const QString backup = file.path + QStringLiteral(".corrupt-2025-01-01T00-00-00Z");
    // The backup has to equal the damaged file: that, together with the record naming it, is what
    // shows that the replacement belongs to this library. The next test takes these conditions
    // away one by one.
    ASSERT_TRUE(QFile::copy(file.path, backup));
    ASSERT_TRUE(QFile::copy(sound.path, file.path + QStringLiteral(".replacement")));
    QFile record(file.path + QStringLiteral(".recovering"));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    // The record holds the backup's bare file name, without a folder.
    record.write(QFileInfo(backup).fileName().toUtf8());
    record.close();
    QFile stale(file.path + QStringLiteral("-wal"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // Bytes that belong to no database. If this log were still there after the replacement took
    // the name, SQLite would find it beside a library it has nothing to do with.
    stale.write(QByteArray(4096, '\x5A'));
    stale.close();
    ASSERT_TRUE(QDir(file.dir.path()).mkdir(QStringLiteral("Artwork")));

    const auto launch = LibraryDatabaseRecovery::finishInterruptedReset(file.path);
    EXPECT_EQ(launch.state, LibraryDatabaseRecovery::InterruptedReset::State::finished);
    EXPECT_EQ(fileBytes(file.path), fileBytes(sound.path));
    EXPECT_EQ(integrity(file.path), QStringLiteral("ok"));
    EXPECT_EQ(shellCount(file.path, QStringLiteral("SELECT COUNT(*) FROM tracks")), 25);
    // The log, the record, the replacement's own name and Artwork are all gone; the new library
    // and the backup are all that is left.
    EXPECT_EQ(entries(file.dir.path()), (QStringList{QStringLiteral("library.sqlite"), QFileInfo(backup).fileName()}));
}

// A replacement beside a sound library that no run of ours left for it (a data folder restored
// from elsewhere, a link planted to another database): nothing is installed, the library, its
// -wal's commits and its artwork stay, and the stray is moved aside and named.
TEST(LibraryDatabaseRecovery, AReplacementNoRunOfOursLeftIsSetAsideAndTheLibraryKept)
{
    // Ways in which a record can fail to vouch for a replacement. matchingBackup is the exception:
    // there the record and the backup are in order, and the replacement is refused because it is a
    // link.
    enum class Record { none, backupMissing, namesTheLibrary, backupDiffers, namesNoBackup, matchingBackup };
    const struct {
        const char* what;
        Record record;
        bool link;
    } cases[] = {
        {"no record", Record::none, false},
        {"the record's backup is not there", Record::backupMissing, false},
        {"the record names the library itself", Record::namesTheLibrary, false},
        {"the backup is not the file in place", Record::backupDiffers, false},
        {"the record's run had no file to back up", Record::namesNoBackup, false},
        {"a link, with a record and backup of this file", Record::matchingBackup, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LibraryFile stray;
        stray.addTracks(3, stray.addFolder(QStringLiteral("/old")));
        stray.close();
        LibraryFile file;
        file.addTracks(20, file.addFolder(QStringLiteral("/music")));
        file.close();
        // Commits left in the -wal alone, as a killed writer leaves them.
        sqlite3* writer = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(file.path).constData(), &writer), SQLITE_OK);
        // Closing the last connection would normally copy the log into the main file and delete
        // it. With this setting the edits stay in the log, so a launch that dropped the log would
        // lose them visibly.
        sqlite3_db_config(writer, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        ASSERT_EQ(sqlite3_exec(writer, "PRAGMA journal_mode=WAL; UPDATE tracks SET title = 'EDIT ' || id", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(writer);
        ASSERT_GT(QFileInfo(file.path + QStringLiteral("-wal")).size(), 0);
        ASSERT_TRUE(QDir(file.dir.path()).mkpath(QStringLiteral("Artwork")));
        QFile cover(file.dir.filePath(QStringLiteral("Artwork/cover.jpg")));
        ASSERT_TRUE(cover.open(QIODevice::WriteOnly));
        cover.write("art");
        cover.close();

        const QString backupName = QStringLiteral("library.sqlite.corrupt-2025-01-01T00-00-00Z");
        const QString backup = file.dir.filePath(backupName);
        // The backup is there under the right name but holds the other library's bytes, so it
        // isn't a copy of the file in place.
        if (c.record == Record::backupDiffers)
            ASSERT_TRUE(QFile::copy(stray.path, backup));
        if (c.record == Record::matchingBackup)
            ASSERT_TRUE(QFile::copy(file.path, backup));
        if (c.record != Record::none) {
            QFile record(file.path + QStringLiteral(".recovering"));
            ASSERT_TRUE(record.open(QIODevice::WriteOnly));
            // An empty record is what a run leaves that had no file to back up. It can't vouch for
            // a replacement here, since there is a library in place now.
            record.write(c.record == Record::namesTheLibrary ? "library.sqlite" : c.record == Record::namesNoBackup ? "" : backupName.toUtf8());
        }
        const QString ready = file.path + QStringLiteral(".replacement");
        if (c.link)
            ASSERT_TRUE(QFile::link(stray.path, ready));
        else
            ASSERT_TRUE(QFile::copy(stray.path, ready));
        // All bytes are read just before the launch, after the set-up has stopped writing.
        const QByteArray main = fileBytes(file.path);
        const QByteArray wal = fileBytes(file.path + QStringLiteral("-wal"));
        const QByteArray strayBytes = fileBytes(stray.path);

        const auto launch = LibraryDatabaseRecovery::finishInterruptedReset(file.path);
        EXPECT_EQ(launch.state, LibraryDatabaseRecovery::InterruptedReset::State::none);
        EXPECT_FALSE(launch.backupPath.has_value());
        EXPECT_EQ(fileBytes(file.path), main);
        EXPECT_EQ(fileBytes(file.path + QStringLiteral("-wal")), wal);
        EXPECT_EQ(fileBytes(file.dir.filePath(QStringLiteral("Artwork/cover.jpg"))), QByteArray("art"));
        EXPECT_EQ(fileBytes(stray.path), strayBytes);
        const QStringList aside = entries(file.dir.path()).filter(QStringLiteral("library.sqlite.unused-replacement-"));
        ASSERT_EQ(aside.size(), 1) << entries(file.dir.path()).join(u' ').toStdString();
        const QFileInfo kept(file.dir.filePath(aside.first()));
        // A link is moved aside as a link. Copying what it names, or following it in the move,
        // would touch a file outside the data folder.
        EXPECT_EQ(kept.isSymLink(), c.link);
        EXPECT_EQ(fileBytes(kept.filePath()), strayBytes);
        EXPECT_FALSE(QFileInfo::exists(ready));
        // The reason is returned as text for the user and gives the new name, so the file can
        // still be found. The word "link" may appear only in the case where it is the cause.
        ASSERT_TRUE(launch.refusedReplacement.has_value());
        EXPECT_TRUE(launch.refusedReplacement->contains(QStringLiteral("It was kept as ") + aside.first()))
            << launch.refusedReplacement->toStdString();
        EXPECT_EQ(launch.refusedReplacement->contains(QStringLiteral("is a link")), c.link) << launch.refusedReplacement->toStdString();
        // The open reads the -wal's commits as the library's own.
        EXPECT_EQ(shellCount(file.path, QStringLiteral("SELECT COUNT(*) FROM tracks WHERE title LIKE 'EDIT %'")), 20);
    }
}

// The record is the data folder's, and the folder may come from elsewhere: a name it holds that is
// not a backup this run made (the library itself, the managed music folder, a link) is never named
// as the old library, and nothing under it is touched.
TEST(LibraryDatabaseRecovery, ARecordNamingNoBackupOfOursNamesNone)
{
    // The three names stand for the library itself, a folder, and a link with the right form of a
    // backup's name. The last shows that the form alone isn't enough.
    for (const char* named : {"library.sqlite", "Kavro Library", "library.sqlite.corrupt-2025-01-01T00-00-00Z"}) {
        SCOPED_TRACE(named);
        LibraryFile file;
        file.addTracks(5, file.addFolder(QStringLiteral("/music")));
        overwriteRootPages(file, {QStringLiteral("tracks")});
        const QByteArray damaged = fileBytes(file.path);
        ASSERT_TRUE(QDir(file.dir.path()).mkdir(QStringLiteral("Kavro Library")));
        QTemporaryDir outsideDir;
        const QString outside = outsideDir.filePath(QStringLiteral("notes.db"));
        // The file outside is a true copy of the damaged library, so even equal content doesn't
        // make the link a backup.
        ASSERT_TRUE(QFile::copy(file.path, outside));
        ASSERT_TRUE(QFile::link(outside, file.dir.filePath(QStringLiteral("library.sqlite.corrupt-2025-01-01T00-00-00Z"))));
        QFile record(file.path + QStringLiteral(".recovering"));
        ASSERT_TRUE(record.open(QIODevice::WriteOnly));
        record.write(named);
        record.close();
        // SQLite's own -wal and -shm of the check's read aside.
        const auto names = [&] { return entries(file.dir.path()).filter(QRegularExpression(QStringLiteral("^(?!.*-(wal|shm)$)"))); };
        const QStringList before = names();

        const auto launch = LibraryDatabaseRecovery::finishInterruptedReset(file.path);
        // The record alone is enough to report an interrupted run, as the library is damaged; what
        // the launch refuses is to name a backup.
        EXPECT_EQ(launch.state, LibraryDatabaseRecovery::InterruptedReset::State::interrupted);
        EXPECT_FALSE(launch.backupPath.has_value()) << launch.backupPath.value_or(QString()).toStdString();
        EXPECT_EQ(names(), before);
        EXPECT_EQ(fileBytes(file.path), damaged);
        // outside was copied from the damaged library before the launch, so the same bytes serve
        // as the measure for both files.
        EXPECT_EQ(fileBytes(outside), damaged);
    }
}

// A reset killed while it copied the backup: the copy never took its name, so the launch names no
// backup, clears the half copy and leaves the damaged file as it was.
// A damaged library whose -wal is a link to a file outside the data folder: the reset's backup
// copies no byte of what the link names, and the file it names is left as it was.
TEST(LibraryDatabaseRecovery, ResetReadsNothingALinkedWalNames)
{
    LibraryFile file;
    file.addTracks(40, file.addFolder(QStringLiteral("/music")));
    overwriteRootPages(file, {QStringLiteral("tracks")});
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("private.bin"));
    {
        // The inner block closes the file, so that all 100000 bytes are on disk before the link
        // and the reset come into play.
        QFile secret(outside);
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly) && secret.write(QByteArray(100000, 'S')) == 100000);
    }
    QFile::remove(file.path + QStringLiteral("-wal"));
    ASSERT_TRUE(QFile::link(outside, file.path + QStringLiteral("-wal")));
    const auto result = LibraryDatabaseRecovery::resetUnreadableDatabase(file.path);
    ASSERT_TRUE(result.backupPath);
    // The backup goes without a log, so none of the linked bytes ends up in a copy beside the
    // library. The reset still succeeds from the main file.
    EXPECT_FALSE(QFileInfo::exists(*result.backupPath + QStringLiteral("-wal")));
    EXPECT_EQ(fileBytes(outside), QByteArray(100000, 'S'));
    EXPECT_EQ(integrity(file.path), QStringLiteral("ok"));
}

// Something other than a file where SQLite keeps the -wal or -shm of a damaged library: the check
// before the open says what the open says, where it read as no damage and the card was never offered.
TEST(LibraryDatabaseRecovery, TheDamageCheckSaysWhatTheOpenSaysOfASideFileInTheWay)
{
    for (const char* kind : {"-wal link", "-wal folder", "-shm link"}) {
        SCOPED_TRACE(kind);
        LibraryFile file;
        file.addTracks(40, file.addFolder(QStringLiteral("/music")));
        overwriteRootPages(file, {QStringLiteral("tracks")});
        // Takes the part before the space, so "-wal folder" gives the side file's suffix and the
        // rest tells what to put there.
        const QString side = file.path + QString::fromLatin1(kind).section(u' ', 0, 0);
        // Both are removed first, because a link or a folder can't be created under a name that is
        // taken.
        QFile::remove(file.path + QStringLiteral("-wal"));
        QFile::remove(file.path + QStringLiteral("-shm"));
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath(QStringLiteral("outside.txt"));
        {
            QFile other(outside);
            ASSERT_TRUE(other.open(QIODevice::WriteOnly) && other.write("outside") == 7);
        }
        ASSERT_TRUE(QString(kind).endsWith(QStringLiteral("folder")) ? QDir().mkdir(side) : QFile::link(outside, side));
        QString opened;
        try {
            LibraryDatabase::open(file.path);
        } catch (const std::exception& error) {
            opened = LibrarySession::libraryFileFailureMessage(error, file.path);
        }
        // Also catches an open that went through: opened would then be empty and the comparisons
        // below would have nothing to say. The message names the side file and not the library.
        ASSERT_TRUE(opened.startsWith(QStringLiteral("Kavro can’t open its library: ") + side)) << opened.toStdString();
        // The quick and the full check must return the very sentence of the open, so the user
        // reads one explanation and not two.
        EXPECT_EQ(LibraryDatabaseRecovery::damageOf(file.path), opened);
        EXPECT_EQ(LibraryDatabaseRecovery::damageOf(file.path, DamageCheck::full), opened);
        EXPECT_EQ(fileBytes(outside), QByteArray("outside"));
    }
}

// A library.sqlite.replacement no run of ours left, beside a sound library with commits in its
// -wal (a data folder restored from a backup taken mid-recovery, or a link to another database):
// the launch installs nothing, deletes nothing, and writes nothing to the file the link names; a
// record naming the library itself names no backup.
TEST(LibraryDatabaseRecovery, AReplacementNoRunLeftIsNeverInstalledOverASoundLibrary)
{
    // Unlike the test with raw connections above, the edits here come from another program that is
    // killed, and the link leads to a database that has nothing to do with the library.
    const struct {
        const char* what;
        bool link;
        const char* record; // nullptr: none
    } cases[] = {{"a stray replacement", false, nullptr}, {"a link to another database", true, nullptr},
                 {"a record naming the library itself", false, "library.sqlite"}};
    for (const auto& stray : cases) {
        SCOPED_TRACE(stray.what);
        LibraryFile file;
        file.addTracks(25, file.addFolder(QStringLiteral("/music")));
        file.linkBrowse();
        file.close();
        LibraryFile small;
        small.addTracks(3, small.addFolder(QStringLiteral("/old")));
        small.close();
        // A database with a table of the user's own, outside the data folder. Its bytes are
        // compared at the end, as merely opening it for writing could change it.
        const QString outside = small.dir.filePath(QStringLiteral("notes.sqlite"));
        ASSERT_EQ(sqliteShell({outside, QStringLiteral("CREATE TABLE notes (x); INSERT INTO notes VALUES ('mine');")}).trimmed(), QString());
        const QByteArray outsideBytes = fileBytes(outside);
        const QString ready = file.path + QStringLiteral(".replacement");
        if (stray.link)
            ASSERT_TRUE(QFile::link(outside, ready));
        else
            ASSERT_TRUE(QFile::copy(small.path, ready));
        if (stray.record) {
            QFile record(file.path + QStringLiteral(".recovering"));
            ASSERT_TRUE(record.open(QIODevice::WriteOnly) && record.write(stray.record) > 0);
        }
        OtherProgramHolding program(file.path);
        // The program prints 0 for the checkpoint setting and 25 for the count. Once it is killed,
        // the edited titles exist in the log alone.
        ASSERT_EQ(program.run(QStringLiteral("PRAGMA wal_autocheckpoint = 0; UPDATE tracks SET title = 'Edited ' || id; SELECT COUNT(*) FROM tracks")),
                  QStringLiteral("0\n25"));
        program.kill();
        const QByteArray bytes = fileBytes(file.path);
        const QByteArray wal = fileBytes(file.path + QStringLiteral("-wal"));
        ASSERT_TRUE(QDir(file.dir.path()).mkpath(QStringLiteral("Artwork/ab")));

        const auto launch = LibraryDatabaseRecovery::finishInterruptedReset(file.path);
        // Rules out an installation and leaves open which of the other states applies, since one
        // case has a record and two have none.
        EXPECT_NE(launch.state, LibraryDatabaseRecovery::InterruptedReset::State::finished);
        EXPECT_FALSE(launch.backupPath) << launch.backupPath.value_or(QString()).toStdString();
        EXPECT_EQ(fileBytes(file.path), bytes);
        EXPECT_EQ(fileBytes(file.path + QStringLiteral("-wal")), wal);
        EXPECT_TRUE(QFileInfo::exists(file.dir.filePath(QStringLiteral("Artwork/ab"))));
        EXPECT_EQ(fileBytes(outside), outsideBytes);
        // All 25 edited titles are readable, so the log was kept and still belongs to the file it
        // lies beside.
        EXPECT_EQ(shellCount(file.path, QStringLiteral("SELECT COUNT(*) FROM tracks WHERE title LIKE 'Edited %'")), 25);
    }
}

TEST(LibraryDatabaseRecovery, ResetCutShortDuringItsBackupNamesNoBackupAndLeavesNoHalfCopy)
{
    LibraryFile file;
    file.addTracks(5, file.addFolder(QStringLiteral("/old")));
    overwriteRootPages(file, {QStringLiteral("tracks")});
    const QByteArray damaged = fileBytes(file.path);
    // The name the backup would have had. The copy is made under the same name with .partial at
    // the end and takes its final name when complete, so a file without that ending can be relied
    // on to be whole.
    const QString backupName = QFileInfo(file.path).fileName() + QStringLiteral(".corrupt-2025-01-01T00-00-00Z");
    QFile record(file.path + QStringLiteral(".recovering"));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(backupName.toUtf8());
    record.close();
    QFile half(file.dir.filePath(backupName + QStringLiteral(".partial")));
    ASSERT_TRUE(half.open(QIODevice::WriteOnly));
    // Half of the file, as a run stopped in the middle of copying leaves it.
    half.write(damaged.left(damaged.size() / 2));
    half.close();

    const auto launch = LibraryDatabaseRecovery::finishInterruptedReset(file.path);
    EXPECT_EQ(launch.state, LibraryDatabaseRecovery::InterruptedReset::State::interrupted);
    EXPECT_FALSE(launch.backupPath.has_value());
    EXPECT_EQ(fileBytes(file.path), damaged);
    // Neither the half copy nor a backup may be listed. Renaming the half to the final name would
    // present an unusable file as the old library.
    EXPECT_EQ(entries(file.dir.path()).filter(QStringLiteral("corrupt-")), QStringList());
}

// Links under the reset's own names, pointing outside the data folder: the reset writes its record
// as a new file of its own, so the file linked to keeps every byte, and the reset goes through.
TEST(LibraryDatabaseRecovery, ResetWritesNothingThroughALinkUnderItsOwnNames)
{
    // The record's final name and the name it is written under first. Opening either for writing
    // in the ordinary way would follow the link and empty the notes file.
    for (const char* suffix : {".recovering", ".recovering.partial"}) {
        SCOPED_TRACE(suffix);
        LibraryFile file;
        file.addTracks(3, file.addFolder(QStringLiteral("/music")));
        file.close();
        QTemporaryDir outsideDir;
        const QString outside = outsideDir.filePath(QStringLiteral("notes.txt"));
        QFile notes(outside);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("the user's own notes\n");
        notes.close();
        ASSERT_TRUE(QFile::link(outside, file.path + QString::fromLatin1(suffix)));

        // The links don't stop the reset: it completes with all three tracks, and the links are
        // gone afterwards, as the last check shows.
        const auto result = LibraryDatabaseRecovery::resetUnreadableDatabase(file.path, {});
        EXPECT_EQ(fileBytes(outside), QByteArray("the user's own notes\n"));
        EXPECT_EQ(result.salvagedTrackCount, 3);
        EXPECT_EQ(entries(file.dir.path()).filter(QStringLiteral("recovering")), QStringList());
    }
}

// Low-level error codes become sentences that name the library's path and say what is in the way.
// Errors that have nothing to do with the file itself pass through unchanged.
TEST(LibrarySession, LibraryFileFailuresAreSentencesNamingTheFile)
{
    const QString path = QStringLiteral("/home/u/.local/share/Kavro/library.sqlite");
    struct Case {
        int code;
        const char* start;
    };
    // Two of these are extended codes, with the primary code in the low byte: SQLITE_IOERR_WRITE
    // is 10 + 3 * 256 = 778 and SQLITE_READONLY_DBMOVED is 8 + 4 * 256 = 1032. They must be sorted
    // by that low byte, as comparing the whole number with SQLITE_IOERR or SQLITE_READONLY would
    // miss them.
    const Case cases[] = {
        {SQLITE_FULL, "Kavro can’t save changes to its library: the disk holding /home/u/.local/share/Kavro/library.sqlite is full."},
        {SQLITE_IOERR_WRITE, "Kavro can’t read or write its library at /home/u/.local/share/Kavro/library.sqlite: the disk"},
        {SQLITE_CANTOPEN, "Kavro can’t open its library at /home/u/.local/share/Kavro/library.sqlite. Make sure"},
        {SQLITE_READONLY_DBMOVED, "Kavro can’t save changes to its library: /home/u/.local/share/Kavro/library.sqlite is read-only."},
    };
    for (const Case& c : cases) {
        const QString message = LibrarySession::libraryFileFailureMessage(DatabaseError(c.code, QStringLiteral("sqlite says")), path);
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.start))) << message.toStdString();
    }
    // A constraint failure says nothing about the disk or the file, so SQLite's own text is
    // returned without the path.
    EXPECT_EQ(LibrarySession::libraryFileFailureMessage(DatabaseError(SQLITE_CONSTRAINT, QStringLiteral("UNIQUE failed")), path),
              QStringLiteral("UNIQUE failed"));
}
