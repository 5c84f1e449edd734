/*
 * Turns a press, its moves and its release into a rubber band and a running hit test over the
 * album rows. The press only stores a point; the first move that goes far enough opens a session,
 * and from then on two sources redraw the band and rewrite the selection: pointer moves through
 * update() and scrolling through the auto-scroll callback. Both keep two rectangles apart: the
 * whole marquee decides what is selected, its visible part is only drawn. release() writes the
 * final selection and clears the press, session and band.
 */
#include "KavroApp/AlbumGrid/AlbumGridMarquee.h"

#include "KavroApp/AlbumGrid/AlbumGridCell.h"
#include "KavroApp/AlbumGrid/AlbumGridMarqueeAutoScrollController.h"
#include "KavroApp/Model/AlbumGridSelectionState.h"
#include "KavroTheme/ThemeTokens.h"

#include <algorithm>
#include <cmath>
#include <QPainter>
#include <QPainterPath>

namespace kavro {

AlbumGridMarquee::AlbumGridMarquee(AlbumGridSelectionState& selection, AlbumGridMarqueeAutoScrollController& autoScroll,
                                   Host host, QObject* parent)
    : QObject(parent), m_selection(selection), m_autoScroll(&autoScroll), m_host(std::move(host))
{
    m_autoScroll->setOnMarqueeGeometryChanged([this](const QRectF& content, const QRectF& visible) {
        // Without a session there is no base selection to combine with, and a late report must not
        // bring back a band that release() has removed.
        if (!m_session)
            return;
        setBand(visible.width() > 1 && visible.height() > 1 ? std::optional(visible) : std::nullopt);
        apply(content, false);
    });
}

AlbumGridMarquee::~AlbumGridMarquee()
{
    if (!m_autoScroll)
        return;
    // The callback captures this object, so it has to be taken out of a controller that lives on.
    m_autoScroll->setOnMarqueeGeometryChanged({});
    if (m_session)
        m_autoScroll->end();
}

QRectF AlbumGridMarquee::spanned(QPointF a, QPointF b)
{
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

void AlbumGridMarquee::press(QPointF point)
{
    m_press = point;
}

void AlbumGridMarquee::move(QPointF point, Qt::KeyboardModifiers modifiers)
{
    if (!m_press)
        return;
    if (!m_session) {
        const QRectF moved = spanned(*m_press, point);
        // Reaching the distance on one axis is enough. From (100, 100) to (114, 103) the width is
        // 14, so the session starts, but update() then draws no band because the height of 3 is
        // below kMinimumBand.
        if (moved.width() < kStartDistance && moved.height() < kStartDistance)
            return;
        // The modifiers count once, here: pressing or releasing them later changes nothing.
        Session session;
        session.additive = modifiers.testFlag(Qt::ShiftModifier) || modifiers.testFlag(Qt::ControlModifier);
        if (session.additive)
            session.baseSelection = m_selection.selectedAlbumKeys();
        session.contentStart = *m_press; // where the button went down, not where the threshold was crossed
        // Stored before the selection is cleared and the signal goes out, so isDragging() is
        // already true for whoever reacts to them.
        m_session = session;
        if (!session.additive)
            m_selection.clearBulkSelection();
        Q_EMIT draggingChanged(true);
        if (m_autoScroll)
            m_autoScroll->begin(session.contentStart, point);
    }
    // Comes after begin(), which has read the scroll position and viewport size that the clipping
    // in update() uses.
    update(point);
    if (m_autoScroll)
        m_autoScroll->updateDragLocation(point);
}

void AlbumGridMarquee::update(QPointF end)
{
    const QRectF content = spanned(m_session->contentStart, end);
    if (content.width() < kMinimumBand || content.height() < kMinimumBand) {
        setBand(std::nullopt); // the selection keeps what the last update wrote
        return;
    }
    QRectF drawn = content;
    const QSizeF viewport = m_autoScroll ? m_autoScroll->viewportSize() : QSizeF();
    if (viewport.height() > 0) {
        // Clips for drawing only. With the view scrolled to 500, a marquee from 450 to 700 is
        // drawn from 500 to 700, while apply() below still gets all of it and hits the tiles above
        // the view.
        drawn = content.intersected(QRectF(QPointF(0, m_autoScroll->scrollOriginY()), viewport));
        if (drawn.width() <= 0 || drawn.height() <= 0)
            drawn = QRectF();
    }
    setBand(drawn.width() > 1 && drawn.height() > 1 ? std::optional(drawn) : std::nullopt);
    apply(content, false);
}

// The order matters: the last apply() needs the session, and draggingChanged(false) goes out only
// when session and press are gone, so isDragging() and isPressed() are false in its slots.
bool AlbumGridMarquee::release(QPointF point)
{
    const bool wasMarquee = m_session.has_value();
    if (m_session) {
        const QRectF content = spanned(m_session->contentStart, point);
        // A final band over no tile empties a plain selection (an additive one keeps its base).
        if (content.width() >= kMinimumBand && content.height() >= kMinimumBand)
            apply(content, true);
    }
    if (m_autoScroll)
        m_autoScroll->end();
    setBand(std::nullopt);
    m_session.reset();
    m_press.reset();
    if (wasMarquee)
        Q_EMIT draggingChanged(false);
    return wasMarquee;
}

void AlbumGridMarquee::setBand(std::optional<QRectF> band)
{
    if (band == m_band)
        return;
    const QRectF before = m_band.value_or(QRectF());
    // The new band is stored before the signal, so a slot that asks band() sees the same state as
    // the after argument.
    m_band = band;
    Q_EMIT bandChanged(before, m_band.value_or(QRectF()));
}

void AlbumGridMarquee::apply(const QRectF& content, bool allowEmpty)
{
    if (!m_session)
        return;
    const QList<AlbumSummary>& albums = m_host.albums();
    const QSet<QString> hits = content.width() > 0 && content.height() > 0
        ? albumsMeeting(m_host.geometry(), albums, content)
        : QSet<QString>();
    m_selection.applyMarqueeSelection(hits, m_session->additive, m_session->baseSelection, albums, allowEmpty);
}

QSet<QString> AlbumGridMarquee::albumsMeeting(const AlbumGridRowGeometry& geometry, const QList<AlbumSummary>& albums,
                                              const QRectF& rect)
{
    QSet<QString> hits;
    const qint64 columns = geometry.metrics.columnCount;
    // Without a column there is no tile position to compute; a rectangle with no area meets
    // nothing.
    if (columns < 1 || albums.isEmpty() || rect.isEmpty())
        return hits;
    // Rows meeting the band's height, then the columns meeting its width: the tiles it touches at
    // all, a corner included. Rows out of view are laid out all the same.
    auto [first, last] = geometry.rowsMeeting(rect.top(), rect.bottom());
    const double side = geometry.metrics.tileSize;
    const double height = AlbumGridCell::tileHeight(side);
    for (qint64 row = first; row <= last; ++row) {
        const double top = geometry.rowTop(row);
        if (geometry.isHeaderRow(row) || top >= rect.bottom() || top + height <= rect.top())
            continue; // a year header holds no tiles; a caption block ends before the row pitch does
        // The inner loop runs over the albums the row returns and not over columnCount, so a
        // partly filled row needs no special case.
        const QList<AlbumSummary> rowAlbums = geometry.albumsForRow(row, albums);
        for (qsizetype column = 0; column < rowAlbums.size(); ++column) {
            const QRectF tile(geometry.tileX(column), top, side, height);
            if (tile.intersects(rect))
                hits.insert(rowAlbums[column].albumKey);
        }
    }
    return hits;
}

// Example: a band 200 by 150 at (100, 100) grows to 220 wide. Its outer rectangles are 204 and 224
// wide, the inner ones 188 and 208; the shared inside of 188 by 138 is left out, so the border and
// the new strip are repainted. A null band has an empty inside, which empties the intersection,
// and the other band is repainted whole.
QRegion AlbumGridMarquee::bandRepaintRegion(const QRectF& before, const QRectF& after)
{
    // The stroke, the rounded corners and their antialiasing lie within a few pixels of the edge.
    constexpr int edge = 8;
    QRegion drawn;
    QRegion inside;
    bool first = true;
    for (const QRectF& band : {before, after}) {
        const QRect outer = band.isNull() ? QRect() : band.toAlignedRect().adjusted(-2, -2, 2, 2);
        const QRect inner = outer.adjusted(edge, edge, -edge, -edge);
        drawn += outer;
        inside = first ? QRegion(inner) : inside.intersected(inner);
        first = false;
    }
    return drawn.subtracted(inside);
}

void AlbumGridMarquee::paintBand(QPainter& painter, const QRectF& rect, const ThemeTokens& tokens)
{
    QColor fill = tokens.accent;
    fill.setAlphaF(0.14);
    QColor stroke = tokens.accent;
    stroke.setAlphaF(0.85);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4); // the stroke stays inside the edge
    painter.fillPath(path, fill);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(path);
    painter.restore();
}

} // namespace kavro
