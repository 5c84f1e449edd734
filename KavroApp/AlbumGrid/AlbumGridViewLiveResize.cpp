// What the live resize paths need of the grid view: the window it sits in, its left edge there, the
// rows following a live commit, and the albums the scroll freeze pins.

#include "KavroApp/AlbumGrid/AlbumGridView.h"

#include "KavroApp/AlbumGrid/AlbumGridLiveResizePaths.h"
#include "KavroApp/AlbumGrid/AlbumGridScrollAnchor.h"
#include "KavroApp/Browse/BrowseGridLiveWidthSession.h"
#include "KavroApp/Browse/BrowseViewportSoftResizeGate.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Model/LibraryModel.h"

#include <QVariantAnimation>

namespace kavro {

QWidget* AlbumGridView::measuredWindow()
{
    QWidget* own = window();
    return own != this ? own : BrowseGridLiveWidthSession::hostWindow();
}

AlbumGridViewportLayout::Environment AlbumGridView::withLiveWindow(AlbumGridViewportLayout::Environment environment)
{
    if (!environment.hostWindow)
        environment.hostWindow = [this] { return measuredWindow(); };
    // The grid's own window is measured, not the active one: a Re-scan started from Settings, or a
    // window the system has not made active again, must not pack this grid to another window.
    if (!environment.authoritySample)
        environment.authoritySample = [this](double fallback) {
            return AlbumGridViewportLayout::windowAuthoritySample(fallback, m_layout ? m_layout->viewportWidth : 0, 0, false,
                                                                  measuredWindow());
        };
    if (!environment.hostWindowFrameWidth)
        environment.hostWindowFrameWidth = [this] {
            QWidget* host = measuredWindow();
            return host ? double(host->frameGeometry().width()) : 0.0;
        };
    if (!environment.sidebarColumnWidth)
        environment.sidebarColumnWidth = [this] { return BrowseSidebarColumn::width(measuredWindow()); };
    if (!environment.gridWindowMinX)
        environment.gridWindowMinX = [this]() -> std::optional<double> {
            QWidget* own = window();
            if (own == this)
                return std::nullopt;
            return double(mapTo(own, QPoint(0, 0)).x());
        };
    if (!environment.viewportSize)
        environment.viewportSize = [this] { return QSizeF(viewport()->size()); };
    return environment;
}

void AlbumGridView::wireLiveResize()
{
    connect(&m_model, &LibraryModel::contentSectionChanged, this,
            [this] { m_layout->livePaths().contentSectionChanged(); });
}

void AlbumGridView::liveLayoutCommitted()
{
    m_targetMetrics = m_layout->layout;
    m_tileAnimation->stop();
    setDisplayMetricsKeepingPlace(m_layout->layout);
}

void AlbumGridView::liveResizeBegins()
{
    // A drag that starts while a single resize's freeze holds the rows keeps that freeze's anchor:
    // the rows it has re-laid since are not what the user was reading. A freeze that begins now
    // takes its own: one still here is from an earlier freeze that never re-laid the rows.
    if (m_dragAnchor && BrowseWindowLiveResizeGate::isActive()
        && (BrowseViewportSoftResizeGate::isActive() || AlbumGridScrollAnchor::freezeActive()))
        return;
    m_dragAnchor.reset();
    if (std::optional<ReadingAnchor> anchor = readingAnchor())
        m_dragAnchor = DragAnchor{.anchor = *anchor, .columns = m_geometry.metrics.columnCount, .pitch = m_geometry.rowPitch()};
}

// The freeze held the row at the top through the drag; a column cliff on the way moved every row
// below it. Settled, the tile read before the drag goes back to its place. A drag that ends with
// the rows as they began (a bottom edge, a drag back to the same columns and tiles) moved nothing:
// the content stays exactly where it is.
void AlbumGridView::liveResizeSettled()
{
    const std::optional<DragAnchor> drag = std::exchange(m_dragAnchor, std::nullopt);
    if (!drag || AlbumGridScrollAnchor::freezeActive())
        return;
    // The rows the drag began with, not the anchor's: a remembered anchor carries the columns of
    // the re-lay that placed it.
    if (drag->columns != m_geometry.metrics.columnCount || std::abs(drag->pitch - m_geometry.rowPitch()) > 0.05)
        restoreReadingAnchor(drag->anchor);
}

std::optional<QString> AlbumGridView::albumKeyAtIndex(qint64 index) const
{
    const QList<AlbumSummary>& albums = m_state->gridAlbums();
    if (index < 0 || index >= albums.size())
        return std::nullopt;
    return albums.at(index).albumKey;
}

} // namespace kavro
