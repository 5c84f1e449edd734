/*
 * Stages the analysis screens by running a drain that stops part way, and by writing settings and
 * database rows directly, then waits for the widgets to catch up. The overlay and capsule shots
 * share one drain, started by whichever comes first and left running afterwards. The spotlight
 * shot ends that drain before it edits the rows. Settings and analysis rows changed here are not
 * restored, so the order of the shots matters.
 */
#include "AnalysisPages.h"

#include "PageSettle.h"
#include "KavroApp/Model/FeatureSpotlightPreferences.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/FeatureSpotlightPresenter.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Shell/MainWindow.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Shell/TrackAnalysisOverlay.h"
#include "KavroApp/Shell/TrackAnalysisSpotlightOverlay.h"
#include "KavroApp/Sidebar/TrackAnalysisSidebarRestoreControl.h"
#include "LibraryCore/Analysis/TrackAnalysisCancellation.h"
#include "LibraryCore/AnalysisWorker/TrackAnalysisWorker.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <atomic>
#include <QCursor>
#include <QThread>

namespace kavro {

namespace {

// Stores the first three tracks at once, then holds each job until its drain is cancelled.
class HeldAnalyzer : public TrackAnalyzer {
public:
    TrackAnalysisFeatures analyze(const TrackAnalysisInput&) override
    {
        // fetch_add returns the count before adding: calls 0, 1 and 2 go through and the fourth,
        // which reads 3, is held. Being atomic, it gives concurrent calls different numbers.
        if (m_calls.fetch_add(1) >= 3) {
            // A held job keeps its thread until cancellation, so a drain that has reached one
            // cannot finish by itself.
            while (!TrackAnalysisCancellation::isCancelled())
                QThread::msleep(5);
            TrackAnalysisCancellation::check();
        }
        TrackAnalysisFeatures features;
        features.bpmAnalyzed = 124;
        features.bpmConfidence = 0.8;
        features.energy = 0.6;
        features.analysisMood = AnalysisMood::party;
        features.analysisVibes = {AnalysisVibe::groovy, AnalysisVibe::upbeat};
        return features;
    }

private:
    std::atomic<int> m_calls{0};
};

RootView* rootOf(KavroApp& app) { return app.mainWindow()->findChild<RootView*>(); }

void startHeldDrain(KavroApp& app)
{
    LibraryModel& model = app.library();
    TrackAnalysisCoordinator& analysis = model.trackAnalysis;
    // A drain already under way is kept, so the second shot shows the same progress instead of
    // starting over.
    if (analysis.isAnalyzing())
        return;
    // The drain as the app runs it, with a stand-in analyser; the start lies 2 s back so the
    // rate and the estimate read as they do part way through.
    analysis.setWorkerFactory([](std::shared_ptr<LibraryRepository> repository) {
        // Every worker gets a new analyser, so its count of calls starts from zero.
        return std::make_shared<TrackAnalysisWorker>(std::move(repository), std::make_shared<HeldAnalyzer>(),
                                                     [] { return TrackAnalysisWorker::absoluteNow() - 2.0; }, 2);
    });
    // The callback may outlive the model; the guarded pointer then reads null and the refresh is
    // skipped.
    const QPointer<LibraryModel> self(&model);
    analysis.bind(model.repository(), [self] {
        if (self)
            self->refreshTrackAnalysisStats();
    });
    model.closeDrill();
    model.selectSection(LibraryNavigation::Section::albums, true);
    model.reanalyzeAllLibraryAudio(std::nullopt);
    // Needs at least three tracks: with two, completed stops at 2 and the condition never holds.
    shots::settleWhen([&] { return analysis.isAnalyzing() && analysis.progress().completed >= 3; }, 10000, 300);
}

} // namespace

QWidget* showAnalysisOverlay(KavroApp& app)
{
    startHeldDrain(app);
    // An earlier capsule shot leaves the panel minimised, so it is opened again here.
    app.library().setIsTrackAnalysisProgressMinimized(false);
    // The section's cross-fade ends before the shot.
    shots::settleWhen([&] { return rootOf(app)->analysisOverlay()->isVisible(); }, 5000, 1500);
    QCursor::setPos(app.mainWindow()->mapToGlobal(QPoint(60, 760)));
    return app.mainWindow();
}

QWidget* showAnalysisCapsule(KavroApp& app)
{
    startHeldDrain(app);
    // Clicks the real button, so the panel minimises by the same path as for a user.
    rootOf(app)->analysisOverlay()->minimizeButton()->click();
    // The pulse breathes; the shot takes it where it rests.
    shots::settleWhen([&] { return rootOf(app)->analysisCapsule()->isVisible(); }, 5000, 200);
    return app.mainWindow();
}

void endAnalysisDrain(KavroApp& app)
{
    TrackAnalysisCoordinator& analysis = app.library().trackAnalysis;
    // Cancel before waiting: a held job leaves its loop only on cancellation, so the wait alone
    // would run to its limit.
    analysis.requestCancellation();
    analysis.waitForSessionThread(5000);
    shots::settle(100);
}

QWidget* showAnalysisSpotlight(KavroApp& app)
{
    endAnalysisDrain(app);
    SettingsStore& settings = SettingsStore::standard();
    // As after a first import: never asked, nothing decided, the prompt queued.
    settings.setStringList(FeatureSpotlightPreferences::seenIDsKey.toString(), {QStringLiteral("playbackFlowWidget")});
    // Removed rather than set to false, because a stored false would count as a decision.
    settings.remove(QString::fromLatin1(TrackAnalysisPreferences::analyzeAudioInBackgroundKey));
    settings.setBool(FeatureSpotlightPreferences::trackAnalysisQueuedKey.toString(), true);
    app.library().closeDrill();
    app.library().selectSection(LibraryNavigation::Section::albums, true);
    FeatureSpotlightPresenter* presenter = rootOf(app)->featureSpotlights();
    // The stores above count no analysis as complete: the migration leaves the prompt queued.
    app.library().db()->dbWriter->write([](Connection& db) { db.execute(QStringLiteral("UPDATE track_analysis SET status = 'pending'")); });
    // The update went straight to the database, so the model's count is stale until this refresh.
    // hostShown() must come after the count has reached 0.
    app.library().refreshTrackAnalysisStats();
    shots::settleWhen([&] { return app.library().trackAnalysisCompleteCount() == 0; }, 5000, 50);
    presenter->hostShown();
    shots::settleWhen([&] {
        auto* card = presenter->trackAnalysisSpotlight();
        // A card still drawn through a graphics effect is not ready; the shot waits until the
        // effect is gone.
        return card && !card->graphicsEffect();
    }, 5000, 200);
    QCursor::setPos(app.mainWindow()->mapToGlobal(QPoint(60, 760)));
    return app.mainWindow();
}

void analyzePlayingTrackAt128(KavroApp& app)
{
    // The prompt answered, so it covers nothing later.
    if (auto* card = rootOf(app)->featureSpotlights()->trackAnalysisSpotlight())
        card->skipButton()->click();
    // With nothing playing no analysis is stored, though the prompt above has already been
    // dismissed.
    const auto& track = app.playback().currentTrack();
    if (!track)
        return;
    TrackAnalysisFeatures features;
    features.bpmAnalyzed = 128;
    features.bpmConfidence = 0.9;
    features.analysisMood = AnalysisMood::party;
    app.library().repository()->saveCompletedTrackAnalysis(track->id, track->path, features);
    // Both reloads follow the save, since they are there to bring the new row into the model.
    app.library().refreshTrackAnalysisStats();
    app.library().loadTrackAnalysisSnapshots({track->id});
    shots::settle(100);
}

} // namespace kavro
