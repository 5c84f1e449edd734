#include "Playback/Audio/QtSinkOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMutexLocker>
#include <vector>

namespace kavro {

namespace {

constexpr int kBufferMilliseconds = 250;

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
// scratch buffer, which is allocated once here so reads never allocate. Render thread.
class QtSinkRenderDevice final : public QIODevice {
public:
    QtSinkRenderDevice(QtSinkOutput& owner, qsizetype scratchFrames)
        : m_owner(owner)
        , m_bytesPerFrame(owner.format().channels * (owner.usesFloatSamples() ? 4 : 2))
        , m_scratchFrames(scratchFrames)
        , m_scratch(size_t(scratchFrames) * size_t(owner.format().channels))
    {
    }
    bool isSequential() const override { return true; }
    // The source never runs dry: silence stands in for a missing source.
    qint64 bytesAvailable() const override { return m_scratchFrames * m_bytesPerFrame + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qsizetype frames = qsizetype(maxSize / m_bytesPerFrame);
        for (qsizetype done = 0; done < frames;) {
            const qsizetype block = std::min(m_scratchFrames, frames - done);
            m_owner.renderInto(data + done * m_bytesPerFrame, block, m_scratch.data());
            done += block;
        }
        return qint64(frames) * m_bytesPerFrame;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QtSinkOutput& m_owner;
    const int m_bytesPerFrame;
    const qsizetype m_scratchFrames;
    std::vector<float> m_scratch;
};

// Owns the sink and its pull device; both are made, run and destroyed on the render thread.
class QtSinkWorker final : public QObject {
public:
    explicit QtSinkWorker(QtSinkOutput& owner) : m_owner(owner) {}

    void start()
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
            m_device = std::make_unique<QtSinkRenderDevice>(m_owner, std::max<qsizetype>(bufferFrames, 1024));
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

    // A new sink on the device; it starts when the old one was asked to run.
    void moveTo(const QAudioDevice& device)
    {
        const bool wanted = m_wanted;
        dropSink();
        m_owner.m_device = device;
        if (wanted)
            start();
    }

    // Leaves nothing on the render thread, so the thread can end and the main thread delete this.
    void tearDown(QThread* home)
    {
        dropSink();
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

public:

private:
    QtSinkOutput& m_owner;
    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<QtSinkRenderDevice> m_device;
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

void QtSinkOutput::renderInto(char* data, qsizetype frames, float* scratch) noexcept
{
    const qsizetype samples = frames * m_format.channels;
    m_rendering.store(true);
    AudioRenderSource* source = m_source.load();
    if (source)
        source->render(scratch, int(frames));
    m_rendering.store(false);
    if (!source)
        std::fill(scratch, scratch + samples, 0.0f);
    if (m_floatSamples)
        std::memcpy(data, scratch, size_t(samples) * sizeof(float));
    else
        convertToInt16(scratch, reinterpret_cast<std::int16_t*>(data), samples);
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
