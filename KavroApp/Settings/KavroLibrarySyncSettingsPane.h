// The settings window's "Sync" tab: the hub's switch and status, a pairing code with its QR code
// while one is live, and the paired phones and tablets with "Forget" (at once) and "Forget All"
// (after a confirmation). It drives the model's one hub directly and forgets devices through the
// model, so each device's library is cleared with it. It keeps no settings of its own; each
// showing reloads the paired list (on the hub's pool, since it reaches the keyring). Main thread.
#pragma once

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QMessageBox;
class QPushButton;
class QVBoxLayout;

namespace kavro {

class KavroLANHubController;
class LibraryModel;
class PairingQRCodeView;
class Scheduler;
class SettingsForm;
struct MusicIndexPairedDevice;

class KavroLibrarySyncSettingsPane final : public QWidget {
    Q_OBJECT
public:
    KavroLibrarySyncSettingsPane(LibraryModel& library, KavroLANHubController& hub, Scheduler& scheduler, QWidget* parent = nullptr);

    // "On · USB connected (3)", "Waiting to pair", "On", "On · ready to pair".
    static QString hubStatusLabel(const KavroLANHubController& hub, const QDateTime& now);
    // "iPad", "iPhone" or the platform as stored, " · ", the pairing date.
    static QString deviceMeta(const MusicIndexPairedDevice& device);
    // "1 phone tunnelled", "3 phones tunnelled".
    static QString usbRowText(int count);

    QCheckBox* hubSwitch() const { return m_switch; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* usbLabel() const { return m_usb; }
    QPushButton* showQRButton() const { return m_showQR; }
    QLabel* errorLabel() const { return m_error; }
    QWidget* pairingSection() const { return m_pairing; }
    PairingQRCodeView* qrCode() const { return m_qr; }
    QLabel* codeLabel() const { return m_code; }
    QWidget* devicesList() const { return m_devices; }
    QPushButton* forgetAllButton() const { return m_forgetAll; }
    QMessageBox* forgetAllConfirmation() const;
    bool isForgetAllPresented() const { return !m_confirmation.isNull(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuildDevices();
    void presentForgetAll();

    LibraryModel& m_library;
    KavroLANHubController& m_hub;
    Scheduler& m_scheduler;
    quint64 m_expiryGeneration = 0;
    QCheckBox* m_switch;
    QWidget* m_onRows;
    QLabel* m_status;
    QWidget* m_usbRow;
    QLabel* m_usb;
    QPushButton* m_showQR;
    QLabel* m_error;
    QWidget* m_pairingHeader = nullptr;
    QWidget* m_pairing;
    PairingQRCodeView* m_qr;
    QLabel* m_code;
    QLabel* m_expires;
    QWidget* m_devices;
    QVBoxLayout* m_deviceRows;
    QPushButton* m_forgetAll = nullptr;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace kavro
