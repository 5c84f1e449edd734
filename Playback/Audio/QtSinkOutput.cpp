#include "Playback/Audio/QtSinkOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <QAudioFormat>
#include <QAudioSink>
#include <QElapsedTimer>
#include <QIODevice>
#include <QMutexLocker>
#include <QTimer>
#include <vector>

namespace kavro {

namespace {

constexpr int kBufferMilliseconds = 250;
// A move to another device fades the old one out and the new one in over this long, so neither
// stops or starts mid-wave.
constexpr double kSwitchFadeSeconds = 0.01;
// A device left plays its last buffers of sound and then silence; it is closed once it has taken
// this many buffers of silence (all it held has played by then), or after the wait below.
constexpr int kRetireSilentBuffers = 2;
constexpr int kRetireMostMilliseconds = 3000;

QString noDeviceText() { return QStringLiteral("No audio output device is available"); }

QString sinkErrorText(QAudio::Error error)
{
    switch (error) {
    case QAudio::NoError:
        return {};
    case QAudio::OpenError:
        return QStringLiteral("The audio output device could not be opened");
    case QAudio::IOError:
        return QStringLiteral("The audio output device stopped taking sound");
    case QAudio::UnderrunError:
        return QStringLiteral("The audio output ran out of sound");
    case QAudio::FatalError:
        return QStringLiteral("The audio output failed");
    }
    return QStringLiteral("The audio output failed");
}

} // namespace

// The sink's pull device: each read renders as many whole frames as asked, in blocks of the
// scratch buffer, which is allocated once here so reads never allocate. A device moved to rises
// from silence over its first frames; a device left plays out a last stretch of the source falling
// to silence, then silence, and no longer reads the source. Render thread.
class QtSinkRenderDevice final : public QIODevice {
public:
    QtSinkRenderDevice(QtSinkOutput& owner, qsizetype scratchFrames, qsizetype riseFrames = 0)
        : m_owner(owner)
        , m_channels(owner.format().channels)
        , m_bytesPerFrame(owner.format().channels * (owner.usesFloatSamples() ? 4 : 2))
        , m_scratchFrames(scratchFrames)
        , m_scratch(size_t(scratchFrames) * size_t(owner.format().channels))
        , m_riseFrames(riseFrames)
    {
    }
    bool isSequential() const override { return true; }
    // The source never runs dry: silence stands in for a missing source.
    qint64 bytesAvailable() const override { return m_scratchFrames * m_bytesPerFrame + QIODevice::bytesAvailable(); }

    // Takes the next frames of the source now, falling from full level to silence, to play after
    // what the sink holds; from then on the device plays silence.
    void depart(qsizetype frames)
    {
        m_tail.assign(size_t(frames) * size_t(m_channels), 0.0f);
        m_owner.renderFloat(m_tail.data(), frames);
        for (qsizetype f = 0; f < frames; ++f) {
            const float gain = QtSinkOutput::switchFadeGain(f, frames, false);
            for (int c = 0; c < m_channels; ++c)
                m_tail[size_t(f * m_channels + c)] *= gain;
        }
        m_departed = true;
        m_tailRead = 0;
        m_silentFrames = 0;
    }
    // Frames of silence read since the stretch a departure took was read whole.
    qint64 silentFramesAfterDeparture() const noexcept { return m_silentFrames; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qsizetype frames = qsizetype(maxSize / m_bytesPerFrame);
        for (qsizetype done = 0; done < frames;) {
            const qsizetype block = std::min(m_scratchFrames, frames - done);
            char* out = data + done * m_bytesPerFrame;
            if (m_departed)
                playOutTail(m_scratch.data(), block);
            else
                m_owner.renderFloat(m_scratch.data(), block);
            rise(m_scratch.data(), block);
            m_owner.writeSamples(m_scratch.data(), out, block);
            done += block;
        }
        return qint64(frames) * m_bytesPerFrame;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void playOutTail(float* out, qsizetype frames)
    {
        const qsizetype left = qsizetype(m_tail.size()) / m_channels - m_tailRead;
        const qsizetype fromTail = std::clamp<qsizetype>(left, 0, frames);
        std::copy_n(m_tail.data() + m_tailRead * m_channels, fromTail * m_channels, out);
        std::fill(out + fromTail * m_channels, out + frames * m_channels, 0.0f);
        m_tailRead += fromTail;
        m_silentFrames += frames - fromTail;
    }
    void rise(float* samples, qsizetype frames)
    {
        for (qsizetype f = 0; f < frames && m_risen < m_riseFrames; ++f, ++m_risen) {
            const float gain = QtSinkOutput::switchFadeGain(m_risen, m_riseFrames, true);
            for (int c = 0; c < m_channels; ++c)
                samples[f * m_channels + c] *= gain;
        }
    }

    QtSinkOutput& m_owner;
    const int m_channels;
    const int m_bytesPerFrame;
    const qsizetype m_scratchFrames;
    std::vector<float> m_scratch;
    const qsizetype m_riseFrames;
    qsizetype m_risen = 0;
    bool m_departed = false;
    std::vector<float> m_tail; // allocated once, at the departure
    qsizetype m_tailRead = 0;
    qint64 m_silentFrames = 0;
};

// Owns the sink and its pull device; both are made, run and destroyed on the render thread.
class QtSinkWorker final : public QObject {
public:
    explicit QtSinkWorker(QtSinkOutput& owner) : m_owner(owner) {}

