/*
 * Holds two process-wide sets of browse sections, one for kept-alive and one for parked sections,
 * behind free functions. Each function goes through an accessor that builds its WarmRegistry on
 * first use, so no start-up order matters. There is no locking, so calls must stay on the main
 * thread.
 */
#include "KavroApp/Model/BrowseSectionRegistries.h"

namespace kavro {

using Section = LibraryNavigation::Section;

namespace {

// The sections a registry covers and those of them built so far (only grows).
struct WarmRegistry {
    const QSet<Section> sections;
    QSet<Section> warm;
    QSet<Section> firstPaintPending;

    // A section outside the registry is dropped silently, so warm remains a subset of sections.
    void markWarm(Section section)
    {
        if (sections.contains(section))
            warm.insert(section);
    }
};

WarmRegistry& keepAlive()
{
    static WarmRegistry registry{{Section::albums, Section::artists, Section::genres}, {}};
    return registry;
}

WarmRegistry& ephemeralPark()
{
    // This list shares no section with the keep-alive one, so marking a section in the wrong
    // registry has no effect. The third member, firstPaintPending, is not named here and starts
    // empty.
    static WarmRegistry registry{{Section::home, Section::songs, Section::favourites, Section::composers,
                                  Section::playlists, Section::library, Section::search, Section::deviceLibrary},
                                 {}};
    return registry;
}

} // namespace

const QSet<Section>& BrowseKeepAliveRegistry::sections() { return keepAlive().sections; }
const QSet<Section>& BrowseKeepAliveRegistry::warm() { return keepAlive().warm; }
void BrowseKeepAliveRegistry::markWarm(Section section) { keepAlive().markWarm(section); }
void BrowseKeepAliveRegistry::resetForTesting() { keepAlive().warm.clear(); }

const QSet<Section>& BrowseEphemeralParkRegistry::sections() { return ephemeralPark().sections; }
const QSet<Section>& BrowseEphemeralParkRegistry::warm() { return ephemeralPark().warm; }
void BrowseEphemeralParkRegistry::markWarm(Section section) { ephemeralPark().markWarm(section); }
const QSet<Section>& BrowseEphemeralParkRegistry::firstPaintPending() { return ephemeralPark().firstPaintPending; }
void BrowseEphemeralParkRegistry::setFirstPaintPending(Section section, bool pending)
{
    // Both branches may be repeated: inserting a present section or removing an absent one changes
    // nothing.
    if (pending)
        ephemeralPark().firstPaintPending.insert(section);
    else
        ephemeralPark().firstPaintPending.remove(section);
}
void BrowseEphemeralParkRegistry::resetForTesting()
{
    ephemeralPark().warm.clear();
    ephemeralPark().firstPaintPending.clear();
}

bool isBrowseSectionWarm(Section section)
{
    return BrowseKeepAliveRegistry::warm().contains(section) || BrowseEphemeralParkRegistry::warm().contains(section);
}

} // namespace kavro
