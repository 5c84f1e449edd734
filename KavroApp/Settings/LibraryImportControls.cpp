/*
 * Offers the import options as three layers of widgets: a group of encoder pickers, a form that
 * adds the organise and re-encode switches, and a small pair of controls that opens this form in a
 * sheet. Choices go straight to the settings store, so there is no apply step. The switches are
 * redrawn from the store when their keys change, and signals are blocked while stored values are
 * put on screen, so that displaying a value does not save it again. The encoder pickers are
 * instead reloaded when the form is built and each time it is shown.
 */
#include "KavroApp/Settings/LibraryImportControls.h"
#include "KavroTheme/ThemeStyles.h"

#include "KavroApp/Model/LibraryImportPreferences.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kavro {

namespace {

using EncoderSettings = LibraryImportEncoderSettings;

QString importKey(QStringView key)
{
    return key.toString();
}

// Each row carries its value as item data beside the label, so pickers are read and set by value
// and the order of rows can change freely.
QComboBox* importPicker(const QList<std::pair<QString, int>>& rows, QWidget* parent)
{
    auto* picker = new QComboBox(parent);
    for (const auto& [label, value] : rows)
        picker->addItem(label, value);
    return picker;
}

// A value that is not among the rows gives index -1, which leaves the picker blank rather than on
// a wrong choice. The blocker keeps this from reaching edited() as if the user had picked
// something.
void selectImportRow(QComboBox* picker, int value)
{
    const QSignalBlocker blocker(picker);
    picker->setCurrentIndex(picker->findData(value));
}

} // namespace

namespace LibraryImportEncoderOptions {

// Enum values travel as plain integers here, and edited() casts them back, so both sides must use
// the same enum.
QList<std::pair<QString, int>> formats()
{
    QList<std::pair<QString, int>> rows;
    for (const auto format : allOutputFormats())
        rows.append({label(format), int(format)});
    return rows;
}

QList<std::pair<QString, int>> channelModes()
{
    QList<std::pair<QString, int>> rows;
    for (const auto mode : allChannelModes())
        rows.append({label(mode), int(mode)});
    return rows;
}

// Keeps the bare number as the value and puts the unit only in the label: 128 would read “128
// kbps” and be stored as 128.
QList<std::pair<QString, int>> bitrates()
{
    QList<std::pair<QString, int>> rows;
    for (const int kbps : EncoderSettings::supportedBitrateKbps())
        rows.append({QString::number(kbps) + QStringLiteral(" kbps"), kbps});
    return rows;
}

QList<std::pair<QString, int>> sampleRates()
{
    QList<std::pair<QString, int>> rows;
    for (const int hz : EncoderSettings::supportedSampleRatesHz())
        rows.append({EncoderSettings::sampleRateLabel(hz), hz});
    return rows;
}

} // namespace LibraryImportEncoderOptions

void settingsFormMatchedToggleStyle(QCheckBox* toggle, bool outsideForm)
{
    if (!outsideForm)
        return;
    // The form's switches sit in its small rows: one point under the body size.
    toggle->setFont(ThemeStyles::font(TextStyle::Callout));
}

// The pickers are filled in the initializer list, before their signals are connected, so choosing
// the first row during filling is not taken for an edit. The last call then shows the default
// settings until the owner passes in others.
LibraryImportEncoderControls::LibraryImportEncoderControls(QWidget* parent)
    : QWidget(parent),
      m_format(importPicker(LibraryImportEncoderOptions::formats(), this)),
      m_channels(importPicker(LibraryImportEncoderOptions::channelModes(), this)),
      m_bitrate(importPicker(LibraryImportEncoderOptions::bitrates(), this)),
      m_sampleRate(importPicker(LibraryImportEncoderOptions::sampleRates(), this))
{
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setLabelAlignment(Qt::AlignLeft);
    form->addRow(tr("Format"), m_format);
    form->addRow(tr("Channels"), m_channels);
    form->addRow(tr("Bitrate"), m_bitrate);
    form->addRow(tr("Sample rate"), m_sampleRate);
    for (QComboBox* picker : {m_format, m_channels, m_bitrate, m_sampleRate})
        connect(picker, &QComboBox::currentIndexChanged, this, &LibraryImportEncoderControls::edited);
    display(m_settings);
}

