// The main window: the root view as its content, the application menu and its shortcuts. Made by
// the application object; lives on the main thread.
#pragma once

#include <QMainWindow>

namespace kavro {

class MainWindowCommandMenus;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    // The window takes the root view as its content.
    void setRootView(QWidget* rootView);
    // The menus after the application menu (View, Controls, Library, Help); null until installed.
    MainWindowCommandMenus* commandMenus() const { return m_commandMenus; }
    void setCommandMenus(MainWindowCommandMenus* menus) { m_commandMenus = menus; }

Q_SIGNALS:
    // Ctrl+Q: the application's terminate path.
    void quitRequested();
    // "Settings…" in the application menu, or Ctrl+,: open the settings window.
    void settingsRequested();

private:
    MainWindowCommandMenus* m_commandMenus = nullptr;
};

} // namespace kavro
