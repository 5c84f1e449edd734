// One tag reading of an audio file, as the tag reader returns it and the track record builder
// consumes it: the plain values the library indexes, the artwork flag and the richer canonical
// facets. A plain value with independent copies; any thread.
#pragma once

#include <optional>
#include <QString>
#include <QStringView>

#include "LibraryCore/Model/TrackCanonicalTagPatch.h"
#include "LibraryCore/Model/PlaceholderNames.h"

namespace kavro::AudioMetadataReader {

// The one way a missing artist or album tag is written; other subsystems compare against them.
inline constexpr QStringView placeholderArtist = PlaceholderNames::unknownArtist;
inline constexpr QStringView placeholderAlbum = PlaceholderNames::unknownAlbum;

struct ReadBundle {
    QString title;                       // the file name without its extension when the tag is missing
    bool titleTagged = false;            // the title is the file's tag, though it may equal the file name
    QString artist;                      // placeholderArtist when missing
    QString album;                       // placeholderAlbum when missing
    double duration = 0;                 // seconds; 0 when not a finite number
    std::optional<int> trackNumber;      // 1...999
    std::optional<int> discNumber;       // 1...999
    std::optional<int> year;             // 1900...2100
    std::optional<QString> genre;
    std::optional<QString> composer;
    std::optional<QString> albumArtist;
    bool hasEmbeddedArtwork = false;     // a picture in the file or a cover file beside it
    TrackCanonicalTagPatch canonicalEnrichment;

    friend bool operator==(const ReadBundle&, const ReadBundle&) = default;
};

} // namespace kavro::AudioMetadataReader
