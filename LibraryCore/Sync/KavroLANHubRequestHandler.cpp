#include "LibraryCore/Sync/KavroLANHubRequestHandler.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Indexing/LibraryFileContainment.h"
#include "LibraryCore/Model/RecordJson.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/Clock.h"
#include "LibraryCore/Support/DateText.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Sync/DeviceLibraryBlobWire.h"
#include "LibraryCore/Sync/DeviceLibraryError.h"
#include "LibraryCore/Sync/DeviceLibraryMusicIndexExporter.h"
#include "LibraryCore/Sync/DeviceLibraryStore.h"
#include "LibraryCore/Sync/HubFileLooks.h"
#include "LibraryCore/Sync/LANFramedTransport.h"
#include "LibraryCore/Sync/LANHubError.h"
#include "LibraryCore/Sync/MusicIndexChangeLog.h"

namespace kavro {

namespace {

[[noreturn]] void refuse(LANHubError::Kind kind)
{
    throw LANHubError(kind);
}

// Every write moves a file's status-change time to its folder's clock (a little behind it: the
// kernel stamps from a clock that ticks coarsely), and a folder may keep whole seconds only. So a
// file whose status changed in the second its stat was taken, or just before, may be written again
// in that second and keep the same stamp; one whose change is seconds older cannot. The status
// time, not the modification time, since tools set the latter back and forth at will.
constexpr qint64 kStampClockSlackMs = 100;
// FAT keeps two-second times, and a folder of whole seconds may too: for those a change within
// this many seconds before the clock's second is unsettled too. A local disk of fine times keeps
// the one second: a file written just before a sync is not fetched twice.
constexpr qint64 kWideStampSpanSeconds = 2;

// FAT keeps two-second times by this computer's clock.
bool folderTimesAreCoarse(qint64 fileSystemType)
{
    return fileSystemType == MSDOS_SUPER_MAGIC || fileSystemType == EXFAT_SUPER_MAGIC;
}

// A folder on a disk of this computer stamps by this computer's clock. Any other (NFS, SMB, sshfs
// and other FUSE folders, 9p, an overlay over one of them, a kind not known here) may stamp by
// another computer's, which may run any way off this one's: a stamp there is judged by the time it
// was seen unchanged (KavroLANHubRequestHandler::stampStillUnsettled).
bool folderStampsByAnotherClock(qint64 fileSystemType)
{
    constexpr qint64 kZfs = 0x2fc12fc1, kJfs = 0x3153464a, kHfsPlus = 0x482b, kNtfs3 = 0x7366746e, kBcachefs = 0xca451a4e;
    switch (fileSystemType) {
    case EXT4_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case NILFS_SUPER_MAGIC:
    case REISERFS_SUPER_MAGIC:
    case SQUASHFS_MAGIC:
    case ISOFS_SUPER_MAGIC:
    case UDF_SUPER_MAGIC:
    case EROFS_SUPER_MAGIC_V1:
    case kZfs:
    case kJfs:
    case kHfsPlus:
    case kNtfs3:
    case kBcachefs:
        return false;
    default:
        return !folderTimesAreCoarse(fileSystemType);
    }
}

qint64 fileSystemTypeOfDescriptor(int descriptor)
{
    struct statfs info {};
    return ::fstatfs(descriptor, &info) == 0 ? qint64(info.f_type) : 0;
}

// A status time of no fraction comes from a folder that keeps whole seconds (ext4 of small inodes,
// HFS+, many NAS folders): a kernel's own stamp almost never falls on the second.
bool stampSpanWide(const struct stat& info, qint64 fileSystemType)
{
    return info.st_ctim.tv_nsec == 0 || folderTimesAreCoarse(fileSystemType) || folderStampsByAnotherClock(fileSystemType);
}

qint64 statusChangedNs(const struct stat& info)
{
    return qint64(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
}

qint64 steadyNs(double monotonicSeconds)
{
    return std::llround(monotonicSeconds * 1e9);
}

// The end of the span of a stamp by another computer's clock: a second for a time of some fraction,
// two (FAT's, as a share of one may keep) for a time on the second.
qint64 stampSpanEndNs(qint64 changedNs)
{
    constexpr qint64 second = 1'000'000'000;
    const qint64 span = changedNs % second == 0 ? 2 * second : second;
    const qint64 into = ((changedNs % span) + span) % span;
    return changedNs - into + span;
}

bool stampUnsettled(const struct stat& info, qint64 statTakenAfterMs, bool wide)
{
    return qint64(info.st_ctim.tv_sec) >= (statTakenAfterMs - kStampClockSlackMs) / 1000 - (wide ? kWideStampSpanSeconds : 0);
}

qint64 systemClockMs()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// A folder's clock moves as this one's, however far off: it had reached a stamp's span when the
// stamp was first seen, so a stamp seen unchanged longer than its span before (a second; two for
// FAT's times) was left by a write in a span the folder has left, and no later write can keep it.
double stampSettledAfterSeconds(bool wide)
{
    return (wide ? 2.0 : 1.0) + kStampClockSlackMs / 1000.0;
}
// Stamps in the clock's second or ahead of it, remembered at most so many (a folder far ahead keeps
// every file written lately there).
constexpr qsizetype kMaximumUnsettledStamps = 65536;
constexpr qsizetype kMaximumStampsSeen = 1 << 18;
constexpr qint64 kUnsettledPartBytes = 1024 * 1024;

// A refusal's wire text names the hub as a phone sees it; this computer shows it as its own.
QString forThisComputer(QString message)
{
    message.replace(QStringLiteral("the Mac hub"), QStringLiteral("this computer"));
    message.replace(QStringLiteral("the Mac"), QStringLiteral("this computer"));
    return message;
}

// The storage cap of a device-library reply; none when neither a free space nor a user maximum is known.
std::optional<DeviceLibraryStorageCap> storageCapOf(const std::optional<DeviceLibrarySettings>& settings,
                                                    const std::optional<DeviceLibraryStorageReport>& report, qint64 assignedBytes)
{
    const std::optional<qint64> free = settings && settings->reportedFreeBytes ? settings->reportedFreeBytes
        : report                                                              ? std::optional(report->freeBytes)
                                                                              : std::nullopt;
    const std::optional<qint64> userMax = settings ? settings->maxBytes : std::nullopt;
    const qint64 used = settings && settings->usedOnDeviceBytes ? *settings->usedOnDeviceBytes
        : report                                                 ? report->usedDeviceLibraryBytes
                                                                 : 0;
    // The free space leaves out what the device library already holds: the cap counts it once.
    const std::optional<qint64> effective = DeviceLibraryStoragePolicy::effectiveMaxBytes(userMax, free, used);
    if (!effective)
        return std::nullopt;
    const auto atLeastZero = [](qint64 value) { return std::max<qint64>(value, 0); };
    return DeviceLibraryStorageCap(atLeastZero(*effective), atLeastZero(assignedBytes), atLeastZero(used),
                                   atLeastZero(free.value_or(0)));
}

// The SHA-256 in hex of the file's bytes [offset, offset + count), read from its descriptor a
// MiB at a time (answered after each read); empty when they cannot all be read.
// What the phone keeps of a file: its size and time (the mark), and what every write changes (the version).
DeviceLibraryFileMark markOf(const struct stat& info)
{
    return {qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000};
}

QString versionText(const struct stat& info)
{
    return DeviceLibraryFileMark::versionText(info.st_ino, qint64(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec);
}

QString heldBytesHash(int descriptor, qint64 offset, qint64 count, const std::function<void()>& answered,
                      const std::function<bool()>& overBudget = {}, const std::function<void()>& beforeRead = {},
                      qint64 readBytes = 64 * 1024)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Short reads: each must answer within the look's patience, which is a fraction of a second while
    // another request waits its turn, or the disk counts as not answering for every song on it, where
    // sending them (in reads outside the look) would work.
    QByteArray buffer(qsizetype(readBytes), Qt::Uninitialized);
    while (count > 0) {
        if (overBudget && overBudget())
            return {}; // not proven in time
        if (beforeRead)
            beforeRead();

        const ssize_t n = ::pread(descriptor, buffer.data(), size_t(std::min<qint64>(count, buffer.size())), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        hash.addData(QByteArrayView(buffer.constData(), n));
        offset += n;
        count -= n;
        if (answered)
            answered();
    }
    return QString::fromLatin1(hash.result().toHex());
}

// The descriptor becomes one that reads past this computer's caches (O_DIRECT, opened anew so
// that a folder made of other folders opens theirs so too): true. Where the folder reads no such
// way, the pages kept here are dropped instead.
bool sendFromTheFolderItself(int& descriptor, const struct stat& info)
{
    const int direct = ::open(QByteArray("/proc/self/fd/" + QByteArray::number(descriptor)).constData(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    struct stat reopened {};
    char byte = 0;
    // A read of one byte off any alignment: a folder that reads directly only in whole blocks refuses it.
    const bool reads = direct >= 0 && ::fstat(direct, &reopened) == 0 && reopened.st_dev == info.st_dev && reopened.st_ino == info.st_ino
                       && (info.st_size < 2 || ::pread(direct, &byte, 1, 1) == 1);
    if (reads) {
        ::close(descriptor);
        descriptor = direct;
        return true;
    }
    if (direct >= 0)
        ::close(direct);
    (void)::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
    return false;
}

} // namespace

KavroLANHubRequestHandler::KavroLANHubRequestHandler(QString hubDeviceId, const Clock& clock, int fileLookPatienceMs,
                                                     HubFileLooks::BeforeLook beforeFileLook, HubFileLooks::DiskOf diskOf,
                                                     int fileLookBudgetMs, HubFileLooks::BeforeLook beforeFileRead,
                                                     std::function<qint64()> stampClockMs, int keptProofBudgetMs,
                                                     std::function<qint64(int descriptor)> fileSystemTypeOf)
    : m_hubDeviceId(std::move(hubDeviceId))
    , m_clock(clock)
    , m_fileLooks(fileLookPatienceMs, std::move(beforeFileLook), std::move(diskOf), fileLookBudgetMs, beforeFileRead)
    , m_beforeFileRead(std::move(beforeFileRead))
    , m_stampClockMs(stampClockMs ? std::move(stampClockMs) : std::function<qint64()>(systemClockMs))
    , m_keptProofBudgetMs(keptProofBudgetMs)
    , m_fileSystemTypeOf(fileSystemTypeOf ? std::move(fileSystemTypeOf) : std::function<qint64(int)>(fileSystemTypeOfDescriptor))
{
}

qint64 KavroLANHubRequestHandler::sawStamp(quint64 device, quint64 inode, qint64 changedNs, const DeviceLibraryFileMark& mark,
                                          qint64 seenByNs)
{
    const std::pair key(device, inode);
    const auto seen = m_stampsSeen.find(key);
    if (seen != m_stampsSeen.end() && seen->changedNs == changedNs && seen->mark == mark)
        return seen->seenByNs;
    // A folder far behind keeps every file of its newest second unsettled: their sightings are
    // remembered up to a large library's files, then begun again.
    if (seen == m_stampsSeen.end() && m_stampsSeen.size() >= kMaximumStampsSeen)
        m_stampsSeen.clear();
    m_stampsSeen.insert(key, StampSeen{changedNs, mark, seenByNs});
    return seenByNs;
}

void KavroLANHubRequestHandler::sawFolderStamps(const QHash<qint64, DeviceLibraryFileStamp>& stamps, qint64 seenByNs)
{
    for (const DeviceLibraryFileStamp& stamp : stamps)
        if (stamp.device != 0)
            sawStamp(stamp.device, stamp.inode, stamp.statusChangedNs, stamp.mark, seenByNs);
}

bool KavroLANHubRequestHandler::stampStillUnsettled(const QString& path, const QString& version, const StampSighting& sighting)
{
    if (sighting.byAnotherClock) {
        // That computer's clock had reached the stamp when it was first seen, and has run on since as
        // this one's does: once it is past the stamp's span no later write keeps the stamp. No stamp
        // of other files says how far off that clock is: one set back, a file dated ahead, or a pool
        // of shares on several clocks would each make it seem further on than it is.
        const qint64 firstSeenNs = sawStamp(sighting.device, sighting.inode, sighting.changedNs, sighting.mark, steadyNs(sighting.lookedBy));
        return steadyNs(sighting.lookedFrom) - firstSeenNs < stampSpanEndNs(sighting.changedNs) - sighting.changedNs + kStampClockSlackMs * 1'000'000;
    }
    const bool inClockSecond = sighting.inClockSecond;
    const bool wide = sighting.wide;
    if (!inClockSecond) {
        m_unsettledStamps.remove(path);
        return false;
    }
    const double now = m_clock.monotonicSeconds();
    const auto seen = m_unsettledStamps.find(path);
    if (seen != m_unsettledStamps.end() && seen->version == version)
        return now - seen->firstSeen < stampSettledAfterSeconds(wide);
    if (seen == m_unsettledStamps.end() && m_unsettledStamps.size() >= kMaximumUnsettledStamps)
        m_unsettledStamps.clear();
    m_unsettledStamps.insert(path, SeenStamp{version, now});
    return true;
}

KavroLANHubOutcome KavroLANHubRequestHandler::processIncoming(const QByteArray& payload, const KavroLANHubSnapshot& hub)
{
    KavroLANHubOutcome outcome;
    m_proven.reset();
    bool proveReply = false;
    bool fileAsked = false;
    try {
        const QJsonObject object = RecordJson::topLevelObject(payload);
        std::optional<LANPairRequest> pair;
        try {
            pair = LANPairRequest::fromJson(object);
        } catch (const JsonDecodingError&) {
        }
        if (pair) {
            outcome.replyFrame = LANFramedTransport::frame(completePairing(*pair, hub, outcome).jsonBytes());
            return outcome;
        }
        // A request that names itself a blob request is read as one only: what is wrong with it is
        // its own, not a sync request's missing key.
        std::optional<DeviceLibraryBlobRequest> blob;
        if (object.value(u"messageType").toString() == DeviceLibraryBlobRequest::messageType) {
            try {
                blob = DeviceLibraryBlobRequest::fromJson(object);
            } catch (const JsonDecodingError& error) {
                throw JsonDecodingError(QStringLiteral("A request for a track’s audio could not be read (%1).")
                                            .arg(QString::fromUtf8(error.what()).replace(QStringLiteral("Key "), QString())));
            }
        }
        if (blob) {
            fileAsked = true;
            proveReply = blob->proveReply;
            outcome.replyFrame = handleBlobRequest(*blob, hub, outcome);
        } else {
            const MusicIndexSyncRequest sync = MusicIndexSyncRequest::fromJson(object);
            proveReply = sync.proveReply;
            outcome.replyFrame = provenFrame(sync.replyPartBytes && sync.scope == MusicIndexSyncScope::deviceLibrary
                                                 ? handleSyncPart(sync, hub, outcome)
                                                 : handleSync(sync, hub, outcome).jsonBytes(),
                                             proveReply);
        }
        // Served: this proof is spent. A refused request's proof stays good for its retry.
        if (m_proven) {
            m_replays.record(m_proven->deviceId, m_proven->proof, m_proven->requestTime);
            outcome.provenDevice = m_proven->deviceId;
        }
    } catch (const std::exception& error) {
        const QString message = LibraryErrorDescription::userMessage(error);
        outcome.errorMessage = message;
        outcome.replyFrame = provenFrame(LANWireErrorResponse(message).jsonBytes(), proveReply);
        outcome.file.reset();
        outcome.status.reset();
        // A song taken off the device or out of the library while the device synced is no failure:
        // the device names it as taken off, and this computer has nothing to say of it.
        const auto* device = dynamic_cast<const DeviceLibraryError*>(&error);
        const bool takenOff = fileAsked && device && device->kind() == DeviceLibraryError::Kind::assignmentNotFound;
        if (m_proven) {
            outcome.provenDevice = m_proven->deviceId;
            if (!outcome.localError && !takenOff)
                outcome.localError = QStringLiteral("A sync with %1 failed: %2").arg(m_provenName, forThisComputer(message));
        }
    }
    return outcome;
}

QByteArray KavroLANHubRequestHandler::provenFrame(const QByteArray& body, bool proveReply) const
{
    // Only a proven request's reply can be proven: the hub holds no secret for any other.
    if (!proveReply || !m_proven)
        return LANFramedTransport::frame(body);
    return LANFramedTransport::frame(body + LANReplyProof::make(m_proven->secret, m_proven->proof, body));
}

LANPairResponse KavroLANHubRequestHandler::completePairing(const LANPairRequest& request, const KavroLANHubSnapshot& hub,
                                                           KavroLANHubOutcome& outcome)
{
    const QDateTime now = m_clock.now();
    if (!hub.expectedPairingCode || !hub.pairingOffer || hub.pairingOffer->isExpired(now))
        refuse(LANHubError::Kind::invalidPairingCode);
    if (request.code != *hub.expectedPairingCode) {
        outcome.pairing = KavroLANHubOutcome::Pairing::wrongCode;
        outcome.checkedOffer = hub.pairingOffer;
        outcome.localError = QStringLiteral("%1 sent a pairing code other than the one on show.").arg(request.deviceName.left(64));
        refuse(LANHubError::Kind::invalidPairingCode);
    }
    // The id becomes a primary key and a keyring account: only the canonical form is taken.
    if (!KavroLANPairing::isDeviceId(request.deviceId) || request.deviceName.size() > KavroLANPairing::maxIdentityTextLength
        || request.platform.size() > KavroLANPairing::maxIdentityTextLength)
        refuse(LANHubError::Kind::invalidDeviceIdentity);
    if (!hub.deviceStore || !hub.database)
        refuse(LANHubError::Kind::notAttached);
    // A pairing under the id of a device that holds a key here would take that device over: the
    // user forgets it first. A row without a key pairs nothing, so pairing again under it is fine.
    const bool paired = hub.database->dbWriter->read([&](Connection& db) { return MusicIndexPairedDeviceStore::device(db, request.deviceId).has_value(); });
    if (paired && secretOf(hub, request.deviceId)) {
        outcome.localError = QStringLiteral("%1 asked to pair under the id of a device already paired with this computer; it was refused.")
                                 .arg(request.deviceName.left(64));
        refuse(LANHubError::Kind::alreadyPaired);
    }
    const QByteArray secret = KavroLANPairing::makeSharedSecret();
    // The keyring first (a failure pairs nothing); the row once the phone has its reply.
    const auto previous = m_secrets.constFind(request.deviceId);
    outcome.previousSecret = previous == m_secrets.cend() ? std::nullopt : std::optional(*previous);
    hub.deviceStore->storeSecret(request.deviceId, secret);
    outcome.pendingPairing = MusicIndexPairedDevice{request.deviceId, request.deviceName, request.platform, secret, now};
    outcome.pairing = KavroLANHubOutcome::Pairing::paired;
    outcome.checkedOffer = hub.pairingOffer;
    outcome.status = QStringLiteral("Paired ") + request.deviceName;
    return LANPairResponse{m_hubDeviceId, hub.hubName, QString::fromLatin1(secret.toBase64())};
}

void KavroLANHubRequestHandler::takeSecrets(const QHash<QString, QByteArray>& secrets)
{
    for (const auto& [id, secret] : secrets.asKeyValueRange())
        if (!secret.isEmpty() || !m_secrets.contains(id))
            m_secrets.insert(id, secret);
}

KavroLANHubPairingKept KavroLANHubRequestHandler::keepPairing(const KavroLANHubOutcome& answered, const KavroLANHubSnapshot& hub)
{
    KavroLANHubPairingKept kept;
    if (!answered.pendingPairing || !hub.deviceStore)
        return kept;
    const MusicIndexPairedDevice& device = *answered.pendingPairing;
    try {
        hub.deviceStore->upsertRow(device);
        m_secrets.insert(device.deviceId, device.sharedSecret);
        kept.pairedDevices = hub.deviceStore->all();
    } catch (const std::exception& error) {
        kept.error = LibraryErrorDescription::userMessage(error);
    }
    return kept;
}

void KavroLANHubRequestHandler::dropPairing(const KavroLANHubOutcome& answered, const KavroLANHubSnapshot& hub)
{
    if (!answered.pendingPairing || !hub.deviceStore)
        return;
    try {
        hub.deviceStore->restoreSecret(answered.pendingPairing->deviceId, answered.previousSecret);
    } catch (const std::exception&) {
        // The item keeps a secret nobody holds: the device is paired by its row alone, and has none.
    }
}

std::optional<QByteArray> KavroLANHubRequestHandler::secretOf(const KavroLANHubSnapshot& hub, const QString& deviceId)
{
    if (const auto held = m_secrets.constFind(deviceId); held != m_secrets.cend() && !held->isEmpty())
        return *held;
    // Not read at the start (or locked then): look again, never asking the keyring to unlock.
    try {
        takeSecrets(hub.deviceStore->secrets(false));
    } catch (const std::exception&) {
    }
    const auto found = m_secrets.constFind(deviceId);
    return found == m_secrets.cend() ? std::nullopt : std::optional(*found);
}

void KavroLANHubRequestHandler::checkPairedDevice(const KavroLANHubSnapshot& hub, const QString& deviceId,
                                                  const std::optional<QString>& requestTime,
                                                  const std::optional<QString>& requestProof, qint64 target,
                                                  std::optional<qint64> partOffset)
{
    if (!KavroLANPairing::isDeviceId(deviceId))
        refuse(LANHubError::Kind::notPaired);
    const std::optional<MusicIndexPairedDevice> device =
        hub.database->dbWriter->read([&](Connection& db) { return MusicIndexPairedDeviceStore::device(db, deviceId); });
    if (!device || !requestTime || !requestProof)
        refuse(LANHubError::Kind::notPaired);
    const std::optional<QByteArray> secret = secretOf(hub, deviceId);
    if (secret && secret->isEmpty())
        refuse(LANHubError::Kind::keyringLocked);
    const QDateTime now = m_clock.now();
    switch (LANRequestProof::check(*requestProof, deviceId, *requestTime, target, secret.value_or(QByteArray()), now, partOffset)) {
    case LANRequestProof::Verdict::valid:
        break;
    case LANRequestProof::Verdict::outsideWindow:
        refuse(LANHubError::Kind::clockSkew);
    case LANRequestProof::Verdict::mismatch:
    case LANRequestProof::Verdict::invalidTime:
        refuse(LANHubError::Kind::notPaired);
    }
    if (m_replays.wasServed(deviceId, *requestProof, now))
        refuse(LANHubError::Kind::replayedRequest);
    m_proven = Proven{deviceId, *requestProof, *DateText::fromWholeSecondIso8601(*requestTime), *secret};
    m_provenName = device->deviceName;
}

MusicIndexSyncResponse KavroLANHubRequestHandler::handleSync(const MusicIndexSyncRequest& request, const KavroLANHubSnapshot& hub,
                                                             KavroLANHubOutcome& outcome)
{
    if (!hub.changeLog || !hub.deviceStore || !hub.database)
        refuse(LANHubError::Kind::notAttached);
    checkPairedDevice(hub, request.deviceId, request.requestTime, request.requestProof, request.cursor.changeId, request.replyOffset);
    if (request.scope == MusicIndexSyncScope::fullCorpus) {
        hub.changeLog->integratePeerChanges(request.outgoing, request.deviceId, maxStoredChangeBytesPerDevice);
        MusicIndexSyncResponse response;
        response.changes = hub.changeLog->changes(request.cursor, fullCorpusPageSize);
        response.cursor = response.changes.size() == fullCorpusPageSize ? MusicIndexCursor{response.changes.last().id}
                                                                          : hub.changeLog->maxCursor();
        outcome.status = QStringLiteral("Synced with %1 (+%2)").arg(request.deviceName).arg(response.changes.size());
        return response;
    }
    DeviceLibraryStore store(hub.database);
    if (request.storageReport)
        store.updateStorageReport(request.deviceId, *request.storageReport);
    const QSet<qint64> resolved = store.resolvedTrackIds(request.deviceId);
    if (m_stampsReadFrom.owner_before(hub.database) || hub.database.owner_before(m_stampsReadFrom) || m_stampsReadFrom.expired()) {
        // The stamps an earlier run of the hub took stand for files it cannot look at now.
        m_fileLooks.keep(DeviceLibraryMusicIndexExporter::keptFileStamps(hub.database));
        m_stampsReadFrom = hub.database;
    }
    // Read before the snapshot: a change between the two makes the next request's digest differ
    // from the one kept, never match a snapshot the device did not get.
    const DeviceLibraryMusicIndexExporter::SnapshotDigest digest = DeviceLibraryMusicIndexExporter::snapshotDigest(resolved, hub.database, &m_fileLooks);
    // Every stamp looked at is a sighting: a file asked for later with the same stamp is judged by it.
    sawFolderStamps(digest.fileStamps, steadyNs(m_clock.monotonicSeconds()));
    const QDateTime now = m_clock.now();
    MusicIndexSyncResponse response;
    qsizetype trackCount = digest.trackCount;
    const auto sent = m_sentSnapshots.constFind(request.deviceId);
    if (request.takesUnchanged && sent != m_sentSnapshots.cend() && sent->cursor == request.cursor.changeId && sent->digest == digest.digest) {
        response.cursor = request.cursor;
        response.unchanged = true;
    } else {
        response.changes = DeviceLibraryMusicIndexExporter::exportSnapshot(resolved, hub.database, &digest);
        response.cursor = MusicIndexCursor{std::max<qint64>(now.toMSecsSinceEpoch(), 0)};
        trackCount = response.changes.size();
        m_sentSnapshots.insert(request.deviceId, SentSnapshot{response.cursor.changeId, digest.digest});
    }
    const std::optional<DeviceLibrarySettings> settings = store.settings(request.deviceId);
    // The sizes of the same look at each file that made the digest.
    response.storageCap = storageCapOf(settings, request.storageReport, digest.fileBytes);
    response.uncheckedFiles = digest.uncheckedFiles;
    outcome.status = QStringLiteral("Device library → %1 (%2 tracks)").arg(request.deviceName).arg(trackCount);
    // A list in parts is a sync once the device says it has it all: the link may cut it first.
    if (!request.replyPartBytes)
        store.recordLastSync(request.deviceId, now);
    return response;
}

QByteArray KavroLANHubRequestHandler::handleSyncPart(const MusicIndexSyncRequest& request, const KavroLANHubSnapshot& hub,
                                                     KavroLANHubOutcome& outcome)
{
    const qint64 partBytes = std::clamp(*request.replyPartBytes, DeviceLibraryBlobWire::minPartBytes, DeviceLibraryBlobWire::maxPartBytes);
    if (request.listTaken) {
        if (!hub.deviceStore || !hub.database)
            refuse(LANHubError::Kind::notAttached);
        checkPairedDevice(hub, request.deviceId, request.requestTime, request.requestProof, request.cursor.changeId, request.replyOffset);
        const auto taken = m_heldReplies.constFind(request.deviceId);
        const bool same = taken != m_heldReplies.cend() && request.replyMark == taken->mark && request.replyOffset == taken->bytes.size();
        if (same)
            takeHeldList(request.deviceId, hub, outcome);
        // Nothing is made anew for it: a list no longer held was recorded, or never whole.
        return MusicIndexSyncReplyPart::encode({}, request.replyMark.value_or(QString()), 0, partBytes);
    }
    const auto held = m_heldReplies.constFind(request.deviceId);
    if (request.replyOffset && request.replyMark && held != m_heldReplies.cend() && held->mark == *request.replyMark) {
        if (!hub.deviceStore || !hub.database)
            refuse(LANHubError::Kind::notAttached);
        checkPairedDevice(hub, request.deviceId, request.requestTime, request.requestProof, request.cursor.changeId, request.replyOffset);
        return MusicIndexSyncReplyPart::encode(held->bytes, held->mark, *request.replyOffset, partBytes);
    }
    // Not (or no longer) held: the reply is made anew, and comes from its start under its own mark.
    const QByteArray reply = handleSync(request, hub, outcome).jsonBytes();
    const HeldReply& made = *m_heldReplies.insert(request.deviceId, HeldReply{reply, MusicIndexSyncReplyPart::newMark(), *outcome.status});
    outcome.status.reset();
    return MusicIndexSyncReplyPart::encode(made.bytes, made.mark, 0, partBytes);
}

void KavroLANHubRequestHandler::takeHeldList(const QString& deviceId, const KavroLANHubSnapshot& hub, KavroLANHubOutcome& outcome)
{
    const auto held = m_heldReplies.find(deviceId);
    if (held == m_heldReplies.end())
        return;
    const QString status = held->status;
    m_heldReplies.erase(held);
    DeviceLibraryStore(hub.database).recordLastSync(deviceId, m_clock.now());
    outcome.status = status;
}

QByteArray KavroLANHubRequestHandler::handleBlobRequest(const DeviceLibraryBlobRequest& request, const KavroLANHubSnapshot& hub,
                                                        KavroLANHubOutcome& outcome)
{
    if (!hub.deviceStore || !hub.database)
        refuse(LANHubError::Kind::notAttached);
    checkPairedDevice(hub, request.deviceId, request.requestTime, request.requestProof, request.macTrackId, request.offset);
    // Its list is whole by now: its sync is recorded, and the bytes held for its parts go.
    takeHeldList(request.deviceId, hub, outcome);
    // Only what the user put on the device leaves the computer.
    DeviceLibraryStore store(hub.database);
    outcome.fileRefused = true;
    if (!store.resolvesTrack(request.deviceId, request.macTrackId))
        throw DeviceLibraryError(DeviceLibraryError::Kind::assignmentNotFound);
    const Track track = LibraryRepository(hub.database).fetchTrack(request.macTrackId);
    // The row's path is the library file's word: only an audio file the scanner lists under a
    // library folder is read, by its resolved path, so no link or edited row sends anything else.
    // The check and the open run where a disk that stops answering holds only their own thread.
    struct Opened {
        LibraryFileContainment::ServedFileOpen open;
        std::shared_ptr<const int> descriptor; // closes the file however late the look returns
        bool rowFileExists = false;
        bool heldMatches = false; // the device's held bytes are the file's there
        bool keptMatches = false; // and so are the bytes it kept before its offset
        bool stampUnsettled = false; // the file changed around the moment its stamp was read
        bool stampSpanWide = false;  // its folder's clock may not be this one's, or its times are coarse
        bool stampByAnotherClock = false; // its folder is served by another computer
        bool direct = false;              // the descriptor reads past this computer's caches
    };
    // Bytes the device holds past its offset, unproven, are read back here and hashed: only the
    // same bytes let the part begin after them.
    std::optional<std::pair<qint64, qint64>> held;
    if (request.offset && request.heldBytes && request.heldSha256 && *request.heldBytes <= DeviceLibraryBlobWire::maxPartBytes)
        held = std::pair(*request.offset, *request.heldBytes);
    // The bytes it kept before the offset, when it takes up a part an earlier run left (only their
    // start, when it proved the rest as they came): read back and hashed while the file is the one
    // they came from.
    std::optional<qint64> kept;
    if (request.offset && *request.offset > 0 && request.keptSha256)
        kept = request.keptBytes.value_or(*request.offset);
    // The stamp is read between the two: a write after it is judged from the first, a reading of the
    // folder's clock holds from the second.
    const double lookedFrom = m_clock.monotonicSeconds();
    std::function<void()> beforeRead;
    if (m_beforeFileRead)
        beforeRead = [hook = m_beforeFileRead, path = track.path, disk = m_fileLooks.diskOf(track.path)] { hook(path, disk); };
    const std::optional<Opened> looked = m_fileLooks.run<Opened>(track.path, [database = hub.database, path = track.path, held,
                                                                              heldSha256 = request.heldSha256.value_or(QString()),
                                                                              stampClockMs = m_stampClockMs,
                                                                              fileSystemTypeOf = m_fileSystemTypeOf, kept, ifMark = request.ifMark,
                                                                              ifVersion = request.ifVersion, keptBudgetMs = m_keptProofBudgetMs,
                                                                              othersWaiting = m_fileLooks.othersWaitingReader(), beforeRead,
                                                                              keptSha256 = request.keptSha256.value_or(QString())](const std::function<void()>& answered) {
        const QStringList roots = database->dbWriter->read([](Connection& db) { return LibraryFileContainment::libraryFolderRoots(db); });
        answered();
        const qint64 beforeStat = stampClockMs();
        Opened opened{LibraryFileContainment::openServableFile(path, roots, {}, answered), nullptr, false};
        if (opened.open.file) {
            const qint64 type = fileSystemTypeOf(opened.open.file->descriptor);
            opened.stampByAnotherClock = folderStampsByAnotherClock(type);
            // A program writing the file through a shared mapping stamps it only when it dirties a
            // clean page: its later writes to pages still dirty keep the stamp. Their writeback begun
            // here makes them clean, so any write after this look stamps the file again; the stamp
            // the phone keeps is read after it.
            if (!opened.stampByAnotherClock) {
                struct stat flushed {};
                if (::sync_file_range(opened.open.file->descriptor, 0, 0, SYNC_FILE_RANGE_WRITE) == 0
                    && ::fstat(opened.open.file->descriptor, &flushed) == 0)
                    opened.open.file->info = flushed;
            }
            opened.stampSpanWide = stampSpanWide(opened.open.file->info, type);
            opened.stampUnsettled = stampUnsettled(opened.open.file->info, beforeStat, opened.stampSpanWide);
            // A coarse folder of this computer's: its pages are the file, dropped all the same.
            if (opened.stampSpanWide && !opened.stampByAnotherClock)
                (void)::posix_fadvise(opened.open.file->descriptor, 0, 0, POSIX_FADV_DONTNEED);
        }
        std::shared_ptr<int> owned;
        if (opened.open.file) {
            owned = std::shared_ptr<int>(new int(opened.open.file->descriptor), [](const int* fd) {
                ::close(*fd);
                delete fd;
            });
            opened.descriptor = owned;
        } else
            opened.rowFileExists = DeviceLibraryFileMark::of(path).has_value();
        // Another computer's folder keeps the pages cached here (or in a folder it is made of, as a
        // pool of shares does) while a file's size and time look unchanged, as a second write in one
        // of its coarse seconds leaves them, and pages another program holds mapped are not dropped:
        // what is sent is read from that computer itself, or a file fetched again comes with its old
        // bytes. So are the proofs: a phone's bytes sent before such a write are the old ones, which
        // pages kept here from then would prove the folder's.
        if (opened.open.file && opened.stampByAnotherClock) {
            opened.direct = sendFromTheFolderItself(*owned, opened.open.file->info);
            opened.open.file->descriptor = *owned;
        }
        // Reads past the caches get no readahead: each waits a round trip to that computer, so they
        // are larger, which the kernel splits into requests in flight together.
        const qint64 readBytes = opened.direct ? KavroLANHubFilePart::directReadBytes : 64 * 1024;
        // One budget over every read-back below: on a slow disk the phone stops waiting for the reply
        // first, and every sync would read the same bytes again; past it nothing more is proven. It is
        // shared with the requests waiting behind this one, whose phones wait for their replies too:
        // of several phones proving on one slow disk at once, the last is still answered in time.
        const auto began = std::chrono::steady_clock::now();
        const auto overBudget = [began, keptBudgetMs, othersWaiting] {
            return std::chrono::steady_clock::now() - began >= std::chrono::milliseconds(keptBudgetMs) / (1 + othersWaiting());
        };
        // Read only while the file is the one the device names (its mark and version): another is
        // sent from its start anyway. Not proven within the budget, the song is sent whole.
        const struct stat* info = opened.open.file ? &opened.open.file->info : nullptr;
        const bool named = info && ifMark && *ifMark == markOf(*info) && (!ifVersion || *ifVersion == versionText(*info));
        // A peer's offset may be near the largest integer: compared without adding, so nothing overflows.
        if (named && held && held->first >= 0 && held->second >= 0
            && held->second <= qint64(opened.open.file->info.st_size)
            && held->first <= qint64(opened.open.file->info.st_size) - held->second)
            opened.heldMatches = heldBytesHash(opened.open.file->descriptor, held->first, held->second, answered, overBudget, beforeRead, readBytes) == heldSha256;
        if (named && kept && !keptSha256.isEmpty() && *kept <= qint64(info->st_size))
            opened.keptMatches = heldBytesHash(opened.open.file->descriptor, 0, *kept, answered, overBudget, beforeRead, readBytes) == keptSha256;
        return opened;
    });
    const double lookedBy = m_clock.monotonicSeconds();
    const QString unansweredError =
        QStringLiteral("The disk holding “%1” doesn’t answer on this computer, so %2 can’t get it now.").arg(track.title, m_provenName);
    const LANHubError unanswered(LANHubError::Kind::audioUnreadable, QStringLiteral("its disk doesn’t answer"));
    if (!looked) {
        outcome.localError = unansweredError;
        throw unanswered;
    }
    const LibraryFileContainment::ServedFileOpen& opened = looked->open;
    if (opened.openError != 0) {
        // A file this computer cannot read is refused with the reason, and the phone goes on with
        // its other files.
        const QString reason = QString::fromLocal8Bit(std::strerror(opened.openError));
        outcome.localError = QStringLiteral("The audio file of “%1” (%2) can’t be read on this computer (%3), so %4 can’t get it.")
                                 .arg(track.title, opened.checkedPath, reason, m_provenName);
        throw LANHubError(LANHubError::Kind::audioUnreadable, reason);
    }
    if (!opened.file) {
        outcome.localError = !looked->rowFileExists
            ? QStringLiteral("The audio file of “%1” isn’t on this computer, so %2 can’t get it.").arg(track.title, m_provenName)
            : QStringLiteral("The file of “%1” isn’t an audio file inside your library folders, so it wasn’t sent to %2.")
                  .arg(track.title, m_provenName);
        refuse(LANHubError::Kind::audioUnavailable);
    }
    const QString* served = &opened.file->path;
    const std::shared_ptr<const int> descriptor = looked->descriptor;
    // One look at the opened file gives the size sent and the mark the phone keeps for it.
    const struct stat& info = opened.file->info;
    const std::optional<DeviceLibraryFileMark> mark = markOf(info);
    const QString suffix = QFileInfo(track.path).suffix();
    DeviceLibraryBlobResponseMeta meta{request.macTrackId, suffix.isEmpty() ? QStringLiteral("bin") : suffix, mark->size, mark};
    qint64 offset = 0;
    const std::optional<QString> version = versionText(info);
    if (request.offset) {
        // A part: from the offset asked for while the file is the one the device holds the start
        // of, else from its first byte. A device that names no version is taken at its mark's word.
        // Kept bytes that hash otherwise than the file's (changed on the device) are no start either.
        const bool same = request.ifMark && *request.ifMark == *mark && (!request.ifVersion || request.ifVersion == version)
                          && (!kept || looked->keptMatches);
        offset = same ? std::min(*request.offset, mark->size) : 0;
        if (same && kept)
            meta.keptSha256 = request.keptSha256;
        if (same && looked->heldMatches) {
            offset += *request.heldBytes;
            meta.heldSha256 = request.heldSha256;
        }
        meta.offset = offset;
        meta.totalBytes = mark->size;
        const qint64 part = std::clamp(request.partBytes.value_or(DeviceLibraryBlobWire::maxPartBytes), DeviceLibraryBlobWire::minPartBytes,
                                       DeviceLibraryBlobWire::maxPartBytes);
        meta.fileVersion = version;
        meta.markUnsettled = stampStillUnsettled(*served, *version,
                                                 StampSighting{looked->stampUnsettled, looked->stampSpanWide, looked->stampByAnotherClock,
                                                               quint64(info.st_dev), quint64(info.st_ino), statusChangedNs(info), *mark,
                                                               lookedFrom, lookedBy});
        // What goes out under an unsettled stamp is read back once it settled, to prove it: from
        // another computer's folder, whose stamps stay unsettled for seconds after a sync's list,
        // it goes in small parts, so only what left in those seconds is read back over that link.
        const bool smallPart = meta.markUnsettled && looked->stampByAnotherClock;
        meta.byteCount = std::min(mark->size - offset, smallPart ? std::min(part, kUnsettledPartBytes) : part);
    }
    const bool proven = request.proveReply && m_proven;
    // A file that cannot fit one frame is refused before a byte of it is read; one that fits is
    // read as its bytes are sent, so a reader that stalls holds no copy of it.
    const QByteArray header = meta.jsonBytes();
    // The proof's bytes end the frame, after the audio.
    const QByteArray head = DeviceLibraryBlobWire::frameHead(header, meta.byteCount + (proven ? LANReplyProof::size : 0));
    KavroLANHubFilePart part{*served, offset, meta.byteCount, mark, version, nullptr, descriptor, m_fileLooks.diskOf(*served),
                             provenFrame(LANWireErrorResponse(unanswered.description()).jsonBytes(), request.proveReply),
                             unansweredError};
    // A read that fails before the head goes out is refused as a file that can't be read, with
    // the disk's reason, and proven as this reply would have been.
    part.unreadable = [proven = m_proven, proveReply = request.proveReply,
                       title = track.title, path = *served, name = m_provenName](const QString& reason) {
        const QByteArray body = LANWireErrorResponse(LANHubError(LANHubError::Kind::audioUnreadable, reason).description()).jsonBytes();
        const QByteArray frame = proveReply && proven
            ? LANFramedTransport::frame(body + LANReplyProof::make(proven->secret, proven->proof, body))
            : LANFramedTransport::frame(body);
        return std::pair(frame, QStringLiteral("The audio file of “%1” (%2) can’t be read on this computer (%3), so %4 can’t get it.")
                                    .arg(title, path, reason, name));
    };
    part.direct = looked->direct;
    if (proven) {
        part.proof = std::make_shared<LANReplyProof::Builder>(m_proven->secret, m_proven->proof);
        part.proof->add(QByteArrayView(head).sliced(4));
    }
    outcome.file = part;
    outcome.fileRefused = false;
    outcome.status = QStringLiteral("Sent audio for track %1 (%2 bytes)").arg(request.macTrackId).arg(meta.byteCount);
    return head;
}

KavroLANHubFileSender::KavroLANHubFileSender(const KavroLANHubFilePart& part) : m_part(part), m_file(part.path), m_left(part.size)
{
    const bool opened = part.descriptor ? m_file.open(*part.descriptor, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)
                                        : m_file.open(QIODevice::ReadOnly);
    if (!opened)
        throw Error(QStringLiteral("The audio file %1 could not be opened: %2").arg(part.path, m_file.errorString()));
    holdToMark();
    if (part.offset > 0 && !m_file.seek(part.offset))
        throw KavroLANHubReadError(part.path, m_file.errorString());
    m_proofSent = !part.proof;
}

std::optional<QString> KavroLANHubFileSender::versionOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return versionText(info);
}

void KavroLANHubFileSender::holdToMark() const
{
    if (!m_part.mark)
        return;
    struct stat info {};
    if (::fstat(m_file.handle(), &info) != 0
        || markOf(info) != *m_part.mark
        || (m_part.version && versionText(info) != *m_part.version))
        throw Error(QStringLiteral("The audio file %1 changed while it was sent.").arg(m_part.path));
}

QByteArray KavroLANHubFileSender::next(qint64 maxBytes)
{
    if (m_left == 0) {
        if (m_proofSent)
            return {};
        m_proofSent = true;
        return m_part.proof->result();
    }
    QByteArray chunk(qsizetype(std::min(maxBytes, m_left)), Qt::Uninitialized);
    qint64 read = 0;
    while (read < chunk.size()) {
        const qint64 n = m_file.read(chunk.data() + read, chunk.size() - read);
        if (n < 0)
            throw KavroLANHubReadError(m_part.path, m_file.errorString());
        if (n == 0)
            throw Error(QStringLiteral("The audio file %1 changed while it was sent.").arg(m_part.path));
        read += n;
    }
    m_left -= read;
    // Its last byte read, the file is still the one the header names, or the reply goes no further.
    if (m_left == 0)
        holdToMark();
    if (m_part.proof)
        m_part.proof->add(chunk);
    return chunk;
}

} // namespace kavro
