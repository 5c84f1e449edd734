// What the user sees of background analysis in the real window: the progress block's texts, the
// panel over the content with its minimise, Cancel and Escape, the sidebar's capsule, the
// first-import prompt and its three ways out, and the Analysis settings pane, driven with QTest on a
// bootstrapped library whose analyser holds its jobs until cancelled.
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/FlowWidget/PlaybackFlowWidgetSpotlightOverlay.h"
#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "KavroApp/Model/FeatureSpotlightPreferences.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/NowPlayingBar/NowPlayingBeatTempoReadout.h"
#include "KavroApp/TrackList/TrackListValues.h"
#include "KavroApp/Settings/AudioAnalysisSettingsPane.h"
#include "KavroApp/Shell/FeatureSpotlightPresenter.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Shell/TrackAnalysisOverlay.h"
#include "KavroApp/Shell/TrackAnalysisSpotlightOverlay.h"
#include "KavroApp/Sidebar/TrackAnalysisSidebarRestoreControl.h"
#include "KavroApp/Support/TrackAnalysisStatusViews.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Analysis/TrackAnalysisCancellation.h"
#include "LibraryCore/AnalysisWorker/TrackAnalysisWorker.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "Playback/NowPlaying/SystemPlaybackIntegration.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPaintEvent>
#include <QPointer>
#include <QScreen>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include "Support/QtPrinting.h"
#include "ElidedLineChecks.h"
#include "TemporaryLibraryTest.h"
#include "tests/KavroApp/PixelReads.h"

