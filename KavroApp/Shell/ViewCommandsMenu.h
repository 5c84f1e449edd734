// The application's "View" menu: the status line toggle, the browse sections shown in the
// sidebar, the track list view options, the visualizer window and the sort order of the Songs list.
// Owns no state: every item reads or writes the model. Main thread.
#pragma once

#include "KavroApp/Shell/CommandMenu.h"

namespace kavro {

class LibraryModel;

class ViewCommandsMenu final : public QObject {
    Q_OBJECT
public:
    ViewCommandsMenu(LibraryModel& library, QWidget* parent);

    // Songs on the main surface with no drill open: only then does "Sort by" act.
    static bool songsSortEnabled(const LibraryModel& library);
    // Whether the visualizer window exists to be opened; until it does the item is disabled.
    void setVisualizerAvailable(std::function<bool()> available);

    QList<CommandMenuItem> items();
    CommandMenu* menu() const { return m_menu; }

private:
    LibraryModel& m_library;
    std::function<bool()> m_visualizerAvailable;
    CommandMenu* m_menu = nullptr;
};

} // namespace kavro
