// The main window's own menus after the application menu: "View", "Controls", "Library" and
// "Help", in that order. Text fields keep the editing chords (Ctrl+arrows, Ctrl+Backspace) that
// the menus' shortcuts would otherwise take. One per main window; main thread.
#pragma once

#include <functional>
#include <QObject>
#include <QString>

class QMainWindow;
class QKeyEvent;
class QWidget;

namespace kavro {

class CrashReportCommandsMenu;
class LibraryCommandsMenu;
class LibraryModel;
class PlaybackCommandsMenu;
class PlaybackEngine;
class ViewCommandsMenu;

class MainWindowCommandMenus final : public QObject {
    Q_OBJECT
public:
    MainWindowCommandMenus(QMainWindow& window, LibraryModel& library, PlaybackEngine& playback);

    PlaybackCommandsMenu& controls() const { return *m_controls; }
    ViewCommandsMenu& view() const { return *m_view; }
    LibraryCommandsMenu& library() const { return *m_library; }
    CrashReportCommandsMenu& help() const { return *m_help; }

    // Which auxiliary windows exist to be opened (by identifier); the items of the others stay disabled.
    void setWindowAvailable(const std::function<bool(const QString& identifier)>& available);

    // Whether a chord pressed in this widget belongs to the widget rather than to a menu shortcut.
    static bool textFieldKeepsChord(const QWidget* focus, const QKeyEvent& event);

private:
    PlaybackCommandsMenu* m_controls;
    ViewCommandsMenu* m_view;
    LibraryCommandsMenu* m_library;
    CrashReportCommandsMenu* m_help;
};

} // namespace kavro
