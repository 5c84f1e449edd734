/*
 * Gathers crash reports, app and library state, breadcrumbs and logs into a private staging folder
 * and turns that into one zip, or a plain folder if zipping fails. exportReport drives it: it sets
 * up the redactor, writes the crash reports first because later documents list them, then the two
 * JSON files, the log and the README, and packs the result. Collected text passes through the
 * redactor before it reaches the disk. Failures travel as CrashReportExportError, and the staging
 * folder is removed on every way out of exportReport. Most inputs come through CrashReportSources,
 * so a caller can replace the clock, folders and logs.
 */
#include "KavroApp/Diagnostics/CrashReportExporter.h"

#include "KavroApp/Model/SupportHooks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <zip.h>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QStringDecoder>
#include <QSysInfo>
#include <QUuid>

#include "KavroApp/Diagnostics/RecentLogBuffer.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Repository/LibraryHealthReport.h"
#include "LibraryCore/Support/Clock.h"
#include "LibraryCore/Support/FileReplacement.h"
#include "LibraryCore/Support/JsonWriter.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/KavroSupportLog.h"
#include "LibraryCore/Support/StorageError.h"
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

namespace {

using Kind = CrashReportExportError::Kind;

// Times are turned into UTC and cut to whole seconds: 14:30:05.250 in a zone two hours ahead is
// written as 12:30:05Z, after its date.
QString isoDate(const QDateTime& date) { return date.toUTC().toString(Qt::ISODate); }

// JSON has no form for infinities or NaN: such a time is written as null instead of failing the export.
QJsonValue finiteOrNull(double value) { return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null); }

bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

// Writes the text exactly as given, so callers redact first. The error names only the file, not
// the staging path.
void writeText(const QString& path, const QString& text)
{
    if (!replaceFileContents(path, text.toUtf8()))
        throw CrashReportExportError(Kind::write, QStringLiteral("Kavro could not write “%1” for the crash report.").arg(QFileInfo(path).fileName()));
}

// Walks arrays and objects recursively and redacts each string it finds; numbers, booleans and
// nulls come back unchanged. Object keys are not touched, so no private text may be used as a key.
QJsonValue redactedValue(const QJsonValue& value, const CrashReportRedactor& redactor)
{
    if (value.isString())
        return redactor.redact(value.toString());
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue& item : value.toArray())
            array.append(redactedValue(item, redactor));
        return array;
    }
    if (value.isObject()) {
        // A copy, so the caller's document keeps its unredacted values.
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = redactedValue(it.value(), redactor);
        return object;
    }
    return value;
}

QJsonObject markerJson(const CrashSessionMarker& marker)
{
    QJsonObject object{{QStringLiteral("sessionId"), marker.sessionId},
                       {QStringLiteral("appVersion"), marker.appVersion},
                       {QStringLiteral("launchedAt"), isoDate(marker.launchedAt)},
                       {QStringLiteral("cleanShutdown"), marker.cleanShutdown}};
    // Left out when there is no such time, so a reader tells a missing time by the missing key,
    // not by an empty string.
    if (marker.cleanShutdownAt)
        object.insert(QStringLiteral("cleanShutdownAt"), isoDate(*marker.cleanShutdownAt));
    return object;
}

QString quoted(const QString& text) { return u'"' + text + u'"'; }

// The drill as one line: the case name, then its values in parentheses; titles are names.
QString drillText(const LibraryNavigation::DrillRoute& route, const CrashReportRedactor& redactor)
{
    using R = LibraryNavigation::DrillRoute;
    // Redacts first and quotes afterwards, so the quotes always surround whatever the redactor
    // returned.
    const auto title = [&](const QString& text) { return quoted(redactor.redactTitle(text)); };
    if (const auto* artist = route.as<R::Artist>())
        return QStringLiteral("artist(%1)").arg(title(artist->name));
    // Only the numeric id is written here, with no name that would need redacting.
    if (const auto* browse = route.as<R::BrowseArtist>())
        return QStringLiteral("browseArtist(%1)").arg(browse->browseArtistId);
    // Both titles go into one arg call, which fills the places in a single pass: a “%2” inside the
    // artist's name is not taken for the album's place.
    if (const auto* album = route.as<R::Album>())
        return QStringLiteral("album(artist: %1, album: %2)").arg(title(album->artist), title(album->album));
    if (const auto* genre = route.as<R::Genre>())
        return QStringLiteral("genre(%1)").arg(title(genre->name));
    if (const auto* composer = route.as<R::Composer>())
        return QStringLiteral("composer(%1)").arg(title(composer->name));
    if (const auto* playlist = route.as<R::PlaylistDetail>()) {
        const Playlist& p = playlist->playlist;
        return QStringLiteral("playlist(Playlist(id: %1, name: %2, createdAt: %3, sortOrder: %4, kind: %5, isLive: %6))")
            .arg(p.id)
            .arg(title(p.name), isoDate(p.createdAt))
            .arg(p.sortOrder)
            .arg(p.kind == PlaylistKind::manual ? QStringLiteral("manual") : QStringLiteral("smart"),
                 p.isLive ? QStringLiteral("true") : QStringLiteral("false"));
    }
    // Any route not matched above ends here, so a new kind of route needs its own branch before
    // this line or it is reported under this name.
    return QStringLiteral("smartPlaylistComposer");
}

