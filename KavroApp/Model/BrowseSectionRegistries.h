// Which browse sections stay built once made, and which of them have been built in this process
// ("warm"). The main surface's section stack fills the warm sets; the model's section switch and the
// detail column's placeholder rule read them. Main thread only.
#pragma once

#include <QSet>

#include "LibraryCore/Browse/LibraryNavigation.h"

namespace kavro {

// The grid sections (albums, artists, genres), kept alive by the router once built.
namespace BrowseKeepAliveRegistry {

const QSet<LibraryNavigation::Section>& sections();
const QSet<LibraryNavigation::Section>& warm();
// Records the section's surface as built; a section outside sections() is ignored. Only grows.
void markWarm(LibraryNavigation::Section section);
void resetForTesting();

} // namespace BrowseKeepAliveRegistry

// The parked sections (home, songs, favourites, composers, playlists, library, search, device
// library): built on demand or ahead of time, then only hidden and shown.
namespace BrowseEphemeralParkRegistry {

const QSet<LibraryNavigation::Section>& sections();
const QSet<LibraryNavigation::Section>& warm();
void markWarm(LibraryNavigation::Section section);
// Built ahead of time and still painting its first frame off screen (the first-screen prefetch
// waits for these too).
const QSet<LibraryNavigation::Section>& firstPaintPending();
void setFirstPaintPending(LibraryNavigation::Section section, bool pending);
void resetForTesting();

} // namespace BrowseEphemeralParkRegistry

// Whether a section's surface already exists, in either registry.
bool isBrowseSectionWarm(LibraryNavigation::Section section);

} // namespace kavro
