// Queue edits while something plays: the burst rule of the enqueue commands, insertions, removals,
// moves, shuffle and repeat. Items are never decoded here (the scheduler is not run); what the
// player holds is checked directly: the current item must be the very same object after an edit.
#include "PlaybackEngineHarness.h"

#include <cmath>
#include <numeric>

#include "Playback/Engine/QueueReorder.h"

using namespace kavro;
using namespace kavro::test;

namespace {

// Fixture for edits to a queue that is already loaded. A test takes its starting state from
// playing(), makes an edit and compares the player's items before and after. When a test calls
// playing() again, the helpers and session() speak of the engine made last.
class PlaybackEngineQueueEditing : public EngineHarness {
protected:
    // Album 1..count playing (or paused) at the index, in authored order but not fixed, so shuffle acts.
    PlaybackEngine& playing(int count, int index, bool play = true)
    {
        // With the shuffle setting stored as on, the queue is a permutation of 1..count, so tests
        // that use it must read the position instead of assuming the index.
        PlaybackEngine& playback = makeEngine();
        playback.playAlbumTracks(makeTracks(count), index, false);
        // playAlbumTracks always starts playback, so the paused state has to be reached by a
        // separate step.
        if (!play)
            playback.pause();
        // Drops the records of the load and the pause, so that event checks see the edits alone.
        clearRecords();
        return playback;
    }
    // Compared by identity: the same pointer shows that the item was not rebuilt, which an equal
    // path would not.
    QueuePlayer::ItemPtr currentItem() const { return player().currentItem(); }
    // The path of the item armed behind the current one; empty when nothing is armed.
    QString armedPath() const
    {
        const auto items = player().items();
        // A second item is not enough to count as armed; the player must also be set to advance
        // when the current one ends.
        return items.size() > 1 && player().actionAtItemEnd() == QueuePlayer::ActionAtItemEnd::Advance
                   ? items[1]->path()
                   : QString();
    }
    // The burst window is measured on this manual clock, so tests step through it without waiting.
    void advanceClock(double seconds) { scheduler.manualClock().advance(seconds); }
};

// Ids 100, 101 and 102, which no album in these tests reaches, so added tracks can't be mistaken
// for queued ones.
QList<Track> abc()
{
    return makeTracks(3, 100);
}

TEST_F(PlaybackEngineQueueEditing, InsertNextGoesRightAfterTheCurrentEntryInTheGivenOrder)
{
    for (const bool shuffle : {false, true}) {
        SCOPED_TRACE(shuffle ? "shuffle on" : "shuffle off");
        settings.setBool(u"playbackShuffleEnabled"_qs, shuffle);
        PlaybackEngine& playback = playing(10, 5);
        const QList<qint64> before = idsOf(playback.queue());
        const QList<QUuid> instancesBefore = playback.queueInstanceIds();
        const auto item = currentItem();
        const int current = *playback.currentQueueIndex(); // 5 unless shuffled

        playback.insertNext(abc());
        QList<qint64> expected = before;
        // Inserting at one fixed position reverses the order, so the ids go in backwards. With
        // current at 5, inserting 102, 101 and 100 at 6 leaves 100, 101, 102 at 6, 7 and 8.
        for (qint64 id : {102, 101, 100})
            expected.insert(current + 1, id);
        EXPECT_EQ(idsOf(playback.queue()), expected);
        EXPECT_EQ(playback.queueInstanceIds().size(), 13);
        // Entries up to the current one keep their identifiers in place; those behind it keep
        // theirs three positions further on.
        EXPECT_EQ(playback.queueInstanceIds().mid(0, current + 1), instancesBefore.mid(0, current + 1));
        EXPECT_EQ(playback.queueInstanceIds().mid(current + 4), instancesBefore.mid(current + 1));
        EXPECT_EQ(playback.currentQueueIndex(), current);
        EXPECT_EQ(currentItem(), item);
        EXPECT_TRUE(playback.isPlaying());
        // The successor armed before the edit has to give way to the first inserted track.
        EXPECT_EQ(armedPath(), makeTrack(100).path);
        // The source takes them right after the current track too.
        const QList<qint64> source = idsOf(session().sourceQueue());
        // The source may be ordered differently from the queue, so the insertion point is found by
        // the current track's id and not by its index.
        const qsizetype anchor = source.indexOf(before[current]);
        EXPECT_EQ(source.mid(anchor + 1, 3), (QList<qint64>{100, 101, 102}));
        ASSERT_EQ(eventsNamed(u"playback.insertNext"_qs).size(), 1);
        // queueCount is the size before the insertion, 10 and not 13.
        EXPECT_EQ(eventsNamed(u"playback.insertNext"_qs)[0].fields,
                  (PlaybackEngine::InteractionFields{{u"trackCount"_qs, u"3"_qs}, {u"queueCount"_qs, u"10"_qs}}));
    }
}

TEST_F(PlaybackEngineQueueEditing, TheSameEnqueueWithinTheWindowIsSuppressedOnce)
{
    PlaybackEngine& playback = playing(10, 5);
    playback.insertNext(abc());
    const QList<QUuid> instances = playback.queueInstanceIds();

    advanceClock(0.3);
    playback.insertNext(abc());
    // Unchanged identifiers show both that nothing was inserted and that the existing entries were
    // not renewed.
    EXPECT_EQ(playback.queueInstanceIds(), instances);
    const auto suppressed = eventsNamed(u"playback.insertNext.suppressed"_qs);
    ASSERT_EQ(suppressed.size(), 1);
    // The window is 900 ms and 300 ms have passed, which leaves 600.
    EXPECT_EQ(suppressed[0].fields,
              (PlaybackEngine::InteractionFields{{u"trackCount"_qs, u"3"_qs}, {u"burstMsRemaining"_qs, u"600"_qs}}));

    // A rejection does not extend the window: 0.9 s after the first, the same command is accepted
    // and adds second instances with new identifiers.
    advanceClock(0.6);
    playback.insertNext(abc());
    EXPECT_EQ(playback.queue().size(), 16);
    // The second insertion also goes right behind the current entry at index 5, so its three
    // tracks take positions 6 to 8 and push the first three to 9 to 11.
    EXPECT_EQ(idsOf(playback.queue()).mid(6, 6), (QList<qint64>{100, 101, 102, 100, 101, 102}));
    EXPECT_EQ(QSet<QUuid>(playback.queueInstanceIds().cbegin(), playback.queueInstanceIds().cend()).size(), 16);
}

TEST_F(PlaybackEngineQueueEditing, BurstKeysAreTheActionAndTheIdsInOrder)
{
    using Action = PlaybackQueueMutationPolicy::Action;
    // afterSeconds counts from the previous step, not from the start. msRemaining is set just for
    // a burst rejection; the empty id list is refused without one.
    struct Step {
        Action action;
        QList<qint64> ids;
        double afterSeconds;
        bool accepted;
        std::optional<int> msRemaining;
    };
    // On a running clock, playAfter {1, 2, 3} is accepted at 0.1 s and expires at 1.0, so
    // addToQueue at 0.3 has 700 ms left. playNext {1, 2, 3} from 0 expires at 0.9: at 0.8 there
    // are 100 ms left, and at 0.9 it is accepted again.
    const QList<Step> steps{
        {Action::playNext, {}, 0, false, std::nullopt},
        {Action::playNext, {1, 2, 3}, 0, true, std::nullopt},
        {Action::playAfter, {1, 2, 3}, 0.1, true, std::nullopt},   // another action
        {Action::playNext, {3, 2, 1}, 0, true, std::nullopt},      // another order
        {Action::addToQueue, {1, 2, 3}, 0.2, false, 700},          // counts as playAfter
        {Action::playNext, {1, 2, 3}, 0.5, false, 100},
        {Action::playNext, {1, 2, 3}, 0.1, true, std::nullopt},    // exactly at expiry
        {Action::addToQueue, {7}, 0, true, std::nullopt},
        {Action::playAfter, {7}, 0.5, false, 400},
    };
    PlaybackQueueMutationPolicy::Expirations expirations;
    // A fixed starting time keeps the remaining milliseconds exact and independent of the real
    // clock.
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'000'000, Qt::UTC);
    for (qsizetype i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        const Step& step = steps[i];
        // Rounded, because a product that falls just under a whole number would lose a millisecond
        // by truncation.
        now = now.addMSecs(std::llround(step.afterSeconds * 1000));
        const auto evaluation = PlaybackQueueMutationPolicy::evaluateMutation(step.action, step.ids, expirations, now, 0.9);
        EXPECT_EQ(evaluation.decision, (PlaybackQueueMutationPolicy::Decision{step.accepted, step.msRemaining}));
        // The policy gets the expirations as an argument and returns the next ones, so they must
        // be carried from step to step; without this line no repeat would be recognised.
        expirations = evaluation.nextExpirations;
    }
    // Expired entries are dropped on every evaluation.
    now = now.addSecs(5);
    // Five seconds later all stored windows have run out, so the one entry left belongs to {9}.
    EXPECT_EQ(PlaybackQueueMutationPolicy::evaluateMutation(Action::playNext, {9}, expirations, now, 0.9).nextExpirations.size(), 1);

