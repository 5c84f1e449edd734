#include "LibraryCore/Sync/KavroLANHubController.h"

#include <chrono>
#include <future>
#include <QLocale>
#include <QTcpSocket>
#include <QtConcurrent>

#include "LibraryCore/Support/Clock.h"
#include "LibraryCore/Support/KavroPerf.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Sync/AvahiHubAdvertiser.h"
#include "LibraryCore/Sync/HubListener.h"
#include "LibraryCore/Sync/KavroLANHubRequestHandler.h"
#include "LibraryCore/Sync/LANFrameReader.h"
#include "LibraryCore/Sync/LANHubError.h"
#include "LibraryCore/Sync/LANPairMessages.h"
#include "LibraryCore/Sync/LANSocketDuplex.h"
#include "LibraryCore/Sync/LibsecretSecretStore.h"
#include "LibraryCore/Sync/MusicIndexChangeLog.h"
#include "LibraryCore/Sync/UsbmuxClient.h"

namespace kavro {

namespace {

constexpr int kSendBufferBytes = 1024 * 1024;

QByteArray errorFrame(const QString& message)
{
    return LANFramedTransport::frame(LANWireErrorResponse(message).jsonBytes());
}

QString withdrawnOfferMessage()
{
    return QStringLiteral("The pairing code was withdrawn after %1 wrong codes. Show a new code to pair a device.")
        .arg(KavroLANHubController::maxWrongPairingCodes);
}

} // namespace

// One network connection: its request as it arrives. The socket is the hub's child; the deadline
// timer the socket's, so both go together.
struct KavroLANHubController::Connection {
    explicit Connection(quint32 limit) : reader(limit) {}

    LANFrameReader reader;
    QTimer* deadline = nullptr;
    bool requestTaken = false; // the request is whole (or the connection failed): nothing more is read
    bool replying = false;     // the reply is being written; the deadline now watches its progress
};

KavroLANHubController::KavroLANHubController(QString hubDeviceId, QString hubName, Environment environment, QObject* parent)
    : QObject(parent)
    , m_hubName(std::move(hubName))
    , m_hubDeviceId(std::move(hubDeviceId))
    , m_environment(std::move(environment))
    , m_clock(m_environment.clock ? *m_environment.clock : Clock::system())
    , m_secrets(m_environment.secrets ? m_environment.secrets : std::make_shared<LibsecretSecretStore>())
    , m_sharedGeneration(std::make_shared<std::atomic<quint64>>(0))
    , m_handler(std::make_shared<KavroLANHubRequestHandler>(m_hubDeviceId, m_clock))
{
    if (!m_environment.makeListener)
        m_environment.makeListener = [address = m_environment.listenAddress] { return std::make_unique<TcpHubListener>(address); };
    if (!m_environment.makeAdvertiser)
        m_environment.makeAdvertiser = [] { return std::make_unique<AvahiHubAdvertiser>(); };
    m_pool.setObjectName(QStringLiteral("kavro.lanHub"));
    m_pool.setMaxThreadCount(1);
    m_usbPool.setObjectName(QStringLiteral("kavro.lanHub.usb"));
    m_usbPool.setMaxThreadCount(32);
    m_usbProbeTimer.setSingleShot(true);
    connect(&m_usbProbeTimer, &QTimer::timeout, this, &KavroLANHubController::probeUSBDevicesOnce);
}

KavroLANHubController::~KavroLANHubController()
{
    m_sharedGeneration->store(++m_generation);
    for (const auto& duplex : std::as_const(m_usbSessions))
        duplex->interrupt();
    m_usbPool.waitForDone();
    m_pool.clear();
    m_pool.waitForDone();
    closeConnections();
}

quint16 KavroLANHubController::listeningPort() const
{
    return m_listener ? m_listener->port() : 0;
}

// ---- The serial pool ----

void KavroLANHubController::enqueue(bool endsWithStop, PreparedJob prepare)
{
    m_waiting.append(Waiting{endsWithStop, m_generation, std::move(prepare)});
    runNext();
}

void KavroLANHubController::runNext()
{
    while (!m_running && !m_waiting.isEmpty()) {
        Waiting next = m_waiting.takeFirst();
        if (next.endsWithStop && next.generation != m_generation)
            continue;
        m_running = true;
        QtConcurrent::run(&m_pool, next.prepare()).then(this, [this](const MainStep& step) {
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
    // A request in flight holds the old database until it returns; it is short (one request).
    m_pool.waitForDone();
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
        return {store ? store->all() : QList<MusicIndexPairedDevice>(), std::nullopt};
    } catch (const std::exception& failure) {
        return {std::nullopt, LibraryErrorDescription::userMessage(failure)};
    }
}

void KavroLANHubController::takePairedDevices(const PairedDevicesRead& read)
{
    if (read.devices)
        setPairedDevices(*read.devices);
    else
        setLastError(read.error);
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
            if (isAdvertising())
                setLastStatus(QStringLiteral("Hub advertising as ") + hubName());
        });
        connect(m_advertiser.get(), &HubAdvertiser::failed, this, [this](const QString& message) { setLastError(message); });
    }
    m_advertiser->publish(hubName(), m_listener->port());
    setLastStatus(QStringLiteral("Starting hub…"));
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
    closeConnections();
    setIsAdvertising(false);
    setPairingOffer(std::nullopt);
    setExpectedPairingCode(std::nullopt);
    m_wrongPairingCodes = 0;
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
    setLastStatus(QStringLiteral("Pairing code active until ")
                  + QLocale().toString(made.offer.expiresAt.toLocalTime().time(), QLocale::ShortFormat));
}

