// A titled strip of album tiles paged sideways (the album page's "More by", the artist page's
// sections): the host's list, de-duplicated and put in the sort key's order, shown one page at a
// time as album grid tiles with their play control and now-playing bars. Any change in the list
// (any album, not only its ends) or in the sort key rebuilds the order and returns to the first
// page; a width step keeps the page where it still exists. A long list is ordered on a worker: the
// earlier order stays on show until the new one lands. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <QList>

#include "KavroApp/AlbumGrid/AlbumBrowseSortKey.h"
#include "KavroApp/AlbumGrid/PagedGridSection.h"
#include "LibraryCore/Browse/AlbumSummary.h"

namespace kavro {

class AlbumGridCell;
class BrowseEnvironment;
class MotionPreference;
class PagedAlbumTileStrip;
class Scheduler;
class SettingsStore;

class PagedAlbumGridSection final : public PagedGridSection {
    Q_OBJECT
public:
    struct Services {
        // Model, engine and artwork; null: placeholder covers, no play control, no now-playing marks.
        BrowseEnvironment* environment = nullptr;
        Scheduler* scheduler = nullptr;    // null: the main scheduler
        SettingsStore* settings = nullptr; // null: the standard store
        MotionPreference* motion = nullptr; // null: the desktop's preference
    };
    using AlbumAction = std::function<void(const AlbumSummary&)>;
    // Longer lists are de-duplicated and sorted off the main thread (600 take about 2 ms in place).
    static constexpr qsizetype orderedInPlace = 600;

    explicit PagedAlbumGridSection(Services services, QWidget* parent = nullptr);
    ~PagedAlbumGridSection() override;

    // ---- Inputs (title, count, sizes, width and accessory: PagedGridSection) ----
    void setAlbums(const QList<AlbumSummary>& albums);
    void setSortKey(AlbumBrowseSortKey key);
    void setSubtitle(const std::optional<QString>& subtitle) { PagedGridSection::setSubtitle(subtitle); }
    void setOnArtworkTap(AlbumAction action) { m_onArtworkTap = std::move(action); }
    void setOnTitleTap(AlbumAction action) { m_onTitleTap = std::move(action); }

    const QList<AlbumSummary>& albums() const noexcept { return m_albums; }
    AlbumBrowseSortKey sortKey() const noexcept { return m_sortKey; }
    const std::optional<QString>& subtitle() const noexcept { return subtitleText(); }

    // ---- What it shows ----
    const QList<AlbumSummary>& displayAlbums() const noexcept { return m_displayAlbums; }
    // The order on show when it is the one of these albums under this key (landed, not on its
    // way): what a caller would otherwise de-duplicate and sort again.
    std::optional<QList<AlbumSummary>> shownOrderOf(const QList<AlbumSummary>& albums, AlbumBrowseSortKey key) const;
    int displayCount() const override { return int(m_displayAlbums.size()); }
    // Orders still being built on the worker, landed or dropped as stale not yet.
    int orderBuildsInFlight() const noexcept { return m_orderBuildsInFlight; }
    QList<AlbumSummary> pageItems() const;
    // The tiles of the page on show, in order, and where each sits in the section.
    int tileCount() const;
    AlbumGridCell& tile(int index) const;
    QRect tileRect(int index) const;

protected:
    void layoutPageTiles() override;
    bool orderPending() const override { return m_orderPending; }

private:
    void rebuildDisplayAlbums();
    void syncNowPlaying();

    Services m_services;
    PagedAlbumTileStrip* m_tiles; // child (the strip)
    QList<AlbumSummary> m_albums;
    AlbumBrowseSortKey m_sortKey = AlbumBrowseSortKey::artistAlbum;
    // The input and key the ordered list was built from: compared whole, so an album replaced in
    // the middle of an equally long list is seen.
    std::optional<std::pair<QList<AlbumSummary>, AlbumBrowseSortKey>> m_orderedFrom;
    QList<AlbumSummary> m_displayAlbums;
    // The newest order asked for; a worker's order for an older one is dropped.
    quint64 m_orderTicket = 0;
    bool m_orderPending = false;
    int m_orderBuildsInFlight = 0;
    AlbumAction m_onArtworkTap;
    AlbumAction m_onTitleTap;
};

} // namespace kavro
