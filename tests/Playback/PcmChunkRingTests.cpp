#include "Playback/Audio/PcmChunkRing.h"

#include <gtest/gtest.h>

using namespace kavro;

TEST(PcmChunkRing, HandsChunksOverInOrderAndRefusesWritesWhenFull)
{
    PcmChunkRing ring(2, 3);
    for (int i = 0; i < 3; ++i) {
        PcmChunk* chunk = ring.beginWrite();
        ASSERT_NE(chunk, nullptr);
        chunk->frames = i + 1;
        chunk->samples[0] = float(i);
        ring.commitWrite();
    }
    EXPECT_EQ(ring.beginWrite(), nullptr);
    EXPECT_EQ(ring.filledCount(), 3);
    for (int i = 0; i < 3; ++i) {
        PcmChunk* chunk = ring.front();
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(chunk->frames, i + 1);
        EXPECT_EQ(chunk->samples[0], float(i));
        ring.frontOffset() = 7;
        ring.pop();
        EXPECT_EQ(ring.frontOffset(), 0);
    }
    EXPECT_EQ(ring.front(), nullptr);
    EXPECT_NE(ring.beginWrite(), nullptr);
}
