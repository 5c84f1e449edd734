// The phone's one object of the hub protocol: it finds hubs on the network, pairs with one by its
// six-digit code or its QR URL, keeps the pairing across launches (the secret in the keyring, the
// rest in the settings), syncs the device library and downloads the assigned tracks' audio within
// the hub's storage cap, over the network or a USB tunnel. The host application makes one for its
// whole run, attaches its local library and drives it through the operations and observed state
// below.
//
// A main-thread QObject. Each request is one exchange on a QTcpSocket of its own; nothing runs on
// another thread. An exchange is bounded by progress, never by its length: the connection within
// 20 s, then no 20 s without a byte nor 40 s with fewer than 16 KB (a trickle ends as a silence
// does), so a file of any size arrives over a slow link. A track's file comes in parts, each
// written to its partial file as it arrives and kept once its proof holds (one set aside for its
// pace keeps what came, taken up only where the hub finds it its own by its hash); a part the link cuts
// short is asked for again at once in smaller parts, a download that fails otherwise is taken up
// at the next sync where it stopped, and one track that fails is named and skipped while the
// others come. Every reply to a sync or audio request must carry the hub's
// proof: nothing from a reply without it is applied. Every wait (the exchanges' deadline, the 8 s
// and 12 s looks for a hub, the 1 s browse restart, the 15 s automatic debounce and the 300 s
// cooldown) runs on the injected scheduler and its clock. Operations that wait report their end
// through an optional callback; their outcomes are in the observed state.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include "LibraryCore/Support/Observable.h"
#include "LibraryCore/Sync/DeviceLibraryMediaStore.h"
#include "LibraryCore/Sync/DeviceLibraryNetworkMonitor.h"
#include "LibraryCore/Sync/DeviceLibrarySyncPolicy.h"
#include "LibraryCore/Sync/LanClient/HubBrowser.h"
#include "LibraryCore/Sync/LanClient/LANClientError.h"
#include "LibraryCore/Sync/MusicIndexChange.h"

namespace kavro {

class DeviceLibraryAudioInventory;
class LANReplySink;

class MusicIndexChangeLog;
class Scheduler;
class SecretStore;
class SettingsStore;
class USBNetworkDuplex;
struct LibraryDatabase;
struct MusicIndexApplyResult;

namespace KavroUSBTunnel {
inline constexpr quint16 port = 51739; // the port the hub asks usbmuxd to reach on the phone
} // namespace KavroUSBTunnel

// What the client is built over; tests and tools replace parts of it.
struct KavroLANClientEnvironment {
    Scheduler* scheduler = nullptr;                       // Scheduler::main() when none
    SettingsStore* settings = nullptr;                    // SettingsStore::standard() when none
    std::shared_ptr<SecretStore> secrets;                 // the keyring, under the client's service, when none
    std::function<std::unique_ptr<HubBrowser>()> makeBrowser; // Avahi when none
    DeviceLibraryNetworkMonitor::SourceFactory networkSource; // the system's path when none
};

class KavroLANClientController final : public QObject {
    Q_OBJECT
public:
    using Environment = KavroLANClientEnvironment;
    using Done = std::function<void()>;
    // The reply is in its sink, or the error that ended the exchange.
    using ExchangeDone = std::function<void(std::exception_ptr error)>;
    // A reply payload gathered whole, or the error that ended the exchange.
    using FrameDone = std::function<void(const QByteArray& reply, std::exception_ptr error)>;
    // The reply's bytes so far and its whole length (0 while unknown), as they arrive.
    using Progress = std::function<void(qint64 received, qint64 expected)>;

