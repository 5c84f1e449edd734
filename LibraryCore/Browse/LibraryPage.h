// One page of a track list as the library's read interface returns it. A plain value; any thread.
#pragma once

#include <QList>

#include "LibraryCore/Model/Track.h"

namespace kavro {

struct LibraryPage {
    QList<Track> tracks;   // this page's rows, in list order
    qint64 totalCount = 0; // rows of the whole list, all pages together
    qint64 offset = 0;     // index in the whole list of this page's first row
    qint64 limit = 0;      // the page size that was asked for

    friend bool operator==(const LibraryPage&, const LibraryPage&) = default;

    // Rows remain after this page; limit plays no part.
    bool hasMore() const noexcept { return offset + tracks.size() < totalCount; }
};

// How many tracks a list holds and how long they play together, in seconds.
struct TrackListTotals {
    qint64 count = 0;
    double seconds = 0;

    friend bool operator==(const TrackListTotals&, const TrackListTotals&) = default;
};

} // namespace kavro
