/*
 * Shows the listening highlights of Home as six stacked carousels, each fed by one list of the
 * library model. A carousel receives the ids of its items and calls back with an index to have a
 * tile built, and the tile reads the model's list at that moment. Each list has its own change
 * signal, which reloads the matching row alone. Theme tokens and the available width are passed on
 * to every row, and one set of actions is shared by all tiles.
 */
#include "KavroApp/Home/HomeEstablishedHighlightsView.h"

#include "KavroApp/Browse/ArtistContextMenu.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Home/HomePagedRows.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QVBoxLayout>

namespace kavro {

namespace {

// The fixed part of a row: its heading, the message for an empty row, and the height its kind of
// tile needs for the caption.
struct RowText {
    const char* title;
    const char* emptyMessage;
    double captionHeight;
};

// Indexed by the Row value, so the order here must be the order of that enum. A further row needs
// its entry at the same index, a case in both switches and a connection to its change signal.
constexpr RowText kRowTexts[] = {
    {"Most Viewed Albums", "Play albums to see your most listened here.", HomeAlbumTile::kCaptionHeight},
    {"Favourite Albums", "Heart albums from the grid or artwork hover control to see them here.", HomeAlbumTile::kCaptionHeight},
    {"Favourite Tracks", "Heart tracks anywhere in the library to see favourites here.", HomeTrackCarouselCell::kCaptionHeight},
    {"Top Rated", "Rate tracks from a track menu or the star column to see them here.", HomeTrackCarouselCell::kCaptionHeight},
    {"Recently Played", "Tracks you listen to will appear here.", HomeTrackCarouselCell::kCaptionHeight},
    {"Preferred Artists", "Your top artists appear here as you listen.", HomeArtistTile::kCaptionHeight},
};

// The ids keep the list's order, which matters because tiles are later looked up by index in that
// same list.
QStringList idsOf(const QList<AlbumSummary>& albums)
{
    QStringList ids;
    for (const AlbumSummary& album : albums)
        ids.append(album.albumKey);
    return ids;
}

QStringList idsOf(const QList<Track>& tracks)
{
    QStringList ids;
    for (const Track& track : tracks)
        ids.append(QString::number(track.id));
    // Track ids are numbers, turned into text so that all rows hand the carousel the same type.
    return ids;
}

QStringList idsOf(const QList<ArtistSummary>& artists)
{
    QStringList ids;
    for (const ArtistSummary& artist : artists)
        ids.append(artist.id());
    return ids;
}

} // namespace

HomeEstablishedHighlightsView::HomeEstablishedHighlightsView(BrowseEnvironment& environment, QWidget* parent)
    : HomeEstablishedHighlightsView(environment, MotionPreference::system(), parent)
{
}

HomeEstablishedHighlightsView::HomeEstablishedHighlightsView(BrowseEnvironment& environment, MotionPreference& motion,
                                                             QWidget* parent)
    : QWidget(parent)
    , m_environment(environment)
{
    // Set before the rows are built, because tiles are given m_actions when they are created.
    m_actions.showArtistMenu = defaultArtistMenu();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(kRowSpacing));
    LibraryModel& model = environment.model();
    for (int row = 0; row < rowCount; ++row) {
        HomeRankedCarousel::Inputs inputs;
        inputs.title = QString::fromUtf8(kRowTexts[row].title);
        inputs.emptyMessage = QString::fromUtf8(kRowTexts[row].emptyMessage);
        inputs.minTileSize = kMinTileSize;
        inputs.maxTileSize = kMaxTileSize;
        inputs.captionHeight = kRowTexts[row].captionHeight;
        inputs.pagerButtonWidth = kPagerButtonWidth;
        // Each tile reads the row's list when it is built, so a play uses the list on show.
        auto tile = [this, row](int index, double tileSize, QWidget* parent) -> QWidget* {
            LibraryModel& model = m_environment.model();
            switch (Row(row)) {
            case mostViewedAlbums:
            case favouriteAlbums: {
                const QList<AlbumSummary>& albums = row == mostViewedAlbums ? model.homeAlbums() : model.homeFavouriteAlbums();
                // Read for each album tile as it is built; an absent setting means the label is
                // not abbreviated.
                const bool abbreviate = SettingsStore::standard()
                                            .boolValue(QStringLiteral("browseVariousArtistsAbbreviateArtistLabel"))
                                            .value_or(false);
                // value() gives a default-built album for an index past the end, so an index that
                // no longer fits the list does not read out of bounds.
                return new HomeAlbumTile(m_environment, albums.value(index), tileSize, abbreviate, m_actions, parent);
            }
            case favouriteTracks:
            case topRated:
            case recentlyPlayed: {
                const QList<Track>& tracks = row == favouriteTracks ? model.homeFavouriteTracks()
                    : row == topRated                              ? model.homeRatedTracks()
                                                                   : model.homeRecentlyPlayedTracks();
                // The tile gets the row's entire list beside its own track, so the list must be
                // the one the index was taken from.
                return new HomeTrackCarouselCell(m_environment, tracks.value(index), tileSize, tracks, m_actions, parent);
            }
            case preferredArtists:
                return new HomeArtistTile(m_environment, model.homeArtists().value(index), tileSize, m_actions, parent);
            // rowCount is the number of rows and not a row; naming it keeps the switch complete
            // over the enum, and the function then returns null.
            case rowCount:
                break;
            }
            return nullptr;
        };
        // Stored in m_rows before reloadRow() runs, which reaches the carousel through that array.
        m_rows[row] = new HomeRankedCarousel(inputs, tile, motion, this);
        m_rows[row]->setTokens(environment.theme().tokens());
        layout->addWidget(m_rows[row]);
        // Fills the row with what the model already holds; the signals connected below report
        // later changes alone.
        reloadRow(Row(row));
    }
    // Takes up the spare height, so the rows stay packed at the top.
    layout->addStretch(1);
    connect(&model, &LibraryModel::homeAlbumsChanged, this, [this] { reloadRow(mostViewedAlbums); });
    connect(&model, &LibraryModel::homeFavouriteAlbumsChanged, this, [this] { reloadRow(favouriteAlbums); });
    connect(&model, &LibraryModel::homeFavouriteTracksChanged, this, [this] { reloadRow(favouriteTracks); });
    connect(&model, &LibraryModel::homeRatedTracksChanged, this, [this] { reloadRow(topRated); });
    connect(&model, &LibraryModel::homeRecentlyPlayedTracksChanged, this, [this] { reloadRow(recentlyPlayed); });
    connect(&model, &LibraryModel::homeArtistsChanged, this, [this] { reloadRow(preferredArtists); });
    connect(&environment.theme(), &ThemeController::tokensChanged, this, [this](const ThemeTokens& tokens) {
        for (HomeRankedCarousel* row : m_rows)
            row->setTokens(tokens);
    });
}

