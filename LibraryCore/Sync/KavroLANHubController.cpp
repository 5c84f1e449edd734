#include "LibraryCore/Sync/KavroLANHubController.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <future>
#include <ranges>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QtConcurrent>

#include "LibraryCore/Support/Clock.h"
#include "LibraryCore/Support/KavroPerf.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/LandOnMain.h"
#include "LibraryCore/Sync/AvahiHubAdvertiser.h"
#include "LibraryCore/Sync/HubListener.h"
#include "LibraryCore/Sync/KavroLANHubRequestHandler.h"
#include "LibraryCore/Sync/LANFrameReader.h"
#include "LibraryCore/Sync/LANHubError.h"
#include "LibraryCore/Sync/LANPairMessages.h"
#include "LibraryCore/Sync/LANReplyDelivery.h"
#include "LibraryCore/Sync/LANSocketDuplex.h"
#include "LibraryCore/Sync/LibsecretSecretStore.h"
#include "LibraryCore/Sync/MusicIndexChangeLog.h"
#include "LibraryCore/Sync/UsbmuxClient.h"

namespace kavro {

namespace {

constexpr int kSendBufferBytes = 1024 * 1024;
// How long an address a paired device was served from keeps its connections' places first.
constexpr qint64 kProvedAddressMs = 10 * 60 * 1000;
// The file pool's threads, and how many more reads stuck on dead disks may hold besides.
constexpr int kFileReadThreads = 4;
constexpr int kStuckReadThreads = 28;
constexpr int kStuckReadMs = 1000;

QByteArray errorFrame(const QString& message)
{
    return LANFramedTransport::frame(LANWireErrorResponse(message).jsonBytes());
}

// A blob's file as its reply reads it, on the file pool: opened by its first read, then a chunk at
// a time. One read at a time per stream; a stream whose connection went reads no more, and lets
// go of its file with the read in flight.
struct HubFileStream {
    static constexpr qint64 chunkBytes = 256 * 1024;
    HubFileStream(KavroLANHubFilePart part, std::function<void(const QString&)> beforeRead)
        : part(std::move(part)), beforeRead(std::move(beforeRead))
    {
    }
    QByteArray next()
    {
        if (beforeRead && !cancelled)
            beforeRead(part.path);
        if (cancelled) {
            sender.reset();
            part.descriptor.reset();
            return {};
        }
        if (!sender)
            sender.emplace(part);
        return sender->next(part.direct ? KavroLANHubFilePart::directReadBytes : chunkBytes);
    }
    KavroLANHubFilePart part;
    std::function<void(const QString&)> beforeRead;
    std::optional<KavroLANHubFileSender> sender;
    std::atomic<bool> cancelled = false;
};

struct FileChunk {
    QByteArray bytes; // empty once the stream gave all
    std::exception_ptr error;
};

} // namespace

// One network connection on a descriptor of its own (so a peer's half-close ends no reply): its
// request as it arrives, then its reply as the socket drains. The notifiers and the deadline are
// the anchor's children, so they go together.
struct KavroLANHubController::Connection {
    Connection(int fd, QString address, quint32 limit) : fd(fd), address(std::move(address)), reader(limit) {}
    ~Connection() { ::close(fd); }

