/*
 * Sends load requests to a PlaybackEngine and compares four things afterwards: the queue with its
 * entry identifiers, the session's source queue, the items the player holds and the reported
 * events. An engine is made first, with stored settings written before it when a test needs them.
 * The harness's event, track and rate records pile up, so tests with several requests call
 * clearRecords() before the one they want to examine. Endless shuffle is driven by hand through
 * PlaybackEngineTestAccess, with callbacks that count or record what they are asked.
 */
#include "PlaybackEngineHarness.h"

#include <cmath>
#include <limits>
#include <QSet>

using namespace kavro;
using namespace kavro::test;

namespace {

class PlaybackEngineLoading : public EngineHarness {};

// Order and duplicates are lost here, so equal sets show the same tracks, not the same queue.
// Where a repeated track matters, the set's size is checked as well.
QSet<qint64> idSetOf(const QList<Track>& tracks)
{
    // The list needs a name: both iterators must come from one list, and two calls to idsOf would
    // give iterators into two different ones.
    const QList<qint64> ids = idsOf(tracks);
    return QSet<qint64>(ids.cbegin(), ids.cend());
}

TEST_F(PlaybackEngineLoading, AnAlbumLoadsOneItemAnnouncesItAndPlays)
{
    PlaybackEngine& engine = makeEngine();
    // Three tracks counted up from id 10, so index 1 is track 11, the trackId expected in the
    // event below.
    const QList<Track> album = makeTracks(3, 10);
    engine.playAlbumTracks(album, 1, true);

    EXPECT_EQ(engine.queue(), album);
    EXPECT_EQ(engine.queueInstanceIds().size(), 3);
    // Equal identifiers collapse in a set, so a size of 3 shows that no two entries share one.
    EXPECT_EQ(QSet<QUuid>(engine.queueInstanceIds().cbegin(), engine.queueInstanceIds().cend()).size(), 3);
    EXPECT_EQ(engine.currentQueueIndex(), 1);
    EXPECT_EQ(engine.currentTrack(), album[1]);
    EXPECT_TRUE(engine.isPlaying());
    EXPECT_EQ(engine.currentTimeSeconds(), 0);
    // No length was given to makeTracks, so 200 is the harness's own default for a track.
    EXPECT_EQ(engine.durationSeconds(), 200);

    // The current item, and the next entry's item armed behind it for the gapless hand-over.
    ASSERT_EQ(player().items().size(), 2);
    EXPECT_EQ(player().items()[0]->path(), album[1].path);
    EXPECT_EQ(player().items()[1]->path(), album[2].path);
    EXPECT_TRUE(player().isPlayRequested());
    EXPECT_FLOAT_EQ(player().volume(), 0.8f);

    // Announced at least once, possibly twice; never anything else.
    ASSERT_FALSE(trackChanges.isEmpty());
    EXPECT_LE(trackChanges.size(), 2);
    for (const auto& announced : trackChanges)
        EXPECT_EQ(announced, album[1]);
    // Loading and starting make a single rate report; an extra false while the item is being
    // loaded would fail here.
    EXPECT_EQ(rateChanges, QList<bool>{true});

    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].name, u"playback.playAlbumTracks"_qs);
    const PlaybackEngine::InteractionFields expected{
        {u"trackCount"_qs, u"3"_qs}, {u"startAt"_qs, u"1"_qs}, {u"trackId"_qs, u"11"_qs},
        {u"path"_qs, u"replace"_qs}, {u"eqRouting"_qs, u"false"_qs},
    };
    EXPECT_EQ(events[0].fields, expected);
}

TEST_F(PlaybackEngineLoading, ALoadWithoutAutoplaySendsNoPlayCommand)
{
    PlaybackEngine& engine = makeEngine();
    // The third argument says whether the list becomes the session's source, the last whether
    // playback starts.
    engine.replaceQueue(makeTracks(2), 1, false, false, false);
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_FALSE(player().isPlayRequested());
    // Index 1 is the last of two entries, so no successor exists to arm and the current item
    // stands alone.
    EXPECT_EQ(player().items().size(), 1);
    // The rate is reported even though nothing was playing before and nothing plays now.
    EXPECT_EQ(rateChanges, QList<bool>{false});
}

