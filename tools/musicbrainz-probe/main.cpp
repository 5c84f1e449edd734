// Drives Analyze with MusicBrainz lookups on a real library for tools/check-musicbrainz.sh:
//   kavro-musicbrainz-probe DATA_ROOT MUSIC_DIR SERVICE_URL analyze-apply
//       adds MUSIC_DIR (once), runs a user-visible Analyze against SERVICE_URL and applies every
//       MusicBrainz finding with tag writes allowed
//   ... analyze     runs the Analyze only
//   ... reindex     rescans the library folders
// It prints "finding KIND PATH: SUMMARY" per MusicBrainz finding, "caption TEXT" whenever the lookup
// caption changes, each "musicbrainz lookup failed: ..." log line, "remaining N" and "applied yes|no".
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Metadata/MetadataFinding.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/MusicBrainz/MusicBrainzFixRules.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"

#include <cstdio>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QThread>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// A message handler is a plain function that cannot capture state, so the handler it replaces is
// kept here; it stays null until main installs captureFailures.
QtMessageHandler previousHandler = nullptr;

// Prints lookup failure lines on standard output whatever their level. Other info messages end
// here, because the filter rules in main turn info on for every category and would flood the log;
// debug, warning and worse go on to the previous handler. A failure logged as a warning therefore
// shows up in both places.
void captureFailures(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("musicbrainz lookup failed: ")))
        say(message);
    if (type != QtInfoMsg && previousHandler)
        previousHandler(type, context, message);
}

// Waits on the main thread while still running its event loop, so completion callbacks, signals
// and futures that depend on that loop can make progress. The condition is tested before the
// deadline, so one that already holds returns true at once. The default limit is 600000 ms, ten
// minutes, after which the result is false.
bool spinUntil(const std::function<bool()>& condition, int milliseconds = 600000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending, so this short sleep keeps the
        // wait from taking a whole core.
        QThread::msleep(2);
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace kavro;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: kavro-musicbrainz-probe DATA_ROOT MUSIC_DIR SERVICE_URL analyze-apply|analyze|reindex\n");
        return 2;
    }
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=true"));
    previousHandler = qInstallMessageHandler(captureFailures);

    // The data root, the standard settings store and its values are all put in place before the
    // model is built, so that bootstrapCore already finds them.
    KavroAppStorage::setDataRootOverride(args[0]);
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    settings.setBool(QStringLiteral("firstLibraryFolderImportChoiceRecorded"), true);
    settings.setBool(QStringLiteral("libraryMetadataAllowWritingTagsToFiles"), true);
    settings.setBool(MusicBrainzPreferences::lookupEnabledKey, true);
    settings.setString(MusicBrainzPreferences::serviceBaseURLKey, args[2]);
    settings.setString(MusicBrainzPreferences::contactKey, QStringLiteral("mailto:check@example.org"));

    int status = 0;
    {
        // The inner block destroys the model before the standard settings store is taken away
        // below.
        LibraryModel model(Scheduler::main());
        model.bootstrapCore();
        if (!model.isLibraryCoreReady()) {
            say(QStringLiteral("error ") + model.lastError().value_or(QString()));
            return 1;
        }
        const QString mode = args[3];
        if (mode == u"reindex") {
            bool done = false;
            model.rescanAllLibraryFolders(true, [&] { done = true; });
            spinUntil([&] { return done && !model.indexing.isIndexing(); });
            say(QStringLiteral("reindexed"));
        } else {
            // A second run on the same DATA_ROOT finds tracks here and goes straight to the scan,
            // leaving MUSIC_DIR unread.
            if (model.repository()->allTracksForMetadataAudit().isEmpty()) {
                bool done = false;
                model.addLibraryFolder(args[1], [&] { done = true; });
                spinUntil([&] { return done && !model.indexing.isIndexing() && !model.indexing.isWarmingArtwork(); });
            }
            QString lastCaption;
            QObject::connect(&model, &LibraryModel::metadataScanDetailCaptionChanged, &model, [&] {
                const QString caption = model.metadataScanDetailCaption();
                if (!caption.isEmpty() && caption != lastCaption)
                    say(QStringLiteral("caption ") + caption);
                // Empty captions are remembered though not printed, so a text that returns after a
                // clear is printed again: "A", "A", "", "A" gives two lines.
                lastCaption = caption;
            });
            const QFuture<void> scan = model.scanMetadataFindingsAsync(LibraryModel::MetadataFindingsScanPresentation::userVisibleAnalyze);
            spinUntil([&] { return scan.isFinished(); });
            if (model.lastError())
                say(QStringLiteral("error ") + *model.lastError());
            QHash<qint64, QString> paths;
            for (const Track& track : model.repository()->allTracksForMetadataAudit())
                paths.insert(track.id, track.path);
            QList<MetadataPatchItem> patches;
            for (const MetadataFinding& finding : model.metadataFindings()) {
                if (!isMusicBrainz(finding.kind))
                    continue;
                // Only the first affected track is named. A finding without tracks looks up id 0
                // and, with no such track, prints an empty path.
                say(QStringLiteral("finding %1 %2: %3")
                        .arg(toText(finding.kind), paths.value(finding.affectedTrackIds.value(0)), finding.summary));
                patches.append(finding.suggestedPatches);
            }
            say(QStringLiteral("remaining %1").arg(model.metadataMusicBrainzRemainingEligible()));
            if (mode == u"analyze-apply" && !patches.isEmpty()) {
                const QFuture<bool> applied = model.applyMetadataPatchesAwaitable(
                    patches, true, std::nullopt, QStringLiteral("metadata_fix_suggested|musicbrainz"),
                    LibraryModel::MetadataFindingsScanPresentation::quietPostApply);
                // result() blocks without running events, so the future is spun to its end first.
                spinUntil([&] { return applied.isFinished(); });
                say(QStringLiteral("applied ") + (applied.result() ? QStringLiteral("yes") : QStringLiteral("no")));
                if (model.lastError())
                    say(QStringLiteral("error ") + *model.lastError());
                // Only a refused apply sets status 1 here; with no patches, or in plain analyze,
                // it stays 0.
                status = applied.result() ? 0 : 1;
            }
        }
    }
    // The store is a local of main, so the global pointer to it is cleared before it goes out of
    // scope.
    SettingsStore::setStandard(nullptr);
    return status;
}
