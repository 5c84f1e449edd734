// Crossfade: the settings and the overlap that fits, when the engine starts one, and what the
// output hears on real files, on the direct path and through the equaliser (flat bands, so both
// render the same): a straight-line overlap handing over with no frame lost or repeated, gapless
// joins where no overlap fits, the fade-in after a skip, and what cancels an overlap.
#include "Playback/AudioFixtures.h"
#include "Playback/PlaybackEngineHarness.h"
#include "Playback/Engine/PlaybackCrossfadePreferences.h"
#include "Playback/Engine/PlaybackSoundCheck.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <limits>
#include <thread>

using namespace kavro;
using namespace kavro::test;

namespace {

constexpr int kRate = 44100;

TEST(PlaybackCrossfadePreferences, StoredLengthsSnapToTheNearestPresetAndATieGoesShorter)
{
    const QList<QPair<long long, int>> cases = {{-3, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 5},
                                                {6, 5},  {7, 8}, {8, 8}, {12, 8}, {20, 8}};
    for (const auto& [stored, snapped] : cases)
        EXPECT_EQ(PlaybackCrossfadePreferences::clampedCrossfadeSeconds(stored), snapped) << stored;
}

TEST(PlaybackCrossfadePreferences, SettingsOfAnotherTypeReadAsTheirDefaults)
{
    using namespace PlaybackCrossfadePreferences;
    InMemorySettingsStore settings;
    EXPECT_FALSE(PlaybackCrossfadeRuntime::isEnabled(settings));
    EXPECT_EQ(PlaybackCrossfadeRuntime::configuredSeconds(settings), 5);
    EXPECT_EQ(PlaybackCrossfadeRuntime::nextFadeInSeconds(settings), 0.25);

    settings.setInt(enabledKey, 1);
    settings.setDouble(secondsKey, 8.0);
    settings.setInt(nextFadeInSecondsKey, 1);
    EXPECT_FALSE(PlaybackCrossfadeRuntime::isEnabled(settings));
    EXPECT_EQ(PlaybackCrossfadeRuntime::configuredSeconds(settings), 5);
    EXPECT_EQ(PlaybackCrossfadeRuntime::nextFadeInSeconds(settings), 0.25);

    const QList<QPair<double, double>> fadeIns = {{0.05, 0.1}, {0.1, 0.1}, {0.5, 0.5}, {3, 1}, {-1, 0.1}};
    for (const auto& [stored, read] : fadeIns) {
        settings.setDouble(nextFadeInSecondsKey, stored);
        EXPECT_EQ(PlaybackCrossfadeRuntime::nextFadeInSeconds(settings), read) << stored;
    }
    settings.setBool(enabledKey, true);
    settings.setInt(secondsKey, 7);
    EXPECT_TRUE(PlaybackCrossfadeRuntime::isEnabled(settings));
    EXPECT_EQ(PlaybackCrossfadeRuntime::configuredSeconds(settings), 8);
}

TEST(PlaybackCrossfadePreferences, TheOverlapEndsAMomentBeforeTheTrackDoes)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double remaining;
        int configured;
        double overlap;
    };
    const QList<Case> cases = {
        {10, 5, 5}, {5.5, 5, 5}, {3.5, 5, 3.45}, {5.2, 4, 3}, {0.3, 8, 0.25}, {0.05, 5, 0}, {0.01, 5, 0},
        {-1, 5, 0}, {inf, 5, 0}, {std::nan(""), 5, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(PlaybackCrossfadePreferences::effectiveOverlapSeconds(c.remaining, c.configured), c.overlap)
            << c.remaining << " left, " << c.configured << " s set";
}

class PlaybackCrossfade : public EngineHarness {
protected:
    void SetUp() override
    {
        settings.setDouble(QStringLiteral("playbackVolume"), 1.0);
        settings.setBool(PlaybackCrossfadePreferences::enabledKey, true);
        // On the equaliser path it is switched on before the engine starts; not the first switch-on,
        // so the bands stay flat.
        settings.setBool(ParametricEQPreferences::featureAvailableKey, true);
        settings.setBool(ParametricEQPreferences::hasEverEnabledKey, true);
        settings.setBool(ParametricEQPreferences::enabledKey, throughEqualiser());
    }
    virtual bool throughEqualiser() const { return false; }
    // Plays the tracks from the entry on the path under test.
    void playOnPath(PlaybackEngine& playback, const QList<Track>& tracks, int startAt = 0)
    {
        playback.playAlbumTracks(tracks, startAt, true);
        ASSERT_EQ(playback.isParametricEQRoutingActive(), throughEqualiser());
    }

    Track trackAt(qint64 id, const QString& path, double durationSeconds)
    {
        Track track = makeTrack(id, durationSeconds);
        track.path = path;
        return track;
    }
    QueuePlayer& queuePlayer() { return PlaybackEngineTestAccess::player(*engine); }
    QueuePlayer& overlapPlayer() { return PlaybackEngineTestAccess::overlapPlayer(*engine); }
    ParametricEQAudioGraph& graph() { return PlaybackEngineTestAccess::graph(*engine); }
    // As waitForDecodingAhead, for the items the equaliser graph reads.
    void waitForGraphDecodingAhead()
    {
        float none[2] = {};
        waitUntilDecodedAhead([&] { graph().render(none, 0); }, [&] {
            return QList<QueuePlayer::ItemPtr>{graph().currentItem(), graph().nextItem(), graph().incomingCrossfadeItem()};
        });
    }
    // Whether the incoming song is playing on either path's second player.
    bool incomingPlaying() { return overlapPlayer().isPlayRequested() || graph().incomingCrossfadeItem(); }
    bool crossfading() const { return PlaybackEngineTestAccess::isCrossfading(*engine); }

    // As renderInSteps, with both players' decoders ahead before each 10 ms step. A main thread
    // that lags the sound card moves the scheduler less than the audio.
    QList<float> render(double seconds, double schedulerPace = 1.0)
    {
        constexpr int kStep = 441;
        const qint64 frames = std::llround(seconds * kRate);
        QList<float> out;
        for (qint64 done = 0; done < frames; done += kStep) {
            // The queue player is parked while the graph plays: it reads nothing of the item they share.
            if (!engine->isParametricEQRoutingActive())
                waitForDecodingAhead(queuePlayer());
            waitForDecodingAhead(overlapPlayer());
            waitForGraphDecodingAhead();
            out.append(output.render(int(std::min<qint64>(kStep, frames - done))));
            scheduler.advance(0.01 * schedulerPace);
        }
        return out;
    }
    void recordFinished()
    {
        engine->onTrackFinished = [this](const Track& track) { finished.append(track.id); };
    }
    // Ids of the tracks that became current, in order, without repeats in a row.
    QList<qint64> currentTracks() const
    {
        QList<qint64> ids;
        for (const std::optional<Track>& track : trackChanges)
            if (track && (ids.isEmpty() || ids.last() != track->id))
                ids.append(track->id);
        return ids;
    }

    QTemporaryDir dir;
    QList<qint64> finished;
};

// The same cases on the direct path (false) and through the equaliser (true).
class PlaybackCrossfadeOnBothPaths : public PlaybackCrossfade, public ::testing::WithParamInterface<bool> {
protected:
    bool throughEqualiser() const override { return GetParam(); }
};

// Where the incoming song's first frame lies in the render: the one offset at which the render's
// last half second is that song sample for sample (its right channel).
std::optional<qint64> incomingStart(const QList<float>& rendered, const QList<float>& incoming)
{
    const qint64 frames = rendered.size() / 2;
    const qint64 tail = frames - kRate / 2;
    const qint64 incomingFrames = incoming.size() / 2;
    for (qint64 offset = std::max<qint64>(0, tail + 8 - incomingFrames); offset < tail; ++offset)
        if (rendered[2 * tail + 1] == incoming[2 * (tail - offset) + 1]
            && rendered[2 * (tail + 7) + 1] == incoming[2 * (tail + 7 - offset) + 1])
            return offset;
    return std::nullopt;
}

// The longest run of frames silent on both channels.
qsizetype longestSilence(const QList<float>& rendered)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (qsizetype i = 0; i + 1 < rendered.size(); i += 2) {
        run = rendered[i] == 0 && rendered[i + 1] == 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

QString tone(int left, int right, double seconds)
{
    return QStringLiteral("aevalsrc=0.4*sin(2*PI*%1*t)|0.3*sin(2*PI*%2*t):s=44100:d=%3").arg(left).arg(right).arg(seconds);
}

TEST_F(PlaybackCrossfade, AnOverlapStartsOnlyInsideTheWindowBeforeTheEndOfATrackWithASuccessor)
{
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, tone(440, 660, 1), {}},
                                                          {u"b.flac"_qs, tone(550, 770, 30), {}},
                                                          {u"c.flac"_qs, tone(330, 880, 3), {}}});
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double current;
        double duration;
        std::optional<double> overlap; // none: no crossfade starts
        std::function<void(PlaybackEngine&)> before = {};
        int seconds = 5;
        int startAt = 0;
        int next = 1; // the file that follows
    };
    const QList<Case> cases = {
        {"an update on time", 194.76, 200, 5},
        {"an update early in the window waits for the overlap's moment", 194.5, 200, std::nullopt},
        {"just before the window", 194.3, 200, std::nullopt},
        {"a track shorter than three overlaps aims at a third of it", 2.1, 3.5, 3.5 / 3},
        {"the same a moment early", 2.0, 3.5, std::nullopt},
        {"a 3 s song next takes a third of its length", 198.76, 200, 1.0, {}, 5, 0, 2},
        {"0.3 s left", 199.7, 200, 0.25},
        {"under 0.2 s left", 199.81, 200, std::nullopt},
        {"7 s stored means 8", 191.76, 200, 8, {}, 7},
        {"crossfade off", 194.5, 200, std::nullopt,
         [this](PlaybackEngine&) { settings.setBool(PlaybackCrossfadePreferences::enabledKey, false); }},
        {"repeat one", 194.5, 200, std::nullopt, [](PlaybackEngine& p) { p.cycleRepeatMode(), p.cycleRepeatMode(); }},
        {"repeat all on the last entry", 194.5, 200, std::nullopt, [](PlaybackEngine& p) { p.cycleRepeatMode(); }, 5, 1},
        {"paused", 194.5, 200, std::nullopt, [](PlaybackEngine& p) { p.pause(); }},
        {"no duration", 194.5, nan, std::nullopt},
        {"zero duration", 0, 0, std::nullopt},
        {"no position", inf, 200, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.setBool(PlaybackCrossfadePreferences::enabledKey, true);
        settings.setInt(PlaybackCrossfadePreferences::secondsKey, c.seconds);
        settings.setString(PlaybackEngine::repeatModeKey.toString(), u"off"_qs);
        PlaybackEngine& playback = makeEngine();
        const double nextSeconds[] = {1, 30, 3};
        playback.playAlbumTracks({trackAt(1, files[0], 1), trackAt(2, files[c.next], nextSeconds[c.next])}, c.startAt,
                                 true);
        if (c.before)
            c.before(playback);
        PlaybackEngineTestAccess::evaluateNaturalEndCrossfade(playback, c.current, c.duration);
        ASSERT_EQ(crossfading(), c.overlap.has_value());
        if (c.overlap) {
            EXPECT_NEAR(PlaybackEngineTestAccess::crossfadeOverlapSeconds(playback), *c.overlap, 1e-9);
            EXPECT_EQ(overlapPlayer().items().size(), 1);
            EXPECT_TRUE(overlapPlayer().isPlayRequested());
            // Armed once per track: a second update starts nothing new.
            const QueuePlayer::ItemPtr incoming = overlapPlayer().currentItem();
            PlaybackEngineTestAccess::evaluateNaturalEndCrossfade(playback, c.current + 0.5, c.duration);
            EXPECT_EQ(overlapPlayer().currentItem(), incoming);
        } else {
            EXPECT_TRUE(overlapPlayer().items().isEmpty());
        }
    }
}

TEST_P(PlaybackCrossfadeOnBothPaths, AFiveSecondOverlapIsAStraightLineAndTheIncomingSongLosesOrRepeatsNoFrame)
{
    // Outgoing: silent left, a steady 0.5 right. Incoming: a steady 0.5 left (its level, read
    // directly) and a chirp right (no two stretches alike, so any lost or repeated frame shows).
    const QStringList files = makeAudioFiles(
        dir.path(), {{u"out.flac"_qs, u"aevalsrc=0|0.5:s=44100:d=16"_qs, {}},
                     {u"in.flac"_qs, u"aevalsrc=0.5|0.45*sin(2*PI*(150+200*t)*t):s=44100:d=16"_qs, {}}});
    const QList<float> incoming = ffmpegDecode(files[1]);
    PlaybackEngine& playback = makeEngine();
    recordFinished();
    playOnPath(playback, {trackAt(1, files[0], 16), trackAt(2, files[1], 16)}, 0);
    QList<float> rendered = render(11.0);
    ASSERT_TRUE(crossfading());
    EXPECT_EQ(graph().isCrossfadeActive(), GetParam()) << "the equaliser path crossfades inside its graph";
    rendered += render(6.0);

    ASSERT_EQ(playback.currentQueueIndex(), 1);
    EXPECT_EQ(finished, QList<qint64>{1});
    EXPECT_FALSE(crossfading());
    EXPECT_TRUE(overlapPlayer().items().isEmpty()) << "the overlap player let go of the incoming item";
    EXPECT_FALSE(graph().incomingCrossfadeItem()) << "the graph's second node let go of it";
    EXPECT_EQ(playback.isParametricEQRoutingActive(), GetParam());
    const qint64 frames = rendered.size() / 2;
    const auto left = [&](qint64 frame) { return rendered[2 * frame]; };
    const auto right = [&](qint64 frame) { return rendered[2 * frame + 1]; };

    const std::optional<qint64> start = incomingStart(rendered, incoming);
    ASSERT_TRUE(start);
    const qint64 overlapFrames = 5 * kRate;
    // Every frame from a little after the overlap on is the incoming song's own, at full level.
    for (qint64 frame = *start + overlapFrames + kRate / 10; frame < frames; ++frame) {
        ASSERT_EQ(left(frame), 0.5f) << frame;
        ASSERT_EQ(right(frame), incoming[2 * (frame - *start) + 1]) << frame;
    }
    // During the overlap the incoming level follows the straight line within one of its 150 steps
    // (and the 10 ms a render block lags), and the two levels add up to full scale.
    const double step = 1.0 / 150;
    const double blockLag = 2 * 441.0 / overlapFrames;
    double worst = 0;
    for (qint64 frame = *start; frame < *start + overlapFrames; ++frame) {
        const double in = left(frame) / 0.5;
        const double line = double(frame - *start) / overlapFrames;
        worst = std::max(worst, std::abs(in - line));
        const double out = (right(frame) - incoming[2 * (frame - *start) + 1] * in) / 0.5;
        ASSERT_NEAR(in + out, 1.0, 1e-3) << frame;
    }
    EXPECT_LE(worst, step + blockLag);
    // The incoming track goes on where the overlap brought it, not from its start.
    EXPECT_GT(playback.currentTimeSeconds(), 5.0);
}

