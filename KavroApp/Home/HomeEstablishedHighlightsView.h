// The six paged highlight rows of a library with listening history. Main thread.
#pragma once

#include <QWidget>

namespace kavro {

class BrowseEnvironment;

class HomeEstablishedHighlightsView : public QWidget {
    Q_OBJECT
public:
    explicit HomeEstablishedHighlightsView(BrowseEnvironment& environment, QWidget* parent = nullptr);
    // The width the Home screen gives its content; the rows page by it.
    void setHomeContentWidth(double width);
};

} // namespace kavro
