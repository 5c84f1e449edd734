// This computer's sync hub: it listens on a port the system picks and announces itself as
// "_kavro-hub._tcp", pairs a phone that sends back the six-digit code on show, answers the proven
// sync and blob requests of paired phones, and reaches phones on a cable through usbmuxd.
//
// A main-thread QObject with observed state, made once by the central model and kept for the life
// of the process. The listener and the advertiser are seams (HubListener, HubAdvertiser); a
// connection's bytes are read on the main thread, but the work on each request (decoding, the
// database, the keyring, the file's open, encoding) runs on the hub's one serial pool, one request
// at a time, and its effects come back queued; its looks at files (a stat, the open) wait a bounded
// time on threads of their own (HubFileLooks), so a dead disk holds no request nor the quit; a
// blob's audio is read on a file pool of its own, one read of a file at a time.
// usbmuxd calls and tunnel reads and writes run on workers.
//
// A network connection carries one request and its reply, then closes; a peer that half-closes
// after its request still gets the reply. A flood of connections from other addresses never keeps
// a paired phone out: the hub holds at most maxConnections at once and maxConnectionsPerAddress
// from one address, and when either is full a newcomer takes the place of the oldest connection
// still reading its request (one not yet proved to come from a paired device; those from an
// address a paired device was served from in the last ten minutes go last, and what the one chosen
// already sent is read first, so a request that came whole is served); a newcomer from such an
// address may also take the place of a whole request of another address still waiting for its
// turn, which is then dropped undecoded, so a flood of whole frames keeps no proved phone out; a request whose
// bytes stop coming for idleDeadlineMs, or that is not whole within requestDeadlineMs, fails; one
// device has at most maxRepliesPerDevice replies on their way, a newer taking the oldest's place;
// and a request is at most maxRequestBytes. A blob's file is read a chunk ahead of the connection
// as it drains, never on the main thread, and a reply that makes no progress for
// requestDeadlineMs is dropped. Stopping the hub closes the
// connections and tunnels it still serves.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include "LibraryCore/Support/Observable.h"
#include "LibraryCore/Sync/KavroLANHubRequestHandler.h"
#include "LibraryCore/Sync/KavroLANPairing.h"
#include "LibraryCore/Sync/MusicIndexPairedDeviceStore.h"

class QTcpSocket;

namespace kavro {

class Clock;
class HubAdvertiser;
class HubListener;
class KavroLANHubRequestHandler;
class LANSocketDuplex;
class MusicIndexChangeLog;
class SecretStore;
struct LibraryDatabase;

// What the hub is built over; tests and tools replace parts of it.
struct KavroLANHubEnvironment {
    const Clock* clock = nullptr;                                // the system clock when none
    std::shared_ptr<SecretStore> secrets;                        // the keyring when none
    std::function<std::unique_ptr<HubListener>()> makeListener;   // TCP on listenAddress when none
    std::function<std::unique_ptr<HubAdvertiser>()> makeAdvertiser; // Avahi when none
    QHostAddress listenAddress = QHostAddress::Any;
    QString usbmuxSocketPath = QStringLiteral("/var/run/usbmuxd");
    bool usbEnabled = true;
    int usbProbePeriodMs = 2000;
    int requestDeadlineMs = 30000;
    int idleDeadlineMs = 3000;
    int maxConnections = 64;
    int maxConnectionsPerAddress = 4;
    int maxRepliesPerDevice = 2;
    quint32 maxRequestBytes = 4 * 1024 * 1024; // a full-corpus page of 500 changes fits many times
    // Called on the thread that reads a network reply's audio, before each chunk (tests hold a read
    // there, as a disk that stalls does).
    std::function<void(const QString& path)> beforeAudioRead;
    // How long a request's look at a file (a stat, the open) may go unanswered before the file
    // counts as unreachable.
    int fileLookPatienceMs = 2000;
    // The most a sync's looks at its files may take together; those left count as not checked.
    int fileLookBudgetMs = 8000;
    std::function<void(const QString& path, const QString& disk)> beforeFileLook; // on the look's thread, at each disk (tests)
    std::function<void(const QString& path, const QString& disk)> beforeFileRead; // and before each of its reads (tests)
    // Names the disk a file lies on, in place of the mount table (tests).
    std::function<QString(const QString& path)> diskOfFile;
    // The system clock's time in ms since 1970 that a file's status-change time is judged by, in
    // place of the system's (tests set it behind, as a folder whose clock runs ahead of this one's).
    std::function<qint64()> stampClockMs;
    // The longest the hub reads a phone's bytes back (those it kept, those it holds past them) to
    // prove them before it answers: past it they count as not proven, so a slow disk never holds
    // the reply past the phone's wait.
    int keptProofBudgetMs = 6000;
    // The file system type (statfs's f_type) of an open file the hub serves, in place of the
    // system's (tests name a network folder's).
    std::function<qint64(int descriptor)> fileSystemTypeOf;
};

class KavroLANHubController final : public QObject {
    Q_OBJECT
public:
    using Environment = KavroLANHubEnvironment;

