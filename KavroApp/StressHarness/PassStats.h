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

    // "<label> total=…ms steps=… step p50=… p95=… max=… hitch>16.7=… hitch>33=…"
    QString line() const;
    // Over budget: p95 above 50 ms, or more than a quarter of the steps above 33 ms.
    bool isBad() const;
};

struct VerdictInputs {
    qint64 sidebarToggleFailures = 0;
    qint64 albumGutterFailures = 0;
    qint64 albumRealDragFailures = 0;
    qint64 liveMorphFailures = 0;
    qint64 albumScrollPinFailures = 0;
    qint64 sliderChromeFailures = 0;
    qint64 songsLiveTrackingFailures = 0;
    SuiteMode suite = SuiteMode::full;
    bool songsSection = false;
    bool scoresSliderChrome = true;
    QString sectionVariable = QStringLiteral("test"); // exactly as set
    QString songsSummary;
    // Failures that ended the run early (they always fail the verdict).
    qint64 abortFailures = 0;
    QString abortReason;
};
// The run's inputs now: its counters and the environment.
VerdictInputs currentVerdictInputs();
QString scoreVerdict(const QList<PassStats>& passes, const VerdictInputs& inputs);
bool verdictPasses(const QString& verdict);

} // namespace kavro::BrowseGridResizeStress
