/*
 * Shows a pairing code with its QR image and follows the hub until a device pairs, the code runs
 * out or the offer is withdrawn. The hub's signals lead to refresh(), which asks presentation()
 * for the current state and turns a stack of prebuilt pages to match. Each showing first records
 * the devices already paired, then requests a code; a device outside that record counts as the new
 * one and starts a timed close. Timed callbacks carry a generation number and do nothing once a
 * newer number or a cancel has replaced theirs.
 */
#include "KavroApp/Devices/HomeDevicePairingQRSheet.h"
#include "KavroApp/Support/DialogChrome.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "KavroApp/Support/PairingQRCodeView.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Support/Clock.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Sync/KavroLANHubController.h"

namespace kavro {

namespace {

// Plain text is set so that inserted strings, a device's name among them, are shown literally and
// not read as markup.
QLabel* pairingSheetText(const QString& text, TextStyle style, QWidget* parent, std::optional<QFont::Weight> weight = std::nullopt)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeStyles::font(style, weight));
    return label;
}

const QColor kPairingSheetGreen(22, 163, 74);

// Sets a palette role instead of a colour, so the label follows later palette changes. The green
// and the red of this sheet are fixed colours.
void pairingSheetSecondary(QLabel* label) { label->setForegroundRole(QPalette::PlaceholderText); }

// Hands back the page and, through the pointer, its layout; the pointer must not be null. The
// minimum height keeps a page with little text from becoming very low.
QWidget* pairingSheetPage(QWidget* parent, int spacing, QVBoxLayout** layout)
{
    auto* made = new QWidget(parent);
    made->setMinimumHeight(120);
    *layout = new QVBoxLayout(made);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return made;
}

} // namespace

