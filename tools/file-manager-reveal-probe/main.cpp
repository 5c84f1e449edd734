// Drives the playback-failure overlay's "reveal in the file manager" for tools/check-file-manager-reveal.sh.
//   kavro-reveal-probe --file-manager   stands in for the desktop's file manager on the session bus
//                                       (org.freedesktop.FileManager1) and prints "ShowItems URI" per call
//   kavro-reveal-probe DIR              plays an unreadable file from DIR through the engine, waits for
//                                       the model's failure overlay, reveals the failed file and prints
//                                       "failed URI"; a folder opened as the fallback prints "openUrl URL"
//   kavro-reveal-probe --track-menu DIR chooses "Show in File Manager" in the track menu of a file in DIR
//   kavro-reveal-probe --album-menu DIR chooses it in the album menu of an album kept in DIR/Record/CD1
//                                       and DIR/Record/CD2; an error the model shows prints "error TEXT"
//   kavro-reveal-probe --album-menu-as-is DIR
//                                       the same with the desktop's own way of opening a folder (no
//                                       stand-in records it): where there is none, the error says so
#include "KavroApp/Browse/AlbumContextMenu.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/TrackList/TrackContextMenu.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <cstdio>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

class FileManagerStandIn final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        for (const QString& uri : uris)
            say(QStringLiteral("ShowItems ") + uri);
    }
};

class OpenUrlRecorder final : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void open(const QUrl& url) { say(QStringLiteral("openUrl ") + url.toString(QUrl::FullyEncoded)); }
};

int standInFileManager()
{
    FileManagerStandIn standIn;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &standIn, QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.freedesktop.FileManager1"))) {
        say(QStringLiteral("cannot register: ") + bus.lastError().message());
        return 1;
    }
    say(QStringLiteral("ready"));
    return QCoreApplication::exec();
}

int revealFailedFile(const QString& dir)
{
    using namespace kavro;
    QTemporaryDir dataRoot;
    KavroAppStorage::setDataRootOverride(dataRoot.path());
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);

    const QString path = QDir(dir).filePath(QStringLiteral("not music.flac"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("These are my notes, not music.\n") < 0)
        return 1;
    file.close();

    OpenUrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");

    OfflineOutput output;
    FakeAudioDeviceCatalogue devices;
    PlaybackEngine engine(output, Scheduler::main(), settings, devices);
    LibraryModel model;
    model.bindPlayback(engine);
    Track track;
    track.id = 1;
    track.path = path;
    track.title = QStringLiteral("Notes");
    QObject::connect(&model, &LibraryModel::playbackFailureChanged, &model, [&model] {
        if (!model.playbackFailure())
            return;
        say(QStringLiteral("failed ") + QUrl::fromLocalFile(model.playbackFailure()->failedTrack->path).toString(QUrl::FullyEncoded));
        model.revealPlaybackFailureInFinder();
        // The file manager answers at once; a missing one is reported by the bus at once too.
        QTimer::singleShot(1500, qApp, &QCoreApplication::quit);
    });
    engine.playAlbumTracks({track}, 0, true);
    QTimer::singleShot(20000, qApp, [] {
        say(QStringLiteral("no failure reported"));
        QCoreApplication::exit(1);
    });
    const int status = QCoreApplication::exec();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    SettingsStore::setStandard(nullptr);
    return status;
}

int revealFromTrackMenu(const QString& dir)
{
    using namespace kavro;
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    const QString path = QDir(dir).filePath(QStringLiteral("some song.flac"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.close();
    OpenUrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    int status = 1;
    {
        LibraryModel model;
        TrackContextMenu::Inputs inputs;
        inputs.track.id = 1;
        inputs.track.path = path;
        const QList<TrackListMenuItem> items = TrackContextMenu::items(model, nullptr, inputs);
        if (const TrackListMenuItem* reveal = TrackListMenuItem::find(items, {QStringLiteral("Show in File Manager")})) {
            say(QStringLiteral("revealing ") + QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
            reveal->action();
            QTimer::singleShot(1500, qApp, &QCoreApplication::quit);
            status = QCoreApplication::exec();
        }
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    SettingsStore::setStandard(nullptr);
    return status;
}

int revealFromAlbumMenu(const QString& dir, bool recordOpenUrl)
{
    using namespace kavro;
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    QList<Track> tracks;
    for (const QString& disc : {QStringLiteral("CD1"), QStringLiteral("CD2")}) {
        const QString folder = QDir(dir).filePath(QStringLiteral("Record/") + disc);
        QFile file(QDir(folder).filePath(QStringLiteral("01 song.flac")));
        if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly))
            return 1;
        file.close();
        Track track;
        track.id = tracks.size() + 1;
        track.path = file.fileName();
        tracks << track;
    }
    OpenUrlRecorder recorder;
    if (recordOpenUrl)
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    int status = 1;
    {
        LibraryModel model;
        QObject::connect(&model, &LibraryModel::lastErrorChanged, &model, [&model] {
            if (model.lastError()) {
                say(QStringLiteral("error ") + *model.lastError());
                QCoreApplication::quit();
            }
        });
        AlbumSummary album;
        album.artist = QStringLiteral("Band");
        album.album = QStringLiteral("Record");
        const QList<TrackListMenuItem> items = AlbumContextMenu::items(model, nullptr, {album, tracks});
        if (const TrackListMenuItem* reveal = TrackListMenuItem::find(items, {QStringLiteral("Show in File Manager")})) {
            reveal->action();
            // Without a stand-in the outcome is the error, which ends the run as soon as it shows.
            QTimer::singleShot(recordOpenUrl ? 1500 : 30000, qApp, &QCoreApplication::quit);
            status = QCoreApplication::exec();
        }
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    SettingsStore::setStandard(nullptr);
    return status;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == QStringLiteral("--file-manager"))
        return standInFileManager();
    if (arguments.size() == 3 && arguments.value(1) == QStringLiteral("--track-menu"))
        return revealFromTrackMenu(arguments.at(2));
    if (arguments.size() == 3 && arguments.value(1) == QStringLiteral("--album-menu"))
        return revealFromAlbumMenu(arguments.at(2), true);
    if (arguments.size() == 3 && arguments.value(1) == QStringLiteral("--album-menu-as-is"))
        return revealFromAlbumMenu(arguments.at(2), false);
    if (arguments.size() == 2)
        return revealFailedFile(arguments.at(1));
    say(QStringLiteral("usage: kavro-reveal-probe --file-manager | --track-menu DIR | --album-menu[-as-is] DIR | DIR"));
    return 2;
}

#include "main.moc"
