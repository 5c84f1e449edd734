/*
 * Follows a level from its conversion through collecting, holding and decay to the player's audio
 * tap. ingest() gathers peaks and tick() turns them into the displayed dB values; the tests call
 * tick() themselves or let a ManualScheduler run it after setPlaybackRunning(true). Scheduled time
 * moves just through advance(), so hold and decay can be checked tick by tick. The last test feeds
 * the meter from a QueuePlayer that renders a generated file.
 */
#include "Playback/Audio/PlaybackOutputMeter.h"

#include "Playback/AudioFixtures.h"

#include <cmath>
#include <limits>

using namespace kavro;
using namespace kavro::test;

namespace {

// Advancing the scheduler by exactly this much runs one tick.
constexpr double kMeterTick = PlaybackOutputMeter::tickInterval;

} // namespace

TEST(PlaybackOutputMeter, ConvertsLevelsToDbTextAndBars)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct DbCase {
        float linear;
        float db;
    };
    // 20 * log10 of the level, limited to -60..0: 0.5 gives -6.02, and 2.0 would be about +6 but
    // reads 0. Negative, infinite and not-a-number input gives the floor.
    for (const DbCase& c : {DbCase{1.0f, 0.0f}, {2.0f, 0.0f}, {0.5f, -6.0206f}, {0.001f, -60.0f}, {0.000001f, -60.0f},
                            {-0.5f, -60.0f}, {nan, -60.0f}, {inf, -60.0f}})
        EXPECT_NEAR(PlaybackOutputMeter::db(c.linear), c.db, 1e-3) << c.linear;

    struct TextCase {
        float db;
        QString text;
    };
    // At -59.95 the text is already minus infinity, while -59.9 still prints as a number. The
    // infinity text uses the U+2212 minus, the numbers a plain hyphen.
    for (const TextCase& c : {TextCase{-60.0f, QStringLiteral("\u2212\u221E")}, {-59.95f, QStringLiteral("\u2212\u221E")},
                              {-59.9f, QStringLiteral("-59.9")}, {0.0f, QStringLiteral("0.0")}})
        EXPECT_EQ(PlaybackOutputMeter::formatDb(c.db), c.text) << c.db;

    // This is (db + 60) / 60 limited to 0..1, so -30 gives 0.5.
    for (const auto& [db, bar] : {std::pair{-61.0f, 0.0f}, {-60.0f, 0.0f}, {-30.0f, 0.5f}, {0.0f, 1.0f}, {3.0f, 1.0f}})
        EXPECT_FLOAT_EQ(PlaybackOutputMeter::barLevel(db), bar) << db;
}

TEST(PlaybackOutputMeter, PeaksAccumulateBetweenTicksAndAreClamped)
{
    ManualScheduler scheduler;
    PlaybackOutputMeter meter(scheduler);
    meter.ingest(0.3f, 0.1f, 1.0);
    // The left side keeps the louder 0.8 and the media time takes the newest value, 2.0. Infinity
    // turns into full scale on the way in, unlike in db(), where it gives the floor.
    meter.ingest(0.8f, std::numeric_limits<float>::infinity(), 2.0);
    meter.tick(0);
    EXPECT_NEAR(meter.peakDbLeft(), 20 * std::log10(0.8f), 1e-4);
    EXPECT_EQ(meter.peakDbRight(), 0.0f) << "an infinite peak is full scale";
    // The louder channel decides: left is about -1.94 dB, right is 0.
    EXPECT_EQ(meter.peakDb(), 0.0f);
    EXPECT_EQ(meter.mediaTimeSeconds(), 2.0);
    EXPECT_TRUE(meter.isReceivingAudio());

    meter.reset();
    EXPECT_EQ(meter.peakDb(), -60.0f);
    EXPECT_FALSE(meter.isReceivingAudio());
    meter.ingest(std::numeric_limits<float>::quiet_NaN(), -1.0f, 3.0);
    meter.tick(1);
    EXPECT_EQ(meter.peakDb(), -60.0f) << "not a number and negative peaks count as silence";
    // Arriving audio sets this, even when its level is silence.
    EXPECT_TRUE(meter.isReceivingAudio());
}

