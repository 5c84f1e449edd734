// The sheet Home's "Sync Device" opens to pair a phone or tablet: it has the hub show a fresh code,
// presents the code and its QR code, notices the first device that pairs while it is open, names it
// and closes itself 1.2 s later. It keeps only its own view state (the name noticed, the devices
// paired before it showed, the pending close); everything else is the hub's. Main thread; the
// close waits on the injected scheduler's clock.
#pragma once

#include <optional>
#include <QDialog>
#include <QSet>

#include "LibraryCore/Sync/KavroLANPairing.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace kavro {

class KavroLANHubController;
class PairingQRCodeView;
class Scheduler;

class HomeDevicePairingQRSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr double kAutoDismissSeconds = 1.2;

    HomeDevicePairingQRSheet(KavroLANHubController& hub, Scheduler& scheduler, QWidget* parent = nullptr);

    const std::optional<QString>& newlyPairedDeviceName() const noexcept { return m_newlyPairedDeviceName; }
    const QSet<QString>& knownPairedDeviceIds() const noexcept { return m_knownPairedDeviceIds; }
    bool hasPendingAutoDismiss() const noexcept { return m_autoDismissGeneration != 0; }
    // The state shown now, as the presentation rule gives it.
    KavroLANPairingSheetPresentation presentation() const;

    QPushButton* dismissButton() const { return m_dismiss; }
    QPushButton* newQRButton() const { return m_newQR; }
    QPushButton* expiredNewQRButton() const { return m_expiredNewQR; }
    QPushButton* withdrawnNewQRButton() const { return m_withdrawnNewQR; }
    PairingQRCodeView* qrCode() const { return m_qr; }
    QLabel* codeLabel() const { return m_code; }
    QLabel* pairedLabel() const { return m_paired; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* captionLabel() const { return m_caption; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void refresh();
    void fitContent();
    void pairedDevicesChanged();
    void scheduleAutoDismiss();
    void cancelAutoDismiss();
    void newQR();

    KavroLANHubController& m_hub;
    Scheduler& m_scheduler;
    std::optional<QString> m_newlyPairedDeviceName;
    QSet<QString> m_knownPairedDeviceIds;
    quint64 m_autoDismissGeneration = 0; // nonzero while a close is pending
    quint64 m_autoDismissCounter = 0;
    quint64 m_expiryRefreshGeneration = 0;

    QPushButton* m_dismiss;
    QStackedWidget* m_state;
    QWidget* m_preparing;
    QWidget* m_active;
    QWidget* m_pairedPage;
    QWidget* m_expired;
    QWidget* m_withdrawn;
    PairingQRCodeView* m_qr;
    QLabel* m_code;
    QLabel* m_expires;
    QPushButton* m_newQR;
    QPushButton* m_expiredNewQR;
    QPushButton* m_withdrawnNewQR;
    QLabel* m_paired;
    QLabel* m_error;
    QLabel* m_caption;
};

} // namespace kavro
