/*
 * Checks the sink output without a working sound device. The first tests call its static sample
 * conversion and fade curve directly and compare the numbers. The later ones point the PulseAudio
 * client at a socket that does not exist, which has to happen before a catalogue or an output is
 * constructed. They then expect the output to keep a usable format and its source, and an engine
 * on top of it to hold its queue and report the missing output.
 */
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "Playback/Audio/MediaDevicesCatalogue.h"
#include "Playback/Audio/QtSinkOutput.h"
#include "Playback/AudioFixtures.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kavro;

// The scale is 32767 on both sides, so -1 gives -32767 and not -32768. Results round to the
// nearest integer: 0.5 * 32767 is 16383.5 and becomes 16384, and -0.25 gives -8191.75, so -8192.
TEST(QtSinkOutput, ConvertsFloatToInt16ClampingOutOfRangeAndNaN)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const struct {
        float in;
        std::int16_t out;
    } cases[] = {
        {0.0f, 0},
        {1.0f, 32767},
        {-1.0f, -32767},
        {0.5f, 16384},
        {-0.25f, -8192},
        {1e-6f, 0},
        {1.5f, 32767},
        {-3.0f, -32767},
        {inf, 32767},
        {-inf, -32767},
        {std::nanf(""), 0},
    };
    for (const auto& c : cases) {
        // 123 is no expected result, so a sample that was never written fails the comparison.
        std::int16_t out = 123;
        QtSinkOutput::convertToInt16(&c.in, &out, 1);
        EXPECT_EQ(out, c.out) << "input " << c.in;
    }
    // A block converts every sample and nothing past the count.
    const float block[] = {0.25f, -2.0f, 0.75f};
    // The fourth element lies past the count of 3 and must keep its 77.
    std::int16_t out[4] = {0, 0, 0, 77};
    QtSinkOutput::convertToInt16(block, out, 3);
    EXPECT_EQ(out[0], 8192);
    EXPECT_EQ(out[1], -32767);
    EXPECT_EQ(out[2], 24575);
    EXPECT_EQ(out[3], 77);
}

// A device switch fades a tone out on the old device and in on the new one; neither fade may bend
// the wave more sharply than the tone itself does, which a straight line's corner does on a low tone.
TEST(QtSinkOutput, SwitchFadesBendNoLowToneMoreThanItsOwnCurve)
{
    constexpr int rate = 48000;
    constexpr qsizetype length = rate / 100; // the switch's 10 ms
    // A rise starts at exactly zero and a fall ends there, so each meets the silence beside it
    // without a step.
    EXPECT_EQ(QtSinkOutput::switchFadeGain(0, length, true), 0.0f);
    EXPECT_EQ(QtSinkOutput::switchFadeGain(length - 1, length, false), 0.0f);
    for (const double hz : {100.0, 200.0, 400.0})
        for (const double phase : {0.0, 0.7, 1.5707963, 2.4}) {
            const double w = 2 * std::numbers::pi * hz / rate;
            // For 100 Hz, w is about 0.0131 and this is about 0.000086. A straight fade over 480
            // frames would turn by up to 0.5 / 480, about 0.00104, at its corner, some twelve
            // times as much.
            const double own = 0.5 * w * w; // the |second difference| of a tone of level 0.5
            for (const bool rising : {true, false}) {
                // Silence before a rise and after a fall, as each device plays it.
                std::vector<double> wave(size_t(length) + 4, 0.0);
                // The fade fills indices 2 to length + 1, which leaves two frames at either end
                // for what plays before and after it.
                for (qsizetype f = 0; f < length; ++f)
                    wave[size_t(f) + 2] = QtSinkOutput::switchFadeGain(f, length, rising) * 0.5 * std::sin(phase + w * double(f));
                // The full-level side continues the same phase, at frames length and length + 1
                // after a rise or -2 and -1 before a fall. A break in phase would itself count as
                // a bend.
                if (rising)
                    for (int f = 0; f < 2; ++f)
                        wave[size_t(length) + 2 + f] = 0.5 * std::sin(phase + w * double(length + f));
                else
                    for (int f = 0; f < 2; ++f)
                        wave[size_t(f)] = 0.5 * std::sin(phase + w * double(f - 2));
                double worst = 0;
                // The second difference needs a neighbour on both sides, so the range stops one
                // short at each end; it still spans both joins of the fade.
                for (size_t n = 1; n + 1 < wave.size(); ++n)
                    worst = std::max(worst, std::abs(wave[n + 1] - 2 * wave[n] + wave[n - 1]));
                EXPECT_LE(worst, 1.5 * own) << hz << " Hz, phase " << phase << (rising ? ", rising" : ", falling");
            }
        }
}

