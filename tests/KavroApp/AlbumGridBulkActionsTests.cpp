// The bulk album actions against a fake model and engine, the bulk menu as the user sees it, and
// the menu bar's bound commands.
#include "KavroApp/AlbumGrid/AlbumGridBulkActions.h"
#include "KavroApp/AlbumGrid/AlbumGridBulkCommands.h"
#include "KavroApp/AlbumGrid/AlbumGridBulkContextMenu.h"
#include "KavroApp/AlbumGrid/AlbumGridPlayback.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Support/Error.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioDeviceCatalogue.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPromise>

using namespace kavro;

namespace {

// The track count is what the fake resolver goes by: an album made with 0 resolves to no tracks.
// The key comes from the name alone, so albums that must differ need different names.
AlbumSummary bulkAlbum(const QString& name, qint64 tracks = 10)
{
    AlbumSummary album;
    album.artist = QStringLiteral("Artist");
    album.album = name;
    album.albumKey = QStringLiteral("key-") + name;
    album.trackCount = tracks;
    return album;
}

// Titles count from 1 while ids run on from firstId, so ("B", 3, 5) gives B-1 to B-3 with ids 5, 6
// and 7. Lists that are joined need separate id ranges, because a shuffle leaves tracks out by id.
QList<Track> bulkTracks(const QString& album, qsizetype count, qint64 firstId = 1)
{
    QList<Track> out;
    for (qsizetype i = 0; i < count; ++i) {
        Track track;
        track.id = firstId + i;
        track.album = album;
        track.title = QStringLiteral("%1-%2").arg(album).arg(i + 1);
        out.append(track);
    }
    return out;
}

// Continuations of a resolved future can arrive through the event loop, and handling one event can
// post another, so a single pass might stop short of the final result.
void drainBulkTasks()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A model whose albums resolve to trackCount tracks each (or to held promises) and an engine that
// records what it was asked.
class AlbumGridBulkActionsTest : public ::testing::Test {
protected:
    // Builds a new port on each call, but the lambdas capture the fixture and so write to the same
    // fields. Several calls with port() therefore act on one queue and one generation, and no port
    // may be used after the fixture is gone.
    AlbumGridBulkPort port()
    {
        AlbumGridBulkPort p;
        p.resolveAlbumsTracks = [this](const QList<AlbumSummary>& albums) {
            // A held request stays open until the test finishes it. The promises are kept in call
            // order, which lets a test resolve a later request before an earlier one.
            if (hold) {
                auto promise = std::make_shared<QPromise<QList<Track>>>();
                promise->start();
                held.append(promise);
                return promise->future();
            }
            QList<Track> all;
            // Ids carry on from the tracks already gathered: after an album of 10 the next one
            // starts at 11, so no id repeats within one answer.
            for (const AlbumSummary& album : albums)
                all += bulkTracks(album.album, album.trackCount, all.size() + 1);
            return QtFuture::makeReadyFuture(all);
        };
        // Replaces the queue, unlike appendToQueue below, which adds to it. That difference is how
        // the tests tell playing from queueing.
        p.playAlbumTracks = [this](const QList<Track>& tracks, int startAt, bool preserve) {
            queue = tracks;
            startIndex = startAt;
            preserved = preserve;
        };
        p.insertNext = [this](const QList<Track>& tracks) { insertedNext += tracks; };
        p.appendToQueue = [this](const QList<Track>& tracks) { queue += tracks; };
        p.randomTracks = [this](const QList<AlbumSummary>&, std::optional<qint64> folder, qint64 limit,
                                const QSet<qint64>& excluding) -> std::optional<QList<Track>> {
            // Recorded before the failure check, so a draw that throws is counted too. The fake
            // draws in pool order rather than at random, which keeps the results predictable.
            draws.append({folder, limit, excluding});
            if (failDraw)
                throw Error(QStringLiteral("The library could not be read."));
            QList<Track> out;
            for (const Track& track : pool)
                if (!excluding.contains(track.id) && out.size() < limit)
                    out.append(track);
            return out;
        };
        p.shuffleLibraryFolderId = [this] { return folder; };
        p.startShuffledPlayback = [this](const QList<Track>& first, AlbumGridBulkPort::LoadMore more) {
            queue = first;
            loadMore = std::move(more);
        };
        p.reportError = [this](const QString& message) { errors.append(message); };
        // The shared counter itself is handed over, not its current number, so a bump made through
        // one port is seen by the others.
        p.playGeneration = generation;
        return p;
    }

