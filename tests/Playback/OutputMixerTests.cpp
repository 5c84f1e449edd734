#include "Playback/Audio/OutputMixer.h"

#include <gtest/gtest.h>
#include <QList>
#include <vector>

using namespace kavro;

namespace {

// Writes a constant and counts its calls and the largest block asked of it.
struct ConstantSource final : AudioRenderSource {
    explicit ConstantSource(float value) : value(value) {}
    void render(float* interleaved, int frames) noexcept override
    {
        ++calls;
        largestBlock = std::max(largestBlock, frames);
        std::fill(interleaved, interleaved + qsizetype(frames) * 2, value);
    }
    float value;
    int calls = 0;
    int largestBlock = 0;
};

} // namespace

TEST(OutputMixer, SumsItsInputsAndIsSilentWithout)
{
    OfflineOutput output(AudioFormat{44100, 2});
    OutputMixer mixer(output.format());
    // The output's buffer holds garbage to begin with on a sound card.
    QList<float> block(64, 7.0f);
    mixer.render(block.data(), 32);
    EXPECT_EQ(block, QList<float>(64, 0.0f));

    ConstantSource a(0.25f), b(0.5f), c(-0.125f);
    output.setSource(&mixer);
    EXPECT_TRUE(mixer.addInput(&a));
    EXPECT_FALSE(mixer.addInput(&a)) << "an input mixes once";
    EXPECT_TRUE(mixer.addInput(&b));
    EXPECT_TRUE(mixer.addInput(&c));
    // Longer than the scratch buffer: mixed in passes, every frame summed.
    const int frames = OutputMixer::kScratchFrames * 2 + 100;
    const QList<float> mixed = output.render(frames, frames);
    EXPECT_EQ(mixed, QList<float>(qsizetype(frames) * 2, 0.625f));
    EXPECT_LE(b.largestBlock, OutputMixer::kScratchFrames);

    mixer.removeInput(&a);
    EXPECT_FALSE(mixer.hasInput(&a));
    const int callsBefore = a.calls;
    EXPECT_EQ(output.render(16), QList<float>(32, 0.375f));
    EXPECT_EQ(a.calls, callsBefore) << "a removed input is no longer pulled";
}

TEST(OutputMixer, RefusesMoreInputsThanItHasSlots)
{
    OutputMixer mixer(AudioFormat{});
    std::vector<ConstantSource> sources(OutputMixer::kMaxInputs + 1, ConstantSource(0.0f));
    for (int i = 0; i < OutputMixer::kMaxInputs; ++i)
        EXPECT_TRUE(mixer.addInput(&sources[size_t(i)]));
    EXPECT_FALSE(mixer.addInput(&sources.back()));
    EXPECT_FALSE(mixer.addInput(nullptr));
    mixer.removeInput(&sources[1]);
    EXPECT_TRUE(mixer.addInput(&sources.back())) << "a freed slot is reused";
}

TEST(OutputMixer, ParkedInputsAreNotPulledAndASwitchLandsWhole)
{
    OfflineOutput output(AudioFormat{44100, 2});
    OutputMixer mixer(output.format());
    output.setSource(&mixer);
    ConstantSource dry(0.25f), wet(0.5f);
    mixer.addInput(&dry);
    mixer.addInput(&wet);
    mixer.setPulled({{&wet, false}});
    EXPECT_EQ(output.render(8), QList<float>(16, 0.25f));
    EXPECT_EQ(wet.largestBlock, 0) << "a parked input renders no frames";

    mixer.setPulled({{&dry, false}, {&wet, true}});
    EXPECT_FALSE(mixer.isPulled(&dry));
    EXPECT_TRUE(mixer.isPulled(&wet));
    EXPECT_EQ(output.render(8), QList<float>(16, 0.5f));
}
