/*
 * Shows one song as a row of its own: the artwork is a child widget, title and artist are painted
 * here, and the table's row painter draws rating, heart and time in a strip at the right edge.
 * setInputs() feeds the two cells, which hold the displayed rating and favourite, and rebuilds the
 * artwork when something it depends on changes. Painting and mouse presses take their geometry
 * from the same helpers, so targets stay where they are drawn. Keys, a click on the text, the
 * artwork's play callback and the accessible press all end in onPlay.
 */
#include "KavroApp/TrackList/BrowseTopTrackRow.h"
#include "KavroTheme/ThemeStyles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "KavroApp/Artwork/ArtworkHoverPlayOverlay.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Support/AnswersSpace.h"
#include "KavroApp/TrackList/TrackListCells.h"
#include "KavroApp/TrackList/TrackListMenuItem.h"
#include "KavroApp/Model/TrackListHelpers.h"
#include "KavroTheme/ThemeAssets.h"
#include <QFontMetricsF>
#include <cmath>

namespace kavro {

namespace {

using C = TrackListColumnID;
constexpr double kTopRowVerticalPadding = 4;
constexpr double kTopRowSpacing = 12;
constexpr double kTopRowTextGap = 2;

// A row reads as the song it plays: a list item named for the title and artist, described by
// its album and time, that a press plays.
class TopTrackRowAccessible final : public QAccessibleWidget {
public:
    explicit TopTrackRowAccessible(BrowseTopTrackRow* row) : QAccessibleWidget(row, QAccessible::ListItem) {}
    // The cast holds because the factory below creates this interface for a BrowseTopTrackRow
    // only.
    BrowseTopTrackRow* row() const { return static_cast<BrowseTopTrackRow*>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description) {
            const BrowseTopTrackRow::Inputs& inputs = row()->inputs();
            QStringList parts;
            // An empty album is left out, so the description is then the time alone, with no
            // leading comma.
            if (!inputs.albumTitleLine.isEmpty())
                parts << inputs.albumTitleLine;
            parts << TrackListHelpers::format(inputs.track.durationSeconds);
            return parts.join(QStringLiteral(", "));
        }
        return QAccessibleWidget::text(t);
    }
    // Replaces the base class's list, so press is the one action offered.
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && row()->onPlay)
            row()->onPlay();
    }
};

// Qt offers objects of other classes to this factory as well; null tells it to look elsewhere for
// their interface.
QAccessibleInterface* topTrackRowFactory(const QString&, QObject* object)
{
    auto* row = qobject_cast<BrowseTopTrackRow*>(object);
    return row ? new TopTrackRowAccessible(row) : nullptr;
}

} // namespace

