// What the live resize paths need of the grid view: the window it sits in, its left edge there, the
// rows following a live commit, and the albums the scroll freeze pins.

#include "KavroApp/AlbumGrid/AlbumGridView.h"

#include "KavroApp/AlbumGrid/AlbumGridLiveResizePaths.h"
#include "KavroApp/Browse/BrowseGridLiveWidthSession.h"
#include "KavroApp/Model/LibraryModel.h"

#include <QVariantAnimation>

namespace kavro {

AlbumGridViewportLayout::Environment AlbumGridView::withLiveWindow(AlbumGridViewportLayout::Environment environment)
{
    if (!environment.hostWindow)
        environment.hostWindow = [this]() -> QWidget* {
            QWidget* own = window();
            return own != this ? own : BrowseGridLiveWidthSession::hostWindow();
        };
    if (!environment.gridWindowMinX)
        environment.gridWindowMinX = [this]() -> std::optional<double> {
            QWidget* own = window();
            if (own == this)
                return std::nullopt;
            return double(mapTo(own, QPoint(0, 0)).x());
        };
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
    setDisplayMetricsKeepingYearTop(m_layout->layout);
}

std::optional<QString> AlbumGridView::albumKeyAtIndex(qint64 index) const
{
    const QList<AlbumSummary>& albums = m_state->gridAlbums();
    if (index < 0 || index >= albums.size())
        return std::nullopt;
    return albums.at(index).albumKey;
}

} // namespace kavro
