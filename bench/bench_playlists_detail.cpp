// playlist_open_5000_ms: from opening a playlist of 5,000 entries (the click's drillToPlaylist) in the
// root view, offscreen at 1280x800, until its track table has painted rows (goal <= 100: feels
// immediate). The entries are read on the model's reader worker; the median of 9 opens, beside the
// worst (…_max_ms).
// playlist_open_5000_all_rows_ms: the same opens until all 5,000 entries are in the table (the
// first screen of rows comes before the rest).
// playlist_read_5000_ms: the repository's read of those entries on a worker, the main thread waiting
// in its loop (median of 9).
#include "BenchPlaylistsDetail.h"

#include "BenchRootWindow.h"
#include "BenchTiming.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/PlaylistDetail/PlaylistDetailView.h"
#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "KavroApp/Songs/TrackTableModel.h"

#include "LibraryCore/Repository/LibraryRepository.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QMainWindow>
#include <QPointer>
#include <cstdio>
#include <optional>

using namespace kavro;

namespace BenchPlaylistsDetail {

namespace {

constexpr int kEntries = 5000;

// Notes the first paint of a table viewport once the table holds rows.
class RowPaintProbe final : public QObject {
public:
    explicit RowPaintProbe(ConfigurableTrackTable& table) : m_table(&table) { table.viewport()->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_table && m_table->rows().rowCount() > 0
            && watched == m_table->viewport())
            painted = true;
        return false;
    }

private:
    QPointer<ConfigurableTrackTable> m_table;
};

void drain()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs read on a pool thread and returns its milliseconds, the main thread idling meanwhile.
double timedOnWorker(const std::function<qsizetype()>& read, qsizetype expected, bool& ok)
{
    QElapsedTimer timer;
    timer.start();
    QFuture<qsizetype> future = QtConcurrent::run(read);
    BenchTiming::waitUntil([&] { return future.isFinished(); });
    const double ms = timer.nsecsElapsed() / 1e6;
    ok = ok && future.result() == expected;
    return ms;
}

// The repository's read of the entries on a worker, as the model runs it: the part of an open
// the main thread does not do.
int timeRead(LibraryRepository& repository, qint64 playlistId)
{
    bool ok = true;
    QList<double> reads;
    for (int i = 0; i < 9; ++i)
        reads.append(timedOnWorker([&] { return repository.entriesInPlaylist(playlistId, {}).size(); }, kEntries, ok));
    if (!ok)
        return std::fprintf(stderr, "playlist_read: not %d entries\n", kEntries), 1;
    std::printf("playlist_read_5000_ms: %.2f\n", BenchTiming::median(reads));
    return 0;
}

} // namespace

int run(LibraryModel& model, SettingsStore& settings, long long playlistId)
{
    std::optional<Playlist> playlist;
    for (const Playlist& listed : model.playlists())
        if (listed.id == playlistId)
            playlist = listed;
    if (!playlist)
        return std::fprintf(stderr, "playlist_open: playlist %lld is not listed\n", static_cast<long long>(playlistId)), 1;

    if (!BenchRootWindow::asReturningUser(model, settings))
        return std::fprintf(stderr, "playlist_open: the browse content never loaded\n"), 1;
    DefaultRootModelSources sources(model);
    BenchRootWindow::Window shown(model, settings, sources);
    shown.window.show();
    sources.selectSection(LibraryNavigation::Section::playlists);
    if (!BenchTiming::spinUntil([&] { return model.contentSection() == LibraryNavigation::Section::playlists; }))
        return std::fprintf(stderr, "playlist_open: Playlists never showed\n"), 1;
    drain();

    QList<double> opens;
    QList<double> wholeOpens;
    // A closed page may linger until its deferred delete: each open probes the page it made.
    QPointer<PlaylistDetailView> closed;
    for (int run = 0; run < 9; ++run) {
        QElapsedTimer timer;
        timer.start();
        model.drillToPlaylist(*playlist);
        PlaylistDetailView* page = nullptr;
        for (PlaylistDetailView* candidate : shown.window.findChildren<PlaylistDetailView*>())
            if (candidate != closed)
                page = candidate;
        if (!page)
            return std::fprintf(stderr, "playlist_open: no page opened\n"), 1;
        RowPaintProbe probe(page->trackList()->table());
        std::optional<double> painted;
        // The main thread idles between events as in the window: the read has both cores.
        if (!BenchTiming::waitUntil([&] {
                if (probe.painted)
                    painted = timer.nsecsElapsed() / 1e6;
                return painted.has_value();
            }))
            return std::fprintf(stderr, "playlist_open: the rows were not painted (%lld entries)\n",
                                static_cast<long long>(model.playlistEntries().size())),
                   1;
        const auto whole = [&] {
            return model.playlistEntries().size() == kEntries && !model.playlistEntriesPendingTotal()
                && page->trackList()->table().rows().rowCount() == kEntries;
        };
        if (!BenchTiming::waitUntil(whole))
            return std::fprintf(stderr, "playlist_open: %lld entries shown\n",
                                static_cast<long long>(model.playlistEntries().size())),
                   1;
        wholeOpens.append(timer.nsecsElapsed() / 1e6);
        opens.append(*painted);
        drain();
        closed = page;
        model.closeDrill();
        // The window's event loop deletes the closed page on its next turn; the bench's own turns
        // (processEvents) leave deferred deletes alone, and each kept page would answer the next open.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        drain();
    }
    if (model.lastError())
        return std::fprintf(stderr, "playlist_open: model error: %s\n", qPrintable(*model.lastError())), 1;
    std::printf("playlist_open_5000_ms: %.2f\n", BenchTiming::median(opens));
    std::printf("playlist_open_5000_max_ms: %.2f\n", *std::max_element(opens.begin(), opens.end()));
    std::printf("playlist_open_5000_all_rows_ms: %.2f\n", BenchTiming::median(wholeOpens));
    return timeRead(*model.repository(), playlist->id);
}

} // namespace BenchPlaylistsDetail