    struct Draw {
        std::optional<qint64> folder;
        qint64 limit = 0;
        QSet<qint64> excluding;
    };

    std::shared_ptr<quint64> generation = std::make_shared<quint64>(0);
    bool hold = false;
    QList<std::shared_ptr<QPromise<QList<Track>>>> held;
    QList<Track> queue;
    // -1 stands for no play yet, so an expected 0 proves that a start index was really passed.
    int startIndex = -1;
    bool preserved = false;
    QList<Track> insertedNext;
    QList<Track> pool;
    std::optional<qint64> folder;
    bool failDraw = false;
    QList<Draw> draws;
    AlbumGridBulkPort::LoadMore loadMore;
    QStringList errors;
};

} // namespace

TEST_F(AlbumGridBulkActionsTest, PlaySelectedQueuesEveryAlbumsTracksInOrderFromTheFirst)
{
    // B has no tracks and must neither stop the run nor leave a gap: 10 + 0 + 5 gives 15, with C
    // following directly on A.
    AlbumGridBulkActions::playSelected({bulkAlbum(u"A"_qs, 10), bulkAlbum(u"B"_qs, 0), bulkAlbum(u"C"_qs, 5)}, port());
    drainBulkTasks();
    ASSERT_EQ(queue.size(), 15);
    EXPECT_EQ(startIndex, 0);
    EXPECT_TRUE(preserved);
    EXPECT_EQ(queue.first().title, u"A-1"_qs);
    EXPECT_EQ(queue.last().title, u"C-5"_qs);

    // Nothing to play: the queue stays as it was.
    AlbumGridBulkActions::playSelected({bulkAlbum(u"Empty"_qs, 0)}, port());
    drainBulkTasks();
    EXPECT_EQ(queue.size(), 15);

    // The two land in different places: the 2 tracks to play next go to insertedNext, and the 3 to
    // play after go to the end of the queue, 15 + 3 = 18.
    AlbumGridBulkActions::playNextSelected({bulkAlbum(u"N"_qs, 2)}, port());
    AlbumGridBulkActions::playAfterSelected({bulkAlbum(u"L"_qs, 3)}, port());
    drainBulkTasks();
    EXPECT_EQ(insertedNext.size(), 2);
    EXPECT_EQ(queue.size(), 18);
    EXPECT_EQ(queue.last().title, u"L-3"_qs);
}

