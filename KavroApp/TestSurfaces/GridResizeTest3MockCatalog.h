// The album catalog of the Test3 resize test surface, made in memory and always the same: 120
// albums and their 1452 tracks (ids 900001 upward, in album order), varied by fixed rules over the
// indexes so the grid meets long and short titles, non-ASCII text, compilations, albums without
// year or genre and albums of 1 to 28 tracks. Nothing is read from or written to disk. Built once
// on first use (thread-safe), read-only afterwards.
#pragma once

#include <optional>
#include <QList>
#include <QString>

#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Model/Track.h"

namespace kavro::GridResizeTest3MockCatalog {

const QList<AlbumSummary>& albums();
// The album's tracks in track order; none for a key the catalog does not hold.
std::optional<QList<Track>> tracks(const QString& albumKey);

} // namespace kavro::GridResizeTest3MockCatalog
