// The hub's work on one request frame, off the main thread: it tells a pair request from a blob
// request from a sync request, answers a pairing (kept only once its reply was delivered), holds
// every sync and blob request to the paired-device check (a known device, its proof, the clock
// window, no replay of a served proof), and serves the sync scopes and the audio blobs. A device
// that sends back the cursor of the last snapshot it was sent, and takes the answer, gets an empty
// reply marked unchanged while its tracks and their metadata are as they were (the cap comes as
// always). It changes
// no hub state itself: what the hub must take in (a status line, a consumed or wrongly guessed
// offer, the pairing to keep) comes back in the outcome, which the hub applies on the main thread.
//
// The paired devices' secrets are held in memory, read from the keyring in one request when the
// hub starts (the hub reads them off its request pool and hands them over with takeSecrets); a
// request never makes the keyring ask to be unlocked, and one that comes while its prompt is open
// is told the keyring is locked.
//
// Owned by the hub and used on its serial pool only, one request at a time (it keeps the replay
// guard and the secrets); the stores it is given are any-thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>

#include "LibraryCore/Support/Error.h"
#include "LibraryCore/Sync/DeviceLibraryFileMark.h"
#include "LibraryCore/Sync/HubFileLooks.h"
#include "LibraryCore/Sync/KavroLANPairing.h"
#include "LibraryCore/Sync/LANPairMessages.h"
#include "LibraryCore/Sync/LANRequestProof.h"
#include "LibraryCore/Sync/MusicIndexPairedDeviceStore.h"
#include "LibraryCore/Sync/MusicIndexSyncMessages.h"

namespace kavro {

class Clock;
class MusicIndexChangeLog;
struct DeviceLibraryBlobRequest;
struct LibraryDatabase;

// What the hub holds when a request is taken up.
struct KavroLANHubSnapshot {
    std::shared_ptr<LibraryDatabase> database;
    std::shared_ptr<MusicIndexChangeLog> changeLog;
    std::shared_ptr<MusicIndexPairedDeviceStore> deviceStore;
    std::optional<KavroLANPairingOffer> pairingOffer;
    std::optional<QString> expectedPairingCode;
    QString hubName;
};

// A file whose bytes follow the reply frame's head, sent as they are read, and the reply's proof
// after them when the request asked for one.
struct KavroLANHubFilePart {
    QString path;
    qint64 offset = 0; // where the part begins in the file
    qint64 size = 0;   // the bytes of the file the reply carries
    std::optional<DeviceLibraryFileMark> mark; // the file as the header names it
    std::optional<QString> version;            // and its version (KavroLANHubFileSender::versionOf)
    // The reply's proof, begun over the payload's bytes before the file's.
    std::shared_ptr<LANReplyProof::Builder> proof;
    // The file as opened when the request was answered, so one the hub cannot read is refused
    // before a byte of the reply goes out; closed with the last copy of the part.
    std::shared_ptr<const int> descriptor;
    // The file's disk, and the reply (and the sentence for this computer) that stands in for this
    // one when that disk stops answering before the file's first bytes are read.
    QString disk;
    QByteArray unansweredFrame;
    QString unansweredError;
    // The reply (and this computer's sentence) that stands in for this one when a read of the file
    // fails (a bad sector) before the head went out, given the system's reason.
    std::function<std::pair<QByteArray, QString>(const QString& reason)> unreadable;
    // The descriptor reads past this computer's caches, with no readahead: each read waits a round
    // trip to the folder's computer, so it is read in larger reads, which the kernel sends on together.
    bool direct = false;
    static constexpr qint64 directReadBytes = 1024 * 1024;
};

// A read of the file failed on its disk (an I/O error), which no wait mends: unlike a change, the
// file is as the header names it but cannot be read now.
class KavroLANHubReadError : public Error {
public:
    KavroLANHubReadError(const QString& path, QString reason)
        : Error(QStringLiteral("The audio file %1 could not be read: %2").arg(path, reason)), m_reason(std::move(reason))
    {
    }
    const QString& reason() const noexcept { return m_reason; }

private:
    QString m_reason;
};

// Reads a reply's file part as it is sent. The open file is held to the header's mark before its
// first byte and once its last byte is read, so a file rewritten meanwhile ends the reply cut
// rather than torn; the proof's bytes come after the file's. Blocking file reads; one thread at a
// time.
class KavroLANHubFileSender {
public:
    // Throws when the file is gone or no longer the one the header names.
    explicit KavroLANHubFileSender(const KavroLANHubFilePart& part);
    // What every write to the file changes, its size and time of change kept or not: its inode
    // and the time of its last status change, which no tool sets back. None when it cannot be read.
    static std::optional<QString> versionOf(const QString& path);
    // The next bytes of the rest of the frame, at most maxBytes; empty once all were given. Throws
    // when the file shrank or changed, and KavroLANHubReadError when its disk fails the read.
    QByteArray next(qint64 maxBytes);
    bool atEnd() const noexcept { return m_left == 0 && m_proofSent; }

private:
    void holdToMark() const;

