/*
 * Builds the scrolling side column for a device library: sync status, storage limit and warning,
 * encoding choices, and a review of playlist changes. The constructor makes only the status and
 * the warning; buildStorageCard and buildSyncSettings add the rest when called, and the refresh
 * methods skip whatever does not exist yet. Data flows one way: model signals lead to refresh,
 * refreshSyncSettings or rebuildPlaylistReview, which read the model again, while a user's change
 * goes to the model first and the controls are then set from it. The sync settings flag is the
 * exception, being kept per device in the settings store. Cards and dividers point at the panel's
 * one copy of the theme tokens.
 */
#include "KavroApp/Devices/DeviceLibraryShelfInfoPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "KavroApp/Devices/DeviceLibraryStorageCard.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Settings/LibraryImportControls.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

namespace {

// A fixed colour, not a theme token, so the warning's icon and outline keep it through a change of
// theme.
const QColor kInfoPanelOrange(255, 149, 0);

// The label has no parent yet; the layout it is added to gives it one, and with it an owner.
QLabel* infoPanelText(const QString& text, TextStyle style, std::optional<QFont::Weight> weight = std::nullopt)
{
    auto* label = new QLabel(text);
    // Playlist names and model strings are shown through these labels. With Qt's automatic format
    // detection, a playlist named "<b>Mix</b>" would come out as bold text instead of as typed.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeStyles::font(style, weight));
    return label;
}

// Starts from the widget's present palette and replaces just the three text roles, so its
// background and other colours stay as they were.
void infoPanelInk(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QWidget* infoPanelDivider(int leadingInset, const ThemeTokens* tokens);

// A hairline at 35 % of the border, inset on its leading side.
class InfoPanelDivider final : public QWidget {
public:
    // The tokens are kept as a pointer and read at each paint, so a divider follows a theme change
    // without being told. The pointed-to tokens must outlive it; here they are a member of the
    // panel.
    InfoPanelDivider(int leadingInset, const ThemeTokens* tokens) : m_inset(leadingInset), m_tokens(tokens) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The temporary painter lives until the end of this statement, so painting has ended
        // before the handler returns.
        QPainter(this).fillRect(rect().adjusted(m_inset, 0, 0, 0), withOpacity(m_tokens->border, 0.35));
    }

private:
    int m_inset;
    const ThemeTokens* m_tokens;
};

QWidget* infoPanelDivider(int leadingInset, const ThemeTokens* tokens) { return new InfoPanelDivider(leadingInset, tokens); }

} // namespace

// A rounded card: a fill of the surface at some opacity and a 1-point inner line.
class DeviceLibraryShelfInfoPanel::Card final : public QWidget {
public:
    // The outline colour is a function, called at each paint, because it may depend on tokens that
    // change after the card is made. The fill follows the same tokens through the pointer.
    Card(double radius, double fillOpacity, std::function<QColor()> line, const ThemeTokens* tokens)
        : m_radius(radius), m_fillOpacity(fillOpacity), m_line(std::move(line)), m_tokens(tokens)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // A pen 1 wide is centred on its path, so the path runs half a unit inside the edge. On a
        // card 100 wide it goes from 0.5 to 99.5 and the line covers 0 to 1 and 99 to 100; without
        // the inset, half of the line would be clipped.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
        painter.fillPath(shape, withOpacity(m_tokens->surface, m_fillOpacity));
        painter.setPen(QPen(m_line(), 1));
        painter.drawPath(shape);
    }

private:
    double m_radius;
    double m_fillOpacity;
    std::function<QColor()> m_line;
    const ThemeTokens* m_tokens;
};