// A slow Play Selected must not replace a queue a newer play started: its generation is the grid's.
TEST_F(AlbumGridBulkActionsTest, ASlowPlaySelectedLosesToANewerPlayOfTheGridOrOfTheBulkActions)
{
    // Keeps the first play unresolved while the grid's own play runs, which is the overlap under
    // test.
    hold = true;
    AlbumGridBulkActions::playSelected({bulkAlbum(u"Slow"_qs, 4)}, port());
    ASSERT_EQ(held.size(), 1);

    // The grid's own play (a tile's Play button) bumps the same generation.
    QStringList gridPlays;
    AlbumGridPlaybackPort gridPort;
    gridPort.playAlbum = [&gridPlays](const ArtworkKey& named) { const QString& album = named.album; gridPlays << album; };
    gridPort.playGeneration = generation;
    AlbumGridSelectionState selection;
    AlbumGridPlayback grid(selection, gridPort, {});
    grid.playAlbum(bulkAlbum(u"Tile"_qs));
    EXPECT_EQ(gridPlays, QStringList{u"Tile"_qs});

    // The old request now delivers real tracks. They must be dropped, since the generation has
    // moved on since the request was made.
    held.first()->addResult(bulkTracks(u"Slow"_qs, 4));
    held.first()->finish();
    drainBulkTasks();
    EXPECT_TRUE(queue.isEmpty());

    // Two Play Selected: the later wins whichever resolves last.
    AlbumGridBulkActions::playSelected({bulkAlbum(u"First"_qs, 2)}, port());
    AlbumGridBulkActions::playSelected({bulkAlbum(u"Second"_qs, 3)}, port());
    // held[0] is the slow request above, so First is held[1] and Second is held[2]. Second
    // resolves first and fills the queue; First arriving later must not replace its 3 tracks.
    held[2]->addResult(bulkTracks(u"Second"_qs, 3));
    held[2]->finish();
    drainBulkTasks();
    held[1]->addResult(bulkTracks(u"First"_qs, 2));
    held[1]->finish();
    drainBulkTasks();
    ASSERT_EQ(queue.size(), 3);
    EXPECT_EQ(queue.first().title, u"Second-1"_qs);

    // The window's grid and its bulk actions count on one generation: the model's.
    InMemorySettingsStore settings;
    // The store is registered by pointer. The inner block destroys the model and the engine before
    // the pointer is cleared and the store goes out of scope.
    SettingsStore::setStandard(&settings);
    {
        ManualScheduler scheduler;
        LibraryModel model(scheduler);
        OfflineOutput output;
        FakeAudioDeviceCatalogue devices;
        PlaybackEngine engine(output, scheduler, settings, devices);
        // Shared pointers compare by address, so this checks for one and the same counter, not for
        // two counters that happen to hold equal numbers.
        EXPECT_EQ(AlbumGridBulkPort::live(model, engine).playGeneration, model.albumGridPlayGeneration);
        EXPECT_EQ(AlbumGridPlaybackPort::live(model, engine).playGeneration, model.albumGridPlayGeneration);
    }
    SettingsStore::setStandard(nullptr);
}

TEST_F(AlbumGridBulkActionsTest, ShuffleDrawsBatchesOfNineteenAndAsksAgainWithoutWhatItHandedOut)
{
    // A gets ids 1 to 4 and B ids 5 to 7, so the pool has 7 distinct tracks, fewer than one batch
    // asks for.
    pool = bulkTracks(u"A"_qs, 4, 1) + bulkTracks(u"B"_qs, 3, 5);
    folder = 7;
    const quint64 before = *generation;
    AlbumGridBulkActions::shuffleSelected({bulkAlbum(u"A"_qs, 4), bulkAlbum(u"B"_qs, 3)}, port());
    // Checked without draining events: the first draw happens inside the call itself.
    ASSERT_EQ(draws.size(), 1);
    EXPECT_EQ(draws[0].limit, 19);
    EXPECT_EQ(draws[0].folder, std::optional<qint64>(7));
    EXPECT_TRUE(draws[0].excluding.isEmpty());
    EXPECT_EQ(queue.size(), 7);
    EXPECT_GT(*generation, before); // a Play Selected still resolving must not replace the shuffle
    ASSERT_TRUE(loadMore);

    QSet<qint64> handedOut;
    for (const Track& track : queue)
        handedOut.insert(track.id);
    // All 7 pool tracks are now excluded, so nothing is left to hand out. The request must still
    // reach the library with the exclusions unchanged.
    EXPECT_TRUE(loadMore(handedOut).isEmpty());
    ASSERT_EQ(draws.size(), 2);
    EXPECT_EQ(draws[1].excluding, handedOut);
    EXPECT_EQ(draws[1].excluding.size(), 7);

    // A failing first draw says so and leaves the queue alone; a failing later one just ends it.
    failDraw = true;
    queue.clear();
    AlbumGridBulkActions::shuffleSelected({bulkAlbum(u"A"_qs)}, port());
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(queue.isEmpty());
    // The lambda reads the same failDraw flag, so this draw throws as well, and the error must
    // turn into an empty batch instead of escaping to the player.
    EXPECT_TRUE(loadMore(handedOut).isEmpty());
}

