// The PCM format between the player and an output: interleaved 32-bit float at one rate.
#pragma once

namespace kavro {

struct AudioFormat {
    int sampleRate = 44100;
    int channels = 2;

    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

} // namespace kavro
