// The sort of the Songs list; its text is kept in the settings store under "songsSortKey".
// Plain value; any thread. The repository's Songs page queries turn orderingTerms into SQL.
#pragma once

#include <QList>
#include <QString>

#include "LibraryCore/Model/EnumText.h"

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

inline size_t qHash(SongsSortKey key, size_t seed = 0) noexcept
{
    return qHash(toText(key), seed);
}

} // namespace kavro
