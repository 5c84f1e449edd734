// One player item's decoded PCM on its way from its decoding thread (the only producer) to the
// render thread (the only consumer): a fixed ring of chunks allocated once, handed over with two
// atomic indexes and no lock, so neither side ever waits on the other.
#pragma once

#include <atomic>
#include <memory>
#include <QtGlobal>

namespace kavro {

struct PcmChunk {
    int frames = 0;           // valid frames in samples
    qint64 startFrame = 0;    // item position of the first frame, in output frames
    quint32 epoch = 0;        // the seek generation the chunk was decoded for
    bool endOfStream = false; // the item's last chunk (frames may be 0)
    bool failed = false;      // with endOfStream: decoding stopped on an error
    float* samples = nullptr; // interleaved, room for kChunkFrames frames
};

class PcmChunkRing {
public:
    static constexpr int kChunkFrames = 1024;

    PcmChunkRing(int channels, int chunkCount)
        : m_channels(channels), m_count(chunkCount), m_chunks(new PcmChunk[chunkCount]),
          m_storage(new float[size_t(chunkCount) * kChunkFrames * channels]())
    {
        for (int i = 0; i < chunkCount; ++i)
            m_chunks[i].samples = m_storage.get() + size_t(i) * kChunkFrames * channels;
    }

    int channels() const noexcept { return m_channels; }
    int chunkCount() const noexcept { return m_count; }

    // Producer: the next free chunk to fill, or null while the ring is full.
    PcmChunk* beginWrite() noexcept
    {
        const quint64 write = m_write.load(std::memory_order_relaxed);
        if (write - m_read.load(std::memory_order_acquire) >= quint64(m_count))
            return nullptr;
        return &m_chunks[write % quint64(m_count)];
    }
    // Producer: publishes the chunk beginWrite() gave.
    void commitWrite() noexcept { m_write.fetch_add(1, std::memory_order_release); }

    // Consumer: the oldest published chunk, or null while none is waiting.
    PcmChunk* front() noexcept
    {
        const quint64 read = m_read.load(std::memory_order_relaxed);
        if (read == m_write.load(std::memory_order_acquire))
            return nullptr;
        return &m_chunks[read % quint64(m_count)];
    }
    // Consumer: the published chunk this many behind the front, or null past the last one.
    PcmChunk* peek(int behind) noexcept
    {
        const quint64 at = m_read.load(std::memory_order_relaxed) + quint64(behind);
        if (behind < 0 || at >= m_write.load(std::memory_order_acquire))
            return nullptr;
        return &m_chunks[at % quint64(m_count)];
    }
    // Consumer: frames of front() already rendered; reset by pop().
    int& frontOffset() noexcept { return m_frontOffset; }
    // Consumer: hands the front chunk back to the producer.
    void pop() noexcept
    {
        m_frontOffset = 0;
        m_read.fetch_add(1, std::memory_order_release);
    }

    // Either side: chunks waiting to be rendered.
    int filledCount() const noexcept
    {
        return int(m_write.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire));
    }

private:
    const int m_channels;
    const int m_count;
    std::unique_ptr<PcmChunk[]> m_chunks;
    std::unique_ptr<float[]> m_storage;
    std::atomic<quint64> m_write{0}; // written by the producer only
    std::atomic<quint64> m_read{0};  // written by the consumer only
    int m_frontOffset = 0;           // consumer only
};

} // namespace kavro
