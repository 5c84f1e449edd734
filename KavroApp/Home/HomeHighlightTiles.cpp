/*
 * Builds and paints three Home tiles, in which a child widget fills the artwork or avatar area at
 * the top while the tile paints the caption beneath it and handles the clicks there. The
 * constructors keep their own track or summary and the action callbacks, so a tile goes on showing
 * what it was built with. Theme changes, and favourites for the track cell, arrive as signals that
 * lead to a repaint. Caption lines are stacked while painting, each placed from the rectangle
 * returned for the line above. For tracks and albums the clickable title area and the painted
 * title share one starting position, so the two stay together.
 */
#include "KavroApp/Home/HomeHighlightTiles.h"

#include "KavroApp/Artists/ArtistBrowseAvatar.h"

#include "KavroApp/Model/TrackListHelpers.h"

#include "KavroApp/Artwork/AlbumArtworkThumb.h"
#include "KavroApp/Artwork/AlbumArtworkWithPlayOverlay.h"
#include "KavroApp/Artwork/ArtworkHoverPlayOverlay.h"
#include "KavroApp/Browse/AlbumContextMenu.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/ContextPlaybackActions.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/VariousArtistsAlbumFormatting.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroApp/TrackList/TrackContextMenu.h"
#include "KavroApp/Model/TrackListHelpers.h"
#include "KavroApp/TrackList/TrackListMenuItem.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Support/Scheduler.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace kavro {

namespace {

using LineStyle = TruncatingLineText::Style;

// One caption line cut at the tile's width, left-aligned; returns the line's rect.
QRectF drawLine(QPainter& painter, TruncatingLineText& line, const QString& text, LineStyle style, const ThemeTokens& tokens,
                double top, double width)
{
    // Configuring comes first because both the painting and the size returned below depend on it.
    // The caller stacks the next line on that returned rectangle.
    line.configure(text, width, style, Qt::AlignLeft);
    line.paint(painter, QPointF(0, top), tokens);
    return QRectF(QPointF(0, top), line.size());
}

// Spans the whole tile width rather than the text's own, so a click to the right of a short title
// still counts. A tile of 160 puts the top at 166, which is 160 plus the gap of 6.
QRectF firstLineRect(double tileSize, LineStyle style)
{
    return QRectF(0, tileSize + HomeTileCaption::kArtworkToCaption, tileSize, TruncatingLineText::height(style));
}

// popup returns at once, so the menu has to outlive this call and deletes itself when it closes. A
// null from the builder means no menu is shown.
void runMenu(const QList<TrackListMenuItem>& items, QWidget* parent, const QPoint& at)
{
    if (QMenu* menu = buildTrackListMenu(items, parent)) {
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    }
}

} // namespace

// ---- HomeTrackCarouselCell ----

HomeTrackCarouselCell::HomeTrackCarouselCell(BrowseEnvironment& environment, Track track, double tileSize,
                                             QList<Track> queue, HomeHighlightActions actions, QWidget* parent)
    : QWidget(parent)
    , m_environment(environment)
    , m_track(std::move(track))
    , m_tileSize(tileSize)
    , m_queue(std::move(queue))
    , m_actions(std::move(actions))
{
    // Rounded up so that a fractional size never cuts off the last pixel: 150.4 gives a width of
    // 151 and, with 56 for the caption, a height of 207.
    setFixedSize(int(std::ceil(tileSize)), int(std::ceil(tileSize + kCaptionHeight)));
    // The two-argument arg fills both places in one pass, so a title that happens to contain %2
    // stays as it is. Without an artist the title stands alone, with no trailing comma.
    setAccessibleName(m_track.artist.isEmpty() ? m_track.title : QStringLiteral("%1, %2").arg(m_track.title, m_track.artist));
    TrackArtworkThumb::Inputs thumb;
    thumb.track = m_track;
    thumb.cornerRadius = 6;
    thumb.displayTier = AlbumArtworkDisplayTier::browsePreviewFirst;
    thumb.displaySize = tileSize;
    ArtworkHoverPlayOverlay::Options options;
    options.playButtonDiameter = playButtonDiameter(tileSize);
    options.playButtonAlignment = Qt::AlignLeft | Qt::AlignBottom;
    options.showsCornerScrim = true;
    options.animatesPlayOverlay = true;
    // The overlay takes over the thumb through the unique_ptr and is itself a child of the cell,
    // so m_artwork needs no delete. Its play callback runs the same play() as a click on the
    // title.
    m_artwork = new TrackArtworkWithPlayOverlay(
        std::make_unique<TrackArtworkThumb>(environment.artworkLoader(), environment.chromeArtwork(), thumb),
        Scheduler::main(), options, [this] { play(); }, true, this);
    m_artwork->setGeometry(0, 0, int(std::round(tileSize)), int(std::round(tileSize)));
    m_artwork->setTokens(environment.theme().tokens());
    // The album is looked up through the model when the tap happens, not when the cell is built,
    // so the key reflects the model at that moment.
    m_artwork->setOnArtworkTap([this] {
        if (m_actions.openAlbumDetail)
            m_actions.openAlbumDetail(ArtworkKey::from(m_environment.model().browseAlignedArtworkAlbum(m_track)));
    });
    // The artwork keeps tokens it was handed and must be given new ones, while the caption reads
    // the theme on each paint and needs just the update. Passing this as context ends the
    // connection with the cell.
    connect(&environment.theme(), &ThemeController::tokensChanged, this, [this](const ThemeTokens& tokens) {
        m_artwork->setTokens(tokens);
        update();
    });
    // The badge follows the favourites.
    connect(&environment.model(), &LibraryModel::favouriteTrackIdsChanged, this, qOverload<>(&QWidget::update));
}

