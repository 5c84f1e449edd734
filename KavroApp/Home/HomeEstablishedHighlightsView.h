// The six paged highlight rows Home shows once the library has listening history: most viewed
// albums, favourite albums, favourite tracks, top rated, recently played and preferred artists, in
// that order, 32 points apart. It shows the model's six Home lists as they are (it loads, sorts and
// filters nothing); a row whose list is empty shows its title and empty message. The owner publishes
// the Home content width with setHomeContentWidth (720 until then). Main thread.
#pragma once

#include <array>
#include <QWidget>

#include "KavroApp/Home/HomeHighlightTiles.h"

namespace kavro {

class BrowseEnvironment;
class HomeRankedCarousel;
class MotionPreference;

class HomeEstablishedHighlightsView final : public QWidget {
    Q_OBJECT
public:
    enum Row { mostViewedAlbums, favouriteAlbums, favouriteTracks, topRated, recentlyPlayed, preferredArtists, rowCount };
    static constexpr double kRowSpacing = 32;
    static constexpr double kMinTileSize = 120;
    static constexpr double kMaxTileSize = 188;
    static constexpr double kPagerButtonWidth = 64;

    explicit HomeEstablishedHighlightsView(BrowseEnvironment& environment, QWidget* parent = nullptr);
    HomeEstablishedHighlightsView(BrowseEnvironment& environment, MotionPreference& motion, QWidget* parent = nullptr);

    void setHomeContentWidth(double width);
    // Where album and artist pages and album menus open; nothing happens until they are set. The
    // artist menu is the shared artist menu unless one is given.
    void setActions(HomeHighlightActions actions);

    HomeRankedCarousel& row(Row row) const { return *m_rows[row]; }

private:
    using ArtistMenu = std::function<void(const ArtistSummary&, const QPoint&)>;
    ArtistMenu defaultArtistMenu();
    void reloadRow(Row row);

    BrowseEnvironment& m_environment;
    HomeHighlightActions m_actions;
    std::array<HomeRankedCarousel*, rowCount> m_rows{}; // children
};

} // namespace kavro