// ---- Requests ----

void KavroLANHubController::noteRequestFailure(const QString& message)
{
    setLastError(message);
    KavroPerf::info(QStringLiteral("lan hub request failed: ") + message);
}

void KavroLANHubController::processIncoming(QByteArray payload, ReplyHandler done, bool failureIsLastError)
{
    enqueue(true, [this, payload = std::move(payload), done = std::move(done), failureIsLastError]() -> PoolJob {
        KavroLANHubSnapshot hub{m_database, m_changeLog, m_deviceStore, pairingOffer(), expectedPairingCode(), hubName()};
        return [this, handler = m_handler, hub = std::move(hub), payload, done, failureIsLastError]() -> MainStep {
            auto outcome = std::make_shared<KavroLANHubOutcome>(handler->processIncoming(payload, hub));
            return [this, outcome, done, failureIsLastError] {
                if (outcome->status)
                    setLastStatus(*outcome->status);
                if (outcome->errorMessage && failureIsLastError)
                    noteRequestFailure(*outcome->errorMessage);
                applyPairingOutcome(*outcome);
                done(outcome->replyFrame, outcome->errorMessage);
                Q_EMIT requestAnswered(!outcome->errorMessage);
            };
        };
    });
}

void KavroLANHubController::applyPairingOutcome(const KavroLANHubOutcome& outcome)
{
    // Only the offer the request was held to is consumed or counted: a newer one stays as it is.
    const bool sameOffer = outcome.checkedOffer && pairingOffer() == outcome.checkedOffer;
    if (outcome.pairing == KavroLANHubOutcome::Pairing::paired) {
        if (outcome.pairedDevices)
            setPairedDevices(*outcome.pairedDevices);
        if (outcome.pairedDevicesError)
            setLastError(outcome.pairedDevicesError);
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
            setLastError(withdrawnOfferMessage());
        }
    }
}

// ---- Network connections ----