    int fd;
    QString address; // the peer's address, as the per-address cap counts it
    LANFrameReader reader;
    std::unique_ptr<QObject> anchor = std::make_unique<QObject>();
    QSocketNotifier* readable = nullptr;
    QSocketNotifier* writable = nullptr;
    QTimer* deadline = nullptr;
    QElapsedTimer opened;      // since the connection was accepted
    bool requestTaken = false; // the request is whole (or the connection failed): nothing more is read
    bool started = false;      // the request's turn on the pool came
    bool replying = false;     // the reply is being written; the deadline now watches its progress
    bool replied = false;      // every byte of it went to the kernel
    QByteArray out;            // what is still to be written
    qsizetype outAt = 0;
    // The blob's audio (and proof) still to be sent, read on the file pool one chunk ahead of the
    // socket: a disk that stalls (a NAS, a USB disk spinning up) never holds the main thread.
    std::shared_ptr<HubFileStream> file;
    std::optional<QByteArray> readAhead; // the next chunk, read and waiting for the socket
    bool reading = false;
    bool fileDone = false; // the stream gave all its bytes
    // The head waits for the file's first bytes: a file whose disk does not answer is refused
    // with a sentence, not cut after its head.
    bool headHeld = false;
    Settle settle;
    bool awaitsAcknowledgement = false; // done only once the peer acknowledged the whole reply
    std::optional<QString> servedDevice; // the paired device this reply is for, while replying
};

QString KavroLANHubController::withdrawnOfferMessage()
{
    return QStringLiteral("The pairing code was withdrawn after %1 wrong codes. Show a new code to pair a device.").arg(maxWrongPairingCodes);
}

KavroLANHubController::KavroLANHubController(QString hubDeviceId, QString hubName, Environment environment, QObject* parent)
    : QObject(parent)
    , m_hubName(std::move(hubName))
    , m_hubDeviceId(std::move(hubDeviceId))
    , m_environment(std::move(environment))
    , m_clock(m_environment.clock ? *m_environment.clock : Clock::system())
    , m_secrets(m_environment.secrets ? m_environment.secrets : std::make_shared<LibsecretSecretStore>())
    , m_sharedGeneration(std::make_shared<std::atomic<quint64>>(0))
    , m_handler(std::make_shared<KavroLANHubRequestHandler>(m_hubDeviceId, m_clock, m_environment.fileLookPatienceMs,
                                                            m_environment.beforeFileLook, m_environment.diskOfFile,
                                                            m_environment.fileLookBudgetMs, m_environment.beforeFileRead,
                                                            m_environment.stampClockMs, m_environment.keptProofBudgetMs,
                                                            m_environment.fileSystemTypeOf))
{
    if (!m_environment.makeListener)
        m_environment.makeListener = [address = m_environment.listenAddress] { return std::make_unique<TcpHubListener>(address); };
    if (!m_environment.makeAdvertiser)
        m_environment.makeAdvertiser = [] { return std::make_unique<AvahiHubAdvertiser>(); };
    m_pool->setObjectName(QStringLiteral("kavro.lanHub"));
    m_pool->setMaxThreadCount(1);
    m_keyringPool.setObjectName(QStringLiteral("kavro.lanHub.keyring"));
    m_keyringPool.setMaxThreadCount(1);
    m_filePool->setObjectName(QStringLiteral("kavro.lanHub.files"));
    m_filePool->setMaxThreadCount(kFileReadThreads);
    m_usbPool.setObjectName(QStringLiteral("kavro.lanHub.usb"));
    m_usbPool.setMaxThreadCount(32);
    m_uptime.start();
    m_usbProbeTimer.setSingleShot(true);
    connect(&m_usbProbeTimer, &QTimer::timeout, this, &KavroLANHubController::probeUSBDevicesOnce);
}

KavroLANHubController::~KavroLANHubController()
{
    m_sharedGeneration->store(++m_generation);
    for (const auto& duplex : std::as_const(m_usbSessions))
        duplex->interrupt();
    m_usbPool.waitForDone();
    m_pool->clear();
    m_secrets->cancelPrompts(); // a read waiting on the unlock prompt would hold the quit until answered
    m_keyringPool.waitForDone();
    m_handler->fileLooks().endBatches(); // a sync waiting for a slow disk's files answers now
    // A request's looks at files are bounded; this holds the quit if the database itself stalls.
    if (!m_pool->waitForDone(5000))
        (void)m_pool.release();
    closeConnections(); // the reads their replies still had queued read nothing
    // A read stuck on a disk that no longer answers holds no quit: its thread ends with the process.
    if (!m_filePool->waitForDone(2000))
        (void)m_filePool.release();
}

std::optional<QString> KavroLANHubController::shownError() const
{
    if (announcementError() && lastError() && *lastError() != *announcementError())
        return *announcementError() + u'\n' + *lastError();
    return announcementError() ? announcementError() : lastError();
}

quint16 KavroLANHubController::listeningPort() const
{
    return m_listener ? m_listener->port() : 0;
}

// ---- The serial pool ----

void KavroLANHubController::enqueue(bool endsWithStop, PreparedJob prepare, bool first)
{
    m_waiting.append(Waiting{endsWithStop, m_generation, std::move(prepare), first});
    m_handler->fileLooks().setOthersWaiting(m_waiting.size());
    runNext();
}

void KavroLANHubController::runNext()
{
    while (!m_running) {
        // While a pairing's reply is on its way the requests wait: it is kept or dropped first, so
        // the phone's next request finds it paired.
        const auto mayRun = [this](const Waiting& job) { return !(m_pairingInFlight && job.endsWithStop); };
        // A flood of whole frames each costs its decode: a paired device's request waits for none of them.
        auto at = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Waiting& job) { return job.first && mayRun(job); });
        if (at == m_waiting.end())
            at = std::find_if(m_waiting.begin(), m_waiting.end(), mayRun);
        if (at == m_waiting.end())
            return;
        Waiting next = std::move(*at);
        m_waiting.erase(at);
        m_handler->fileLooks().setOthersWaiting(m_waiting.size());
        if (next.endsWithStop && next.generation != m_generation)
            continue;
        PoolJob job = next.prepare();
        if (!job)
            continue; // its connection went before its turn
        m_running = true;
        landWhenFinished(QtConcurrent::run(m_pool.get(), std::move(job)), this, [this](const MainStep& step) {
            m_running = false;
            if (step)
                step();
            runNext();
        });
    }
}

// ---- Database binding and the paired devices ----

void KavroLANHubController::attach(std::shared_ptr<LibraryDatabase> database)
{
    m_database = std::move(database);
    m_changeLog = std::make_shared<MusicIndexChangeLog>(m_database);
    m_deviceStore = std::make_shared<MusicIndexPairedDeviceStore>(m_database, m_secrets);
    reloadPairedDevices();
}

void KavroLANHubController::detach()
{
    stopHub();
    // Everything still waiting would read the old file; attach reads the devices again.
    m_waiting.clear();
    m_handler->fileLooks().setOthersWaiting(0);
    // A request in flight holds the old database until it returns; it is short (one request).
    m_handler->fileLooks().endBatches();
    m_pool->waitForDone();
    m_database.reset();
    m_changeLog.reset();
    m_deviceStore.reset();
}

void KavroLANHubController::reloadPairedDevices(std::function<void()> then)
{
    enqueue(false, [this, then = std::move(then)]() -> PoolJob {
        return [this, store = m_deviceStore, then]() -> MainStep {
            const PairedDevicesRead read = readPairedDevices(store);
            return [this, read, then] {
                takePairedDevices(read);
                if (then)
                    then();
            };
        };
    });
}

KavroLANHubController::PairedDevicesRead KavroLANHubController::readPairedDevices(const std::shared_ptr<MusicIndexPairedDeviceStore>& store)
{
    try {
        return {store ? store->all() : QList<MusicIndexPairedDevice>(), store ? store->legacyPairings() : QList<MusicIndexPairedDevice>(),
                std::nullopt};
    } catch (const std::exception& failure) {
        return {std::nullopt, {}, LibraryErrorDescription::userMessage(failure)};
    }
}

void KavroLANHubController::takePairedDevices(const PairedDevicesRead& read)
{
    if (read.devices) {
        setPairedDevices(*read.devices);
        setLegacyPairings(read.legacy);
    } else {
        setLastError(read.error);
    }
}

void KavroLANHubController::keepLegacyPairing(const QString& deviceId)
{
    enqueue(false, [this, deviceId]() -> PoolJob {
        return [this, store = m_deviceStore, deviceId]() -> MainStep {
            std::optional<QString> error;
            try {
                if (store)
                    store->adoptLegacySecret(deviceId);
            } catch (const std::exception& failure) {
                error = LibraryErrorDescription::userMessage(failure);
            }
            const PairedDevicesRead read = readPairedDevices(store);
            return [this, read, error] {
                takePairedDevices(read);
                if (error) {
                    setLastError(QStringLiteral("The pairing could not be kept: ") + *error);
                    return;
                }
                if (isAdvertising())
                    loadSecrets();
                else
                    startHub();
            };
        };
    });
}

