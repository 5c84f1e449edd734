/*
 * Derives a fixed album list and its tracks from index arithmetic over small tables. buildAlbums
 * makes the albums; buildTracksByAlbumKey walks that list through albums() and files the tracks
 * under each album's key; the two public functions hold the results in function-local statics. The
 * dependency runs one way, from tracks to albums, so either may be called first. There is no
 * randomness: the content changes only with the tables, the divisors and the key function.
 */
#include "KavroApp/TestSurfaces/GridResizeTest3MockCatalog.h"

#include "LibraryCore/Browse/ArtworkKey.h"

#include <array>
#include <QHash>

namespace kavro::GridResizeTest3MockCatalog {
namespace {

// The table sizes are repeated as bare divisors where the tables are read (i % 20 for this one),
// so a table that shrinks needs its divisor lowered too, or the index runs past the end.
const std::array<const char16_t*, 20> kArtists{
    u"Nova Circuit", u"Amber Quill",    u"The Static Fields", u"Lumen Harbor",    u"Glass Meridian",
    u"Kite & Coil",  u"Redline Atlas",  u"Soft Voltage",      u"Copper Lantern",  u"Echo Provisional",
    u"Marrow Signal", u"Pale Orbit",    u"Various Artists",   u"Night Orchard",   u"Folded Horizon",
    u"Iron Ribbon",  u"Cedar Frequency", u"Blue Scaffold",    u"Woven Relay",     u"Silent Cartographer"};
// The last genre is none.
const std::array<const char16_t*, 12> kGenres{u"Electronic", u"Indie Rock", u"Jazz",  u"Ambient", u"Hip-Hop",      u"Classical",
                                              u"Soundtrack", u"Folk",       u"Metal", u"Pop",     u"Experimental", nullptr};
const std::array<const char16_t*, 4> kCompiledBy{u"DJ Meridian", u"Archive Desk", u"Late Shift Collective", u"Studio B"};
const std::array<const char16_t*, 24> kAlbumTitles{
    u"First Light Protocols", u"After the Broadcast", u"Room Tone",          u"Parallel Stairs",
    u"Low Battery Hymns",     u"Catalog of Near Misses", u"Weekend Interference", u"Maps Without Roads",
    u"The Long Corridor",     u"Paper Moons",         u"Dry Ice Opera",      u"Signal Bleed",
    u"Unused Endings",        u"Harbor Static",       u"Tiny Machines",      u"Second Draft Weather",
    u"Borrowed Neon",         u"Field Notes From Nowhere", u"A Soft Collapse", u"Midnight Inventory",
    u"Unfinished Interludes", u"Glass Floor Reflections", u"Slow Parade",    u"Cartridge Dreams"};
const std::array<const char16_t*, 22> kTrackStems{u"Intro",  u"Pulse",   u"Drift",  u"Sketch", u"Refrain", u"Interlude",
                                                  u"Coda",   u"Transit", u"Mirror", u"Fragment", u"Ascend", u"Static",
                                                  u"Bloom",  u"Fold",    u"Relay",  u"Anchor", u"Ghost",   u"Circuit",
                                                  u"Ash",    u"Ribbon",  u"Orbit",  u"Hush"};
const std::array<int, 10> kTrackCounts{1, 3, 5, 8, 10, 12, 14, 18, 22, 28};
// 120 is the least common multiple of the 20 artists and 24 titles, so no pair of artist and title
// comes twice. An album 120 would repeat album 0's pair, and with it the key its tracks are filed
// under.
constexpr int kAlbumCount = 120;

QString text(const char16_t* s) { return QString::fromUtf16(s); }
// 3 * i modulo 57 runs through the multiples of 3 up to 54, so years lie in 1968...2022 and repeat
// after 19 albums; album 5 gives 15 + 1968 = 1983.
int yearNumber(int i) { return (3 * i) % 57 + 1968; }

QString variedAlbumTitle(int i)
{
    const QString base = text(kAlbumTitles[size_t(i % 24)]);
    switch (i % 6) {
    case 1: return base + QStringLiteral(", Vol. ") + QString::number(i % 4 + 1);
    case 2: return base + QStringLiteral(" (Remastered)");
    case 3: return QStringLiteral("EP: ") + base;
    case 4: return base + QStringLiteral(" \u2014 Live at Mock Hall");
    // This year comes from the index, not from the album's year field: album 35 has [2016] in its
    // title though its year is unset, 35 being a multiple of 7.
    case 5: return base + QStringLiteral(" [") + QString::number(yearNumber(i)) + u']';
    default: return base;
    }
}

QString variedTrackTitle(int albumIndex, int trackIndex)
{
    // Album 2 with track index 4 gives s = 6: stem 6 is Coda, and 6 % 5 = 1 appends the track
    // number, making "Coda 5".
    const int s = albumIndex + trackIndex;
    const QString stem = text(kTrackStems[size_t(s % 22)]);
    switch (s % 5) {
    case 1: return stem + u' ' + QString::number(trackIndex + 1);
    case 2: return QStringLiteral("The ") + stem;
    case 3: return stem + QStringLiteral(" (Demo)");
    case 4: return stem + QStringLiteral(" \u2014 Reprise");
    default: return stem;
    }
}

// Reads album.artist, so the artist must be filled in first. It matches 13 albums: six by Various
// Artists (12, 32 and so on to 112) and the seven multiples of 19 from 0 to 114.
bool isCompilation(const AlbumSummary& album, int i) { return album.artist == u"Various Artists" || i % 19 == 0; }

QList<AlbumSummary> buildAlbums()
{
    QList<AlbumSummary> list;
    list.reserve(kAlbumCount);
    for (int i = 0; i < kAlbumCount; ++i) {
        AlbumSummary a;
        a.artist = text(kArtists[size_t(i % 20)]);
        a.album = variedAlbumTitle(i);
        a.albumKey = ArtworkKey::storageKey(a.artist, a.album);
        a.trackCount = kTrackCounts[size_t(i % 10)];
        a.playCount = (17 * i) % 240;
        a.maxTrackId = 10000 + i;
        if (i % 7 != 0)
            a.year = yearNumber(i);
        // The null entry is tested before conversion, so album 11 and the others with remainder 11
        // keep the genre unset instead of set to an empty text.
        if (const char16_t* genre = kGenres[size_t(i % 12)])
            a.representativeGenre = text(genre);
        if (isCompilation(a, i)) {
            a.representativeCompiledBy = text(kCompiledBy[size_t(i % 4)]);
            // Album 19 is odd and 19 % 4 = 3, giving "VA - Studio B"; album 12 is even and gets
            // "Various Artists".
            a.representativeAlbumArtist = i % 2 == 1 ? QStringLiteral("VA - ") + *a.representativeCompiledBy : QStringLiteral("Various Artists");
        } else if (i % 11 == 0) {
            a.representativeAlbumArtist = a.artist + QStringLiteral(" & Friends");
        }
        list.append(a);
    }
    return list;
}

QString trackArtist(const AlbumSummary& album, int j, int t)
{
    if (isCompilation(album, j))
        return text(kArtists[size_t((j + t + 3) % 20)]);
    // Reached by albums that are not compilations. Those at multiples of 9 name a guest at track
    // indexes 4, 8, 12 and so on: album 18, index 4 gives "Woven Relay feat. Echo Provisional".
    if (t >= 1 && j % 9 == 0 && t % 4 == 0)
        return album.artist + QStringLiteral(" feat. ") + text(kArtists[size_t((t + 5) % 20)]);
    return album.artist;
}

QHash<QString, QList<Track>> buildTracksByAlbumKey()
{
    const QList<AlbumSummary>& all = albums();
    QHash<QString, QList<Track>> map;
    map.reserve(all.size());
    // Incremented before use and not reset between albums, so ids stay unique over the whole
    // catalog.
    qint64 id = 900000;
    for (int j = 0; j < all.size(); ++j) {
        const AlbumSummary& album = all[j];
        QList<Track> list;
        list.reserve(album.trackCount);
        for (int t = 0; t < album.trackCount; ++t) {
            Track track;
            track.id = ++id;
            track.path = QStringLiteral("/mock/test3/") + album.albumKey + QStringLiteral("/track-") + QString::number(t + 1) + QStringLiteral(".flac");
            track.title = variedTrackTitle(j, t);
            track.artist = trackArtist(album, j, t);
            track.album = album.album;
            // Whole seconds between 95 and 414; album 1, index 2 gives 13 + 58 + 95 = 166.
            track.durationSeconds = double((13 * j + 29 * t) % 320 + 95);
            track.trackNumber = t + 1;
            // Albums of 18, 22 and 28 tracks break after track 12; the track number counts on
            // across the discs instead of starting again.
            track.discNumber = t > 11 && album.trackCount > 16 ? 2 : 1;
            if (album.year)
                track.year = int(*album.year);
            track.genre = album.representativeGenre;
            if (j % 8 == 0)
                track.composer = QStringLiteral("Mock Composer ") + QString::number(j % 5);
            if (t % 5 == 0)
                track.rating = 1;
            track.playCount = (j + t) % 40;
            list.append(track);
        }
        map.insert(album.albumKey, list);
    }
    return map;
}

} // namespace

const QList<AlbumSummary>& albums()
{
    static const QList<AlbumSummary> list = buildAlbums();
    return list;
}

std::optional<QList<Track>> tracks(const QString& albumKey)
{
    static const QHash<QString, QList<Track>> map = buildTracksByAlbumKey();
    const auto found = map.constFind(albumKey);
    if (found == map.cend())
        return std::nullopt;
    // The smallest track count is 1, so a found list is never empty and nullopt alone marks an
    // unknown key.
    return *found;
}

} // namespace kavro::GridResizeTest3MockCatalog
