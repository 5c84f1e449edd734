// The header row of the track table: one cell per visible column drawn by us (the style's cells
// put the ascending arrow the wrong way up and have no pictures), the logo, heart and star for
// the icon columns, a chevron for the active sort on text columns (never on the rating's star),
// and the help text of each cell and resize handle as its tooltip. Main thread.
#pragma once

#include <functional>
#include <QHeaderView>

#include "KavroApp/Model/TrackListColumns.h"
#include "KavroTheme/ThemeTokens.h"

namespace kavro {

class TrackTableHeader final : public QHeaderView {
    Q_OBJECT
public:
    static constexpr int kResizeHandleWidth = 16;

    explicit TrackTableHeader(QWidget* parent = nullptr);

    void setTokens(const ThemeTokens& tokens);
    // The column shown in a section (the table's visible columns, in profile order).
    void setColumnAt(std::function<std::optional<TrackListColumnID>(int section)> columnAt);
    void setAllowsColumnSort(bool allows);

    // "Click to sort. Drag to reorder Title." for a sortable column of a sorting table, else
    // "Drag to reorder Title."; over a resize handle "Drag to resize Title".
    static QString helpText(TrackListColumnID column, bool allowsSort);
    static QString resizeHelpText(TrackListColumnID column);
    // The help text at a point of the header; empty off every cell.
    QString helpTextAt(const QPoint& point) const;
    // Whether the section shows the sort chevron, and whether it points up.
    bool showsChevron(int section) const;
    bool chevronPointsUp() const { return sortIndicatorOrder() == Qt::AscendingOrder; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    bool viewportEvent(QEvent* event) override;

private:
    ThemeTokens m_tokens;
    std::function<std::optional<TrackListColumnID>(int)> m_columnAt;
    bool m_allowsSort = true;
};

} // namespace kavro
