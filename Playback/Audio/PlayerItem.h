// One audio file as the queue player plays it. Making an item touches nothing on disk; open()
// starts the item's own decoding thread, which opens the file, decodes, converts to the output
// format (rate, layout, float) and fills the item's chunk ring ahead of the render thread.
// Shared between the main thread (owner), the decoding thread and the render thread.
#pragma once

#include "Playback/Audio/AudioFormat.h"
#include "Playback/Audio/PcmChunkRing.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <QString>

namespace kavro {

class PlayerItem {
public:
    enum class Status { Unknown, ReadyToPlay, Failed };

    explicit PlayerItem(QString path);
    // Stops and joins the decoding thread.
    ~PlayerItem();
    PlayerItem(const PlayerItem&) = delete;
    PlayerItem& operator=(const PlayerItem&) = delete;

    const QString& path() const noexcept { return m_path; }

    // Any thread. Unknown until the decoding thread opened the file and decoded its first frames.
    Status status() const noexcept { return m_status.load(std::memory_order_acquire); }
    // The reason of a failure, empty otherwise. Any thread.
    QString errorText() const;
    // The file's duration in seconds once known; NaN before and when the file does not say. Any thread.
    double durationSeconds() const noexcept { return m_durationSeconds.load(std::memory_order_acquire); }

    // Main thread. Starts decoding for the output format; later calls do nothing. statusChanged runs
    // on the decoding thread once, when the status leaves Unknown; it must only post onwards.
    void open(const AudioFormat& output, std::function<void()> statusChanged = {});
    bool isOpened() const noexcept { return m_opened; }
    const AudioFormat& outputFormat() const noexcept { return m_format; }

    // Render thread: the chunks decoded so far; null until open() ran.
    PcmChunkRing* ring() noexcept { return m_ring.get(); }
    // Any thread: the current seek generation; chunks of an older one are stale and dropped.
    quint32 epoch() const noexcept { return m_epoch.load(std::memory_order_acquire); }

    // Main thread: decode from this output frame on (the decoder seeks to the keyframe before and
    // drops up to it). Returns the new epoch; chunks of it start exactly at the frame.
    quint32 requestSeek(qint64 frame);
    // Any thread: the frame the latest seek aims at.
    qint64 seekTargetFrame() const noexcept { return m_seekFrame.load(std::memory_order_acquire); }

    // Any thread: the decoding thread has queued the last chunk (the end or a failure) of the current
    // seek generation, so no more chunks come until the next seek.
    bool isDecodedToEnd() const noexcept { return m_endEpoch.load(std::memory_order_acquire) == epoch(); }

    // Any thread: the decoding thread stops at its next check; what it decoded stays readable.
    // For items nobody will play again.
    void stopDecoding() noexcept
    {
        m_stop.store(true, std::memory_order_release);
        wake();
    }

    // Any thread: the decoding thread queues at most this many more chunks, then waits until the
    // limit is raised (negative: none, the start state). Stands in for a decoder starved of CPU.
    void limitDecoding(int chunks) noexcept
    {
        m_chunkAllowance.store(chunks);
        m_heldAtLimit.store(false);
        wake();
    }
    // Any thread: the decoding thread is waiting at that limit.
    bool isDecodingHeld() const noexcept { return m_heldAtLimit.load(); }

    // Any thread: wakes the decoding thread from a wait (a seek or a stop came in, or a caller wants
    // the ring topped up now rather than after the thread's nap).
    void wake() noexcept;

    // Render thread: the item position of the next frame to render, in output frames, and the seek
    // generation it belongs to.
    std::atomic<qint64> renderedFrame{0};
    std::atomic<quint32> renderedEpoch{0};
    // Any thread: where the item stands, in output frames: the latest seek's target until a frame of
    // it was reached, else the next frame to render.
    qint64 position() const noexcept
    {
        return renderedEpoch.load(std::memory_order_acquire) == epoch() ? renderedFrame.load(std::memory_order_relaxed)
                                                                        : seekTargetFrame();
    }
    // Render thread: frames of this item the output meter has seen (its media time).
    qint64 tapFramesSeen = 0;
    // Render thread: the player that last rendered frames of the item, in which render pass and at
    // what gain, and the player that must render it no more (it handed the item over). An item moves
    // to the player that adopted it between two passes, at the gain it had, so its frames go on with
    // none repeated, skipped or dipped.
    std::atomic<const void*> lastRenderer{nullptr};
    std::atomic<quint64> lastRenderPass{0};
    std::atomic<float> lastRenderGain{1.0f};
    std::atomic<const void*> releasedBy{nullptr};
    // Main thread: the player last told to go on with it from another reader's level.
    std::atomic<const void*> handedTo{nullptr};

private:
    void decodeLoop();
    // Decoding thread: waits until woken, at most the given time; returns at once when asked to.
    template <typename Duration> void napUntilWoken(Duration timeout);
    void fail(const QString& message);

    const QString m_path;
    AudioFormat m_format;
    bool m_opened = false;
    std::unique_ptr<PcmChunkRing> m_ring;
    std::function<void()> m_statusChanged;
    std::atomic<Status> m_status{Status::Unknown};
    std::atomic<double> m_durationSeconds;
    std::atomic<quint32> m_epoch{0};
    std::atomic<qint64> m_seekFrame{0};
    std::atomic<quint32> m_endEpoch{~0u}; // the epoch whose last chunk is queued
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_chunkAllowance{-1};
    std::atomic<bool> m_heldAtLimit{false};
    std::mutex m_wakeMutex; // guards m_woken; held by neither the render thread nor long by anyone
    std::condition_variable m_wakeCondition;
    bool m_woken = false;
    mutable std::mutex m_errorMutex; // guards m_errorText
    QString m_errorText;
    std::thread m_thread;
};

} // namespace kavro