    // The engine's append and play-after share the window.
    PlaybackEngine& playback = playing(4, 0);
    // The append puts 50 at the end and playAfter is then refused as its repeat. insertNext has a
    // key of its own, so a second 50 lands right after track 1.
    playback.appendToQueue(makeTrack(50));
    playback.playAfter(makeTrack(50));
    playback.insertNext(makeTrack(50));
    EXPECT_EQ(idsOf(playback.queue()), (QList<qint64>{1, 50, 2, 3, 4, 50}));
    // The refused playAfter is logged under the append's name.
    EXPECT_EQ(eventsNamed(u"playback.appendToQueue.suppressed"_qs).size(), 1);
}

TEST_F(PlaybackEngineQueueEditing, EnqueueIntoAnEmptyQueueStartsPlaying)
{
    for (const bool insert : {true, false}) {
        // A new engine for each command, since the first pass leaves its queue filled.
        PlaybackEngine& playback = makeEngine();
        if (insert)
            playback.insertNext(abc());
        else
            playback.appendToQueue(abc());
        EXPECT_EQ(idsOf(playback.queue()), (QList<qint64>{100, 101, 102}));
        EXPECT_EQ(playback.currentTrack()->id, 100);
        EXPECT_TRUE(playback.isPlaying());
        // The added tracks also become the session's source, and their order is not treated as
        // fixed.
        EXPECT_EQ(idsOf(session().sourceQueue()), idsOf(abc()));
        EXPECT_FALSE(session().playOrderIsExplicit());
    }
}

