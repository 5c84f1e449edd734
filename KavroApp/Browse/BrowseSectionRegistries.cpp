/*
 * Remembers, for the whole process, which sections have been marked warm. There are two registries
 * with the same shape, each with a fixed list of the sections it accepts and a growing set of
 * those marked; isBrowseSectionWarm asks both.
 */
#include "KavroApp/Browse/BrowseSectionRegistries.h"

namespace kavro {

using Section = LibraryNavigation::Section;

namespace BrowseKeepAliveRegistry {

namespace {
QSet<Section>& warmSet()
{
    static QSet<Section> set;
    return set;
}
} // namespace

const QSet<Section>& sections()
{
    static const QSet<Section> set{Section::albums, Section::artists, Section::genres};
    return set;
}

const QSet<Section>& warm() { return warmSet(); }

// A section outside this registry's list is ignored without a word. The two lists share no
// section, so a caller can hand the same section to both registries and one at most records it.
void markWarm(Section section)
{
    if (sections().contains(section))
        warmSet().insert(section);
}

void resetForTesting() { warmSet().clear(); }

} // namespace BrowseKeepAliveRegistry

namespace BrowseEphemeralParkRegistry {

namespace {
QSet<Section>& warmSet()
{
    static QSet<Section> set;
    return set;
}
} // namespace

const QSet<Section>& sections()
{
    static const QSet<Section> set{Section::home,      Section::songs,   Section::favourites, Section::composers,
                                   Section::playlists, Section::library, Section::search,     Section::deviceLibrary};
    return set;
}

const QSet<Section>& warm() { return warmSet(); }

void markWarm(Section section)
{
    if (sections().contains(section))
        warmSet().insert(section);
}

void resetForTesting() { warmSet().clear(); }

} // namespace BrowseEphemeralParkRegistry

bool isBrowseSectionWarm(Section section)
{
    return BrowseKeepAliveRegistry::warm().contains(section) || BrowseEphemeralParkRegistry::warm().contains(section);
}

} // namespace kavro
