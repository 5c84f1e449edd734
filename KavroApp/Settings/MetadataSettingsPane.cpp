/*
 * Two switches show stored booleans, and a click becomes a store write: at once for off, through a
 * window-modal alert for on. The store alone decides what the switches show, since refresh()
 * copies it into them with signals blocked at construction, after each request, and whenever the
 * store or the library's repository changes. Switching on therefore runs toggled, requestValue(),
 * refresh() (back to off) and confirm(), and only the alert's finished handler writes true.
 */
#include "KavroApp/Settings/MetadataSettingsPane.h"
#include "KavroApp/Support/Alert.h"

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Settings/SettingsPaneBlocks.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kavro {

MetadataSettingsPane::MetadataSettingsPane(LibraryModel& library, SettingsStore& settings, QWidget* parent)
    : QWidget(parent), m_library(library), m_settings(settings)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(this);
    outer->addWidget(form);

    QVBoxLayout* section = form->addSection(
        tr("Metadata fixes"),
        tr("Controls automated metadata cleanup and whether Kavro is allowed to write tag changes back into audio files."));
    m_autoFix = new QCheckBox;
    section->addWidget(SettingsForm::row(new SettingsHelpLabel(tr("Automatically fix low-risk metadata after indexing (library only)"),
                                                               tr("Low-risk fixes trim whitespace in the index.")),
                                         m_autoFix));
    m_fileWrites = new QCheckBox;
    section->addWidget(SettingsForm::row(
        new SettingsHelpLabel(tr("Allow writing metadata to audio files"),
                              tr("Enables Review Metadata actions that modify files. Tags are written with TagLib; keep backups "
                                 "of irreplaceable rips.")),
        m_fileWrites));
    // toggled also fires for setChecked() from code, so refresh() has to block it to keep its own
    // updates out of requestValue().
    connect(m_autoFix, &QCheckBox::toggled, this,
            [this](bool on) { requestValue(MetadataPreferences::autoFixLowRiskAfterIndexKey, on); });
    connect(m_fileWrites, &QCheckBox::toggled, this,
            [this](bool on) { requestValue(MetadataPreferences::allowWritingTagsToFilesKey, on); });

    section = form->addSection(tr("Tools"), tr("Open deeper metadata repair and audit windows."));
    m_openFix = new QPushButton(tr("Open Fix metadata…"));
    m_recent = new QPushButton(tr("Recent metadata changes…"));
    section->addWidget(m_openFix, 0, Qt::AlignLeft);
    section->addWidget(m_recent, 0, Qt::AlignLeft);
    // The window opener is a hook on the library that may be unset; the click then does nothing.
    connect(m_openFix, &QPushButton::clicked, this, [this] {
        if (m_library.openFixMetadataWindowAction)
            m_library.openFixMetadataWindowAction();
    });
    // No batch to preselect from here: the history focuses the newest.
    connect(m_recent, &QPushButton::clicked, this, [this] { m_library.openMetadataPatchHistoryWindowIfPossible(std::nullopt); });

    // Neither connection looks at what changed: any stored key or repository switch rereads
    // everything the pane shows.
    connect(&m_settings, &SettingsStore::valueChanged, this, [this] { refresh(); });
    connect(&m_library, &LibraryModel::repositoryChanged, this, [this] { refresh(); });
    // Comes last because refresh() uses both switches and both buttons without null checks.
    refresh();
}

void MetadataSettingsPane::refresh()
{
    // Without the blockers, loading a stored true into an off switch would emit toggled and ask
    // the user to confirm a value that is already stored.
    const QSignalBlocker autoFix(m_autoFix);
    const QSignalBlocker fileWrites(m_fileWrites);
    // A key that was never stored reads as off, so both features start disabled.
    m_autoFix->setChecked(m_settings.boolValue(MetadataPreferences::autoFixLowRiskAfterIndexKey).value_or(false));
    m_fileWrites->setChecked(m_settings.boolValue(MetadataPreferences::allowWritingTagsToFilesKey).value_or(false));
    // Both repair windows are offered only while the library has a repository open.
    const bool open = m_library.repository() != nullptr;
    m_openFix->setEnabled(open);
    m_recent->setEnabled(open);
}

void MetadataSettingsPane::requestValue(const QString& key, bool on)
{
    // Off takes no confirmation, as it only withdraws a permission.
    if (!on) {
        m_settings.setBool(key, false);
        refresh();
        return;
    }
    // The switch shows the stored value, off, until the user confirms.
    refresh();
    // The key picks the wording; any other key gets the file-writing text, so a third switch would
    // need its own branch.
    if (key == MetadataPreferences::autoFixLowRiskAfterIndexKey) {
        m_confirmingAutoFix = true;
        confirm(key, tr("Enable automatic low-risk metadata fixes?"),
                tr("After each index run, Kavro may apply library-only fixes for findings marked LOW risk (e.g. trim "
                   "whitespace, sort suggestions, album consensus when dominance rules pass). Changes update Kavro’s "
                   "database, not audio files on disk."));
    } else {
        m_confirmingFileWrites = true;
        confirm(key, tr("Allow writing metadata to audio files?"),
                tr("Fix metadata and related actions may rewrite the tags in your audio files (through TagLib). Keep "
                   "backups of irreplaceable rips; some formats remain index-only."));
    }
}

void MetadataSettingsPane::confirm(const QString& key, const QString& title, const QString& message)
{
    // One confirmation at a time: closing the earlier one counts as a refusal, because its clicked
    // button is not Enable.
    if (m_confirmation)
        m_confirmation->close();
    auto* box = new Alert(QMessageBox::NoIcon, title, title, this);
    box->setInformativeText(message);
    QPushButton* enable = box->addButton(tr("Enable"), QMessageBox::AcceptRole);
    box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    box->setDefault(enable);
    box->setWindowModality(Qt::WindowModal);
    // The deletion is deferred to the event loop, so the box is still valid inside its finished
    // handler.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Any way of closing (either button, Escape) ends the confirmation; only Enable stores.
    connect(box, &QMessageBox::finished, this, [this, box, enable, key] {
        // The clicked button is compared instead of the result code, which is opaque for buttons
        // added with custom text.
        if (box->clickedButton() == enable)
            m_settings.setBool(key, true);
        m_confirmingAutoFix = false;
        m_confirmingFileWrites = false;
        // Clears the pointer only if it still names this box, so a later confirmation is not
        // forgotten.
        if (m_confirmation == box)
            m_confirmation = nullptr;
        // Shows the outcome: on after Enable, still off after anything else.
        refresh();
    });
    m_confirmation = box;
    // open() returns at once; the answer arrives through finished.
    box->open();
}

} // namespace kavro
