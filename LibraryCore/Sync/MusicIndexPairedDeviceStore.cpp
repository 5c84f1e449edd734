#include "LibraryCore/Sync/MusicIndexPairedDeviceStore.h"

#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/RecordRow.h"

namespace kavro {

MusicIndexPairedDeviceStore::MusicIndexPairedDeviceStore(std::shared_ptr<LibraryDatabase> db) : m_db(std::move(db)) {}

std::optional<MusicIndexPairedDevice> MusicIndexPairedDeviceStore::device(const QString& id) const
{
    return m_db->dbWriter->read([&](Connection& db) { return device(db, id); });
}

std::optional<MusicIndexPairedDevice> MusicIndexPairedDeviceStore::device(Connection& db, const QString& id)
{
    CachedStatement statement = db.cached(QStringLiteral(
        "SELECT device_id, device_name, platform, paired_at FROM music_index_paired_devices WHERE device_id = ?"));
    statement->bindAll(id);
    if (!statement->step())
        return std::nullopt;
    return MusicIndexPairedDevice{
        .deviceId = RecordRow::text(*statement, "device_id"),
        .deviceName = RecordRow::text(*statement, "device_name"),
        .platform = RecordRow::text(*statement, "platform"),
        .pairedAt = RecordRow::date(*statement, "paired_at"),
    };
}

} // namespace kavro
