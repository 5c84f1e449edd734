// The one place that turns any error into the sentence the user sees, including the two library
// situations that need more than the error's own words (the database held by another running copy,
// the missing library-folder column). Stateless pure functions; any thread.
#pragma once

#include <exception>
#include <optional>
#include <QString>
#include <QStringView>

namespace kavro::LibraryErrorDescription {

inline constexpr QStringView lockedDatabaseMessage =
    u"Kavro couldn’t open the library database because another program is using it (another Kavro, or a tool such as "
    u"sqlite3).\n\n"
    u"Quit that program (another Kavro with Ctrl+Q), then try again.";

inline constexpr QStringView librarySchemaRecoveryGuidance =
    u"Kavro’s library database is missing a required column (library_folder_id), so Artists, Albums, and Songs stay empty.\n\n"
    u"Try this, in order:\n"
    u"1. Quit Kavro completely (Ctrl+Q), then open it again — startup runs an automatic repair.\n"
    u"2. In Settings → Library, click “Repair library database”.\n"
    u"3. Right-click each folder → Re-scan to re-link tracks to that folder.\n\n"
    u"Your audio files are never deleted. If repair still fails, use Settings → Library → “Clear library index…”, "
    u"then add your folders again with + to rebuild.";

inline constexpr QStringView damagedSecurityBookmarkMessage =
    u"The saved folder access (security bookmark) is damaged or no longer valid. "
    u"Use Refresh folder access for this folder, or remove it and add it again with +.";

inline constexpr QStringView queryLimitMessage =
    u"The rules or the search are too long or too complex for the library to run. Shorten the longest text or use "
    u"fewer conditions, then try again.";

// True for SQLite's refusals of a statement past its limits (a LIKE pattern too complex, a text too
// big, an expression too deep, too many variables or terms).
bool isQueryLimitMessage(int resultCode, QStringView text);

// The user text for any error (never empty unless the error's own description is).
QString userMessage(const std::exception& error);

// The sentence for a library file that cannot be written, read or opened (SQLite's primary result
// codes FULL, IOERR, CANTOPEN, READONLY), naming the file and what to do; none for other codes. A
// refusal from a folder that takes no new file (asked of the file system) names the folder instead.
// SQLITE_READONLY_DBMOVED: the file was replaced while open.
std::optional<QString> libraryFileFailureSentence(int resultCode, const QString& databasePath);

// The sentence for something other than a plain file (a folder, a link, a pipe) under the name of
// a file SQLite keeps beside the library (its -wal, -shm or -journal): why an open of it fails,
// whatever code SQLite gave. None when each is a plain file or missing.
std::optional<QString> sideFileInTheWay(const QString& databasePath);

// True when the text reports the missing library-folder column.
bool isLibrarySchemaMismatchMessage(QStringView text);
bool isLibrarySchemaMismatch(const std::exception& error);

// The user text for an error raised while resolving or using a library folder's saved access.
QString securityBookmarkUserMessage(const std::exception& error);

} // namespace kavro::LibraryErrorDescription
