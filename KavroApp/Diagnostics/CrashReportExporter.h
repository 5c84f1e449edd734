// The crash report bundle: a zip (libzip) whose only top-level entry is "KavroCrashReport-<UUID>/",
// holding the fatal-signal reports of the last days, diagnostics.json, runtime-state.json,
// kavro.log.txt and README.txt; a plain folder when no zip can be written. Staged in the temporary
// folder and removed on every way out. Stateless apart from the default file name; main thread
// (it reads the model and the engine), synchronous.
#pragma once

#include <functional>
#include <optional>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "KavroApp/Diagnostics/CrashReportRedactor.h"
#include "KavroApp/Model/CrashDiagnostics.h"
#include "LibraryCore/Support/Error.h"

namespace kavro {

class Clock;
class LibraryModel;
class PlaybackEngine;
class RecentLogBuffer;

class CrashReportExportError : public Error {
public:
    enum class Kind { stagingFolder, write, zipDestinationTaken, fallbackFolder };
    CrashReportExportError(Kind kind, QString description) : Error(std::move(description)), m_kind(kind) {}
    Kind kind() const noexcept { return m_kind; }
    std::optional<QString> userFacingDescription() const override { return description(); }

private:
    Kind m_kind;
};

struct CrashReportExportPreview {
    int crashReportCount = 0;
    int breadcrumbCount = 0;
    bool previousSessionMayHaveCrashed = false;
    int lookbackDays = 7;
};

struct CrashReportExportResult {
    enum class Kind { zip, folder };
    Kind kind = Kind::zip;
    QString path;
};

// A health inspection of the library database as the report states it.
struct CrashReportLibraryHealth {
    QString status = QStringLiteral("unavailable"); // "healthy", "warning", "critical" or "unavailable"
    qint64 visibleTrackCount = 0;
    qint64 missingBrowseForeignKeyCount = 0;
    QStringList missingRequiredMigrations;
    QString userSummary;
};

// runtime-state.json's "playback" object. Times are written as null when not finite.
struct CrashReportPlaybackState {
    bool hasCurrentTrack = false;
    bool isPlaying = false;
    std::optional<qint64> currentTrackId;
    qint64 queueCount = 0;
    std::optional<qint64> currentQueueIndex;
    double currentTimeSeconds = 0;
    double durationSeconds = 0;
    bool shuffleEnabled = false;
    QString repeatMode = QStringLiteral("off");
    bool parametricEQActive = false;
    bool playbackFailureActive = false;
    std::optional<qint64> playbackFailureTrackId;
    std::optional<QString> playbackFailureMessage;
    std::optional<bool> playbackFailureAutoSkipped;

    static CrashReportPlaybackState read(const LibraryModel& library, const PlaybackEngine& playback, const CrashReportRedactor& redactor);
    QJsonObject toJson() const;
};

// Where an export reads besides the model and the engine. standard() is the running application's.
struct CrashReportSources {
    CrashDiagnostics* diagnostics = nullptr;
    QString crashReportsDirectory;
    const RecentLogBuffer* log = nullptr;
    const Clock* clock = nullptr;
    QString temporaryDirectory;
    // The library database's health; absent reports "unavailable".
    std::function<CrashReportLibraryHealth()> inspectLibraryHealth;
    // Called between the steps of an export (the progress dialog's value, 1 to stepCount).
    std::function<void(int step)> progress;
    static constexpr int stepCount = 6;

    static CrashReportSources standard();
};

namespace CrashReportExporter {

// "Kavro-Crash-Report-yyyyMMdd-HHmmss.zip" in local time, fixed at its first use in a run.
QString defaultFilename();

// "<flavour folder>/Diagnostics/crash-reports": where the fatal-signal handler writes.
QString crashReportsDirectory(const CrashDiagnostics& diagnostics);

CrashReportExportPreview preview(const CrashReportExportOptions& options, const CrashReportSources& sources = CrashReportSources::standard());

// Writes the bundle for the destination the user confirmed. Throws CrashReportExportError.
CrashReportExportResult exportReport(const QString& destination, LibraryModel& library, PlaybackEngine& playback,
                                     const CrashReportExportOptions& options,
                                     const CrashReportSources& sources = CrashReportSources::standard());

// The pieces, in the order an export uses them.
QStringList freshCrashReportPaths(const CrashReportExportOptions& options, const CrashReportSources& sources);
QStringList writeCrashReports(const QStringList& paths, const QString& stagingFolder, const CrashReportRedactor& redactor,
                              const CrashReportExportOptions& options);
QJsonObject diagnosticsDocument(const QStringList& copiedReports, const CrashDiagnosticsSnapshot& snapshot, int libraryFolderCount,
                                const CrashReportExportOptions& options, const CrashReportSources& sources);
QJsonObject runtimeStateDocument(LibraryModel& library, PlaybackEngine& playback, const CrashReportRedactor& redactor,
                                 const CrashReportExportOptions& options, const CrashReportSources& sources);
CrashDiagnosticsSnapshot redactedSnapshot(const CrashDiagnosticsSnapshot& snapshot, const CrashReportRedactor& redactor,
                                          const CrashReportExportOptions& options);
QJsonObject snapshotJson(const CrashDiagnosticsSnapshot& snapshot);
// Every string value redacted, keys sorted, indented, "/" escaped; written atomically. Throws.
void writeJSON(const QJsonObject& document, const QString& path, const CrashReportRedactor& redactor);
void writeKavroLog(const QString& stagingFolder, const CrashReportRedactor& redactor, const CrashReportExportOptions& options,
                   const CrashReportSources& sources);
QString trimmedPersistentLogForExport(const QString& text, int maxLines);
QString collectRecentKavroLogs(int maxLines, const CrashReportSources& sources);
QString readmeText(int copiedReportCount, const CrashReportExportOptions& options);
// A zip whose one top-level entry is the folder's name; written beside `zipPath` and renamed over it. Throws.
void zipDirectory(const QString& folder, const QString& zipPath);

QJsonObject appMetadata();
std::optional<QString> releaseVersionFallback();
// /sys/class/dmi/id/product_name, trimmed; empty when unreadable.
QString machineModel(const QString& productNamePath = QStringLiteral("/sys/class/dmi/id/product_name"));
QString osVersion();

} // namespace CrashReportExporter
} // namespace kavro
