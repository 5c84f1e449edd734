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

// Mono frames of the decoder until framesToRead have been read or the file ends, handed on in
// chunks of at most chunkFrames. A decoded frame longer than what a chunk still takes carries its
// rest over into the next chunk.
template <typename Sink>
void readMono(AudioDecoder& decoder, qint64 framesToRead, qint64 chunkFrames, Sink&& sink)
{
    const int channels = decoder.channels();
    std::vector<float> mono;
    std::vector<float> carried;
    qint64 framesRead = 0;
    bool ended = false;
    while (framesRead < framesToRead) {
        TrackAnalysisCancellation::check();
        const std::size_t want = std::size_t(std::min(framesToRead - framesRead, chunkFrames));
        mono.swap(carried);
        carried.clear();
        while (mono.size() < want && !ended) {
            const int frames = decoder.read();
            if (frames == 0)
                ended = true;
            else
                TrackAnalysisAudioBuffer::appendMonoSamples(decoder.samples(), frames, channels, mono);
        }
        if (mono.size() > want) {
            carried.assign(mono.begin() + qsizetype(want), mono.end());
            mono.resize(want);
        }
        if (mono.empty())
            return;
        framesRead += qint64(mono.size());
        sink(mono);
    }
}

std::vector<float> loadFastPath(AudioDecoder& decoder, int factor, qint64 framesToRead)
{
    std::vector<float> mono;
    mono.reserve(std::size_t(framesToRead));
    readMono(decoder, framesToRead, kFastChunkFrames,
             [&](const std::vector<float>& chunk) { mono.insert(mono.end(), chunk.begin(), chunk.end()); });
    if (mono.size() <= 4096)
        throw TrackAnalysisError::insufficientAudio();
    std::vector<float> decimated = TrackAnalysisDSP::decimate(mono, factor);
    if (decimated.size() <= 2048)
        throw TrackAnalysisError::insufficientAudio();
    return decimated;
}

std::vector<float> loadViaConverter(AudioDecoder& decoder, qint64 framesToRead)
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
        const int capacity = std::max(int(double(chunk.size()) * ratio) + 512, 1024);
        converted.resize(std::size_t(capacity));
        auto* output = reinterpret_cast<uint8_t*>(converted.data());
        const auto* input = reinterpret_cast<const uint8_t*>(chunk.data());
        const int produced = swr_convert(converter.get(), &output, capacity, &input, int(chunk.size()));
        if (produced < 0) {
            const QString detail = FfmpegResources::errorText(produced);
            throw TrackAnalysisError::analysisFailed(detail.isEmpty() ? QStringLiteral("convert failed") : detail);
        }
        out.insert(out.end(), converted.begin(), converted.begin() + produced);
    });
    // The resampler is not flushed: what it still holds after the last chunk is left out.
    if (out.size() <= 2048)
        throw TrackAnalysisError::insufficientAudio();
    return out;
}

} // namespace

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

TrackAnalysisAudioBuffer TrackAnalysisAudioBuffer::load(const QString& path, double maxSeconds)
{
    TrackAnalysisCancellation::check();
    std::optional<AudioDecoder> decoder;
    try {
        decoder.emplace(path);
    } catch (const AudioDecoderError&) {
        throw TrackAnalysisError::unreadableFile(path);
    }
    const int rate = decoder->sampleRate();
    if (rate <= 0 || decoder->channels() <= 0)
        throw TrackAnalysisError::insufficientAudio();
    qint64 framesToRead = qint64(maxSeconds * double(rate));
    if (const double duration = decoder->durationSeconds(); std::isfinite(duration))
        framesToRead = std::min(framesToRead, qint64(std::llround(duration * double(rate))));
    if (framesToRead <= 4096)
        throw TrackAnalysisError::insufficientAudio();

    TrackAnalysisAudioBuffer buffer;
    if (const std::optional<int> factor = fastPathDecimationFactor(rate))
        buffer.samples = loadFastPath(*decoder, *factor, framesToRead);
    else
        buffer.samples = loadViaConverter(*decoder, framesToRead);
    return buffer;
}

} // namespace kavro
