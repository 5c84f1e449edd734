/*
 * Orders the host's artists, cuts out one page and shows it as buttons that paint their own name
 * under a child avatar. A new list or sort key goes through rebuildDisplayArtists, which fills the
 * ordered list before telling the base class; the overrides for layout and cover loading then read
 * the page back through pageItems. Tiles are kept while the page holds the same artists, so a new
 * size only resizes and moves them.
 */
#include "KavroApp/Artists/PagedArtistGridSection.h"
#include "KavroApp/Chrome/DisabledLook.h"

#include "KavroApp/Artists/ArtistBrowseAvatar.h"
#include "KavroApp/Browse/ArtistContextMenu.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeStyles.h"

#include <algorithm>
#include <cmath>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QFontMetricsF>
#include <QPainter>

namespace kavro {

// ---- PagedArtistTile ----

PagedArtistTile::PagedArtistTile(BrowseEnvironment& environment, const ArtistSummary& artist, QWidget* parent)
    : QAbstractButton(parent)
    , m_environment(environment)
    , m_artist(artist)
{
    setObjectName(QStringLiteral("PagedArtistTile"));
    setAccessibleName(artist.artist);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus); // Tab reaches it; Space or Return opens the artist
    // The avatar starts at the smallest diameter; setTileSize must run before the tile has a real
    // size, as m_tileSize is 0 until then.
    ArtistBrowseAvatar::Inputs inputs;
    inputs.artistName = artist.artist;
    inputs.browseArtistId = artist.browseArtistId;
    inputs.size = kMinimumAvatar;
    inputs.layout = ArtistAvatarLayout::standard;
    inputs.showsStrokeBorder = false;
    inputs.acceptsImageDrop = true;
    m_avatar = new ArtistBrowseAvatar(environment, inputs, this);
}

void PagedArtistTile::keyPressEvent(QKeyEvent* event)
{
    // Enter on the number pad carries KeypadModifier, so that bit is masked off; Return with Ctrl,
    // Shift or Alt goes on to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

double PagedArtistTile::avatarDiameter(double tileSize)
{
    // A tile of 160 gets an avatar of 140, while a tile of 80 gets 72 instead of 60.
    return std::max(kMinimumAvatar, tileSize - kAvatarInset);
}

void PagedArtistTile::setTileSize(double tileSize, double height)
{
    m_tileSize = tileSize;
    // Rounded up so that a fractional size keeps its last partial pixel: 150.4 becomes 151.
    resize(int(std::ceil(tileSize)), int(std::ceil(height)));
    const double diameter = avatarDiameter(tileSize);
    m_avatar->setAvatarSize(diameter);
    // The same offset on both axes centres the avatar in the square above the name: 10 for a tile
    // of 160, 4 for a tile of 80.
    m_avatar->move(int(std::lround((tileSize - diameter) / 2)), int(std::lround((tileSize - diameter) / 2)));
    update();
}

void PagedArtistTile::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

QRectF PagedArtistTile::nameRect() const
{
    // Measured from the bottom of the square, not of the avatar: at a tile size of 160 the name
    // starts at 168, which is 18 below an avatar ending at 150.
    const QFontMetricsF metrics(ThemeStyles::font(TextStyle::Headline));
    return QRectF(0, m_tileSize + kNameSpacing, m_tileSize, std::ceil(metrics.height()));
}

void PagedArtistTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // This fades only the name, since the avatar is a child widget and paints itself.
    painter.setOpacity(enabledOpacity(*this));
    const QFont font = ThemeStyles::font(TextStyle::Headline);
    painter.setFont(font);
    painter.setPen(m_tokens.foreground);
    const QRectF line = nameRect();
    // Eliding shapes the whole name; a page of tiles repaints together, so each keeps its line.
    if (m_elidedWidth != line.width() || m_elidedFont != font) {
        // The name need not be part of the check because m_artist is set once, in the constructor.
        // The starting width of -1 matches no real line, so the first paint elides.
        m_elidedWidth = line.width();
        m_elidedFont = font;
        m_elidedName = QFontMetricsF(font).elidedText(m_artist.artist, Qt::ElideRight, line.width());
    }
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, m_elidedName);
}

