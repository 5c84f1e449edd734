/*
 * Drives AlbumGridPlayback, the album grid's play, shuffle and click logic, against a fixture that
 * fakes both of its sides. The port answers track requests and records what reaches the engine,
 * while the hooks supply the grid's list, search text and modifier keys and hold the expanded
 * album. Each test sets plain fields, calls playback, runs the event loop so that finished futures
 * are delivered, then reads the records. Futures can be held open, which lets a test choose the
 * order in which answers arrive. The last two tests need no fixture: they check the functions that
 * pick the focused year section from header positions.
 */
#include "KavroApp/AlbumGrid/AlbumGridPlayback.h"
#include "KavroApp/Model/AlbumGridSelectionState.h"
#include "KavroApp/AlbumGrid/AlbumGridYearFocus.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QHash>
#include <QPromise>

using namespace kavro;

namespace {

// Names and keys count from 1 while the list counts from 0, so grid[2] is album A3 with key k3.
// All albums share one artist, which leaves title and key to tell them apart.
QList<AlbumSummary> makeAlbums(int count, int tracksEach = 10)
{
    QList<AlbumSummary> out;
    for (int i = 0; i < count; ++i) {
        AlbumSummary album;
        album.artist = QStringLiteral("Artist");
        album.album = QStringLiteral("A%1").arg(i + 1);
        album.albumKey = QStringLiteral("k%1").arg(i + 1);
        album.trackCount = tracksEach;
        out.append(album);
    }
    return out;
}

// Each track carries its album's name, so a test can tell from the queue alone which album a track
// came from and in what order the albums were joined.
QList<Track> fakeAlbumTracks(const QString& album, qsizetype count)
{
    QList<Track> out;
    for (qsizetype i = 0; i < count; ++i) {
        Track track;
        track.album = album;
        track.title = QStringLiteral("%1-%2").arg(album).arg(i + 1);
        out.append(track);
    }
    return out;
}

// Results of futures reach playback through the event loop, so nothing may be expected of the
// queue before this runs. It makes several passes because handling one result can post further
// work, such as the step from the seed to the following albums.
void drainPlaybackTasks()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A model whose albums resolve to tracksPerAlbum tracks (or held promises) and an engine that records
// what it was asked; the grid list and modifiers are plain fields.
class AlbumGridPlaybackTest : public ::testing::Test {
protected:
    // The lambdas capture the fixture and read its fields when called, not when the port is built.
    // That is why a test can change holdSeeds or trackCounts after playback already exists.
    AlbumGridPlaybackPort port()
    {
        AlbumGridPlaybackPort p;
        p.resolveAlbumTracks = [this](const ArtworkKey& named) {
            const QString& album = named.album;
            // Noted before the hold is checked, so a request that is still waiting for its answer
            // counts too.
            singleResolutions.append(album);
            if (holdSeeds) {
                // The future stays unfinished until the test adds a result and calls finish() on
                // the stored promise. QPromise can only be moved, so a shared pointer lets both
                // the list and this lambda hold it.
                auto promise = std::make_shared<QPromise<QList<Track>>>();
                promise->start();
                heldSeeds.append(promise);
                return promise->future();
            }
            // An album missing from trackCounts gets 10 tracks.
            return QtFuture::makeReadyFuture(fakeAlbumTracks(album, trackCounts.value(album, 10)));
        };
        p.resolveAlbumsTracks = [this](const QList<AlbumSummary>& list) {
            // A held request leaves resolvedFollowing untouched; only the immediate path below
            // records album names.
            if (holdFollowing) {
                auto promise = std::make_shared<QPromise<QList<Track>>>();
                promise->start();
                heldFollowing.append(promise);
                return promise->future();
            }
            // Everything asked for is returned, in list order and without a limit, so any cut in
            // the queue's length is playback's own doing.
            QList<Track> all;
            for (const AlbumSummary& album : list) {
                resolvedFollowing.append(album.album);
                all += fakeAlbumTracks(album.album, trackCounts.value(album.album, 10));
            }
            return QtFuture::makeReadyFuture(all);
        };
        // Replaces the queue and gives it a new id, as a fresh play would. Playback can compare
        // ids later to see whether its queue is still the current one. The two expectations hold
        // for every play a test starts this way.
        p.playAlbumTracks = [this](const QList<Track>& tracks, int startAt, bool preserve) {
            EXPECT_EQ(startAt, 0);
            EXPECT_TRUE(preserve);
            queue = tracks;
            queueIds = {QUuid::createUuid()};
        };
        p.queueEntryIds = [this] { return queueIds; };
        // The ids stay as they are, so appending does not look like a new play.
        p.appendToQueue = [this](const QList<Track>& tracks) { queue += tracks; };
        p.shuffleAlbums = [this](const QList<AlbumSummary>& list, bool entire) {
            shuffledAlbums = list;
            shuffledEntireLibrary = entire;
        };
        // Only records the name: queue and queueIds do not change, so a test that expects this
        // call to cancel pending albums cannot be satisfied by a changed id.
        p.playAlbum = [this](const ArtworkKey& named) { const QString& album = named.album; playedAlbums.append(album); };
        return p;
    }

