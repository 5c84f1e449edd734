/*
 * Picks the first trustworthy width from several sources and passes on only real changes.
 * emitMeasuredSizeIfChanged() takes the height from the probe and the width from measuredWidth(),
 * then compares the pair with m_lastReported, the only state kept between calls. The static
 * measuredWidth() reads live widgets, the resize gate and the active container, so its answer can
 * change without the probe being resized.
 */
#include "KavroApp/AlbumGrid/AlbumGridViewportWidthProbe.h"

#include "KavroApp/Browse/BrowseKeepAliveContainer.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"

#include <algorithm>
#include <cmath>
#include <QMainWindow>
#include <QWidget>

namespace kavro {

namespace {

bool inWindow(const QWidget& probe)
{
    // QWidget::window() returns the widget itself when no ancestor is a window, so there is
    // nothing to map into.
    return probe.window() != &probe;
}

} // namespace

double AlbumGridViewportWidthProbe::measuredWidth(const QWidget& probe)
{
    if (inWindow(probe)) {
        const QWidget* window = probe.window();
        if (BrowseWindowLiveResizeGate::isActive()) {
            double width = std::max(double(window->frameGeometry().width()) - BrowseWindowLiveResizeGate::windowChromeWidth(),
                                    double(window->width()));
            if (const auto* main = qobject_cast<const QMainWindow*>(window); main && main->centralWidget())
                width = std::max(width, double(main->centralWidget()->width()));
            if (width > kMinimumWidth)
                return width;
        }
        // Clips to the window: a probe 900 wide at x 300 in a window 1000 wide measures 700.
        const QRect inWindowRect(probe.mapTo(window, QPoint(0, 0)), probe.size());
        const QRect visible = inWindowRect.intersected(window->rect());
        if (!visible.isEmpty() && visible.width() > kMinimumWidth)
            return std::min(window->width(), visible.width());
    }
    // Outside a window (or with none of it visible) the detail area the sections are kept in knows better.
    if (const BrowseKeepAliveContainer* container = BrowseKeepAliveContainer::activeInstance()) {
        const double width = container->visibleDetailWidth();
        if (width > kMinimumWidth)
            return width;
    }
    return probe.width();
}

void AlbumGridViewportWidthProbe::emitMeasuredSizeIfChanged(const QWidget& probe)
{
    if (inWindow(probe) && !BrowseWindowLiveResizeGate::isActive())
        Q_EMIT windowMinXMeasured(probe.mapTo(probe.window(), QPoint(0, 0)).x());
    // A collapsed probe borrows the last reported height; before any report that is 0 and nothing
    // is emitted.
    const double height = probe.height() > 0 ? double(probe.height()) : m_lastReported.height();
    if (height <= 0)
        return;
    const double width = measuredWidth(probe);
    if (width <= kMinimumWidth)
        return;
    // Compared with the last reported size, so small drifts add up: after 800, 800.4 is dropped
    // but 800.8 is reported.
    if (std::abs(width - m_lastReported.width()) <= kChangeTolerance
        && std::abs(height - m_lastReported.height()) <= kChangeTolerance)
        return;
    // Stored before the signal, so a slot that causes another measurement is compared with the new
    // size.
    m_lastReported = QSizeF(width, height);
    Q_EMIT sizeMeasured(width, height);
}

} // namespace kavro
