// A titled strip of round artist tiles paged sideways (a library source's artists): the host's list
// in the sort key's order (nothing dropped: the count is the input's), one page at a time, each tile
// the artist's avatar above the name. Whatever may change the page on screen (a new list, a width
// step, a page move, appearing) asks the model for the covers of that page's artists only. Any
// change in the list or the sort key rebuilds the order and returns to the first page. Main thread.
#pragma once

#include <functional>
#include <QAbstractButton>
#include <QFont>
#include <QList>

#include "KavroApp/AlbumGrid/PagedGridSection.h"
#include "KavroApp/Browse/ArtistBrowseSortKey.h"
#include "LibraryCore/Browse/ArtistSummary.h"

namespace kavro {

class ArtistBrowseAvatar;
class BrowseEnvironment;
class MotionPreference;

// One artist of the strip: the avatar centred in a tile-size square, the name on one line under it.
// A click calls the tap action; a right click opens the artist's menu.
class PagedArtistTile final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double kMinimumAvatar = 72;
    static constexpr double kAvatarInset = 20;
    static constexpr double kNameSpacing = 8;

    PagedArtistTile(BrowseEnvironment& environment, const ArtistSummary& artist, QWidget* parent = nullptr);

    // max(72, tile − 20).
    static double avatarDiameter(double tileSize);
    void setTileSize(double tileSize, double height);
    void setTokens(const ThemeTokens& tokens);
    const ArtistSummary& artist() const noexcept { return m_artist; }
    ArtistBrowseAvatar& avatar() const noexcept { return *m_avatar; }
    QRectF nameRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    BrowseEnvironment& m_environment;
    ArtistSummary m_artist;
    ArtistBrowseAvatar* m_avatar; // child
    double m_tileSize = 0;
    ThemeTokens m_tokens;
    // The name as last drawn, with the width and font it was elided for.
    QString m_elidedName;
    double m_elidedWidth = -1;
    QFont m_elidedFont;
};

class PagedArtistGridSection final : public PagedGridSection {
    Q_OBJECT
public:
    static constexpr int kCoverRequestLimit = 40;
    using ArtistAction = std::function<void(const ArtistSummary&)>;

    explicit PagedArtistGridSection(BrowseEnvironment& environment, QWidget* parent = nullptr,
                                    MotionPreference* motion = nullptr);
    ~PagedArtistGridSection() override;

    // ---- Inputs (title, count, sizes, width and accessory: PagedGridSection) ----
    void setArtists(const QList<ArtistSummary>& artists);
    void setSortKey(ArtistBrowseSortKey key);
    void setOnTap(ArtistAction action) { m_onTap = std::move(action); }

    const QList<ArtistSummary>& artists() const noexcept { return m_artists; }
    ArtistBrowseSortKey sortKey() const noexcept { return m_sortKey; }

    // ---- What it shows ----
    const QList<ArtistSummary>& displayArtists() const noexcept { return m_displayArtists; }
    int displayCount() const override { return int(m_displayArtists.size()); }
    QList<ArtistSummary> pageItems() const;
    // The tiles of the page on show, in order.
    const QList<PagedArtistTile*>& tiles() const noexcept { return m_tiles; }

protected:
    void layoutPageTiles() override;
    void visiblePageChanged() override;

private:
    void rebuildDisplayArtists();

    BrowseEnvironment& m_environment;
    QList<ArtistSummary> m_artists;
    ArtistBrowseSortKey m_sortKey = ArtistBrowseSortKey::nameAscending;
    // The input and key the ordered list was built from, compared whole (see the album strip).
    std::optional<std::pair<QList<ArtistSummary>, ArtistBrowseSortKey>> m_orderedFrom;
    QList<ArtistSummary> m_displayArtists;
    QList<PagedArtistTile*> m_tiles; // children of the strip
    ArtistAction m_onTap;
};

} // namespace kavro
