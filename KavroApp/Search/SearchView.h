// The Search section: the query row at the top and, below it, a skeleton while a search for the
// typed draft is under way, a placeholder (an invitation while blank, "No results", no library), or
// the grouped results (best result and top tracks, artists, albums). The placeholders and the
// results stay built and switch by visibility. The screen never reads the library: it hands the
// draft to the model, which debounces and searches, and decides from its own pending flag, the
// draft and the model's committed query what to show. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QWidget>

#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Browse/SearchResults.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kavro {

class BrowseArtworkEnvironment;
class BrowseEmptyStateView;
class BrowseEnvironment;
class BrowseTopTrackRow;
class ClampedTextLabel;
class SearchBrowseSkeletonView;
class LibraryModel;
class MotionPreference;
class PlaybackEngine;
class Scheduler;
class SearchQueryInputRow;
class SearchResultGrid;
class ScrollViewScrollActivityReporter;
class TrackArtworkWithPlayOverlay;

class SearchView final : public QWidget {
    Q_OBJECT
public:
    enum class Shown { skeleton, invitation, noResults, noLibrary, results, nothing };

    SearchView(LibraryModel& model, PlaybackEngine* playback, Scheduler& scheduler, MotionPreference& motion,
               BrowseEnvironment* environment = nullptr, QWidget* parent = nullptr);
    ~SearchView() override;
    // The surface the router builds for the Search section.
    static QWidget* make(BrowseEnvironment* environment);

    void setTokens(const ThemeTokens& tokens);
    void setForceSkeleton(bool force);
    // Shorten "Various Artists" on album tiles.
    void setAbbreviateVariousArtistsArtistLabel(bool abbreviate);

    // The field's callbacks, public so tests drive them as the row does.
    void handleSearchTextChange(const QString& text);
    void submit();
    void clearSearch();

    const QString& draftQuery() const noexcept { return m_draftQuery; }
    bool isSearchPending() const noexcept { return m_isSearchPending; }
    quint64 searchFieldFocusEpoch() const noexcept { return m_focusEpoch; }
    Shown shown() const noexcept { return m_shown; }
    SearchQueryInputRow& queryRow() const noexcept { return *m_queryRow; }
    // The results as built: the top-track rows (best result left out), and the two grids.
    const QList<BrowseTopTrackRow*>& topTrackRows() const noexcept { return m_topTrackRows; }
    SearchResultGrid& artistGrid() const noexcept { return *m_artistGrid; }
    SearchResultGrid& albumGrid() const noexcept { return *m_albumGrid; }
    QWidget& bestResultCard() const noexcept { return *m_bestCard; }
    // The queue every track played here starts: the best result first, then the other top tracks.
    static QList<Track> searchTrackQueue(const SearchResults& results);
    static QList<Track> displayedTopTracks(const SearchResults& results);
    // The album title the library files the track under; the track's own when it has none.
    QString albumTitleLine(const Track& track) const;

    // How far the results' artwork loads: previews while they scroll or while indexing runs.
    BrowseArtworkEnvironment& resultsArtwork() const noexcept { return *m_artwork; }
    QScrollArea& resultsScroll() const noexcept { return *m_resultsScroll; }
    ScrollViewScrollActivityReporter& scrollActivity() const noexcept { return *m_scrollActivity; }
    // Asks the results' artwork for full quality unless indexing runs.
    void sharpenBrowseArtworkIfReady();

    // Where clicks lead; set by make() (album and artist pages are separate surfaces).
    std::function<void(const ArtworkKey& album)> onOpenAlbum;
    std::function<void(const QString& name, std::optional<qint64> browseArtistId)> onOpenArtist;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void activateSearchSession();
    void requestSearchFieldFocusIfActive();
    void handleSearchFinished();
    void playTrack(const Track& track);
    void rebuildResults();
    void refreshShown();
    bool hasSearchText() const;
    bool draftMatchesCommittedSearch() const;
    bool libraryOpen() const;

    LibraryModel& m_model;
    PlaybackEngine* m_playback;
    Scheduler& m_scheduler;
    BrowseEnvironment* m_environment;
    ThemeTokens m_tokens;
    QString m_draftQuery;
    bool m_isSearchPending = false;
    bool m_forceSkeleton = false;
    bool m_abbreviateVariousArtists = false;
    quint64 m_focusEpoch = 0;
    Shown m_shown = Shown::nothing;
    SearchResults m_builtResults;
    bool m_resultsBuilt = false;

    SearchQueryInputRow* m_queryRow;
    SearchBrowseSkeletonView* m_skeleton;
    BrowseEmptyStateView* m_invitation;
    BrowseEmptyStateView* m_noResults;
    BrowseEmptyStateView* m_noLibrary;
    QScrollArea* m_resultsScroll;
    BrowseArtworkEnvironment* m_artwork;
    ScrollViewScrollActivityReporter* m_scrollActivity;
    QWidget* m_highlights;
    QWidget* m_bestColumn;
    QWidget* m_bestCard;
    TrackArtworkWithPlayOverlay* m_bestArtwork = nullptr;
    ClampedTextLabel* m_bestTitle;
    ClampedTextLabel* m_bestArtist;
    ClampedTextLabel* m_bestAlbum;
    QLabel* m_bestDuration;
    QWidget* m_topColumn;
    QVBoxLayout* m_topRowsLayout;
    QList<BrowseTopTrackRow*> m_topTrackRows;
    QWidget* m_artistsSection;
    QWidget* m_albumsSection;
    SearchResultGrid* m_artistGrid;
    SearchResultGrid* m_albumGrid;
    QList<QLabel*> m_headers;
};

} // namespace kavro
