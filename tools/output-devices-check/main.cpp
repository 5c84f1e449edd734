// kavro-output-devices-check: an engine on the system's output devices, driven by one command per
// line on stdin so a script can change the devices between steps. Each command answers one line:
//   list          devices UID... (the engine's list, in its order)
//   select [UID]  ok (chooses the device; without a UID the system default)
//   stored        stored [UID] (the stored choice, present or not)
//   output        output ID (the device the sound goes to now)
//   play FILE     ok (plays the file from its start at full volume)
//   position      position SECONDS (of the current item, as the player has rendered it)
//   quit          (exits; so does the end of input)
// Sink errors go to stderr as they come; the engine follows device changes by itself.
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "Playback/Audio/ProcessExit.h"
#include "Playback/Audio/MediaDevicesCatalogue.h"
#include "Playback/Audio/QtSinkOutput.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <cstdio>
#include <cstdlib>
#include <QCoreApplication>

#include "../StdinCommandLines.h"

using namespace kavro;

namespace {

void reply(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

class Probe {
public:
    Probe(PlaybackEngine& engine, QtSinkOutput& output) : m_engine(engine), m_output(output) {}

    // False once the probe should exit.
    bool run(const QString& line)
    {
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        const QString argument = line.section(QLatin1Char(' '), 1).trimmed();
        if (command == u"list") {
            QStringList ids;
            for (const PlaybackOutputDevice& device : m_engine.availablePlaybackOutputDevices())
                ids.append(device.uniqueID);
            reply(QStringLiteral("devices %1").arg(ids.join(QLatin1Char(' '))).trimmed());
        } else if (command == u"select") {
            m_engine.setPlaybackOutputDeviceUniqueID(argument);
            reply(QStringLiteral("ok"));
        } else if (command == u"stored") {
            reply(QStringLiteral("stored %1").arg(m_engine.playbackOutputDeviceUniqueID().value_or(QString())).trimmed());
        } else if (command == u"output") {
            reply(QStringLiteral("output %1").arg(QString::fromUtf8(m_output.deviceId())));
        } else if (command == u"play" && !argument.isEmpty()) {
            Track track;
            track.id = ++m_lastTrackId;
            track.path = argument;
            track.title = QStringLiteral("Check");
            m_engine.playTrack(track);
            reply(QStringLiteral("ok"));
        } else if (command == u"position") {
            const QueuePlayer* player = m_engine.airPlayRoutePlayer();
            reply(QStringLiteral("position %1").arg(player ? player->currentTimeSeconds() : 0.0, 0, 'f', 3));
        } else if (command == u"quit") {
            return false;
        } else if (!command.isEmpty()) {
            reply(QStringLiteral("error unknown command: %1").arg(line));
        }
        return true;
    }

private:
    PlaybackEngine& m_engine;
    QtSinkOutput& m_output;
    qint64 m_lastTrackId = 0;
};

} // namespace

static int run(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    MediaDevicesCatalogue catalogue;
    const std::optional<AudioDeviceInfo> device = catalogue.defaultOutputDevice();
    if (!device) {
        std::fprintf(stderr, "kavro-output-devices-check: no audio output device\n");
        return 1;
    }
    QtSinkOutput output(MediaDevicesCatalogue::findOutput(device->id));
    QObject::connect(&output, &QtSinkOutput::errorOccurred, &app, [](const QString& message) {
        std::fprintf(stderr, "sink error: %s\n", qPrintable(message));
    });
    InMemorySettingsStore settings;
    settings.setDouble(QStringLiteral("playbackVolume"), 1.0);
    PlaybackEngine engine(output, Scheduler::main(), settings, catalogue);
    Probe probe(engine, output);

    StdinCommandLines input([&](const QString& line) { return probe.run(line); });
    app.exec();
    output.setSource(nullptr);
    return 0;
}

int main(int argc, char** argv)
{
    kavro::exitWithoutStaticTeardown(run(argc, argv));
}
