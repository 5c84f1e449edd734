// The sidebar device rows' status cache (fresh for 5 s, one computation per device at a time and
// another after it when it was marked stale meanwhile, the revision bumped only by a real change)
// and the reset of the metadata patch-run state.
#include "KavroApp/Model/LibraryModel.h"

#include "LibraryCore/Sync/DeviceLibraryStore.h"

#include <QPointer>

namespace kavro {

// A reader set here stands in for the store read in refreshSidebarShelfSyncStatus, and setting an
// empty one brings the store read back. It is called on the status pool's thread, so it must not
// touch the model.
void LibraryModel::setDeviceShelfStatusReader(DeviceShelfStatusReader reader) { m_deviceShelfStatusReader = std::move(reader); }

std::optional<DeviceLibraryShelfSyncStatus> LibraryModel::sidebarShelfSyncStatus(const QString& deviceId)
{
    const auto entry = deviceLibrarySidebarStatusCache.constFind(deviceId);
    const double now = m_scheduler.clock().monotonicSeconds();
    // An entry marked stale carries a time of minus infinity, so its age is infinite and passes
    // this test too. The refresh only queues work and leaves the cache alone, so the iterator
    // found above still holds for the return below.
    if (entry == deviceLibrarySidebarStatusCache.cend() || now - entry->at >= kSidebarShelfStatusFreshSeconds)
        refreshSidebarShelfSyncStatus(deviceId);
    // The stale or missing value still answers at once.
    return entry == deviceLibrarySidebarStatusCache.cend() ? std::nullopt : entry->status;
}

void LibraryModel::refreshSidebarShelfSyncStatus(const QString& deviceId)
{
    if (deviceLibrarySidebarStatusRefreshing.contains(deviceId))
        return;
    deviceLibrarySidebarStatusRefreshing.insert(deviceId);
    if (m_deviceStatusPool.objectName().isEmpty()) {
        m_deviceStatusPool.setObjectName(QStringLiteral("kavro.deviceShelfStatus"));
        m_deviceStatusPool.setMaxThreadCount(1);
        m_deviceStatusPool.setThreadPriority(QThread::LowPriority);
    }
    // The reader is picked on the caller's thread and takes its own shared pointer to the
    // database, which therefore outlives the read even if the model lets go of it. With neither a
    // reader nor a database, the result is no status.
    DeviceShelfStatusReader reader = m_deviceShelfStatusReader;
    if (!reader)
        if (const std::shared_ptr<LibraryDatabase> database = db())
            reader = [database](const QString& id) -> std::optional<DeviceLibraryShelfSyncStatus> {
                return DeviceLibraryStore(database).shelfSyncStatus(id);
            };
    const QPointer<LibraryModel> self(this);
    Scheduler& scheduler = m_scheduler;
    m_deviceStatusPool.start([self, reader, deviceId, &scheduler] {
        std::optional<DeviceLibraryShelfSyncStatus> status;
        try {
            if (reader)
                status = reader(deviceId);
        } catch (const std::exception&) {
            status.reset(); // a failed read shows as no status
        }
        scheduler.post(
            [self, deviceId, status] {
                if (!self)
                    return;
                self->deviceLibrarySidebarStatusRefreshing.remove(deviceId);
                // The id has to leave the refreshing set first, or this second call would return
                // at its guard. The status just read is dropped, and the cache keeps its old value
                // until the next one lands.
                if (self->m_deviceSidebarStatusReadAgain.remove(deviceId)) {
                    self->refreshSidebarShelfSyncStatus(deviceId);
                    return;
                }
                const auto previous = self->deviceLibrarySidebarStatusCache.constFind(deviceId);
                // This is compared before the insert below replaces the old value. A device with
                // no entry yet counts as changed, even when the read gave no status.
                const bool changed =
                    previous == self->deviceLibrarySidebarStatusCache.cend() || previous->status != status;
                self->deviceLibrarySidebarStatusCache.insert(deviceId, {status, self->m_scheduler.clock().monotonicSeconds()});
                if (changed)
                    self->setDeviceLibrarySidebarRevision(self->deviceLibrarySidebarRevision() + 1);
            },
            0, self.data());
    });
}

void LibraryModel::resetMetadataPatchRunState(bool freshDatabase)
{
    setMetadataFindings({});
    setMetadataLastActionMessage(std::nullopt);
    setApplyingMetadataPatchTrackIds({});
    setMetadataPatchApplySucceededTrackIds({});
    setMetadataPatchApplyFailedTrackIds({});
    setMetadataPatchEmbeddedWriteFailedTrackIds({});
    setMetadataPatchFileTagsWrittenTrackIds({});
    setMetadataPatchEmbeddedWriteRetryItems({});
    setMetadataPatchApplyLastErrorMessage(std::nullopt);
    setMetadataSequentialSuggestedFixRunning(false);
    setMetadataSequentialPatchQueuedTrackIds({});
    setMetadataSequentialPatchActiveTrackId(std::nullopt);
    setMetadataScanning(false);
    setMetadataQuietPatchRescanRunning(false);
    // The analyze count survives a plain reset and is cleared only when the caller says the
    // database is fresh.
    if (freshDatabase)
        setMetadataLastUserAnalyzeTrackCount(std::nullopt);
}

} // namespace kavro
