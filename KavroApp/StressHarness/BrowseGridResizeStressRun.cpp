/*
 * Drives one resize stress run from start to exit status as a single coroutine on the window. It
 * parks the window, opens the section, runs the checks and the chosen suite, undoes its shell
 * changes and scores the result. Settings come from the environment and the run's shared state(),
 * where the section stresses also leave their failure counts, while the suites return their passes
 * directly. Each wait hands control back to the event loop, so the window is held by a QPointer
 * and checked again between stages.
 */
#include "KavroApp/StressHarness/BrowseGridResizeStressRun.h"

#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Probes/BrowseTileSizeSliderChromeProbe.h"
#include "KavroApp/ResizeStress/AlbumGridGutterStress.h"
#include "KavroApp/ResizeStress/AlbumGridRealDragStress.h"
#include "KavroApp/StressHarness/BuiltInDisplayParking.h"
#include "KavroApp/StressHarness/LiveMorphSuite.h"
#include "KavroApp/StressHarness/PassStats.h"
#include "KavroApp/StressHarness/ResizeStressEvents.h"
#include "KavroApp/StressHarness/ResizeSweeps.h"
#include "KavroApp/StressHarness/ScrollPinAssertion.h"
#include "KavroApp/StressHarness/SectionJumpSuite.h"
#include "KavroApp/StressHarness/ShellToggles.h"
#include "KavroApp/StressHarness/SidebarToggleStress.h"
#include "KavroApp/StressHarness/StressWindow.h"
#include "KavroApp/Support/BrowseGridResizeStress.h"
#include "KavroApp/TestSurfaces/GridResizeTestPerf.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace kavro::BrowseGridResizeStress {