// Joins the playlist's name and the counts that are not zero. Three added tracks and one removed
// in "Road Trip" give "Road Trip · +3 · −1"; with nothing removed the last part and its dot are
// left out. An id that matches no playlist keeps the general name "Playlist".
QString DeviceLibraryShelfInfoPanel::playlistDiffLabel(const DeviceLibraryPlaylistDiff& diff, const QList<Playlist>& playlists)
{
    QString name = QStringLiteral("Playlist");
    for (const Playlist& playlist : playlists)
        if (playlist.id == diff.playlistId) {
            name = playlist.name;
            break;
        }
    QStringList parts{name};
    if (!diff.addedTrackIds.isEmpty())
        parts.append(u'+' + QString::number(diff.addedTrackIds.size()));
    if (!diff.removedTrackIds.isEmpty())
        parts.append(QChar(0x2212) + QString::number(diff.removedTrackIds.size()));
    return parts.join(QStringLiteral(" \u00b7 "));
}

DeviceLibraryShelfInfoPanel::DeviceLibraryShelfInfoPanel(LibraryModel& model, SettingsStore& settings, QWidget* parent)
    : QScrollArea(parent), m_model(model), m_settings(settings)
{
    setObjectName(QStringLiteral("deviceLibraryShelfInfoPanel"));
    setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so the word-wrapped labels wrap again when the panel
    // is resized. That matters because there is no horizontal scroll bar to reach text that runs
    // past the edge.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMinimumWidth(280);
    setMaximumWidth(420);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(24, 28, 24, 20);
    m_column->setSpacing(20);

    // Sync status.
    auto* sync = new QWidget(content);
    auto* syncColumn = new QVBoxLayout(sync);
    syncColumn->setContentsMargins(0, 0, 0, 0);
    syncColumn->setSpacing(6);
    m_syncTitle = infoPanelText(QStringLiteral("Sync"), TextStyle::Headline);
    syncColumn->addWidget(m_syncTitle);
    auto* lastRow = new QHBoxLayout;
    lastRow->setSpacing(4);
    // Stays empty until setTokens, since its symbol is drawn in the theme's muted colour.
    m_syncIcon = new QLabel;
    lastRow->addWidget(m_syncIcon);
    m_lastSync = infoPanelText({}, TextStyle::Caption);
    m_lastSync->setObjectName(QStringLiteral("deviceLibraryLastSync"));
    lastRow->addWidget(m_lastSync, 1);
    syncColumn->addLayout(lastRow);
    m_syncDetail = infoPanelText({}, TextStyle::Caption2);
    m_syncDetail->setObjectName(QStringLiteral("deviceLibrarySyncDetail"));
    m_syncDetail->setWordWrap(true);
    syncColumn->addWidget(m_syncDetail);
    m_missingAudio = infoPanelText({}, TextStyle::Caption);
    m_missingAudio->setObjectName(QStringLiteral("deviceLibraryMissingAudio"));
    m_missingAudio->setWordWrap(true);
    syncColumn->addWidget(m_missingAudio);
    // setTokens first inks all labels in the foreground colour and then goes over this list. A
    // label that should look muted must be added here, or it ends up in the foreground colour.
    m_mutedLabels << m_lastSync << m_syncDetail;
    m_column->addWidget(sync);

    // The storage warning.
    m_warning = new Card(10, 0.9, [this] { return withOpacity(kInfoPanelOrange, 0.35); }, &m_tokens);
    m_warning->setObjectName(QStringLiteral("deviceLibraryStorageWarning"));
    auto* warningRow = new QHBoxLayout(m_warning);
    warningRow->setContentsMargins(12, 12, 12, 12);
    warningRow->setSpacing(8);
    m_warningIcon = new QLabel;
    m_warningIcon->setPixmap(ThemeAssets::symbolPixmap(QStringLiteral("exclamationmark.triangle.fill"), 14, kInfoPanelOrange,
                                                       devicePixelRatioF()));
    warningRow->addWidget(m_warningIcon, 0, Qt::AlignTop);
    m_warningText = infoPanelText({}, TextStyle::Caption);
    m_warningText->setWordWrap(true);
    warningRow->addWidget(m_warningText, 1);
    m_mutedLabels << m_warningText;
    m_column->addWidget(m_warning);

    // The stretch stays the last item and pushes the sections to the top. The cards built later
    // are inserted by their position relative to m_warning, so they land above it.
    m_column->addStretch(1);
    setWidget(content);
    viewport()->setAutoFillBackground(false);

    // Whichever of these signals arrives, refresh reads all the values again, so their order does
    // not matter. The list works because the signals share one member pointer type; one with other
    // parameters needs its own connect.
    for (auto signal : {&LibraryModel::deviceLibrarySyncStatusChanged, &LibraryModel::deviceLibraryLastSyncAtChanged,
                        &LibraryModel::deviceLibraryAssignedBytesChanged, &LibraryModel::deviceLibraryUsedOnDeviceBytesChanged,
                        &LibraryModel::deviceLibraryEffectiveMaxBytesChanged, &LibraryModel::deviceLibraryMaxBytesChanged,
                        &LibraryModel::deviceLibraryStorageWarningChanged, &LibraryModel::deviceLibraryMissingAudioTitlesChanged})
        connect(&m_model, signal, this, &DeviceLibraryShelfInfoPanel::refresh);
    // These two touch only the switches and pickers, so the labels and the storage card are left
    // alone.
    for (auto signal : {&LibraryModel::deviceLibraryAudioTranscodeEnabledChanged, &LibraryModel::deviceLibraryAudioTranscodeEncoderChanged})
        connect(&m_model, signal, this, &DeviceLibraryShelfInfoPanel::refreshSyncSettings);
    connect(&m_model, &LibraryModel::deviceLibraryPlaylistDiffsChanged, this, &DeviceLibraryShelfInfoPanel::rebuildPlaylistReview);
    // The review rows show playlist names, so a rename has to rebuild them even when the
    // differences themselves are unchanged.
    connect(&m_model, &LibraryModel::playlistsChanged, this, &DeviceLibraryShelfInfoPanel::rebuildPlaylistReview);
    // "Last synced 3 sec. ago" follows the clock while it is on show.
    auto* clockTick = new QTimer(this);
    clockTick->setInterval(1000);
    // While the panel is hidden the tick does no work; once it is shown again, the next tick
    // brings the label up to date within about a second.
    connect(clockTick, &QTimer::timeout, this, [this] {
        if (isVisible())
            m_lastSync->setText(m_model.deviceLibraryLastSyncLabel());
    });
    clockTick->start();
    // Reads the stored flag before anything displays it. The sync card does not exist yet, so this
    // sets only the member that buildSyncSettings later shows.
    loadSyncSettingsEnabled();
    refresh();
}

