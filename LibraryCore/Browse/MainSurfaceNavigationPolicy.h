// The pure rules of the main surface: what a sidebar section switch must do, whether a requested
// drill is the one already open, and the identities under which the surface shows its shell and a
// drill page (the router's transition key). No state; any thread.
#pragma once

#include <optional>
#include <QString>

#include "LibraryCore/Browse/LibraryNavigation.h"

namespace kavro::MainSurfaceNavigationPolicy {

// What a section switch asks its caller to do. When isNoop is set nothing else is acted upon.
struct SelectSectionEffects {
    bool isNoop = false;
    bool sectionChanged = false;
    bool closingDrill = false;
    bool clearSearchLeavingSearch = false;
    bool clearGenreListLeavingGenres = false;
    bool collapseAlbumExpansionLeavingAlbums = false;
    bool reapplyGenreListWithoutSectionChange = false;
    bool applyGenreListAfterSectionChange = false;
    bool suppressEntranceWhenEnteringSearch = false;
    bool suppressEntranceOnSectionChange = false;
    bool deferGroupedSearch = false;
    bool deferHomeHighlights = false;
    bool deferLibrarySourceData = false;

    friend bool operator==(const SelectSectionEffects&, const SelectSectionEffects&) = default;
};

// homeGuideEstablished is accepted for callers that have it; it changes nothing.
SelectSectionEffects selectSectionEffects(LibraryNavigation::Section currentSection, LibraryNavigation::Section newSection,
                                          bool hasDrill, bool hasAlbumsExpanded, bool homeGuideEstablished);

bool shouldCloseDrill(bool hasDrill, bool hasDrillContext, bool hasBrowseHeadline, bool hasPlaylistEntries);
// The browse toolbar keeps its search field inside a drill too.
bool showsBrowseToolbarSearch(bool hasDrill);

// True when the requested drill is the one open, so the caller skips it. Names compare exactly.
using OptionalDrill = std::optional<LibraryNavigation::DrillRoute>;
bool isRedundantAlbumDrill(const OptionalDrill& drill, const ArtworkKey& album);
// An artist drill showing a browse headline is never redundant.
bool isRedundantArtistDrill(const OptionalDrill& drill, const QString& name, bool hasBrowseHeadline);
bool isRedundantBrowseArtistDrill(const OptionalDrill& drill, qint64 browseArtistId);
bool isRedundantGenreDrill(const OptionalDrill& drill, const QString& name);
bool isRedundantComposerDrill(const OptionalDrill& drill, const QString& name);
// By the playlist's id only; its other fields may have changed since the drill opened.
bool isRedundantPlaylistDrill(const OptionalDrill& drill, qint64 playlistId);

// "surface:main" once browse content is loaded, else "surface:boot".
QString mainSurfaceShellIdentity(bool browseContentLoaded, LibraryNavigation::Section section,
                                 std::optional<qint64> libraryFolderId);
// "surface:drill:<case>:<payload>"; an album's artist and title are joined by U+001E, names unescaped.
QString drillSurfaceIdentity(const LibraryNavigation::DrillRoute& route);

} // namespace kavro::MainSurfaceNavigationPolicy