namespace {
struct SilentSource final : AudioRenderSource {
    // Two samples per frame, matching the stereo format the output falls back to.
    void render(float* interleaved, int frames) noexcept override { std::fill(interleaved, interleaved + frames * 2, 0.0f); }
};
} // namespace

// Nothing listens on this socket, so no device shows up.
void pointThePulseClientAtNothing(const QTemporaryDir& dir)
{
    // The variable belongs to the whole process and is not restored here, so it also holds for
    // whatever runs later in the same process.
    qputenv("PULSE_SERVER", "unix:" + dir.filePath(QStringLiteral("missing-socket")).toUtf8());
}

TEST(QtSinkOutput, WithoutSoundServerFallsBackTo44100StereoAndKeepsTheSource)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    pointThePulseClientAtNothing(dir);

    MediaDevicesCatalogue catalogue;
    EXPECT_TRUE(catalogue.outputDevices().isEmpty());
    EXPECT_EQ(catalogue.defaultOutputDevice(), std::nullopt);

    QtSinkOutput output;
    EXPECT_EQ(output.format(), (AudioFormat{44100, 2}));
    EXPECT_FALSE(output.errorString().isEmpty());
    SilentSource source;
    output.setSource(&source);
    EXPECT_EQ(output.source(), &source);
    EXPECT_EQ(output.format(), (AudioFormat{44100, 2}));
    // The source is declared after the output and is destroyed first, so the output lets go of it
    // while it still exists.
    output.setSource(nullptr);
    EXPECT_EQ(output.source(), nullptr);
}

TEST(QtSinkOutput, WithoutSoundServerAnAlbumWaitsWholeInsteadOfFailingFileByFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    pointThePulseClientAtNothing(dir);
    const QString path = test::makeAudioFile(dir.path(), u"good.flac"_qs, u"sine=d=3"_qs);
    QList<Track> album;
    for (qint64 id = 1; id <= 3; ++id) {
        Track track;
        track.id = id;
        track.path = path;
        track.title = QStringLiteral("Song %1").arg(id);
        track.durationSeconds = 3;
        album.append(track);
    }

    QtSinkOutput output;
    // Without this precondition the checks below would say nothing about a missing output.
    ASSERT_FALSE(output.unavailableReason().isEmpty());
    ManualScheduler scheduler;
    InMemorySettingsStore settings;
    FakeAudioDeviceCatalogue devices;
    PlaybackEngine engine(output, scheduler, settings, devices);
    QStringList failures;
    engine.onPlaybackItemFailure = [&](const std::optional<Track>&, const QString& message, bool) { failures.append(message); };
    engine.playAlbumTracks(album, 0, true);
    QueuePlayer* player = engine.airPlayRoutePlayer();
    ASSERT_TRUE(player);
    // Once the file has decoded ahead, only the missing output can keep the album from playing.
    test::waitForDecodingAhead(*player);
    scheduler.advance(2.5); // past the start watchdog
    // Delivers what was posted to the event loop, and the second advance then gives any timer
    // started by it the time to fire.
    QCoreApplication::processEvents();
    scheduler.advance(2.5);

    // Failing file by file would leave messages here and move the index past 0. The album has to
    // stay whole at its first track, with the problem reported once for the output.
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(engine.queue(), album);
    EXPECT_EQ(engine.currentQueueIndex(), 0);
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_EQ(engine.playbackOutputProblem(), PlaybackEngine::noAudioOutputMessage.toString());
}
