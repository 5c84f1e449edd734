// The device the device-library benches share: one paired device holding 200 album tiles, 1,000
// single tracks of other albums and 5 playlists of 120 more (about 4,000 tracks), each track with a
// sparse 6 MB file.
#pragma once

#include <QDir>
#include <QFile>
#include <QSet>
#include <QString>

#include "BenchSeed.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Sync/DeviceLibraryStore.h"
#include "LibraryCore/Sync/HubListener.h"
#include "LibraryCore/Sync/KavroLANHubController.h"
#include "LibraryCore/Sync/SecretStore.h"

#include <QCoreApplication>
#include <cstdio>

namespace kavro::BenchDeviceLibrary {

// A paired device row, its secret kept elsewhere.
inline void addPairedDevice(const std::shared_ptr<LibraryDatabase>& database, const QString& deviceId, const QString& name)
{
    database->dbWriter->write([&](Connection& db) {
        db.run("INSERT INTO music_index_paired_devices (device_id, device_name, platform, shared_secret, paired_at)"
               " VALUES (?, ?, 'iOS', x'', '2024-05-01 12:00:00.000')",
               deviceId, name);
    });
}


// 200 album tiles, 1,000 single tracks of other albums and 5 playlists of 120 more, all assigned.
inline void assignDevice(const std::shared_ptr<LibraryDatabase>& database, LibraryRepository& repository, const QString& deviceId)
{
    addPairedDevice(database, deviceId, QStringLiteral("Bench Phone"));
    DeviceLibraryStore store(database);
    const QList<AlbumSummary> albums = repository.albums();
    const qsizetype stride = std::max<qsizetype>(1, albums.size() / 200);
    QSet<QString> chosenTitles;
    for (qsizetype i = 0; i < albums.size() && chosenTitles.size() < 200; i += stride) {
        store.assignAlbum(deviceId, albums[i]);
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
        store.assignTrack(deviceId, picked[i]);
    for (int p = 0; p < 5; ++p) {
        const qint64 playlist = repository.createPlaylist(QStringLiteral("Bench %1").arg(p));
        repository.addTracksToPlaylist(playlist, picked.mid(1000 + p * 120, 120));
        store.assignPlaylist(deviceId, playlist);
    }
}

// Gives each of the tracks a sparse 6 MB file under the folder: an empty tag, then MPEG frames where
// readers of an MP3 look for them (its first frames and its last), a hole between.
inline void giveFiles(const std::shared_ptr<LibraryDatabase>& database, const QSet<qint64>& ids, const QString& folder)
{
    constexpr qint64 kSize = 6000000;
    // MPEG-1 layer III, 128 kbit/s, 44.1 kHz: 417 bytes a frame.
    QByteArray frames;
    for (int i = 0; i < 3; ++i)
        frames += QByteArray("\xff\xfb\x90\x00", 4) + QByteArray(413, '\0');
    QDir().mkpath(folder);
    database->dbWriter->write([&](Connection& db) {
        for (qint64 id : ids) {
            const QString path = QStringLiteral("%1/%2.mp3").arg(folder).arg(id);
            QFile file(path);
            if (file.open(QIODevice::WriteOnly)) {
                // Without frames at both ends a reader of the audio's properties scans all 6 MB,
                // as no real MP3 makes it.
                file.write(QByteArray("ID3\x04\x00\x00\x00\x00\x00\x00", 10));
                file.write(frames);
                file.resize(kSize);
                file.seek(kSize - frames.size());
                file.write(frames);
            }
            db.run("UPDATE tracks SET path = ? WHERE id = ?", path, id);
        }
    });
}

// The seeded library of trackCount tracks in the folder, its browse index built, with the device
// assigned and every resolved track given a file under folder/files; returns the resolved ids.
inline QSet<qint64> seedAssignedLibrary(const std::shared_ptr<LibraryDatabase>& database, const QString& folder, int trackCount,
                                        const QString& deviceId)
{
    database->dbWriter->write([&](Connection& db) { BenchSeed::seed(db, trackCount); });
    database->dbWriter->write([](Connection& db) {
        LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
        LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
    });
    LibraryRepository repository(database);
    assignDevice(database, repository, deviceId);
    const QSet<qint64> resolved = DeviceLibraryStore(database).resolvedTrackIds(deviceId);
    giveFiles(database, resolved, QDir(folder).filePath(QStringLiteral("files")));
    return resolved;
}

// library.sqlite in the folder, seeded as seedAssignedLibrary does, with the folder as its library
// folder (the hub serves a phone only files under one that exists); prints the device's track count.
inline std::pair<std::shared_ptr<LibraryDatabase>, QSet<qint64>> openSeededLibrary(const QString& folder, int trackCount,
                                                                                 const QString& deviceId)
{
    auto database = LibraryDatabase::open(QDir(folder).filePath(QStringLiteral("library.sqlite")));
    QSet<qint64> resolved = seedAssignedLibrary(database, folder, trackCount, deviceId);
    const QString root = QDir(folder).absolutePath();
    database->dbWriter->write([&](Connection& db) {
        db.run("UPDATE library_folders SET path_prefix = ?, bookmark_data = ?", root, FolderAccessToken::create(root).encoded());
    });
    std::printf("device_tracks: %lld\n", static_cast<long long>(resolved.size()));
    return {std::move(database), std::move(resolved)};
}

// Announces nothing: the benches reach the hub on 127.0.0.1.
class SilentAdvertiser final : public HubAdvertiser {
public:
    void publish(const QString&, quint16) override {}
    void withdraw() override {}
};

// The hub over the database on 127.0.0.1, without announcement or USB, listening when returned.
inline std::unique_ptr<KavroLANHubController> startLocalHub(const std::shared_ptr<LibraryDatabase>& database,
                                                           std::shared_ptr<SecretStore> secrets)
{
    KavroLANHubEnvironment environment;
    environment.secrets = std::move(secrets);
    environment.listenAddress = QHostAddress::LocalHost;
    environment.makeAdvertiser = [] { return std::make_unique<SilentAdvertiser>(); };
    environment.usbEnabled = false;
    auto hub = std::make_unique<KavroLANHubController>(KavroLANPairing::makeDeviceId(), QStringLiteral("Bench"), environment);
    hub->attach(database);
    hub->startHub();
    while (!hub->isAdvertising())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return hub;
}

} // namespace kavro::BenchDeviceLibrary
