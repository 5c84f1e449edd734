// One measured resize pass and the run's verdict: the pass's summary line and pacing test, and the
// rule that turns the passes and the run-wide failure counters into one PASS or FAIL text. Pure;
// the inputs of the verdict are handed in so a test can set them. Main thread.
#pragma once

#include <QList>
#include <QString>

#include "KavroApp/Support/BrowseGridResizeStress.h"

namespace kavro::BrowseGridResizeStress {

struct PassStats {
    QString label;
    double totalMs = 0;
    qint64 steps = 0;
    QList<double> stepMs;
    // The main thread's CPU time of each step, where measured (wall time less the waits for a core).
    QList<double> stepCpuMs;
    // The time of each step the main thread waited, runnable, for a busy core.
    QList<double> stepQueuedMs;

    // "<label> total=…ms steps=… step p50=… p95=… max=… hitch>16.7=… hitch>33=…"
    QString line() const;
    // Over budget: p95 above 50 ms, or more than a quarter of the steps above 33 ms.
    bool isBad() const;
};

struct VerdictInputs {
    FailureCounters counters;
    SuiteMode suite = SuiteMode::full;
    bool songsSection = false;
    bool scoresSliderChrome = true;
    QString sectionVariable = QStringLiteral("test"); // exactly as set
    QString songsSummary;
};
// The run's inputs now: its counters and the environment.
VerdictInputs currentVerdictInputs();
QString scoreVerdict(const QList<PassStats>& passes, const VerdictInputs& inputs);
bool verdictPasses(const QString& verdict);

} // namespace kavro::BrowseGridResizeStress
