// kavro-audio-check [--crossfade N] [--equalizer] [--next-at S] FILE... [SECONDS]: plays the files as
// one album through the default output's QtSinkOutput for the given time from its first sound
// (default 3 s) and exits 0; exits 1 with a message when the sound cannot play. --crossfade switches
// crossfade on with N seconds; --equalizer plays through the equaliser path with flat bands;
// --next-at presses Next once the first file has played S seconds.
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "Playback/Audio/ProcessExit.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "Playback/Audio/MediaDevicesCatalogue.h"
#include "Playback/Audio/QtSinkOutput.h"
#include "Playback/Engine/PlaybackCrossfadePreferences.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <QCoreApplication>
#include <QElapsedTimer>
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
    QStringList arguments = app.arguments().mid(1);
    const QString usage =
        QStringLiteral("usage: kavro-audio-check [--crossfade N] [--equalizer] [--next-at S] FILE... [SECONDS]");
    std::optional<int> crossfadeSeconds;
    if (arguments.value(0) == QLatin1String("--crossfade")) {
        bool ok = false;
        crossfadeSeconds = arguments.value(1).toInt(&ok);
        if (!ok)
            return fail(usage);
        arguments = arguments.mid(2);
    }
    const bool equalizer = arguments.value(0) == QLatin1String("--equalizer");
    if (equalizer)
        arguments.removeFirst();
    std::optional<double> nextAt;
    if (arguments.value(0) == QLatin1String("--next-at")) {
        bool ok = false;
        nextAt = arguments.value(1).toDouble(&ok);
        if (!ok || *nextAt < 0)
            return fail(usage);
        arguments = arguments.mid(2);
    }
    double seconds = 3.0;
    bool secondsGiven = false;
    if (arguments.size() > 1)
        seconds = arguments.last().toDouble(&secondsGiven);
    if (secondsGiven)
        arguments.removeLast();
    if (arguments.isEmpty() || seconds <= 0)
        return fail(usage);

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

    // The files play as the app plays an album: through the engine, at full volume.
    InMemorySettingsStore settings;
    settings.setDouble(QStringLiteral("playbackVolume"), 1.0);
    if (crossfadeSeconds) {
        settings.setBool(PlaybackCrossfadePreferences::enabledKey, true);
        settings.setInt(PlaybackCrossfadePreferences::secondsKey, *crossfadeSeconds);
    }
    if (equalizer) {
        // Not the first switch-on, so the bands stay flat.
        settings.setBool(ParametricEQPreferences::featureAvailableKey, true);
        settings.setBool(ParametricEQPreferences::hasEverEnabledKey, true);
        settings.setBool(ParametricEQPreferences::enabledKey, true);
    }
    PlaybackEngine engine(output, Scheduler::main(), settings, catalogue);
    QList<Track> album;
    for (const QString& path : arguments) {
        Track track;
        track.id = album.size() + 1;
        track.path = path;
        track.title = QStringLiteral("Check %1").arg(track.id);
        album.append(track);
    }

    QString sinkError;
    QObject::connect(&output, &QtSinkOutput::errorOccurred, &app, [&](const QString& message) {
        sinkError = message;
        app.exit(1);
    });
    // The time runs from the first sound, so a slow start on busy cores plays no less of it; sound
    // that never starts still ends the run (and fails it below).
    QTimer soundStart;
    QElapsedTimer soundStarted;
    QTimer quitAfterSound;
    quitAfterSound.setSingleShot(true);
    QObject::connect(&quitAfterSound, &QTimer::timeout, &app, &QCoreApplication::quit);
    QObject::connect(&soundStart, &QTimer::timeout, &app, [&] {
        if (engine.currentTimeSeconds() <= 0)
            return;
        soundStart.stop();
        soundStarted.start();
        quitAfterSound.start(int(seconds * 1000));
    });
    soundStart.start(5);
    QTimer::singleShot(int(seconds * 1000) + 60000, &app, &QCoreApplication::quit);
    // Next is pressed by the position the engine reports, so busy cores press it at the same point.
    QTimer nextPress;
    if (nextAt) {
        QObject::connect(&nextPress, &QTimer::timeout, &app, [&] {
            if (engine.currentQueueIndex() != 0 || engine.currentTimeSeconds() < *nextAt)
                return;
            nextPress.stop();
            std::printf("next at: %.3f s\n", engine.currentTimeSeconds());
            engine.advanceToNext();
            // What follows the press plays its full time too: on busy cores the position can reach the
            // press later than the wall clock, which would cut the next track's fade-in short.
            if (soundStarted.isValid()) {
                const qint64 remaining = qint64((seconds - *nextAt) * 1000);
                if (soundStarted.elapsed() + remaining > qint64(seconds * 1000)) {
                    quitAfterSound.stop();
                    QTimer::singleShot(int(std::max<qint64>(remaining, 0)), &app, &QCoreApplication::quit);
                }
            }
        });
        nextPress.start(5);
    }
    engine.playAlbumTracks(album, 0, true);
    app.exec();
    // The equaliser path plays no queue player; its position is the engine's.
    const bool routed = engine.isParametricEQRoutingActive();
    QueuePlayer* player = engine.airPlayRoutePlayer();
    const QueuePlayer::ItemPtr item = player ? player->currentItem() : nullptr;
    const double played = player ? player->currentTimeSeconds() : engine.currentTimeSeconds();
    output.setSource(nullptr);

    if (!sinkError.isEmpty())
        return fail(sinkError);
    if (item && item->status() == PlayerItem::Status::Failed)
        return fail(QStringLiteral("cannot play %1: %2").arg(item->path(), item->errorText()));
    if (played <= 0)
        return fail(QStringLiteral("the sink never asked for sound"));
    std::printf("played: %.3f s\n", played);
    std::printf("equaliser path: %s\n", routed ? "on" : "off");
    if (const std::optional<int> index = engine.currentQueueIndex(); album.size() > 1 && index)
        std::printf("track: %d of %d\n", *index + 1, int(album.size()));
    return 0;
}

int main(int argc, char** argv)
{
    kavro::exitWithoutStaticTeardown(run(argc, argv));
}