void DeviceLibraryShelfInfoPanel::buildStorageCard()
{
    // Makes a second call harmless: there is one storage card at most.
    if (m_storage)
        return;
    // A new limit goes straight to the model, an empty one included. The card's figures come back
    // through refresh, not from this callback.
    m_storage = new DeviceLibraryStorageCard([this](std::optional<double> gigabytes) { m_model.setDeviceLibraryMaxGB(gigabytes); });
    // Inserting at the warning's own index moves the warning down by one, so the card sits
    // directly above it.
    m_column->insertWidget(m_column->indexOf(m_warning), m_storage);
    if (m_hasTokens)
        m_storage->setTokens(m_tokens);
    // Earlier refreshes skipped the card because it did not exist, so it needs its first values
    // now.
    refresh();
}

void DeviceLibraryShelfInfoPanel::buildSyncSettings()
{
    if (m_syncCard)
        return;
    // Sync settings: hidden until showSyncSettings, so that the layout does not show it later itself.
    m_syncCard = new Card(12, 0.92, [this] { return withOpacity(m_tokens.border, 0.55); }, &m_tokens);
    m_syncCard->hide();
    m_syncCard->setObjectName(QStringLiteral("deviceLibrarySyncSettings"));
    auto* cardColumn = new QVBoxLayout(m_syncCard);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(0);
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 12, 16, 12);
    headerRow->setSpacing(12);
    headerRow->addWidget(infoPanelText(QStringLiteral("Sync Settings"), TextStyle::Body, QFont::DemiBold));
    headerRow->addStretch(1);
    m_syncSwitch = new QCheckBox;
    m_syncSwitch->setAccessibleName(QStringLiteral("Sync Settings"));
    // Connected before the switch has its value. That is harmless because refreshSyncSettings
    // blocks the signal while it sets the switch, so only a real toggle reaches the settings
    // store.
    connect(m_syncSwitch, &QCheckBox::toggled, this, &DeviceLibraryShelfInfoPanel::setSyncSettingsEnabled);
    headerRow->addWidget(m_syncSwitch);
    cardColumn->addWidget(header);
    m_syncChoices = new QWidget;
    auto* choices = new QVBoxLayout(m_syncChoices);
    choices->setContentsMargins(0, 0, 0, 0);
    choices->setSpacing(0);
    // The title is a separate label, so the control is given the same text as its accessible name;
    // otherwise a screen reader would find a switch or picker with no name. Encoder rows are
    // indented to 28 instead of 16 to show that they belong to "Encoded".
    const auto settingRow = [](const QString& title, QWidget* control, bool indented) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(indented ? 28 : 16, 10, 16, 10);
        layout->setSpacing(12);
        layout->addWidget(infoPanelText(title, TextStyle::Subheadline));
        layout->addStretch(1);
        layout->addWidget(control);
        control->setAccessibleName(title);
        return row;
    };
    choices->addWidget(infoPanelDivider(0, &m_tokens));
    m_importOriginal = new QCheckBox;
    choices->addWidget(settingRow(QStringLiteral("Import original"), m_importOriginal, false));
    choices->addWidget(infoPanelDivider(0, &m_tokens));
    m_encoded = new QCheckBox;
    choices->addWidget(settingRow(QStringLiteral("Encoded"), m_encoded, false));
    // The switches hold no value of their own: each change goes to the model and they show it.
    connect(m_importOriginal, &QCheckBox::toggled, this, [this](bool on) {
        // "Import original" and "Encoded" are two faces of one model flag: original on means
        // transcoding off, and the reverse. The encoder options are passed along unchanged either
        // way, so they are still there when encoding is switched on again.
        const LibraryImportEncoderSettings encoder = m_model.deviceLibraryAudioTranscodeEncoder();
        if (on)
            m_model.setDeviceLibraryAudioTranscode(false, encoder);
        else if (!m_model.deviceLibraryAudioTranscodeEnabled())
            m_model.setDeviceLibraryAudioTranscode(true, encoder);
        // Sets both switches from the model, which is how toggling one flips the other. Signals
        // are blocked in there, so the two handlers do not set each other off.
        refreshSyncSettings();
    });
    connect(m_encoded, &QCheckBox::toggled, this, [this](bool on) {
        m_model.setDeviceLibraryAudioTranscode(on, m_model.deviceLibraryAudioTranscodeEncoder());
        refreshSyncSettings();
    });
    m_encoderRows = new QWidget;
    m_encoderRows->setObjectName(QStringLiteral("deviceLibraryEncoderRows"));
    auto* encoder = new QVBoxLayout(m_encoderRows);
    encoder->setContentsMargins(0, 0, 0, 0);
    encoder->setSpacing(0);
    // Each entry carries its number as item data, which is what pickEncoderField reads and
    // refreshSyncSettings searches for; the visible text is never parsed. The captures by
    // reference are fine because this helper is used only while the method runs.
    const auto picker = [&](const QString& title, const QList<std::pair<QString, int>>& options) {
        auto* box = new QComboBox;
        box->setMaximumWidth(160);
        for (const auto& [label, value] : options)
            box->addItem(label, value);
        // activated fires only when the user picks an entry, not when code sets the index. The box
        // is captured by value, as this handler outlives the local variable.
        connect(box, &QComboBox::activated, this, [this, box] { pickEncoderField(box); });
        encoder->addWidget(infoPanelDivider(16, &m_tokens));
        encoder->addWidget(settingRow(title, box, true));
        return box;
    };
    m_format = picker(QStringLiteral("Format"), LibraryImportEncoderOptions::formats());
    m_channels = picker(QStringLiteral("Channels"), LibraryImportEncoderOptions::channelModes());
    m_bitrate = picker(QStringLiteral("Bitrate"), LibraryImportEncoderOptions::bitrates());
    m_sampleRate = picker(QStringLiteral("Sample rate"), LibraryImportEncoderOptions::sampleRates());
    auto* footnote = infoPanelText(QStringLiteral("Bitrate and sample rate are capped at the source \u2014 a 96 kbps file cannot "
                                                  "become 320 kbps. Files that already match these options, or that re-encoding "
                                                  "would only make larger, are copied unchanged."),
                                   TextStyle::Caption);
    footnote->setWordWrap(true);
    footnote->setContentsMargins(28, 0, 16, 12);
    m_mutedLabels << footnote;
    encoder->addWidget(footnote);
    choices->addWidget(m_encoderRows);
    cardColumn->addWidget(m_syncChoices);
    // Goes right after the warning, and the review card right after this one, giving the order
    // storage, warning, sync settings, review, stretch.
    m_column->insertWidget(m_column->indexOf(m_warning) + 1, m_syncCard);

    // Playlist review.
    m_review = new Card(10, 0.9, [this] { return withOpacity(m_tokens.border, 0.5); }, &m_tokens);
    m_review->setObjectName(QStringLiteral("deviceLibraryPlaylistReview"));
    m_reviewRows = new QVBoxLayout(m_review);
    m_reviewRows->setContentsMargins(12, 12, 12, 12);
    m_reviewRows->setSpacing(8);
    m_column->insertWidget(m_column->indexOf(m_syncCard) + 1, m_review);
    // Gives the switches and pickers their first values; until the card existed, calls to this
    // returned at once.
    refreshSyncSettings();
    // If a theme was set before the card was built, it is applied again so that the new labels get
    // their colours. setTokens ends up rebuilding the review rows too, which is why only the other
    // branch does so directly.
    if (m_hasTokens)
        setTokens(m_tokens);
    else
        rebuildPlaylistReview();
}