TEST_F(PlaybackEngineQueueEditing, AppendKeepsTheItemsAndStagesTheFirstTrackAfterTheLastEntry)
{
    PlaybackEngine& playback = playing(3, 1);
    // Track 2 is current and track 3 is armed. Appending changes neither, so the item list must
    // stay the same.
    const auto items = player().items();
    playback.appendToQueue(abc());
    EXPECT_EQ(idsOf(playback.queue()), (QList<qint64>{1, 2, 3, 100, 101, 102}));
    EXPECT_EQ(player().items(), items);
    EXPECT_EQ(eventsNamed(u"playback.appendToQueue"_qs)[0].fields,
              (PlaybackEngine::InteractionFields{{u"trackCount"_qs, u"3"_qs}, {u"queueCount"_qs, u"3"_qs}}));

    PlaybackEngine& atEnd = playing(3, 2);
    // The current entry is the last one, so nothing is armed until the append gives it a
    // successor.
    EXPECT_TRUE(armedPath().isEmpty());
    atEnd.appendToQueue(abc());
    EXPECT_EQ(armedPath(), makeTrack(100).path);
}

TEST_F(PlaybackEngineQueueEditing, RemovingTracksKeepsTheCurrentItemOrMovesToTheNearestSurvivor)
{
    // sameItem tells whether the player must keep the very item it had; expectedArmed is empty
    // where no entry follows the current one.
    struct Case {
        const char* name;
        int index;
        bool play;
        QSet<qint64> removed;
        QList<qint64> expectedQueue;
        std::optional<int> expectedIndex;
        bool sameItem;
        bool expectedPlaying;
        QString expectedArmed;
    };
    // In the first row the current index is 5, track 6. Two removed entries lie before it, so it
    // moves to 3, with 8 next. If the current track goes, the next survivor takes over, as track 6
    // does after 4 and 5 are removed; with none behind it, the last one before it does.
    const QList<Case> cases{
        {"two before, one after", 5, true, {1, 3, 7}, {2, 4, 5, 6, 8}, 3, true, true, makeTrack(8).path},
        {"one after, not next", 1, true, {4}, {1, 2, 3, 5, 6, 7, 8}, 1, true, true, makeTrack(3).path},
        {"current and the next", 3, true, {4, 5}, {1, 2, 3, 6, 7, 8}, 3, false, true, makeTrack(7).path},
        {"current and all after", 5, true, {6, 7, 8}, {1, 2, 3, 4, 5}, 4, false, true, QString()},
        {"current, paused", 3, false, {4}, {1, 2, 3, 5, 6, 7, 8}, 3, false, false, makeTrack(6).path},
        {"everything", 3, true, {1, 2, 3, 4, 5, 6, 7, 8}, {}, std::nullopt, false, false, QString()},
        {"nothing", 3, true, {}, {1, 2, 3, 4, 5, 6, 7, 8}, 3, true, true, makeTrack(5).path},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackEngine& playback = playing(8, c.index, c.play);
        const auto item = currentItem();
        playback.removeTracksFromQueue(c.removed);
        EXPECT_EQ(idsOf(playback.queue()), c.expectedQueue);
        EXPECT_EQ(playback.queueInstanceIds().size(), c.expectedQueue.size());
        EXPECT_EQ(playback.currentQueueIndex(), c.expectedIndex);
        EXPECT_EQ(currentItem() == item, c.sameItem);
        // Moving on to a survivor keeps the playing or paused state; only the emptied queue stops
        // playback.
        EXPECT_EQ(playback.isPlaying(), c.expectedPlaying);
        EXPECT_EQ(armedPath(), c.expectedArmed);
        // The tracks must leave the source too, because turning shuffle off goes back to its
        // order.
        for (const Track& track : session().sourceQueue())
            EXPECT_FALSE(c.removed.contains(track.id));
        if (c.expectedQueue.isEmpty()) {
            EXPECT_TRUE(player().items().isEmpty());
        }
    }
    PlaybackEngine& playback = playing(3, 0);
    playback.removeTrackFromQueue(3);
    // Removing a single track has its own event, which names that track.
    EXPECT_EQ(eventsNamed(u"playback.removeTrackFromQueue"_qs)[0].fields,
              (PlaybackEngine::InteractionFields{{u"trackId"_qs, u"3"_qs}}));
}