TEST_P(PlaybackCrossfadeOnBothPaths, SongsShorterThanTheCrossfadeAreEachHeardWholeAndAtFullLevel)
{
    // Steady levels, the songs on alternate channels: each channel reads one song's level at a
    // time. 6 s, 2 s, 3 s with 5 s set: every overlap is a third of the shorter song beside it.
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, u"aevalsrc=0.5|0:s=44100:d=6"_qs, {}},
                                                          {u"b.flac"_qs, u"aevalsrc=0|0.5:s=44100:d=2"_qs, {}},
                                                          {u"c.flac"_qs, u"aevalsrc=0.5|0:s=44100:d=3"_qs, {}}});
    PlaybackEngine& playback = makeEngine();
    recordFinished();
    playOnPath(playback, {trackAt(1, files[0], 6), trackAt(2, files[1], 2), trackAt(3, files[2], 3)}, 0);
    const QList<float> rendered = render(11.0);
    EXPECT_EQ(currentTracks(), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(finished, (QList<qint64>{1, 2, 3}));
    const qint64 frames = rendered.size() / 2;
    const auto at = [&](qint64 frame, int channel) { return rendered[2 * frame + channel]; };

    // Stretches of each channel: where the song there stands at full level, and where it is heard.
    struct Span {
        qint64 first = -1, last = -1;
    };
    const auto spans = [&](int channel, auto&& holds, qint64 from, qint64 to) {
        QList<Span> found;
        for (qint64 frame = from; frame < to; ++frame) {
            if (!holds(at(frame, channel)))
                continue;
            if (found.isEmpty() || found.last().last != frame - 1)
                found.append({frame, frame});
            found.last().last = frame;
        }
        return found;
    };
    const auto full = [](float level) { return level == 0.5f; };
    const auto heard = [](float level) { return level > 0.0f; };
    const QList<Span> middleHeard = spans(1, heard, 0, frames);
    ASSERT_EQ(middleHeard.size(), 1) << "the 2 s song comes in once";
    const Span middle = middleHeard.first();
    // The 2 s song sounds for most of its length (its tail under the next overlap's lead is
    // silent), fading in over 2/3 s, and at full level in between: never cut by its own end.
    EXPECT_GT(middle.last - middle.first, std::llround(1.6 * kRate));
    const QList<Span> middleFull = spans(1, full, 0, frames);
    ASSERT_EQ(middleFull.size(), 1);
    EXPECT_GT(middleFull.first().last - middleFull.first().first, std::llround(0.3 * kRate));
    EXPECT_NEAR(double(middleFull.first().first - middle.first) / kRate, 2.0 / 3, 0.05);
    // The 6 s song plays at full level until that overlap and falls along it to silence, never
    // dropping at once; the 3 s song then rises the same way and ends the album at full level.
    for (qint64 frame = 0; frame < middle.first; ++frame)
        ASSERT_EQ(at(frame, 0), 0.5f) << frame;
    EXPECT_GT(middle.first, std::llround(5.0 * kRate)) << "the 6 s song heard whole at full level until near its end";
    for (qint64 frame = middle.first; frame <= middle.last; ++frame) {
        ASSERT_LE(std::abs(at(frame, 0) + at(frame, 1) - 0.5f), 0.02f) << "the two levels add up, at " << frame;
        if (frame > middle.first)
            ASSERT_LT(std::abs(at(frame, 0) - at(frame - 1, 0)), 0.01f) << "no step at " << frame;
    }
    const QList<Span> lastFull = spans(0, full, middle.last, frames);
    ASSERT_FALSE(lastFull.isEmpty());
    EXPECT_GT(lastFull.last().last - lastFull.last().first, std::llround(1.5 * kRate))
        << "the 3 s song plays out at full level";
}

TEST_F(PlaybackCrossfade, AfterAnEqualiserRoundTripTheHandOverKeepsEveryFrame)
{
    // Steady levels on the left (0.5 out, 0.5 in), so the overlap sums to a steady 0.5 and any hole
    // reads as a frame below it. The equaliser on and off once moves the sound to the graph and back.
    const QStringList files = makeAudioFiles(dir.path(), {{u"out.flac"_qs, u"aevalsrc=0.5|0:s=44100:d=4"_qs, {}},
                                                          {u"in.flac"_qs, u"aevalsrc=0.5|0:s=44100:d=4"_qs, {}}});
    settings.setInt(PlaybackCrossfadePreferences::secondsKey, 3);
    PlaybackEngine& playback = makeEngine();
    playOnPath(playback, {trackAt(1, files[0], 4), trackAt(2, files[1], 4)}, 0);
    render(0.1);
    for (const bool on : {true, false}) {
        playback.parametricEQ().setEnabled(on);
        playback.refreshParametricEQRouting();
        ASSERT_EQ(playback.isParametricEQRoutingActive(), on);
        render(0.1);
    }
    const QList<float> rendered = render(5.0);
    ASSERT_EQ(playback.currentQueueIndex(), 1);
    ASSERT_FALSE(crossfading());
    for (qsizetype i = 0; i < rendered.size() - 2 * kRate; i += 2)
        ASSERT_NEAR(rendered[i], 0.5f, 0.01f) << "frame " << i / 2 << " of the overlap and the hand-over";
}

TEST_P(PlaybackCrossfadeOnBothPaths, AVolumeChangeDuringAnOverlapIsHeardAtOnceAndTheOverlapGoesOnAtIt)
{
    // The outgoing track a steady 0.5 on the right, the incoming one on the left: each level reads
    // directly. Muted before the overlap begins, so it starts silent; then unmuted, turned down
    // and muted again inside it.
    const QStringList files = makeAudioFiles(dir.path(), {{u"out.flac"_qs, u"aevalsrc=0|0.5:s=44100:d=10"_qs, {}},
                                                          {u"in.flac"_qs, u"aevalsrc=0.5|0:s=44100:d=10"_qs, {}}});
    settings.setInt(PlaybackCrossfadePreferences::secondsKey, 3);
    PlaybackEngine& playback = makeEngine();
    playOnPath(playback, {trackAt(1, files[0], 10), trackAt(2, files[1], 10)}, 0);
    render(6.1);
    playback.setVolume(0);
    QList<float> rendered = render(0.9);
    ASSERT_TRUE(crossfading());
    for (qsizetype i = 2 * 441; i < rendered.size(); ++i)
        ASSERT_EQ(rendered[i], 0.0f) << "muted, at frame " << i / 2;
    // Each change is heard after the block that glides to it: both songs together at the new
    // volume, the incoming one's share still rising.
    double lastShare = 0;
    for (const float volume : {1.0f, 0.5f, 0.0f, 1.0f}) {
        SCOPED_TRACE(volume);
        playback.setVolume(volume);
        const QList<float> since = render(0.3);
        rendered += since;
        for (qsizetype i = 2 * 2 * 441; i < since.size(); i += 2)
            ASSERT_NEAR((since[i] + since[i + 1]) / 0.5f, volume, 0.01f) << "frame " << i / 2;
        if (volume > 0) {
            const double share = since[since.size() - 2] / 0.5 / volume;
            EXPECT_GT(share, lastShare + 0.05) << "the overlap went on";
            lastShare = share;
        }
    }
    EXPECT_LE(largestStep(rendered, 0), 0.004f) << "the incoming level moved at once";
    EXPECT_LE(largestStep(rendered, 1), 0.004f) << "the outgoing level moved at once";
    playback.setVolume(0.5f);
    while (crossfading() && rendered.size() < 2 * 4 * kRate)
        rendered += render(0.01);
    ASSERT_FALSE(crossfading());
    EXPECT_EQ(playback.currentQueueIndex(), 1);
    const QList<float> after = render(0.2);
    for (qsizetype i = 0; i < after.size(); i += 2)
        ASSERT_EQ(after[i], 0.25f) << "after the hand-over, frame " << i / 2;
}

TEST_P(PlaybackCrossfadeOnBothPaths, AnOverlapBegunRightAfterAnUnmuteStartsFromTheLevelAskedFor)
{
    // The unmute and the time update that begins the overlap come before the next render block.
    const QStringList files = makeAudioFiles(dir.path(), {{u"out.flac"_qs, u"aevalsrc=0|0.5:s=44100:d=10"_qs, {}},
                                                          {u"in.flac"_qs, u"aevalsrc=0.5|0:s=44100:d=10"_qs, {}}});
    settings.setInt(PlaybackCrossfadePreferences::secondsKey, 3);
    PlaybackEngine& playback = makeEngine();
    playOnPath(playback, {trackAt(1, files[0], 10), trackAt(2, files[1], 10)}, 0);
    render(6.2);
    playback.setVolume(0);
    render(0.3);
    ASSERT_FALSE(crossfading());
    playback.setVolume(1);
    PlaybackEngineTestAccess::evaluateNaturalEndCrossfade(playback, 6.75, 10.0);
    ASSERT_TRUE(crossfading());
    const QList<float> rendered = render(0.3);
    for (qsizetype i = 2 * 2 * 441; i < rendered.size(); i += 2)
        ASSERT_NEAR((rendered[i] + rendered[i + 1]) / 0.5f, 1.0f, 0.01f) << "frame " << i / 2;
    EXPECT_GT(rendered.last(), 0.4f) << "the outgoing song stayed muted";
    EXPECT_LE(largestStep(rendered, 1), 0.004f);
}

TEST_P(PlaybackCrossfadeOnBothPaths, AVolumeChangeDuringASkipsFadeInIsHeardAtOnce)
{
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, u"aevalsrc=0.5|0.5:s=44100:d=3"_qs, {}},
                                                          {u"b.flac"_qs, u"aevalsrc=0.5|0.5:s=44100:d=3"_qs, {}}});
    settings.setDouble(PlaybackCrossfadePreferences::nextFadeInSecondsKey, 1.0);
    struct Change {
        double at; // seconds after the skip
        float volume;
    };
    struct Case {
        const char* name;
        bool mutedBefore;
        QList<Change> changes;
    };
    const QList<Case> cases = {
        {"muted before the skip, unmuted during the fade-in", true, {{0.4, 1.0f}}},
        {"muted during the fade-in, then unmuted", false, {{0.3, 0.0f}, {0.6, 1.0f}}},
        {"turned down during the fade-in", false, {{0.5, 0.5f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackEngine& playback = makeEngine();
        playback.setVolume(1);
        playOnPath(playback, {trackAt(1, files[0], 3), trackAt(2, files[1], 3)}, 0);
        QList<float> rendered = render(0.3);
        if (c.mutedBefore)
            playback.setVolume(0);
        rendered += render(0.05);
        playback.advanceToNext();
        float volume = c.mutedBefore ? 0 : 1;
        double now = 0;
        for (const Change& change : c.changes) {
            rendered += render(change.at - now);
            playback.setVolume(change.volume);
            volume = change.volume;
            // After one block the level stands where the fade has got to, at the new volume.
            rendered += render(0.03);
            now = change.at + 0.03;
            EXPECT_NEAR(rendered.last(), volume * 0.5 * now, 0.03) << "at " << now << " s";
        }
        rendered += render(1.1 - now);
        EXPECT_EQ(rendered.last(), 0.5f * volume) << "the fade-in ends at the volume";
        EXPECT_LE(largestStep(rendered, 0), 0.004f) << "the level moved at once";
    }
}

// Without a crossfade, a volume change in the blocks around a gapless join glides across it: the
// next song goes on from the level the last one's frames had, wherever the join falls in a block.
TEST_P(PlaybackCrossfadeOnBothPaths, AVolumeChangeAtAGaplessJoinGlidesAcrossIt)
{
    settings.setBool(PlaybackCrossfadePreferences::enabledKey, false);
    // 2 s each: the join falls on the edge of a 10 ms block; 2.005 s: in its middle.
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, u"aevalsrc=0.5|0.5:s=44100:d=2"_qs, {}},
                                                          {u"b.flac"_qs, u"aevalsrc=0.5|0.5:s=44100:d=2"_qs, {}},
                                                          {u"c.flac"_qs, u"aevalsrc=0.5|0.5:s=44100:d=2.005"_qs, {}}});
    for (const int first : {0, 2}) {
        for (int block = -3; block <= 2; ++block) {
            SCOPED_TRACE(QStringLiteral("%1, the volume %2 blocks from the join")
                             .arg(first ? u"the join inside a block"_qs : u"the join on a block's edge"_qs)
                             .arg(block)
                             .toStdString());
            PlaybackEngine& playback = makeEngine();
            playback.setVolume(1);
            playOnPath(playback, {trackAt(1, files[first], 2), trackAt(2, files[1], 2)}, 0);
            const double length = first ? 2.005 : 2.0;
            QList<float> rendered = render(std::floor((length - 0.1) * 100) / 100);
            rendered += render(0.1 + 0.01 * block);
            playback.setVolume(0.3f);
            rendered += render(0.05);
            playback.setVolume(0.8f);
            rendered += render(0.2);
            ASSERT_EQ(playback.currentQueueIndex(), 1);
            EXPECT_LE(largestStep(rendered, 0), 0.004f) << "the level moved at once";
            EXPECT_FLOAT_EQ(rendered.last(), 0.4f);
        }
    }
}

// Without a crossfade, a mute before a gapless join and the volume back around it: the next song
// rises from silence, wherever the join falls. A song of whole decoding chunks ends on a chunk
// that holds no frames, which the block after the last frame takes: that block started the next
// song at the volume asked for.
TEST_P(PlaybackCrossfadeOnBothPaths, AMuteAroundAGaplessJoinRisesIntoTheNextSong)
{
    settings.setBool(PlaybackCrossfadePreferences::enabledKey, false);
    constexpr qint64 wholeChunks = 88 * PcmChunkRing::kChunkFrames;
    const QStringList files = makeAudioFiles(
        dir.path(), {{u"a.flac"_qs, QStringLiteral("aevalsrc=0.5|0.5:s=44100:d=3,atrim=end_sample=%1").arg(wholeChunks), {}},
                     {u"b.flac"_qs, u"aevalsrc=0.5|0.5:s=44100:d=2"_qs, {}},
                     {u"c.flac"_qs, u"aevalsrc=0.5|0.5:s=44100:d=2.005"_qs, {}}});
    // The join on a block's edge for the whole chunks, inside a block for the other.
    const QList<QPair<int, qint64>> firsts = {{0, wholeChunks}, {2, 88421}};
    for (const auto& [first, length] : firsts) {
        const qint64 shift = first ? 220 : 0;
        for (int block = -3; block <= 2; ++block) {
            SCOPED_TRACE(QStringLiteral("%1 frames, the volume back %2 blocks from the join").arg(length).arg(block).toStdString());
            PlaybackEngine& playback = makeEngine();
            playback.setVolume(1);
            playOnPath(playback, {trackAt(1, files[first], double(length) / kRate), trackAt(2, files[1], 2)}, 0);
            QList<float> rendered = render(double(length - 4410 - 441 * 8 + shift) / kRate);
            playback.setVolume(0);
            rendered += render(double(4410 + 441 * (8 + block) - shift) / kRate);
            playback.setVolume(1);
            rendered += render(0.2);
            ASSERT_EQ(playback.currentQueueIndex(), 1);
            EXPECT_LE(largestStep(rendered, 0), 0.004f) << "the level moved at once";
            EXPECT_FLOAT_EQ(rendered.last(), 0.5f);
        }
    }
}

