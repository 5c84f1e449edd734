// Stand-in for the browse artwork load mode and policy (built elsewhere): the names the grid calls.
#pragma once

#include <QtGlobal>

namespace kavro {

enum class BrowseArtworkLoadMode { previewOnly, previewAndFull, disabled };

namespace BrowseArtworkPolicy {
inline bool isBrowseArtworkDisabled()
{
    static const bool disabled = qEnvironmentVariable("KAVRO_NO_BROWSE_ARTWORK") == QLatin1String("1");
    return disabled;
}
} // namespace BrowseArtworkPolicy

} // namespace kavro
