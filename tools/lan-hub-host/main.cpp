// kavro-lan-hub-host: the real sync hub over a library of its own, for tools/check-lan-hub.sh. Every
// file of MUSIC_DIR becomes a track (its name the title; a file in a subfolder is on the album of
// the folder's name, else on "Check Album"; a folder named "YYYY - TITLE" is the album TITLE of
// that year; started again over the same library, the rows it made stay and new files join; a
// music folder whose disk doesn't answer holds the start 5 s at most, then the files listed by
// then join and the rows made before stay, as stderr says, and quit still ends it at once); the
// hub listens on 127.0.0.1 (or every address) and reports on standard output, one line each:
//   port N             the listener is ready on port N
//   code NNNNNN        a pairing code is on show
//   qr PATH            its QR code was written to PATH as a PNG (with --qr-png PATH)
//   name TEXT          the announced name (another after a name collision)
//   usb N              tunnels served
//   answered ok|failed a request was answered
//   error TEXT         the hub's last error changed
//   resolved ID...     the track ids the device's assignments resolve to, ascending
// Commands on standard input, one a line: code | assign DEVICE_ID TRACK_ID... |
// assign-album DEVICE_ID TITLE | resolved DEVICE_ID | forget DEVICE_ID | tracks | start | stop | quit.
// Usage: kavro-lan-hub-host --library DIR --music DIR [--name NAME] [--keyring] [--avahi]
//                            [--usbmux PATH] [--deadline-ms N] [--any-address] [--qr-png PATH]
// Without --keyring the secrets stay in memory; without --avahi nothing is announced.
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Sync/AvahiHubAdvertiser.h"
#include "LibraryCore/Sync/DeviceLibraryStore.h"
#include "LibraryCore/Sync/KavroLANHubController.h"
#include "LibraryCore/Sync/KavroLANPairingQR.h"
#include "LibraryCore/Sync/LibsecretSecretStore.h"
#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "StdinCommandLines.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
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

// The files of the music folder, sorted; a disk that gives no next name within waitMs leaves those
// listed by then, and says so. The wait counts from the listing's last sign of progress, not from
// the spawn: on busy cores the listing process itself may take longer than waitMs to start. The listing runs in a process of its own (this program
// with --list-music-files): a thread stuck on a disk that never answers would hold this process's
// exit, and with it the port and the checks waiting for it, until the disk came back.
struct Listing {
    QStringList files;
    bool whole = false;
};

