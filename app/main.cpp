// Entry of both flavours; KAVRO_APPLICATION_ID picks which one this executable is.
#include "KavroApp/Shell/MainWindow.h"
#include "LibraryCore/Session/LibrarySession.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char* argv[])
{
    using namespace kavro;
    KavroAppStorage::setApplicationIdentifier(QStringLiteral(KAVRO_APPLICATION_ID));
    QApplication app(argc, argv);
    QApplication::setApplicationName(KavroAppStorage::displayName());
    QApplication::setOrganizationName(QStringLiteral("Kavro"));
    QApplication::setDesktopFileName(QStringLiteral(KAVRO_APPLICATION_ID));

    MainWindow window;
    window.show();

    // Opening creates or migrates library.sqlite in the flavour folder; a failure leaves the
    // window up with the one sentence the user should read.
    std::shared_ptr<LibrarySession> session;
    try {
        session = LibrarySession::openApplicationSupportDefaults();
    } catch (const std::exception& error) {
        QMessageBox::critical(&window, KavroAppStorage::displayName(), LibraryErrorDescription::userMessage(error));
    }
    return app.exec();
}