void KavroLANHubController::startWhenAPairedDeviceHasAKey()
{
    const std::shared_ptr<MusicIndexPairedDeviceStore> store = m_deviceStore;
    if (!store)
        return;
    runOnPoolThenLand(m_keyringPool, this, [store] {
        try {
            return !store->secrets(false).isEmpty();
        } catch (const std::exception&) {
            return false; // no keyring: no device can prove itself
        }
    }, [this](bool keyed) {
        if (keyed && !isAdvertising())
            startHub();
    });
}

void KavroLANHubController::revokeAllPairedDevices()
{
    enqueue(false, [this]() -> PoolJob {
        return [this, store = m_deviceStore]() -> MainStep {
            int removed = 0;
            if (store) {
                try {
                    removed = store->revokeAll();
                } catch (const std::exception& failure) {
                    return [this, message = LibraryErrorDescription::userMessage(failure)] { setLastError(message); };
                }
            }
            const PairedDevicesRead read = readPairedDevices(store);
            return [this, removed, read] {
                takePairedDevices(read);
                setLastStatus(removed > 0 ? QStringLiteral("Revoked %1 device%2").arg(removed).arg(removed == 1 ? "" : "s")
                                          : QStringLiteral("No paired devices"));
            };
        };
    });
}

// ---- Lifecycle ----

void KavroLANHubController::startHub()
{
    stopHub();
    setLastError(std::nullopt);
    try {
        m_listener = m_environment.makeListener();
        connect(m_listener.get(), &HubListener::ready, this, [this] {
            setIsAdvertising(true);
            setLastStatus(QStringLiteral("Hub advertising as ") + hubName());
        });
        connect(m_listener.get(), &HubListener::failed, this, [this](const QString& message) {
            setIsAdvertising(false);
            setLastError(message);
            setLastStatus(QStringLiteral("Hub failed"));
        });
        connect(m_listener.get(), &HubListener::cancelled, this, [this] {
            setIsAdvertising(false);
            setLastStatus(QStringLiteral("Hub off"));
        });
        connect(m_listener.get(), &HubListener::newConnection, this, &KavroLANHubController::handle);
        m_listener->start();
    } catch (const std::exception& error) {
        m_listener.reset();
        setLastError(LibraryErrorDescription::userMessage(error));
        setLastStatus(QStringLiteral("Hub failed to start"));
        return;
    }
    if (!m_advertiser) {
        m_advertiser = m_environment.makeAdvertiser();
        connect(m_advertiser.get(), &HubAdvertiser::established, this, [this](const QString& name) {
            setHubName(name);
            setAnnouncementError(std::nullopt);
            if (isAdvertising())
                setLastStatus(QStringLiteral("Hub advertising as ") + hubName());
        });
        connect(m_advertiser.get(), &HubAdvertiser::failed, this, [this](const QString& message) { setAnnouncementError(message); });
    }
    m_advertiser->publish(hubName(), m_listener->port());
    setLastStatus(QStringLiteral("Starting hub…"));
    // The user starts the hub: a locked keyring may ask once here, never for a request.
    loadSecrets();
    startUSBAttachProbe();
}

void KavroLANHubController::stopHub()
{
    stopUSBAttachProbe();
    m_sharedGeneration->store(++m_generation);
    if (m_listener) {
        // Dropped rather than cancelled: a stopped hub needs no late word from its old listener.
        m_listener->disconnect(this);
        m_listener->cancel();
        m_listener.release()->deleteLater();
    }
    if (m_advertiser)
        m_advertiser->withdraw();
    // What the announcement said about itself is no longer true of a hub that is off.
    setAnnouncementError(std::nullopt);
    closeConnections();
    setIsAdvertising(false);
    setPairingOffer(std::nullopt);
    setExpectedPairingCode(std::nullopt);
    setPairingOfferWithdrawn(false);
    m_wrongPairingCodes = 0;
    m_pairingInFlight = false;
    setLastStatus(QStringLiteral("Hub off"));
}

void KavroLANHubController::showPairingCode()
{
    if (!isAdvertising())
        startHub();
    const KavroLANPairing::OfferAndCode made = KavroLANPairing::offer(m_hubDeviceId, hubName(), KavroLANPairing::defaultTTL, m_clock);
    setPairingOffer(made.offer);
    setExpectedPairingCode(made.expectedCode);
    m_wrongPairingCodes = 0;
    // The withdrawal was of the offer before: the new one starts with nothing said against it.
    if (pairingOfferWithdrawn() && lastError() == withdrawnOfferMessage())
        setLastError(std::nullopt);
    setPairingOfferWithdrawn(false);
    setLastStatus(QStringLiteral("Pairing code active until ")
                  + QLocale().toString(made.offer.expiresAt.toLocalTime().time(), QLocale::ShortFormat));
}

// ---- Requests ----

void KavroLANHubController::noteRequestFailure(const QString& message)
{
    // Logged only: which phone sent what is the phone's to show; this computer shows its own. A
    // parse error may echo the peer's bytes: one escaped, bounded line, so no line of the log is theirs.
    KavroPerf::info(QStringLiteral("lan hub request failed: ") + KavroPerf::escapedForLog(message, 300));
}

