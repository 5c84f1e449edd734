#include "KavroApp/Indexing/FirstLibraryFolderImportSheet.h"
#include "KavroApp/Support/DialogChrome.h"
#include "KavroTheme/ThemeStyles.h"

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Settings/LibraryImportControls.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavro {

FirstLibraryFolderImportSheet::FirstLibraryFolderImportSheet(LibraryModel& model, QWidget* parent)
    : QDialog(parent), m_model(model)
{
    setObjectName(QStringLiteral("FirstLibraryFolderImportSheet"));
    setWindowTitle(tr("Add your first music"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(400);
    resize(440, sizeHint().height());
    // Before the layout, which keeps its own margins.
    DialogChrome::apply(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);
    auto* title = new QLabel(tr("Add your first music"), this);
    title->setFont(ThemeStyles::font(TextStyle::Title, QFont::DemiBold));
    column->addWidget(title);
    m_controlsSlot = new QVBoxLayout;
    column->addLayout(m_controlsSlot);
    m_controlsSlot->addWidget(new LibraryImportOnboardingControls(this));

    auto* buttons = new QHBoxLayout;
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setAutoDefault(false);
    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setDefault(true); // Return
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    column->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void FirstLibraryFolderImportSheet::dismiss()
{
    m_answered = true;
    QDialog::done(QDialog::Rejected);
}

void FirstLibraryFolderImportSheet::accept()
{
    if (m_answered)
        return QDialog::accept();
    m_answered = true;
    // Read at the press, so a change made in the import settings counts; closed before the answer,
    // since the add it releases may open the folder picker at once.
    const LibraryImportSettings settings = LibraryImportPreferences::loadSettings(SettingsStore::standard());
    QDialog::accept();
    m_model.completeFirstLibraryFolderImportChoice(settings);
}

void FirstLibraryFolderImportSheet::reject()
{
    // Escape and the close box answer as Cancel does: the waiting add must not wait forever.
    if (m_answered)
        return QDialog::reject();
    m_answered = true;
    QDialog::reject();
    m_model.cancelFirstLibraryFolderImportChoice();
}

} // namespace kavro
