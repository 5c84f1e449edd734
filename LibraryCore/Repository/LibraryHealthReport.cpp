/*
 * Reads migrations, folder and track counts and browse links from a library database, then derives
 * a status, a message for the user and a plain-text report from them. collectReport does the
 * reading over a connection it is handed. inspectDatabase gives it a read-only connection and
 * turns exceptions into a report, while LibraryRepository::libraryHealthReport runs it through the
 * pool and lets errors through. The status and texts are worked out from the fields on each call,
 * so the fields must be filled first.
 */
#include "LibraryCore/Repository/LibraryHealthReport.h"

#include <QDir>
#include <QFileInfo>

#include "LibraryCore/Browse/BrowseVisibility.h"
#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Database/DatabaseSchema.h"
#include "LibraryCore/Database/Migrator.h"
#include "LibraryCore/Database/Transaction.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/LibraryStorageRoots.h"

namespace kavro {

// The identifiers are compared as exact text with those stored in the database, so an entry must
// be spelled as the migration records it. The list is built once and handed out by reference,
// which stays valid until the program ends.
const QStringList& LibraryHealthReport::requiredMigrationIdentifiersForBrowse()
{
    static const QStringList identifiers{
        QStringLiteral("v10_browse_album_display_artist_cache"),
        QStringLiteral("v11_materialized_browse_entities"),
        QStringLiteral("v14_repair_tracks_library_folder_id"),
    };
    return identifiers;
}

QString toText(LibraryHealthReport::OverallStatus status)
{
    switch (status) {
    case LibraryHealthReport::OverallStatus::healthy: return QStringLiteral("healthy");
    case LibraryHealthReport::OverallStatus::warning: return QStringLiteral("warning");
    case LibraryHealthReport::OverallStatus::critical: return QStringLiteral("critical");
    case LibraryHealthReport::OverallStatus::unavailable: return QStringLiteral("unavailable");
    }
    // Reached only by a value outside the enum. With no default case, compilers can warn when a
    // new status is not handled above.
    return {};
}

// Matches against toText, so the spellings live in one place. The match is exact: "warning" gives
// a status, "Warning" gives none. A new status must also be added to this list or its text will
// not read back.
template <> std::optional<LibraryHealthReport::OverallStatus> fromText(QStringView text)
{
    using S = LibraryHealthReport::OverallStatus;
    for (const S status : {S::healthy, S::warning, S::critical, S::unavailable})
        if (text == toText(status))
            return status;
    return std::nullopt;
}

namespace {

// An error that is present but empty counts as no error.
bool hasText(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// The first matching test decides, worst first. An inspection error comes before the migrations
// because a report made after a failure lists every required migration as missing, and would
// otherwise read as critical.
LibraryHealthReport::OverallStatus LibraryHealthReport::overallStatus() const
{
    if (hasText(inspectionError))
        return OverallStatus::unavailable;
    if (!missingRequiredMigrations.isEmpty())
        return OverallStatus::critical;
    // With no visible tracks there is nothing to link, so the link flag is not consulted.
    if (visibleTrackCount <= 0 || browseForeignKeysConsistent)
        return OverallStatus::healthy;
    return OverallStatus::warning;
}

QString LibraryHealthReport::userSummary() const
{
    if (hasText(inspectionError))
        return QStringLiteral("Couldn’t read the library database: ") + *inspectionError;
    // Has to come before the migration test: the report of a missing file also lists every
    // required migration as missing, and the user would be told to repair a database that does not
    // exist yet.
    if (!databaseFileExists)
        return QStringLiteral("No library database yet. Add a music folder in Library settings, then run this check again.");
    if (!missingRequiredMigrations.isEmpty())
        return QStringLiteral("Some library database updates didn’t apply (") + missingRequiredMigrations.join(QStringLiteral(", "))
            + QStringLiteral("). Album browse may be empty, slow, or unstable. Try “Repair library database” on the Library tab, "
                             "or delete the entire Kavro Support data folder and index again.");
    // Separates an empty index from one whose tracks are all hidden: 0 visible of 0 gives this
    // text, 0 visible of 500 the next one.
    if (visibleTrackCount == 0 && totalTrackCount < 1)
        return QStringLiteral("No indexed tracks yet. Add a music folder and wait for indexing to finish.");
    if (visibleTrackCount == 0)
        return QStringLiteral("The database has %1 indexed tracks, but none belong to a visible library folder. "
                              "Turn folders back on in Library settings or re-add your music folder.")
            .arg(totalTrackCount);
    if (browseForeignKeysConsistent)
        return QStringLiteral("Library database looks consistent: required migrations applied and browse links cover all %1 "
                              "visible tracks. If Albums still misbehaves, export a diagnostic report — the problem is likely "
                              "elsewhere (playback or UI stress), not a failed migration.")
            .arg(visibleTrackCount);
    // Reached only with visible tracks and incomplete links. The first arg fills %1 and the second
    // %2, so 3 missing among 120 reads "3 of 120".
    return QStringLiteral("Browse index is incomplete: %1 of %2 visible tracks aren’t linked to album/artist rows. That can cause "
                          "empty albums, missing durations, or freezes in Albums. Try “Re-scan all folders” on the Library tab; "
                          "if it persists, use “Clear library index…” and index again.")
        .arg(missingBrowseForeignKeyCount)
        .arg(visibleTrackCount);
}

QString LibraryHealthReport::technicalReport() const
{
    QStringList lines{
        QStringLiteral("Library health check"),
        QStringLiteral("Database: ") + databasePath,
        QStringLiteral("File exists: ") + flag(databaseFileExists),
    };
    // The sections below are still written after an error, with whatever values the report holds;
    // for a report from emptyReport those are zero counts.
    if (hasText(inspectionError))
        lines << QStringLiteral("Inspection error: ") + *inspectionError;
    // The empty string becomes a blank line between sections once the lines are joined.
    lines << QString() << QStringLiteral("Applied migrations (%1):").arg(appliedMigrationIdentifiers.size());
    if (appliedMigrationIdentifiers.isEmpty())
        lines << QStringLiteral("  (none)");
    for (const QString& identifier : appliedMigrationIdentifiers)
        lines << QStringLiteral("  ") + identifier;
    if (!missingRequiredMigrations.isEmpty()) {
        lines << QString() << QStringLiteral("Missing required migrations:");
        for (const QString& identifier : missingRequiredMigrations)
            lines << QStringLiteral("  ") + identifier;
    }
    lines << QString() << QStringLiteral("Tracks total: %1").arg(totalTrackCount)
          << QStringLiteral("Visible library folders: %1").arg(visibleLibraryFolderCount)
          << QStringLiteral("Visible tracks: %1").arg(visibleTrackCount)
          << QStringLiteral("Visible tracks missing browse_artist_id or browse_album_id: %1").arg(missingBrowseForeignKeyCount)
          << QStringLiteral("Browse FK consistent: ") + flag(browseForeignKeysConsistent)
          << QStringLiteral("Overall: ") + toText(overallStatus());
    return lines.join(QLatin1Char('\n'));
}

namespace LibraryHealthDiagnostics {

namespace {

// The report for a database that was not read: counts stay 0 and every required migration is
// listed as missing, since none was seen applied.
LibraryHealthReport emptyReport(const QString& path, bool fileExists, bool consistent, std::optional<QString> error)
{
    LibraryHealthReport report;
    report.databasePath = path;
    report.databaseFileExists = fileExists;
    report.missingRequiredMigrations = LibraryHealthReport::requiredMigrationIdentifiersForBrowse();
    report.browseForeignKeysConsistent = consistent;
    report.inspectionError = std::move(error);
    return report;
}

} // namespace

// Tries the most specific text first and falls through when a message is absent or a description
// is empty, ending at what().
QString errorText(const std::exception& error)
{
    if (const auto* database = dynamic_cast<const DatabaseError*>(&error); database && database->message())
        return *database->message();
    if (const auto* own = dynamic_cast<const Error*>(&error); own && !own->description().isEmpty())
        return own->description();
    return QString::fromUtf8(error.what());
}

LibraryHealthReport collectReport(const QString& databasePath, bool databaseFileExists, Connection& db)
{
    LibraryHealthReport report;
    report.databasePath = databasePath;
    report.databaseFileExists = databaseFileExists;
    const QString migrationsTable = QString::fromLatin1(Migrator::kTableName);
    // Without the table the list stays empty, so every required migration is reported missing. The
    // query spells the table name out itself and must keep naming the table tested here. The order
    // is that of text, so a "v10_" identifier comes before a "v2_" one.
    if (DatabaseSchema::tableExists(db, migrationsTable))
        db.fetchAll(QStringLiteral("SELECT identifier FROM kavro_migrations ORDER BY identifier"),
                    [&](const Statement& row) { report.appliedMigrationIdentifiers << row.text(0); });
    for (const QString& required : LibraryHealthReport::requiredMigrationIdentifiersForBrowse())
        if (!report.appliedMigrationIdentifiers.contains(required))
            report.missingRequiredMigrations << required;

    const bool hasTracks = DatabaseSchema::tableExists(db, QStringLiteral("tracks"));
    const bool hasFolders = DatabaseSchema::tableExists(db, QStringLiteral("library_folders"));
    if (hasTracks)
        report.totalTrackCount = db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM tracks")).value_or(0);
    if (hasFolders)
        report.visibleLibraryFolderCount =
            db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM library_folders WHERE is_visible = 1")).value_or(0);
    // The alias must match the "tracks AS t" of the queries below.
    const QString visible = BrowseVisibility::browseVisibleTracksPredicate(QStringLiteral("t"));
    // Visibility depends on both tables, so without either one the visible count stays 0.
    if (!hasTracks || !hasFolders)
        return report;
    const bool hasEntities = DatabaseSchema::tableExists(db, QStringLiteral("browse_artists"))
        && DatabaseSchema::tableExists(db, QStringLiteral("browse_albums"));
    // Visible tracks can still be counted without the entity tables; the link columns are left
    // unread.
    if (!hasEntities) {
        report.visibleTrackCount = db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM tracks AS t WHERE ") + visible).value_or(0);
        return report;
    }
    // Both counts in one pass over the tracks: the visibility test reads every row's path.
    db.fetchAll(QStringLiteral("SELECT COUNT(*), TOTAL(t.browse_artist_id IS NULL OR t.browse_album_id IS NULL)\n"
                               "FROM tracks AS t\nWHERE ")
                    + visible,
                [&](const Statement& row) {
                    report.visibleTrackCount = row.optionalInt64(0).value_or(0);
                    // TOTAL yields a floating-point 0.0 over no rows, where SUM would yield NULL,
                    // hence the read as a double and the cast. The summed condition is 1 for a
                    // track lacking either key, so a track lacking both counts once.
                    report.missingBrowseForeignKeyCount = qint64(row.columnDouble(1));
                });
    // With 120 visible tracks and 3 missing a key this is false and, if no required migration is
    // missing, the status is warning.
    report.browseForeignKeysConsistent = report.visibleTrackCount < 1 || report.missingBrowseForeignKeyCount == 0;
    if (report.visibleTrackCount < 1)
        report.missingBrowseForeignKeyCount = 0;
    return report;
}

LibraryHealthReport inspectDatabase(const QString& databasePath)
{
    // No error is set, because a library not created yet is no failure; userSummary recognises the
    // case by the file flag.
    if (!QFileInfo::exists(databasePath))
        return emptyReport(databasePath, false, true, std::nullopt);
    try {
        ConnectionOptions options;
        options.readOnly = true;
        options.walJournal = false;
        // SQLite then reports a locked database at once instead of waiting, and the failure ends
        // up in the report.
        options.busyTimeoutMs = 0;
        Connection db(databasePath, options);
        // One transaction around all the queries makes the counts come from a single state of the
        // database, even while another connection writes.
        Transaction read(db, TransactionKind::Deferred);
        LibraryHealthReport report = collectReport(databasePath, true, db);
        read.commit();
        return report;
    } catch (const std::exception& error) {
        // Anything read before the failure is dropped, so a report never mixes real counts with
        // unread ones.
        return emptyReport(databasePath, true, false, errorText(error));
    }
}

LibraryHealthReport inspectApplicationSupportDatabase()
{
    try {
        const QString support = KavroAppStorage::applicationSupportDirectory(true);
        return inspectDatabase(LibraryStorageRoots::roots(support, true).databaseURL);
    } catch (const std::exception&) {
        // The bare file name remains as the path when the second lookup throws too, because path
        // is assigned only after the folder was found. The error text makes the status
        // unavailable.
        QString path = QStringLiteral("library.sqlite");
        try {
            path = QDir(KavroAppStorage::applicationSupportDirectory(false)).filePath(path);
        } catch (const std::exception&) {
        }
        return emptyReport(path, false, true, QStringLiteral("Couldn’t locate Application Support folder."));
    }
}

} // namespace LibraryHealthDiagnostics

} // namespace kavro

#include "LibraryCore/Repository/LibraryRepository.h"

namespace kavro {

// The path is resolved before the read begins, so a folder failure is thrown without entering the
// pool. The file is reported as existing without a check, since the pool already serves this
// database.
LibraryHealthReport LibraryRepository::libraryHealthReport() const
{
    const QString support = KavroAppStorage::applicationSupportDirectory(true);
    const QString path = LibraryStorageRoots::roots(support, true).databaseURL;
    return m_db->dbWriter->read([&](Connection& db) { return LibraryHealthDiagnostics::collectReport(path, true, db); });
}

} // namespace kavro
