// kavro-audio-check FILE [SECONDS]: plays the file through the default output's QtSinkOutput for
// the given time (default 3 s) and exits 0; exits 1 with a message when the sound cannot play.
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "Playback/Audio/ProcessExit.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "Playback/Audio/MediaDevicesCatalogue.h"
#include "Playback/Audio/QtSinkOutput.h"

#include <cstdio>
#include <cstdlib>
#include <QCoreApplication>
#include <QTimer>

using namespace kavro;

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "kavro-audio-check: %s\n", qPrintable(message));
    return 1;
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

    // The file plays as the app plays a track: through the engine, at full volume.
    InMemorySettingsStore settings;
    settings.setDouble(QStringLiteral("playbackVolume"), 1.0);
    PlaybackEngine engine(output, Scheduler::main(), settings, catalogue);
    Track track;
    track.id = 1;
    track.path = arguments[0];
    track.title = QStringLiteral("Check");

    QString sinkError;
    QObject::connect(&output, &QtSinkOutput::errorOccurred, &app, [&](const QString& message) {
        sinkError = message;
        app.exit(1);
    });
    QTimer::singleShot(int(seconds * 1000), &app, &QCoreApplication::quit);
    engine.playTrack(track);
    app.exec();
    QueuePlayer* player = engine.airPlayRoutePlayer();
    const QueuePlayer::ItemPtr item = player->currentItem();
    const double played = player->currentTimeSeconds();
    output.setSource(nullptr);

    if (!sinkError.isEmpty())
        return fail(sinkError);
    if (item && item->status() == PlayerItem::Status::Failed)
        return fail(QStringLiteral("cannot play %1: %2").arg(arguments[0], item->errorText()));
    if (played <= 0)
        return fail(QStringLiteral("the sink never asked for sound"));
    std::printf("played: %.3f s\n", played);
    return 0;
}

int main(int argc, char** argv)
{
    kavro::exitWithoutStaticTeardown(run(argc, argv));
}
