/*
 * Keeps a pairing in two places joined by the device id: a descriptive row in the database and a
 * secret in the SecretStore. No transaction spans both, so the order of steps in each write
 * decides what a failure halfway leaves behind. Lookups start from the rows, which makes a secret
 * without a row invisible to them. Listings stop at the rows, while device(id) and secrets() go on
 * to the store.
 */
#include "LibraryCore/Sync/MusicIndexPairedDeviceStore.h"

#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/RecordHash.h"
#include "LibraryCore/Model/RecordRow.h"
#include "LibraryCore/Sync/SecretStore.h"

#include <QSet>

namespace kavro {

namespace {

const QString kPairedDeviceColumns = QStringLiteral("device_id, device_name, platform, shared_secret, paired_at");

MusicIndexPairedDevice rowOf(const Statement& row)
{
    // The secret stays empty whatever the column holds, so bytes found in a library file never
    // pass for a working pairing.
    return MusicIndexPairedDevice{
        .deviceId = RecordRow::text(row, "device_id"),
        .deviceName = RecordRow::text(row, "device_name"),
        .platform = RecordRow::text(row, "platform"),
        .sharedSecret = {},
        .pairedAt = RecordRow::date(row, "paired_at"),
    };
}

} // namespace

size_t qHash(const MusicIndexPairedDevice& d, size_t seed) noexcept
{
    // Takes in the same five fields that equality compares, so equal records hash alike. The
    // secret counts: a device from all() differs from the same one out of device(id) once the
    // store holds its bytes.
    return RecordHasher(seed).add(d.deviceId).add(d.deviceName).add(d.platform).add(d.sharedSecret).add(d.pairedAt).result();
}

MusicIndexPairedDeviceStore::MusicIndexPairedDeviceStore(std::shared_ptr<LibraryDatabase> db, std::shared_ptr<SecretStore> secrets)
    : m_db(std::move(db)), m_secrets(std::move(secrets))
{
}

void MusicIndexPairedDeviceStore::adoptLegacySecret(const QString& deviceId)
{
    // The read is finished before the keyring is called, so no database transaction stays open
    // while that call blocks. An unknown id gives an empty array as well and ends at the same
    // early return.
    const QByteArray column = m_db->dbWriter->read([&](Connection& db) {
        CachedStatement statement = db.cached(QStringLiteral("SELECT shared_secret FROM music_index_paired_devices WHERE device_id = ?"));
        statement->bindAll(deviceId);
        return statement->step() ? RecordRow::bytes(*statement, "shared_secret") : QByteArray();
    });
    if (column.isEmpty())
        return;
    // The keyring takes the bytes first, so a failure there leaves the column as it was.
    m_secrets->store(deviceId, column);
    m_db->dbWriter->write([&](Connection& db) {
        db.run(QStringLiteral("UPDATE music_index_paired_devices SET shared_secret = x'' WHERE device_id = ?"), deviceId);
    });
}

QList<MusicIndexPairedDevice> MusicIndexPairedDeviceStore::legacyPairings() const
{
    QList<MusicIndexPairedDevice> devices;
    m_db->dbWriter->read([&](Connection& db) {
        db.fetchAll(QStringLiteral("SELECT ") + kPairedDeviceColumns
                        + QStringLiteral(" FROM music_index_paired_devices WHERE length(shared_secret) > 0 ORDER BY paired_at DESC"),
                    [&](const Statement& row) { devices.append(rowOf(row)); });
    });
    return devices;
}

QList<MusicIndexPairedDevice> MusicIndexPairedDeviceStore::all() const
{
    QList<MusicIndexPairedDevice> devices;
    m_db->dbWriter->read([&](Connection& db) {
        db.fetchAll(QStringLiteral("SELECT ") + kPairedDeviceColumns + QStringLiteral(" FROM music_index_paired_devices ORDER BY paired_at DESC"),
                    [&](const Statement& row) { devices.append(rowOf(row)); });
    });
    return devices;
}

QHash<QString, QByteArray> MusicIndexPairedDeviceStore::secrets(bool unlock) const
{
    // The row ids settle both whether the keyring is asked at all and which of its items are kept:
    // with rows A and B and items A and C, only A comes back.
    QSet<QString> ids;
    m_db->dbWriter->read([&](Connection& db) {
        db.fetchAll(QStringLiteral("SELECT device_id FROM music_index_paired_devices"), [&](const Statement& row) { ids.insert(row.text(0)); });
    });
    if (ids.isEmpty())
        return {};
    QHash<QString, QByteArray> secrets = m_secrets->readAll(unlock);
    // Items of devices no longer paired are not kept in memory.
    secrets.removeIf([&](const auto& item) { return !ids.contains(item.key()); });
    return secrets;
}

std::optional<MusicIndexPairedDevice> MusicIndexPairedDeviceStore::device(const QString& id) const
{
    std::optional<MusicIndexPairedDevice> found = m_db->dbWriter->read([&](Connection& db) { return device(db, id); });
    // The keyring is asked after the read has ended. A missing item becomes an empty secret rather
    // than no device, so callers must test the secret before relying on the pairing.
    if (found)
        found->sharedSecret = m_secrets->read(found->deviceId).value_or(QByteArray());
    return found;
}

std::optional<MusicIndexPairedDevice> MusicIndexPairedDeviceStore::device(Connection& db, const QString& id)
{
    CachedStatement statement = db.cached(QStringLiteral("SELECT ") + kPairedDeviceColumns
                                          + QStringLiteral(" FROM music_index_paired_devices WHERE device_id = ?"));
    statement->bindAll(id);
    if (!statement->step())
        return std::nullopt;
    return rowOf(*statement);
}

void MusicIndexPairedDeviceStore::upsert(const MusicIndexPairedDevice& device)
{
    storeSecret(device.deviceId, device.sharedSecret);
    upsertRow(device);
}

void MusicIndexPairedDeviceStore::storeSecret(const QString& deviceId, const QByteArray& secret)
{
    m_secrets->store(deviceId, secret);
}

void MusicIndexPairedDeviceStore::restoreSecret(const QString& deviceId, const std::optional<QByteArray>& previous)
{
    // An empty previous value counts as none because device(id) reports a missing item as empty
    // bytes; storing those would leave an item where there was none.
    if (previous && !previous->isEmpty())
        m_secrets->store(deviceId, *previous);
    else
        m_secrets->remove(deviceId);
}

void MusicIndexPairedDeviceStore::upsertRow(const MusicIndexPairedDevice& device)
{
    m_db->dbWriter->write([&](Connection& db) {
        // The update comes first because replacing the row would delete it and set off the
        // schema's cascades. Emptying the column here also takes a device that pairs again off the
        // legacyPairings list. Both statements share one write, so the count of updated rows still
        // holds when the insert runs.
        const qint64 updated = db.run(QStringLiteral("UPDATE music_index_paired_devices SET device_name = ?, platform = ?,"
                                                     " shared_secret = x'', paired_at = ? WHERE device_id = ?"),
                                      device.deviceName, device.platform, RecordRow::dateValue(device.pairedAt), device.deviceId);
        if (updated == 0)
            db.run(QStringLiteral("INSERT INTO music_index_paired_devices (device_id, device_name, platform, shared_secret, paired_at)"
                                  " VALUES (?, ?, ?, x'', ?)"),
                   device.deviceId, device.deviceName, device.platform, RecordRow::dateValue(device.pairedAt));
    });
}

void MusicIndexPairedDeviceStore::revoke(const QString& deviceId)
{
    // The row goes first: if the store then fails, what remains is a secret that no lookup
    // returns, not a listed device without one.
    m_db->dbWriter->write([&](Connection& db) {
        db.run(QStringLiteral("DELETE FROM music_index_paired_devices WHERE device_id = ?"), deviceId);
    });
    m_secrets->remove(deviceId);
}

int MusicIndexPairedDeviceStore::revokeAll()
{
    const qint64 removed = m_db->dbWriter->write(
        [](Connection& db) { return db.run(QStringLiteral("DELETE FROM music_index_paired_devices")); });
    // Runs even when no row was deleted, so items left without a row go too.
    m_secrets->removeAll();
    return int(removed);
}

} // namespace kavro
