// The engine's own advance and its transport: the end of an item and of the queue, the shared
// skip guard, previous, jumps and play with nothing loaded. Items are never decoded here (the
// scheduler is not run), so the ends are reported as the player would report them.
#include "PlaybackEngineHarness.h"

#include <functional>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace kavro;
using namespace kavro::test;

namespace {

class PlaybackEngineTransport : public EngineHarness {
protected:
    // What the player reports when the current item plays to its end.
    void endCurrentItem()
    {
        QueuePlayer& queuePlayer = PlaybackEngineTestAccess::player(*engine);
        queuePlayer.onItemPlayedToEnd(queuePlayer.currentItem());
    }
    // Moves the manual clock by hand, so guard windows can be tested to the millisecond without
    // real waiting.
    void advanceClock(double seconds) { scheduler.manualClock().advance(seconds); }
    // Waits each gap before its call, so a leading 0 means an immediate first call. A suppressed
    // call still adds an entry, seen as a repeated index.
    QList<std::optional<int>> indexAfterEachNext(const QList<double>& gapsSeconds)
    {
        QList<std::optional<int>> indexes;
        for (double gap : gapsSeconds) {
            advanceClock(gap);
            engine->advanceToNext();
            indexes.append(engine->currentQueueIndex());
        }
        return indexes;
    }
};

// One row for the end-of-item test: the queue and repeat setting before the end, then the queue,
// position, playing state and finished tracks expected after it.
struct EndOfItemCase {
    const char* name;
    const char* repeat;
    QList<qint64> queueIds;
    int startAt;
    // An empty list is a third state, different from none: a host is installed and is asked, but
    // has nothing to offer.
    std::optional<QList<Track>> nextAlbum; // the host's answer; none: no host installed
    QList<qint64> expectedQueueIds;
    // Counts within expectedQueueIds, not queueIds, since the next album may have replaced the
    // queue.
    int expectedIndex;
    bool expectedPlaying;
    QList<qint64> expectedFinished;
};

// Ids may repeat: {3, 6, 3} gives two tracks with id 3, told apart only by their position.
QList<Track> tracksWithIds(const QList<qint64>& ids)
{
    QList<Track> tracks;
    for (qint64 id : ids)
        tracks.append(makeTrack(id));
    return tracks;
}

TEST_F(PlaybackEngineTransport, TheEndOfAnItemFollowsRepeatTheNextAlbumOrStops)
{
    const QList<Track> nextAlbum = makeTracks(2, 50);
    const QList<EndOfItemCase> cases{
        {"middle entry moves on", "off", {1, 2, 3}, 1, std::nullopt, {1, 2, 3}, 2, true, {2}},
        {"repeat one restarts without finishing", "one", {1, 2, 3}, 1, std::nullopt, {1, 2, 3}, 1, true, {}},
        {"last entry plays the host's next album", "off", {1, 2}, 1, nextAlbum, {50, 51}, 0, true, {2}},
        {"an empty answer stops", "off", {1, 2}, 1, QList<Track>{}, {1, 2}, 1, false, {2}},
        {"no host stops", "off", {1, 2}, 1, std::nullopt, {1, 2}, 1, false, {2}},
        {"repeat all starts the queue again", "all", {1, 2, 3}, 2, nextAlbum, {1, 2, 3}, 0, true, {3}},
        // The same track at 2 and 5: the advance from 4 stays at 5 rather than jumping back to 2.
        {"a repeated track keeps its later position", "off", {1, 2, 3, 4, 5, 3, 6}, 4, std::nullopt,
         {1, 2, 3, 4, 5, 3, 6}, 5, true, {5}},
    };
    for (const EndOfItemCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored before makeEngine because the engine restores its repeat mode while it is being
        // constructed.
        settings.setString(u"playbackRepeatMode"_qs, QString::fromLatin1(c.repeat));
        PlaybackEngine& playback = makeEngine();
        QList<Track> finished;
        playback.onTrackFinished = [&finished](const Track& track) { finished.append(track); };
        QList<QList<Track>> askedWithSource;
        // Left unset when the row has no host, so the missing callback and the empty answer are
        // exercised as separate paths.
        if (c.nextAlbum)
            playback.resolveNextAlbumTracks = [&](const Track&, const QList<Track>& source) {
                askedWithSource.append(source);
                return c.nextAlbum;
            };
        playback.playAlbumTracks(tracksWithIds(c.queueIds), c.startAt, true);
        const QueuePlayer::ItemPtr endedItem = player().currentItem();
        // Drops what starting the album recorded, so the rate changes checked below come from the
        // item's end alone.
        clearRecords();

        endCurrentItem();

        EXPECT_EQ(idsOf(playback.queue()), c.expectedQueueIds);
        EXPECT_EQ(playback.currentQueueIndex(), c.expectedIndex);
        EXPECT_EQ(playback.currentTrack()->id, c.expectedQueueIds[c.expectedIndex]);
        EXPECT_EQ(playback.isPlaying(), c.expectedPlaying);
        // The player's request must agree with the engine's flag, or one would show playing while
        // the other stands still.
        EXPECT_EQ(player().isPlayRequested(), c.expectedPlaying);
        EXPECT_EQ(idsOf(finished), c.expectedFinished);
        EXPECT_EQ(player().currentItem()->path(), playback.currentTrack()->path);
        if (!c.expectedPlaying) {
            // Exactly one change is announced when playback stops, not one for the player and
            // another for the engine.
            EXPECT_EQ(rateChanges, QList<bool>{false});
            EXPECT_EQ(player().currentItem(), endedItem); // stopping keeps the ended item
        }
        // Repeat all also has a host answer in its row but wraps round to its own queue, so these
        // checks are limited to repeat off.
        if (c.nextAlbum && !c.nextAlbum->isEmpty() && QByteArray(c.repeat) == "off") {
            ASSERT_EQ(askedWithSource.size(), 1);
            EXPECT_EQ(idsOf(askedWithSource[0]), c.queueIds);
            // The host's album becomes the source queue too, not just the play queue, so a later
            // end would hand this album to the host as its source.
            EXPECT_EQ(session().sourceQueue(), *c.nextAlbum);
            EXPECT_TRUE(session().playOrderIsExplicit());
        }
    }
}

TEST_F(PlaybackEngineTransport, EndsOfItemsThatAreNotCurrentAreIgnored)
{
    PlaybackEngine& playback = makeEngine();
    playback.playAlbumTracks(makeTracks(3), 0, true);
    // value(1) gives a null pointer when nothing is armed, which the next line turns into a clear
    // failure.
    const QueuePlayer::ItemPtr successor = player().items().value(1);
    ASSERT_TRUE(successor);
    PlaybackEngineTestAccess::player(playback).onItemPlayedToEnd(successor);
    EXPECT_EQ(playback.currentQueueIndex(), 0);
    // Both the current item and its armed successor stay loaded, so the report has consumed
    // neither.
    EXPECT_EQ(player().items().size(), 2);
}

TEST_F(PlaybackEngineTransport, TheArmedSuccessorFollowsRepeatAndTheQueue)
{
    using Action = QueuePlayer::ActionAtItemEnd;
    PlaybackEngine& playback = makeEngine();
    // Starting at index 1 of three loads track 2 and arms track 3 behind it, which is why the
    // player holds two items and may advance by itself.
    playback.playAlbumTracks(makeTracks(3), 1, true);
    EXPECT_EQ(player().actionAtItemEnd(), Action::Advance);
    ASSERT_EQ(player().items().size(), 2);
    EXPECT_EQ(player().items()[1]->path(), makeTrack(3).path);

    // The last entry has no successor: the engine decides at its end.
    playback.advanceToNext();
    EXPECT_EQ(playback.currentQueueIndex(), 2);
    EXPECT_EQ(player().items().size(), 1);
    EXPECT_EQ(player().actionAtItemEnd(), Action::Pause);

    // Repeat one replays the current track: only a fresh item of it follows, for a gapless wrap.
    settings.setString(u"playbackRepeatMode"_qs, u"one"_qs);
    PlaybackEngine& repeating = makeEngine();
    repeating.playAlbumTracks(makeTracks(3), 0, true);
    ASSERT_EQ(player().items().size(), 2);
    EXPECT_EQ(player().items()[1]->path(), makeTrack(1).path);
    // Same path but a different item object: the track is queued a second time rather than the
    // playing item being reused.
    EXPECT_NE(player().items()[1], player().items()[0]);
    EXPECT_EQ(player().actionAtItemEnd(), Action::Advance);
}

TEST_F(PlaybackEngineTransport, NextAndPreviousShareOneGuardThatRejectionsNeverExtend)
{
    PlaybackEngine& playback = makeEngine();
    playback.playAlbumTracks(makeTracks(12), 0, true);
    clearRecords();

    playback.advanceToNext();
    // 50 ms into a 150 ms window, so the second next is dropped and its event reports 100 ms
    // remaining.
    advanceClock(0.05);
    playback.advanceToNext();
    EXPECT_EQ(playback.currentQueueIndex(), 1);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].name, u"playback.advanceToNext"_qs);
    EXPECT_EQ(events[0].fields, (PlaybackEngine::InteractionFields{{u"queueCount"_qs, u"12"_qs}, {u"eqRouting"_qs, u"false"_qs}}));
    EXPECT_EQ(events[1].name, u"playback.advanceToNext.suppressed"_qs);
    EXPECT_EQ(events[1].fields, (PlaybackEngine::InteractionFields{{u"guardMsRemaining"_qs, u"100"_qs}}));

    // Previous inside the window of a next is dropped too; at the window's very end it passes.
    advanceClock(0.05);
    playback.skipToPrevious();
    EXPECT_EQ(eventsNamed(u"playback.skipToPrevious.suppressed"_qs).size(), 1);
    EXPECT_EQ(playback.currentQueueIndex(), 1);
    // Now 150 ms after the accepted next. Had the rejections at 50 or 100 ms restarted the window,
    // this previous would be dropped as well.
    advanceClock(0.05);
    playback.skipToPrevious();
    EXPECT_EQ(eventsNamed(u"playback.skipToPrevious"_qs).size(), 1);
    EXPECT_EQ(playback.currentQueueIndex(), 0);

    // Ten nexts 20 ms apart: the first and the one at 160 ms get through.
    advanceClock(1);
    clearRecords();
    const QList<std::optional<int>> indexes = indexAfterEachNext({0, .02, .02, .02, .02, .02, .02, .02, .02, .02});
    // Calls fall at 0, 20 and so on up to 180 ms. The one at 0 moves to index 1, those from 20 to
    // 140 are dropped, the one at 160 moves to 2 and opens a new window that drops the one at 180:
    // two accepted, eight suppressed.
    EXPECT_EQ(indexes, (QList<std::optional<int>>{1, 1, 1, 1, 1, 1, 1, 1, 2, 2}));
    EXPECT_EQ(eventsNamed(u"playback.advanceToNext"_qs).size(), 2);
    EXPECT_EQ(eventsNamed(u"playback.advanceToNext.suppressed"_qs).size(), 8);
}

