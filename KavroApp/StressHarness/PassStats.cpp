/*
 * Condenses the step times of a resize pass into a summary line and a budget test, and turns a
 * whole run into one verdict text. currentVerdictInputs gathers the counters and settings, and
 * scoreVerdict judges them together with the passes without reading any global state. Failure
 * counters come before pacing, so the step times matter only when no earlier rule has returned.
 * verdictPasses reads the result back from the start of the text.
 */
#include "KavroApp/StressHarness/PassStats.h"

#include "KavroApp/Model/LiveDebugEvents.h"
#include "KavroApp/Songs/SongsLiveResizePolicy.h"
#include "KavroApp/TestSurfaces/GridResizeTestPerf.h"

#include <algorithm>

namespace kavro::BrowseGridResizeStress {

namespace {

// std::sort needs a list of its own: stepMs stays in step order, and percentile is handed sorted
// values.
QList<double> sortedCopy(const QList<double>& values)
{
    QList<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// Strictly above: a step of exactly 33 ms is no hitch at the 33 limit.
qsizetype countAbove(const QList<double>& values, double limit)
{
    return std::count_if(values.cbegin(), values.cend(), [&](double v) { return v > limit; });
}

QString n(qint64 value) { return QString::number(value); }

} // namespace

QString PassStats::line() const
{
    using LiveDebugEvents::fixed;
    const QList<double> sorted = sortedCopy(stepMs);
    return label + QStringLiteral(" total=") + fixed(totalMs, 0) + QStringLiteral("ms steps=") + n(steps) + QStringLiteral(" step p50=")
        + fixed(GridResizeTestPerf::percentile(sorted, 0.5)) + QStringLiteral(" p95=") + fixed(GridResizeTestPerf::percentile(sorted, 0.95))
        + QStringLiteral(" max=") + fixed(sorted.isEmpty() ? 0.0 : sorted.last()) + QStringLiteral(" hitch>16.7=")
        + n(countAbove(stepMs, 16.7)) + QStringLiteral(" hitch>33=") + n(countAbove(stepMs, 33));
}

bool PassStats::isBad() const
{
    if (GridResizeTestPerf::percentile(sortedCopy(stepMs), 0.95) > 50)
        return true;
    // The share is taken of steps, not of the number of times recorded, and the divisor is at
    // least 1 for a pass without steps. With 40 steps, 10 slow ones make exactly 0.25 and stay
    // within budget, while 11 make 0.275 and do not.
    return double(countAbove(stepMs, 33)) / double(std::max<qint64>(steps, 1)) > 0.25;
}

VerdictInputs currentVerdictInputs()
{
    VerdictInputs inputs;
    // A copy of the counters at this moment, so failures counted later do not reach a verdict
    // scored from these inputs.
    inputs.counters = state();
    inputs.suite = suiteMode();
    inputs.songsSection = isSongsStressSection();
    inputs.scoresSliderChrome = scoresDensitySliderChrome();
    inputs.sectionVariable = environmentValue("KAVRO_GRID_RESIZE_STRESS_SECTION").value_or(QStringLiteral("test"));
    inputs.songsSummary = SongsLiveResizeDiagnostics::shared().summaryLine();
    return inputs;
}

// The order of the tests is the rule. A narrow suite returns PASS right after its own counter, so
// later counters are not consulted: a gutter run with no gutter failures passes even if
// liveMorphFailures is 3. Moving a test up or down changes which suites it can fail.
QString scoreVerdict(const QList<PassStats>& passes, const VerdictInputs& inputs)
{
    const FailureCounters& in = inputs.counters;
    // A check that ended the run early has already failed it, whatever the suite.
    if (in.abortFailures > 0)
        return QStringLiteral("FAIL — run ended early (") + n(in.abortFailures) + QStringLiteral(" check(s))");
    if (in.sidebarToggleFailures > 0)
        return QStringLiteral("FAIL — grid did not track the sidebar toggle (") + n(in.sidebarToggleFailures) + QStringLiteral(" toggle(s))");
    if (inputs.suite == SuiteMode::sidebarToggle)
        return QStringLiteral("PASS — grid tracked sidebar collapse/expand");
    if (in.albumGutterFailures > 0)
        return QStringLiteral("FAIL — Albums side gutters wrong on screen (") + n(in.albumGutterFailures) + QStringLiteral(" check(s))");
    if (inputs.suite == SuiteMode::gutter)
        return QStringLiteral("PASS — Albums grid and expansion panel keep matching side gutters");
    if (in.albumRealDragFailures > 0)
        return QStringLiteral("FAIL — Albums scrolled on screen during real edge drag (") + n(in.albumRealDragFailures)
            + QStringLiteral(" scenario(s))");
    if (inputs.suite == SuiteMode::realDrag)
        return QStringLiteral("PASS — real edge drags kept album content still");
    if (in.liveMorphFailures > 0)
        return QStringLiteral("FAIL — live morph contract (") + n(in.liveMorphFailures)
            + QStringLiteral(" check(s); see docs/album-grid-live-resize-requirements.md)");
    if (in.albumScrollPinFailures > 0)
        return QStringLiteral("FAIL — Albums mid-list scroll jumped toward top (") + n(in.albumScrollPinFailures) + QStringLiteral(" check(s))");
    if (in.sliderChromeFailures > 0)
        return QStringLiteral("FAIL — density slider chrome jumped (") + n(in.sliderChromeFailures) + QStringLiteral(" sweep(s))");
    if (in.songsLiveTrackingFailures > 0)
        return QStringLiteral("FAIL — Songs did not track live width/height (") + n(in.songsLiveTrackingFailures) + QStringLiteral(" sweep(s)); ")
            + inputs.songsSummary;
    // These two suites return before the pacing rules, so the step times of their passes are not
    // judged.
    if (inputs.suite == SuiteMode::sectionJump)
        return QStringLiteral("PASS — section-jump packing matched detail band");
    if (inputs.suite == SuiteMode::liveMorph)
        return QStringLiteral("PASS — live morph contract (mid-drag remorph + TR/BR parity)");

    const QString& section = inputs.sectionVariable;
    // The groups overlap: a bad pass whose label starts with "fast." and contains "corner" raises
    // both badCorner and badFast, but bad only once.
    qint64 badCorner = 0, badSlow = 0, badMedium = 0, badFast = 0, bad = 0;
    for (const PassStats& pass : passes) {
        if (!pass.isBad())
            continue;
        ++bad;
        if (pass.label.contains(u"corner"))
            ++badCorner;
        if (pass.label.startsWith(u"slow."))
            ++badSlow;
        if (pass.label.startsWith(u"medium."))
            ++badMedium;
        if (pass.label.startsWith(u"fast.") || pass.label.startsWith(u"burst."))
            ++badFast;
    }
    // Both notes can say PASS outright, because a slider or Songs failure has already returned
    // above.
    const QString note = inputs.scoresSliderChrome ? QStringLiteral("sliderChrome=PASS") : QStringLiteral("sliderChrome=n/a");
    const QString tail = inputs.songsSection ? QStringLiteral("; songsTrack=PASS") : QString();
    const QString total = n(passes.size());
    if (bad == 0)
        return QStringLiteral("PASS — ") + section + QStringLiteral(" within budget (") + note + tail + u')';
    // Comes before the fast rule, as a bad fast corner sweep would satisfy both. One bad corner
    // sweep is enough, even if plain fast sweeps are bad too.
    if (badCorner > 0 && badSlow == 0 && badMedium == 0)
        return QStringLiteral("FAIL — corner-only hitch on ") + section + QStringLiteral(" (fast/burst); ") + note + tail;
    if (badFast > 0 && badSlow == 0 && badMedium == 0)
        return QStringLiteral("FAIL — only fast pace exceeds budget on ") + section + QStringLiteral(" (slow/medium OK); ") + note + tail;
    if (badSlow > 0)
        return QStringLiteral("FAIL — even slow pace not snappy on ") + section + QStringLiteral(" (") + n(bad) + u'/' + total
            + QStringLiteral(" sweeps); ") + note + tail;
    // Left for medium sweeps that are bad while the slow ones hold, and for bad passes whose label
    // fits none of the groups. With 2 bad of 12 it reads "2/12 sweeps over budget".
    return QStringLiteral("FAIL — ") + n(bad) + u'/' + total + QStringLiteral(" sweeps over budget on ") + section
        + QStringLiteral(" (corner bad=") + n(badCorner) + QStringLiteral("); ") + note + tail;
}

// Relies on every passing text beginning with exactly "PASS", in capitals; rewording that prefix
// turns a pass into a failure.
bool verdictPasses(const QString& verdict) { return verdict.startsWith(u"PASS"); }

} // namespace kavro::BrowseGridResizeStress
