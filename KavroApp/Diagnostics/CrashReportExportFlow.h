// The user's side of the crash report: a save dialog (non-native, with the full-paths checkbox),
// the export behind a modal progress dialog, and an alert with the outcome that can show the
// bundle in the file manager. Records a breadcrumb for the request and one for the outcome.
// Main thread; stateless: every run builds its dialogs anew.
#pragma once

#include <optional>
#include <QString>

#include "KavroApp/Diagnostics/CrashReportExporter.h"

class QCheckBox;
class QFileDialog;
class QWidget;

namespace kavro {

class LibraryModel;
class PlaybackEngine;

namespace CrashReportExportFlow {

inline constexpr char16_t fullPathsTitle[] = u"Include full paths and media folder names";

inline bool isAvailable() { return true; }

// Returns after the dialogs and the export are done; failures end in the failure alert.
void exportCrashReport(LibraryModel& library, PlaybackEngine& playback, QWidget* parent = nullptr);

// The save dialog's summary of what the bundle holds.
QString previewMessage(const CrashReportExportPreview& preview);
// The save dialog as the export shows it (its checkbox is fullPathsCheckBox()).
QFileDialog* makeSaveDialog(const CrashReportExportPreview& preview, QWidget* parent);
QCheckBox* fullPathsCheckBox(const QFileDialog& dialog);

void showSuccess(const CrashReportExportResult& result, LibraryModel& library, QWidget* parent);
void showFailure(const QString& description, QWidget* parent);

// Tests point the export at their own store and folders; absent restores the application's.
void setSourcesForTesting(std::optional<CrashReportSources> sources);

} // namespace CrashReportExportFlow
} // namespace kavro
