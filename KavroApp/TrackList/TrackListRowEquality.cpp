#include "KavroApp/TrackList/TrackListRowEquality.h"

#include "KavroApp/TrackList/TrackListValues.h"

namespace kavro::TrackListRowEquality {

bool tracksShowSame(const Track& a, const Track& b, const QList<TrackListColumnID>& columns)
{
    if (a.id != b.id)
        return false;
    if (a == b)
        return true; // cheaper than formatting every cell
    for (const TrackListColumnID column : columns) {
        switch (column) {
        case TrackListColumnID::artwork:
            // The thumbnail is keyed by the track's artist and album and prefers its own file.
            if (a.artist != b.artist || a.album != b.album || a.path != b.path)
                return false;
            break;
        case TrackListColumnID::favourite:
            break;
        case TrackListColumnID::rating:
            // The stars draw the value itself, not the column's text.
            if (a.rating != b.rating)
                return false;
            break;
        default:
            if (TrackListColumns::trackListValue(a, column, false) != TrackListColumns::trackListValue(b, column, false))
                return false;
        }
    }
    return true;
}

} // namespace kavro::TrackListRowEquality
