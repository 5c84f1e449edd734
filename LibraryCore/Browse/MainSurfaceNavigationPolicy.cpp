/*
 * Computes, from flags and values the caller passes in, which effects a section switch has,
 * whether a requested drill is already open, and which strings identify the shell and a drill
 * page. The redundancy checks share one path: openDrill narrows the optional route to the wanted
 * case, and a null result makes the check false. Nothing is kept between calls, so the caller
 * carries out the effects itself and passes current flags each time.
 */
#include "LibraryCore/Browse/MainSurfaceNavigationPolicy.h"

namespace kavro::MainSurfaceNavigationPolicy {

using Section = LibraryNavigation::Section;
using Route = LibraryNavigation::DrillRoute;

SelectSectionEffects selectSectionEffects(Section currentSection, Section newSection, bool hasDrill,
                                          bool hasAlbumsExpanded, bool /*homeGuideEstablished*/)
{
    const bool changed = currentSection != newSection;
    // The album grid and its two sandboxes show the expansion; anywhere else it is closed.
    const bool keepsExpansion = newSection == Section::albums || newSection == Section::test3 || newSection == Section::test4;
    SelectSectionEffects fx;
    // Choosing the current section again is still real work while a drill is open, because the
    // drill has to close: the same section with hasDrill gives isNoop false and closingDrill true.
    fx.isNoop = !changed && !hasDrill;
    fx.sectionChanged = changed;
    fx.closingDrill = hasDrill;
    fx.clearGenreListLeavingGenres = currentSection == Section::genres && newSection != Section::genres;
    fx.collapseAlbumExpansionLeavingAlbums = hasAlbumsExpanded && !keepsExpansion;
    // Reselecting genres without a drill sets this together with isNoop, and isNoop wins; the flag
    // counts when the reselection closes a drill.
    fx.reapplyGenreListWithoutSectionChange = !changed && newSection == Section::genres;
    // Arriving at genres from another section with a drill open sets neither genre list flag, only
    // the section change and the closing.
    fx.applyGenreListAfterSectionChange = changed && newSection == Section::genres && !hasDrill;
    fx.suppressEntranceWhenEnteringSearch = changed && newSection == Section::search;
    fx.suppressEntranceOnSectionChange = changed;
    fx.deferLibrarySourceData = changed && newSection == Section::library;
    return fx;
}

bool shouldCloseDrill(bool hasDrill, bool hasDrillContext, bool hasBrowseHeadline, bool hasPlaylistEntries)
{
    // One remaining piece is enough: a headline or playlist entries without a route still ask for
    // a close.
    return hasDrill || hasDrillContext || hasBrowseHeadline || hasPlaylistEntries;
}

bool showsBrowseToolbarSearch(bool) { return true; }

namespace {

template <typename Case>
const Case* openDrill(const OptionalDrill& drill)
{
    return drill ? drill->as<Case>() : nullptr;
}

} // namespace

bool isRedundantAlbumDrill(const OptionalDrill& drill, const ArtworkKey& album)
{
    const auto* open = openDrill<Route::Album>(drill);
    return open && *open == Route::Album{album.artist, album.album, album.release};
}

bool isRedundantArtistDrill(const OptionalDrill& drill, const QString& name, bool hasBrowseHeadline)
{
    const auto* open = openDrill<Route::Artist>(drill);
    return open && !hasBrowseHeadline && *open == Route::Artist{name};
}

bool isRedundantBrowseArtistDrill(const OptionalDrill& drill, qint64 browseArtistId)
{
    const auto* open = openDrill<Route::BrowseArtist>(drill);
    return open && open->browseArtistId == browseArtistId;
}

bool isRedundantGenreDrill(const OptionalDrill& drill, const QString& name)
{
    const auto* open = openDrill<Route::Genre>(drill);
    return open && *open == Route::Genre{name};
}

bool isRedundantComposerDrill(const OptionalDrill& drill, const QString& name)
{
    const auto* open = openDrill<Route::Composer>(drill);
    return open && *open == Route::Composer{name};
}

bool isRedundantPlaylistDrill(const OptionalDrill& drill, qint64 playlistId)
{
    const auto* open = openDrill<Route::PlaylistDetail>(drill);
    return open && open->playlist.id == playlistId;
}

QString mainSurfaceShellIdentity(bool browseContentLoaded, Section, std::optional<qint64>)
{
    // Section and folder are ignored, so switching between them keeps the identity; it changes
    // only when browseContentLoaded does.
    return browseContentLoaded ? QStringLiteral("surface:main") : QStringLiteral("surface:boot");
}

QString drillSurfaceIdentity(const Route& route)
{
    struct Identity {
        QString operator()(const Route::Artist& r) const { return QStringLiteral("surface:drill:artist:") + r.name; }
        QString operator()(const Route::BrowseArtist& r) const
        {
            return QStringLiteral("surface:drill:browseArtist:") + QString::number(r.browseArtistId);
        }
        // The separator keeps pairs apart: without it, artist "AB" with album "C" and artist "A"
        // with album "BC" would both end in "ABC".
        QString operator()(const Route::Album& r) const { return QStringLiteral("surface:drill:album:") + r.artist + QChar(0x1E) + r.album; }
        QString operator()(const Route::Genre& r) const { return QStringLiteral("surface:drill:genre:") + r.name; }
        QString operator()(const Route::Composer& r) const { return QStringLiteral("surface:drill:composer:") + r.name; }
        QString operator()(const Route::PlaylistDetail& r) const
        {
            return QStringLiteral("surface:drill:playlist:") + QString::number(r.playlist.id);
        }
        QString operator()(const Route::SmartPlaylistComposer&) const
        {
            return QStringLiteral("surface:drill:smartPlaylistComposer");
        }
    };
    // The visitor needs an overload for each case of the route, so a new case has to get its
    // identity above.
    return std::visit(Identity{}, route.value());
}

} // namespace kavro::MainSurfaceNavigationPolicy
