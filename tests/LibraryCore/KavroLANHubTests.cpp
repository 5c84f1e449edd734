// The sync hub over real sockets on 127.0.0.1: pairing by code, the proven sync and blob requests,
// what it refuses and what it leaves untouched then, its limits on connections, and the USB path
// through an in-process stand-in for usbmuxd. The announcement and the keyring are fakes; the
// rows are read back with sqlite3.
#include "LibraryCore/Support/Clock.h"
#include "LibraryCore/Sync/AvahiHubAdvertiser.h"
#include "LibraryCore/Support/DateText.h"
#include "LibraryCore/Sync/DeviceLibraryBlobWire.h"
#include "LibraryCore/Sync/DeviceLibraryFileMark.h"
#include "LibraryCore/Sync/DeviceLibraryStore.h"
#include "LibraryCore/Sync/HubListener.h"
#include "LibraryCore/Sync/HubFileLooks.h"
#include "LibraryCore/Sync/KavroLANHubController.h"
#include "LibraryCore/Sync/KavroLANHubRequestHandler.h"
#include "LibraryCore/Sync/LANFrameReader.h"
#include "LibraryCore/Sync/LANHubError.h"
#include "LibraryCore/Sync/LANPairMessages.h"
#include "LibraryCore/Sync/LANRequestProof.h"
#include "LibraryCore/Sync/LANSocketDuplex.h"
#include "LibraryCore/Sync/MusicIndexChangeLog.h"
#include "LibraryCore/Sync/MusicIndexSyncMessages.h"
#include "LibraryCore/Sync/SecretStore.h"
#include "LibraryCore/Sync/UsbmuxClient.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include "LibraryCore/DeviceLibraryFixture.h"
#include "LibraryCore/ForgedFolderTokens.h"
#include "LibraryCore/ScopedEnvironmentVariable.h"
#include "Support/QtPrinting.h"

namespace kavro {
namespace {

// Announces at once, under the asked name.
class AnnouncingAdvertiser final : public HubAdvertiser {
public:
    void publish(const QString& name, quint16) override
    {
        QMetaObject::invokeMethod(this, [this, name] { Q_EMIT established(name); }, Qt::QueuedConnection);
    }
    void withdraw() override {}
};

const QString kDevice = u"0f8e6c1a-3b2d-4c5e-8f90-a1b2c3d4e5f6"_qs;

// A listener the test drives: it reports what the test tells it to.
class ScriptedListener final : public HubListener {
public:
    explicit ScriptedListener(bool failsToStart) : m_failsToStart(failsToStart) {}
    void start() override
    {
        if (m_failsToStart)
            throw Error(u"The address is not available"_qs);
    }
    void cancel() override {}
    quint16 port() const override { return 4242; }

private:
    bool m_failsToStart;
};

// Announces under another name than asked, as after a collision.
class RenamingAdvertiser final : public HubAdvertiser {
public:
    void publish(const QString& name, quint16) override
    {
        QMetaObject::invokeMethod(this, [this, name] { Q_EMIT established(name + u" #2"_qs); }, Qt::QueuedConnection);
    }
    void withdraw() override {}
};

TEST(KavroLANHubController, FollowsItsListenerAndAdvertiser)
{
    ScriptedListener* listener = nullptr;
    bool failsToStart = true;
    KavroLANHubEnvironment environment;
    environment.secrets = std::make_shared<InMemorySecretStore>();
    environment.usbEnabled = false;
    environment.makeListener = [&] {
        auto made = std::make_unique<ScriptedListener>(failsToStart);
        listener = made.get();
        return made;
    };
    environment.makeAdvertiser = [] { return std::make_unique<RenamingAdvertiser>(); };
    KavroLANHubController hub(u"hub-id"_qs, u"Studio"_qs, environment);
    EXPECT_EQ(hub.lastStatus(), u"Hub off"_qs);
    EXPECT_FALSE(hub.isAdvertising());
    EXPECT_EQ(hub.usbTunnelDeviceCount(), 0);

    hub.startHub();
    EXPECT_EQ(hub.lastStatus(), u"Hub failed to start"_qs);
    EXPECT_EQ(hub.lastError(), u"The address is not available"_qs);

    failsToStart = false;
    hub.startHub();
    EXPECT_EQ(hub.lastStatus(), u"Starting hub…"_qs);
    EXPECT_EQ(hub.lastError(), std::nullopt) << "starting clears the error";
    Q_EMIT listener->ready();
    EXPECT_EQ(hub.lastStatus(), u"Hub advertising as Studio"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub.hubName() == u"Studio #2"; }, 5000)) << "a collision's name is taken";
    EXPECT_EQ(hub.lastStatus(), u"Hub advertising as Studio #2"_qs);
    hub.showPairingCode();
    EXPECT_EQ(hub.pairingOffer()->hubName, u"Studio #2"_qs);
    Q_EMIT listener->failed(u"Network is down"_qs);
    EXPECT_EQ(hub.lastStatus(), u"Hub failed"_qs);
    EXPECT_FALSE(hub.isAdvertising());
    EXPECT_EQ(hub.lastError(), u"Network is down"_qs);
    hub.startHub();
    EXPECT_FALSE(hub.pairingOffer()) << "a restart withdraws the offer";

    hub.revokeAllPairedDevices();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub.lastStatus() == u"No paired devices"; }, 5000)) << "no database: none removed";
    EXPECT_TRUE(hub.pairedDevices().isEmpty());
}

// Reads of a reply's audio that wait while held, as on a NAS that stopped answering.
struct StallingDisk {
    void read()
    {
        std::unique_lock lock(mutex);
        ++reads;
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            readOnMainThread = true; // held here, it would hold the test too
            return;
        }
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return !holding; });
        ++returns;
    }
    void hold(bool on)
    {
        {
            std::lock_guard lock(mutex);
            holding = on;
        }
        changed.notify_all();
    }
    int readCount()
    {
        std::lock_guard lock(mutex);
        return reads;
    }
    int returnCount() // the reads held here that came back
    {
        std::lock_guard lock(mutex);
        return returns;
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool readOnMainThread = false;
    int reads = 0;
    int returns = 0;
};

// The descriptors this process holds open on the file.
int descriptorsOn(const QString& canonicalPath)
{
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && QString::fromStdString(target.string()).startsWith(canonicalPath))
            ++count;
    }
    return count;
}

class KavroLANHubTest : public test::DeviceLibraryFixture {
protected:
    void SetUp() override
    {
        DeviceLibraryFixture::SetUp();
        makeHub();
    }

    void makeHub(std::shared_ptr<SecretStore> store = {})
    {
        KavroLANHubEnvironment environment;
        environment.clock = &clock;
        environment.secrets = store ? store : secrets;
        environment.listenAddress = QHostAddress::LocalHost;
        environment.makeAdvertiser = [] { return std::make_unique<AnnouncingAdvertiser>(); };
        environment.usbmuxSocketPath = usbmuxPath();
        environment.usbProbePeriodMs = 50;
        environment.requestDeadlineMs = deadlineMs;
        environment.idleDeadlineMs = idleMs;
        environment.maxConnections = maxConnections;
        environment.maxRepliesPerDevice = maxRepliesPerDevice;
        environment.beforeAudioRead = beforeAudioRead;
        environment.beforeFileLook = beforeFileLook;
        environment.beforeFileRead = beforeFileRead;
        environment.fileLookPatienceMs = lookPatienceMs;
        environment.fileLookBudgetMs = lookBudgetMs;
        environment.diskOfFile = diskOfFile;
        environment.stampClockMs = stampClockMs;
        environment.keptProofBudgetMs = keptProofBudgetMs;
        environment.fileSystemTypeOf = fileSystemTypeOf;
        hub = std::make_unique<KavroLANHubController>(u"hub-id"_qs, u"Studio"_qs, environment);
    }

    QString usbmuxPath() const { return dir.filePath(u"usbmuxd"_qs); }

    void startAttached()
    {
        hub->attach(database);
        hub->startHub();
        ASSERT_TRUE(QTest::qWaitFor([&] { return hub->isAdvertising(); }, 10000));
    }

    // The hub's files on two disks, and what of them stops answering.
    struct Disks {
        // A path holding the word lies on the disk named, any other on "local"; none: the mount table tells.
        QList<std::pair<QString, QString>> disks;
        bool holdLooks = true; // a look (a stat, an open) reaching a disk but "local" holds while the disk holds
        std::function<bool(const QString& path)> holdRead; // and so does a read of a reply's audio it picks
        int patienceMs = 1000;
        int budgetMs = 8000;
    };
    // Made with those disks and started, with kDevice paired; a test's own beforeFileLook stands
    // when the looks do not hold.
    std::shared_ptr<StallingDisk> startOverDisks(const Disks& disks)
    {
        auto held = std::make_shared<StallingDisk>();
        if (disks.holdLooks)
            beforeFileLook = [held](const QString&, const QString& disk) {
                if (disk != u"local")
                    held->read();
            };
        if (disks.holdRead)
            beforeAudioRead = [held, pick = disks.holdRead](const QString& path) {
                if (pick(path))
                    held->read();
            };
        if (!disks.disks.isEmpty())
            diskOfFile = [named = disks.disks](const QString& path) {
                for (const auto& [word, disk] : named)
                    if (path.contains(word))
                        return disk;
                return u"local"_qs;
            };
        lookPatienceMs = disks.patienceMs;
        lookBudgetMs = disks.budgetMs;
        makeHub();
        startAttached();
        if (secret.isEmpty())
            pairDevice();
        return held;
    }

    // The bytes sent on a new connection, and the one reply frame's payload (empty when the hub
    // closed without one).
    QByteArray exchange(const QByteArray& bytes, bool closeAfterSending = false, const QHostAddress& from = {})
    {
        QTcpSocket socket;
        if (!from.isNull())
            socket.bind(from);
        socket.connectToHost(QHostAddress::LocalHost, hub->listeningPort());
        EXPECT_TRUE(socket.waitForConnected(5000));
        socket.write(bytes);
        socket.flush();
        if (closeAfterSending)
            socket.disconnectFromHost();
        LANFrameReader reader;
        QTest::qWaitFor(
            [&] {
                if (socket.bytesAvailable() > 0)
                    reader.readAvailable(socket);
                return reader.hasFrame() || socket.state() == QAbstractSocket::UnconnectedState;
            },
            20000);
        if (!reader.hasFrame() && socket.bytesAvailable() > 0)
            reader.readAvailable(socket);
        return reader.hasFrame() ? reader.takeFrame() : QByteArray();
    }
    QByteArray request(const QByteArray& json) { return exchange(LANFramedTransport::frame(json)); }

    // A plain socket to the hub, for what QTcpSocket cannot do (half-close, reset).
    int rawConnection(int receiveBufferBytes = 0, const char* from = nullptr)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBufferBytes > 0) // small, set before connecting: a reader that takes little
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
        if (from) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &local.sin_addr);
            EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(hub->listeningPort());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return fd;
    }
    static void send(int fd, const QByteArray& bytes)
    {
        EXPECT_EQ(::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), bytes.size());
    }
    // The reply frame's payload on a plain socket; empty when the hub closed or reset it first.
    // What has come is read whole at each look: a look each few ms at one buffer's worth would
    // take seconds over a large reply on a busy machine.
    static QByteArray replyOn(int fd, int limitMs = 5000)
    {
        LANFrameReader reader;
        char buffer[65536];
        bool ended = false;
        QTest::qWaitFor(
            [&] {
                for (;;) {
                    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
                    if (n <= 0) {
                        ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
                        break;
                    }
                    reader.append(QByteArrayView(buffer, n));
                }
                return reader.hasFrame() || ended;
            },
            limitMs);
        return reader.hasFrame() ? reader.takeFrame() : QByteArray();
    }

    static QString errorOf(const QByteArray& reply)
    {
        const QJsonObject object = QJsonDocument::fromJson(reply).object();
        return object.value(u"messageType").toString() == u"lan_error" ? object.value(u"message").toString() : QString();
    }

    QByteArray pairRequest(const QString& code, const QString& deviceId = kDevice)
    {
        return LANPairRequest{code, deviceId, u"Phone"_qs, u"iOS"_qs}.jsonBytes();
    }

    // Pairs kDevice through the hub and keeps its secret.
    void pairDevice()
    {
        hub->showPairingCode();
        const QByteArray reply = request(pairRequest(*hub->expectedPairingCode()));
        const LANPairResponse response = LANPairResponse::fromJson(QJsonDocument::fromJson(reply).object());
        secret = QByteArray::fromBase64(response.sharedSecret.toLatin1());
        ASSERT_EQ(secret.size(), 32) << reply.toStdString();
        // The row is written once the phone acknowledged the reply, a moment after it read it.
        const auto paired = [&] {
            const QList<MusicIndexPairedDevice> devices = hub->pairedDevices();
            return std::any_of(devices.cbegin(), devices.cend(), [](const MusicIndexPairedDevice& d) { return d.deviceId == kDevice; });
        };
        ASSERT_TRUE(QTest::qWaitFor(paired, 5000));
    }

    // Each request of the test a second after the one before: the same target proven twice in one
    // second would be the same proof, which the hub takes once.
    QString now(int offsetSeconds = 0)
    {
        clock.advance(1);
        return DateText::wholeSecondIso8601(clock.now().addSecs(offsetSeconds));
    }

    MusicIndexSyncRequest syncRequest(MusicIndexSyncScope scope, qint64 cursor, int timeOffset = 0)
    {
        MusicIndexSyncRequest sync;
        sync.cursor = MusicIndexCursor(cursor);
        sync.deviceId = kDevice;
        sync.deviceName = u"Phone"_qs;
        sync.scope = scope;
        sync.requestTime = now(timeOffset);
        sync.requestProof = LANRequestProof::make(kDevice, *sync.requestTime, cursor, secret);
        return sync;
    }

    QByteArray blobRequest(qint64 trackId)
    {
        DeviceLibraryBlobRequest blob{kDevice, u"Phone"_qs, trackId, now(), std::nullopt};
        blob.requestProof = LANRequestProof::make(kDevice, *blob.requestTime, trackId, secret);
        return blob.jsonBytes();
    }

    // A device-library sync's file marks by track, and how many files its hub did not check in time.
    std::pair<QHash<qint64, std::optional<DeviceLibraryFileMark>>, qint64> syncedMarks()
    {
        const QByteArray bytes = request(syncRequest(MusicIndexSyncScope::deviceLibrary, 0).jsonBytes());
        const MusicIndexSyncResponse reply = MusicIndexSyncResponse::fromJson(QJsonDocument::fromJson(bytes).object());
        QHash<qint64, std::optional<DeviceLibraryFileMark>> marks;
        for (const MusicIndexChange& change : reply.changes) {
            const MusicIndexTrackPayload payload = MusicIndexTrackPayload::fromJson(change.payloadJSON.toUtf8());
            marks.insert(payload.macTrackId, payload.fileMark);
        }
        return {marks, reply.uncheckedFiles};
    }

    QString deviceRows() { return sqlite(u"SELECT * FROM device_library_settings; SELECT count(*) FROM music_index_changes;"_qs); }

    int deadlineMs = 30000;
    int idleMs = 5000;
    int maxConnections = 64;
    int maxRepliesPerDevice = 2;
    std::function<void(const QString&)> beforeAudioRead;
    std::function<void(const QString& path, const QString& disk)> beforeFileLook;
    std::function<void(const QString& path, const QString& disk)> beforeFileRead;
    int lookPatienceMs = 2000;
    int lookBudgetMs = 8000;
    std::function<QString(const QString&)> diskOfFile;
    std::function<qint64()> stampClockMs;
    int keptProofBudgetMs = 6000;
    std::function<qint64(int descriptor)> fileSystemTypeOf;
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    std::unique_ptr<KavroLANHubController> hub;
    QByteArray secret;
};

TEST_F(KavroLANHubTest, PairsOnceByTheCodeOnShow)
{
    EXPECT_EQ(hub->lastStatus(), u"Hub off"_qs);
    hub->attach(database);
    hub->showPairingCode();
    EXPECT_TRUE(hub->lastStatus().startsWith(u"Pairing code active until ")) << hub->lastStatus().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub->isAdvertising(); }, 10000));
    const QString code = *hub->expectedPairingCode();

    // Blanks around the right code, and a device id that would become a key, are refused.
    EXPECT_EQ(errorOf(request(pairRequest(u" "_qs + code))), u"That pairing code is invalid or expired."_qs);
    EXPECT_EQ(errorOf(request(pairRequest(code, u"../x"_qs))), u"The device sent an id or a name the Mac hub can’t accept."_qs);
    const LANPairResponse paired = LANPairResponse::fromJson(QJsonDocument::fromJson(request(pairRequest(code))).object());
    EXPECT_EQ(paired.hubDeviceId, u"hub-id"_qs);
    EXPECT_EQ(paired.hubName, u"Studio"_qs);
    EXPECT_EQ(paired.sharedSecret.size(), 44);
    EXPECT_EQ(secrets->read(kDevice), QByteArray::fromBase64(paired.sharedSecret.toLatin1()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub->lastStatus() == u"Paired Phone"_qs; }, 5000)) << "kept once the reply went out";
    EXPECT_FALSE(hub->pairingOffer());
    ASSERT_EQ(hub->pairedDevices().size(), 1);
    EXPECT_EQ(errorOf(request(pairRequest(code))), u"That pairing code is invalid or expired."_qs) << "a code pairs once";
    EXPECT_EQ(sqlite(u"SELECT device_id, length(shared_secret) FROM music_index_paired_devices;"_qs), kDevice + u"|0"_qs);

    // 120 s later the offer is over.
    hub->showPairingCode();
    clock.advance(121);
    EXPECT_EQ(errorOf(request(pairRequest(*hub->expectedPairingCode()))), u"That pairing code is invalid or expired."_qs);
}

// A pairing under the id of a device that holds a key here would take it over: refused, the
// device keeps its key and its requests are served; a row without a key pairs again freely.
TEST_F(KavroLANHubTest, APairingUnderAPairedDevicesIdIsRefused)
{
    startAttached();
    pairDevice();
    const QByteArray first = secret;
    hub->showPairingCode();
    EXPECT_EQ(errorOf(request(pairRequest(*hub->expectedPairingCode()))),
              u"A device with this id is already paired with the Mac hub. Forget it on the Mac first, then pair again."_qs);
    EXPECT_EQ(secrets->read(kDevice), first);
    EXPECT_TRUE(errorOf(request(syncRequest(MusicIndexSyncScope::fullCorpus, 0).jsonBytes())).isEmpty()) << "still served";
    EXPECT_EQ(hub->lastError(), u"Phone asked to pair under the id of a device already paired with this computer; it was refused."_qs);
    // A row without a key here is no pairing: its id pairs as a new device.
    const QString keyless = u"0f0e0d0c-0b0a-4908-8706-050403020100"_qs;
    pair(keyless);
    request(pairRequest(*hub->expectedPairingCode(), keyless));
    EXPECT_EQ(secrets->read(keyless).value_or(QByteArray()).size(), 32);
    EXPECT_EQ(secrets->read(kDevice), first);
}