namespace kavro {
namespace {

using Section = LibraryNavigation::Section;
namespace Views = TrackAnalysisStatusViews;

// Pure formatting checks with no window. remainingTimeLabel and describe take the current time as
// an argument, so every case is fixed by its numbers and no clock is read.
TEST(TrackAnalysisStatusViews, RemainingTimesAndTheThreeFormsOfTheBlock)
{
    // Started at 0; with 5 of 10 done at `now`, the estimate is now itself.
    const auto remaining = [](double estimate) {
        // Five tracks took `estimate` seconds and five are left, so the remaining time comes out
        // as exactly the value passed in.
        return Views::remainingTimeLabel(TrackAnalysisProgress{5, 10, std::nullopt, 0.0}, estimate);
    };
    // The values sit on either side of each change of form. Under 5 s no number is shown. The
    // seconds form lasts until the unrounded value reaches 60, so 59.6 still reads "~60s left".
    // From a minute on, leftover seconds appear only from 15 up: 74 s leaves 14 and drops them, 75
    // s keeps them.
    const struct {
        double seconds;
        const char* text;
    } times[] = {{4.9, "Almost done"},   {5, "~5s left"},      {59.4, "~59s left"},   {59.6, "~60s left"},
                 {60, "~1m left"},       {74, "~1m left"},     {75, "~1m 15s left"},  {89.7, "~1m 30s left"},
                 {119.6, "~1m left"},    {3599, "~59m 59s left"}, {3600, "~1h left"}, {5400, "~1h 30m left"}};
    for (const auto& c : times)
        EXPECT_EQ(remaining(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
    // With no track done there is no rate to extrapolate from, so elapsed time alone gives no
    // number.
    EXPECT_EQ(Views::remainingTimeLabel(TrackAnalysisProgress{0, 10, std::nullopt, 0.0}, 5), u"Estimating\u2026"_qs);
    // Three tracks in 0.8 s would extrapolate to 0.8 / 3 * 7, about 1.9 s, which would read
    // "Almost done". So early in a run the label shows a dash instead.
    EXPECT_EQ(Views::remainingTimeLabel(TrackAnalysisProgress{3, 10, std::nullopt, 0.0}, 0.8), u"\u2014"_qs);

    // A total of 0 decides the form by itself: the block is preparing even though the done count
    // says 4.
    EXPECT_EQ(Views::describe(TrackAnalysisProgress{4, 0, std::nullopt, 0.0}, false, 9).kind, Views::Panel::Kind::preparing);
    // The cancelling flag outranks the running form, although this progress has a total, a done
    // count and a current file.
    const Views::Panel stopping = Views::describe(TrackAnalysisProgress{4, 10, u"/a/b.flac"_qs, 0.0}, true, 9);
    EXPECT_EQ(stopping.kind, Views::Panel::Kind::cancelling);
    const Views::Panel first = Views::describe(TrackAnalysisProgress{0, 10, std::nullopt, 0.0}, false, 0.2);
    EXPECT_EQ(first.countText, u"0 of 10 tracks"_qs);
    EXPECT_EQ(first.remainingText, u"Estimating\u2026"_qs);
    EXPECT_FALSE(first.rateLine.has_value());
    // Three tracks in 2 s make 1.5 tracks/s, and only the last component of the path is shown.
    const Views::Panel running = Views::describe(TrackAnalysisProgress{3, 10, u"/music/deep/er/Song.flac"_qs, 0.0}, false, 2);
    EXPECT_EQ(running.fileName, u"Song.flac"_qs);
    EXPECT_EQ(running.rateLine, u"1.5 tracks/s"_qs);
    // An empty path gives no file name at all rather than an empty one, so callers can test the
    // optional alone.
    EXPECT_FALSE(Views::describe(TrackAnalysisProgress{3, 10, u""_qs, 0.0}, false, 2).fileName.has_value());
}

TEST(TrackAnalysisReadouts, TheBeatDotFlashesOnTheBeatAndTheTableShowsTheSnapshotsTexts)
{
    // At 120 BPM a beat falls every 0.5 s, so 10.0 and 10.5 are on the beat. The pulse fades in a
    // straight line over 0.07 s: 0.035 s after the beat it is at 0.5, and at 10.07 it is gone. A
    // negative position gives 0 even though -1 is a whole number of beats.
    const struct {
        double position, pulse;
    } beats[] = {{10.0, 1}, {10.035, 0.5}, {10.07, 0}, {10.3, 0}, {10.5, 1}, {-1, 0}};
    for (const auto& c : beats)
        EXPECT_NEAR(NowPlayingBeatTempoReadout::beatPulse(120, c.position), c.pulse, 1e-9) << c.position;
    // A tempo of 0 has no beat interval to divide by, so the pulse must be 0 rather than a NaN or
    // infinity.
    EXPECT_EQ(NowPlayingBeatTempoReadout::beatPulse(0, 10), 0);

    // A completed snapshot shows its values, with the tempo rounded to a whole number (127.5
    // becomes 128). A snapshot that is not complete shows an ellipsis, and a null pointer shows a
    // placeholder that both columns share.
    TrackAnalysisSnapshot done = TrackAnalysisSnapshot::missing(4);
    done.status = TrackAnalysisStatus::complete;
    done.bpmAnalyzed = 127.5;
    done.analysisMood = AnalysisMood::party;
    EXPECT_EQ(TrackListColumns::trackAnalysisValue(&done, TrackListColumnID::bpmAnalyzed), u"128"_qs);
    EXPECT_EQ(TrackListColumns::trackAnalysisValue(&done, TrackListColumnID::analysisMood), u"Party"_qs);
    const TrackAnalysisSnapshot waiting = TrackAnalysisSnapshot::missing(5);
    EXPECT_EQ(TrackListColumns::trackAnalysisValue(&waiting, TrackListColumnID::bpmAnalyzed), u"\u2026"_qs);
    EXPECT_EQ(TrackListColumns::trackAnalysisValue(nullptr, TrackListColumnID::analysisMood),
              TrackListColumns::trackAnalysisValue(nullptr, TrackListColumnID::bpmAnalyzed)) << "not read yet: the placeholder";
}

// Files named "hold…" wait until their job is cancelled.
class HoldingAnalyzer : public TrackAnalyzer {
public:
    // The match is on the whole path, so a library folder whose own path contained "hold" would
    // hold every file. The loop ends only on cancellation, and a test that starts a drain
    // therefore has to cancel it or leave that to TearDown. The file itself is never opened, which
    // is why empty files are enough for the fixture.
    TrackAnalysisFeatures analyze(const TrackAnalysisInput& input) override
    {
        if (input.filePath.contains(u"hold"_qs))
            while (!TrackAnalysisCancellation::isCancelled())
                QThread::msleep(1);
        TrackAnalysisCancellation::check();
        TrackAnalysisFeatures features;
        features.bpmAnalyzed = 128;
        features.bpmConfidence = 0.9;
        return features;
    }
};

// Fixed answers for what RootView asks of its surroundings: the home section, no status line, no
// device. A request to change section is dropped, so the selection cannot move during a test.
class ViewSources final : public RootModelSources {
public:
    Section sidebarSelection() const override { return Section::home; }
    QString browseStatusLine() const override { return {}; }
    LanHub lanHub() const override { return {}; }
    std::optional<QString> selectedDeviceLibraryDeviceId() const override { return std::nullopt; }
    void selectSection(Section) override {}
};

// Gives each test its own library of three tracks, of which one finishes and two are held. A drain
// therefore comes to rest at 1 of 3 and stays there, which lets the tests look at a running
// analysis without racing it.
class TrackAnalysisWindow : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        // The gate keeps its scheduler in static state that outlives the fixture, so it is pointed
        // at this test's manual scheduler here and cleared again in TearDown.
        BrowseWindowLiveResizeGate::setSchedulerForTesting(&scheduler);
        BrowseWindowLiveResizeGate::resetForTesting();
        BrowseKeepAliveRegistry::resetForTesting();
        BrowseEphemeralParkRegistry::resetForTesting();
        // Marks only the playback widget's card as seen. The analysis prompt is left unseen, so a
        // test can still bring it up.
        settings.setStringList(FeatureSpotlightPreferences::seenIDsKey.toString(), {u"playbackFlowWidget"_qs});
        // Installed before the library core is bootstrapped and before any drain starts, so that
        // no job reaches another analyser.
        model.trackAnalysis.setWorkerFactory([](std::shared_ptr<LibraryRepository> repository) {
            return std::make_shared<TrackAnalysisWorker>(std::move(repository), std::make_shared<HoldingAnalyzer>(),
                                                         Clock(), 2);
        });
        model.bootstrapCore();
        ASSERT_TRUE(model.isLibraryCoreReady());
        const qint64 folder =
            model.repository()->insertLibraryFolder(root.path(), FolderAccessToken::create(root.path()).encoded(), u"Music"_qs);
        // The order of this list is the order of the rows, so the free track gets the lowest track
        // id and the two held ones follow. The status check in the first window test lists them in
        // that order.
        for (const QString& name : {u"one"_qs, u"hold-a"_qs, u"hold-b"_qs}) {
            QFile file(root.filePath(name + u".flac"_qs));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            model.repository()->database().dbWriter->write([&](Connection& db) {
                TrackRecord record;
                record.path = file.fileName();
                record.title = name;
                record.artist = u"Artist"_qs;
                record.album = u"Album"_qs;
                record.durationSeconds = 180;
                record.libraryFolderId = folder;
                record.insert(db);
            });
        }
    }
    // The window goes first because its widgets refer to the model, the environment and the
    // settings. Held jobs never finish by themselves, so analysis must be told to stop before the
    // model is destroyed. The gate lets go of the scheduler while that still exists. A test that
    // showed no main window deletes a null pointer here, which does nothing.
    void TearDown() override
    {
        delete window;
        model.trackAnalysis.prepareForAppTermination();
        BrowseWindowLiveResizeGate::resetForTesting();
        BrowseWindowLiveResizeGate::setSchedulerForTesting(nullptr);
        TemporaryLibraryTest::TearDown();
    }
    using Clock = TrackAnalysisWorker::Clock;

    // The main window owns the root view as its central widget, so deleting the window is enough.
    // Waiting for exposure matters because isVisible(), clicks and grabs mean little before the
    // window is really up.
    RootView* showRoot()
    {
        window = new QMainWindow;
        window->setWindowFlag(Qt::FramelessWindowHint);
        window->resize(1131, 700);
        rootView = new RootView(environment, system, sources, settings);
        window->setCentralWidget(rootView);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return rootView;
    }
    // The event goes to the native window at the widget's centre, not to the widget itself. Qt
    // then finds the target as for a real click, so anything lying over the widget would take the
    // click and the test would notice.
    void click(QWidget* widget) { QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, widget->rect().center())); }
    // Like capsule(), usable only after showRoot(); until then rootView is null.
    TrackAnalysisOverlay* panel() const { return rootView->analysisOverlay(); }
    TrackAnalysisSidebarRestoreControl* capsule() const { return rootView->analysisCapsule(); }

