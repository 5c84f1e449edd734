// The support build's live diagnostic log: each line goes to standard error and is appended to
// "album-grid-live.log" in the support folder, which keeps its last 4000 lines (the file may run a
// tenth over before it is cut back, so a line costs one append). Control characters in a line are
// escaped, so every entry is one line. In the regular build it does nothing. One process-wide lock
// around the file and its lines; any thread.
#pragma once

#include <optional>
#include <QString>
#include <QStringView>

namespace kavro::KavroSupportLog {

inline constexpr int maximumLineCount = 4000;
inline constexpr char16_t logFileName[] = u"album-grid-live.log";

// True exactly when the running application is the support build.
bool isActive();

// Writes "[category] t=<uptime> main=<bool> message" to standard error and appends it, stamped
// with the time, to the log file. Returns at once outside the support build.
void log(QStringView category, QStringView message);

// The log file's path: absent outside the support build; the support folder's file, or, when the
// support folder cannot be made, the file in privateTemporaryFolder(); absent when neither is usable.
std::optional<QString> logFileURL();

// "kavro-support-<uid>" in the temporary folder, made owner-only (0700) when missing; absent unless it
// is a real folder (not a link) of this user that no one else may enter.
std::optional<QString> privateTemporaryFolder();

// The "Support" folder inside the flavour folder, made with any missing parents.
// Throws StorageError when it cannot be made. Used also by crash export and stress reports.
QString supportDirectory();

// The text with line feeds, returns and tabs written as \n, \r and \t, other control characters as \u{XXXX}.
QString escapeControlCharacters(QStringView text);

// The log's last 4000 lines; empty outside the support build, without a location,
// or when the file cannot be read as UTF-8.
QString exportContents();

// The line as it goes to standard error (without the line feed); exposed for tests.
QString formatLine(QStringView category, QStringView message, double uptimeSeconds, bool onMainThread);
// The operating system's time since boot, in seconds.
double systemUptimeSeconds();
// Whether the caller runs on the application object's thread (false when there is none).
bool isMainThread();

} // namespace kavro::KavroSupportLog
