// Lists the library's audio files under a folder, in a fixed order; the indexer and the importer
// start from its list. Stateless; runs synchronously on the caller's thread (the indexer's worker)
// and blocks it for the whole walk, including any stress-hook pauses.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "LibraryCore/Model/IndexingReadFailure.h"

namespace kavro::LibraryScanner {

// What a walk found: the audio files to read, and the audio files that cannot be read because
// their path is not valid UTF-8 (the path shown with U+FFFD in place of the bad bytes), with the
// sub-folders that cannot be listed and the folders and audio files past the system's path limit.
struct FolderScan {
    QStringList audioFiles;
    QList<IndexingReadFailure> unusableNames;
};

// The message recorded for a file whose path is not valid UTF-8.
QString invalidFileNameMessage();
// The message recorded for a sub-folder that cannot be listed, with the system's reason.
QString unreadableFolderMessage(const QString& reason);
// The message recorded for an audio file that cannot be reached by its path, with the reason.
QString unreadableFileMessage(const QString& reason);

// Whether the walk lists a file of this name: not hidden, a supported extension, not a writer's
// temporary file.
bool listsFileName(QStringView name);

// The regular files below the folder (subfolders included) whose lower-cased extension is one of
// FormatPolicy::supportedExtensions(), as absolute paths sorted by their NFC forms compared by Unicode
// scalar value (so "Z.mp3" before "a.mp3"). Entries whose names begin with "." are skipped, hidden
// folders with everything below them. Symbolic links to files are listed under the link's own path;
// symbolic links to folders are never descended into, and a folder reached twice (a bind-mount loop)
// is walked once. The writers' own temporary files (kavro-metadata-*, kavro-mp3-id3-*, see
// TagFileReplacement::isTemporaryFileName) are never listed. A relative folder is taken from the
// current directory. Unreadable entries are passed over; a folder that is missing or cannot be read
// gives an empty list. Files whose path is not valid UTF-8 are left out. Never throws.
QStringList collectAudioFileURLs(const QString& folder);
// The same walk, also naming the audio files left out for a path that is not valid UTF-8.
FolderScan scanFolder(const QString& folder);

} // namespace kavro::LibraryScanner