// A mute, then the equaliser switched (on or off) a moment later, then the volume back, around a
// gapless join: the level falls and rises again with no step, whether the switch lands before or
// after the join, before or after the mute was rendered. Before, the graph taking over at volume 0
// cut a song still heard at full to silence in one frame.
TEST_P(PlaybackCrossfadeOnBothPaths, AMuteThenASwitchOfPathNearAGaplessJoinFallsAndRisesWithoutAStep)
{
    settings.setBool(PlaybackCrossfadePreferences::enabledKey, false);
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, u"aevalsrc=0.5|0.5:s=44100:d=2"_qs, {}},
                                                          {u"b.flac"_qs, u"aevalsrc=0.5|0.5:s=44100:d=2"_qs, {}}});
    const QList<Track> album = {trackAt(1, files[0], 2), trackAt(2, files[1], 2)};
    // Blocks of 10 ms from the join to the mute, from the mute to the switch, from the switch to
    // the volume back (0: in the same block); late: the window lags the sound card by 0.1 s there,
    // so it still lists the song that ended.
    struct Case {
        int join, switchAfter, backAfter;
        bool late;
    };
    const QList<Case> cases = {{-20, 0, 1, false}, {-3, 1, 1, false}, {-1, 0, 2, false}, {0, 0, 1, false},
                               {1, 0, 0, false},   {1, 1, 1, false},  {2, 0, 2, false},  {3, 2, 1, false},
                               {4, 0, 1, false},   {5, 3, 3, false},  {20, 0, 1, false}, {20, 1, 0, false},
                               {1, 0, 1, true},    {2, 1, 1, true},   {4, 0, 2, true},   {6, 2, 0, true}};
    for (const auto& [join, switchAfter, backAfter, late] : cases) {
        SCOPED_TRACE(QStringLiteral("mute %1 blocks from the join, switch %2 later, volume back %3 later%4")
                         .arg(join).arg(switchAfter).arg(backAfter).arg(late ? u", the window late"_qs : QString())
                         .toStdString());
        PlaybackEngine& playback = makeEngine();
        playback.setVolume(1);
        playOnPath(playback, album, 0);
        QList<float> rendered = render(1.5);
        const double lag = late ? 0.1 : 0.0;
        rendered += render(0.5 + 0.01 * join - lag);
        rendered += render(lag, 0.0);
        playback.setVolume(0);
        rendered += render(0.01 * switchAfter, late ? 0.0 : 1.0);
        playback.parametricEQ().setEnabled(!throughEqualiser());
        playback.refreshParametricEQRouting();
        rendered += render(0.01 * backAfter);
        playback.setVolume(1);
        rendered += render(0.3);
        EXPECT_EQ(playback.currentQueueIndex(), 1);
        EXPECT_NE(playback.isParametricEQRoutingActive(), throughEqualiser());
        EXPECT_LE(largestStep(rendered, 0), 0.004f) << "the level moved at once";
        EXPECT_FLOAT_EQ(rendered.last(), 0.5f);
        settings.setBool(ParametricEQPreferences::enabledKey, GetParam());
    }
}

// The sound card renders on while the window switches the path at a gapless join: the song goes
// on into the next on the path heard until the other takes over from the frame reached, so every
// frame of the three songs sounds once, in order, and each song's end is reported once. Each row:
// frames before the join where the switch begins (below 0: after it), blocks of 10 ms the card
// renders meanwhile.
TEST_F(PlaybackCrossfade, TheEqualiserSwitchedAsTheSoundCardCrossesAGaplessJoinPlaysEveryFrameOnce)
{
    settings.setBool(PlaybackCrossfadePreferences::enabledKey, false);
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, tone(440, 660, 1), {}},
                                                          {u"b.flac"_qs, tone(550, 770, 1), {}},
                                                          {u"c.flac"_qs, tone(330, 880, 1), {}}});
    const QList<QList<float>> decoded = ffmpegDecodeAll(files);
    const QList<float> expected = decoded[0] + decoded[1] + decoded[2];
    const qint64 join = decoded[0].size() / 2;
    const QList<Track> album = {trackAt(1, files[0], 1), trackAt(2, files[1], 1), trackAt(3, files[2], 1)};
    const QList<qint64> all = {1, 2, 3};
    for (const bool on : {true, false})
        for (const int before : {1323, 441, 2, 0, -441})
            for (const int during : {0, 1, 2, 4}) {
                SCOPED_TRACE(QStringLiteral("EQ %1 %2 frames before the join, %3 blocks rendered during the switch")
                                 .arg(on ? u"on"_qs : u"off"_qs).arg(before).arg(during).toStdString());
                settings.setBool(ParametricEQPreferences::enabledKey, !on);
                finished.clear();
                trackChanges.clear();
                PlaybackEngine& playback = makeEngine();
                recordFinished();
                playback.setVolume(1);
                playback.playAlbumTracks(album, 0, true);
                QList<float> rendered = render(double(join - before) / kRate);
                const QMetaObject::Connection meanwhile =
                    QObject::connect(&playback, &PlaybackEngine::parametricEQRoutingActiveChanged, [&, during = during] {
                        for (int block = 0; block < during; ++block)
                            rendered += output.render(441);
                    });
                playback.parametricEQ().setEnabled(on);
                playback.refreshParametricEQRouting();
                QObject::disconnect(meanwhile);
                EXPECT_EQ(playback.isParametricEQRoutingActive(), on);
                rendered += render(double(expected.size() / 2 + 4410 - rendered.size() / 2) / kRate);
                qsizetype wrong = 0;
                for (qsizetype i = 0; i < rendered.size(); ++i)
                    if (std::abs(rendered[i] - (i < expected.size() ? expected[i] : 0.0f)) > 2e-4f && wrong++ == 0)
                        ADD_FAILURE() << "the sound differs from frame " << i / 2 << " on";
                EXPECT_EQ(wrong, 0) << "samples wrong";
                EXPECT_EQ(finished, all);
                EXPECT_EQ(currentTracks(), all);
                EXPECT_FALSE(playback.isPlaying());
            }
}

// The same inside an overlap, which goes on through the switch: neither song's level steps, and the
// incoming one ends at full.
TEST_P(PlaybackCrossfadeOnBothPaths, AMuteThenASwitchOfPathInAnOverlapMovesNoLevelAtOnce)
{
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, u"aevalsrc=0.5|0:s=44100:d=10"_qs, {}},
                                                          {u"b.flac"_qs, u"aevalsrc=0|0.5:s=44100:d=10"_qs, {}}});
    settings.setInt(PlaybackCrossfadePreferences::secondsKey, 3);
    const QList<Track> album = {trackAt(1, files[0], 10), trackAt(2, files[1], 10)};
    // Blocks of 10 ms from the mute to the switch, and from the switch to the volume back.
    const QList<std::array<int, 2>> cases = {{0, 0}, {0, 1}, {0, 3}, {1, 0}, {1, 1}, {2, 2}};
    for (const auto& [switchAfter, backAfter] : cases) {
        SCOPED_TRACE(QStringLiteral("switch %1 blocks after the mute, volume back %2 later").arg(switchAfter).arg(backAfter).toStdString());
        PlaybackEngine& playback = makeEngine();
        playback.setVolume(1);
        playOnPath(playback, album, 0);
        playback.seek(6.5);
        QList<float> rendered = render(1.2);
        ASSERT_TRUE(crossfading());
        playback.setVolume(0);
        rendered += render(0.01 * switchAfter);
        playback.parametricEQ().setEnabled(!throughEqualiser());
        playback.refreshParametricEQRouting();
        rendered += render(0.01 * backAfter);
        playback.setVolume(1);
        rendered += render(2.5);
        EXPECT_NE(playback.isParametricEQRoutingActive(), throughEqualiser());
        EXPECT_LE(largestStep(rendered, 0), 0.004f) << "the outgoing level moved at once";
        EXPECT_LE(largestStep(rendered, 1), 0.004f) << "the incoming level moved at once";
        EXPECT_FLOAT_EQ(rendered[rendered.size() - 2], 0.0f);
        EXPECT_FLOAT_EQ(rendered.last(), 0.5f);
        settings.setBool(ParametricEQPreferences::enabledKey, GetParam());
    }
}

// The equaliser switched and switched back moments apart early in an overlap: both songs go on
// along their lines through both switches, the outgoing one still falling where it would have
// half a second on, and the incoming one ends at full.
TEST_P(PlaybackCrossfadeOnBothPaths, TwoSwitchesOfPathEarlyInAnOverlapLeaveBothSongsOnTheirLines)
{
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, u"aevalsrc=0.5|0:s=44100:d=10"_qs, {}},
                                                          {u"b.flac"_qs, u"aevalsrc=0|0.5:s=44100:d=10"_qs, {}}});
    settings.setInt(PlaybackCrossfadePreferences::secondsKey, 3);
    const QList<Track> album = {trackAt(1, files[0], 10), trackAt(2, files[1], 10)};
    // Blocks of 10 ms into the overlap before the first switch, and between the two (0: in the
    // same turn of the window); late: the window's clock stands still between them.
    struct Case {
        int into, between;
        bool late;
    };
    const QList<Case> cases = {{0, 0, false},  {3, 0, false}, {10, 0, false}, {50, 0, false}, {1, 1, false},
                               {10, 1, false}, {20, 3, false}, {0, 1, true},  {10, 1, true},  {10, 3, true}};
    for (const auto& [into, between, late] : cases) {
        SCOPED_TRACE(QStringLiteral("first switch %1 blocks into the overlap, second %2 later%3")
                         .arg(into).arg(between).arg(late ? u", the window late"_qs : QString()).toStdString());
        PlaybackEngine& playback = makeEngine();
        playback.setVolume(1);
        playOnPath(playback, album, 0);
        playback.seek(6.5);
        QList<float> rendered;
        for (int block = 0; block < 100 && !crossfading(); ++block)
            rendered += render(0.01);
        ASSERT_TRUE(crossfading());
        rendered += render(0.01 * into);
        playback.parametricEQ().setEnabled(!throughEqualiser());
        playback.refreshParametricEQRouting();
        rendered += render(0.01 * between, late ? 0.0 : 1.0);
        playback.parametricEQ().setEnabled(throughEqualiser());
        playback.refreshParametricEQRouting();
        const float outgoing = rendered[rendered.size() - 2];
        rendered += render(0.5);
        // Half a second of a 3 s line from full takes a sixth of full off.
        EXPECT_NEAR(rendered[rendered.size() - 2], outgoing - 0.5f / 6, 0.03f) << "the outgoing song left its line";
        rendered += render(2.5);
        EXPECT_EQ(playback.isParametricEQRoutingActive(), throughEqualiser());
        EXPECT_LE(largestStep(rendered, 0), 0.004f) << "the outgoing level moved at once";
        EXPECT_LE(largestStep(rendered, 1), 0.004f) << "the incoming level moved at once";
        EXPECT_FLOAT_EQ(rendered[rendered.size() - 2], 0.0f);
        EXPECT_FLOAT_EQ(rendered.last(), 0.5f);
    }
}

// The equaliser switched, then Next moments later, in an overlap: the outgoing song falls away and
// the incoming one goes on to full, with no step and no silence between.
TEST_P(PlaybackCrossfadeOnBothPaths, ASwitchOfPathThenNextInAnOverlapFallsIntoTheNextSong)
{
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, u"aevalsrc=0.5|0:s=44100:d=10"_qs, {}},
                                                          {u"b.flac"_qs, u"aevalsrc=0|0.5:s=44100:d=10"_qs, {}}});
    settings.setInt(PlaybackCrossfadePreferences::secondsKey, 3);
    const QList<Track> album = {trackAt(1, files[0], 10), trackAt(2, files[1], 10)};
    // Blocks of 10 ms into the overlap before the switch, and from the switch to Next.
    const QList<std::array<int, 2>> cases = {{0, 0}, {1, 1}, {5, 0}, {10, 1}, {10, 2}, {10, 3}, {50, 1}, {150, 2}};
    for (const auto& [into, between] : cases) {
        SCOPED_TRACE(QStringLiteral("switch %1 blocks into the overlap, Next %2 later").arg(into).arg(between).toStdString());
        PlaybackEngine& playback = makeEngine();
        playback.setVolume(1);
        playOnPath(playback, album, 0);
        playback.seek(6.5);
        QList<float> rendered;
        for (int block = 0; block < 100 && !crossfading(); ++block)
            rendered += render(0.01);
        ASSERT_TRUE(crossfading());
        rendered += render(0.01 * into);
        playback.parametricEQ().setEnabled(!throughEqualiser());
        playback.refreshParametricEQRouting();
        rendered += render(0.01 * between);
        playback.advanceToNext();
        rendered += render(1.5);
        EXPECT_EQ(playback.currentQueueIndex(), 1);
        EXPECT_LE(longestSilence(rendered), 0) << "the sound fell silent";
        EXPECT_LE(largestStep(rendered, 0), 0.004f) << "the outgoing level moved at once";
        EXPECT_LE(largestStep(rendered, 1), 0.004f) << "the incoming level moved at once";
        EXPECT_FLOAT_EQ(rendered[rendered.size() - 2], 0.0f);
        EXPECT_FLOAT_EQ(rendered.last(), 0.5f);
        settings.setBool(ParametricEQPreferences::enabledKey, GetParam());
    }
}

// A setting changed during a skip's fade-in that follows a seek: the sound ends at the level the
// setting gives, with no step on the way.
TEST_P(PlaybackCrossfadeOnBothPaths, ASettingChangedDuringAFadeInAfterASeekEndsAtItsLevel)
{
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, u"aevalsrc=0.5|0.5:s=44100:d=4"_qs, {}},
                                                          {u"b.flac"_qs, u"aevalsrc=0.5|0.5:s=44100:d=3"_qs, {}}});
    settings.setDouble(PlaybackCrossfadePreferences::nextFadeInSecondsKey, 1.0);
    devices.devices = {{"sink-a", u"Speakers A"_qs, 2, true}, {"sink-b", u"Speakers B"_qs, 2, false}};
    constexpr float kLoud = 0.5011872f; // the gain sound check gives a track at -10 LUFS
    struct Case {
        const char* name;
        std::function<void(PlaybackEngine&)> change;
        float level;   // of the full scale, once the fade-in is over
        float atOnce;  // a block after the change, 0.43 s into the fade-in
    };
    const QList<Case> cases = {
        {"the output moved to another device",
         [](PlaybackEngine& p) { p.setPlaybackOutputDeviceUniqueID(u"sink-b"_qs); }, 1.0f, 0.43f},
        {"sound check switched on",
         [this](PlaybackEngine& p) {
             settings.setBool(PlaybackSoundCheckPreferences::enabledKey, true);
             p.refreshSoundCheckGain(true);
         },
         kLoud, 0.43f * kLoud},
        // A switch of path ends the fade-in: the sound comes up to its level.
        {"the equaliser switched",
         [](PlaybackEngine& p) {
             p.parametricEQ().setEnabled(!p.isParametricEQRoutingActive());
             p.refreshParametricEQRouting();
         },
         1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackEngine& playback = makeEngine();
        playback.setVolume(1);
        playback.soundCheckLoudnessLUFSProvider = [](const Track&) { return std::optional<double>(-10.0); };
        playOnPath(playback, {trackAt(1, files[0], 4), trackAt(2, files[1], 3)}, 0);
        QList<float> rendered = render(0.2);
        playback.seek(1.0);
        rendered += render(0.2);
        playback.advanceToNext();
        rendered += render(0.4);
        c.change(playback);
        rendered += render(0.03);
        EXPECT_NEAR(rendered.last(), 0.5f * c.atOnce, 0.02f) << "a block after the change";
        rendered += render(1.0);
        EXPECT_NEAR(rendered.last(), 0.5f * c.level, 1e-4f);
        EXPECT_LE(largestStep(rendered, 0), 0.004f) << "the level moved at once";
        settings.remove(PlaybackSoundCheckPreferences::enabledKey);
        settings.remove(u"playbackOutputDeviceUniqueID"_qs);
        settings.setBool(ParametricEQPreferences::enabledKey, GetParam());
    }
}

