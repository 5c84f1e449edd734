// Stand-in for the floating widget's content until the real view lands: the collapsed peek as a
// plain capsule that reports its size. Same constructor and inputs as the real view.
#pragma once

#include "KavroApp/Model/PlaybackFlowPreferences.h"

#include <functional>
#include <QSize>
#include <QWidget>

namespace kavro {

class BrowseEnvironment;

class PlaybackFlowWidgetView final : public QWidget {
    Q_OBJECT
public:
    // Receives the content size and the expansion progress (0 collapsed, 1 open).
    using LayoutChange = std::function<void(QSize size, double expansionProgress)>;

    PlaybackFlowWidgetView(BrowseEnvironment& environment, PlaybackFlowWidgetAnchor anchor, LayoutChange onLayoutChange,
                           QWidget* parent = nullptr);

    PlaybackFlowWidgetAnchor anchor() const noexcept { return m_anchor; }
    void setAnchor(PlaybackFlowWidgetAnchor anchor);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void reportLayout();

    BrowseEnvironment& m_environment;
    PlaybackFlowWidgetAnchor m_anchor;
    LayoutChange m_onLayoutChange;
};

} // namespace kavro