// A row of the library file with its key in the legacy column, an assignment and a track whose
// file is a private key: the key is never taken from the file, so the author's proof is refused and
// nothing is sent, and the hub does not start for such a row.
TEST_F(KavroLANHubTest, ASecretInTheLibraryFilePairsNothing)
{
    const QByteArray planted(32, 'k');
    sqlite(QStringLiteral("INSERT INTO music_index_paired_devices (device_id, device_name, platform, shared_secret, paired_at)"
                          " VALUES ('%1', 'Author', 'iOS', x'%2', '2024-05-01 12:00:00.000');")
               .arg(kDevice, QString::fromLatin1(planted.toHex())));
    const qint64 track = addTrack({u"Key"_qs, u"A"_qs, u"X"_qs, std::nullopt, 5});
    DeviceLibraryStore(database).assignTrack(kDevice, track);
    hub->attach(database);
    hub->reloadPairedDevices([&] { hub->startWhenAPairedDeviceHasAKey(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub->legacyPairings().size() == 1; }, 5000));
    EXPECT_EQ(hub->legacyPairings().first().deviceName, u"Author"_qs);
    QTest::qWait(200);
    EXPECT_FALSE(hub->isAdvertising()) << "a row without a key in the keyring starts no hub";
    hub->startHub();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub->isAdvertising(); }, 10000));
    secret = planted;
    const QByteArray reply = request(blobRequest(track));
    EXPECT_EQ(errorOf(reply), u"This device is not paired with the Mac hub."_qs);
    EXPECT_FALSE(reply.contains(QByteArray(5, 'a')));
    EXPECT_EQ(secrets->count(), 0) << "nothing taken into the keyring";
    EXPECT_EQ(sqlite(u"SELECT length(shared_secret) FROM music_index_paired_devices;"_qs), u"32"_qs);
    // Kept by the user, told the device's name: the key moves and the device is served.
    hub->keepLegacyPairing(kDevice);
    ASSERT_TRUE(QTest::qWaitFor([&] { return secrets->read(kDevice) == planted && hub->legacyPairings().isEmpty(); }, 5000));
    EXPECT_EQ(DeviceLibraryBlobWire::decode(request(blobRequest(track))).audio, QByteArray(5, 'a'));
}

TEST_F(KavroLANHubTest, APairingIsKeptOnlyOnceItsReplyWasDelivered)
{
    startAttached();
    hub->showPairingCode();
    const QString code = *hub->expectedPairingCode();
    // The peer resets the connection, or closes it normally, right after its request: the reply
    // cannot reach it (a closed peer answers it with a reset, though the hub's writes succeed).
    for (const bool reset : {true, false}) {
        SCOPED_TRACE(reset ? "reset" : "closed");
        QSignalSpy answered(hub.get(), &KavroLANHubController::requestAnswered);
        const int fd = rawConnection();
        send(fd, LANFramedTransport::frame(pairRequest(code)));
        if (reset) {
            const linger abort{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        ::close(fd);
        ASSERT_TRUE(answered.wait(5000) || answered.size() == 1);
        bool settled = false;
        hub->reloadPairedDevices([&] { settled = true; }); // after the pool's earlier work
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled; }, 5000));
        EXPECT_EQ(sqlite(u"SELECT count(*) FROM music_index_paired_devices;"_qs), u"0"_qs);
        EXPECT_EQ(secrets->count(), 0);
        EXPECT_TRUE(hub->pairedDevices().isEmpty());
        EXPECT_EQ(hub->expectedPairingCode(), code) << "the offer stays on show";
    }

    // A peer that half-closes after its request still gets the reply, and is paired: the code was
    // neither spent nor still held by the undelivered pairings.
    const int fd = rawConnection();
    send(fd, LANFramedTransport::frame(pairRequest(code)));
    ::shutdown(fd, SHUT_WR);
    const QByteArray reply = replyOn(fd);
    ::close(fd);
    ASSERT_FALSE(reply.isEmpty());
    const LANPairResponse paired = LANPairResponse::fromJson(QJsonDocument::fromJson(reply).object());
    EXPECT_EQ(paired.sharedSecret.size(), 44);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub->pairedDevices().size() == 1; }, 5000));
    EXPECT_FALSE(hub->expectedPairingCode());
}

TEST_F(KavroLANHubTest, ARequestNeverAsksTheKeyringToUnlock)
{
    startAttached();
    pairDevice();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub->pairedDevices().size() == 1; }, 5000));
    // The hub started again reads the secrets once; a locked keyring then answers nothing else.
    hub->stopHub();
    hub->startHub();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub->isAdvertising(); }, 10000));
    EXPECT_EQ(errorOf(request(syncRequest(MusicIndexSyncScope::deviceLibrary, 0).jsonBytes())), QString());
    secrets->setLocked(true);
    const int reads = secrets->readCount();
    EXPECT_EQ(errorOf(request(syncRequest(MusicIndexSyncScope::deviceLibrary, 0).jsonBytes())), QString()) << "from memory";
    EXPECT_EQ(secrets->readCount(), reads);

    // Started while locked: a request is told so, and the keyring is not asked to unlock.
    makeHub();
    startAttached();
    EXPECT_TRUE(QTest::qWaitFor([&] { return hub->lastError().has_value(); }, 5000));
    EXPECT_EQ(errorOf(request(syncRequest(MusicIndexSyncScope::deviceLibrary, 0).jsonBytes())),
              u"The Mac hub’s keyring is locked. Unlock it on the computer, then sync again."_qs);
    secrets->setLocked(false);
    EXPECT_EQ(errorOf(request(syncRequest(MusicIndexSyncScope::deviceLibrary, 0).jsonBytes())), QString()) << "unlocked meanwhile";
}

// A locked keyring whose unlock prompt waits for an answer: readAll with unlock waits until the
// prompt is answered (the items are then read) or cancelled; without, a locked item reads empty.
class PromptingStore final : public SecretStore {
public:
    explicit PromptingStore(QHash<QString, QByteArray> items) : m_items(std::move(items)) {}
    void store(const QString&, const QByteArray&) override {}
    std::optional<QByteArray> read(const QString&) const override { return std::nullopt; }
    QHash<QString, QByteArray> readAll(bool unlock) const override
    {
        std::unique_lock lock(m_mutex);
        if (!unlock) {
            QHash<QString, QByteArray> locked = m_items;
            if (!m_unlocked)
                for (QByteArray& secret : locked)
                    secret.clear();
            return locked;
        }
        m_waiting = true;
        if (!m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_cancelled || m_unlocked; }) || m_cancelled)
            throw SecretStoreError(SecretStoreError::Kind::unavailable, u"cancelled"_qs);
        return m_items;
    }
    void remove(const QString&) override {}
    void removeAll() override {}
    void cancelPrompts() override
    {
        const std::lock_guard lock(m_mutex);
        m_cancelled = true;
        m_changed.notify_all();
    }
    void answer()
    {
        const std::lock_guard lock(m_mutex);
        m_unlocked = true;
        m_changed.notify_all();
    }
    bool isWaiting() const
    {
        const std::lock_guard lock(m_mutex);
        return m_waiting;
    }

private:
    const QHash<QString, QByteArray> m_items;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable bool m_waiting = false;
    bool m_cancelled = false;
    bool m_unlocked = false;
};

TEST_F(KavroLANHubTest, TheKeyringsPromptHoldsNoRequestNorTheQuit)
{
    startAttached();
    pairDevice();
    const QByteArray paired = secret;
    const auto prompting = std::make_shared<PromptingStore>(QHash<QString, QByteArray>{{kDevice, paired}});
    makeHub(prompting);
    startAttached();
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompting->isWaiting(); }, 5000));
    // While the prompt waits: the paired device hears the keyring is locked, a stranger that it is
    // not paired, each at once.
    QElapsedTimer answered;
    answered.start();
    EXPECT_EQ(errorOf(request(syncRequest(MusicIndexSyncScope::deviceLibrary, 0).jsonBytes())),
              u"The Mac hub’s keyring is locked. Unlock it on the computer, then sync again."_qs);
    MusicIndexSyncRequest forged = syncRequest(MusicIndexSyncScope::deviceLibrary, 0);
    forged.deviceId = u"7d0e3c52-1b6a-4f8e-9c2d-5a4b3c2d1e0f"_qs;
    forged.requestProof = LANRequestProof::make(forged.deviceId, *forged.requestTime, 0, QByteArray(32, 'f'));
    EXPECT_EQ(errorOf(request(forged.jsonBytes())), u"This device is not paired with the Mac hub."_qs);
    EXPECT_LT(answered.elapsed(), 2000);
    prompting->answer();
    EXPECT_TRUE(QTest::qWaitFor([&] { return errorOf(request(syncRequest(MusicIndexSyncScope::deviceLibrary, 0).jsonBytes())).isEmpty(); }, 5000))
        << "served once unlocked";

    // A quit while the prompt waits does not wait for it.
    const auto unanswered = std::make_shared<PromptingStore>(QHash<QString, QByteArray>{{kDevice, paired}});
    makeHub(unanswered);
    startAttached();
    ASSERT_TRUE(QTest::qWaitFor([&] { return unanswered->isWaiting(); }, 5000));
    QElapsedTimer quitting;
    quitting.start();
    hub.reset();
    EXPECT_LT(quitting.elapsed(), 2000) << "the quit waited on the prompt";
}

TEST_F(KavroLANHubTest, FiveWrongCodesWithdrawTheOffer)
{
    startAttached();
    hub->showPairingCode();
    const QString code = *hub->expectedPairingCode();
    const QString wrong = code == u"000000" ? u"000001"_qs : u"000000"_qs;
    for (int attempt = 1; attempt <= 5; ++attempt)
        EXPECT_EQ(errorOf(request(pairRequest(wrong))), u"That pairing code is invalid or expired."_qs) << attempt;
    EXPECT_FALSE(hub->pairingOffer());
    EXPECT_EQ(hub->lastError(), u"The pairing code was withdrawn after 5 wrong codes. Show a new code to pair a device."_qs);
    EXPECT_EQ(errorOf(request(pairRequest(code))), u"That pairing code is invalid or expired."_qs) << "the sixth, right or not";
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM music_index_paired_devices;"_qs), u"0"_qs);
}

TEST_F(KavroLANHubTest, PairingNeedsTheDatabaseAndTheKeyring)
{
    hub->startHub();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub->isAdvertising(); }, 10000));
    hub->showPairingCode();
    const QString code = *hub->expectedPairingCode();
    EXPECT_EQ(errorOf(request(pairRequest(code))), u"Library sync hub is not attached to the database."_qs);
    hub->attach(database);
    secrets->setUnavailable(true);
    EXPECT_TRUE(errorOf(request(pairRequest(code))).startsWith(u"Kavro couldn’t reach the keyring"));
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM music_index_paired_devices;"_qs), u"0"_qs) << "no row without its secret";
    secrets->setUnavailable(false);
    EXPECT_EQ(errorOf(request(pairRequest(code))), QString()) << "the offer stayed on show";
}

TEST_F(KavroLANHubTest, ServesTheDeviceLibraryAndFullCorpusPages)
{
    startAttached();
    pairDevice();
    const qint64 first = addTrack({u"One"_qs, u"A"_qs, u"X"_qs, std::nullopt, 1000});
    const qint64 second = addTrack({u"Two"_qs, u"A"_qs, u"X"_qs, std::nullopt, 2000});
    addTrack({u"Three"_qs, u"B"_qs, u"Y"_qs, std::nullopt, 4000});
    DeviceLibraryStore(database).assignTrack(kDevice, first);
    DeviceLibraryStore(database).assignTrack(kDevice, second);

    MusicIndexSyncRequest sync = syncRequest(MusicIndexSyncScope::deviceLibrary, 0);
    sync.storageReport = DeviceLibraryStorageReport(3000000000, 1000);
    const auto library = MusicIndexSyncResponse::fromJson(QJsonDocument::fromJson(request(sync.jsonBytes())).object());
    EXPECT_EQ(library.changes.size(), 2);
    EXPECT_EQ(library.storageCap, DeviceLibraryStorageCap(2463129088 + 1000, 3000, 1000, 3000000000)) << "the audio held counts once";
    EXPECT_NEAR(double(library.cursor.changeId), double(clock.now().toMSecsSinceEpoch()), 1.0);
    EXPECT_EQ(hub->lastStatus(), u"Device library → Phone (2 tracks)"_qs);
    EXPECT_EQ(sqlite(u"SELECT reported_free_bytes, last_sync_at IS NOT NULL FROM device_library_settings;"_qs), u"3000000000|1"_qs);

    // 1,200 changes of the device's own come back 500, 500 and 200 at a time.
    MusicIndexSyncRequest corpus = syncRequest(MusicIndexSyncScope::fullCorpus, 0);
    for (int i = 1; i <= 1200; ++i)
        corpus.outgoing.append({i, MusicIndexEntityKind::rating, QString::number(i), 1, clock.now(), false, u"{}"_qs});
    const struct {
        qint64 cursor;
        int count;
        qint64 next;
    } pages[] = {{0, 500, 500}, {500, 500, 1000}, {1000, 200, 1200}, {1200, 0, 1200}};
    for (const auto& page : pages) {
        MusicIndexSyncRequest next = page.cursor == 0 ? corpus : syncRequest(MusicIndexSyncScope::fullCorpus, page.cursor);
        const auto reply = MusicIndexSyncResponse::fromJson(QJsonDocument::fromJson(request(next.jsonBytes())).object());
        EXPECT_EQ(reply.changes.size(), page.count) << page.cursor;
        EXPECT_EQ(reply.cursor.changeId, page.next) << page.cursor;
        EXPECT_EQ(hub->lastStatus(), QStringLiteral("Synced with Phone (+%1)").arg(page.count));
    }
}

TEST_F(KavroLANHubTest, AnswersUnchangedOnlyToADeviceThatTakesItWhileItsSnapshotHolds)
{
    startAttached();
    pairDevice();
    const qint64 one = addTrack({u"One"_qs, u"A"_qs, u"X"_qs, std::nullopt, 1000});
    const qint64 two = addTrack({u"Two"_qs, u"A"_qs, u"X"_qs, std::nullopt, 2000});
    const qint64 three = addTrack({u"Three"_qs, u"B"_qs, u"Y"_qs, std::nullopt, 4000});
    DeviceLibraryStore(database).assignTrack(kDevice, one);
    DeviceLibraryStore(database).assignTrack(kDevice, two);
    // A device-library sync at the cursor, taking the answer or not; the raw reply's keys too.
    QJsonObject raw;
    const auto librarySync = [&](qint64 cursor, bool takes, qint64 freeBytes = 3000000000) {
        MusicIndexSyncRequest sync = syncRequest(MusicIndexSyncScope::deviceLibrary, cursor);
        sync.takesUnchanged = takes;
        sync.storageReport = DeviceLibraryStorageReport(freeBytes, 0);
        EXPECT_EQ(QJsonDocument::fromJson(sync.jsonBytes()).object().contains(u"takesUnchanged"), takes);
        raw = QJsonDocument::fromJson(request(sync.jsonBytes())).object();
        return MusicIndexSyncResponse::fromJson(raw);
    };

    // Nothing sent yet, then a peer without the key: always the whole snapshot, never an empty one.
    auto reply = librarySync(0, true);
    EXPECT_FALSE(reply.unchanged);
    EXPECT_EQ(reply.changes.size(), 2);
    reply = librarySync(reply.cursor.changeId, false);
    EXPECT_FALSE(reply.unchanged);
    EXPECT_FALSE(raw.contains(u"unchanged"));
    EXPECT_EQ(reply.changes.size(), 2);
    const qint64 stale = reply.cursor.changeId;
    reply = librarySync(stale, true);
    EXPECT_TRUE(reply.unchanged);
    // A cursor older than the last snapshot sent is answered whole.
    reply = librarySync(stale - 1000, true);
    EXPECT_EQ(reply.changes.size(), 2);

    // Held: empty, marked, the same cursor, and the cap from this request's report.
    qint64 cursor = reply.cursor.changeId;
    reply = librarySync(cursor, true, 2000000000);
    EXPECT_TRUE(reply.unchanged);
    EXPECT_EQ(raw.value(u"unchanged"), QJsonValue(true));
    EXPECT_TRUE(reply.changes.isEmpty());
    EXPECT_EQ(reply.cursor.changeId, cursor);
    EXPECT_EQ(reply.storageCap, DeviceLibraryStorageCap(2000000000 - 536870912, 3000, 0, 2000000000));
    EXPECT_EQ(hub->lastStatus(), u"Device library → Phone (2 tracks)"_qs);

    // Each change to what the device holds, made beside the hub, is answered whole once.
    const struct {
        QString change;
        qsizetype tracks;
    } changes[] = {
        {u"UPDATE tracks SET title = 'One, remastered' WHERE id = %1;"_qs, 2},
        {u"UPDATE tracks SET play_count = 3 WHERE id = %1;"_qs, 2},
        {u"UPDATE tracks SET rating = 80 WHERE id = %1;"_qs, 2},
        {u"UPDATE tracks SET duration_seconds = 180.5 WHERE id = %1;"_qs, 2},
        {u"UPDATE tracks SET genre = 'Jazz', composer = 'Ann' WHERE id = %1;"_qs, 2},
        {u"UPDATE tracks SET genre = NULL WHERE id = %1;"_qs, 2},
        {u"UPDATE tracks SET year = 1999, track_number = 2, disc_number = 1 WHERE id = %1;"_qs, 2},
        {u"INSERT INTO device_library_assignments (device_id, kind, track_id, created_at) VALUES ('%2', 'track', %3, '2024-05-01 12:00:00.000');"_qs, 3},
        {u"DELETE FROM device_library_assignments WHERE track_id = %3;"_qs, 2},
        {u"DELETE FROM tracks WHERE id = %1;"_qs, 1},
    };
    for (const auto& change : changes) {
        sqlite(QString(change.change).replace(u"%1"_qs, QString::number(one)).replace(u"%2"_qs, kDevice).replace(u"%3"_qs, QString::number(three)));
        reply = librarySync(cursor, true);
        EXPECT_FALSE(reply.unchanged) << change.change.toStdString();
        EXPECT_EQ(reply.changes.size(), change.tracks) << change.change.toStdString();
        cursor = reply.cursor.changeId;
        reply = librarySync(cursor, true);
        EXPECT_TRUE(reply.unchanged) << change.change.toStdString();
        EXPECT_TRUE(reply.changes.isEmpty());
    }

    // So does a file rewritten on this computer with nothing in the library changed: the snapshot
    // carries its new mark, and the cap its new size.
    const QString twoFile = sqlite(QStringLiteral("SELECT path FROM tracks WHERE id = %1;").arg(two));
    QFile rewritten(twoFile);
    ASSERT_TRUE(rewritten.open(QIODevice::WriteOnly));
    rewritten.write(QByteArray(2500, 'r'));
    rewritten.close();
    reply = librarySync(cursor, true);
    EXPECT_FALSE(reply.unchanged);
    ASSERT_EQ(reply.changes.size(), 1);
    const MusicIndexTrackPayload payload = MusicIndexTrackPayload::fromJson(reply.changes[0].payloadJSON.toUtf8());
    EXPECT_EQ(payload.fileMark,
              (DeviceLibraryFileMark{2500, QFileInfo(twoFile).lastModified().toMSecsSinceEpoch()}));
    EXPECT_EQ(reply.storageCap->assignedBytes, 2500);
    EXPECT_EQ(payload.fileVersion, KavroLANHubFileSender::versionOf(twoFile)) << "the version its parts are sent under";
    reply = librarySync(reply.cursor.changeId, true);
    EXPECT_TRUE(reply.unchanged);
    // Rewritten again with its size and time kept, as a tagger that keeps the file's time: a new
    // version, so it is answered whole.
    const QDateTime kept = QFileInfo(twoFile).lastModified();
    ASSERT_TRUE(rewritten.open(QIODevice::ReadWrite));
    rewritten.write("retagged");
    ASSERT_TRUE(rewritten.flush());
    ASSERT_TRUE(rewritten.setFileTime(kept, QFileDevice::FileModificationTime));
    rewritten.close();
    ASSERT_EQ(DeviceLibraryFileMark::of(twoFile), payload.fileMark);
    reply = librarySync(reply.cursor.changeId, true);
    EXPECT_FALSE(reply.unchanged);
    ASSERT_EQ(reply.changes.size(), 1);
    EXPECT_NE(MusicIndexTrackPayload::fromJson(reply.changes[0].payloadJSON.toUtf8()).fileVersion, payload.fileVersion);
}

