// One-line records of what happens in the sidebar. SidebarInteractionDiagnostics writes row and
// play-slot clicks (support build only, category "Sidebar"); SidebarNavigationLiveDebug keeps the
// last row click and times section switches from it ("SidebarNav" in the support build, and
// "sidebar." lines through KavroPerf in every build). Neither fails nor changes anything but the
// last-click record. Main thread.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <QString>

namespace kavro {

namespace SidebarInteractionDiagnostics {

// "event=<event>" then " key=value" per detail, keys ascending; nothing escaped.
QString line(const QString& event, const std::map<QString, QString>& details);
void log(const QString& event, const std::map<QString, QString>& details);
void recordPlayButtonTap(const QString& rowTitle, const std::optional<QString>& help);

} // namespace SidebarInteractionDiagnostics

namespace SidebarNavigationLiveDebug {

std::optional<double> lastClickUptime();
std::optional<QString> lastClickRow();

void markRowClick(const QString& row);
// Sections as their display names ("Albums"); deferred empty when no work waits.
void recordSelectSection(const QString& from, const QString& to, double syncMs, bool closingDrill, const QString& deferred);
void recordLibrarySourceSelected(std::optional<qint64> folderId, const QString& title);
void recordMainSurfaceRouted(const QString& section, const QString& shellIdentity);
void recordEntranceAnimation(const QString& section, bool reducedMotion);

} // namespace SidebarNavigationLiveDebug

namespace SidebarDiagnosticsTesting {
// Every record goes to the sink as (category, text) in any build: "Sidebar" and "SidebarNav" lines
// as the support log would take them, "Perf" for the KavroPerf lines. Empty restores the logs.
void setSink(std::function<void(const QString& category, const QString& text)> sink);
// The uptime source; empty restores the system's.
void setUptime(std::function<double()> uptime);
// Forgets the last click.
void reset();
} // namespace SidebarDiagnosticsTesting

} // namespace kavro
