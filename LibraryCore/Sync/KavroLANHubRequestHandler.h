// The hub's work on one request frame, off the main thread: it tells a pair request from a blob
// request from a sync request, completes a pairing, holds every sync and blob request to the
// paired-device check (a known device, its proof, the clock window, no replay), and serves the
// sync scopes and the audio blobs. It changes no hub state itself: what the hub must take in (a
// status line, a consumed or wrongly guessed offer, the paired devices read again) comes back in
// the outcome, which the hub applies on the main thread.
//
// Owned by the hub and used on its serial pool only, one request at a time (it keeps the replay
// guard); the stores it is given are any-thread.
#pragma once

#include <memory>
#include <optional>
#include <QByteArray>
#include <QList>
#include <QString>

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

struct KavroLANHubOutcome {
    enum class Pairing { none, paired, wrongCode };

    QByteArray replyFrame;               // the whole reply frame, length prefix included
    std::optional<QString> errorMessage; // set when the request failed: replyFrame is the error reply
    std::optional<QString> status;       // the hub's new status line
    Pairing pairing = Pairing::none;
    std::optional<KavroLANPairingOffer> checkedOffer;            // the offer a pair request was held to
    std::optional<QList<MusicIndexPairedDevice>> pairedDevices;  // read again after a pairing
    std::optional<QString> pairedDevicesError;                   // that read failed
};

class KavroLANHubRequestHandler {
public:
    KavroLANHubRequestHandler(QString hubDeviceId, const Clock& clock);

    // Never throws: a failure becomes the error reply {"messageType": "lan_error", "message": …}.
    KavroLANHubOutcome processIncoming(const QByteArray& payload, const KavroLANHubSnapshot& hub);

    // The steps; each throws the failure that becomes the error reply.
    LANPairResponse completePairing(const LANPairRequest& request, const KavroLANHubSnapshot& hub, KavroLANHubOutcome& outcome);
    MusicIndexSyncResponse handleSync(const MusicIndexSyncRequest& request, const KavroLANHubSnapshot& hub, KavroLANHubOutcome& outcome);
    // The blob reply's whole frame: frame length, header length, header, the file.
    QByteArray handleBlobRequest(const DeviceLibraryBlobRequest& request, const KavroLANHubSnapshot& hub, KavroLANHubOutcome& outcome);

    static inline constexpr int fullCorpusPageSize = 500;

private:
    // The paired-device check: a lower-case UUID naming a paired device, both proof fields, the
    // proof itself (notPaired for any of these), the clock window (clockSkew), and a proof not seen
    // before (replayedRequest).
    void checkPairedDevice(const KavroLANHubSnapshot& hub, const QString& deviceId, const std::optional<QString>& requestTime,
                           const std::optional<QString>& requestProof, qint64 target);

    QString m_hubDeviceId;
    const Clock& m_clock;
    LANRequestReplayGuard m_replays;
};

} // namespace kavro
