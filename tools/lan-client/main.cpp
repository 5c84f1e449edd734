// kavro-lan-client: a phone's side of sync from the command line, over a state folder of its own
// (settings.ini, library.sqlite, DeviceLibraryMedia/audio/; the pairing secret in the keyring under
// the client's own service). It plays the host application of KavroLANClientController: it makes
// the controller, attaches the library, runs one operation and reports on standard output:
//   browse [--seconds N]                        "hub NAME HOST:PORT" per hub seen
//   pair --code CODE | --qr TEXT [--hub NAME | --endpoint HOST:PORT]
//                                               "paired NAME", or "error TEXT" (exit 1)
//   sync [--usb [--port N]] [--endpoint HOST:PORT] [--follow]
//                                               "status TEXT" and "error TEXT"; exit 1 on failure;
//                                               with --follow, "progress TEXT" at each change of the
//                                               status line while it runs
//   unpair [--clear]                            "status Unpaired"
//   status                                      "paired yes|no", "hub", "device", "cursor", "tracks", "audio"
//   usb-listen [PORT]                           the tunnel listener on 127.0.0.1:PORT (0: any; none: 51739): "listening N",
//                                               "usb connected", "usb disconnected"; commands on
//                                               standard input: sync | quit
// --endpoint stands for a hub announced at that address (Avahi leaves loopback out); without it the
// hubs come from Avahi. The controller's log lines go to standard error. The secret is never printed.
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Support/QSettingsStore.h"
#include "LibraryCore/Sync/DeviceLibraryMediaStore.h"
#include "LibraryCore/Sync/KavroLANPairingQR.h"
#include "LibraryCore/Sync/LanClient/KavroLANClientController.h"
#include "LibraryCore/Sync/LanClient/USBNetworkDuplex.h"
#include "LibraryCore/Sync/MusicIndexChangeLog.h"
#include "StdinCommandLines.h"

#include <cstdio>
#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QStringList>
#include <QTcpServer>
#include <QTimer>

namespace {

using namespace kavro;

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

int usage()
{
    std::fprintf(stderr, "usage: kavro-lan-client --state DIR [--device-name NAME] browse|pair|sync|unpair|status|usb-listen ...\n");
    return 2;
}

struct Options {
    QStringList args;
    QString value(const QString& name) const
    {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
    }
    bool has(const QString& name) const { return args.contains(name); }
};

QString countOf(const std::shared_ptr<LibraryDatabase>& database, const QString& sql)
{
    return database->dbWriter->read([&](Connection& db) { return QString::number(db.fetchOneInt64(sql).value_or(0)); });
}

// Accepts the hub's tunnels on 127.0.0.1 only, one at a time, and hands each to the controller.
class TunnelListener {
public:
    TunnelListener(KavroLANClientController& client, quint16 port) : m_client(client)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { accept(); });
        if (!m_server.listen(QHostAddress::LocalHost, port))
            throw Error(QStringLiteral("The tunnel port %1 is not free: %2").arg(port).arg(m_server.errorString()));
        say(QStringLiteral("listening %1").arg(m_server.serverPort()));
    }

    std::function<void()> onConnected;

private:
    void accept()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            if (m_client.usbDuplex() && m_client.usbDuplex()->isUsable()) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            auto duplex = std::make_shared<USBNetworkDuplex>(socket);
            std::weak_ptr<USBNetworkDuplex> weak = duplex;
            duplex->onDisconnected = [this, weak] {
                if (m_client.usbDuplex() == weak.lock()) {
                    m_client.setIsUSBConnected(false);
                    say(QStringLiteral("usb disconnected"));
                }
            };
            m_client.setUSBDuplex(duplex);
            m_client.setIsUSBConnected(true);
            say(QStringLiteral("usb connected"));
            if (onConnected)
                onConnected();
        }
    }

    KavroLANClientController& m_client;
    QTcpServer m_server;
};