TEST_P(PlaybackCrossfadeOnBothPaths, AnOverlapOutlastingTheOutgoingTrackHandsOverLaterWithoutAGap)
{
    // The ramp's timer runs at half speed against the audio (a busy main thread): the outgoing
    // track ends mid-ramp, its end waits for the hand-over, and the incoming song plays on alone.
    const QStringList files = makeAudioFiles(
        dir.path(), {{u"out.flac"_qs, u"aevalsrc=0|0.5:s=44100:d=4"_qs, {}},
                     {u"in.flac"_qs, u"aevalsrc=0.5|0.45*sin(2*PI*(150+200*t)*t):s=44100:d=12"_qs, {}}});
    const QList<float> incoming = ffmpegDecode(files[1]);
    settings.setInt(PlaybackCrossfadePreferences::secondsKey, 3);
    PlaybackEngine& playback = makeEngine();
    recordFinished();
    playOnPath(playback, {trackAt(1, files[0], 4), trackAt(2, files[1], 12)}, 0);
    const QList<float> rendered = render(9.0, 0.5);
    EXPECT_EQ(playback.currentQueueIndex(), 1);
    EXPECT_EQ(finished, QList<qint64>{1});
    const std::optional<qint64> start = incomingStart(rendered, incoming);
    ASSERT_TRUE(start);
    const qint64 frames = rendered.size() / 2;
    ASSERT_EQ(rendered[2 * (frames - 1)], 0.5f) << "handed over at full level";
    // From the outgoing track's end on the incoming song alone: never silent, always its own next
    // frame (its level read from the left channel), and at full level exactly itself.
    for (qint64 frame = 4 * kRate + 1; frame < frames; ++frame) {
        const float level = rendered[2 * frame];
        ASSERT_GT(level, 0.0f) << "gap at " << frame;
        const float own = incoming[2 * (frame - *start) + 1];
        if (level == 0.5f)
            ASSERT_EQ(rendered[2 * frame + 1], own) << frame;
        else
            ASSERT_NEAR(rendered[2 * frame + 1] / (2 * level), own, 1e-3) << frame;
    }
}

TEST_P(PlaybackCrossfadeOnBothPaths, WithCrossfadeOnASeekTooCloseToTheEndForAnOverlapJoinsGaplessly)
{
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, u"aevalsrc=0.5|0.5:s=44100:d=7"_qs, {}},
                                                          {u"b.flac"_qs, u"aevalsrc=0.25|0.25:s=44100:d=1"_qs, {}}});
    const QList<QList<float>> decoded = ffmpegDecodeAll(files);
    PlaybackEngine& playback = makeEngine();
    playOnPath(playback, {trackAt(1, files[0], 7), trackAt(2, files[1], 1)}, 0);
    render(0.2);

    playback.seek(6.9);
    const QList<float> rendered = render(0.5);
    const qint64 seekFrame = std::llround(6.9 * kRate);
    const QList<float> expected = decoded[0].mid(2 * seekFrame) + decoded[1];
    EXPECT_EQ(rendered, expected.mid(0, rendered.size()));
    for (qsizetype i = 0; i < rendered.size(); i += 2)
        ASSERT_FALSE(rendered[i] == 0.0f && rendered[i + 1] == 0.0f) << "silent frame " << i / 2;
    EXPECT_EQ(playback.currentQueueIndex(), 1);
}

TEST_P(PlaybackCrossfadeOnBothPaths, ASkipFadesTheNextTrackInOnlyWithCrossfadeOn)
{
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, tone(440, 660, 2), {}},
                                                          {u"b.flac"_qs, u"aevalsrc=0.5|0.5:s=44100:d=2"_qs, {}}});
    const QList<float> second = ffmpegDecode(files[1]);
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "crossfade on" : "crossfade off");
        settings.setBool(PlaybackCrossfadePreferences::enabledKey, on);
        PlaybackEngine& playback = makeEngine();
        playOnPath(playback, {trackAt(1, files[0], 2), trackAt(2, files[1], 2)}, 0);
        render(0.3);
        playback.advanceToNext();
        const QList<float> rendered = render(0.4);
        if (!on) {
            // No fade-in: the next track plays from its first frame, the skipped one falling away
            // over it for the join's few milliseconds.
            const qsizetype join = 2 * joinFrames();
            EXPECT_EQ(rendered.mid(join), second.mid(join, rendered.size() - join));
            continue;
        }
        // The track skipped fades out over 5 ms, so the wave has no edge (its own second
        // difference is under 0.002); the next one rises from silence over 0.25 s, never falling,
        // then plays exactly.
        const qint64 departed = std::llround(0.006 * kRate);
        for (qsizetype i = 2; i < 2 * departed; i += 2)
            ASSERT_LT(std::abs(rendered[i + 2] - 2 * rendered[i] + rendered[i - 2]), 0.01f) << i / 2;
        EXPECT_LT(rendered[2 * departed], 0.05f);
        for (qsizetype i = 2 * departed + 2; i < rendered.size(); i += 2)
            ASSERT_GE(rendered[i], rendered[i - 2]) << i / 2;
        const qint64 settled = std::llround(0.3 * kRate);
        EXPECT_LT(rendered[2 * std::llround(0.12 * kRate)], 0.4f);
        EXPECT_EQ(rendered.mid(2 * settled), second.mid(2 * settled, rendered.size() - 2 * settled));
    }
}

TEST_P(PlaybackCrossfadeOnBothPaths, EditsJumpsAndSwitchesEndAnOverlapSoTheSongFadedInNeverPlaysOnAlone)
{
    // A (10 s) crossfades over 3 s into B (10 s) from 6.75 s; C and D (1 s) come after.
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, tone(440, 660, 10), {}},
                                                          {u"b.flac"_qs, tone(550, 770, 10), {}},
                                                          {u"c.flac"_qs, tone(330, 495, 1), {}},
                                                          {u"d.flac"_qs, tone(660, 990, 1), {}}});
    settings.setInt(PlaybackCrossfadePreferences::secondsKey, 3);
    const QList<Track> album{trackAt(1, files[0], 10), trackAt(2, files[1], 10), trackAt(3, files[2], 1),
                             trackAt(4, files[3], 1)};
    struct Case {
        const char* name;
        std::function<void(PlaybackEngine&)> action;
        QList<qint64> played; // the tracks that become current, in order
    };
    const QList<Case> cases = {
        {"remove the entry faded in", [](PlaybackEngine& p) { p.removeQueueItem(1); }, {1, 3, 4}},
        {"insert another next", [&](PlaybackEngine& p) { p.insertNext(album[3]); }, {1, 4, 2, 3, 4}},
        {"move another entry next", [](PlaybackEngine& p) { p.moveQueueItem(3, 1); }, {1, 4, 2, 3}},
        {"jump past it", [](PlaybackEngine& p) { p.jumpToQueueIndex(2); }, {1, 3, 4}},
        {"append (the entry faded in stays next)", [&](PlaybackEngine& p) { p.appendToQueue(album[0]); }, {1, 2, 3, 4, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackEngine& playback = makeEngine();
        playOnPath(playback, album, 0);
        render(7.0);
        ASSERT_TRUE(crossfading());
        clearRecords();
        trackChanges.append(playback.currentTrack());
        c.action(playback);
        render(20.0);
        EXPECT_EQ(currentTracks(), c.played);
    }

    {
        // Switching the equaliser moves the sound to the other path, and the overlap goes on there.
        SCOPED_TRACE("switch the equaliser");
        PlaybackEngine& playback = makeEngine();
        playOnPath(playback, album, 0);
        render(7.0);
        ASSERT_TRUE(crossfading());
        clearRecords();
        trackChanges.append(playback.currentTrack());
        playback.parametricEQ().setEnabled(!GetParam());
        playback.refreshParametricEQRouting();
        EXPECT_TRUE(incomingPlaying());
        render(0.05);
        EXPECT_TRUE(incomingPlaying());
        EXPECT_EQ(playback.isParametricEQRoutingActive(), !GetParam());
        render(6.0);
        EXPECT_EQ(currentTracks().mid(0, 2), (QList<qint64>{1, 2}));
        settings.setBool(ParametricEQPreferences::enabledKey, GetParam());
    }
}

// A pause inside an overlap holds it: both songs fall silent where they stand, nothing hands over
// however long the pause lasts, and play resumes the mix there, the incoming song going on from
// the frame it had reached rather than from its start. A switch of output device leaves the mix
// as it was: the same levels going on, the same hand-over, no song played from its start again.
TEST_P(PlaybackCrossfadeOnBothPaths, APauseOrAnOutputSwitchLeavesAnOverlapWhereItStands)
{
    // Steady levels, the outgoing song on the left and the incoming one on the right: each reads directly.
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, u"aevalsrc=0.5|0:s=44100:d=10"_qs, {}},
                                                          {u"b.flac"_qs, u"aevalsrc=0|0.5:s=44100:d=10"_qs, {}}});
    settings.setInt(PlaybackCrossfadePreferences::secondsKey, 3);
    devices.devices = {{"sink-a", u"Speakers A"_qs, 2, true}, {"sink-b", u"Speakers B"_qs, 2, false}};
    const auto incomingItem = [&] { return GetParam() ? graph().incomingCrossfadeItem() : overlapPlayer().currentItem(); };
    struct Case {
        const char* name;
        std::function<bool(PlaybackEngine&)> command; // false: nothing left to check
    };
    const QList<Case> cases = {
        {"a pause held for 4 s, then play",
         [&](PlaybackEngine& playback) {
             playback.togglePlayPause();
             EXPECT_FALSE(playback.isPlaying());
             render(0.05);
             EXPECT_TRUE(incomingItem()) << "the pause ended the overlap";
             if (!incomingItem())
                 return false;
             const qint64 heldAt = incomingItem()->position();
             EXPECT_TRUE(isSilent(render(4.0))) << "a song played on through the pause";
             EXPECT_TRUE(crossfading()) << "the overlap ended during the pause";
             EXPECT_EQ(playback.currentQueueIndex(), 0);
             EXPECT_TRUE(incomingItem() && incomingItem()->position() == heldAt);
             playback.togglePlayPause();
             EXPECT_TRUE(playback.isPlaying());
             return true;
         }},
        {"a pause asked for twice (a second Pause from the system's controls), then play",
         [&](PlaybackEngine& playback) {
             playback.pause();
             render(0.3);
             playback.pause();
             EXPECT_TRUE(isSilent(render(0.3)));
             EXPECT_TRUE(crossfading()) << "the second pause ended the overlap";
             playback.play();
             return true;
         }},
        {"the output moved to another device",
         [&](PlaybackEngine& playback) {
             playback.setPlaybackOutputDeviceUniqueID(u"sink-b"_qs);
             EXPECT_EQ(output.device(), QByteArray("sink-b"));
             EXPECT_TRUE(crossfading());
             return true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackEngine& playback = makeEngine();
        finished.clear();
        recordFinished();
        playOnPath(playback, {trackAt(1, files[0], 10), trackAt(2, files[1], 10)}, 0);
        render(7.75);
        ASSERT_TRUE(crossfading());
        const QList<float> before = render(0.05);
        const float outgoing = before[before.size() - 2];
        const float incoming = before[before.size() - 1];
        ASSERT_GT(outgoing, 0.05f);
        ASSERT_GT(incoming, 0.05f);
        ASSERT_TRUE(incomingItem());
        const qint64 reached = incomingItem()->position();
        clearRecords();
        trackChanges.append(playback.currentTrack());

        if (!c.command(playback))
            continue;
        const QList<float> after = render(0.1);
        // A tenth of a second on along 3 s lines: each level a little past where it stood.
        EXPECT_NEAR(after[after.size() - 2], outgoing, 0.03f) << "the outgoing song went on at another level";
        EXPECT_NEAR(after[after.size() - 1], incoming, 0.03f) << "the incoming song went on at another level";
        EXPECT_LE(largestStep(after, 0), 0.004f);
        EXPECT_LE(largestStep(after, 1), 0.004f);
        EXPECT_TRUE(incomingItem() && incomingItem()->position() > reached) << "the incoming song started again or stopped";
        render(2.2);
        EXPECT_EQ(playback.currentQueueIndex(), 1);
        EXPECT_FALSE(crossfading());
        EXPECT_EQ(finished, QList<qint64>{1});
        EXPECT_EQ(currentTracks(), (QList<qint64>{1, 2}));
        // The song faded in goes on from where the overlap brought it.
        EXPECT_GT(playback.currentTimeSeconds(), 3.0);
        settings.remove(u"playbackOutputDeviceUniqueID"_qs);
    }
}

// A pause or a switch of path in any moment of an overlap's end (its lines reaching their ends, its
// hand-over, the first blocks of the player that goes on with the incoming song) leaves the
// incoming song whole: paused, both songs fall silent and play brings the incoming one back where
// it stood; switched, it goes on at its level. Between the hand-over and the first block of the
// player taking the incoming song over, the one that had played it so far still did: a pause
// stopped only the other, and it played on at full level while the engine said it was paused; the
// equaliser switched on let it fall over a few milliseconds beside the graph playing the same
// frames at full level, heard at twice its level.
TEST_P(PlaybackCrossfadeOnBothPaths, APauseOrASwitchOfPathAsAnOverlapEndsLeavesTheIncomingSongWhole)
{
    // Steady levels, the outgoing song on the left and the incoming one on the right. With 3 s set
    // the overlap runs from 6.75 s to 9.75 s.
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, u"aevalsrc=0.5|0:s=44100:d=10"_qs, {}},
                                                          {u"b.flac"_qs, u"aevalsrc=0|0.5:s=44100:d=10"_qs, {}}});
    settings.setInt(PlaybackCrossfadePreferences::secondsKey, 3);
    const auto incomingItem = [&] { return GetParam() ? graph().incomingCrossfadeItem() : overlapPlayer().currentItem(); };
    struct Case {
        const char* name;
        std::function<QList<float>(PlaybackEngine&, const PlayerItem& incoming)> command;
    };
    const QList<Case> cases = {
        {"a pause, then play",
         [&](PlaybackEngine& playback, const PlayerItem& incoming) {
             playback.pause();
             EXPECT_FALSE(playback.isPlaying());
             QList<float> rendered = render(0.02);
             const qint64 heldAt = incoming.position();
             const QList<float> paused = render(0.5);
             EXPECT_TRUE(isSilent(paused)) << "a song played on through the pause";
             EXPECT_EQ(incoming.position(), heldAt) << "the incoming song moved on through the pause";
             playback.play();
             EXPECT_TRUE(playback.isPlaying());
             return rendered + paused;
         }},
        {"the equaliser switched",
         [&](PlaybackEngine& playback, const PlayerItem&) {
             playback.parametricEQ().setEnabled(!GetParam());
             playback.refreshParametricEQRouting();
             // Its next turn comes before the next render.
             scheduler.advance(0);
             return QList<float>();
         }},
    };
    for (const Case& c : cases) {
        bool sawOverlap = false;
        bool sawHandOver = false;
        // One 10 ms block more each time, from 0.15 s before the overlap's end to 0.1 s after it.
        for (int blocks = 0; blocks <= 25; ++blocks) {
            SCOPED_TRACE(QStringLiteral("%1, %2 ms after 9.6 s").arg(c.name).arg(blocks * 10).toStdString());
            settings.setBool(ParametricEQPreferences::enabledKey, GetParam());
            PlaybackEngine& playback = makeEngine();
            finished.clear();
            recordFinished();
            playOnPath(playback, {trackAt(1, files[0], 10), trackAt(2, files[1], 10)}, 0);
            playback.seek(6.5);
            render(3.1);
            ASSERT_TRUE(crossfading());
            const QueuePlayer::ItemPtr incoming = incomingItem();
            ASSERT_TRUE(incoming);
            QList<float> rendered = render(0.01 * blocks);
            (crossfading() ? sawOverlap : sawHandOver) = true;

            rendered += c.command(playback, *incoming);
            rendered += render(8.0);
            EXPECT_EQ(finished, (QList<qint64>{1, 2}));
            // Up to the album's end, where the incoming song stops.
            qint64 end = rendered.size() / 2 - 1;
            while (end > 0 && rendered[2 * end + 1] == 0.0f)
                --end;
            EXPECT_LE(largestStep(rendered.mid(0, 2 * end), 0), 0.004f) << "the outgoing level moved at once";
            EXPECT_LE(largestStep(rendered.mid(0, 2 * end), 1), 0.004f) << "the incoming level moved at once";
            float loudest = 0;
            qint64 full = 0;
            for (qint64 frame = 0; frame < rendered.size() / 2; ++frame) {
                loudest = std::max(loudest, std::abs(rendered[2 * frame + 1]));
                full += rendered[2 * frame + 1] == 0.5f;
            }
            EXPECT_LE(loudest, 0.5f) << "the incoming song was heard twice";
            // The incoming song plays out from where the overlap left it, at full level.
            EXPECT_NEAR(double(full) / kRate, 7.0, 0.2) << "the incoming song was not heard whole";
        }
        // The commands fell on both sides of the hand-over.
        EXPECT_TRUE(sawOverlap) << c.name;
        EXPECT_TRUE(sawHandOver) << c.name;
    }
    settings.setBool(ParametricEQPreferences::enabledKey, GetParam());
}