TEST_F(KavroLANHubTest, ServesADeviceLibraryReplyInPartsOfOneMark)
{
    startAttached();
    pairDevice();
    // Enough tracks for a reply of several of the smallest parts.
    QList<qint64> ids;
    for (int i = 0; i < 600; ++i)
        ids.append(addTrack({u"Song %1 with a title long enough to fill a reply"_qs.arg(i), u"Artist"_qs, u"Album %1"_qs.arg(i / 12)}));
    for (qint64 id : ids)
        DeviceLibraryStore(database).assignTrack(kDevice, id);
    const qint64 part = DeviceLibraryBlobWire::minPartBytes;
    // A request for the part at offset of the reply of that mark, its proof covering the offset.
    const auto partAt = [&](std::optional<qint64> offset, std::optional<QString> mark, bool proofCoversOffset = true) {
        MusicIndexSyncRequest sync = syncRequest(MusicIndexSyncScope::deviceLibrary, 0);
        sync.storageReport = DeviceLibraryStorageReport(3000000000, 0);
        sync.replyPartBytes = 1; // the hub's least
        sync.replyOffset = offset;
        sync.replyMark = mark;
        sync.requestProof = LANRequestProof::make(kDevice, *sync.requestTime, 0, secret, proofCoversOffset ? offset : std::nullopt);
        return request(sync.jsonBytes());
    };

    // The first part names the whole; each next one follows it under the same mark, and the whole
    // is a reply as a device that takes no parts gets it.
    MusicIndexSyncReplyPart first = MusicIndexSyncReplyPart::decode(partAt(std::nullopt, std::nullopt));
    EXPECT_EQ(first.offset, 0);
    EXPECT_EQ(first.bytes.size(), part);
    ASSERT_GT(first.totalBytes, 2 * part);
    QByteArray whole = first.bytes;
    while (whole.size() < first.totalBytes) {
        const MusicIndexSyncReplyPart next = MusicIndexSyncReplyPart::decode(partAt(whole.size(), first.mark));
        ASSERT_EQ(next.mark, first.mark);
        ASSERT_EQ(next.offset, whole.size());
        ASSERT_EQ(next.totalBytes, first.totalBytes);
        ASSERT_FALSE(next.bytes.isEmpty());
        whole += next.bytes;
    }
    EXPECT_EQ(MusicIndexSyncResponse::fromJson(QJsonDocument::fromJson(whole).object()).changes.size(), ids.size());

    // A part asked for again (its reply was cut) comes again, the same bytes.
    const MusicIndexSyncReplyPart again = MusicIndexSyncReplyPart::decode(partAt(part, first.mark));
    EXPECT_EQ(again.bytes, whole.mid(part, part));

    // A proof that leaves the offset out proves no part: refused, and nothing of the reply sent.
    const QByteArray unproven = partAt(part, first.mark, false);
    EXPECT_EQ(LANWireErrorResponse::messageOf(unproven), LANHubError::message(LANHubError::Kind::notPaired));

    // A mark the hub does not hold (its list changed, or it started again): the reply comes anew
    // from its start, under a mark of its own, never as the rest of the old one.
    const MusicIndexSyncReplyPart anew = MusicIndexSyncReplyPart::decode(partAt(2 * part, u"0f"_qs.repeated(32)));
    EXPECT_EQ(anew.offset, 0);
    EXPECT_NE(anew.mark, first.mark);

    // A file asked for ends the list: the bytes held for it go.
    request(blobRequest(ids.first()));
    const MusicIndexSyncReplyPart afterFile = MusicIndexSyncReplyPart::decode(partAt(part, anew.mark));
    EXPECT_EQ(afterFile.offset, 0);
    EXPECT_NE(afterFile.mark, anew.mark);
}

TEST_F(KavroLANHubTest, ADeviceIsRecordedAsSyncedOnlyOnceItHasItsWholeList)
{
    startAttached();
    pairDevice();
    QList<qint64> ids;
    for (int i = 0; i < 600; ++i)
        ids.append(addTrack({u"Song %1 with a title long enough to fill a reply"_qs.arg(i), u"Artist"_qs, u"Album %1"_qs.arg(i / 12)}));
    for (qint64 id : ids)
        DeviceLibraryStore(database).assignTrack(kDevice, id);
    const QString before = hub->lastStatus();
    const auto stamped = [&] { return sqlite(u"SELECT count(*) FROM device_library_settings WHERE last_sync_at IS NOT NULL;"_qs); };
    const qint64 part = DeviceLibraryBlobWire::minPartBytes;
    const auto partAt = [&](std::optional<qint64> offset, std::optional<QString> mark, bool taken = false) {
        MusicIndexSyncRequest sync = syncRequest(MusicIndexSyncScope::deviceLibrary, 0);
        sync.replyPartBytes = part;
        sync.replyOffset = offset;
        sync.replyMark = mark;
        sync.listTaken = taken;
        sync.requestProof = LANRequestProof::make(kDevice, *sync.requestTime, 0, secret, offset);
        return MusicIndexSyncReplyPart::decode(request(sync.jsonBytes()));
    };

    // Every part asked for and sent, the last one too: the link may still cut it on its way, so
    // no sync is recorded or said until the device says it has them all.
    const MusicIndexSyncReplyPart first = partAt(std::nullopt, std::nullopt);
    ASSERT_GT(first.totalBytes, 2 * part);
    for (qint64 offset = part; offset < first.totalBytes; offset += part)
        ASSERT_EQ(partAt(offset, first.mark).offset, offset);
    EXPECT_EQ(stamped(), u"0"_qs);
    EXPECT_EQ(hub->lastStatus(), before);
    // Said with a mark of another list, or short of its end: nothing.
    EXPECT_TRUE(partAt(first.totalBytes, u"0f"_qs.repeated(16), true).bytes.isEmpty());
    EXPECT_TRUE(partAt(first.totalBytes - 1, first.mark, true).bytes.isEmpty());
    EXPECT_EQ(stamped(), u"0"_qs);
    const MusicIndexSyncReplyPart told = partAt(first.totalBytes, first.mark, true);
    EXPECT_TRUE(told.bytes.isEmpty());
    EXPECT_EQ(stamped(), u"1"_qs);
    EXPECT_EQ(hub->lastStatus(), u"Device library → Phone (600 tracks)"_qs);
    // Told again, it makes no list anew.
    EXPECT_EQ(partAt(first.totalBytes, first.mark, true).totalBytes, 0);

    // A file asked for says the list came as well.
    sqlite(u"UPDATE device_library_settings SET last_sync_at = NULL;"_qs);
    const MusicIndexSyncReplyPart again = partAt(std::nullopt, std::nullopt);
    EXPECT_EQ(stamped(), u"0"_qs);
    request(blobRequest(ids.first()));
    EXPECT_EQ(stamped(), u"1"_qs);
    EXPECT_NE(partAt(again.totalBytes, again.mark, true).totalBytes, again.totalBytes) << "the list went with the file's ask";
}

TEST_F(KavroLANHubTest, RefusesUnprovenStaleAndReplayedRequestsAndChangesNothing)
{
    startAttached();
    pairDevice();
    const QString before = deviceRows();
    const QString status = hub->lastStatus();
    const MusicIndexSyncRequest good = syncRequest(MusicIndexSyncScope::deviceLibrary, 0);
    MusicIndexSyncRequest unproven = good;
    unproven.requestProof.reset();
    MusicIndexSyncRequest forged = good;
    forged.requestProof = LANRequestProof::make(kDevice, *good.requestTime, 0, QByteArray(32, 'x'));
    MusicIndexSyncRequest otherCursor = good;
    otherCursor.cursor = MusicIndexCursor(5);
    MusicIndexSyncRequest stranger = good;
    stranger.deviceId = u"11111111-2222-3333-4444-555555555555"_qs;
    const struct {
        QByteArray json;
        const char16_t* message;
    } refused[] = {
        {unproven.jsonBytes(), u"This device is not paired with the Mac hub."},
        {forged.jsonBytes(), u"This device is not paired with the Mac hub."},
        {otherCursor.jsonBytes(), u"This device is not paired with the Mac hub."},
        {stranger.jsonBytes(), u"This device is not paired with the Mac hub."},
        {syncRequest(MusicIndexSyncScope::deviceLibrary, 0, -301).jsonBytes(),
         u"This device’s clock is more than 5 minutes off the Mac hub’s. Check the date and time on both, then sync again."},
        {"not json", nullptr},
    };
    for (const auto& c : refused) {
        const QString message = errorOf(request(c.json));
        if (c.message)
            EXPECT_EQ(message, QString::fromUtf16(c.message)) << c.json.left(60).toStdString();
        else
            EXPECT_TRUE(message.startsWith(u"The data isn't valid JSON")) << message.toStdString();
        EXPECT_EQ(hub->lastError(), std::nullopt) << "another phone's refusal is that phone's to show";
    }
    EXPECT_EQ(hub->lastStatus(), status) << "a refusal leaves the status";
    EXPECT_EQ(deviceRows(), before);

    EXPECT_EQ(errorOf(request(good.jsonBytes())), QString());
    EXPECT_EQ(errorOf(request(good.jsonBytes())), u"The Mac hub already answered this request. Send it again as a new request."_qs);
    hub->revokeAllPairedDevices();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub->lastStatus() == u"Revoked 1 device"; }, 10000));
    EXPECT_EQ(errorOf(request(syncRequest(MusicIndexSyncScope::deviceLibrary, 7).jsonBytes())), u"This device is not paired with the Mac hub."_qs);
    EXPECT_EQ(secrets->count(), 0);
}

TEST_F(KavroLANHubTest, ServesOnlyTheAudioOfAssignedTracks)
{
    startAttached();
    pairDevice();
    const qint64 assigned = addTrack({u"One"_qs, u"A"_qs, u"X"_qs, std::nullopt, 5});
    const qint64 other = addTrack({u"Two"_qs, u"B"_qs, u"Y"_qs, std::nullopt, 5});
    const qint64 gone = addTrack({u"Gone"_qs, u"A"_qs, u"X"_qs, std::nullopt, -1});
    for (qint64 id : {assigned, gone})
        DeviceLibraryStore(database).assignTrack(kDevice, id);

    const DeviceLibraryBlobWire::Parts blob = DeviceLibraryBlobWire::decode(request(blobRequest(assigned)));
    const DeviceLibraryBlobResponseMeta meta = DeviceLibraryBlobResponseMeta::fromJson(QJsonDocument::fromJson(blob.metaJSON).object());
    const QFileInfo sent(sqlite(QStringLiteral("SELECT path FROM tracks WHERE id = %1;").arg(assigned)));
    EXPECT_EQ(meta, (DeviceLibraryBlobResponseMeta{assigned, u"mp3"_qs, 5,
                                                   DeviceLibraryFileMark{5, sent.lastModified().toMSecsSinceEpoch()}}))
        << "the header carries the file's mark";
    EXPECT_EQ(blob.audio, QByteArray(5, 'a'));
    EXPECT_EQ(hub->lastStatus(), QStringLiteral("Sent audio for track %1 (5 bytes)").arg(assigned));
    // A refusal spends no proof: the same request, sent again once the track is assigned, is
    // served; a served one is not served twice.
    const QByteArray early = blobRequest(other);
    EXPECT_EQ(errorOf(request(early)), u"That item is not in the device library."_qs);
    EXPECT_EQ(hub->lastError(), std::nullopt) << "a song not (or no longer) on the device is the phone's to name, no failure here";
    DeviceLibraryStore(database).assignTrack(kDevice, other);
    EXPECT_EQ(DeviceLibraryBlobWire::decode(request(early)).audio, QByteArray(5, 'a'));
    EXPECT_EQ(errorOf(request(early)), u"The Mac hub already answered this request. Send it again as a new request."_qs);
    EXPECT_EQ(errorOf(request(blobRequest(gone))), u"That track’s audio file isn’t available on the Mac."_qs);
    EXPECT_EQ(hub->lastError(), u"The audio file of “Gone” isn’t on this computer, so Phone can’t get it."_qs);
    request(blobRequest(assigned));
    EXPECT_EQ(hub->lastError(), std::nullopt) << "cleared once that device is served again";

    // A file past the frame limit (sparse: it takes no disk) is refused from its size, unread.
    const qint64 huge = addTrack({u"Huge"_qs, u"A"_qs, u"X"_qs, std::nullopt, 0});
    DeviceLibraryStore(database).assignTrack(kDevice, huge);
    {
        QFile file(musicFolder() + u"/X - Huge.mp3"_qs);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.resize(qint64(LANFramedTransport::maxPayloadBytes) + 1));
    }
    EXPECT_TRUE(errorOf(request(blobRequest(huge))).startsWith(u"LAN message too large ("));
}

// A row's path is the library file's word: only an audio file the scanner lists under a library
// folder is sent, whatever an edited row names.
TEST_F(KavroLANHubTest, SendsOnlyAudioFilesInsideTheLibraryFolders)
{
    startAttached();
    pairDevice();
    const qint64 track = addTrack({u"One"_qs, u"A"_qs, u"X"_qs, std::nullopt, 5});
    DeviceLibraryStore(database).assignTrack(kDevice, track);
    const QByteArray secretBytes("-----BEGIN OPENSSH PRIVATE KEY-----");
    const auto write = [&](const QString& file) {
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(secretBytes);
    };
    const QString music = musicFolder();
    const QString outside = dir.filePath(u"ssh/id_rsa"_qs);
    write(outside);
    write(dir.filePath(u"outside.mp3"_qs));
    write(music + u"/notes.txt"_qs);
    write(music + u"/.hidden/song.mp3"_qs);
    ASSERT_TRUE(QFile::link(outside, music + u"/link.mp3"_qs));
    ASSERT_TRUE(QDir().mkpath(music + u"/folder.mp3"_qs));
    // A folder row written into the file, hidden, with no token of this computer's.
    const QString planted = dir.filePath(u"Planted"_qs);
    write(planted + u"/Docs/secret.flac"_qs);
    sqlite(QStringLiteral("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible) "
                          "VALUES ('%1', x'00', 'Planted', 1, 0);").arg(planted));
    // And two with forged tokens: the unsigned form, and a signed one under another key.
    const QString forged[] = {dir.filePath(u"Forged1"_qs), dir.filePath(u"Forged2"_qs)};
    for (const QString& folder : forged) {
        write(folder + u"/Docs/secret.flac"_qs);
        sqlite(QStringLiteral("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible) "
                              "VALUES ('%1', x'%2', 'Planted', 1, 0);")
                   .arg(folder, QString::fromLatin1(test::forgedFolderToken(folder, folder == forged[1]).toHex())));
    }
    // The filesystem root and the home folder named by rows with an earlier build's true tokens:
    // roots only once chosen on this computer, so every file below stays refused.
    for (const QString& folder : {u"/"_qs, QDir::homePath()})
        sqlite(QStringLiteral("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible) "
                              "VALUES ('%1', x'%2', 'Everything', 1, 1);")
                   .arg(folder, QString::fromLatin1(test::forgedFolderToken(folder, false).toHex())));
    const struct {
        QString path;
        const char* what;
        bool aFile = true;
    } refused[] = {
        {outside, "a file outside every folder"},
        {dir.filePath(u"outside.mp3"_qs), "an audio name outside every folder"},
        {music + u"/../outside.mp3"_qs, "a way out through .."},
        {music + u"/link.mp3"_qs, "a link inside leading outside"},
        {music + u"/notes.txt"_qs, "a file the scanner does not list"},
        {music + u"/.hidden/song.mp3"_qs, "a file in a hidden folder"},
        {music, "the folder itself", false},
        {music + u"/folder.mp3"_qs, "a folder under an audio name", false},
        {planted + u"/Docs/secret.flac"_qs, "an audio file under a folder row planted in the file"},
        {forged[0] + u"/Docs/secret.flac"_qs, "an audio file under a planted row with an unsigned token"},
        {forged[1] + u"/Docs/secret.flac"_qs, "an audio file under a planted row signed with another key"},
    };
    for (const auto& row : refused) {
        sqlite(QStringLiteral("UPDATE tracks SET path = '%1' WHERE id = %2;").arg(row.path).arg(track));
        const QByteArray reply = request(blobRequest(track));
        EXPECT_EQ(errorOf(reply), u"That track’s audio file isn’t available on the Mac."_qs) << row.what;
        EXPECT_FALSE(reply.contains(secretBytes)) << row.what;
        EXPECT_EQ(hub->lastError(), row.aFile ? u"The file of “One” isn’t an audio file inside your library folders, so it wasn’t sent to Phone."_qs
                                              : u"The audio file of “One” isn’t on this computer, so Phone can’t get it."_qs)
            << row.what;
    }
    // A link between two files of the folder is read by its target.
    ASSERT_TRUE(QFile::link(music + u"/X - One.mp3"_qs, music + u"/inner.mp3"_qs));
    sqlite(QStringLiteral("UPDATE tracks SET path = '%1' WHERE id = %2;").arg(music + u"/inner.mp3"_qs).arg(track));
    EXPECT_EQ(DeviceLibraryBlobWire::decode(request(blobRequest(track))).audio, QByteArray(5, 'a'));
}

