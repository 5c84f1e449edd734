// Times the sync hub on 127.0.0.1 over a seeded library of 100,000 tracks with one paired device
// holding about 4,000 (bench/BenchDeviceLibrary.h): a device-library sync answered whole (the
// snapshot export plus the wire), the speed of a 64 MiB blob, the longest the main thread stayed
// away from its event loop meanwhile (a 1 ms timer's widest gap), how long a second device's sync
// sent while the first one's full-corpus sync of 20,000 new changes is on its way waits for its
// reply (goal <= 2000 ms: one large sync must not hold the other phones), and what 64 peers that
// announce 0x20000000 bytes and then stall add to the process's resident memory.
//   bench_lan_hub [tracks]   (default 100000)
// Prints one "name: value" line per figure; MB are 10^6 bytes.
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTime>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "BenchDeviceLibrary.h"
#include "BenchSeed.h"
#include "LibraryCore/Support/DateText.h"
#include "LibraryCore/Support/ProcessStartup.h"
#include "LibraryCore/Sync/DeviceLibraryBlobWire.h"
#include "LibraryCore/Sync/HubListener.h"
#include "LibraryCore/Sync/KavroLANHubController.h"
#include "LibraryCore/Sync/LANRequestProof.h"
#include "LibraryCore/Sync/LANFramedTransport.h"
#include "LibraryCore/Sync/MusicIndexSyncMessages.h"
#include "LibraryCore/Sync/SecretStore.h"

using namespace kavro;

namespace {

const QString kDevice = QStringLiteral("0f8e6c1a-3b2d-4c5e-8f90-a1b2c3d4e5f6");
const QString kOtherDevice = QStringLiteral("7a1d2e3f-4b5c-4d6e-9f01-b2c3d4e5f6a7");
const QByteArray kSecret(32, 's');
constexpr int kLargeSyncChanges = 20000;

int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? fd : (::close(fd), -1);
}

// Runs the exchange on a worker while the main thread serves the hub; the longest gap between the
// ticks of a 1 ms timer is added to mainBlockMs.
template <typename Exchange>
void whileServing(Exchange&& exchange, double& mainBlockMs)
{
    std::atomic<bool> done = false;
    std::thread worker([&] {
        exchange();
        done = true;
    });
    QEventLoop loop;
    QElapsedTimer gap;
    gap.start();
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        mainBlockMs = std::max(mainBlockMs, gap.nsecsElapsed() / 1e6);
        gap.restart();
        if (done)
            loop.quit();
    });
    tick.start();
    loop.exec();
    worker.join();
}

// A connection that has sent one request whole.
int sendRequest(quint16 port, const QByteArray& json)
{
    const int fd = connectTo(port);
    const QByteArray request = LANFramedTransport::frame(json);
    ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    return fd;
}

// The reply's payload, read into a buffer of the announced size (the hub is timed, not a
// receiver's buffer growth); closes the connection.
QByteArray readReply(int fd)
{
    const auto readInto = [fd](char* into, qsizetype count) {
        for (qsizetype got = 0; got < count;) {
            const ssize_t n = ::recv(fd, into + got, size_t(count - got), 0);
            if (n <= 0)
                return false;
            got += n;
        }
        return true;
    };
    unsigned char prefix[4];
    QByteArray payload;
    if (readInto(reinterpret_cast<char*>(prefix), 4)) {
        payload.resize(qsizetype(qFromBigEndian<quint32>(prefix)));
        if (!readInto(payload.data(), payload.size()))
            payload.clear();
    }
    ::close(fd);
    return payload;
}

QByteArray rpc(quint16 port, const QByteArray& json)
{
    return readReply(sendRequest(port, json));
}

