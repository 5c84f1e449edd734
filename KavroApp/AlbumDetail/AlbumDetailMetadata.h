// The small facts the album page prints about an album, derived afresh from its tracks each time they
// are shown: the genre and year, the two count-and-length lines, the library folder the album lives
// in and the one-line summary of the narrow hero. Pure; any thread.
#pragma once

#include <optional>
#include <QList>
#include <QString>

#include "LibraryCore/Model/LibraryFolderRoot.h"
#include "LibraryCore/Model/Track.h"

namespace kavro {

struct AlbumDetailMetadata {
    std::optional<QString> genre; // verbatim: a genre of spaces counts
    std::optional<QString> year;  // decimal, "-5" for minus five; 0 counts

    friend bool operator==(const AlbumDetailMetadata&, const AlbumDetailMetadata&) = default;

    // The first present, non-empty genre and the first present year, in the tracks' order.
    static AlbumDetailMetadata from(const QList<Track>& tracks);
};

namespace AlbumDetailFacts {

// Sum of the queue's durations; a negative or non-finite duration adds 0.
double totalSeconds(const QList<Track>& playbackQueue);
// Wide header: "1 song · 3 min", "12 songs · 1 h 2 min" (middle dot). slotCount counts songs, not copies.
QString songsSummary(qsizetype slotCount, const QList<Track>& playbackQueue);
// Track list header: "1 track - 3 min", "12 tracks - 1 h 2 min".
QString tracksSummaryLine(qsizetype slotCount, const QList<Track>& playbackQueue);

// The label of the library folder holding the first track: the folder with the longest path prefix
// that equals the track path or is followed in it by "/" (earlier folder on a tie), paths cleaned
// first. None without tracks, without a match, or when the label is blank; else the label trimmed.
std::optional<QString> libraryFolderLabel(const QList<Track>& tracks, const QList<LibraryFolderRoot>& folders);

// Narrow hero: the non-blank of format label, genre, year and folder label, trimmed and joined by
// " - "; none when nothing is left.
std::optional<QString> compactMetadataDashLine(const std::optional<QString>& activeFormatLabel,
                                               const AlbumDetailMetadata& metadata,
                                               const std::optional<QString>& folderLabel);

} // namespace AlbumDetailFacts

} // namespace kavro