TEST(AlbumGridBulkRemovalTest, OneAlbumIsAnAlbumTargetSeveralAreAnAlbumsTarget)
{
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    {
        ManualScheduler scheduler;
        LibraryModel model(scheduler);
        const QList<AlbumSummary> two{bulkAlbum(u"A"_qs, 4), bulkAlbum(u"B"_qs, 3)};
        // The target for one album carries its artist, title and track count, here 4, rather than
        // a list with one entry.
        AlbumGridBulkActions::requestRemoveSelected({two.first()}, model);
        ASSERT_TRUE(model.libraryRemovalCoordinator.pendingRequest());
        EXPECT_EQ(model.libraryRemovalCoordinator.pendingRequest()->target,
                  LibraryRemovalRequest::Target(LibraryRemovalRequest::Album{u"Artist"_qs, u"A"_qs, 4}));
        // The first request is still pending at this point; the new one takes its place.
        AlbumGridBulkActions::requestRemoveSelected(two, model);
        EXPECT_EQ(model.libraryRemovalCoordinator.pendingRequest()->target, LibraryRemovalRequest::Target(two));
    }
    SettingsStore::setStandard(nullptr);
}

TEST_F(AlbumGridBulkActionsTest, TheBulkMenuNamesTheCountShowsTheKeysAndActsOnItsAlbums)
{
    EXPECT_EQ(AlbumGridBulkContextMenu::caption(1), u"1 Album"_qs);
    EXPECT_EQ(AlbumGridBulkContextMenu::caption(2), u"2 Albums"_qs);

    const QList<AlbumSummary> albums{bulkAlbum(u"A"_qs, 2), bulkAlbum(u"B"_qs, 1)};
    // Built without a parent, so the unique_ptr owns the menu. The empty third argument leaves the
    // playlist submenu with its placeholder entry.
    std::unique_ptr<QMenu> menu(AlbumGridBulkContextMenu::build(albums, port(), {}, nullptr));
    // Flattens the menu into strings, so that order, separators and disabled entries are checked
    // in one comparison. The part after a tab is what QMenu shows in its shortcut column; it binds
    // no key.
    QStringList shown;
    for (QAction* action : menu->actions())
        shown << (action->isSeparator() ? u"--"_qs : action->text() + (action->isEnabled() ? u""_qs : u" (off)"_qs));
    EXPECT_EQ(shown, (QStringList{u"2 Albums (off)"_qs, u"--"_qs, u"Play Selected\tCtrl+Return"_qs,
                                  u"Shuffle Selected\tCtrl+Alt+S"_qs, u"Play Next\tCtrl+Alt+Shift+N"_qs,
                                  u"Play After\tCtrl+Alt+Q"_qs, u"--"_qs, u"Add to Playlist (off)"_qs, u"--"_qs,
                                  u"Remove Selected\u2026\tCtrl+Backspace"_qs}));
    // Only the Controls menu owns the chords.
    for (QAction* action : menu->actions())
        EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();

    // Separators count as actions: caption 0, separator 1, four play entries 2 to 5, separator 6,
    // then Add to Playlist at 7. The submenu exists even though its entry is disabled.
    QMenu* playlists = menu->actions()[7]->menu();
    ASSERT_NE(playlists, nullptr);
    QStringList entries;
    for (QAction* action : playlists->actions())
        entries << (action->isSeparator() ? u"--"_qs : action->text());
    EXPECT_EQ(entries, (QStringList{u"New Playlist\u2026"_qs, u"--"_qs, u"No playlists"_qs}));

    // Index 2 is Play Selected. It has to act on the albums given to build: 2 tracks of A and 1 of
    // B.
    menu->actions()[2]->trigger();
    drainBulkTasks();
    ASSERT_EQ(queue.size(), 3);
    EXPECT_EQ(queue.last().title, u"B-1"_qs);
}