CrashReportLibraryHealth libraryHealth(const CrashReportSources& sources)
{
    // Without an inspector the report still gets a health entry: the default values and a sentence
    // saying that the check is not available.
    if (sources.inspectLibraryHealth)
        return sources.inspectLibraryHealth();
    CrashReportLibraryHealth health;
    health.userSummary = QStringLiteral("The library health check is not available in this build.");
    return health;
}

void copyFolder(const QString& from, const QString& to)
{
    // mkdir, unlike mkpath, fails if the folder exists or its parent is missing, so the copy never
    // mixes with files that were there before.
    if (!QDir().mkdir(to))
        throw CrashReportExportError(Kind::fallbackFolder, QStringLiteral("Kavro could not create the folder “%1”.").arg(to));
    // Includes hidden entries and goes through subfolders; the iterator gives a folder before what
    // is in it, so each target folder exists by the time its files are copied.
    QDirIterator entries(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        // Keeps the layout below the root: with from “/tmp/S” and to “/home/R”, the entry
        // “/tmp/S/crash-reports/a” goes to “/home/R/crash-reports/a”.
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(entry.filePath()));
        const bool copied = entry.isDir() ? QDir().mkpath(target) : QFile::copy(entry.filePath(), target);
        if (!copied) {
            QDir(to).removeRecursively(); // made by this export a moment ago
            throw CrashReportExportError(Kind::fallbackFolder, QStringLiteral("Kavro could not copy the crash report into “%1”.").arg(to));
        }
    }
}

// Deletes the folder with all its contents when the scope ends, by return or by exception. The
// path must be a folder the export made itself and must not be empty, since QDir takes an empty
// path as the current directory.
struct RemoveOnExit {
    QString path;
    ~RemoveOnExit() { QDir(path).removeRecursively(); }
};

} // namespace

// The pointers go to shared objects the sources do not own. No progress callback is set; the
// caller adds one if it wants to follow the steps.
CrashReportSources CrashReportSources::standard()
{
    CrashReportSources sources;
    sources.diagnostics = &CrashDiagnostics::shared();
    sources.crashReportsDirectory = CrashReportExporter::crashReportsDirectory(*sources.diagnostics);
    sources.log = &RecentLogBuffer::shared();
    sources.clock = &Clock::system();
    sources.temporaryDirectory = QDir::tempPath();
    // Read-only and never throwing, so a damaged library still gets its state into the report.
    sources.inspectLibraryHealth = [] {
        const LibraryHealthReport report = LibraryHealthDiagnostics::inspectApplicationSupportDatabase();
        CrashReportLibraryHealth health;
        health.status = toText(report.overallStatus());
        health.visibleTrackCount = report.visibleTrackCount;
        health.missingBrowseForeignKeyCount = report.missingBrowseForeignKeyCount;
        health.missingRequiredMigrations = report.missingRequiredMigrations;
        health.userSummary = report.userSummary();
        return health;
    };
    return sources;
}

// ---- runtime-state.json ----

CrashReportPlaybackState CrashReportPlaybackState::read(const LibraryModel& library, const PlaybackEngine& playback,
                                                        const CrashReportRedactor& redactor)
{
    CrashReportPlaybackState state;
    state.hasCurrentTrack = playback.currentTrack().has_value();
    state.isPlaying = playback.isPlaying();
    // Track id and queue index are filled in only with a current track; otherwise they stay absent
    // and toJson leaves their keys out.
    if (state.hasCurrentTrack) {
        state.currentTrackId = playback.currentTrack()->id;
        if (const auto index = playback.currentQueueIndex())
            state.currentQueueIndex = *index;
    }
    state.queueCount = playback.queue().size();
    state.currentTimeSeconds = playback.currentTimeSeconds();
    state.durationSeconds = playback.durationSeconds();
    state.shuffleEnabled = playback.shuffleEnabled();
    state.repeatMode = toText(playback.repeatMode());
    state.parametricEQActive = playback.isParametricEQRoutingActive();
    if (const auto& failure = library.playbackFailure()) {
        state.playbackFailureActive = true;
        if (failure->failedTrack)
            state.playbackFailureTrackId = failure->failedTrack->id;
        // The message is free text that may name a file, so it is redacted here; the failed track
        // itself is reported by id alone.
        state.playbackFailureMessage = redactor.redact(failure->message);
        state.playbackFailureAutoSkipped = failure->autoSkippedToNext;
    }
    return state;
}

QJsonObject CrashReportPlaybackState::toJson() const
{
    // These keys are written in every report. A position or duration that is infinite or not a
    // number becomes null, while the optional values below are left out altogether when absent.
    QJsonObject object{{QStringLiteral("hasCurrentTrack"), hasCurrentTrack},
                       {QStringLiteral("isPlaying"), isPlaying},
                       {QStringLiteral("queueCount"), queueCount},
                       {QStringLiteral("currentTimeSeconds"), finiteOrNull(currentTimeSeconds)},
                       {QStringLiteral("durationSeconds"), finiteOrNull(durationSeconds)},
                       {QStringLiteral("shuffleEnabled"), shuffleEnabled},
                       {QStringLiteral("repeatMode"), repeatMode},
                       {QStringLiteral("parametricEQActive"), parametricEQActive},
                       {QStringLiteral("playbackFailureActive"), playbackFailureActive}};
    if (currentTrackId)
        object.insert(QStringLiteral("currentTrackId"), *currentTrackId);
    if (currentQueueIndex)
        object.insert(QStringLiteral("currentQueueIndex"), *currentQueueIndex);
    if (playbackFailureTrackId)
        object.insert(QStringLiteral("playbackFailureTrackId"), *playbackFailureTrackId);
    if (playbackFailureMessage)
        object.insert(QStringLiteral("playbackFailureMessage"), *playbackFailureMessage);
    if (playbackFailureAutoSkipped)
        object.insert(QStringLiteral("playbackFailureAutoSkipped"), *playbackFailureAutoSkipped);
    return object;
}

