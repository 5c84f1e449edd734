// The vocabulary of the configurable track table: the 53 columns, their titles, menu groups,
// sortability and widths, and the artwork modes. The cell texts live with the lists that draw them
// (TrackList/TrackListValues.h). Holds no state.
#pragma once

#include <optional>
#include <span>
#include <QHashFunctions>
#include <QString>

namespace kavro {

// Declaration order is the order menus list the columns in.
enum class TrackListColumnID {
    artwork, title, kavroLibrary, artist, artists, album, albumArtist, genre, genres, year, releaseDate,
    originalReleaseDate, trackNumber, trackTotal, discNumber, discTotal, duration, bpm, bpmAnalyzed,
    analysisMood, compilation, composer, performers, remixer, mixer, producer, engineer, arranger,
    conductor, favourite, rating, plays, lastPlayed, dateAdded, libraryModified, dateIndexed, skipCount,
    path, fileSize, container, codec, codecProfile, bitrate, sampleRate, bitDepth, sampleCount, channels,
    lossless, tagTypes, titleSort, artistSort, albumSort, albumArtistSort,
};

enum class TrackListFieldGroup { general, credits, personalActivity, stats, file, sorting };

enum class TrackListArtworkMode { off, small, large };

namespace TrackListColumns {

inline constexpr int columnCount = 53;
// The text of a cell without a value: U+2014.
inline const QString placeholder = QStringLiteral("\u2014");

std::span<const TrackListColumnID> allColumns();
QString rawValue(TrackListColumnID column);
std::optional<TrackListColumnID> fromRawValue(QStringView raw); // exact case
QString title(TrackListColumnID column);
TrackListFieldGroup group(TrackListColumnID column);
bool isSortable(TrackListColumnID column);
std::optional<double> fixedWidth(TrackListColumnID column);
double defaultWidth(TrackListColumnID column);
// The fourteen columns the library has no values for yet: always the placeholder, drawn muted.
bool isAlwaysPlaceholder(TrackListColumnID column);

std::span<const TrackListFieldGroup> allGroups();
QString rawValue(TrackListFieldGroup group); // also its display title

std::span<const TrackListArtworkMode> allArtworkModes();
QString rawValue(TrackListArtworkMode mode);
std::optional<TrackListArtworkMode> artworkModeFromRawValue(QStringView raw);

} // namespace TrackListColumns

inline size_t qHash(TrackListColumnID column, size_t seed = 0) noexcept
{
    return ::qHash(int(column), seed);
}

} // namespace kavro
