#include "LibraryCore/Model/SongsSortKey.h"

namespace kavro {

QString toText(SongsSortKey key)
{
    switch (key) {
    case SongsSortKey::title: return QStringLiteral("title");
    case SongsSortKey::artist: return QStringLiteral("artist");
    case SongsSortKey::album: return QStringLiteral("album");
    case SongsSortKey::year: return QStringLiteral("year");
    case SongsSortKey::rating: return QStringLiteral("rating");
    case SongsSortKey::plays: return QStringLiteral("plays");
    case SongsSortKey::recentlyPlayed: return QStringLiteral("recentlyPlayed");
    case SongsSortKey::duration: return QStringLiteral("duration");
    case SongsSortKey::trackNumber: return QStringLiteral("trackNumber");
    case SongsSortKey::discNumber: return QStringLiteral("discNumber");
    }
    return {};
}

template <> std::optional<SongsSortKey> fromText(QStringView text)
{
    for (const SongsSortKey key : allSongsSortKeys())
        if (text == toText(key))
            return key;
    return std::nullopt;
}

const QList<SongsSortKey>& allSongsSortKeys()
{
    static const QList<SongsSortKey> keys{
        SongsSortKey::title,     SongsSortKey::artist,         SongsSortKey::album,    SongsSortKey::year,
        SongsSortKey::rating,    SongsSortKey::plays,          SongsSortKey::recentlyPlayed,
        SongsSortKey::duration,  SongsSortKey::trackNumber,    SongsSortKey::discNumber,
    };
    return keys;
}

QList<SongsSortTerm> songsSortOrdering(SongsSortKey key, bool ascending)
{
    using C = SongsSortTerm::Column;
    const bool desc = !ascending;
    auto term = [](C column, bool descending, bool caseInsensitive = false, bool missingLast = false) {
        return SongsSortTerm{column, descending, caseInsensitive, missingLast};
    };
    // Keys after album: the sorted value (and its companion) follow the direction; the title and id
    // tie-breaks stay ascending.
    const QList<SongsSortTerm> tieBreak{term(C::title, false, true), term(C::id, false)};
    switch (key) {
    case SongsSortKey::title:
        return {term(C::title, desc, true), term(C::id, desc)};
    case SongsSortKey::artist:
        return {term(C::artist, desc, true), term(C::title, desc, true), term(C::id, desc)};
    case SongsSortKey::album:
        return {term(C::album, desc, true), term(C::discNumber, desc), term(C::trackNumber, desc),
                term(C::title, desc, true), term(C::id, desc)};
    case SongsSortKey::year:
        return QList<SongsSortTerm>{term(C::year, desc, false, true)} + tieBreak;
    case SongsSortKey::rating:
        return QList<SongsSortTerm>{term(C::rating, desc, false, true)} + tieBreak;
    case SongsSortKey::plays:
        return QList<SongsSortTerm>{term(C::playCount, desc)} + tieBreak;
    case SongsSortKey::recentlyPlayed:
        return QList<SongsSortTerm>{term(C::lastPlayedAt, desc, false, true)} + tieBreak;
    case SongsSortKey::duration:
        return QList<SongsSortTerm>{term(C::durationSeconds, desc)} + tieBreak;
    case SongsSortKey::trackNumber:
        return QList<SongsSortTerm>{term(C::trackNumber, desc, false, true), term(C::discNumber, desc)} + tieBreak;
    case SongsSortKey::discNumber:
        return QList<SongsSortTerm>{term(C::discNumber, desc, false, true), term(C::trackNumber, desc)} + tieBreak;
    }
    return tieBreak;
}

} // namespace kavro
