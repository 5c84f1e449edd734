// The browse resize stress harness's switches (KAVRO_GRID_RESIZE_STRESS and its companions) and the
// state its pieces share: the run's guard and model, the frame-saving hold, the run-wide failure
// counters and live-morph figures, and the bus through which it asks the root view to strip its
// shell. The views that read switches while they build ask here. The switches work in either build;
// only the master switch is fixed at its first read. Main thread.
#pragma once

#include <optional>
#include <QObject>
#include <QPointer>
#include <QString>

#include "LibraryCore/Browse/LibraryNavigation.h"

namespace kavro {

class LibraryModel;

namespace BrowseGridResizeStress {

enum class DetailBisectMode { full, bare, navstack, noInsets, noGeo, test3direct, test3fixed };
enum class SuiteMode { full, legacy, corners, sectionJump, liveMorph, realDrag, gutter, sidebarToggle };

QString rawValue(DetailBisectMode mode);
// The name a run writes ("full", "section-jump", "livemorph", "sidebar", …).
QString logName(SuiteMode mode);

// Parsing, pure: a flag is exactly "1"; a positive integer is an untrimmed decimal with an optional
// sign and a value of at least 1.
bool parseFlag(const std::optional<QString>& value);
std::optional<qint64> parsePositiveInteger(const std::optional<QString>& value);
std::optional<qint64> parseInteger(const std::optional<QString>& value); // any sign, nothing else
SuiteMode suiteFromText(const std::optional<QString>& value);
LibraryNavigation::Section sectionFromText(const std::optional<QString>& value);
DetailBisectMode bisectFromText(const std::optional<QString>& value);
QString hypothesisFromText(const std::optional<QString>& value);

// The environment variable, absent when unset.
std::optional<QString> environmentValue(const char* name);

// The master switch, read once per process.
bool isEnabled();
SuiteMode suiteMode();
LibraryNavigation::Section section();
QString hypothesisLabel();
bool stripChrome();
bool collapseSidebar();
bool minimalShell();
bool freezeTestLayoutDuringResize();
bool blankTestGrid();
bool hideBrowseToolbar();
bool sidebarSnapshotDuringDetach();
bool detachSplitOnLiveResize();
bool keepSplitOnLiveResize();
bool pinDetailWidthDuringResize();
bool emptySplitShell();
bool hstackShell();
bool clearSidebarInSplit();
bool bareSidebarInSplit();
bool freezeSidebarInSplit();
bool scrollBareSidebarInSplit();
bool sidebarCollapseSections();
DetailBisectMode detailBisectMode();
std::optional<qint64> albumCapDuringStress();
std::optional<qint64> songsCapDuringStress();
bool leanCellsDuringStress();
bool albumsDirectInSplit();
std::optional<qint64> favouritesSeedCount();
bool tightTiming();
bool setFrameDisplays();
bool isSongsStressSection();
bool scoresDensitySliderChrome();

// The run-wide failure counters the verdict reads.
struct FailureCounters {
    qint64 sidebarToggleFailures = 0;
    qint64 albumGutterFailures = 0;
    qint64 albumRealDragFailures = 0;
    qint64 liveMorphFailures = 0;
    qint64 albumScrollPinFailures = 0;
    qint64 sliderChromeFailures = 0;
    qint64 songsLiveTrackingFailures = 0;
    // Failures that end a run at once (built-in display, initial packing, section jumps).
    qint64 abortFailures = 0;
};

// ---- Shared state of one run (a process runs at most one)
struct State : FailureCounters {
    bool didRun = false;
    QPointer<LibraryModel> library;
    // From the window's bind until the process exits: no stress frame is saved as the user's.
    bool suppressFramePersistence = false;
    qint64 scoredLiveSampleCount = 0;
    qint64 lastScoredLiveCols = 0;
    double lastScoredLiveTile = 0;
    double lastScoredLiveWidth = 0;
    // What the run overrides in memory (the Favourites browse kind), read by its surface.
    std::optional<QString> favouritesBrowseKindOverride;
};
State& state();
// The counters and live-morph figures back to 0.
void resetRunFigures();

// The root view's shell during a run, as notifications it connects to.
class StressBus final : public QObject {
    Q_OBJECT
public:
    static StressBus& shared();
Q_SIGNALS:
    void setSidebar(bool detailOnly);
    void setChrome(bool hidePlayback);
    void setMinimalShell(bool enabled);
    // The sidebar stress: the root view collapses or brings back its sidebar column, as its toggle does.
    void toggleSidebar();
};

} // namespace BrowseGridResizeStress
} // namespace kavro
