/*
 * Collects one timing sample per layout commit and turns the list into a single text line. The
 * sample list and the call counter live in function-local statics, so every caller shares them
 * until reset clears both. The summary works on its own copies, leaving the recorded order intact
 * for the next gap calculation. A small parser for the test-4 layer sits beside it.
 */
#include "KavroApp/TestSurfaces/GridResizeTestPerf.h"

#include "KavroApp/Model/LiveDebugEvents.h"
#include "KavroApp/Support/BrowseGridResizeStress.h"

#include <algorithm>
#include <cmath>

namespace kavro {

namespace GridResizeTest4Layer {

int fromText(const QString* value)
{
    const QString text = value ? value->trimmed() : QStringLiteral("0");
    const auto parsed = BrowseGridResizeStress::parseInteger(text);
    // The range is tested before the narrowing to int, so a huge number falls back to 0 instead of
    // wrapping into 0…4.
    return parsed && *parsed >= 0 && *parsed <= 4 ? int(*parsed) : 0;
}

int fromEnvironment()
{
    const auto value = BrowseGridResizeStress::environmentValue("KAVRO_TEST4_LAYER");
    return fromText(value ? &*value : nullptr);
}

QString label(int layer) { return QStringLiteral("L") + QString::number(layer); }

} // namespace GridResizeTest4Layer

namespace GridResizeTestPerf {

QList<Sample>& samples()
{
    static QList<Sample> list;
    return list;
}

qint64& layoutCallCount()
{
    static qint64 count = 0;
    return count;
}

QList<double> interSampleGapsMs()
{
    QList<double> gaps;
    const QList<Sample>& s = samples();
    // Each gap needs a predecessor, so n samples give n − 1 gaps and a lone sample gives none.
    // Uptimes are in seconds, gaps in milliseconds.
    for (qsizetype i = 1; i < s.size(); ++i)
        gaps.append((s[i].uptime - s[i - 1].uptime) * 1000);
    return gaps;
}

double percentile(const QList<double>& sortedAscending, double p)
{
    if (sortedAscending.isEmpty())
        return 0;
    const qsizetype last = sortedAscending.size() - 1;
    // With 10 elements, p = 0.95 gives round(8.55) = 9, the last one. The clamp keeps a p outside
    // 0…1 inside the list.
    const qsizetype index = std::clamp<qsizetype>(qsizetype(std::round(p * double(last))), 0, last);
    return sortedAscending[index];
}

QString summaryLine(const QString& prefix)
{
    using LiveDebugEvents::fixed;
    QList<double> gaps = interSampleGapsMs();
    QList<double> work;
    // Samples without a measured time stay out of the work percentiles but still count in
    // "layouts=" and "calls=".
    for (const Sample& s : samples())
        if (s.workMs > 0)
            work.append(s.workMs);
    std::sort(work.begin(), work.end());
    const QString workPart = work.isEmpty() ? QStringLiteral("work=n/a")
                                            : QStringLiteral("work p50=") + fixed(percentile(work, 0.5), 2) + QStringLiteral("ms p95=")
            + fixed(percentile(work, 0.95), 2) + QStringLiteral("ms calls=") + QString::number(layoutCallCount());
    const QString layouts = QString::number(samples().size());
    if (gaps.isEmpty())
        return prefix + QStringLiteral(" layouts=") + layouts + u' ' + workPart + QStringLiteral(" (no gaps)");
    // Both percentile and the maximum, read as the last element, rely on this ascending order.
    std::sort(gaps.begin(), gaps.end());
    // The comparison is strict, and a 40 ms gap counts under both limits.
    const auto over = [&](double limit) { return QString::number(std::count_if(gaps.cbegin(), gaps.cend(), [&](double g) { return g > limit; })); };
    return prefix + QStringLiteral(" layouts=") + layouts + QStringLiteral(" gaps p50=") + fixed(percentile(gaps, 0.5))
        + QStringLiteral("ms p95=") + fixed(percentile(gaps, 0.95)) + QStringLiteral("ms max=") + fixed(gaps.last())
        + QStringLiteral("ms hitch>16.7=") + over(16.7) + QStringLiteral(" hitch>33=") + over(33) + u' ' + workPart;
}

void reset()
{
    samples().clear();
    layoutCallCount() = 0;
}

void record(const Sample& sample)
{
    samples().append(sample);
    ++layoutCallCount();
}

} // namespace GridResizeTestPerf
} // namespace kavro