void KavroLANHubController::processIncoming(QByteArray payload, ReplyHandler done, bool failureIsLastError, std::function<bool()> wanted,
                                            bool first)
{
    enqueue(true, [this, payload = std::move(payload), done = std::move(done), failureIsLastError, wanted = std::move(wanted)]() -> PoolJob {
        if (wanted && !wanted())
            return {};
        // While a pairing's reply is on its way its code is taken: a second phone cannot use it too.
        KavroLANHubSnapshot hub{m_database, m_changeLog, m_deviceStore, pairingOffer(),
                                m_pairingInFlight ? std::nullopt : expectedPairingCode(), hubName()};
        return [this, handler = m_handler, hub = std::move(hub), payload, done, failureIsLastError]() -> MainStep {
            auto outcome = std::make_shared<const KavroLANHubOutcome>(handler->processIncoming(payload, hub));
            return [this, outcome, done, failureIsLastError] {
                if (outcome->errorMessage)
                    noteRequestFailure(*outcome->errorMessage);
                if (outcome->localError && failureIsLastError) {
                    setLastError(outcome->localError);
                    m_lastErrorDevice = outcome->provenDevice;
                } else if (!outcome->errorMessage && outcome->provenDevice && outcome->provenDevice == m_lastErrorDevice) {
                    setLastError(std::nullopt); // that device is served again
                    m_lastErrorDevice.reset();
                }
                Settle settle = [](bool) {};
                if (outcome->pendingPairing) {
                    m_pairingInFlight = true;
                    settle = [this, outcome](bool delivered) { settlePairing(outcome, delivered); };
                } else {
                    if (outcome->status)
                        setLastStatus(*outcome->status);
                    applyPairingOutcome(*outcome);
                }
                done(Reply{outcome->replyFrame, outcome->file, outcome->errorMessage, bool(outcome->pendingPairing),
                           outcome->errorMessage ? std::nullopt : outcome->provenDevice, outcome->errorMessage && outcome->fileRefused},
                     std::move(settle));
                Q_EMIT requestAnswered(!outcome->errorMessage);
                if (!outcome->errorMessage && outcome->provenDevice)
                    Q_EMIT deviceServed(*outcome->provenDevice);
            };
        };
    }, first);
}

void KavroLANHubController::settlePairing(std::shared_ptr<const KavroLANHubOutcome> outcome, bool delivered)
{
    // On the pool, as every store call; the offer stays on show until the row is written.
    enqueue(false, [this, outcome, delivered]() -> PoolJob {
        KavroLANHubSnapshot hub{m_database, m_changeLog, m_deviceStore, pairingOffer(), expectedPairingCode(), hubName()};
        return [this, handler = m_handler, hub = std::move(hub), outcome, delivered]() -> MainStep {
            if (!delivered) {
                handler->dropPairing(*outcome, hub);
                return [this] { m_pairingInFlight = false; };
            }
            const KavroLANHubPairingKept kept = handler->keepPairing(*outcome, hub);
            return [this, outcome, kept] {
                m_pairingInFlight = false;
                if (kept.pairedDevices)
                    setPairedDevices(*kept.pairedDevices);
                if (kept.error) {
                    setLastError(kept.error);
                    return;
                }
                if (outcome->status)
                    setLastStatus(*outcome->status);
                if (!m_lastErrorDevice)
                    setLastError(std::nullopt); // the pairing at hand is done
                applyPairingOutcome(*outcome);
            };
        };
    });
}

void KavroLANHubController::loadSecrets()
{
    const std::shared_ptr<MusicIndexPairedDeviceStore> store = m_deviceStore;
    if (!store)
        return;
    struct Read {
        QHash<QString, QByteArray> secrets;
        std::optional<QString> error;
    };
    // While its prompt waits the requests are answered (a device whose item is locked hears so);
    // what it read goes to the handler on the request pool, in turn.
    runOnPoolThenLand(m_keyringPool, this, [store] {
        try {
            return Read{store->secrets(true), std::nullopt};
        } catch (const std::exception& failure) {
            return Read{{}, LibraryErrorDescription::userMessage(failure)};
        }
    }, [this](const Read& read) {
        if (read.error) {
            setLastError(QStringLiteral("The paired devices’ keys could not be read from the keyring: ") + *read.error);
            return;
        }
        enqueue(false, [this, secrets = read.secrets]() -> PoolJob {
            return [handler = m_handler, secrets]() -> MainStep {
                handler->takeSecrets(secrets);
                return {};
            };
        });
    });
}

void KavroLANHubController::applyPairingOutcome(const KavroLANHubOutcome& outcome)
{
    // Only the offer the request was held to is consumed or counted: a newer one stays as it is.
    const bool sameOffer = outcome.checkedOffer && pairingOffer() == outcome.checkedOffer;
    if (outcome.pairing == KavroLANHubOutcome::Pairing::paired) {
        if (sameOffer) {
            setPairingOffer(std::nullopt);
            setExpectedPairingCode(std::nullopt);
            m_wrongPairingCodes = 0;
        }
    } else if (outcome.pairing == KavroLANHubOutcome::Pairing::wrongCode && sameOffer) {
        // Six digits are a million codes: a few wrong ones withdraw the offer.
        if (++m_wrongPairingCodes >= maxWrongPairingCodes) {
            setPairingOffer(std::nullopt);
            setExpectedPairingCode(std::nullopt);
            m_wrongPairingCodes = 0;
            setPairingOfferWithdrawn(true);
            setLastError(withdrawnOfferMessage());
        }
    }
}

// ---- Network connections ----

