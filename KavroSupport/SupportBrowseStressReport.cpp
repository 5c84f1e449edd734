/*
 * Reduces the timed samples of a browse stress run to grades, percentiles and text, and keeps the
 * latest report for readers elsewhere in the process. Samples arrive already graded: scoreOverall
 * folds their outcomes into one, while the percentiles are computed afresh from the samples on
 * each call, so a phase caches nothing. Both texts are built from the same Report value. The last
 * report sits in one mutex-guarded slot that publish fills; writing the report file is a separate
 * step that does not touch the slot.
 */
#include "KavroSupport/SupportBrowseStressReport.h"

#include "KavroApp/Model/LiveDebugEvents.h"
#include "LibraryCore/Support/KavroSupportLog.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <QDir>
#include <QSaveFile>

namespace kavro::SupportBrowseStressReport {

namespace {

QString fixed(double value, int decimals) { return LiveDebugEvents::fixed(value, decimals); }

QList<double> elapsed(const QList<Sample>& samples)
{
    QList<double> values;
    values.reserve(samples.size());
    for (const Sample& s : samples)
        values.append(s.elapsedMs);
    return values;
}

int countOf(const QList<Sample>& samples, Outcome outcome)
{
    // Counts the stored outcome, not the time against a limit: a burst sample may be graded on its
    // average per album, so its elapsedMs alone does not explain its grade.
    return int(std::count_if(samples.cbegin(), samples.cend(), [outcome](const Sample& s) { return s.outcome == outcome; }));
}

double durationSeconds(const Report& r) { return double(r.startedAt.msecsTo(r.finishedAt)) / 1000.0; }

// The optional tells "no report yet" apart from a report whose overall grade is skipped.
struct Slot {
    std::mutex lock;
    std::optional<Report> last;
};
// A function-local static is built on first use, and C++ makes that step thread-safe, so the first
// caller may be on any thread.
Slot& slot()
{
    static Slot s;
    return s;
}

} // namespace

QString rawValue(Outcome outcome)
{
    switch (outcome) {
    case Outcome::pass: return QStringLiteral("pass");
    case Outcome::warn: return QStringLiteral("warn");
    case Outcome::fail: return QStringLiteral("fail");
    case Outcome::skipped: return QStringLiteral("skipped");
    }
    // Reached only by a value outside the enum; it gives a null string, which outcomeFromRawValue
    // does not map back to an outcome.
    return {};
}

// Compares with rawValue's own texts, so the two directions cannot drift apart. The match is exact
// and case-sensitive: "warn" is found, "WARN" from the display summary is not. A new Outcome has
// to be added to this list as well as to the switch.
std::optional<Outcome> outcomeFromRawValue(const QString& raw)
{
    for (const Outcome o : {Outcome::pass, Outcome::warn, Outcome::fail, Outcome::skipped})
        if (rawValue(o) == raw)
            return o;
    return std::nullopt;
}

Outcome grade(double elapsedMs, double warnMs, double failMs)
{
    // The fail limit is tested first because a time beyond it is normally beyond the warn limit
    // too. With limits 50 and 150, 49.9 passes, 50 warns and 150 fails.
    if (elapsedMs >= failMs)
        return Outcome::fail;
    return elapsedMs >= warnMs ? Outcome::warn : Outcome::pass;
}

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    // The list was taken by value, so sorting it leaves the caller's sample order alone.
    std::sort(values.begin(), values.end());
    if (values.size() == 1)
        return values.first();
    if (!(p >= 0))
        p = 0; // below 0 or not a number
    p = std::min(p, 1.0);
    // Rounding down picks a measured value and leans low on short lists. For ten samples p95 is
    // floor(0.95 × 9) = 8, the second largest, so one slow step shows in worst but not in p95. For
    // four samples p50 is floor(1.5) = 1, the second smallest.
    const qsizetype index = std::min(qsizetype(std::floor(p * double(values.size() - 1))), values.size() - 1);
    return values.at(index);
}

double PhaseResult::p50Ms() const { return percentile(elapsed(samples), 0.5); }
double PhaseResult::p95Ms() const { return percentile(elapsed(samples), 0.95); }
double PhaseResult::worstMs() const
{
    const QList<double> values = elapsed(samples);
    return values.isEmpty() ? 0 : *std::max_element(values.cbegin(), values.cend());
}
int PhaseResult::warnCount() const { return countOf(samples, Outcome::warn); }
int PhaseResult::failCount() const { return countOf(samples, Outcome::fail); }

// One failed sample decides the result at once, whereas a warning is only remembered, since a
// later phase may still fail. Phases without samples have no influence. A sample graded skipped
// still counts as present, so a run holding nothing else scores pass; skipped comes back only when
// there are no samples at all.
Outcome scoreOverall(const QList<PhaseResult>& phases)
{
    bool any = false;
    bool warn = false;
    for (const PhaseResult& phase : phases)
        for (const Sample& s : phase.samples) {
            any = true;
            if (s.outcome == Outcome::fail)
                return Outcome::fail;
            warn = warn || s.outcome == Outcome::warn;
        }
    if (warn)
        return Outcome::warn;
    return any ? Outcome::pass : Outcome::skipped;
}