    static inline constexpr quint16 usbDevicePort = 51739;
    static inline constexpr int maxWrongPairingCodes = 5;
    // lastError once an offer was withdrawn; the next offer shown takes it away.
    static QString withdrawnOfferMessage();

    KavroLANHubController(QString hubDeviceId, QString hubName, Environment environment = {}, QObject* parent = nullptr);
    ~KavroLANHubController() override;

    KAVRO_OBSERVABLE(bool, isAdvertising, setIsAdvertising, private, false)
    KAVRO_OBSERVABLE(std::optional<KavroLANPairingOffer>, pairingOffer, setPairingOffer, private)
    KAVRO_OBSERVABLE(QList<MusicIndexPairedDevice>, pairedDevices, setPairedDevices, public)
    // Rows whose key sits in the library file rather than the keyring (MusicIndexPairedDeviceStore::
    // legacyPairings): none of them is served until the user keeps it (keepLegacyPairing).
    KAVRO_OBSERVABLE(QList<MusicIndexPairedDevice>, legacyPairings, setLegacyPairings, public)
    KAVRO_OBSERVABLE(QString, lastStatus, setLastStatus, public, QStringLiteral("Hub off"))
    KAVRO_OBSERVABLE(std::optional<QString>, lastError, setLastError, public)
    KAVRO_OBSERVABLE(QString, hubName, setHubName, private)
    KAVRO_OBSERVABLE(std::optional<QString>, expectedPairingCode, setExpectedPairingCode, private)
    KAVRO_OBSERVABLE(QSet<qint64>, activeUSBDeviceIDs, setActiveUSBDeviceIDs, private)
    KAVRO_OBSERVABLE(int, usbTunnelDeviceCount, setUsbTunnelDeviceCount, private, 0)
    // The last offer was withdrawn after wrong codes, and no new one shown since.
    KAVRO_OBSERVABLE(bool, pairingOfferWithdrawn, setPairingOfferWithdrawn, private, false)
    // Why phones cannot find the running hub on the network (the announcement failed); said while it
    // holds, apart from lastError, which other failures overwrite and a pairing clears.
    KAVRO_OBSERVABLE(std::optional<QString>, announcementError, setAnnouncementError, private)

public:
    // What the hub's views show as failures: the announcement's, then lastError; none when neither.
    std::optional<QString> shownError() const;
    const QString& hubDeviceId() const noexcept { return m_hubDeviceId; }
    const std::shared_ptr<LibraryDatabase>& database() const noexcept { return m_database; }
    const std::shared_ptr<MusicIndexChangeLog>& changeLog() const noexcept { return m_changeLog; }
    // The central model also revokes single devices through it (on a worker).
    const std::shared_ptr<MusicIndexPairedDeviceStore>& deviceStore() const noexcept { return m_deviceStore; }
    // The port the running listener accepts on; 0 when none.
    quint16 listeningPort() const;
    // Network connections open now (reading a request, waiting for its turn, or sending its reply).
    int connectionCount() const noexcept { return int(m_connections.size()); }

