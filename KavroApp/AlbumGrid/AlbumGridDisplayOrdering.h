// One album per identity for the strips that show a host's album list: the identity is the album
// key, or the lower-cased trimmed artist and title when the key is empty; an album without a title
// is dropped. Of duplicates the one with more tracks stays, then the newer one (maxTrackId), then
// the earlier. Pure; any thread.
#pragma once

#include <QList>

#include "LibraryCore/Browse/AlbumSummary.h"

namespace kavro::AlbumGridDisplayOrdering {

// First-seen order; callers sort the result.
QList<AlbumSummary> deduped(const QList<AlbumSummary>& albums);

} // namespace kavro::AlbumGridDisplayOrdering
