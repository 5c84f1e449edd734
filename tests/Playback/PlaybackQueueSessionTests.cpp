/*
 * Exercises the queue rules without an engine: which track follows a removal, how the source queue
 * is edited, where playback starts and when an album request equals the running session. A session
 * object holds the source queue and a flag for an explicit order, and its edits change both. The
 * other rules are static functions that get everything as arguments, so tables of cases can cover
 * them. The coalescer at the end holds back one album request while another is being applied.
 */
#include "PlaybackEngineHarness.h"

#include "Playback/Engine/PlaybackAlbumPlayback.h"
#include "Playback/Engine/PlaybackQueueSession.h"

using namespace kavro;
using namespace kavro::test;

namespace {

// Tracks A=1, B=2, C=3, D=4.
const QList<Track> abcd = makeTracks(4);

// The search starts at the current row, goes forward and then back to the nearest survivor. With
// ids 2 and 3 removed and row 1 current, rows 1 and 2 are gone and row 3 gives id 4. With id 4
// removed and row 3 current, nothing is ahead and the step back gives id 3. Without a current row
// it starts at the front.
TEST(PlaybackQueueSession, NextSurvivingTrackLooksAheadThenBack)
{
    struct Case {
        // Removed tracks are given by id, but the current one is a row counted from 0: row 1 is
        // the track with id 2.
        QSet<qint64> removed;
        std::optional<int> current;
        std::optional<qint64> expected;
    };
    const QList<Case> cases{
        {{2, 3}, 1, 4},
        {{2, 3, 4}, 1, 1},
        {{1, 2, 3, 4}, 1, std::nullopt},
        {{1}, std::nullopt, 2},
        {{}, std::nullopt, 1},
        {{4}, 3, 3},
        {{1, 2, 3, 4}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto next = PlaybackQueueSession::nextSurvivingTrack(c.removed, abcd, c.current);
        EXPECT_EQ(next ? std::optional<qint64>(next->id) : std::nullopt, c.expected)
            << "current " << c.current.value_or(-1);
    }
}

TEST(PlaybackQueueSession, MergeInsertsAfterTheAnchorOrFallsBack)
{
    const Track a = makeTrack(1), b = makeTrack(2), c = makeTrack(3), x = makeTrack(9), y = makeTrack(10);
    PlaybackQueueSession session;
    session.setSource({a, b, c}, true);
    // The anchor b is in the source, so x and y go in right behind it and the fallback {c} is
    // ignored. The explicit flag stays as setSource() set it.
    session.mergeIntoSource({x, y}, b, {c});
    EXPECT_EQ(idsOf(session.sourceQueue()), (QList<qint64>{1, 2, 9, 10, 3}));
    EXPECT_TRUE(session.playOrderIsExplicit());

    // Track 77 is not in the source, so the fallback replaces the whole queue, and x is not added
    // to it.
    session.mergeIntoSource({x}, makeTrack(77), {c, a});
    EXPECT_EQ(idsOf(session.sourceQueue()), (QList<qint64>{3, 1}));

    PlaybackQueueSession empty;
    // An empty source cannot hold the anchor, so the fallback is taken here too. The order does
    // not become explicit by that.
    empty.mergeIntoSource({x}, a, {b});
    EXPECT_EQ(idsOf(empty.sourceQueue()), QList<qint64>{2});
    EXPECT_FALSE(empty.playOrderIsExplicit());
}

TEST(PlaybackQueueSession, SourceEditsKeepOrder)
{
    PlaybackQueueSession session;
    session.setSource(abcd, false);
    session.appendToSource({makeTrack(2)});
    // Removal goes by id, so no copy of track 2 is left after it was appended again.
    session.removeFromSource({2, 3});
    EXPECT_EQ(idsOf(session.sourceQueue()), (QList<qint64>{1, 4}));
    // Replaces the source with the given order and marks it explicit; clearSource() below drops
    // both.
    session.markExplicitReorder({makeTrack(4), makeTrack(1)});
    EXPECT_EQ(idsOf(session.sourceQueue()), (QList<qint64>{4, 1}));
    EXPECT_TRUE(session.playOrderIsExplicit());
    session.clearSource();
    EXPECT_TRUE(session.sourceQueue().isEmpty());
    EXPECT_FALSE(session.playOrderIsExplicit());
}

// The ids run from 1 to 40, so id 7 sits at row 6. An id that is not in the list starts at row 0,
// shuffled or not. When a shuffle moves the tracks, the start must follow id 7 to its new row.
TEST(PlaybackQueueSession, PlayOrderShufflesOnlyWhenShuffleIsOnAndTheOrderIsNotFixed)
{
    const QList<Track> tracks = makeTracks(40);
    struct Case {
        bool shuffle;
        bool explicitOrder;
        std::optional<qint64> startId;
        std::optional<int> expectedStart; // none: wherever the shuffle put it
    };
    const QList<Case> cases{
        {false, false, 7, 6}, {false, false, 999, 0}, {false, false, std::nullopt, 0},
        {true, true, 7, 6},   {true, false, 7, std::nullopt}, {true, false, 999, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shuffle " << c.shuffle << " explicit " << c.explicitOrder);
        const auto order = PlaybackQueueSession::playbackOrder(tracks, c.startId, c.shuffle, c.explicitOrder);
        // Holds for shuffled orders too: no track may be lost or added.
        ASSERT_EQ(order.tracks.size(), tracks.size());
        if (!c.shuffle || c.explicitOrder) {
            EXPECT_EQ(order.tracks, tracks);
        }
        if (c.expectedStart) {
            EXPECT_EQ(order.startIndex, *c.expectedStart);
        } else {
            // The one case without an expected row has a start id, so it can be dereferenced.
            EXPECT_EQ(order.tracks.at(order.startIndex).id, *c.startId);
        }
    }
    // 40 tracks in their original order from a uniform shuffle: about 1 in 10^47.
    EXPECT_NE(PlaybackQueueSession::playbackOrder(tracks, {}, true, false).tracks, tracks);
    // A track listed twice starts at the row asked for when the order is kept; a row that does not
    // hold the track, or a shuffled order, goes back to its first copy.
    QList<Track> twice = makeTracks(3);
    // The list is now 1, 2, 3, 1. Row 3 holds track 1 and is accepted; row 2 holds track 3, so the
    // start falls back to row 0.
    twice.append(twice.first());
    EXPECT_EQ(PlaybackQueueSession::playbackOrder(twice, twice.first().id, false, false, 3).startIndex, 3);
    // Shuffle is on here, but the explicit order wins and the requested row still counts.
    EXPECT_EQ(PlaybackQueueSession::playbackOrder(twice, twice.first().id, true, true, 3).startIndex, 3);
    EXPECT_EQ(PlaybackQueueSession::playbackOrder(twice, twice.first().id, false, false, 2).startIndex, 0);
    const auto empty = PlaybackQueueSession::playbackOrder({}, 1, true, false);
    EXPECT_TRUE(empty.tracks.isEmpty());
    // With no tracks, 0 is not a valid row, so a caller has to check for an empty list before
    // using it.
    EXPECT_EQ(empty.startIndex, 0);
}

// The first row meets every condition, and each failing row breaks one of them: the authored
// order, the explicit session, the source or the active queue.
TEST(PlaybackQueueSession, AnAlbumSessionMatchesOnIdsInAuthoredOrderOnly)
{
    // Same ids with another title still match, because a change of metadata does not make it
    // another album session.
    QList<Track> renamed = abcd;
    renamed[0].title = u"Other title"_qs;
    // The first three tracks alone: a matching beginning is not enough.
    const QList<Track> shorter = abcd.mid(0, 3);
    struct Case {
        const char* name;
        QList<Track> request;
        QList<Track> active;
        bool preserve;
        bool explicitOrder;
        QList<Track> source;
        bool expected;
    };
    const QList<Case> cases{
        {"same ids", abcd, abcd, true, true, abcd, true},
        {"other fields differ", renamed, abcd, true, true, abcd, true},
        {"not authored", abcd, abcd, false, true, abcd, false},
        {"session not explicit", abcd, abcd, true, false, abcd, false},
        {"source differs", abcd, abcd, true, true, shorter, false},
        {"active queue differs", abcd, shorter, true, true, abcd, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaybackQueueSession::matchesExistingAlbumSession(c.request, c.active, c.preserve, c.explicitOrder,
                                                                    c.source),
                  c.expected)
            << c.name;
}

TEST(PlaybackAlbumPlaybackCoalescer, HoldsOneRequestAndReleasesItOnlyWhenIdle)
{
    using Request = PlaybackAlbumPlaybackPolicy::Request;
    PlaybackAlbumPlaybackCoalescer coalescer;
    EXPECT_FALSE(coalescer.shouldMarkInteractionQueued());
    EXPECT_FALSE(coalescer.takePendingIfReady().has_value());

    coalescer.beginApplying();
    EXPECT_TRUE(coalescer.shouldMarkInteractionQueued());
    coalescer.enqueue(Request{makeTracks(1), 0, true, false});
    // Replaces the request before it, so just the latest one is kept. It cannot be taken while the
    // first is still being applied.
    coalescer.enqueue(Request{makeTracks(2), 1, false, true});
    EXPECT_FALSE(coalescer.takePendingIfReady().has_value());
    EXPECT_TRUE(coalescer.hasPending());

    coalescer.endApplying();
    EXPECT_TRUE(coalescer.shouldMarkInteractionQueued()); // still one waiting
    // Taking the request also removes it, which is why nothing is pending or marked as queued
    // afterwards.
    EXPECT_EQ(coalescer.takePendingIfReady(), (Request{makeTracks(2), 1, false, true}));
    EXPECT_FALSE(coalescer.hasPending());
    EXPECT_FALSE(coalescer.shouldMarkInteractionQueued());
}

} // namespace