// The factor has effect between tiles of about 145.5 and 200. A tile of 100 gives 22 and is raised
// to 32, 160 gives 35.2, and 220 gives 48.4 and is lowered to 44.
double HomeTrackCarouselCell::playButtonDiameter(double tileSize)
{
    return std::min(std::max(tileSize * 0.22, 32.0), 44.0);
}

// A rating of 0 counts as unrated, so a favourite rated 0 still gets its heart. Returning stars
// guarantees that the rating is set and at least 1, and paintEvent relies on that when it
// dereferences it.
HomeTrackCarouselCell::Badge HomeTrackCarouselCell::badge(const Track& track, const QSet<qint64>& favouriteTrackIds)
{
    if (track.rating && *track.rating >= 1)
        return Badge::stars;
    return favouriteTrackIds.contains(track.id) ? Badge::heart : Badge::none;
}

void HomeTrackCarouselCell::play()
{
    ContextPlaybackActions::play(m_track, TrackPlaybackContext{m_queue, std::nullopt, std::nullopt}, m_environment.engine());
}

QRectF HomeTrackCarouselCell::titleRect() const
{
    return firstLineRect(m_tileSize, LineStyle::albumTitle);
}

void HomeTrackCarouselCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemeTokens& tokens = m_environment.theme().tokens();
    const QRectF title = drawLine(painter, m_titleLine, m_track.title, LineStyle::albumTitle, tokens, titleRect().top(), m_tileSize);
    const QRectF artist = drawLine(painter, m_artistLine, m_track.artist, LineStyle::artist, tokens,
                                   title.bottom() + HomeTileCaption::kLineSpacing, m_tileSize);
    const double badgeTop = artist.bottom() + HomeTileCaption::kLineSpacing;
    const double glyph = 10;
    // Centres the star in the badge band: with a glyph of 10 in a height of 14, it starts 2 below
    // the band's top.
    const double glyphTop = badgeTop + (HomeTileCaption::kBadgeHeight - glyph) / 2;
    switch (badge(m_track, m_environment.model().favouriteTrackIds())) {
    case Badge::stars: {
        const QIcon star = ThemeAssets::symbolIcon(QStringLiteral("star.fill"), tokens.accent);
        // A rating above 5 still draws five stars. Each star begins 12 after the one before, so
        // the third sits at x 24.
        for (int i = 0; i < std::min(*m_track.rating, 5); ++i)
            star.paint(&painter, QRectF(i * (glyph + 2), glyphTop, glyph, glyph).toRect());
        break;
    }
    case Badge::heart:
        // The heart is 12 wide against 10 for a star, and starting 1 higher keeps both on the same
        // centre line.
        ThemeAssets::symbolIcon(QStringLiteral("heart.fill"), tokens.accent)
            .paint(&painter, QRectF(0, glyphTop - 1, glyph + 2, glyph + 2).toRect());
        break;
    case Badge::none:
        break;
    }
}

void HomeTrackCarouselCell::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that took the press, even after a drag. Testing the
    // release position means that a press on the title let go elsewhere plays nothing.
    if (event->button() == Qt::LeftButton && titleRect().contains(event->position()))
        play();
    QWidget::mouseReleaseEvent(event);
}