    void start(qsizetype riseFrames = 0)
    {
        m_wanted = true;
        if (m_sink && m_sink->state() != QAudio::StoppedState)
            return;
        // No device yet: setDevice() makes the sink once one appears.
        if (m_owner.m_device.isNull()) {
            m_owner.reportError(noDeviceText());
            return;
        }
        const AudioFormat format = m_owner.format();
        QAudioFormat qtFormat;
        qtFormat.setSampleRate(format.sampleRate);
        qtFormat.setChannelCount(format.channels);
        qtFormat.setSampleFormat(m_owner.usesFloatSamples() ? QAudioFormat::Float : QAudioFormat::Int16);
        if (!m_sink) {
            const qsizetype bufferFrames = qsizetype(format.sampleRate) * kBufferMilliseconds / 1000;
            m_sink = std::make_unique<QAudioSink>(m_owner.m_device, qtFormat);
            m_sink->setBufferSize(qtFormat.bytesForFrames(int(bufferFrames)));
            // The sink never asks for more than its buffer; a larger request is rendered in blocks.
            m_device = std::make_unique<QtSinkRenderDevice>(m_owner, std::max<qsizetype>(bufferFrames, 1024), riseFrames);
            m_device->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
            QObject::connect(m_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
                // A failed start is reported once, by start() itself.
                if (!m_starting && state == QAudio::StoppedState && m_sink->error() != QAudio::NoError)
                    m_owner.reportError(sinkErrorText(m_sink->error()));
            });
        }
        m_starting = true;
        m_sink->start(m_device.get());
        m_starting = false;
        if (m_sink->error() != QAudio::NoError || m_sink->state() == QAudio::StoppedState) {
            const QString text = sinkErrorText(m_sink->error());
            m_owner.reportError(text.isEmpty() ? sinkErrorText(QAudio::OpenError) : text);
            return;
        }
        m_owner.clearError();
    }

    void stop()
    {
        m_wanted = false;
        if (m_sink)
            m_sink->stop();
    }

    // A new sink on the device; it starts when the old one was asked to run. A sink that was
    // playing takes the source's next few milliseconds falling to silence and plays them out after
    // what it holds, then is closed; the new one rises from silence with the frames that follow, so
    // the stream goes on from one device to the other and neither clicks.
    void moveTo(const QAudioDevice& device)
    {
        const bool wanted = m_wanted;
        const bool playing = wanted && m_sink && m_device && m_sink->state() != QAudio::StoppedState && m_owner.source();
        const qsizetype fadeFrames = std::max<qsizetype>(1, std::lround(kSwitchFadeSeconds * m_owner.format().sampleRate));
        if (playing)
            retireSink(fadeFrames);
        else
            dropSink();
        m_owner.m_device = device;
        if (wanted)
            start(playing ? fadeFrames : 0);
    }