namespace {

// An IPv4 peer reached through an IPv6 listener counts as itself.
QString addressKey(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

// Sends what the kernel takes now; -1 when the peer is gone.
qsizetype sendSome(int fd, const char* data, qsizetype size)
{
    for (;;) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

} // namespace

void KavroLANHubController::handle(QTcpSocket* socket)
{
    // The connection moves to a descriptor of its own: Qt closes a socket whose peer half-closes,
    // and this one must still carry the reply.
    const QString address = addressKey(socket->peerAddress());
    const QByteArray early = socket->readAll();
    const int fd = socket->socketDescriptor() >= 0 ? ::fcntl(int(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0) : -1;
    socket->abort();
    socket->deleteLater();
    if (fd < 0)
        return;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Full (or this address's share full): the newcomer takes the place of a connection still
    // reading its request, so connections that send little or nothing never keep a phone out.
    const auto fromAddress = std::count_if(m_connections.cbegin(), m_connections.cend(),
                                           [&](const std::shared_ptr<Connection>& c) { return c->address == address; });
    const bool proved = m_provedAddresses.contains(address);
    const bool room = (fromAddress < m_environment.maxConnectionsPerAddress || makeRoom(address, false))
                      && (m_connections.size() < m_environment.maxConnections || makeRoom(std::nullopt, proved));
    if (!room) {
        KavroPerf::info(QStringLiteral("lan hub refused a connection from %1: ").arg(address) + LANHubError::message(LANHubError::Kind::busy));
        const QByteArray busy = errorFrame(LANHubError::message(LANHubError::Kind::busy));
        sendSome(fd, busy.constData(), busy.size());
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
        return;
    }
    // Each write copies at most the kernel's send buffer: a small one keeps a blob's writes to a
    // millisecond each, so the interface never waits a frame for them.
    const int sendBuffer = kSendBufferBytes;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    const quint64 id = ++m_nextConnection;
    auto connection = std::make_shared<Connection>(fd, address, m_environment.maxRequestBytes);
    m_connections.insert(id, connection);
    connection->readable = new QSocketNotifier(fd, QSocketNotifier::Read, connection->anchor.get());
    connection->writable = new QSocketNotifier(fd, QSocketNotifier::Write, connection->anchor.get());
    connection->writable->setEnabled(false);
    connection->deadline = new QTimer(connection->anchor.get());
    connection->deadline->setSingleShot(true);
    connect(connection->readable, &QSocketNotifier::activated, this, [this, id] { readRequest(id); });
    connect(connection->writable, &QSocketNotifier::activated, this, [this, id] { writeReply(id); });
    connect(connection->deadline, &QTimer::timeout, this, [this, id] {
        const auto connection = m_connections.value(id);
        if (!connection)
            return;
        if (connection->replying)
            return dropConnection(id); // the peer stopped taking its reply
        if (!connection->requestTaken) {
            connection->requestTaken = true;
            failConnection(id, LANHubError::message(LANHubError::Kind::requestTimedOut));
        }
    });
    connection->opened.start();
    restartReadDeadline(*connection);
    if (!early.isEmpty()) {
        try {
            connection->reader.append(early);
        } catch (const LANFramedTransportError& error) {
            connection->requestTaken = true;
            return failConnection(id, error.description());
        }
    }
    readRequest(id);
}

bool KavroLANHubController::makeRoom(const std::optional<QString>& fromAddress, bool forProvedAddress)
{
    // A flood renews its connections as fast as they go, so the oldest still reading may be a
    // phone whose request is a moment behind its connect: those from an address a paired device
    // was served from lately go last. Ids grow with each accept: the smallest is the oldest.
    const qint64 now = m_uptime.elapsed();
    for (auto it = m_provedAddresses.begin(); it != m_provedAddresses.end();)
        it = now - it.value() > kProvedAddressMs ? m_provedAddresses.erase(it) : std::next(it);
    QList<std::pair<bool, quint64>> reading;
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it)
        if (!it.value()->requestTaken && (!fromAddress || it.value()->address == *fromAddress))
            reading.append({m_provedAddresses.contains(it.value()->address), it.key()});
    std::sort(reading.begin(), reading.end());
    for (const quint64 id : std::views::values(reading)) {
        // What it sent meanwhile is read first: a request already whole is served, not dropped.
        readRequest(id);
        const auto connection = m_connections.value(id);
        if (!connection)
            return true; // it closed or failed: its place is free
        if (connection->requestTaken)
            continue;
        KavroPerf::info(QStringLiteral("lan hub dropped an unfinished request from %1 to serve a newer connection").arg(connection->address));
        dropConnection(id);
        return true;
    }
    if (!forProvedAddress)
        return false;
    // Whole frames that only wait for the pool hold no place against a phone served lately.
    std::optional<quint64> oldest;
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        const Connection& connection = *it.value();
        if (connection.requestTaken && !connection.started && !connection.replying && !m_provedAddresses.contains(connection.address)
            && (!oldest || it.key() < *oldest))
            oldest = it.key();
    }
    if (!oldest)
        return false;
    KavroPerf::info(QStringLiteral("lan hub dropped a waiting request from %1 to serve a paired device's address").arg(m_connections.value(*oldest)->address));
    m_displaced.insert(*oldest);
    dropConnection(*oldest);
    return true;
}

void KavroLANHubController::restartReadDeadline(Connection& connection)
{
    // Bytes that keep coming keep a request alive, up to its whole deadline.
    const qint64 left = m_environment.requestDeadlineMs - connection.opened.elapsed();
    connection.deadline->start(int(std::clamp<qint64>(std::min<qint64>(m_environment.idleDeadlineMs, left), 0, INT_MAX)));
}

void KavroLANHubController::readRequest(quint64 id)
{
    const auto connection = m_connections.value(id);
    if (!connection)
        return;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(connection->fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n < 0)
            return dropConnection(id); // reset: no reply can reach the peer
        if (n == 0) {
            connection->readable->setEnabled(false);
            if (!connection->requestTaken) {
                connection->requestTaken = true;
                noteRequestFailure(LANFramedTransportError::connectionClosed().description());
                return dropConnection(id);
            }
            return; // half-closed after its request: the reply still goes out
        }
        if (connection->requestTaken)
            continue; // one request per connection: anything after it is dropped
        restartReadDeadline(*connection);
        try {
            connection->reader.append(QByteArrayView(buffer, n));
        } catch (const LANFramedTransportError& error) {
            connection->requestTaken = true;
            return failConnection(id, error.description());
        }
        if (connection->reader.hasFrame()) {
            connection->requestTaken = true;
            connection->deadline->stop();
            processIncoming(
                connection->reader.takeFrame(),
                [this, id](const Reply& reply, Settle settle) {
                    if (m_connections.contains(id))
                        finishConnection(id, reply, std::move(settle));
                    else
                        settle(false);
                },
                true,
                [this, id] {
                    if (const auto waiting = m_connections.value(id))
                        waiting->started = true;
                    // One that gave its place to a paired device's address is not decoded at all.
                    return !m_displaced.remove(id);
                },
                m_provedAddresses.contains(connection->address)
                    && m_uptime.elapsed() - m_provedAddresses.value(connection->address) <= kProvedAddressMs);
        }
    }
}

void KavroLANHubController::failConnection(quint64 id, const QString& message)
{
    noteRequestFailure(message);
    finishConnection(id, Reply{errorFrame(message), std::nullopt, message}, {});
}

void KavroLANHubController::finishConnection(quint64 id, Reply reply, Settle settle)
{
    const auto connection = m_connections.value(id);
    connection->replying = true;
    connection->servedDevice = reply.servedDevice;
    if (reply.servedDevice) {
        m_provedAddresses.insert(connection->address, m_uptime.elapsed());
        // One device's replies on their way are few: a reader that stalls is dropped for its newer request.
        QList<quint64> theirs;
        for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it)
            if (it.key() != id && it.value()->replying && !it.value()->replied && it.value()->servedDevice == reply.servedDevice)
                theirs.append(it.key());
        std::sort(theirs.begin(), theirs.end());
        for (qsizetype i = 0; i + m_environment.maxRepliesPerDevice <= theirs.size(); ++i)
            dropConnection(theirs[i]);
    }
    connection->out = std::move(reply.frame);
    connection->settle = std::move(settle);
    connection->awaitsAcknowledgement = reply.isPairing;
    connection->deadline->start(m_environment.requestDeadlineMs);
    if (reply.file) {
        connection->file = std::make_shared<HubFileStream>(*reply.file, m_environment.beforeAudioRead);
        connection->headHeld = true;
        QTimer::singleShot(m_handler->fileLooks().patienceMs(), connection->anchor.get(), [this, id] {
            if (const auto connection = m_connections.value(id); connection && connection->headHeld)
                answerUnanswered(id);
        });
    }
    readFileAhead(id);
    writeReply(id);
}