void PagedArtistTile::contextMenuEvent(QContextMenuEvent* event)
{
    ArtistContextMenu::Inputs inputs;
    inputs.artistName = m_artist.artist;
    inputs.browseArtistId = m_artist.browseArtistId;
    inputs.trackCount = int(m_artist.trackCount);
    ArtistContextMenu::popup(m_environment.model(), &m_environment.engine(), inputs, this, event->globalPos());
    event->accept();
}

// ---- PagedArtistGridSection ----

PagedArtistGridSection::PagedArtistGridSection(BrowseEnvironment& environment, QWidget* parent, MotionPreference* motion)
    : PagedGridSection(new QWidget, QStringLiteral("No artists"), QStringLiteral("Previous artists page"),
                       QStringLiteral("Next artists page"), parent)
    , m_environment(environment)
{
    setObjectName(QStringLiteral("PagedArtistGridSection"));
    tileStrip().setObjectName(QStringLiteral("PagedArtistTileStrip"));
    setMotionPreference(motion);
    setTokens(environment.theme().tokens());
    // m_orderedFrom is still empty here, so this first call goes through even though the list is
    // empty too.
    rebuildDisplayArtists();
}

PagedArtistGridSection::~PagedArtistGridSection() = default;

void PagedArtistGridSection::setArtists(const QList<ArtistSummary>& artists)
{
    m_artists = artists;
    rebuildDisplayArtists();
}

void PagedArtistGridSection::setSortKey(ArtistBrowseSortKey key)
{
    m_sortKey = key;
    rebuildDisplayArtists();
}

void PagedArtistGridSection::rebuildDisplayArtists()
{
    if (m_orderedFrom && m_orderedFrom->second == m_sortKey && m_orderedFrom->first == m_artists)
        return;
    m_orderedFrom.emplace(m_artists, m_sortKey);
    m_displayArtists = ArtistBrowseSort::sorted(m_artists, m_sortKey);
    // Comes after m_displayArtists is filled, because displayCount and pageItems read it.
    orderedListReplaced();
}

QList<ArtistSummary> PagedArtistGridSection::pageItems() const
{
    // The range is half-open: start 12 and end 18 give the six artists at 12 to 17. The end must
    // not fall below the start, as mid takes a length of -1 to mean everything up to the end.
    const auto [start, end] = pageRange();
    return m_displayArtists.mid(start, end - start);
}

void PagedArtistGridSection::layoutPageTiles()
{
    const QList<ArtistSummary> page = pageItems();
    // Sizes are compared first, so the loop below never indexes past m_tiles.
    bool same = page.size() == m_tiles.size();
    for (qsizetype i = 0; same && i < page.size(); ++i)
        same = m_tiles[i]->artist() == page[i];
    if (!same) {
        qDeleteAll(m_tiles);
        m_tiles.clear();
        for (const ArtistSummary& artist : page) {
            auto* tile = new PagedArtistTile(m_environment, artist, &tileStrip());
            // The artist is captured by value because the loop variable refers into the local page
            // list, which is gone by the time of a click.
            connect(tile, &QAbstractButton::clicked, this, [this, artist] {
                if (m_onTap)
                    m_onTap(artist); // may replace the host's page
            });
            // A child added to a parent that is already visible stays hidden until it is shown.
            tile->show();
            m_tiles.append(tile);
        }
    }
    // Kept tiles pass through here as well as new ones, so new tokens or a new edge reach them
    // without a rebuild.
    const double edge = tileSize();
    for (qsizetype i = 0; i < m_tiles.size(); ++i) {
        PagedArtistTile* tile = m_tiles[i];
        tile->setTokens(tokens());
        tile->setTileSize(edge, edge + captionHeight());
        // Each position is rounded from the exact product, so errors don't add up: with a step of
        // 166.4 the tile at index 3 stands at 499, where three rounded steps would give 498.
        tile->move(int(std::lround(double(i) * (edge + spacing()))), 0);
    }
}

void PagedArtistGridSection::visiblePageChanged()
{
    // Only the page on screen; the model skips artists whose covers it holds.
    m_environment.model().loadArtistCoverAlbumsIfNeeded(pageItems(), kCoverRequestLimit);
}

} // namespace kavro
