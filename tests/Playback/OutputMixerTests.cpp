#include "Playback/Audio/OutputMixer.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <QList>
#include <thread>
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

namespace {

// Blocks its render until told to go on, and notes whether the main thread's switch away from it
// had returned while that render still ran.
struct HeldSource final : AudioRenderSource {
    void render(float* interleaved, int frames) noexcept override
    {
        std::fill(interleaved, interleaved + qsizetype(frames) * 2, 0.5f);
        entered.store(true);
        // Waits for the switch's store to land, then gives a switch that does not wait for this
        // render time to return.
        while (mixer->isPulled(this))
            std::this_thread::yield();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (!switched.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        switchedDuringRender.store(switched.load());
    }
    OutputMixer* mixer = nullptr;
    std::atomic<bool> entered{false};
    std::atomic<bool> switched{false};
    std::atomic<bool> switchedDuringRender{false};
};

} // namespace

// A hand-over stops the input it left right after the switch (the equaliser's graph pauses at
// once): a render still running the old set would play that stop as a hole of silence, so the
// switch returns only once no render reads the old set.
TEST(OutputMixer, ASwitchReturnsOnlyOnceNoRenderReadsTheOldSet)
{
    OutputMixer mixer(AudioFormat{48000, 2});
    HeldSource held;
    held.mixer = &mixer;
    ConstantSource other(0.25f);
    mixer.addInput(&held);
    mixer.addInput(&other);
    mixer.setPulled({{&other, false}});
    std::vector<float> block(64);
    std::thread render([&] { mixer.render(block.data(), 32); });
    while (!held.entered.load())
        std::this_thread::yield();
    mixer.setPulled({{&held, false}, {&other, true}});
    held.switched.store(true);
    render.join();
    EXPECT_FALSE(held.switchedDuringRender.load());
    EXPECT_EQ(block, std::vector<float>(64, 0.5f)) << "the render in flight finishes with the set it read";
}