void KavroLANHubController::answerUnanswered(quint64 id)
{
    const auto connection = m_connections.value(id);
    answerInstead(id, connection->file->part.unansweredFrame, connection->file->part.unansweredError);
}

void KavroLANHubController::answerInstead(quint64 id, const QByteArray& frame, const QString& error)
{
    const auto connection = m_connections.value(id);
    const std::shared_ptr<HubFileStream> file = std::exchange(connection->file, nullptr);
    file->cancelled = true; // a read of it still out lets go of the file when it returns
    const auto waiting = m_fileReadWaiting.find(file->part.path);
    if (waiting != m_fileReadWaiting.end() && waiting->removeAll(id) > 0 && waiting->isEmpty())
        m_fileReadWaiting.erase(waiting);
    connection->headHeld = false;
    connection->readAhead.reset();
    connection->out = frame;
    connection->outAt = 0;
    noteRequestFailure(error);
    setLastError(error);
    m_lastErrorDevice = connection->servedDevice;
    writeReply(id);
}

void KavroLANHubController::readFileAhead(quint64 id)
{
    const auto connection = m_connections.value(id);
    if (!connection || !connection->file || connection->reading || connection->readAhead || connection->fileDone)
        return;
    HubFileLooks& looks = m_handler->fileLooks();
    const QString disk = connection->file->part.disk;
    if (!looks.answers(disk)) {
        // Its disk holds a read already: this one would hold a thread too, for nothing.
        if (connection->headHeld)
            return answerUnanswered(id);
        return dropConnection(id);
    }
    // One read of a file at a time: the replies of a file whose reads stall wait here, holding
    // no thread, until it answers or their deadline drops them.
    const QString path = connection->file->part.path;
    if (m_filesBeingRead.contains(path)) {
        QList<quint64>& waiting = m_fileReadWaiting[path];
        if (!waiting.contains(id))
            waiting.append(id);
        return;
    }
    m_filesBeingRead.insert(path);
    connection->reading = true;
    // A read still out after this long counts as stuck: the pool takes another thread for the
    // files of others, and gives it back when the read returns.
    // One out past the patience marks its disk as not answering until it returns.
    struct Stuck {
        bool landed = false;
        bool grown = false;
        bool stalled = false;
    };
    const auto stuck = std::make_shared<Stuck>();
    QTimer::singleShot(kStuckReadMs, this, [this, stuck] {
        if (stuck->landed || m_filePool->maxThreadCount() >= kFileReadThreads + kStuckReadThreads)
            return;
        stuck->grown = true;
        m_filePool->setMaxThreadCount(m_filePool->maxThreadCount() + 1);
    });
    QTimer::singleShot(looks.patienceMs(), this, [this, stuck, disk, id, path] {
        if (stuck->landed)
            return;
        stuck->stalled = true;
        m_handler->fileLooks().stalled(disk);
        // A reply whose head went out can carry no refusal: the ones waiting for this read are cut,
        // so the phone asks again for the rest, and is told at once that the disk doesn't answer.
        cutIfWaitingOnDeadDisk(id);
        for (const quint64 waiting : m_fileReadWaiting.value(path))
            cutIfWaitingOnDeadDisk(waiting);
    });
    auto read = [file = connection->file]() -> FileChunk {
        try {
            return {file->next(), nullptr};
        } catch (...) {
            return {{}, std::current_exception()};
        }
    };
    landWhenFinished(QtConcurrent::run(m_filePool.get(), std::move(read)), this, [this, id, path, disk, stuck,
                                                                                  file = std::weak_ptr(connection->file)](const FileChunk& chunk) {
        stuck->landed = true;
        if (stuck->grown)
            m_filePool->setMaxThreadCount(m_filePool->maxThreadCount() - 1);
        if (stuck->stalled)
            m_handler->fileLooks().returned(disk);
        m_filesBeingRead.remove(path);
        // The next reply of the same file that still wants a chunk takes its turn.
        QList<quint64> waiting = m_fileReadWaiting.take(path);
        while (!waiting.isEmpty() && !m_filesBeingRead.contains(path))
            readFileAhead(waiting.takeFirst());
        if (!waiting.isEmpty())
            m_fileReadWaiting.insert(path, waiting);
        const auto connection = m_connections.value(id);
        if (!connection || !connection->file || connection->file != file.lock())
            return; // gone, or answered without its file
        connection->reading = false;
        if (chunk.error) {
            try {
                std::rethrow_exception(chunk.error);
            } catch (const KavroLANHubReadError& failure) {
                // The disk failed the read: before the head, the phone is told so and goes on; after
                // it the reply is cut, and the phone's ask for the rest from what it holds hears why.
                if (!connection->file->part.unreadable)
                    return dropConnection(id);
                const auto [frame, error] = connection->file->part.unreadable(failure.reason());
                if (connection->headHeld)
                    return answerInstead(id, frame, error);
                noteRequestFailure(error);
                setLastError(error);
                m_lastErrorDevice = connection->servedDevice;
                return dropConnection(id);
            } catch (const std::exception& failure) {
                // Gone, shrunk or rewritten under the reply: cut, so the peer keeps no torn file.
                KavroPerf::info(QStringLiteral("lan hub cut a reply: ") + LibraryErrorDescription::userMessage(failure));
            } catch (...) {
            }
            return dropConnection(id);
        }
        if (chunk.bytes.isEmpty())
            connection->fileDone = true;
        else
            connection->readAhead = chunk.bytes;
        connection->headHeld = false;
        writeReply(id);
    });
}