    // Leaves nothing on the render thread, so the thread can end and the main thread delete this.
    void tearDown(QThread* home)
    {
        dropSink();
        for (Retired& retired : m_retired)
            retired.sink->stop();
        m_retired.clear();
        m_retireTimer.reset();
        moveToThread(home);
    }

private:
    void dropSink()
    {
        // The old sink's stop is no error to report.
        if (m_sink)
            QObject::disconnect(m_sink.get(), nullptr, this, nullptr);
        stop();
        m_sink.reset();
        m_device.reset();
    }

    struct Retired {
        std::unique_ptr<QtSinkRenderDevice> device; // outlives the sink reading it
        std::unique_ptr<QAudioSink> sink;
        qint64 silentFramesNeeded = 0;
        QElapsedTimer since;
    };

    // The playing sink departs: it keeps running, playing what it holds, the falling stretch and
    // then silence, until that has all been heard; its errors are none of the new sink's.
    void retireSink(qsizetype fadeFrames)
    {
        QObject::disconnect(m_sink.get(), nullptr, this, nullptr);
        m_device->depart(fadeFrames);
        Retired retired{std::move(m_device), std::move(m_sink), 0, {}};
        retired.silentFramesNeeded = qint64(kRetireSilentBuffers) * m_owner.format().sampleRate * kBufferMilliseconds / 1000;
        retired.since.start();
        m_retired.push_back(std::move(retired));
        if (!m_retireTimer) {
            m_retireTimer = std::make_unique<QTimer>();
            m_retireTimer->setInterval(20);
            QObject::connect(m_retireTimer.get(), &QTimer::timeout, this, [this] { closeRetiredSinks(); });
        }
        m_retireTimer->start();
    }

    void closeRetiredSinks()
    {
        std::erase_if(m_retired, [](Retired& retired) {
            const bool played = retired.device->silentFramesAfterDeparture() >= retired.silentFramesNeeded;
            // A stopped sink reads nothing more; one the server stalls is closed after a while.
            const bool stuck = retired.sink->state() == QAudio::StoppedState || retired.since.elapsed() > kRetireMostMilliseconds;
            if (!played && !stuck)
                return false;
            retired.sink->stop();
            return true;
        });
        if (m_retired.empty())
            m_retireTimer->stop();
    }

    QtSinkOutput& m_owner;
    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<QtSinkRenderDevice> m_device;
    std::vector<Retired> m_retired; // sinks of devices left, playing out
    std::unique_ptr<QTimer> m_retireTimer;
    bool m_starting = false;
    bool m_wanted = false; // start() was asked for more recently than stop()
};

QtSinkOutput::QtSinkOutput(const QAudioDevice& device, QObject* parent)
    : QObject(parent)
    , m_device(device)
    , m_deviceId(device.id())
{
    if (m_device.isNull()) {
        m_error = noDeviceText();
        m_errorReported = true; // known from the start: nothing changed for anyone to hear about
    }
    const QAudioFormat preferred = m_device.preferredFormat();
    if (preferred.sampleRate() > 0)
        m_format.sampleRate = preferred.sampleRate();
    if (preferred.channelCount() > 0)
        m_format.channels = preferred.channelCount();
    QAudioFormat asFloat;
    asFloat.setSampleRate(m_format.sampleRate);
    asFloat.setChannelCount(m_format.channels);
    asFloat.setSampleFormat(QAudioFormat::Float);
    m_floatSamples = !m_device.isNull() && m_device.isFormatSupported(asFloat);

    m_worker = std::make_unique<QtSinkWorker>(*this);
    m_worker->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("kavro.audio.render"));
    m_thread.start(QThread::TimeCriticalPriority);
}

