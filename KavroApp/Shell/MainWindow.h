// The main window. Owned by main(); lives on the main thread.
#pragma once

#include <QMainWindow>

namespace kavro {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace kavro
