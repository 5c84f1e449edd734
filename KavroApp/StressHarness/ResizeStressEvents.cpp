/*
 * Builds the text of the resize stress's log events, mostly as key=value pairs separated by
 * spaces. The functions return strings and write nothing; the caller picks the log. Apart from
 * currentBeginLine, which collects the run's settings for begin to print, they format only what
 * they are handed. Verdicts such as ok are passed in and not worked out again here, so a line can
 * be no more right than its caller.
 */
#include "KavroApp/StressHarness/ResizeStressEvents.h"

#include "KavroApp/Model/LiveDebugEvents.h"
#include "KavroApp/Support/BrowseGridResizeStress.h"
#include "KavroApp/TestSurfaces/GridResizeTestPerf.h"
#include "LibraryCore/Browse/AlbumGridViewportResizePolicy.h"

#include <cmath>

namespace kavro::ResizeStressEvents {

namespace {

using LiveDebugEvents::fixed;
using LiveDebugEvents::flag;
using LiveDebugEvents::integer;

// No cap prints "off", whereas a cap of 0 prints "0", so the two stay apart in the log.
QString cap(std::optional<qint64> value) { return value ? QString::number(*value) : QStringLiteral("off"); }
// A missing length, an infinite one and NaN all print "inf"; the log does not tell them apart.
QString lengthOrInf(std::optional<double> v) { return v && std::isfinite(*v) ? fixed(*v) : QStringLiteral("inf"); }

} // namespace

// Width first, as in 1200x800. The other lines use it for their sizes, so a change here shows in
// all of them.
QString size(double width, double height) { return integer(width) + u'x' + integer(height); }
QString size(const QSizeF& s) { return size(s.width(), s.height()); }

// Opens with the same hyp= key as the begin line, so one search finds both the start and the end
// of a run.
QString verdict(const QString& label, const QString& text) { return QStringLiteral("hyp=") + label + u' ' + text; }

// Prints the fields as they stand. The park report goes in without a key of its own, right after
// the base size, so it has to make sense by itself. Optional values print as a word when absent:
// "off" for the caps, "n/a" for the layer.
QString begin(const BeginLine& b)
{
    return QStringLiteral("hyp=") + b.hypothesis + QStringLiteral(" suite=") + b.suite + QStringLiteral(" section=") + b.section
        + QStringLiteral(" steps=") + QString::number(b.steps) + QStringLiteral(" base=") + size(b.base) + u' ' + b.parkReport
        + QStringLiteral(" collapseSidebar=") + flag(b.collapseSidebar) + QStringLiteral(" freezeTest=") + flag(b.freezeTest)
        + QStringLiteral(" stripChrome=") + flag(b.stripChrome) + QStringLiteral(" hideBrowseToolbar=") + flag(b.hideBrowseToolbar)
        + QStringLiteral(" minimalShell=") + flag(b.minimalShell) + QStringLiteral(" detachSplitOnLive=") + flag(b.detachSplitOnLive)
        + QStringLiteral(" keepSplit=") + flag(b.keepSplit) + QStringLiteral(" sidebarSnapshot=") + flag(b.sidebarSnapshot)
        + QStringLiteral(" pinDetailWidth=") + flag(b.pinDetailWidth) + QStringLiteral(" emptySplit=") + flag(b.emptySplit)
        + QStringLiteral(" clearSidebar=") + flag(b.clearSidebar) + QStringLiteral(" freezeSidebar=") + flag(b.freezeSidebar)
        + QStringLiteral(" bareSidebar=") + flag(b.bareSidebar) + QStringLiteral(" scrollBareSidebar=") + flag(b.scrollBareSidebar)
        + QStringLiteral(" sidebarCollapse=") + flag(b.sidebarCollapse) + QStringLiteral(" detailBisect=") + b.detailBisect
        + QStringLiteral(" hstackShell=") + flag(b.hstackShell) + QStringLiteral(" albumCap=") + cap(b.albumCap)
        + QStringLiteral(" songsCap=") + cap(b.songsCap) + QStringLiteral(" leanCells=") + flag(b.leanCells)
        + QStringLiteral(" albumsDirect=") + flag(b.albumsDirect) + QStringLiteral(" test4Layer=")
        + (b.test4Layer ? GridResizeTest4Layer::label(*b.test4Layer) : QStringLiteral("n/a")) + QStringLiteral(" liveQuant=")
        + integer(b.liveQuant) + QStringLiteral(" tight=") + flag(b.tight) + QStringLiteral(" blank=") + flag(b.blank)
        + QStringLiteral(" display=") + flag(b.display);
}

// Takes section, steps, base size and park report from the caller and reads the rest at the moment
// of the call. A setting changed later does not show in the line.
BeginLine currentBeginLine(const QString& section, qint64 steps, const QSizeF& base, const QString& parkReport, bool test4Section)
{
    namespace S = BrowseGridResizeStress;
    BeginLine b;
    b.hypothesis = S::hypothesisLabel();
    b.suite = S::logName(S::suiteMode());
    b.section = section;
    b.steps = steps;
    b.base = base;
    b.parkReport = parkReport;
    // Each switch is copied by hand. A new field needs a line here as well as its key in begin,
    // otherwise the log shows the field's default and not the run's setting.
    b.collapseSidebar = S::collapseSidebar();
    b.freezeTest = S::freezeTestLayoutDuringResize();
    b.stripChrome = S::stripChrome();
    b.hideBrowseToolbar = S::hideBrowseToolbar();
    b.minimalShell = S::minimalShell();
    b.detachSplitOnLive = S::detachSplitOnLiveResize();
    b.keepSplit = S::keepSplitOnLiveResize();
    b.sidebarSnapshot = S::sidebarSnapshotDuringDetach();
    b.pinDetailWidth = S::pinDetailWidthDuringResize();
    b.emptySplit = S::emptySplitShell();
    b.clearSidebar = S::clearSidebarInSplit();
    b.freezeSidebar = S::freezeSidebarInSplit();
    b.bareSidebar = S::bareSidebarInSplit();
    b.scrollBareSidebar = S::scrollBareSidebarInSplit();
    b.sidebarCollapse = S::sidebarCollapseSections();
    b.detailBisect = S::rawValue(S::detailBisectMode());
    b.hstackShell = S::hstackShell();
    b.albumCap = S::albumCapDuringStress();
    b.songsCap = S::songsCapDuringStress();
    b.leanCells = S::leanCellsDuringStress();
    b.albumsDirect = S::albumsDirectInSplit();
    // Read only when the caller says the run is in that section. Otherwise the field stays empty
    // and begin prints "n/a", so a layer left set in the environment is not reported for a run
    // that does not use it.
    if (test4Section)
        b.test4Layer = GridResizeTest4Layer::fromEnvironment();
    // Comes from the resize policy and not from the stress switches, so the line shows the step
    // the policy reports.
    b.liveQuant = AlbumGridViewportResizePolicy::liveWindowQuantizationStep();
    b.tight = S::tightTiming();
    b.blank = S::blankTestGrid();
    b.display = S::setFrameDisplays();
    return b;
}

// The cap stands beside both counts, so a reader can tell whether one was in force; without one
// the line ends in "cap=off".
QString songsLoad(qsizetype tracks, qint64 total, std::optional<qint64> songsCap)
{
    return QStringLiteral("tracks=") + QString::number(tracks) + QStringLiteral(" total=") + QString::number(total) + QStringLiteral(" cap=")
        + cap(songsCap);
}

// The anchor is fixed text in both cases; corners only adds the suite key.
QString bounds(const QSizeF& min, const QSizeF& max, const QSizeF& visible, bool corners)
{
    return QStringLiteral("min=") + size(min) + QStringLiteral(" max=") + size(max) + QStringLiteral(" visible=") + size(visible)
        + (corners ? QStringLiteral(" anchor=topLeft suite=corners") : QStringLiteral(" anchor=topLeft"));
}

// Names its suite and step count in place of the visible size and anchor that bounds gives.
QString liveMorphBounds(const QSizeF& min, const QSizeF& max, qint64 steps)
{
    return QStringLiteral("min=") + size(min) + QStringLiteral(" max=") + size(max) + QStringLiteral(" suite=liveMorph steps=")
        + QString::number(steps);
}

// The Songs suffix is appended with nothing in between, so it must bring its own leading space or
// be empty. The arrow is written by its code point, U+2192, and does not depend on the encoding of
// the source.
QString sweep(const QString& label, const QSizeF& start, const QSizeF& end, bool sliderOk, const QString& songsSuffix)
{
    return label + u' ' + size(start) + QChar(0x2192) + size(end) + QStringLiteral(" sliderChrome=")
        + (sliderOk ? QStringLiteral("ok") : QStringLiteral("FAIL")) + songsSuffix;
}

// Prints the smallest acceptable packing but does not test it: content 1200 gives minAccept=840,
// and a content width below 360 gives a negative number. staleSim=611 is fixed text, the same on
// each line.
QString initialPack(const QString& section, double packing, double content)
{
    return QStringLiteral("section=") + section + QStringLiteral(" packing=") + integer(packing) + QStringLiteral(" content=")
        + integer(content) + QStringLiteral(" minAccept=") + integer(content - 360) + QStringLiteral(" staleSim=611");
}

// Starts with "FAIL", so verdictPasses in PassStats.cpp returns false for it. Keep that first word
// when rewording; the same goes for sectionJumpFailure.
QString initialPackFailure(double packing, double content)
{
    return QStringLiteral("FAIL — initial pack undersized packing=") + integer(packing) + QStringLiteral(" content=") + integer(content);
}

QString sectionJumpFailure(qint64 mismatches, qint64 sections)
{
    return QStringLiteral("FAIL — section-jump packing mismatches=") + QString::number(mismatches) + u'/' + QString::number(sections);
}

// delta and ok are printed side by side but not compared; the tolerance between them belongs to
// the caller.
QString sectionJumpStep(int index, const QString& section, double packing, double expect, double content, double sidebar,
                        double detailEnv, double delta, bool ok)
{
    return QStringLiteral("i=") + QString::number(index) + QStringLiteral(" section=") + section + QStringLiteral(" packing=")
        + integer(packing) + QStringLiteral(" expect=") + integer(expect) + QStringLiteral(" content=") + integer(content)
        + QStringLiteral(" sidebar=") + integer(sidebar) + QStringLiteral(" detailEnv=") + integer(detailEnv) + QStringLiteral(" delta=")
        + integer(delta) + QStringLiteral(" ok=") + flag(ok);
}

// The result comes first and the two heights follow, so a failing line shows how far the recovered
// value is from the pin.
QString heightLock(bool ok, double pin, double recovered)
{
    return (ok ? QStringLiteral("OK") : QStringLiteral("FAIL")) + QStringLiteral(" injectedCollapse pin=") + integer(pin)
        + QStringLiteral(" recovered=") + integer(recovered);
}

// The drifts arrive as finished numbers and are not derived from before and after. virtTop=false
// is fixed text with no field behind it.
QString scrollPinVertical(const VerticalPin& v)
{
    return QStringLiteral("frac=") + fixed(v.fraction, 2) + QStringLiteral(" before=") + integer(v.before) + QStringLiteral(" after=")
        + integer(v.after) + QStringLiteral(" unexpectedDrift=") + integer(v.unexpectedDrift) + QStringLiteral(" upwardDrift=")
        + integer(v.upwardDrift) + QStringLiteral(" maxDrift=") + integer(v.maxDrift) + QStringLiteral(" stepJitter=")
        + integer(v.stepJitter) + QStringLiteral(" restores=") + QString::number(v.restores) + QStringLiteral(" virtTop=false widthJitter=")
        + integer(v.widthJitter) + QStringLiteral(" p50ms=") + fixed(v.p50) + QStringLiteral(" p95ms=") + fixed(v.p95);
}

// One line for each round, with the position at four moments in order: pinned, at release, just
// after it and settled. This lets a jump be placed between two of them.
QString scrollPinHorizontal(const HorizontalPin& h)
{
    return QStringLiteral("round=") + QString::number(h.round) + QStringLiteral(" pin=") + integer(h.pin) + QStringLiteral(" atUp=")
        + integer(h.atUp) + QStringLiteral(" post=") + integer(h.post) + QStringLiteral(" settled=") + integer(h.settled)
        + QStringLiteral(" dispositionDrift=") + integer(h.dispositionDrift) + QStringLiteral(" releaseDrift=") + integer(h.releaseDrift)
        + QStringLiteral(" virtRelease=") + flag(h.virtRelease) + QStringLiteral(" collapsedAfterUnfreeze=") + flag(h.collapsedAfterUnfreeze);
}

// Shares the round, atUp, releaseDrift and virtRelease keys with the horizontal line, so a search
// by key alone can match both kinds.
QString scrollPinRelease(const ReleasePin& r)
{
    return QStringLiteral("round=") + QString::number(r.round) + QStringLiteral(" before=") + integer(r.before) + QStringLiteral(" atUp=")
        + integer(r.atUp) + QStringLiteral(" postRelease=") + integer(r.postRelease) + QStringLiteral(" after=") + integer(r.after)
        + QStringLiteral(" releaseDrift=") + integer(r.releaseDrift) + QStringLiteral(" settleDrift=") + integer(r.settleDrift)
        + QStringLiteral(" midDrift=") + integer(r.midDrift) + QStringLiteral(" upwardDrift=") + integer(r.upwardDrift)
        + QStringLiteral(" collapsed=") + flag(r.collapsed) + QStringLiteral(" ratio=") + fixed(r.ratio, 2) + QStringLiteral(" virtRelease=")
        + flag(r.virtRelease) + QStringLiteral(" restores=") + QString::number(r.restores);
}

// Used for two scored drags in a row, the earlier count first: "cornerParity FAIL cols 5 vs 6".
// The suite sends the same text to both of its outputs.
QString cornerParityColumnMismatch(qint64 earlier, qint64 now)
{
    return QStringLiteral("cornerParity FAIL cols ") + QString::number(earlier) + QStringLiteral(" vs ") + QString::number(now);
}

// Prints both counts, as a 0 shows which corner gave no sample: BR cols=0 with TR cols=5 points at
// the bottom-right drag.
QString cornerParityNoLiveSample(qint64 colsBR, qint64 colsTR)
{
    return QStringLiteral("cornerParity FAIL noLiveSample BR cols=") + QString::number(colsBR) + QStringLiteral(" TR cols=")
        + QString::number(colsTR);
}

// Gives columns, tile and width of both corners because either of the first two can break parity:
// 5 columns at 180 against 5 at 184 fails on the tile alone.
QString cornerParityMismatch(const ParitySample& br, const ParitySample& tr)
{
    return QStringLiteral("cornerParity FAIL BR cols=") + QString::number(br.cols) + QStringLiteral(" tile=") + integer(br.tile)
        + QStringLiteral(" w=") + integer(br.width) + QStringLiteral(" TR cols=") + QString::number(tr.cols) + QStringLiteral(" tile=")
        + integer(tr.tile) + QStringLiteral(" w=") + integer(tr.width);
}

// One column count is enough, since the corners agreed on it. The tile is the bottom-right one,
// and the other may be up to 1.5 points away; the widths are printed for both.
QString cornerParityOk(const ParitySample& br, const ParitySample& tr)
{
    return QStringLiteral("cornerParity OK cols=") + QString::number(tr.cols) + QStringLiteral(" tile=") + integer(br.tile)
        + QStringLiteral(" wBR=") + integer(br.width) + QStringLiteral(" wTR=") + integer(tr.width);
}

QString cornerParityNoScoredSample() { return QStringLiteral("cornerParity FAIL noScoredSample"); }

// Tile and width belong to the last scored drag, not to an average; samples tells how many scored
// drags stand behind the line.
QString cornerParityFromScoredGrows(qint64 cols, double tile, double width, qint64 samples)
{
    return QStringLiteral("cornerParity OK fromScoredGrows cols=") + QString::number(cols) + QStringLiteral(" tile=") + integer(tile)
        + QStringLiteral(" w=") + integer(width) + QStringLiteral(" samples=") + QString::number(samples);
}

// The suffix follows the result directly, so it is either empty or starts with a space, as "
// unscored" does. lastLive was read before the release and settledNote after the wait; a gap
// between them shows that the grid laid out again at another width.
QString liveMorphDrag(const QString& label, const QString& result, const QString& suffix, qint64 mid, qint64 steps, double lastLive,
                      double contentAfter, double settledNote)
{
    return label + u' ' + result + suffix + QStringLiteral(" mid=") + QString::number(mid) + u'/' + QString::number(steps)
        + QStringLiteral(" lastLive=") + integer(lastLive) + QStringLiteral(" contentAfter=") + integer(contentAfter)
        + QStringLiteral(" settledNote=") + integer(settledNote);
}

// The fraction becomes a percentage: 0.25 on an expanding toggle gives "expand@25%".
QString sidebarToggleLabel(bool collapse, double fraction)
{
    return (collapse ? QStringLiteral("collapse@") : QStringLiteral("expand@")) + integer(fraction * 100) + u'%';
}

QString sidebarToggle(const SidebarToggle& t)
{
    // Exactly 0, so even a fraction of 0.01 counts as scrolled. Layouts and overflow are printed
    // for the top position alone and become "-" elsewhere; at the top an empty layout list leaves
    // nothing after "layouts=", which is not the same as "-".
    const bool atTop = t.fraction == 0;
    return sidebarToggleLabel(t.collapse, t.fraction) + QStringLiteral(" sidebar=") + QString::number(t.sidebarMs) + QStringLiteral("ms grid=")
        + QString::number(t.gridMs) + QStringLiteral("ms lag=") + QString::number(t.lagMs) + QStringLiteral("ms frames=")
        + QString::number(t.frames) + QStringLiteral(" layouts=") + (atTop ? QStringList(t.layouts).join(QChar(0x2192)) : QStringLiteral("-"))
        + QStringLiteral(" overflow=") + (atTop ? QString::number(t.overflow) : QStringLiteral("-")) + QStringLiteral(" final lead=")
        + lengthOrInf(t.lead) + QStringLiteral(" trail=") + lengthOrInf(t.trail) + QStringLiteral(" hitches=") + QString::number(t.hitches)
        + QStringLiteral(" maxGap=") + fixed(t.maxGap, 0) + QStringLiteral("ms mainBlocked=") + fixed(t.mainBlocked, 0) + QStringLiteral("ms");
}

} // namespace kavro::ResizeStressEvents
