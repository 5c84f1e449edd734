/*
 * Lays out, paints and hit-tests one track row, and wraps it in a widget. The painter works from a
 * row value, a rectangle and a small State, and its hit test uses the same heart and star
 * rectangles as its drawing. The view owns what changes between paints: the two cells, the hover
 * flag and the artwork overlay. setRow stores the value, hands the track to the cells and repaints
 * only when the row compares as different; a press goes through cellAt to a cell, whose
 * displayChanged leads back to a repaint.
 */
#include "KavroApp/TrackList/TrackListTableRow.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include "KavroApp/Artwork/ArtworkHoverPlayOverlay.h"
#include "KavroApp/Artwork/TrackArtworkThumb.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Removal/LibraryProvenanceMark.h"
#include "KavroApp/TrackList/TrackListCells.h"
#include "KavroApp/TrackList/TrackListValues.h"
#include "KavroApp/TrackList/TrackListRowEquality.h"
#include "KavroTheme/ThemeAssets.h"

namespace kavro {

using C = TrackListColumnID;

namespace {

constexpr double kVerticalPadding = 6;
constexpr double kHeartSide = 18;
constexpr double kStarsHeight = 18;

} // namespace

// ---- Row value ----

TrackListRowMetrics TrackListRowMetrics::forMode(TrackListArtworkMode mode)
{
    // Both artwork modes leave 12 points over, 44 - 32 and 64 - 52, which is kVerticalPadding
    // above and below the cover. A size of 0 turns the artwork off in artworkRect, paint and
    // updateArtwork alike.
    switch (mode) {
    case TrackListArtworkMode::off: return {32, 0};
    case TrackListArtworkMode::small: return {44, 32};
    case TrackListArtworkMode::large: return {64, 52};
    }
    return {};
}

double TrackListTableRow::horizontalPadding(TrackListColumnID column)
{
    return column == C::kavroLibrary || column == C::favourite || column == C::rating ? 4 : 8;
}

// Padding comes on top of the column's width: a rating column 70 wide takes 78, a title column 200
// wide takes 216. Painting, hit testing and totalWidth all add up these slots, so they agree on
// where a column begins.
double TrackListTableRow::slotWidth(TrackListColumnID column) const
{
    const double width = widthForColumn ? widthForColumn(column) : TrackListColumns::defaultWidth(column);
    return width + 2 * horizontalPadding(column);
}

double TrackListTableRow::totalWidth() const
{
    double total = 0;
    for (const C column : visibleColumns)
        total += slotWidth(column);
    return total;
}

// onPlay and playbackContext take no part, as nothing drawn comes from them. rowIndex counts
// because it decides the stripe, and displayTrackNumber because it replaces the track's own number
// in the text, which tracksShowSame cannot see.
bool TrackListTableRow::showsSameAs(const TrackListTableRow& other) const
{
    if (track.id != other.track.id || isNowPlaying != other.isNowPlaying || rowIndex != other.rowIndex
        || visibleColumns != other.visibleColumns || rowHeight != other.rowHeight || artworkSize != other.artworkSize
        || showRatingControls != other.showRatingControls || displayTrackNumber != other.displayTrackNumber
        || listRowId != other.listRowId)
        return false;
    return TrackListRowEquality::tracksShowSame(track, other.track, visibleColumns);
}

// ---- Painter ----

TrackListRowPainter::TrackListRowPainter(ThemeTokens tokens)
    : m_tokens(std::move(tokens))
{
    ThemeAssets::ensureFontsLoaded();
    m_font = QFont(ThemeAssets::fontFamily);
    m_font.setPixelSize(13);
    m_monoFont = QFont(ThemeAssets::monospacedFontFamily);
    m_monoFont.setPixelSize(12);
}

bool TrackListRowPainter::usesMonospacedDigits(TrackListColumnID column, const TrackListTableRow& row)
{
    // Qt has no tabular-figures switch: numeric cells take Geist Mono so digits line up across rows.
    switch (column) {
    case C::trackNumber: case C::year: case C::trackTotal: case C::discNumber: case C::discTotal: case C::duration:
    case C::bpm: case C::plays: case C::lastPlayed:
        return true;
    case C::rating:
        return !row.showRatingControls;
    default:
        return false;
    }
}

// Pixmaps are kept under symbol, side, colour with alpha, and pixel ratio, so a full and a faded
// star do not share an entry; an opaque blue star of side 11 at ratio 2 has the key
// star/11/ff0000ff/2. The reference points into the cache and a later call may insert, so use it
// before asking for the next glyph.
const QPixmap& TrackListRowPainter::glyph(const QString& symbol, int side, const QColor& color, qreal dpr)
{
    const QString key = symbol + u'/' + QString::number(side) + u'/' + QString::number(color.rgba(), 16) + u'/' + QString::number(dpr);
    auto it = m_glyphs.find(key);
    if (it == m_glyphs.end())
        it = m_glyphs.insert(key, ThemeAssets::symbolPixmap(symbol, side, color, dpr));
    return *it;
}

// Walks the visible columns from the left edge, adding up slot widths: after slots of 48 and 216
// the third begins 264 in. A column that is not visible gives an empty rectangle, which the
// functions below pass on as an empty one of their own.
QRectF TrackListRowPainter::slotRect(const TrackListTableRow& row, const QRectF& rect, TrackListColumnID column)
{
    double x = rect.left();
    for (const C shown : row.visibleColumns) {
        const double width = row.slotWidth(shown);
        if (shown == column)
            return QRectF(x, rect.top(), width, rect.height());
        x += width;
    }
    return {};
}

QRectF TrackListRowPainter::heartRect(const TrackListTableRow& row, const QRectF& rect)
{
    const QRectF slot = slotRect(row, rect, C::favourite);
    if (slot.isEmpty())
        return {};
    const double left = slot.left() + TrackListTableRow::horizontalPadding(C::favourite);
    return QRectF(left, slot.center().y() - kHeartSide / 2, kHeartSide, kHeartSide);
}

QRectF TrackListRowPainter::starsRect(const TrackListTableRow& row, const QRectF& rect)
{
    const QRectF slot = slotRect(row, rect, C::rating);
    if (slot.isEmpty())
        return {};
    // Trailing-aligned and never clipped: wider than a narrow column, it draws over the neighbour.
    const double right = slot.right() - TrackListTableRow::horizontalPadding(C::rating);
    // With the slot ending at 300, right is 296 and the stars span 226 to 296.
    return QRectF(right - TrackListRatingCell::width, slot.center().y() - kStarsHeight / 2, TrackListRatingCell::width, kStarsHeight);
}

QRectF TrackListRowPainter::artworkRect(const TrackListTableRow& row, const QRectF& rect)
{
    const QRectF slot = slotRect(row, rect, C::artwork);
    if (slot.isEmpty() || row.artworkSize <= 0)
        return {};
    const double side = row.artworkSize;
    return QRectF(slot.left() + TrackListTableRow::horizontalPadding(C::artwork), rect.center().y() - side / 2, side, side);
}

// The heart is tried first, so it wins where the stars of a narrow column reach over it. With
// heartShown false its place is skipped and only the stars are tried.
TrackListCellHit TrackListRowPainter::cellAt(const TrackListTableRow& row, const QRectF& rect, const QPointF& point,
                                             bool heartShown)
{
    if (!row.showRatingControls)
        return {};
    if (heartShown && heartRect(row, rect).contains(point))
        return {TrackListCellHit::Kind::heart};
    const QRectF stars = starsRect(row, rect);
    if (!stars.contains(point))
        return {};
    // Each star owns 14 points: a press 30 points in gives int(2.14) + 1, star 3. QRectF counts
    // its right edge as inside, so a press exactly 70 in would give 6 without the bound.
    return {TrackListCellHit::Kind::star, qBound(1, int((point.x() - stars.left()) / TrackListRatingCell::starSide) + 1, 5)};
}

// Draws from back to front: stripe, now-playing or hover ground, cells in column order, then the
// bottom line. State carries what the row value does not hold, such as hover and the cells' shown
// values, so the caller must gather those from the model before painting.
void TrackListRowPainter::paint(QPainter& painter, const QRectF& rect, const TrackListTableRow& row, const State& state)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (row.rowIndex % 2 == 1)
        painter.fillRect(rect, withOpacity(m_tokens.border, 0.14));
    if (row.isNowPlaying) {
        QPainterPath path;
        path.addRoundedRect(rect, 4, 4);
        painter.fillPath(path, m_tokens.playingRowBackground);
    } else if (state.hovered) {
        painter.fillRect(rect, withOpacity(m_tokens.border, 0.28));
    }

