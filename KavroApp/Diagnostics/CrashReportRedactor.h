// Keeps private names out of a crash report: the login name, the home folder, the library folders,
// mounted volumes and, in log lines and breadcrumbs, file, folder and album titles are replaced by
// fixed placeholders unless the user asked for full paths. A small value made once per export and
// handed to every writer of the bundle; any thread.
#pragma once

#include <optional>
#include <QMap>
#include <QString>
#include <QStringList>

namespace kavro {

// What one export (or its preview) collects. Only includeFullPaths comes from the user; the limits
// are the export flow's constants.
struct CrashReportExportOptions {
    bool includeFullPaths = false;
    int maxCrashReports = 3;
    int lookbackDays = 7;
    int breadcrumbLimit = 80;
    int osLogLineLimit = 120;
    int persistentLogLineLimit = 150;
    qint64 maxCrashReportBytes = 600000;
    friend bool operator==(const CrashReportExportOptions&, const CrashReportExportOptions&) = default;
};

// Who runs the process: the home folder (QDir::homePath()) and the login name (getpwuid).
struct UserIdentity {
    QString home;
    QString login;
    static UserIdentity current();
};

struct CrashReportRedactor {
    static inline const QString homePlaceholder = QStringLiteral("<HOME>");
    static inline const QString userPlaceholder = QStringLiteral("<USER>");
    static inline const QString libraryFolderPlaceholder = QStringLiteral("<LIBRARY_FOLDER>");
    static inline const QString volumePlaceholder = QStringLiteral("<VOLUME_PATH>");
    static inline const QString namePlaceholder = QStringLiteral("<NAME>");

    bool includeFullPaths = false;
    // The pathPrefix of every library folder, hidden ones included, in the model's order.
    QStringList libraryFolderPaths;
    // Asked of the system on every call when absent (tests set it).
    std::optional<UserIdentity> identity;

    // Library folders (longest first, so a folder inside the home folder keeps its own name out),
    // then the home folder and "/home/<login>", the login as a whole word, then volume paths
    // under /media, /run/media and /mnt. Paths match only up to a path-segment boundary. What
    // follows a hidden folder or the home folder (up to a quote, ": " or the line's end) and any
    // text in double quotes become "<NAME>".
    QString redact(const QString& text) const;
    // redact, the name after "file=" in a log line (up to " message=" or the line's end), and what
    // a metadata finding's line says after its "[kind]".
    QString redactLog(const QString& text) const;
    // A breadcrumb detail: titles and file or folder names become "<NAME>", other values redact().
    QString redactDetail(const QString& key, const QString& value) const;
    // An album, artist or other title shown in navigation: "<NAME>" unless full paths are included.
    QString redactTitle(const QString& title) const;
    // The detail keys whose values are titles or file and folder names.
    static bool isNameKey(const QString& key);
};

} // namespace kavro
