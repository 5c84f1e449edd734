#include "KavroApp/Shell/MainWindow.h"

#include "LibraryCore/Support/KavroAppStorage.h"

namespace kavro {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(KavroAppStorage::displayName());
    resize(1200, 780);
}

} // namespace kavro
