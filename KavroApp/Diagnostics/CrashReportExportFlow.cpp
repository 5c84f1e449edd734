/*
 * Runs one crash report export from the user's request to the alert with its outcome.
 * exportCrashReport builds a save dialog from the exporter's preview, reads the chosen path and
 * checkbox, then calls the exporter behind a progress dialog and ends in showSuccess or
 * showFailure. Breadcrumbs go to the diagnostics in the sources at the request and at the cancel,
 * success or failure that follows. The one piece of state kept between runs is the test override
 * of the sources; without it each run takes the standard ones.
 */
#include "KavroApp/Diagnostics/CrashReportExportFlow.h"
#include "KavroApp/Support/Alert.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QTreeView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/ModelFileDialogs.h"
#include "KavroApp/Support/ThemedFileDialog.h"
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro::CrashReportExportFlow {

namespace {

std::optional<CrashReportSources>& testSources()
{
    // Local to the function, so it is built on first use and does not depend on the order in which
    // other globals are set up.
    static std::optional<CrashReportSources> sources;
    return sources;
}

// Returns a copy in both cases: exportCrashReport sets its own progress callback on it without
// changing the test override.
CrashReportSources currentSources() { return testSources() ? *testSources() : CrashReportSources::standard(); }

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

void record(const CrashReportSources& sources, const QString& name, const QMap<QString, QString>& details = {})
{
    // Sources may come without diagnostics; the breadcrumb is then dropped and the export goes on.
    if (sources.diagnostics)
        sources.diagnostics->recordBreadcrumb(name, details);
}

} // namespace

void setSourcesForTesting(std::optional<CrashReportSources> sources) { testSources() = std::move(sources); }

QString previewMessage(const CrashReportExportPreview& preview)
{
    // Builds whole sentences and joins them with single spaces, so the optional one about the last
    // session can drop out without leaving a gap.
    QStringList sentences{QStringLiteral("Includes %1 fresh crash report(s) from the last %2 day(s).").arg(preview.crashReportCount).arg(preview.lookbackDays),
                          QStringLiteral("Includes %1 recent interaction breadcrumb(s).").arg(preview.breadcrumbCount)};
    if (preview.previousSessionMayHaveCrashed)
        sentences.append(QStringLiteral("The previous Kavro session did not mark a clean shutdown."));
    sentences.append(QStringLiteral("Kavro keeps the bundle compact (recent crash reports and logs only) for easier sharing."));
    return sentences.join(u' ');
}

// Returns a dialog the caller may delete early: exportCrashReport holds it in a unique_ptr, and
// deleting it also removes it from its parent. Without a parent, the caller is its sole owner.
QFileDialog* makeSaveDialog(const CrashReportExportPreview& preview, QWidget* parent)
{
    auto* dialog = new QFileDialog(parent, QStringLiteral("Export Kavro Crash Report"));
    dialog->setObjectName(QStringLiteral("crashReportSaveDialog"));
    // Qt's own dialog is required: the column set-up and the checkbox area below reach into its
    // widgets and layout, which a native dialog would not show. Qt wants this option set before
    // the other properties.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("Zip archives (*.zip)"));
    // Qt adds this to a name typed without a suffix, so “report” becomes “report.zip”. A name with
    // another suffix is left alone here and is dealt with by exportReport.
    dialog->setDefaultSuffix(QStringLiteral("zip"));
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Export"));
    // The desktop location can be empty or name a folder that does not exist; the dialog then
    // keeps the directory it started with.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QDir(desktop).exists())
        dialog->setDirectory(desktop);
    dialog->selectFile(CrashReportExporter::defaultFilename());
    ThemedFileDialog::dress(dialog);
    // The name takes the room; size, type and date are shown whole.
    if (auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        details->header()->setStretchLastSection(false);
        // Sets the mode for all columns, so it has to come before the call for column 0, which it
        // would otherwise overwrite.
        details->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        details->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    }

    auto* accessory = new QWidget(dialog);
    accessory->setObjectName(QStringLiteral("crashReportAccessory"));
    auto* stack = new QVBoxLayout(accessory);
    stack->setContentsMargins(0, 8, 0, 0);
    stack->setSpacing(8);
    auto* message = new QLabel(previewMessage(preview), accessory);
    message->setObjectName(QStringLiteral("crashReportPreview"));
    message->setWordWrap(true);
    auto* checkbox = new QCheckBox(QString::fromUtf16(fullPathsTitle), accessory);
    checkbox->setObjectName(QStringLiteral("crashReportFullPaths"));
    auto* explanation = new QLabel(QStringLiteral("By default Kavro redacts your username, home folder, and library folder paths. "
                                                  "Turn this on only if you want the report to include exact file locations."),
                                   accessory);
    explanation->setWordWrap(true);
    QFont small = explanation->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    explanation->setFont(small);
    explanation->setForegroundRole(QPalette::PlaceholderText);
    stack->addWidget(message);
    stack->addWidget(checkbox);
    stack->addWidget(explanation);
    // rowCount() is one past the last row, so the accessory gets a new row under the dialog's own
    // widgets and spans all its columns. With four rows, 0 to 3, it lands in row 4. Any other kind
    // of layout just gets it appended.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
        grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
    else if (dialog->layout())
        dialog->layout()->addWidget(accessory);
    return dialog;
}

QCheckBox* fullPathsCheckBox(const QFileDialog& dialog)
{
    // Finds the box by the object name given in makeSaveDialog, so the two strings must stay
    // equal. A dialog built elsewhere gives null, and exportCrashReport uses the result without a
    // check.
    return dialog.findChild<QCheckBox*>(QStringLiteral("crashReportFullPaths"));
}

void showSuccess(const CrashReportExportResult& result, LibraryModel& library, QWidget* parent)
{
    Alert alert(QMessageBox::Information, QStringLiteral("Crash report exported"), QStringLiteral("Crash report exported"), parent);
    alert.setObjectName(QStringLiteral("crashReportSuccess"));
    alert.setInformativeText(result.kind == CrashReportExportResult::Kind::zip
                                 ? QStringLiteral("Kavro saved a crash report zip. Review it before sending.")
                                 : QStringLiteral("Kavro could not create a zip, so it saved a crash report folder instead. Review it before sending."));
    QPushButton* reveal = alert.addButton(QStringLiteral("Show in File Manager"), QMessageBox::AcceptRole);
    alert.addButton(QMessageBox::Ok);
    alert.setDefault(reveal);
    alert.exec();
    // OK and closing the alert both end here; only the reveal button goes on to the file manager.
    if (alert.clickedButton() != reveal)
        return;
    // No file manager on the bus and nothing to open the folder with: said, with where the report is.
    const QPointer<QWidget> owner(parent);
    // A copy, because result is the caller's and may be gone when the callback below runs.
    const QString path = result.path;
    // Path and owner are captured by value, so the callback stays valid after this function
    // returns. The QPointer turns null if the parent widget is destroyed in the meantime, and the
    // alert then opens without a parent.
    library.revealInFileManager(path, [owner, path] {
        auto* failure = new Alert(QMessageBox::Warning, QStringLiteral("Could not show the crash report"),
                                  QStringLiteral("Could not show the crash report"), owner);
        failure->setDefault(failure->addButton(QMessageBox::Ok));
        failure->setObjectName(QStringLiteral("crashReportRevealFailure"));
        // open() below returns at once, so this alert cannot live on the stack like the others; it
        // deletes itself when closed.
        failure->setAttribute(Qt::WA_DeleteOnClose);
        failure->setInformativeText(
            QStringLiteral("Kavro couldn’t open a file manager. The crash report is saved at “%1”.").arg(path));
        failure->open();
    });
}

void showFailure(const QString& description, QWidget* parent)
{
    // On the stack, because exec() blocks until the user has answered.
    Alert alert(QMessageBox::Warning, QStringLiteral("Could not export crash report"), QStringLiteral("Could not export crash report"),
                parent);
    alert.setDefault(alert.addButton(QMessageBox::Ok));
    alert.setObjectName(QStringLiteral("crashReportFailure"));
    alert.setInformativeText(description);
    alert.exec();
}

void exportCrashReport(LibraryModel& library, PlaybackEngine& playback, QWidget* parent)
{
    CrashReportSources sources = currentSources();
    QMap<QString, QString> requested{{QStringLiteral("section"), toText(library.navigation.section())},
                                     {QStringLiteral("isIndexing"), flag(library.indexing.isIndexing())},
                                     {QStringLiteral("queueCount"), QString::number(playback.queue().size())}};
    if (const auto& grid = library.albumGridLayoutSnapshot) {
        const QHash<QString, QString> details = grid->crashReportDetails();
        // The section, indexing and queue values set above win: a grid detail with the same key is
        // skipped, not written over them.
        for (auto it = details.cbegin(); it != details.cend(); ++it)
            if (!requested.contains(it.key()))
                requested.insert(it.key(), it.value());
    }
    // Recorded before any dialog appears, so the request is on record even if the user cancels or
    // the export fails.
    record(sources, QStringLiteral("crashReport.exportRequested"), requested);

    CrashReportExportOptions options;
    std::unique_ptr<QFileDialog> dialog(makeSaveDialog(CrashReportExporter::preview(options, sources), parent));
    dialog->setWindowModality(Qt::ApplicationModal);
    const std::optional<QString> chosen = ModelFileDialogs::chosenPath(*dialog);
    if (!chosen) {
        record(sources, QStringLiteral("crashReport.exportCancelled"));
        return;
    }
    const QString destination = *chosen;
    // Has to be read before dialog.reset(), which destroys the checkbox along with the dialog.
    options.includeFullPaths = fullPathsCheckBox(*dialog)->isChecked();
    dialog.reset();

    // The null button text leaves out the cancel button: exportReport has no way to stop halfway.
    QProgressDialog progress(QStringLiteral("Exporting crash report…"), QString(), 0, CrashReportSources::stepCount, parent);
    progress.setObjectName(QStringLiteral("crashReportProgress"));
    progress.setWindowTitle(QStringLiteral("Export Kavro Crash Report"));
    progress.setWindowModality(Qt::ApplicationModal);
    // Shows the dialog at once instead of after Qt's usual delay; with auto-close off it also
    // stays up at the last step until it is closed explicitly below.
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setValue(0);
    // Lets the dialog paint before the export occupies the main thread. User input is held back so
    // that no click is handled in between.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The callback refers to the local dialog, which works because this sources object is local
    // too and exportReport calls it only while running. For a modal dialog setValue also processes
    // events, which repaints the bar between steps.
    sources.progress = [&progress](int step) { progress.setValue(step); };
    try {
        const CrashReportExportResult result = CrashReportExporter::exportReport(destination, library, playback, options, sources);
        // Closed before the alert opens, so that the modal progress dialog does not stay up behind
        // it; the catch block does the same.
        progress.close();
        // Comes after the bundle has been written, so the bundle itself does not hold this
        // breadcrumb.
        record(sources, QStringLiteral("crashReport.exportSucceeded"),
               {{QStringLiteral("kind"), result.kind == CrashReportExportResult::Kind::zip ? QStringLiteral("zip") : QStringLiteral("folder")},
                {QStringLiteral("includeFullPaths"), flag(options.includeFullPaths)}});
        showSuccess(result, library, parent);
    } catch (const std::exception& error) {
        progress.close();
        const QString description = QString::fromUtf8(error.what());
        record(sources, QStringLiteral("crashReport.exportFailed"), {{QStringLiteral("error"), description}});
        showFailure(description, parent);
    }
}

} // namespace kavro::CrashReportExportFlow
