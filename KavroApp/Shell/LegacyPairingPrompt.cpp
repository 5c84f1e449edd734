/*
 * Works through the hub's legacy pairings one alert at a time. askNext() picks the first device
 * not yet in m_asked, and each finished alert queues the next askNext(), until no unasked device
 * is left; a change of the pairing list starts it again.
 */
#include "KavroApp/Shell/LegacyPairingPrompt.h"

#include <QPushButton>

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Support/Alert.h"

namespace kavro {

LegacyPairingPrompt::LegacyPairingPrompt(LibraryModel& model, QWidget* anchor) : QObject(anchor), m_model(model), m_anchor(anchor)
{
    // Queued, so an alert opens from the event loop and not in the middle of a list change or this
    // constructor.
    connect(&model.lanHub, &KavroLANHubController::legacyPairingsChanged, this, &LegacyPairingPrompt::askNext, Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, &LegacyPairingPrompt::askNext, Qt::QueuedConnection);
}

LegacyPairingPrompt::~LegacyPairingPrompt()
{
    // The alert is a child of the anchor's window, not of this object, so it would otherwise stay
    // open.
    if (m_box)
        m_box->deleteLater();
}

void LegacyPairingPrompt::askNext()
{
    if (m_box || !m_anchor)
        return;
    const QList<MusicIndexPairedDevice>& waiting = m_model.lanHub.legacyPairings();
    const auto next = std::find_if(waiting.cbegin(), waiting.cend(), [&](const MusicIndexPairedDevice& d) { return !m_asked.contains(d.deviceId); });
    if (next == waiting.cend())
        return;
    // A copy, since the hub's list can change while the alert is open.
    const MusicIndexPairedDevice device = *next;
    m_asked.insert(device.deviceId);
    // Text from the library file is cut to 64 characters to keep the alert readable.
    const QString name = device.deviceName.left(64);
    auto* box = new Alert(QMessageBox::Question, tr("Keep “%1” paired?").arg(name),
                          tr("The library says “%1” (%2) is paired with this computer, but its pairing key is kept in the library "
                             "file rather than in your keyring. Keep the pairing only if you paired this device with Kavro yourself. "
                             "Until you keep it, Kavro sends it nothing.")
                              .arg(name, device.platform.left(64)),
                          m_anchor->window());
    box->setObjectName(QStringLiteral("legacyPairingPrompt"));
    QPushButton* forget = box->addButton(tr("Forget Device"), QMessageBox::DestructiveRole);
    QPushButton* later = box->addButton(tr("Not Now"), QMessageBox::RejectRole);
    QPushButton* keep = box->addButton(tr("Keep Pairing"), QMessageBox::AcceptRole);
    // Enter lands on the choice that changes nothing.
    box->setDefault(later);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_box = box;
    connect(box, &QMessageBox::finished, this, [this, box, forget, keep, id = device.deviceId] {
        if (box->clickedButton() == keep)
            m_model.lanHub.keepLegacyPairing(id);
        else if (box->clickedButton() == forget)
            m_model.revokePairedDevice(id);
        // Deletion on close is deferred, so the pointer could still be set when the queued
        // askNext() runs and would stop it.
        m_box.clear();
        QMetaObject::invokeMethod(this, &LegacyPairingPrompt::askNext, Qt::QueuedConnection);
    });
    box->open();
}

} // namespace kavro
