/*
 * Builds a settings form over one hub controller and keeps it in step with that hub. User actions
 * go out to the hub or the library model, and the hub's change signals come back into refresh,
 * which re-reads the hub's state; a change to the paired list runs rebuildDevices first. While a
 * pairing code is live, refresh also schedules its own next run for the moment the code expires.
 * The constructor must create every widget before the first refresh, because refresh uses them
 * without null checks.
 */
#include "KavroApp/Settings/KavroLibrarySyncSettingsPane.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Settings/SettingsPaneBlocks.h"
#include "KavroApp/Support/DestructiveConfirmation.h"
#include "KavroApp/Support/PairingQRCodeView.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Support/Clock.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/Text.h"
#include "LibraryCore/Sync/KavroLANHubController.h"

namespace kavro {

namespace {

QLabel* syncPaneText(const QString& text, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    // QLabel's default format guesses at rich text, so a device name containing markup would be
    // rendered rather than shown literally.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* syncPaneSecondaryText(const QString& text = {})
{
    QLabel* label = syncPaneText(text);
    // A palette role rather than a fixed colour, so the dimmed text follows the theme's palette.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// An offer can still be held after its time has run out, so presence alone is not enough. The
// presence test must come first because the second half dereferences the offer.
bool syncPaneOfferIsLive(const KavroLANHubController& hub, const QDateTime& now)
{
    return hub.pairingOffer() && !hub.pairingOffer()->isExpired(now);
}

} // namespace

// The first match wins: USB tunnels, then a live code, then paired devices. With 2 tunnels and a
// live code the result is "On · USB connected (2)", not "Waiting to pair". Whether the hub is on
// is not checked here; refresh hides the row when it is off.
QString KavroLibrarySyncSettingsPane::hubStatusLabel(const KavroLANHubController& hub, const QDateTime& now)
{
    const int usb = hub.usbTunnelDeviceCount();
    if (usb > 0)
        return usb == 1 ? QStringLiteral("On \u00b7 USB connected") : QStringLiteral("On \u00b7 USB connected (%1)").arg(usb);
    if (syncPaneOfferIsLive(hub, now))
        return QStringLiteral("Waiting to pair");
    if (!hub.pairedDevices().isEmpty())
        return QStringLiteral("On");
    return QStringLiteral("On \u00b7 ready to pair");
}

// Zero would read "0 phones tunnelled", but refresh hides the row below a count of 1.
QString KavroLibrarySyncSettingsPane::usbRowText(int count)
{
    return count == 1 ? QStringLiteral("1 phone tunnelled") : QStringLiteral("%1 phones tunnelled").arg(count);
}

QString KavroLibrarySyncSettingsPane::deviceMeta(const MusicIndexPairedDevice& device)
{
    // Matching ignores case, so "IOS" and "iphone" both become "iPhone". Any other platform keeps
    // its stored spelling, because kind starts from the original string and not from the
    // lowercased copy.
    const QString platform = Text::lowercased(device.platform);
    QString kind = device.platform;
    if (platform == u"ipad")
        kind = QStringLiteral("iPad");
    else if (platform == u"iphone" || platform == u"ios")
        kind = QStringLiteral("iPhone");
    // Converted to local time before the date is taken: a pairing at 23:30 UTC shows the next
    // day's date in a UTC+2 zone.
    return kind + QStringLiteral(" \u00b7 ") + QLocale().toString(device.pairedAt.toLocalTime().date(), QLocale::ShortFormat);
}

KavroLibrarySyncSettingsPane::KavroLibrarySyncSettingsPane(LibraryModel& library, KavroLANHubController& hub,
                                                           Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), m_library(library), m_hub(hub), m_scheduler(scheduler)
{
    setObjectName(QStringLiteral("kavroLibrarySyncSettingsPane"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(this);
    outer->addWidget(form);

    // Hub.
    QVBoxLayout* section = form->addSection(
        tr("Hub"), tr("Turns on LAN and USB pairing so iPhone or iPad can Sync a Device library from this computer. USB works "
                      "when the phone is plugged in and Kavro is open on both devices."));
    m_switch = new QCheckBox;
    m_switch->setAccessibleName(QStringLiteral("Hub"));
    section->addWidget(SettingsForm::row(syncPaneText(tr("Hub")), m_switch));
    // The switch follows the hub: it shows on only once the hub says it advertises.
    connect(m_switch, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_hub.startHub();
        else
            m_hub.stopHub();
        // Puts the switch back to the hub's real state straight away. If the hub is not
        // advertising yet, the switch returns to off until isAdvertisingChanged brings another
        // refresh.
        refresh();
    });
    // Holds everything that makes sense only while the hub is on, so refresh can show or hide it
    // with one call.
    m_onRows = new QWidget;
    auto* onRows = new QVBoxLayout(m_onRows);
    onRows->setContentsMargins(0, 0, 0, 0);
    m_status = syncPaneSecondaryText();
    m_status->setObjectName(QStringLiteral("hubStatus"));
    onRows->addWidget(SettingsForm::row(syncPaneText(tr("Status")), m_status));
    m_usb = syncPaneSecondaryText();
    m_usb->setObjectName(QStringLiteral("hubUsb"));
    m_usbRow = SettingsForm::row(syncPaneText(tr("USB")), m_usb);
    onRows->addWidget(m_usbRow);
    m_showQR = new QPushButton(tr("Show QR"));
    m_showQR->setShortcut(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_P));
    m_showQR->setToolTip(tr("Show QR (Shift+Ctrl+P)"));
    // Nothing is drawn here; the code appears when pairingOfferChanged triggers refresh.
    connect(m_showQR, &QPushButton::clicked, this, [this] { m_hub.showPairingCode(); });
    onRows->addWidget(m_showQR, 0, Qt::AlignLeft);
    section->addWidget(m_onRows);
    m_error = syncPaneText({});
    m_error->setObjectName(QStringLiteral("hubError"));
    m_error->setWordWrap(true);
    m_error->setFont(ThemeStyles::font(TextStyle::Callout));
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, QColor(220, 38, 38));
    m_error->setPalette(red);
    // Added to the section and not to the rows above, so an error stays visible while the hub is
    // off.
    section->addWidget(m_error);

    // Pairing, while a live code is up.
    form->addSection(tr("Pairing"));
    // Both accessors refer to the section added last, so they must be read before the Devices
    // section is added.
    m_pairingHeader = form->lastSectionHeader();
    m_pairing = form->lastSectionGroup();
    m_pairing->setObjectName(QStringLiteral("pairingSection"));
    auto* offerRow = new QHBoxLayout;
    offerRow->setSpacing(16);
    m_qr = new PairingQRCodeView(120, 6, 6, 180);
    offerRow->addWidget(m_qr, 0, Qt::AlignVCenter);
    auto* offerTexts = new QVBoxLayout;
    offerTexts->setSpacing(4);
    m_code = syncPaneText({});
    m_code->setObjectName(QStringLiteral("pairingCode"));
    QFont codeFont = ThemeStyles::font(TextStyle::Title, QFont::Bold);
    m_code->setFont(codeFont);
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    offerTexts->addWidget(m_code);
    m_expires = syncPaneSecondaryText();
    m_expires->setFont(ThemeStyles::font(TextStyle::Caption));
    offerTexts->addWidget(m_expires);
    offerRow->addLayout(offerTexts);
    offerRow->addStretch(1);
    // The cast is unchecked and relies on SettingsForm giving its section group a QVBoxLayout.
    static_cast<QVBoxLayout*>(m_pairing->layout())->addLayout(offerRow);

    // Devices.
    section = form->addSection(tr("Devices"), tr("Each paired phone or iPad has its own Device library shelf in the Sidebar."));
    m_devices = new QWidget;
    m_devices->setObjectName(QStringLiteral("pairedDevices"));
    m_deviceRows = new QVBoxLayout(m_devices);
    m_deviceRows->setContentsMargins(0, 0, 0, 0);
    m_deviceRows->setSpacing(8);
    section->addWidget(m_devices);

    connect(&m_hub, &KavroLANHubController::isAdvertisingChanged, this, &KavroLibrarySyncSettingsPane::refresh);
    connect(&m_hub, &KavroLANHubController::pairingOfferChanged, this, &KavroLibrarySyncSettingsPane::refresh);
    connect(&m_hub, &KavroLANHubController::lastErrorChanged, this, &KavroLibrarySyncSettingsPane::refresh);
    connect(&m_hub, &KavroLANHubController::announcementErrorChanged, this, &KavroLibrarySyncSettingsPane::refresh);
    connect(&m_hub, &KavroLANHubController::usbTunnelDeviceCountChanged, this, &KavroLibrarySyncSettingsPane::refresh);
    connect(&m_hub, &KavroLANHubController::pairedDevicesChanged, this, [this] {
        // The rows are rebuilt here and not in refresh, so other hub changes leave the Forget
        // buttons alone. The refresh that follows is needed because the status text depends on
        // whether any device is paired.
        rebuildDevices();
        refresh();
    });
    rebuildDevices();
    refresh();
}

QMessageBox* KavroLibrarySyncSettingsPane::forgetAllConfirmation() const { return m_confirmation.data(); }

void KavroLibrarySyncSettingsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimised window,
    // and do not reload the list.
    if (!event->spontaneous())
        m_hub.reloadPairedDevices(); // no store (library not open yet): the list empties
}

void KavroLibrarySyncSettingsPane::refresh()
{
    // Read once, so the status text and the pairing section judge the code's expiry by the same
    // instant.
    const QDateTime now = m_scheduler.clock().now();
    const bool on = m_hub.isAdvertising();
    {
        // Without the blocker, setChecked would emit toggled and the handler would start or stop
        // the hub again in response to the hub's own state.
        const QSignalBlocker blocker(m_switch);
        m_switch->setChecked(on);
    }
    m_onRows->setVisible(on);
    m_status->setText(hubStatusLabel(m_hub, now));
    m_usbRow->setVisible(m_hub.usbTunnelDeviceCount() >= 1);
    m_usb->setText(usbRowText(m_hub.usbTunnelDeviceCount()));
    const std::optional<QString> error = m_hub.shownError();
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));

    // Hidden when the hub is off, even if an unexpired offer remains.
    const bool pairing = on && syncPaneOfferIsLive(m_hub, now);
    m_pairing->setVisible(pairing);
    if (m_pairingHeader)
        m_pairingHeader->setVisible(pairing);
    if (pairing) {
        const KavroLANPairingOffer& offer = *m_hub.pairingOffer();
        m_qr->setOffer(offer);
        m_code->setText(offer.code);
        m_expires->setText(tr("Expires ") + QLocale().toString(offer.expiresAt.toLocalTime().time(), QLocale::ShortFormat));
        // Redrawn when the code runs out, so the section goes with it.
        const quint64 generation = ++m_expiryGeneration;
        // Each refresh during a live code posts another callback, and only the newest may act. If
        // refreshes post generations 4 and 5, the callback holding 4 finds 5 in the member and
        // does nothing. The delay is in seconds: 90,000 ms left gives 90.0, and a negative
        // remainder becomes 0.
        m_scheduler.post(
            [this, generation] {
                if (generation == m_expiryGeneration)
                    refresh();
            },
            std::max(0.0, double(now.msecsTo(offer.expiresAt)) / 1000.0), this);
    }
}

