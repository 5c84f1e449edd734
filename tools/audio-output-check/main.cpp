// kavro-audio-check FILE [SECONDS]: plays the file through the default output's QtSinkOutput for
// the given time (default 3 s) and exits 0; exits 1 with a message when the sound cannot play.
#include "ClipRenderSource.h"
#include "Playback/Audio/MediaDevicesCatalogue.h"
#include "Playback/Audio/QtSinkOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

using namespace kavro;

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "kavro-audio-check: %s\n", qPrintable(message));
    return 1;
}

// ffmpeg's decoding of the file as interleaved float in the output's format; empty on failure.
std::vector<float> decode(const QString& path, AudioFormat format, QString* error)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-f"),
                  QStringLiteral("f32le"), QStringLiteral("-ar"), QString::number(format.sampleRate),
                  QStringLiteral("-ac"), QString::number(format.channels), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        *error = QString::fromLocal8Bit(ffmpeg.readAllStandardError()).trimmed();
        if (error->isEmpty())
            *error = ffmpeg.errorString();
        return {};
    }
    const QByteArray raw = ffmpeg.readAllStandardOutput();
    std::vector<float> samples(size_t(raw.size()) / sizeof(float));
    std::memcpy(samples.data(), raw.constData(), samples.size() * sizeof(float));
    return samples;
}

} // namespace

static int run(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    bool secondsOk = true;
    const double seconds = arguments.size() > 1 ? arguments[1].toDouble(&secondsOk) : 3.0;
    if (arguments.isEmpty() || arguments.size() > 2 || !secondsOk || seconds <= 0)
        return fail(QStringLiteral("usage: kavro-audio-check FILE [SECONDS]"));

    MediaDevicesCatalogue catalogue;
    const std::optional<AudioDeviceInfo> device = catalogue.defaultOutputDevice();
    if (!device)
        return fail(QStringLiteral("no audio output device (is a PulseAudio server running?)"));
    QtSinkOutput output(MediaDevicesCatalogue::findOutput(device->id));
    if (!output.errorString().isEmpty())
        return fail(output.errorString());
    const AudioFormat format = output.format();
    std::printf("output: %s (%s), %d Hz, %d channels, %s\n", device->id.constData(), qPrintable(device->description),
                format.sampleRate, format.channels, output.usesFloatSamples() ? "float" : "int16");

    QString decodeError;
    std::vector<float> samples = decode(arguments[0], format, &decodeError);
    if (samples.empty())
        return fail(QStringLiteral("cannot decode %1: %2").arg(arguments[0], decodeError));
    ClipRenderSource source(std::move(samples), format.channels);

    QString sinkError;
    QObject::connect(&output, &QtSinkOutput::errorOccurred, &app, [&](const QString& message) {
        sinkError = message;
        app.exit(1);
    });
    QTimer::singleShot(int(seconds * 1000), &app, &QCoreApplication::quit);
    output.setSource(&source);
    app.exec();
    output.setSource(nullptr);

    if (!sinkError.isEmpty())
        return fail(sinkError);
    if (source.framesRendered() == 0)
        return fail(QStringLiteral("the sink never asked for sound"));
    std::printf("played: %.3f s\n", double(source.framesRendered()) / format.sampleRate);
    return 0;
}

int main(int argc, char** argv)
{
    const int status = run(argc, argv);
    // Qt 6.4's PulseAudio engine is a static whose teardown at exit can abort when a server event
    // (the sink going idle after our stream left) arrives meanwhile: leave without static teardown.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
