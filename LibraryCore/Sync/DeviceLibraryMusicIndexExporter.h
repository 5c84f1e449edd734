// Builds the snapshot a device-library sync answers with: one "track" change per track assigned to
// the device, carrying its metadata. Made afresh for every request and stored nowhere; it never
// passes through the change log. Stateless; any thread (blocking reads).
#pragma once

#include <memory>
#include <QList>
#include <QString>

#include "LibraryCore/Sync/MusicIndexChange.h"

namespace kavro {

struct LibraryDatabase;

namespace DeviceLibraryMusicIndexExporter {

// Every resolved track still in the library, in ascending id: id 0, kind track, the decimal id,
// revision 1, one update time for all (the moment of the export), no tombstone, the payload JSON.
// Nothing assigned reads no track. Throws the store's, the repository's and the encoder's errors
// (a track whose duration is not a finite number fails the whole export).
QList<MusicIndexChange> exportSnapshot(const QString& deviceId, const std::shared_ptr<LibraryDatabase>& database);

} // namespace DeviceLibraryMusicIndexExporter

} // namespace kavro
