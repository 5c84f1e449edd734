/*
 * Keeps one window-modal dialog in step with a flag in the model: follow() opens the dialog when
 * the flag is set and closes it when it is cleared. Data also runs the other way, as dismissing
 * the dialog clears the flag, whose change signal leads back into follow() to dispose of the
 * dialog.
 */
#include "KavroApp/Shell/TrackListViewOptionsSheet.h"
#include "KavroApp/Support/DialogChrome.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Theme/ThemeApplication.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroApp/TrackList/TrackListViewOptionsPopover.h"

#include <QDialog>
#include <QVBoxLayout>

namespace kavro {

TrackListViewOptionsSheet::TrackListViewOptionsSheet(BrowseEnvironment& environment, QWidget* host)
    : QObject(host), m_environment(environment), m_host(host)
{
    connect(&environment.model(), &LibraryModel::trackListViewOptionsPresentedChanged, this, &TrackListViewOptionsSheet::follow);
    // The signal reports changes only, so a request made before construction is picked up here.
    follow();
}

void TrackListViewOptionsSheet::follow()
{
    LibraryModel& model = m_environment.model();
    if (!model.trackListViewOptionsPresented()) {
        if (m_dialog) {
            QDialog* dialog = m_dialog;
            // Cleared before close(), because closing emits finished, which runs the close
            // callback again; a nested follow() then finds no dialog to close twice.
            m_dialog = nullptr;
            dialog->close();
            // Deferred deletion, since follow() can be running inside this dialog's own finished
            // signal.
            dialog->deleteLater();
        }
        return;
    }
    if (m_dialog)
        return;
    auto* dialog = new QDialog(m_host->window());
    dialog->setObjectName(QStringLiteral("trackListViewOptionsSheet"));
    dialog->setWindowTitle(QStringLiteral("Track List View Options"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumSize(520, 540);
    dialog->resize(560, 640);
    // Before the layout: the popover fills the card edge to edge.
    DialogChrome::apply(dialog);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // The callback may be called after the model is gone; the QPointer is null by then and the
    // call does nothing.
    QPointer<LibraryModel> weakModel(&model);
    const auto close = [weakModel] {
        if (weakModel)
            weakModel->setTrackListViewOptionsPresented(false);
    };
    layout->addWidget(new TrackListViewOptionsPopover(model, m_environment.theme(), close, dialog));
    ThemeApplication::follow(dialog, m_environment.theme());
    // Any dismissal (Escape, the window's close button) clears the request.
    connect(dialog, &QDialog::finished, this, close);
    // Stored before open(), so a follow() that runs while the dialog is opening returns early and
    // builds no second one.
    m_dialog = dialog;
    dialog->open();
}

} // namespace kavro
