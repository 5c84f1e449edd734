// Entry of both flavours; KAVRO_APPLICATION_ID picks which one this executable is.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/MainWindow.h"
#include "LibraryCore/Support/KavroAppStorage.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

int main(int argc, char* argv[])
{
    using namespace kavro;
    KavroAppStorage::setApplicationIdentifier(QStringLiteral(KAVRO_APPLICATION_ID));
    QApplication app(argc, argv);
    QApplication::setApplicationName(KavroAppStorage::displayName());
    QApplication::setOrganizationName(QStringLiteral("Kavro"));
    QApplication::setDesktopFileName(QStringLiteral(KAVRO_APPLICATION_ID));

    LibraryModel model;
    MainWindow window;
    window.show();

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
