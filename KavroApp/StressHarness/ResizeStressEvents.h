// The live-log messages of the resize stress run and its suites ("resize.stress.*"): one pure
// formatter per line, integers cut toward zero, sizes "<w>x<h>". The harness calls them inside the
// log's message callable. Main thread.
#pragma once

#include <optional>
#include <QList>
#include <QSizeF>
#include <QString>

namespace kavro::ResizeStressEvents {

QString size(double width, double height);
QString size(const QSizeF& s);
// "hyp=<label> " + text
QString verdict(const QString& label, const QString& text);

// Gathers the switches as plain values so that begin() only formats; reading them live is left to
// currentBeginLine(). Note that keepSplit and display start as true, so a default-made line does
// not mean that everything is off.
struct BeginLine {
    QString hypothesis;
    QString suite;
    QString section;
    qint64 steps = 0;
    QSizeF base;
    QString parkReport;
    bool collapseSidebar = false, freezeTest = false, stripChrome = false, hideBrowseToolbar = false, minimalShell = false;
    bool detachSplitOnLive = false, keepSplit = true, sidebarSnapshot = false, pinDetailWidth = false, emptySplit = false;
    bool clearSidebar = false, freezeSidebar = false, bareSidebar = false, scrollBareSidebar = false, sidebarCollapse = false;
    QString detailBisect;
    bool hstackShell = false;
    // An empty optional is distinct from 0, so a formatter can tell an unset cap from a cap of
    // nothing.
    std::optional<qint64> albumCap, songsCap;
    bool leanCells = false, albumsDirect = false;
    std::optional<int> test4Layer; // only for the Test4 section
    double liveQuant = 0;
    bool tight = false, blank = false, display = true;
};
QString begin(const BeginLine& b);
// From the switches as they read now.
BeginLine currentBeginLine(const QString& section, qint64 steps, const QSizeF& base, const QString& parkReport,
                           bool test4Section);

QString songsLoad(qsizetype tracks, qint64 total, std::optional<qint64> cap);
QString bounds(const QSizeF& min, const QSizeF& max, const QSizeF& visible, bool corners);
QString liveMorphBounds(const QSizeF& min, const QSizeF& max, qint64 steps);
// The suffix is appended text that brings its own leading space: the sweep passes " <summary>
// track=ok" or " track=FAIL" for a Songs section and an empty string otherwise.
QString sweep(const QString& label, const QSizeF& start, const QSizeF& end, bool sliderOk, const QString& songsSuffix);
QString initialPack(const QString& section, double packing, double content);
QString initialPackFailure(double packing, double content);
QString sectionJumpFailure(qint64 mismatches, qint64 sections);
QString sectionJumpStep(int index, const QString& section, double packing, double expect, double content, double sidebar,
                        double detailEnv, double delta, bool ok);

// The caller decides ok: the scroll position must be back within 48 of the pin after a forced jump
// to the top.
QString heightLock(bool ok, double pin, double recovered);
// Filled by position from a braced list in the scroll pin assertion. Most neighbours are doubles,
// so swapping two fields still compiles and silently puts values under the wrong names. The
// fraction is the share of the scroll range (0.2, 0.5, 0.88), and p50 and p95 are step times in
// milliseconds.
struct VerticalPin {
    double fraction = 0, before = 0, after = 0, unexpectedDrift = 0, upwardDrift = 0, maxDrift = 0, stepJitter = 0;
    qint64 restores = 0;
    double widthJitter = 0, p50 = 0, p95 = 0;
};
QString scrollPinVertical(const VerticalPin& v);
// Also filled by position. Here releaseDrift is the distance between post and settled, and
// virtRelease receives whether the settled position fell below 80 from a pin above 400.
struct HorizontalPin {
    qint64 round = 0;
    double pin = 0, atUp = 0, post = 0, settled = 0, dispositionDrift = 0, releaseDrift = 0;
    bool virtRelease = false, collapsedAfterUnfreeze = false;
};
QString scrollPinHorizontal(const HorizontalPin& h);
// Filled by position too. Unlike in HorizontalPin, releaseDrift is measured from atUp to
// postRelease, while settleDrift runs from atUp to after. The two mid-drag drifts are taken
// against the live pin target, not against before. The restores value is the running total, where
// VerticalPin carries the difference over one cycle.
struct ReleasePin {
    qint64 round = 0;
    double before = 0, atUp = 0, postRelease = 0, after = 0, releaseDrift = 0, settleDrift = 0, midDrift = 0, upwardDrift = 0;
    bool collapsed = false;
    double ratio = 0;
    bool virtRelease = false;
    qint64 restores = 0;
};
QString scrollPinRelease(const ReleasePin& r);

QString cornerParityColumnMismatch(qint64 earlier, qint64 now);
QString cornerParityNoLiveSample(qint64 colsBR, qint64 colsTR);
struct ParitySample {
    qint64 cols = 0;
    double tile = 0;
    double width = 0;
};
QString cornerParityMismatch(const ParitySample& br, const ParitySample& tr);
QString cornerParityOk(const ParitySample& br, const ParitySample& tr);
QString cornerParityNoScoredSample();
QString cornerParityFromScoredGrows(qint64 cols, double tile, double width, qint64 samples);
QString liveMorphDrag(const QString& label, const QString& result, const QString& suffix, qint64 mid, qint64 steps, double lastLive,
                      double contentAfter, double settledNote);

struct SidebarToggle {
    bool collapse = true;
    double fraction = 0;
    qint64 sidebarMs = 0, gridMs = 0, lagMs = 0, frames = 0;
    QList<QString> layouts; // used when the fraction is 0
    qint64 overflow = 0;
    std::optional<double> lead, trail;
    qint64 hitches = 0;
    double maxGap = 0, mainBlocked = 0;
};
QString sidebarToggleLabel(bool collapse, double fraction);
QString sidebarToggle(const SidebarToggle& t);

} // namespace kavro::ResizeStressEvents
