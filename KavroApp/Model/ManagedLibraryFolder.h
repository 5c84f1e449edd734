// The managed "Kavro Library" music folder's row among the library folders. What the row needs from
// the settings is taken on the main thread; the database work then runs on any thread, so a browse
// reload can do it on its worker.
#pragma once

#include <QByteArray>
#include <QString>

namespace kavro {

class LibraryRepository;
class SettingsStore;

namespace ManagedLibraryFolder {

struct Registration {
    QString pathPrefix;
    QByteArray token;
    QString label;
};

// Main thread: the folder's location comes from the settings store (and is made when missing).
Registration registration(SettingsStore& settings);
// Adds the row, or rewrites it when its label or bookmark changed; leaves its visibility alone.
void provision(LibraryRepository& repository, const Registration& registration);

} // namespace ManagedLibraryFolder
} // namespace kavro
