/*
 * Decodes a file into one channel of float samples at the analysis rate and keeps, for stereo,
 * per-second energies of mid and side beside them. loadAs opens the decoder and picks one of two
 * ways down to that rate, decimation or the resampler; both draw their frames from readMono, which
 * mixes, cuts into chunks and sums the energies on the way. Once the first pass has ended, those
 * sums decide whether the file is read again as its side, and later they answer
 * sideCouldHoldTheBeat and channelPowerRatio.
 */
#include "LibraryCore/Analysis/TrackAnalysisAudioBuffer.h"

#include "LibraryCore/Analysis/TrackAnalysisCancellation.h"
#include "LibraryCore/Analysis/TrackAnalysisDSP.h"
#include "LibraryCore/Analysis/TrackAnalysisTypes.h"
#include "LibraryCore/Audio/AudioDecoder.h"
#include "LibraryCore/Support/FfmpegResources.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace kavro {

namespace {

constexpr qint64 kFastChunkFrames = 16384;
constexpr qint64 kConverterChunkFrames = 8192;

// What a stereo file's two channels hold in common and what sets them apart: per second of the
// file, sums over every 16th frame of the squares of their mean (the mid) and of half their
// difference (the side).
struct StereoEnergies {
    // loadAs sets this to the sample rate, so a block is one second. It is a divisor and must stay
    // above 0.
    qint64 framesPerBlock = 1;
    qint64 frame = 0; // frames read so far
    std::vector<TrackAnalysisAudioBuffer::StereoPower> blocks;
    double mid() const
    {
        double total = 0;
        for (const auto& block : blocks)
            total += block.mid;
        return total;
    }
    double side() const
    {
        double total = 0;
        for (const auto& block : blocks)
            total += block.side;
        return total;
    }
};

// The sums are used only in comparisons and ratios, so the frames left out need no scaling back.
constexpr int kEnergyStride = 16;

// Mono frames of the decoder until framesToRead have been read or the file ends, handed on in
// chunks of at most chunkFrames: the channels' mean, or for a stereo file read as its side, half
// the left less the right. A decoded frame longer than what a chunk still takes carries its rest
// over into the next chunk. Where energies is given and the file is stereo, they are added to.
template <typename Sink>
void readMono(AudioDecoder& decoder, qint64 framesToRead, qint64 chunkFrames, Sink&& sink, bool side, StereoEnergies* energies)
{
    const int channels = decoder.channels();
    // appendSideSamples reads two samples per frame, so any other channel count falls back to the
    // mean.
    side = side && channels == 2;
    std::vector<float> mono;
    std::vector<float> carried;
    qint64 framesRead = 0;
    bool ended = false;
    while (framesRead < framesToRead) {
        TrackAnalysisCancellation::check();
        const std::size_t want = std::size_t(std::min(framesToRead - framesRead, chunkFrames));
        // The rest of the last decoder read opens this chunk, and the old chunk's memory goes to
        // carried for reuse. With chunks of 8192, a read of 20000 frames comes out as 8192, 8192
        // and 3616 topped up by the next read.
        mono.swap(carried);
        carried.clear();
        while (mono.size() < want && !ended) {
            const int frames = decoder.read();
            if (frames == 0) {
                ended = true;
            } else {
                const float* interleaved = decoder.samples();
                if (energies && channels == 2) {
                    const qint64 per = energies->framesPerBlock;
                    // Makes room up to the block of this read's last frame. With 44100 frames per
                    // block, 4096 frames from frame 43008 end at 47103, so two blocks are needed.
                    energies->blocks.resize(std::max(energies->blocks.size(), std::size_t((energies->frame + frames - 1) / per + 1)));
                    std::size_t block = std::size_t(energies->frame / per);
                    // In that example boundary is 44100 - 43008 = 1092: f up to 1088 counts for
                    // block 0, and from 1104 for block 1.
                    qint64 boundary = qint64(block + 1) * per - energies->frame; // the next block's first frame here
                    for (qint64 f = 0; f < frames; f += kEnergyStride) {
                        for (; f >= boundary; boundary += per)
                            ++block;
                        const double mid = (double(interleaved[2 * f]) + interleaved[2 * f + 1]) / 2;
                        const double side = (double(interleaved[2 * f]) - interleaved[2 * f + 1]) / 2;
                        energies->blocks[block].mid += mid * mid;
                        energies->blocks[block].side += side * side;
                    }
                    // Whole decoder reads are counted, even frames carried over or dropped at the
                    // limit, so blocks keep their place in the file.
                    energies->frame += frames;
                }
                if (side)
                    TrackAnalysisAudioBuffer::appendSideSamples(interleaved, frames, mono);
                else
                    TrackAnalysisAudioBuffer::appendMonoSamples(interleaved, frames, channels, mono);
            }
        }
        if (mono.size() > want) {
            carried.assign(mono.begin() + qsizetype(want), mono.end());
            mono.resize(want);
        }
        // Reached at the end of the file with nothing carried; a last short chunk has been handed
        // on before.
        if (mono.empty())
            return;
        framesRead += qint64(mono.size());
        sink(mono);
    }
}

std::vector<float> loadFastPath(AudioDecoder& decoder, int factor, qint64 framesToRead, bool side, StereoEnergies* energies)
{
    std::vector<float> mono;
    // The undecimated signal is held whole: 180 s at 44100 Hz are 7,938,000 floats, about 32 MB.
    mono.reserve(std::size_t(framesToRead));
    readMono(
        decoder, framesToRead, kFastChunkFrames,
        [&](const std::vector<float>& chunk) { mono.insert(mono.end(), chunk.begin(), chunk.end()); }, side, energies);
    if (mono.size() <= 4096)
        throw TrackAnalysisError::insufficientAudio();
    std::vector<float> decimated = TrackAnalysisDSP::decimate(mono, factor);
    if (decimated.size() <= 2048)
        throw TrackAnalysisError::insufficientAudio();
    return decimated;
}

// For rates without a whole factor, such as 48000 Hz. readMono has already mixed the channels, so
// the resampler is mono on both sides and changes only the rate.
std::vector<float> loadViaConverter(AudioDecoder& decoder, qint64 framesToRead, bool side, StereoEnergies* energies)
{
    const int inputRate = decoder.sampleRate();
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* raw = nullptr;
    int result = swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, int(TrackAnalysisAudioBuffer::analysisSampleRate),
                                     &mono, AV_SAMPLE_FMT_FLT, inputRate, 0, nullptr);
    FfmpegResources::Resampler converter(raw);
    if (result >= 0)
        result = swr_init(raw);
    if (result < 0)
        throw TrackAnalysisError::analysisFailed(QStringLiteral("audio converter"));