QtSinkOutput::~QtSinkOutput()
{
    QThread* home = thread();
    QMetaObject::invokeMethod(m_worker.get(), [this, home] { m_worker->tearDown(home); },
                              Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void QtSinkOutput::setSource(AudioRenderSource* source)
{
    m_source.store(source);
    // A render that picked up the old source may still be running: wait until it is done.
    while (m_rendering.load())
        QThread::yieldCurrentThread();
    if (source)
        QMetaObject::invokeMethod(m_worker.get(), [this] { m_worker->start(); }, Qt::QueuedConnection);
    else
        QMetaObject::invokeMethod(m_worker.get(), [this] { m_worker->stop(); }, Qt::QueuedConnection);
}

bool QtSinkOutput::setDevice(const QByteArray& id)
{
    QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (!id.isEmpty()) {
        device = {};
        for (const QAudioDevice& output : QMediaDevices::audioOutputs())
            if (output.id() == id)
                device = output;
    }
    if (device.isNull())
        return false;
    // A sink that failed (its device went away and came back) is made anew even on the same id.
    if (device.id() == m_deviceId && errorString().isEmpty())
        return true;
    QMetaObject::invokeMethod(m_worker.get(), [this, device] { m_worker->moveTo(device); },
                              Qt::BlockingQueuedConnection);
    m_deviceId = device.id();
    return true;
}

QString QtSinkOutput::errorString() const
{
    QMutexLocker lock(&m_errorMutex);
    return m_error;
}

void QtSinkOutput::convertToInt16(const float* in, std::int16_t* out, qsizetype count) noexcept
{
    for (qsizetype i = 0; i < count; ++i) {
        const float sample = std::isnan(in[i]) ? 0.0f : std::clamp(in[i], -1.0f, 1.0f);
        out[i] = std::int16_t(std::lrintf(sample * 32767.0f));
    }
}

float QtSinkOutput::switchFadeGain(qsizetype at, qsizetype length, bool rising) noexcept
{
    // A rise starts from silence at its first frame; a fall reaches silence at its last.
    const double share = std::clamp(double(at + (rising ? 0 : 1)) / double(std::max<qsizetype>(length, 1)), 0.0, 1.0);
    const float rise = float(0.5 - 0.5 * std::cos(std::numbers::pi * share));
    return rising ? rise : 1.0f - rise;
}

void QtSinkOutput::renderFloat(float* out, qsizetype frames) noexcept
{
    m_rendering.store(true);
    AudioRenderSource* source = m_source.load();
    if (source)
        source->render(out, int(frames));
    m_rendering.store(false);
    if (!source)
        std::fill(out, out + frames * m_format.channels, 0.0f);
}

void QtSinkOutput::writeSamples(const float* samples, char* data, qsizetype frames) const noexcept
{
    const qsizetype count = frames * m_format.channels;
    if (m_floatSamples)
        std::memcpy(data, samples, size_t(count) * sizeof(float));
    else
        convertToInt16(samples, reinterpret_cast<std::int16_t*>(data), count);
}

QString QtSinkOutput::unavailableReason() const
{
    return errorString();
}

void QtSinkOutput::reportError(const QString& message)
{
    {
        QMutexLocker lock(&m_errorMutex);
        // A sink that keeps failing the same way is reported once.
        if (m_error == message && !m_error.isEmpty() && m_errorReported)
            return;
        m_error = message;
        m_errorReported = true;
    }
    QMetaObject::invokeMethod(this, [this, message] {
        Q_EMIT errorOccurred(message);
        if (onAvailabilityChanged)
            onAvailabilityChanged();
    }, Qt::QueuedConnection);
}

void QtSinkOutput::clearError()
{
    {
        QMutexLocker lock(&m_errorMutex);
        if (m_error.isEmpty())
            return;
        m_error.clear();
        m_errorReported = false;
    }
    QMetaObject::invokeMethod(this, [this] {
        if (onAvailabilityChanged)
            onAvailabilityChanged();
    }, Qt::QueuedConnection);
}

} // namespace kavro