// Another song started as an overlap ends takes over from both songs: what still sounds falls
// over a few milliseconds while the new song rises, and nothing is heard louder than it was. With
// the main thread late, the outgoing song can reach its end in the output before the overlap hands
// over: the player that had played it had nothing left to carry over, so it started the new song
// at full level beside the incoming one falling on the other player, a click.
TEST_P(PlaybackCrossfadeOnBothPaths, AnotherSongStartedAsAnOverlapEndsRisesAsTheIncomingSongFalls)
{
    // The outgoing song on the left, the incoming one on the right, the new one on both at half
    // their level. With 3 s set the overlap runs from 6.75 s to 9.75 s.
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, u"aevalsrc=0.5|0:s=44100:d=10"_qs, {}},
                                                          {u"b.flac"_qs, u"aevalsrc=0|0.5:s=44100:d=10"_qs, {}},
                                                          {u"c.flac"_qs, u"aevalsrc=0.25|0.25:s=44100:d=10"_qs, {}}});
    settings.setInt(PlaybackCrossfadePreferences::secondsKey, 3);
    struct Case {
        const char* name;
        double pace; // of the main thread against the output, from 9.6 s on
    };
    const QList<Case> cases = {{"on time", 1.0}, {"the main thread late", 0.0}};
    for (const Case& c : cases) {
        bool sawOverlap = false;
        bool sawHandOver = false;
        // One 10 ms block more each time, from 0.15 s before the overlap's end to 0.45 s after it
        // (the outgoing song ends at 10 s).
        for (int blocks = 0; blocks <= 60; blocks += 3) {
            SCOPED_TRACE(QStringLiteral("%1, %2 ms after 9.6 s").arg(c.name).arg(blocks * 10).toStdString());
            PlaybackEngine& playback = makeEngine();
            playOnPath(playback, {trackAt(1, files[0], 10), trackAt(2, files[1], 10)}, 0);
            playback.seek(6.5);
            render(3.1);
            ASSERT_TRUE(crossfading());
            QList<float> rendered = render(0.01 * blocks, c.pace);
            (crossfading() ? sawOverlap : sawHandOver) = true;

            playback.playTrack(trackAt(3, files[2], 10));
            EXPECT_EQ(playback.isParametricEQRoutingActive(), GetParam());
            const qint64 before = rendered.size() / 2;
            rendered += render(0.5);
            EXPECT_LE(largestStep(rendered, 0), 0.004f) << "the left level moved at once";
            EXPECT_LE(largestStep(rendered, 1), 0.004f) << "the right level moved at once";
            float loudest = 0;
            for (qint64 frame = 0; frame < rendered.size() / 2; ++frame)
                loudest = std::max(loudest, std::abs(rendered[2 * frame + 1]));
            EXPECT_LE(loudest, 0.5f) << "the incoming song was heard twice";
            // From 20 ms after the new song's start only it sounds, at its level.
            float furthest = 0;
            for (qint64 i = 2 * (before + kRate / 50); i < rendered.size(); ++i)
                furthest = std::max(furthest, std::abs(rendered[i] - 0.25f));
            EXPECT_LE(furthest, 1e-4f) << "the new song is not alone at its level";
        }
        EXPECT_TRUE(sawOverlap) << c.name;
        EXPECT_TRUE(sawHandOver || c.pace == 0.0) << c.name;
    }
}

// The transport's other ways away from an overlap as it ends, while the outgoing song may have
// ended already: what starts rises while what the overlap played falls, nothing is heard twice,
// and soon only the song now current sounds, at its level.
TEST_P(PlaybackCrossfadeOnBothPaths, ASkipASeekOrAJumpAsAnOverlapEndsRisesAsTheOverlapFalls)
{
    // The outgoing song on the left, the incoming one on the right, the third on both at half
    // their level. With 3 s set the overlap runs from 6.75 s to 9.75 s.
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, u"aevalsrc=0.5|0:s=44100:d=10"_qs, {}},
                                                          {u"b.flac"_qs, u"aevalsrc=0|0.5:s=44100:d=10"_qs, {}},
                                                          {u"c.flac"_qs, u"aevalsrc=0.25|0.25:s=44100:d=10"_qs, {}}});
    settings.setInt(PlaybackCrossfadePreferences::secondsKey, 3);
    const QList<Track> album = {trackAt(1, files[0], 10), trackAt(2, files[1], 10), trackAt(3, files[2], 10)};
    const QList<QPair<float, float>> levels = {{0.5f, 0.0f}, {0.0f, 0.5f}, {0.25f, 0.25f}};
    struct Action {
        const char* name;
        std::function<void(PlaybackEngine&)> act;
    };
    const QList<Action> actions = {
        {"Next", [](PlaybackEngine& p) { p.advanceToNext(); }},
        {"Previous", [](PlaybackEngine& p) { p.skipToPrevious(); }},
        {"a seek back", [](PlaybackEngine& p) { p.seek(2.0); }},
        {"a jump in the queue", [](PlaybackEngine& p) { p.jumpToQueueIndex(2); }},
        {"a double click on the third row", [&](PlaybackEngine& p) { p.playAlbumTracks(album, 2, false); }},
        {"Play on the album", [&](PlaybackEngine& p) { p.playAlbumTracks(album, 0, true); }},
    };
    for (const Action& action : actions) {
        for (const double pace : {1.0, 0.0}) {
            // From 0.15 s before the overlap's end to 0.45 s after it (the outgoing song ends at 10 s).
            for (int blocks = 0; blocks <= 60; blocks += 5) {
                SCOPED_TRACE(QStringLiteral("%1, the main thread %2, %3 ms after 9.6 s")
                                 .arg(QString::fromUtf8(action.name), pace > 0 ? u"on time"_qs : u"late"_qs)
                                 .arg(blocks * 10)
                                 .toStdString());
                PlaybackEngine& playback = makeEngine();
                playOnPath(playback, album, 0);
                playback.seek(6.5);
                render(3.1);
                ASSERT_TRUE(crossfading());
                QList<float> rendered = render(0.01 * blocks, pace);
                action.act(playback);
                rendered += render(0.6);
                EXPECT_LE(largestStep(rendered, 0), 0.004f) << "the left level moved at once";
                EXPECT_LE(largestStep(rendered, 1), 0.004f) << "the right level moved at once";
                float loudest = 0;
                for (const float sample : rendered)
                    loudest = std::max(loudest, std::abs(sample));
                EXPECT_LE(loudest, 0.5f + 1e-4f) << "a song was heard twice";
                const std::optional<int> current = playback.currentQueueIndex();
                ASSERT_TRUE(current);
                const QPair<float, float> level = levels.value(playback.currentTrack()->id - 1);
                EXPECT_NEAR(rendered[rendered.size() - 2], level.first, 1e-4f) << "not the current song alone";
                EXPECT_NEAR(rendered[rendered.size() - 1], level.second, 1e-4f) << "not the current song alone";
            }
        }
    }
}

// A seek of the outgoing song inside an overlap moves both songs along the overlap's timeline:
// back a second, the incoming song goes back a second too (not to its start) and both levels go
// back to that point; past the outgoing song's end, the incoming one goes on where it is and
// takes over; before the overlap began, the overlap is undone. No level moves at once.
TEST_P(PlaybackCrossfadeOnBothPaths, ASeekInsideAnOverlapMovesItWithoutPlayingTheIncomingSongAgain)
{
    // Steady levels, the outgoing song on the left and the incoming one on the right.
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, u"aevalsrc=0.5|0:s=44100:d=10"_qs, {}},
                                                          {u"b.flac"_qs, u"aevalsrc=0|0.5:s=44100:d=10"_qs, {}}});
    settings.setInt(PlaybackCrossfadePreferences::secondsKey, 3);
    const auto incomingItem = [&] { return GetParam() ? graph().incomingCrossfadeItem() : overlapPlayer().currentItem(); };
    struct Case {
        const char* name;
        double by;          // the seek, from where the outgoing song stands
        bool overlapKept;   // right after the seek
        double incomingBy;  // where the incoming song goes, from where it stood
    };
    const QList<Case> cases = {
        {"back a second", -1.0, true, -1.0},
        {"forward inside the overlap", 0.5, true, 0.5},
        {"past the outgoing song's end", 3.0, true, 0.0},
        {"back before the overlap began", -2.5, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackEngine& playback = makeEngine();
        playOnPath(playback, {trackAt(1, files[0], 10), trackAt(2, files[1], 10)}, 0);
        // To a time update, so the time the engine shows is where the song stands.
        render(8.0);
        ASSERT_TRUE(crossfading());
        ASSERT_TRUE(incomingItem());
        const QList<float> before = render(0.05);
        const double outgoingAt = playback.currentTimeSeconds();
        const double incomingAt = double(incomingItem()->position()) / kRate;
        const float incomingLevel = before[before.size() - 1];
        ASSERT_GT(incomingAt, 0.5);

        playback.seek(outgoingAt + c.by);
        const QList<float> after = render(0.1);
        EXPECT_LE(largestStep(before + after, 0), 0.004f) << "the outgoing level moved at once";
        EXPECT_LE(largestStep(before + after, 1), 0.004f) << "the incoming level moved at once";
        if (!c.overlapKept) {
            EXPECT_FALSE(crossfading());
            continue;
        }
        EXPECT_TRUE(crossfading());
        ASSERT_TRUE(incomingItem()) << "the seek ended the overlap";
        // A seek's frames may take a few blocks to come.
        EXPECT_NEAR(double(incomingItem()->position()) / kRate, incomingAt + c.incomingBy + 0.1, 0.1);
        if (c.incomingBy < 0)
            EXPECT_LT(after[after.size() - 1], incomingLevel - 0.1f) << "the incoming level did not go back with the seek";
        const QList<float> rest = render(3.0);
        EXPECT_LE(largestStep(rest, 0), 0.004f);
        EXPECT_LE(largestStep(rest, 1), 0.004f);
        EXPECT_EQ(playback.currentQueueIndex(), 1);
        // The incoming song went on from the point of the overlap the seek left it at.
        EXPECT_NEAR(playback.currentTimeSeconds(), incomingAt + c.incomingBy + 3.1, 0.25);
        EXPECT_FLOAT_EQ(rest[rest.size() - 1], 0.5f);
    }
}

// The sound card renders a block in the middle of a seek inside an overlap (the window's thread
// preempted between the seek of the outgoing song and the line its level moves along from there):
// both levels still move only under the seek's cross-over.
TEST_P(PlaybackCrossfadeOnBothPaths, ASeekInsideAnOverlapWithABlockRenderedDuringItMovesNoLevelAtOnce)
{
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, u"aevalsrc=0.5|0:s=44100:d=10"_qs, {}},
                                                          {u"b.flac"_qs, u"aevalsrc=0|0.5:s=44100:d=10"_qs, {}}});
    settings.setInt(PlaybackCrossfadePreferences::secondsKey, 3);
    for (const double by : {-1.0, 0.5}) {
        SCOPED_TRACE(by);
        PlaybackEngine& playback = makeEngine();
        playOnPath(playback, {trackAt(1, files[0], 10), trackAt(2, files[1], 10)}, 0);
        render(8.0);
        ASSERT_TRUE(crossfading());
        QList<float> rendered = render(0.05);
        QueuePlayer& outgoing = GetParam() ? PlaybackEngineTestAccess::graphNode(playback) : queuePlayer();
        bool armed = true;
        // Called at once when the position jumps: the outgoing song's seek, whose frames are there
        // by the time the card renders.
        const int token = outgoing.addPeriodicTimeObserver(1000, [&](double) {
            if (!std::exchange(armed, false))
                return;
            waitForDecodingAhead(outgoing);
            rendered += output.render(441);
        });
        playback.seek(playback.currentTimeSeconds() + by);
        outgoing.removeTimeObserver(token);
        EXPECT_FALSE(armed);
        rendered += render(0.3);
        EXPECT_TRUE(crossfading());
        EXPECT_LE(largestStep(rendered, 0), 0.004f) << "the outgoing level moved at once";
        EXPECT_LE(largestStep(rendered, 1), 0.004f) << "the incoming level moved at once";
    }
}

