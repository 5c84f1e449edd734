// The index-time merge of path inference: completes the values a tag reader read from a file with what
// the file's name and the folders above it say (a missing year, track and disc number; the artist,
// album and title when they are placeholders or the title is only the file name). Called by the tag
// reader for every freshly found file and by the analysis engine to replay indexing. Part of the
// stateless PathMetadataInference namespace; pure, never throws, callable from any thread at once.
// File locations are POSIX paths; only their components are read, never the file system.
#pragma once

#include <optional>
#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include "LibraryCore/Model/PlaceholderNames.h"

namespace kavro::PathMetadataInference {

// What the tag reader stores for a file without an artist or album; the merge treats exactly these
// texts (case-sensitive, untrimmed) as missing.
inline constexpr QStringView unknownArtistPlaceholder = PlaceholderNames::unknownArtist;
inline constexpr QStringView unknownAlbumPlaceholder = PlaceholderNames::unknownAlbum;

// Risk levels of path inferences. Nothing here produces or reads one yet; no stored text.
enum class PathInferenceRisk { low, medium };
inline size_t qHash(PathInferenceRisk risk, size_t seed = 0) noexcept { return ::qHash(int(risk), seed); }

// The plain values of one tag reading, as handed to the merge and as it returns them. A missing title is
// the file name without its extension (untrimmed), a missing artist or album its placeholder.
struct PathInferenceReading {
    QString title;
    // The title is the file's own tag: present, so the path never replaces it, even where it equals
    // the file name ("99 Luftballons.mp3"); the analysis may propose the path's reading as a fix.
    bool titleTagged = false;
    QString artist;
    QString album;
    double duration = 0; // seconds, passed through
    std::optional<int> trackNumber;
    std::optional<int> discNumber;
    std::optional<int> year;
    std::optional<QString> genre;    // passed through
    std::optional<QString> composer; // passed through
    std::optional<QString> albumArtist;
    bool hasEmbeddedArtwork = false; // passed through
    friend bool operator==(const PathInferenceReading&, const PathInferenceReading&) = default;
};

// The reading completed from the path. A present year, track or disc number is never replaced; artist,
// album and title change only when they are placeholders or the title is the stem of an untagged
// file; the album artist
// changes only under a Various Artists folder. Values are returned untrimmed, as produced. With the
// library folder given, no folder name at or above it is read ("/home/ana/Music/x.mp3" names no artist).
PathInferenceReading mergeReading(QStringView filePath, const PathInferenceReading& reading,
                                  QStringView libraryRoot = {});

// The file's path from inside its library folder on ("/Artist/Album/x.mp3"); the whole path when no root
// is given or the file lies outside it.
QString pathBelowLibraryRoot(QStringView filePath, QStringView libraryRoot);

} // namespace kavro::PathMetadataInference
