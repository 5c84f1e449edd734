// Entry of both flavours; KAVRO_APPLICATION_ID picks which one this executable is.
#include "KavroApp/Shell/KavroApp.h"
#include "Playback/Audio/ProcessExit.h"
#include "KavroApp/Shell/SingleInstanceActivation.h"
#include "KavroApp/Shell/TerminationSignalWatcher.h"
#include "KavroApp/Shell/WidgetGeometryProbe.h"
#include "KavroApp/Support/AccessiblePopupMenus.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/ProcessStartup.h"
#include "LibraryCore/Support/QSettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/QtSinkOutput.h"
#ifdef KAVRO_WITH_SUPPORT
#include "KavroSupport/KavroSupport.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <QApplication>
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
#ifdef KAVRO_WITH_SUPPORT
    KavroSupport::install();
#endif
    // The visualizer's web engine (loaded with its first page): Chromium refuses its sandbox to root
    // (CI, screenshots).
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(KavroAppStorage::displayName());
    QApplication::setApplicationVersion(QStringLiteral(KAVRO_VERSION));
    QApplication::setOrganizationName(QStringLiteral("Kavro"));
    QApplication::setDesktopFileName(QStringLiteral(KAVRO_APPLICATION_ID));
    AccessiblePopupMenus::install();

    // A second launch hands the reopen to the running instance and leaves.
    const QString instanceName = SingleInstanceActivation::serverName(QStringLiteral(KAVRO_APPLICATION_ID));
    if (SingleInstanceActivation::forwardToRunningInstance(instanceName))
        return 0;
    SingleInstanceActivation activation;
    if (!activation.listen(instanceName))
        qWarning("Another launch will not find this one: the activation socket could not listen");

    const SettingsFlushOnExit flushSettings;
    // Made before the application object so it goes after it: the engine plays into it to the end.
    QtSinkOutput output;
    if (!output.errorString().isEmpty())
        qWarning().noquote() << "Sound output unavailable:" << output.errorString();
    QObject::connect(&output, &QtSinkOutput::errorOccurred,
                     [](const QString& message) { qWarning().noquote() << "Sound output stopped:" << message; });

    KavroApp kavro(output, Scheduler::main());
    auto& delegate = kavro.applicationDelegate();
    QObject::connect(&activation, &SingleInstanceActivation::reopenRequested, &delegate, &KavroApplicationDelegate::reopen);
    QObject::connect(&delegate, &KavroApplicationDelegate::newMainWindowRequested, &kavro, &KavroApp::showMainWindow);
    QObject::connect(&delegate, &KavroApplicationDelegate::quitRequested, &kavro, &KavroApp::requestTermination);
    const TerminationSignalWatcher terminationSignals([&kavro] { kavro.requestTermination(); });

    // Showing the window binds the model, then the desktop integration, to the engine. Without a
    // session bus there are no media keys; the app plays all the same.
    kavro.showMainWindow();
    WidgetGeometryProbe::startFromEnvironment(&app);
    kavro.system().publishOnSessionBus(KavroAppStorage::displayName(), QStringLiteral(KAVRO_APPLICATION_ID));
    delegate.installTrayIfAvailable();
    QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); });
    return app.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    kavro::setUpProcess();
    kavro::exitWithoutStaticTeardown(run(argc, argv));
}
