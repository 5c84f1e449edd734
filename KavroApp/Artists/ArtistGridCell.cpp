/*
 * Builds one artist tile from a picture child and a name that the tile paints itself. The picture
 * is either the full avatar or an initial disc with its own scrim, settled at construction by
 * whether an environment was passed. Mouse moves reach the hover test by two routes, the tile's
 * own handler and an event filter on the picture, and both end in setArtworkHovered. Tiles can be
 * rebound to another artist, and rebinding, hiding and destroying each withdraw the tile from an
 * armed probe under the name it still holds.
 */
#include "KavroApp/Artists/ArtistGridCell.h"
#include "KavroApp/Chrome/DisabledLook.h"

#include "KavroApp/Artists/ArtistBrowseAvatar.h"
#include "KavroApp/Artwork/ArtworkCoverChrome.h"
#include "KavroApp/Browse/ArtistContextMenu.h"
#include "KavroApp/Support/AlbumGridVisualProbe.h"
#include "KavroTheme/ThemeStyles.h"

#include <cmath>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kavro {

namespace {

// The picture where no window's environment is at hand: the name's initial on the surface tint.
class ArtistGridCellDisc final : public QWidget {
public:
    ArtistGridCellDisc(const QString& name, QWidget* parent) : QWidget(parent)
    {
        setMouseTracking(true);
        setName(name);
    }
    void setName(const QString& name)
    {
        // Trimming first keeps a leading space from becoming the initial: "  abba" gives "A", and
        // a blank name leaves the disc without a letter.
        m_initial = name.trimmed().left(1).toUpper();
        update();
    }
    void setTokens(const ThemeTokens& tokens)
    {
        m_tokens = tokens;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Child widgets paint separately, so the opacity the tile sets on its own painter does not
        // reach the disc.
        painter.setOpacity(enabledOpacity(*this));
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_tokens.surface);
        painter.drawEllipse(QRectF(rect()));
        // The letter takes 36% of the width, so a disc 160 wide asks for 57.6; below a width of
        // about 33 the floor of 12 takes over.
        QFont font = ThemeStyles::font(std::max(12.0, width() * 0.36), QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(m_tokens.muted);
        painter.drawText(rect(), Qt::AlignCenter, m_initial);
    }

private:
    QString m_initial;
    ThemeTokens m_tokens;
};

// The hover scrim over the circle; takes no mouse events so the avatar under it keeps its drops.
class ArtistGridCellScrim final : public QWidget {
public:
    explicit ArtistGridCellScrim(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        // Without the clip the scrim would also darken the corners of the square outside the
        // circle.
        painter.setClipPath(circle);
        ArtworkHoverCornerScrim{true, 0.54, 0.5}.paint(painter, QRectF(rect()));
    }
};

// Measuring, eliding and painting all take this one font; if one of them used another, the name
// could overrun its line or the tile's width.
QFont artistCellNameFont() { return ThemeStyles::font(TextStyle::Headline); }

} // namespace

// The model is held by reference for the context menu, so it must outlive the tile.
ArtistGridCell::ArtistGridCell(const ArtistSummary& artist, double avatarDiameter, std::function<void()> onTap,
                               LibraryModel& model, PlaybackEngine* playback, BrowseEnvironment* environment,
                               QWidget* parent)
    : QAbstractButton(parent), m_artist(artist), m_onTap(std::move(onTap)), m_diameter(avatarDiameter), m_model(model),
      m_playback(playback)
{
    setObjectName(QStringLiteral("artistGridCell"));
    setText(artist.artist);
    setAccessibleName(artist.artist);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // Exactly one of m_browseAvatar and m_scrim gets set here, and setArtworkHovered relies on
    // that: without an avatar it uses the scrim with no null check.
    if (environment) {
        ArtistBrowseAvatar::Inputs inputs;
        inputs.artistName = artist.artist;
        inputs.browseArtistId = artist.browseArtistId;
        inputs.size = avatarDiameter;
        inputs.layout = ArtistAvatarLayout::standard;
        inputs.acceptsImageDrop = true;
        // Clicks and the menu pass through the avatar to the tile; drops stay with the avatar.
        m_browseAvatar = new ArtistBrowseAvatar(*environment, inputs, this);
        m_avatar = m_browseAvatar;
    } else {
        m_avatar = new ArtistGridCellDisc(artist.artist, this);
        m_scrim = new ArtistGridCellScrim(this);
    }
    m_avatar->setMouseTracking(true);
    setMouseTracking(true); // a move onto the name ends the hover even where no leave comes
    m_avatar->installEventFilter(this);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A copy: the tap may rebind this tile.
        if (const std::function<void()> tap = m_onTap)
            tap();
    });
    // Comes last because it dereferences m_avatar and puts the scrim, if there is one, above it.
    placeChildren();
}

void ArtistGridCell::setArtist(const ArtistSummary& artist, std::function<void()> onTap)
{
    // Taken before the equality test, since the same artist may come back with a different action.
    m_onTap = std::move(onTap);
    if (artist == m_artist)
        return;
    // A pooled cell taken for another artist no longer stands for the old one in the probe.
    if (AlbumGridVisualProbe::isArmed())
        AlbumGridVisualProbe::forget(QStringLiteral("artist:") + m_artist.artist, quintptr(this));
    m_artist = artist;
    setText(artist.artist);
    setAccessibleName(artist.artist);
    // The hover belonged to the former artist's picture; the next mouse move tests the pointer
    // afresh.
    setArtworkHovered(false);
    if (m_browseAvatar)
        m_browseAvatar->setArtist(artist.artist, artist.browseArtistId);
    else if (auto* disc = dynamic_cast<ArtistGridCellDisc*>(m_avatar))
        disc->setName(artist.artist);
    update();
}

