// Sound check and the user volume: the gain rules, the clamping of the effective level, and that
// what plays is never louder than full scale.
#include "Playback/AudioFixtures.h"
#include "Playback/PlaybackEngineHarness.h"

#include <cmath>

#include "Playback/Engine/PlaybackSoundCheck.h"

using namespace kavro;
using namespace kavro::test;

namespace {

// The settings, engine, output and scheduler come from EngineHarness. render() dereferences
// engine, so a test calls makeEngine() before it.
class PlaybackSoundCheck : public EngineHarness {
protected:
    void enableSoundCheck() { settings.setBool(u"playbackSoundCheckEnabled"_qs, true); }
    QList<float> render(qint64 frames)
    {
        return renderInSteps(PlaybackEngineTestAccess::player(*engine), output, scheduler, frames);
    }
};

TEST(PlaybackSoundCheckGain, TheGainBringsLoudnessToMinus16WithinSixDecibels)
{
    // The expected gain is 10^((-16 - lufs) / 20), with the exponent's decibels held to -6..+6.
    // For -20 that is +4 dB, or 1.5848932; for -30 the +14 dB is cut to +6, or 1.9952623; for -9.5
    // the -6.5 dB stops at -6. Loudness that is not finite gives unity, so -INFINITY does not
    // count as a very quiet track and gets no boost.
    const QList<std::pair<double, float>> cases{
        {-16, 1.0f},       {-10, 0.5011872f}, {-20, 1.5848932f}, {-22, 1.9952623f},
        {-30, 1.9952623f}, {-5, 0.5011872f},  {-9.5, 0.5011872f},
        {std::nan(""), 1.0f}, {INFINITY, 1.0f}, {-INFINITY, 1.0f},
    };
    for (const auto& [lufs, gain] : cases)
        EXPECT_FLOAT_EQ(PlaybackSoundCheckPreferences::linearGain(lufs), gain) << lufs;
    // At and past the cut limit the result is the one constant, not a recomputation.
    EXPECT_EQ(PlaybackSoundCheckPreferences::linearGain(-10), float(0.5011872336272722));
    // -4 would ask for -12 dB. The exact comparison, unlike the tolerant one in the table, holds
    // the result to the same float as at -10.
    EXPECT_EQ(PlaybackSoundCheckPreferences::linearGain(-4), float(0.5011872336272722));
}

TEST_F(PlaybackSoundCheck, TheProvidersLoudnessSetsTheGainOnlyWhenSoundCheckIsOn)
{
    struct Case {
        const char* name;
        std::function<void(SettingsStore&)> store;
        std::optional<double> loudness; // none: no provider
        // Tells a provider that answers with no value from no provider at all; loudness is empty
        // in both cases.
        bool providerInstalled;
        float gain;
        // The product of volume and gain, capped at 1: 0.8 * 0.5011872 gives 0.40094978, while 0.8
        // * 1.9952623 is about 1.6 and becomes 1.0. The reported gain itself stays uncapped.
        float playerVolume; // at the stored volume 0.8
    };
    const auto on = [](SettingsStore& s) { s.setBool(u"playbackSoundCheckEnabled"_qs, true); };
    const QList<Case> cases{
        {"-16 LUFS", on, -16.0, true, 1.0f, 0.8f},
        {"-10 LUFS", on, -10.0, true, 0.5011872f, 0.40094978f},
        {"-22 LUFS", on, -22.0, true, 1.9952623f, 1.0f},
        {"-30 LUFS", on, -30.0, true, 1.9952623f, 1.0f},
        {"no measurement", on, std::nullopt, true, 1.0f, 0.8f},
        {"not a number", on, std::nan(""), true, 1.0f, 0.8f},
        {"no provider", on, std::nullopt, false, 1.0f, 0.8f},
        {"sound check off", [](SettingsStore&) {}, -30.0, true, 1.0f, 0.8f},
        {"stored as text", [](SettingsStore& s) { s.setString(u"playbackSoundCheckEnabled"_qs, u"true"_qs); }, -30.0, true, 1.0f, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings outlive each case, so the key is dropped first. Otherwise "sound check
        // off", which stores nothing, would inherit the true left by the case before it.
        settings.remove(u"playbackSoundCheckEnabled"_qs);
        c.store(settings);
        PlaybackEngine& playback = makeEngine();
        // The provider has to be in place before playTrack, because the gain is checked right
        // after the track starts with no refresh in between.
        if (c.providerInstalled)
            playback.soundCheckLoudnessLUFSProvider = [&c](const Track&) { return c.loudness; };
        playback.playTrack(makeTrack(1));
        EXPECT_FLOAT_EQ(playback.soundCheckLinearGain(), c.gain);
        EXPECT_FLOAT_EQ(player().volume(), c.playerVolume);
    }

    // Switching it off while a track plays restores unity at once.
    settings.setBool(u"playbackSoundCheckEnabled"_qs, false);
    engine->refreshSoundCheckGain(true);
    EXPECT_FLOAT_EQ(engine->soundCheckLinearGain(), 1.0f);
    EXPECT_FLOAT_EQ(player().volume(), 0.8f);
}

TEST_F(PlaybackSoundCheck, EveryTrackChangeBringsItsOwnGainTheGaplessAdvanceIncluded)
{
    enableSoundCheck();
    PlaybackEngine& playback = makeEngine();
    // The answer depends on the track's id, so the gain shows which track it was worked out for:
    // 0.5011872 for the second, unity for the first and third.
    playback.soundCheckLoudnessLUFSProvider = [](const Track& track) -> std::optional<double> {
        return track.id == 2 ? -10.0 : -16.0;
    };
    playback.playAlbumTracks(makeTracks(3), 0, true);
    EXPECT_FLOAT_EQ(playback.soundCheckLinearGain(), 1.0f);
    // The player reports the end of the first item; it went on into the armed second one.
    QueuePlayer& queuePlayer = PlaybackEngineTestAccess::player(playback);
    // Calling the callback by hand stands for the end of the item, so no audio has to be rendered
    // to reach the advance.
    queuePlayer.onItemPlayedToEnd(queuePlayer.currentItem());
    EXPECT_EQ(playback.currentTrack()->id, 2);
    EXPECT_FLOAT_EQ(playback.soundCheckLinearGain(), 0.5011872f);
    // The product is about 0.401, well below 1, so the cap cannot hide a gain that was left out.
    EXPECT_FLOAT_EQ(queuePlayer.volume(), 0.8f * 0.5011872f);
    // This takes the playing track away too. With nothing current, the gain has to fall back to
    // unity and not keep the second track's cut.
    playback.removeTracksFromQueue({1, 2, 3});
    EXPECT_FLOAT_EQ(playback.soundCheckLinearGain(), 1.0f);
}

TEST_F(PlaybackSoundCheck, SetVolumeClampsStoresAndAppliesIt)
{
    // NaN has to end as silence; a plain clamp by comparisons could let it through. The 0.3 case
    // stays last because the engine made after the loop is expected to restore that value.
    const QList<std::pair<float, float>> cases{{-0.5f, 0.0f}, {1.7f, 1.0f}, {std::nanf(""), 0.0f}, {0.3f, 0.3f}};
    PlaybackEngine& playback = makeEngine();
    for (const auto& [given, stored] : cases) {
        SCOPED_TRACE(given);
        playback.setVolume(given);
        EXPECT_FLOAT_EQ(playback.volume(), stored);
        // Sound check is not enabled in this test, so the gain is unity and the player's volume
        // equals the user's.
        EXPECT_FLOAT_EQ(player().volume(), stored);
        EXPECT_FLOAT_EQ(float(*settings.doubleValue(u"playbackVolume"_qs)), stored);
    }
    // Restored by the next engine.
    EXPECT_FLOAT_EQ(makeEngine().volume(), 0.3f);
}

TEST_F(PlaybackSoundCheck, ABoostedTrackRendersAtFullScaleNotAbove)
{
    QTemporaryDir dir;
    const QString path = makeAudioFile(dir.path(), u"tone.flac"_qs,
                                       u"aevalsrc=0.5*sin(2*PI*440*t)|0.3*sin(2*PI*1000*t):s=44100:d=0.5"_qs);
    const QList<float> reference = ffmpegDecode(path);
    struct Case {
        double lufs;
        float volume;
        // The factor expected on the samples, min(1, volume * gain). For -30 LUFS at 0.8 that is
        // 1.596 capped to 1; for -10 LUFS at full volume it is the gain alone.
        float scale;
    };
    enableSoundCheck();
    for (const Case& c : QList<Case>{{-30, 0.8f, 1.0f}, {-10, 1.0f, 0.5011872f}}) {
        SCOPED_TRACE(c.lufs);
        PlaybackEngine& playback = makeEngine();
        // Set before the track plays, so the first rendered sample is already at the final level.
        // A change during playback is ramped over a block and would not match a constant factor.
        playback.setVolume(c.volume);
        playback.soundCheckLoudnessLUFSProvider = [&c](const Track&) { return std::optional<double>(c.lufs); };
        Track track = makeTrack(1);
        track.path = path;
        playback.playTrack(track);
        // The reference holds interleaved stereo samples, so half its size is the number of
        // frames.
        const QList<float> rendered = render(reference.size() / 2);
        ASSERT_EQ(rendered.size(), reference.size());
        QList<float> expected = reference;
        for (float& sample : expected)
            sample *= c.scale;
        // At unity the samples must come through bit for bit. With a cut, the rounded factor in
        // the table may differ from the engine's in its last bit, so a tiny difference is allowed.
        if (c.scale == 1.0f) {
            EXPECT_EQ(rendered, reference);
        } else {
            float worst = 0;
            for (qsizetype i = 0; i < expected.size(); ++i)
                worst = std::max(worst, std::abs(rendered[i] - expected[i]));
            EXPECT_LT(worst, 1e-6f);
        }
    }
}

} // namespace
