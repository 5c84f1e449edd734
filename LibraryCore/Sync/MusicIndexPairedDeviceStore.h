// The paired phones and tablets as the device library needs them: whether a device id names one.
// One read per call over the library database; no state; any thread. Pairing, revoking and the
// shared secrets belong to the hub, which extends this store.
#pragma once

#include <memory>
#include <optional>
#include <QDateTime>
#include <QString>

namespace kavro {

class Connection;
struct LibraryDatabase;

// A paired device as music_index_paired_devices holds it (its secret is not read here).
struct MusicIndexPairedDevice {
    QString deviceId; // the id every device-library record names
    QString deviceName;
    QString platform;
    QDateTime pairedAt; // UTC

    friend bool operator==(const MusicIndexPairedDevice&, const MusicIndexPairedDevice&) = default;
};

class MusicIndexPairedDeviceStore {
public:
    explicit MusicIndexPairedDeviceStore(std::shared_ptr<LibraryDatabase> db);

    // The device paired under the id, or none. Throws the database's error.
    std::optional<MusicIndexPairedDevice> device(const QString& id) const;
    // The same inside the caller's read or write on db.
    static std::optional<MusicIndexPairedDevice> device(Connection& db, const QString& id);

private:
    std::shared_ptr<LibraryDatabase> m_db;
};

} // namespace kavro