    // The order of these members matters. Each is built from ones above it and they are destroyed
    // in reverse, so the environment goes before the model, engine and theme it was given. The
    // settings come from the base fixture and outlive them all.
    ManualScheduler scheduler;
    OfflineOutput output;
    PlaybackEngine engine{output, scheduler, settings};
    LibraryModel model{scheduler};
    FixedColorSchemeSource scheme;
    ThemeController theme{settings, scheme};
    BrowseEnvironment environment{model, engine, theme};
    SystemPlaybackIntegration system;
    ViewSources sources;
    QMainWindow* window = nullptr;
    RootView* rootView = nullptr;
};

TEST_F(TrackAnalysisWindow, ThePanelShowsOnceReadyMinimisesToTheCapsuleAndEscapeCancels)
{
    showRoot();
    // The panel needs both a running drain and a ready start-up. Starting the drain in an earlier
    // phase shows that the drain alone does not bring the panel up.
    model.setStartupPhase(LibraryModel::StartupPhase::verifyingLibraryFolders);
    model.analyzeIncompleteLibraryAudio(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.trackAnalysis.isAnalyzing(); }, 20000));
    EXPECT_FALSE(panel()->isVisible()) << "not before start-up is ready";
    EXPECT_FALSE(capsule()->isVisible());
    model.setStartupPhase(LibraryModel::StartupPhase::ready);
    // Checked with no wait in between: the change of phase has to show the panel within the call
    // itself.
    ASSERT_TRUE(panel()->isVisible());
    EXPECT_LE(panel()->width(), TrackAnalysisOverlay::maximumWidth);
    EXPECT_EQ(panel()->y(), TrackAnalysisOverlay::topInset);
    // The free track is done and the other two are held, so the count rests here and the pixel
    // comparison below is not disturbed by further progress.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return panel()->progressPanel()->panel().countText == u"1 of 3 tracks"_qs;
    }, 20000)) << panel()->progressPanel()->panel().countText.toStdString();

    // The panel hides what lies under it: black put beneath it changes none of its pixels (its
    // margin band, clear of the corners and of its children).
    const QRect band = QRect(panel()->mapTo(window, QPoint(3, 14)), QSize(10, panel()->height() - 28));
    const QImage plain = window->grab().toImage().copy(band);
    auto* black = new QWidget(panel()->parentWidget());
    black->setAutoFillBackground(true);
    QPalette palette = black->palette();
    palette.setColor(QPalette::Window, Qt::black);
    black->setPalette(palette);
    // The black widget shares the panel's parent, so the panel's geometry can be used as it is.
    black->setGeometry(panel()->geometry());
    black->show();
    // A new child lies on top of its siblings. Without this the black would cover the panel and
    // the comparison would fail for the wrong reason.
    black->stackUnder(panel());
    EXPECT_EQ(window->grab().toImage().copy(band), plain) << "the content shows through the panel";
    delete black;

    click(panel()->minimizeButton());
    EXPECT_FALSE(panel()->isVisible());
    ASSERT_TRUE(capsule()->isVisible());
    EXPECT_EQ(capsule()->toolTip(), u"Show analyzing progress"_qs);
    EXPECT_EQ(capsule()->parentWidget(), rootView->sidebar());
    click(capsule());
    EXPECT_TRUE(panel()->isVisible()) << "restored with the same drain";
    EXPECT_FALSE(capsule()->isVisible());

    // The key goes to the window and not to the panel, so Escape has to work without the panel
    // being addressed directly.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(model.trackAnalysis.isAnalyzing());
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_FALSE(capsule()->isVisible()) << "no drain, no capsule";
    // isAnalyzing() is false as soon as the cancel is requested, while the session thread may
    // still be finishing. The table is read only after that thread has ended. The held tracks are
    // then pending, neither failed nor complete.
    ASSERT_TRUE(model.trackAnalysis.waitForSessionThread(20000));
    EXPECT_EQ(sqlite(u"SELECT group_concat(status) FROM track_analysis ORDER BY track_id"_qs), u"complete,pending,pending"_qs);
}

