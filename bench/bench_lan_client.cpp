// Times the phone's side of sync against the real hub in the same process on 127.0.0.1, over the
// seeded library of bench_lan_hub (100,000 tracks; one device holding about 4,000): the first sync
// of an empty phone library (metadata only: the phone is on a constrained network), a sync with
// nothing new, the download of 64 MiB files for a second device, each written to the media store
// and bound to its track, and for a third the download of small files by a phone that holds 100
// of them and by one that holds 3,000 (the median time between two downloads' "Downloading audio"
// lines, so a moment of another program's load on the machine does not count as the phone's).
// Run it on 2 cores: taskset -c X,Y bench_lan_client [tracks].
// Prints one "name: value" line per figure; MB are 10^6 bytes.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "BenchDeviceLibrary.h"
#include "BenchSeed.h"
#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/ProcessStartup.h"
#include "LibraryCore/Sync/KavroLANHubController.h"
#include "LibraryCore/Sync/LanClient/KavroLANClientController.h"
#include "LibraryCore/Sync/MusicIndexChangeLog.h"
#include "LibraryCore/Sync/SecretStore.h"

using namespace kavro;

namespace {

const QString kDevice = QStringLiteral("0f8e6c1a-3b2d-4c5e-8f90-a1b2c3d4e5f6");
const QString kBlobDevice = QStringLiteral("6a1c2f3e-4b5d-4e6f-8a9b-0c1d2e3f4a5b");
const QString kSmallDevice = QStringLiteral("3e5d7c9b-1a2f-4b6e-8d0c-2f4a6b8c0d1e");
const QByteArray kSecret(32, 's');
constexpr int kBlobFiles = 3;
// The small files' phone: 100 held, 500 timed, 2,400 more held, 500 timed again.
constexpr int kSmallTimed = 500;
constexpr int kSmallHeld = 100;
constexpr int kSmallHeldLater = 3000;

class FixedPathSource final : public NetworkPathSource {
public:
    explicit FixedPathSource(NetworkPath path) : m_path(path) {}
    void start() override
    {
        QMetaObject::invokeMethod(this, [this] { Q_EMIT pathChanged(m_path); }, Qt::QueuedConnection);
    }

private:
    NetworkPath m_path;
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// A phone paired with the hub, over a library of its own in the folder.
struct Phone {
    Phone(const QString& deviceId, const QString& folder, quint16 port, NetworkPath path)
        : database(LibraryDatabase::open(QDir(folder).filePath(QStringLiteral("phone.sqlite")))), deviceId(deviceId)
    {
        // The last second a device proved outlives its phone, as on a phone: no proof is made twice.
        if (const auto last = lastProofSeconds().find(deviceId); last != lastProofSeconds().end())
            settings.setInt(QStringLiteral("kavro.lan.lastProofSecond"), last->second);
        secrets->store(KavroLANClientController::sharedSecretAccount(deviceId), kSecret);
        settings.setString(QStringLiteral("kavro.lan.pairedHub"), QStringLiteral("Bench"));
        KavroLANClientEnvironment environment;
        environment.settings = &settings;
        environment.secrets = secrets;
        environment.makeBrowser = [port] {
            return std::make_unique<FixedHubBrowser>(QList<HubBrowseResult>{{QStringLiteral("Bench"), {QStringLiteral("127.0.0.1"), port}}});
        };
        environment.networkSource = [path] { return std::make_unique<FixedPathSource>(path); };
        client = std::make_unique<KavroLANClientController>(deviceId, QStringLiteral("Bench Phone"), QStringLiteral("Linux"), environment);
        client->attach(std::make_shared<MusicIndexChangeLog>(database), database,
                       DeviceLibraryMediaStore::underApplicationSupport(folder, true));
        // The browse and the network path come in on the event loop.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // One Sync Now to its end, in milliseconds; with downloads, the milliseconds between each two.
    double syncNow(QList<double>* betweenDownloads = nullptr)
    {
        QElapsedTimer timer;
        timer.start();
        bool done = false;
        double last = -1;
        const QMetaObject::Connection downloads = QObject::connect(client.get(), &KavroLANClientController::lastStatusChanged, [&] {
            // The line a whole file leaves ("Downloading audio 3/500…"), not the bytes in flight.
            if (!betweenDownloads || !client->lastStatus().startsWith(u"Downloading audio") || !client->lastStatus().endsWith(u"…"))
                return;
            const double now = timer.nsecsElapsed() / 1e6;
            if (last >= 0)
                betweenDownloads->append(now - last);
            last = now;
        });
        client->syncNow([&] { done = true; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double ms = timer.nsecsElapsed() / 1e6;
        QObject::disconnect(downloads);
        if (client->lastError())
            std::fprintf(stderr, "sync: %s\n", qPrintable(*client->lastError()));
        return ms;
    }

    ~Phone()
    {
        client.reset();
        lastProofSeconds()[deviceId] = settings.intValue(QStringLiteral("kavro.lan.lastProofSecond")).value_or(0);
    }
    static std::map<QString, qint64>& lastProofSeconds()
    {
        static std::map<QString, qint64> seconds;
        return seconds;
    }

    QString deviceId;
    InMemorySettingsStore settings;
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    std::shared_ptr<LibraryDatabase> database;
    std::unique_ptr<KavroLANClientController> client;
};

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    QCoreApplication app(argc, argv);
    const int trackCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const auto [database, resolved] = BenchDeviceLibrary::openSeededLibrary(dir.path(), trackCount, kDevice);
    // The hub serves only files under a library folder: the bench's own are all in its folder.
    database->dbWriter->write([&](Connection& db) {
        db.run("UPDATE library_folders SET path_prefix = ?, bookmark_data = ?", dir.path(), FolderAccessToken::create(dir.path()).encoded());
    });

    // A second device holds three tracks of 64 MiB files.
    BenchDeviceLibrary::addPairedDevice(database, kBlobDevice, QStringLiteral("Blob Phone"));
    QList<qint64> blobTracks;
    for (qint64 id = 1; blobTracks.size() < kBlobFiles; ++id)
        if (!resolved.contains(id))
            blobTracks.append(id);
    const QByteArray block(1 << 20, 'b');
    for (qint64 id : blobTracks) {
        const QString path = dir.filePath(QStringLiteral("blob-%1.m4a").arg(id));
        QFile blob(path);
        blob.open(QIODevice::WriteOnly);
        for (int i = 0; i < 64; ++i)
            blob.write(block);
        blob.close();
        database->dbWriter->write([&](Connection& db) { db.run("UPDATE tracks SET path = ? WHERE id = ?", path, id); });
        DeviceLibraryStore(database).assignTrack(kBlobDevice, id);
    }

    // A third device's small files (4 kB), each a track of its own.
    BenchDeviceLibrary::addPairedDevice(database, kSmallDevice, QStringLiteral("Small Phone"));
    QList<qint64> smallTracks;
    for (qint64 id = trackCount; id > 0 && smallTracks.size() < kSmallHeldLater + kSmallTimed; --id)
        if (!resolved.contains(id) && !blobTracks.contains(id))
            smallTracks.prepend(id);
    QDir().mkpath(dir.filePath(QStringLiteral("small")));
    database->dbWriter->write([&](Connection& db) {
        for (qint64 id : smallTracks) {
            const QString path = dir.filePath(QStringLiteral("small/%1.mp3").arg(id));
            QFile small(path);
            small.open(QIODevice::WriteOnly);
            small.write(QByteArray(4096, char('a' + id % 26)));
            db.run("UPDATE tracks SET path = ? WHERE id = ?", path, id);
        }
    });
    const auto assignSmall = [&](qsizetype from, qsizetype count) {
        DeviceLibraryStore store(database);
        for (qint64 id : smallTracks.mid(from, count))
            store.assignTrack(kSmallDevice, id);
    };

    auto secrets = std::make_shared<InMemorySecretStore>();
    secrets->store(kDevice, kSecret);
    secrets->store(kBlobDevice, kSecret);
    secrets->store(kSmallDevice, kSecret);
    const auto hub = BenchDeviceLibrary::startLocalHub(database, secrets);
    const quint16 port = hub->listeningPort();

    {
        QTemporaryDir phoneDir;
        Phone phone(kDevice, phoneDir.path(), port, {.isSatisfied = true, .usesCellular = true});
        std::printf("lan_first_sync_ms: %.1f\n", phone.syncNow());
        std::printf("phone_tracks: %lld\n", static_cast<long long>(phone.database->dbWriter->read([](Connection& db) {
            return db.fetchOneInt64("SELECT count(*) FROM tracks").value_or(0);
        })));
        QList<double> noops;
        for (int i = 0; i < 5; ++i)
            noops.append(phone.syncNow());
        std::printf("lan_noop_sync_first_ms: %.1f\n", noops.first());
        std::printf("lan_noop_sync_ms: %.1f\n", median(noops));
    }

    QList<double> rates;
    for (int run = 0; run < 3; ++run) {
        QTemporaryDir phoneDir;
        Phone phone(kBlobDevice, phoneDir.path(), port, {.isSatisfied = true, .usesWifi = true});
        const double ms = phone.syncNow();
        const DeviceLibraryMediaStore media = DeviceLibraryMediaStore::underApplicationSupport(phoneDir.path(), false);
        if (media.usedAudioBytes() != qint64(kBlobFiles) * (64 << 20))
            std::fprintf(stderr, "downloaded %lld bytes\n", static_cast<long long>(media.usedAudioBytes()));
        rates.append(kBlobFiles * 64.0 * 1024 * 1024 / 1e6 / (ms / 1000));
    }
    std::printf("lan_blob_download_first_mb_per_s: %.0f\n", rates.first());
    std::printf("lan_blob_download_mb_per_s: %.0f\n", median(rates));

    {
        QTemporaryDir phoneDir;
        Phone phone(kSmallDevice, phoneDir.path(), port, {.isSatisfied = true, .usesWifi = true});
        QList<double> early, late;
        assignSmall(0, kSmallHeld);
        phone.syncNow();
        assignSmall(kSmallHeld, kSmallTimed);
        phone.syncNow(&early);
        assignSmall(kSmallHeld + kSmallTimed, kSmallHeldLater - kSmallHeld - kSmallTimed);
        phone.syncNow();
        assignSmall(kSmallHeldLater, kSmallTimed);
        phone.syncNow(&late);
        if (early.size() != kSmallTimed - 1 || late.size() != kSmallTimed - 1)
            std::fprintf(stderr, "timed %lld and %lld downloads\n", static_cast<long long>(early.size()), static_cast<long long>(late.size()));
        std::printf("lan_download_per_file_ms_100_held: %.2f\n", median(early));
        std::printf("lan_download_per_file_ms_3000_held: %.2f\n", median(late));
    }
    return 0;
}