TEST_F(PlaybackEngineTransport, PreviousRestartsAfterThreeSecondsElseGoesBackOrWraps)
{
    struct Case {
        const char* name;
        const char* repeat;
        int startAt;
        double position;
        int expectedIndex;
        double expectedPosition;
        int expectedLoads; // playback.playAlbumTracks are not counted; reloads announce the track
    };
    // The limit is strict: exactly 3.0 s still goes back, and only a later position restarts. With
    // four tracks, wrapping from the first entry lands on index 3.
    const QList<Case> cases{
        {"at 3.0 s goes back", "off", 2, 3.0, 1, 0, 1},
        {"at 3.01 s restarts", "off", 2, 3.01, 2, 0, 0},
        {"first entry, repeat all, wraps", "all", 0, 1.0, 3, 0, 1},
        {"first entry, repeat off, stays", "off", 0, 1.0, 0, 1.0, 0},
        {"first entry, repeat one, stays", "one", 0, 1.0, 0, 1.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.setString(u"playbackRepeatMode"_qs, QString::fromLatin1(c.repeat));
        PlaybackEngine& playback = makeEngine();
        playback.playAlbumTracks(makeTracks(4), c.startAt, true);
        // Paused first so the final playing state tells the outcomes apart: a reload starts
        // playing, while a restart or a refused step leaves the pause alone.
        playback.pause();
        playback.seek(c.position);
        const QueuePlayer::ItemPtr itemBefore = player().currentItem();
        clearRecords();

        playback.skipToPrevious();

        EXPECT_EQ(playback.currentQueueIndex(), c.expectedIndex);
        EXPECT_DOUBLE_EQ(playback.currentTimeSeconds(), c.expectedPosition);
        // Compares item objects, not paths: going back must load a new item, and a restart must
        // rewind the one already there.
        EXPECT_EQ(player().currentItem() != itemBefore, c.expectedLoads == 1);
        // A reload plays; a restart keeps the paused state.
        EXPECT_EQ(playback.isPlaying(), c.expectedLoads == 1);
    }
}

TEST_F(PlaybackEngineTransport, JumpsRestartAdvanceOverTheArmedSuccessorOrReload)
{
    PlaybackEngine& playback = makeEngine();
    playback.playAlbumTracks(makeTracks(5), 1, true);
    playback.pause();
    // Kept to prove later that the jump to index 2 moved onto this very item instead of loading
    // the track again.
    const QueuePlayer::ItemPtr successor = player().items().value(1);
    clearRecords();

    // Index 1 is already current, so this restarts it. It also ends the pause and announces the
    // track again, although the track has not changed.
    playback.jumpToQueueIndex(1);
    EXPECT_EQ(playback.isPlaying(), true);
    EXPECT_EQ(trackChanges.value(0), makeTrack(2));
    playback.jumpToQueueIndex(2);
    EXPECT_EQ(player().currentItem(), successor);
    // The armed successor is now index 3, so index 4 has to be reloaded. The clock has not moved
    // between these jumps, which shows that the skip guard does not apply to them.
    playback.jumpToQueueIndex(4);
    // Five entries make 0 to 4 the valid range. 5 and -1 change nothing and record no event, which
    // is why three entries are expected below.
    playback.jumpToQueueIndex(5);
    playback.jumpToQueueIndex(-1);
    EXPECT_EQ(playback.currentQueueIndex(), 4);
    EXPECT_EQ(player().currentItem()->path(), makeTrack(5).path);

    QStringList paths;
    for (const InteractionEvent& event : eventsNamed(u"playback.jumpToQueueIndex"_qs))
        paths.append(event.fields.value(u"index"_qs) + u':' + event.fields.value(u"path"_qs));
    EXPECT_EQ(paths, (QStringList{u"1:restart"_qs, u"2:advance"_qs, u"4:reload"_qs}));
}

TEST_F(PlaybackEngineTransport, PlayWithNothingLoadedDoesNothing)
{
    PlaybackEngine& playback = makeEngine();
    playback.play();
    playback.togglePlayPause();
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_FALSE(player().isPlayRequested());
    // Not even a false is announced, since the playing state never changed.
    EXPECT_TRUE(rateChanges.isEmpty());
}

TEST_F(PlaybackEngineTransport, PlayPauseFlipsWhatWasAskedWhileNoSoundFlows)
{
    // Nothing is rendered here, so the player's rate stays 0 throughout, as it does right after a
    // resume or without a sound server: every press must still undo the one before.
    PlaybackEngine& playback = makeEngine();
    playback.playAlbumTracks(makeTracks(2), 0, true);
    // A precondition for the whole test: if the rate were not 0, a toggle that decided by the rate
    // could pass unnoticed.
    ASSERT_EQ(player().rate(), 0.0f);
    clearRecords();
    for (const bool expected : {false, true, false, true, false}) {
        playback.togglePlayPause();
        EXPECT_EQ(playback.isPlaying(), expected);
        EXPECT_EQ(player().isPlayRequested(), expected);
    }
    EXPECT_EQ(rateChanges, (QList<bool>{false, true, false, true, false}));
    QStringList before;
    for (const InteractionEvent& event : eventsNamed(u"playback.togglePlayPause"_qs))
        before.append(event.fields.value(u"isPlaying"_qs));
    // The event carries the state before the press, so its values are the reverse of the rate
    // changes above: the first press finds true and leaves false.
    EXPECT_EQ(before, (QStringList{u"true"_qs, u"false"_qs, u"true"_qs, u"false"_qs, u"true"_qs}));
}

TEST_F(PlaybackEngineTransport, PlayAfterTheQueueEndedStartsOverOrPlaysWhatWasAddedSince)
{
    PlaybackEngine& playback = makeEngine();
    // Starts on the last of two entries, so its end finds no successor and playback stops there.
    playback.replaceQueue(makeTracks(2), 1, true, true, true);
    endCurrentItem();
    ASSERT_FALSE(playback.isPlaying());
    const QueuePlayer::ItemPtr ended = player().currentItem();

    playback.play();
    EXPECT_TRUE(playback.isPlaying());
    EXPECT_EQ(playback.currentQueueIndex(), 0);
    EXPECT_EQ(player().currentItem()->path(), makeTrack(1).path);
    // Starting over loads a new item; the ended one is not rewound and reused.
    EXPECT_NE(player().currentItem(), ended);

    // Added after the end: play goes on with it.
    playback.jumpToQueueIndex(1);
    endCurrentItem();
    // Appended after the end on purpose. Play must then go on to index 2 instead of starting over
    // at 0 as it did above.
    playback.appendToQueue(makeTrack(3));
    playback.play();
    EXPECT_EQ(playback.currentQueueIndex(), 2);
    EXPECT_EQ(player().currentItem()->path(), makeTrack(3).path);

    // Scrubbed back into the ended track: play resumes there.
    endCurrentItem();
    const QueuePlayer::ItemPtr last = player().currentItem();
    // This seek is what separates the case from the first one: without it, play after the end of
    // the last entry goes back to index 0.
    playback.seek(12);
    playback.play();
    EXPECT_EQ(player().currentItem(), last);
    EXPECT_EQ(playback.currentQueueIndex(), 2);
    EXPECT_TRUE(playback.isPlaying());
}

TEST_F(PlaybackEngineTransport, SeekTargetsAreClampedToTheKnownDuration)
{
    PlaybackEngine& playback = makeEngine();
    Track track = makeTrack(1, 200);
    playback.playTrack(track);
    // All targets run on one engine, so order counts: the not-a-number target follows 500, which
    // left the position at 200, and a result of 0 shows that it moves to the start instead of
    // being ignored.
    for (const auto& [target, expected] : QList<QPair<double, double>>{{-5, 0}, {500, 200}, {std::nan(""), 0}, {12.5, 12.5}}) {
        playback.seek(target);
        EXPECT_DOUBLE_EQ(playback.currentTimeSeconds(), expected) << target;
    }
    // Not-a-number stands for an unknown length, which gives no upper limit, so 500 is kept as it
    // is.
    track.durationSeconds = std::nan("");
    playback.playTrack(track);
    playback.seek(500);
    EXPECT_DOUBLE_EQ(playback.currentTimeSeconds(), 500);
}

} // namespace