    const double ratio = TrackAnalysisAudioBuffer::analysisSampleRate / double(inputRate);
    std::vector<float> out;
    out.reserve(std::size_t(double(framesToRead) * ratio) + 1024);
    std::vector<float> converted;
    readMono(decoder, framesToRead, kConverterChunkFrames, [&](const std::vector<float>& chunk) {
        // The expected output plus room for samples held back from earlier chunks: 8192 frames at
        // 48000 Hz give 1881 + 512 = 2393.
        const int capacity = std::max(int(double(chunk.size()) * ratio) + 512, 1024);
        converted.resize(std::size_t(capacity));
        auto* output = reinterpret_cast<uint8_t*>(converted.data());
        const auto* input = reinterpret_cast<const uint8_t*>(chunk.data());
        // One channel is a single plane, so the address of one pointer serves as the plane array.
        // The same context runs through all chunks, as its filter state joins them; a new one per
        // chunk would break the signal at the seams.
        const int produced = swr_convert(converter.get(), &output, capacity, &input, int(chunk.size()));
        if (produced < 0) {
            const QString detail = FfmpegResources::errorText(produced);
            throw TrackAnalysisError::analysisFailed(detail.isEmpty() ? QStringLiteral("convert failed") : detail);
        }
        out.insert(out.end(), converted.begin(), converted.begin() + produced);
    }, side, energies);
    // The resampler is not flushed: what it still holds after the last chunk is left out.
    if (out.size() <= 2048)
        throw TrackAnalysisError::insufficientAudio();
    return out;
}

} // namespace

// Whole factors that lead to 11025 Hz: 44100 / 4, 88200 / 8, 22050 / 2. For other rates the result
// is empty and loadAs takes the resampler.
std::optional<int> TrackAnalysisAudioBuffer::fastPathDecimationFactor(double sampleRate)
{
    if (std::fabs(sampleRate - 44100.0) <= 1.0)
        return 4;
    if (std::fabs(sampleRate - 88200.0) <= 1.0)
        return 8;
    if (std::fabs(sampleRate - 22050.0) <= 1.0)
        return 2;
    return std::nullopt;
}

// Halved to share the scale of the mean: left 0.5 and right -0.5 give 0.5 here and 0 in
// appendMonoSamples.
void TrackAnalysisAudioBuffer::appendSideSamples(const float* interleaved, int frames, std::vector<float>& into)
{
    if (frames <= 0)
        return;
    into.reserve(into.size() + std::size_t(frames));
    for (int f = 0; f < frames; ++f)
        into.push_back((interleaved[2 * f] - interleaved[2 * f + 1]) / 2.0f);
}

