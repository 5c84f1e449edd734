// kavro-output-picker-probe: the settings' output picker over an engine on the system's output
// devices, driven by one command per line on stdin. Each command answers one line:
//   rows          rows UID... (the device rows as the picker lists them, after "System default")
//   selected      selected TITLE (the row the picker shows as chosen)
//   select [UID]  ok (picks the row; without a UID "System default")
//   stored        stored [UID] (the stored choice, present or not)
//   quit          (exits; so does the end of input)
// Nothing plays: the engine renders into an offline output.
#include "KavroApp/Settings/PlaybackOutputDevicePicker.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Audio/MediaDevicesCatalogue.h"
#include "Playback/Audio/ProcessExit.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <cstdio>
#include <QApplication>
#include <QComboBox>

#include "../StdinCommandLines.h"

using namespace kavro;

namespace {

void reply(const QString& line)
{
    std::printf("%s\n", qPrintable(line.trimmed()));
    std::fflush(stdout);
}

} // namespace

static int run(int argc, char** argv)
{
    QApplication app(argc, argv);
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    MediaDevicesCatalogue catalogue;
    OfflineOutput output;
    PlaybackEngine engine(output, Scheduler::main(), settings, catalogue);
    PlaybackOutputDevicePicker picker(engine, PlaybackOutputDevicePicker::Presentation::picker, settings);

    const auto run = [&](const QString& line) {
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        const QString argument = line.section(QLatin1Char(' '), 1).trimmed();
        if (command == u"rows") {
            QStringList ids;
            for (int i = 0; i < picker.comboBox()->count(); ++i)
                if (const QString id = picker.comboBox()->itemData(i).toString(); !id.isEmpty())
                    ids.append(id);
            reply(QStringLiteral("rows ") + ids.join(QLatin1Char(' ')));
        } else if (command == u"selected") {
            reply(QStringLiteral("selected ") + picker.comboBox()->currentText());
        } else if (command == u"select") {
            picker.choose(argument);
            reply(QStringLiteral("ok"));
        } else if (command == u"stored") {
            reply(QStringLiteral("stored ") + engine.playbackOutputDeviceUniqueID().value_or(QString()));
        } else if (command == u"quit") {
            return false;
        } else if (!command.isEmpty()) {
            reply(QStringLiteral("error unknown command: ") + line);
        }
        return true;
    };

    StdinCommandLines input([&](const QString& line) { return run(line); });
    app.exec();
    SettingsStore::setStandard(nullptr);
    return 0;
}

int main(int argc, char** argv)
{
    kavro::exitWithoutStaticTeardown(run(argc, argv));
}