// Builds all five pages up front and asks for no code yet; that waits for showEvent(). The hub and
// the scheduler are kept as references and have to outlive the sheet.
HomeDevicePairingQRSheet::HomeDevicePairingQRSheet(KavroLANHubController& hub, Scheduler& scheduler, QWidget* parent)
    : QDialog(parent), m_hub(hub), m_scheduler(scheduler)
{
    setObjectName(QStringLiteral("homeDevicePairingQRSheet"));
    setWindowTitle(QStringLiteral("Sync Device"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(440);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->addWidget(pairingSheetText(QStringLiteral("Sync Device"), TextStyle::Title2, this, QFont::DemiBold));
    header->addStretch(1);
    m_dismiss = new QPushButton(QStringLiteral("Done"), this);
    // Return presses this button. The New QR buttons turn autoDefault off, since a push button in
    // a dialog otherwise becomes the default while it has the focus.
    m_dismiss->setDefault(true);
    m_dismiss->setAutoDefault(true);
    connect(m_dismiss, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(m_dismiss);
    column->addLayout(header);

    m_state = new QStackedWidget(this);
    // One variable serves all pages in turn. Each call of pairingSheetPage() points it at the next
    // page's layout, so a page has to be filled before the next one is made.
    QVBoxLayout* layout = nullptr;

    m_preparing = pairingSheetPage(m_state, 8, &layout);
    auto* spinner = new QProgressBar(m_preparing);
    // A range from 0 to 0 puts the bar into its busy state, with movement and no percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(120);
    spinner->setAccessibleName(QStringLiteral("Preparing QR\u2026"));
    layout->addStretch(1);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* preparing = pairingSheetText(QStringLiteral("Preparing QR\u2026"), TextStyle::Callout, m_preparing);
    pairingSheetSecondary(preparing);
    layout->addWidget(preparing, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    m_state->addWidget(m_preparing);

    m_active = pairingSheetPage(m_state, 0, &layout);
    auto* row = new QHBoxLayout;
    row->setSpacing(20);
    m_qr = new PairingQRCodeView(180, 8, 8, 220, m_active);
    row->addWidget(m_qr, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    m_code = new QLabel(m_active);
    m_code->setObjectName(QStringLiteral("pairingCode"));
    m_code->setTextFormat(Qt::PlainText);
    QFont codeFont = ThemeStyles::font(36, QFont::Bold);
    m_code->setFont(codeFont);
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    texts->addWidget(m_code);
    m_expires = pairingSheetText({}, TextStyle::Caption, m_active);
    pairingSheetSecondary(m_expires);
    texts->addWidget(m_expires);
    m_newQR = new QPushButton(QStringLiteral("New QR"), m_active);
    m_newQR->setAutoDefault(false);
    connect(m_newQR, &QPushButton::clicked, this, &HomeDevicePairingQRSheet::newQR);
    texts->addWidget(m_newQR, 0, Qt::AlignLeft);
    row->addLayout(texts);
    row->addStretch(1);
    layout->addLayout(row);
    m_state->addWidget(m_active);

    m_pairedPage = pairingSheetPage(m_state, 8, &layout);
    auto* pairedRow = new QHBoxLayout;
    pairedRow->setSpacing(8);
    auto* check = new QLabel(m_pairedPage);
    // The check mark is sized from the text beside it, so it grows with that style: a pixel size
    // of 20 would give 22.
    const int checkSide = ThemeStyles::metrics(TextStyle::Title3).pixelSize + 2;
    check->setPixmap(ThemeAssets::symbolPixmap(QStringLiteral("checkmark.circle.fill"), checkSide, kPairingSheetGreen, devicePixelRatioF()));
    pairedRow->addWidget(check);
    m_paired = pairingSheetText({}, TextStyle::Title3, m_pairedPage, QFont::DemiBold);
    m_paired->setObjectName(QStringLiteral("pairedWith"));
    QPalette green = m_paired->palette();
    green.setColor(QPalette::WindowText, kPairingSheetGreen);
    m_paired->setPalette(green);
    pairedRow->addWidget(m_paired, 1);
    layout->addLayout(pairedRow);
    auto* after = pairingSheetText(QStringLiteral("This computer will Sync that device\u2019s library automatically when idle \u2014 or use "
                                           "Sync Now on the phone."),
                            TextStyle::Callout, m_pairedPage);
    after->setWordWrap(true);
    pairingSheetSecondary(after);
    layout->addWidget(after);
    layout->addStretch(1);
    m_state->addWidget(m_pairedPage);

    m_expired = pairingSheetPage(m_state, 12, &layout);
    layout->addWidget(pairingSheetText(QStringLiteral("That pairing code expired."), TextStyle::Body, m_expired));
    m_expiredNewQR = new QPushButton(QStringLiteral("New QR"), m_expired);
    m_expiredNewQR->setAutoDefault(false);
    // Forgets the noticed device before asking for a code; while a name is held,
    // pairedDevicesChanged() returns at once and a further pairing would go unseen.
    connect(m_expiredNewQR, &QPushButton::clicked, this, [this] {
        m_newlyPairedDeviceName.reset();
        newQR();
    });
    layout->addWidget(m_expiredNewQR, 0, Qt::AlignLeft);
    layout->addStretch(1);
    m_state->addWidget(m_expired);

    // Withdrawn after wrong codes: as expired, nothing is on its way; the page says why.
    m_withdrawn = pairingSheetPage(m_state, 12, &layout);
    // Uses the hub's own wording, the same string refresh() compares with the last error to avoid
    // saying it twice.
    auto* withdrawn = pairingSheetText(KavroLANHubController::withdrawnOfferMessage(), TextStyle::Body, m_withdrawn);
    withdrawn->setWordWrap(true);
    layout->addWidget(withdrawn);
    m_withdrawnNewQR = new QPushButton(QStringLiteral("New QR"), m_withdrawn);
    m_withdrawnNewQR->setAutoDefault(false);
    connect(m_withdrawnNewQR, &QPushButton::clicked, this, &HomeDevicePairingQRSheet::newQR);
    layout->addWidget(m_withdrawnNewQR, 0, Qt::AlignLeft);
    layout->addStretch(1);
    m_state->addWidget(m_withdrawn);
    column->addWidget(m_state);

    m_error = pairingSheetText({}, TextStyle::Callout, this);
    m_error->setObjectName(QStringLiteral("pairingError"));
    m_error->setWordWrap(true);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, QColor(220, 38, 38));
    m_error->setPalette(red);
    column->addWidget(m_error);
    m_caption = pairingSheetText(QStringLiteral("Scan with Kavro on iPhone or iPad \u2192 Settings \u2192 Sync."), TextStyle::Caption, this);
    pairingSheetSecondary(m_caption);
    column->addWidget(m_caption);
    resize(480, sizeHint().height());

    // These signals carry nothing the sheet depends on: refresh() reads the hub's state anew, so
    // their order does not matter. The list of paired devices has its own handler because a new
    // device shows only by comparison with the earlier list.
    connect(&m_hub, &KavroLANHubController::pairingOfferChanged, this, &HomeDevicePairingQRSheet::refresh);
    connect(&m_hub, &KavroLANHubController::pairingOfferWithdrawnChanged, this, &HomeDevicePairingQRSheet::refresh);
    connect(&m_hub, &KavroLANHubController::lastErrorChanged, this, &HomeDevicePairingQRSheet::refresh);
    connect(&m_hub, &KavroLANHubController::announcementErrorChanged, this, &HomeDevicePairingQRSheet::refresh);
    connect(&m_hub, &KavroLANHubController::isAdvertisingChanged, this, &HomeDevicePairingQRSheet::refresh);
    connect(&m_hub, &KavroLANHubController::pairedDevicesChanged, this, &HomeDevicePairingQRSheet::pairedDevicesChanged);
    DialogChrome::apply(this);
    // Comes after all pages and labels exist, as it writes to them.
    refresh();
}

// Worked out anew at each call and not stored. Time comes from the scheduler's clock, the same one
// refresh() uses to time the expiry, so the state and the timer go by one clock.
KavroLANPairingSheetPresentation HomeDevicePairingQRSheet::presentation() const
{
    return KavroLANPairingSheetPresentation::resolve(m_hub.pairingOffer(), m_newlyPairedDeviceName, m_scheduler.clock().now(),
                                                     m_hub.pairingOfferWithdrawn());
}

void HomeDevicePairingQRSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. Starting over then would replace a code that someone may be scanning.
    if (event->spontaneous())
        return;
    // Every showing starts over: the devices paired now never count as new, and a fresh code.
    m_knownPairedDeviceIds.clear();
    // Has to run before newQR(): a device missing from this set is later announced as newly
    // paired.
    for (const MusicIndexPairedDevice& device : m_hub.pairedDevices())
        m_knownPairedDeviceIds.insert(device.deviceId);
    m_newlyPairedDeviceName.reset();
    cancelAutoDismiss();
    newQR();
}

void HomeDevicePairingQRSheet::newQR()
{
    // An advertising hub is not started again. The refresh at the end updates the page directly,
    // without depending on a signal from the hub.
    if (!m_hub.isAdvertising())
        m_hub.startHub();
    m_hub.showPairingCode();
    refresh();
}

// Finds a new device by comparing ids with those known so far. With A known and a list of A and B,
// B is announced. If two new ones arrive together, the first in the list is named.
void HomeDevicePairingQRSheet::pairedDevicesChanged()
{
    // The first pairing noticed stays on show; further changes neither rename it nor restart the
    // timed close.
    if (m_newlyPairedDeviceName)
        return;
    const QList<MusicIndexPairedDevice>& devices = m_hub.pairedDevices();
    std::optional<QString> found;
    for (const MusicIndexPairedDevice& device : devices)
        if (!m_knownPairedDeviceIds.contains(device.deviceId)) {
            found = device.deviceName;
            break;
        }
    // Replaced by the present list, not added to. A device that was removed drops out, so if it
    // pairs again before any device has been noticed it counts as new.
    m_knownPairedDeviceIds.clear();
    for (const MusicIndexPairedDevice& device : devices)
        m_knownPairedDeviceIds.insert(device.deviceId);
    if (found) {
        m_newlyPairedDeviceName = found;
        scheduleAutoDismiss();
    }
    refresh();
}

void HomeDevicePairingQRSheet::scheduleAutoDismiss()
{
    // The counter only moves forward and is not reset on a cancel, so a number is not handed out
    // twice. If 5 is pending and gets cancelled, the next close has 6, and the callback of 5 finds
    // a mismatch when it fires.
    const quint64 generation = ++m_autoDismissCounter;
    m_autoDismissGeneration = generation;
    m_scheduler.post(
        [this, generation] {
            if (m_autoDismissGeneration != generation)
                return; // cancelled, or a later close took its place
            m_autoDismissGeneration = 0;
            accept();
        },
        kAutoDismissSeconds, this);
}

// Zero stands for no pending close. The posted callback is not withdrawn; it still runs, finds
// that its number no longer matches and returns.
void HomeDevicePairingQRSheet::cancelAutoDismiss() { m_autoDismissGeneration = 0; }

// accept() and reject() both end here in QDialog, which makes this the one place to stop the
// timers.
void HomeDevicePairingQRSheet::done(int result)
{
    // Going away by either button, the automatic close or the presenter: nothing fires after.
    cancelAutoDismiss();
    // The expiry callback compares its number with this one, so raising it makes a pending one do
    // nothing.
    ++m_expiryRefreshGeneration;
    QDialog::done(result);
}

// Brings every changeable part of the sheet in line with the state and may be called at any time,
// also repeatedly. While a code is active each call posts a new expiry callback and outdates the
// one before.
void HomeDevicePairingQRSheet::refresh()
{
    const bool noticed = m_newlyPairedDeviceName.has_value();
    m_dismiss->setText(noticed ? QStringLiteral("Close") : QStringLiteral("Done"));
    const KavroLANPairingSheetPresentation shown = presentation();
    switch (shown.kind) {
    case KavroLANPairingSheetPresentation::Case::preparing:
        m_state->setCurrentWidget(m_preparing);
        break;
    case KavroLANPairingSheetPresentation::Case::active: {
        m_state->setCurrentWidget(m_active);
        // The offer is an optional part of the presentation and is dereferenced without a test,
        // relying on the active case to come with one.
        m_qr->setOffer(shown.offer);
        m_code->setText(shown.offer->code);
        m_expires->setText(QStringLiteral("Expires ")
                           + QLocale().toString(shown.offer->expiresAt.toLocalTime().time(), QLocale::ShortFormat));
        // The sheet redraws when the code runs out, so an expired code is never left up to scan.
        const quint64 generation = ++m_expiryRefreshGeneration;
        // Milliseconds become the seconds that the scheduler is given: 90500 ms left gives 90.5.
        // The clock is read a second time here, so the rest can be slightly negative if the code
        // ran out since presentation(); the lower bound below makes that an immediate callback.
        const double left = double(m_scheduler.clock().now().msecsTo(shown.offer->expiresAt)) / 1000.0;
        m_scheduler.post(
            [this, generation] {
                // Leads back into refresh(), where presentation() judges the offer by the time
                // then; the callback itself does not decide that the code has expired.
                if (generation == m_expiryRefreshGeneration)
                    refresh();
            },
            std::max(0.0, left), this);
        break;
    }
    case KavroLANPairingSheetPresentation::Case::paired: {
        m_state->setCurrentWidget(m_pairedPage);
        m_paired->setText(QStringLiteral("Paired with ") + shown.deviceName);
        break;
    }
    case KavroLANPairingSheetPresentation::Case::expired:
        m_state->setCurrentWidget(m_expired);
        break;
    case KavroLANPairingSheetPresentation::Case::withdrawn:
        m_state->setCurrentWidget(m_withdrawn);
        break;
    }
    // The withdrawn page says it already.
    const bool saidAbove = shown.kind == KavroLANPairingSheetPresentation::Case::withdrawn
                           && m_hub.lastError() == KavroLANHubController::withdrawnOfferMessage();
    // When the withdrawn page already carries the last error, only an announcement error is left
    // for the line below, so a second problem is not hidden by the first.
    const std::optional<QString> error = saidAbove ? m_hub.announcementError() : m_hub.shownError();
    // Once a device has paired, an error is no longer shown even if the hub still holds one. The
    // scan hint goes away with it.
    m_error->setVisible(!noticed && error.has_value());
    m_error->setText(error.value_or(QString()));
    m_caption->setVisible(!noticed);
    // Last, because the texts and visibilities set above decide how much height is needed.
    fitContent();
}

// Only grows the sheet. If an error raises the need from 300 to 340 the height becomes 340 and
// stays there when the error goes, so the window does not jump back. A sheet embedded in another
// widget is left to that widget's layout.
void HomeDevicePairingQRSheet::fitContent()
{
    // A wrapped sentence's height depends on the width, which a window's minimum size leaves out:
    // the sheet grows to its content itself, or the error would lie over the code.
    if (!isWindow() || !layout())
        return;
    // Applies pending layout changes now; otherwise the height would be measured before the new
    // texts and hidden labels were taken into account.
    layout()->activate();
    const int needed = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : sizeHint().height();
    if (height() < needed)
        resize(width(), needed);
}

} // namespace kavro