// The capsule sits in the sidebar's last band, where the sidebar's bottom fade lies too: a resize
// of the window, which lifts the fade, leaves the capsule drawn whole over it.
TEST_F(TrackAnalysisWindow, TheCapsuleStaysWholeOverTheSidebarsBottomFadeThroughAResize)
{
    showRoot();
    model.setStartupPhase(LibraryModel::StartupPhase::ready);
    model.analyzeIncompleteLibraryAudio(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel()->isVisible(); }, 20000));
    click(panel()->minimizeButton());
    ASSERT_TRUE(capsule()->isVisible());
    // Its "Analyze" in the accent, drawn at full strength whatever the pulse's phase.
    const auto ink = [&] { return test::strongestContrast(test::shotOf(capsule()), test::behindOf(capsule())); };
    const double whole = ink();
    // Guards the baseline. If the capsule were already faint here, comparing later shots with it
    // would prove nothing.
    ASSERT_GT(whole, 3.0);
    // Shrinks the window and then returns it to its first size, so the capsule is checked after a
    // resize in each direction. The tolerance is 5 percent: a baseline of 10 would allow 9.5 to
    // 10.5.
    for (const QSize size : {QSize(780, 520), QSize(1131, 700)}) {
        window->resize(size);
        QCoreApplication::processEvents();
        ASSERT_TRUE(capsule()->isVisible());
        EXPECT_NEAR(ink(), whole, 0.05 * whole) << size.width() << "x" << size.height();
    }
}