void DeviceLibraryShelfInfoPanel::showSyncSettings()
{
    // isHidden tells whether the card itself was hidden, whatever its parents do. isVisible would
    // also be false while the whole panel is off screen, and so could not tell whether the card
    // was already shown.
    if (!m_syncCard || !m_syncCard->isHidden())
        return;
    // Shown and laid out now: the layout's own show and relayout would come after the window's next paint.
    m_syncCard->show();
    m_column->activate();
}

void DeviceLibraryShelfInfoPanel::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    m_hasTokens = true;
    // The order matters: this sweep reaches labels at any depth and paints them all in the
    // foreground colour, so the muted and destructive ones must be set after it.
    for (QLabel* label : findChildren<QLabel*>())
        infoPanelInk(label, tokens.foreground);
    for (QLabel* label : std::as_const(m_mutedLabels))
        infoPanelInk(label, tokens.muted);
    infoPanelInk(m_missingAudio, tokens.destructive);
    m_syncIcon->setPixmap(ThemeAssets::symbolPixmap(QStringLiteral("arrow.triangle.2.circlepath"), 12, tokens.muted, devicePixelRatioF()));
    // Comes after the sweep, which also reaches into the storage card, so the card has the last
    // word on its own colours.
    if (m_storage)
        m_storage->setTokens(tokens);
    // Review labels take their ink when they are created, so the rows are made anew with the new
    // tokens.
    rebuildPlaylistReview();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, withOpacity(tokens.surface, 0.35));
    setPalette(palette);
    setAutoFillBackground(true);
    update();
}