namespace CrashReportExporter {

QString defaultFilename()
{
    static const QString name = QStringLiteral("Kavro-Crash-Report-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))
                                + QStringLiteral(".zip");
    return name;
}

QString crashReportsDirectory(const CrashDiagnostics& diagnostics)
{
    return QDir(diagnostics.diagnosticsDirectory()).filePath(QStringLiteral("crash-reports"));
}

// Keeps the last breadcrumbs of the list up to the limit, with names and details redacted. The
// session markers are copied unchanged.
CrashDiagnosticsSnapshot redactedSnapshot(const CrashDiagnosticsSnapshot& snapshot, const CrashReportRedactor& redactor,
                                          const CrashReportExportOptions& options)
{
    CrashDiagnosticsSnapshot result{snapshot.currentSession, snapshot.previousSession, {}};
    const qsizetype keep = std::max(0, options.breadcrumbLimit);
    // With 250 breadcrumbs and a limit of 200 this is 50, so entries 50 to 249 are kept. With
    // fewer than the limit it is 0 and all stay. A negative limit counts as 0 and keeps none.
    const qsizetype first = std::max<qsizetype>(0, snapshot.breadcrumbs.size() - keep);
    for (qsizetype i = first; i < snapshot.breadcrumbs.size(); ++i) {
        const CrashBreadcrumb& crumb = snapshot.breadcrumbs.at(i);
        CrashBreadcrumb copy{crumb.timestamp, redactor.redact(crumb.name), {}};
        // The key goes along with the value so that the redactor can treat a detail according to
        // what it is called.
        for (auto it = crumb.details.cbegin(); it != crumb.details.cend(); ++it)
            copy.details.insert(it.key(), redactor.redactDetail(it.key(), it.value()));
        result.breadcrumbs.append(std::move(copy));
    }
    return result;
}

// Only converts; it does no redacting, so runtimeStateDocument passes it the result of
// redactedSnapshot. A session that is absent gets no key.
QJsonObject snapshotJson(const CrashDiagnosticsSnapshot& snapshot)
{
    QJsonArray crumbs;
    for (const CrashBreadcrumb& crumb : snapshot.breadcrumbs) {
        QJsonObject details;
        for (auto it = crumb.details.cbegin(); it != crumb.details.cend(); ++it)
            details.insert(it.key(), it.value());
        crumbs.append(QJsonObject{{QStringLiteral("timestamp"), isoDate(crumb.timestamp)},
                                  {QStringLiteral("name"), crumb.name},
                                  {QStringLiteral("details"), details}});
    }
    QJsonObject object{{QStringLiteral("breadcrumbs"), crumbs}};
    if (snapshot.currentSession)
        object.insert(QStringLiteral("currentSession"), markerJson(*snapshot.currentSession));
    if (snapshot.previousSession)
        object.insert(QStringLiteral("previousSession"), markerJson(*snapshot.previousSession));
    return object;
}

void writeJSON(const QJsonObject& document, const QString& path, const CrashReportRedactor& redactor)
{
    // Values are redacted before encoding: a pass over the finished text could break its escapes
    // and keywords (a one-letter login inside "false" or "\n").
    const QJsonValue redacted = redactedValue(document, redactor);
    // Slashes are escaped in this step, so “/home/x” is written as “\/home\/x” and would no longer
    // match a plain path. Sorted keys keep the order the same from one export to the next, which
    // makes two reports easy to compare.
    QByteArray bytes = JsonWriter::indented(JsonWriter::write(redacted, JsonWriter::Options{.escapeSlashes = true, .sortKeys = true}));
    bytes.append('\n');
    if (!replaceFileContents(path, bytes))
        throw CrashReportExportError(Kind::write, QStringLiteral("Kavro could not write “%1” for the crash report.").arg(QFileInfo(path).fileName()));
}

// Collects the library, playback, album grid and breadcrumb state into one object. Titles and free
// text are redacted while it is built, because titles need redactTitle, which the general pass in
// writeJSON does not apply.
QJsonObject runtimeStateDocument(LibraryModel& library, PlaybackEngine& playback, const CrashReportRedactor& redactor,
                                 const CrashReportExportOptions& options, const CrashReportSources& sources)
{
    const CrashReportLibraryHealth health = libraryHealth(sources);

    QJsonObject state{{QStringLiteral("section"), toText(library.navigation.section())}};
    if (const auto& drill = library.navigation.drill())
        state.insert(QStringLiteral("drill"), drillText(*drill, redactor));
    const QList<LibraryFolderRoot>& folders = library.libraryFolders();
    state.insert(QStringLiteral("libraryFolderCount"), folders.size());
    state.insert(QStringLiteral("visibleLibraryFolderCount"),
                 qint64(std::count_if(folders.cbegin(), folders.cend(), [](const LibraryFolderRoot& f) { return f.isVisible; })));
    // Stays 0 both without a repository and when the count fails, so a 0 in the report does not
    // prove an empty library. The exception is swallowed because a broken database must not stop
    // the report that describes it.
    qint64 rows = 0;
    if (const auto& repository = library.repository()) {
        try {
            rows = repository->tracksTableRowCount();
        } catch (const std::exception&) {
            rows = 0;
        }
    }
    state.insert(QStringLiteral("indexedTrackRows"), rows);
    // Loaded and total are separate figures: the first counts the tracks now held in the songs
    // list, the second is the total that list reports.
    state.insert(QStringLiteral("songsLoadedCount"), library.songsBrowse.tracks().size());
    state.insert(QStringLiteral("songsTotalCount"), library.songsBrowse.totalCount());
    state.insert(QStringLiteral("isIndexing"), library.indexing.isIndexing());
    state.insert(QStringLiteral("indexingProgressCompleted"), library.indexing.progress().completed);
    state.insert(QStringLiteral("indexingProgressTotal"), library.indexing.progress().total);
    state.insert(QStringLiteral("isWarmingArtwork"), library.indexing.isWarmingArtwork());
    state.insert(QStringLiteral("metadataScanning"), library.metadataScanning());
    state.insert(QStringLiteral("metadataFindingCount"), library.metadataFindings().size());
    state.insert(QStringLiteral("metadataApplyingPatchCount"), library.applyingMetadataPatchTrackIds().size());
    if (const auto& error = library.lastError())
        state.insert(QStringLiteral("lastError"), redactor.redact(*error));
    state.insert(QStringLiteral("libraryHealthStatus"), health.status);
    state.insert(QStringLiteral("libraryHealthVisibleTracks"), health.visibleTrackCount);
    state.insert(QStringLiteral("libraryHealthMissingBrowseFK"), health.missingBrowseForeignKeyCount);
    // The key appears only if migrations are missing, so its absence means that none were
    // reported.
    if (!health.missingRequiredMigrations.isEmpty())
        state.insert(QStringLiteral("libraryHealthMissingMigrations"), QJsonArray::fromStringList(health.missingRequiredMigrations));
    state.insert(QStringLiteral("libraryHealthSummary"), redactor.redact(health.userSummary));

    QJsonObject document{{QStringLiteral("library"), state},
                         {QStringLiteral("playback"), CrashReportPlaybackState::read(library, playback, redactor).toJson()}};
    if (const auto& grid = library.albumGridLayoutSnapshot) {
        // Starts from the grid's own JSON and then replaces what must differ: insert overwrites a
        // value under the same key, so the time gets this report's format and the expanded titles
        // are the redacted ones. These inserts must stay after toJson().
        QJsonObject object = grid->toJson();
        object.remove(QStringLiteral("browseArtworkDisabled"));
        object.insert(QStringLiteral("capturedAt"), isoDate(grid->capturedAt));
        if (grid->expandedArtist)
            object.insert(QStringLiteral("expandedArtist"), redactor.redactTitle(*grid->expandedArtist));
        if (grid->expandedAlbum)
            object.insert(QStringLiteral("expandedAlbum"), redactor.redactTitle(*grid->expandedAlbum));
        document.insert(QStringLiteral("albumGrid"), object);
    }
    // Without diagnostics an empty snapshot is used, so the document still has its diagnostics
    // object, with an empty breadcrumb list.
    const CrashDiagnosticsSnapshot snapshot = sources.diagnostics ? sources.diagnostics->snapshot() : CrashDiagnosticsSnapshot{};
    document.insert(QStringLiteral("diagnostics"), snapshotJson(redactedSnapshot(snapshot, redactor, options)));
    return document;
}

// ---- diagnostics.json ----

std::optional<QString> releaseVersionFallback()
{
    const QDir current = QDir::current();
    // Looks in the current directory and then in its parent: started in “/work/app/build”, it
    // tries “/work/app/build/Packaging/RELEASE_VERSION” and then
    // “/work/app/Packaging/RELEASE_VERSION”. A file that is missing or blank just moves the search
    // on.
    for (const QString& base : {current.absolutePath(), QFileInfo(current.absolutePath()).absolutePath()}) {
        QFile file(QDir(base).filePath(QStringLiteral("Packaging/RELEASE_VERSION")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll()).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

QJsonObject appMetadata()
{
    QJsonObject app{{QStringLiteral("name"), KavroAppStorage::displayName()}};
    const QString identifier = KavroAppStorage::applicationIdentifier();
    // An empty identifier is replaced by the regular one, so this key always has an entry, unlike
    // the version keys below, which are left out when unknown.
    app.insert(QStringLiteral("bundleIdentifier"), identifier.isEmpty() ? QString::fromUtf16(KavroAppStorage::regularBundleIdentifier) : identifier);
    if (const QString version = QCoreApplication::applicationVersion(); !version.isEmpty())
        app.insert(QStringLiteral("bundleShortVersion"), version);
    if (qApp) {
        // The property is accepted only as a non-empty string; an unset one gives an invalid
        // QVariant, and the key is left out.
        const QVariant build = qApp->property("kavroBuildVersion");
        if (build.typeId() == QMetaType::QString && !build.toString().isEmpty())
            app.insert(QStringLiteral("bundleVersion"), build.toString());
    }
    if (const auto release = releaseVersionFallback())
        app.insert(QStringLiteral("releaseVersionFallback"), *release);
    return app;
}

QString machineModel(const QString& productNamePath)
{
    // An unreadable file gives an empty string instead of an error, as the model is only a detail
    // of the report.
    QFile file(productNamePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

QString osVersion()
{
    return QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelType() + u' ' + QSysInfo::kernelVersion() + u')';
}

// copiedReports is the list writeCrashReports returned, so the names given here are those of files
// really in the bundle. The document leaves here unredacted; writeJSON does that when saving.
QJsonObject diagnosticsDocument(const QStringList& copiedReports, const CrashDiagnosticsSnapshot& snapshot, int libraryFolderCount,
                                const CrashReportExportOptions& options, const CrashReportSources& sources)
{
    const QDateTime now = sources.clock ? sources.clock->now() : QDateTime::currentDateTimeUtc();
    // The last entry is true only if there was a previous session and it lacks the clean shutdown
    // mark; a first run, with no previous session, gives false.
    return QJsonObject{
        {QStringLiteral("schemaVersion"), 1},
        {QStringLiteral("exportedAt"), isoDate(now)},
        {QStringLiteral("app"), appMetadata()},
        {QStringLiteral("system"), QJsonObject{{QStringLiteral("osVersion"), osVersion()},
                                               {QStringLiteral("machineModel"), machineModel()},
                                               {QStringLiteral("processIdentifier"), qint64(QCoreApplication::applicationPid())}}},
        {QStringLiteral("crashReportsIncluded"), QJsonArray::fromStringList(copiedReports)},
        {QStringLiteral("privacy"), QJsonObject{{QStringLiteral("fullPathsIncluded"), options.includeFullPaths},
                                                {QStringLiteral("redactionEnabled"), !options.includeFullPaths},
                                                {QStringLiteral("redactedLibraryFolderCount"), libraryFolderCount}}},
        {QStringLiteral("previousSessionMayHaveCrashed"), snapshot.previousSession && !snapshot.previousSession->cleanShutdown},
    };
}

// ---- crash reports ----

QStringList freshCrashReportPaths(const CrashReportExportOptions& options, const CrashReportSources& sources)
{
    // Picks the crash reports worth sending: named as Kavro's, small enough and recent enough,
    // newest first. Both preview and exportReport use it, so the count shown to the user follows
    // the same rules as the bundle.
    const QDir folder(sources.crashReportsDirectory);
    // The empty path is tested on the string itself, because a QDir made from it means the current
    // directory, which does exist.
    if (sources.crashReportsDirectory.isEmpty() || !folder.exists())
        return {};
    const QDateTime now = sources.clock ? sources.clock->now() : QDateTime::currentDateTimeUtc();
    // Seven days give 7 × 86400 = 604800 seconds back from now. The cast comes before the
    // multiplication so that a large number of days does not overflow int. A report dated exactly
    // at the cut-off is still kept.
    const QDateTime cutOff = now.addSecs(-qint64(options.lookbackDays) * 86400);
    struct Candidate {
        QString path;
        QDateTime date;
    };
    QList<Candidate> kept;
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files, QDir::Name)) {
        const QString name = entry.fileName();
        // Both ends of the name must fit: “Kavro-1.crash.txt” is taken, while “Kavro-1.txt” and
        // “Other-1.crash.txt” are passed over.
        const bool ours = name.startsWith(QStringLiteral("Kavro-")) || name.startsWith(QStringLiteral("Kavro Support-"))
                          || name.startsWith(QStringLiteral("KavroSupport-"));
        if (!ours || !name.endsWith(QStringLiteral(".crash.txt")))
            continue;
        // A report of exactly the limit is kept; a larger one is left out whole, not shortened.
        if (entry.size() > options.maxCrashReportBytes)
            continue;
        QDateTime date = entry.lastModified();
        // Some file systems may give no modification time; the creation time then stands in, and a
        // file with neither is skipped.
        if (!date.isValid())
            date = entry.birthTime();
        if (!date.isValid() || date < cutOff)
            continue;
        kept.append({entry.filePath(), date});
    }
    // Stable, so reports with the same time keep the name order in which the folder was listed and
    // the choice below does not vary between runs.
    std::stable_sort(kept.begin(), kept.end(), [](const Candidate& a, const Candidate& b) { return a.date > b.date; });
    QStringList paths;
    // first() must not be asked for more than the list holds or for a negative number, hence the
    // two bounds: 8 candidates with a limit of 5 give the 5 newest, 3 candidates give all 3.
    for (const Candidate& candidate : std::as_const(kept).first(std::min<qsizetype>(kept.size(), std::max(0, options.maxCrashReports))))
        paths.append(candidate.path);
    return paths;
}

// Copies the chosen reports through the redactor into the bundle and returns the names written,
// which diagnostics.json lists and the README counts.
QStringList writeCrashReports(const QStringList& paths, const QString& stagingFolder, const CrashReportRedactor& redactor,
                              const CrashReportExportOptions& options)
{
    const QString folder = QDir(stagingFolder).filePath(QStringLiteral("crash-reports"));
    // Made before looking at the paths, so the bundle has this folder even when there are no
    // reports.
    if (!QDir().mkpath(folder))
        throw CrashReportExportError(Kind::write, QStringLiteral("Kavro could not create the crash-reports folder of the bundle."));
    QStringList names;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // Measured again because the file may have grown since it was chosen; a skipped one is not
        // in the returned names either.
        if (info.size() > options.maxCrashReportBytes)
            continue;
        QString text;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            // The decoder is used instead of fromUtf8 because it reports bytes that are not valid
            // UTF-8. Such a report, like one that cannot be opened, is written empty under its own
            // name rather than as garbled text.
            QStringDecoder decoder(QStringDecoder::Utf8);
            text = decoder(file.readAll());
            if (decoder.hasError())
                text.clear();
        }
        writeText(QDir(folder).filePath(info.fileName()), redactor.redactLog(text));
        names.append(info.fileName());
    }
    return names;
}

// ---- logs and README ----

QString trimmedPersistentLogForExport(const QString& text, int maxLines)
{
    // A final newline counts as a last, empty piece: “a\nb\nc\n” splits into four, so with
    // maxLines 2 the pieces “c” and “” remain and the result is “c\n”.
    const QStringList pieces = text.split(u'\n');
    if (pieces.size() <= maxLines)
        return text;
    return pieces.mid(pieces.size() - maxLines).join(u'\n');
}

QString collectRecentKavroLogs(int maxLines, const CrashReportSources& sources)
{
    // 30 × 60 is half an hour in seconds; the section heading in writeKavroLog says “last 30
    // minutes” and has to change along with it.
    const QStringList lines = sources.log ? sources.log->recentLines(30 * 60, maxLines) : QStringList();
    if (lines.isEmpty())
        return QStringLiteral("No recent Kavro log entries were available to this process.\n");
    return lines.join(u'\n') + u'\n';
}

// Joins up to four sections into kavro.log.txt, from the log that outlives a relaunch to this
// process's recent lines, and writes the live log and the browse stress report to files of their
// own. A source with nothing to say leaves out its section or file.
void writeKavroLog(const QString& stagingFolder, const CrashReportRedactor& redactor, const CrashReportExportOptions& options,
                   const CrashReportSources& sources)
{
    QString persistent;
    if (sources.diagnostics) {
        QFile file(sources.diagnostics->persistentLogPath());
        if (file.open(QIODevice::ReadOnly))
            persistent = QString::fromUtf8(file.readAll());
    }
    // Shortened before the heading is added, so the heading does not count against the limit and
    // cannot be cut off.
    persistent = trimmedPersistentLogForExport(persistent, options.persistentLogLineLimit);
    QStringList sections;
    if (!isBlank(persistent))
        sections.append(QStringLiteral("=== Persistent session log (survives relaunch) ===\n") + persistent);
    const QString live = KavroSupportLog::exportContents();
    if (!isBlank(live))
        sections.append(QStringLiteral("=== Support build live log (album grid + playback + EQ) ===\n") + live);
    const SupportHooks* hooks = SupportHooksTable::get();
    // Both the table and each entry in it may be missing, so each is tested before the call.
    if (hooks && hooks->stressSummaryForExport)
        if (const QString stress = hooks->stressSummaryForExport(); !stress.isEmpty())
            sections.append(QStringLiteral("=== Support stress summaries (playback + browse) ===\n") + stress);
    // Added without a test: when there are no lines, collectRecentKavroLogs returns a sentence
    // saying so, and the log file is therefore never empty.
    sections.append(QStringLiteral("=== Recent log (this process, last 30 minutes) ===\n")
                    + collectRecentKavroLogs(options.osLogLineLimit, sources));
    writeText(QDir(stagingFolder).filePath(QStringLiteral("kavro.log.txt")), redactor.redactLog(sections.join(u'\n')));
    // The live log is also given as a file by itself, redacted again from the raw text since the
    // copy above is already merged with the other sections.
    if (!isBlank(live))
        writeText(QDir(stagingFolder).filePath(QStringLiteral("album-grid-live.log")), redactor.redactLog(live));
    // This process's last browse stress report, else the file an earlier run left.
    if (const std::optional<QString> report = hooks && hooks->lastBrowseStressReport ? hooks->lastBrowseStressReport() : std::nullopt) {
        writeText(QDir(stagingFolder).filePath(QStringLiteral("last-browse-stress-report.txt")), redactor.redactLog(*report));
    } else if (KavroSupportLog::isActive()) {
        // The stress report is optional, so a StorageError raised while looking for it only leaves
        // the file out and the export goes on.
        try {
            QFile report(QDir(KavroSupportLog::supportDirectory()).filePath(QStringLiteral("last-browse-stress-report.txt")));
            if (report.open(QIODevice::ReadOnly)) {
                const QString text = QString::fromUtf8(report.readAll());
                if (!isBlank(text))
                    writeText(QDir(stagingFolder).filePath(QStringLiteral("last-browse-stress-report.txt")), redactor.redactLog(text));
            }
        } catch (const StorageError&) {
        }
    }
}

// The list of files is fixed text, so it must be kept in step with the names the other functions
// write. The two figures and the yes or no come from this export.
QString readmeText(int copiedReportCount, const CrashReportExportOptions& options)
{
    return QStringLiteral("Kavro Crash Report\n==================\n\n"
                          "This bundle was created by Kavro so you can send crash diagnostics manually.\n"
                          "Kavro does not upload this bundle automatically.\n\n"
                          "Included:\n"
                          "- diagnostics.json: app, build, OS, privacy, and session summary\n"
                          "- runtime-state.json: selected Library and Playback state, album grid layout (viewport/columns), plus recent interaction breadcrumbs\n"
                          "- kavro.log.txt: recent Kavro log excerpts when available\n"
                          "- album-grid-live.log: support-build timing log (when present)\n"
                          "- last-browse-stress-report.txt: scored Support browse/playback stress summary (when present)\n"
                          "- crash-reports/: Kavro crash reports from the last ")
           + QString::number(options.lookbackDays) + QStringLiteral(" day(s)\n\nCrash reports included: ") + QString::number(copiedReportCount)
           + QStringLiteral("\nFull paths included: ") + (options.includeFullPaths ? QStringLiteral("yes") : QStringLiteral("no"))
           + QStringLiteral("\n\nPrivacy:\nBy default, usernames, home paths, and configured library folder paths are redacted.\n"
                            "If full paths were included, review this bundle before sharing it.");
}

// ---- zip ----

void zipDirectory(const QString& folder, const QString& zipPath)
{
    // All entries go under the folder's own name, so unpacking gives one folder rather than loose
    // files: “/tmp/KavroCrashReport-1/README.txt” is stored as “KavroCrashReport-1/README.txt”.
    const QString top = QFileInfo(folder).fileName();
    // Beside the target (so the rename stays on one file system), under a short hidden name: a
    // long name the user chose must not push the partial one past the file system's limit.
    const QString partial = QDir(QFileInfo(zipPath).absolutePath())
                                .filePath(QStringLiteral(".kavro-crash-report-") + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".part"));
    int status = 0;
    // ZIP_EXCL makes the open fail if the partial file already exists, so no other file is ever
    // written into.
    zip_t* archive = zip_open(QFile::encodeName(partial).constData(), ZIP_CREATE | ZIP_EXCL, &status);
    // Never returns: it drops the open archive without writing it, deletes the partial file and
    // throws. The code after each call relies on that. It takes null when there is no open archive
    // to drop.
    const auto fail = [&](zip_t* open) {
        if (open)
            zip_discard(open);
        QFile::remove(partial);
        throw CrashReportExportError(Kind::write, QStringLiteral("Kavro could not write the zip archive “%1”.").arg(QFileInfo(zipPath).fileName()));
    };
    if (!archive)
        fail(nullptr);
    // Unpacked, the bundle is the user's alone to share: folders 0755, files 0644.
    const auto addFolder = [&](const QString& name) {
        const zip_int64_t index = zip_dir_add(archive, (name + u'/').toUtf8().constData(), ZIP_FL_ENC_UTF_8);
        // The Unix mode sits in the upper 16 bits of the attributes, hence the shift; 040000 marks
        // a folder and 0755 is its permissions. The files below use 0100000 for a regular file and
        // 0644.
        if (index < 0 || zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (040755u << 16)) < 0)
            fail(archive);
    };
    addFolder(top);
    QDirIterator entries(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList files;
    QStringList folders;
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        (entry.isDir() ? folders : files).append(entry.filePath());
    }
    // Sorting fixes the order of the entries, which a directory listing does not promise, and puts
    // a parent before its children, because “a” sorts before “a/b”.
    folders.sort();
    files.sort();
    const QDir base(QFileInfo(folder).absolutePath());
    for (const QString& path : std::as_const(folders))
        addFolder(base.relativeFilePath(path));
    for (const QString& path : std::as_const(files)) {
        // 0 and -1 mean from the start to the end of the file. libzip reads the content only in
        // zip_close, so the staged files must stay in place until then.
        zip_source_t* source = zip_source_file(archive, QFile::encodeName(path).constData(), 0, -1);
        if (!source)
            fail(archive);
        const zip_int64_t index = zip_file_add(archive, base.relativeFilePath(path).toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The archive takes over the source only when the add succeeds; after a failure it is
            // still ours to free.
            zip_source_free(source);
            fail(archive);
        }
        if (zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (0100644u << 16)) < 0)
            fail(archive);
    }
    // The real writing happens here, so a full disk shows up at this point. A failed close leaves
    // the archive open, so it still has to be discarded; after a successful one the pointer is
    // dead, which is why the rename's failure passes null.
    if (zip_close(archive) < 0)
        fail(archive);
    // The confirmed path changes only now, in one step, from the old archive to the new one.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(zipPath).constData()) != 0)
        fail(nullptr);
}

