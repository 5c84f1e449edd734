// The artist menu's figures over an open library, for a window bench to call:
//   context_menu_open_p95_ms: a right-click on a live Search artist cell to its menu shown (the
//     items are built, custom-image check included, on the way);
//   artist_menu_play_main_block_ms: the main thread's longest block from "Play" on a large artist
//     to the filled queue (the read runs on the model's menu worker).
#pragma once

#include "BenchTiming.h"
#include "KavroApp/Browse/ArtistContextMenu.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Search/SearchResultCells.h"
#include "KavroApp/Search/SearchView.h"
#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Support/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMenu>

namespace BenchContextMenus {

inline const QString largeArtistName = QStringLiteral("Large Bench Artist");

// An artist of `count` tracks (twelve to an album) in the bench library's folder.
inline void seedLargeArtist(kavro::Connection& db, int count)
{
    const QString& artist = largeArtistName;
    const qint64 folderId = *db.fetchOneInt64(QStringLiteral("SELECT id FROM library_folders ORDER BY id LIMIT 1"));
    auto insert = db.prepare("INSERT INTO tracks (path, title, artist, album, duration_seconds, track_number, genre,"
                             " library_folder_id) VALUES (?, ?, ?, ?, 200.0, ?, 'Rock', ?)");
    for (int i = 0; i < count; ++i) {
        insert.bindAll(QStringLiteral("/music/large/%1.mp3").arg(i), QStringLiteral("Large %1").arg(i), artist,
                       QStringLiteral("Large Album %1").arg(i / 12), i % 12 + 1, folderId);
        insert.run();
        insert.reset();
    }
}

inline double percentile(QList<double> values, double fraction)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = qsizetype(std::ceil(fraction * values.size())) - 1;
    return values[std::clamp<qsizetype>(index, 0, values.size() - 1)];
}

struct MenuOpenTimes {
    double p95Ms = 0;
    double firstMs = 0; // the first open: icons drawn, nothing warm yet
};

// Right-clicks the artist cells of a Search view showing the artists, `rounds` times (a different
// artist each time where there are several); milliseconds from the click to the menu on screen.
inline MenuOpenTimes contextMenuOpenTimes(kavro::LibraryModel& model, kavro::PlaybackEngine& engine,
                                   const QList<kavro::ArtistSummary>& artists, int rounds = 60)
{
    kavro::FixedMotionPreference motion{true};
    kavro::SearchView view(model, &engine, kavro::Scheduler::main(), motion);
    kavro::SearchResults results;
    results.artists = artists;
    model.setSearchQuery(QStringLiteral("artist"));
    model.setSearchResults(results);
    view.resize(1000, 700);
    view.show();
    BenchTiming::spinUntil([&] { return !view.artistGrid().tiles().isEmpty(); });
    QList<double> samples;
    for (int round = 0; round < rounds; ++round) {
        const QList<QWidget*>& tiles = view.artistGrid().tiles();
        if (tiles.isEmpty())
            break;
        QWidget* cell = tiles[round % tiles.size()];
        const QPoint at = cell->rect().center();
        QElapsedTimer timer;
        timer.start();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, cell->mapToGlobal(at));
        QCoreApplication::sendEvent(cell, &event);
        QMenu* menu = nullptr;
        BenchTiming::spinUntil([&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu && menu->isVisible();
        }, 5000, 0);
        samples.append(timer.nsecsElapsed() / 1e6);
        if (menu)
            menu->close();
        QCoreApplication::processEvents();
    }
    return {percentile(samples, 0.95), samples.value(0)};
}

// "Play" from the artist's menu until the engine's queue holds `expected` tracks; the longest
// main-thread block on the way in milliseconds (-1 when the queue never filled).
inline double artistMenuPlayMainBlockMs(BenchTiming::TimingApplication& app, kavro::LibraryModel& model,
                                        kavro::PlaybackEngine& engine, const QString& artist, int expected)
{
    kavro::ArtistContextMenu::Inputs inputs;
    inputs.artistName = artist;
    inputs.trackCount = expected;
    const QList<kavro::TrackListMenuItem> items = kavro::ArtistContextMenu::items(model, &engine, inputs);
    const kavro::TrackListMenuItem* play = kavro::TrackListMenuItem::find(items, {QStringLiteral("Play")});
    if (!play)
        return -1;
    app.longestMs = 0;
    app.measuring = true;
    app.block([&] { play->action(); });
    const bool filled = BenchTiming::spinUntil([&] { return engine.queue().size() == expected; }, 20000, 1);
    app.measuring = false;
    return filled ? app.longestMs : -1;
}

} // namespace BenchContextMenus
