// The engine on real files: tracks follow each other without a gap, seeks land on the exact frame,
// and a file that cannot be played is skipped without cutting into the one that plays.
#include "Playback/AudioFixtures.h"
#include "Playback/PlaybackEngineHarness.h"

#include <QFile>

using namespace kavro;
using namespace kavro::test;

namespace {

// Plays generated audio files through a real engine on an offline output and compares the rendered
// samples with ffmpeg's own decode of the same files. Each test makes its files, builds an engine,
// starts a queue, then moves time along by rendering frames or by advancing the manual scheduler.
// The start-check tests mostly render nothing, so an item can be ready yet never start. Samples
// are interleaved stereo, so frame counts are half the list sizes. The tone puts 440 Hz and 1000
// Hz on separate channels, so swapped or shifted samples show up in a comparison.
const QString kTone = QStringLiteral("aevalsrc=0.5*sin(2*PI*440*t)|0.3*sin(2*PI*1000*t):s=44100:d=2");

class PlaybackEngineGapless : public EngineHarness {
protected:
    // Full volume has to be set before an engine is made, since rendered samples are compared with
    // unscaled ffmpeg output.
    void SetUp() override { settings.setDouble(QStringLiteral("playbackVolume"), 1.0); }

    // Takes id and title from makeTrack but points at a real file. The duration is only what the
    // track claims and need not match the file: kTone lasts 2 s while the default here is 1.
    Track trackAt(qint64 id, const QString& path, double durationSeconds = 1)
    {
        Track track = makeTrack(id, durationSeconds);
        track.path = path;
        return track;
    }
    // Has an audio name but plain text inside, so the file opens and then fails to decode. The
    // text reaches the disk when the local QFile closes on return.
    QString garbageFile(const QString& name)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("These are my notes, not music.\n");
        return file.fileName();
    }
    QList<float> render(qint64 frames)
    {
        return renderInSteps(PlaybackEngineTestAccess::player(*engine), output, scheduler, frames);
    }
    // Hooks the current engine only. makeEngine builds a fresh one without this callback, so call
    // this again after each makeEngine. A failure without a track is recorded as id -1.
    void recordFailures()
    {
        engine->onPlaybackItemFailure = [this](const std::optional<Track>& track, const QString& message, bool skipped) {
            failures.append({track ? track->id : -1, message, skipped});
        };
    }

    struct Failure {
        qint64 trackId;
        QString message;
        bool skipped;
        // Lets a test compare the whole failure list at once, which also catches extra or
        // reordered failures.
        bool operator==(const Failure&) const = default;
    };
    QTemporaryDir dir;
    QList<Failure> failures;
};

TEST_F(PlaybackEngineGapless, TwoHalvesOfAToneRenderBackToBackSampleForSample)
{
    const QList<QPair<QString, QStringList>> formats = {
        {QStringLiteral("flac"), {}},
        {QStringLiteral("mp3"), {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}},
    };
    PlaybackEngine& playback = makeEngine();
    // Both formats run on one engine, so ids keep counting (1 and 2 for flac, 3 and 4 for mp3) and
    // no id comes back from the earlier queue.
    qint64 nextId = 1;
    for (const auto& [extension, codec] : formats) {
        SCOPED_TRACE(extension.toStdString());
        // Split at an odd frame so no block or chunk boundary lines up with the hand-over.
        const QStringList halves = makeAudioFiles(
                dir.path(), {{u"first."_qs + extension, kTone + u",atrim=end_sample=44101"_qs, codec},
                             {u"second."_qs + extension, kTone + u",atrim=start_sample=44101,asetpts=PTS-STARTPTS"_qs, codec}});
        const QString& first = halves[0];
        const QString& second = halves[1];
        // The reference is the decode of the encoded files, not the source tone, because mp3 is
        // lossy and would never match the tone exactly.
        const QList<QList<float>> decoded = ffmpegDecodeAll(halves);
        const QList<float> reference = decoded[0] + decoded[1];
        QList<Track> finished;
        playback.onTrackFinished = [&finished](const Track& track) { finished.append(track); };
        const QList<Track> album{trackAt(nextId, first), trackAt(nextId + 1, second)};
        nextId += 2;
        playback.playAlbumTracks(album, 0, true);

        // Renders 4410 frames (0.1 s) beyond the end. For flac that is 44101 + 44099 = 88200
        // frames of tone, then a tail that must be silent.
        const QList<float> rendered = render(reference.size() / 2 + 4410);
        EXPECT_EQ(rendered.mid(0, reference.size()), reference);
        EXPECT_TRUE(isSilent(rendered.mid(reference.size())));
        EXPECT_EQ(idsOf(finished), idsOf(album));
        // At the end of the queue the index stays on the last entry instead of wrapping or
        // resetting.
        EXPECT_EQ(playback.currentQueueIndex(), 1);
        EXPECT_FALSE(playback.isPlaying());
    }
}

