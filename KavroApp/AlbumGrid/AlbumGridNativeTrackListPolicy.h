// Which list draws the expansion panel's tracks: the native table when KAVRO_ALBUM_GRID_NATIVE_TRACKS
// is exactly "1" (read on every call, never cached; "true", " 1" or "01" do not count), else the
// inline list. The table is plugged in through a factory its own code installs; without one the
// inline list stays. Main thread.
#pragma once

#include <functional>
#include <QList>

#include "KavroApp/AlbumGrid/AlbumExpandedPanelTrackCallbacks.h"

class QWidget;

namespace kavro {

struct TrackListPreparedRow;

namespace AlbumGridNativeTrackListPolicy {

inline constexpr char kEnvironmentKey[] = "KAVRO_ALBUM_GRID_NATIVE_TRACKS";

bool usesNativeTable();
// Only the exact value "1" turns the table on.
bool enablesNativeTable(const QByteArray& environmentValue);

// Builds the native table over the panel's prepared rows (already split into columns) with the
// panel's callbacks; may return null to keep the inline list.
using HostFactory = std::function<QWidget*(const QList<QList<TrackListPreparedRow>>& preparedColumns, int columnCount,
                                           const AlbumExpandedPanelTrackCallbacks& callbacks, QWidget* parent)>;
void setHostFactory(HostFactory factory);
const HostFactory& hostFactory();

} // namespace AlbumGridNativeTrackListPolicy
} // namespace kavro