double ArtistGridCell::captionLineHeight()
{
    // Asked for every row placed; the metrics are measured again only when the font changes.
    static QFont measured;
    // Negative means not measured yet, so the first call measures even if the font equals a
    // default QFont.
    static double height = -1;
    const QFont font = artistCellNameFont();
    if (height < 0 || font != measured) {
        const QFontMetricsF metrics(font);
        measured = font;
        // Rounded up so the line box is not cut: 14.2 + 3.9 + 0 becomes 19.
        height = std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
    }
    return height;
}

void ArtistGridCell::setAvatarDiameter(double diameter)
{
    // Compared with the last diameter accepted, so tiny steps that are skipped still add up and
    // take effect once they reach 0.01.
    if (std::abs(diameter - m_diameter) < 0.01)
        return;
    m_diameter = diameter;
    placeChildren();
    update();
}

void ArtistGridCell::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    // The cast gives null for the browse avatar, so only the plain disc is handed the tokens here.
    if (auto* disc = dynamic_cast<ArtistGridCellDisc*>(m_avatar))
        disc->setTokens(tokens);
    update();
}

void ArtistGridCell::placeChildren()
{
    const int side = int(std::lround(m_diameter));
    // The picture's side is rounded to the nearest pixel but the height is rounded up: with a
    // diameter of 150.6 and a caption of 19, the side is 151 and the height is 175.6 made 176,
    // which leaves room for the whole caption.
    resize(side, int(std::ceil(tileHeight(m_diameter))));
    if (m_browseAvatar)
        m_browseAvatar->setAvatarSize(m_diameter);
    m_avatar->setGeometry(0, 0, side, side);
    if (m_scrim) {
        m_scrim->setGeometry(0, 0, side, side);
        m_scrim->raise();
    }
}

QString ArtistGridCell::displayedName() const
{
    return QFontMetricsF(artistCellNameFont()).elidedText(m_artist.artist, Qt::ElideRight, m_diameter);
}

bool ArtistGridCell::hitButton(const QPoint& position) const { return rect().contains(position); }

ArtistGridCell::~ArtistGridCell()
{
    if (AlbumGridVisualProbe::isArmed())
        AlbumGridVisualProbe::forget(QStringLiteral("artist:") + m_artist.artist, quintptr(this));
}

// The probe should not hold a position for a tile that is no longer on screen; the next paint
// while it is armed notes the tile again.
void ArtistGridCell::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    if (AlbumGridVisualProbe::isArmed())
        AlbumGridVisualProbe::forget(QStringLiteral("artist:") + m_artist.artist, quintptr(this));
}

void ArtistGridCell::paintEvent(QPaintEvent*)
{
    // The resize stress harnesses read where each cell is really drawn.
    if (AlbumGridVisualProbe::isArmed())
        AlbumGridVisualProbe::noteWidget(QStringLiteral("artist:") + m_artist.artist, *this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(enabledOpacity(*this));
    painter.setFont(artistCellNameFont());
    painter.setPen(m_tokens.foreground);
    // Placed from the unrounded diameter, the same sum tileHeight uses: for 160 the line starts at
    // y 166, directly after the gap.
    const QRectF line(0, m_diameter + kAvatarToName, m_diameter, captionLineHeight());
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, displayedName());
}

void ArtistGridCell::contextMenuEvent(QContextMenuEvent* event)
{
    ArtistContextMenu::Inputs inputs;
    inputs.artistName = m_artist.artist;
    inputs.browseArtistId = m_artist.browseArtistId;
    inputs.trackCount = int(m_artist.trackCount);
    ArtistContextMenu::popup(m_model, m_playback, inputs, this, event->globalPos());
    // Accepting keeps the event from travelling on to the parent widget, which might answer with a
    // menu of its own.
    event->accept();
}

// Watches the picture without consuming anything: the base class's answer is returned, so the
// avatar still handles its own events. The picture sits at 0,0 in the tile, so its local positions
// can be tested with the same centre and radius as the tile's.
bool ArtistGridCell::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_avatar) {
        switch (event->type()) {
        case QEvent::MouseMove: {
            // The avatar's square is wider than its circle: only the circle counts.
            const QPointF at = static_cast<QMouseEvent*>(event)->position();
            const double r = m_diameter / 2;
            setArtworkHovered(std::hypot(at.x() - r, at.y() - r) <= r);
            break;
        }
        case QEvent::Leave: setArtworkHovered(false); break;
        default: break;
        }
    }
    return QAbstractButton::eventFilter(watched, event);
}

void ArtistGridCell::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    const double r = m_diameter / 2;
    // With a diameter of 160 the centre is 80,80: the point 10,10 is about 99 away and does not
    // count, though it lies in the picture's square, and a point on the name at 80,170 is 90 away
    // and ends the hover.
    setArtworkHovered(std::hypot(at.x() - r, at.y() - r) <= r);
    QAbstractButton::mouseMoveEvent(event);
}

void ArtistGridCell::leaveEvent(QEvent* event)
{
    setArtworkHovered(false);
    QAbstractButton::leaveEvent(event);
}

void ArtistGridCell::setArtworkHovered(bool hovered)
{
    // Mouse moves arrive in a stream; only a real change touches the scrim.
    if (hovered == m_artworkHovered)
        return;
    m_artworkHovered = hovered;
    if (m_browseAvatar)
        m_browseAvatar->setHoverScrimVisible(hovered);
    else
        m_scrim->setVisible(hovered);
}

} // namespace kavro