void HomeTrackCarouselCell::contextMenuEvent(QContextMenuEvent* event)
{
    TrackContextMenu::Inputs inputs;
    inputs.track = m_track;
    // The same queue that play() uses, so the menu works with the row's list and not just this
    // track.
    inputs.context = TrackPlaybackContext{m_queue, std::nullopt, std::nullopt};
    inputs.showRatingControls = true;
    runMenu(TrackContextMenu::items(m_environment.model(), &m_environment.engine(), inputs), this, event->globalPos());
}

// ---- HomeAlbumTile ----

HomeAlbumTile::HomeAlbumTile(BrowseEnvironment& environment, AlbumSummary album, double tileSize,
                             bool abbreviateVariousArtists, HomeHighlightActions actions, QWidget* parent)
    : QWidget(parent)
    , m_environment(environment)
    , m_album(std::move(album))
    , m_tileSize(tileSize)
    , m_abbreviate(abbreviateVariousArtists)
    , m_actions(std::move(actions))
{
    setFixedSize(int(std::ceil(tileSize)), int(std::ceil(tileSize + kCaptionHeight)));
    // Uses artistLine(), so the spoken name matches the painted one, abbreviation included. That
    // call reads m_album and m_abbreviate, which the initialiser list has already set.
    setAccessibleName(artistLine().isEmpty() ? m_album.album : QStringLiteral("%1, %2").arg(m_album.album, artistLine()));
    AlbumArtworkWithPlayOverlay::Inputs inputs;
    inputs.album = m_album;
    inputs.cornerRadius = 6;
    inputs.displayTier = AlbumArtworkDisplayTier::fullOnly;
    inputs.displaySize = 0;
    inputs.playButtonAlignment = Qt::AlignLeft | Qt::AlignBottom;
    inputs.playButtonDiameter = kPlayButtonDiameter;
    inputs.showsCornerScrim = true;
    inputs.prefetchOnHover = true;
    // Passes the same key as activate(), so the cover and the title open the same album. The test
    // matters because calling an empty std::function throws.
    inputs.onArtworkTap = [this] {
        if (m_actions.openAlbumDetail)
            m_actions.openAlbumDetail(ArtworkKey::from(m_album));
    };
    m_artwork = new AlbumArtworkWithPlayOverlay(environment.artworkLoader(), environment.chromeArtwork(), environment.model(),
                                                AlbumArtworkWithPlayOverlay::enginePlayer(environment.engine()),
                                                Scheduler::main(), inputs, this);
    m_artwork->setGeometry(0, 0, int(std::round(tileSize)), int(std::round(tileSize)));
    m_artwork->setTokens(environment.theme().tokens());
    // Same split as in the track cell: the child is handed the new tokens, and the caption picks
    // them up when it repaints.
    connect(&environment.theme(), &ThemeController::tokensChanged, this, [this](const ThemeTokens& tokens) {
        m_artwork->setTokens(tokens);
        update();
    });
}

// Works in two steps: the enriched line is chosen from the artist, compiled-by and album-artist
// values, and its displayed form then depends on m_abbreviate. Nothing is cached, so each paint
// computes it again.
QString HomeAlbumTile::artistLine() const
{
    const QString line = VariousArtistsAlbumFormatting::enrichedBrowseArtistLine(
        m_album.artist, m_album.representativeCompiledBy, m_album.representativeAlbumArtist);
    return VariousArtistsAlbumFormatting::displayedArtistLine(line, m_abbreviate);
}

// A count below 1 gives no line instead of a zero. The tile's height was fixed in the constructor,
// so the band is simply left blank and neighbouring tiles stay aligned.
std::optional<QString> HomeAlbumTile::playCountLine() const
{
    if (m_album.playCount < 1)
        return std::nullopt;
    return TrackListHelpers::playCountText(m_album.playCount);
}

QRectF HomeAlbumTile::titleRect() const
{
    return firstLineRect(m_tileSize, LineStyle::albumTitle);
}

void HomeAlbumTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ThemeTokens& tokens = m_environment.theme().tokens();
    const QRectF title = drawLine(painter, m_titleLine, m_album.album, LineStyle::albumTitle, tokens, titleRect().top(), m_tileSize);
    const QRectF artist = drawLine(painter, m_artistLine, artistLine(), LineStyle::artist, tokens,
                                   title.bottom() + HomeTileCaption::kLineSpacing, m_tileSize);
    if (const std::optional<QString> plays = playCountLine()) {
        QFont font = ThemeStyles::font(TextStyle::Caption);
        painter.setFont(font);
        painter.setPen(tokens.muted);
        // Takes the same band under the artist line as the track cell's badge, through the shared
        // caption constants.
        painter.drawText(QRectF(0, artist.bottom() + HomeTileCaption::kLineSpacing, m_tileSize, HomeTileCaption::kBadgeHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, *plays);
    }
}

void HomeAlbumTile::mouseReleaseEvent(QMouseEvent* event)
{
    // Limited to the title band, judged where the button is let go; the artist line and play count
    // do not open the album.
    if (event->button() == Qt::LeftButton && titleRect().contains(event->position()))
        activate();
    QWidget::mouseReleaseEvent(event);
}

void HomeAlbumTile::activate()
{
    if (m_actions.openAlbumDetail)
        m_actions.openAlbumDetail(ArtworkKey::from(m_album));
}

void HomeAlbumTile::contextMenuEvent(QContextMenuEvent* event)
{
    // No tracks held: the menu resolves the album's when an item needs them.
    AlbumContextMenu::popup(m_environment.model(), &m_environment.engine(), {m_album, {}}, this, event->globalPos());
}

// ---- HomeArtistTile ----

HomeArtistTile::HomeArtistTile(BrowseEnvironment& environment, ArtistSummary artist, double tileSize,
                               HomeHighlightActions actions, QWidget* parent)
    : QWidget(parent)
    , m_environment(environment)
    , m_artist(std::move(artist))
    , m_tileSize(tileSize)
    , m_actions(std::move(actions))
{
    setFixedSize(int(std::ceil(tileSize)), int(std::ceil(tileSize + kCaptionHeight)));
    // The whole tile is one click target, so the hand cursor covers all of it.
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_artist.artist);
    ArtistBrowseAvatar::Inputs inputs;
    inputs.artistName = m_artist.artist;
    inputs.browseArtistId = m_artist.browseArtistId;
    inputs.size = avatarSize(tileSize);
    inputs.layout = ArtistAvatarLayout::homeCarousel;
    inputs.acceptsImageDrop = true;
    // Clicks and the menu pass through the avatar to the tile; drops stay with the avatar.
    m_avatar = new ArtistBrowseAvatar(environment, inputs, this);
    m_avatar->move(avatarRect().topLeft().toPoint());
    connect(&environment.theme(), &ThemeController::tokensChanged, this, qOverload<>(&QWidget::update));
}

HomeArtistTile::~HomeArtistTile() = default;

// A tile of 160 gives an avatar of 132. From 100 downwards the floor of 72 takes over, so a tile
// of 90 gets 72 instead of 62.
double HomeArtistTile::avatarSize(double tileSize)
{
    return std::max(tileSize - 28, 72.0);
}

// Centred in the square above the caption with the same margin on each side: a tile of 160 holds
// an avatar of 132 at offset 14.
QRectF HomeArtistTile::avatarRect() const
{
    const double size = avatarSize(m_tileSize);
    return QRectF((m_tileSize - size) / 2, (m_tileSize - size) / 2, size, size);
}

void HomeArtistTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemeTokens& tokens = m_environment.theme().tokens();
    const QFont name = ThemeStyles::font(TextStyle::Headline);
    painter.setFont(name);
    painter.setPen(tokens.foreground);
    // The name hangs from the tile's square, not from the avatar's lower edge: at 160 it starts at
    // 168. The line height follows the headline font.
    const QRectF line(0, m_tileSize + kAvatarToName, m_tileSize, QFontMetricsF(name).height());
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, QFontMetricsF(name).elidedText(m_artist.artist, Qt::ElideRight, m_tileSize));
}

void HomeArtistTile::mouseReleaseEvent(QMouseEvent* event)
{
    // Any point of the tile counts, avatar included, but a press dragged outside before release
    // opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
    QWidget::mouseReleaseEvent(event);
}

void HomeArtistTile::activate()
{
    if (m_actions.openArtistDetail)
        m_actions.openArtistDetail(m_artist.artist, m_artist.browseArtistId);
}

void HomeArtistTile::contextMenuEvent(QContextMenuEvent* event)
{
    // The position is global because the receiver places the menu and does not share this tile's
    // coordinates.
    if (m_actions.showArtistMenu)
        m_actions.showArtistMenu(m_artist, event->globalPos());
}

} // namespace kavro