// ---- preview and export ----

CrashReportExportPreview preview(const CrashReportExportOptions& options, const CrashReportSources& sources)
{
    // Only counts and writes nothing. With 250 breadcrumbs held and a limit of 200 it reports 200,
    // the number redactedSnapshot would keep.
    const CrashDiagnosticsSnapshot snapshot = sources.diagnostics ? sources.diagnostics->snapshot() : CrashDiagnosticsSnapshot{};
    return {int(freshCrashReportPaths(options, sources).size()), int(std::min<qsizetype>(snapshot.breadcrumbs.size(), options.breadcrumbLimit)),
            snapshot.previousSession && !snapshot.previousSession->cleanShutdown, options.lookbackDays};
}

CrashReportExportResult exportReport(const QString& destination, LibraryModel& library, PlaybackEngine& playback,
                                     const CrashReportExportOptions& options, const CrashReportSources& sources)
{
    // Progress is optional. The values run from 1 to 6, and 6 is sent only once the zip or the
    // folder is in place.
    const auto step = [&](int done) {
        if (sources.progress)
            sources.progress(done);
    };
    // The random identifier gives each export a folder of its own, so two runs cannot mix their
    // files.
    const QString staging = QDir(sources.temporaryDirectory.isEmpty() ? QDir::tempPath() : sources.temporaryDirectory)
                                .filePath(QStringLiteral("KavroCrashReport-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    // Stands before the folder is created so that it also clears up when the permissions cannot be
    // set. It runs when the function ends, after the zip has been closed or the folder copied.
    const RemoveOnExit cleanup{staging};
    // Owner only: the staging folder holds the unredacted bundle when full paths are asked for.
    if (!QDir().mkpath(staging)
        || !QFile::setPermissions(staging, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        throw CrashReportExportError(Kind::stagingFolder, QStringLiteral("Kavro could not create a temporary folder for the crash report."));

    CrashReportRedactor redactor{options.includeFullPaths, {}, std::nullopt};
    // The configured folders must be in the redactor before the first file is written, or their
    // paths would stay readable in that file.
    for (const LibraryFolderRoot& folder : library.libraryFolders())
        redactor.libraryFolderPaths.append(folder.pathPrefix);

    // Comes first because its result is needed twice: diagnostics.json lists the names and the
    // README gives their number.
    const QStringList copied = writeCrashReports(freshCrashReportPaths(options, sources), staging, redactor, options);
    step(1);
    const CrashDiagnosticsSnapshot snapshot = sources.diagnostics ? sources.diagnostics->snapshot() : CrashDiagnosticsSnapshot{};
    writeJSON(diagnosticsDocument(copied, snapshot, int(library.libraryFolders().size()), options, sources),
              QDir(staging).filePath(QStringLiteral("diagnostics.json")), redactor);
    step(2);
    writeJSON(runtimeStateDocument(library, playback, redactor, options, sources), QDir(staging).filePath(QStringLiteral("runtime-state.json")),
              redactor);
    step(3);
    writeKavroLog(staging, redactor, options, sources);
    step(4);
    writeText(QDir(staging).filePath(QStringLiteral("README.txt")), readmeText(int(copied.size()), options));
    step(5);

    const QFileInfo confirmed(destination);
    // The suffix is compared without regard to case: “report.ZIP” is used as it is, while
    // “report.txt” becomes “report.txt.zip”.
    const QString zipPath = confirmed.suffix().compare(QStringLiteral("zip"), Qt::CaseInsensitive) == 0 ? destination
                                                                                                        : destination + QStringLiteral(".zip");
    // isSymLink is asked as well because exists() follows a link and is false when its target is
    // gone, although the name is taken.
    const QFileInfo zipTarget(zipPath);
    // Only the path the user confirmed may be replaced, and only a file: anything else there stays.
    if (zipTarget.exists() || zipTarget.isSymLink()) {
        // If the suffix was added here, the user agreed to a different path than the one found
        // occupied, so the export stops. The same holds for a folder under the confirmed name.
        if (zipPath != destination || zipTarget.isDir())
            throw CrashReportExportError(Kind::zipDestinationTaken,
                                         QStringLiteral("“%1” already exists and Kavro will not replace it. Choose another name.").arg(zipTarget.fileName()));
    }
    // A failed zip is not reported: zipDirectory has already removed its partial file, and the
    // export falls through to saving a plain folder.
    try {
        zipDirectory(staging, zipPath);
        step(6);
        return {CrashReportExportResult::Kind::zip, zipPath};
    } catch (const CrashReportExportError&) {
    }
    // The folder takes the name without its last suffix: “crash.zip” gives “crash” and “a.b.zip”
    // gives “a.b”. A name without a suffix is used as typed.
    const QString folderPath = confirmed.suffix().isEmpty() ? destination : QDir(confirmed.absolutePath()).filePath(confirmed.completeBaseName());
    // An existing file, folder or link of that name ends the export, as the user never agreed to
    // replace it.
    if (QFileInfo::exists(folderPath) || QFileInfo(folderPath).isSymLink())
        throw CrashReportExportError(Kind::fallbackFolder,
                                     QStringLiteral("Kavro could not create a zip, and “%1” already exists, so nothing was saved.").arg(QFileInfo(folderPath).fileName()));
    try {
        copyFolder(staging, folderPath);
    } catch (const CrashReportExportError&) {
        // Neither the zip nor the folder beside it: the user is told of the file they chose, and no
        // half-copied folder stays.
        QDir(folderPath).removeRecursively();
        throw CrashReportExportError(Kind::fallbackFolder, QStringLiteral("Kavro could not save the crash report as “%1”. Choose a "
                                                                          "folder you can write to and try again.")
                                                               .arg(zipPath));
    }
    step(6);
    // The kind tells the caller that this is a folder, so that showSuccess can explain why there
    // is no zip.
    return {CrashReportExportResult::Kind::folder, folderPath};
}

} // namespace CrashReportExporter
} // namespace kavro
