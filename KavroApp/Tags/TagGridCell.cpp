/*
 * Draws one cell of a tag grid in two looks and routes its clicks, hover, drags and context menu.
 * In the genre look the art is a child view with a scrim and a star stacked over it, and the cell
 * paints just the caption; in the tag button look there are no children and the cell paints art,
 * scrim and caption itself. bind hands a pooled cell its tag, pin state, size and callbacks, while
 * setTokens supplies the colours. Changes of hover go through setHovered, which keeps the scrim
 * and the star in step. Drags arrive at the cell and are passed to the artwork in its own
 * coordinates.
 */
#include "KavroApp/Tags/TagGridCell.h"
#include "KavroApp/Chrome/DisabledLook.h"

#include "KavroApp/Artists/ArtistGridCell.h"
#include "KavroApp/Artwork/ArtworkCoverChrome.h"
#include "KavroApp/Browse/GenreContextMenu.h"
#include "KavroApp/Support/AlbumGridVisualProbe.h"
#include "KavroApp/Tags/GenreTileArtworkView.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"

#include <cmath>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kavro {

namespace {

QFont tagCaptionFont() { return ThemeStyles::font(TextStyle::Headline); }

// Intersecting keeps whatever clip the painter already had, and the save and restore pair stops
// this one from cutting off the caption painted afterwards.
void paintClippedScrim(QPainter& painter, const QRectF& frame, bool circle, double cornerRadius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    if (circle)
        clip.addEllipse(frame);
    else
        clip.addRoundedRect(frame, cornerRadius, cornerRadius);
    painter.setClipPath(clip, Qt::IntersectClip);
    ArtworkHoverCornerScrim{true, TagGridCell::kScrimExtent, TagGridCell::kScrimPeak}.paint(painter, frame);
    painter.restore();
}

} // namespace

// The corner scrim over a genre's artwork view; it takes no pointer input.
class TagGridCell::Scrim final : public QWidget {
public:
    explicit Scrim(QWidget* parent) : QWidget(parent)
    {
        // The scrim appears right under the pointer; if it took mouse events it would itself
        // become the widget being hovered and clicked. It stays hidden until setHovered shows it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The clip is an ellipse here, so the radius of 0 is not read.
        paintClippedScrim(painter, QRectF(rect()), true, 0);
    }
};

// The favourite star: the filled star in the accent colour while pinned, the outline in the muted
// colour otherwise, on a small frosted circle.
class TagGridCell::Star final : public QAbstractButton {
public:
    explicit Star(QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("genreFavouriteStar"));
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        // Room for the symbol with padding on both sides; paintEvent draws the glyph at the same
        // padding, which centres it on the circle.
        const int side = int(kStarSymbolSize + 2 * kStarPadding);
        resize(side, side);
    }
    void setPinned(bool pinned)
    {
        m_pinned = pinned;
        // The accessible name tells what a click will do, not the current state, so it is the
        // opposite of the pin.
        setAccessibleName(pinned ? QStringLiteral("Remove from favourite genres") : QStringLiteral("Add to favourite genres"));
        update();
    }
    void setTokens(const ThemeTokens& tokens)
    {
        m_tokens = tokens;
        update();
    }
    QString symbol() const { return m_pinned ? QStringLiteral("star.fill") : QStringLiteral("star"); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(enabledOpacity(*this));
        // The scheme is derived from the background's lightness: 0.2 gives the dark tint, 0.5 and
        // above the light one.
        const ColorScheme scheme = m_tokens.background.lightnessF() < 0.5 ? ColorScheme::Dark : ColorScheme::Light;
        painter.setPen(Qt::NoPen);
        painter.setBrush(ThemeStyles::tint(Material::UltraThin, m_tokens, scheme));
        painter.drawEllipse(QRectF(rect()));
        const int side = int(kStarSymbolSize);
        const QPixmap glyph = ThemeAssets::symbolPixmap(symbol(), side, m_pinned ? m_tokens.accent : m_tokens.muted,
                                                        devicePixelRatioF());
        // The source rectangle is in the pixmap's own pixels and the target in logical units, so a
        // glyph made for a dense screen still fills just the symbol's square.
        painter.drawPixmap(QRectF(kStarPadding, kStarPadding, side, side), glyph, QRectF(glyph.rect()));
    }

private:
    bool m_pinned = false;
    ThemeTokens m_tokens;
};