// Replaces the settings without emitting encoderSettingsChanged, so an owner can load stored
// values without causing a save.
void LibraryImportEncoderControls::setEncoderSettings(const LibraryImportEncoderSettings& settings)
{
    m_settings = settings;
    display(settings);
}

void LibraryImportEncoderControls::display(const LibraryImportEncoderSettings& settings)
{
    selectImportRow(m_format, int(settings.format));
    selectImportRow(m_channels, int(settings.channelMode));
    selectImportRow(m_bitrate, settings.bitrateKbps);
    selectImportRow(m_sampleRate, settings.sampleRateHz);
    // Lossless has no bit rate to choose; the value stays for when a lossy format comes back.
    m_bitrate->setEnabled(settings.format != EncoderSettings::OutputFormat::alac);
}

// Shared by all four pickers: it rebuilds the settings from what they show and reports them once
// if anything differs.
void LibraryImportEncoderControls::edited()
{
    // Starts from the current settings so that a blank picker keeps its old value. If the bit rate
    // is 100 and no row offers it, changing the format leaves 100 in place instead of replacing
    // it.
    LibraryImportEncoderSettings next = m_settings;
    if (m_format->currentIndex() >= 0)
        next.format = EncoderSettings::OutputFormat(m_format->currentData().toInt());
    if (m_channels->currentIndex() >= 0)
        next.channelMode = EncoderSettings::ChannelMode(m_channels->currentData().toInt());
    if (m_bitrate->currentIndex() >= 0)
        next.bitrateKbps = m_bitrate->currentData().toInt();
    if (m_sampleRate->currentIndex() >= 0)
        next.sampleRateHz = m_sampleRate->currentData().toInt();
    if (next == m_settings)
        return;
    // Stored before the signal goes out, so a listener that calls back into this widget meets the
    // new settings. The display() call in between updates whether the bit rate can be edited.
    m_settings = next;
    display(next);
    Q_EMIT encoderSettingsChanged(next);
}

LibraryImportCopyOptionsForm::LibraryImportCopyOptionsForm(QWidget* parent)
    : QWidget(parent),
      m_settings(SettingsStore::standard()),
      m_organize(new QCheckBox(tr("Keep files organized (artist / album folders)"), this)),
      m_reencode(new QCheckBox(tr("Re-encode audio on import"), this)),
      m_encoder(new LibraryImportEncoderControls(this)),
      m_note(new QLabel(tr("Bitrate and sample rate are capped at the source \u2014 a 96 kbps file cannot become 320 kbps. "
                           "Files that already match these options, or that re-encoding would only make larger, are "
                           "copied unchanged."),
                        this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(m_organize);
    column->addWidget(m_reencode);
    column->addWidget(m_encoder);
    m_note->setWordWrap(true);
    m_note->setTextFormat(Qt::PlainText);
    m_note->setFont(ThemeStyles::font(TextStyle::Subheadline));
    m_note->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_note);
    column->addStretch(1);

    // These handlers only write to the store. Showing or hiding the pickers is left to
    // refreshSwitches(), which the store's change signal calls, so a change made elsewhere is
    // handled in the same way.
    connect(m_organize, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.setBool(importKey(LibraryImportPreferences::organizeFilesKey), on); });
    connect(m_reencode, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.setBool(importKey(LibraryImportPreferences::useEncoderKey), on); });
    connect(m_encoder, &LibraryImportEncoderControls::encoderSettingsChanged, this,
            [this](const LibraryImportEncoderSettings& settings) {
                // Normalizes on the way into the store, while the pickers go on showing the choice
                // as made until the next reload.
                LibraryImportPreferences::saveEncoderSettings(settings.normalized(), m_settings);
            });
    connect(&m_settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key == LibraryImportPreferences::organizeFilesKey || key == LibraryImportPreferences::useEncoderKey)
            refreshSwitches();
    });
    refreshSwitches();
    reloadEncoderSettings();
}

void LibraryImportCopyOptionsForm::reloadEncoderSettings()
{
    m_encoder->setEncoderSettings(LibraryImportPreferences::loadEncoderSettings(m_settings));
}

// Reads the encoder settings again because the form does not watch their keys, only those of its
// two switches; values saved elsewhere in the meantime appear from here.
void LibraryImportCopyOptionsForm::showEvent(QShowEvent* event)
{
    reloadEncoderSettings();
    QWidget::showEvent(event);
}

