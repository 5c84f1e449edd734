// Times the device library over a seeded library of 100,000 tracks with one paired device holding
// 200 albums, 1,000 single tracks and 5 playlists (about 4,000 tracks, each with a file on disk):
// its storage status (read when its shelf opens), its snapshot (built for every device-library
// sync), the first apply of that snapshot to an empty phone library and a repeat apply, and the
// frame reader's speed for a 64 MiB frame over 127.0.0.1.
//   bench_device_library [tracks]   (default 100000)
// Prints one "name: value" line per figure; MB are 10^6 bytes.
#include "LibraryCore/Support/ProcessStartup.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "BenchDeviceLibrary.h"
#include "BenchSeed.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Sync/DeviceLibraryMediaStore.h"
#include "LibraryCore/Sync/DeviceLibraryMusicIndexExporter.h"
#include "LibraryCore/Sync/DeviceLibraryStore.h"
#include "LibraryCore/Sync/LANFrameReader.h"
#include "LibraryCore/Sync/MusicIndexLibraryApplicator.h"

using namespace kavro;

namespace {

const QString kDevice = QStringLiteral("bench-phone");

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// One 64 MiB frame from a plain socket on another thread into a QTcpSocket and the reader: MB/s.
double frameReceiveMBPerSecond(int payloadBytes)
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    const QByteArray frame = LANFramedTransport::frame(QByteArray(payloadBytes, 'f'));
    const quint16 port = server.serverPort();
    QElapsedTimer timer;
    timer.start();
    std::thread sender([&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            qsizetype sent = 0;
            while (sent < frame.size()) {
                const ssize_t n = ::send(fd, frame.constData() + sent, size_t(frame.size() - sent), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += n;
            }
        }
        ::close(fd);
    });
    QEventLoop loop;
    LANFrameReader reader;
    qint64 received = 0;
    QTcpSocket* socket = nullptr;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [&] {
            reader.readAvailable(*socket);
            if (reader.hasFrame()) {
                received = reader.takeFrame().size();
                loop.quit();
            }
        });
    });
    loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    sender.join();
    if (received != payloadBytes)
        std::fprintf(stderr, "frame of %lld bytes, expected %d\n", static_cast<long long>(received), payloadBytes);
    return payloadBytes / 1e6 / seconds;
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    QCoreApplication app(argc, argv);
    const int trackCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const auto [database, resolved] = BenchDeviceLibrary::openSeededLibrary(dir.path(), trackCount, kDevice);

    QList<double> status;
    qint64 assignedBytes = 0;
    for (int i = 0; i < 7; ++i)
        status.append(BenchSeed::timeMs([&] { assignedBytes = DeviceLibraryStore(database).storageStatus(kDevice).assignedBytes; }));
    std::printf("device_storage_status_first_ms: %.1f\n", status.first());
    std::printf("device_storage_status_ms: %.1f\n", median(status));
    if (assignedBytes != qint64(resolved.size()) * 6000000)
        std::fprintf(stderr, "assigned %lld bytes\n", static_cast<long long>(assignedBytes));

    QList<double> exports;
    QList<MusicIndexChange> snapshot;
    for (int i = 0; i < 7; ++i)
        exports.append(BenchSeed::timeMs([&] { snapshot = DeviceLibraryMusicIndexExporter::exportSnapshot(kDevice, database); }));
    std::printf("device_snapshot_export_ms: %.1f\n", median(exports));
    std::printf("snapshot_tracks: %lld\n", static_cast<long long>(snapshot.size()));

    // The phone: an empty library of its own and an empty media folder.
    const auto phone = LibraryDatabase::open(dir.filePath("phone.sqlite"));
    const DeviceLibraryMediaStore media = DeviceLibraryMediaStore::underApplicationSupport(dir.filePath("phone"), true);
    MusicIndexApplyResult applied;
    std::printf("snapshot_apply_4000_ms: %.1f\n", BenchSeed::timeMs([&] {
                    applied = MusicIndexLibraryApplicator::applyDeviceLibrarySnapshot(snapshot, phone, &media);
                }));
    std::printf("snapshot_reapply_4000_ms: %.1f\n", BenchSeed::timeMs([&] {
                    MusicIndexLibraryApplicator::applyDeviceLibrarySnapshot(snapshot, phone, &media);
                }));
    if (applied.upsertedTracks != snapshot.size())
        std::fprintf(stderr, "applied %d of %lld\n", applied.upsertedTracks, static_cast<long long>(snapshot.size()));

    QList<double> rates;
    for (int i = 0; i < 5; ++i)
        rates.append(frameReceiveMBPerSecond(64 * 1024 * 1024));
    std::printf("frame_receive_mb_per_s: %.0f\n", median(rates));
    return 0;
}