HomeEstablishedHighlightsView::ArtistMenu HomeEstablishedHighlightsView::defaultArtistMenu()
{
    // The closure holds the view's pointer and uses the view as the menu's parent, so it must not
    // be called after the view is gone. The model and engine are fetched when the menu opens.
    return [this](const ArtistSummary& artist, const QPoint& globalPosition) {
        ArtistContextMenu::Inputs inputs;
        inputs.artistName = artist.artist;
        inputs.browseArtistId = artist.browseArtistId;
        inputs.trackCount = int(artist.trackCount);
        ArtistContextMenu::popup(m_environment.model(), &m_environment.engine(), inputs, this, globalPosition);
    };
}

void HomeEstablishedHighlightsView::setHomeContentWidth(double width)
{
    for (HomeRankedCarousel* row : m_rows)
        row->setAvailableWidth(width);
}

void HomeEstablishedHighlightsView::setActions(HomeHighlightActions actions)
{
    // Replaced before the reload, so a tile built during it receives the new actions.
    m_actions = std::move(actions);
    // A caller may leave the artist menu empty; the built-in one then takes its place, and a menu
    // the caller did supply is kept.
    if (!m_actions.showArtistMenu)
        m_actions.showArtistMenu = defaultArtistMenu();
    for (int row = 0; row < rowCount; ++row)
        reloadRow(Row(row));
}

void HomeEstablishedHighlightsView::reloadRow(Row row)
{
    // The carousel is handed ids alone, while the tile callback reads the items from the model.
    // Both switches must therefore name the same list for a row, or a tile would show a different
    // item from the one its id stands for.
    const LibraryModel& model = m_environment.model();
    switch (row) {
    case mostViewedAlbums:
        m_rows[row]->setItemIds(idsOf(model.homeAlbums()));
        break;
    case favouriteAlbums:
        m_rows[row]->setItemIds(idsOf(model.homeFavouriteAlbums()));
        break;
    case favouriteTracks:
        m_rows[row]->setItemIds(idsOf(model.homeFavouriteTracks()));
        break;
    case topRated:
        m_rows[row]->setItemIds(idsOf(model.homeRatedTracks()));
        break;
    case recentlyPlayed:
        m_rows[row]->setItemIds(idsOf(model.homeRecentlyPlayedTracks()));
        break;
    case preferredArtists:
        m_rows[row]->setItemIds(idsOf(model.homeArtists()));
        break;
    case rowCount:
        break;
    }
}

} // namespace kavro