    // The longest an exchange waits for its connection, and then for each next byte.
    static inline constexpr double progressDeadlineSeconds = 20;
    // A run stops asking once this many files in a row failed on the link: the hub silent for the
    // whole progress deadline, the link too slow, the connection ended before the reply was whole
    // (once asking again could not help), a reply or refusal without the hub's proof, or bytes that
    // are no frame of the hub's. A file the hub refused with its proof never counts: the next one
    // may come. After each such failure the next file waits this long, doubled for each in a row.
    static inline constexpr int maxSilentDownloadsInARow = 3;
    static inline constexpr double linkFailureBackOffSeconds = 1;
    // A file whose pace over the last look would hold the files behind it longer than this is set
    // aside, over the network or the tunnel: named, the bytes that came kept (those of its part in
    // flight offered to the hub by their hash), and taken up at the next sync, where it comes after
    // the rest. Over the tunnel that ends the tunnel, and the next file waits up to the progress
    // deadline for the hub to dial again. The last file goes on at any pace the deadline allows.
    static inline constexpr double slowFileBoundSeconds = 30 * 60;
    static inline constexpr double slowFileLookSeconds = 60;
    // A file the hub's replies name anew more often than this in one run (another program still
    // writing it) is set aside for the run: each change starts it again from its first byte.
    static inline constexpr int maxFileChangesInARun = 3;
    static inline constexpr double pairingHubWaitSeconds = 8;
    static inline constexpr double syncEndpointWaitSeconds = 12;
    static inline constexpr double browseRestartSeconds = 1;
    static inline constexpr int outgoingChangeLimit = 500;

    // The keyring service of the phone's pairing secret, and the account of one device id (each
    // settings store keeps its own id, so two phones on one desktop keep their own secrets).
    static QString sharedSecretService();
    static QString sharedSecretAccount(const QString& deviceId);
    // The one account earlier builds kept for every device id; moved to the device's own on restore.
    static QString legacySharedSecretAccount();

    KavroLANClientController(std::optional<QString> deviceId, QString deviceName, QString platform, Environment environment = {},
                             QObject* parent = nullptr);
    ~KavroLANClientController() override;

    KAVRO_OBSERVABLE(QStringList, discoveredHubs, setDiscoveredHubs, private)
    KAVRO_OBSERVABLE(bool, isBrowsing, setIsBrowsing, private, false)
    KAVRO_OBSERVABLE(bool, isPaired, setIsPaired, private, false)
    KAVRO_OBSERVABLE(std::optional<QString>, pairedHubName, setPairedHubName, private)
    KAVRO_OBSERVABLE(QString, lastStatus, setLastStatus, private, QStringLiteral("Not connected"))
    KAVRO_OBSERVABLE(std::optional<QString>, lastError, setLastError, private)
    KAVRO_OBSERVABLE(QString, deviceName, setDeviceName, public)
    KAVRO_OBSERVABLE(QString, platform, setPlatform, public)
    KAVRO_OBSERVABLE(std::optional<qint64>, effectiveStorageCapBytes, setEffectiveStorageCapBytes, private)
    KAVRO_OBSERVABLE(bool, isSyncing, setIsSyncing, private, false)
    KAVRO_OBSERVABLE(std::optional<QDateTime>, lastSyncAt, setLastSyncAt, private)
    KAVRO_OBSERVABLE(bool, isPlaybackActive, setIsPlaybackActive, public, false)
    KAVRO_OBSERVABLE(bool, isUSBConnected, setIsUSBConnected, public, false)

public:
    const QString& deviceId() const noexcept { return m_deviceId; }
    DeviceLibraryNetworkMonitor& networkMonitor() noexcept { return *m_networkMonitor; }
    // Backed by the setting "kavro.lan.autoSyncEnabled"; true when absent.
    bool autoSyncEnabled() const;
    void setAutoSyncEnabled(bool enabled);
    // An endpoint of the paired hub (or, unpaired, of a discovered one) can be named now.
    bool isHubReachable() const { return resolvedEndpoint().has_value(); }
    MusicIndexCursor peerCursor() const noexcept { return m_peerCursor; }
    std::optional<QString> hubDeviceId() const { return m_hubDeviceId; }

    // The local library a sync fills; the media store may be none (no audio kept).
    void attach(std::shared_ptr<MusicIndexChangeLog> changeLog, std::shared_ptr<LibraryDatabase> database,
                std::optional<DeviceLibraryMediaStore> mediaStore);

    // --- Discovery ---
    void startBrowsing();
    void stopBrowsing(bool clearEndpoints);
    void startMaintainingHubDiscovery();
    void stopMaintainingHubDiscovery();
    // Returns once a hub of that name (exact or normalised; any hub without a name) is seen, or at
    // the deadline; starts browsing first when not browsing.
    void waitForDiscoveredHub(const std::optional<QString>& name, double timeoutSeconds, Done done);
    // The endpoint of a discovered hub by name.
    std::optional<LANHubEndpoint> endpointOf(const QString& name) const { return m_endpoints.value(name); }

    // --- Pairing ---
    void pair(const QString& code, const std::optional<QString>& hubName, Done done = {});
    void pairFromQRPayload(const QString& payload, Done done = {});
    void unpair(bool clearLocalLibrary);