TEST_F(PlaybackEngineLoading, DurationThatIsNegativeOrNotFiniteReadsAsZero)
{
    const QList<std::pair<double, double>> cases{
        {std::nan(""), 0},
        {std::numeric_limits<double>::infinity(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {-5, 0},
        {0, 0},
        {12.5, 12.5},
    };
    PlaybackEngine& engine = makeEngine();
    // One engine takes all the rows, so each load must also replace the duration left by the row
    // before.
    for (const auto& [stored, expected] : cases) {
        engine.playTrack(makeTrack(1, stored));
        // A NaN that slipped through would fail this comparison, because NaN is equal to nothing,
        // not even itself.
        EXPECT_EQ(engine.durationSeconds(), expected) << stored;
    }
}

TEST_F(PlaybackEngineLoading, AlbumStartOutOfRangeStartsAtTheFirstTrack)
{
    PlaybackEngine& engine = makeEngine();
    // For three tracks, 3 is the first index past the end; -1 and 99 cover the other side and a
    // distant value.
    for (const int startAt : {-1, 3, 99}) {
        // The single-event check below holds per round, so the records of the previous round have
        // to go first.
        clearRecords();
        engine.playAlbumTracks(makeTracks(3, 20), startAt, false);
        EXPECT_EQ(engine.currentQueueIndex(), 0) << startAt;
        ASSERT_EQ(events.size(), 1);
        // The event carries the corrected start, not the requested one: a request for 99 is logged
        // as 0 with track 20.
        EXPECT_EQ(events[0].fields.value(u"startAt"_qs), u"0"_qs) << startAt;
        EXPECT_EQ(events[0].fields.value(u"trackId"_qs), u"20"_qs) << startAt;
    }
}

TEST_F(PlaybackEngineLoading, EmptyAlbumOnlyEndsAnEndlessShuffle)
{
    PlaybackEngine& engine = makeEngine();
    int loadMoreCalls = 0;
    // This callback would always supply two tracks. A refused refill further down therefore means
    // the endless shuffle has ended, not that a batch came back empty.
    engine.startGenreShuffledPlayback(makeTracks(3), [&](const QSet<qint64>&) {
        ++loadMoreCalls;
        return makeTracks(2, 100);
    });
    const QList<Track> queueBefore = engine.queue();
    const QList<QUuid> idsBefore = engine.queueInstanceIds();
    // Drops what the start itself recorded, so the empty records below speak for the empty album
    // alone.
    clearRecords();

    engine.playAlbumTracks({}, 0, true);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(trackChanges.isEmpty());
    EXPECT_EQ(engine.queue(), queueBefore);
    EXPECT_EQ(engine.queueInstanceIds(), idsBefore);
    // Playback goes on with the old queue; what the empty request takes away is the refill.
    EXPECT_TRUE(engine.isPlaying());
    EXPECT_FALSE(PlaybackEngineTestAccess::tryExtendGenreShuffleQueue(engine));
    EXPECT_EQ(loadMoreCalls, 0);
}

TEST_F(PlaybackEngineLoading, TheSameAlbumInAuthoredOrderJumpsAndKeepsEntryIdentifiers)
{
    PlaybackEngine& engine = makeEngine();
    const QList<Track> album = makeTracks(4, 30);
    engine.playAlbumTracks(album, 0, true);
    const QList<QUuid> ids = engine.queueInstanceIds();
    clearRecords();

    // With the same list loaded and authored order requested, the engine moves within the queue
    // instead of loading it again. That is why the entry identifiers stay as they were.
    engine.playAlbumTracks(album, 2, true);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].fields.value(u"path"_qs), u"jump"_qs);
    EXPECT_EQ(engine.currentQueueIndex(), 2);
    EXPECT_EQ(engine.currentTrack(), album[2]);
    EXPECT_EQ(engine.queueInstanceIds(), ids);
    // A jump still changes the player's items: the chosen track comes first and its successor is
    // armed behind it.
    ASSERT_EQ(player().items().size(), 2);
    EXPECT_EQ(player().items()[0]->path(), album[2].path);
    EXPECT_EQ(player().items()[1]->path(), album[3].path);

    // Not in authored order: a full reload ("replace").
    clearRecords();
    engine.playAlbumTracks(album, 1, false);
    EXPECT_EQ(events[0].fields.value(u"path"_qs), u"replace"_qs);

    // A different album with the same first track is not the loaded session.
    clearRecords();
    // Tracks 30, 31 and 32 of the loaded 30 to 33: a shared beginning is not enough for a jump,
    // the whole list has to match.
    engine.playAlbumTracks(album.mid(0, 3), 1, true);
    EXPECT_EQ(events[0].fields.value(u"path"_qs), u"replace"_qs);
}

