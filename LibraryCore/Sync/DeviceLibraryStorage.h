// How much device-library audio a device may keep: the storage report a phone sends with each
// sync, the cap the hub answers with, the Mac-side storage and shelf sync summaries, and the
// stateless policy that computes the cap. Plain values and pure functions (the two file-system
// queries aside); any thread.
#pragma once

#include <optional>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace kavro {

// Sent by the phone as the sync request's "storageReport". Made values are never negative; decoded
// ones are taken as they are.
struct DeviceLibraryStorageReport {
    DeviceLibraryStorageReport(qint64 freeBytes, qint64 usedDeviceLibraryBytes);

    qint64 freeBytes = 0;              // free bytes of the volume holding the device-library audio
    qint64 usedDeviceLibraryBytes = 0; // bytes of device-library audio stored

    friend bool operator==(const DeviceLibraryStorageReport&, const DeviceLibraryStorageReport&) = default;

    // Exactly the keys "freeBytes" and "usedDeviceLibraryBytes", both required when decoding; other
    // keys are ignored. fromJson throws JsonDecodingError.
    QJsonObject toJson() const;
    static DeviceLibraryStorageReport fromJson(const QJsonObject& object);
};

// Sent by the hub as the sync response's "storageCap".
struct DeviceLibraryStorageCap {
    DeviceLibraryStorageCap(qint64 effectiveMaxBytes, qint64 assignedBytes, qint64 usedOnDeviceBytes, qint64 reportedFreeBytes);

    qint64 effectiveMaxBytes = 0; // how much device-library audio the device may keep
    qint64 assignedBytes = 0;     // estimated size of everything assigned
    qint64 usedOnDeviceBytes = 0; // as last reported
    qint64 reportedFreeBytes = 0; // as last reported

    // The cap less what the device holds, never below 0.
    qint64 remainingBytes() const noexcept;

    friend bool operator==(const DeviceLibraryStorageCap&, const DeviceLibraryStorageCap&) = default;

    // Exactly the four field names as keys, all required when decoding.
    QJsonObject toJson() const;
    static DeviceLibraryStorageCap fromJson(const QJsonObject& object);
};

// The storage of one device as its shelf shows it.
struct DeviceLibraryStorageStatus {
    qint64 assignedBytes = 0;
    qint64 usedOnDeviceBytes = 0; // 0 when nothing was reported
    std::optional<qint64> reportedFreeBytes;
    std::optional<qint64> userMaxBytes;
    std::optional<qint64> effectiveMaxBytes;

    bool isOverCap() const noexcept { return effectiveMaxBytes && *effectiveMaxBytes < assignedBytes; }

    friend bool operator==(const DeviceLibraryStorageStatus&, const DeviceLibraryStorageStatus&) = default;
};

// Whether a device's shelf is synced, and whether a changed playlist waits for review.
struct DeviceLibraryShelfSyncStatus {
    std::optional<QDateTime> lastSyncAt; // absent: never completed a sync
    int assignmentCount = 0;
    int resolvedTrackCount = 0;
    bool hasPlaylistReview = false;

    // Something is on the shelf and the device never synced.
    bool needsFirstSync() const noexcept { return resolvedTrackCount >= 1 && !lastSyncAt; }

    friend bool operator==(const DeviceLibraryShelfSyncStatus&, const DeviceLibraryShelfSyncStatus&) = default;
};

namespace DeviceLibraryStoragePolicy {

// Always left free on the device's volume: 512 MiB.
inline constexpr qint64 freeSpaceBufferBytes = 536870912;

// The smaller of the user's cap and the room the device-library audio may take: the reported free
// space plus what that audio already holds (the free space does not count it), less the buffer,
// never below 0. Either alone when the other is absent; none when both are.
std::optional<qint64> effectiveMaxBytes(std::optional<qint64> userMax, std::optional<qint64> reportedFreeBytes,
                                        qint64 usedOnDeviceBytes = 0);

// Free bytes of the volume holding the path; none when it cannot be queried.
std::optional<qint64> volumeFreeBytes(const QString& path);

// The size of the regular file at the path; none when there is none or it cannot be read.
std::optional<qint64> existingFileSize(const QString& path);
// The same, 0 when there is none.
qint64 fileSize(const QString& path);

} // namespace DeviceLibraryStoragePolicy

} // namespace kavro