TEST_F(PlaybackEngineGapless, ANextSkipAndASeekLandOnExactFrames)
{
    const QString first = makeAudioFile(dir.path(), u"a.flac"_qs, kTone);
    // Half volume makes the second file differ from the first, so leftover samples of the first
    // track cannot pass for the second.
    const QString second = makeAudioFile(dir.path(), u"b.flac"_qs, kTone + u",volume=0.5"_qs);
    const QList<float> secondReference = ffmpegDecode(second);
    PlaybackEngine& playback = makeEngine();
    playback.playAlbumTracks({trackAt(1, first, 2), trackAt(2, second, 2)}, 0, true);
    render(4410);

    playback.advanceToNext();
    expectJoinedInto(render(4410), secondReference);

    playback.seek(1.25);
    // 1.25 s at 44100 Hz is frame 55125; times two channels, the expected sound starts at sample
    // 110250.
    expectJoinedInto(render(4410), secondReference.mid(2 * 55125));
}

TEST_F(PlaybackEngineGapless, AnUnreadableFileIsSkippedOrStopsPlaybackAtTheEnd)
{
    const QString good = makeAudioFile(dir.path(), u"good.flac"_qs, kTone);
    const QList<float> reference = ffmpegDecode(good);
    const QString garbage = garbageFile(u"garbage.flac"_qs);
    // The title "Track 2" comes from makeTrack, so this text depends on the bad file having id 2.
    const QString message = u"Couldn't play \"Track 2\". The file may be damaged or unreadable."_qs;
    PlaybackEngine& playback = makeEngine();
    recordFailures();

    // Mid-queue: the next entry plays on its own.
    playback.playAlbumTracks({trackAt(1, good), trackAt(2, garbage), trackAt(3, good)}, 1, true);
    const QList<float> rendered = render(4410);
    EXPECT_EQ(failures, (QList<Failure>{{2, message, true}}));
    EXPECT_EQ(playback.currentQueueIndex(), 2);
    EXPECT_TRUE(playback.isPlaying());
    EXPECT_FALSE(isSilent(rendered));
    const QList<InteractionEvent> failed = eventsNamed(u"playback.itemFailed"_qs);
    // Stops the test here if the count is wrong, because the next check indexes the list.
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].fields, (PlaybackEngine::InteractionFields{{u"trackId"_qs, u"2"_qs},
                                                                     {u"queueCount"_qs, u"3"_qs},
                                                                     {u"fileName"_qs, u"garbage.flac"_qs},
                                                                     {u"message"_qs, message},
                                                                     {u"parametricEQActive"_qs, u"false"_qs}}));

    // As the successor it decodes ahead and fails while the good track plays: that track plays
    // to its end, and the failure is handled once the bad file is reached, where playback stops.
    failures.clear();
    playback.playAlbumTracks({trackAt(1, good), trackAt(2, garbage)}, 0, true);
    // The new queue takes over from the old one's sound.
    expectJoinedInto(render(reference.size() / 2).mid(0, reference.size()), reference);
    // The previous render covered exactly the good track's length; these extra frames carry
    // playback over its end to the bad file.
    render(4410);
    EXPECT_EQ(failures, (QList<Failure>{{2, message, false}}));
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_EQ(playback.currentQueueIndex(), 1);
    EXPECT_EQ(playback.currentTrack()->id, 2);

    // The argument is a track id, and the answer depends on its place in the queue: 2 is last and
    // has no successor, 99 is not queued, and 1 is followed by index 1.
    EXPECT_FALSE(playback.playNextAfterFailure(2));
    EXPECT_FALSE(playback.playNextAfterFailure(99));
    EXPECT_TRUE(playback.playNextAfterFailure(1));
    EXPECT_EQ(playback.currentQueueIndex(), 1);
}

