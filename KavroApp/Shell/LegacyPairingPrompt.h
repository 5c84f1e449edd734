// Asks the user, by the device's name, whether to keep a pairing whose key the library file holds
// instead of the keyring (from before keys moved there, or planted in a file from elsewhere):
// "Keep Pairing" moves the key into the keyring, "Forget Device" removes the device, "Not Now"
// leaves it unpaired until the next launch asks again. Until kept, the device is not served. One
// question at a time, window-modal. Owned by the root view; main thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class QMessageBox;
class QWidget;

namespace kavro {

class LibraryModel;

class LegacyPairingPrompt final : public QObject {
    Q_OBJECT
public:
    LegacyPairingPrompt(LibraryModel& model, QWidget* anchor);
    ~LegacyPairingPrompt() override;

    // The question while it shows, else null.
    QMessageBox* box() const { return m_box; }

private:
    void askNext();

    LibraryModel& m_model;
    QPointer<QWidget> m_anchor;
    QPointer<QMessageBox> m_box;
    QSet<QString> m_asked; // this launch: "Not Now" is not asked again until the next
};

} // namespace kavro
