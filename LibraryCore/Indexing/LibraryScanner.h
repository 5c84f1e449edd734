// Lists the library's audio files under a folder, in a fixed order; the indexer and the importer
// start from its list. Stateless; runs synchronously on the caller's thread (the indexer's worker)
// and blocks it for the whole walk, including any stress-hook pauses.
#pragma once

#include <QString>
#include <QStringList>

namespace kavro::LibraryScanner {

// The regular files below the folder (subfolders included) whose lower-cased extension is one of
// FormatPolicy::supportedExtensions(), as absolute paths sorted by their NFC forms compared by Unicode
// scalar value (so "Z.mp3" before "a.mp3"). Entries whose names begin with "." are skipped, hidden
// folders with everything below them. Symbolic links to files are listed under the link's own path;
// symbolic links to folders are never descended into, and a folder reached twice (a bind-mount loop)
// is walked once. Unreadable entries are passed over; a folder that is missing or cannot be read gives
// an empty list. Never throws.
QStringList collectAudioFileURLs(const QString& folder);

} // namespace kavro::LibraryScanner
