// The actions on one library folder, as menu items: import into the Kavro Library, details and
// indexing issues, show in the file manager, refresh access, re-scan, reconcile folder metadata,
// analyse the folder's audio (off until track analysis exists) and remove. Shown by the sidebar's
// folder rows and by the rows of the Library settings. Built anew each time the menu opens; holds
// no state. Main thread.
#pragma once

#include <functional>
#include <QList>

#include "KavroApp/TrackList/TrackListMenuItem.h"
#include "LibraryCore/Model/LibraryFolderRoot.h"

namespace kavro {

class LibraryModel;
class SettingsStore;

namespace LibraryFolderContextMenu {

struct Inputs {
    LibraryFolderRoot folder;
    int issueCount = 0;
    bool showDetailsActions = true;
    std::function<void()> onDetails; // absent: no details items
    std::function<void()> onRemove;  // absent: no removal item
};

QList<TrackListMenuItem> items(LibraryModel& model, const Inputs& inputs, SettingsStore& settings);

} // namespace LibraryFolderContextMenu
} // namespace kavro