void reportSync(const KavroLANClientController& client)
{
    say(QStringLiteral("status ") + client.lastStatus());
    if (client.lastError())
        say(QStringLiteral("error ") + *client.lastError());
}

bool syncSucceeded(const KavroLANClientController& client)
{
    const QString& status = client.lastStatus();
    return status.startsWith(u"Device library synced") || status.startsWith(u"Metadata synced") || status.startsWith(u"Synced");
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kavro.perf.info=true"));
    const Options options{QCoreApplication::arguments().mid(1)};
    const QString stateDir = options.value(QStringLiteral("--state"));
    static const QStringList commands{u"browse"_qs, u"pair"_qs, u"sync"_qs, u"unpair"_qs, u"status"_qs, u"usb-listen"_qs};
    QString command;
    for (const QString& arg : options.args)
        if (commands.contains(arg)) {
            command = arg;
            break;
        }
    if (stateDir.isEmpty() || command.isEmpty() || !QDir().mkpath(stateDir))
        return usage();
    const QDir state(stateDir);

    QSettingsStore settings(state.filePath(QStringLiteral("settings.ini")));
    KavroLANClientEnvironment environment;
    environment.settings = &settings;
    // A hub given by address stands for one announced under its name.
    if (const auto endpoint = LANHubEndpoint::fromText(options.value(QStringLiteral("--endpoint")))) {
        QString name = options.value(QStringLiteral("--hub"));
        if (name.isEmpty() && options.has(QStringLiteral("--qr")))
            if (const auto parsed = KavroLANPairingQR::parse(options.value(QStringLiteral("--qr"))))
                name = parsed->hubName.value_or(QString());
        if (name.isEmpty())
            name = settings.stringValue(QStringLiteral("kavro.lan.pairedHub")).value_or(endpoint->text());
        environment.makeBrowser = [result = HubBrowseResult{name, *endpoint}] {
            return std::make_unique<FixedHubBrowser>(QList<HubBrowseResult>{result});
        };
    } else if (options.has(QStringLiteral("--endpoint"))) {
        std::fprintf(stderr, "--endpoint wants HOST:PORT\n");
        return 2;
    }
    const QString deviceName = options.value(QStringLiteral("--device-name"));
    KavroLANClientController client(std::nullopt, deviceName.isEmpty() ? QStringLiteral("Check Phone") : deviceName,
                                    QStringLiteral("Linux"), environment);

    std::shared_ptr<LibraryDatabase> database;
    try {
        database = LibraryDatabase::open(state.filePath(QStringLiteral("library.sqlite")));
        client.attach(std::make_shared<MusicIndexChangeLog>(database), database,
                      DeviceLibraryMediaStore::underApplicationSupport(state.absolutePath(), true));
    } catch (const std::exception& error) {
        // A volume with no room left fails in the database's words ("disk I/O error"): say what it is.
        const std::optional<qint64> free = DeviceLibraryStoragePolicy::volumeFreeBytes(state.absolutePath());
        say(QStringLiteral("error ")
            + (free && *free < 1024 * 1024 ? QStringLiteral("This phone’s storage is full, so its library can’t be opened. Free some space, then sync again.")
                                           : QStringLiteral("The phone’s library can’t be opened: ") + QString::fromUtf8(error.what())));
        return 1;
    }

    int exitCode = 0;
    const auto quit = [&](int code) {
        exitCode = code;
        settings.sync();
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    };

    std::unique_ptr<TunnelListener> tunnel;
    std::unique_ptr<StdinCommandLines> stdinCommands;
    try {
        if (command == u"browse") {
            const double seconds = options.has(QStringLiteral("--seconds")) ? options.value(QStringLiteral("--seconds")).toDouble() : 10;
            client.waitForDiscoveredHub(std::nullopt, seconds, [&] {
                // A moment more for the other announcements of the same burst.
                QTimer::singleShot(500, &app, [&] {
                    for (const QString& name : client.discoveredHubs())
                        say(QStringLiteral("hub %1 %2").arg(name, client.endpointOf(name) ? client.endpointOf(name)->text() : QString()));
                    if (client.lastError())
                        say(QStringLiteral("error ") + *client.lastError());
                    quit(client.discoveredHubs().isEmpty() ? 1 : 0);
                });
            });
        } else if (command == u"pair") {
            const auto finished = [&] {
                if (client.isPaired() && !client.lastError()) {
                    say(QStringLiteral("paired ") + client.pairedHubName().value_or(QString()));
                    quit(0);
                } else {
                    say(QStringLiteral("error ") + client.lastError().value_or(client.lastStatus()));
                    quit(1);
                }
            };
            const QString hub = options.value(QStringLiteral("--hub"));
            if (options.has(QStringLiteral("--qr")))
                client.pairFromQRPayload(options.value(QStringLiteral("--qr")), finished);
            else if (!hub.isEmpty())
                client.pair(options.value(QStringLiteral("--code")), hub, finished);
            else // as a pairing screen does: look for hubs first, then pair with the first one seen
                client.waitForDiscoveredHub(std::nullopt, 10, [&, finished] {
                    client.pair(options.value(QStringLiteral("--code")), std::nullopt, finished);
                });
        } else if (command == u"sync") {
            if (options.has(QStringLiteral("--follow")))
                QObject::connect(&client, &KavroLANClientController::lastStatusChanged, [&] {
                    if (client.isSyncing())
                        say(QStringLiteral("progress ") + client.lastStatus());
                });
            const auto run = [&] {
                client.syncNow([&] {
                    reportSync(client);
                    quit(syncSucceeded(client) ? 0 : 1);
                });
            };
            if (options.has(QStringLiteral("--usb"))) {
                const QString port = options.value(QStringLiteral("--port"));
                tunnel = std::make_unique<TunnelListener>(client, port.isEmpty() ? KavroUSBTunnel::port : quint16(port.toUInt()));
                tunnel->onConnected = [&] { QTimer::singleShot(0, &app, run); };
            } else {
                run();
            }
        } else if (command == u"unpair") {
            client.unpair(options.has(QStringLiteral("--clear")));
            say(QStringLiteral("status ") + client.lastStatus());
            quit(0);
        } else if (command == u"status") {
            say(QStringLiteral("paired ") + (client.isPaired() ? u"yes"_qs : u"no"_qs));
            say(QStringLiteral("hub ") + client.pairedHubName().value_or(QString()));
            say(QStringLiteral("device ") + client.deviceId());
            say(QStringLiteral("cursor %1").arg(client.peerCursor().changeId));
            say(QStringLiteral("tracks ") + countOf(database, QStringLiteral("SELECT count(*) FROM tracks")));
            say(QStringLiteral("audio %1").arg(DeviceLibraryMediaStore::underApplicationSupport(state.absolutePath(), false).audioFileCount()));
            quit(0);
        } else if (command == u"usb-listen") {
            // PORT 0: any free port (said in "listening N"); none: the tunnel's own.
            const QString portText = options.args.value(options.args.indexOf(u"usb-listen"_qs) + 1);
            const bool given = !portText.isEmpty() && portText.front().isDigit();
            tunnel = std::make_unique<TunnelListener>(client, given ? quint16(portText.toUInt()) : KavroUSBTunnel::port);
            stdinCommands = std::make_unique<StdinCommandLines>([&](const QString& line) {
                if (line == u"sync") {
                    client.syncNow([&] {
                        reportSync(client);
                        say(QStringLiteral("tunnel requests %1").arg(client.usbDuplex() ? client.usbDuplex()->completedCount() : 0));
                    });
                } else if (line == u"quit") {
                    return false;
                }
                return true;
            });
        }
    } catch (const std::exception& error) {
        say(QStringLiteral("error ") + QString::fromUtf8(error.what()));
        return 1;
    }
    const int appCode = app.exec();
    settings.sync();
    return exitCode ? exitCode : appCode;
}