void TrackAnalysisAudioBuffer::appendMonoSamples(const float* interleaved, int frames, int channels, std::vector<float>& into)
{
    if (frames <= 0 || channels <= 0)
        return;
    if (channels == 1) {
        into.insert(into.end(), interleaved, interleaved + frames);
        return;
    }
    into.reserve(into.size() + std::size_t(frames));
    for (int f = 0; f < frames; ++f) {
        const float* frame = interleaved + std::size_t(f) * std::size_t(channels);
        float total = 0.0f;
        for (int c = 0; c < channels; ++c)
            total += frame[c];
        into.push_back(total / float(channels));
    }
}

namespace {

TrackAnalysisAudioBuffer loadAs(const QString& path, double maxSeconds, bool asSide)
{
    TrackAnalysisCancellation::check();
    std::optional<AudioDecoder> decoder;
    // Opening anew is how a second pass gets back to the first frame. Only decoder errors become
    // unreadableFile; other exceptions pass through.
    const auto open = [&] {
        decoder.reset();
        try {
            decoder.emplace(path);
        } catch (const AudioDecoderError&) {
            throw TrackAnalysisError::unreadableFile(path);
        }
    };
    open();
    const int rate = decoder->sampleRate();
    if (rate <= 0 || decoder->channels() <= 0)
        throw TrackAnalysisError::insufficientAudio();
    qint64 framesToRead = qint64(maxSeconds * double(rate));
    // A duration that is not finite leaves the limit from maxSeconds alone, as llround has no
    // defined result for it.
    if (const double duration = decoder->durationSeconds(); std::isfinite(duration))
        framesToRead = std::min(framesToRead, qint64(std::llround(duration * double(rate))));
    if (framesToRead <= 4096)
        throw TrackAnalysisError::insufficientAudio();

    // Holds decoder by reference, so after another open it reads the new one.
    const auto read = [&](bool side, StereoEnergies* energies) {
        if (const std::optional<int> factor = TrackAnalysisAudioBuffer::fastPathDecimationFactor(rate))
            return loadFastPath(*decoder, *factor, framesToRead, side, energies);
        return loadViaConverter(*decoder, framesToRead, side, energies);
    };
    TrackAnalysisAudioBuffer buffer;
    StereoEnergies energies;
    energies.framesPerBlock = rate;
    // Energies are gathered whichever signal is read, so stereoPower describes both channels in
    // either case.
    buffer.samples = read(asSide, &energies);
    buffer.readAsSide = asSide && decoder->channels() == 2;
    // A stereo file whose channels are mostly opposite (one of them wired the wrong way round)
    // sounds whole to the listener, but their mean all but cancels: it is read again as its side.
    if (!asSide && energies.side() > energies.mid()) {
        // Not reached when one channel is silent, as mid and side are then equal, nor for a mono
        // file, whose sums are both 0.
        open();
        // No energies this time: the first pass has them, and adding more would count the file
        // twice.
        buffer.samples = read(true, nullptr);
        buffer.readAsSide = true;
    }
    buffer.stereoPower = std::move(energies.blocks);
    return buffer;
}

} // namespace

TrackAnalysisAudioBuffer TrackAnalysisAudioBuffer::load(const QString& path, double maxSeconds)
{
    return loadAs(path, maxSeconds, false);
}

TrackAnalysisAudioBuffer TrackAnalysisAudioBuffer::loadSide(const QString& path, double maxSeconds)
{
    return loadAs(path, maxSeconds, true);
}

bool TrackAnalysisAudioBuffer::sideCouldHoldTheBeat() const
{
    // The samples are the side already, so another read of it would bring nothing new.
    if (readAsSide)
        return false;
    double mid = 0, side = 0;
    for (const StereoPower& block : stereoPower) {
        mid += block.mid;
        side += block.side;
    }
    // A quarter of the energy is half the amplitude: with mid 8, side 2 passes and 1.9 does not.
    // The first test rules out mono files and silence, where 0 >= 0 would hold.
    return side > 0 && side >= 0.25 * mid;
}

double TrackAnalysisAudioBuffer::channelPowerRatio(double fromSeconds, double seconds) const
{
    if (stereoPower.empty() || !(seconds > 0))
        return 1;
    const double first = std::max(std::floor(fromSeconds), 0.0);
    // Whole blocks touched by the stretch are summed: 20 s from 10 take blocks 10 to 29, and from
    // 0.5 blocks 0 to 20.
    const double last = std::ceil(fromSeconds + seconds);
    double mid = 0, side = 0;
    for (double block = first; block < last && block < double(stereoPower.size()); ++block) {
        mid += stereoPower[std::size_t(block)].mid;
        side += stereoPower[std::size_t(block)].side;
    }
    const double read = readAsSide ? side : mid;
    // Mid 3 and side 1 give 4/3 for samples read as the mean and 4 for the side. Without energy in
    // what was read the factor is 1, which avoids dividing by 0.
    return read > 0 ? (mid + side) / read : 1;
}

} // namespace kavro