    KavroLANHubFilePart m_part;
    QFile m_file;
    qint64 m_left = 0;
    bool m_proofSent = false;
};

struct KavroLANHubOutcome {
    enum class Pairing { none, paired, wrongCode };

    QByteArray replyFrame;               // the whole reply frame, length prefix included; its head with file
    std::optional<KavroLANHubFilePart> file; // a blob's audio: the rest of the frame
    std::optional<QString> errorMessage; // set when the request failed: replyFrame is the error reply
    // The failure as this computer shows it (a paired device's request, or the pairing on show),
    // and the device whose proof held, failed or served: its next success clears that failure.
    // Another phone's refusal (unproven, forged, replayed) is the phone's to show, not this one's.
    std::optional<QString> localError;
    std::optional<QString> provenDevice;
    std::optional<QString> status;       // the hub's new status line
    // A paired device's file this computer cannot send: that file is refused, the session goes on.
    bool fileRefused = false;
    Pairing pairing = Pairing::none;
    std::optional<KavroLANPairingOffer> checkedOffer; // the offer a pair request was held to
    // A pairing answered: its secret is in the keyring, its row is written once the reply was
    // delivered (keepPairing), or the keyring item goes back as it was (dropPairing).
    std::optional<MusicIndexPairedDevice> pendingPairing;
    std::optional<QByteArray> previousSecret;
};

// The paired devices as read again after a pairing was kept, or why it was not.
struct KavroLANHubPairingKept {
    std::optional<QList<MusicIndexPairedDevice>> pairedDevices;
    std::optional<QString> error;
};

class KavroLANHubRequestHandler {
public:
    KavroLANHubRequestHandler(QString hubDeviceId, const Clock& clock, int fileLookPatienceMs = 2000,
                              HubFileLooks::BeforeLook beforeFileLook = {}, HubFileLooks::DiskOf diskOf = {},
                              int fileLookBudgetMs = 8000, HubFileLooks::BeforeLook beforeFileRead = {},
                              std::function<qint64()> stampClockMs = {}, int keptProofBudgetMs = 6000,
                              std::function<qint64(int descriptor)> fileSystemTypeOf = {});

    // Shared with the reads of the replies' audio (any thread).
    HubFileLooks& fileLooks() { return m_fileLooks; }

    // Never throws: a failure becomes the error reply {"messageType": "lan_error", "message": …}.
    KavroLANHubOutcome processIncoming(const QByteArray& payload, const KavroLANHubSnapshot& hub);

    // The paired devices' secrets as a keyring request read them (one locked then reads empty): each
    // taken in place of what is held, but for an empty one over a secret already held.
    void takeSecrets(const QHash<QString, QByteArray>& secrets);
    // After the pairing's reply was delivered: writes its row, holds its secret. Never throws.
    KavroLANHubPairingKept keepPairing(const KavroLANHubOutcome& answered, const KavroLANHubSnapshot& hub);
    // The reply never left: the keyring item goes back to what it was. Never throws.
    void dropPairing(const KavroLANHubOutcome& answered, const KavroLANHubSnapshot& hub);

    // The steps; each throws the failure that becomes the error reply.
    LANPairResponse completePairing(const LANPairRequest& request, const KavroLANHubSnapshot& hub, KavroLANHubOutcome& outcome);
    MusicIndexSyncResponse handleSync(const MusicIndexSyncRequest& request, const KavroLANHubSnapshot& hub, KavroLANHubOutcome& outcome);
    // A device-library sync asked for in parts: the part from the request's offset of the reply it
    // names while the hub holds it, else of a reply made anew (held for the parts after it).
    QByteArray handleSyncPart(const MusicIndexSyncRequest& request, const KavroLANHubSnapshot& hub, KavroLANHubOutcome& outcome);
    // The blob reply's frame head (frame length, header length, header); the file follows it. A
    // request for a part gets at most DeviceLibraryBlobWire::maxPartBytes from its offset (fewer
    // when the device asks for fewer).
    QByteArray handleBlobRequest(const DeviceLibraryBlobRequest& request, const KavroLANHubSnapshot& hub, KavroLANHubOutcome& outcome);

