/*
 * Works out how many bytes of audio a device may hold, and converts the storage report and the cap
 * to and from JSON. Sums and differences stop at the ends of the 64-bit range instead of wrapping.
 * The constructors raise negative counts to 0, but fromJson assigns the fields afterwards and
 * keeps what the message said, so later arithmetic has to accept either sign. Failed file and
 * volume queries yield nullopt, except in fileSize, which yields 0.
 */
#include "LibraryCore/Sync/DeviceLibraryStorage.h"

#include <limits>
#include <sys/stat.h>
#include <QFile>
#include <QStorageInfo>

#include "LibraryCore/Model/RecordJson.h"

namespace kavro {

namespace {

qint64 notNegative(qint64 value) noexcept { return value < 0 ? 0 : value; }

// a - b, limited to 0 and above and to the 64-bit range, whatever the signs.
qint64 differenceAtLeastZero(qint64 a, qint64 b) noexcept
{
    qint64 difference = 0;
    // Overflow needs operands of opposite sign. With b negative the true result lies above the
    // range, so the maximum stands in; otherwise it lies below and 0 is right. Without overflow, 5
    // - 8 = -3 also becomes 0.
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? std::numeric_limits<qint64>::max() : 0;
    return notNegative(difference);
}

qint64 requiredInt64(const QJsonObject& object, QStringView key)
{
    return RecordJson::asInt64(RecordJson::required(object, key), key);
}

} // namespace

DeviceLibraryStorageReport::DeviceLibraryStorageReport(qint64 freeBytes, qint64 usedDeviceLibraryBytes)
    : freeBytes(notNegative(freeBytes)), usedDeviceLibraryBytes(notNegative(usedDeviceLibraryBytes))
{
}

QJsonObject DeviceLibraryStorageReport::toJson() const
{
    return {{QStringLiteral("freeBytes"), freeBytes}, {QStringLiteral("usedDeviceLibraryBytes"), usedDeviceLibraryBytes}};
}

DeviceLibraryStorageReport DeviceLibraryStorageReport::fromJson(const QJsonObject& object)
{
    // The zeros only satisfy the constructor. Assigning the fields directly goes past its clamp,
    // so a decoded -5 stays -5.
    DeviceLibraryStorageReport report(0, 0);
    report.freeBytes = requiredInt64(object, u"freeBytes");
    report.usedDeviceLibraryBytes = requiredInt64(object, u"usedDeviceLibraryBytes");
    return report;
}

// Inside the parentheses each name means the parameter, outside them the member.
DeviceLibraryStorageCap::DeviceLibraryStorageCap(qint64 effectiveMaxBytes, qint64 assignedBytes, qint64 usedOnDeviceBytes,
                                                 qint64 reportedFreeBytes)
    : effectiveMaxBytes(notNegative(effectiveMaxBytes)),
      assignedBytes(notNegative(assignedBytes)),
      usedOnDeviceBytes(notNegative(usedOnDeviceBytes)),
      reportedFreeBytes(notNegative(reportedFreeBytes))
{
}

qint64 DeviceLibraryStorageCap::remainingBytes() const noexcept
{
    // Counts what the device holds, not what is assigned: a cap of 100 with 130 on the device
    // leaves 0.
    return differenceAtLeastZero(effectiveMaxBytes, usedOnDeviceBytes);
}

QJsonObject DeviceLibraryStorageCap::toJson() const
{
    return {
        {QStringLiteral("effectiveMaxBytes"), effectiveMaxBytes},
        {QStringLiteral("assignedBytes"), assignedBytes},
        {QStringLiteral("usedOnDeviceBytes"), usedOnDeviceBytes},
        {QStringLiteral("reportedFreeBytes"), reportedFreeBytes},
    };
}

DeviceLibraryStorageCap DeviceLibraryStorageCap::fromJson(const QJsonObject& object)
{
    DeviceLibraryStorageCap cap(0, 0, 0, 0);
    cap.effectiveMaxBytes = requiredInt64(object, u"effectiveMaxBytes");
    cap.assignedBytes = requiredInt64(object, u"assignedBytes");
    cap.usedOnDeviceBytes = requiredInt64(object, u"usedOnDeviceBytes");
    cap.reportedFreeBytes = requiredInt64(object, u"reportedFreeBytes");
    return cap;
}

namespace DeviceLibraryStoragePolicy {

std::optional<qint64> effectiveMaxBytes(std::optional<qint64> userMax, std::optional<qint64> reportedFreeBytes,
                                        qint64 usedOnDeviceBytes)
{
    if (!reportedFreeBytes)
        return userMax;
    qint64 held = 0;
    if (__builtin_add_overflow(std::max<qint64>(*reportedFreeBytes, 0), std::max<qint64>(usedOnDeviceBytes, 0), &held))
        held = std::numeric_limits<qint64>::max();
    // With 1,000,000,000 bytes free and 200,000,000 held, 1,200,000,000 - 536,870,912 leaves
    // 663,129,088. A user cap of 500,000,000 is then the smaller and wins; one of 900,000,000
    // gives way to the usable room.
    const qint64 usable = differenceAtLeastZero(held, freeSpaceBufferBytes);
    if (!userMax)
        return usable;
    return std::min(*userMax, usable);
}

std::optional<qint64> volumeFreeBytes(const QString& path)
{
    // What this user may write: the blocks kept for the superuser are free to no one else.
    const QStorageInfo volume(path);
    if (!volume.isValid() || !volume.isReady() || volume.bytesAvailable() < 0)
        return std::nullopt;
    return volume.bytesAvailable();
}

std::optional<qint64> existingFileSize(const QString& path)
{
    // One stat call: sizes are summed over a device's thousands of files on every refresh and sync.
    struct stat info {};
    // The mode and size are read only after stat succeeds. stat follows symbolic links, so a link
    // to a regular file gives the target's size, while a directory gives nullopt.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return notNegative(qint64(info.st_size));
}

// A missing file and an empty one both give 0; existingFileSize() tells them apart.
qint64 fileSize(const QString& path)
{
    return existingFileSize(path).value_or(0);
}

} // namespace DeviceLibraryStoragePolicy

} // namespace kavro
