// Times the album grid's list work over generated albums: a change of the model's album list
// filtered, sorted and presented, and the tile captions of the whole list.
//   bench_grid [albums]   (default 8000)
// Prints one "name: value" line per figure (the median of several runs).
#include "KavroApp/AlbumGrid/AlbumGridState.h"
#include "KavroApp/AlbumGrid/AlbumGridTilePresentation.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Artwork/ArtworkKey.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

using namespace kavro;

namespace {

constexpr int runs = 7;

// Mixed-case titles and artists with accents, Various Artists compilations and genres with spaces.
QList<AlbumSummary> generatedAlbums(int count, int variant)
{
    static const QStringList words{QStringLiteral("Night"), QStringLiteral("été"), QStringLiteral("Blue"),
                                   QStringLiteral("the"),   QStringLiteral("Ümlaut"), QStringLiteral("river"),
                                   QStringLiteral("Zero"),  QStringLiteral("àla"),  QStringLiteral("Echo")};
    std::mt19937 random(42);
    QList<AlbumSummary> albums;
    albums.reserve(count);
    for (int i = 0; i < count; ++i) {
        AlbumSummary a;
        a.album = words[random() % words.size()] + u' ' + words[random() % words.size()] + u' ' + QString::number(i);
        a.artist = i % 40 == 0 ? QStringLiteral("Various Artists")
                               : words[random() % words.size()] + QStringLiteral(" Band ") + QString::number(i % 900);
        if (i == count / 2)
            a.album += QString::number(variant); // the change that makes a new list
        a.albumKey = ArtworkKey::storageKey(a.artist, a.album);
        a.trackCount = 1 + qint64(random() % 20);
        a.playCount = qint64(random() % 100);
        a.maxTrackId = i * 12;
        if (i % 7 != 0)
            a.year = 1960 + qint64(random() % 60);
        if (i % 3 != 0)
            a.representativeGenre = QStringLiteral("  Genre %1 ").arg(i % 30);
        if (i % 40 == 0)
            a.representativeCompiledBy = QStringLiteral("Compiler %1").arg(i);
        albums.append(a);
    }
    return albums;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A new album list published by the model: the grid filters, sorts and presents it.
double gridFilterSortMs(int count)
{
    ManualScheduler scheduler;
    InMemorySettingsStore settings;
    LibraryModel model(scheduler);
    AlbumGridState state(model, settings, scheduler);
    QList<double> times;
    for (int run = 0; run < runs; ++run) {
        const QList<AlbumSummary> albums = generatedAlbums(count, run);
        QElapsedTimer timer;
        timer.start();
        model.setAlbums(albums);
        times.append(double(timer.nsecsElapsed()) / 1e6);
        if (state.gridAlbums().size() != count)
            std::abort();
    }
    return median(times);
}

double gridPresentationsMs(int count)
{
    const QList<AlbumSummary> albums = generatedAlbums(count, 0);
    QList<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const auto map = AlbumGridTilePresentation::buildMap(albums, run % 2 == 1);
        times.append(double(timer.nsecsElapsed()) / 1e6);
        if (map.size() != count)
            std::abort();
    }
    return median(times);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    InMemorySettingsStore standard;
    SettingsStore::setStandard(&standard);
    const int count = argc > 1 ? std::atoi(argv[1]) : 8000;
    const QByteArray suffix = QByteArray::number(count);
    std::printf("grid_filter_sort_%s_ms: %.2f\n", suffix.constData(), gridFilterSortMs(count));
    std::printf("grid_presentations_%s_ms: %.2f\n", suffix.constData(), gridPresentationsMs(count));
    SettingsStore::setStandard(nullptr);
    return 0;
}
