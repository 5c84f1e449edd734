// The album grid's state apart from its widgets: the source albums (the model's or a custom list),
// the search-filtered and sorted list with its stabiliser, the presented list, the tile captions,
// the headline and subtitle, the compact-toolbar choice and the artwork load mode. The filtered list
// is cached against its inputs, so reading it again costs nothing until one changes; the collation
// keys of the source list are kept until the list changes. Main thread only (a long list's order and
// a whole list's captions are built on workers).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include "KavroApp/AlbumGrid/AlbumBrowseSortKey.h"
#include "KavroApp/AlbumGrid/AlbumGridTilePresentation.h"
#include "KavroApp/AlbumGrid/AlbumGridYearSections.h"
#include "KavroApp/AlbumGrid/BrowseSearchResultStabilizer.h"
#include "KavroApp/Artwork/BrowseArtworkLoadMode.h"
#include "KavroApp/Browse/BrowseHeadlineTitleRow.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/BrowseSearchQueryParts.h"

namespace kavro {

class LibraryModel;
class Scheduler;
class SettingsStore;

// How a grid was created: the main Albums surface leaves everything at its default.
struct AlbumGridStateOptions {
    std::optional<QList<AlbumSummary>> albums; // a custom list in place of the model's
    QString navigationTitle = QStringLiteral("Albums");
    std::optional<QString> contentHeadline;
    std::optional<QString> contentSubtitle;
    std::optional<BrowseHeadlineMenuSubject> contentHeadlineMenu; // what the headline's menu acts on; none: no menu
    bool closesDrillOnEscape = false;
    bool skipsBrowseReorder = false; // with a custom list: shown exactly as received
    // A host with a toolbar of its own (Favourites) gives the grid none.
    bool showsBrowseToolbar = true;
    // Play and Shuffle in the grid's toolbar; none: shown with a host action or over the library's albums.
    std::optional<bool> showsToolbarPlaybackControls;
    // What the headline's and the toolbar's Play and Shuffle do in place of playing the albums shown
    // (a drill page that plays its whole subject); none: the albums shown.
    std::function<void()> toolbarPlayAction;
    std::function<void()> toolbarShuffleAction;
};

class AlbumGridState final : public QObject {
    Q_OBJECT
public:
    using Options = AlbumGridStateOptions;

    AlbumGridState(LibraryModel& model, SettingsStore& settings, Scheduler& scheduler, Options options = {},
                   QObject* parent = nullptr);

    // ---- Inputs ----
    const QString& searchQuery() const noexcept { return m_searchQuery; } // untrimmed toolbar text
    void setSearchQuery(const QString& query);
    // The grid shows again: its search's match is asked again unless the model holds it.
    void surfaceAppeared();
    // Raw stored sort key ("albumBrowseSortKey"); a text naming no key sorts as artistAlbum.
    QString albumSortRaw() const;
    void setAlbumSortRaw(const QString& raw);
    bool abbreviateVariousArtistsArtistLabel() const;
    void setAbbreviateVariousArtistsArtistLabel(bool abbreviate);
    void setCustomAlbums(const std::optional<QList<AlbumSummary>>& albums);
    // Takes effect with the next change of the list (set it before setCustomAlbums).
    void setContentSubtitle(const std::optional<QString>& subtitle) { m_options.contentSubtitle = subtitle; }
    void setViewportWidth(double width);
    void setBrowseDetailContentWidth(double width);
    void setLayoutResizePreviewOnly(bool previewOnly) { m_layoutResizePreviewOnly = previewOnly; }
    void setFreezeLiveMorphMetricsUntilUptime(double uptime) { m_freezeLiveMorphMetricsUntilUptime = uptime; }