// Records every paint in the window: which widget and where, in the window's coordinates.
class PaintRecorder final : public QObject {
public:
    // The filter sits on the application because paint events go to each widget separately.
    // Recording lasts as long as the object lives, so its scope marks the span a test looks at.
    explicit PaintRecorder(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~PaintRecorder() override { qApp->removeEventFilter(this); }
    struct Paint {
        // A widget may be destroyed between its paint and the check. The guarded pointer then
        // reads null instead of dangling, and the reader skips such entries.
        QPointer<QWidget> widget;
        QRegion region;
    };
    QList<Paint> paints;
    bool painted(const QWidget* widget) const
    {
        return std::any_of(paints.begin(), paints.end(), [&](const Paint& paint) { return paint.widget == widget; });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Objects that are not widgets, and widgets of other windows, are passed over. The window
        // test also makes mapTo valid, since it needs an ancestor. A widget at (100, 50) that
        // paints (0, 0, 20, 10) is recorded as (100, 50, 20, 10).
        if (event->type() == QEvent::Paint && widget && widget->window() == m_window)
            paints.append({widget, static_cast<QPaintEvent*>(event)->region().translated(widget->mapTo(m_window, QPoint()))});
        // False lets the event go on to its widget; the recorder only watches.
        return false;
    }

private:
    QWidget* m_window;
};

TEST_F(TrackAnalysisWindow, AProgressStepRepaintsNothingBeneathThePanelAndItsBodyDrawsTheOverlaysOwnMaterial)
{
    showRoot();
    model.setStartupPhase(LibraryModel::StartupPhase::ready);
    model.analyzeIncompleteLibraryAudio(std::nullopt);
    // Waits for the resting count, so no real progress step can repaint anything while the
    // recorder runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel()->progressPanel()->panel().countText == u"1 of 3 tracks"_qs; }, 20000));
    ASSERT_TRUE(panel()->isVisible());
    TrackAnalysisOverlayBody* body = panel()->body();
    const QRect bodyInWindow(body->mapTo(window, QPoint()), body->size());
    // The check below exempts the body and its descendants. Were the progress panel elsewhere, its
    // own repaint would be reported as content beneath.
    ASSERT_TRUE(body->isAncestorOf(panel()->progressPanel()));
    // Returns the class and object name of the first offending widget, so a failure says who
    // painted. An empty string means nobody did.
    const auto beneathPaintedUnderTheBody = [&](const PaintRecorder& recorder) {
        for (const PaintRecorder::Paint& paint : recorder.paints)
            if (paint.widget && paint.widget != body && !body->isAncestorOf(paint.widget) && paint.region.intersects(bodyInWindow))
                return paint.widget->metaObject()->className() + (u" "_qs + paint.widget->objectName());
        return QString();
    };

    // A progress step repaints its texts and bar, and nothing of the content under them.
    {
        PaintRecorder recorder(window);
        // The step is given straight to the view, since the held jobs let the real drain make
        // none.
        Views::Panel next = panel()->progressPanel()->panel();
        next.countText = u"2 of 3 tracks"_qs;
        next.fraction = 2.0 / 3.0;
        panel()->progressPanel()->setPanel(next);
        auto* count = panel()->progressPanel()->findChild<QLabel*>(u"TrackAnalysisCountText"_qs);
        // Without waiting for the count label's own paint, the next check could pass merely
        // because nothing had been drawn yet.
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.painted(count); }, 5000)) << "the step reached the screen";
        EXPECT_EQ(beneathPaintedUnderTheBody(recorder), QString());
        // What the window shows there now is what a whole repaint draws.
        const QImage shown = window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        // The first picture is what is on the screen, the other a fresh render of the widgets. If
        // a repaint had left stale pixels behind, only the first would have them. Both are brought
        // to one format so that they can be compared.
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown.copy(bodyInWindow), window->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(bodyInWindow));
    }

    // The body's pixels are the overlay's own material there, in both schemes.
    for (const ColorScheme colors : {ColorScheme::Light, ColorScheme::Dark}) {
        scheme.set(colors);
        // Renders without the DrawChildren flag, so texts and bar stay out of the picture and only
        // the widget's own drawing is compared. The black fill gives translucent parts the same
        // ground in both images.
        const auto drawn = [](QWidget* widget) {
            QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            widget->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
            return image;
        };
        EXPECT_EQ(drawn(body), drawn(panel()).copy(body->geometry())) << (colors == ColorScheme::Dark ? "dark" : "light");
    }
    scheme.set(ColorScheme::Light);
}

