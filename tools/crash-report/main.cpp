// crash-report-probe: runs the export flow's exporter on the library of the regular flavour (under
// XDG_DATA_HOME), as the app would after the user confirmed the save dialog. Before it exports, it
// records what a session leaves behind: a folder breadcrumb, an album expansion, a failed item in
// the persistent log, a log message naming the folder's path, a song whose file went missing (the
// failure card and its breadcrumb) and a metadata audit line quoting its tags.
// Usage: crash-report-probe OUT [--full-paths]   prints "zip PATH" or "folder PATH"; 1 on failure
//        crash-report-probe --crash DIR          installs the fatal-signal handler into DIR and crashes
#include <csignal>
#include <cstdio>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUuid>

#include "KavroApp/Diagnostics/CrashReportExporter.h"
#include "KavroApp/Diagnostics/FatalSignalHandler.h"
#include "KavroApp/Diagnostics/RecentLogBuffer.h"
#include "KavroApp/Model/CrashDiagnostics.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "Playback/Audio/AudioDeviceCatalogue.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackEngine.h"

Q_LOGGING_CATEGORY(lcProbe, "kavro.probe")
Q_LOGGING_CATEGORY(lcMetadataAuditProbe, "kavro.metadataAudit")

int main(int argc, char* argv[])
{
    using namespace kavro;
    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() == 2 && args.first() == u"--crash") {
        if (!FatalSignalHandler::install(args.at(1), QStringLiteral("probe")))
            return 1;
        std::raise(SIGSEGV);
        return 0;
    }
    const bool fullPaths = args.removeAll(QStringLiteral("--full-paths")) > 0;
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: crash-report-probe OUT [--full-paths] | --crash DIR\n");
        return 2;
    }
    KavroAppStorage::setApplicationIdentifier(QString::fromUtf16(KavroAppStorage::regularBundleIdentifier));
    RecentLogBuffer::install();
    CrashDiagnostics::shared().startSession(QStringLiteral("probe"));

    LibraryModel library;
    library.bootstrapCore();
    if (!library.repository()) {
        std::fprintf(stderr, "the library did not open: %s\n", qPrintable(library.lastError().value_or(QString())));
        return 1;
    }
    library.setLibraryFolders(library.repository()->allLibraryFolders());
    OfflineOutput output;
    InMemorySettingsStore settings;
    FakeAudioDeviceCatalogue devices;
    PlaybackEngine playback(output, Scheduler::main(), settings, devices);

    for (const LibraryFolderRoot& folder : library.libraryFolders()) {
        const QString name = QFileInfo(folder.pathPrefix).fileName();
        CrashDiagnostics::shared().recordBreadcrumb(QStringLiteral("library.indexingStarted"),
                                                    {{QStringLiteral("libraryFolderId"), QString::number(folder.id)},
                                                     {QStringLiteral("lastPathComponent"), name}});
        CrashDiagnostics::shared().recordBreadcrumb(QStringLiteral("navigation.expandAlbum"),
                                                    {{QStringLiteral("artist"), name}, {QStringLiteral("album"), name}});
        CrashDiagnostics::shared().appendPersistentLog(QStringLiteral("playback.itemFailed trackId=1 file=") + name
                                                       + QStringLiteral(".flac message=cannot open ") + folder.pathPrefix);
        qCInfo(lcProbe).noquote() << QStringLiteral("indexed folder") << folder.pathPrefix << QStringLiteral("of") << QDir::homePath();
    }
    // A song whose file went missing, as the player tells it, and the metadata audit's finding line
    // that quotes its tags.
    if (const QList<Track> tracks = library.repository()->allTracksSortedByTitle(); !tracks.isEmpty()) {
        const Track& track = tracks.first();
        const QString message = QStringLiteral("Couldn’t play \"%1\": the file \"%2\" is missing.").arg(track.title, track.path);
        library.setPlaybackFailure(PlaybackFailurePresentation{QUuid::createUuid(), track, message, false, false});
        CrashDiagnostics::shared().recordBreadcrumb(QStringLiteral("playback.itemFailed"),
                                                    {{QStringLiteral("trackId"), QString::number(track.id)},
                                                     {QStringLiteral("message"), message}});
        qCInfo(lcProbe).noquote() << message;
        qCInfo(lcMetadataAuditProbe).noquote() << QStringLiteral("[titleCase] %1 — %2 / %3").arg(track.title, track.artist, track.album);
    }
    CrashDiagnostics::shared().flushBreadcrumbs();

    CrashReportExportOptions options;
    options.includeFullPaths = fullPaths;
    try {
        const CrashReportExportResult result = CrashReportExporter::exportReport(args.first(), library, playback, options);
        std::printf("%s %s\n", result.kind == CrashReportExportResult::Kind::zip ? "zip" : "folder", qPrintable(result.path));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
