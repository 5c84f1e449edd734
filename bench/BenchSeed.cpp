/*
 * Fills a database with made-up track rows and gives the benches their memory figures and tagged
 * files. Track values follow from the track's index and its album's, plus a generator with a fixed
 * seed, so equal arguments describe the same library on each run. An album's index becomes a genre
 * index, then a genre name. No state is kept between calls; the memory reset is meant to come
 * before the work whose peak is then read.
 */
#include "BenchSeed.h"

#include "LibraryCore/Repository/LibraryRepository.h"

#include <QFile>
#include <QProcess>

#include <QString>
#include <iterator>
#include <random>

namespace kavro::BenchSeed {

namespace {

// Families the tile art knows, so the seeded genres get their glyphs and tints as real ones do.
const char* const kGenreFamilies[] = {"Jazz",  "Pop",   "Electronic", "Hip-Hop", "Classical", "Folk",  "Blues",
                                      "Soul",  "Metal", "Country",    "Reggae",  "Punk",      "Ambient", "Latin",
                                      "Funk",  "Disco", "House",      "Techno",  "Indie",     "Gospel"};

// Genre index of an album: every stride-th album of the first largeGenreAlbumCount strides is the
// large genre; the others go round the remaining genres.
int genreIndexOf(int album, int genreCount)
{
    // With stride 27 and count 300 these are albums 0, 27, 54 and so on up to 8073; album 8100
    // fails the second test and joins the other genres.
    if (album % largeGenreAlbumStride == 0 && album / largeGenreAlbumStride < largeGenreAlbumCount)
        return 0;
    // A single genre would make the modulus zero, hence the guard. With 21 genres, album 28 gets 1
    // + 28 % 20 = 9.
    return genreCount == 1 ? 0 : 1 + album % (genreCount - 1);
}

} // namespace

QString genreName(int index)
{
    if (index == 0)
        return largeGenre;
    const int families = int(std::size(kGenreFamilies));
    // The index in the name keeps genres distinct once the families repeat: 1 is "Jazz 1", 21 is
    // "Jazz 21".
    return QStringLiteral("%1 %2").arg(QLatin1String(kGenreFamilies[(index - 1) % families])).arg(index);
}

void seed(Connection& db, int trackCount, const Tags& tags)
{
    db.run("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible) VALUES (?, ?, ?, 0, 1)",
           QStringLiteral("/music"), QByteArray("x"), QStringLiteral("Music"));
    // Read before the track inserts, which would replace the last row id.
    const qint64 folderId = db.lastInsertRowId();
    std::mt19937 random(42);
    const int albumSize = 12;
    auto insert = db.prepare(
        "INSERT INTO tracks (path, title, artist, album, duration_seconds, track_number, year, genre, library_folder_id, canonical_tags, composer)"
        " VALUES (?, ?, ?, ?, 200.0, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < trackCount; ++i) {
        const int album = i / albumSize;
        const bool compilation = album % 10 == 0;
        // A compilation draws an artist for each track; elsewhere the whole album shares one, and
        // albums 1 and 4001 share "Artist 1".
        QString artist = compilation ? QStringLiteral("Artist %1").arg(random() % 5000)
                                     : QStringLiteral("Artist %1").arg(album % 4000);
        QString albumTitle = compilation ? QStringLiteral("Hits %1").arg(album) : QStringLiteral("Album %1").arg(album);
        QString title = QStringLiteral("Song %1").arg(i);
        DatabaseValue trackNumber = i % albumSize + 1;
        // Tracks 7, 17, 27 and so on; the tens digit onward picks the fault, so each kind recurs
        // every 60 tracks.
        if (tags.metadataFaults && i % 10 == 7) {
            switch ((i / 10) % 6) {
            case 0: trackNumber = DatabaseValue(); break;
            case 1: title = QStringLiteral(" %1  ").arg(title); break;
            case 2: artist = QStringLiteral("Unknown Artist"); break;
            // Only this track's title changes, so it no longer matches the rest of its album.
            case 3: albumTitle += QStringLiteral(" (Deluxe Edition) [FLAC]"); break;
            // Track 47 is the twelfth of its album and takes 11, the number track 46 already has.
            case 4: trackNumber = qMax(1, i % albumSize); break;
            default: artist += QStringLiteral(" feat. Guest"); break;
            }
        }
        const QString canonical = compilation
            ? QStringLiteral(R"({"album_artist":"Various Artists","artists":[],"genres":[],"performers":[]})")
            : QStringLiteral(R"({"artists":[],"genres":[],"performers":[]})");
        insert.bindAll(QStringLiteral("/music/%1/%2.mp3").arg(album).arg(i), title, artist, albumTitle, trackNumber,
                       1990 + album % 30,
                       tags.genreCount > 0 ? genreName(genreIndexOf(album, tags.genreCount)) : largeGenre, folderId, canonical,
                       tags.composerCount > 0 ? DatabaseValue(QStringLiteral("Composer %1").arg(album % tags.composerCount + 1))
                                              : DatabaseValue());
        insert.run();
        insert.reset();
    }
}

double statusMegabytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The colon makes the whole field name match, not just its beginning.
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// The peak otherwise never falls, so memory used earlier, by seeding for instance, would hide a
// smaller later peak.
bool resetPeakRss()
{
    // "5" resets the peak to the current resident size (Linux 4.0 and later).
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

bool makeTaggedFolder(const QString& folder, int count)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(KAVRO_SOURCE_DIR "/tools/make-tag-fixtures.py"),
                                                       QStringLiteral("--library"), folder, QString::number(count)});
    // Blocks for up to ten minutes. The exit code means something only after a normal exit, so
    // that is checked first.
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void seedBrowsable(Connection& db, int trackCount, const Tags& tags)
{
    // The rows must exist first: both later steps work on what is already in the database.
    seed(db, trackCount, tags);
    LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
    LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
}

} // namespace kavro::BenchSeed
