#include "KavroApp/FlowWidget/PlaybackFlowWidgetView.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QPainter>
#include <QPainterPath>

namespace kavro {

PlaybackFlowWidgetView::PlaybackFlowWidgetView(BrowseEnvironment& environment, PlaybackFlowWidgetAnchor anchor,
                                               LayoutChange onLayoutChange, QWidget* parent)
    : QWidget(parent), m_environment(environment), m_anchor(anchor), m_onLayoutChange(std::move(onLayoutChange))
{
    PlaybackFlowPreferences::migrateExpandedBarWidthIfNeeded(SettingsStore::standard());
}

void PlaybackFlowWidgetView::setAnchor(PlaybackFlowWidgetAnchor anchor)
{
    if (m_anchor == anchor)
        return;
    m_anchor = anchor;
    update();
}

void PlaybackFlowWidgetView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    reportLayout();
}

void PlaybackFlowWidgetView::reportLayout()
{
    const SettingsStore& defaults = SettingsStore::standard();
    const bool ticker = PlaybackFlowPreferences::collapsedStyle(defaults) == PlaybackFlowCollapsedStyle::artworkTicker;
    const QSize size(qRound(PlaybackFlowPreferences::collapsedBarWidth(defaults)) + 12, (ticker ? 34 : 10) + 8);
    if (m_onLayoutChange)
        m_onLayoutChange(size, 0);
}

void PlaybackFlowWidgetView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF peek = QRectF(rect()).adjusted(6, 4, -6, -4);
    QPainterPath capsule;
    capsule.addRoundedRect(peek, peek.height() / 2, peek.height() / 2);
    painter.fillPath(capsule, QColor(30, 30, 30, 220));
}

} // namespace kavro
