// What an import into the managed Kavro Library folder is asked to do, what it reports while it runs
// and what it returns. Plain values; any thread.
#pragma once

#include <optional>
#include <QList>
#include <QString>
#include <QStringList>

#include "LibraryCore/Model/LibraryImportEncoderSettings.h"
#include "LibraryCore/Model/TrackImportLineageLink.h"

namespace kavro {

struct LibraryImportSettings {
    bool copyToKavroLibrary = false; // false: nothing is copied, the folder is used where it lies
    bool organizeFiles = true;       // artist / album / track folders; false mirrors the source layout
    bool reencode = false;           // each file goes through the re-encode policy with encoder
    LibraryImportEncoderSettings encoder;

    // The settings with the encoder forced onto the offered values.
    static LibraryImportSettings make(bool copyToKavroLibrary, bool organizeFiles, bool reencode,
                                      const LibraryImportEncoderSettings& encoder)
    {
        return {copyToKavroLibrary, organizeFiles, reencode, encoder.normalized()};
    }

    friend bool operator==(const LibraryImportSettings&, const LibraryImportSettings&) = default;
};

struct LibraryImportProgress {
    int completed = 0;                      // files finished before the one being started
    int total = 0;                          // audio files found under the source folder
    std::optional<QString> currentFileName; // the file being started; absent in the final report
    friend bool operator==(const LibraryImportProgress&, const LibraryImportProgress&) = default;
};

struct LibraryImportResult {
    int importedCount = 0; // newly copied or transcoded
    int skippedCount = 0;  // the destination already existed
    int failedCount = 0;
    QString destinationRoot; // the managed folder; the source folder itself when nothing was copied
    QList<TrackImportLineageLink> lineageLinks; // one per imported or skipped file, in processing order
    // What this run made in the managed folder (songs and the covers beside them, the folders it
    // created): what a cancel takes back.
    QStringList madeFiles;
    QStringList madeFolders;
    // Why the first file that failed could not be imported, as the user reads it ("the disk is full").
    std::optional<QString> failureReason;
    // The run's journal in the managed folder, removed once the library lists and ties the copies;
    // empty when the run kept none.
    QString journalPath;
    friend bool operator==(const LibraryImportResult&, const LibraryImportResult&) = default;
};

} // namespace kavro