TEST_F(TrackAnalysisWindow, ThePromptStartsOnlyWithItsSwitchOnAndEveryWayOutMarksItSeen)
{
    const QString key = QString::fromLatin1(TrackAnalysisPreferences::analyzeAudioInBackgroundKey);
    showRoot();
    FeatureSpotlightPresenter* presenter = rootView->featureSpotlights();
    // Offers the prompt again as on a first import. Only while no track has finished analysis: a
    // library with one is taken as having seen it (so the drain below comes last).
    const auto offer = [&] {
        ASSERT_EQ(model.trackAnalysisCompleteCount(), 0);
        // These settings put back the state of an import that has just queued the prompt: not
        // seen, no answer stored, queued flag set. This is what lets the test offer the card
        // twice.
        settings.setStringList(FeatureSpotlightPreferences::seenIDsKey.toString(), {u"playbackFlowWidget"_qs});
        settings.remove(key);
        settings.setBool(FeatureSpotlightPreferences::trackAnalysisQueuedKey.toString(), true);
        presenter->hostShown();
        // The presenter waits on the manual scheduler, so both of its delays pass here without
        // real time going by.
        scheduler.runDue();
        scheduler.advance(FeatureSpotlightPresenter::firstWaitSeconds + FeatureSpotlightPresenter::secondWaitSeconds);
        ASSERT_EQ(presenter->active(), FeatureSpotlightPresenter::Active::trackAnalysis) << "before the widget's card";
        ASSERT_TRUE(presenter->trackAnalysisSpotlight());
    };

    // Escape (or the dim, or Skip): switched off and seen.
    offer();
    // A failed ASSERT inside the lambda only leaves the lambda. Without this check the test would
    // go on and use a card that may not exist.
    if (HasFatalFailure())
        return;
    QTest::keyClick(presenter->trackAnalysisSpotlight(), Qt::Key_Escape);
    EXPECT_EQ(presenter->active(), FeatureSpotlightPresenter::Active::none);
    // Leaving the card stores an explicit "off", which differs from the absent value that offer()
    // starts with.
    EXPECT_EQ(settings.boolValue(key), false);
    EXPECT_TRUE(FeatureSpotlightPreferences::isSeen(FeatureSpotlightID::trackAnalysis, settings));

    offer();
    if (HasFatalFailure())
        return;
    TrackAnalysisSpotlightOverlay* card = presenter->trackAnalysisSpotlight();
    // The fade runs in real time, so the clicks below wait until the card is fully shown.
    QTRY_COMPARE(card->fadeOpacity(), 1.0);
    // The card offers analysis: on, Start now ready, and nothing stored until the user answers.
    EXPECT_TRUE(card->startNowButton()->isEnabled());
    EXPECT_FALSE(settings.contains(key));
    // The first click turns the switch off, because the card opens with it on although nothing is
    // stored. The answer is written at once, without waiting for Start now.
    click(card->analyzeSwitch());
    EXPECT_EQ(settings.boolValue(key), false);
    EXPECT_FALSE(card->startNowButton()->isEnabled());
    EXPECT_EQ(card->startNowButton()->toolTip(), u"Turn on analysis above to start."_qs);
    click(card->startNowButton());
    EXPECT_EQ(presenter->active(), FeatureSpotlightPresenter::Active::trackAnalysis) << "a dimmed Start now does nothing";

    click(card->analyzeSwitch());
    EXPECT_TRUE(card->startNowButton()->isEnabled());
    EXPECT_EQ(card->startNowButton()->toolTip(), u"Begin analyzing your imported tracks."_qs);
    click(card->startNowButton());
    EXPECT_EQ(presenter->active(), FeatureSpotlightPresenter::Active::none);
    EXPECT_EQ(settings.boolValue(key), true);
    EXPECT_TRUE(FeatureSpotlightPreferences::isSeen(FeatureSpotlightID::trackAnalysis, settings));
    EXPECT_FALSE(settings.contains(FeatureSpotlightPreferences::trackAnalysisQueuedKey.toString()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.trackAnalysis.isAnalyzing(); }, 20000)) << "Start now starts the drain";
    // The two held tracks would keep this drain going for ever, so the test ends it and waits for
    // its thread.
    model.trackAnalysis.requestCancellation();
    EXPECT_TRUE(model.trackAnalysis.waitForSessionThread(20000));
}