// "Play Next" while the last entry overlaps with one added just before: each edit changes what
// follows, so the overlap ends, and a held end (the outgoing song ended while its end waited for
// the hand-over: a main thread lagging the sound card) still advances. The queue plays out.
class PlaybackCrossfadePlayNext : public PlaybackCrossfadeOnBothPaths {
protected:
    struct Case {
        const char* name;
        double lead;       // into the overlap before the edits
        int edits;         // "Play Next" of y, then of z
        QList<qint64> played;
    };
    void playNextDuringOverlaps(double pace, const QList<Case>& cases)
    {
        const QStringList files = makeAudioFiles(dir.path(), {{u"l.flac"_qs, tone(440, 660, 10), {}},
                                                              {u"x.flac"_qs, tone(550, 770, 10), {}},
                                                              {u"y.flac"_qs, tone(330, 495, 1), {}},
                                                              {u"z.flac"_qs, tone(660, 990, 1), {}}});
        settings.setInt(PlaybackCrossfadePreferences::secondsKey, 3);
        const QList<Track> next{trackAt(3, files[2], 1), trackAt(4, files[3], 1)};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            PlaybackEngine& playback = makeEngine();
            playOnPath(playback, {trackAt(1, files[0], 10)}, 0);
            render(0.2, pace);
            clearRecords();
            trackChanges.append(playback.currentTrack());
            playback.insertNext(trackAt(2, files[1], 10));
            for (int i = 0; i < 200 && !crossfading(); ++i)
                render(0.05, pace);
            ASSERT_TRUE(crossfading());
            render(c.lead, pace);
            for (int i = 0; i < c.edits; ++i)
                playback.insertNext(next[i]);
            render(6.0, pace);
            EXPECT_EQ(currentTracks(), c.played);
            EXPECT_EQ(playback.currentQueueIndex(), playback.queue().size() - 1) << "the queue stopped short";
            EXPECT_FALSE(crossfading());
        }
    }
};

// One case a test: each plays some seconds of audio.
TEST_P(PlaybackCrossfadePlayNext, OnceEarlyInTheOverlap) { playNextDuringOverlaps(1.0, {{"early", 0.3, 1, {1, 3, 2}}}); }
TEST_P(PlaybackCrossfadePlayNext, OnceLateInTheOverlap) { playNextDuringOverlaps(1.0, {{"late", 2.4, 1, {1, 3, 2}}}); }
TEST_P(PlaybackCrossfadePlayNext, TwiceInTheOverlap) { playNextDuringOverlaps(1.0, {{"twice", 1.0, 2, {1, 4, 3, 2}}}); }
TEST_P(PlaybackCrossfadePlayNext, OnceWithTheOutgoingEndHeld) { playNextDuringOverlaps(0.4, {{"once", 1.6, 1, {1, 3, 2}}}); }
TEST_P(PlaybackCrossfadePlayNext, TwiceWithTheOutgoingEndHeld) { playNextDuringOverlaps(0.4, {{"twice", 1.6, 2, {1, 4, 3, 2}}}); }

// Commands that cancel an overlap, start one or both, each a few blocks after the one before and
// before its new frames flowed (a busy decoder): the outgoing track (left) and the incoming one
// (right) never move at once, and the outgoing one comes back at its level.
TEST_P(PlaybackCrossfadeOnBothPaths, CommandsInAndOutOfOverlapsMoveNoLevelAtOnce)
{
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, u"aevalsrc=0.5|0:s=44100:d=16"_qs, {}},
                                                          {u"b.flac"_qs, u"aevalsrc=0|0.5:s=44100:d=16"_qs, {}},
                                                          {u"c.flac"_qs, u"aevalsrc=0|0.5:s=44100:d=16"_qs, {}}});
    using Command = std::function<void(PlaybackEngine&)>;
    const auto seek = [](double seconds) { return Command([seconds](PlaybackEngine& p) { p.seek(seconds); }); };
    const Command pause = [](PlaybackEngine& p) { p.pause(); };
    const Command play = [](PlaybackEngine& p) { p.play(); };
    const Command playNext = [&](PlaybackEngine& p) { p.insertNext(trackAt(3, files[2], 16)); };
    const Command switchEqualiser = [](PlaybackEngine& p) {
        p.parametricEQ().setEnabled(!p.isParametricEQRoutingActive());
        p.refreshParametricEQRouting();
    };
    // The sound card renders 50 ms late after the switch (busy cores): whatever the switch waits
    // for to fall must have fallen in the render, not on the clock.
    const Command switchEqualiserBeforeALateRender = [&](PlaybackEngine& p) {
        switchEqualiser(p);
        scheduler.advance(0.05);
    };
    struct Case {
        const char* name;
        QList<Command> commands;
        float outgoingAfter; // the outgoing level a while after the last command, at least
    };
    const QList<Case> cases = {
        {"a seek forward inside an overlap", {seek(11.0), seek(14.0)}, 0.1f},
        {"a seek into the window, then back to the start", {seek(13.0), seek(0.0)}, 0.45f},
        {"two seeks inside the window", {seek(13.0), seek(13.5)}, 0.1f},
        {"a pause during an overlap, then play", {seek(11.0), pause, play}, 0.2f},
        {"the equaliser switched during an overlap", {seek(11.0), switchEqualiser}, 0.2f},
        {"the equaliser switched during an overlap a Play Next began", {seek(11.0), playNext, switchEqualiser}, 0.2f},
        {"the equaliser switched during an overlap, the next render late", {seek(11.0), switchEqualiserBeforeALateRender}, 0.2f},
        {"Next during an overlap", {seek(11.0), [](PlaybackEngine& p) { p.advanceToNext(); }}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackEngine& playback = makeEngine();
        playOnPath(playback, {trackAt(1, files[0], 16), trackAt(2, files[1], 16)}, 0);
        QList<float> rendered = render(0.3);
        for (const Command& command : c.commands) {
            command(playback);
            // What the command posted runs before the next block, as an idle event loop runs it.
            scheduler.advance(0);
            for (int block = 0; block < 3; ++block) {
                rendered += output.render(441);
                scheduler.advance(0.01);
            }
            rendered += render(0.2);
        }
        rendered += render(0.3);
        settings.setBool(ParametricEQPreferences::enabledKey, GetParam());
        const QList<float> since = rendered.mid(2 * (std::llround(0.3 * kRate) - 441));
        EXPECT_LE(largestStep(since, 0), 0.004f) << "the outgoing level moved at once";
        EXPECT_LE(largestStep(since, 1), 0.004f) << "an incoming level moved at once";
        EXPECT_GE(rendered[rendered.size() - 2], c.outgoingAfter);
    }
}

TEST_P(PlaybackCrossfadeOnBothPaths, APlayNextDuringAnOverlapMovesNoLevelAtOnce)
{
    // Steady levels, the outgoing track on the left and the incoming ones on the right, so each
    // level reads directly: the overlap's cancel brings both back in a few milliseconds, and the
    // overlap into the track played next starts from there.
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, u"aevalsrc=0.5|0:s=44100:d=10"_qs, {}},
                                                          {u"b.flac"_qs, u"aevalsrc=0|0.5:s=44100:d=10"_qs, {}},
                                                          {u"c.flac"_qs, u"aevalsrc=0|0.5:s=44100:d=10"_qs, {}}});
    settings.setInt(PlaybackCrossfadePreferences::secondsKey, 3);
    for (const double lead : {0.4, 1.5}) {
        SCOPED_TRACE(lead);
        PlaybackEngine& playback = makeEngine();
        playOnPath(playback, {trackAt(1, files[0], 10), trackAt(2, files[1], 10)}, 0);
        QList<float> rendered = render(7.25 + lead);
        ASSERT_TRUE(crossfading());
        playback.insertNext(trackAt(3, files[2], 10));
        rendered += render(4.0);
        EXPECT_EQ(playback.currentTrack()->id, 3);
        EXPECT_LE(largestStep(rendered.mid(2 * 441), 0), 0.004f) << "the outgoing level moved at once";
        EXPECT_LE(largestStep(rendered.mid(2 * 441), 1), 0.004f) << "an incoming level moved at once";
    }
}

TEST_P(PlaybackCrossfadeOnBothPaths, AnIncomingFileThatFailsOnlyCancelsTheOverlap)
{
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, tone(440, 660, 9), {}},
                                                          {u"c.flac"_qs, tone(330, 495, 1), {}}});
    QFile garbage(dir.filePath(u"b.flac"_qs));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("These are my notes, not music.\n");
    garbage.close();
    const QList<float> first = ffmpegDecode(files[0]);
    PlaybackEngine& playback = makeEngine();
    QList<QPair<qint64, bool>> failures;
    playback.onPlaybackItemFailure = [&](const std::optional<Track>& track, const QString&, bool skipped) {
        failures.append({track ? track->id : -1, skipped});
    };
    // Stored as a long song, so the overlap into it would begin at 5.75 s.
    playOnPath(playback, {trackAt(1, files[0], 9), trackAt(2, garbage.fileName(), 20), trackAt(3, files[1], 1)});
    const QList<float> rendered = render(7.5);
    EXPECT_FALSE(crossfading());
    EXPECT_EQ(playback.currentQueueIndex(), 0) << "nothing skipped while the first track plays";
    EXPECT_TRUE(failures.isEmpty());
    // The first track plays on at full level to its end.
    const qint64 from = kRate;
    EXPECT_EQ(rendered.mid(2 * from), first.mid(2 * from, rendered.size() - 2 * from));
    render(2.5);
    // Its end reaches the unreadable entry, which is skipped with a message as always.
    EXPECT_EQ(failures, (QList<QPair<qint64, bool>>{{2, true}}));
    EXPECT_EQ(playback.currentQueueIndex(), 2);
}

// A seek back to just before an overlap began undoes it, and the overlap comes again at once, the
// target being inside the window: the outgoing song is heard back at its level first, and the new
// overlap leaves it from there. Begun before that level had played, it went on from the level the
// undone overlap had left (the incoming song loud, the outgoing faint): the sound fell to a whisper.
TEST_F(PlaybackCrossfade, ASeekBackJustBeforeAnOverlapOnTheEqualiserStartsItAgainFromTheFullLevel)
{
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, u"aevalsrc=0.5|0:s=44100:d=8"_qs, {}},
                                                          {u"b.flac"_qs, u"aevalsrc=0|0.5:s=44100:d=8"_qs, {}}});
    settings.setInt(PlaybackCrossfadePreferences::secondsKey, 3);
    const auto incomingItem = [&] { return graph().incomingCrossfadeItem(); };
    settings.setBool(ParametricEQPreferences::enabledKey, true);
    PlaybackEngine& playback = makeEngine();
    playback.playAlbumTracks({trackAt(1, files[0], 8), trackAt(2, files[1], 8)}, 0, true);
    ASSERT_TRUE(playback.isParametricEQRoutingActive());
    render(0.2);
    playback.seek(4.5);
    for (int i = 0; i < 100 && !incomingItem(); ++i)
        render(0.05);
    ASSERT_TRUE(incomingItem());
    render(2.0);
    ASSERT_TRUE(crossfading());
    const double began = playback.currentTimeSeconds() - double(incomingItem()->position()) / kRate;
    ASSERT_GE(began - 0.05, 8 - 3 - 0.6) << "the target would lie before the window";
    const QList<float> before = render(0.05);
    ASSERT_LT(before[before.size() - 2], 0.2f) << "the outgoing song is not faint yet";

    playback.seek(began - 0.05);
    // What the seek posted runs before the next block, as an idle event loop runs it.
    scheduler.advance(0);
    const QList<float> after = render(0.8);
    // Past the seek's cross-over, the two songs together are never quieter than the outgoing one alone.
    float quietest = 1;
    for (qsizetype i = 2 * 3 * 441; i + 1 < after.size(); i += 2)
        quietest = std::min(quietest, after[i] + after[i + 1]);
    EXPECT_GT(quietest, 0.4f) << "the sound fell away after the seek";
    EXPECT_TRUE(crossfading()) << "the overlap did not come again";
    EXPECT_LE(largestStep(before + after, 1), 0.004f) << "the incoming level moved at once";
}

std::string pathName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "ThroughTheEqualiser" : "Direct";
}

INSTANTIATE_TEST_SUITE_P(Paths, PlaybackCrossfadeOnBothPaths, ::testing::Bool(), pathName);
INSTANTIATE_TEST_SUITE_P(Paths, PlaybackCrossfadePlayNext, ::testing::Bool(), pathName);

} // namespace

// The graph hands an overlap over by taking the incoming item on; once the queue player plays that
// item again (the equaliser off), switching the equaliser back on must not take it away from the
// queue, which would leave no current track: MPRIS read "Stopped" while the song played on.
TEST_F(PlaybackCrossfade, TheEqualiserBackOnAfterAnOverlapItHandedOverKeepsTheTrack)
{
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, u"aevalsrc=0.25|0:s=44100:d=6"_qs, {}},
                                                          {u"b.flac"_qs, u"aevalsrc=t/20|0.25:s=44100:d=9"_qs, {}}});
    settings.setInt(PlaybackCrossfadePreferences::secondsKey, 3);
    settings.setBool(ParametricEQPreferences::enabledKey, true);
    PlaybackEngine& playback = makeEngine();
    playback.playAlbumTracks({trackAt(1, files[0], 6), trackAt(2, files[1], 9)}, 0, true);
    ASSERT_TRUE(playback.isParametricEQRoutingActive());
    playback.seek(2.0);
    render(2.0);
    ASSERT_TRUE(crossfading());
    render(3.0);
    ASSERT_EQ(playback.currentQueueIndex(), 1);
    trackChanges.clear();
    playback.parametricEQ().setEnabled(false);
    playback.refreshParametricEQRouting();
    render(0.5);
    ASSERT_FALSE(playback.isParametricEQRoutingActive());
    playback.parametricEQ().setEnabled(true);
    playback.refreshParametricEQRouting();
    const double before = playback.currentTimeSeconds();
    const QList<float> out = render(0.3);
    EXPECT_EQ(playback.currentQueueIndex(), 1);
    ASSERT_TRUE(playback.currentTrack());
    EXPECT_EQ(playback.currentTrack()->id, 2);
    EXPECT_FALSE(trackChanges.contains(std::nullopt));
    EXPECT_TRUE(playback.isPlaying());
    // B plays on where it stood, its left channel reading its position.
    EXPECT_NEAR(out[out.size() - 2], (before + 0.3) / 20, 0.01);
    EXPECT_NEAR(out[out.size() - 1], 0.25f, 0.01f);
}

// The equaliser switched off next to a seek: before the seek's frames flow the sound goes on with
// what was to play next, then crosses over to them. The queue player taking the track from the
// graph went on from a frame nobody heard instead: a hole of silence, or a jump in the wave at full level.
TEST_F(PlaybackCrossfade, TheEqualiserOffNextToASeekLeavesNoHoleAndNoJump)
{
    // The level tells the position: a jump in it is a jump in the wave.
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, u"aevalsrc=t/10|t/10:s=44100:d=6"_qs, {}}});
    for (const bool seekFirst : {true, false}) {
        SCOPED_TRACE(seekFirst ? "a seek, then the equaliser off" : "the equaliser off, then a seek");
        settings.setBool(ParametricEQPreferences::enabledKey, true);
        PlaybackEngine& playback = makeEngine();
        playback.playAlbumTracks({trackAt(1, files[0], 6)}, 0, true);
        ASSERT_TRUE(playback.isParametricEQRoutingActive());
        QList<float> rendered = render(1.0);
        // Nothing renders between the two: the seek's frames have not flowed when the second comes.
        if (seekFirst)
            playback.seek(4.0);
        playback.parametricEQ().setEnabled(false);
        playback.refreshParametricEQRouting();
        if (!seekFirst)
            playback.seek(4.0);
        scheduler.advance(0.01);
        rendered += render(0.3);
        EXPECT_FALSE(playback.isParametricEQRoutingActive());
        EXPECT_LE(largestStep(rendered, 0), 0.004f) << "a hole or a jump at the switch";
        EXPECT_NEAR(rendered.last(), 0.43f, 0.02f) << "the sound did not go on from the seek";
    }
}