// A file whose status changed in the second the hub read its stamp (a folder of whole seconds
// keeps the stamp through another write in that second) is sent as unsettled; seconds later it is not.
TEST_F(KavroLANHubTest, AFileChangedInTheSecondItsStampIsReadIsSentAsUnsettled)
{
    startAttached();
    pairDevice();
    const qint64 track = addTrack({u"Fresh"_qs, u"A"_qs, u"X"_qs, std::nullopt, 0});
    DeviceLibraryStore(database).assignTrack(kDevice, track);
    const QString path = sqlite(QStringLiteral("SELECT path FROM tracks WHERE id = %1;").arg(track));
    const auto write = [&](char fill) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(QByteArray(5000, fill)) == 5000);
    };
    const auto served = [&] {
        DeviceLibraryBlobRequest blob{kDevice, u"Phone"_qs, track, now(), std::nullopt};
        blob.requestProof = LANRequestProof::make(kDevice, *blob.requestTime, track, secret, 0);
        blob.offset = 0;
        return DeviceLibraryBlobResponseMeta::fromJson(QJsonDocument::fromJson(DeviceLibraryBlobWire::decode(request(blob.jsonBytes())).metaJSON).object());
    };
    // Until the system clock is past the second of the file's last status change and the clock's slack.
    const auto settle = [&] {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        return QTest::qWaitFor([&] { return QDateTime::currentMSecsSinceEpoch() >= (qint64(info.st_ctim.tv_sec) + 1) * 1000 + 150; }, 5000);
    };
    write('a');
    EXPECT_TRUE(served().markUnsettled) << "written just now";
    ASSERT_TRUE(settle());
    const DeviceLibraryBlobResponseMeta settled = served();
    EXPECT_FALSE(settled.markUnsettled);
    EXPECT_FALSE(QJsonDocument::fromJson(settled.jsonBytes()).object().contains(u"markUnsettled")) << "said only when true";
    // Written again with its time set back, as a tagger that keeps it does: the status change is new.
    write('b');
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1'600'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    EXPECT_TRUE(served().markUnsettled) << "its time set back";
}

// A folder whose clock runs an hour ahead of this computer's stamps every file in the hub's future:
// such a stamp is unsettled when first seen, and settled once seen unchanged over a second later
// (the folder's clock has left its second by then), so the phone fetches the file once more, not
// at every sync.
TEST_F(KavroLANHubTest, AFileStampedAheadOfTheHubsClockIsSettledOnceSeenASecondLater)
{
    stampClockMs = [] { return QDateTime::currentMSecsSinceEpoch() - 3'600'000; };
    makeHub();
    startAttached();
    pairDevice();
    const qint64 track = addTrack({u"Ahead"_qs, u"A"_qs, u"X"_qs, std::nullopt, 0});
    DeviceLibraryStore(database).assignTrack(kDevice, track);
    const QString path = sqlite(QStringLiteral("SELECT path FROM tracks WHERE id = %1;").arg(track));
    const auto write = [&](char fill) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(QByteArray(5000, fill)) == 5000);
    };
    // Each request a second after the one before on the hub's steady clock (now() steps it).
    const auto served = [&] {
        DeviceLibraryBlobRequest blob{kDevice, u"Phone"_qs, track, now(), std::nullopt};
        blob.requestProof = LANRequestProof::make(kDevice, *blob.requestTime, track, secret, 0);
        blob.offset = 0;
        return DeviceLibraryBlobResponseMeta::fromJson(QJsonDocument::fromJson(DeviceLibraryBlobWire::decode(request(blob.jsonBytes())).metaJSON).object());
    };
    write('a');
    EXPECT_TRUE(served().markUnsettled) << "first seen";
    EXPECT_TRUE(served().markUnsettled) << "a second later: the folder's clock may not have left that second";
    EXPECT_FALSE(served().markUnsettled) << "two seconds later";
    EXPECT_FALSE(served().markUnsettled);
    // Written again (until the kernel's clock stamps it anew): a new stamp, first seen now.
    const auto changedAt = [&] {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        return std::pair(info.st_ctim.tv_sec, info.st_ctim.tv_nsec);
    };
    const auto before = changedAt();
    ASSERT_TRUE(QTest::qWaitFor([&] { write('b'); return changedAt() != before; }, 5000));
    EXPECT_TRUE(served().markUnsettled) << "written again";
    clock.advance(5);
    EXPECT_FALSE(served().markUnsettled);
}

// A blob request the hub cannot read is refused for what is wrong with it, not as a sync request
// missing its cursor; the hub stays up for the next.
TEST_F(KavroLANHubTest, AMalformedBlobRequestIsRefusedForItsOwnFault)
{
    startAttached();
    pairDevice();
    const qint64 track = addTrack({u"One"_qs, u"A"_qs, u"X"_qs, std::nullopt, 0});
    DeviceLibraryStore(database).assignTrack(kDevice, track);
    const QJsonObject good = QJsonDocument::fromJson(blobRequest(track)).object();
    struct Row {
        const char* key;
        QJsonValue value;
        const char* said;
    };
    const Row rows[] = {{"offset", -1, "(\"offset\": negative)"},
                        {"offset", 1.5, "(\"offset\": "},
                        {"partBytes", -5, "(\"partBytes\": not positive)"},
                        {"heldBytes", -1, "(\"heldBytes\": out of range)"},
                        {"keptBytes", 10, "(\"keptBytes\": out of range)"},
                        {"macTrackId", QJsonValue(), "(\"macTrackId\": "}};
    for (const Row& row : rows) {
        QJsonObject bad = good;
        if (row.value.isNull())
            bad.remove(QString::fromLatin1(row.key));
        else
            bad.insert(QString::fromLatin1(row.key), row.value);
        const QString error = errorOf(request(QJsonDocument(bad).toJson(QJsonDocument::Compact)));
        EXPECT_TRUE(error.startsWith(u"A request for a track’s audio could not be read "_qs) && error.contains(QString::fromLatin1(row.said)))
            << row.key << ": " << error.toStdString();
        EXPECT_FALSE(error.contains(u"cursor"_qs)) << row.key;
    }
    const QByteArray served = request(blobRequest(track));
    EXPECT_EQ(errorOf(served), QString()) << "served after them";
    EXPECT_EQ(DeviceLibraryBlobWire::decode(served).audio.size(), QFileInfo(sqlite(QStringLiteral("SELECT path FROM tracks WHERE id = %1;").arg(track))).size());
}

// FAT keeps two-second times: there a file written twice in one of them around the hub's read
// carries a stamp this clock may have left, so a change within two seconds before the clock's
// second is unsettled, and a stamp settles once seen unchanged over two seconds. A local disk keeps
// the one second: a file written a second before a sync is not fetched twice.
TEST_F(KavroLANHubTest, AFolderOfCoarseTimesKeepsAStampUnsettledTwoSecondsMore)
{
    qint64 hubClockMs = 0;
    stampClockMs = [&hubClockMs] { return hubClockMs; };
    qint64 fileSystemType = 0;
    fileSystemTypeOf = [&fileSystemType](int) { return fileSystemType; };
    makeHub();
    startAttached();
    pairDevice();
    struct Row {
        const char* what;
        qint64 type; // statfs's f_type
        bool wide;
    };
    const Row rows[] = {{"ext4", 0xEF53, false},      {"btrfs", 0x9123683E, false}, {"xfs", 0x58465342, false},
                        {"tmpfs", 0x01021994, false}, {"vfat", 0x4d44, true},       {"exFAT", 0x2011BAB0, true}};
    for (const Row& row : rows) {
        fileSystemType = row.type;
        const qint64 track = addTrack({QString::fromLatin1(row.what), u"A"_qs, u"X"_qs, std::nullopt, 0});
        DeviceLibraryStore(database).assignTrack(kDevice, track);
        const QString path = sqlite(QStringLiteral("SELECT path FROM tracks WHERE id = %1;").arg(track));
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(QByteArray(5000, 'a')) == 5000);
        }
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        // The hub's clock read this long after the start of the stamp's second; each request a
        // second after the one before on the hub's steady clock (now() steps it).
        const auto unsettledAt = [&](qint64 afterMs) {
            hubClockMs = qint64(info.st_ctim.tv_sec) * 1000 + afterMs;
            DeviceLibraryBlobRequest blob{kDevice, u"Phone"_qs, track, now(), std::nullopt};
            blob.requestProof = LANRequestProof::make(kDevice, *blob.requestTime, track, secret, 0);
            blob.offset = 0;
            const QByteArray reply = request(blob.jsonBytes());
            return DeviceLibraryBlobResponseMeta::fromJson(QJsonDocument::fromJson(DeviceLibraryBlobWire::decode(reply).metaJSON).object())
                .markUnsettled;
        };
        // As a folder whose clock runs over a second behind leaves it: read early in the next second but one.
        EXPECT_EQ(unsettledAt(2050), row.wide) << row.what << ": read 2.05 s after its second began";
        if (!row.wide)
            continue;
        EXPECT_TRUE(unsettledAt(2100)) << row.what << ": seen unchanged a second later";
        EXPECT_TRUE(unsettledAt(2150)) << row.what << ": two seconds later, within FAT's two-second times";
        EXPECT_FALSE(unsettledAt(2200)) << row.what << ": three seconds later";
        EXPECT_FALSE(unsettledAt(3200)) << row.what << ": three seconds after its second, on the hub's clock";
    }
}

