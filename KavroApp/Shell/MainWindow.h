// The main window. Made by the application object; lives on the main thread. Until the browse
// surfaces arrive its content is a placeholder that names the library's size.
#pragma once

#include <QMainWindow>

class QLabel;

namespace kavro {

class LibraryModel;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // With a model, the placeholder follows its album and artist counts.
    explicit MainWindow(LibraryModel* model = nullptr, QWidget* parent = nullptr);
    // Replaces the placeholder with the window's real content.
    void setRootView(QWidget* rootView);

Q_SIGNALS:
    // Ctrl+Q: the application's terminate path.
    void quitRequested();
    // "Settings…" in the application menu, or Ctrl+,: open the settings window.
    void settingsRequested();

private:
    void updateSummary();

    LibraryModel* m_model;
    QLabel* m_summary;
};

} // namespace kavro
