// The Genres surface's trace in Kavro Support's log ("GenreBrowse": "t=<uptime> <event> <detail>"):
// the list's selection restores, its albums loads, parks and clears, and the grid/list toggles.
// Every detail but the toggle's ends with the time since the last toggle. Outside the support
// build nothing is written and no detail is built; the toggle time is still kept. Main thread.
#pragma once

#include <optional>
#include <QString>
#include <QStringView>

namespace kavro::GenreBrowseLiveDebug {

bool isWriting();
void write(QStringView event, const QString& detail);

// detail() is called only when the line is written.
template <typename F>
void log(QStringView event, F&& detail)
{
    if (isWriting())
        write(event, detail());
}

// "sinceToggle=<ms>ms", "?" before the first toggle.
QString sinceToggleSuffix();
// The user picked the other mode ("grid" or "list"): stamps the toggle, then its one line.
void markToggle(const QString& from, const QString& to);

// The pure texts, for the callers and the tests; since is sinceToggleSuffix().
QString milliseconds(double ms);
QString sinceToggleText(std::optional<double> lastToggle, double now);

// Test seam: the uptime source (null restores the process uptime).
void setUptimeForTesting(double (*uptime)());
void resetForTesting();

} // namespace kavro::GenreBrowseLiveDebug
