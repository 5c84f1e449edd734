// Stand-in until the artist cover-album loads land: queues nothing.
#include "KavroApp/Model/LibraryModel.h"

namespace kavro {

void LibraryModel::loadArtistCoverAlbumsIfNeeded(const QList<ArtistSummary>&, int) {}

} // namespace kavro