TEST_F(PlaybackEngineQueueEditing, RemovingOneEntry)
{
    struct Case {
        const char* name;
        int index;
        bool play;
        int removeAt;
        QList<qint64> expectedQueue;
        int expectedIndex;
        bool sameItem;
        bool expectedPlaying;
    };
    // Tracks are 1 to 4, and removeAt is a queue position, not an id. Removing the last entry
    // while it plays has no successor to turn to, so the index falls back from 3 to 2.
    const QList<Case> cases{
        {"after the current", 1, true, 2, {1, 2, 4}, 1, true, true},
        {"before the current", 2, true, 0, {2, 3, 4}, 1, true, true},
        {"the current", 1, false, 1, {1, 3, 4}, 1, false, false},
        {"the playing last", 3, true, 3, {1, 2, 3}, 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackEngine& playback = playing(4, c.index, c.play);
        const auto item = currentItem();
        // Taking out the same position by hand gives the expected list, so the surviving entries
        // must keep their own identifiers.
        QList<QUuid> expectedInstances = playback.queueInstanceIds();
        expectedInstances.removeAt(c.removeAt);
        playback.removeQueueItem(c.removeAt);
        EXPECT_EQ(idsOf(playback.queue()), c.expectedQueue);
        EXPECT_EQ(playback.queueInstanceIds(), expectedInstances);
        EXPECT_EQ(playback.currentQueueIndex(), c.expectedIndex);
        EXPECT_EQ(currentItem() == item, c.sameItem);
        EXPECT_EQ(playback.isPlaying(), c.expectedPlaying);
        EXPECT_EQ(playback.currentTrack()->id, c.expectedQueue[c.expectedIndex]);
        EXPECT_EQ(idsOf(session().sourceQueue()), c.expectedQueue);
    }

    // Out of range: nothing, no event.
    PlaybackEngine& playback = playing(3, 0);
    // With three entries, 3 is the first position past the end.
    playback.removeQueueItem(3);
    playback.removeQueueItem(-1);
    EXPECT_EQ(playback.queue().size(), 3);
    EXPECT_TRUE(events.isEmpty());

    // One of two entries of a track: the source keeps it.
    playback.appendToQueue(makeTrack(2));
    playback.removeQueueItem(3);
    // The queue was 1, 2, 3, 2. Track 2 is still queued at index 1, so the source is left alone
    // and goes on listing it twice.
    EXPECT_EQ(idsOf(session().sourceQueue()), (QList<qint64>{1, 2, 3, 2}));
    playback.removeQueueItem(1);
    // With its last queued entry gone, track 2 leaves the source altogether, both listings at
    // once.
    EXPECT_EQ(idsOf(session().sourceQueue()), (QList<qint64>{1, 3}));
    // The removal at index 3 was logged as well, so the newest event is the one to check.
    EXPECT_EQ(eventsNamed(u"playback.removeQueueItem"_qs).last().fields,
              (PlaybackEngine::InteractionFields{{u"index"_qs, u"1"_qs}, {u"trackId"_qs, u"2"_qs}}));

    // The only entry: the queue empties and nothing plays.
    PlaybackEngine& single = playing(1, 0);
    single.removeQueueItem(0);
    EXPECT_TRUE(single.queue().isEmpty());
    EXPECT_FALSE(single.currentTrack());
    EXPECT_FALSE(single.isPlaying());
    EXPECT_TRUE(session().sourceQueue().isEmpty());
}

TEST_F(PlaybackEngineQueueEditing, MovesReorderAroundThePlayingItem)
{
    // An event of nullopt marks a refused move. playerUntouched demands that the whole item list
    // stays the same, the armed successor included; where it is false, just the current item is
    // compared.
    struct Case {
        const char* name;
        int count;
        int from;
        int to;
        std::optional<PlaybackEngine::InteractionFields> event;
        QList<qint64> expectedQueue;
        int expectedIndex;
        bool playerUntouched;
    };
    using Fields = PlaybackEngine::InteractionFields;
    // The target is the gap in front of an entry. Moving 2 to 3 of 8 leaves the order as it was
    // but is accepted and logged; 2 to 2 is refused. Moving 7 to 2 inserts an entry before the
    // current one and shifts it from 5 to 6. A move to gap 8 of 8 is logged as "end" with the
    // queue size.
    const QList<Case> cases{
        {"onto itself", 8, 2, 2, std::nullopt, {1, 2, 3, 4, 5, 6, 7, 8}, 5, true},
        {"the last to the end", 6, 5, 6, std::nullopt, {1, 2, 3, 4, 5, 6}, 5, true},
        {"past the end", 8, 2, 9, std::nullopt, {1, 2, 3, 4, 5, 6, 7, 8}, 5, true},
        {"outside the queue", 8, 8, 2, std::nullopt, {1, 2, 3, 4, 5, 6, 7, 8}, 5, true},
        {"before its successor", 8, 2, 3, Fields{{u"from"_qs, u"2"_qs}, {u"to"_qs, u"3"_qs}}, {1, 2, 3, 4, 5, 6, 7, 8}, 5, true},
        {"within the earlier entries", 8, 1, 3, Fields{{u"from"_qs, u"1"_qs}, {u"to"_qs, u"3"_qs}}, {1, 3, 2, 4, 5, 6, 7, 8}, 5, true},
        {"a later one to the front", 10, 7, 2, Fields{{u"from"_qs, u"7"_qs}, {u"to"_qs, u"2"_qs}}, {1, 2, 8, 3, 4, 5, 6, 7, 9, 10}, 6, false},
        {"an earlier one to the end", 8, 0, 8,
         Fields{{u"from"_qs, u"0"_qs}, {u"to"_qs, u"end"_qs}, {u"queueCount"_qs, u"8"_qs}}, {2, 3, 4, 5, 6, 7, 8, 1}, 4, false},
        {"the current one", 8, 5, 1, Fields{{u"from"_qs, u"5"_qs}, {u"to"_qs, u"1"_qs}}, {1, 6, 2, 3, 4, 5, 7, 8}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The current entry starts at index 5, track 6, in all the cases, so track 6 must still be
        // current after the move.
        PlaybackEngine& playback = playing(c.count, 5);
        const auto items = player().items();
        const QList<QUuid> instances = playback.queueInstanceIds();
        playback.moveQueueItem(c.from, c.to);
        EXPECT_EQ(idsOf(playback.queue()), c.expectedQueue);
        EXPECT_EQ(playback.currentQueueIndex(), c.expectedIndex);
        EXPECT_EQ(playback.currentTrack()->id, 6);
        EXPECT_EQ(currentItem(), items[0]);
        EXPECT_TRUE(playback.isPlaying());
        if (c.playerUntouched) {
            EXPECT_EQ(player().items(), items);
        }
        const auto moved = eventsNamed(u"playback.moveQueueItem"_qs);
        EXPECT_EQ(moved.size(), c.event ? 1 : 0);
        if (c.event && !moved.isEmpty()) {
            EXPECT_EQ(moved[0].fields, *c.event);
        }
        // Entry identifiers move with their entries; an accepted move fixes the order.
        const auto expectedInstances = QueueReorder::reorder(instances, c.from, c.to).value_or(instances);
        EXPECT_EQ(playback.queueInstanceIds(), expectedInstances);
        EXPECT_EQ(session().playOrderIsExplicit(), c.event.has_value());
        // Without this check, the case whose current entry is the last of six would read past the
        // end of the list.
        if (c.expectedIndex + 1 < c.count) {
            EXPECT_EQ(armedPath(), makeTrack(c.expectedQueue[c.expectedIndex + 1]).path);
        }
    }
}

TEST_F(PlaybackEngineQueueEditing, ShuffleToggleReordersAroundTheSameItemUnlessTheOrderIsFixed)
{
    PlaybackEngine& playback = playing(12, 3);
    const auto item = currentItem();
    const QList<qint64> album = idsOf(makeTracks(12));

    playback.toggleShuffle();
    EXPECT_TRUE(playback.shuffleEnabled());
    EXPECT_EQ(settings.boolValue(u"playbackShuffleEnabled"_qs), true);
    // A copy, because the list is sorted below; the current position has to be checked against the
    // unsorted order first.
    QList<qint64> shuffled = idsOf(playback.queue());
    EXPECT_EQ(playback.currentTrack()->id, 4);
    EXPECT_EQ(shuffled[*playback.currentQueueIndex()], 4);
    std::sort(shuffled.begin(), shuffled.end());
    // Sorted, the shuffled queue equals the album, so shuffling neither lost nor doubled a track.
    EXPECT_EQ(shuffled, album);
    EXPECT_EQ(currentItem(), item);
    EXPECT_TRUE(playback.isPlaying());

    playback.toggleShuffle();
    EXPECT_EQ(idsOf(playback.queue()), album);
    EXPECT_EQ(playback.currentQueueIndex(), 3);
    EXPECT_EQ(currentItem(), item);
    // The armed item must follow the restored order, whatever the shuffled queue had as its
    // successor.
    EXPECT_EQ(armedPath(), makeTrack(5).path);
    EXPECT_EQ(eventsNamed(u"playback.toggleShuffle"_qs).size(), 2);
    EXPECT_EQ(eventsNamed(u"playback.toggleShuffle"_qs)[0].fields,
              (PlaybackEngine::InteractionFields{{u"before"_qs, u"false"_qs}}));

    // After a move only the switch and its setting change.
    playback.moveQueueItem(0, 2);
    const QList<qint64> arranged = idsOf(playback.queue());
    playback.toggleShuffle();
    EXPECT_TRUE(playback.shuffleEnabled());
    EXPECT_EQ(idsOf(playback.queue()), arranged);
}

TEST_F(PlaybackEngineQueueEditing, RepeatCyclesOffAllOneAndStoresEachMode)
{
    PlaybackEngine& playback = makeEngine();
    // Each row starts where the last one ended, so the three steps form a full circle that begins
    // at off with nothing stored.
    for (const auto& [before, after] : QList<std::pair<QString, QString>>{
             {u"off"_qs, u"all"_qs}, {u"all"_qs, u"one"_qs}, {u"one"_qs, u"off"_qs}}) {
        playback.cycleRepeatMode();
        EXPECT_EQ(toText(playback.repeatMode()), after);
        EXPECT_EQ(settings.stringValue(u"playbackRepeatMode"_qs), after);
        EXPECT_EQ(events.last().name, u"playback.cycleRepeatMode"_qs);
        // The event names the mode that was left, while the setting holds the new one.
        EXPECT_EQ(events.last().fields, (PlaybackEngine::InteractionFields{{u"before"_qs, before}}));
    }
}

TEST(QueueReorder, PositionsAreInsertBeforeGaps)
{
    struct Case {
        int from, insertBefore, count;
        bool valid;
    };
    // A valid move has from in 0..count-1, a gap in 0..count and a gap different from from. {2, 3,
    // 3} fails although its numbers are in range, because the last entry is already at the end;
    // {0, 1, 3} changes nothing either, yet is valid.
    for (const Case& c : QList<Case>{{0, 1, 3, true}, {2, 3, 3, false}, {0, 0, 0, false}, {0, 3, 3, true},
                                     {1, 1, 3, false}, {3, 0, 3, false}, {0, 4, 3, false}, {-1, 0, 3, false}}) {
        SCOPED_TRACE(testing::Message() << c.from << " before " << c.insertBefore << " of " << c.count);
        EXPECT_EQ(QueueReorder::validatesDrop(c.from, c.insertBefore, c.count), c.valid);
        QList<int> list(c.count);
        std::iota(list.begin(), list.end(), 0);
        // reorder must give a list exactly when validatesDrop agrees, so callers can rely on
        // either one.
        EXPECT_EQ(QueueReorder::reorder(list, c.from, c.insertBefore).has_value(), c.valid);
    }
    // Gaps are counted before the entry is taken out. Moving a to gap 3 therefore places it at
    // index 2, in front of d; moving backwards, as in the next row, needs no such correction.
    EXPECT_EQ(QueueReorder::reorder(QList<char>{'a', 'b', 'c', 'd'}, 0, 3), (QList<char>{'b', 'c', 'a', 'd'}));
    EXPECT_EQ(QueueReorder::reorder(QList<char>{'a', 'b', 'c', 'd'}, 3, 1), (QList<char>{'a', 'd', 'b', 'c'}));
    EXPECT_EQ(QueueReorder::reorder(QList<char>{'a', 'b', 'c', 'd'}, 1, 4), (QList<char>{'a', 'c', 'd', 'b'}));
    EXPECT_EQ(QueueReorder::reorder(QList<char>{'a', 'b', 'c'}, 0, 1), (QList<char>{'a', 'b', 'c'}));

    // The arguments are the index to follow, the move's from and gap, and the count. Entry 7 lands
    // at 2 and pushes 5 to 6. The refused move 7 to 7 leaves 3 where it is, and index 10 of 10
    // lies outside.
    EXPECT_EQ(QueueReorder::indexAfterMove(5, 7, 2, 10), 6);
    EXPECT_EQ(QueueReorder::indexAfterMove(7, 7, 2, 10), 2);
    EXPECT_EQ(QueueReorder::indexAfterMove(3, 7, 7, 10), 3);
    EXPECT_EQ(QueueReorder::indexAfterMove(10, 7, 2, 10), std::nullopt);

    // With the current entry at 5, moving 1 to gap 3 stays among the earlier entries and needs no
    // rebuild. Gap 5, directly in front of the current entry, is answered with false, as is a move
    // that shifts it to 6 and a queue without a current entry.
    EXPECT_TRUE(QueueReorder::preservesPlayerQueueWithoutRebuild(5, 1, 3, 5));
    EXPECT_FALSE(QueueReorder::preservesPlayerQueueWithoutRebuild(5, 1, 5, 5));
    EXPECT_FALSE(QueueReorder::preservesPlayerQueueWithoutRebuild(5, 7, 2, 6));
    EXPECT_FALSE(QueueReorder::preservesPlayerQueueWithoutRebuild(std::nullopt, 1, 3, std::nullopt));

    // For three entries the gaps run from 0 to 3, so 3 is still valid as the end.
    EXPECT_EQ(QueueReorder::moveDestinationIndex(3, 3), 3);
    EXPECT_EQ(QueueReorder::moveDestinationIndex(4, 3), std::nullopt);
    EXPECT_EQ(QueueReorder::moveDestinationIndex(-1, 3), std::nullopt);

    // Half of 92 is 46: below it the result is the gap before entry 3, and from 46 on the gap
    // after it. NaN also gives 4.
    EXPECT_EQ(QueueReorder::insertBefore(3, 45, 92), 3);
    EXPECT_EQ(QueueReorder::insertBefore(3, 46, 92), 4);
    EXPECT_EQ(QueueReorder::insertBefore(3, std::nan(""), 92), 4);
}

} // namespace