namespace {

using S = LibraryNavigation::Section;
namespace Events = ResizeStressEvents;

void logLine(QStringView event, const QString& message) { AlbumGridLiveDebug::log(event, [&] { return message; }); }

// The step count used when the environment gives none. The section-jump, real-drag, gutter and
// sidebar suites are not passed it; there it only appears in the begin line.
qint64 defaultSteps(SuiteMode suite) { return suite == SuiteMode::corners ? 32 : suite == SuiteMode::full ? 48 : 80; }
double settleMs(SuiteMode suite) { return suite == SuiteMode::corners || suite == SuiteMode::sectionJump ? 900 : 1800; }

MainTask<void> run(QPointer<QWidget> window)
{
    State& s = state();
    resetRunFigures();
    BrowseTileSizeSliderChromeProbe::resetForRun();
    const SuiteMode suite = suiteMode();
    const qint64 steps = stepsOrDefault(parseInteger(environmentValue("KAVRO_GRID_RESIZE_STRESS_STEPS")), defaultSteps(suite));
    const S section = BrowseGridResizeStress::section();
    const QString label = hypothesisLabel();

    // 2. The first park.
    const QString boot = co_await ensureOnBuiltInDisplay(window);
    logLine(u"resize.stress.screen", QStringLiteral("boot ") + boot);
    // Parking reports its outcome as text, so this phrase is the failure signal and must stay the
    // same as in parkOnBuiltInDisplaySync.
    if (boot.contains(u"onBuiltin=false")) {
        logLine(u"resize.stress.verdict", Events::verdict(label, QStringLiteral("FAIL — could not force Built-in Retina (still on external)")));
        StressWindow::harnessLine(QStringLiteral("FAIL — window not on Built-in Retina after park"));
        endRunWithFailure();
        co_return;
    }
    co_await sleepFor(settleMs(suite));
    // The window may have been destroyed during the wait. The run then stops without a verdict,
    // since nothing is left to measure.
    if (!window)
        co_return;

    // 4. The second park, the base frame and the begin line.
    const QString second = co_await ensureOnBuiltInDisplay(window);
    // Read after the second park, so this is the parked frame, not the one the user had. Its size
    // is what the window returns to at the end.
    const QRectF base = StressWindow::frame(window);
    logLine(u"resize.stress.begin", Events::begin(Events::currentBeginLine(toText(section), steps, base.size(), second, section == S::test4)));
    s.suppressFramePersistence = true; // until the process ends: the stress frames are no placement of the user's

    // 5. The section and the checks and stresses that run on it.
    const bool albumSurface = section == S::albums || section == S::favourites;
    LibraryModel* library = s.library;
    if (!library) {
        logLine(u"resize.stress.warn", QStringLiteral("no LibraryModel — staying on current section"));
    } else {
        if (section == S::favourites)
            s.favouritesBrowseKindOverride = QStringLiteral("albums"); // in memory: the user's stored choice stays
        library->selectSection(section, false);
        co_await sleepFor(900.0);
        const QString after = co_await ensureOnBuiltInDisplay(window);
        logLine(u"resize.stress.screen", QStringLiteral("afterSection ") + after);
        if (section == S::songs)
            logLine(u"resize.stress.songsLoad",
                    Events::songsLoad(library->songsBrowse.tracks().size(), library->songsBrowse.totalCount(), songsCapDuringStress()));
        // These three stresses need the section open and the shell still whole, so they run here
        // and not in the suite switch. Their failures go into the state instead of the pass list.
        // A live morph on albums also gets the real drag before its own passes.
        if (suite == SuiteMode::realDrag || (suite == SuiteMode::liveMorph && section == S::albums))
            s.albumRealDragFailures = co_await AlbumGridRealDragStress::run(window, albumSurface);
        if (suite == SuiteMode::gutter)
            s.albumGutterFailures = co_await AlbumGridGutterStress::run(window, *library, albumSurface);
        if (suite == SuiteMode::sidebarToggle)
            s.sidebarToggleFailures = co_await runSidebarToggleStress(window, albumSurface);
        // Leaves the full, legacy, corners and live-morph suites. The packing check may widen the
        // window, which is why the suite's base frame is read again later.
        if (suite != SuiteMode::sectionJump && suite != SuiteMode::realDrag && suite != SuiteMode::gutter && suite != SuiteMode::sidebarToggle) {
            if (!co_await assertInitialPackingWidth(window, section))
                co_return; // the check failed the run and asked it to end
            if (section == S::albums)
                co_await assertAlbumScrollPinSurvivesCornerResize(window);
        }
    }
    if (!window)
        co_return;

    // 6, 7. The shell stripped, the split warmed.
    const bool minimal = minimalShell(), strip = stripChrome(), collapse = collapseSidebar();
    // The three switches are read once, so the shell is restored by the same values that stripped
    // it, in reverse order. A minimal shell makes the separate sidebar collapse unnecessary, hence
    // the paired condition in both places.
    if (minimal) {
        setMinimalShell(true);
        co_await sleepFor(500.0);
    }
    if (strip) {
        setChromeHidden(true);
        co_await sleepFor(200.0);
    }
    if (collapse && !minimal) {
        setDetailOnlySidebar(true);
        co_await sleepFor(400.0);
    }
    if (!keepSplitOnLiveResize())
        co_await warmDetachSplit(window);

    // 8. The suite.
    QList<PassStats> passes;
    // Not the same as base: a window parked 820 wide may by now be 1400 wide from the packing
    // check, and the suites have to start from the present frame.
    const QRectF suiteBase = StressWindow::frame(window);
    switch (suite) {
    case SuiteMode::full: passes = co_await runFullSuite(window, suiteBase, steps); break;
    case SuiteMode::legacy: passes = co_await runLegacySuite(window, suiteBase, steps); break;
    case SuiteMode::corners: passes = co_await runCornersSuite(window, suiteBase, steps); break;
    case SuiteMode::sectionJump: {
        // This suite can end the run by itself; without carryOn there is nothing to restore or
        // score here.
        const SectionJumpResult jump = co_await runSectionJumpSuite(window, suiteBase);
        if (!jump.carryOn)
            co_return;
        passes = jump.passes;
        break;
    }
    // A live morph gets at least 24 steps, even if the environment asks for fewer: 10 becomes 24,
    // while 80 stays 80.
    case SuiteMode::liveMorph: passes = co_await runLiveMorphSuite(window, suiteBase, std::max<qint64>(steps, 24)); break;
    // Their work was done in the section stage, so passes stays empty for them.
    case SuiteMode::realDrag:
    case SuiteMode::gutter:
    case SuiteMode::sidebarToggle: break;
    }
    if (!window)
        co_return;

    // 9. The shell restored.
    if (collapse && !minimal) {
        setDetailOnlySidebar(false);
        co_await sleepFor(200.0);
    }
    if (strip) {
        setChromeHidden(false);
        co_await sleepFor(200.0);
    }
    if (minimal) {
        setMinimalShell(false);
        co_await sleepFor(300.0);
    }

    // 10. The window back at its base size.
    const QRectF visible = stressVisibleFrame(base);
    co_await ensureOnBuiltInDisplay(window);
    // The gate is held across the yield, so work that the new frame triggers in that turn still
    // counts as part of a live resize.
    BrowseWindowLiveResizeGate::beginLiveResize(false, window);
    StressWindow::setFrame(window, topLeftAnchoredFrame(base.size(), visible), true);
    co_await StressWindow::yield();
    BrowseWindowLiveResizeGate::endLiveResize();
    co_await sleepFor(200.0);

    // 11. The report: the pass lines, the test grid's timing, one verdict.
    const QString verdict = scoreVerdict(passes, currentVerdictInputs());
    for (const PassStats& pass : passes) {
        logLine(u"resize.stress.summary", pass.line());
        StressWindow::harnessLine(pass.line());
    }
    const QString testGrid = GridResizeTestPerf::summaryLine(QStringLiteral("testGrid"));
    logLine(u"resize.stress.summary", testGrid);
    // The verdict text is computed once and used for the log, the harness line and the exit
    // status, so the three cannot disagree.
    logLine(u"resize.stress.verdict", Events::verdict(label, verdict));
    logLine(u"resize.stress.end", QStringLiteral("restored"));
    StressWindow::harnessLine(testGrid);
    StressWindow::harnessLine(Events::verdict(label, verdict));

    // 12. Quit with the verdict's status; the frame hold stays on until the process is gone.
    co_await sleepFor(150.0);
    // exit() only asks the event loop to stop, so this comes last, after the report is written and
    // a short wait has passed.
    QCoreApplication::exit(verdictPasses(verdict) ? 0 : 1);
}

} // namespace

bool runIfEnabled(QWidget* mainWindow, LibraryModel* library)
{
    State& s = state();
    // Checked before didRun is set, so a call that comes without a window does not use up the one
    // run of this launch.
    if (!isEnabled() || s.didRun || !mainWindow)
        return false;
    s.didRun = true;
    // A null library is accepted: the run then logs a warning, stays on the current section and
    // skips the section checks.
    s.library = library;
    run(QPointer<QWidget>(mainWindow)).start();
    return true;
}

} // namespace kavro::BrowseGridResizeStress
