// Entry of both flavours; KAVRO_APPLICATION_ID picks which one this executable is.
#include "KavroApp/Shell/MainWindow.h"
#include "LibraryCore/Support/Error.h"
#include "LibraryCore/Support/KavroAppStorage.h"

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
    try {
        KavroAppStorage::applicationSupportDirectory(true);
    } catch (const Error& error) {
        QMessageBox::critical(&window, KavroAppStorage::displayName(), error.description());
    }
    window.show();
    return app.exec();
}
