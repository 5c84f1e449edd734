// An untitled row of fixed-width tiles that pages instead of scrolling. Main thread.
#pragma once

#include <functional>
#include <QWidget>

namespace kavro {

class HomePagedFixedTileRow : public QWidget {
    Q_OBJECT
public:
    using Cell = std::function<QWidget*(int index)>;

    HomePagedFixedTileRow(double tileWidth, double rowHeight, double spacing, double pagerButtonWidth,
                          QWidget* parent = nullptr);
    // The row's items by count; cell builds the tile of one (parented by the row).
    void setItems(int count, Cell cell);
    // The width the Home screen gives its content (720 until set).
    void setAvailableWidth(double width);
};

} // namespace kavro