QString requestTime(int sequence)
{
    // Distinct texts keep every proof new (a proof is taken once); all well within the window.
    static const QDateTime base = QDateTime::currentDateTimeUtc();
    return DateText::wholeSecondIso8601(base.addSecs(-sequence));
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    QCoreApplication app(argc, argv);
    const int trackCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const auto [database, resolved] = BenchDeviceLibrary::openSeededLibrary(dir.path(), trackCount, kDevice);
    // One assigned track gets a real 64 MiB file.
    const qint64 blobTrack = *std::min_element(resolved.cbegin(), resolved.cend());
    const QString blobPath = dir.filePath("blob.m4a");
    {
        QFile blob(blobPath);
        blob.open(QIODevice::WriteOnly);
        const QByteArray block(1 << 20, 'b');
        for (int i = 0; i < 64; ++i)
            blob.write(block);
    }
    database->dbWriter->write([&](Connection& db) { db.run("UPDATE tracks SET path = ? WHERE id = ?", blobPath, blobTrack); });

    BenchDeviceLibrary::addPairedDevice(database, kOtherDevice, QStringLiteral("Other Phone"));
    auto secrets = std::make_shared<InMemorySecretStore>();
    secrets->store(kDevice, kSecret);
    secrets->store(kOtherDevice, kSecret);
    const auto hubHolder = BenchDeviceLibrary::startLocalHub(database, secrets);
    KavroLANHubController& hub = *hubHolder;
    const quint16 port = hub.listeningPort();

    int sequence = 0;
    double mainBlockMs = 0;
    QList<double> syncs;
    qsizetype snapshotSize = 0;
    for (int i = 0; i < 7; ++i) {
        MusicIndexSyncRequest sync;
        sync.deviceId = kDevice;
        sync.deviceName = QStringLiteral("Bench Phone");
        sync.scope = MusicIndexSyncScope::deviceLibrary;
        sync.storageReport = DeviceLibraryStorageReport(64000000000, 0);
        sync.requestTime = requestTime(++sequence);
        sync.requestProof = LANRequestProof::make(kDevice, *sync.requestTime, 0, kSecret);
        const QByteArray request = sync.jsonBytes();
        whileServing(
            [&] {
                QElapsedTimer timer;
                timer.start();
                const QByteArray reply = rpc(port, request);
                syncs.append(timer.nsecsElapsed() / 1e6);
                snapshotSize = MusicIndexSyncResponse::fromJson(QJsonDocument::fromJson(reply).object()).changes.size();
            },
            mainBlockMs);
    }
    const double syncBlockMs = mainBlockMs;
    mainBlockMs = 0;
    std::printf("hub_device_library_sync_first_ms: %.1f\n", syncs.first());
    std::printf("hub_device_library_sync_ms: %.1f\n", median(syncs));
    std::printf("snapshot_tracks: %lld\n", static_cast<long long>(snapshotSize));

    QList<double> rates;
    for (int i = 0; i < 5; ++i) {
        DeviceLibraryBlobRequest blob{kDevice, QStringLiteral("Bench Phone"), blobTrack, requestTime(++sequence), std::nullopt};
        blob.requestProof = LANRequestProof::make(kDevice, *blob.requestTime, blobTrack, kSecret);
        whileServing(
            [&] {
                QElapsedTimer timer;
                timer.start();
                const QByteArray reply = rpc(port, blob.jsonBytes());
                const double seconds = timer.nsecsElapsed() / 1e9;
                if (DeviceLibraryBlobWire::decode(reply).audio.size() != 64 << 20)
                    std::fprintf(stderr, "blob of %lld bytes\n", static_cast<long long>(reply.size()));
                rates.append(64.0 * 1024 * 1024 / 1e6 / seconds);
            },
            mainBlockMs);
    }
    std::printf("hub_blob_mb_per_s: %.0f\n", median(rates));
    std::printf("hub_main_thread_block_max_ms: %.1f\n", std::max(syncBlockMs, mainBlockMs));
    std::printf("hub_main_thread_block_sync_ms: %.1f\n", syncBlockMs);
    std::printf("hub_main_thread_block_blob_ms: %.1f\n", mainBlockMs);

    // The first device's full-corpus sync of 20,000 changes new to the hub, then, once it is sent
    // whole, the other device's device-library sync: the wait for the other's reply. Each run's
    // changes are new rows, as a phone's first sync after a long time away brings.
    QList<double> besideLarge;
    for (int run = 0; run < 3; ++run) {
        MusicIndexSyncRequest large;
        large.deviceId = kDevice;
        large.deviceName = QStringLiteral("Bench Phone");
        large.scope = MusicIndexSyncScope::fullCorpus;
        QDateTime now = QDateTime::currentDateTimeUtc();
        now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second())); // dates travel in whole seconds
        for (int i = 1; i <= kLargeSyncChanges; ++i)
            large.outgoing.append(MusicIndexChange{i, MusicIndexEntityKind::rating, QString::number(run * kLargeSyncChanges + i), 1,
                                                   now, false, QStringLiteral("{\"rating\":%1}").arg(i % 5)});
        large.requestTime = requestTime(++sequence);
        large.requestProof = LANRequestProof::make(kDevice, *large.requestTime, 0, kSecret);
        MusicIndexSyncRequest other;
        other.deviceId = kOtherDevice;
        other.deviceName = QStringLiteral("Other Phone");
        other.scope = MusicIndexSyncScope::deviceLibrary;
        other.storageReport = DeviceLibraryStorageReport(64000000000, 0);
        other.requestTime = requestTime(++sequence);
        other.requestProof = LANRequestProof::make(kOtherDevice, *other.requestTime, 0, kSecret);
        const QByteArray largeJson = large.jsonBytes();
        const QByteArray otherJson = other.jsonBytes();
        qsizetype largeChanges = -1;
        double ignoredBlock = 0;
        whileServing(
            [&] {
                const int largeFd = sendRequest(port, largeJson);
                QElapsedTimer timer;
                timer.start();
                const QByteArray reply = rpc(port, otherJson);
                besideLarge.append(timer.nsecsElapsed() / 1e6);
                if (reply.isEmpty())
                    std::fprintf(stderr, "the other device's sync got no reply\n");
                try {
                    largeChanges = MusicIndexSyncResponse::fromJson(QJsonDocument::fromJson(readReply(largeFd)).object()).changes.size();
                } catch (const std::exception& error) {
                    std::fprintf(stderr, "the 20,000-change sync's reply: %s\n", error.what());
                }
            },
            ignoredBlock);
        if (largeChanges != 500)
            std::fprintf(stderr, "the 20,000-change sync answered %lld changes, not 500\n", static_cast<long long>(largeChanges));
    }
    std::printf("hub_other_sync_beside_20000_changes_first_ms: %.1f\n", besideLarge.first());
    std::printf("hub_other_sync_beside_20000_changes_ms: %.1f\n", median(besideLarge));

    // 64 peers announce the largest frame and stall; each is answered and closed.
    const qint64 before = residentBytes();
    std::vector<int> stalled;
    double ignored = 0;
    whileServing(
        [&] {
            for (int i = 0; i < 64; ++i) {
                const int fd = connectTo(port);
                const char prefix[4] = {0x20, 0, 0, 0};
                ::send(fd, prefix, 4, MSG_NOSIGNAL);
                stalled.push_back(fd);
            }
        },
        ignored);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::printf("hub_stalled_connections_rss_growth_mb: %.1f\n", (residentBytes() - before) / 1e6);
    std::printf("hub_connections_after_stall: %d\n", hub.connectionCount());
    for (int fd : stalled)
        ::close(fd);
    return 0;
}