// Works from the base margin of 20 each time, so repeated calls do not add up: a padding of 64
// gives 84, and a later 0 gives 20 again.
void DeviceLibraryShelfInfoPanel::setBottomPadding(int padding) { m_column->setContentsMargins(24, 28, 24, 20 + padding); }

void DeviceLibraryShelfInfoPanel::refresh()
{
    m_lastSync->setText(m_model.deviceLibraryLastSyncLabel());
    // An absent detail hides its label instead of leaving an empty line in the column; the missing
    // audio label and the warning card follow the same rule.
    const std::optional<QString> detail = m_model.deviceLibrarySyncDetailLabel();
    m_syncDetail->setVisible(detail.has_value());
    m_syncDetail->setText(detail.value_or(QString()));
    const std::optional<QString> missing = m_model.deviceLibraryMissingAudioLabel();
    m_missingAudio->setVisible(missing.has_value());
    m_missingAudio->setText(missing.value_or(QString()));
    // The cap is held in bytes but the card takes decimal gigabytes: 64,000,000,000 bytes become
    // 64.0. With no cap set, the card receives an empty value, not zero.
    const std::optional<qint64>& cap = m_model.deviceLibraryMaxBytes();
    if (m_storage)
        m_storage->setValues({m_model.deviceLibraryAssignedBytes(), m_model.deviceLibraryUsedOnDeviceBytes(),
                          m_model.deviceLibraryEffectiveMaxBytes()},
                         cap ? std::optional<double>(double(*cap) / 1e9) : std::nullopt);
    const std::optional<QString>& warning = m_model.deviceLibraryStorageWarning();
    m_warning->setVisible(warning.has_value());
    m_warningText->setText(warning.value_or(QString()));
    refreshSyncSettings();
}

