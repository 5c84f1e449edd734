// A layout of cards in equal columns, left to right then top to bottom: the column count comes from
// the width (a function the screen gives), every card of a row is as tall as the row's tallest at
// that column width (the cards wrap their text), and one spacing separates columns and rows. It has
// a height for each width, so a scroll area grows with it. Main thread.
#pragma once

#include <functional>

#include "KavroApp/Support/OwnedItemsLayout.h"

namespace kavro {

class SmartPlaylistCardGridLayout final : public OwnedItemsLayout {
public:
    using Columns = std::function<int(double width)>;

    SmartPlaylistCardGridLayout(Columns columns, int spacing, QWidget* parent = nullptr);

    // Adaptive columns at least this wide (at least one).
    static Columns adaptive(double minimumColumnWidth, int spacing);
    int columnsForWidth(int width) const;

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the cards out in the rectangle (or only measures, without one); returns the height.
    int arrange(const QRect& rect, bool apply) const;

    Columns m_columns;
    int m_gap;
};

} // namespace kavro