TEST_F(PlaybackEngineLoading, WithShuffleOnAnAlbumIsShuffledWholeAndStartsAtTheChosenTrack)
{
    // Stored before the engine is made, so that the engine starts with shuffle on.
    settings.setBool(u"playbackShuffleEnabled"_qs, true);
    PlaybackEngine& engine = makeEngine();
    const QList<Track> album = makeTracks(30);
    // Thirty tracks exceed the nineteen that shuffleAlbumTracks queues, and index 25 lies beyond
    // them, so a limit wrongly applied here would show.
    engine.playAlbumTracks(album, 25, false);

    EXPECT_EQ(engine.queue().size(), 30);
    // Together with the size of 30, equal id sets prove a permutation: nothing lost and nothing
    // doubled.
    EXPECT_EQ(idSetOf(engine.queue()), idSetOf(album));
    // The shuffled position can't be predicted, so the track is looked up through the current
    // index, which must hold a value before it is dereferenced.
    ASSERT_TRUE(engine.currentQueueIndex().has_value());
    EXPECT_EQ(engine.queue().at(*engine.currentQueueIndex()), album[25]);
    EXPECT_EQ(engine.currentTrack(), album[25]);
    EXPECT_FALSE(session().playOrderIsExplicit());
    // The source keeps the album's own order while the queue is shuffled.
    EXPECT_EQ(session().sourceQueue(), album);

    // Authored order wins over the shuffle switch.
    engine.playAlbumTracks(album, 3, true);
    EXPECT_EQ(engine.queue(), album);
    EXPECT_EQ(engine.currentQueueIndex(), 3);
}

TEST_F(PlaybackEngineLoading, AlbumRequestsFromACallbackWaitAndOnlyTheLastApplies)
{
    PlaybackEngine& engine = makeEngine();
    const QList<Track> first = makeTracks(3, 1);
    const QList<Track> second = makeTracks(3, 100);
    const QList<Track> third = makeTracks(2, 200);
    bool requested = false;
    QList<qint64> announcedIds;
    // The handler asks for two more albums while the first is still being applied, which is the
    // re-entrant case the engine has to put off.
    engine.onTrackChange = [&](const std::optional<Track>& track) {
        if (track)
            announcedIds.append(track->id);
        if (!requested) {
            // Set before the nested calls, because applying the third album announces a track
            // again and would otherwise make the same requests over and over.
            requested = true;
            engine.playAlbumTracks(second, 0, true);
            engine.playAlbumTracks(third, 1, true);
        }
    };
    engine.playAlbumTracks(first, 0, true);

    // Each request is logged, even the second, which is never applied. The queued field appears
    // just on those made from inside the callback.
    ASSERT_EQ(events.size(), 3);
    EXPECT_FALSE(events[0].fields.contains(u"queued"_qs));
    EXPECT_EQ(events[1].fields.value(u"queued"_qs), u"true"_qs);
    EXPECT_EQ(events[2].fields.value(u"queued"_qs), u"true"_qs);
    EXPECT_EQ(engine.queue(), third);
    EXPECT_EQ(engine.currentTrack(), third[1]);
    // The first album has ids 1 to 3 and the third 200 and 201, so an id from 100 to 102 can only
    // come from the second.
    for (const qint64 id : announcedIds)
        EXPECT_TRUE(id < 100 || id >= 200) << "the replaced request was applied: " << id;

    // The coalescer is idle again: the next request is not marked queued.
    clearRecords();
    engine.playAlbumTracks(first, 0, false);
    EXPECT_FALSE(events[0].fields.contains(u"queued"_qs));
}

