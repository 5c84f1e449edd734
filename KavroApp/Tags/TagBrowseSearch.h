// What the Genres and Composers surfaces show for their search field: the pinned and the other tags
// filtered and sorted (by relevance while a search is typed), the selected genre's albums in the
// list layout, and stabilisers that keep the last answered lists on screen while the model answers
// a refined query, so results neither flicker nor empty out between keystrokes. Also the small
// decisions that keep the genre list layout in step with the search. Pure; main thread, but for the
// column's sort made ahead on a worker.
#pragma once

#include <optional>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include "KavroApp/AlbumGrid/BrowseSearchResultStabilizer.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/BrowseSearchQueryParts.h"
#include "LibraryCore/Browse/BrowseTagSummary.h"
#include "LibraryCore/Model/EnumText.h"

namespace kavro {

// Which tags a surface browses; the section title is only a label.
enum class BrowseTagKind { genres, composers };

// Grid of tiles, or list (for genres: the genre list beside the selected genre's albums).
enum class BrowseTagViewMode { grid, list };

inline constexpr QStringView genresBrowseViewModeSettingsKey = u"genresBrowseViewMode";

QString toText(BrowseTagViewMode mode);
template <> std::optional<BrowseTagViewMode> fromText(QStringView text);
// A stored text naming no mode reads as grid.
BrowseTagViewMode browseTagViewModeFromStoredText(QStringView text);

// One reading of the surface's inputs and the model's search state.
struct TagBrowseSearchInput {
    BrowseTagKind kind = BrowseTagKind::genres;
    QList<BrowseTagSummary> tags;       // every tag, in the model's order
    QList<BrowseTagSummary> pinnedTags; // in pin order
    QSet<QString> pinnedNames;
    bool showsGenrePinning = false;
    bool usesListSplitLayout = false;
    BrowseTagViewMode viewMode = BrowseTagViewMode::grid;
    QString query; // the field's text as typed
    QString tagSortRaw;
    QString albumSortRaw;
    // The model's state.
    QString matchedText; // the trimmed query the surface match answers; empty when none answered
    std::optional<BrowseSurfaceQueryMatch> surfaceMatch;
    std::optional<QString> genreListSelection;
    QList<AlbumSummary> genreDrillAlbums; // albums of the selected list genre

    bool isGenreSurface() const noexcept { return kind == BrowseTagKind::genres; }
    bool showsListSplit() const noexcept { return usesListSplitLayout && viewMode == BrowseTagViewMode::list; }
};

namespace TagBrowseSearch {

QList<BrowseTagSummary> unpinnedTags(const TagBrowseSearchInput& in);
bool hasBrowsableContent(const TagBrowseSearchInput& in);
// The model is still answering a refinement: the field and the answered text differ.
bool isAwaitingSurface(const TagBrowseSearchInput& in);
// The model's match, only while it answers exactly the text in the field.
std::optional<BrowseSurfaceQueryMatch> activeSurfaceMatch(const TagBrowseSearchInput& in);
bool tagMatchesQuery(const TagBrowseSearchInput& in, const BrowseTagSummary& tag);

QList<BrowseTagSummary> liveFilteredSortedPinnedTags(const TagBrowseSearchInput& in);
QList<BrowseTagSummary> liveFilteredSortedUnpinnedTags(const TagBrowseSearchInput& in);

// The list layout's albums column is showing a selected genre.
bool genreColumnAlbumSearchActive(const TagBrowseSearchInput& in);
QList<AlbumSummary> liveFilteredGenreColumnAlbums(const TagBrowseSearchInput& in);
// Any thread: sorts a genre's albums for the column ahead of their landing, so the turn that shows
// them only looks the order up. How often the column sorted on the main thread instead: for tests.
void warmGenreColumnAlbums(const QList<AlbumSummary>& albums, QStringView albumSortRaw);
int genreColumnSortsOnMainThread();

// Changes whenever the live results do; the stabilisers are synchronised on its changes.
QString stabilityToken(const TagBrowseSearchInput& in);

// The list-split flag the model should hold.
bool desiredGenresListSplitActive(const TagBrowseSearchInput& in);
// List, when a genre search was typed in the grid of a surface that has the genre list layout.
std::optional<BrowseTagViewMode> viewModeAdoptedForSearch(const TagBrowseSearchInput& in);

} // namespace TagBrowseSearch

// The three stabilised lists of a tag surface and the search states read from them.
class TagSearchStabilizers {
public:
    void sync(const TagBrowseSearchInput& in);

    QList<BrowseTagSummary> filteredSortedPinnedTags(const TagBrowseSearchInput& in) const;
    QList<BrowseTagSummary> filteredSortedUnpinnedTags(const TagBrowseSearchInput& in) const;
    QList<AlbumSummary> filteredGenreColumnAlbums(const TagBrowseSearchInput& in) const;

    bool showsSearchMissEmptyState(const TagBrowseSearchInput& in) const;
    bool genresListSidebarSearchLoading(const TagBrowseSearchInput& in) const;
    bool genresListSidebarSearchMiss(const TagBrowseSearchInput& in) const;

    // What the genre list selection should do after the results changed.
    struct SelectionStep {
        enum class Kind { none, applyDefault, select } kind = Kind::none;
        std::optional<QString> genre; // for select: the genre, or none to clear the selection
        friend bool operator==(const SelectionStep&, const SelectionStep&) = default;
    };
    SelectionStep genreListSelectionStep(const TagBrowseSearchInput& in) const;

    const BrowseSearchResultStabilizer<BrowseTagSummary>& pinned() const noexcept { return m_pinned; }
    const BrowseSearchResultStabilizer<BrowseTagSummary>& unpinned() const noexcept { return m_unpinned; }
    const BrowseSearchResultStabilizer<AlbumSummary>& albums() const noexcept { return m_albums; }

private:
    bool bothTagListsEmpty(const TagBrowseSearchInput& in) const;

    BrowseSearchResultStabilizer<BrowseTagSummary> m_pinned;
    BrowseSearchResultStabilizer<BrowseTagSummary> m_unpinned;
    BrowseSearchResultStabilizer<AlbumSummary> m_albums;
};

} // namespace kavro
