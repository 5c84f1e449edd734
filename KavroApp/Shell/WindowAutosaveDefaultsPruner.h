// Removes stale window and split-view layout entries that name the main window's root view from
// the settings store, keeping those of the windows and split views that exist now. Main thread.
#pragma once

#include <QStringList>

class QWidget;

namespace kavro {

class SettingsStore;

namespace WindowAutosaveDefaultsPruner {

inline constexpr char16_t rootTypeMarker[] = u"KavroApp.RootView";
// A split view's autosave name is this property of a QSplitter.
inline constexpr char splitViewAutosaveNameProperty[] = "kavroAutosaveName";

// The keys to remove: those that contain the marker, begin with one of the three layout prefixes
// and are not the entries of the given window frame names and split-view names. Nothing at all when
// no split-view name is given.
QStringList staleKeys(const QStringList& keys, const QStringList& windowFrameNames, const QStringList& splitViewNames);

// The non-empty autosave names of the split views under the widget, depth first.
QStringList splitViewAutosaveNames(QWidget* root);

// Prunes the store's given keys against the application's titled windows. Returns the count removed.
int pruneStaleEntries(SettingsStore& defaults, const QStringList& storeKeys);

} // namespace WindowAutosaveDefaultsPruner

} // namespace kavro