// A double click on another row just after an overlap handed over: the incoming item had moved to
// the main player, which had not rendered it yet when the new track replaced it, so the player it
// came from went on playing it under the new one at full level.
TEST_P(PlaybackCrossfadeOnBothPaths, APlayJustAfterAHandOverStopsTheSongHandedOver)
{
    // Steady levels: the outgoing song left, the incoming one right, the one played both.
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, u"aevalsrc=0.5|0:s=44100:d=4"_qs, {}},
                                                          {u"b.flac"_qs, u"aevalsrc=0|0.5:s=44100:d=7"_qs, {}},
                                                          {u"c.flac"_qs, u"aevalsrc=0.3|0.3:s=44100:d=7"_qs, {}}});
    settings.setInt(PlaybackCrossfadePreferences::secondsKey, 3);
    const QList<Track> tracks = {trackAt(1, files[0], 4), trackAt(2, files[1], 7), trackAt(3, files[2], 7)};
    for (const double after : {0.0, 0.03}) {
        SCOPED_TRACE(testing::Message() << "played " << after << " s after the hand-over");
        PlaybackEngine& playback = makeEngine();
        playOnPath(playback, tracks, 0);
        QList<float> rendered = render(0.5);
        for (int i = 0; i < 600 && playback.currentQueueIndex() != 1; ++i)
            rendered += render(0.01);
        ASSERT_EQ(playback.currentQueueIndex(), 1);
        rendered += render(after);
        playback.playAlbumTracks(tracks, 2, true);
        rendered += render(0.5);
        EXPECT_EQ(playback.currentQueueIndex(), 2);
        EXPECT_LE(largestStep(rendered, 0), 0.004f) << "a jump on the left";
        EXPECT_LE(largestStep(rendered, 1), 0.004f) << "a jump on the right";
        EXPECT_NEAR(rendered.last(), 0.3f, 0.01f) << "another song sounds beside the one played";
    }
}

// The equaliser switched off just after a seek inside an overlap it plays, before the seek's frames
// flow (a starved decoder): the overlap falls as when no seek came, with no level moving at once.
TEST_F(PlaybackCrossfade, TheEqualiserOffJustAfterASeekInsideAnOverlapMovesNoLevelAtOnce)
{
    // 16 s songs, played from 8 s: a 5 s overlap fits them.
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, u"aevalsrc=0.5|0:s=44100:d=16"_qs, {}},
                                                          {u"b.flac"_qs, u"aevalsrc=0|0.5:s=44100:d=16"_qs, {}}});
    settings.setInt(PlaybackCrossfadePreferences::secondsKey, 5);
    struct Case {
        const char* name;
        double target;
        int blocksBetween; // rendered between the seek and the switch
        bool starved;      // neither decoder brings the seek's frames until a while after the switch
    };
    const QList<Case> cases = {
        {"forward, at once", 13.5, 0, true},
        {"forward, a block later", 13.5, 1, true},
        {"back, two blocks later", 12.2, 2, true},
        {"forward, decoders keeping up", 13.5, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.setBool(ParametricEQPreferences::enabledKey, true);
        PlaybackEngine& playback = makeEngine();
        playback.playAlbumTracks({trackAt(1, files[0], 16), trackAt(2, files[1], 16)}, 0, true);
        ASSERT_TRUE(playback.isParametricEQRoutingActive());
        playback.seek(8.0);
        QList<float> rendered = render(4.4);
        ASSERT_TRUE(graph().isCrossfadeActive());
        const QueuePlayer::ItemPtr outgoing = graph().currentItem();
        const QueuePlayer::ItemPtr incoming = graph().incomingCrossfadeItem();
        if (c.starved) {
            outgoing->limitDecoding(0);
            incoming->limitDecoding(0);
        }
        playback.seek(c.target);
        for (int block = 0; block < c.blocksBetween; ++block) {
            rendered += output.render(441);
            scheduler.advance(0.01);
        }
        playback.parametricEQ().setEnabled(false);
        playback.refreshParametricEQRouting();
        for (int block = 0; block < 6; ++block) {
            rendered += output.render(441);
            scheduler.advance(0.01);
        }
        outgoing->limitDecoding(-1);
        incoming->limitDecoding(-1);
        rendered += render(1.0);
        EXPECT_FALSE(playback.isParametricEQRoutingActive());
        const QList<float> since = rendered.mid(2 * std::llround(4.0 * kRate));
        EXPECT_LE(largestStep(since, 0), 0.004f) << "the outgoing level moved at once";
        EXPECT_LE(largestStep(since, 1), 0.004f) << "the incoming level moved at once";
    }
}

// The equaliser switched on while a seek's frames are still on their way (a starved decoder): the
// graph takes the item over once they flow, so what the queue player carried over the seek crosses
// into them, where it stopped dead and the new frames started at full level.
TEST_F(PlaybackCrossfade, TheEqualiserOnJustAfterASeekLeavesNoHoleAndNoJump)
{
    // The level tells the position: a jump in it is a jump in the wave.
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, u"aevalsrc=t/10|t/10:s=44100:d=6"_qs, {}}});
    for (const int starvedBlocks : {0, 1, 6}) {
        SCOPED_TRACE(starvedBlocks);
        PlaybackEngine& playback = makeEngine();
        playback.playAlbumTracks({trackAt(1, files[0], 6)}, 0, true);
        ASSERT_FALSE(playback.isParametricEQRoutingActive());
        QList<float> rendered = render(1.0);
        const QueuePlayer::ItemPtr item = queuePlayer().currentItem();
        ASSERT_TRUE(item);
        item->limitDecoding(0);
        playback.seek(4.0);
        rendered += output.render(441);
        scheduler.advance(0.01);
        playback.parametricEQ().setEnabled(true);
        playback.refreshParametricEQRouting();
        for (int block = 0; block < starvedBlocks; ++block) {
            rendered += output.render(441);
            scheduler.advance(0.01);
        }
        item->limitDecoding(-1);
        rendered += render(0.3);
        EXPECT_TRUE(playback.isParametricEQRoutingActive());
        EXPECT_LE(largestStep(rendered, 0), 0.004f) << "a hole or a jump at the switch";
        EXPECT_NEAR(rendered.last(), 0.43f, 0.02f) << "the sound did not go on from the seek";
        settings.setBool(ParametricEQPreferences::enabledKey, false);
    }
}

// The sharpest bend in a channel (|second difference|): a steady tone's own is tiny, a cut is not.
float largestBend(const QList<float>& samples, int channel, qsizetype* at = nullptr)
{
    float largest = 0;
    for (qsizetype i = 4 + channel; i < samples.size(); i += 2) {
        const float bend = std::abs(samples[i] - 2 * samples[i - 2] + samples[i - 4]);
        if (bend > largest) {
            largest = bend;
            if (at)
                *at = i / 2;
        }
    }
    return largest;
}

// Previous late inside an overlap (it cancels the overlap and restarts the outgoing song from 0:00)
// while the decoders run short: few chunks of the outgoing song left, the restart's frames held
// back a while, the incoming decoder stalled, the cancel and the restart a few blocks apart (the
// main thread busy between them). The outgoing song crosses into its own opening with no edge.
TEST_F(PlaybackCrossfade, PreviousInsideAnOverlapWithStarvedDecodersRestartsWithoutAnEdge)
{
    const QStringList files = makeAudioFiles(
        dir.path(), {{u"a.flac"_qs, u"aevalsrc=0.5*sin(2*PI*400*t)|0.5*sin(2*PI*400*t):s=44100:d=16"_qs, {}},
                     {u"b.flac"_qs, u"aevalsrc=0.33*sin(2*PI*600*t)|0.33*sin(2*PI*600*t):s=44100:d=16"_qs, {}}});
    settings.setInt(PlaybackCrossfadePreferences::secondsKey, 5);
    // The tones bend by under 0.002 a frame on their own.
    constexpr float kLargestBend = 0.01f;
    for (const int block : {960, 1024})
        for (const int oldLeft : {-1, 1, 3})   // chunks of the outgoing song left when Previous comes (-1: a full ring)
            for (const bool incomingStalled : {false, true})
                for (const int heldBlocks : {0, 3})       // blocks before the restart's decoder goes on
                    for (const int splitBlocks : {-1, 1}) { // -1: one command; else blocks between cancel and restart
                        SCOPED_TRACE(testing::Message() << "block " << block << ", chunks left " << oldLeft << ", incoming stalled "
                                                        << incomingStalled << ", held " << heldBlocks << ", split " << splitBlocks);
                        PlaybackEngine& playback = makeEngine();
                        // From 8 s of 16 s songs: a 5 s overlap fits them.
                        playback.playAlbumTracks({trackAt(1, files[0], 16), trackAt(2, files[1], 16)}, 0, true);
                        playback.seek(8.0);
                        QList<float> rendered = render(3.6);
                        ASSERT_TRUE(crossfading());
                        const QueuePlayer::ItemPtr outgoing = queuePlayer().currentItem();
                        const QueuePlayer::ItemPtr incoming = overlapPlayer().currentItem();
                        const auto renderBlocks = [&](int count) {
                            for (int i = 0; i < count; ++i) {
                                rendered += output.render(block, block);
                                scheduler.advance(double(block) / kRate);
                            }
                        };
                        if (incomingStalled)
                            incoming->limitDecoding(0);
                        outgoing->limitDecoding(0);
                        for (int i = 0; i < 400 && oldLeft >= 0 && outgoing->ring()->filledCount() > oldLeft; ++i)
                            renderBlocks(1);
                        const qsizetype mark = rendered.size() - 8;
                        if (splitBlocks >= 0) {
                            overlapPlayer().pause();
                            overlapPlayer().removeAllItems();
                            queuePlayer().setVolume(1.0f);
                            for (int i = 0; i < splitBlocks; ++i)
                                rendered += output.render(block, block);
                        }
                        playback.skipToPrevious();
                        scheduler.advance(0);
                        renderBlocks(heldBlocks);
                        outgoing->limitDecoding(-1);
                        incoming->limitDecoding(-1);
                        rendered += render(0.5);
                        qsizetype at = 0;
                        EXPECT_LE(largestBend(rendered.mid(mark), 0, &at), kLargestBend) << "at frame " << at;
                        EXPECT_LT(playback.currentTimeSeconds(), 1.0) << "the song did not restart";
                    }
}

// The equaliser switched on inside an overlap changes the sound where it stands: the overlap goes
// on through the graph at the same levels, the incoming song from the frame it reached, and hands
// over when it would have. Before, the switch cancelled it: the outgoing song came back at full
// level and the incoming one faded in again from its start. Switched on late in the overlap and
// followed by a seek back, the overlap was begun again a few tenths of a second long, and the seek
// meant for the outgoing song landed on the incoming one near its end.
TEST_F(PlaybackCrossfade, TheEqualiserSwitchedOnInsideAnOverlapShapesItWhereItStands)
{
    // Steady levels, the outgoing song on the left and the incoming one on the right. With 3 s set
    // the overlap runs from 6.75 s to 9.75 s of the outgoing song.
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, u"aevalsrc=0.5|0:s=44100:d=10"_qs, {}},
                                                          {u"b.flac"_qs, u"aevalsrc=0|0.5:s=44100:d=10"_qs, {}}});
    settings.setInt(PlaybackCrossfadePreferences::secondsKey, 3);
    const auto switchOn = [](PlaybackEngine& p) {
        p.parametricEQ().setEnabled(true);
        p.refreshParametricEQRouting();
    };
    struct Case {
        const char* name;
        double at; // into the outgoing song
        bool paused;
        std::optional<double> seekTo; // 0.47 s after the switch
        double incomingAtHandOver;    // where the incoming song stands when it plays alone
    };
    const QList<Case> cases = {
        {"early in the overlap", 7.2, false, std::nullopt, 3.0},
        {"while a pause holds it", 8.0, true, std::nullopt, 3.0},
        {"0.7 s before its end, then a seek back inside it", 9.05, false, 8.0, 3.0},
        {"0.7 s before its end, then a seek to before it began", 9.05, false, 6.1, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.setBool(ParametricEQPreferences::enabledKey, false);
        PlaybackEngine& playback = makeEngine();
        finished.clear();
        recordFinished();
        playOnPath(playback, {trackAt(1, files[0], 10), trackAt(2, files[1], 10)}, 0);
        QList<float> rendered = render(c.at);
        ASSERT_TRUE(crossfading());
        const QueuePlayer::ItemPtr incoming = overlapPlayer().currentItem();
        ASSERT_TRUE(incoming);
        clearRecords();
        trackChanges.append(playback.currentTrack());
        const float outgoing = rendered[rendered.size() - 2];
        const float rising = rendered[rendered.size() - 1];
        if (c.paused) {
            playback.togglePlayPause();
            rendered += render(0.3);
        }
        const qint64 reached = incoming->position();

        switchOn(playback);
        EXPECT_TRUE(playback.isParametricEQRoutingActive());
        EXPECT_TRUE(crossfading()) << "the switch ended the overlap";
        EXPECT_EQ(graph().incomingCrossfadeItem(), incoming) << "the incoming song was started again";
        if (c.paused) {
            EXPECT_TRUE(isSilent(render(0.5)));
            EXPECT_EQ(incoming->position(), reached);
            playback.togglePlayPause();
            rendered += render(0.1);
            EXPECT_NEAR(rendered[rendered.size() - 2], outgoing, 0.02f);
            EXPECT_NEAR(rendered[rendered.size() - 1], rising, 0.02f);
        } else {
            const QList<float> after = render(0.1);
            // A tenth of a second on along 3 s lines: each level a little past where it stood.
            EXPECT_NEAR(after[after.size() - 2], outgoing, 0.03f) << "the outgoing song went on at another level";
            EXPECT_NEAR(after[after.size() - 1], rising, 0.03f) << "the incoming song went on at another level";
            rendered += after;
        }
        EXPECT_GT(incoming->position(), reached);
        if (c.seekTo) {
            rendered += render(0.37);
            ASSERT_EQ(playback.currentQueueIndex(), 0) << "the overlap handed over before its time";
            playback.seek(*c.seekTo);
            rendered += render(0.1);
            EXPECT_EQ(playback.currentQueueIndex(), 0);
        }
        // A player that sounds never says it is paused.
        for (int quarter = 0; quarter < 48; ++quarter) {
            rendered += render(0.25);
            if (rendered.last() != 0.0f)
                ASSERT_TRUE(playback.isPlaying()) << "paused while it sounded, at " << quarter * 0.25 << " s";
        }
        EXPECT_FALSE(playback.isPlaying());
        EXPECT_EQ(currentTracks(), (QList<qint64>{1, 2}));
        EXPECT_EQ(finished, (QList<qint64>{1, 2}));
        // Up to the album's end, where the incoming song stops.
        qint64 end = rendered.size() / 2 - 1;
        while (end > 0 && rendered[2 * end + 1] == 0.0f)
            --end;
        const QList<float> since = rendered.mid(2 * std::llround(0.3 * kRate), 2 * (end - std::llround(0.3 * kRate)));
        EXPECT_LE(largestStep(since, 0), 0.004f) << "the outgoing level moved at once";
        EXPECT_LE(largestStep(since, 1), 0.004f) << "the incoming level moved at once";
        // The incoming song plays out from where the overlap left it, at full level.
        qint64 full = 0;
        for (qint64 frame = 0; frame < rendered.size() / 2; ++frame)
            full += rendered[2 * frame + 1] == 0.5f;
        EXPECT_NEAR(double(full) / kRate, 10.0 - c.incomingAtHandOver, 0.2) << "the incoming song was not heard whole";
    }
    settings.setBool(ParametricEQPreferences::enabledKey, false);
}

