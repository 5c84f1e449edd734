// Where a track's file comes from: a copy in the managed Kavro Library, or the user's own file in a
// linked folder. The removal flow sorts the files of what it removes by it, so this decides which
// files are deleted without a further question. Stateless; caller's thread.
#pragma once

#include <optional>
#include <QList>
#include <QSet>
#include <QString>

#include "LibraryCore/Model/LibraryRemovalProvenancePlan.h"

namespace kavro {

class SettingsStore;

enum class LibraryTrackProvenance { kavroLibraryCorpus, deviceLocal };

struct TrackPathAndFolder {
    QString path;
    std::optional<qint64> libraryFolderId;
    friend bool operator==(const TrackPathAndFolder&, const TrackPathAndFolder&) = default;
};

namespace LibraryTrackProvenanceClassifier {

// A managed copy when the path lies in the managed music folder (located without creating it;
// symlink-resolved paths compared case-sensitively, as Linux names them), else when its folder is
// one of the managed library's folders; otherwise the user's own file.
LibraryTrackProvenance classify(const QString& path, std::optional<qint64> libraryFolderId,
                                const QSet<qint64>& kavroLibraryFolderIds, SettingsStore& settings);
// Every record in input order into one of the two lists (a record listed twice counts twice).
LibraryRemovalProvenancePlan plan(const QList<TrackPathAndFolder>& tracks, const QSet<qint64>& kavroLibraryFolderIds,
                                  SettingsStore& settings);

} // namespace LibraryTrackProvenanceClassifier
} // namespace kavro