// The flag is stored under a key that ends in the device's id, so each device keeps its own. It
// counts as on when no device is selected or nothing has been stored for it.
void DeviceLibraryShelfInfoPanel::loadSyncSettingsEnabled()
{
    const std::optional<QString>& device = m_model.selectedDeviceLibraryDeviceId();
    m_syncSettingsEnabled = device ? m_settings.boolValue(syncSettingsEnabledKeyPrefix + *device).value_or(true) : true;
    refreshSyncSettings();
}

// With no device selected the choice is kept in memory only, as there is no key to store it under.
void DeviceLibraryShelfInfoPanel::setSyncSettingsEnabled(bool enabled)
{
    m_syncSettingsEnabled = enabled;
    if (const std::optional<QString>& device = m_model.selectedDeviceLibraryDeviceId())
        m_settings.setBool(syncSettingsEnabledKeyPrefix + *device, enabled);
    // Turning the section off also turns transcoding off, so no encoding goes on behind hidden
    // controls. Turning it on again does not restore transcoding: "Import original" is then
    // checked, with the old encoder options kept.
    if (!enabled)
        m_model.setDeviceLibraryAudioTranscode(false, m_model.deviceLibraryAudioTranscodeEncoder());
    refreshSyncSettings();
}

void DeviceLibraryShelfInfoPanel::refreshSyncSettings()
{
    if (!m_syncCard)
        return; // not built yet: it reads the model once it is
    const bool transcoding = m_model.deviceLibraryAudioTranscodeEnabled();
    const LibraryImportEncoderSettings& encoder = m_model.deviceLibraryAudioTranscodeEncoder();
    // Without these, setChecked would emit toggled, and the handlers would write to the model and
    // the settings store and call this method again. They hold until the method returns.
    const QSignalBlocker a(m_syncSwitch), b(m_importOriginal), c(m_encoded);
    m_syncSwitch->setChecked(m_syncSettingsEnabled);
    m_syncChoices->setVisible(m_syncSettingsEnabled);
    m_importOriginal->setChecked(!transcoding);
    m_encoded->setChecked(transcoding);
    m_encoderRows->setVisible(transcoding);
    // A value that is not among the entries gives index -1, which leaves the picker blank instead
    // of showing a wrong choice.
    const auto show = [](QComboBox* box, int value) {
        const QSignalBlocker blocker(box);
        box->setCurrentIndex(box->findData(value));
    };
    show(m_format, int(encoder.format));
    show(m_channels, int(encoder.channelMode));
    show(m_bitrate, encoder.bitrateKbps);
    show(m_sampleRate, encoder.sampleRateHz);
    // ALAC is lossless, so a target bitrate has no meaning for it. The stored bitrate is kept and
    // applies again when another format is picked.
    m_bitrate->setEnabled(encoder.format != LibraryImportEncoderSettings::OutputFormat::alac);
}