// The equaliser switched off inside an overlap lets it go on where it stands, as switching it on
// does: the bands fade out, then the dry path takes both songs over at their levels, the incoming
// one from the frame it reached, to the same hand-over. Before, the switch cancelled it: the
// outgoing song came back at full level and the incoming one faded in again from its start, or
// cut in late at full level.
TEST_F(PlaybackCrossfade, TheEqualiserSwitchedOffInsideAnOverlapLetsItGoOnWhereItStands)
{
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, u"aevalsrc=0.5|0:s=44100:d=10"_qs, {}},
                                                          {u"b.flac"_qs, u"aevalsrc=0|0.5:s=44100:d=10"_qs, {}}});
    settings.setInt(PlaybackCrossfadePreferences::secondsKey, 3);
    const auto switchTo = [](PlaybackEngine& p, bool on) {
        p.parametricEQ().setEnabled(on);
        p.refreshParametricEQRouting();
    };
    struct Case {
        const char* name;
        double at; // into the outgoing song (3 s set: the overlap runs from 6.75 s to 9.75 s)
        bool onSinceTheStart; // else switched on at `at`, and off a second later
        bool paused;
        std::optional<double> seekTo; // 0.47 s after the switch
    };
    const QList<Case> cases = {
        {"early in the overlap", 7.2, true, false, std::nullopt},
        {"while a pause holds it", 8.0, true, true, std::nullopt},
        {"0.7 s before its end, then a seek back inside it", 9.05, true, false, 8.0},
        {"a second after it was switched on inside it", 7.2, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.setBool(ParametricEQPreferences::enabledKey, c.onSinceTheStart);
        PlaybackEngine& playback = makeEngine();
        finished.clear();
        recordFinished();
        playback.playAlbumTracks({trackAt(1, files[0], 10), trackAt(2, files[1], 10)}, 0, true);
        QList<float> rendered = render(c.at);
        ASSERT_TRUE(crossfading());
        if (!c.onSinceTheStart) {
            switchTo(playback, true);
            rendered += render(1.0);
        }
        ASSERT_TRUE(playback.isParametricEQRoutingActive());
        const QueuePlayer::ItemPtr incoming = graph().incomingCrossfadeItem();
        ASSERT_TRUE(incoming);
        clearRecords();
        trackChanges.append(playback.currentTrack());
        const float outgoing = rendered[rendered.size() - 2];
        const float rising = rendered[rendered.size() - 1];
        if (c.paused) {
            playback.togglePlayPause();
            rendered += render(0.3);
        }
        const qint64 reached = incoming->position();

        switchTo(playback, false);
        QList<float> after;
        for (int block = 0; block < 30 && playback.isParametricEQRoutingActive(); ++block)
            after += render(0.01);
        EXPECT_FALSE(playback.isParametricEQRoutingActive());
        EXPECT_TRUE(crossfading()) << "the switch ended the overlap";
        EXPECT_EQ(overlapPlayer().currentItem(), incoming) << "the incoming song was started again";
        if (c.paused) {
            EXPECT_TRUE(isSilent(render(0.5)));
            EXPECT_EQ(incoming->position(), reached);
            playback.togglePlayPause();
            rendered += render(0.1);
            EXPECT_NEAR(rendered[rendered.size() - 2], outgoing, 0.02f);
            EXPECT_NEAR(rendered[rendered.size() - 1], rising, 0.02f);
        } else {
            after += render(0.1);
            EXPECT_NEAR(after[after.size() - 2], outgoing, 0.04f) << "the outgoing song went on at another level";
            EXPECT_NEAR(after[after.size() - 1], rising, 0.04f) << "the incoming song went on at another level";
            rendered += after;
        }
        EXPECT_GT(incoming->position(), reached);
        if (c.seekTo) {
            rendered += render(0.37);
            ASSERT_EQ(playback.currentQueueIndex(), 0) << "the overlap handed over before its time";
            playback.seek(*c.seekTo);
            rendered += render(0.1);
            EXPECT_EQ(playback.currentQueueIndex(), 0);
        }
        for (int quarter = 0; quarter < 48; ++quarter) {
            rendered += render(0.25);
            if (rendered.last() != 0.0f)
                ASSERT_TRUE(playback.isPlaying()) << "paused while it sounded, at " << quarter * 0.25 << " s";
        }
        EXPECT_FALSE(playback.isPlaying());
        EXPECT_FALSE(playback.isParametricEQRoutingActive());
        EXPECT_EQ(currentTracks(), (QList<qint64>{1, 2}));
        EXPECT_EQ(finished, (QList<qint64>{1, 2}));
        qint64 end = rendered.size() / 2 - 1;
        while (end > 0 && rendered[2 * end + 1] == 0.0f)
            --end;
        const QList<float> since = rendered.mid(2 * std::llround(0.3 * kRate), 2 * (end - std::llround(0.3 * kRate)));
        EXPECT_LE(largestStep(since, 0), 0.004f) << "the outgoing level moved at once";
        EXPECT_LE(largestStep(since, 1), 0.004f) << "the incoming level moved at once";
        qint64 full = 0;
        for (qint64 frame = 0; frame < rendered.size() / 2; ++frame)
            full += rendered[2 * frame + 1] == 0.5f;
        EXPECT_NEAR(double(full) / kRate, 7.0, 0.2) << "the incoming song was not heard whole";
    }
    settings.setBool(ParametricEQPreferences::enabledKey, false);
}

// A switch of path in the moment an overlap's lines have reached their ends, before its hand-over
// came, gives the incoming song to the reader that goes on with it, and to that one only. The
// hand-over came before the reader taking it over had played a frame of it, so the one that had
// played it last (and let go of it already) was told to let go again: both readers played it,
// each every other block, heard at twice its level on the direct path and at twice its speed.
TEST_F(PlaybackCrossfade, ASwitchOfPathAsAnOverlapEndsHandsTheIncomingSongOverOnce)
{
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, u"aevalsrc=0.5|0:s=44100:d=10"_qs, {}},
                                                          {u"b.flac"_qs, u"aevalsrc=0|0.5:s=44100:d=10"_qs, {}}});
    settings.setInt(PlaybackCrossfadePreferences::secondsKey, 3);
    for (const bool equaliserOff : {true, false}) {
        SCOPED_TRACE(equaliserOff ? "the equaliser switched off" : "the equaliser switched on");
        settings.setBool(ParametricEQPreferences::enabledKey, equaliserOff);
        PlaybackEngine& playback = makeEngine();
        finished.clear();
        recordFinished();
        playback.playAlbumTracks({trackAt(1, files[0], 10), trackAt(2, files[1], 10)}, 0, true);
        // The overlap runs from 6.75 s to 9.75 s.
        QList<float> rendered = render(9.6);
        const QueuePlayer::ItemPtr incoming =
            equaliserOff ? graph().incomingCrossfadeItem() : overlapPlayer().currentItem();
        ASSERT_TRUE(incoming);
        // A main thread that lags the sound card: the lines reach their ends, and no tick hands over.
        for (int block = 0; block < 40 && incoming->lastRenderGain.load() < 1.0f; ++block)
            rendered += render(0.01, 0.0);
        ASSERT_EQ(incoming->lastRenderGain.load(), 1.0f);
        ASSERT_TRUE(crossfading());
        playback.parametricEQ().setEnabled(!equaliserOff);
        playback.refreshParametricEQRouting();
        // Its next turn comes before the next render.
        scheduler.advance(0);
        rendered += render(0.2);
        EXPECT_EQ(playback.isParametricEQRoutingActive(), !equaliserOff);
        EXPECT_EQ(playback.currentQueueIndex(), 1);
        const qint64 from = incoming->position();
        rendered += render(1.0);
        EXPECT_NEAR(double(incoming->position() - from) / kRate, 1.0, 0.02) << "the incoming song played at another speed";
        float loudest = 0;
        for (qint64 frame = 0; frame < rendered.size() / 2; ++frame)
            loudest = std::max(loudest, std::abs(rendered[2 * frame + 1]));
        EXPECT_LE(loudest, 0.5f) << "the incoming song was heard twice";
        rendered += render(10.0);
        EXPECT_EQ(finished, (QList<qint64>{1, 2}));
        qint64 full = 0;
        for (qint64 frame = 0; frame < rendered.size() / 2; ++frame)
            full += rendered[2 * frame + 1] == 0.5f;
        EXPECT_NEAR(double(full) / kRate, 7.0, 0.2) << "the incoming song was not heard whole";
    }
    settings.setBool(ParametricEQPreferences::enabledKey, false);
}

// The equaliser switched off inside an overlap, after an earlier one was cancelled on the direct
// path, lets the incoming song go on at its level. The cancel's cut left the overlap player waiting
// to raise its next frames from silence, and the song carried over from the equaliser dropped to
// nothing and rose again in 5 ms: a click.
TEST_F(PlaybackCrossfade, TheEqualiserOffInsideAnOverlapAfterOneCancelledOnTheDirectPathLeavesNoDip)
{
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, u"aevalsrc=0.5|0:s=44100:d=10"_qs, {}},
                                                          {u"b.flac"_qs, u"aevalsrc=0|0.5:s=44100:d=10"_qs, {}}});
    settings.setInt(PlaybackCrossfadePreferences::secondsKey, 3);
    settings.setBool(ParametricEQPreferences::enabledKey, false);
    PlaybackEngine& playback = makeEngine();
    playback.playAlbumTracks({trackAt(1, files[0], 10), trackAt(2, files[1], 10)}, 0, true);
    render(8.0);
    ASSERT_TRUE(crossfading());
    // A seek back out of the overlap cancels it.
    playback.seek(2.0);
    render(1.0);
    ASSERT_FALSE(crossfading());
    playback.parametricEQ().setEnabled(true);
    playback.refreshParametricEQRouting();
    render(5.55);
    ASSERT_TRUE(playback.isParametricEQRoutingActive());
    const QueuePlayer::ItemPtr incoming = graph().incomingCrossfadeItem();
    ASSERT_TRUE(incoming);
    const float rising = render(0.01).last();
    ASSERT_GT(rising, 0.2f);
    playback.parametricEQ().setEnabled(false);
    playback.refreshParametricEQRouting();
    const QList<float> after = render(0.3);
    EXPECT_FALSE(playback.isParametricEQRoutingActive());
    EXPECT_EQ(overlapPlayer().currentItem(), incoming);
    float lowest = 1;
    for (qint64 frame = 0; frame < after.size() / 2; ++frame)
        lowest = std::min(lowest, after[2 * frame + 1]);
    EXPECT_GE(lowest, rising) << "the incoming song dipped";
}

// A preset chosen inside an overlap the equaliser plays changes its sound and nothing else: the
// same incoming song goes on from the frame it reached, and the overlap hands over once.
TEST_F(PlaybackCrossfade, APresetChosenInsideAnOverlapLetsItGoOn)
{
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, u"aevalsrc=0.5|0:s=44100:d=10"_qs, {}},
                                                          {u"b.flac"_qs, u"aevalsrc=0|0.5:s=44100:d=10"_qs, {}}});
    settings.setInt(PlaybackCrossfadePreferences::secondsKey, 3);
    settings.setBool(ParametricEQPreferences::enabledKey, true);
    PlaybackEngine& playback = makeEngine();
    finished.clear();
    recordFinished();
    playback.playAlbumTracks({trackAt(1, files[0], 10), trackAt(2, files[1], 10)}, 0, true);
    render(7.5);
    const QueuePlayer::ItemPtr incoming = graph().incomingCrossfadeItem();
    ASSERT_TRUE(incoming);
    clearRecords();
    trackChanges.append(playback.currentTrack());
    const qint64 reached = incoming->position();
    for (const char* preset : {"phone", "presence"}) {
        playback.parametricEQ().applyPreset(QString::fromLatin1(preset));
        playback.syncParametricEQToGraph();
        render(0.2);
        EXPECT_TRUE(playback.isParametricEQRoutingActive()) << preset;
        EXPECT_EQ(graph().incomingCrossfadeItem(), incoming) << preset << ": the incoming song was started again";
    }
    EXPECT_GE(incoming->position(), reached + std::llround(0.39 * kRate)) << "the incoming song did not go on";
    render(12.0);
    EXPECT_EQ(currentTracks(), (QList<qint64>{1, 2}));
    EXPECT_EQ(finished, (QList<qint64>{1, 2}));
    settings.setBool(ParametricEQPreferences::enabledKey, false);
}

// Repeat one wraps the track into its own start without a gap, wherever it was set: far from an
// overlap, or inside one, which gives way to the outgoing song first. The wrap sought the ended
// item back to its start, so the output played silence until the main thread did (up to a block);
// and an overlap's cancel left that wrap to come a whole block late.
TEST_P(PlaybackCrossfadeOnBothPaths, RepeatOneWrapsWithoutAGapWhereverItWasSet)
{
    // A steady left channel, so any frame missing at the wrap reads as a dip.
    const QStringList files = makeAudioFiles(dir.path(), {{u"a.flac"_qs, u"aevalsrc=0.5|0:s=44100:d=10"_qs, {}},
                                                          {u"b.flac"_qs, u"aevalsrc=0|0.5:s=44100:d=10"_qs, {}}});
    settings.setInt(PlaybackCrossfadePreferences::secondsKey, 3);
    for (const double at : {3.0, 8.0}) {
        SCOPED_TRACE(at);
        PlaybackEngine& playback = makeEngine();
        recordFinished();
        playOnPath(playback, {trackAt(1, files[0], 10), trackAt(2, files[1], 10)}, 0);
        render(at);
        ASSERT_EQ(crossfading(), at > 6.75);
        clearRecords();
        playback.cycleRepeatMode();
        playback.cycleRepeatMode();
        ASSERT_EQ(playback.repeatMode(), RepeatMode::one);
        // Up to render blocks that do not line up with the song's end.
        render(9.9037 - at);
        EXPECT_FALSE(crossfading());
        // Past the wrap, and past a second one.
        const QList<float> rendered = render(10.5);
        for (qint64 frame = 0; frame < rendered.size() / 2; ++frame) {
            ASSERT_EQ(rendered[2 * frame], 0.5f) << "a dip at " << frame << " frames on";
            ASSERT_EQ(rendered[2 * frame + 1], 0.0f) << "the next song sounded at " << frame;
        }
        EXPECT_EQ(playback.currentQueueIndex(), 0);
        EXPECT_EQ(playback.currentTrack()->id, 1);
        EXPECT_TRUE(playback.isPlaying());
        EXPECT_NEAR(playback.currentTimeSeconds(), 0.4, 0.5);
        EXPECT_TRUE(finished.isEmpty()) << "a repeat finished the track";
        playback.cycleRepeatMode();
    }
}