    // --- Sync ---
    void scheduleAutomaticSyncIfNeeded();
    void sync(DeviceLibrarySyncTrigger trigger, Done done = {});
    void syncNow(Done done = {}) { sync(DeviceLibrarySyncTrigger::explicit_, std::move(done)); }

    // --- USB: the host's tunnel. While isUSBConnected and a duplex is set, a run's exchanges go
    // through the duplex. ---
    void setUSBDuplex(std::shared_ptr<USBNetworkDuplex> duplex);
    const std::shared_ptr<USBNetworkDuplex>& usbDuplex() const noexcept { return m_usbDuplex; }

    // --- The wording of failures and counts (pure) ---
    static QString userFacingNetworkError(const std::exception& error, NetworkErrorContext context);
    static bool isTransientNetworkTeardown(const std::exception& error);
    static bool looksLikeRawNetworkErrorMessage(const std::optional<QString>& text);
    static bool looksLikeHubRevoked(const std::exception& error);
    // Why one file did not come, as the sentence after its title: what the link or the hub did,
    // never the system's bare words.
    static QString downloadFailureSentence(const std::exception& error);
    static QString trackDeltaLabel(const MusicIndexApplyResult& result);
    static QString audioSummaryLabel(int downloaded, int audioOnDevice, int pendingAudio);
    // A hub name as matched against discovered ones: lower-cased, ".local" removed, trimmed.
    static QString normalisedHubName(const QString& name);

    // One request frame to the endpoint and the one reply back into the sink, over a connection of
    // its own, within the progress deadline. No endpoint: connectionTimedOut at once. Public for the
    // benches and tests that time it.
    void sendFramed(const QByteArray& request, const std::optional<LANHubEndpoint>& endpoint, std::shared_ptr<LANReplySink> sink,
                    Progress progress, ExchangeDone done);
    // The same with the reply frame gathered whole (at most 0x20000000 bytes).
    void sendFramed(const QByteArray& request, const std::optional<LANHubEndpoint>& endpoint, FrameDone done);

Q_SIGNALS:
    // A sync run ended (any outcome after it began); for tools that follow the client.
    void syncFinished();

private:
    struct SyncRun;
    struct PairingAttempt;

    QString loadOrCreatePersistedDeviceId();
    void restorePairing();
    // Keyring first: a keyring that does not answer throws, leaving everything as it was.
    void persistPairing();

    void takeBrowseResults(HubBrowser* browser, const QList<HubBrowseResult>& results);
    void browserFailed(HubBrowser* browser, const LANNetworkError& error);
    void scheduleHubDiscoveryRestart();
    void resumeHubDiscoveryIfNeeded();
    std::optional<QString> resolvedHubName(const std::optional<QString>& preferred) const;
    std::optional<QString> pairedHubDiscoveredName() const;
    std::optional<LANHubEndpoint> resolvedEndpoint() const;
    void waitForHubEndpoint(double timeoutSeconds, std::function<void(std::optional<LANHubEndpoint>)> done);
    void pollFor(std::function<bool()> satisfied, double deadline, double stepSeconds, Done done);
    std::optional<qint64> capOf(const SyncRun& run) const;
    // adds: what the file would add to the library, when known (its lack is then said from the library as the run ends).
    void noteOverCap(SyncRun& run, qint64 macTrackId, qint64 missing, std::optional<qint64> adds) const;
    void discardPartialOf(SyncRun& run, qint64 macTrackId) const;
    void discardUnfinishable(SyncRun& run) const;

    void pairWith(std::shared_ptr<PairingAttempt> attempt);
    void finishPairing(std::shared_ptr<PairingAttempt> attempt, const QByteArray& reply);
    void clearPairingState(bool clearLocalLibrary);

