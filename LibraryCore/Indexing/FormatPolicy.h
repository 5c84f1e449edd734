// The library's policy constants: which file extensions are library audio, the indexer's sizes, the
// listings' paging and search debounce, and two playback policy flags. Read-only; any thread.
#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

namespace kavro::FormatPolicy {

// Lower-case extensions (without the dot) of the audio files a folder scan picks up. Built once, on
// first use; never changes afterwards. m4b, mp4 and opus are deliberately absent.
const QSet<QString>& supportedExtensions();
// Whether the extension, lower-cased, is one of supportedExtensions() ("MP3" counts).
bool isSupportedExtension(QStringView extension);

inline constexpr bool gaplessRequired = false;
inline constexpr bool exclusiveOutputRequired = false;
inline constexpr int designTrackCapacity = 100000;
inline constexpr int libraryPageSize = 200;
inline constexpr int searchDebounceMilliseconds = 300;
inline constexpr int indexMetadataConcurrency = 6;
inline constexpr int indexBatchSize = 250;
// From this many discovered files on, the indexer leaves album-folder consensus to its caller.
inline constexpr int deferAlbumFolderConsensusDuringIndexTrackThreshold = 2000;

} // namespace kavro::FormatPolicy
