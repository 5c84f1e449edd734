// Times the album artwork cache and the browse artwork layer over it:
//   bench_artwork [albums]   (default 2000)
// Makes one folder per album under a temporary folder (an untagged audio file and a 600 by 600
// cover.jpg beside it), then runs the figures over a fresh library. Prints one "name: value" line
// per figure, one function per figure.
#include "LibraryCore/Support/ProcessStartup.h"
#include "LibraryCore/Artwork/ArtworkCache.h"
#include "LibraryCore/Database/LibraryDatabase.h"

#include <QBuffer>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>

using namespace kavro;

namespace {

constexpr int kCoverSide = 600;
constexpr int kCoverVariants = 16;

QByteArray coverJpeg(int variant)
{
    QImage image(kCoverSide, kCoverSide, QImage::Format_RGB32);
    // A diagonal gradient over the variant's hue, so the JPEG has real content to decode.
    const QColor base = QColor::fromHsv(variant * 360 / kCoverVariants, 200, 220);
    for (int y = 0; y < kCoverSide; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kCoverSide; ++x)
            line[x] = base.lighter(70 + (x + y) * 60 / (2 * kCoverSide)).rgb();
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// One folder per album with its audio file and cover; the albums with their candidate paths.
ArtworkCache::AlbumArtworkPaths makeAlbums(const QString& root, int count)
{
    QList<QByteArray> covers;
    for (int variant = 0; variant < kCoverVariants; ++variant)
        covers.append(coverJpeg(variant));
    ArtworkCache::AlbumArtworkPaths albums;
    for (int i = 0; i < count; ++i) {
        const QString folder = QStringLiteral("%1/Artist %2/Album %3").arg(root).arg(i / 10).arg(i);
        QDir().mkpath(folder);
        QFile audio(folder + QStringLiteral("/01.mp3"));
        audio.open(QIODevice::WriteOnly);
        QFile cover(folder + QStringLiteral("/cover.jpg"));
        cover.open(QIODevice::WriteOnly);
        cover.write(covers.at(i % kCoverVariants));
        albums.append({ArtworkKey{QStringLiteral("Artist %1").arg(i / 10), QStringLiteral("Album %1").arg(i)}, {audio.fileName()}});
    }
    return albums;
}

// A full warm-up of an empty cache: every album extracted and stored. Albums per second.
double warmAlbumsPerSecond(const QString& root, const ArtworkCache::AlbumArtworkPaths& albums)
{
    const auto db = LibraryDatabase::open(root + QStringLiteral("/library.sqlite"));
    ArtworkCache cache(db, root + QStringLiteral("/Artwork"));
    QElapsedTimer timer;
    timer.start();
    cache.warmAlbums([&albums] { return albums; });
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const int cached = int(QDir(cache.artworkDirectory()).entryList({QStringLiteral("*.jpg")}, QDir::Files).size());
    if (cached != albums.size())
        std::fprintf(stderr, "bench_artwork: %d of %d albums cached\n", cached, int(albums.size()));
    return albums.size() / seconds;
}

} // namespace

int browseArtworkFigures();

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    QApplication app(argc, argv);
    const int albumCount = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 2000;
    // The browse figures first: their memory growth is measured from a process that has not warmed yet.
    if (browseArtworkFigures() != 0)
        return 1;
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    const ArtworkCache::AlbumArtworkPaths albums = makeAlbums(root.filePath(QStringLiteral("music")), albumCount);
    std::printf("warm_albums_per_s: %.1f\n", warmAlbumsPerSecond(root.path(), albums));
    return 0;
}