// expectedQueued is the smaller of trackCount and 19; startAt is the index asked for, which may
// lie outside that batch.
struct ShuffleCase {
    int trackCount;
    int startAt;
    int expectedQueued;
};

TEST_F(PlaybackEngineLoading, ShuffleQueuesAtMostNineteenAndSwitchesShuffleOn)
{
    // The row with 19 sits exactly on the limit. In {5, 2, 5} the start index 2 is kept, while in
    // {30, 25, 19} index 25 is past the batch and becomes 0.
    const QList<ShuffleCase> cases{{30, 0, 19}, {19, 0, 19}, {5, 2, 5}, {30, 25, 19}};
    for (const ShuffleCase& c : cases) {
        SCOPED_TRACE(c.trackCount);
        // Shuffling writes the switch to the store, so each case gets its own; a value left by an
        // earlier case would hide a missing write.
        InMemorySettingsStore store;
        PlaybackEngine engine(output, scheduler, store, devices);
        QList<InteractionEvent> seen;
        engine.onInteractionEvent = [&](const QString& name, const PlaybackEngine::InteractionFields& fields) {
            seen.append({name, fields});
        };
        const QList<Track> tracks = makeTracks(c.trackCount);
        engine.shuffleAlbumTracks(tracks, c.startAt);

        EXPECT_EQ(engine.queue().size(), c.expectedQueued);
        // As many different ids as entries: no track is drawn twice.
        EXPECT_EQ(idSetOf(engine.queue()).size(), c.expectedQueued);
        EXPECT_TRUE(idSetOf(tracks).contains(idSetOf(engine.queue())));
        // An index past the batch starts it from its first entry.
        EXPECT_EQ(engine.currentQueueIndex(), c.startAt < c.expectedQueued ? c.startAt : 0);
        EXPECT_TRUE(engine.shuffleEnabled());
        EXPECT_EQ(store.boolValue(u"playbackShuffleEnabled"_qs), true);
        EXPECT_TRUE(engine.isPlaying());
        EXPECT_TRUE(PlaybackEngineTestAccess::session(engine).playOrderIsExplicit());
        // The drawn batch itself becomes the source, in its drawn order, so tracks left out of it
        // are not part of the session.
        EXPECT_EQ(PlaybackEngineTestAccess::session(engine).sourceQueue(), engine.queue());
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen[0].name, u"playback.shuffleAlbumTracks"_qs);
        // Here the request is logged as it came, 30 and 25 in the last row, unlike
        // playAlbumTracks, which logs the corrected start.
        const PlaybackEngine::InteractionFields expected{{u"trackCount"_qs, QString::number(c.trackCount)},
                                                         {u"startAt"_qs, QString::number(c.startAt)}};
        EXPECT_EQ(seen[0].fields, expected);
    }
}

