// Whether the library database carries the schema the browse surfaces depend on, and whether the
// browse links cover the tracks the user can see: the counts, and the status and texts made from
// them. LibraryHealthDiagnostics reads a report from a file without writing to it and without ever
// failing. Plain values and stateless functions; any thread.
#pragma once

#include <optional>
#include <QString>
#include <QStringList>

#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Model/EnumText.h"

namespace kavro {

struct LibraryHealthReport {
    enum class OverallStatus { healthy, warning, critical, unavailable };

    // The migrations the browse surfaces cannot do without.
    static const QStringList& requiredMigrationIdentifiersForBrowse();

    QString databasePath;
    bool databaseFileExists = false;
    QStringList appliedMigrationIdentifiers; // in text order
    QStringList missingRequiredMigrations;   // in the order of the required list
    qint64 visibleTrackCount = 0;
    qint64 missingBrowseForeignKeyCount = 0;
    bool browseForeignKeysConsistent = true;
    qint64 totalTrackCount = 0;
    qint64 visibleLibraryFolderCount = 0;
    std::optional<QString> inspectionError;

    OverallStatus overallStatus() const;
    QString userSummary() const;
    QString technicalReport() const;

    friend bool operator==(const LibraryHealthReport&, const LibraryHealthReport&) = default;
};

QString toText(LibraryHealthReport::OverallStatus status);

namespace LibraryHealthDiagnostics {

// The report over an open connection, inside one read transaction of the caller's; a failing
// query is thrown.
LibraryHealthReport collectReport(const QString& databasePath, bool databaseFileExists, Connection& db);

// The report of the file at the path, read through a read-only connection of its own. Never throws:
// a missing file and an unreadable one are described in the report.
LibraryHealthReport inspectDatabase(const QString& databasePath);

// The report of library.sqlite in the running flavour's folder. Never throws.
LibraryHealthReport inspectApplicationSupportDatabase();

// The text an error says about itself: SQLite's message for a database error, else its description.
QString errorText(const std::exception& error);

} // namespace LibraryHealthDiagnostics

} // namespace kavro
