// The app's sound output: a Qt Multimedia QAudioSink in pull mode on a thread of its own (the render
// thread), where the sink's reads call the source's render(). Created, driven and destroyed on the
// main thread; errorOccurred is emitted there.
#pragma once

#include "Playback/Audio/AudioOutput.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

namespace kavro {

class QtSinkRenderDevice;
class QtSinkWorker;

class QtSinkOutput final : public QObject, public AudioOutput {
    Q_OBJECT
public:
    // Opens the device's own rate and channel count, in float when the device takes it, else 16-bit.
    // Without a device (no sound server) the format is 44.1 kHz stereo in 16-bit, and nothing plays
    // until setDevice() finds one.
    explicit QtSinkOutput(const QAudioDevice& device = QMediaDevices::defaultAudioOutput(),
                          QObject* parent = nullptr);
    ~QtSinkOutput() override;
    QtSinkOutput(const QtSinkOutput&) = delete;
    QtSinkOutput& operator=(const QtSinkOutput&) = delete;

    AudioFormat format() const override { return m_format; }
    // A source starts the sink; null stops it. Once this returns the old source is no longer called.
    void setSource(AudioRenderSource* source) override;
    AudioRenderSource* source() const noexcept { return m_source.load(); }
    // Recreates the sink on the other device, on the render thread, in the format it was opened
    // with (the sound server converts when the device prefers another). The source keeps its place
    // and plays on: the old device fades out over a few milliseconds after what it holds, and the
    // new one fades in with what follows. Staying on the same working device does nothing. False
    // without such a device.
    bool setDevice(const QByteArray& id) override;
    // The id of the device the sink is on. Main thread.
    QByteArray deviceId() const { return m_deviceId; }

    // Whether the device takes float samples; false means 16-bit integers.
    bool usesFloatSamples() const noexcept { return m_floatSamples; }
    // Why the sink cannot play or stopped playing; empty while all is well.
    QString errorString() const;
    QString unavailableReason() const override;

    // Clamps to [-1, 1] (NaN plays as silence) and scales to 16-bit integers. Never allocates.
    static void convertToInt16(const float* in, std::int16_t* out, qsizetype count) noexcept;
    // The level of frame `at` of a device switch's fade of `length` frames, rising from silence to
    // full (or falling from full to silence) along a half cosine: neither end has a corner, which
    // a straight line has and which clicks on a low tone.
    static float switchFadeGain(qsizetype at, qsizetype length, bool rising) noexcept;

Q_SIGNALS:
    // The sink could not start, or stopped on an error (server gone, device lost).
    void errorOccurred(const QString& message);

private:
    friend class QtSinkRenderDevice;
    friend class QtSinkWorker;
    // Render thread: the current source's next frames (silence without one), and their bytes in
    // the device's format.
    void renderFloat(float* out, qsizetype frames) noexcept;
    void writeSamples(const float* samples, char* data, qsizetype frames) const noexcept;
    // Render thread; the change reaches errorOccurred and onAvailabilityChanged on the main thread.
    void reportError(const QString& message);
    void clearError();

    QAudioDevice m_device; // read and, after construction, written on the render thread
    QByteArray m_deviceId; // main thread
    AudioFormat m_format;
    bool m_floatSamples = false;
    std::atomic<AudioRenderSource*> m_source{nullptr};
    // Set by the render thread around each use of m_source, so setSource can wait it out.
    std::atomic<bool> m_rendering{false};
    mutable QMutex m_errorMutex;
    QString m_error; // guarded by m_errorMutex
    bool m_errorReported = false; // guarded by m_errorMutex
    QThread m_thread;
    std::unique_ptr<QtSinkWorker> m_worker; // lives on m_thread while it runs
};

} // namespace kavro