TEST_F(PlaybackEngineLoading, ShufflingNothingStopsAndLeavesTheShuffleSwitch)
{
    PlaybackEngine& engine = makeEngine();
    engine.playAlbumTracks(makeTracks(4), 2, true);
    clearRecords();

    engine.shuffleAlbumTracks({}, 3);
    // An empty list is still logged here, whereas an empty album sends no event.
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].fields.value(u"trackCount"_qs), u"0"_qs);
    EXPECT_TRUE(engine.queue().isEmpty());
    EXPECT_TRUE(engine.queueInstanceIds().isEmpty());
    EXPECT_FALSE(engine.currentQueueIndex().has_value());
    EXPECT_FALSE(engine.currentTrack().has_value());
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_EQ(engine.durationSeconds(), 0);
    EXPECT_TRUE(player().items().isEmpty());
    EXPECT_FALSE(engine.shuffleEnabled());
    // Not even false is written: the key stays absent from the store.
    EXPECT_FALSE(settings.contains(u"playbackShuffleEnabled"_qs));
    EXPECT_TRUE(session().sourceQueue().isEmpty());
    // Stopping is announced once, as a change to no track.
    EXPECT_EQ(trackChanges, (QList<std::optional<Track>>{std::nullopt}));
    EXPECT_EQ(rateChanges, QList<bool>{false});
}

TEST_F(PlaybackEngineLoading, ReplaceQueueNotAsSourceKeepsTheGivenOrderAndTheSession)
{
    settings.setBool(u"playbackShuffleEnabled"_qs, true);
    PlaybackEngine& engine = makeEngine();
    const QList<Track> album = makeTracks(5);
    engine.playAlbumTracks(album, 0, true);
    // Ids 5, 4, 3, 2, 1, so index 1 is track 4. Shuffle is on, and still this order must come
    // through unchanged.
    const QList<Track> reversed(album.crbegin(), album.crend());

    engine.replaceQueue(reversed, 1, false, false, true);
    EXPECT_EQ(engine.queue(), reversed);
    EXPECT_EQ(engine.currentTrack(), reversed[1]);
    // The source and the fixed order both stem from the album load; a list not given as the source
    // replaces the queue alone.
    EXPECT_EQ(session().sourceQueue(), album);
    EXPECT_TRUE(session().playOrderIsExplicit());

    // As the source, empty: playback stops and the session is forgotten.
    engine.replaceQueue({}, 0, true, false, true);
    EXPECT_TRUE(engine.queue().isEmpty());
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_TRUE(session().sourceQueue().isEmpty());
    EXPECT_FALSE(session().playOrderIsExplicit());
}

TEST_F(PlaybackEngineLoading, EntryIdentifiersSurviveTheSameOrderAndRenewForAnother)
{
    PlaybackEngine& engine = makeEngine();
    const QList<Track> tracks = makeTracks(4);
    engine.replaceQueue(tracks, 0, true, true, true);
    const QList<QUuid> ids = engine.queueInstanceIds();
    int idSignals = 0;
    // Connected after the first load, so the count covers just the two replacements that follow.
    QObject::connect(&engine, &PlaybackEngine::queueInstanceIdsChanged, [&] { ++idSignals; });

    engine.replaceQueue(tracks, 3, true, true, true);
    EXPECT_EQ(engine.queueInstanceIds(), ids);
    EXPECT_EQ(idSignals, 0);
    EXPECT_EQ(engine.currentQueueIndex(), 3);

    const QList<Track> reordered{tracks[1], tracks[0], tracks[2], tracks[3]};
    engine.replaceQueue(reordered, 0, true, true, true);
    EXPECT_EQ(idSignals, 1);
    ASSERT_EQ(engine.queueInstanceIds().size(), 4);
    // No identifier is reused, not even for the two tracks that kept their positions.
    for (const QUuid& id : engine.queueInstanceIds())
        EXPECT_FALSE(ids.contains(id));
}

