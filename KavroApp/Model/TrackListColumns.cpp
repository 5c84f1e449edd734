/*
 * Answers questions about a column from one constant table and turns a track into the text of a
 * cell. The column enum's value is the row index, so lookups by column are direct, and
 * compile-time checks hold the table to the enum's order and count. Lookups by raw name search the
 * same table. trackListValue works in stages: plain track fields first, then the columns without
 * values, and last those that need the canonical tags, with a shared placeholder for missing
 * values.
 */
#include "KavroApp/Model/TrackListColumns.h"

#include <array>
#include <QFileInfo>

#include "KavroApp/TrackList/TrackListHelpers.h"
#include "LibraryCore/Model/Track.h"

namespace kavro::TrackListColumns {
namespace {

using C = TrackListColumnID;
using G = TrackListFieldGroup;

// One row of the table. A new column needs an enumerator, a higher columnCount and a row at the
// same position.
struct ColumnInfo {
    C column;
    // The name fromRawValue matches. It must be unique, since the search returns the first row
    // that fits.
    const char16_t* raw;
    const char16_t* title;
    G group;
    bool sortable;
    // Both fixedWidth and defaultWidth read this one number, so a fixed column also reports it as
    // its default.
    double width; // fixed when `fixed`, else the default
    bool fixed;
};

// One line per column, in declaration order.
constexpr ColumnInfo kColumns[] = {
    {C::artwork, u"artwork", u"Artwork", G::general, false, 56, false},
    {C::title, u"title", u"Title", G::general, true, 260, false},
    {C::kavroLibrary, u"kavroLibrary", u"Kavro Library", G::general, false, 22, true},
    {C::artist, u"artist", u"Artist", G::general, true, 180, false},
    {C::artists, u"artists", u"Artists", G::general, false, 180, false},
    {C::album, u"album", u"Album", G::general, true, 180, false},
    {C::albumArtist, u"albumArtist", u"Album Artist", G::general, false, 180, false},
    {C::genre, u"genre", u"Genre", G::general, false, 150, false},
    {C::genres, u"genres", u"Genres", G::general, false, 180, false},
    {C::year, u"year", u"Year", G::general, true, 90, false},
    {C::releaseDate, u"releaseDate", u"Release Date", G::general, false, 130, false},
    {C::originalReleaseDate, u"originalReleaseDate", u"Original Release", G::general, false, 130, false},
    {C::trackNumber, u"trackNumber", u"Track #", G::general, false, 34, true},
    {C::trackTotal, u"trackTotal", u"Tracks", G::general, false, 90, false},
    {C::discNumber, u"discNumber", u"Disc", G::general, false, 90, false},
    {C::discTotal, u"discTotal", u"Discs", G::general, false, 90, false},
    {C::duration, u"duration", u"Duration", G::general, true, 48, true},
    {C::bpm, u"bpm", u"BPM (tags)", G::general, false, 90, false},
    {C::bpmAnalyzed, u"bpmAnalyzed", u"Analyzed BPM", G::stats, false, 90, false},
    {C::analysisMood, u"analysisMood", u"Analysis mood", G::stats, false, 90, false},
    {C::compilation, u"compilation", u"Compilation", G::general, false, 90, false},
    {C::composer, u"composer", u"Composer", G::credits, false, 150, false},
    {C::performers, u"performers", u"Performers", G::credits, false, 180, false},
    {C::remixer, u"remixer", u"Remixer", G::credits, false, 150, false},
    {C::mixer, u"mixer", u"Mixer", G::credits, false, 150, false},
    {C::producer, u"producer", u"Producer", G::credits, false, 150, false},
    {C::engineer, u"engineer", u"Engineer", G::credits, false, 150, false},
    {C::arranger, u"arranger", u"Arranger", G::credits, false, 150, false},
    {C::conductor, u"conductor", u"Conductor", G::credits, false, 150, false},
    {C::favourite, u"favourite", u"Favourite", G::personalActivity, false, 22, true},
    {C::rating, u"rating", u"Rating", G::personalActivity, true, 70, true},
    {C::plays, u"plays", u"Plays", G::personalActivity, true, 90, false},
    {C::lastPlayed, u"lastPlayed", u"Last Played", G::personalActivity, true, 130, false},
    {C::dateAdded, u"dateAdded", u"Date Added", G::stats, false, 130, false},
    {C::libraryModified, u"libraryModified", u"Modified", G::stats, false, 130, false},
    {C::dateIndexed, u"dateIndexed", u"Indexed", G::stats, false, 130, false},
    {C::skipCount, u"skipCount", u"Skips", G::stats, false, 150, false},
    {C::path, u"path", u"Path", G::file, false, 180, false},
    {C::fileSize, u"fileSize", u"Size", G::file, false, 90, false},
    {C::container, u"container", u"Container", G::file, false, 90, false},
    {C::codec, u"codec", u"Codec", G::file, false, 90, false},
    {C::codecProfile, u"codecProfile", u"Codec Profile", G::file, false, 150, false},
    {C::bitrate, u"bitrate", u"Bitrate", G::file, false, 90, false},
    {C::sampleRate, u"sampleRate", u"Sample Rate", G::file, false, 90, false},
    {C::bitDepth, u"bitDepth", u"Bit Depth", G::file, false, 90, false},
    {C::sampleCount, u"sampleCount", u"Samples", G::file, false, 90, false},
    {C::channels, u"channels", u"Channels", G::file, false, 90, false},
    {C::lossless, u"lossless", u"Lossless", G::file, false, 90, false},
    {C::tagTypes, u"tagTypes", u"Tag Types", G::file, false, 90, false},
    {C::titleSort, u"titleSort", u"Title Sort", G::sorting, false, 150, false},
    {C::artistSort, u"artistSort", u"Artist Sort", G::sorting, false, 150, false},
    {C::albumSort, u"albumSort", u"Album Sort", G::sorting, false, 150, false},
    {C::albumArtistSort, u"albumArtistSort", u"Album Artist Sort", G::sorting, false, 150, false},
};
// The order check below reads columnCount rows, so the table must have exactly that many.
static_assert(std::size(kColumns) == columnCount);

// Proves that row i describes enumerator i; year, for example, has value 9 and must be the tenth
// row. Without this, a misplaced row would silently give one column another's title and width.
constexpr bool tableFollowsDeclarationOrder()
{
    for (int i = 0; i < columnCount; ++i)
        if (int(kColumns[i].column) != i)
            return false;
    return true;
}
static_assert(tableFollowsDeclarationOrder());

// Indexes without a range check, so the argument must be a declared enumerator. An integer cast
// from elsewhere has to be checked before it gets here.
const ColumnInfo& info(C column)
{
    return kColumns[int(column)];
}

// Built at compile time from the indices 0 to 52. It has static storage, so the span allColumns
// returns stays valid for the whole run.
constexpr auto kAllColumns = [] {
    std::array<C, columnCount> all{};
    for (int i = 0; i < columnCount; ++i)
        all[i] = C(i);
    return all;
}();

// Callers see the groups in this order. A group added to the enum must be added here by hand, and
// to rawValue below.
constexpr G kAllGroups[] = {G::general, G::credits, G::personalActivity, G::stats, G::file, G::sorting};
// Also the list artworkModeFromRawValue searches: a mode left out here could not be read back from
// its name.
constexpr TrackListArtworkMode kAllModes[] = {TrackListArtworkMode::off, TrackListArtworkMode::small, TrackListArtworkMode::large};

// Blank text counts as missing, but other text keeps its spaces: "   " gives the placeholder while
// " Jazz " comes back untrimmed.
QString text(const std::optional<QString>& value)
{
    if (!value || value->trimmed().isEmpty())
        return placeholder;
    return *value;
}

// Only an absent value gives the placeholder; a stored 0 is shown as "0".
template <typename Int>
QString number(const std::optional<Int>& value)
{
    return value ? QString::number(*value) : placeholder;
}

// Trims each entry and skips blank ones, so that no stray commas appear: {" Rock ", "", "Jazz"}
// gives "Rock, Jazz". An empty list, or one of blanks only, gives the placeholder.
QString list(const QStringList& values)
{
    QString joined;
    for (const QString& value : values) {
        const QString trimmed = value.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (!joined.isEmpty())
            joined += QStringLiteral(", ");
        joined += trimmed;
    }
    return joined.isEmpty() ? placeholder : joined;
}

} // namespace

std::span<const TrackListColumnID> allColumns() { return kAllColumns; }
QString rawValue(TrackListColumnID column) { return QString::fromUtf16(info(column).raw); }
QString title(TrackListColumnID column) { return QString::fromUtf16(info(column).title); }
TrackListFieldGroup group(TrackListColumnID column) { return info(column).group; }
bool isSortable(TrackListColumnID column) { return info(column).sortable; }
// A value means the column has a fixed width: duration gives 48. For title there is none, and
// defaultWidth gives 260.
std::optional<double> fixedWidth(TrackListColumnID column)
{
    return info(column).fixed ? std::optional<double>(info(column).width) : std::nullopt;
}
double defaultWidth(TrackListColumnID column) { return info(column).width; }

// Compares exactly, so "artist" is found and "Artist" is not. An unknown name gives no value,
// which callers must handle.
std::optional<TrackListColumnID> fromRawValue(QStringView raw)
{
    for (const ColumnInfo& column : kColumns)
        if (raw == QStringView(column.raw))
            return column.column;
    return std::nullopt;
}

// trackListValue relies on this list to skip the tag projection, so a column that gains a value
// must be taken out here as well as given a case there.
bool isAlwaysPlaceholder(TrackListColumnID column)
{
    switch (column) {
    case C::dateAdded: case C::libraryModified: case C::dateIndexed: case C::skipCount: case C::fileSize:
    case C::codec: case C::codecProfile: case C::bitrate: case C::sampleRate: case C::bitDepth:
    case C::sampleCount: case C::channels: case C::lossless: case C::tagTypes:
        return true;
    default:
        return false;
    }
}

std::span<const TrackListFieldGroup> allGroups() { return kAllGroups; }

QString rawValue(TrackListFieldGroup group)
{
    switch (group) {
    case G::general: return QStringLiteral("General");
    case G::credits: return QStringLiteral("Credits");
    case G::personalActivity: return QStringLiteral("Personal & Activity");
    case G::stats: return QStringLiteral("Stats");
    case G::file: return QStringLiteral("File");
    case G::sorting: return QStringLiteral("Sorting");
    }
    // Reached only by a value outside the enum; each declared group returns above.
    return {};
}

std::span<const TrackListArtworkMode> allArtworkModes() { return kAllModes; }

QString rawValue(TrackListArtworkMode mode)
{
    switch (mode) {
    case TrackListArtworkMode::off: return QStringLiteral("off");
    case TrackListArtworkMode::small: return QStringLiteral("small");
    case TrackListArtworkMode::large: return QStringLiteral("large");
    }
    return {};
}

std::optional<TrackListArtworkMode> artworkModeFromRawValue(QStringView raw)
{
    // Compares against rawValue's own output, so the names are spelled in one place and both
    // directions agree.
    for (const TrackListArtworkMode mode : kAllModes)
        if (raw == rawValue(mode))
            return mode;
    return std::nullopt;
}

// The favourite state comes in as an argument and is not read from the track. Missing values
// mostly give the placeholder, but some columns give empty text instead, so callers cannot take
// the placeholder as the only sign of an empty cell.
QString trackListValue(const Track& track, TrackListColumnID column, bool isFavourite)
{
    // Track fields first: the tags are projected only for the columns that read them.
    switch (column) {
    // No text at all, not even the placeholder.
    case C::artwork: return {};
    case C::title: return track.title;
    case C::kavroLibrary:
        // originTrackId is tested first, so a track with both ids reads "Kavro Library". With
        // neither id the cell stays empty.
        if (track.originTrackId)
            return QStringLiteral("Kavro Library");
        return track.linkedKavroCopyTrackId ? QStringLiteral("Library copy") : QString();
    case C::artist: return track.artist;
    case C::album: return track.album;
    case C::genre: return text(track.genre);
    case C::year: return number(track.year);
    case C::trackNumber: return number(track.trackNumber);
    case C::discNumber: return number(track.discNumber);
    case C::duration: return TrackListHelpers::format(track.durationSeconds);
    // These two give the placeholder here although isAlwaysPlaceholder answers false for them.
    case C::bpmAnalyzed:
    case C::analysisMood: return placeholder;
    case C::composer: return text(track.composer);
    case C::favourite: return isFavourite ? QStringLiteral("\u2665") : placeholder;
    case C::rating:
        if (!track.rating)
            return placeholder;
        // One star per point: 3 gives three stars. The qMax turns a negative rating into 0, and 0
        // gives empty text, unlike an absent rating, which gives the placeholder.
        return QString(qMax(0, *track.rating), QChar(0x2605));
    case C::plays: return QString::number(track.playCount);
    case C::lastPlayed: return track.lastPlayedAt ? TrackListHelpers::formatLastPlayed(*track.lastPlayedAt) : placeholder;
    case C::path: return track.path;
    // Taken from the file name, not from the file's contents: "song.flac" gives "FLAC", and a name
    // without a suffix gives the placeholder.
    case C::container: return text(QFileInfo(track.path).suffix().toUpper());
    default: break;
    }
    // Must stay ahead of the projection below, which these columns would otherwise pay for on each
    // cell without using it.
    if (isAlwaysPlaceholder(column))
        return placeholder;
    // Made anew on each call, so a column that can be answered from a plain track field belongs in
    // the first switch.
    const CanonicalTrackTags tags = track.resolvedCanonicalTags();
    switch (column) {
    case C::artists: return list(tags.artists);
    case C::albumArtist: return text(tags.albumArtist);
    case C::genres: return list(tags.genres);
    case C::releaseDate: return text(tags.releaseDate);
    case C::originalReleaseDate: return text(tags.originalReleaseDate);
    case C::trackTotal: return number(tags.trackTotal);
    case C::discTotal: return number(tags.discTotal);
    case C::bpm: return number(tags.bpm);
    case C::compilation:
        // Three states: absent gives the placeholder, while a stored false is a real answer and
        // reads "No".
        if (!tags.isCompilation)
            return placeholder;
        return *tags.isCompilation ? QStringLiteral("Yes") : QStringLiteral("No");
    case C::performers: return list(tags.performers);
    case C::remixer: return text(tags.remixer);
    case C::mixer: return text(tags.mixer);
    case C::producer: return text(tags.producer);
    case C::engineer: return text(tags.engineer);
    case C::arranger: return text(tags.arranger);
    case C::conductor: return text(tags.conductor);
    case C::titleSort: return text(tags.titleSort);
    case C::artistSort: return text(tags.artistSort);
    case C::albumSort: return text(tags.albumSort);
    case C::albumArtistSort: return text(tags.albumArtistSort);
    default: return placeholder;
    }
}

} // namespace kavro::TrackListColumns