TagGridCell::TagGridCell(Look look, TagTileArtwork::Look art, LibraryModel* model, PlaybackEngine* engine,
                         QWidget* parent, SettingsStore* settings)
    : QAbstractButton(parent), m_look(look), m_art(std::move(art)), m_model(model), m_engine(engine)
{
    setObjectName(look == Look::genreCell ? QStringLiteral("genreGridCell") : QStringLiteral("tagGridButton"));
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, moves arrive only while a button is held, and a tag button couldn't notice
    // the pointer passing between its art and its caption.
    setMouseTracking(true);
    if (m_look == Look::genreCell) {
        m_artwork = new GenreTileArtworkView(QString(), m_art.genreTileUsesColor, m_model, settings, this);
        // Without a model the cell takes no drops at all, so the drag handlers below aren't
        // reached.
        setAcceptDrops(m_model != nullptr);
        m_scrim = new Scrim(this);
        m_star = new Star(this);
        connect(m_star, &QAbstractButton::clicked, this, [this] {
            // A copy: the toggle may rebind this cell.
            if (const std::function<void()> toggle = m_actions.onTogglePin)
                toggle();
        });
    }
    // Copied like the toggle above: selecting may lead to a new bind, and replacing m_actions
    // would destroy the function while it runs.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (const std::function<void()> select = m_actions.onSelect)
            select();
    });
}

// The circular gap is for tag buttons with the circular placeholder alone; a genre cell keeps the
// genre gap whatever its art settings say. placeChildren and paintEvent both use this value, so
// the caption's position and the cell's height agree.
double TagGridCell::artToCaption(Look look, const TagTileArtwork::Look& art)
{
    return look == Look::tagButton && art.useCircularGridPlaceholder ? kCircularArtToCaption : kGenreArtToCaption;
}

QAbstractButton* TagGridCell::favouriteStar() const noexcept { return m_star; }

double TagGridCell::captionLineHeight() { return ArtistGridCell::captionLineHeight(); }

// The callbacks are replaced on each call, even for the same tag, while names, artwork and the
// probe are touched only when the tag differs.
void TagGridCell::bind(const BrowseTagSummary& tag, bool isPinned, double diameter, Actions actions)
{
    m_actions = std::move(actions);
    if (!(tag == m_tag)) {
        // A pooled cell bound to another tag no longer stands for the old one in the probe.
        if (AlbumGridVisualProbe::isArmed())
            AlbumGridVisualProbe::forget(QStringLiteral("tag:") + m_tag.name, quintptr(this));
        m_tag = tag;
        setText(tag.name);
        setAccessibleName(tag.name);
        setAccessibleDescription(tag.trackCount == 1 ? QStringLiteral("1 track")
                                                     : QStringLiteral("%1 tracks").arg(tag.trackCount));
        if (m_artwork)
            m_artwork->setGenreName(tag.name);
        // A recycled cell can change its tag without an enter or leave event, so hover is read
        // afresh from where the pointer is.
        setHovered(underMouse());
    }
    m_isPinned = isPinned;
    setDiameter(diameter);
    // setDiameter returns early when the size is unchanged, so a change of pin alone relies on
    // these two calls to show.
    syncStar();
    update();
}

void TagGridCell::setDiameter(double diameter)
{
    // Differences are measured from the last size applied, so small steps add up: after 160, a
    // value of 160.004 is skipped but 160.012 is laid out.
    if (std::abs(diameter - m_diameter) < 0.01)
        return;
    m_diameter = diameter;
    placeChildren();
    update();
}

void TagGridCell::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    if (m_artwork)
        m_artwork->setTokens(tokens);
    if (m_star)
        m_star->setTokens(tokens);
    update();
}

void TagGridCell::placeChildren()
{
    const int side = int(std::lround(m_diameter));
    // The height is rounded up so that a fractional size doesn't cut the bottom of the caption.
    resize(side, int(std::ceil(tileHeight(m_diameter, artToCaption(m_look, m_art)))));
    if (m_artwork) {
        m_artwork->setGeometry(0, 0, side, side);
        m_scrim->setGeometry(0, 0, side, side);
        // Raised in this order, the star ends above the scrim and isn't darkened by it. The scrim
        // and the star are created together with the artwork, so the one null test covers all
        // three.
        m_scrim->raise();
        m_star->move(side - m_star->width() - int(kStarPadding), int(kStarPadding));
        m_star->raise();
    }
}

void TagGridCell::syncStar()
{
    if (!m_star)
        return;
    m_star->setPinned(m_isPinned);
    // Hidden, the star takes no clicks: a click there opens the genre.
    m_star->setVisible(m_isPinned || m_hovered);
}

// Measured with the font that paintEvent uses and against the art's width; a longer name ends in
// an ellipsis.
QString TagGridCell::displayedName() const
{
    return QFontMetricsF(tagCaptionFont()).elidedText(m_tag.name, Qt::ElideRight, m_diameter);
}

// A click on the caption counts too, although a tag button's hover covers only its art.
bool TagGridCell::hitButton(const QPoint& position) const { return rect().contains(position); }

// The probe identifies a cell by its address, which a later widget may be given again, so the
// entry has to go before the cell does.
TagGridCell::~TagGridCell()
{
    if (AlbumGridVisualProbe::isArmed())
        AlbumGridVisualProbe::forget(QStringLiteral("tag:") + m_tag.name, quintptr(this));
}

