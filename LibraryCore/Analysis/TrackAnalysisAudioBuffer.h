// A file turned into what the analyser works on: at most its first seconds as mono 32-bit floats at
// 11025 Hz: a stereo file's channels' mean, or where the difference between them is the louder
// (one channel wired the wrong way round), half that difference, as the listener hears it. 22.05, 44.1 and 88.2 kHz audio is box-averaged down by 2, 4 or 8; any other rate goes
// through the resampler. Checks for cancellation before opening and before every chunk. Any thread.
#pragma once

#include <optional>
#include <vector>
#include <QString>

namespace kavro {

struct TrackAnalysisAudioBuffer {
    static constexpr double analysisSampleRate = 11025;

    std::vector<float> samples; // mono, full scale about ±1
    double sampleRate = analysisSampleRate;

    // A stereo file's power per second read, from every 16th frame: of its channels' mean and of
    // half their difference. Empty for any other file. `samples` holds one of the two, so these
    // give back what it leaves out of the power both channels carry to the listener.
    struct StereoPower {
        double mid = 0;
        double side = 0;
    };
    std::vector<StereoPower> stereoPower;
    bool readAsSide = false;
    // The power of both channels over the stretch (the mean of theirs) over the power of the
    // samples' signal there; 1 without stereo power or where the samples' signal is silent.
    double channelPowerRatio(double fromSeconds, double seconds) const;

    // Throws TrackAnalysisError (unreadable file, insufficient audio, a failed conversion), the
    // decoder's error when a read fails, or TrackAnalysisCancelled. A result holds more than 2048
    // samples.
    static TrackAnalysisAudioBuffer load(const QString& path, double maxSeconds);
    // The same read as half the left less the right, whatever the channels hold (a mono file as is).
    static TrackAnalysisAudioBuffer loadSide(const QString& path, double maxSeconds);
    // Whether a stereo file read as its channels' mean leaves out a side at least a quarter of the
    // mean's power (drums in opposite channels under a centred pad): its beat may be there alone.
    bool sideCouldHoldTheBeat() const;

    // 4 within 1 Hz of 44100, 8 of 88200, 2 of 22050; none: the resampler.
    static std::optional<int> fastPathDecimationFactor(double sampleRate);
    // Appends the average of each interleaved frame's channels.
    static void appendMonoSamples(const float* interleaved, int frames, int channels, std::vector<float>& into);
    // Appends half of each interleaved stereo frame's left less its right.
    static void appendSideSamples(const float* interleaved, int frames, std::vector<float>& into);
};

} // namespace kavro