void KavroLANHubController::cutIfWaitingOnDeadDisk(quint64 id)
{
    const auto connection = m_connections.value(id);
    if (!connection || !connection->file || connection->headHeld || connection->readAhead || connection->fileDone
        || connection->outAt < connection->out.size() || m_handler->fileLooks().answers(connection->file->part.disk))
        return;
    KavroPerf::info(QStringLiteral("lan hub cut a reply whose file's disk stopped answering: ") + connection->file->part.path);
    noteRequestFailure(connection->file->part.unansweredError);
    setLastError(connection->file->part.unansweredError);
    m_lastErrorDevice = connection->servedDevice;
    dropConnection(id);
}

void KavroLANHubController::writeReply(quint64 id)
{
    const auto connection = m_connections.value(id);
    if (!connection || !connection->replying || connection->replied || connection->headHeld)
        return;
    // A turn writes at most a few chunks, so one fast reader never holds the interface.
    for (int turn = 0; turn < 4; ++turn) {
        if (connection->outAt == connection->out.size()) {
            if (connection->file && !connection->fileDone) {
                if (!connection->readAhead) {
                    // Its next chunk is still being read: the reply goes on once it is here.
                    connection->writable->setEnabled(false);
                    if (connection->reading)
                        return cutIfWaitingOnDeadDisk(id);
                    return readFileAhead(id);
                }
                connection->out = *std::exchange(connection->readAhead, std::nullopt);
                connection->outAt = 0;
                readFileAhead(id);
            } else {
                connection->replied = true;
                ::shutdown(connection->fd, SHUT_WR);
                // What the peer sent after its request is read first: closing over unread bytes
                // would reset the connection, and the peer could lose its reply.
                char rest[4096];
                while (::recv(connection->fd, rest, sizeof rest, MSG_DONTWAIT) > 0) {
                }
                if (connection->awaitsAcknowledgement)
                    return awaitAcknowledgement(id);
                return dropConnection(id, true);
            }
        }
        const qsizetype sent = sendSome(connection->fd, connection->out.constData() + connection->outAt,
                                        connection->out.size() - connection->outAt);
        if (sent < 0)
            return dropConnection(id);
        if (sent == 0)
            break;
        connection->outAt += sent;
        connection->deadline->start(m_environment.requestDeadlineMs);
    }
    connection->writable->setEnabled(true);
}

void KavroLANHubController::awaitAcknowledgement(quint64 id)
{
    // A reply the kernel took may still never arrive: a peer that closed before it answers its
    // bytes with a reset. A pairing counts once the peer acknowledged every byte and the FIN.
    const auto connection = m_connections.value(id);
    const auto settled = [this, id] {
        const auto connection = m_connections.value(id);
        if (!connection)
            return true;
        switch (replyDelivery(LANSocketLooks::of(connection->fd))) {
        case LANReplyDelivery::delivered:
            dropConnection(id, true);
            return true;
        case LANReplyDelivery::lost:
            dropConnection(id);
            return true;
        case LANReplyDelivery::pending:
            break;
        }
        return false; // the deadline still watches it
    };
    if (settled())
        return;
    // The requests wait meanwhile: a peer that acknowledges nothing holds them this long at most.
    connection->deadline->start(std::min(m_environment.idleDeadlineMs, m_environment.requestDeadlineMs));
    auto* poll = new QTimer(connection->anchor.get());
    connect(poll, &QTimer::timeout, this, settled);
    poll->start(10);
}