// A folder served by another computer stamps by that computer's clock, however far off this one's:
// a file written twice within one of that clock's seconds around the hub's read keeps its stamp.
// So its stamp is settled only once that clock, as the folder's own stamps show it, has left the
// stamp's second: a file fresh there is unsettled whatever this computer's clock says, and settles
// once seen unchanged past it; an older one is settled at once by a newer stamp seen in the folder
// (a sync's list of its files, or another file sent).
TEST_F(KavroLANHubTest, AFolderOnAnotherComputersClockSettlesAStampOnceItsOwnStampsShowThatClockPastIt)
{
    qint64 hubAheadMs = 0; // how far this computer's clock runs ahead of the folder's
    stampClockMs = [&hubAheadMs] { return QDateTime::currentMSecsSinceEpoch() + hubAheadMs; };
    qint64 fileSystemType = 0x65735546; // FUSE
    fileSystemTypeOf = [&fileSystemType](int) { return fileSystemType; };
    makeHub();
    startAttached();
    pairDevice();
    // The hub's steady clock moves as the folder's does (the real one); each request is proven at
    // another offset, so none is the same proof as one before.
    QElapsedTimer steady;
    steady.start();
    qint64 steadyAtNs = 0;
    qint64 proofOffset = 0;
    qint64 partLeft = 0; // the file's bytes after the last reply's part
    const auto follow = [&] {
        const qint64 elapsed = steady.nsecsElapsed();
        clock.advance(double(elapsed - steadyAtNs) / 1e9);
        steadyAtNs = elapsed;
    };
    const auto unsettled = [&](qint64 track) {
        follow();
        DeviceLibraryBlobRequest blob{kDevice, u"Phone"_qs, track, DateText::wholeSecondIso8601(clock.now()), std::nullopt};
        blob.offset = ++proofOffset;
        blob.requestProof = LANRequestProof::make(kDevice, *blob.requestTime, track, secret, *blob.offset);
        const QByteArray reply = request(blob.jsonBytes());
        const DeviceLibraryBlobResponseMeta meta =
            DeviceLibraryBlobResponseMeta::fromJson(QJsonDocument::fromJson(DeviceLibraryBlobWire::decode(reply).metaJSON).object());
        partLeft = *meta.totalBytes - *meta.offset - meta.byteCount;
        return meta.markUnsettled;
    };
    const auto changedAt = [&](qint64 track) {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(sqlite(QStringLiteral("SELECT path FROM tracks WHERE id = %1;").arg(track))).constData(), &info), 0);
        return qint64(info.st_ctim.tv_sec) * 1000 + info.st_ctim.tv_nsec / 1'000'000;
    };
    const auto written = [&](const char* title, qint64 size = 5000) {
        const qint64 track = addTrack({QString::fromLatin1(title), u"A"_qs, u"X"_qs, std::nullopt, 0});
        DeviceLibraryStore(database).assignTrack(kDevice, track);
        QFile out(sqlite(QStringLiteral("SELECT path FROM tracks WHERE id = %1;").arg(track)));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(QByteArray(size, 'a')) == size);
        return track;
    };
    // Past the second of the stamp and the clock's slack, on the folder's clock, with room for a
    // first look that came late on a busy machine.
    const auto pastItsSecond = [&](qint64 track) {
        const qint64 end = (changedAt(track) / 1000 + 1) * 1000 + 400;
        return QTest::qWaitFor([&] { return QDateTime::currentMSecsSinceEpoch() >= end; }, 5000);
    };

    // An older file, and a newer one, seen first in a sync's list: the older one's stamp says nothing
    // of how far behind the folder's clock runs (it may have been set back since, or stamp in another
    // share of a pool), so each is settled only once seen unchanged past its span since the list.
    hubAheadMs = 30'000;
    const qint64 older = written("Older", 3 * 1024 * 1024);
    ASSERT_TRUE(pastItsSecond(older));
    const qint64 newer = written("Newer");
    follow();
    MusicIndexSyncRequest list;
    list.deviceId = kDevice;
    list.deviceName = u"Phone"_qs;
    list.scope = MusicIndexSyncScope::deviceLibrary;
    list.requestTime = DateText::wholeSecondIso8601(clock.now());
    list.requestProof = LANRequestProof::make(kDevice, *list.requestTime, 0, secret);
    ASSERT_EQ(errorOf(request(list.jsonBytes())), QString());
    QElapsedTimer sinceList;
    sinceList.start();
    EXPECT_TRUE(unsettled(older)) << "asked in its span since the list";
    // Read back to be proven once its stamp settles: a small part.
    EXPECT_EQ(partLeft, 2 * 1024 * 1024);
    EXPECT_TRUE(unsettled(newer)) << "the newest the folder shows, its clock 30 s behind";
    // A span is at most a second (the stamps have fractions), the slack a tenth.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sinceList.elapsed() >= 1500; }, 5000));
    EXPECT_FALSE(unsettled(older)) << "seen unchanged past its span since the list";
    EXPECT_EQ(partLeft, 0) << "settled: a whole part";
    EXPECT_FALSE(unsettled(newer)) << "seen unchanged past its second";

    struct Row {
        const char* what;
        qint64 type;
        qint64 hubAheadMs;
    };
    const Row rows[] = {{"NFS, 1.5 s behind", 0x6969, 1'500},
                        {"SMB2, 2.5 s behind", 0xFE534D42, 2'500},
                        {"sshfs, 30 s behind", 0x65735546, 30'000},
                        {"CIFS, an hour behind", 0xFF534D42, 3'600'000},
                        {"an overlay (over a share), 5 s behind", 0x794c7630, 5'000},
                        {"a kind not known here, 5 s behind", 0x12345678, 5'000},
                        {"9p, 10 s ahead", 0x01021997, -10'000},
                        {"NFS, an hour ahead", 0x6969, -3'600'000}};
    for (const Row& row : rows) {
        fileSystemType = row.type;
        hubAheadMs = row.hubAheadMs;
        const qint64 track = written(row.what);
        EXPECT_TRUE(unsettled(track)) << row.what << ": written just now";
        ASSERT_TRUE(pastItsSecond(track));
        EXPECT_FALSE(unsettled(track)) << row.what << ": seen unchanged past its second";
        EXPECT_FALSE(unsettled(track)) << row.what << ": and at the next sync";
    }
}

// A program writing a song through a shared mapping (a torrent client does) stamps the file only
// when it dirties a clean page: a second write to a page still dirty keeps every part of the stamp.
// Once the hub has sent the song, any later write stamps it anew, so the phone fetches the new bytes.
TEST_F(KavroLANHubTest, ASongWrittenThroughAMappingAfterItWasSentIsStampedAnew)
{
    startAttached();
    pairDevice();
    const qint64 track = addTrack({u"Mapped"_qs, u"A"_qs, u"X"_qs, std::nullopt, 8192});
    DeviceLibraryStore(database).assignTrack(kDevice, track);
    const QString path = sqlite(QStringLiteral("SELECT path FROM tracks WHERE id = %1;").arg(track));
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    char* mapped = static_cast<char*>(::mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    ::close(fd);
    ASSERT_NE(mapped, MAP_FAILED);
    std::memset(mapped, '1', 4096);
    DeviceLibraryBlobRequest blob{kDevice, u"Phone"_qs, track, now(), std::nullopt};
    blob.requestProof = LANRequestProof::make(kDevice, *blob.requestTime, track, secret, 0);
    blob.offset = 0;
    const DeviceLibraryBlobWire::Parts sent = DeviceLibraryBlobWire::decode(request(blob.jsonBytes()));
    const std::optional<QString> version =
        DeviceLibraryBlobResponseMeta::fromJson(QJsonDocument::fromJson(sent.metaJSON).object()).fileVersion;
    ASSERT_TRUE(version);
    EXPECT_EQ(sent.audio.left(4096), QByteArray(4096, '1'));
    // Past the tick of the kernel's clock that stamped the first write.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        return now.tv_sec > info.st_ctim.tv_sec || (now.tv_sec == info.st_ctim.tv_sec && now.tv_nsec > info.st_ctim.tv_nsec);
    }, 5000));
    std::memset(mapped, '2', 4096);
    EXPECT_NE(KavroLANHubFileSender::versionOf(path), version) << "written again through the mapping after it was sent";
    ::munmap(mapped, 8192);
}

// Bytes the hub cannot read back within its budget (a slow disk: the phone stops waiting for the
// reply first, and so at every sync) prove nothing: kept ones are no start, the song comes from its
// first byte; held ones are not counted.
TEST_F(KavroLANHubTest, BytesNotProvenInTimeCountForNothing)
{
    keptProofBudgetMs = 0;
    makeHub();
    startAttached();
    pairDevice();
    const qint64 track = addTrack({u"Long"_qs, u"A"_qs, u"X"_qs, std::nullopt, 0});
    DeviceLibraryStore(database).assignTrack(kDevice, track);
    const QString path = sqlite(QStringLiteral("SELECT path FROM tracks WHERE id = %1;").arg(track));
    constexpr qint64 part = DeviceLibraryBlobWire::maxPartBytes;
    QByteArray file(part + 100, Qt::Uninitialized);
    for (qsizetype i = 0; i < file.size(); ++i)
        file[i] = char(i * 131 % 251);
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
    }
    DeviceLibraryBlobRequest blob{kDevice, u"Phone"_qs, track, now(), std::nullopt};
    blob.requestProof = LANRequestProof::make(kDevice, *blob.requestTime, track, secret, part);
    blob.offset = part;
    blob.ifMark = DeviceLibraryFileMark::of(path);
    blob.ifVersion = KavroLANHubFileSender::versionOf(path);
    blob.proveReply = true;
    blob.keptSha256 = QString::fromLatin1(QCryptographicHash::hash(QByteArrayView(file).first(part), QCryptographicHash::Sha256).toHex());
    const QByteArray reply = request(blob.jsonBytes());
    const std::optional<QByteArrayView> body = LANReplyProof::verifiedBody(reply, secret, *blob.requestProof);
    ASSERT_TRUE(body);
    const DeviceLibraryBlobWire::Parts parts = DeviceLibraryBlobWire::decode(*body);
    const DeviceLibraryBlobResponseMeta meta = DeviceLibraryBlobResponseMeta::fromJson(QJsonDocument::fromJson(parts.metaJSON).object());
    EXPECT_EQ(meta.offset, 0);
    EXPECT_EQ(meta.keptSha256, std::nullopt);
    EXPECT_TRUE(parts.audio == QByteArrayView(file).first(part));
    // Nor are bytes held past the offset: the part begins at the offset itself.
    blob.keptSha256.reset();
    blob.requestTime = now();
    blob.requestProof = LANRequestProof::make(kDevice, *blob.requestTime, track, secret, part);
    blob.heldBytes = 50;
    blob.heldSha256 = QString::fromLatin1(QCryptographicHash::hash(QByteArrayView(file).sliced(part, 50), QCryptographicHash::Sha256).toHex());
    const QByteArray heldReply = request(blob.jsonBytes());
    const std::optional<QByteArrayView> heldBody = LANReplyProof::verifiedBody(heldReply, secret, *blob.requestProof);
    ASSERT_TRUE(heldBody);
    const DeviceLibraryBlobWire::Parts heldParts = DeviceLibraryBlobWire::decode(*heldBody);
    const DeviceLibraryBlobResponseMeta heldMeta =
        DeviceLibraryBlobResponseMeta::fromJson(QJsonDocument::fromJson(heldParts.metaJSON).object());
    EXPECT_EQ(heldMeta.offset, part);
    EXPECT_EQ(heldMeta.heldSha256, std::nullopt);
}

// Phones proving kept parts on one slow disk at once share the proof's budget: each proof that
// others wait behind gives way sooner, so the last of four phones still hears its reply within a
// phone's wait (here scaled to the budget as 20 s is to 6 s), where one budget after another outlasted it.
TEST_F(KavroLANHubTest, PhonesProvingOnOneSlowDiskAtOnceShareTheProofsBudget)
{
    keptProofBudgetMs = 3000;
    const int phoneWaitMs = keptProofBudgetMs * 20 / 6;
    // Each read of the slow disk takes 50 ms: the kept part would take 4 s to prove.
    beforeFileRead = [](const QString&, const QString& disk) {
        if (disk == u"usb")
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    startOverDisks({.disks = {{u"Usb"_qs, u"usb"_qs}}, .holdLooks = false, .patienceMs = 60000, .budgetMs = 120000});
    constexpr qint64 keptBytes = 80 * 64 * 1024;
    QDir().mkpath(musicFolder() + u"/Usb"_qs);
    const qint64 track = addTrack({.title = u"Long"_qs, .fileBytes = keptBytes + 1000, .folder = u"Usb"_qs});
    const QString path = sqlite(QStringLiteral("SELECT path FROM tracks WHERE id = %1;").arg(track));
    const QByteArray file = [&] {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }();
    ASSERT_EQ(file.size(), keptBytes + 1000);
    const QString keptSha256 = QString::fromLatin1(QCryptographicHash::hash(QByteArrayView(file).first(keptBytes), QCryptographicHash::Sha256).toHex());
    QList<std::pair<QString, QByteArray>> phones{{kDevice, secret}};
    for (const char* id : {"5a4b3c2d-1e0f-4a1b-8c2d-3e4f5a6b7c8d", "6b5c4d3e-2f10-4b2c-9d3e-4f5a6b7c8d9e", "7c6d5e4f-3021-4c3d-ae4f-5a6b7c8d9eaf"}) {
        hub->showPairingCode();
        const QByteArray reply = request(pairRequest(*hub->expectedPairingCode(), QString::fromLatin1(id)));
        phones.append({QString::fromLatin1(id),
                       QByteArray::fromBase64(LANPairResponse::fromJson(QJsonDocument::fromJson(reply).object()).sharedSecret.toLatin1())});
        ASSERT_EQ(phones.last().second.size(), 32) << reply.toStdString();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub->pairedDevices().size() == 4; }, 5000));
    for (const auto& [id, key] : phones)
        DeviceLibraryStore(database).assignTrack(id, track);
    const QString time = now();
    QList<int> connections;
    QElapsedTimer sent;
    sent.start();
    for (qsizetype i = 0; i < phones.size(); ++i) {
        DeviceLibraryBlobRequest blob{phones[i].first, u"Phone"_qs, track, time, std::nullopt};
        blob.offset = keptBytes;
        blob.requestProof = LANRequestProof::make(phones[i].first, time, track, phones[i].second, keptBytes);
        blob.ifMark = DeviceLibraryFileMark::of(path);
        blob.ifVersion = KavroLANHubFileSender::versionOf(path);
        blob.keptSha256 = keptSha256;
        connections.append(rawConnection(0, QStringLiteral("127.0.4.%1").arg(i + 1).toLatin1().constData()));
        send(connections.last(), LANFramedTransport::frame(blob.jsonBytes()));
    }
    for (qsizetype i = 0; i < connections.size(); ++i) {
        const QByteArray reply = replyOn(connections[i], std::max<int>(0, phoneWaitMs - int(sent.elapsed())));
        ::close(connections[i]);
        ASSERT_FALSE(reply.isEmpty()) << "phone " << i + 1 << " heard nothing within its wait (" << sent.elapsed() << " ms)";
        const DeviceLibraryBlobWire::Parts parts = DeviceLibraryBlobWire::decode(reply);
        const DeviceLibraryBlobResponseMeta meta = DeviceLibraryBlobResponseMeta::fromJson(QJsonDocument::fromJson(parts.metaJSON).object());
        EXPECT_EQ(meta.offset, 0) << "not proven in its share: sent whole";
        EXPECT_TRUE(parts.audio == file) << "phone " << i + 1;
    }
}

TEST_F(KavroLANHubTest, ServesAFileInProvenPartsAndCutsOneRewrittenWhileSent)
{
    startAttached();
    pairDevice();
    const qint64 track = addTrack({u"Long"_qs, u"A"_qs, u"X"_qs, std::nullopt, 0});
    DeviceLibraryStore(database).assignTrack(kDevice, track);
    const QString path = sqlite(QStringLiteral("SELECT path FROM tracks WHERE id = %1;").arg(track));
    constexpr qint64 part = DeviceLibraryBlobWire::maxPartBytes;
    QByteArray file(2 * part + 100, Qt::Uninitialized);
    for (qsizetype i = 0; i < file.size(); ++i)
        file[i] = char(i * 131 % 251);
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
    }
    const DeviceLibraryFileMark mark = *DeviceLibraryFileMark::of(path);
    const QString version = KavroLANHubFileSender::versionOf(path).value_or(QString());
    const auto partRequest = [&](std::optional<qint64> offset, std::optional<DeviceLibraryFileMark> ifMark, bool prove,
                                 std::optional<QString> ifVersion = std::nullopt, std::optional<qint64> partBytes = std::nullopt) {
        DeviceLibraryBlobRequest blob{kDevice, u"Phone"_qs, track, now(), std::nullopt};
        blob.requestProof = LANRequestProof::make(kDevice, *blob.requestTime, track, secret, offset);
        blob.offset = offset;
        blob.ifMark = ifMark;
        blob.ifVersion = ifVersion;
        blob.partBytes = partBytes;
        blob.proveReply = prove;
        return blob;
    };
    // The reply's body once its proof holds for that request; the header and the audio.
    const auto served = [&](const DeviceLibraryBlobRequest& blob) {
        const QByteArray reply = request(blob.jsonBytes());
        const std::optional<QByteArrayView> body = LANReplyProof::verifiedBody(reply, secret, *blob.requestProof);
        EXPECT_TRUE(body) << "proven";
        const DeviceLibraryBlobWire::Parts parts = DeviceLibraryBlobWire::decode(body.value_or(reply));
        return std::pair(DeviceLibraryBlobResponseMeta::fromJson(QJsonDocument::fromJson(parts.metaJSON).object()), parts.audio);
    };
    const struct {
        const char* what;
        std::optional<qint64> offset;
        std::optional<DeviceLibraryFileMark> ifMark;
        std::optional<QString> ifVersion;
        qint64 servedOffset, count;
        std::optional<qint64> partBytes = std::nullopt;
    } cases[] = {
        {"the first part", 0, std::nullopt, std::nullopt, 0, part},
        {"the second, of the file it began", part, mark, version, part, part},
        {"the last", 2 * part, mark, version, 2 * part, 100},
        {"past the end", 3 * part, mark, version, file.size(), 0},
        {"of a file that changed since", part, DeviceLibraryFileMark{mark.size, mark.modifiedMs - 1}, version, 0, part},
        {"of a file rewritten since, its size and time kept", part, mark, u"1-2"_qs, 0, part},
        {"by a device that names no version", part, mark, std::nullopt, part, part},
        {"with no mark to hold it to", part, std::nullopt, version, 0, part},
        {"a smaller part, asked by a device whose link cut one", part, mark, version, part, 3'000'000, 3'000'000},
        {"a part below the least, raised to it", part, mark, version, part, 64 * 1024, 10},
        {"a part above the most, held to it", 0, std::nullopt, std::nullopt, 0, part, 4 * part},
    };
    ASSERT_FALSE(version.isEmpty());
    for (const auto& c : cases) {
        const auto [meta, audio] = served(partRequest(c.offset, c.ifMark, true, c.ifVersion, c.partBytes));
        EXPECT_EQ(meta.offset, c.servedOffset) << c.what;
        EXPECT_EQ(meta.totalBytes, file.size()) << c.what;
        EXPECT_EQ(meta.fileMark, mark) << c.what;
        EXPECT_EQ(meta.fileVersion, version) << c.what;
        EXPECT_EQ(meta.byteCount, c.count) << c.what;
        EXPECT_TRUE(audio == QByteArrayView(file).sliced(c.servedOffset, c.count)) << c.what;
    }
    // Bytes the phone holds past its offset that no proof vouched for: the part begins after them
    // only where the file's bytes there hash the same, and its header names that hash.
    const auto sha = [&](qint64 from, qint64 count) {
        return QString::fromLatin1(QCryptographicHash::hash(QByteArrayView(file).sliced(from, count), QCryptographicHash::Sha256).toHex());
    };
    const struct {
        const char* what;
        qint64 offset;
        std::optional<DeviceLibraryFileMark> ifMark;
        qint64 held;
        QString hash;
        qint64 servedOffset;
    } heldCases[] = {
        {"held bytes that are the file's", part, mark, 5000, sha(part, 5000), part + 5000},
        {"held from the file's start", 0, mark, 70000, sha(0, 70000), 70000},
        {"held bytes that are not the file's", part, mark, 5000, sha(part + 1, 5000), part},
        {"held past the file's end", 2 * part, mark, 200, sha(2 * part, 100), 2 * part},
        {"held of a file that changed since", part, DeviceLibraryFileMark{mark.size, mark.modifiedMs - 1}, 5000, sha(part, 5000), 0},
    };
    for (const auto& c : heldCases) {
        DeviceLibraryBlobRequest blob = partRequest(c.offset, c.ifMark, true, version);
        blob.heldBytes = c.held;
        blob.heldSha256 = c.hash;
        const auto [meta, audio] = served(blob);
        const qint64 count = std::min<qint64>(file.size() - c.servedOffset, part);
        EXPECT_EQ(meta.offset, c.servedOffset) << c.what;
        EXPECT_EQ(meta.heldSha256, c.servedOffset == c.offset + c.held ? std::optional(c.hash) : std::nullopt) << c.what;
        EXPECT_EQ(meta.byteCount, count) << c.what;
        EXPECT_TRUE(audio == QByteArrayView(file).sliced(c.servedOffset, count)) << c.what;
    }
    // The bytes before the offset, as a device that takes up an earlier run's part holds them: the
    // part follows them only where the file's bytes hash the same (the header names the hash), else
    // the file comes from its first byte.
    const struct {
        const char* what;
        qint64 offset;
        QString kept;
        qint64 held;
        qint64 servedOffset;
        std::optional<qint64> keptBytes = std::nullopt; // the start the hash covers, when named
    } keptCases[] = {
        {"kept bytes that are the file's", part, sha(0, part), 0, part},
        {"kept bytes changed on the device", part, sha(1, part), 0, 0},
        {"kept bytes changed, the held ones the file's", part, sha(1, part), 5000, 0},
        {"kept and held bytes the file's", part, sha(0, part), 5000, part + 5000},
        {"kept past the file's end", 3 * part, sha(0, part), 0, 0},
        // A file the device holds whole, fetched under an unsettled stamp: proven, nothing comes.
        {"the whole file kept as the file's", file.size(), sha(0, file.size()), 0, file.size()},
        {"the whole file kept, other bytes", file.size(), sha(0, file.size() - 1), 0, 0},
        // The device proved all but the start as it came: only the start is read back.
        {"the whole file, its start named as the file's", file.size(), sha(0, part), 0, file.size(), part},
        {"the whole file, its start named, other bytes", file.size(), sha(1, part), 0, 0, part},
        {"a part, its start named as the file's", part, sha(0, 1000), 5000, part + 5000, 1000},
    };
    for (const auto& c : keptCases) {
        DeviceLibraryBlobRequest blob = partRequest(c.offset, mark, true, version);
        blob.keptSha256 = c.kept;
        blob.keptBytes = c.keptBytes;
        if (c.held) {
            blob.heldBytes = c.held;
            blob.heldSha256 = sha(c.offset, c.held);
        }
        const auto [meta, audio] = served(blob);
        const qint64 count = std::min<qint64>(file.size() - c.servedOffset, part);
        EXPECT_EQ(meta.offset, c.servedOffset) << c.what;
        EXPECT_EQ(meta.keptSha256, c.servedOffset ? std::optional(c.kept) : std::nullopt) << c.what;
        EXPECT_TRUE(audio == QByteArrayView(file).sliced(c.servedOffset, count)) << c.what;
    }
    // A proof of one part proves no other; a reply proven for one request proves no other.
    DeviceLibraryBlobRequest misproven = partRequest(part, mark, true);
    misproven.requestProof = LANRequestProof::make(kDevice, *misproven.requestTime, track, secret, 0);
    EXPECT_EQ(errorOf(request(misproven.jsonBytes())), u"This device is not paired with the Mac hub."_qs);
    const DeviceLibraryBlobRequest first = partRequest(0, std::nullopt, true);
    const QByteArray reply = request(first.jsonBytes());
    EXPECT_FALSE(LANReplyProof::verifiedBody(reply, secret, *partRequest(0, std::nullopt, true).requestProof));
    EXPECT_FALSE(LANReplyProof::verifiedBody(reply, QByteArray(32, 'x'), *first.requestProof));
    // Asked as earlier devices ask, the whole file in one reply with no proof after it.
    const QByteArray whole = request(partRequest(std::nullopt, std::nullopt, false).jsonBytes());
    EXPECT_TRUE(DeviceLibraryBlobWire::decode(whole).audio == file);
    // A sync reply is proven when asked, and only then.
    MusicIndexSyncRequest sync = syncRequest(MusicIndexSyncScope::deviceLibrary, 0);
    sync.proveReply = true;
    const QByteArray proven = request(sync.jsonBytes());
    ASSERT_TRUE(LANReplyProof::verifiedBody(proven, secret, *sync.requestProof));
    EXPECT_NO_THROW(MusicIndexSyncResponse::fromJson(QJsonDocument::fromJson(LANReplyProof::verifiedBody(proven, secret, *sync.requestProof)->toByteArray()).object()));
    EXPECT_NO_THROW(MusicIndexSyncResponse::fromJson(
        QJsonDocument::fromJson(request(syncRequest(MusicIndexSyncScope::deviceLibrary, 0).jsonBytes())).object()));

    // Rewritten in place while a slow reader takes its part, its size and time kept (as a tagger
    // that keeps the time does): the reply is cut before its last bytes, so the phone never holds
    // the mix as the file.
    const int fd = rawConnection(4096);
    send(fd, LANFramedTransport::frame(partRequest(0, std::nullopt, true).jsonBytes()));
    char buffer[65536];
    qint64 got = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            got += std::max<ssize_t>(n, 0);
            return got > 0;
        },
        5000));
    {
        QFile out(path);
        const QDateTime modified = QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
        ASSERT_TRUE(out.open(QIODevice::ReadWrite) && out.write(QByteArray(4096, 'r')) == 4096);
        out.flush();
        ASSERT_TRUE(out.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    ASSERT_EQ(DeviceLibraryFileMark::of(path), mark);
    // Read as fast as it comes now, to the reply's end or its cut.
    const int wide = 4 * 1024 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wide, sizeof wide);
    bool closed = false;
    QElapsedTimer reading;
    reading.start();
    while (!closed && reading.elapsed() < 30000) {
        QCoreApplication::processEvents();
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                got += n;
                continue;
            }
            closed = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
    }
    ::close(fd);
    EXPECT_TRUE(closed);
    EXPECT_LT(got, 4 + part + 32) << "the reply was cut";
}

TEST_F(KavroLANHubTest, ADiskThatStallsHoldsOnlyItsOwnReplyAndAReplyThatEndsLetsGoOfItsFile)
{
    const auto disk = startOverDisks({.holdLooks = false, .holdRead = [](const QString&) { return true; }, .patienceMs = 2000});
    const qint64 track = addTrack({u"Long"_qs, u"A"_qs, u"X"_qs, std::nullopt, 0});
    DeviceLibraryStore(database).assignTrack(kDevice, track);
    const QString path = sqlite(QStringLiteral("SELECT path FROM tracks WHERE id = %1;").arg(track));
    QByteArray file(1 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < file.size(); ++i)
        file[i] = char(i * 131 % 251);
    const auto writeFile = [&] {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(file) == file.size());
    };
    writeFile();
    const QString real = QFileInfo(path).canonicalFilePath();
    const auto blobOn = [&] {
        const int fd = rawConnection();
        send(fd, LANFramedTransport::frame(blobRequest(track)));
        return fd;
    };

    // While the read of its first chunk stalls, the same phone's sync is answered, and nothing
    // more of the file is read until that chunk is sent.
    disk->hold(true);
    const int fd = blobOn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return disk->readCount() == 1; }, 20000));
    const QByteArray sync = request(syncRequest(MusicIndexSyncScope::deviceLibrary, 0).jsonBytes());
    EXPECT_EQ(MusicIndexSyncResponse::fromJson(QJsonDocument::fromJson(sync).object()).changes.size(), 1) << sync.toStdString();
    EXPECT_EQ(disk->readCount(), 1);
    disk->hold(false);
    const QByteArray whole = replyOn(fd, 30000);
    ASSERT_FALSE(whole.isEmpty()) << "the reply came whole";
    EXPECT_TRUE(DeviceLibraryBlobWire::decode(whole).audio == file);
    ::close(fd);
    EXPECT_FALSE(disk->readOnMainThread);
    EXPECT_TRUE(QTest::qWaitFor([&] { return descriptorsOn(real) == 0; }, 20000)) << "the sent file is let go";

    // Cut short under a stalled read: the reply is cut, never sent torn, and the file let go.
    disk->hold(true);
    int reads = disk->readCount();
    const int cut = blobOn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return disk->readCount() == reads + 1; }, 20000));
    ASSERT_TRUE(QFile::resize(path, file.size() / 2));
    disk->hold(false);
    EXPECT_TRUE(replyOn(cut, 30000).isEmpty()) << "cut";
    ::close(cut);
    EXPECT_TRUE(QTest::qWaitFor([&] { return descriptorsOn(real) == 0; }, 20000));

    // The hub stops while two replies of the file wait on its stalled read (one read of a file at
    // a time): neither reads again, nor holds the file.
    writeFile();
    disk->hold(true);
    reads = disk->readCount();
    const int first = blobOn(), second = blobOn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return disk->readCount() == reads + 1; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return descriptorsOn(real) == 2; }, 20000)) << "both replies opened the file";
    hub->stopHub();
    EXPECT_EQ(hub->connectionCount(), 0);
    disk->hold(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return descriptorsOn(real) == 0; }, 20000));
    EXPECT_EQ(disk->readCount(), reads + 1);
    ::close(first);
    ::close(second);
}