BrowseTopTrackRow::BrowseTopTrackRow(LibraryModel& model, Scheduler& scheduler, PlaybackEngine* playback, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_scheduler(scheduler)
    , m_playback(playback)
    , m_painter(std::make_unique<TrackListRowPainter>(ThemeTokens{}))
    , m_favourite(new TrackListFavouriteCell(model, scheduler, this))
    , m_rating(new TrackListRatingCell(model, scheduler, this))
{
    // A static local is initialised once, so the first row installs the factory for the whole
    // process and later rows skip it.
    static const bool installed = [] {
        QAccessible::installFactory(topTrackRowFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("browseTopTrackRow"));
    // Tab reaches the row and Return or Space plays it, as a click on its text does.
    setFocusPolicy(Qt::TabFocus);
    answersSpace(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
    // The cells hold the displayed values but the row paints them, so a change in either has to
    // repaint the row.
    connect(m_favourite, &TrackListFavouriteCell::displayChanged, this, qOverload<>(&QWidget::update));
    connect(m_rating, &TrackListRatingCell::displayChanged, this, qOverload<>(&QWidget::update));
}

BrowseTopTrackRow::~BrowseTopTrackRow() = default;

void BrowseTopTrackRow::setInputs(Inputs inputs)
{
    // Both comparisons need the old inputs and so come before the move. The first call counts as a
    // change in each of them.
    const bool same = m_hasInputs && m_inputs.showsSameAs(inputs);
    const bool newArtwork = !m_hasInputs || m_inputs.track.id != inputs.track.id || m_inputs.artworkSize != inputs.artworkSize
        || m_inputs.playButtonDiameter != inputs.playButtonDiameter || m_inputs.quietArtworkHover != inputs.quietArtworkHover;
    m_inputs = std::move(inputs);
    m_hasInputs = true;
    // The inputs are stored even when nothing shown differs, so contextMenuItems() works with the
    // latest queue.
    if (same)
        return;
    setAccessibleName(m_inputs.track.artist.isEmpty() ? m_inputs.track.title
                                                      : m_inputs.track.title + QStringLiteral(", ") + m_inputs.track.artist);
    m_favourite->setTrack(m_inputs.track);
    m_rating->setTrack(m_inputs.track);
    m_favourite->appear();
    m_rating->appear();
    if (newArtwork)
        rebuildArtwork();
    // The artwork size feeds sizeHint(), so the layout has to ask for it again.
    updateGeometry();
    ++m_repaints;
    update();
}

void BrowseTopTrackRow::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    // The painter gets its tokens when it is constructed, so new tokens need a new painter.
    m_painter = std::make_unique<TrackListRowPainter>(tokens);
    if (m_artwork)
        m_artwork->setTokens(tokens);
    update();
}

void BrowseTopTrackRow::setArtworkFactory(TrackListTableRowView::ArtworkFactory factory)
{
    // The factory and the inputs may arrive in either order: rebuildArtwork() makes nothing until
    // both are there, and the later of the two calls builds the artwork.
    m_artworkFactory = std::move(factory);
    rebuildArtwork();
}

void BrowseTopTrackRow::rebuildArtwork()
{
    // The old artwork goes first, with the member already null, so each early return below leaves
    // the row without artwork instead of with the previous song's.
    delete std::exchange(m_artwork, nullptr);
    if (!m_hasInputs || !m_artworkFactory)
        return;
    std::unique_ptr<TrackArtworkThumb> thumb = m_artworkFactory(m_inputs.track, m_inputs.artworkSize);
    if (!thumb)
        return;
    ArtworkHoverPlayOverlay::Options options;
    options.playButtonDiameter = m_inputs.playButtonDiameter;
    options.playButtonAlignment = Qt::AlignLeft | Qt::AlignBottom;
    options.showsCornerScrim = !m_inputs.quietArtworkHover;
    options.animatesPlayOverlay = !m_inputs.quietArtworkHover;
    // The callbacks read onPlay and onOpenAlbum when they run, so either may be set or replaced
    // after the artwork is built. The overlay is a child of the row, which keeps the captured this
    // valid for as long as the overlay exists.
    m_artwork = new TrackArtworkWithPlayOverlay(
        std::move(thumb), m_scheduler, options,
        [this] {
            if (onPlay)
                onPlay();
        },
        true, this);
    m_artwork->setTokens(m_tokens);
    m_artwork->setOnArtworkTap([this] {
        if (onOpenAlbum)
            onOpenAlbum(m_inputs.track.artist, m_inputs.track.album);
    });
    m_artwork->setGeometry(0, int(kTopRowVerticalPadding), int(m_inputs.artworkSize), int(m_inputs.artworkSize));
    m_artwork->show();
}

bool BrowseTopTrackRow::controlsOpen() const
{
    // A favourite or rated song keeps its controls open without the pointer. A missing rating
    // counts as 0, the same as unrated.
    return m_hovered || m_inputs.isFavourite || m_inputs.track.rating.value_or(0) > 0;
}

QRectF BrowseTopTrackRow::controlsRect() const
{
    const double w = controlsWidth();
    return QRectF(width() - w, 0, w, height());
}

QRectF BrowseTopTrackRow::textRect() const
{
    const double left = m_inputs.artworkSize + kTopRowSpacing;
    // At least 8 points between the text and the controls.
    const double right = width() - controlsWidth() - 8;
    // In a row 400 wide with artwork of 40 and controls of 152, the text starts at 40 + 12 = 52
    // and ends at 400 - 152 - 8 = 240, so it is 188 wide. A row too narrow for that gets width 0,
    // which also contains no click.
    return QRectF(left, 0, std::max(0.0, right - left), height());
}

double BrowseTopTrackRow::durationWidth() const
{
    // The painter's face for the time: Geist Mono at 12 px.
    ThemeAssets::ensureFontsLoaded();
    // The fonts have to be loaded by now, or Qt would measure a substitute face and the width
    // wouldn't fit the painted time.
    QFont mono(ThemeAssets::monospacedFontFamily);
    mono.setPixelSize(12);
    const QString text = TrackListHelpers::format(m_inputs.track.durationSeconds);
    // kDurationWidth is the minimum. A time measuring 60.3 asks for 61 + 1 = 62, and the larger of
    // the two is used, so a long time widens the strip instead of being cut.
    return std::max(kDurationWidth, std::ceil(QFontMetricsF(mono).horizontalAdvance(text)) + 1);
}

TrackListTableRow BrowseTopTrackRow::controlsRow() const
{
    // The painter and the hit test in mousePressEvent() both get this value, so a column that
    // isn't visible can't be hit either.
    TrackListTableRow row;
    row.track = m_inputs.track;
    row.visibleColumns = controlsOpen() ? QList<C>{C::rating, C::favourite, C::duration} : QList<C>{C::duration};
    // Content widths: with the painter's padding the open area is 78 + 26 + 48 = 152 points.
    row.widthForColumn = [width = durationWidth()](C column) {
        // Only three columns can be visible here, so the default case stands for the duration.
        switch (column) {
        case C::rating: return TrackListRatingCell::width;
        case C::favourite: return 18.0;
        default: return width;
        }
    };
    row.rowHeight = height();
    row.showRatingControls = true;
    return row;
}

QSize BrowseTopTrackRow::sizeHint() const
{
    // The width is a preference, as the row expands sideways. The height is fixed by the size
    // policy: artwork of 40 gives 40 + 2 * 4 = 48.
    return QSize(360, int(m_inputs.artworkSize + 2 * kTopRowVerticalPadding));
}

void BrowseTopTrackRow::setRowHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    // No animation: the controls area jumps between its two widths.
    m_hovered = hovered;
    m_favourite->setRowHovered(hovered);
    m_rating->setRowHovered(hovered);
    update();
}

void BrowseTopTrackRow::enterEvent(QEnterEvent*) { setRowHovered(true); }
void BrowseTopTrackRow::leaveEvent(QEvent*) { setRowHovered(false); }

void BrowseTopTrackRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Centres the artwork when the layout gives another height. At the hinted height this matches
    // the position from rebuildArtwork(): (48 - 40) / 2 = 4.
    if (m_artwork)
        m_artwork->move(0, (height() - m_artwork->height()) / 2);
}

