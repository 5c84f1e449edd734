// Times the device library over a seeded library of 100,000 tracks with one paired device holding
// 200 albums, 1,000 single tracks and 5 playlists (about 4,000 tracks, each with a file on disk):
// its storage status (read when its shelf opens), its snapshot (built for every device-library
// sync), the first apply of that snapshot to an empty phone library and a repeat apply, and the
// frame reader's speed for a 64 MiB frame over 127.0.0.1.
//   bench_device_library [tracks]   (default 100000)
// Prints one "name: value" line per figure; MB are 10^6 bytes.
#include "LibraryCore/Support/ProcessMemory.h"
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

// 200 album tiles, 1,000 single tracks of other albums and 5 playlists of 120 more, all assigned.
void assignDevice(const std::shared_ptr<LibraryDatabase>& database, LibraryRepository& repository)
{
    database->dbWriter->write([](Connection& db) {
        db.run("INSERT INTO music_index_paired_devices (device_id, device_name, platform, shared_secret, paired_at)"
               " VALUES (?, 'Bench Phone', 'iOS', x'', '2024-05-01 12:00:00.000')",
               kDevice);
    });
    DeviceLibraryStore store(database);
    const QList<AlbumSummary> albums = repository.albums();
    const qsizetype stride = std::max<qsizetype>(1, albums.size() / 200);
    QSet<QString> chosenTitles;
    for (qsizetype i = 0; i < albums.size() && chosenTitles.size() < 200; i += stride) {
        store.assignAlbum(kDevice, albums[i]);
        chosenTitles.insert(albums[i].album);
    }
    QList<qint64> others;
    database->dbWriter->read([&](Connection& db) {
        db.fetchAll("SELECT id, album FROM tracks ORDER BY id", [&](const Statement& row) {
            if (!chosenTitles.contains(row.text(1)))
                others.append(row.columnInt64(0));
        });
    });
    // Spread over the library, as someone picking songs would.
    const qsizetype step = std::max<qsizetype>(1, others.size() / 1600);
    QList<qint64> picked;
    for (qsizetype i = 0; i < others.size() && picked.size() < 1600; i += step)
        picked.append(others[i]);
    for (qsizetype i = 0; i < 1000 && i < picked.size(); ++i)
        store.assignTrack(kDevice, picked[i]);
    for (int p = 0; p < 5; ++p) {
        const qint64 playlist = repository.createPlaylist(QStringLiteral("Bench %1").arg(p));
        repository.addTracksToPlaylist(playlist, picked.mid(1000 + p * 120, 120));
        store.assignPlaylist(kDevice, playlist);
    }
}

// Gives each of the tracks a sparse 6 MB file under the folder.
void giveFiles(const std::shared_ptr<LibraryDatabase>& database, const QSet<qint64>& ids, const QString& folder)
{
    QDir().mkpath(folder);
    database->dbWriter->write([&](Connection& db) {
        for (qint64 id : ids) {
            const QString path = QStringLiteral("%1/%2.mp3").arg(folder).arg(id);
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.resize(6000000);
            db.run("UPDATE tracks SET path = ? WHERE id = ?", path, id);
        }
    });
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
    kavro::ProcessMemory::keepFreedMemoryForReuse(); // as the application does
    QCoreApplication app(argc, argv);
    const int trackCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const auto database = LibraryDatabase::open(dir.filePath("library.sqlite"));
    database->dbWriter->write([&](Connection& db) { BenchSeed::seed(db, trackCount); });
    database->dbWriter->write([](Connection& db) {
        LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
        LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
    });
    LibraryRepository repository(database);
    assignDevice(database, repository);
    DeviceLibraryStore store(database);
    const QSet<qint64> resolved = store.resolvedTrackIds(kDevice);
    giveFiles(database, resolved, dir.filePath("files"));
    std::printf("device_tracks: %lld\n", static_cast<long long>(resolved.size()));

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