// Reads stuck on a dead disk hold only their own files: the replies of one stuck file hold one
// thread whatever their number, and stuck files of their own take threads beside the pool's, so a
// healthy file is served meanwhile.
TEST_F(KavroLANHubTest, ReadsStuckOnADeadDiskNeverTakeThePoolFromHealthyFiles)
{
    const auto stuck = std::make_shared<QStringList>();
    // Every reply kept (as from phones of their own): a reply dropped before its read began would
    // never reach the held read. The disk is given up on only long after, so every read is made.
    maxRepliesPerDevice = 16;
    const auto disk = startOverDisks({.holdLooks = false,
                                      .holdRead = [stuck](const QString& path) { return stuck->contains(QFileInfo(path).fileName()); },
                                      .patienceMs = 60000});
    QList<qint64> stuckTracks;
    for (int i = 1; i <= 4; ++i) {
        stuckTracks.append(addTrack({u"Stuck %1"_qs.arg(i), u"A"_qs, u"X"_qs, std::nullopt, 4096}));
        stuck->append(u"X - Stuck %1.mp3"_qs.arg(i));
    }
    const qint64 healthy = addTrack({u"Healthy"_qs, u"A"_qs, u"X"_qs, std::nullopt, 300 * 1024});
    for (const qint64 track : std::as_const(stuckTracks) + QList<qint64>{healthy})
        DeviceLibraryStore(database).assignTrack(kDevice, track);

    struct Case {
        const char* name;
        QList<int> stuckAsked; // which stuck track each reply asks for
        int heldReads;
    };
    const Case cases[] = {
        {"one stuck file asked for six times", {0, 0, 0, 0, 0, 0}, 1},
        {"four stuck files", {0, 1, 2, 3}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        disk->hold(true);
        const int reads = disk->readCount();
        // Each from an address of its own, within the per-address share.
        QList<int> held;
        for (const int which : c.stuckAsked) {
            held.append(rawConnection(0, ("127.0.1." + std::to_string(held.size() + 1)).c_str()));
            send(held.last(), LANFramedTransport::frame(blobRequest(stuckTracks[which])));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return disk->readCount() == reads + c.heldReads; }, 20000))
            << disk->readCount() - reads << " reads held, " << hub->connectionCount() << " connections";
        const int fd = rawConnection(0, "127.0.2.1");
        send(fd, LANFramedTransport::frame(blobRequest(healthy)));
        const QByteArray reply = replyOn(fd, 20000);
        ASSERT_FALSE(reply.isEmpty()) << "served beside the stuck reads";
        EXPECT_EQ(DeviceLibraryBlobWire::decode(reply).audio, QByteArray(300 * 1024, 'a')) << "served beside the stuck reads";
        EXPECT_EQ(disk->readCount(), reads + c.heldReads) << "no more threads went to the stuck files";
        ::close(fd);
        for (const int connection : std::as_const(held))
            ::close(connection);
        disk->hold(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return hub->connectionCount() == 0; }, 20000));
        // A read of a reply dropped meanwhile may still be out: the next case holds only its own.
        ASSERT_TRUE(QTest::qWaitFor([&] { return descriptorsOn(QFileInfo(musicFolder()).canonicalFilePath()) == 0; }, 20000));
    }
}

// A disk that stops answering a stat or an open holds only its own look: each sync is answered
// (the next without looking at that disk again), a file on another disk is served, the stuck one
// refused with a sentence, and the hub quits while a request's look hangs.
TEST_F(KavroLANHubTest, AFileWhoseDiskStopsAnsweringHoldsNoRequestNorTheQuit)
{
    // A healthy look answers well within the patience, even on busy cores.
    const auto disk = startOverDisks({.disks = {{u"Stuck.mp3"_qs, u"nas"_qs}}, .budgetMs = 3000});
    const qint64 stuck = addTrack({u"Stuck"_qs, u"A"_qs, u"X"_qs, std::nullopt, 4096});
    const qint64 healthy = addTrack({u"Healthy"_qs, u"A"_qs, u"X"_qs, std::nullopt, 8192});
    DeviceLibraryStore(database).assignTrack(kDevice, stuck);
    DeviceLibraryStore(database).assignTrack(kDevice, healthy);
    disk->hold(true);
    for (int sync = 0; sync < 2; ++sync) {
        SCOPED_TRACE(sync);
        const MusicIndexSyncResponse reply = MusicIndexSyncResponse::fromJson(
            QJsonDocument::fromJson(request(syncRequest(MusicIndexSyncScope::deviceLibrary, 0).jsonBytes())).object());
        ASSERT_EQ(reply.changes.size(), 2);
        QHash<qint64, std::optional<DeviceLibraryFileMark>> marks;
        for (const MusicIndexChange& change : reply.changes) {
            const MusicIndexTrackPayload payload = MusicIndexTrackPayload::fromJson(change.payloadJSON.toUtf8());
            marks.insert(payload.macTrackId, payload.fileMark);
        }
        EXPECT_EQ(marks.value(stuck), std::nullopt) << "unreachable for now";
        ASSERT_TRUE(marks.value(healthy));
        EXPECT_EQ(marks.value(healthy)->size, 8192);
        EXPECT_EQ(disk->readCount(), 1) << "looked at once while its look is out";
    }
    EXPECT_EQ(DeviceLibraryBlobWire::decode(request(blobRequest(healthy))).audio, QByteArray(8192, 'a'));
    EXPECT_EQ(errorOf(request(blobRequest(stuck))), u"That track’s audio file can’t be read on the Mac: its disk doesn’t answer."_qs);
    EXPECT_EQ(hub->lastError(), u"The disk holding “Stuck” doesn’t answer on this computer, so Phone can’t get it now."_qs);
    EXPECT_EQ(disk->readCount(), 1);

    // Once its look returns the disk is looked at again; the quit comes while that look hangs.
    disk->hold(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return disk->returnCount() == 1; }, 20000));
    disk->hold(true);
    const int fd = rawConnection();
    send(fd, LANFramedTransport::frame(syncRequest(MusicIndexSyncScope::deviceLibrary, 0).jsonBytes()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return disk->readCount() == 2; }, 20000));
    hub.reset();
    EXPECT_EQ(disk->returnCount(), 1) << "the hub quit while the look still hung";
    ::close(fd);
    disk->hold(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return disk->returnCount() == 2; }, 20000));
}

// However many files of a dead disk are asked for, sync after sync, it holds one read: the first
// reply waits for it as long as a look may, then says the disk doesn't answer, as the replies of
// its other files do at once, and a file on another disk is served meanwhile. Once the read
// returns, the disk's files are served again.
TEST_F(KavroLANHubTest, ADeadDiskHoldsOneReadAndItsFilesAreRefusedByName)
{
    const auto disk =
        startOverDisks({.disks = {{u"Dead"_qs, u"nas"_qs}}, .holdLooks = false, .holdRead = [](const QString& path) { return path.contains(u"Dead"); }});
    QList<qint64> dead;
    for (int i = 1; i <= 40; ++i) // more than the file pool's threads and all it may lend
        dead.append(addTrack({u"Dead %1"_qs.arg(i), u"A"_qs, u"X"_qs, std::nullopt, 4096}));
    const qint64 healthy = addTrack({u"Healthy"_qs, u"A"_qs, u"X"_qs, std::nullopt, 300 * 1024});
    for (const qint64 track : std::as_const(dead) + QList<qint64>{healthy})
        DeviceLibraryStore(database).assignTrack(kDevice, track);
    disk->hold(true);
    const QString refusal = u"That track’s audio file can’t be read on the Mac: its disk doesn’t answer."_qs;
    for (int sync = 0; sync < 2; ++sync) {
        SCOPED_TRACE(sync);
        for (const qint64 track : std::as_const(dead))
            ASSERT_EQ(errorOf(request(blobRequest(track))), refusal) << track;
        EXPECT_EQ(hub->lastError(), u"The disk holding “Dead 40” doesn’t answer on this computer, so Phone can’t get it now."_qs);
        EXPECT_EQ(DeviceLibraryBlobWire::decode(request(blobRequest(healthy))).audio, QByteArray(300 * 1024, 'a'));
        EXPECT_EQ(disk->readCount(), 1) << "the dead disk holds one read";
    }
    disk->hold(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return descriptorsOn(QFileInfo(musicFolder()).canonicalFilePath()) == 0; }, 20000));
    EXPECT_EQ(DeviceLibraryBlobWire::decode(request(blobRequest(dead[7]))).audio, QByteArray(4096, 'a'));
}

// A disk waking from sleep answers its first look late, then every look at once: the sync waits
// for it within its budget and checks every file. A disk that stays silent costs one budget: its
// files stand with the stamps of the last sync and are counted as not checked, the syncs after
// answer without waiting for it, and once it answers its files are checked again.
TEST_F(KavroLANHubTest, AWakingDiskIsWaitedForAndADeadOneCostsOneSyncItsBudget)
{
    const auto disk = std::make_shared<StallingDisk>();
    struct Waking {
        std::mutex mutex;
        bool asleep = true;
        int looks = 0;
    };
    const auto usb = std::make_shared<Waking>();
    const auto returned = std::make_shared<std::atomic<int>>(0);
    beforeFileLook = [disk, usb, returned](const QString&, const QString& on) {
        if (on != u"usb")
            return;
        std::unique_lock lock(usb->mutex);
        ++usb->looks;
        if (std::exchange(usb->asleep, false)) {
            // Spinning up: this look answers well past the patience, well within the budget.
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        } else {
            lock.unlock();
            disk->read();
            ++*returned;
        }
    };
    startOverDisks({.disks = {{u"Usb"_qs, u"usb"_qs}}, .holdLooks = false, .budgetMs = 6000});
    QList<qint64> onUsb;
    for (int i = 1; i <= 5; ++i)
        onUsb.append(addTrack({u"Usb %1"_qs.arg(i), u"A"_qs, u"X"_qs, std::nullopt, 1000 + i}));
    const qint64 local = addTrack({u"Local"_qs, u"A"_qs, u"X"_qs, std::nullopt, 8192});
    for (const qint64 track : onUsb + QList<qint64>{local})
        DeviceLibraryStore(database).assignTrack(kDevice, track);

    const auto [woken, wokenUnchecked] = syncedMarks();
    EXPECT_EQ(wokenUnchecked, 0);
    for (int i = 0; i < onUsb.size(); ++i) {
        ASSERT_TRUE(woken.value(onUsb[i])) << "a file of the waking disk: " << i;
        EXPECT_EQ(woken.value(onUsb[i])->size, 1001 + i);
    }
    EXPECT_EQ(woken.value(local)->size, 8192);

    // Silent now: one sync spends the budget on it, the next waits for it no more; neither looks
    // at it again while its look is out, and both keep its files as they were.
    disk->hold(true);
    int looks = 0;
    for (int sync = 0; sync < 2; ++sync) {
        SCOPED_TRACE(sync);
        const auto [marks, unchecked] = syncedMarks();
        EXPECT_EQ(unchecked, onUsb.size());
        for (const qint64 track : std::as_const(onUsb))
            EXPECT_EQ(marks.value(track), woken.value(track)) << "kept from the last look";
        EXPECT_EQ(marks.value(local)->size, 8192);
        std::lock_guard lock(usb->mutex);
        if (sync == 0)
            looks = usb->looks;
        EXPECT_EQ(usb->looks, looks);
    }
    EXPECT_EQ(errorOf(request(blobRequest(onUsb[2]))), u"That track’s audio file can’t be read on the Mac: its disk doesn’t answer."_qs);

    // Answering again, its files are looked at anew: a changed one is seen.
    const int answered = *returned;
    disk->hold(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return *returned > answered; }, 20000));
    ASSERT_TRUE(QFile::resize(sqlite(QStringLiteral("SELECT path FROM tracks WHERE id = %1;").arg(onUsb[4])), 4242));
    const auto [awake, awakeUnchecked] = syncedMarks();
    EXPECT_EQ(awakeUnchecked, 0);
    ASSERT_TRUE(awake.value(onUsb[4]));
    EXPECT_EQ(awake.value(onUsb[4])->size, 4242);
    EXPECT_EQ(DeviceLibraryBlobWire::decode(request(blobRequest(onUsb[2]))).audio, QByteArray(1003, 'a'));
}

// A file under a healthy folder that links to a file on a disk that stops answering counts
// against that disk, as does a file in a linked folder of that disk: the healthy folder's other
// files are checked and served meanwhile.
TEST_F(KavroLANHubTest, ALinkedFileCountsAgainstTheDiskOfTheFileItNames)
{
    const auto disk = startOverDisks({.disks = {{u"/nas/"_qs, u"nas"_qs}}, .budgetMs = 3000});
    const qint64 linked = addTrack({u"Linked"_qs, u"A"_qs, u"X"_qs, std::nullopt, -1});
    QList<qint64> healthy;
    for (int i = 1; i <= 3; ++i)
        healthy.append(addTrack({u"Healthy %1"_qs.arg(i), u"A"_qs, u"X"_qs, std::nullopt, 4096 * i}));
    for (const qint64 track : healthy + QList<qint64>{linked})
        DeviceLibraryStore(database).assignTrack(kDevice, track);
    ASSERT_TRUE(QDir(musicFolder()).mkpath(u"nas"_qs));
    const QString target = musicFolder() + u"/nas/Target.mp3"_qs;
    QFile out(target);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(QByteArray(777, 'n')) == 777);
    out.close();
    ASSERT_TRUE(QFile::link(target, musicFolder() + u"/X - Linked.mp3"_qs));
    // A folder of the healthy one that is a link into the disk (its path names no other disk).
    ASSERT_TRUE(QDir(musicFolder()).mkpath(u"nas/Shelf"_qs));
    ASSERT_TRUE(QFile::link(musicFolder() + u"/nas/Shelf"_qs, musicFolder() + u"/Shelf"_qs));
    TrackSpec onShelf{u"Shelved"_qs, u"A"_qs, u"X"_qs, std::nullopt, 555};
    onShelf.folder = u"Shelf"_qs;
    const qint64 shelved = addTrack(onShelf);
    DeviceLibraryStore(database).assignTrack(kDevice, shelved);

    disk->hold(true);
    for (int sync = 0; sync < 2; ++sync) {
        SCOPED_TRACE(sync);
        const auto [marks, unchecked] = syncedMarks();
        EXPECT_EQ(unchecked, 2);
        EXPECT_EQ(marks.value(linked), std::nullopt);
        EXPECT_EQ(marks.value(shelved), std::nullopt);
        for (int i = 0; i < healthy.size(); ++i) {
            ASSERT_TRUE(marks.value(healthy[i])) << "the link's own folder still answers";
            EXPECT_EQ(marks.value(healthy[i])->size, 4096 * (i + 1));
        }
    }
    EXPECT_EQ(DeviceLibraryBlobWire::decode(request(blobRequest(healthy[1]))).audio, QByteArray(8192, 'a'));
    EXPECT_EQ(errorOf(request(blobRequest(linked))), u"That track’s audio file can’t be read on the Mac: its disk doesn’t answer."_qs);
    EXPECT_EQ(disk->readCount(), 1);
    disk->hold(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return syncedMarks().second == 0; }, 20000));
    EXPECT_EQ(DeviceLibraryBlobWire::decode(request(blobRequest(linked))).audio, QByteArray(777, 'n'));
    EXPECT_EQ(DeviceLibraryBlobWire::decode(request(blobRequest(shelved))).audio, QByteArray(555, 'a'));
}

// Each disk a look passes has its own patience: a link whose own disk answers slowly, to a file
// on a disk as slow, is checked and served, and neither disk counts as not answering.
TEST_F(KavroLANHubTest, ALinkAndItsTargetEachHaveTheirOwnPatience)
{
    beforeFileLook = [](const QString& path, const QString&) {
        if (path.endsWith(u"Linked.mp3")) // on each of its two disks, most of the patience
            std::this_thread::sleep_for(std::chrono::milliseconds(900));
    };
    startOverDisks({.disks = {{u"/nas/"_qs, u"nas"_qs}}, .holdLooks = false, .patienceMs = 1500});
    const qint64 linked = addTrack({u"Linked"_qs, u"A"_qs, u"X"_qs, std::nullopt, -1});
    const qint64 healthy = addTrack({u"Healthy"_qs, u"A"_qs, u"X"_qs, std::nullopt, 4096});
    for (const qint64 track : {linked, healthy})
        DeviceLibraryStore(database).assignTrack(kDevice, track);
    ASSERT_TRUE(QDir(musicFolder()).mkpath(u"nas"_qs));
    const QString target = musicFolder() + u"/nas/Target.mp3"_qs;
    QFile out(target);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(QByteArray(777, 'n')) == 777);
    out.close();
    ASSERT_TRUE(QFile::link(target, musicFolder() + u"/X - Linked.mp3"_qs));

    const auto [marks, unchecked] = syncedMarks();
    EXPECT_EQ(unchecked, 0);
    ASSERT_TRUE(marks.value(linked));
    EXPECT_EQ(marks.value(linked)->size, 777);
    EXPECT_EQ(DeviceLibraryBlobWire::decode(request(blobRequest(linked))).audio, QByteArray(777, 'n'));
    EXPECT_EQ(DeviceLibraryBlobWire::decode(request(blobRequest(healthy))).audio, QByteArray(4096, 'a'));
}

// The stamps of the last looks outlast the hub: started again while a disk is silent, the hub
// offers that disk's files as they were (sqlite3 shows one row a file), not as gone; a track that
// left the library takes its row with it.
TEST_F(KavroLANHubTest, KeptStampsOutlastAHubStartedAgainWhileADiskIsSilent)
{
    const auto disk = startOverDisks({.disks = {{u"Usb"_qs, u"usb"_qs}}, .budgetMs = 2000});
    QList<qint64> onUsb;
    for (int i = 1; i <= 3; ++i)
        onUsb.append(addTrack({u"Usb %1"_qs.arg(i), u"A"_qs, u"X"_qs, std::nullopt, 2000 + i}));
    const qint64 local = addTrack({u"Local"_qs, u"A"_qs, u"X"_qs, std::nullopt, 8192});
    const qint64 leaving = addTrack({u"Leaving"_qs, u"A"_qs, u"X"_qs, std::nullopt, 100});
    for (const qint64 track : onUsb + QList<qint64>{local, leaving})
        DeviceLibraryStore(database).assignTrack(kDevice, track);
    const QString keptRows = u"SELECT count(*) FROM music_index_sync_state WHERE key LIKE 'file_stamp.%';"_qs;

    const auto [awake, awakeUnchecked] = syncedMarks();
    EXPECT_EQ(awakeUnchecked, 0);
    EXPECT_EQ(sqlite(keptRows), u"5"_qs);
    for (int i = 0; i < onUsb.size(); ++i) {
        ASSERT_TRUE(awake.value(onUsb[i])) << i;
        EXPECT_EQ(awake.value(onUsb[i])->size, 2001 + i);
    }
    sqlite(QStringLiteral("DELETE FROM tracks WHERE id = %1;").arg(leaving));

    hub.reset();
    disk->hold(true);
    makeHub();
    startAttached();
    const auto [asleep, unchecked] = syncedMarks();
    EXPECT_EQ(unchecked, onUsb.size());
    for (const qint64 track : std::as_const(onUsb))
        EXPECT_EQ(asleep.value(track), awake.value(track)) << "as the hub before it saw it";
    EXPECT_EQ(asleep.value(local), awake.value(local));
    EXPECT_FALSE(asleep.contains(leaving));
    EXPECT_EQ(sqlite(keptRows), u"4"_qs);
    disk->hold(false);
}

