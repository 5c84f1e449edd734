/*
 * Collapses an album list to one entry per identity in a single pass, with a hash from each
 * identity to its entry's position in the result.
 */
#include "KavroApp/AlbumGrid/AlbumGridDisplayOrdering.h"

#include <QHash>

namespace kavro::AlbumGridDisplayOrdering {

namespace {

QString identity(const AlbumSummary& album)
{
    if (!album.albumKey.isEmpty())
        return album.albumKey;
    // The separator keeps artist "ab" with title "c" apart from artist "a" with title "bc".
    return album.artist.trimmed().toLower() + QChar(0x1E) + album.album.trimmed().toLower();
}

} // namespace

QList<AlbumSummary> deduped(const QList<AlbumSummary>& albums)
{
    QList<AlbumSummary> kept;
    kept.reserve(albums.size());
    QHash<QString, qsizetype> indexByIdentity;
    for (const AlbumSummary& album : albums) {
        if (album.album.trimmed().isEmpty())
            continue;
        const QString key = identity(album);
        const auto found = indexByIdentity.constFind(key);
        if (found == indexByIdentity.cend()) {
            indexByIdentity.insert(key, kept.size());
            kept.append(album);
            continue;
        }
        // A better duplicate overwrites the kept entry in place, so it takes over the first one's
        // position and the stored indexes stay valid.
        AlbumSummary& current = kept[*found];
        if (album.trackCount > current.trackCount
            || (album.trackCount == current.trackCount && album.maxTrackId > current.maxTrackId))
            current = album;
    }
    return kept;
}

} // namespace kavro::AlbumGridDisplayOrdering