// The current file's name is cut in its middle to the panel's width at any window width (the panel
// is at most 420 wide), and whole when it fits.
TEST_F(TrackAnalysisWindow, TheCurrentFileNameIsCutToThePanelsWidthAndWholeWhenItFits)
{
    // Every file gets a long name, so whichever the panel reports reads long.
    const QString tail = u" \u2014 The Very Long Named Orchestra And Choir Of The Northern Provinces Featuring Many Soloists.flac"_qs;
    // The file and its row are renamed together, before any drain reads the path. The prefix keeps
    // "hold" in the held names, and the tail does not contain it, so "one" still finishes. The
    // tail must stay free of apostrophes, since the statement quotes the paths with them.
    for (const QString& name : {u"one"_qs, u"hold-a"_qs, u"hold-b"_qs}) {
        const QString from = root.filePath(name + u".flac"_qs);
        const QString to = root.filePath(name + tail);
        ASSERT_TRUE(QFile::rename(from, to));
        model.repository()->database().dbWriter->write(
            [&](Connection& db) { db.execute(u"UPDATE tracks SET path = '%1' WHERE path = '%2'"_qs.arg(to, from)); });
    }
    showRoot();
    model.setStartupPhase(LibraryModel::StartupPhase::ready);
    model.analyzeIncompleteLibraryAudio(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel()->progressPanel()->panel().fileName.value_or(QString()).endsWith(tail); }, 20000));
    auto* file = panel()->progressPanel()->findChild<ElidedLine*>(u"TrackAnalysisFileLine"_qs);
    ASSERT_NE(file, nullptr);
    struct Case {
        int windowWidth;
        std::optional<QString> shownName; // in place of the current file's
        bool cut;
    };
    for (const Case& c : {Case{780, std::nullopt, true}, Case{1280, std::nullopt, true}, Case{1280, u"hold-a.flac"_qs, false}}) {
        SCOPED_TRACE(c.windowWidth);
        // Only the view gets the short name. The held drain reports no further progress that would
        // put the long one back.
        if (c.shownName) {
            Views::Panel next = panel()->progressPanel()->panel();
            next.fileName = c.shownName;
            panel()->progressPanel()->setPanel(next);
        }
        window->resize(c.windowWidth, 700);
        // Delivers the posted layout requests first, so the file line has its new width before it
        // is measured.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        ASSERT_TRUE(panel()->isVisible());
        test::expectShownWithin(*file, *panel(), c.cut);
    }
    model.trackAnalysis.requestCancellation();
    ASSERT_TRUE(model.trackAnalysis.waitForSessionThread(20000));
}