TEST_F(PlaybackEngineLoading, PlayTrackQueuesJustThatTrack)
{
    PlaybackEngine& engine = makeEngine();
    const Track track = makeTrack(42);
    engine.playTrack(track);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].name, u"playback.playTrack"_qs);
    // The outer parentheses keep the preprocessor from splitting the braced list at its comma into
    // extra macro arguments.
    EXPECT_EQ(events[0].fields, (PlaybackEngine::InteractionFields{{u"trackId"_qs, u"42"_qs}}));
    EXPECT_EQ(engine.queue(), QList<Track>{track});
    EXPECT_EQ(engine.currentQueueIndex(), 0);
    EXPECT_EQ(session().sourceQueue(), QList<Track>{track});
    EXPECT_FALSE(session().playOrderIsExplicit());
}

TEST_F(PlaybackEngineLoading, EndlessShuffleRefillsWithEveryQueuedIdUntilABatchComesBackEmpty)
{
    PlaybackEngine& engine = makeEngine();
    engine.playAlbumTracks(makeTracks(2, 500), 0, true);
    const QList<Track> queueBefore = engine.queue();
    // The callback would deliver a track, so the refused refill below shows that an empty first
    // batch starts no endless shuffle.
    engine.startGenreShuffledPlayback({}, [](const QSet<qint64>&) { return makeTracks(1); });
    EXPECT_EQ(engine.queue(), queueBefore); // an empty first batch changes nothing
    EXPECT_FALSE(PlaybackEngineTestAccess::tryExtendGenreShuffleQueue(engine));

    QList<QSet<qint64>> asked;
    // Two answers: tracks 4 and 5, then nothing. A third request would find this list empty, so
    // the final refill attempt must not reach the callback.
    QList<QList<Track>> batches{makeTracks(2, 4), {}};
    clearRecords();
    engine.startGenreShuffledPlayback(makeTracks(3, 1), [&](const QSet<qint64>& excluded) {
        asked.append(excluded);
        return batches.takeFirst();
    });
    EXPECT_EQ(engine.queue().size(), 3);
    EXPECT_TRUE(engine.shuffleEnabled());
    // Starting an endless shuffle sends no interaction event.
    EXPECT_TRUE(events.isEmpty());

    EXPECT_TRUE(PlaybackEngineTestAccess::tryExtendGenreShuffleQueue(engine));
    // The callback is told which ids are already queued so that it can leave them out; starting
    // the shuffle did not call it.
    EXPECT_EQ(asked, (QList<QSet<qint64>>{{1, 2, 3}}));
    ASSERT_EQ(engine.queue().size(), 5);
    EXPECT_EQ(engine.queue().mid(3), makeTracks(2, 4)); // appended in the order received
    EXPECT_EQ(engine.queueInstanceIds().size(), 5);
    EXPECT_TRUE(engine.isPlaying());
    EXPECT_TRUE(player().isPlayRequested());

    // The callback is asked, now with the refilled ids 4 and 5 among the exclusions, and its empty
    // answer makes the refill fail.
    EXPECT_FALSE(PlaybackEngineTestAccess::tryExtendGenreShuffleQueue(engine));
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1], (QSet<qint64>{1, 2, 3, 4, 5}));
    // The empty batch ended the endless shuffle: the host is not asked again.
    EXPECT_FALSE(PlaybackEngineTestAccess::tryExtendGenreShuffleQueue(engine));
    EXPECT_EQ(asked.size(), 2);
}

TEST_F(PlaybackEngineLoading, EndlessShuffleIsNotRefilledWithRepeatOn)
{
    // Read when the engine starts, so it has to be stored first.
    settings.setString(u"playbackRepeatMode"_qs, u"all"_qs);
    PlaybackEngine& engine = makeEngine();
    int calls = 0;
    engine.startGenreShuffledPlayback(makeTracks(3), [&](const QSet<qint64>&) {
        ++calls;
        return makeTracks(2, 10);
    });
    // The callback has tracks to give, so repeat is what stops the refill, and it does so before
    // the callback is asked.
    EXPECT_FALSE(PlaybackEngineTestAccess::tryExtendGenreShuffleQueue(engine));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(engine.queue().size(), 3);
}

} // namespace
