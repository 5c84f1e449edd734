// The album sorts keep the titles and artists they have collated; the model warms that store on a
// worker before it builds the sections that sort. The sorts live on a floor above the model, so
// they hand their warm-up down here once, when their code is linked in.
#pragma once

#include "LibraryCore/Browse/AlbumSummary.h"

#include <QList>

namespace kavro::AlbumSortWarmup {

using Warmer = void (*)(const QList<AlbumSummary>&);

// Called once by the sorts' own file at start-up.
bool install(Warmer warmer);

// Collates the albums' texts on a worker; nothing when no sort is linked in or the list is empty.
void startOnWorker(const QList<AlbumSummary>& albums);

} // namespace kavro::AlbumSortWarmup
