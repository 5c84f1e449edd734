// kavro-bar-check FILE: plays the file through the default output with the engine at full volume,
// publishes the player on the session bus as the app does, and shows a 1000-wide now-playing bar
// (offscreen). Reads commands from standard input, one a line, and acts on the bar's real widgets
// with simulated mouse clicks, answering "ok COMMAND ..." once done:
//   click playPause          click the play/pause button
//   release FRACTION         press and release the position bar at that share of its width
//   volume FRACTION          click the volume bar at that share of its width
//   quit
// What the engine is asked is printed too ("engine: playback...").
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/NowPlayingBar/NowPlayingBar.h"
#include "KavroApp/NowPlayingBar/PlainLinearTrackBar.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "Playback/Audio/MediaDevicesCatalogue.h"
#include "Playback/Audio/ProcessExit.h"
#include "Playback/Audio/QtSinkOutput.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "Playback/NowPlaying/SystemPlaybackIntegration.h"
#include "../StdinCommandLines.h"

#include <cmath>
#include <cstdio>
#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QTest>

using namespace kavro;

namespace {

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

int fail(const QString& message)
{
    std::fprintf(stderr, "kavro-bar-check: %s\n", qPrintable(message));
    return 1;
}

QPoint at(QWidget* widget, double fraction)
{
    return QPoint(int(std::lround(widget->width() * fraction)), widget->height() / 2);
}

} // namespace

static int run(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() != 1)
        return fail(QStringLiteral("usage: kavro-bar-check FILE"));

    MediaDevicesCatalogue catalogue;
    const std::optional<AudioDeviceInfo> device = catalogue.defaultOutputDevice();
    if (!device)
        return fail(QStringLiteral("no audio output device (is a PulseAudio server running?)"));
    QtSinkOutput output(MediaDevicesCatalogue::findOutput(device->id));
    if (!output.errorString().isEmpty())
        return fail(output.errorString());

    InMemorySettingsStore settings;
    settings.setDouble(QStringLiteral("playbackVolume"), 1.0);
    PlaybackEngine engine(output, Scheduler::main(), settings, catalogue);
    LibraryModel model(Scheduler::main());
    FixedColorSchemeSource scheme;
    ThemeController theme(settings, scheme);
    BrowseEnvironment environment(model, engine, theme);
    SystemPlaybackIntegration integration;
    integration.bind(engine);
    if (!integration.publishOnSessionBus(QStringLiteral("Kavro"), QStringLiteral("kavro")))
        return fail(QStringLiteral("could not publish the player on the session bus"));

    engine.onInteractionEvent = [](const QString& name, const PlaybackEngine::InteractionFields&) {
        say(QStringLiteral("engine: %1").arg(name));
    };
    NowPlayingBar bar(environment, NowPlayingBar::Frame::docked);
    bar.resize(1012, NowPlayingBar::barHeight);
    bar.show();

    Track track;
    track.id = 1;
    track.path = QFileInfo(arguments[0]).absoluteFilePath();
    track.title = QStringLiteral("Bar Check");
    track.artist = QStringLiteral("Kavro");
    engine.replaceQueue({track}, 0, true, false, true);
    say(QStringLiteral("output: %1").arg(QString::fromUtf8(device->id)));

    StdinCommandLines input([&](const QString& line) {
        const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty())
            return true;
        if (words[0] == u"quit")
            return false;
        if (words.value(0) == u"click" && words.value(1) == u"playPause") {
            QTest::mouseClick(bar.playPauseButton(), Qt::LeftButton);
            say(QStringLiteral("ok %1 playing=%2").arg(line).arg(engine.isPlaying()));
        } else if (words[0] == u"release" && words.size() == 2) {
            PlainLinearTrackBar* position = bar.positionBar();
            const QPoint point = at(position, words[1].toDouble());
            QTest::mousePress(position, Qt::LeftButton, {}, point);
            QTest::mouseRelease(position, Qt::LeftButton, {}, point);
            say(QStringLiteral("ok %1 duration=%2 time=%3")
                    .arg(line)
                    .arg(engine.scrubDurationSeconds(), 0, 'f', 3)
                    .arg(engine.currentTimeSeconds(), 0, 'f', 3));
        } else if (words[0] == u"volume" && words.size() == 2) {
            QTest::mouseClick(bar.volumeBar(), Qt::LeftButton, {}, at(bar.volumeBar(), words[1].toDouble()));
            say(QStringLiteral("ok %1 volume=%2").arg(line).arg(engine.volume(), 0, 'f', 3));
        } else {
            say(QStringLiteral("unknown command: %1").arg(line));
        }
        return true;
    });
    return app.exec();
}

int main(int argc, char** argv)
{
    exitWithoutStaticTeardown(run(argc, argv));
}
