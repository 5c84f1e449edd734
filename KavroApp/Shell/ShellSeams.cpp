/*
 * Puts a named trace in front of start-up calls on the model, so that a test can check which calls
 * were made and in what order. Each wrapper traces first and then forwards, so a name is reported
 * before its call has any effect.
 */
#include "KavroApp/Shell/ShellSeams.h"

#include "KavroApp/Model/LibraryModel.h"

namespace kavro {

namespace {
std::function<void(const QString&)>& traceSink()
{
    // Starts empty, which tests as false, so trace does nothing until a sink is set.
    static std::function<void(const QString&)> sink;
    return sink;
}
} // namespace

void ShellSeams::setTraceForTesting(std::function<void(const QString&)> trace) { traceSink() = std::move(trace); }

void ShellSeams::trace(const QString& call)
{
    if (const auto& sink = traceSink())
        sink(call);
}

void LibraryStartupSeams::refreshTrackAnalysisStats(LibraryModel& model)
{
    ShellSeams::trace(QStringLiteral("refreshTrackAnalysisStats"));
    model.refreshTrackAnalysisStats();
}

void LibraryStartupSeams::startTrackAnalysisDrain(LibraryModel& model)
{
    ShellSeams::trace(QStringLiteral("trackAnalysis.startDrain"));
    model.trackAnalysis.startDrain();
}

void LibraryStartupSeams::refreshAllLibraryFolderSecurityAccess(LibraryModel& model, bool rescanAfter)
{
    ShellSeams::trace(QStringLiteral("refreshAllLibraryFolderSecurityAccess"));
    model.refreshAllLibraryFolderSecurityAccess(rescanAfter);
}

} // namespace kavro