TEST_F(TrackAnalysisWindow, TheSettingsPaneCountsQueuesAndCancels)
{
    // Stored before the pane is built, so that its switch starts out checked and the click further
    // down turns it off.
    settings.setBool(QString::fromLatin1(TrackAnalysisPreferences::analyzeAudioInBackgroundKey), true);
    AudioAnalysisSettingsPane pane(model, settings);
    pane.resize(600, 400);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.incompleteLabel()->isVisible(); }, 20000)) << "the pane recounts when shown";
    EXPECT_EQ(pane.incompleteLabel()->text(), u"3 tracks still need analysis for tempo and mood smart playlists."_qs);
    EXPECT_EQ(AudioAnalysisSettingsPane::incompleteLine(1), u"1 track still need analysis for tempo and mood smart playlists."_qs);
    EXPECT_EQ(AudioAnalysisSettingsPane::failedLine(2), u"2 tracks failed analysis and will retry on the next run."_qs);
    EXPECT_FALSE(pane.failedLabel()->isVisible());
    EXPECT_FALSE(pane.analyzeAllButton()->isVisible()) << "nothing complete yet";

    QTest::mouseClick(pane.analyzeNowButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.cancelButton()->isVisible(); }, 20000));
    EXPECT_FALSE(pane.analyzeNowButton()->isVisible());
    EXPECT_FALSE(pane.incompleteLabel()->isVisible()) << "no count lines while a drain runs";
    // Switching background analysis off cancels the drain; the pane is idle at once.
    ASSERT_TRUE(pane.backgroundSwitch()->isChecked());
    QTest::mouseClick(pane.backgroundSwitch(), Qt::LeftButton, {}, QPoint(4, pane.backgroundSwitch()->height() / 2));
    EXPECT_EQ(settings.boolValue(QString::fromLatin1(TrackAnalysisPreferences::analyzeAudioInBackgroundKey)), false);
    // No wait here: the drain must count as over, and the pane must offer Analyze now again, as
    // soon as the switch is clicked.
    EXPECT_FALSE(model.trackAnalysis.isAnalyzing());
    EXPECT_TRUE(pane.analyzeNowButton()->isVisible());

    // Started through the model instead of the pane's button, so the pane must also follow a drain
    // it did not start.
    model.analyzeIncompleteLibraryAudio(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.cancelButton()->isVisible(); }, 20000));
    // The one track that is not held is stored before Cancel (the first drain may have been cancelled
    // before it was).
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.repository()->trackAnalysisCount(TrackAnalysisStatus::complete) == 1; }, 20000));
    QTest::mouseClick(pane.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(pane.cancelButton()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.analyzeAllButton()->isVisible(); }, 20000)) << "one track is complete now";

    // Analyze all again asks first; Cancel there changes nothing.
    bool asked = false;
    // Stands in for the question put to the user: it notes that it was asked and answers no. The
    // comma expression returns its last operand, false.
    pane.confirmReanalyzeAll = [&] { return asked = true, false; };
    QTest::mouseClick(pane.analyzeAllButton(), Qt::LeftButton);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(model.trackAnalysis.isAnalyzing());
    ASSERT_TRUE(model.trackAnalysis.waitForSessionThread(20000));
    // The finished result is still there, so declining has not reset it for another run.
    EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM track_analysis WHERE status = 'complete'"_qs), u"1"_qs);
}

} // namespace
} // namespace kavro