void DeviceLibraryShelfInfoPanel::pickEncoderField(QComboBox* picker)
{
    // Works on a copy of the model's options and changes the one field that belongs to the given
    // picker. Picking an entry with the value 192 in the bitrate box changes bitrateKbps to 192
    // and leaves format, channels and sample rate alone.
    LibraryImportEncoderSettings encoder = m_model.deviceLibraryAudioTranscodeEncoder();
    const int value = picker->currentData().toInt();
    if (picker == m_format)
        encoder.format = LibraryImportEncoderSettings::OutputFormat(value);
    else if (picker == m_channels)
        encoder.channelMode = LibraryImportEncoderSettings::ChannelMode(value);
    else if (picker == m_bitrate)
        encoder.bitrateKbps = value;
    else
        encoder.sampleRateHz = value;
    // Passing true keeps transcoding on, as the pickers are shown only while it is.
    m_model.setDeviceLibraryAudioTranscode(true, encoder);
    refreshSyncSettings(); // the picker shows the model's value until the store took the new one
}

void DeviceLibraryShelfInfoPanel::rebuildPlaylistReview()
{
    // The model's signals and setTokens can call this before buildSyncSettings has made the review
    // card.
    if (!m_reviewRows)
        return;
    // takeAt removes an item from the layout but leaves its widget a child of the card, so the
    // widget has to be deleted as well. deleteLater is used because the rebuild may run while one
    // of these very buttons is still handling its click.
    while (QLayoutItem* item = m_reviewRows->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        else if (item->layout())
            while (QLayoutItem* inner = item->layout()->takeAt(0)) {
                if (inner->widget())
                    inner->widget()->deleteLater();
                delete inner;
            }
        // Frees the layout's wrapper only; the widget waits for the event loop.
        delete item;
    }
    // The old buttons are about to be deleted, so the lists must not keep pointers to them. Filled
    // again below, both follow the order of the differences: entry i in each belongs to difference
    // i.
    m_updateButtons.clear();
    m_keepButtons.clear();
    const QList<DeviceLibraryPlaylistDiff>& diffs = m_model.deviceLibraryPlaylistDiffs();
    m_review->setVisible(!diffs.isEmpty());
    if (diffs.isEmpty())
        return;
    QLabel* title = infoPanelText(QStringLiteral("Playlist changes on this computer"), TextStyle::Caption, QFont::DemiBold);
    // Inked here because the sweep in setTokens runs before the rows are rebuilt and would miss
    // this label.
    infoPanelInk(title, m_tokens.foreground);
    m_reviewRows->addWidget(title);
    for (const DeviceLibraryPlaylistDiff& diff : diffs) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        QLabel* label = infoPanelText(playlistDiffLabel(diff, m_model.playlists()), TextStyle::Caption);
        label->setObjectName(QStringLiteral("playlistDiffLabel"));
        infoPanelInk(label, m_tokens.muted);
        layout->addWidget(label, 1);
        auto* update = new QPushButton(QStringLiteral("Update"));
        // The id is copied into the handler, since the difference it comes from may be gone from
        // the model's list by the time of the click. The click does not remove the row itself;
        // that happens when the model reports changed differences.
        connect(update, &QPushButton::clicked, this, [this, id = diff.playlistId] { m_model.updateDeviceLibraryPlaylistFromMac(id); });
        layout->addWidget(update);
        auto* keep = new QPushButton(QStringLiteral("Keep"));
        keep->setFlat(true);
        connect(keep, &QPushButton::clicked, this, [this, id = diff.playlistId] { m_model.keepDeviceLibraryPlaylistOnDevice(id); });
        layout->addWidget(keep);
        m_updateButtons.append(update);
        m_keepButtons.append(keep);
        m_reviewRows->addWidget(row);
    }
}

} // namespace kavro
