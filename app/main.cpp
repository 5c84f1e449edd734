// Entry of both flavours; KAVRO_APPLICATION_ID picks which one this executable is.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/MainWindow.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/QSettingsStore.h"
#include "Playback/Audio/QtSinkOutput.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "Playback/NowPlaying/SystemPlaybackIntegration.h"

#include <cstdio>
#include <cstdlib>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace {

// Writes the settings file when run() unwinds, after everything that may still store a setting is
// gone and before the application object is: the process then leaves without static teardown.
struct SettingsFlushOnExit {
    ~SettingsFlushOnExit()
    {
        if (auto* store = dynamic_cast<kavro::QSettingsStore*>(&kavro::SettingsStore::standard()))
            store->sync();
    }
};

int run(int argc, char* argv[])
{
    using namespace kavro;
    KavroAppStorage::setApplicationIdentifier(QStringLiteral(KAVRO_APPLICATION_ID));
    QApplication app(argc, argv);
    QApplication::setApplicationName(KavroAppStorage::displayName());
    QApplication::setOrganizationName(QStringLiteral("Kavro"));
    QApplication::setDesktopFileName(QStringLiteral(KAVRO_APPLICATION_ID));
    const SettingsFlushOnExit flushSettings;

    // One engine for the process, made before any window, with an empty queue. Declared in this
    // order so they go in reverse: the window and the model, the desktop integration, the engine,
    // then the sink.
    QtSinkOutput output;
    if (!output.errorString().isEmpty())
        qWarning().noquote() << "Sound output unavailable:" << output.errorString();
    QObject::connect(&output, &QtSinkOutput::errorOccurred,
                     [](const QString& message) { qWarning().noquote() << "Sound output stopped:" << message; });
    PlaybackEngine engine(output);
    SystemPlaybackIntegration nowPlaying;

    LibraryModel model;
    MainWindow window;
    window.show();
    // Bound as the window first shows: the model's callbacks first, then the desktop integration
    // chains onto them, so its now-playing update follows the model's.
    model.bindPlayback(engine);
    nowPlaying.bind(engine);
    // Without a session bus there are no media keys; the app plays all the same.
    nowPlaying.publishOnSessionBus(KavroAppStorage::displayName(), QStringLiteral(KAVRO_APPLICATION_ID));

    // Once the window is up: open (create or migrate) the library and fill the browse lists. A
    // failure leaves the window up with the one sentence the user should read.
    QTimer::singleShot(0, &window, [&] {
        model.bootstrapCore();
        model.loadBrowseContentFromDatabase();
        if (const auto& error = model.lastError())
            QMessageBox::critical(&window, KavroAppStorage::displayName(), *error);
    });
    return app.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    const int status = run(argc, argv);
    // Qt 6.4's PulseAudio engine is a static whose teardown at exit can abort when a server event
    // arrives meanwhile. Everything of ours is closed and the settings are written by now, so the
    // process leaves without static teardown.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
