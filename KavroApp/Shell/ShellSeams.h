// Calls the application object makes at start-up into the support build's session hook (through
// the support table), track analysis (its counts and, with the stored switch on, its drain) and
// the folder access renewal; tests may watch the calls through the trace. Main thread.
#pragma once

#include "KavroApp/Model/SupportHooks.h"
#include "LibraryCore/Analysis/TrackAnalysisTypes.h"

#include <functional>
#include <QString>

class QWidget;

namespace kavro {

class LibraryModel;

namespace ShellSeams {
// Tests: receives the name of each seam call, in order; empty: no trace.
void setTraceForTesting(std::function<void(const QString& call)> trace);
void trace(const QString& call);
} // namespace ShellSeams

namespace KavroSupportBuild {
inline void onSessionStarted(const QString& appVersion)
{
    ShellSeams::trace(QStringLiteral("KavroSupportBuild.onSessionStarted ") + appVersion);
    if (const SupportHooks* hooks = SupportHooksTable::get(); hooks && hooks->onSessionStarted)
        hooks->onSessionStarted(appVersion);
}
} // namespace KavroSupportBuild

// The model's start-up steps that belong to track analysis, and the traced access renewal.
namespace LibraryStartupSeams {
void refreshTrackAnalysisStats(LibraryModel& model); // traced, then the model's
void startTrackAnalysisDrain(LibraryModel& model);   // traced, then the coordinator's
void refreshAllLibraryFolderSecurityAccess(LibraryModel& model, bool rescanAfter); // traced, then the model's
} // namespace LibraryStartupSeams

} // namespace kavro