    // Binds the hub to the opened library and reads its paired devices (on the pool); a failure
    // goes to lastError and leaves pairedDevices as it was.
    void attach(std::shared_ptr<LibraryDatabase> database);
    // Lets go of the library before its file is replaced: stops the hub (connections, tunnels and
    // announcement), drops the work waiting for the pool and waits for the request in flight, then
    // drops the database, change log and paired-device store. attach binds it again.
    void detach();
    // Reads the paired devices again on the pool; then, on the main thread, runs then.
    void reloadPairedDevices(std::function<void()> then = {});
    // (Re)starts the listener, the announcement and the USB probe; clears lastError.
    void startHub();
    // Stops them, withdraws the pairing offer, and closes the connections and tunnels still served.
    void stopHub();
    // A new code for 120 s, starting the hub first when it is not advertising.
    void showPairingCode();
    // Forgets every paired device (on the pool); the status then says how many.
    void revokeAllPairedDevices();
    // The user, told the device's name, kept a legacy pairing: its key moves into the keyring (on
    // the pool), the devices and keys are read again and the hub starts.
    void keepLegacyPairing(const QString& deviceId);
    // Starts the hub when a paired device has a key in the keyring on this computer (read without
    // asking to unlock it); a row the library file holds without one pairs nothing.
    void startWhenAPairedDeviceHasAKey();

    // The request path both doors share: the payload of one request frame. done runs on the main
    // thread with the reply (the error reply on failure, whose sentence is error) and settle, which
    // the door calls once it knows whether the reply was delivered: a pairing is kept only then.
    struct Reply {
        QByteArray frame;                        // the whole frame, or its head when file is set
        std::optional<KavroLANHubFilePart> file; // the file's bytes end the frame
        std::optional<QString> error;
        bool isPairing = false; // its settle keeps or drops a pairing: delivery must be known for sure
        std::optional<QString> servedDevice; // the paired device whose request this reply serves
        bool fileRefused = false;            // the error refuses one file: a tunnel's session goes on
    };
    using Settle = std::function<void(bool delivered)>;
    using ReplyHandler = std::function<void(const Reply& reply, Settle settle)>;
    // A paired device's failed request from the network (worded for this computer) goes to
    // lastError, until that device is served again; one from a USB tunnel does not.
    // A request whose wanted() says no once its turn comes is dropped undecoded.
    void processIncoming(QByteArray payload, ReplyHandler done, bool failureIsLastError = true, std::function<bool()> wanted = {},
                         bool first = false);

    // One pass of the USB probe: list the attached devices (on a worker), forget the gone ones and
    // open a tunnel to port 51739 of each new one.
    void probeUSBDevicesOnce();

Q_SIGNALS:
    // A request was answered (error replies included); for tools that follow the hub.
    void requestAnswered(bool succeeded);
    // A paired device's proven request was served (its shelf may have changed).
    void deviceServed(const QString& deviceId);

private:
    struct Connection;
    using MainStep = std::function<void()>;
    using PoolJob = std::function<MainStep()>;
    // Made on the main thread when the job's turn comes, so it sees the hub's state of that moment.
    using PreparedJob = std::function<PoolJob()>;
    struct Waiting {
        bool endsWithStop = false; // a request's work: dropped when the hub stops before its turn
        quint64 generation = 0;
        PreparedJob prepare;
        bool first = false; // from an address a paired device was served from lately: its turn comes first
    };

