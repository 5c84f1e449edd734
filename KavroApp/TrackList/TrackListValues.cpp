/*
 * Turns one track and one column into the text a table cell shows. Columns read straight from the
 * track, or from the caller's favourite flag, return first; only the remaining ones pay for
 * resolving the canonical tags. Small helpers give missing or blank values the shared placeholder,
 * so optional columns look alike when empty. Analysis texts come from a separate function, which
 * reads a snapshot instead of the track.
 */
#include "KavroApp/TrackList/TrackListValues.h"
#include "LibraryCore/Model/TrackAnalysisSnapshot.h"

#include <QFileInfo>

#include "KavroApp/Model/TrackListHelpers.h"
#include "LibraryCore/Model/Track.h"

namespace kavro::TrackListColumns {
namespace {

using C = TrackListColumnID;

// Blankness is tested on a trimmed copy but the value is returned untrimmed, so " Jazz" keeps its
// leading space.
QString text(const std::optional<QString>& value)
{
    if (!value || value->trimmed().isEmpty())
        return placeholder;
    return *value;
}

// Only a missing value becomes the placeholder; a stored 0 is printed as "0".
template <typename Int>
QString number(const std::optional<Int>& value)
{
    return value ? QString::number(*value) : placeholder;
}

// Blank entries are dropped before joining, so no stray separators appear: "A", " " and " B " give
// "A, B". A list with nothing left gives the placeholder.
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

QString trackAnalysisValue(const TrackAnalysisSnapshot* analysis, TrackListColumnID column)
{
    if (!analysis)
        return placeholder;
    // Any column other than bpmAnalyzed gets the mood text, so callers must pass only the two
    // analysis columns.
    return column == C::bpmAnalyzed ? analysis->listBPMText() : analysis->listMoodText();
}

QString trackListValue(const Track& track, TrackListColumnID column, bool isFavourite)
{
    // Track fields first: the tags are projected only for the columns that read them.
    switch (column) {
    case C::artwork: return {};
    case C::title: return track.title;
    case C::kavroLibrary:
        // An origin id wins over a linked copy's id; with neither, the cell stays empty instead of
        // showing the placeholder.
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
    case C::bpmAnalyzed:
    case C::analysisMood: return placeholder;
    case C::composer: return text(track.composer);
    case C::favourite: return isFavourite ? QStringLiteral("\u2665") : placeholder;
    case C::rating:
        if (!track.rating)
            return placeholder;
        // A rating of 3 gives three stars. The clamp keeps a negative count out of the string
        // constructor, so 0 and below give an empty text, unlike a missing rating.
        return QString(qMax(0, *track.rating), QChar(0x2605));
    case C::plays: return QString::number(track.playCount);
    case C::lastPlayed: return track.lastPlayedAt ? TrackListHelpers::formatLastPlayed(*track.lastPlayedAt) : placeholder;
    case C::path: return track.path;
    // The suffix follows the last dot: "a.b.flac" gives "FLAC", and a name without one gives the
    // placeholder.
    case C::container: return text(QFileInfo(track.path).suffix().toUpper());
    default: break;
    }
    if (isAlwaysPlaceholder(column))
        return placeholder;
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
        // Three states: unknown shows the placeholder, which keeps it apart from an explicit "No".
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
