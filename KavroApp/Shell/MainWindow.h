// The main window: the root view as its content, the application menu and its shortcuts. Made by
// the application object; lives on the main thread.
#pragma once

#include <QMainWindow>

namespace kavro {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    // The window takes the root view as its content.
    void setRootView(QWidget* rootView);

Q_SIGNALS:
    // Ctrl+Q: the application's terminate path.
    void quitRequested();
    // "Settings…" in the application menu, or Ctrl+,: open the settings window.
    void settingsRequested();
};

} // namespace kavro