// --list-music-files DIR: an empty entry once started, then the files, each path ended by a NUL and
// sent at once, so the waiting side sees progress as it happens.
int printMusicFiles(const QString& musicDir)
{
    if (std::fwrite("", 1, 1, stdout) != 1 || std::fflush(stdout) != 0)
        return 1;
    for (QDirIterator it(musicDir, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QByteArray path = it.next().toUtf8();
        if (std::fwrite(path.constData(), 1, size_t(path.size() + 1), stdout) != size_t(path.size() + 1) || std::fflush(stdout) != 0)
            return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

Listing listMusic(const QString& musicDir, int waitMs)
{
    Listing listing;
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return listing;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    // Not the commands on stdin: a listing left to its disk holds no reader of them.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const QByteArray program = QCoreApplication::applicationFilePath().toLocal8Bit();
    const QByteArray dir = musicDir.toLocal8Bit();
    char option[] = "--list-music-files";
    char* const argv[] = {const_cast<char*>(program.constData()), option, const_cast<char*>(dir.constData()), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        return listing;
    }
    QByteArray bytes;
    bool ended = false;
    // Starting a process is not the disk's answer: it gets a minute before waitMs applies.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(waitMs, 60000));
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd ready{pipeEnds[0], POLLIN, 0};
        if (::poll(&ready, 1, int(left)) <= 0)
            continue;
        char buffer[65536];
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ended = got == 0;
            break;
        }
        bytes.append(buffer, got);
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    }
    ::close(pipeEnds[0]);
    int status = 0;
    // A listing still stuck on the disk is left to it: it ends when the disk answers (or never),
    // holding nothing of ours.
    listing.whole = ended && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    for (qsizetype from = 0, end; (end = bytes.indexOf('\0', from)) >= 0; from = end + 1)
        if (end > from)
            listing.files.append(QString::fromUtf8(bytes.constData() + from, end - from));
    listing.files.sort();
    return listing;
}

QList<qint64> addTracks(const std::shared_ptr<LibraryDatabase>& database, const QString& musicDir, const Listing& listing)
{
    QList<qint64> ids;
    database->dbWriter->write([&](Connection& db) {
        // Started again over the same library: its folder and tracks stay as they are, new files join.
        // The folder is known by its clean path, as the tracks' are ("DIR/" and "DIR/." name DIR).
        const QString folderPath = QDir::cleanPath(QFileInfo(musicDir).absoluteFilePath());
        const std::optional<qint64> folder = [&]() -> std::optional<qint64> {
            std::optional<qint64> known;
            db.fetchAll(QStringLiteral("SELECT id, path_prefix FROM library_folders"), [&](const Statement& row) {
                if (!known && QDir::cleanPath(row.text(1)) == folderPath)
                    known = row.columnInt64(0);
            });
            // A new folder's token reads the folder itself: not while its disk doesn't answer.
            if (known || !listing.whole)
                return known;
            db.run(QStringLiteral("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                                  " VALUES (?, ?, 'Music', 0, 1)"),
                   folderPath, FolderAccessToken::create(folderPath).encoded());
            return db.lastInsertRowId();
        }();
        if (!folder)
            return;
        // A listing cut short by a disk that doesn't answer keeps the rows made before, listed or not.
        if (!listing.whole)
            db.fetchAll(QStringLiteral("SELECT id FROM tracks WHERE library_folder_id = ? ORDER BY path"), *folder,
                        [&](const Statement& row) { ids.append(row.columnInt64(0)); });
        for (const QString& path : listing.files) {
            const QFileInfo file(path);
            if (const std::optional<qint64> known =
                    db.fetchOneInt64(QStringLiteral("SELECT id FROM tracks WHERE path = ?"), file.absoluteFilePath())) {
                if (listing.whole)
                    ids.append(*known);
                continue;
            }
            TrackRecord record;
            record.path = file.absoluteFilePath();
            record.title = file.completeBaseName();
            record.artist = QStringLiteral("Check Artist");
            record.album = file.absolutePath() == QDir(musicDir).absolutePath() ? QStringLiteral("Check Album") : file.dir().dirName();
            static const QRegularExpression dated(QStringLiteral("^(\\d{4}) - (.+)$"));
            if (const QRegularExpressionMatch match = dated.match(record.album); match.hasMatch()) {
                record.year = match.captured(1).toInt();
                record.album = match.captured(2);
            }
            record.durationSeconds = 60;
            record.libraryFolderId = *folder;
            record.insert(db);
            ids.append(*record.id);
        }
        // The browse index as indexing leaves it, so albums resolve to their tracks.
        LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
        LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
    });
    return ids;
}

// The offer's QR code with the quiet zone a reader wants around it.
bool writeQRCode(const KavroLANPairingOffer& offer, const QString& path)
{
    const std::optional<QImage> code = KavroLANPairingQR::image(offer, 300);
    if (!code)
        return false;
    const int margin = code->width() / 8;
    QImage framed(code->width() + 2 * margin, code->height() + 2 * margin, QImage::Format_Grayscale8);
    framed.fill(255);
    QPainter(&framed).drawImage(margin, margin, *code);
    return framed.save(path, "PNG");
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--list-music-files") == 0)
        return printMusicFiles(QString::fromLocal8Bit(argv[2]));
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
    std::shared_ptr<LibraryDatabase> database;
    QList<qint64> tracks;
    try {
        database = LibraryDatabase::open(QDir(libraryDir).filePath(QStringLiteral("library.sqlite")));
        if (database->setAsideWal)
            std::fprintf(stderr, "kavro-lan-hub-host: %s\n",
                         qPrintable(LibraryDatabase::setAsideWalSentence(*database->setAsideWal, database->setAsideWalWhy)));
        // A music folder on a disk that doesn't answer holds the start no longer than this.
        const Listing listing = listMusic(musicDir, 5000);
        if (!listing.whole)
            std::fprintf(stderr, "kavro-lan-hub-host: a disk under the music folder %s doesn't answer: the hub starts with the tracks "
                                 "it had and the %lld files listed in time; the rest join at a later start.\n",
                         qPrintable(musicDir), qlonglong(listing.files.size()));
        tracks = addTracks(database, musicDir, listing);
        // The pass the window runs once it shows the library, so the hub's close leaves a clean-close mark.
        if (const auto cleared = database->clearLateValues())
            std::fprintf(stderr, "kavro-lan-hub-host: cleared %d %s of the wrong kind; the file as it was is kept as %s\n",
                         cleared->clearedValues, cleared->clearedValues == 1 ? "value" : "values", qPrintable(cleared->backupPath));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kavro-lan-hub-host: the library could not be opened: %s\n", qPrintable(LibraryErrorDescription::userMessage(error)));
        return 1;
    }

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
    const QString qrPath = option(QStringLiteral("--qr-png"));
    QObject::connect(&hub, &KavroLANHubController::expectedPairingCodeChanged, [&] {
        if (!hub.expectedPairingCode())
            return;
        if (!qrPath.isEmpty() && hub.pairingOffer() && writeQRCode(*hub.pairingOffer(), qrPath))
            say(QStringLiteral("qr ") + qrPath);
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
                say(QStringLiteral("assign failed ") + LibraryErrorDescription::userMessage(error));
            }
        } else if (command == u"assign-album" && words.size() >= 3) {
            try {
                const QString title = QStringList(words.mid(2)).join(u' ');
                DeviceLibraryStore(database).assignAlbum(words.at(1), title.toLower(), QStringLiteral("Check Artist"), title);
                say(QStringLiteral("assigned"));
            } catch (const std::exception& error) {
                say(QStringLiteral("assign failed ") + LibraryErrorDescription::userMessage(error));
            }
        } else if (command == u"resolved" && words.size() == 2) {
            QList<qint64> ids = DeviceLibraryStore(database).resolvedTrackIds(words.at(1)).values();
            std::sort(ids.begin(), ids.end());
            QStringList texts;
            for (qint64 id : ids)
                texts.append(QString::number(id));
            say(QStringLiteral("resolved ") + texts.join(u' '));
        } else if (command == u"forget" && words.size() == 2) {
            // As the window's Forget does: the device and its secret go, then the hub reads its list again.
            hub.deviceStore()->revoke(words.at(1));
            hub.reloadPairedDevices([] { say(QStringLiteral("forgotten")); });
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
