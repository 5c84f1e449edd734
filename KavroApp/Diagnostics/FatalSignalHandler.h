// Writes a crash report when the process dies of a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT): "Kavro-<UTC stamp>.crash.txt" in the crash report folder, with the signal, the version
// and the stack (backtrace_symbols_fd), then lets the signal take its default course. Everything
// the handler needs is prepared at install: the folder's descriptor is opened, the name prefix and
// header are formatted and the unwinder is loaded, so the handler itself only makes
// async-signal-safe calls. Installed once, from the main thread.
#pragma once

#include <QString>

namespace kavro::FatalSignalHandler {

// "Kavro" in the regular build, "KavroSupport" in the support build: the names the reports carry.
QString reportPrefix();

// Makes the folder when missing and installs the handlers; false when the folder cannot be opened.
bool install(const QString& crashReportsDirectory, const QString& appVersion);

// "Kavro-20261218T121422Z.crash.txt" for the UTC time given in seconds since the epoch; the same
// text the handler forms (exposed for tests).
QString reportFileName(long long utcSeconds);

} // namespace kavro::FatalSignalHandler