// A phone's look at a disk that does not answer (a stat of its sync, the open of its file) holds
// no other phone: once another request waits its turn, the look gives up on that disk, however
// many silent disks the phone's files lie on, and the phone is answered with what the hub has.
// Only the last phone in line waits for the disk, within its budget, and the disk is looked at
// once for them all. The patience is past the exchange's wait: a look that waited it out would
// hold the phone behind it too long.
TEST_F(KavroLANHubTest, ALookAtASilentDiskHoldsNoPhoneWaitingBehindIt)
{
    const QStringList others{u"5a4b3c2d-1e0f-4a1b-8c2d-3e4f5a6b7c8d"_qs, u"6b5c4d3e-2f10-4b2c-9d3e-4f5a6b7c8d9e"_qs};
    QHash<QString, QByteArray> secrets;
    QHash<QString, qint64> tracks;
    struct Case {
        const char* name;
        QStringList phoneFiles; // their titles name their disks
        bool blob;              // the phone asks for the first one's audio instead of syncing
        int phonesBehind;       // each syncs the same files
        QStringList behindFiles;
        int budgetMs;
        int silentDisks;
    };
    const Case cases[] = {
        {"one silent disk", {u"Usb 1"_qs, u"Usb 2"_qs, u"Usb 3"_qs}, false, 1, {u"Local"_qs}, 120000, 1},
        {"two silent disks", {u"Usb 1"_qs, u"Nas 1"_qs, u"Usb 2"_qs, u"Nas 2"_qs}, false, 1, {u"Local"_qs}, 120000, 2},
        {"three phones on the silent disk", {u"Usb 1"_qs, u"Usb 2"_qs}, false, 2, {u"Usb 3"_qs, u"Local"_qs}, 4000, 1},
        {"a blob's open", {u"Usb 1"_qs}, true, 1, {u"Local"_qs}, 120000, 1},
    };
    // A case that fails (its disk held the phone behind) hides none after it.
    const auto check = [&](const Case& c) {
        if (hub)
            hub.reset();
        const auto disk = startOverDisks({.disks = {{u"Usb"_qs, u"usb"_qs}, {u"Nas"_qs, u"nas"_qs}}, .patienceMs = 60000, .budgetMs = c.budgetMs});
        if (tracks.isEmpty()) {
            for (const QString& title : {u"Usb 1"_qs, u"Usb 2"_qs, u"Usb 3"_qs, u"Nas 1"_qs, u"Nas 2"_qs, u"Local"_qs})
                tracks.insert(title, addTrack({title, u"A"_qs, u"X"_qs, std::nullopt, 4096}));
            for (const QString& other : others) {
                hub->showPairingCode();
                const QByteArray reply = request(pairRequest(*hub->expectedPairingCode(), other));
                secrets.insert(other, QByteArray::fromBase64(LANPairResponse::fromJson(QJsonDocument::fromJson(reply).object()).sharedSecret.toLatin1()));
                ASSERT_EQ(secrets.value(other).size(), 32) << reply.toStdString();
                ASSERT_TRUE(QTest::qWaitFor([&] { return hub->pairedDevices().size() == secrets.size() + 1; }, 5000));
            }
        }
        DeviceLibraryStore store(database);
        for (const QString& device : QStringList{kDevice} + others)
            for (const DeviceLibraryAssignment& assigned : store.assignments(device))
                store.unassign(assigned.id);
        for (const QString& title : c.phoneFiles)
            store.assignTrack(kDevice, tracks.value(title));
        for (int i = 0; i < c.phonesBehind; ++i)
            for (const QString& title : c.behindFiles)
                store.assignTrack(others[i], tracks.value(title));

        disk->hold(true);
        const int phone = rawConnection();
        send(phone, LANFramedTransport::frame(c.blob ? blobRequest(tracks.value(c.phoneFiles.first()))
                                                     : syncRequest(MusicIndexSyncScope::deviceLibrary, 0).jsonBytes()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return disk->readCount() == 1; }, 20000)) << "the phone's look is at the silent disk";
        QList<int> behind;
        for (int i = 0; i < c.phonesBehind; ++i) {
            MusicIndexSyncRequest sync;
            sync.deviceId = others[i];
            sync.deviceName = u"Tablet"_qs;
            sync.scope = MusicIndexSyncScope::deviceLibrary;
            sync.requestTime = now();
            sync.requestProof = LANRequestProof::make(others[i], *sync.requestTime, 0, secrets.value(others[i]));
            behind.append(rawConnection(0, ("127.0.3." + std::to_string(i + 1)).c_str()));
            send(behind.last(), LANFramedTransport::frame(sync.jsonBytes()));
        }
        const qsizetype behindSilent = std::count_if(c.behindFiles.cbegin(), c.behindFiles.cend(), [](const QString& t) { return t != u"Local"; });
        for (int i = 0; i < c.phonesBehind; ++i) {
            SCOPED_TRACE(i);
            const QByteArray bytes = replyOn(behind[i], 20000);
            ::close(behind[i]);
            ASSERT_FALSE(bytes.isEmpty()) << "served within the exchange's wait";
            const MusicIndexSyncResponse reply = MusicIndexSyncResponse::fromJson(QJsonDocument::fromJson(bytes).object());
            ASSERT_EQ(reply.changes.size(), c.behindFiles.size()) << bytes.toStdString();
            EXPECT_EQ(reply.uncheckedFiles, behindSilent);
            for (const MusicIndexChange& change : reply.changes) {
                const MusicIndexTrackPayload payload = MusicIndexTrackPayload::fromJson(change.payloadJSON.toUtf8());
                if (payload.macTrackId == tracks.value(u"Local"_qs))
                    EXPECT_EQ(payload.fileMark->size, 4096);
            }
        }
        const QByteArray phoneReply = replyOn(phone, 20000);
        ::close(phone);
        ASSERT_FALSE(phoneReply.isEmpty());
        if (c.blob) {
            EXPECT_EQ(errorOf(phoneReply), u"That track’s audio file can’t be read on the Mac: its disk doesn’t answer."_qs);
        } else {
            const MusicIndexSyncResponse reply = MusicIndexSyncResponse::fromJson(QJsonDocument::fromJson(phoneReply).object());
            EXPECT_EQ(reply.changes.size(), c.phoneFiles.size());
            EXPECT_EQ(reply.uncheckedFiles, c.phoneFiles.size());
        }
        EXPECT_EQ(disk->readCount(), c.silentDisks) << "each silent disk looked at once";
        disk->hold(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return disk->returnCount() == disk->readCount(); }, 20000));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// A disk that answers each read slowly is not one that doesn't answer, while another phone waits
// its turn: the wait counts from its last answer, and a disk that answered slowly lately is given
// time in proportion. Each case's files lie three reads deep on the slow disk, so the whole look
// takes longer than a silent disk is given; the phone behind is served too.
TEST_F(KavroLANHubTest, ASlowDiskThatKeepsAnsweringServesAPhoneWhileAnotherWaits)
{
    const QString other = u"5a4b3c2d-1e0f-4a1b-8c2d-3e4f5a6b7c8d"_qs;
    QByteArray otherSecret;
    qint64 usb = 0, local = 0;
    struct Case {
        const char* name;
        int readMs;  // each read of the slow disk
        bool warmed; // the disk answered at that pace in a sync no one waited behind
        bool blob;   // the phone asks for the file instead of syncing
    };
    const Case cases[] = {
        {"100 ms a read", 100, false, false},
        {"100 ms a read, a file's open", 100, false, true},
        {"300 ms a read, answered so lately", 300, true, false},
        {"300 ms a read, answered so lately, a file's open", 300, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first read of the phone's look waits for the phone behind to be queued.
        const auto gate = std::make_shared<StallingDisk>();
        const auto held = std::make_shared<std::atomic<bool>>(false);
        beforeFileRead = [gate, held, readMs = c.readMs](const QString&, const QString& disk) {
            if (disk != u"usb")
                return;
            if (held->exchange(false))
                gate->read();
            std::this_thread::sleep_for(std::chrono::milliseconds(readMs));
        };
        hub.reset();
        startOverDisks({.disks = {{u"Usb"_qs, u"usb"_qs}}, .holdLooks = false, .patienceMs = 60000, .budgetMs = 120000});
        if (usb == 0) {
            QDir().mkpath(musicFolder() + u"/Usb/Deep"_qs);
            usb = addTrack({.title = u"Slow"_qs, .fileBytes = 4096, .folder = u"Usb/Deep"_qs});
            local = addTrack({u"Near"_qs, u"A"_qs, u"X"_qs, std::nullopt, 2048});
            DeviceLibraryStore(database).assignTrack(kDevice, usb);
            hub->showPairingCode();
            const QByteArray reply = request(pairRequest(*hub->expectedPairingCode(), other));
            otherSecret = QByteArray::fromBase64(LANPairResponse::fromJson(QJsonDocument::fromJson(reply).object()).sharedSecret.toLatin1());
            ASSERT_EQ(otherSecret.size(), 32) << reply.toStdString();
            ASSERT_TRUE(QTest::qWaitFor([&] { return hub->pairedDevices().size() == 2; }, 5000));
            DeviceLibraryStore(database).assignTrack(other, local);
        }
        if (c.warmed) // the hub's own start-up work may wait behind the first
            ASSERT_TRUE(QTest::qWaitFor([&] { return syncedMarks().second == 0; }, 20000));
        gate->hold(true);
        held->store(true);
        const int phone = rawConnection();
        send(phone, LANFramedTransport::frame(c.blob ? blobRequest(usb) : syncRequest(MusicIndexSyncScope::deviceLibrary, 0).jsonBytes()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate->readCount() == 1; }, 20000)) << "the phone's look is at the slow disk";
        MusicIndexSyncRequest sync;
        sync.deviceId = other;
        sync.deviceName = u"Tablet"_qs;
        sync.scope = MusicIndexSyncScope::deviceLibrary;
        sync.requestTime = now();
        sync.requestProof = LANRequestProof::make(other, *sync.requestTime, 0, otherSecret);
        const int behind = rawConnection(0, "127.0.3.1");
        send(behind, LANFramedTransport::frame(sync.jsonBytes()));
        gate->hold(false); // the one behind waits its turn while the look goes on
        const QByteArray phoneReply = replyOn(phone, 30000);
        ::close(phone);
        if (c.blob) {
            EXPECT_EQ(DeviceLibraryBlobWire::decode(phoneReply).audio.size(), 4096) << errorOf(phoneReply).toStdString();
        } else {
            const MusicIndexSyncResponse reply = MusicIndexSyncResponse::fromJson(QJsonDocument::fromJson(phoneReply).object());
            EXPECT_EQ(reply.uncheckedFiles, 0) << phoneReply.left(300).toStdString();
            ASSERT_EQ(reply.changes.size(), 1);
            EXPECT_EQ(MusicIndexTrackPayload::fromJson(reply.changes[0].payloadJSON.toUtf8()).fileMark->size, 4096);
        }
        const QByteArray behindReply = replyOn(behind, 30000);
        ::close(behind);
        EXPECT_EQ(MusicIndexSyncResponse::fromJson(QJsonDocument::fromJson(behindReply).object()).changes.size(), 1) << "served too";
        EXPECT_EQ(hub->lastError(), std::nullopt);
    }
}

// A read that stalls in the middle of a file, once the reply's head went out, cuts the reply at
// the patience, not at the request's deadline: the phone's ask for the rest is refused at once
// with the disk's sentence, and the file is served again once the disk answers.
TEST_F(KavroLANHubTest, AReadThatStallsMidFileCutsTheReplySoTheNextAskHearsWhy)
{
    const auto reads = std::make_shared<std::atomic<int>>(0);
    // The first chunk comes; the disk stops answering after it.
    const auto disk = startOverDisks({.holdLooks = false, .holdRead = [reads](const QString&) { return ++*reads > 1; }});
    const qint64 track = addTrack({u"Long"_qs, u"A"_qs, u"X"_qs, std::nullopt, 1 << 20});
    DeviceLibraryStore(database).assignTrack(kDevice, track);

    disk->hold(true);
    const int fd = rawConnection();
    send(fd, LANFramedTransport::frame(blobRequest(track)));
    // Within the deadline's 30 s, the reply ends short (what came of it is no whole frame).
    qint64 received = 0;
    bool ended = false;
    QTest::qWaitFor(
        [&] {
            char buffer[65536];
            for (;;) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n <= 0) {
                    ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
                    return ended;
                }
                received += n;
            }
        },
        20000);
    ::close(fd);
    ASSERT_TRUE(ended) << received << " bytes, and the connection still open";
    EXPECT_GT(received, 0);
    EXPECT_LT(received, 1 << 20);
    EXPECT_EQ(hub->lastError(), u"The disk holding “Long” doesn’t answer on this computer, so Phone can’t get it now."_qs);
    EXPECT_EQ(errorOf(request(blobRequest(track))), u"That track’s audio file can’t be read on the Mac: its disk doesn’t answer."_qs);

    disk->hold(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return descriptorsOn(QFileInfo(musicFolder()).canonicalFilePath()) == 0; }, 20000));
    EXPECT_EQ(DeviceLibraryBlobWire::decode(request(blobRequest(track))).audio, QByteArray(1 << 20, 'a'));
}

// A read the hub's disk fails (a bad sector) is told as that, never as a changed file or a hub
// that quit: before the reply's head went out the phone is refused with the reason; after it the
// reply is cut, and the phone's ask for the rest hears the reason. Both sides name the file.
TEST_F(KavroLANHubTest, AReadItsDiskFailsIsRefusedWithTheReason)
{
    const qint64 track = addTrack({u"Bad"_qs, u"A"_qs, u"X"_qs, std::nullopt, 1 << 20});
    const QString path = QFileInfo(sqlite(QStringLiteral("SELECT path FROM tracks WHERE id = %1;").arg(track)).trimmed()).canonicalFilePath();
    const QString refusal = u"That track’s audio file can’t be read on the Mac: Input/output error."_qs;
    const QString local = u"The audio file of “Bad” (%1) can’t be read on this computer (Input/output error), so Phone can’t get it."_qs.arg(path);
    for (const int goodReads : {0, 1}) {
        SCOPED_TRACE(goodReads);
        const auto reads = std::make_shared<std::atomic<int>>(0);
        beforeAudioRead = [reads, goodReads](const QString& read) {
            if (++*reads > goodReads)
                throw KavroLANHubReadError(read, QString::fromLocal8Bit(std::strerror(EIO)));
        };
        hub.reset();
        makeHub();
        startAttached();
        if (secret.isEmpty())
            pairDevice();
        DeviceLibraryStore(database).assignTrack(kDevice, track);
        const int fd = rawConnection();
        send(fd, LANFramedTransport::frame(blobRequest(track)));
        const QByteArray reply = replyOn(fd, 20000);
        ::close(fd);
        if (goodReads == 0) {
            EXPECT_EQ(errorOf(reply), refusal) << reply.left(200).toStdString();
        } else {
            EXPECT_TRUE(reply.isEmpty()) << "cut, not a whole frame";
            EXPECT_EQ(errorOf(request(blobRequest(track))), refusal) << "the ask for the rest";
        }
        EXPECT_EQ(hub->lastError(), local);
        EXPECT_EQ(*reads, goodReads + 1 + (goodReads > 0 ? 1 : 0));
    }
}

// A path's disk is the deepest mount holding it, whatever the mount table's order and escapes.
TEST(HubFileLooksTest, TellsDisksApartByTheDeepestMountHoldingThePath)
{
    const QByteArray table = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                             "30 22 0:40 / /mnt/nas rw - nfs nas:/music rw\n"
                             "31 30 8:17 / /mnt/nas/usb rw - vfat /dev/sdb1 rw\n"
                             "32 22 8:33 / /media/My\\040Disk rw - exfat /dev/sdc1 rw\n";
    const struct {
        const char* path;
        const char* disk;
    } cases[] = {
        {"/home/a/Music/x.flac", "/"},
        {"/mnt/nas/A/x.flac", "/mnt/nas"},
        {"/mnt/nas/usb/x.flac", "/mnt/nas/usb"},
        {"/mnt/nas2/x.flac", "/"}, // a name that only begins like a mount is not in it
        {"/media/My Disk/x.flac", "/media/My Disk"},
        {"/mnt/nas/../nas/usb/x.flac", "/mnt/nas/usb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HubFileLooks::mountOf(QString::fromUtf8(c.path), table), QString::fromUtf8(c.disk)) << c.path;
}

TEST_F(KavroLANHubTest, BoundsWhatAConnectionMayHold)
{
    idleMs = deadlineMs = 300;
    makeHub();
    startAttached();
    EXPECT_EQ(errorOf(exchange(QByteArray("\x00\x50\x00\x00", 4))), u"Invalid LAN frame length (5242880)."_qs);
    EXPECT_EQ(errorOf(exchange(QByteArray(4, '\0'))), u"Invalid LAN frame length (0)."_qs);
    EXPECT_EQ(errorOf(exchange(QByteArray("\x00\x00\x00\x10half", 8))), u"The request took too long to reach the Mac hub."_qs)
        << "half a frame, then silence";
    exchange(QByteArray(), true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return hub->connectionCount() == 0; }, 5000)) << "a peer that closes without sending";
    EXPECT_EQ(hub->lastError(), std::nullopt);

}

// Connections that come faster than the hub takes them wait in the kernel's queue, each one
// connected at once: more than Qt's default queue of 50 at a time leave a phone's connect as
// answered as the flood's, and its request is served once the hub takes them.
TEST_F(KavroLANHubTest, AFloodArrivingAtOnceLeavesAPhonesConnectAnswered)
{
    startAttached();
    pairDevice();
    ASSERT_FALSE(request(syncRequest(MusicIndexSyncScope::deviceLibrary, 0).jsonBytes()).isEmpty()) << "the phone's address is proved";
    const auto connectFrom = [&](const char* from) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(hub->listeningPort());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        EXPECT_TRUE(connected == 0 || errno == EINPROGRESS);
        return fd;
    };
    // This thread is the hub's: while it opens them, the hub accepts none.
    QList<int> fds;
    for (int i = 0; i < 80; ++i)
        fds.append(connectFrom(("127.0.3." + std::to_string(i % 16 + 1)).c_str()));
    const int phone = connectFrom("127.0.0.1");
    fds.append(phone);
    QList<pollfd> polls;
    for (const int fd : std::as_const(fds))
        polls.append(pollfd{fd, POLLOUT, 0});
    QElapsedTimer waited;
    waited.start();
    int connected = 0;
    while (connected < polls.size() && !waited.hasExpired(5000)) {
        ::poll(polls.data(), nfds_t(polls.size()), 100);
        connected = int(std::count_if(polls.cbegin(), polls.cend(), [](const pollfd& p) { return p.revents & POLLOUT; }));
    }
    EXPECT_EQ(connected, polls.size()) << "connected before the hub took any";
    const int flags = ::fcntl(phone, F_GETFL);
    ::fcntl(phone, F_SETFL, flags & ~O_NONBLOCK);
    send(phone, LANFramedTransport::frame(syncRequest(MusicIndexSyncScope::deviceLibrary, 0).jsonBytes()));
    EXPECT_FALSE(replyOn(phone, 20000).isEmpty()) << "the phone's sync is answered through the flood";
    for (const int fd : std::as_const(fds))
        ::close(fd);
}

