// The support build's start of session: the session line, the artwork switch, the performance
// hooks, the playback policy, the slow-drive preset and, once per installation, the file
// HOW_TO_SEND_REPORT.txt with the instructions the General pane also shows. Main thread.
#pragma once

#include <QString>

namespace kavro {
class SettingsStore;
}

namespace kavro::KavroSupportBuild {

inline constexpr char16_t instructionsFileName[] = u"HOW_TO_SEND_REPORT.txt";
inline constexpr char instructionsWrittenKey[] = "Kavro.supportBuild.instructionsWritten.v2";

// The instructions with the current log and report paths; empty outside the support build.
QString instructionsSummary();
// The three fixed pieces around the two paths.
QString instructionsText(const QString& logPath, const QString& reportPath);
// Writes the file once per settings store: the key is stored only after a write that succeeded, so
// a failed write is tried again at the next launch.
void writeInstructionsIfNeeded(SettingsStore& settings);
void onSessionStarted(const QString& appVersion);

} // namespace kavro::KavroSupportBuild
