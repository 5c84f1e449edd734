// The phones and tablets that completed pairing with this computer's hub. The rows live in the
// library database (music_index_paired_devices); each device's shared secret lives only in the
// SecretStore (service "local.kavro.lan-hub.shared-secret", account the device id): the
// shared_secret column is always written empty. A row whose column still holds bytes (from before
// the move, or written into a library file by someone else) is not paired: its bytes go into the
// store only once the user, told the device's name, keeps the pairing (adoptLegacySecret). A row
// with no item in the store on this computer is no pairing either. Deleting a row deletes the
// device's device-library rows through the schema's cascades.
//
// No state beyond the database and the secret store; cheap to make. Every call is synchronous and
// may block on the keyring: the hub calls it on its pool. Any thread. Throws the database's and
// the secret store's errors unchanged.
#pragma once

#include <memory>
#include <optional>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

namespace kavro {

class Connection;
class SecretStore;
struct LibraryDatabase;

struct MusicIndexPairedDevice {
    QString deviceId; // a lower-case UUID; the id every device-library record names
    QString deviceName;
    QString platform;
    QByteArray sharedSecret; // 32 bytes; empty when the store holds none (the device must pair again)
    QDateTime pairedAt;      // UTC, to the millisecond of the stored form

    friend bool operator==(const MusicIndexPairedDevice&, const MusicIndexPairedDevice&) = default;
};

size_t qHash(const MusicIndexPairedDevice& device, size_t seed = 0) noexcept;

class MusicIndexPairedDeviceStore {
public:
    MusicIndexPairedDeviceStore(std::shared_ptr<LibraryDatabase> db, std::shared_ptr<SecretStore> secrets);

    // Every device, most recently paired first, read in one transaction; the secrets are left
    // empty, so listing never reaches the keyring.
    QList<MusicIndexPairedDevice> all() const;
    // Every paired device's secret by its id, from one keyring request (none when no device is
    // paired); a device without an item is missing, one whose item is still locked maps to empty
    // data. Unlocking as SecretStore::readAll does. The shared_secret column is never read.
    QHash<QString, QByteArray> secrets(bool unlock = true) const;
    // The device stored under exactly this id (case counts), secret filled from the store (empty
    // when it holds none); none when there is no row.
    std::optional<MusicIndexPairedDevice> device(const QString& id) const;
    // The rows whose shared_secret column still holds bytes, most recently paired first, secrets
    // left empty: each waits for the user to keep or forget it.
    QList<MusicIndexPairedDevice> legacyPairings() const;
    // The user kept the pairing: the column's bytes go into the store (a failure there leaves the
    // column as it was), then the column is emptied. Nothing happens for a row without bytes.
    void adoptLegacySecret(const QString& deviceId);
    // The row alone, inside the caller's read or write on db: the secret is left empty.
    static std::optional<MusicIndexPairedDevice> device(Connection& db, const QString& id);

    // Writes the secret first (a failure stores nothing), then updates the device's row in place
    // (so its device-library rows stay) or inserts it, with an empty shared_secret column.
    void upsert(const MusicIndexPairedDevice& device);
    // The two halves of upsert, for a pairing whose row waits for its reply to be delivered; a
    // secret put back with none (or an empty one) removes the item.
    void storeSecret(const QString& deviceId, const QByteArray& secret);
    void restoreSecret(const QString& deviceId, const std::optional<QByteArray>& previous);
    void upsertRow(const MusicIndexPairedDevice& device);
    // Deletes the row, then the secret; neither missing is an error.
    void revoke(const QString& deviceId);
    // Deletes every row and returns how many there were, then every secret of the service.
    int revokeAll();

private:
    std::shared_ptr<LibraryDatabase> m_db;
    std::shared_ptr<SecretStore> m_secrets;
};

} // namespace kavro
