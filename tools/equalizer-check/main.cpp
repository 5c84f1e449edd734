// kavro-equalizer-check SETTINGS_INI FILE SECONDS [BELL_DB]: stores the equaliser keys in the settings
// file as the app keeps them (with BELL_DB: the feature and the equaliser on, one bell of that gain
// at 1 kHz; without: the equaliser off), then plays the file through the engine on the default
// output for the given time, with the settings read back from that file. Prints whether the
// equaliser path played; exits 1 with a message when the sound cannot play.
#include "LibraryCore/Support/QSettingsStore.h"
#include "Playback/Audio/MediaDevicesCatalogue.h"
#include "Playback/Audio/ProcessExit.h"
#include "Playback/Audio/QtSinkOutput.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"

#include <cstdio>
#include <QCoreApplication>
#include <QTimer>

using namespace kavro;

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "kavro-equalizer-check: %s\n", qPrintable(message));
    return 1;
}

void storeEqualiser(const QString& iniPath, bool on, double bellDB)
{
    namespace P = ParametricEQPreferences;
    QSettingsStore settings(iniPath);
    settings.setDouble(QStringLiteral("playbackVolume"), 1.0);
    settings.setBool(P::featureAvailableKey, true);
    settings.setBool(P::hasEverEnabledKey, true);
    settings.setBool(P::enabledKey, on);
    QList<ParametricEQBand> bands = P::defaultBands();
    for (ParametricEQBand& band : bands)
        band.isEnabled = false;
    bands[3] = ParametricEQBand(bands[3].id, 1000, bellDB, 1.0, ParametricEQFilterType::bell, 12, true);
    settings.setBytes(P::bandsJSONKey, ParametricEQState::encodeBands(bands).value_or(QByteArray()));
    settings.sync();
}

} // namespace

static int run(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    bool secondsOk = false, gainOk = true;
    const double seconds = arguments.size() > 2 ? arguments[2].toDouble(&secondsOk) : 0;
    const bool on = arguments.size() > 3;
    const double bellDB = on ? arguments[3].toDouble(&gainOk) : 0.0;
    if (arguments.size() < 3 || arguments.size() > 4 || !secondsOk || seconds <= 0 || !gainOk)
        return fail(QStringLiteral("usage: kavro-equalizer-check SETTINGS_INI FILE SECONDS [BELL_DB]"));
    storeEqualiser(arguments[0], on, bellDB);

    MediaDevicesCatalogue catalogue;
    const std::optional<AudioDeviceInfo> device = catalogue.defaultOutputDevice();
    if (!device)
        return fail(QStringLiteral("no audio output device (is a PulseAudio server running?)"));
    QtSinkOutput output(MediaDevicesCatalogue::findOutput(device->id));
    if (!output.errorString().isEmpty())
        return fail(output.errorString());
    std::printf("output: %s, %d Hz\n", device->id.constData(), output.format().sampleRate);

    // A fresh store on the file: the engine sees only what the file holds.
    QSettingsStore settings(arguments[0]);
    PlaybackEngine engine(output, Scheduler::main(), settings, catalogue);
    Track track;
    track.id = 1;
    track.path = arguments[1];
    track.title = QStringLiteral("Check");
    QString sinkError;
    QObject::connect(&output, &QtSinkOutput::errorOccurred, &app, [&](const QString& message) {
        sinkError = message;
        app.exit(1);
    });
    QTimer::singleShot(int(seconds * 1000), &app, &QCoreApplication::quit);
    engine.playTrack(track);
    std::printf("equaliser path: %s\n", engine.isParametricEQRoutingActive() ? "on" : "off");
    std::fflush(stdout);
    app.exec();
    const double played = engine.currentTimeSeconds();
    output.setSource(nullptr);
    if (!sinkError.isEmpty())
        return fail(sinkError);
    if (played <= 0)
        return fail(QStringLiteral("nothing played"));
    std::printf("played: %.3f s\n", played);
    return 0;
}

int main(int argc, char** argv)
{
    kavro::exitWithoutStaticTeardown(run(argc, argv));
}