void BrowseTopTrackRow::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Enter on the number pad carries KeypadModifier, so that one is masked out. With Shift, Ctrl
    // or another modifier the key goes to the base class.
    if (m_hasInputs && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
        && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        event->accept();
        if (onPlay)
            onPlay();
        return;
    }
    QWidget::keyPressEvent(event);
}

void BrowseTopTrackRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_hasInputs)
        return QWidget::mousePressEvent(event);
    const QPointF point = event->position();
    const QRectF controls = controlsRect();
    // Open controls take each press inside the strip, so one that just misses a star doesn't play
    // the song. When closed, the strip shows only the time, and a press there goes on to the base
    // class, because textRect() ends 8 points before it.
    if (controlsOpen() && controls.contains(point)) {
        pressTrackListCell(TrackListRowPainter::cellAt(controlsRow(), controls, point, true), *m_favourite, *m_rating);
        event->accept();
        return;
    }
    if (textRect().contains(point)) {
        event->accept();
        if (onPlay)
            onPlay();
        return;
    }
    QWidget::mousePressEvent(event);
}

QList<TrackListMenuItem> BrowseTopTrackRow::contextMenuItems() const
{
    TrackContextMenu::Inputs inputs;
    inputs.track = m_inputs.track;
    // The menu gets the queue from the inputs, so its actions know the list around this song and
    // not just the song.
    inputs.context.queueTracks = m_inputs.queueTracks;
    inputs.showRatingControls = true;
    return TrackContextMenu::items(m_model, m_playback, inputs);
}

void BrowseTopTrackRow::contextMenuEvent(QContextMenuEvent* event)
{
    popupTrackListMenu(contextMenuItems(), this, event->globalPos());
    event->accept();
}

void BrowseTopTrackRow::paintEvent(QPaintEvent*)
{
    if (!m_hasInputs)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF controls = controlsRect();
    // The painter tints its own rect when hovered: tint the rest of the row to match.
    if (m_hovered) {
        // The strip is cut out because the tint is translucent: two coats at 0.28 would cover 1 -
        // 0.72 * 0.72, about 0.48, and the strip would stand out from the row.
        QRegion rest(rect());
        rest -= controls.toAlignedRect();
        painter.setClipRegion(rest);
        painter.fillRect(rect(), withOpacity(m_tokens.border, 0.28));
        painter.setClipping(false);
    }

    const QRectF text = textRect();
    QFont titleFont = font();
    const QFont captionFont = ThemeStyles::font(TextStyle::Subheadline);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF captionMetrics(captionFont);
    // Both lines are centred as one block. With line heights of 17 and 14 it is 17 + 2 + 14 = 33
    // high; in a row of 48 the title starts at 7.5 and the second line at 26.5.
    const double block = titleMetrics.height() + kTopRowTextGap + captionMetrics.height();
    double y = (height() - block) / 2;
    painter.setFont(titleFont);
    painter.setPen(m_tokens.foreground);
    painter.drawText(QRectF(text.left(), y, text.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_inputs.track.title, Qt::ElideRight, text.width()));
    y += titleMetrics.height() + kTopRowTextGap;
    painter.setFont(captionFont);
    painter.setPen(m_tokens.muted);
    const QString second = m_inputs.track.artist + QStringLiteral(" \u2014 ") + m_inputs.albumTitleLine;
    painter.drawText(QRectF(text.left(), y, text.width(), captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     captionMetrics.elidedText(second, Qt::ElideRight, text.width()));

    TrackListRowPainter::State state;
    state.hovered = m_hovered;
    // Favourite and rating come from the cells, not from m_inputs, so the strip shows what a cell
    // currently displays even before new inputs arrive.
    state.displayedFavourite = m_favourite->displayedFavourite();
    state.displayedRating = m_rating->displayedRating();
    // The table's row divider falls below the clip: these rows stand apart without one.
    painter.setClipRect(controls);
    m_painter->paint(painter, controls.adjusted(0, 0, 0, 2), controlsRow(), state);
}

} // namespace kavro