    static inline constexpr int fullCorpusPageSize = 500;
    // What the change log keeps from one device in all (entity ids and payloads).
    static inline constexpr qint64 maxStoredChangeBytesPerDevice = 64LL * 1024 * 1024;

private:
    // The paired-device check: a lower-case UUID naming a paired device, both proof fields, the
    // proof itself (notPaired for any of these), a secret held (keyringLocked when its item is
    // locked), the clock window (clockSkew), and a proof not served before (replayedRequest). The
    // proof is recorded once the request was served.
    void checkPairedDevice(const KavroLANHubSnapshot& hub, const QString& deviceId, const std::optional<QString>& requestTime,
                           const std::optional<QString>& requestProof, qint64 target, std::optional<qint64> partOffset = std::nullopt);

    std::optional<QByteArray> secretOf(const KavroLANHubSnapshot& hub, const QString& deviceId);
    // The reply's frame, its proof after the body when the request is proven and asked for one.
    QByteArray provenFrame(const QByteArray& body, bool proveReply) const;

    QString m_hubDeviceId;
    const Clock& m_clock;
    LANRequestReplayGuard m_replays;
    struct Proven {
        QString deviceId;
        QString proof;
        QDateTime requestTime;
        QByteArray secret; // to prove the reply
    };
    std::optional<Proven> m_proven; // the request in hand's proof, recorded when it is served
    QString m_provenName;           // its device's name as paired
    QHash<QString, QByteArray> m_secrets; // device id -> secret; empty while its item is locked
    // The last device-library snapshot each device was sent: its cursor and what it held. A
    // device that sends that cursor back and takes it is answered "unchanged" while it still holds.
    struct SentSnapshot {
        qint64 cursor = 0;
        QByteArray digest;
    };
    QHash<QString, SentSnapshot> m_sentSnapshots;
    // The device-library reply each device takes in parts, until it asks for a file or another reply.
    struct HeldReply {
        QByteArray bytes;
        QString mark;
        QString status; // said once the device has it all
    };
    // The device says it holds its list whole (it asks for a file, or says so): its sync is
    // recorded, and the list's bytes go.
    void takeHeldList(const QString& deviceId, const KavroLANHubSnapshot& hub, KavroLANHubOutcome& outcome);
    QHash<QString, HeldReply> m_heldReplies;
    HubFileLooks m_fileLooks;
    HubFileLooks::BeforeLook m_beforeFileRead; // each read of a proof's too (tests)
    // The system clock's time (ms since 1970) a file's status-change time is judged by; the system's when none.
    std::function<qint64()> m_stampClockMs;
    int m_keptProofBudgetMs;
    // The file system type (statfs's f_type) of an open file; the system's when none.
    std::function<qint64(int descriptor)> m_fileSystemTypeOf;
    // A file's stamp as a blob's look read it.
    struct StampSighting {
        bool inClockSecond = false;  // changed in the second of this clock's reading or later (or the two before: wide)
        bool wide = false;           // its times are coarse
        bool byAnotherClock = false; // its folder is served by another computer
        quint64 device = 0;          // st_dev
        quint64 inode = 0;
        qint64 changedNs = 0;        // its status change, by its folder's clock
        DeviceLibraryFileMark mark;
        double lookedFrom = 0;       // monotonic seconds: just before the look, and once it returned
        double lookedBy = 0;
    };
    // Whether the file's stamp may still be kept by a later write. On this computer's clock: a status
    // change in the second of the clock's reading or later (or in the two before, where times are
    // coarse: wide). A folder whose clock runs ahead of this one's stamps every write in that future,
    // so a stamp also counts as settled once it was seen unchanged more than its span before (the
    // folder's clock has left it since): sent unsettled once, not at every sync. On another
    // computer's clock, however far off this one's, set back or made of several: settled only once
    // the same file was seen with the same stamp longer before than what is left of its span.
    bool stampStillUnsettled(const QString& path, const QString& version, const StampSighting& sighting);
    struct SeenStamp {
        QString version;
        double firstSeen = 0; // monotonic seconds
    };
    QHash<QString, SeenStamp> m_unsettledStamps; // by the served path
    // The stamps of files on another computer's clock as first seen (a sync's list included), by
    // the file (st_dev, inode): its clock had reached the stamp by then, and runs on at this one's pace.
    struct StampSeen {
        qint64 changedNs = 0;
        DeviceLibraryFileMark mark;
        qint64 seenByNs = 0; // steady
    };
    QHash<std::pair<quint64, quint64>, StampSeen> m_stampsSeen;
    // The stamp as seen by seenByNs; the time it was first seen so, that of an earlier sighting of the same stamp.
    qint64 sawStamp(quint64 device, quint64 inode, qint64 changedNs, const DeviceLibraryFileMark& mark, qint64 seenByNs);
    // A sync's looks at its files, ended by seenByNs (steady).
    void sawFolderStamps(const QHash<qint64, DeviceLibraryFileStamp>& stamps, qint64 seenByNs);
    std::weak_ptr<LibraryDatabase> m_stampsReadFrom; // the library whose kept stamps the looks hold
};

} // namespace kavro