void LibraryImportCopyOptionsForm::refreshSwitches()
{
    const LibraryImportSettings stored = LibraryImportPreferences::loadSettings(m_settings);
    {
        // Without the blockers, setting a box from the store would fire toggled and write the same
        // key back while its change is still being handled.
        const QSignalBlocker organize(m_organize);
        const QSignalBlocker reencode(m_reencode);
        m_organize->setChecked(stored.organizeFiles);
        m_reencode->setChecked(stored.reencode);
    }
    // Switching re-encoding off hides the pickers; the stored encoder settings stay.
    m_encoder->setVisible(stored.reencode);
    // The note explains the re-encoding limits only, so it comes and goes with the pickers.
    m_note->setVisible(stored.reencode);
}

// A window-modal dialog around the form. It has Done but no Cancel, because each change is already
// saved when it is made and closing has nothing to commit or undo.
LibraryImportOptionsSheet::LibraryImportOptionsSheet(QWidget* parent)
    : QDialog(parent), m_form(new LibraryImportCopyOptionsForm(this)), m_done(new QPushButton(tr("Done"), this))
{
    setObjectName(QStringLiteral("LibraryImportOptionsSheet"));
    setWindowTitle(tr("Import settings"));
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    auto* title = new QLabel(tr("Import settings"), this);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::Medium);
    title->setFont(titleFont);
    title->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(title);
    column->addSpacing(12);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);
    column->addSpacing(16);
    column->addWidget(m_form);
    column->addSpacing(20);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_done->setDefault(true); // Return
    buttons->addWidget(m_done);
    column->addLayout(buttons);
    setMinimumWidth(380);
    // Done after all rows are in place, so that the height hint covers the whole content.
    resize(420, sizeHint().height());
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
}

LibraryImportSettingsControls::LibraryImportSettingsControls(bool outsideSettingsForm, QWidget* parent)
    : QWidget(parent),
      m_settings(SettingsStore::standard()),
      m_column(new QVBoxLayout(this)),
      m_copy(new QCheckBox(tr("Copy into Kavro Library when adding music"), this)),
      m_importSettings(new QPushButton(tr("Import settings\u2026"), this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(10);
    settingsFormMatchedToggleStyle(m_copy, outsideSettingsForm);
    m_column->addWidget(m_copy, 0, Qt::AlignLeft);
    m_column->addWidget(m_importSettings, 0, Qt::AlignLeft);
    connect(m_copy, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.setBool(importKey(LibraryImportPreferences::copyToMediaFolderKey), on); });
    connect(m_importSettings, &QPushButton::clicked, this, &LibraryImportSettingsControls::openImportSettings);
    connect(&m_settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key == LibraryImportPreferences::copyToMediaFolderKey)
            refresh();
    });
    refresh();
}

// Changes the alignment of items already in the column, so it can be called at any time after
// construction and does not rebuild anything.
void LibraryImportSettingsControls::setCentred(bool centred)
{
    const Qt::Alignment alignment = centred ? Qt::AlignHCenter : Qt::AlignLeft;
    m_column->setAlignment(m_copy, alignment);
    m_column->setAlignment(m_importSettings, alignment);
}

// Takes the switch and the visibility of the button from the same stored value, so the two cannot
// disagree.
void LibraryImportSettingsControls::refresh()
{
    const bool copying = LibraryImportPreferences::loadSettings(m_settings).copyToKavroLibrary;
    {
        const QSignalBlocker blocker(m_copy);
        m_copy->setChecked(copying);
    }
    // Off hides the button only; the organise and re-encode options stay as stored.
    m_importSettings->setVisible(copying);
}

void LibraryImportSettingsControls::openImportSettings()
{
    // Allows one sheet at a time: a second request brings the open one to the front instead of
    // stacking another over it.
    if (m_sheet)
        return m_sheet->raise();
    // Parented to the top-level window, so the sheet blocks that window rather than just this
    // small widget, and it deletes itself once finished.
    m_sheet = new LibraryImportOptionsSheet(window());
    connect(m_sheet, &QDialog::finished, m_sheet, &QObject::deleteLater);
    m_sheet->open();
}

} // namespace kavro