    // ---- Derived lists ----
    const QList<AlbumSummary>& displayedAlbums() const;
    std::optional<BrowseSurfaceQueryMatch> activeAlbumSurfaceMatch() const;
    const QList<AlbumSummary>& liveFilteredDisplayedAlbums() const;
    QString albumSearchStabilityToken() const;
    void syncAlbumSearchStabilizer();
    const QList<AlbumSummary>& presentedAlbums() const noexcept { return m_presentedAlbums; }
    bool presentedAlbumsReady() const noexcept { return m_presentedAlbumsReady; }
    const QList<AlbumSummary>& gridAlbums() const;
    // The album keys of gridAlbums(), for lookups that must not walk the list: a long list's are
    // made with its order on the worker while albums are selected, else on first ask.
    const QSet<QString>& gridAlbumKeys() const;
    // The key the grid list is in: the stored one, or the one before it while the new order is built.
    AlbumBrowseSortKey gridSortKey() const;
    bool albumBrowseSearchMissesResults() const;
    // Past this many source albums a new filtered and sorted list is built on a worker (600 take
    // about 2 ms in place); the list on show stays until it lands, and a newer one drops it.
    static constexpr qsizetype orderedInPlace = 600;
    // Orders handed to the worker that have not come back yet (landed or dropped).
    int orderBuildsInFlight() const noexcept { return m_orderBuildsInFlight; }
    // The one thread every grid's orders are built on, in the order asked.
    static QThreadPool& orderPool();
    // The grid has albums to show and none shown yet: the first order is still being built.
    bool awaitsFirstOrder() const;
    // Asked while an order arrives (or in one of its turns): it lands a turn later, so the view can
    // make the rest of its first screen in steps; a few turns at most.
    void holdLandingOneTurn() { m_landingHeld = true; }
    static constexpr int maxArrivalTurns = 8;
    // The metrics a year-sorted order's sections are laid out for on its worker (the grid's now).
    void setYearLayoutMetrics(const AlbumGridMetrics& metrics) { m_yearLayoutMetrics = metrics; }
    // The year layout the worker built with this list's order, when `albums` is that list and it
    // was laid out for these columns; else none (the grid lays it out itself).
    std::shared_ptr<const AlbumGridYearSectionedLayout> preparedYearLayout(const QList<AlbumSummary>& albums,
                                                                           qint64 columnCount) const;

    // ---- Captions, headline, chrome ----
    // Past this many captions to build at once (a library's first list, the abbreviation switched),
    // they are built on a worker; a caption not yet in the map is one a tile builds itself.
    static constexpr qsizetype captionsBuiltInPlace = 600;
    // Captions a worker built are taken into the map this many a turn of the event loop.
    static constexpr qsizetype captionsLandedPerTurn = 500;
    void syncTilePresentations();
    const AlbumGridTilePresentations& tilePresentations() const noexcept { return m_tilePresentations.presentations(); }
    // Caption builds handed to the worker that have not landed yet.
    int captionBuildsInFlight() const noexcept { return m_captionBuildsInFlight; }
    void collapseAlbumExpansionForBrowseSearch(const QString& query);
    std::optional<QString> gridContentHeadline() const;
    std::optional<QString> gridContentSubtitle() const;
    bool ownsNavigationChrome() const;
    bool usesCompactBrowseToolbar() const;
    bool suppressesLayoutRebuildDuringDrill() const;

    // ---- Artwork ----
    BrowseArtworkLoadMode effectiveBrowseArtworkLoadMode() const;
    void sharpenBrowseArtworkIfReady();
    // A burst that held full artwork back ended (a scroll at rest, a settled resize): ask again.
    void requestBrowseArtworkSharpen();
    quint64 browseArtworkSharpenToken() const noexcept { return m_browseArtworkSharpenToken; }

    // Brings the presented list and the captions up to date: on appear, and whenever the stability
    // token moved since the last time (the grid's change handler).
    void refresh();

