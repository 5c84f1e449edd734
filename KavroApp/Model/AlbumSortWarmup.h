// The album sorts keep the titles and artists they have collated, the artist sort the ranks of the
// names it collated last; the model warms both on a worker before it builds the sections that sort.
// The sorts live on a floor above the model, so they hand their warm-ups down here once, when their
// code is linked in.
#pragma once

#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/ArtistSummary.h"

#include <QList>

namespace kavro::AlbumSortWarmup {

using Warmer = void (*)(const QList<AlbumSummary>&);
using ArtistWarmer = void (*)(const QList<ArtistSummary>&);

// Called once by the sorts' own files at start-up.
bool install(Warmer warmer);
bool install(ArtistWarmer warmer);

// Collates the albums' texts (the artists' names) on a worker, one list after another; nothing when
// no sort is linked in or the list is empty.
void startOnWorker(const QList<AlbumSummary>& albums);
void startOnWorker(const QList<ArtistSummary>& artists);

} // namespace kavro::AlbumSortWarmup
