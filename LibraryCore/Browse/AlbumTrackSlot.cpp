/*
 * Hashes exactly the fields equality compares: id and the ordered variants.
 */
#include "LibraryCore/Browse/AlbumTrackSlot.h"

#include <QHashFunctions>

namespace kavro {

size_t qHash(const AlbumTrackSlot& slot, size_t seed) noexcept
{
    return qHashMulti(seed, slot.id, slot.variants);
}

} // namespace kavro