    void enqueue(bool endsWithStop, PreparedJob prepare, bool first = false);
    // The paired devices as read on the pool, or the sentence of the failure.
    struct PairedDevicesRead {
        std::optional<QList<MusicIndexPairedDevice>> devices;
        QList<MusicIndexPairedDevice> legacy;
        std::optional<QString> error;
    };
    static PairedDevicesRead readPairedDevices(const std::shared_ptr<MusicIndexPairedDeviceStore>& store);
    void takePairedDevices(const PairedDevicesRead& read);
    void runNext();
    void handle(QTcpSocket* socket);
    // Drops the oldest connection still reading its request (of the address when given), those of
    // lately proved addresses last; for a newcomer from a lately proved address, else the oldest
    // whole request of another address still waiting for its turn. False when there is none.
    bool makeRoom(const std::optional<QString>& fromAddress, bool forProvedAddress);
    void restartReadDeadline(Connection& connection);
    void readRequest(quint64 id);
    void writeReply(quint64 id);
    // Reads the connection's next chunk of its file on the file pool, unless one is read or held.
    void readFileAhead(quint64 id);
    void answerUnanswered(quint64 id); // the reply's file's disk stopped answering before its first bytes
    // Before its head went out, the reply gives way to frame (a refusal) and this computer shows error.
    void answerInstead(quint64 id, const QByteArray& frame, const QString& error);
    void cutIfWaitingOnDeadDisk(quint64 id); // after its head: all it waits for is a read of a disk that stopped answering
    void failConnection(quint64 id, const QString& message);
    void finishConnection(quint64 id, Reply reply, Settle settle);
    void awaitAcknowledgement(quint64 id);
    void dropConnection(quint64 id, bool delivered = false);
    void closeConnections();
    void applyPairingOutcome(const struct KavroLANHubOutcome& outcome);
    void settlePairing(std::shared_ptr<const KavroLANHubOutcome> outcome, bool delivered);
    void loadSecrets();
    void startUSBAttachProbe();
    void stopUSBAttachProbe();
    void scheduleUSBProbe();
    void runUSBSession(std::shared_ptr<LANSocketDuplex> duplex, qint64 deviceID);
    void usbSessionEnded(qint64 deviceID, quint64 generation);
    void setUSBDevices(const QSet<qint64>& ids);
    void noteRequestFailure(const QString& message);

    const QString m_hubDeviceId;
    Environment m_environment;
    const Clock& m_clock;
    std::shared_ptr<SecretStore> m_secrets;

    std::shared_ptr<LibraryDatabase> m_database;
    std::shared_ptr<MusicIndexChangeLog> m_changeLog;
    std::shared_ptr<MusicIndexPairedDeviceStore> m_deviceStore;

    std::unique_ptr<HubListener> m_listener;
    std::unique_ptr<HubAdvertiser> m_advertiser;
    int m_wrongPairingCodes = 0;
    // Bumped by every stop: queued work and tunnels of an older run are dropped. The shared copy is
    // what tunnel workers read.
    quint64 m_generation = 0;
    std::shared_ptr<std::atomic<quint64>> m_sharedGeneration;

    QHash<quint64, std::shared_ptr<Connection>> m_connections;
    quint64 m_nextConnection = 0;
    // Connections whose whole request waited for its turn when they gave their place away.
    QSet<quint64> m_displaced;
    // The addresses paired devices' proven requests came from, and when last (m_uptime's ms).
    QHash<QString, qint64> m_provedAddresses;
    QElapsedTimer m_uptime;
    // A pairing answered whose reply is on its way: no other pair request is taken meanwhile.
    bool m_pairingInFlight = false;
    // The device whose failed request lastError shows; its next served request clears it.
    std::optional<QString> m_lastErrorDevice;

    // The serial request pool and what waits for it (main thread).
    std::shared_ptr<KavroLANHubRequestHandler> m_handler;
    std::unique_ptr<QThreadPool> m_pool = std::make_unique<QThreadPool>();
    QList<Waiting> m_waiting;
    bool m_running = false;

    // The start's read of the secrets, which may wait on the keyring's unlock prompt: never on the
    // request pool, which answers meanwhile.
    QThreadPool m_keyringPool;

    // The reads of the audio files replies send: a slow disk holds only its own readers.
    std::unique_ptr<QThreadPool> m_filePool = std::make_unique<QThreadPool>();
    // The files with a read on the pool, and the replies that wait to read each next.
    QSet<QString> m_filesBeingRead;
    QHash<QString, QList<quint64>> m_fileReadWaiting;

    // USB: the probe's timer and workers, and the tunnels served.
    QTimer m_usbProbeTimer;
    bool m_usbProbeRunning = false;
    bool m_usbProbeWanted = false;
    QThreadPool m_usbPool;
    QHash<qint64, std::shared_ptr<LANSocketDuplex>> m_usbSessions;
};

} // namespace kavro
