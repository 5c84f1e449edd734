// Track rows: the cell text of the nine default columns and painting a whole row at small artwork.
//   bench_tracks [rows]   (default 2000)
// Prints "cell_text_us: N" (one cell's text) and "track_row_paint_us: N" (one row of the nine default
// columns with the artwork column at small size, hovered odd rows and a now-playing row among them,
// into a 1280-wide image). The artwork thumbnail's own drawing is not included.
#include "LibraryCore/Support/ProcessStartup.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/TrackListColumns.h"
#include "KavroApp/TrackList/TrackListTableRow.h"
#include "KavroApp/TrackList/TrackListValues.h"
#include "KavroTheme/ThemeDerivation.h"
#include "KavroTheme/ThemePreferences.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <cstdio>

using namespace kavro;
using C = TrackListColumnID;

namespace {

QList<Track> makeTracks(int count)
{
    QList<Track> tracks;
    for (int i = 0; i < count; ++i) {
        Track track;
        track.id = i + 1;
        track.path = QStringLiteral("/music/Artist %1/Album %2/%3 Track title number %4.flac").arg(i % 97).arg(i % 13).arg(i % 20).arg(i);
        track.title = QStringLiteral("A fairly long track title, number %1 of the library").arg(i);
        track.artist = QStringLiteral("Artist %1").arg(i % 97);
        track.album = QStringLiteral("Album title %1").arg(i % 13);
        track.durationSeconds = 120 + i % 400;
        track.trackNumber = i % 20 + 1;
        track.playCount = i % 50;
        if (i % 3)
            track.rating = i % 5 + 1;
        if (i % 7 == 0)
            track.originTrackId = i + 100000;
        tracks.append(track);
    }
    return tracks;
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const QList<Track> tracks = makeTracks(count);
    const QList<C> columns = TrackListViewOptionsProfile::defaultVisibleColumns();

    // Cell text.
    QElapsedTimer timer;
    qint64 totalLength = 0;
    timer.start();
    for (const Track& track : tracks)
        for (const C column : columns)
            totalLength += TrackListColumns::trackListValue(track, column, track.id % 5 == 0).size();
    const double cellUs = timer.nsecsElapsed() / 1e3 / (double(tracks.size()) * columns.size());

    // Row painting.
    TrackListViewOptionsProfile profile = TrackListViewOptionsProfile::defaultProfile();
    profile.visibleColumns.prepend(C::artwork);
    profile.artworkMode = TrackListArtworkMode::small;
    const TrackListRowMetrics metrics = TrackListRowMetrics::forMode(profile.artworkMode);
    TrackListRowPainter painter(ThemeDerivation::derive(ThemePreset::Blue, ColorScheme::Light, ThemeTuning{}));
    QImage image(1280, int(metrics.rowHeight), QImage::Format_ARGB32_Premultiplied);
    TrackListTableRow row;
    row.visibleColumns = profile.visibleColumns;
    row.widthForColumn = [&profile](C column) { return profile.width(column); };
    row.rowHeight = metrics.rowHeight;
    row.artworkSize = metrics.artworkSize;
    // Warm the glyph and font caches as a table that has painted once has.
    {
        QPainter p(&image);
        TrackListTableRow warm = row;
        warm.track = tracks.first();
        for (int rating = 0; rating <= 5; ++rating)
            painter.paint(p, QRectF(image.rect()), warm, {false, rating % 2 == 0, rating, nullptr});
    }
    timer.restart();
    {
        QPainter p(&image);
        for (int i = 0; i < tracks.size(); ++i) {
            row.track = tracks.at(i);
            row.rowIndex = i;
            row.isNowPlaying = i % 35 == 0;
            const TrackListRowPainter::State state{i % 35 == 7, i % 5 == 0, tracks.at(i).rating.value_or(0), nullptr};
            painter.paint(p, QRectF(image.rect()), row, state);
        }
    }
    const double paintUs = timer.nsecsElapsed() / 1e3 / double(tracks.size());

    std::printf("rows: %d\ncell_text_chars: %lld\n", count, static_cast<long long>(totalLength));
    std::printf("cell_text_us: %.3f\ntrack_row_paint_us: %.1f\nvisible_35_rows_ms: %.2f\n", cellUs, paintUs, paintUs * 35 / 1000);
    return 0;
}
