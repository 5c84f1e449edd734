// The sort of the Songs list; its text is kept in the settings store under "songsSortKey".
// Plain value; any thread. The repository's Songs page queries turn orderingTerms into SQL.
#pragma once

#include <functional>
#include <QList>
#include <QString>

#include "LibraryCore/Model/EnumText.h"
#include "LibraryCore/Model/Track.h"

namespace kavro {

enum class SongsSortKey {
    title,
    artist,
    album,
    year,
    rating,
    plays,
    recentlyPlayed,
    duration,
    trackNumber,
    discNumber,
};

QString toText(SongsSortKey key);
template <> std::optional<SongsSortKey> fromText(QStringView text);
// Every key, in list order.
const QList<SongsSortKey>& allSongsSortKeys();

// One term of a Songs ordering, most significant first.
struct SongsSortTerm {
    enum class Column { title, artist, album, discNumber, trackNumber, year, rating, playCount, lastPlayedAt,
                        durationSeconds, id };
    Column column = Column::id;
    bool descending = false;
    bool caseInsensitive = false; // text columns compared without letter case
    bool missingLast = false;     // rows without a value go after all others, whatever the direction

    friend bool operator==(const SongsSortTerm&, const SongsSortTerm&) = default;
};

// The full ordering of the Songs list for a key and direction, ending with the id tie-break.
QList<SongsSortTerm> songsSortOrdering(SongsSortKey key, bool ascending);

// Where the ordering puts a before b (< 0), after it (> 0) or level (0): the loaded rows' side of the
// repository's ORDER BY, so a row changed in memory can be put back where a fresh page would have it.
int compareSongs(const Track& a, const Track& b, const QList<SongsSortTerm>& ordering);

// Applies the update to the first row of the track in a list loaded page by page in this ordering,
// then moves that row to where the ordering now puts it. A row whose place falls at or past the end
// of the loaded rows while more remain is dropped: the next page brings it back where it belongs.
// False when no row holds the track.
bool patchOrderedTrack(QList<Track>& rows, qint64 id, const std::function<void(Track&)>& update,
                       const QList<SongsSortTerm>& ordering, bool moreToLoad);

inline size_t qHash(SongsSortKey key, size_t seed = 0) noexcept
{
    return qHash(toText(key), seed);
}

} // namespace kavro