void KavroLibrarySyncSettingsPane::rebuildDevices()
{
    while (QLayoutItem* item = m_deviceRows->takeAt(0)) {
        // Hidden at once: until its deletion an old row would still draw, at a size no layout sets.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Deferred, because a rebuild may be running inside the click handler of one of these
            // very buttons.
            widget->deleteLater();
        }
        // takeAt hands the layout item to the caller; deleting it does not delete the widget it
        // wrapped.
        delete item;
    }
    // The old button was among the rows just discarded, so the pointer must not outlive it. It
    // stays null with fewer than two devices.
    m_forgetAll = nullptr;
    const QList<MusicIndexPairedDevice>& devices = m_hub.pairedDevices();
    if (devices.isEmpty()) {
        m_deviceRows->addWidget(syncPaneSecondaryText(tr("No devices paired")));
        return;
    }
    for (const MusicIndexPairedDevice& device : devices) {
        auto* label = new QWidget;
        auto* texts = new QVBoxLayout(label);
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(2);
        texts->addWidget(syncPaneText(device.deviceName));
        QLabel* meta = syncPaneSecondaryText(deviceMeta(device));
        meta->setFont(ThemeStyles::font(TextStyle::Caption));
        texts->addWidget(meta);
        auto* forget = new QPushButton(tr("Forget"));
        forget->setAccessibleName(tr("Forget ") + device.deviceName);
        forget->setProperty("kavroDestructive", true);
        // The id is captured by value because the loop's reference will not be valid when the
        // button is clicked later.
        connect(forget, &QPushButton::clicked, this, [this, id = device.deviceId] { m_library.revokePairedDevice(id); });
        QWidget* row = SettingsForm::row(label, forget);
        row->setObjectName(QStringLiteral("pairedDevice"));
        row->setProperty("deviceId", device.deviceId);
        m_deviceRows->addWidget(row);
    }
    // With a single device, its own Forget button is enough.
    if (devices.size() >= 2) {
        m_forgetAll = new QPushButton(tr("Forget All"));
        m_forgetAll->setProperty("kavroDestructive", true);
        connect(m_forgetAll, &QPushButton::clicked, this, &KavroLibrarySyncSettingsPane::presentForgetAll);
        m_deviceRows->addWidget(m_forgetAll, 0, Qt::AlignLeft);
    }
    // Placed now: a new row drawn before the layout's next pass would sit at 0,0 in Qt's default size.
    m_deviceRows->activate();
}

void KavroLibrarySyncSettingsPane::presentForgetAll()
{
    // The QPointer clears itself when the dialog is destroyed, so a second request is ignored only
    // while the first dialog exists.
    if (m_confirmation)
        return;
    m_confirmation = openDestructiveConfirmation(
        this, tr("Forget All Devices?"), tr("Clears every paired device and its Device library assignments on this computer."),
        tr("Forget All"), [this] { m_library.revokeAllPairedDevices(); });
}

} // namespace kavro
