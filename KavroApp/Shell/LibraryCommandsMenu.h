// The "Library" menu, which opens the three metadata windows, and the Help menu's own items:
// "Check for Updates…" (only where the build can offer updates) and "Export Crash Report…". They
// hold no state; they call the model's window actions and the crash-report export. Main thread.
#pragma once

#include "KavroApp/Shell/CommandMenu.h"

namespace kavro {

class LibraryModel;
class PlaybackEngine;

class LibraryCommandsMenu final : public QObject {
    Q_OBJECT
public:
    LibraryCommandsMenu(LibraryModel& library, QWidget* parent);

    // Whether the window with this identifier exists to be opened; an item whose window does not
    // is disabled.
    void setWindowAvailable(std::function<bool(const QString& identifier)> available);

    QList<CommandMenuItem> items();
    CommandMenu* menu() const { return m_menu; }

private:
    LibraryModel& m_library;
    std::function<bool(const QString&)> m_windowAvailable;
    CommandMenu* m_menu = nullptr;
};

class CrashReportCommandsMenu final : public QObject {
    Q_OBJECT
public:
    // Adds the group to the end of the help menu.
    CrashReportCommandsMenu(LibraryModel& library, PlaybackEngine& playback, QWidget* parent);

    // The crash-report export; until one is set the item is disabled.
    void setExportCrashReportAction(std::function<void()> action);

    static QList<CommandMenuItem> items(bool updatesAvailable, const std::function<void()>& exportCrashReport);
    CommandMenu* menu() const { return m_menu; }

private:
    std::function<void()> m_exportCrashReport;
    CommandMenu* m_menu = nullptr;
};

} // namespace kavro