void KavroLANHubController::handle(QTcpSocket* socket)
{
    socket->setParent(this);
    if (m_connections.size() >= m_environment.maxConnections) {
        KavroPerf::info(QStringLiteral("lan hub refused a connection: ") + LANHubError::message(LANHubError::Kind::busy));
        socket->write(errorFrame(LANHubError::message(LANHubError::Kind::busy)));
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(m_environment.requestDeadlineMs, socket, &QTcpSocket::abort);
        socket->disconnectFromHost();
        return;
    }
    // Each write the main thread makes copies at most the kernel's send buffer: a small one keeps a
    // blob's writes to a millisecond each, so the interface never waits a frame for them.
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSendBufferBytes);
    auto connection = std::make_shared<Connection>(m_environment.maxRequestBytes);
    connection->deadline = new QTimer(socket);
    connection->deadline->setSingleShot(true);
    connection->deadline->setInterval(m_environment.requestDeadlineMs);
    m_connections.insert(socket, connection);
    connect(connection->deadline, &QTimer::timeout, this, [this, socket] {
        const auto connection = m_connections.value(socket);
        if (!connection)
            return;
        if (connection->replying)
            return dropConnection(socket); // the peer stopped taking its reply
        if (!connection->requestTaken) {
            connection->requestTaken = true;
            failConnection(socket, LANHubError::message(LANHubError::Kind::requestTimedOut));
        }
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        if (const auto connection = m_connections.value(socket))
            readRequest(*connection);
    });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
        if (const auto connection = m_connections.value(socket); connection && connection->replying)
            connection->deadline->start();
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        const auto connection = m_connections.value(socket);
        if (!connection)
            return;
        if (!connection->requestTaken) {
            connection->requestTaken = true;
            noteRequestFailure(LANFramedTransportError::connectionClosed().description());
        }
        dropConnection(socket);
    });
    connection->deadline->start();
    readRequest(*connection);
}

void KavroLANHubController::readRequest(Connection& connection)
{
    auto* socket = static_cast<QTcpSocket*>(connection.deadline->parent());
    if (connection.requestTaken) {
        socket->readAll(); // one request per connection: anything after it is dropped
        return;
    }
    try {
        connection.reader.readAvailable(*socket);
    } catch (const LANFramedTransportError& error) {
        connection.requestTaken = true;
        return failConnection(socket, error.description());
    }
    if (!connection.reader.hasFrame())
        return;
    connection.requestTaken = true;
    connection.deadline->stop();
    processIncoming(connection.reader.takeFrame(), [this, socket = QPointer(socket)](const QByteArray& frame, const std::optional<QString>&) {
        if (socket && m_connections.contains(socket))
            finishConnection(socket, frame);
    });
}

void KavroLANHubController::failConnection(QTcpSocket* socket, const QString& message)
{
    noteRequestFailure(message);
    finishConnection(socket, errorFrame(message));
}

void KavroLANHubController::finishConnection(QTcpSocket* socket, const QByteArray& frame)
{
    const auto connection = m_connections.value(socket);
    connection->replying = true;
    connection->deadline->start();
    socket->write(frame);
    socket->disconnectFromHost();
}

void KavroLANHubController::dropConnection(QTcpSocket* socket)
{
    m_connections.remove(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void KavroLANHubController::closeConnections()
{
    const QList<QTcpSocket*> sockets = m_connections.keys();
    for (QTcpSocket* socket : sockets)
        dropConnection(socket);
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
    QtConcurrent::run(&m_usbPool, [path = m_environment.usbmuxSocketPath, active = activeUSBDeviceIDs()] {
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
    }).then(this, [this, generation](const Probe& probe) {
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
        using Reply = std::pair<QByteArray, std::optional<QString>>;
        QString message;
        try {
            for (;;) {
                const QByteArray payload = duplex->receiveFrame(limit);
                auto promise = std::make_shared<std::promise<Reply>>();
                std::future<Reply> reply = promise->get_future();
                QMetaObject::invokeMethod(
                    this,
                    [this, payload, promise] {
                        processIncoming(
                            payload, [promise](const QByteArray& frame, const std::optional<QString>& error) { promise->set_value({frame, error}); },
                            false);
                    },
                    Qt::QueuedConnection);
                // A hub that stops drops the request: the wait ends with it.
                while (reply.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
                    if (live->load() != generation)
                        throw LANFramedTransportError::connectionClosed();
                const auto [frame, error] = reply.get();
                // The reply's frame less its length, which the duplex writes again.
                duplex->sendFrame(QByteArrayView(frame).sliced(4));
                if (error) {
                    message = *error;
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