    AlbumGridPlayback::Hooks hooks()
    {
        AlbumGridPlayback::Hooks h;
        // The written return type hands out the member itself. A deduced one would return a copy,
        // and a reference bound to that would not outlive the call.
        h.gridAlbums = [this]() -> const QList<AlbumSummary>& { return grid; };
        h.searchQuery = [this] { return query; };
        h.hasExplicitAlbums = [this] { return explicitAlbums; };
        // The order is Command, then Shift.
        h.clickModifiers = [this] { return std::pair{command, shift}; };
        h.supportsInlineExpansion = [] { return true; };
        h.isCrossRowExpansion = [](const AlbumSummary&) { return false; };
        h.assignExpandRow = [](const AlbumSummary&) {};
        h.openAlbumDetailFromGrid = [](const AlbumSummary&) {};
        h.albumsExpanded = [this] { return expanded; };
        h.expandedTrackCount = [] { return qsizetype(0); };
        // Keeps just artist and title as the expansion, the two values by which a later click can
        // recognise the open album.
        h.expandAlbum = [this](const AlbumSummary& album, bool deferred) {
            expanded = AlbumGridPlayback::Expansion{album.artist, album.album};
            lastExpandDeferred = deferred;
        };
        h.collapseAlbumsExpansion = [this](bool) { expanded.reset(); };
        h.openAlbumDetail = [](const ArtworkKey&) {};
        h.prefetchAlbumTracks = [](const ArtworkKey&) {};
        return h;
    }

    QList<AlbumSummary> grid;
    QString query;
    bool explicitAlbums = false;
    bool command = false;
    bool shift = false;
    bool holdSeeds = false;
    QHash<QString, qsizetype> trackCounts;
    QList<std::shared_ptr<QPromise<QList<Track>>>> heldSeeds;
    bool holdFollowing = false;
    QList<std::shared_ptr<QPromise<QList<Track>>>> heldFollowing;
    QList<QUuid> queueIds;
    std::optional<AlbumGridPlayback::Expansion> expanded;
    bool lastExpandDeferred = false;

    QStringList singleResolutions;
    QStringList resolvedFollowing;
    QList<Track> queue;
    QList<AlbumSummary> shuffledAlbums;
    // Empty means no shuffle was requested, which differs from a shuffle requested with false.
    std::optional<bool> shuffledEntireLibrary;
    QStringList playedAlbums;