    // Closes the model's expansion through the model's own collapse; the grid view wraps it.
    std::function<void(bool animated)> collapseAlbumsExpansion;

Q_SIGNALS:
    // A long list's new order is back from its worker and lands on the next turn: the view can make
    // its first screen now, in a turn of its own. `albums` is the order as built, in `sortKey`;
    // `yearLayout` its year layout for `yearLayoutColumns`, when a year sort's.
    void presentedAlbumsArriving(const QList<AlbumSummary>& albums, AlbumBrowseSortKey sortKey,
                                 const std::shared_ptr<const AlbumGridYearSectionedLayout>& yearLayout,
                                 qint64 yearLayoutColumns);
    // A turn the view asked for (holdLandingOneTurn) before the arriving order lands.
    void presentedAlbumsArrivalTurn();
    // That landing ran (or was dropped): what was made for it and not taken can go.
    void presentedAlbumsArrivalEnded();
    void presentedAlbumsChanged();
    void tilePresentationsChanged();
    void sharpenTokenChanged();
    // The settled width crossed the compact toolbar's threshold: the toolbar reads it again.
    void compactBrowseToolbarChanged();

private:
    // What the cached filtered list was computed from.
    struct FilterInputs {
        quint64 sourceRevision = 0;
        quint64 matchRevision = 0;
        QString query;
        QString matchedText;
        AlbumBrowseSortKey sortKey = AlbumBrowseSortKey::artistAlbum;
        friend bool operator==(const FilterInputs&, const FilterInputs&) = default;
    };
    FilterInputs currentFilterInputs() const;
    // A filtered and sorted list built from one set of inputs, with the collation keys it used.
    struct Order {
        FilterInputs inputs;
        QList<AlbumSummary> source;
        AlbumBrowseSort::CollationKeys keys;
        QList<AlbumSummary> filtered;
        std::shared_ptr<const AlbumGridYearSectionedLayout> yearLayout; // a year sort's, else none
        qint64 yearLayoutColumns = 0;
        std::optional<QSet<QString>> albumKeys; // of filtered, when a selection stood
    };
    // Collation keys of `source` (the previous ones reused for albums that kept their texts) and
    // the order of the albums the query keeps. Any thread.
    static AlbumBrowseSort::CollationKeys keysFor(const QList<AlbumSummary>& source,
                                                  const QList<AlbumSummary>& previousAlbums,
                                                  const AlbumBrowseSort::CollationKeys& previous);
    static QList<qsizetype> orderedPositions(const QList<AlbumSummary>& source, const AlbumBrowseSort::CollationKeys& keys,
                                             const FilterInputs& inputs,
                                             const std::optional<BrowseSurfaceQueryMatch>& match);
    static QSet<QString> keysOf(const QList<AlbumSummary>& albums); // any thread
    bool collationKeysStand(const FilterInputs& inputs, const QList<AlbumSummary>& source) const;
    bool ordersOnWorker(const FilterInputs& inputs) const;
    bool orderAwaited() const;
    // True when the list to show is not cached and long enough for the worker (then started).
    bool orderOnWorker();
    // The order's first turn back: the view is told what comes, and the landing is posted.
    void arriveOrder(quint64 ticket, Order order);
    void postLanding(quint64 ticket, Order order, int turn);
    void landOrder(Order order);
    // The stabiliser's update and publication of presentedAlbums (the resize gate aside).
    void publishStabilized();
    // What decides which albums the grid holds, apart from their order (the sort).
    struct MembershipInputs {
        quint64 sourceRevision = 0;
        quint64 matchRevision = 0;
        QString query;
        QString matchedText;
        bool presentedReady = false;
        bool abbreviate = false;
        friend bool operator==(const MembershipInputs&, const MembershipInputs&) = default;
    };
    std::optional<MembershipInputs> m_presentationInputs;
    quint64 sourceRevision() const;
    void trimSpareFiltered();
    void buildDeferredCaptions(AlbumGridTilePresentationCache::Deferred deferred);
    void landDeferredCaptions(quint64 ticket, const QList<AlbumGridTilePresentation>& built, qsizetype from, bool changed);

    LibraryModel& m_model;
    SettingsStore& m_settings;
    Scheduler& m_scheduler;
    Options m_options;
    QString m_searchQuery;
    quint64 m_customRevision = 0;
    quint64 m_matchRevision = 0;
    double m_viewportWidth = 0;
    double m_browseDetailContentWidth = 0;
    bool m_layoutResizePreviewOnly = false;
    double m_freezeLiveMorphMetricsUntilUptime = 0;
    BrowseArtworkLoadMode m_browseArtworkLoadMode = BrowseArtworkLoadMode::previewAndFull;
    quint64 m_browseArtworkSharpenToken = 0;

    BrowseSearchResultStabilizer<AlbumSummary> m_stabilizer;
    QList<AlbumSummary> m_presentedAlbums;
    mutable std::optional<QSet<QString>> m_presentedAlbumKeys; // none: not asked for since the list changed
    mutable QSet<QString> m_unpresentedAlbumKeys;              // the live list's, before any is presented
    std::optional<QSet<QString>> m_arrivingAlbumKeys;          // a landing order's, while it lands
    std::optional<QSet<QString>> m_replacedAlbumKeys;          // what that landing replaced
    bool m_landingOrder = false;
    bool m_presentedAlbumsReady = false;
    quint64 m_presentedSourceRevision = 0;
    AlbumBrowseSortKey m_presentedSortKey = AlbumBrowseSortKey::artistAlbum;
    AlbumGridTilePresentationCache m_tilePresentations;
    int m_captionBuildsInFlight = 0;
    std::optional<QString> m_refreshedToken;

    mutable std::optional<FilterInputs> m_filteredInputs;
    mutable QList<AlbumSummary> m_filtered;
    mutable QList<AlbumSummary> m_spareFiltered; // the list before m_filtered, kept for its buffer
    quint64 m_orderTicket = 0; // the newest order asked of the worker
    std::optional<FilterInputs> m_orderPendingFor;
    int m_orderBuildsInFlight = 0;
    bool m_landingHeld = false;
    AlbumGridMetrics m_yearLayoutMetrics;
    // The landed order's year layout, with the list it was built from.
    QList<AlbumSummary> m_yearLayoutAlbums;
    std::shared_ptr<const AlbumGridYearSectionedLayout> m_yearLayout;
    qint64 m_yearLayoutColumns = 0;
    mutable std::optional<quint64> m_collationRevision;
    mutable AlbumBrowseSort::CollationKeys m_collationKeys;
    mutable QList<AlbumSummary> m_collationAlbums; // the list m_collationKeys was built from
};

} // namespace kavro
