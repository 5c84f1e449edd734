// kavro-lan-hub-host: the real sync hub over a library of its own, for tools/check-lan-hub.sh. Every
// file of MUSIC_DIR becomes a track (its name the title); the hub listens on 127.0.0.1 (or every
// address) and reports on standard output, one line each:
//   port N             the listener is ready on port N
//   code NNNNNN        a pairing code is on show
//   name TEXT          the announced name (another after a name collision)
//   usb N              tunnels served
//   answered ok|failed a request was answered
//   error TEXT         the hub's last error changed
// Commands on standard input, one a line: code | assign DEVICE_ID TRACK_ID... | tracks | start | stop | quit.
// Usage: kavro-lan-hub-host --library DIR --music DIR [--name NAME] [--keyring] [--avahi]
//                            [--usbmux PATH] [--deadline-ms N] [--any-address]
// Without --keyring the secrets stay in memory; without --avahi nothing is announced.
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Sync/AvahiHubAdvertiser.h"
#include "LibraryCore/Sync/DeviceLibraryStore.h"
#include "LibraryCore/Sync/KavroLANHubController.h"
#include "LibraryCore/Sync/LibsecretSecretStore.h"
#include "StdinCommandLines.h"

#include <cstdio>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

using namespace kavro;

// Announces nothing: a hub whose discovery is not under test.
class SilentAdvertiser final : public HubAdvertiser {
public:
    void publish(const QString&, quint16) override {}
    void withdraw() override {}
};

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QList<qint64> addTracks(const std::shared_ptr<LibraryDatabase>& database, const QString& musicDir)
{
    QList<qint64> ids;
    database->dbWriter->write([&](Connection& db) {
        const qint64 folder = [&] {
            db.run(QStringLiteral("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                                  " VALUES (?, x'00', 'Music', 0, 1)"),
                   musicDir);
            return db.lastInsertRowId();
        }();
        for (const QFileInfo& file : QDir(musicDir).entryInfoList(QDir::Files, QDir::Name)) {
            TrackRecord record;
            record.path = file.absoluteFilePath();
            record.title = file.completeBaseName();
            record.artist = QStringLiteral("Check Artist");
            record.album = QStringLiteral("Check Album");
            record.durationSeconds = 60;
            record.libraryFolderId = folder;
            record.insert(db);
            ids.append(*record.id);
        }
    });
    return ids;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const auto option = [&](const QString& name) -> QString {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
    };
    const QString libraryDir = option(QStringLiteral("--library"));
    const QString musicDir = QFileInfo(option(QStringLiteral("--music"))).absoluteFilePath();
    if (libraryDir.isEmpty() || musicDir.isEmpty() || !QDir().mkpath(libraryDir)) {
        std::fprintf(stderr, "usage: kavro-lan-hub-host --library DIR --music DIR [options]\n");
        return 2;
    }
    const auto database = LibraryDatabase::open(QDir(libraryDir).filePath(QStringLiteral("library.sqlite")));
    const QList<qint64> tracks = addTracks(database, musicDir);

    KavroLANHubEnvironment environment;
    if (args.contains(QStringLiteral("--keyring")))
        environment.secrets = std::make_shared<LibsecretSecretStore>();
    else
        environment.secrets = std::make_shared<InMemorySecretStore>();
    if (!args.contains(QStringLiteral("--avahi")))
        environment.makeAdvertiser = [] { return std::make_unique<SilentAdvertiser>(); };
    environment.listenAddress = args.contains(QStringLiteral("--any-address")) ? QHostAddress::Any : QHostAddress::LocalHost;
    const QString usbmux = option(QStringLiteral("--usbmux"));
    environment.usbEnabled = !usbmux.isEmpty();
    environment.usbmuxSocketPath = usbmux;
    if (const QString deadline = option(QStringLiteral("--deadline-ms")); !deadline.isEmpty())
        environment.requestDeadlineMs = deadline.toInt();
    const QString name = option(QStringLiteral("--name"));
    KavroLANHubController hub(KavroLANPairing::makeDeviceId(), name.isEmpty() ? QStringLiteral("kavro-check-hub") : name, environment);

    QObject::connect(&hub, &KavroLANHubController::isAdvertisingChanged, [&] {
        if (hub.isAdvertising())
            say(QStringLiteral("port %1").arg(hub.listeningPort()));
    });
    QObject::connect(&hub, &KavroLANHubController::expectedPairingCodeChanged, [&] {
        if (hub.expectedPairingCode())
            say(QStringLiteral("code ") + *hub.expectedPairingCode());
    });
    QObject::connect(&hub, &KavroLANHubController::hubNameChanged, [&] { say(QStringLiteral("name ") + hub.hubName()); });
    QObject::connect(&hub, &KavroLANHubController::usbTunnelDeviceCountChanged,
                     [&] { say(QStringLiteral("usb %1").arg(hub.usbTunnelDeviceCount())); });
    QObject::connect(&hub, &KavroLANHubController::requestAnswered,
                     [](bool ok) { say(ok ? QStringLiteral("answered ok") : QStringLiteral("answered failed")); });
    QObject::connect(&hub, &KavroLANHubController::lastErrorChanged, [&] {
        if (hub.lastError())
            say(QStringLiteral("error ") + *hub.lastError());
    });

    hub.attach(database);
    hub.startHub();
    StdinCommandLines commands([&](const QString& line) {
        const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        const QString command = words.value(0);
        if (command == u"code") {
            hub.showPairingCode();
        } else if (command == u"tracks") {
            QStringList ids;
            for (qint64 id : tracks)
                ids.append(QString::number(id));
            say(QStringLiteral("tracks ") + ids.join(u' '));
        } else if (command == u"assign" && words.size() >= 3) {
            try {
                for (const QString& id : words.mid(2))
                    DeviceLibraryStore(database).assignTrack(words.at(1), id.toLongLong());
                say(QStringLiteral("assigned"));
            } catch (const std::exception& error) {
                say(QStringLiteral("assign failed ") + QString::fromUtf8(error.what()));
            }
        } else if (command == u"start") {
            hub.startHub();
        } else if (command == u"stop") {
            hub.stopHub();
            say(QStringLiteral("stopped"));
        } else if (command == u"quit") {
            return false;
        }
        return true;
    });
    return app.exec();
}
