// How long a browse surface takes to show content after its sidebar section was picked (support
// build only): the model notes each selection, the surfaces report when they have something on
// screen, and each accepted report is one "BrowseReady" support line and one perf line. A root
// surface ("Albums") closes the pending selection; its sub-surfaces ("Albums.shell") are timed from
// it until the next selection. Main thread.
#pragma once

#include <optional>
#include <QString>

namespace kavro::BrowseSurfaceReadyProbe {

struct ReadySample {
    QString section;
    double sinceSelectMs = 0;
    std::optional<double> sinceClickMs;
    QString detail;
};

void markSectionSelected(const QString& section);
void markContentReady(const QString& surface, const QString& detail = {});

// What the probe last accepted, overall and per surface (tests).
std::optional<ReadySample> lastReady();
std::optional<ReadySample> lastReady(const QString& surface);
// Tests: the launch state, and an uptime of their own (null: the process's).
void resetForTesting(double (*uptime)() = nullptr);

} // namespace kavro::BrowseSurfaceReadyProbe