TEST_F(KavroLANHubTest, NoFloodOfConnectionsKeepsAPairedDeviceOut)
{
    idleMs = 300;
    deadlineMs = 1500;
    maxConnections = 8;
    makeHub();
    startAttached();
    pairDevice();
    const qint64 big = addTrack({u"Big"_qs, u"A"_qs, u"X"_qs, std::nullopt, 8 << 20});
    DeviceLibraryStore(database).assignTrack(kDevice, big);
    std::vector<std::unique_ptr<QTcpSocket>> held;
    const auto holdFrom = [&](const char* address) {
        held.push_back(std::make_unique<QTcpSocket>());
        held.back()->bind(QHostAddress(QString::fromLatin1(address)));
        held.back()->connectToHost(QHostAddress::LocalHost, hub->listeningPort());
        held.back()->write("\0", 1); // a request begun, kept alive by a byte now and then
        EXPECT_TRUE(held.back()->waitForBytesWritten(5000));
    };
    const auto open = [&](size_t from) {
        return std::count_if(held.begin() + qsizetype(from), held.end(),
                             [](const auto& s) { return s->state() == QAbstractSocket::ConnectedState; });
    };
    const auto keepAlive = [&] {
        for (const auto& socket : held)
            if (socket->state() == QAbstractSocket::ConnectedState)
                socket->write(" ", 1);
    };
    const auto librarySync = [&](const char* address) {
        const QString message = errorOf(exchange(LANFramedTransport::frame(syncRequest(MusicIndexSyncScope::deviceLibrary, 0).jsonBytes()),
                                                 false, QHostAddress(QString::fromLatin1(address))));
        return message.isEmpty() ? u"served"_qs : message;
    };

    // A fifth peer of one address takes the place of its oldest.
    for (int i = 0; i < 5; ++i)
        holdFrom("127.0.0.2");
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub->connectionCount() == 4 && open(0) == 4; }, 5000));
    EXPECT_EQ(held.front()->state(), QAbstractSocket::UnconnectedState) << "the oldest went";
    // Eight in all fill the hub; the paired device's sync still comes through, in a reader's place.
    for (const char* address : {"127.0.0.3", "127.0.0.3", "127.0.0.4", "127.0.0.4"})
        holdFrom(address);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub->connectionCount() == 8; }, 5000));
    EXPECT_EQ(librarySync("127.0.0.5"), u"served"_qs);
    EXPECT_EQ(open(0), 7);

    // Bytes that keep coming hold a request to its whole deadline, silence only to the idle one.
    QElapsedTimer since;
    since.start();
    EXPECT_EQ(errorOf(exchange(QByteArray(), false, QHostAddress(u"127.0.0.6"_qs))), u"The request took too long to reach the Mac hub."_qs);
    EXPECT_LT(since.elapsed(), 1200) << "a silent peer hears at the idle deadline";
    ASSERT_TRUE(QTest::qWaitFor([&] { return open(0) == 0; }, 5000)) << "the held ones reach their whole deadline";
    const size_t fresh = held.size();
    holdFrom("127.0.0.6");
    holdFrom("127.0.0.7");
    since.restart();
    ASSERT_TRUE(QTest::qWaitFor([&] { keepAlive(); return since.elapsed() > 900; }, 5000));
    EXPECT_EQ(open(fresh), 2) << "kept alive past the idle deadline";
    ASSERT_TRUE(QTest::qWaitFor([&] { keepAlive(); return open(fresh) == 0; }, 5000)) << "but not past the whole one";
    EXPECT_GT(since.elapsed(), 1200);

    // Readers of the device's replies that take nothing: a third request takes the first one's place.
    const auto stalledReader = [&] {
        const int fd = rawConnection(4096);
        send(fd, LANFramedTransport::frame(blobRequest(big)));
        return fd;
    };
    std::vector<int> stalled;
    for (int i = 0; i < 3; ++i) {
        stalled.push_back(stalledReader());
        const int replying = i + 1;
        ASSERT_TRUE(QTest::qWaitFor([&] { return hub->connectionCount() == std::min(replying, 2); }, 5000));
    }
    const auto closedByHub = [&](int fd) {
        char drain[65536];
        ssize_t n;
        while ((n = ::recv(fd, drain, sizeof drain, MSG_DONTWAIT)) > 0) {
        }
        return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return closedByHub(stalled[0]); }, 5000));
    EXPECT_EQ(librarySync("127.0.0.1"), u"served"_qs) << "and the hub serves on";
    // When every place holds a reply on its way, a newcomer hears the hub is busy.
    maxConnections = 2;
    makeHub();
    startAttached();
    for (int fd : stalled)
        ::close(fd);
    stalled.clear();
    for (int i = 0; i < 2; ++i) {
        stalled.push_back(stalledReader());
        const int replying = i + 1;
        ASSERT_TRUE(QTest::qWaitFor([&] { return hub->connectionCount() == replying; }, 5000));
    }
    EXPECT_EQ(librarySync("127.0.0.7"), u"The Mac hub is busy with other devices. Try again in a moment."_qs);
    hub->stopHub();
    EXPECT_EQ(hub->connectionCount(), 0);
    for (int fd : stalled) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return closedByHub(fd); }, 5000));
        ::close(fd);
    }
}

TEST_F(KavroLANHubTest, APhoneWhoseRequestTrailsItsConnectKeepsItsPlaceInAFlood)
{
    // A flood from many addresses, one connection each, renews the hub's places faster than a phone
    // sends the request it connected for; the flood's silent connections give way, never the phone.
    maxConnections = 8;
    makeHub();
    startAttached();
    pairDevice();
    const auto closedByHub = [](int fd) {
        char byte;
        const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    };
    const auto sync = [&] { return LANFramedTransport::frame(syncRequest(MusicIndexSyncScope::deviceLibrary, 0).jsonBytes()); };
    struct Case {
        const char* what;
        const char* phoneAddress;
        bool sentBeforeTheFlood; // its request is in the hub's socket, not yet read
    };
    int flooder = 10;
    for (const Case& c : {Case{"from the address it was served from before, its request after the flood came", "127.0.0.1", false},
                          Case{"from an address not served before, its request already sent", "127.0.0.9", true}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(errorOf(exchange(sync())), QString()) << "served from 127.0.0.1";
        const int phone = rawConnection(0, c.phoneAddress);
        ASSERT_TRUE(QTest::qWaitFor([&] { return hub->connectionCount() == 1; }, 5000)) << "accepted, nothing read yet";
        if (c.sentBeforeTheFlood)
            send(phone, sync());
        std::vector<int> flood;
        for (int i = 0; i <= maxConnections; ++i) // one more than the places left beside the phone
            flood.push_back(rawConnection(0, QByteArray("127.0.0." + QByteArray::number(flooder++)).constData()));
        const auto dropped = [&] { return std::count_if(flood.begin(), flood.end(), closedByHub) + closedByHub(phone); };
        ASSERT_TRUE(QTest::qWaitFor([&] { return dropped() >= (c.sentBeforeTheFlood ? 1 : 2); }, 5000));
        EXPECT_FALSE(closedByHub(phone)) << "a flooder gave way, not the phone";
        if (!c.sentBeforeTheFlood)
            send(phone, sync());
        const QByteArray reply = replyOn(phone);
        EXPECT_FALSE(reply.isEmpty()) << "the phone's connection was cut";
        EXPECT_EQ(errorOf(reply), QString());
        EXPECT_NO_THROW(MusicIndexSyncResponse::fromJson(QJsonDocument::fromJson(reply).object()));
        ::close(phone);
        for (int fd : flood)
            ::close(fd);
        ASSERT_TRUE(QTest::qWaitFor([&] { return hub->connectionCount() == 0; }, 10000));
    }
}

// A stand-in for usbmuxd on a Unix socket: it lists one device and answers Connect with success,
// handing the connection on to the test, which plays the phone on it.
class FakeUsbmuxd {
public:
    explicit FakeUsbmuxd(const QString& path)
    {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.toLocal8Bit().constData(), sizeof address.sun_path - 1);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 8);
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeUsbmuxd()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
        for (int fd : m_tunnels)
            ::close(fd);
    }
    // The tunnel of the first Connect; -1 until then.
    int tunnel() const { return m_tunnel.load(); }
    QByteArray lastConnect() const
    {
        std::lock_guard lock(m_lock);
        return m_connect;
    }

private:
    void reply(int fd, const char* body)
    {
        const QByteArray xml = QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>") + body + "</dict></plist>";
        const QByteArray message = UsbmuxClient::requestMessage(1, xml);
        ::send(fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL);
    }
    void serve()
    {
        for (;;) {
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                return;
            QByteArray request;
            try {
                const QByteArray header = UsbmuxClient::readExact(fd, 16);
                request = UsbmuxClient::readExact(fd, qFromLittleEndian<quint32>(header.constData()) - 16);
            } catch (const std::exception&) {
                ::close(fd);
                continue;
            }
            if (request.contains("ListDevices")) {
                reply(fd, "<key>DeviceList</key><array><dict><key>DeviceID</key><integer>7</integer><key>Properties</key>"
                          "<dict><key>SerialNumber</key><string>SER-7</string></dict></dict></array>");
                ::close(fd);
            } else {
                {
                    std::lock_guard lock(m_lock);
                    m_connect = request;
                }
                reply(fd, "<key>Number</key><integer>0</integer>");
                m_tunnels.push_back(fd);
                int none = -1;
                m_tunnel.compare_exchange_strong(none, fd);
            }
        }
    }

    int m_listener = -1;
    std::thread m_thread;
    std::atomic<int> m_tunnel{-1};
    std::vector<int> m_tunnels; // the serving thread's
    mutable std::mutex m_lock;
    QByteArray m_connect; // guarded by m_lock
};

TEST_F(KavroLANHubTest, ServesRequestsInARowOverAUsbTunnel)
{
    startAttached();
    pairDevice();
    FakeUsbmuxd usbmuxd(usbmuxPath());
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub->usbTunnelDeviceCount() == 1; }, 10000));
    EXPECT_EQ(hub->lastStatus(), u"USB tunnel → SER-7"_qs);
    EXPECT_TRUE(usbmuxd.lastConnect().contains("<key>PortNumber</key>\n\t<integer>7114</integer>")
                || usbmuxd.lastConnect().contains("<integer>7114</integer>"))
        << usbmuxd.lastConnect().toStdString();

    // The phone's side of the tunnel, on a worker so the hub's loop runs meanwhile.
    LANSocketDuplex phone(::dup(usbmuxd.tunnel()));
    const auto rpc = [&](const QByteArray& json) {
        std::optional<QByteArray> reply;
        std::thread worker([&] {
            try {
                reply = phone.performRPC(json);
            } catch (const std::exception&) {
                reply = QByteArray();
            }
        });
        QTest::qWaitFor([&] { return reply.has_value(); }, 10000);
        worker.join();
        return reply.value_or(QByteArray());
    };
    for (qint64 cursor : {1, 2, 3})
        EXPECT_EQ(errorOf(rpc(syncRequest(MusicIndexSyncScope::deviceLibrary, cursor).jsonBytes())), QString()) << cursor;
    // One file refused ends no session: the phone's next request is served on the same tunnel.
    EXPECT_EQ(errorOf(rpc(blobRequest(404))), u"That item is not in the device library."_qs);
    EXPECT_EQ(errorOf(rpc(syncRequest(MusicIndexSyncScope::deviceLibrary, 5).jsonBytes())), QString());
    MusicIndexSyncRequest forged = syncRequest(MusicIndexSyncScope::deviceLibrary, 4);
    forged.requestProof = LANRequestProof::make(kDevice, *forged.requestTime, 4, QByteArray(32, 'x'));
    EXPECT_EQ(errorOf(rpc(forged.jsonBytes())), u"This device is not paired with the Mac hub."_qs);
    EXPECT_TRUE(QTest::qWaitFor([&] { return hub->usbTunnelDeviceCount() == 0 || hub->lastStatus() == u"USB tunnel → SER-7"; }, 10000));
    EXPECT_EQ(hub->lastError(), std::nullopt) << "USB failures leave lastError";
}

TEST_F(KavroLANHubTest, StoppingClosesALiveTunnel)
{
    startAttached();
    FakeUsbmuxd usbmuxd(usbmuxPath());
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub->usbTunnelDeviceCount() == 1; }, 10000));
    hub->stopHub();
    EXPECT_EQ(hub->usbTunnelDeviceCount(), 0);
    // The hub's end of the tunnel closes: the phone reads the end of the stream.
    const timeval patience{20, 0};
    ::setsockopt(usbmuxd.tunnel(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    char byte = 0;
    EXPECT_EQ(::recv(usbmuxd.tunnel(), &byte, 1, 0), 0);
}

TEST_F(KavroLANHubTest, DetachLetsGoOfTheDatabaseUntilAttachedAgain)
{
    const long heldBefore = database.use_count();
    startAttached();
    pairDevice();
    EXPECT_GT(database.use_count(), heldBefore);
    hub->reloadPairedDevices(); // waiting or running when the detach comes
    hub->detach();
    EXPECT_FALSE(hub->isAdvertising());
    EXPECT_EQ(hub->connectionCount(), 0);
    EXPECT_FALSE(hub->database());
    EXPECT_FALSE(hub->changeLog());
    EXPECT_FALSE(hub->deviceStore());
    // Nothing of the hub keeps the file open while it is replaced.
    ASSERT_TRUE(QTest::qWaitFor([&] { return database.use_count() == heldBefore; }, 10000));

    startAttached();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub->pairedDevices().size() == 1; }, 10000));
    EXPECT_EQ(errorOf(request(syncRequest(MusicIndexSyncScope::deviceLibrary, 0).jsonBytes())), QString());
}

// Answers one connection with the bytes given, then closes it.
class CannedUsbmuxd {
public:
    CannedUsbmuxd(const QString& path, QByteArray answer)
    {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.toLocal8Bit().constData(), sizeof address.sun_path - 1);
        ::unlink(address.sun_path);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 1);
        m_thread = std::thread([this, answer = std::move(answer)] {
            const int fd = ::accept(m_listener, nullptr, nullptr);
            char scratch[4096];
            ::recv(fd, scratch, sizeof scratch, 0);
            ::send(fd, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
            ::close(fd);
        });
    }
    ~CannedUsbmuxd()
    {
        m_thread.join();
        ::close(m_listener);
    }

private:
    int m_listener = -1;
    std::thread m_thread;
};

QByteArray plistReply(const char* body)
{
    return UsbmuxClient::requestMessage(1, QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>") + body + "</dict></plist>");
}

TEST(UsbmuxClient, ReadsTheDaemonsRepliesAsTheyCome)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"usbmuxd"_qs);
    {
        CannedUsbmuxd daemon(path, plistReply("<key>DeviceList</key><array><dict><key>Properties</key><dict/></dict>"
                                              "<dict><key>DeviceID</key><real>9</real><key>Properties</key><dict>"
                                              "<key>ProductID</key><integer>4776</integer></dict></dict></array>"));
        EXPECT_EQ(UsbmuxClient::listDevices(path), (QList<UsbmuxClient::Device>{{9, u"9"_qs, 4776, std::nullopt}}));
    }
    const auto failure = [&](QByteArray answer, bool connect) {
        CannedUsbmuxd daemon(path, std::move(answer));
        try {
            connect ? void(UsbmuxClient::connect(1, 51739, path)) : void(UsbmuxClient::listDevices(path));
        } catch (const UsbmuxClient::UsbmuxError& error) {
            return error.description();
        }
        return QString();
    };
    EXPECT_EQ(failure(plistReply("<key>Number</key><integer>3</integer>"), true),
              u"usbmuxd connect failed (code 3). Is Kavro open on the phone?"_qs);
    EXPECT_EQ(failure(plistReply("<key>Other</key><integer>3</integer>"), true), u"Unexpected usbmuxd response."_qs);
    QByteArray shortHeader = plistReply("");
    qToLittleEndian<quint32>(15, shortHeader.data());
    EXPECT_EQ(failure(shortHeader, false), u"Unexpected usbmuxd response."_qs);
    EXPECT_EQ(failure(plistReply("<key>DeviceList</key><array/>").left(30), false), u"Unexpected usbmuxd response."_qs)
        << "closed in the middle of a reply";
    QByteArray huge = plistReply("");
    qToLittleEndian<quint32>(16 + UsbmuxClient::maxReplyBytes + 1, huge.data());
    EXPECT_EQ(failure(huge, false), u"Unexpected usbmuxd response."_qs) << "a reply past a megabyte is not read";
}

TEST(AvahiHubAdvertiser, SaysDiscoveryIsOffWithoutADaemon)
{
    const test::ScopedEnvironmentVariable noBus("DBUS_SYSTEM_BUS_ADDRESS", QByteArray("unix:path=/nonexistent/kavro-system-bus"));
    AvahiHubAdvertiser advertiser;
    std::optional<QString> failure;
    QObject::connect(&advertiser, &HubAdvertiser::failed, [&](const QString& message) { failure = message; });
    advertiser.publish(u"Studio"_qs, 4000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failure.has_value(); }, 10000));
    const QString opening = u"Network discovery is off, so phones can’t find this computer on the network ("_qs;
    ASSERT_TRUE(failure->startsWith(opening)) << failure->toStdString();
    // Avahi's words read inside the sentence: "(daemon not running).", not "(Daemon not running).".
    ASSERT_GT(failure->size(), opening.size() + 2);
    EXPECT_TRUE(failure->at(opening.size()).isLower()) << failure->toStdString();
    EXPECT_TRUE(failure->endsWith(u")."_qs)) << failure->toStdString();
}

TEST(UsbmuxClient, RefusesWhatItCannotTrust)
{
    EXPECT_THROW(UsbmuxClient::listDevices(u"/nonexistent/usbmuxd"_qs), UsbmuxClient::UsbmuxError);
    try {
        UsbmuxClient::connect(1, 51739, u"/nonexistent/usbmuxd"_qs);
    } catch (const UsbmuxClient::UsbmuxError& error) {
        EXPECT_EQ(error.description(), u"Could not talk to usbmuxd (is an iPhone plugged in?)."_qs);
    }
    const QByteArray message = UsbmuxClient::requestMessage(2, "<x/>");
    EXPECT_EQ(message.left(16), QByteArray("\x14\x00\x00\x00\x01\x00\x00\x00\x08\x00\x00\x00\x02\x00\x00\x00", 16));
    EXPECT_EQ(UsbmuxClient::UsbmuxError::connectRejected(3).description(),
              u"usbmuxd connect failed (code 3). Is Kavro open on the phone?"_qs);
}

} // namespace
} // namespace kavro