    bool usesUSB() const;
    void exchange(const std::shared_ptr<SyncRun>& run, const QByteArray& request, std::shared_ptr<LANReplySink> sink, Progress progress,
                  ExchangeDone done);
    void resolveEndpointForSync(DeviceLibrarySyncTrigger trigger, std::function<void(std::optional<LANHubEndpoint>)> done);
    void beginSync(std::shared_ptr<SyncRun> run);
    // The run's inventory of the media store's audio (listed on first use); none without a store.
    DeviceLibraryAudioInventory* audioOf(SyncRun& run) const;
    // The free bytes to hold a download to, read again only when the file seems not to fit.
    std::optional<qint64> freeBytesFor(SyncRun& run, qint64 missing) const;
    // What the phone must free, beside the free bytes it has, for the track's file of the size given
    // to come at the next sync, with the kept bytes of it held.
    qint64 spaceToFree(SyncRun& run, qint64 macTrackId, qint64 size, qint64 kept, std::optional<qint64> free) const;
    // Notes whether the phone's volume is full now, as a download fails, before its part goes.
    void noteVolumeAtFailure(SyncRun& run) const;
    // The sync request's reply, in parts: the next one asked for, one taken in, one the link failed.
    void fetchListPart(std::shared_ptr<SyncRun> run);
    void takeListPart(std::shared_ptr<SyncRun> run, QByteArray body);
    void listPartFailed(std::shared_ptr<SyncRun> run, const LANReplySink& sink, std::exception_ptr error);
    void takeSyncReply(std::shared_ptr<SyncRun> run, const QByteArray& reply);
    void downloadNext(std::shared_ptr<SyncRun> run, qsizetype index);
    // The next part of the list's file at index; the file is committed once whole.
    void downloadPart(std::shared_ptr<SyncRun> run, qsizetype index);
    // A failed download of the file at index: the run goes on with the next file, or ends.
    void downloadFailed(std::shared_ptr<SyncRun> run, qsizetype index, std::exception_ptr error);
    // The tracks whose download failed when last tried, kept in the settings from run to run.
    QSet<qint64> failedDownloads() const;
    void noteDownloadFailed(qint64 macTrackId, bool failed);
    // "Downloading audio 2/3… 41 of 100 MB", at most a few times a second.
    void showDownload(SyncRun& run, qsizetype index, qint64 bytesHeld, qint64 totalBytes, bool force);
    void completeDeviceLibrarySync(std::shared_ptr<SyncRun> run, bool storageLimit);
    void failSync(std::shared_ptr<SyncRun> run, std::exception_ptr error);
    void endSync(std::shared_ptr<SyncRun> run);
    void markSyncSucceeded();
    // The request time of a proof: now, or later when this (target, part, second) was proven
    // before, by this process or an earlier one (the latest second proven is kept in the
    // settings), since the hub takes each proof once.
    QString proofTime(qint64 target, std::optional<qint64> partOffset = std::nullopt);
    // A sync reply's body once its proof holds; throws unprovenReply otherwise.
    QByteArray provenBody(const QByteArray& reply, const QString& requestProof) const;
    // The title of a device-library track by its hub id, for a sentence; the id when none.
    QString trackTitle(qint64 macTrackId) const;

    Scheduler& m_scheduler;
    SettingsStore& m_settings;
    std::shared_ptr<SecretStore> m_secrets;
    std::function<std::unique_ptr<HubBrowser>()> m_makeBrowser;
    const QString m_deviceId;
    std::unique_ptr<DeviceLibraryNetworkMonitor> m_networkMonitor;

    QPointer<HubBrowser> m_browser;
    // A browse is on its way or running (isBrowsing waits for it to be ready); false after a failure.
    bool m_browserRunning = false;
    QMap<QString, LANHubEndpoint> m_endpoints;
    std::optional<LANHubEndpoint> m_lastEndpoint;
    std::optional<QByteArray> m_sharedSecret;
    std::optional<QString> m_hubDeviceId;
    std::shared_ptr<MusicIndexChangeLog> m_changeLog;
    std::shared_ptr<LibraryDatabase> m_database;
    std::optional<DeviceLibraryMediaStore> m_mediaStore;
    MusicIndexCursor m_peerCursor;
    bool m_maintainsHubDiscovery = false;
    // Bumped to cancel what waits: the automatic run, the browse restart.
    quint64 m_autoSyncToken = 0;
    quint64 m_restartToken = 0;
    // Held from the re-entry test to the run's end, so a run that starts while another still
    // looks for its endpoint returns.
    bool m_syncInFlight = false;
    std::shared_ptr<USBNetworkDuplex> m_usbDuplex;
    QHash<QString, QDateTime> m_lastProofTimes; // by target and part offset
    // The latest second proven by an earlier process, and by any run (as persisted).
    qint64 m_earlierProofSecond = 0;
    qint64 m_persistedProofSecond = 0;
};

} // namespace kavro