// One peak of 0.5 then silence: held 0.32 s, then falls by 0.86 a tick while playing and by 0.72 a
// tick once stopped; the ticker ends once both bars are below 0.0008.
TEST(PlaybackOutputMeter, HoldsThenDecaysAndTheTickerStopsOnceTheBarsHaveFallen)
{
    ManualScheduler scheduler;
    PlaybackOutputMeter meter(scheduler);
    meter.setPlaybackRunning(true);
    EXPECT_TRUE(meter.isTicking());
    meter.ingest(0.5f, 0.5f, 0.0);
    scheduler.advance(kMeterTick);
    // The hold counts from this tick, which took up the peak, and not from ingest().
    const double start = scheduler.clock().monotonicSeconds();
    EXPECT_NEAR(meter.peakDbLeft(), -6.0206f, 1e-3);

    // Inside the hold nothing falls.
    while (scheduler.clock().monotonicSeconds() + kMeterTick < start + PlaybackOutputMeter::holdSeconds - 1e-9) {
        // The 1e-9 in the condition absorbs rounding from adding up ticks, so the loop ends before
        // the first tick that reaches the end of the hold.
        scheduler.advance(kMeterTick);
        EXPECT_NEAR(meter.peakDbLeft(), -6.0206f, 1e-3);
    }
    scheduler.advance(kMeterTick);
    scheduler.advance(kMeterTick);
    // Both ticks lie past the hold: 0.5 * 0.86 * 0.86 is about 0.37, or -8.64 dB.
    EXPECT_NEAR(meter.peakDbLeft(), 20 * std::log10(0.5f * 0.86f * 0.86f), 1e-3);
    EXPECT_TRUE(meter.isReceivingAudio()) << "keeps its value while playing";

    meter.setPlaybackRunning(false);
    // One factor of 0.72 is a drop of about 2.85 dB from wherever the level stood.
    const float before = meter.peakDbLeft();
    scheduler.advance(kMeterTick);
    EXPECT_NEAR(meter.peakDbLeft(), before + 20 * std::log10(0.72f), 1e-3);

    // The limit of 200 keeps a ticker that does not end from hanging the test; from about 0.27 the
    // fall takes fewer than 20 ticks.
    int ticks = 0;
    while (meter.isTicking() && ticks < 200) {
        scheduler.advance(kMeterTick);
        ++ticks;
    }
    EXPECT_FALSE(meter.isTicking());
    EXPECT_EQ(meter.peakDb(), -60.0f);
    EXPECT_FALSE(meter.isReceivingAudio());
    EXPECT_EQ(scheduler.pendingCount(), 0) << "a stopped ticker posts nothing more";

    // Audio alone never starts the ticker.
    meter.ingest(1.0f, 1.0f, 0.0);
    scheduler.advance(1.0);
    EXPECT_EQ(meter.peakDb(), -60.0f);
}

TEST(ItemAudioTap, MetersWhatThePlayerRendersBeforeItsVolume)
{
    QTemporaryDir dir;
    // Left at 0.5, right at 0.25: the peaks and the mono mix are known exactly.
    const QString path = makeAudioFile(dir.path(), QStringLiteral("square.wav"),
                                       QStringLiteral("aevalsrc=0.5*(-1+2*gte(mod(n\\,8)\\,4))|0.25:s=44100:d=1"),
                                       {QStringLiteral("-c:a"), QStringLiteral("pcm_f32le")});
    ManualScheduler scheduler;
    // Same rate and channel count as the file, so no conversion alters the samples.
    OfflineOutput output(AudioFormat{44100, 2});
    PlaybackOutputMeter meter(scheduler);
    QueuePlayer player(output, scheduler);
    player.setOutputMeter(&meter);
    player.setVolume(0.1f);
    player.insert(std::make_shared<PlayerItem>(path));
    player.play();
    // 4410 frames at 44100 Hz are the 0.1 s expected as media time below.
    const QList<float> heard = renderInSteps(player, output, scheduler, 4410);
    EXPECT_NEAR(*std::max_element(heard.begin(), heard.end()), 0.05f, 1e-6) << "the volume applies to what is heard";

    meter.tick(0);
    EXPECT_NEAR(meter.peakDbLeft(), 20 * std::log10(0.5f), 1e-4);
    EXPECT_NEAR(meter.peakDbRight(), 20 * std::log10(0.25f), 1e-4);
    EXPECT_NEAR(meter.mediaTimeSeconds(), 0.1, 1e-9);
    const auto ring = meter.visualizer().latestSamples();
    // The samples are interleaved stereo, so half the size is the number of frames.
    const qsizetype last = heard.size() / 2 - 1;
    for (int i = 0; i < VisualizerAudioAnalyzer::kRingSize; ++i) {
        // The ring ends with the newest frame: its last slot maps to the last frame heard, and
        // earlier slots count back from there.
        const qsizetype frame = last - (VisualizerAudioAnalyzer::kRingSize - 1 - i);
        // Times 10 undoes the volume of 0.1, and the half averages the channels: 0.05 and 0.025
        // give 0.375, the mix before the volume.
        const float mono = (heard[frame * 2] + heard[frame * 2 + 1]) * 10.0f / 2.0f;
        ASSERT_NEAR(ring[size_t(i)], mono, 1e-6) << i;
    }
    player.setOutputMeter(nullptr);
}