TEST_F(PlaybackEngineGapless, TheStartWatchdogSkipsOnlyAStalledLongItem)
{
    struct Case {
        const char* name;
        const char* source;
        bool pause;
        qint64 renderFrames;
        bool expectSkip;
    };
    // Every case queues tracks claiming 1 s, so the short case differs from the first only in the
    // real length of its file. 13230 frames are 0.3 s, just past the 0.25 s mark.
    const QList<Case> cases{
        {"ready, playing, never started", "sine=d=3", false, 0, true},
        {"paused", "sine=d=3", true, 0, false},
        {"started and past 0.25 s", "sine=d=3", false, 13230, false},
        {"too short to judge", "sine=d=0.8", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = makeAudioFile(dir.path(), u"w.flac"_qs, QString::fromLatin1(c.source));
        PlaybackEngine& playback = makeEngine();
        recordFailures();
        // The list belongs to the fixture and outlives each engine, so failures of the previous
        // case must be dropped.
        failures.clear();
        playback.playAlbumTracks({trackAt(1, path), trackAt(2, path)}, 0, true);
        if (c.pause)
            playback.pause();
        QueuePlayer& queuePlayer = PlaybackEngineTestAccess::player(playback);
        // Real decoding has to finish and the due tasks have to run before time moves on;
        // otherwise the item might not be ready when the check fires.
        waitForDecodingAhead(queuePlayer);
        scheduler.runDue();
        if (c.renderFrames)
            render(c.renderFrames);
        // Long enough for the first item's check but not for a second one: the successor does not
        // start either, yet exactly one failure is expected.
        scheduler.advance(2.1);
        EXPECT_EQ(failures.size(), c.expectSkip ? 1 : 0);
        EXPECT_EQ(playback.currentQueueIndex(), c.expectSkip ? 1 : 0);
    }
}

} // namespace

