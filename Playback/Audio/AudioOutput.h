// The seam between the player and the sound card: an output pulls rendered PCM from one render
// source on its own thread (the render thread). The app uses QtSinkOutput; tests use OfflineOutput.
#pragma once

#include "Playback/Audio/AudioFormat.h"

#include <atomic>
#include <functional>
#include <QByteArray>
#include <QList>
#include <QString>

namespace kavro {

// Produces interleaved float PCM in the output's format. render() runs on the render thread: it
// must not do I/O, allocate or wait on a lock another thread may hold.
class AudioRenderSource {
public:
    virtual ~AudioRenderSource() = default;
    virtual void render(float* interleaved, int frames) noexcept = 0;
    // Instead of render() while a mixer lists the source without pulling it: nothing of it is heard,
    // but it takes the main thread's news. Render thread.
    virtual void idle() noexcept
    {
        float none[1];
        render(none, 0);
    }
};

// Numbers the passes of whatever renders several sources in turn, each once a pass (a mixer, the
// equaliser graph's two nodes): a source reading the number learns whether another one rendered
// in this pass already. The renderer advances it before each pass; render threads read it.
class RenderPassClock {
public:
    void advance() noexcept { m_pass.fetch_add(1, std::memory_order_release); }
    quint64 current() const noexcept { return m_pass.load(std::memory_order_acquire); }

private:
    std::atomic<quint64> m_pass{0};
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // The format render() must produce; fixed while the output runs.
    virtual AudioFormat format() const = 0;
    // Starts pulling from the source (null stops). Main thread.
    virtual void setSource(AudioRenderSource* source) = 0;
    // Moves the output to the device with this catalogue id (empty: the system default) in the
    // same format, keeping its source and whether it runs. False when no such device is there.
    // Main thread.
    virtual bool setDevice(const QByteArray& id) = 0;
    // Why no sound can come out now (no device, the sound server gone), as a sentence for the log;
    // empty while the output can play. Main thread.
    virtual QString unavailableReason() const { return {}; }
    // Called on the main thread after unavailableReason() changed. Set by the one who plays into it.
    std::function<void()> onAvailabilityChanged;
};

// Renders only when asked: a test calls render(frames) and gets what the source produced.
// Everything runs on the calling thread.
class OfflineOutput final : public AudioOutput {
public:
    explicit OfflineOutput(AudioFormat format = {}) : m_format(format) {}
    AudioFormat format() const override { return m_format; }
    void setSource(AudioRenderSource* source) override { m_source = source; }
    // Nothing to move; remembers the id so tests can see what was asked.
    bool setDevice(const QByteArray& id) override
    {
        m_device = id;
        return true;
    }
    const QByteArray& device() const noexcept { return m_device; }
    // Lets a test take the output away and give it back.
    QString unavailableReason() const override { return m_unavailableReason; }
    void setUnavailableReason(const QString& reason)
    {
        m_unavailableReason = reason;
        if (onAvailabilityChanged)
            onAvailabilityChanged();
    }
    // Pulls the given number of frames in blocks of blockFrames, as a sound card would.
    QList<float> render(int frames, int blockFrames = 512);

private:
    AudioFormat m_format;
    AudioRenderSource* m_source = nullptr;
    QByteArray m_device;
    QString m_unavailableReason;
};

} // namespace kavro
