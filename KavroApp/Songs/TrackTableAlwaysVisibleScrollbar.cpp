/*
 * Draws the bar and handles the left button itself instead of leaving either to the style.
 * Painting and seeking both go through geometry(), so the thumb on screen and the thumb the
 * pointer moves cannot differ. A press starts a drag, moves seek while it lasts, and the release
 * ends it; each seek ends in setValue(), whose change signal is what scrolls the view.
 */
#include "KavroApp/Songs/TrackTableAlwaysVisibleScrollbar.h"

#include <cmath>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "KavroTheme/ThemeTokens.h"

namespace kavro {

TrackTableAlwaysVisibleScrollbar::TrackTableAlwaysVisibleScrollbar(Qt::Orientation axis, QWidget* parent)
    : QScrollBar(axis, parent)
{
    // The fills are translucent, so Qt has to repaint what lies behind before each paint;
    // otherwise successive paints would pile up and darken.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void TrackTableAlwaysVisibleScrollbar::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

void TrackTableAlwaysVisibleScrollbar::setLean(bool lean)
{
    if (m_lean == lean)
        return;
    m_lean = lean;
    update();
}

// Hides QWidget::geometry(): on this class the name means track and thumb, not the widget's
// rectangle. A range of 0 to 900 with a page of 100 gives content 1000 and visible 100.
// Subtracting minimum() makes the offset start at 0, and seekTo() adds it back.
ScrollbarGeometry TrackTableAlwaysVisibleScrollbar::geometry() const
{
    const bool horizontal = orientation() == Qt::Horizontal;
    const double track = horizontal ? width() : height();
    const double content = double(maximum() - minimum()) + pageStep();
    return ScrollbarGeometry(track, content, pageStep(), double(value() - minimum()));
}

void TrackTableAlwaysVisibleScrollbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_lean) {
        painter.fillRect(rect(), withOpacity(m_tokens.border, 0.12));
        return;
    }
    const bool horizontal = orientation() == Qt::Horizontal;
    const double cross = horizontal ? height() : width();
    const double track = horizontal ? width() : height();
    const ScrollbarGeometry g = geometry();

    const double trackThickness = ScrollbarGeometry::trackThickness(cross);
    const double thumbThickness = ScrollbarGeometry::thumbThickness(cross);
    // Maps along and across to x and y for either orientation and centres the bar: across a width
    // of 12, a thickness of 6 starts at (12 - 6) / 2 = 3.
    auto capsule = [&](double along, double length, double thickness) {
        const double acrossStart = (cross - thickness) / 2;
        return horizontal ? QRectF(along, acrossStart, length, thickness) : QRectF(acrossStart, along, thickness, length);
    };
    auto fill = [&](const QRectF& r, const QColor& color) {
        // Half the shorter side rounds the ends into semicircles, also for a thumb shorter than it
        // is thick.
        const double radius = std::min(r.width(), r.height()) / 2;
        QPainterPath path;
        path.addRoundedRect(r, radius, radius);
        painter.fillPath(path, color);
    };
    fill(capsule(0, track, trackThickness), withOpacity(m_tokens.border, 0.22));
    // A thumb the whole track long says "drag me" where nothing moves.
    if (g.scrolls())
        fill(capsule(g.thumbPosition(), g.thumbLength(), thumbThickness),
             withOpacity(m_tokens.muted, m_dragging ? 0.85 : 0.55));
}

void TrackTableAlwaysVisibleScrollbar::seekTo(const QPointF& point)
{
    const double along = orientation() == Qt::Horizontal ? point.x() : point.y();
    // No offset means there is nothing to seek to, and the value stays. Otherwise it is rounded to
    // the nearest step, 412.6 to 413, and setValue() keeps it within the range.
    if (const auto offset = geometry().seekOffset(along))
        setValue(minimum() + int(std::lround(*offset)));
}

void TrackTableAlwaysVisibleScrollbar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_dragging = true;
    // Marks the slider as held before the first seek, so that listeners hear sliderPressed ahead
    // of the value change it causes.
    setSliderDown(true);
    seekTo(event->position());
    update();
    event->accept();
}

void TrackTableAlwaysVisibleScrollbar::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        event->ignore();
        return;
    }
    seekTo(event->position());
    event->accept();
}

void TrackTableAlwaysVisibleScrollbar::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        event->ignore();
        return;
    }
    m_dragging = false;
    setSliderDown(false);
    // The value is unchanged, so the repaint has to be asked for to return the thumb from its
    // dragging opacity to the resting one.
    update();
    event->accept();
}

} // namespace kavro