QString phaseExportLine(const PhaseResult& phase)
{
    // Without this branch an empty phase would export zeros for its percentiles and look like a
    // very fast one.
    if (phase.samples.isEmpty())
        return QStringLiteral("phase=") + phase.name + QStringLiteral(" skipped");
    return QStringLiteral("phase=%1 n=%2 p50=%3 p95=%4 worst=%5 warn=%6 fail=%7")
        .arg(phase.name)
        .arg(phase.samples.size())
        .arg(fixed(phase.p50Ms(), 1), fixed(phase.p95Ms(), 1), fixed(phase.worstMs(), 1))
        .arg(phase.warnCount())
        .arg(phase.failCount());
}

// The path is a parameter so that the text depends on nothing but the report and its arguments;
// the overload without one looks the path up.
QString Report::displaySummary(const std::optional<QString>& logPath) const
{
    const LibraryCounts& c = libraryCounts;
    QStringList lines;
    lines.append(QStringLiteral("Overall: ") + rawValue(overall).toUpper() + QStringLiteral("  (") + fixed(durationSeconds(*this), 1)
                 + QStringLiteral("s)"));
    lines.append(QStringLiteral("Library: albums=%1 artists=%2 genres=%3 playlists=%4 songsLoaded=%5")
                     .arg(c.albums)
                     .arg(c.artists)
                     .arg(c.genres)
                     .arg(c.playlists)
                     .arg(c.songsLoaded));
    for (const PhaseResult& phase : phases) {
        // A phase without samples shows all its notes on its own line, since they say why it did
        // not run. This also protects the search below, which takes the first sample
        // unconditionally.
        if (phase.samples.isEmpty()) {
            QString line = QStringLiteral("\u2022 ") + phase.name + QStringLiteral(": skipped");
            if (!phase.notes.isEmpty())
                line += QStringLiteral(" \u2014 ") + phase.notes.join(QStringLiteral("; "));
            lines.append(line);
            continue;
        }
        lines.append(QStringLiteral("\u2022 %1: n=%2 p50=%3ms p95=%4ms worst=%5ms warn=%6 fail=%7")
                         .arg(phase.name)
                         .arg(phase.samples.size())
                         .arg(fixed(phase.p50Ms(), 1), fixed(phase.p95Ms(), 1), fixed(phase.worstMs(), 1))
                         .arg(phase.warnCount())
                         .arg(phase.failCount()));
        // The first of the slowest samples.
        const Sample* worst = &phase.samples.first();
        for (const Sample& s : phase.samples)
            if (s.elapsedMs > worst->elapsedMs)
                worst = &s;
        lines.append(QStringLiteral("    worst step: ") + worst->name + u' ' + fixed(worst->elapsedMs, 1) + QStringLiteral("ms ")
                     + worst->detail);
        // At most two notes are shown for a phase that ran, and exportText carries no notes at
        // all.
        for (qsizetype i = 0; i < std::min<qsizetype>(2, phase.notes.size()); ++i)
            lines.append(QStringLiteral("    note: ") + phase.notes.at(i));
    }
    if (!playbackSummary.isEmpty())
        lines.append(QStringLiteral("Playback: ") + playbackSummary);
    lines.append(QStringLiteral("Log: ") + logPath.value_or(QStringLiteral("\u2014")));
    return lines.join(u'\n');
}

QString Report::displaySummary() const { return displaySummary(KavroSupportLog::logFileURL()); }

QString Report::exportText() const
{
    const LibraryCounts& c = libraryCounts;
    QString text = QStringLiteral("supportBrowseStressReport overall=") + rawValue(overall) + QStringLiteral(" durationSec=")
        + fixed(durationSeconds(*this), 2) + u'\n';
    text += QStringLiteral("counts albums=%1 artists=%2 genres=%3 playlists=%4 songsLoaded=%5\n")
                .arg(c.albums)
                .arg(c.artists)
                .arg(c.genres)
                .arg(c.playlists)
                .arg(c.songsLoaded);
    QStringList phaseLines;
    for (const PhaseResult& phase : phases)
        phaseLines.append(phaseExportLine(phase));
    text += phaseLines.join(u'\n') + u'\n';
    // The playback line ends the text without a line break, so the text ends in a newline only
    // when there is no playback summary.
    if (!playbackSummary.isEmpty())
        text += QStringLiteral("playback ") + playbackSummary;
    return text;
}

void publish(const Report& report)
{
    Slot& s = slot();
    std::lock_guard guard(s.lock);
    s.last = report;
}

// The callback gets a reference into the slot, valid only during the call. The mutex is not
// recursive, so read must not call publish, hasLastReport or this function again, and a slow read
// holds up the other callers.
QString withLastReport(const std::function<QString(const Report&)>& read)
{
    Slot& s = slot();
    std::lock_guard guard(s.lock);
    return s.last ? read(*s.last) : QString();
}

bool hasLastReport()
{
    Slot& s = slot();
    std::lock_guard guard(s.lock);
    return s.last.has_value();
}

void clearLastReportForTesting()
{
    Slot& s = slot();
    std::lock_guard guard(s.lock);
    s.last.reset();
}

void persistReportFile(const Report& report)
{
    QString folder;
    try {
        folder = KavroSupportLog::supportDirectory();
    } catch (const std::exception&) {
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a reader
    // does not meet a half-written summary.
    QSaveFile file(QDir(folder).filePath(QString::fromUtf16(fileName)));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(report.displaySummary().toUtf8());
    file.commit(); // a failed write leaves the previous report in place
}

} // namespace kavro::SupportBrowseStressReport
