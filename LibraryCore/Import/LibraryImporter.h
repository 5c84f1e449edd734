// Copies the audio files of a user's folder into the managed Kavro Library folder, transcoding the
// ones the re-encode policy picks, carrying their cover art along, and returns a lineage link per
// copy so each can be tied to the track it came from. A serial service: imports run one at a time,
// files strictly one after another, on its own one-thread pool; callers (the main thread) get the
// outcome through a QFuture. Progress is reported on that worker. Every copy and export is written
// under a hidden name in its destination folder (kPartFilePrefix) and renamed into place once it is
// complete, so a killed import never leaves a truncated file under an audio name; the next import
// removes such leftovers, and so does the launch that finds the killed import's journal. No fsync:
// a killed process leaves what it wrote to the page cache.
#pragma once

#include <functional>
#include <optional>
#include <QFuture>
#include <QString>
#include <QThreadPool>

#include "LibraryCore/Import/LibraryImportJournal.h"
#include "LibraryCore/Model/LibraryImportSettings.h"
#include "LibraryCore/Support/Error.h"

namespace kavro {

// An import stopped because it was cancelled; the files finished before stay.
// A cancelled import has taken back the copies it made: removedCount songs.
class LibraryImportCancelledError : public Error {
public:
    explicit LibraryImportCancelledError(int removedCount = 0)
        : Error(QStringLiteral("The import was cancelled.")), m_removedCount(removedCount) {}
    int removedCount() const noexcept { return m_removedCount; }
    // What the user is told: the import stopped, and nothing of it stays in the Kavro Library.
    QString userSentence() const;

private:
    int m_removedCount = 0;
};

class LibraryImporter {
public:
    using ProgressHandler = std::function<void(const LibraryImportProgress&)>;
    using CancelCheck = std::function<bool()>;
    static constexpr QStringView kPartFilePrefix = u".kavro-part-";

    LibraryImporter();
    // Waits for a running import to end (it stops at the next file when cancelled).
    ~LibraryImporter();
    LibraryImporter(const LibraryImporter&) = delete;
    LibraryImporter& operator=(const LibraryImporter&) = delete;

    // Queues an import; the future gives its result, or the error that ended it (StorageError when the
    // destination cannot be made, LibraryImportCancelledError when isCancelled said so before a file; what it had copied is
    // taken back first).
    // With a journal opening, the run is recorded in a journal in the destination (LibraryImportJournal);
    // the result names it.
    QFuture<LibraryImportResult> importFolder(const QString& from, const QString& to, const LibraryImportSettings& settings,
                                              ProgressHandler onProgress = {}, CancelCheck isCancelled = {},
                                              std::optional<LibraryImportJournal::Opening> journalOpening = std::nullopt);

    // The import itself, on the caller's thread.
    static LibraryImportResult runImport(const QString& from, const QString& to, const LibraryImportSettings& settings,
                                         const ProgressHandler& onProgress, const CancelCheck& isCancelled,
                                         const std::optional<LibraryImportJournal::Opening>& journalOpening = std::nullopt);

    // Where a file goes below the destination ("/" between components, extension included): the
    // source's sub-folders (the root stripped once, at the start) or artist / album / track from its
    // tags. The extension is the encoder's when one is given, else the source's in lower case ("m4a"
    // when it has none). Throws TagReadingError when the organised layout cannot read the tags.
    static QString relativeDestinationPath(const QString& sourceFile, const QString& sourceRoot, bool organizeFiles,
                                           const std::optional<LibraryImportEncoderSettings>& encoder);
    // A path component with "/", ":", "\" and NUL turned into spaces, runs of white space made one,
    // cut to kMaxNameBytes of UTF-8 on a character boundary, trimmed; none when nothing is left or
    // it is "." or "..".
    static std::optional<QString> sanitizePathComponent(const QString& text);
    // The longest start of the text whose UTF-8 takes at most maxBytes, on a character boundary.
    static QString fitToNameBytes(const QString& text, int maxBytes);
    // A file name's limit on Linux file systems.
    static constexpr int kMaxNameBytes = 255;
    // Removes what a run made (its madeFiles, then its madeFolders left empty, and its journal), for an import
    // cancelled before the library listed it; returns how many songs it had copied.
    static int takeBack(const LibraryImportResult& result);
    // Deletes what a killed import left anywhere below the folder: its hidden part files and the
    // tag writer's temporary files.
    static void removeLeftoverFiles(const QString& folder);

private:
    QThreadPool m_pool;
};

} // namespace kavro