    double x = rect.left();
    for (const C column : row.visibleColumns) {
        const double padding = TrackListTableRow::horizontalPadding(column);
        const double slotWidth = row.slotWidth(column);
        const QRectF content(x + padding, rect.top() + kVerticalPadding, slotWidth - 2 * padding, rect.height() - 2 * kVerticalPadding);
        // x moves on before the switch, because several cases leave with continue and would
        // otherwise shift the columns after them.
        x += slotWidth;
        switch (column) {
        case C::artwork: {
            const double side = row.artworkSize;
            if (side <= 0)
                break;
            const QRectF square(content.left(), rect.center().y() - side / 2, side, side);
            if (state.artwork)
                state.artwork->paint(painter, square, m_tokens);
            QPainterPath outline;
            // A pen of width 1 is centred on its path, so the half-point inset keeps the line
            // within the cover: for a square from 0 to 32 the path runs from 0.5 to 31.5 and the
            // line covers 0 to 1 and 31 to 32.
            outline.addRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(QPen(withOpacity(m_tokens.border, 0.5), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(outline);
            painter.setRenderHint(QPainter::Antialiasing, false);
            continue;
        }
        case C::kavroLibrary:
            // The library-copy mark, drawn as the removal sheet's badge draws it, 14 points square.
            if (row.track.originTrackId || row.track.linkedKavroCopyTrackId)
                LibraryProvenanceMark::paint(painter, QRectF(content.center() - QPointF(7, 7), QSizeF(14, 14)),
                                             LibraryProvenanceMark::Kind::kavroLibrary, m_tokens, QGuiApplication::windowIcon(), dpr);
            continue;
        case C::favourite:
            if (row.showRatingControls) {
                // The view's cellAt applies the same rule before a press, so a heart that is not
                // drawn cannot be pressed.
                if (!TrackListFavouriteCell::isVisible(state.displayedFavourite, state.hovered, true))
                    continue;
                const QRectF frame = heartRect(row, rect);
                const QPixmap& heart = state.displayedFavourite ? glyph(QStringLiteral("heart.fill"), 13, m_tokens.accent, dpr)
                                                                : glyph(QStringLiteral("heart"), 13, withOpacity(m_tokens.muted, 0.55), dpr);
                painter.drawPixmap(QPointF(frame.center().x() - 6.5, frame.center().y() - 6.5), heart);
                continue;
            }
            painter.setFont(m_font);
            painter.setPen(m_tokens.foreground);
            painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter,
                             TrackListColumns::trackListValue(row.track, C::favourite, state.displayedFavourite));
            continue;
        case C::rating:
            if (row.showRatingControls) {
                const QRectF frame = starsRect(row, rect);
                for (int star = 1; star <= 5; ++star) {
                    const bool filled = state.displayedRating >= star;
                    const QPixmap& glyphPixmap = filled ? glyph(QStringLiteral("star.fill"), 11, m_tokens.accent, dpr)
                                                        : glyph(QStringLiteral("star"), 11, withOpacity(m_tokens.foreground, 0.55), dpr);
                    const double left = frame.left() + (star - 1) * TrackListRatingCell::starSide;
                    // An 11-point glyph in a 14-point step leaves 1.5 on either side.
                    painter.drawPixmap(QPointF(left + 1.5, frame.center().y() - 5.5), glyphPixmap);
                }
                continue;
            }
            break;
        default:
            break;
        }
        QString text;
        if (column == C::trackNumber && row.displayTrackNumber)
            text = QString::number(*row.displayTrackNumber);
        else if (column == C::bpmAnalyzed || column == C::analysisMood)
            text = TrackListColumns::trackAnalysisValue(state.analysis, column);
        else
            text = TrackListColumns::trackListValue(row.track, column, false);
        if (text.isEmpty())
            continue;
        const QFont& font = usesMonospacedDigits(column, row) ? m_monoFont : m_font;
        painter.setFont(font);
        painter.setPen(TrackListColumns::isAlwaysPlaceholder(column) ? m_tokens.muted : m_tokens.foreground);
        // Measured in the font the text is drawn in, since the two fonts give different widths;
        // text that fits is left as it is.
        const QFontMetricsF metrics(font);
        if (metrics.horizontalAdvance(text) > content.width())
            text = metrics.elidedText(text, Qt::ElideRight, content.width());
        painter.drawText(content, (column == C::rating ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    painter.fillRect(QRectF(rect.left(), rect.bottom() - 1, rect.width(), 1), withOpacity(m_tokens.border, 0.7));
}

// ---- Row widget ----

TrackListTableRowView::TrackListTableRowView(LibraryModel& model, Scheduler& scheduler, PlaybackEngine* playback, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_scheduler(scheduler)
    , m_playback(playback)
    , m_painter(std::make_unique<TrackListRowPainter>(ThemeTokens{}))
    , m_favourite(new TrackListFavouriteCell(model, scheduler, this))
    , m_rating(new TrackListRatingCell(model, scheduler, this))
{
    // With WA_Hover set, Qt would repaint on every enter and leave by itself; here setRowHovered
    // asks for the repaint.
    setAttribute(Qt::WA_Hover, false);
    connect(&model, &LibraryModel::trackAnalysisSnapshotsByTrackIdChanged, this, [this] {
        if (showsAnalysisColumns())
            requestRepaint();
    });
    connect(m_favourite, &TrackListFavouriteCell::displayChanged, this, &TrackListTableRowView::requestRepaint);
    connect(m_rating, &TrackListRatingCell::displayChanged, this, &TrackListTableRowView::requestRepaint);
    // The read-only heart follows the favourite set wherever it changes.
    connect(&model, &LibraryModel::favouriteTrackIdsChanged, this, [this] {
        if (m_hasRow && !m_row.showRatingControls && m_row.visibleColumns.contains(C::favourite))
            requestRepaint();
    });
}

TrackListTableRowView::~TrackListTableRowView() = default;

void TrackListTableRowView::setTokens(const ThemeTokens& tokens)
{
    // A new painter also starts with an empty glyph cache, so pixmaps in the old colours are not
    // kept.
    m_painter = std::make_unique<TrackListRowPainter>(tokens);
    if (m_artwork)
        m_artwork->setTokens(tokens);
    requestRepaint();
}

void TrackListTableRowView::setArtworkFactory(ArtworkFactory factory)
{
    m_artworkFactory = std::move(factory);
    // The old overlay has to go first: updateArtwork keeps one whose track and size still fit, and
    // the new factory would then not be asked.
    delete std::exchange(m_artwork, nullptr);
    updateArtwork();
}

void TrackListTableRowView::setRow(TrackListTableRow row)
{
    // Both comparisons need the old m_row and so come before the move. Identity decides whether
    // hover and artwork survive; showsSameAs decides whether to repaint.
    const bool sameIdentity = m_hasRow && row.identity() == m_row.identity();
    const bool same = m_hasRow && row.showsSameAs(m_row);
    m_row = std::move(row);
    if (!sameIdentity) {
        m_hovered = false;
        delete std::exchange(m_artwork, nullptr);
    }
    const bool first = !m_hasRow;
    m_hasRow = true;
    // The cells get the track even when the row draws the same. Only the first row calls appear,
    // as a later new track is seeded by setTrack itself.
    m_favourite->setTrack(m_row.track);
    m_rating->setTrack(m_row.track);
    if (first) {
        m_favourite->appear();
        m_rating->appear();
    }
    updateArtwork();
    setFixedHeight(int(std::ceil(m_row.rowHeight)));
    if (!same) {
        updateGeometry();
        requestRepaint();
    }
}

// Brings the overlay in line with m_row: none without a row, factory, artwork column or size; kept
// and moved when it shows this track at this size; otherwise replaced. A factory that returns null
// leaves none, and paint then draws just the outline.
void TrackListTableRowView::updateArtwork()
{
    if (!m_hasRow || !m_artworkFactory || !m_row.visibleColumns.contains(C::artwork) || m_row.artworkSize <= 0) {
        delete std::exchange(m_artwork, nullptr);
        return;
    }
    if (m_artwork) {
        const TrackArtworkThumb::Inputs& shown = m_artwork->artworkThumbLayer().inputs();
        if (shown.track.id == m_row.track.id && shown.displaySize == m_row.artworkSize) {
            placeArtwork();
            return;
        }
        delete std::exchange(m_artwork, nullptr);
    }
    std::unique_ptr<TrackArtworkThumb> thumb = m_artworkFactory(m_row.track, m_row.artworkSize);
    if (!thumb)
        return;
    connect(thumb.get(), &TrackArtworkThumb::changed, this, &TrackListTableRowView::requestRepaint);
    ArtworkHoverPlayOverlay::Options options;
    options.playButtonDiameter = artworkPlayButtonDiameter(m_row.artworkSize);
    options.playButtonAlignment = Qt::AlignCenter;
    options.showsCornerScrim = false;
    options.animatesPlayOverlay = true;
    // The painter draws the cover with the row (and its outline); the overlay adds the button.
    m_artwork = new TrackArtworkWithPlayOverlay(
        std::move(thumb), m_scheduler, options,
        [this] {
            if (m_row.onPlay)
                m_row.onPlay(m_row.track);
        },
        false, this);
    m_artwork->setTokens(m_painter->tokens());
    placeArtwork();
    m_artwork->show();
}

double TrackListTableRowView::artworkPlayButtonDiameter(double artworkSize)
{
    // A cover of 32 gets a button of 24; one of 52 would get 44 and is held at 28.
    return std::min(artworkSize - 8, 28.0);
}

void TrackListTableRowView::placeArtwork()
{
    if (!m_artwork)
        return;
    m_artwork->setGeometry(TrackListRowPainter::artworkRect(m_row, QRectF(rect())).toAlignedRect());
}

void TrackListTableRowView::resizeEvent(QResizeEvent* event)
{
    placeArtwork();
    QWidget::resizeEvent(event);
}

QList<TrackListMenuItem> trackListRowMenuItems(LibraryModel& model, PlaybackEngine* playback, const TrackListTableRow& row)
{
    TrackContextMenu::Inputs inputs;
    inputs.track = row.track;
    inputs.context = row.playbackContext;
    inputs.showRatingControls = row.showRatingControls;
    return TrackContextMenu::items(model, playback, inputs);
}

QList<TrackListMenuItem> TrackListTableRowView::contextMenuItems() const
{
    return trackListRowMenuItems(m_model, m_playback, m_row);
}

void TrackListTableRowView::setRowHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    m_favourite->setRowHovered(hovered);
    m_rating->setRowHovered(hovered);
    requestRepaint();
}

QSize TrackListTableRowView::sizeHint() const
{
    return QSize(int(std::ceil(m_row.totalWidth())), int(std::ceil(m_row.rowHeight)));
}

// Qt merges several update calls into one paint, so m_repaintRequests counts requests and may run
// ahead of the paints.
void TrackListTableRowView::requestRepaint()
{
    ++m_repaintRequests;
    update();
}

bool TrackListTableRowView::showsAnalysisColumns() const
{
    return m_hasRow && (m_row.visibleColumns.contains(C::bpmAnalyzed) || m_row.visibleColumns.contains(C::analysisMood));
}

void TrackListTableRowView::paintEvent(QPaintEvent*)
{
    if (!m_hasRow)
        return;
    QPainter painter(this);
    TrackListRowPainter::State state;
    state.hovered = m_hovered;
    // With controls the cell's value is drawn, which includes a press not yet handed over; the
    // read-only heart goes by the model's set.
    state.displayedFavourite = m_row.showRatingControls ? m_favourite->displayedFavourite()
                                                        : m_model.favouriteTrackIds().contains(m_row.track.id);
    state.displayedRating = m_rating->displayedRating();
    state.artwork = m_artwork ? &m_artwork->artworkThumbLayer() : nullptr;
    if (showsAnalysisColumns()) {
        // A missing snapshot is asked for from the paint, so a row that is not drawn requests
        // none, and each further paint asks again while it is missing. This paint goes on without
        // it; the model's change signal, connected in the constructor, brings the next one.
        const auto& snapshots = m_model.trackAnalysisSnapshotsByTrackId();
        if (const auto found = snapshots.constFind(m_row.track.id); found != snapshots.cend())
            state.analysis = &*found;
        else
            m_model.requestTrackAnalysisSnapshot(m_row.track.id);
    }
    m_painter->paint(painter, QRectF(rect()), m_row, state);
}

void TrackListTableRowView::enterEvent(QEnterEvent*) { setRowHovered(true); }
void TrackListTableRowView::leaveEvent(QEvent*) { setRowHovered(false); }

TrackListCellHit TrackListTableRowView::cellAt(const QPointF& point) const
{
    if (!m_hasRow)
        return {};
    const bool heartShown = TrackListFavouriteCell::isVisible(m_favourite->displayedFavourite(), m_hovered, true);
    return TrackListRowPainter::cellAt(m_row, QRectF(rect()), point, heartShown);
}

void TrackListTableRowView::mousePressEvent(QMouseEvent* event)
{
    // Only a left press on a heart or star is taken here. Other presses go to QWidget, which
    // ignores the event so that the parent gets it.
    if (event->button() == Qt::LeftButton && pressTrackListCell(cellAt(event->position()), *m_favourite, *m_rating)) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TrackListTableRowView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    // Both presses of a double click on a heart or star went to the cell; the row does not play.
    if (cellAt(event->position()).kind != TrackListCellHit::Kind::none) {
        event->accept();
        return;
    }
    if (m_row.onPlay)
        m_row.onPlay(m_row.track);
    event->accept();
}

void TrackListTableRowView::contextMenuEvent(QContextMenuEvent* event)
{
    // The items are built at the moment of the request, and the call returns while the menu is
    // still open.
    popupTrackListMenu(contextMenuItems(), this, event->globalPos());
    event->accept();
}

} // namespace kavro