void KavroLANHubController::dropConnection(quint64 id, bool delivered)
{
    const std::shared_ptr<Connection> connection = m_connections.take(id);
    if (!connection)
        return;
    if (!connection->replied) {
        // Cut off: reset at once rather than leave the kernel holding a stalled reader's unsent
        // bytes, and the peer waiting on them.
        const linger abortive{1, 0};
        ::setsockopt(connection->fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    }
    if (connection->file) {
        connection->file->cancelled = true;
        const auto waiting = m_fileReadWaiting.find(connection->file->part.path);
        if (waiting != m_fileReadWaiting.end() && waiting->removeAll(id) > 0 && waiting->isEmpty())
            m_fileReadWaiting.erase(waiting);
    }
    connection->readable->setEnabled(false);
    connection->writable->setEnabled(false);
    connection->deadline->stop();
    // The notifiers may be the ones calling: they go on the next turn of the loop, the descriptor with them.
    connection->anchor.release()->deleteLater();
    if (connection->settle)
        std::exchange(connection->settle, {})(delivered);
}

void KavroLANHubController::closeConnections()
{
    m_displaced.clear(); // their requests go with the stop's generation
    const QList<quint64> ids = m_connections.keys();
    for (quint64 id : ids)
        dropConnection(id);
}

// ---- USB ----

void KavroLANHubController::setUSBDevices(const QSet<qint64>& ids)
{
    setActiveUSBDeviceIDs(ids);
    setUsbTunnelDeviceCount(int(ids.size()));
}

void KavroLANHubController::startUSBAttachProbe()
{
    if (!m_environment.usbEnabled)
        return;
    m_usbProbeWanted = true;
    probeUSBDevicesOnce();
}

void KavroLANHubController::stopUSBAttachProbe()
{
    m_usbProbeWanted = false;
    m_usbProbeTimer.stop();
    for (const auto& duplex : std::as_const(m_usbSessions))
        duplex->interrupt();
    m_usbSessions.clear();
    setUSBDevices({});
}

void KavroLANHubController::scheduleUSBProbe()
{
    if (m_usbProbeWanted)
        m_usbProbeTimer.start(m_environment.usbProbePeriodMs);
}

void KavroLANHubController::probeUSBDevicesOnce()
{
    if (m_usbProbeRunning)
        return;
    m_usbProbeRunning = true;
    struct Probe {
        bool listed = false;
        QSet<qint64> listedIds;
        QList<std::pair<UsbmuxClient::Device, int>> opened;
    };
    const quint64 generation = m_generation;
    runOnPoolThenLand(m_usbPool, this, [path = m_environment.usbmuxSocketPath, active = activeUSBDeviceIDs()] {
        Probe probe;
        try {
            const QList<UsbmuxClient::Device> devices = UsbmuxClient::listDevices(path);
            probe.listed = true;
            for (const UsbmuxClient::Device& device : devices) {
                probe.listedIds.insert(device.deviceID);
                if (active.contains(device.deviceID))
                    continue;
                try {
                    probe.opened.append({device, UsbmuxClient::connect(device.deviceID, usbDevicePort, path)});
                } catch (const std::exception&) {
                    // The app does not listen on that device (yet): the next probe tries again.
                }
            }
        } catch (const std::exception&) {
            // No daemon, or an answer it should not give: nothing changes until the next probe.
        }
        return probe;
    }, [this, generation](const Probe& probe) {
        m_usbProbeRunning = false;
        if (generation != m_generation) {
            for (const auto& opened : probe.opened)
                ::close(opened.second);
            return scheduleUSBProbe();
        }
        if (probe.listed) {
            setUSBDevices(activeUSBDeviceIDs() & probe.listedIds);
            for (const auto& [device, fd] : probe.opened) {
                setUSBDevices(activeUSBDeviceIDs() | QSet<qint64>{device.deviceID});
                setLastStatus(QStringLiteral("USB tunnel → ") + device.serialNumber);
                setLastError(std::nullopt);
                KavroPerf::info(QStringLiteral("usb tunnel connected deviceID=%1").arg(device.deviceID));
                auto duplex = std::make_shared<LANSocketDuplex>(fd);
                // A phone that stops taking a reply ends its tunnel rather than hold a worker.
                duplex->setSendDeadline(m_environment.requestDeadlineMs);
                m_usbSessions.insert(device.deviceID, duplex);
                runUSBSession(duplex, device.deviceID);
            }
        }
        scheduleUSBProbe();
    });
}

void KavroLANHubController::runUSBSession(std::shared_ptr<LANSocketDuplex> duplex, qint64 deviceID)
{
    const quint64 generation = m_generation;
    m_usbPool.start([this, duplex, deviceID, generation, live = m_sharedGeneration, limit = m_environment.maxRequestBytes] {
        using Answer = std::pair<Reply, Settle>;
        QString message;
        try {
            for (;;) {
                const QByteArray payload = duplex->receiveFrame(limit);
                auto promise = std::make_shared<std::promise<Answer>>();
                std::future<Answer> answer = promise->get_future();
                QMetaObject::invokeMethod(
                    this,
                    [this, payload, promise] {
                        processIncoming(payload, [promise](const Reply& reply, Settle settle) { promise->set_value({reply, std::move(settle)}); },
                                        false);
                    },
                    Qt::QueuedConnection);
                // A hub that stops drops the request: the wait ends with it.
                while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
                    if (live->load() != generation)
                        throw LANFramedTransportError::connectionClosed();
                auto [reply, settle] = answer.get();
                const auto settleOnMain = [this, settle](bool delivered) {
                    QMetaObject::invokeMethod(this, [settle, delivered] { settle(delivered); }, Qt::QueuedConnection);
                };
                try {
                    // A blob's file is read here, off the main thread, as the tunnel takes it.
                    std::optional<KavroLANHubFileSender> file;
                    if (reply.file)
                        file.emplace(*reply.file);
                    duplex->sendStreamed(reply.frame, [&] { return file ? file->next(256 * 1024) : QByteArray(); });
                } catch (...) {
                    settleOnMain(false);
                    throw;
                }
                settleOnMain(true);
                if (reply.error && !reply.fileRefused) {
                    message = *reply.error;
                    break;
                }
            }
        } catch (const std::exception& failure) {
            message = LibraryErrorDescription::userMessage(failure);
            try {
                duplex->sendFrame(LANWireErrorResponse(message).jsonBytes());
            } catch (const std::exception&) {
            }
        }
        KavroPerf::info(QStringLiteral("usb hub session ended deviceID=%1: %2").arg(deviceID).arg(message));
        duplex->close();
        QMetaObject::invokeMethod(this, [this, deviceID, generation] { usbSessionEnded(deviceID, generation); }, Qt::QueuedConnection);
    });
}

void KavroLANHubController::usbSessionEnded(qint64 deviceID, quint64 generation)
{
    if (generation != m_generation)
        return;
    m_usbSessions.remove(deviceID);
    QSet<qint64> ids = activeUSBDeviceIDs();
    ids.remove(deviceID);
    setUSBDevices(ids);
    if (ids.isEmpty() && isAdvertising())
        setLastStatus(QStringLiteral("Hub advertising as ") + hubName());
}

} // namespace kavro
