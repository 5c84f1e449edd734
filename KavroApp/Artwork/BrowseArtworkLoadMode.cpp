/*
 * Splits the switch into a pure comparison and a cached read; an unset variable gives a null
 * QByteArray, which leaves artwork on.
 */
#include "KavroApp/Artwork/BrowseArtworkLoadMode.h"

#include <QtGlobal>

namespace kavro::BrowseArtworkPolicy {

bool disablesBrowseArtwork(const QByteArray& environmentValue)
{
    return environmentValue == "1";
}

bool isBrowseArtworkDisabled()
{
    static const bool disabled = disablesBrowseArtwork(qgetenv("KAVRO_NO_BROWSE_ARTWORK"));
    return disabled;
}

} // namespace kavro::BrowseArtworkPolicy