    AlbumGridSelectionState selection;
    // Must stay below selection, which its constructor receives, because members are initialised
    // in declaration order. Being last, it is also destroyed first, while the fields its lambdas
    // read still exist.
    AlbumGridPlayback playback{selection, port(), hooks()};
};

TEST_F(AlbumGridPlaybackTest, PlayQueuesTheSeedThenFollowingAlbumsUpToThirtyTwo)
{
    grid = makeAlbums(40);
    playback.playVisibleAlbums();
    drainPlaybackTasks();
    ASSERT_EQ(queue.size(), 250); // 10 of the seed, then 240 of the following 310
    EXPECT_EQ(queue.first().album, QStringLiteral("A1"));
    EXPECT_EQ(queue[10].album, QStringLiteral("A2"));
    // The limit of 32 albums includes the seed, so A2 to A32 are resolved, 31 albums with 310
    // tracks. The cut to 250 comes afterwards and lets the queue end with A25.
    EXPECT_EQ(resolvedFollowing.first(), QStringLiteral("A2"));
    EXPECT_EQ(resolvedFollowing.last(), QStringLiteral("A32"));
    EXPECT_EQ(resolvedFollowing.size(), 31);
}

TEST_F(AlbumGridPlaybackTest, FollowingTracksFillTheQueueUpTo250)
{
    struct Case {
        qsizetype seedTracks;
        qsizetype appended;
    };
    // A2 and A3 offer 60 tracks in each case. After 240 seed tracks ten of them fit, after 250
    // none. A seed of 300 is not shortened, and an empty seed leaves the queue empty instead of
    // starting with A2.
    for (const Case c : {Case{240, 10}, Case{250, 0}, Case{300, 0}, Case{0, 0}}) {
        SCOPED_TRACE(c.seedTracks);
        grid = makeAlbums(3);
        trackCounts = {{QStringLiteral("A1"), c.seedTracks}, {QStringLiteral("A2"), 30}, {QStringLiteral("A3"), 30}};
        // Without this, the last case would still see the 300 tracks of the one before it.
        queue.clear();
        playback.playVisibleAlbums();
        drainPlaybackTasks();
        EXPECT_EQ(queue.size(), c.seedTracks == 0 ? 0 : c.seedTracks + c.appended);
    }
}

TEST_F(AlbumGridPlaybackTest, OneAlbumResolvesOnceAndAnEmptyGridDoesNothing)
{
    playback.playVisibleAlbums();
    playback.shuffleVisibleAlbums();
    drainPlaybackTasks();
    EXPECT_TRUE(singleResolutions.isEmpty());

    grid = makeAlbums(1);
    playback.playVisibleAlbums();
    drainPlaybackTasks();
    // Exactly one entry shows that the single album is not resolved again as one of its own
    // followers, and that the calls on the empty grid asked for nothing.
    EXPECT_EQ(singleResolutions, QStringList{QStringLiteral("A1")});
    EXPECT_TRUE(resolvedFollowing.isEmpty());
    EXPECT_EQ(queue.size(), 10);
}

TEST_F(AlbumGridPlaybackTest, PlayPressedTwiceQueuesOnlyTheSecondPress)
{
    grid = makeAlbums(3);
    holdSeeds = true;
    playback.playVisibleAlbums();
    grid = makeAlbums(3).mid(1); // the list changed: the second press seeds with A2
    playback.playVisibleAlbums();
    // Both presses have asked for their seed before either is answered, and without the event loop
    // having run.
    ASSERT_EQ(heldSeeds.size(), 2);
    // The second press resolves first, then the stale first one arrives.
    heldSeeds[1]->addResult(fakeAlbumTracks(QStringLiteral("A2"), 5));
    heldSeeds[1]->finish();
    drainPlaybackTasks();
    heldSeeds[0]->addResult(fakeAlbumTracks(QStringLiteral("A1"), 5));
    heldSeeds[0]->finish();
    drainPlaybackTasks();
    // Five held tracks of A2 plus the default ten of A3, whose request is not held. The late
    // answer for A1 neither replaces this queue nor adds to it.
    ASSERT_EQ(queue.size(), 15);
    EXPECT_EQ(queue.first().album, QStringLiteral("A2"));
    for (const Track& track : queue)
        EXPECT_NE(track.album, QStringLiteral("A1"));
}

TEST_F(AlbumGridPlaybackTest, ALaterPlayOfAnyKindDropsTheQueuedAlbums)
{
    // Each entry must cancel the pending albums by itself. The first three go through playback and
    // leave queueIds alone; the last one changes only the ids, so playback has to notice it by
    // comparing them.
    const std::function<void()> laterPlays[] = {
        [&] { playback.playAlbum(grid[2]); },
        [&] { playback.shuffleVisibleAlbums(); },
        [&] { playback.shuffleYearAlbums(grid.mid(1)); },
        [&] { queueIds = {QUuid::createUuid()}; }, // a play elsewhere replaced the engine's queue
    };
    for (const auto& laterPlay : laterPlays) {
        grid = makeAlbums(3);
        holdFollowing = true;
        // Makes index 0 below refer to this round's promise.
        heldFollowing.clear();
        playback.playVisibleAlbums();
        drainPlaybackTasks();
        // The seed plays at once, although the request for the following albums is still open.
        ASSERT_EQ(queue.size(), 10);
        ASSERT_EQ(heldFollowing.size(), 1);
        laterPlay();
        // Emptied by hand, so that a single late track from the held answer would show.
        queue.clear();
        heldFollowing[0]->addResult(fakeAlbumTracks(QStringLiteral("A2"), 5));
        heldFollowing[0]->finish();
        drainPlaybackTasks();
        EXPECT_TRUE(queue.isEmpty());
    }
    // Untouched, the same play appends.
    heldFollowing.clear();
    playback.playVisibleAlbums();
    drainPlaybackTasks();
    ASSERT_EQ(heldFollowing.size(), 1);
    heldFollowing[0]->addResult(fakeAlbumTracks(QStringLiteral("A2"), 5));
    heldFollowing[0]->finish();
    drainPlaybackTasks();
    // Ten tracks of A1 and the five that arrived late. This proves that the loop's empty queues
    // come from the later plays and not from the held promise.
    EXPECT_EQ(queue.size(), 15);
}

TEST_F(AlbumGridPlaybackTest, ShuffleTakesTheWholeLibraryOnlyWithoutQueryOrOwnList)
{
    struct Case {
        QString query;
        bool explicitAlbums;
        bool entire;
    };
    grid = makeAlbums(4);
    // A query of blanks counts as no query. Either a real query or an explicit album list is
    // enough to make the shuffle a partial one, though the four albums passed on are the same.
    for (const Case& c : {Case{QStringLiteral("   "), false, true}, Case{QString(), false, true},
                          Case{QStringLiteral("rock"), false, false}, Case{QString(), true, false}}) {
        query = c.query;
        explicitAlbums = c.explicitAlbums;
        playback.shuffleVisibleAlbums();
        EXPECT_EQ(shuffledEntireLibrary, c.entire) << c.query.toStdString() << c.explicitAlbums;
        EXPECT_EQ(shuffledAlbums.size(), 4);
    }
    // Cleared so that the empty year list can be seen to request no shuffle. A year with albums
    // does request one, and it never counts as the entire library.
    shuffledEntireLibrary.reset();
    playback.shuffleYearAlbums({});
    EXPECT_FALSE(shuffledEntireLibrary.has_value());
    playback.shuffleYearAlbums(makeAlbums(2));
    EXPECT_EQ(shuffledEntireLibrary, false);
}

TEST_F(AlbumGridPlaybackTest, ArtworkClicksSelectExpandAndCollapse)
{
    grid = makeAlbums(6);
    AlbumGridTileActions actions = playback.tileActions();

    command = true; // toggles without expanding
    // Besides selecting k3, this click sets the anchor for the Shift click that follows.
    actions.onArtworkTap(grid[2]);
    EXPECT_EQ(selection.selectedAlbumKeys(), QSet<QString>{QStringLiteral("k3")});
    EXPECT_FALSE(expanded);

    command = false; // Shift extends from the anchor
    shift = true;
    actions.onArtworkTap(grid[4]);
    // From the anchor k3 to k5, both ends included.
    EXPECT_EQ(selection.selectedAlbumKeys().size(), 3);

    shift = false; // a plain click inside the selection does nothing
    actions.onArtworkTap(grid[3]);
    EXPECT_EQ(selection.selectedAlbumKeys().size(), 3);
    EXPECT_FALSE(expanded);

    actions.onArtworkTap(grid[0]); // outside: clears and expands
    EXPECT_FALSE(selection.hasSelection());
    ASSERT_TRUE(expanded);
    EXPECT_EQ(expanded->album, QStringLiteral("A1"));
    EXPECT_FALSE(lastExpandDeferred);

    actions.onArtworkTap(grid[0]); // the expanded album closes
    EXPECT_FALSE(expanded);

    // A1 with 10 tracks expanded at once; 24 tracks are enough for a deferred expansion. The count
    // must be set before the tap, which passes the album along.
    grid[5].trackCount = 24;
    actions.onArtworkTap(grid[5]);
    EXPECT_TRUE(lastExpandDeferred);

    // A double click on another album leaves the expansion and plays.
    actions.onArtworkDoubleTapUndoExpand(grid[1]);
    actions.onArtworkDoubleTap(grid[1]);
    EXPECT_TRUE(expanded);
    EXPECT_EQ(playedAlbums, QStringList{QStringLiteral("A2")});
    // A6 is the expanded album, so here the undo closes it, whereas the same call for A2 above
    // left it open.
    actions.onArtworkDoubleTapUndoExpand(grid[5]);
    EXPECT_FALSE(expanded);

    AlbumSummary stranger = makeAlbums(1).first();
    stranger.albumKey = QStringLiteral("elsewhere");
    // The key is not in the grid, yet the album is found at A1's place, whose artist and title it
    // shares.
    EXPECT_EQ(playback.visibleIndex(stranger), 0);
    EXPECT_EQ(playback.visibleIndex(grid[4]), 4);
}

// Header tops are content offsets; the rule applies to their viewport positions.
TEST(AlbumGridYearFocusTest, FocusFollowsTheHeadersInTheViewport)
{
    using AlbumGridYearFocus::HeaderTop;
    struct Case {
        QList<double> viewportTops;
        QString expected;
    };
    // The last header at or above a line near the viewport's top wins: 40 is high enough, 73 is
    // not. If no header has come that far, as with 100 and 400, the first section is chosen.
    const QList<Case> cases{
        {{-300, 40, 500}, QStringLiteral("1")},
        {{100, 400}, QStringLiteral("0")},
        {{-10, 10}, QStringLiteral("1")},
        {{72, 73}, QStringLiteral("0")},
    };
    // The same answers at both scroll positions show that only the distance between header and
    // scroll offset matters.
    for (const double scroll : {0.0, 1200.0}) {
        for (const Case& c : cases) {
            QList<HeaderTop> headers;
            for (qsizetype i = 0; i < c.viewportTops.size(); ++i)
                headers.append({QString::number(i), c.viewportTops[i] + scroll});
            EXPECT_EQ(AlbumGridYearFocus::focusedSection(headers, scroll), c.expected) << scroll;
        }
    }
}

TEST(AlbumGridYearFocusTest, UpdateIsHeldWhileScrubbingOrWithOneSection)
{
    const QList<AlbumGridYearFocus::HeaderTop> headers{{QStringLiteral("1999"), 500}, {QStringLiteral("2001"), 900}};
    QString focused = QStringLiteral("1999");
    const AlbumGridYearFocus::Context years{true, 2, false};
    EXPECT_FALSE(AlbumGridYearFocus::updateFromScroll(focused, headers, 800, {true, 2, true}));
    EXPECT_FALSE(AlbumGridYearFocus::updateFromScroll(focused, headers, 800, {true, 1, false}));
    EXPECT_FALSE(AlbumGridYearFocus::updateFromScroll(focused, headers, 800, {false, 2, false}));
    EXPECT_EQ(focused, QStringLiteral("1999"));
    // At 850 the headers stand at -350 and 50 in the viewport, and 50 is close enough to the top
    // for 2001 to take over.
    EXPECT_TRUE(AlbumGridYearFocus::updateFromScroll(focused, headers, 850, years));
    EXPECT_EQ(focused, QStringLiteral("2001"));

    // A focused section that still exists is kept; one that is gone gives way to a section from
    // the list, or to an empty string when the list is empty.
    EXPECT_EQ(AlbumGridYearFocus::reconciled(QStringLiteral("2001"), {QStringLiteral("1999"), QStringLiteral("2001")}),
              QStringLiteral("2001"));
    EXPECT_EQ(AlbumGridYearFocus::reconciled(QStringLiteral("1980"), {QStringLiteral("1999")}), QStringLiteral("1999"));
    EXPECT_EQ(AlbumGridYearFocus::reconciled(QStringLiteral("1980"), {}), QString());
}

} // namespace