namespace {

TEST_F(PlaybackEngineGapless, WithoutAnOutputPlayWaitsPausedKeepsTheQueueAndPlaysWhenOneAppears)
{
    const QString path = makeAudioFile(dir.path(), u"long.flac"_qs, u"sine=d=3"_qs);
    PlaybackEngine& playback = makeEngine();
    recordFailures();
    QueuePlayer& queuePlayer = PlaybackEngineTestAccess::player(playback);
    // Set before playback is asked for, so the engine never gets a working output to start on.
    output.setUnavailableReason(u"No audio output device is available"_qs);
    playback.playAlbumTracks({trackAt(1, path, 3), trackAt(2, path, 3), trackAt(3, path, 3)}, 0, true);
    waitForDecodingAhead(queuePlayer);
    scheduler.advance(3); // past the start watchdog

    EXPECT_FALSE(playback.isPlaying()) << "never shows playing without sound";
    EXPECT_FALSE(queuePlayer.isPlayRequested());
    EXPECT_EQ(playback.playbackOutputProblem(), PlaybackEngine::noAudioOutputMessage.toString());
    EXPECT_TRUE(failures.isEmpty()) << "a missing output is not the file's fault";
    EXPECT_EQ(playback.queue().size(), 3);
    EXPECT_EQ(playback.currentQueueIndex(), 0);

    // Asking again asks afresh (the message comes back) and still waits.
    playback.togglePlayPause();
    // Asking again clears the old message at once; it returns only after scheduler time passes.
    EXPECT_TRUE(playback.playbackOutputProblem().isEmpty());
    scheduler.advance(3);
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_FALSE(playback.playbackOutputProblem().isEmpty());

    output.setUnavailableReason({});
    // No scheduler step is needed here: the output coming back starts the waiting playback by
    // itself.
    EXPECT_TRUE(playback.isPlaying());
    EXPECT_TRUE(playback.playbackOutputProblem().isEmpty());
    EXPECT_FALSE(isSilent(render(4410))) << "plays once the output is back";
    EXPECT_EQ(playback.currentQueueIndex(), 0);

    // The output going away mid-track waits too; a pause then gives up waiting.
    output.setUnavailableReason(u"The audio output device stopped taking sound"_qs);
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_FALSE(playback.playbackOutputProblem().isEmpty());
    playback.pause();
    EXPECT_TRUE(playback.playbackOutputProblem().isEmpty());
    // The pause cancelled the wait, so this time the returning output must not start playback.
    output.setUnavailableReason({});
    EXPECT_FALSE(playback.isPlaying());
    scheduler.advance(3);
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(PlaybackEngineGapless, OnlyTheLatestStartWatchdogActs)
{
    const QString path = makeAudioFile(dir.path(), u"long.flac"_qs, u"sine=d=3"_qs);
    PlaybackEngine& playback = makeEngine();
    recordFailures();
    playback.playAlbumTracks({trackAt(1, path, 3), trackAt(2, path, 3), trackAt(3, path, 3)}, 0, true);
    QueuePlayer& queuePlayer = PlaybackEngineTestAccess::player(playback);
    waitForDecodingAhead(queuePlayer);
    scheduler.runDue();
    // A quick skip before the first check fires: the second item's check replaces it.
    scheduler.advance(1.0);
    playback.advanceToNext();
    waitForDecodingAhead(queuePlayer);
    scheduler.runDue();
    // Now 2.1 s after the first start but 1.1 s after the skip. A surviving first check would have
    // fired by now, as nothing was rendered.
    scheduler.advance(1.1);
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_EQ(playback.currentQueueIndex(), 1);
    // Brings the second item to 2.1 s since its start, so its own check fires and moves the queue
    // to index 2.
    scheduler.advance(1.0);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].trackId, 2);
    EXPECT_TRUE(failures[0].skipped);
    EXPECT_EQ(playback.currentQueueIndex(), 2);
}

} // namespace

namespace {

TEST_F(PlaybackEngineGapless, ReconcilingFollowsWhatThePlayerReallyDoesExceptThatAPauseWins)
{
    const QString path = makeAudioFile(dir.path(), u"tone.flac"_qs, kTone);
    PlaybackEngine& playback = makeEngine();
    QueuePlayer& queuePlayer = PlaybackEngineTestAccess::player(playback);
    playback.playTrack(trackAt(1, path, 2));

    render(4410); // frames flow: nothing to reconcile
    // Drops what starting the track recorded, so rateChanges holds only what reconciling reports.
    clearRecords();
    playback.reconcileTransportStateWithPlayer();
    EXPECT_TRUE(playback.isPlaying());
    EXPECT_TRUE(rateChanges.isEmpty());

    playback.pause(); // the player runs again behind the engine's back
    queuePlayer.play();
    render(4410);
    ASSERT_GT(queuePlayer.rate(), 0.0f);
    clearRecords();
    playback.reconcileTransportStateWithPlayer();
    // The engine's pause wins: the player is stopped to match it, and no rate change is reported
    // because the engine's own state never changed.
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_FALSE(queuePlayer.isPlayRequested());
    EXPECT_TRUE(rateChanges.isEmpty());

    playback.play(); // the engine believes it plays, but no frame flows (nothing renders)
    render(0);
    queuePlayer.pause();
    render(441);
    clearRecords();
    playback.reconcileTransportStateWithPlayer();
    EXPECT_FALSE(playback.isPlaying());
    // Here the engine gives way to the player and reports the stop exactly once.
    EXPECT_EQ(rateChanges, QList<bool>{false});
    EXPECT_EQ(playback.progress(), std::make_pair(playback.currentTimeSeconds(), playback.durationSeconds()));
}

} // namespace