// A hidden cell isn't painted and so can't report a new place; it is withdrawn here, and its next
// paint notes it again.
void TagGridCell::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    if (AlbumGridVisualProbe::isArmed())
        AlbumGridVisualProbe::forget(QStringLiteral("tag:") + m_tag.name, quintptr(this));
}

void TagGridCell::paintEvent(QPaintEvent*)
{
    // The resize stress harnesses read where each cell is really drawn.
    if (AlbumGridVisualProbe::isArmed())
        AlbumGridVisualProbe::noteWidget(QStringLiteral("tag:") + m_tag.name, *this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(enabledOpacity(*this));
    const QRectF art(0, 0, m_diameter, m_diameter);
    if (m_look == Look::tagButton) {
        TagTileArtwork::paint(painter, art, m_tag.name, m_art, TagRowStyle::gridTile, m_tokens);
        // The scrim takes the outline of the art beneath it, a circle for a disc and a rounded
        // rectangle for the other kinds.
        if (m_hovered)
            paintClippedScrim(painter, art, TagTileArtwork::kind(m_art, TagRowStyle::gridTile) == TagTileArtwork::Kind::disc,
                              TagTileArtwork::kCornerRadius);
    }
    painter.setFont(tagCaptionFont());
    painter.setPen(m_tokens.foreground);
    // The caption starts below the art and its gap: with a diameter of 160 and a gap of, say, 8,
    // the line begins at 168.
    const QRectF line(0, m_diameter + artToCaption(m_look, m_art), m_diameter, captionLineHeight());
    const Qt::Alignment across = m_look == Look::genreCell ? Qt::AlignLeft : Qt::AlignHCenter;
    painter.drawText(line, across | Qt::AlignVCenter | Qt::TextSingleLine, displayedName());
}

void TagGridCell::contextMenuEvent(QContextMenuEvent* event)
{
    // The base handler ignores the event, so a parent widget gets the chance to answer it.
    if (m_look != Look::genreCell || !m_model) {
        QAbstractButton::contextMenuEvent(event);
        return;
    }
    GenreContextMenu::Inputs inputs;
    inputs.genreName = m_tag.name;
    inputs.isPinned = m_isPinned;
    inputs.onTogglePin = m_actions.onTogglePin;
    GenreContextMenu::popup(*m_model, m_engine, inputs, this, event->globalPos());
    event->accept();
}

// An enter event is also a move event, so one handler serves both. The enter has to be accepted
// for Qt to go on sending moves and the drop.
void TagGridCell::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void TagGridCell::dragMoveEvent(QDragMoveEvent* event)
{
    if (!m_artwork) {
        event->ignore();
        return;
    }
    // Positions move into the artwork's frame; the cell and the artwork share their origin today,
    // but the mapping keeps that an accident.
    QDragMoveEvent moved(m_artwork->mapFrom(this, event->position().toPoint()), event->possibleActions(),
                         event->mimeData(), event->buttons(), event->modifiers());
    m_artwork->handleDragMove(&moved);
    // The artwork answers on the rebuilt event, which Qt never sees, so its answer is copied onto
    // the real one.
    event->setAccepted(moved.isAccepted());
    if (moved.isAccepted())
        event->acceptProposedAction();
}

void TagGridCell::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (m_artwork)
        m_artwork->handleDragLeave();
    QAbstractButton::dragLeaveEvent(event);
}

void TagGridCell::dropEvent(QDropEvent* event)
{
    if (!m_artwork) {
        event->ignore();
        return;
    }
    QDropEvent moved(QPointF(m_artwork->mapFrom(this, event->position().toPoint())), event->possibleActions(),
                     event->mimeData(), event->buttons(), event->modifiers());
    m_artwork->handleDrop(&moved);
    // As in dragMoveEvent, the artwork's verdict has to reach the original event, or the drag's
    // source wouldn't learn the outcome.
    event->setAccepted(moved.isAccepted());
    if (moved.isAccepted())
        event->acceptProposedAction();
}

void TagGridCell::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // A tag button entered through its caption isn't hovered yet; mouseMoveEvent turns the hover
    // on when the pointer reaches the art.
    if (m_look == Look::genreCell)
        setHovered(true);
    else
        setHovered(QRectF(0, 0, m_diameter, m_diameter).contains(event->position()));
}

void TagGridCell::leaveEvent(QEvent* event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void TagGridCell::mouseMoveEvent(QMouseEvent* event)
{
    // The tag button's hover is its artwork's; the genre cell's is the whole cell.
    if (m_look == Look::tagButton)
        setHovered(QRectF(0, 0, m_diameter, m_diameter).contains(event->position()));
    else
        setHovered(true);
    QAbstractButton::mouseMoveEvent(event);
}

void TagGridCell::setHovered(bool hovered)
{
    // mouseMoveEvent calls this for each movement, so an unchanged state must cost nothing and
    // cause no repaint.
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    // A tag button has no scrim widget; for it the update below repaints the cell with or without
    // the scrim.
    if (m_scrim)
        m_scrim->setVisible(hovered);
    syncStar();
    update();
}

} // namespace kavro
