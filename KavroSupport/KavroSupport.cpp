/*
 * Connects the application's hook slots to the support diagnostics. makeHooks() fills a
 * SupportHooks value with plain function addresses where the signatures fit and with small lambdas
 * where arguments or results need adapting. hooks() builds that table once, and install() passes
 * its address on in the support build. From then on control runs from the application through a
 * slot into the grid, playback, stress or indexing code. The lambdas capture nothing, so what they
 * work on arrives as an argument or is looked up when the slot is called.
 */
#include "KavroSupport/KavroSupport.h"

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/SupportHooks.h"
#include "KavroSupport/AlbumGridLiveDebugLog.h"
#include "KavroSupport/AlbumGridSupportDiagnostics.h"
#include "KavroSupport/BrowseStressSeeding.h"
#include "KavroSupport/IndexArtworkPerfLivePanel.h"
#include "KavroSupport/IndexArtworkPerfMonitor.h"
#include "KavroSupport/KavroSupportBuild.h"
#include "KavroSupport/PlaybackSupportDiagnostics.h"
#include "KavroSupport/SupportBrowseStressRunner.h"
#include "LibraryCore/Support/KavroAppStorage.h"

#include <QPointer>

namespace kavro::KavroSupport {

namespace {

// The coroutine keeps library and playback as references, so both must outlive the run and not
// just the call that starts it. done is taken by value, so the coroutine owns its copy across the
// co_await.
MainTask<> runBrowseStressThenReport(LibraryModel& library, PlaybackEngine& playback, std::function<void(const QString&)> done)
{
    const SupportBrowseStressReport::Report report = co_await SupportBrowseStressRunner::run(library, playback);
    // Calling an empty std::function throws, so a caller that wants no summary may pass an empty
    // one.
    if (done)
        done(report.displaySummary());
}

SupportHooks makeHooks()
{
    SupportHooks h;
    h.liveDebug = &AlbumGridLiveDebugLog::write;
    // Only the numeric id crosses the table, which spares the caller the diagnostics' own watch
    // type; the same number goes back through endWatch.
    h.beginWatch = [](const QString& step, const QString& detail) { return AlbumGridSupportDiagnostics::beginWatch(step, detail).id; };
    h.endWatch = [](quint64 id) { AlbumGridSupportDiagnostics::endWatch(id); };
    h.beginExpandSequence = &AlbumGridSupportDiagnostics::beginExpandSequence;
    h.markExpandSequenceComplete = &AlbumGridSupportDiagnostics::markExpandSequenceComplete;
    h.cancelExpandSequence = &AlbumGridSupportDiagnostics::cancelExpandSequence;
    h.logTap = &AlbumGridSupportDiagnostics::logTap;
    h.recordInteraction = &PlaybackSupportDiagnostics::recordInteraction;
    h.noteEQRoutingMutation = &PlaybackSupportDiagnostics::noteEQRoutingMutation;
    h.noteTrackDidChange = &PlaybackSupportDiagnostics::noteTrackDidChange;
    // Nothing is returned here: the summary reaches the caller only through done, once the
    // coroutine has its report.
    h.runBrowseStress = [](LibraryModel& library, PlaybackEngine& playback, std::function<void(const QString&)> done) {
        runBrowseStressThenReport(library, playback, std::move(done)).start();
    };
    h.runPlaybackStress = [](LibraryModel& library, PlaybackEngine& playback) {
        // An empty expanded list is passed as nullopt, which makes runLiveStressCheck() skip the
        // album burst. Otherwise tracks holds a list value of its own, so a change to the
        // library's expanded list during the burst does not alter what is played.
        std::optional<QList<Track>> tracks;
        if (!library.albumsExpandedTracks().isEmpty())
            tracks = library.albumsExpandedTracks();
        return PlaybackSupportDiagnostics::runLiveStressCheck(playback, tracks, 30, 30);
    };
    h.seedBrowseStressData = [](LibraryModel& library, SettingsStore& settings, bool heavy) -> std::optional<QString> {
        // heavy changes only n, for example from 1000 to 2000, and n fills four of the arguments
        // below; the 5 is the same for both sizes.
        const int n = heavy ? 2000 : 1000;
        const auto summary = BrowseStressSeeding::seedBrowseStressData(library, settings, n, 5, n, n, n);
        return summary ? std::optional(BrowseStressSeeding::summaryText(*summary)) : std::nullopt;
    };
    h.purgeBrowseStressPlaylists = [](LibraryModel& library) -> std::optional<QString> {
        const std::optional<int> removed = BrowseStressSeeding::purgeBrowseStressPlaylists(library);
        // A removal count of 0 still gives a text; only a missing count gives nullopt, so the
        // caller can tell the two apart.
        return removed ? std::optional(BrowseStressSeeding::purgeText(*removed)) : std::nullopt;
    };
    h.instructionsSummary = &KavroSupportBuild::instructionsSummary;
    h.stressSummaryForExport = &PlaybackSupportDiagnostics::stressSummaryForExport;
    h.lastBrowseStressReport = []() -> std::optional<QString> {
        // Asked first so that "no report yet" comes back as nullopt and not as some text.
        if (!SupportBrowseStressReport::hasLastReport())
            return std::nullopt;
        return SupportBrowseStressReport::withLastReport([](const SupportBrowseStressReport::Report& r) { return r.displaySummary(); });
    };
    h.onSessionStarted = &KavroSupportBuild::onSessionStarted;
    // shared() is called inside the lambdas, at the time of each note, so building the table does
    // not touch the monitor.
    h.noteIndexingProgress = [](const IndexingProgress& progress) { IndexArtworkPerfMonitor::shared().noteProgress(progress); };
    h.noteArtworkWarmProgress = [](qint64 done, qint64 total) { IndexArtworkPerfMonitor::shared().noteArtworkWarmProgress(done, total); };
    h.noteLiveBrowseRefresh = [](double elapsedMs) { IndexArtworkPerfMonitor::shared().noteLiveBrowseRefresh(elapsedMs); };
    h.makeIndexPerfPanel = [](QWidget* parent) -> QWidget* { return new IndexArtworkPerfLivePanel(IndexArtworkPerfMonitor::shared(), parent); };
    return h;
}

} // namespace

const SupportHooks& hooks()
{
    // A function-local static is built once, even with concurrent first calls, and keeps its
    // address until the process ends. install() hands that address out, so the table must not
    // become a temporary.
    static const SupportHooks table = makeHooks();
    return table;
}

void install()
{
    if (KavroAppStorage::isSupportApp())
        SupportHooksTable::install(&hooks());
}

} // namespace kavro::KavroSupport
