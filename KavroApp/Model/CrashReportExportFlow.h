// Exporting a private diagnostic report through a save dialog. Not built yet: until it is, the
// flow is unavailable and the buttons that would start it are disabled.
#pragma once

namespace kavro {

class LibraryModel;
class PlaybackEngine;

namespace CrashReportExportFlow {

inline bool isAvailable() { return false; }
// Runs the export with its own dialog; does nothing while unavailable.
inline void exportCrashReport(LibraryModel& /*library*/, PlaybackEngine& /*playback*/) {}

} // namespace CrashReportExportFlow
} // namespace kavro
