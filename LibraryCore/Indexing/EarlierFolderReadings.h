// The songs an earlier build read under a folder it took for Various Artists, owed a reading of their
// files because their folder was out of reach when the library was upgraded (a drive not mounted,
// a folder not yet located on this computer). Called inside a write; any thread.
#pragma once

#include <functional>
#include <stdexcept>

namespace kavro {

class Connection;

namespace EarlierFolderReadings {

// Thrown when the reading was told to stop (the app quits): the write it runs in is rolled back,
// so every song stays owed and the next open reads them.
struct ReadingStopped : std::runtime_error {
    ReadingStopped() : std::runtime_error("the reading of owed songs stopped") {}
};

// Reads again, as a scan does today, every owed song whose file is now within a library folder of
// this computer, keeps what the library's edits named, and drops its mark; the others stay owed.
// The number read. `stopped`, when given, is asked before each song: true throws ReadingStopped.
int readAgainWhereOwed(Connection& db, const std::function<bool()>& stopped = {});
// Marks every song below a folder an earlier build read otherwise than today's rule as owed a
// reading, unread: rows carried into a library whose data steps already ran (a recovery's
// replacement) may hold that build's reading. The number marked.
int oweAReadingWhereEarlierRulesRead(Connection& db);
// Whether any song is owed a reading at all (a cheap look before the reading's write).
bool anyOwed(Connection& db);

} // namespace EarlierFolderReadings
} // namespace kavro