namespace {

TEST_F(PlaybackEngineTransport, TheEndOfAnEndlessShuffleFetchesMoreThenFallsToTheNextAlbum)
{
    PlaybackEngine& playback = makeEngine();
    // The first fetch yields tracks 10 and 11, the second nothing. takeFirst needs a non-empty
    // list, so the callback may run at most twice.
    QList<QList<Track>> batches{makeTracks(2, 10), {}};
    playback.startGenreShuffledPlayback(makeTracks(2, 1), [&](const QSet<qint64>&) { return batches.takeFirst(); });
    const QList<Track> nextAlbum = makeTracks(2, 50);
    playback.resolveNextAlbumTracks = [&](const Track&, const QList<Track>&) { return std::optional(nextAlbum); };
    playback.jumpToQueueIndex(1);

    endCurrentItem();
    // Skips the two starting entries, whose order is up to the shuffle, and checks what was
    // appended behind them.
    EXPECT_EQ(idsOf(playback.queue()).mid(2), (QList<qint64>{10, 11}));
    // The fetched tracks join the source queue as well, keeping it in step with the play queue.
    EXPECT_EQ(idsOf(session().sourceQueue()).mid(2), (QList<qint64>{10, 11}));
    EXPECT_EQ(playback.currentQueueIndex(), 2);
    EXPECT_EQ(player().currentItem()->path(), makeTrack(10).path);
    EXPECT_EQ(player().items().value(1)->path(), makeTrack(11).path); // the next one armed behind it
    EXPECT_TRUE(playback.isPlaying());

    // Index 3 is the last of the four entries, so the end that follows has nothing armed behind
    // it.
    playback.jumpToQueueIndex(3);
    endCurrentItem(); // no further batch: the endless shuffle ends and the host's next album plays
    EXPECT_EQ(playback.queue(), nextAlbum);
    EXPECT_EQ(playback.currentQueueIndex(), 0);
}

class PlaybackEngineQueueMatching : public EngineHarness {};

TEST_F(PlaybackEngineQueueMatching, ItemsMatchEntriesByCleanedResolvedPathThenByFileIdentity)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    // The folder has to exist for a path through "sub/.." to resolve on disk.
    ASSERT_TRUE(folder.mkdir(u"sub"_qs));
    for (const QString& name : {u"a.flac"_qs, u"b.flac"_qs}) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8());
    }
    ASSERT_TRUE(QFile::link(folder.filePath(u"a.flac"_qs), folder.filePath(u"symlink-a.flac"_qs)));
    // A symlink resolves to its target's path, but a hard link is a name of its own, so only the
    // file's identity ties it to b.flac. other-hard-b.flac stays out of the queue, which forces
    // the identity lookup and finds both queued names, ids 2 and 3.
    for (const QString& name : {u"hard-b.flac"_qs, u"other-hard-b.flac"_qs})
        ASSERT_EQ(::link(QFile::encodeName(folder.filePath(u"b.flac"_qs)).constData(),
                         QFile::encodeName(folder.filePath(name)).constData()), 0);

    QList<Track> tracks = makeTracks(4);
    tracks[0].path = folder.filePath(u"a.flac"_qs);
    tracks[1].path = folder.filePath(u"b.flac"_qs);
    tracks[2].path = folder.filePath(u"hard-b.flac"_qs);
    // Never created, so it has no identity to compare and can be matched only through its cleaned
    // path.
    tracks[3].path = folder.filePath(u"missing.flac"_qs);
    PlaybackEngine& playback = makeEngine();
    playback.replaceQueue(tracks, 0, false, false, false);

    const QList<QPair<QString, QList<qint64>>> cases{
        {u"sub/../a.flac"_qs, {1}},
        {u"symlink-a.flac"_qs, {1}},
        {u"b.flac"_qs, {2}},                // a path match wins over the hard link's identity
        {u"other-hard-b.flac"_qs, {2, 3}}, // no path matches: the same file under both names
        {u"sub/./../missing.flac"_qs, {4}},
        {u"nothing.flac"_qs, {}},
    };
    for (const auto& [relative, ids] : cases) {
        SCOPED_TRACE(relative.toStdString());
        // Joined as plain text so that segments such as "sub/.." reach the engine uncleaned.
        const QString path = dir.path() + u'/' + relative;
        EXPECT_EQ(idsOf(PlaybackEngineTestAccess::queueTracksMatchingPath(playback, path)), ids);
    }
}

} // namespace
